// LogView: the event log's active events as a list, filtered, sorted and
// printed.
#include "events/LogView.h"

#include <algorithm>
#include <vector>

#include <QGuiApplication>
#include <QHeaderView>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QPrinter>
#include <QResizeEvent>
#include <QTreeView>
#include <QVBoxLayout>

#include "config/EventInfo.h"
#include "events/EventActive.h"
#include "events/EventLogHost.h"
#include "events/LogDoc.h"
#include "events/LogTemplateDoc.h"
#include "events/LogViewModel.h"
#include "platform/ui/CommandMenu.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Pictures.h"
#include "platform/ui/PrintPage.h"
#include "resources/StringTable.h"

namespace {

// Keeps a sorted list of the event log's active events up to date through hints. Kind and filter
// come from the creator or the document; OnInitialUpdate then builds the columns and replays the
// active entries through OnHint, the path that later hints take too. m_Rows holds the rows by
// entry id and m_Sorted gives the order on screen, so the row numbers in the view's methods are
// proxy rows and may change at any hint or sort. User actions therefore remember an entry id, look
// the entry up in the log again and act on it there.
constexpr unsigned kStringEventColumn = 86;
constexpr unsigned kStringObjectColumn = 261;
constexpr unsigned kStringStatusColumn = 262;
constexpr unsigned kStringTimeColumn = 263;
constexpr unsigned kStringGroupColumn = 264;
constexpr unsigned kStringMessageColumn = 265;
constexpr unsigned kStringLevelColumn = 266;

// Shares of the view's width at the first sizing, in percent; the last
// column takes what the others leave.
constexpr int kColumnShares[LogView::COLUMN_COUNT - 1] = {10, 15, 10, 15, 25};
// Where each column's text starts on a printed line, in percent of the
// printable width.
const std::vector<int> kPrintShares = {10, 10, 20, 15, 15, 30};

// The sort direction every log view shares.
bool g_SortAscending = true;

} // namespace

LogView::LogView(LogDoc& log, QWidget* parent) : ui::View(parent), m_Log(log)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Both models and the list are children of the view, so Qt deletes them together with it.
    m_Rows = new LogViewModel(this);
    m_Sorted = new LogViewSortModel(*m_Rows, this);
    m_List = new QTreeView(this);
    m_List->setModel(m_Sorted);
    // The view does not sort by itself: a header click sorts (OnColumnClicked).
    m_List->setSortingEnabled(false);
    m_List->setRootIsDecorated(false);
    // Lets the tree measure one row and reuse that height, which holds only while the rows are
    // equally tall.
    m_List->setUniformRowHeights(true);
    m_List->setSelectionMode(QAbstractItemView::SingleSelection);
    m_List->setIconSize(QSize(16, 16));
    m_List->setContextMenuPolicy(Qt::CustomContextMenu);
    m_List->header()->setSectionsClickable(true);
    // A stretching last section would be sized by the header itself and override the width
    // resizeEvent gives the last column.
    m_List->header()->setStretchLastSection(false);
    layout->addWidget(m_List);

    connect(m_List, &QWidget::customContextMenuRequested, this, &LogView::ShowContextMenu);
    connect(m_List->header(), &QHeaderView::sectionClicked, this, [this](int column) { OnColumnClicked(column); });
    // A column the user drags keeps the widths as they are from then on.
    connect(m_List->header(), &QHeaderView::sectionResized, this, [this] {
        // setColumnWidth in resizeEvent emits this signal too; without the test for a pressed
        // button, the first layout pass would already end the automatic widths.
        if (QGuiApplication::mouseButtons() != Qt::NoButton)
            m_WidthsPending = false;
    });
    connect(m_List, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        // Acted on once the list has finished with the click: acting may
        // remove the row that was clicked.
        const std::uint64_t id = GetRowEntryId(index.isValid() ? index.row() : -1);
        // The id crosses the queue, not the row number, because rows may come, go or be sorted
        // before the call runs. If the entry's row has gone by then, FindRow gives -1 and
        // OnRowDoubleClicked does nothing.
        QMetaObject::invokeMethod(
            this, [this, id] { OnRowDoubleClicked(FindRow(id)); }, Qt::QueuedConnection);
    });
}

LogView::~LogView()
{
    m_Initialized = false;
    // Uses the log, which must still exist here, and runs for views that never registered as well.
    m_Log.UnregisterWindow(this);
}

// ---- Set by the creator --------------------------------------------------------------------

void LogView::Configure(int kind)
{
    // Makes OnInitialUpdate leave the document aside, so the filter mode and names set by the
    // creator stand. Call it and the setters before the first update, as columns and opening rows
    // are built only then.
    m_Configured = true;
    m_ViewKind = kind;
    m_ShowSystemEvents = kind == KIND_ALL_EVENTS;
}

void LogView::SetOwnerDocument(ui::Document* document, bool objectOpen)
{
    m_OwnerDocument = document;
    m_OwnerOpen = objectOpen;
}

void LogView::RegisterWithEventLog()
{
    // The log holds this callback and may run it late; the QPointer turns null when the view is
    // deleted, so such a hint is dropped instead of reaching a dead object.
    QPointer<LogView> self(this);
    m_Log.RegisterWindow(this, [self](int hint, std::uint64_t entryId) {
        if (self)
            self->OnHint(hint, entryId);
    });
}

void LogView::UnregisterFromEventLog()
{
    m_Log.UnregisterWindow(this);
}

// ---- The document/view layer ---------------------------------------------------------------

void LogView::OnInitialUpdate()
{
    // Only a completed run sets the flag. A view of an unbound document returns before that, so it
    // goes on ignoring hints, and a later call can still fill it once SetOwnerDocument has
    // reported an open object.
    if (m_Initialized)
        return;
    // A window of a display document bound to nothing shows nothing.
    if (m_OwnerDocument != nullptr && !m_OwnerOpen)
        return;
    if (!m_Configured) {
        m_DocumentItem = GetDocument();
        const auto* document = dynamic_cast<const LogTemplateDoc*>(m_DocumentItem);
        // A document of another class gives kind 0 and ends in the default case: a group filter
        // with an empty name, which passes configured events of any group but no system events.
        m_ViewKind = document != nullptr ? document->GetLogKind() : 0;
        const std::string name = document != nullptr ? document->GetLogGroupName() : std::string();
        m_ShowSystemEvents = false;
        switch (m_ViewKind) {
        case KIND_LOG_GROUP:
            m_FilterMode = FILTER_LOG_GROUP;
            m_LogGroupName = name;
            break;
        case KIND_DEVICE:
            m_FilterMode = FILTER_DEVICE;
            m_DeviceName = name;
            break;
        case KIND_NETWORK:
            m_FilterMode = FILTER_NETWORK;
            m_NetworkName = name;
            break;
        case KIND_ALL_EVENTS:
            m_ShowSystemEvents = true;
            // An empty group name lets each configured event through FilterStage. System events do
            // not pass that filter; m_ShowSystemEvents alone admits them.
            m_FilterMode = FILTER_LOG_GROUP;
            m_LogGroupName.clear();
            break;
        default:
            m_FilterMode = FILTER_LOG_GROUP;
            m_LogGroupName.clear();
            break;
        }
    }
    MakeColumns();
    if (m_ViewKind == KIND_ALL_EVENTS)
        m_ShowSystemEvents = true;
    // Must be set before the replay below, since OnHint drops whatever arrives while it is false.
    m_Initialized = true;
    // Every active entry is offered by its id, as a hint would offer it.
    std::vector<std::pair<std::uint64_t, bool>> entries;
    // The ids are copied first, so no iterator into the log's container is held while the rows are
    // being added.
    for (const auto& [id, entry] : m_Log.GetActiveEvents())
        entries.emplace_back(id, entry->GetKind() == EventActive::kKindSystem);
    for (const auto& [id, system] : entries)
        OnHint(system ? LogDoc::kHintSystemAdded : LogDoc::kHintEventReported, id);
}

void LogView::OnUpdate(ui::View*, long hint, void* object)
{
    OnHint(static_cast<int>(hint), LogDoc::EntryIdOf(object));
}

void LogView::OnHint(int hint, std::uint64_t entryId)
{
    // Hints that come too early can be dropped without loss, because OnInitialUpdate offers the
    // entries active at that time. Id 0 stands for no entry.
    if (!m_Initialized || entryId == 0)
        return;
    switch (hint) {
    case LogDoc::kHintSystemAdded:
        if (m_ShowSystemEvents) {
            const EventActive* entry = m_Log.FindActiveEvent(entryId);
            // HasRow keeps one row per entry, as the same entry may come with the opening replay
            // and again with a hint.
            if (entry != nullptr && entry->GetKind() == EventActive::kKindSystem &&
                entry->GetSystemEventInfo() != nullptr && !m_Rows->HasRow(entryId))
                m_Rows->AddRow(LogViewRow::FromSystem(*entry, *entry->GetSystemEventInfo()));
        }
        break;
    case LogDoc::kHintSystemRemoved:
        if (m_ShowSystemEvents)
            m_Rows->RemoveRow(entryId);
        break;
    case LogDoc::kHintEventRemoved:
        // Works from the id alone because the entry may already have left the log. The id may also
        // belong to an entry the filter turned away, which has no row here.
        m_Rows->RemoveRow(entryId);
        break;
    case LogDoc::kHintEventReported:
    case LogDoc::kHintEventAcknowledged: {
        // A hint that arrives after its entry went finds nothing.
        const EventActive* entry = m_Log.FindActiveEvent(entryId);
        // The filter and the row text need the configured event, so an entry without one goes no
        // further. A row already shown is left as it is by this return.
        if (entry == nullptr || entry->GetEventInfo() == nullptr || entry->m_Stage == EventActive::kStageWithdrawn ||
            !entry->IsOwnerLive())
            return;
        // Serves twice: 0 turns the entry away, while 1 or 2 also tells FromEvent which level
        // stage the row is for.
        const int levelStage = FilterStage(*entry);
        if (levelStage == 0)
            return;
        if (hint == LogDoc::kHintEventReported) {
            if (!m_Rows->HasRow(entryId))
                m_Rows->AddRow(LogViewRow::FromEvent(*entry, levelStage, HasGroupColumn()));
            return;
        }
        // An acknowledgement only changes a row that is there; it never adds one.
        if (!m_Rows->HasRow(entryId))
            return;
        // An acknowledged entry that is already cleared has nothing left to show, so its row goes
        // instead of being marked.
        if (entry->m_Stage == EventActive::kStageCleared) {
            m_Rows->RemoveRow(entryId);
            return;
        }
        m_Rows->SetAcked(entryId);
        break;
    }
    default:
        break;
    }
}

bool LogView::OnCommand(unsigned id)
{
    if (id == ID_LOG_ACKNOWLEDGE || id == ID_LOG_RESET) {
        // The menu's target is the entry SetHitRow remembered, provided it still has a row.
        // Otherwise the id is 0 and the command is taken without effect.
        const std::uint64_t entryId = GetRowEntryId(GetHitRow());
        EventActive* entry = entryId != 0 ? m_Log.FindActiveEvent(entryId) : nullptr;
        if (entry == nullptr)
            return true;
        // Reset clears the entry whatever its next action is. Acknowledge checks again, because
        // the entry may have moved on while the menu was open.
        if (id == ID_LOG_RESET)
            m_Log.ClearActiveEvent(*entry);
        else if (entry->m_NextAction == EventActive::kNextAcknowledge)
            m_Log.AcknowledgeEvent(*entry);
        return true;
    }
    return ui::View::OnCommand(id);
}

bool LogView::OnUpdateCommand(ui::CmdUI& ui)
{
    if (ui.GetId() == ID_LOG_ACKNOWLEDGE || ui.GetId() == ID_LOG_RESET) {
        // Enabled even without a hit row, as OnCommand copes with a missing entry.
        ui.Enable(true);
        return true;
    }
    return ui::View::OnUpdateCommand(ui);
}

// ---- Rows ------------------------------------------------------------------------------------

int LogView::GetRowCount() const
{
    return m_Sorted->rowCount();
}

namespace {

// Row ids read back from the list, every log view together.
std::uint64_t g_RowIdReads = 0;

} // namespace

std::uint64_t LogView::GetRowIdReads()
{
    return g_RowIdReads;
}

std::uint64_t LogView::GetRowEntryId(int row) const
{
    if (row < 0 || row >= GetRowCount())
        return 0;
    ++g_RowIdReads;
    // `row` counts rows as shown, while the model has its own order, so it is mapped first. With
    // A, B, C in the model shown as C, B, A, row 0 maps to model row 2 and gives C's id.
    return m_Rows->GetRow(m_Sorted->mapToSource(m_Sorted->index(row, 0)).row()).m_EntryId;
}

int LogView::FindRow(std::uint64_t entryId) const
{
    const int row = entryId != 0 ? m_Rows->FindRow(entryId) : -1;
    // An invalid index has row -1, so an entry the proxy does not show gives -1 just like an
    // unknown one.
    return row >= 0 ? m_Sorted->mapFromSource(m_Rows->index(row, 0)).row() : -1;
}

std::string LogView::GetRowText(int row, int column) const
{
    if (row < 0 || row >= GetRowCount())
        return {};
    return m_Sorted->index(row, column).data().toString().toStdString();
}

void LogView::SetHitRow(int row)
{
    // A row out of range gives id 0, which clears the hit without telling the host.
    m_HitEntry = GetRowEntryId(row);
    if (m_HitEntry != 0)
        if (EventLogHost* host = m_Log.GetHost())
            host->SelectLogEvent(m_HitEntry);
}

int LogView::GetHitRow() const
{
    // Worked out anew at each call: if row 2 was hit and another row is then sorted in above it,
    // this gives 3.
    return FindRow(m_HitEntry);
}

int LogView::ContextPopupOf(int row) const
{
    const std::uint64_t entryId = GetRowEntryId(row);
    const EventActive* entry = entryId != 0 ? m_Log.FindActiveEvent(entryId) : nullptr;
    if (entry == nullptr)
        return -1;
    return entry->m_NextAction == EventActive::kNextAcknowledge ? kPopupAcknowledge : kPopupReset;
}

void LogView::OnRowDoubleClicked(int row)
{
    if (row < 0)
        return;
    SetHitRow(row);
    EventActive* entry = m_Log.FindActiveEvent(m_HitEntry);
    if (entry == nullptr)
        return;
    // An entry whose next action is neither of these is left alone, although the context menu
    // would offer a reset for it.
    if (entry->m_NextAction == EventActive::kNextAcknowledge)
        m_Log.AcknowledgeEvent(*entry);
    else if (entry->m_NextAction == EventActive::kNextClear)
        m_Log.ClearActiveEvent(*entry);
}

void LogView::ShowContextMenu(const QPoint& position)
{
    const QModelIndex index = m_List->indexAt(position);
    if (!index.isValid())
        return;
    const int row = index.row();
    // Must come before the menu opens, since OnCommand acts on the hit entry.
    SetHitRow(row);
    const int popup = ContextPopupOf(row);
    if (popup < 0)
        return;
    std::unique_ptr<QMenu> menu = ui::BuildPopup(kContextMenu, static_cast<std::size_t>(popup), this, this);
    // The position is relative to the viewport, not to the list with its header. exec runs its own
    // event loop, so hints may move or remove the row while the menu is open; the remembered id
    // still finds the right entry.
    if (menu)
        menu->exec(m_List->viewport()->mapToGlobal(position));
}

int LogView::FilterStage(const EventActive& entry) const
{
    const EventInfo* event = entry.GetEventInfo();
    if (event == nullptr)
        return 0;
    switch (m_FilterMode) {
    case FILTER_DEVICE:
        // The type is compared along with the name, so a network named like the device does not
        // match.
        return event->GetObjectType() == EventInfo::kObjectDevice && event->GetObjectName() == m_DeviceName ? 1 : 0;
    case FILTER_NETWORK:
        return event->GetObjectType() == EventInfo::kObjectNetwork && event->GetObjectName() == m_NetworkName ? 1
                                                                                                                : 0;
    case FILTER_LOG_GROUP:
        if (m_LogGroupName.empty())
            return 1;
        // The secondary group is tested second: it wins when both match.
        if (entry.m_SecondaryGroup == m_LogGroupName)
            return 2;
        // For the group "Pumps", an entry with only its primary group "Pumps" gives 1, one with
        // both groups "Pumps" has already given 2, and one with neither gives 0 and gets no row.
        return entry.m_PrimaryGroup == m_LogGroupName ? 1 : 0;
    default:
        return 0;
    }
}

bool LogView::HasGroupColumn() const
{
    // Decides the text of the rows' fourth column, so keep it in step with the title test in
    // MakeColumns, or heading and contents would disagree.
    return m_ShowSystemEvents || !m_DeviceName.empty() || !m_NetworkName.empty();
}

void LogView::MakeColumns()
{
    // The kind is tested as well because OnInitialUpdate forces m_ShowSystemEvents on for
    // KIND_ALL_EVENTS only after this call.
    const bool groupColumn = m_ShowSystemEvents || m_ViewKind == KIND_ALL_EVENTS || !m_DeviceName.empty() ||
                             !m_NetworkName.empty();
    // The titles are listed in the order of the row's columns, not of their string numbers.
    m_Rows->SetTitles({ui::LoadString(kStringStatusColumn), ui::LoadString(kStringObjectColumn),
                       ui::LoadString(kStringEventColumn),
                       ui::LoadString(groupColumn ? kStringGroupColumn : kStringLevelColumn),
                       ui::LoadString(kStringTimeColumn), ui::LoadString(kStringMessageColumn)});
}

void LogView::resizeEvent(QResizeEvent* event)
{
    ui::View::resizeEvent(event);
    // The shares follow the view's width (a window is sized more than once
    // as it is laid out) until the user sets a column's width.
    const int width = event->size().width() - 2 * m_List->frameWidth();
    // A view narrower than the list's frame gives zero or less; sizing then waits for the next
    // resize.
    if (!m_WidthsPending || width <= 0)
        return;
    int used = 0;
    for (int column = 0; column < COLUMN_COUNT - 1; ++column) {
        // Division rounds down and the last column takes up the loss: a width of 333 gives 33, 49,
        // 33, 49 and 83, together 247, and leaves 86.
        const int share = width * kColumnShares[column] / 100;
        m_List->setColumnWidth(column, share);
        used += share;
    }
    m_List->setColumnWidth(COLUMN_COUNT - 1, std::max(0, width - used));
}

// ---- Sorting ---------------------------------------------------------------------------------

void LogView::OnColumnClicked(int column)
{
    if (column < 0 || column >= COLUMN_COUNT)
        return;
    // The direction is shared but the column is each view's own, so a repeated click reverses
    // whatever direction was last set in any log view. A different column starts ascending.
    g_SortAscending = column == m_SortColumn ? !g_SortAscending : true;
    m_SortColumn = column;
    m_Sorted->sort(column, g_SortAscending ? Qt::AscendingOrder : Qt::DescendingOrder);
}

// ---- Printing --------------------------------------------------------------------------------

namespace {

// One printed line: each text from its column's left edge, cut at the
// next column.
void DrawLine(QPainter& painter, const print_page::PrintColumns& columns, int y, int lineHeight,
              const QStringList& texts)
{
    for (int column = 0; column < columns.GetCount() && column < texts.size(); ++column) {
        const int left = columns.GetLeft(column);
        // Also asked for one past the last column, where PrintColumns has to give the right edge
        // of the line.
        const int right = columns.GetLeft(column + 1);
        painter.drawText(QRect(left, y, right - left, lineHeight),
                         static_cast<int>(Qt::AlignLeft | Qt::AlignVCenter) | Qt::TextSingleLine, texts.at(column));
    }
}

int LinesPerPage(QPrinter& printer, int lineHeight)
{
    const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
    // The inner max prevents a division by zero, the outer one gives a line even when the font is
    // taller than the page. A page of 3000 pixels with lines of 70 holds 42.
    return std::max(1, page.height() / std::max(1, lineHeight));
}

} // namespace

QString LogView::GetPrintFailureText() const
{
    return QStringLiteral("The log could not be printed.");
}

bool LogView::PrintTo(QPrinter& printer)
{
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    const print_page::PrintFont font = print_page::MakePrintFont(printer);
    painter.setFont(font.m_Font);
    const int lineHeight = font.m_LineHeight;
    const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
    const print_page::PrintColumns columns(kPrintShares, page.width());
    const int linesPerPage = LinesPerPage(printer, lineHeight);

    QStringList titles;
    for (int column = 0; column < COLUMN_COUNT; ++column)
        titles << m_Sorted->headerData(column, Qt::Horizontal).toString();

    // First page: the time, a blank line, the titles; later pages: the
    // titles. Every page holds at least one row.
    int line = 0;
    painter.drawText(QRect(0, 0, page.width(), lineHeight),
                     static_cast<int>(Qt::AlignHCenter | Qt::AlignVCenter) | Qt::TextSingleLine,
                     print_page::PrintTimeText(QStringLiteral("MMMM dd yyyy, HH:mm ")));
    line = 2;
    DrawLine(painter, columns, line * lineHeight, lineHeight, titles);
    ++line;
    for (int row = 0; row < GetRowCount(); ++row) {
        if (line >= linesPerPage && line > 1) {
            if (!printer.newPage())
                return false;
            line = 0;
            DrawLine(painter, columns, 0, lineHeight, titles);
            ++line;
        }
        QStringList texts;
        // Read through the proxy, so the printout has the order on screen.
        for (int column = 0; column < COLUMN_COUNT; ++column)
            texts << m_Sorted->index(row, column).data().toString();
        DrawLine(painter, columns, line * lineHeight, lineHeight, texts);
        ++line;
    }
    // Ended explicitly so that the result reaches the caller; the painter's destructor would
    // discard it.
    return painter.end();
}
