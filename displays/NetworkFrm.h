// NetworkFrm: the window of one open network interface, a frame of the
// workbook holding a tabbed window with one view per tab, all of them on the
// frame's network document except the log tab's, which shows the event
// log: " : Summary", " : Trends", " : Conversations", " : Protocols",
// " : Layout" and " : Log". Tabs whose view the network's item switches off
// stay in the window, disabled; a window without an open network keeps
// only its summary tab enabled.
//
// User-interface thread only.
#pragma once

#include <QPointer>
#include <QTabWidget>

#include <array>

#include "platform/ui/Frame.h"
#include "platform/ui/View.h"

class CDisplayDoc;

class NetworkFrm : public ui::Frame {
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
    // The refresh-display message.
    static constexpr unsigned WM_Display_Refresh = 0x40E;

    explicit NetworkFrm(QWidget* parent = nullptr);
    ~NetworkFrm() override;

    // The tab window and its six views.
    bool OnCreateClient(ui::CreateContext& context) override;
    void InitialUpdateFrame(ui::Document* document, bool makeVisible) override;
    // Remembers the document, binds the log tab to the network, sets the
    // caption, disables the tabs the item switches off and shows the
    // summary tab. Only the first call binds.
    void BindDocument(CDisplayDoc* document);
    CDisplayDoc* GetDocument() const { return m_Document; }
    QTabWidget* GetTabWindow() const { return m_TabWindow; }
    ui::View* GetLogView() const { return m_LogView; }
    // The view of a tab (null when out of range).
    ui::View* GetTabView(int tab) const;

public Q_SLOTS:
    // The refresh-display message: every view of the bound document.
    void OnRefreshDisplay();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QPointer<QTabWidget> m_TabWindow;
    std::array<QPointer<ui::View>, kTabCount> m_TabViews;
    QPointer<ui::View> m_LogView;
    CDisplayDoc* m_Document = nullptr;
    bool m_Bound = false;
};
