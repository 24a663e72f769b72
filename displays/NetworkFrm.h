// NetworkFrm: the window of one open network interface, a display frame
// whose views are all on the frame's network document except the log
// tab's, which shows the event log: " : Summary", " : Trends",
// " : Conversations", " : Protocols", " : Layout" and " : Log". Tabs whose
// view the network's item switches off stay in the window, disabled; a
// window without an open network keeps only its summary tab enabled.
//
// User-interface thread only.
#pragma once

#include "displays/DisplayFrm.h"

class NetworkFrm : public DisplayFrm {
    Q_OBJECT
public:
    // The tabs in the order they are made.
    enum Tab : int {
        TAB_SUMMARY = 0,
        TAB_TRENDS = 1,
        TAB_CONVERSATIONS = 2,
        TAB_PROTOCOLS = 3,
        TAB_LAYOUT = 4,
        TAB_LOG = 5,
    };
    static constexpr int kTabCount = 6;

    explicit NetworkFrm(QWidget* parent = nullptr);
    ~NetworkFrm() override;

    ui::View* GetLogView() const { return GetEventLogView(); }

protected:
    // Binds the log tab to the network and sets the caption; a stored
    // active tab at or past the log tab is not kept.
    void BindWindow(CDisplayDoc* document) override;
};
