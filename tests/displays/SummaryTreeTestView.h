// A plain view on a display document carrying a summary tree, fed from the
// document's update hints as the summary tab feeds it: trend data gives the
// current sample, conversations the top hosts, protocols the top protocols,
// the summary the interval rows.
#pragma once

#include <functional>

#include "displays/CDisplayDoc.h"
#include "displays/CSummaryTreeCtrl.h"
#include "platform/ui/View.h"

namespace displays_test {

class SummaryTreeTestView : public ui::View {
public:
    SummaryTreeTestView() : m_Tree(new CSummaryTreeCtrl(this)) { m_Tree->SetView(this); }

    // Sized, and the tree placed in it (built at the first call).
    void Place(int width, int height)
    {
        resize(width, height);
        m_Tree->Place(width, height);
    }

    void OnUpdate(ui::View*, long hint, void*) override
    {
        switch (hint) {
        case HINT_TREND: m_Tree->UpdateCurrentSample(); break;
        case HINT_HOSTS:
            m_Tree->UpdateTopHosts();
            ++m_HostUpdates;
            if (m_OnHosts)
                m_OnHosts();
            break;
        case HINT_PROTOCOLS: m_Tree->UpdateTopProtocols(); break;
        case HINT_SUMMARY: m_Tree->UpdateIntervals(); break;
        default: break;
        }
        m_Tree->Refresh();
    }

    CSummaryTreeCtrl& Tree() const { return *m_Tree; }

    // Host updates handed to the tree so far.
    int m_HostUpdates = 0;
    // Called after each host update has reached the tree.
    std::function<void()> m_OnHosts;

private:
    // A child widget: deleted with the view.
    CSummaryTreeCtrl* m_Tree;
};

} // namespace displays_test
