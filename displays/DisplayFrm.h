// DisplayFrm: what the tabbed display windows (device, class and network)
// share. A display window is a frame of the workbook filled by a tab window
// with one view per tab; its views share the frame's display document,
// except a log tab's, which shows the event log. Each kind of window gives
// its tabs as a table (tab, label, view maker, the item's switch that
// enables it); the frame makes the tabs in table order, binds itself once to
// its document, refreshes the document's views on the refresh-display
// message and lets its log tab leave the event log when it closes.
//
// User-interface thread only.
#pragma once

#include <QPointer>
#include <QString>
#include <QTabWidget>

#include <optional>
#include <span>
#include <vector>

#include "platform/ui/Frame.h"
#include "platform/ui/Pictures.h"
#include "platform/ui/View.h"

class CDisplayDoc;
class ExplorerInfo;

class DisplayFrm : public ui::Frame {
    Q_OBJECT
public:
    // The refresh-display message.
    static constexpr unsigned WM_Display_Refresh = 0x40E;

    // One tab of a window.
    struct TabEntry {
        // The window's tab number: its place in the table.
        int tab;
        // The string of the tab's label (" : Summary", ...).
        unsigned labelId;
        // Makes the tab's view; it is given the frame's document.
        ui::View* (*makeView)(ui::Document* document);
        // The item's switch that enables the tab; null: always enabled.
        bool (ExplorerInfo::*enabledBy)() const = nullptr;
        // The tab shows the event log, not the frame's document.
        bool showsEventLog = false;
    };
    // What becomes of a tab whose switch the item has off.
    enum class SwitchedOff { Removed, Disabled };
    // Whether the shown tab becomes the frame's active view (the main
    // window's commands reach the active view).
    enum class ShownTab { IsActiveView, LeavesActiveView };

    ~DisplayFrm() override;

    // The tab window and a view for each tab of the table; false when a
    // view could not be made.
    bool OnCreateClient(ui::CreateContext& context) override;
    // Binds the frame before its views' first update and before it is
    // shown, so the views find their tabs as they stay and the window
    // appears with its caption and tabs.
    void InitialUpdateFrame(ui::Document* document, bool makeVisible) override;
    // Remembers the document, lets the window kind bind its caption and log
    // tab, removes or disables the tabs the item switches off and opens the
    // window's first tab. Only the first call binds (a summary view binds
    // the frame again at its first update).
    void BindDocument(CDisplayDoc* document);
    CDisplayDoc* GetDocument() const { return m_Document; }
    QTabWidget* GetTabWindow() const { return m_TabWindow; }
    // The view of a tab as made (null when out of range; a removed tab's
    // view is gone).
    ui::View* GetTabView(int tab) const;

    // True when every tab of the table sits at its own number.
    static constexpr bool IsInTabOrder(std::span<const TabEntry> tabs)
    {
        for (std::size_t i = 0; i < tabs.size(); ++i)
            if (tabs[i].tab != static_cast<int>(i))
                return false;
        return true;
    }
    // The view of a display window's " : Log" tab: the event log's events of
    // the given view kind (LogView::KIND_DEVICE, KIND_NETWORK), all of them
    // until the frame is bound to its object. Without an event log (no
    // application has started) the tab holds a placeholder.
    static ui::View* NewLogTabView(const QString& label, int viewKind, ui::Document* document);

public Q_SLOTS:
    // The refresh-display message: every view of the bound document.
    void OnRefreshDisplay();

protected:
    DisplayFrm(std::span<const TabEntry> tabs, SwitchedOff switchedOff, ShownTab shownTab, QWidget* parent);

    // What the window kind binds of the document (null: none): its caption
    // and icon, its log tab.
    virtual void BindWindow(CDisplayDoc* document) = 0;
    // The tab the window opens on once bound; one out of range opens the first.
    virtual int OpeningTab(const CDisplayDoc* document) const;
    // The view of the tab that shows the event log (null: none or gone).
    ui::View* GetEventLogView() const { return m_LogView; }

    // The log view leaves the event log; then the frame closes as any other.
    void closeEvent(QCloseEvent* event) override;

private:
    // The picture of the tab labelled with string `labelId` (every display
    // window gives a tab of the same label the same picture); none for another.
    static std::optional<ui::Picture> TabPicture(unsigned labelId);
    // Takes the tab of `view` out of the window and deletes the view (it
    // leaves its document); nothing when the view is gone already.
    void RemoveTab(QPointer<ui::View>& view);

    std::span<const TabEntry> m_Tabs;
    SwitchedOff m_SwitchedOff;
    ShownTab m_ShownTab;
    QPointer<QTabWidget> m_TabWindow;
    // The view of each tab as made (by tab number).
    std::vector<QPointer<ui::View>> m_TabViews;
    QPointer<ui::View> m_LogView;
    CDisplayDoc* m_Document = nullptr;
    bool m_Bound = false;
};
