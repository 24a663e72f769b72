// LogView: a list of the event log's active events, one row per event,
// with the columns "Status", "Object", "Event", "Group" or "Level",
// "Date - Time" and "Message". Each view shows what its filter lets through:
// the events of one device, of one network, of one log group, or every
// event (optionally with the system events). Its rows follow the event log's
// hints, which carry row ids: a row whose entry has gone is never looked at
// again. Rows are acknowledged and reset from a context menu or by a double
// click, sorted by clicking a column header, and printed.
//
// The view sits in the "Log" bar (the "All" tab), in a log window of the
// log-view template and in the "Log" tab of a device or network window.
// User-interface thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "events/LogViewRow.h"
#include "platform/ui/View.h"

class EventActive;
class LogDoc;
class LogViewModel;
class LogViewSortModel;
class QMenu;
class QPrinter;
class QTreeView;

class LogView : public ui::View {
    Q_OBJECT

public:
    // What the view shows.
    static constexpr int KIND_LOG_GROUP = 1;
    static constexpr int KIND_DEVICE = 2;
    static constexpr int KIND_NETWORK = 3;
    static constexpr int KIND_ALL_EVENTS = 4;
    // Filter modes.
    static constexpr int FILTER_DEVICE = 0;
    static constexpr int FILTER_NETWORK = 1;
    static constexpr int FILTER_LOG_GROUP = 2;
    // The columns (a row's).
    using Column = LogViewRow::Column;
    static constexpr Column COLUMN_STATUS = LogViewRow::COLUMN_STATUS;
    static constexpr Column COLUMN_OBJECT = LogViewRow::COLUMN_OBJECT;
    static constexpr Column COLUMN_EVENT = LogViewRow::COLUMN_EVENT;
    static constexpr Column COLUMN_GROUP = LogViewRow::COLUMN_GROUP;
    static constexpr Column COLUMN_TIME = LogViewRow::COLUMN_TIME;
    static constexpr Column COLUMN_MESSAGE = LogViewRow::COLUMN_MESSAGE;
    static constexpr Column COLUMN_COUNT = LogViewRow::COLUMN_COUNT;
    // The row commands.
    static constexpr unsigned ID_LOG_ACKNOWLEDGE = 32910;
    static constexpr unsigned ID_LOG_RESET = 32912;
    static constexpr unsigned ID_FILE_PRINT = 57607;
    // The context menu and its two popups.
    static constexpr unsigned kContextMenu = 222;
    static constexpr int kPopupAcknowledge = 12; // "Output-Log1"
    static constexpr int kPopupReset = 13;       // "Output-LogReset"
    // Strings of the view.
    static constexpr unsigned kStringTabAll = 259;

    // `log` is the event log shown; it outlives the view.
    explicit LogView(LogDoc& log, QWidget* parent = nullptr);
    ~LogView() override;

    // ---- Set by the creator -----------------------------------------------------
    // The view takes `kind` from its creator instead of its document: a
    // view of all events (KIND_ALL_EVENTS) shows the system events too.
    void Configure(int kind);
    void SetFilterMode(int mode) { m_FilterMode = mode; }
    void SetDeviceName(const std::string& name) { m_DeviceName = name; }
    void SetNetworkName(const std::string& name) { m_NetworkName = name; }
    void SetLogGroupName(const std::string& name) { m_LogGroupName = name; }
    // The display document whose window hosts the view, and whether it is
    // bound to an object: a view of an unbound document shows nothing.
    void SetOwnerDocument(ui::Document* document, bool objectOpen);
    // The view receives the event log's hints as a registered window until
    // it is unregistered or deleted.
    void RegisterWithEventLog();
    void UnregisterFromEventLog();

    int GetViewKind() const { return m_ViewKind; }
    int GetFilterMode() const { return m_FilterMode; }
    const std::string& GetDeviceName() const { return m_DeviceName; }
    const std::string& GetNetworkName() const { return m_NetworkName; }
    const std::string& GetLogGroupName() const { return m_LogGroupName; }
    bool IsShowingSystemEvents() const { return m_ShowSystemEvents; }
    bool IsInitialized() const { return m_Initialized; }

    // ---- The document/view layer -----------------------------------------------
    // Kind and names (from the document unless configured), the columns,
    // then every active entry of the event log is offered as a hint.
    void OnInitialUpdate() override;
    // The event log's hints: `object` carries the row id.
    void OnUpdate(ui::View* sender, long hint, void* object) override;
    // A hint by row id (the document update and the registered window's
    // posted hint both end here); nothing before the initial update.
    void OnHint(int hint, std::uint64_t entryId);
    bool OnCommand(unsigned id) override;
    bool OnUpdateCommand(ui::CmdUI& ui) override;

    // ---- Rows ----------------------------------------------------------------------
    // The list: the rows' model through the sorting proxy. Rows are
    // counted as shown, top to bottom.
    QTreeView* GetList() const { return m_List; }
    int GetRowCount() const;
    // The row id of row `row`, 0 for none.
    std::uint64_t GetRowEntryId(int row) const;
    // The row showing entry `entryId`, or -1. The row is found by id in the
    // model; only its position is asked of the proxy.
    int FindRow(std::uint64_t entryId) const;
    // How many row ids were read back from the lists of every log view: a
    // hint finds its row by id without reading any.
    static std::uint64_t GetRowIdReads();
    // The texts of a row, column by column.
    std::string GetRowText(int row, int column) const;

    // The row of the last context menu or double click (-1: none); the
    // main window learns it as its selected event.
    void SetHitRow(int row);
    int GetHitRow() const;
    // The popup of menu 222 the row's context menu shows: acknowledge when
    // that is the entry's next action, reset otherwise; -1 without an entry.
    int ContextPopupOf(int row) const;
    // A double click on a row: acknowledges or clears its entry as its next
    // action says.
    void OnRowDoubleClicked(int row);

    // ---- Sorting ---------------------------------------------------------------------
    // A click on a column header: the proxy sorts by it (and keeps the rows
    // sorted as they come and change); the same column again reverses the
    // order (the direction is shared by every log view).
    void OnColumnClicked(int column);
    int GetSortColumn() const { return m_SortColumn; }

    // ---- Printing ----------------------------------------------------------------------
    // Every row onto `printer`, as many pages as they need: the time of
    // printing centred on the first line, the column titles above the rows
    // of every page. False when the printer could not be opened.
    bool PrintTo(QPrinter& printer) override;
    // The print commands are the view base's; the rows print at any time.
    bool IsPrintable() const override { return true; }
    QString GetPrintFailureText() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // The level stage a configured entry passes the filter with (1 primary,
    // 2 secondary), or 0 when the filter turns it away.
    int FilterStage(const EventActive& entry) const;
    // The fourth column shows the log group (else the level).
    bool HasGroupColumn() const;
    void MakeColumns();
    void ShowContextMenu(const QPoint& position);

    LogDoc& m_Log;
    // The rows, in the order they came (the newest first), and as shown.
    LogViewModel* m_Rows = nullptr;
    LogViewSortModel* m_Sorted = nullptr;
    QTreeView* m_List = nullptr;
    int m_ViewKind = 0;
    bool m_Configured = false;
    ui::Document* m_DocumentItem = nullptr;
    ui::Document* m_OwnerDocument = nullptr;
    bool m_OwnerOpen = true;
    int m_SortColumn = -1;
    bool m_WidthsPending = true;
    bool m_Initialized = false;
    std::string m_NetworkName;
    std::string m_DeviceName;
    std::string m_LogGroupName;
    int m_FilterMode = FILTER_LOG_GROUP;
    // The entry of the hit row (0: none): the row moves as rows come and go.
    std::uint64_t m_HitEntry = 0;
    bool m_ShowSystemEvents = false;
};
