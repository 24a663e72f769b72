// The "Log Activity" window: its rows and numbers as the event log adds and
// drops transactions, a transaction logged while the list is still being
// filled, the texts of system events, sorting by each column, the columns'
// shares of the width, the printed list (as text, and as a job on a CUPS
// scheduler of the test's own), and the log and the window each outliving
// the other.
#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QEvent>
#include <QHeaderView>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTreeView>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "config/CCfgDevice.h"
#include "config/CCfgEvent.h"
#include "config/EventInfo.h"
#include "config/ExplorerInfo.h"
#include "events/CDlg_LogActivity.h"
#include "events/CTextPrint.h"
#include "events/LogDoc.h"
#include "platform/ui/PrintPage.h"
#include "tests/events/EventLogFakeHost.h"
#include "tests/support/CupsServer.h"
#include "tests/support/DialogScript.h"
#include "tests/support/Screenshot.h"
#include "tests/support/TempHome.h"
#include "tests/support/TextFiles.h"

namespace {

// Runs an event log and its activity window together on a fake host. Tests put transactions into
// the log, or rows straight into the window, and compare the window's rows, ids and control texts
// with the log's own list or with orders worked out by hand. OnInitDialog fills the list, so what
// is logged before it arrives by the fill and what is logged after it arrives row by row. The
// printing tests rebuild the expected text from the rows shown and compare it with the bytes that
// come out. A closed window deletes itself through a deferred event, which the tests have to
// deliver themselves.
constexpr int kMonitorStarted = 493;

// An event log on a fake application keeping "Entries" 100, a device "srv"
// with a "High Traffic Volume" event that reports at its first raise, and
// the window, opened by Open().
class LogActivityTest : public ::testing::Test {
protected:
    // The limit of 100 is set before the log is initialized, so it is in force at whatever moment
    // the log reads it. The event gets plain pointers to the device, record and item, which are
    // members declared before it and so outlive it.
    LogActivityTest()
    {
        m_Host.m_Settings.SetEventStatusEntries(100);
        m_Log.Initialize(m_Host);
        m_Device.SetName("srv");
        m_Record.SetKind(EVENT_HIGH_TRAFFIC_VOLUME);
        m_Record.SetCount(0);
        m_Event.SetKind(EVENT_HIGH_TRAFFIC_VOLUME);
        m_Event.SetObjectType(EventInfo::kObjectDevice);
        m_Event.SetConfigObject(&m_Device);
        m_Event.SetEventRecord(&m_Record);
        m_Event.SetOwner(&m_Item);
    }
    ~LogActivityTest() override
    {
        // This body runs before the members are destroyed, so an open window goes while the log
        // still exists. If the window has already deleted itself, the QPointer is null and the
        // delete does nothing.
        delete m_Dialog.data();
        // Windows closed by a test go with the events they left queued.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Transactions "dev1" (oldest) to "devN" of a device's event.
    void LogDevices(int count)
    {
        // The index counts up, so the highest number is the newest entry: after LogDevices(3) the
        // log's front is "dev3" and its back "dev1".
        for (int index = 1; index <= count; ++index)
            m_Log.AddTransaction("dev" + std::to_string(index), EVENT_HIGH_TRAFFIC_VOLUME,
                                 LogTransaction::OBJECT_DEVICE, LogTransaction::ACTION_ACTIVE, 0, "");
    }
    CDlg_LogActivity& Make()
    {
        // Builds the window without filling it, which leaves a test room to connect to the list's
        // model before OnInitDialog puts the rows in.
        m_Dialog = new CDlg_LogActivity(m_Log);
        return *m_Dialog;
    }
    CDlg_LogActivity& Open()
    {
        Make().OnInitDialog();
        return *m_Dialog;
    }
    std::vector<std::string> ObjectNames() const
    {
        // Names come top to bottom as the window has them, so they follow its sorting and not the
        // log's order.
        std::vector<std::string> names;
        for (const auto& row : m_Dialog->GetRows())
            names.push_back(row[CDlg_LogActivity::COLUMN_OBJECT_NAME]);
        return names;
    }
    std::vector<std::uint64_t> LogIds() const
    {
        // Ids come in the log's order, newest first. Comparing them with GetRowIds shows that the
        // window holds the very same transactions in the same order, which equal names alone would
        // not show.
        std::vector<std::uint64_t> ids;
        for (const LogTransaction& transaction : m_Log.GetTransactions())
            ids.push_back(transaction.m_Id);
        return ids;
    }

    // Must stay above m_Host, whose initializer reads this folder's path; members are built in the
    // order of their declaration.
    TempFolder m_Folder{"korvane-activity"};
    FakeHost m_Host{m_Folder.Path().string()};
    CCfgDevice m_Device;
    ExplorerInfo m_Item;
    CCfgEvent m_Record;
    EventInfo m_Event;
    // Declared after the host and the event's parts, so it is destroyed before the host it was
    // initialized with.
    LogDoc m_Log;
    // Turns null by itself when the window is deleted, so the tests can tell a window that is gone
    // and the destructor cannot delete it twice.
    QPointer<CDlg_LogActivity> m_Dialog;
};

TEST_F(LogActivityTest, ListsTheLogNewestFirstWithTheNumberOfEntriesAndTheMaximum)
{
    LogDevices(3);
    CDlg_LogActivity& dialog = Open();
    EXPECT_EQ(ObjectNames(), (std::vector<std::string>{"dev3", "dev2", "dev1"}));
    EXPECT_EQ(dialog.GetRowIds(), LogIds());
    EXPECT_EQ(dialog.GetControlText(CDlg_LogActivity::IDC_NUMBER_OF_ENTRIES), QStringLiteral("3"));
    EXPECT_EQ(dialog.GetControlText(CDlg_LogActivity::IDC_MAXIMUM_ENTRIES), QStringLiteral("100"));
    EXPECT_EQ(m_Log.GetActivityDialog(), &dialog);
    EXPECT_FALSE(dialog.IsBusy());

    // A copy of the row, so the checks below do not depend on how long the result of GetRows
    // lives.
    const CDlg_LogActivity::RowTexts top = dialog.GetRows().front();
    EXPECT_EQ(top[CDlg_LogActivity::COLUMN_EVENT], "High Traffic Volume");
    // The expected text is formatted from the time the log itself stored, so the test does not
    // depend on the clock. The pattern leaves out year and seconds: 4 March 2026, 10:30 reads "Wed
    // 04 Mar 10:30" in English.
    EXPECT_EQ(top[CDlg_LogActivity::COLUMN_TIME], m_Log.GetTransactions().front().m_Time.Format("%a %d %b %H:%M"));
    EXPECT_EQ(top[CDlg_LogActivity::COLUMN_ACTION], "Active");
    const QAbstractItemModel* list = dialog.GetList()->model();
    ASSERT_EQ(list->columnCount(), 4);
    EXPECT_EQ(list->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Object Name"));
    EXPECT_EQ(list->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Event"));
    EXPECT_EQ(list->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Time"));
    EXPECT_EQ(list->headerData(3, Qt::Horizontal).toString(), QStringLiteral("Action"));
}

TEST_F(LogActivityTest, WithAHundredEntriesFullARaiseAddsARowAtTheTopAndDropsTheOldest)
{
    LogDevices(100);
    CDlg_LogActivity& dialog = Open();
    // The log has to be exactly at its limit here, or the raise below would add a row without
    // dropping one.
    ASSERT_EQ(dialog.GetNumberOfEntries(), 100);

    // Goes through the event and not AddTransaction, so the new row gets its name, "srv", from the
    // device. It would be entry 101, so "dev1" leaves and "dev2" becomes the last row.
    m_Log.RaiseEvent(m_Event, platform::OleDateTime::GetCurrentTime());

    const std::vector<std::string> names = ObjectNames();
    ASSERT_EQ(names.size(), 100u);
    EXPECT_EQ(names.front(), "srv");
    EXPECT_EQ(names[1], "dev100");
    EXPECT_EQ(names.back(), "dev2");
    EXPECT_EQ(dialog.GetRowIds(), LogIds());
    EXPECT_EQ(dialog.GetControlText(CDlg_LogActivity::IDC_NUMBER_OF_ENTRIES), QStringLiteral("100"));
}

TEST_F(LogActivityTest, AnAcknowledgementIsListedWithItsAction)
{
    // Opened on an empty log, so the one row expected below can only have come by the update of an
    // open window, not by the fill.
    CDlg_LogActivity& dialog = Open();
    m_Log.AddTransaction("srv", EVENT_HIGH_TRAFFIC_VOLUME, LogTransaction::OBJECT_DEVICE, LogTransaction::ACTION_ACK,
                         0, "");
    ASSERT_EQ(dialog.GetRows().size(), 1u);
    EXPECT_EQ(dialog.GetRows().front()[CDlg_LogActivity::COLUMN_ACTION], "Ack");
    EXPECT_EQ(dialog.GetControlText(CDlg_LogActivity::IDC_NUMBER_OF_ENTRIES), QStringLiteral("1"));
}

TEST_F(LogActivityTest, ASystemEventShowsItsMessageAloneOrFollowedByItsText)
{
    CDlg_LogActivity& dialog = Open();
    // With an empty text the message stands alone, without a trailing space; the next call's text
    // is joined to the message by one space.
    m_Log.AddSystemEvent(kMonitorStarted, "");
    m_Log.AddSystemEvent(kMonitorStarted, "on eth0");
    // The newest is on top, so rows[1] is the event logged first, without a text, and rows[0] is
    // the one with "on eth0".
    const std::vector<CDlg_LogActivity::RowTexts> rows = dialog.GetRows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1][CDlg_LogActivity::COLUMN_EVENT], "Monitor started");
    EXPECT_EQ(rows[0][CDlg_LogActivity::COLUMN_EVENT], "Monitor started on eth0");
    EXPECT_EQ(rows[1][CDlg_LogActivity::COLUMN_OBJECT_NAME], "System");
    EXPECT_EQ(rows[1][CDlg_LogActivity::COLUMN_ACTION], "Active");
}

// The log keeps logging while the window fills its list (here: as the
// window's rows go in); the window takes what came once its list is full,
// and the log never waits for it.
TEST_F(LogActivityTest, ATransactionLoggedWhileTheListFillsIsTakenOnceTheListIsFull)
{
    LogDevices(100);
    CDlg_LogActivity& dialog = Make();
    bool logged = false;
    bool busyAfterLogging = false;
    std::uint64_t headAfterLogging = 0;
    // The signal is emitted inside the insertion, so this lambda runs in the middle of
    // OnInitDialog, at the first rows that go in. The connection has to be made between Make and
    // OnInitDialog, or the fill would be over before anyone listened.
    QObject::connect(dialog.GetList()->model(), &QAbstractItemModel::rowsInserted, &dialog, [&] {
        if (logged)
            return;
        // Set before the raise, so that insertions which follow, the new transaction's own row
        // among them, return above and do not log again.
        logged = true;
        m_Log.RaiseEvent(m_Event, platform::OleDateTime::GetCurrentTime());
        // Read straight after RaiseEvent has returned: still busy means that the log came back
        // before the fill was finished.
        busyAfterLogging = dialog.IsBusy();
        headAfterLogging = m_Log.GetTransactions().front().m_Id;
    });
    dialog.OnInitDialog();

    ASSERT_TRUE(logged);
    EXPECT_TRUE(busyAfterLogging) << "the log waited for the window to finish its list";
    // The hundred devices took the ids 1 to 100, so the raised event at the head of the log must
    // have 101.
    EXPECT_EQ(headAfterLogging, 101u);
    const std::vector<std::string> names = ObjectNames();
    ASSERT_EQ(names.size(), 100u);
    EXPECT_EQ(names.front(), "srv");
    EXPECT_EQ(names[1], "dev100");
    // The raise pushed "dev1" out of the log during the fill. Whether its row was already in the
    // list or still to come, it must not be left there afterwards.
    EXPECT_EQ(std::count(names.begin(), names.end(), "dev1"), 0);
    EXPECT_EQ(dialog.GetRowIds(), LogIds());
    EXPECT_EQ(dialog.GetControlText(CDlg_LogActivity::IDC_NUMBER_OF_ENTRIES), QStringLiteral("100"));
    EXPECT_FALSE(dialog.IsBusy());
}

// ---- Sorting -------------------------------------------------------------------------

// Four transactions whose order differs by every column: names in mixed
// case, kind codes, times and action codes each in another order.
LogTransaction Row(std::uint64_t id, const std::string& name, int kind, int minute, int action)
{
    LogTransaction transaction;
    // The id is given by hand because these rows go straight to the window and not through the
    // log; the expected orders are written in these ids.
    transaction.m_Id = id;
    transaction.m_ObjectName = name;
    transaction.m_ObjectType = LogTransaction::OBJECT_DEVICE;
    transaction.m_Kind = kind;
    // Day and hour are the same for all rows, so the minute alone decides the order by time.
    transaction.m_Time = platform::OleDateTime(2026, 3, 4, 10, minute, 0);
    transaction.m_Action = action;
    return transaction;
}

struct SortCase {
    // Becomes the end of the test's name, so it has to be unique in the table and made of letters
    // and digits.
    const char* name;
    int column;
    // The first click on a column sorts ascending and each further click on it turns the order
    // round: odd counts ascend, even counts descend.
    int clicks;
    std::vector<std::uint64_t> ids; // top to bottom
};

// Takes WithParamInterface and not TestWithParam, because the fixture already derives from
// testing::Test and a second copy of that base would be ambiguous.
class LogActivitySortTest : public LogActivityTest, public ::testing::WithParamInterface<SortCase> {};

TEST_P(LogActivitySortTest, OrdersTheRows)
{
    // The log stays empty, so the four rows below are the only ones and their ids, times and codes
    // are all known.
    CDlg_LogActivity& dialog = Open();
    dialog.AddTransactionRow(Row(1, "bravo", EVENT_LOW_TRAFFIC_VOLUME, 30, LogTransaction::ACTION_SYSTEM_STOPPED));
    dialog.AddTransactionRow(Row(2, "Delta", EVENT_HIGH_TRAFFIC_VOLUME, 10, LogTransaction::ACTION_ACK));
    dialog.AddTransactionRow(Row(3, "Alpha", EVENT_HIGH_TRAFFIC_DECREASE, 40, LogTransaction::ACTION_CLEAR));
    dialog.AddTransactionRow(Row(4, "charlie", EVENT_HIGH_TRAFFIC_INCREASE, 20, LogTransaction::ACTION_ACTIVE));
    // Through the header, as a click does.
    for (int click = 0; click < GetParam().clicks; ++click)
        emit dialog.GetList()->header()->sectionClicked(GetParam().column);
    EXPECT_EQ(dialog.GetRowIds(), GetParam().ids);
    EXPECT_EQ(dialog.GetSortColumn(), GetParam().column);
}

// Names ignoring case run Alpha, bravo, charlie, Delta, so ids 3, 1, 4, 2; by character code
// "Delta" would come before "bravo" and give 3, 2, 1, 4. Times run 10:10, 10:20, 10:30, 10:40, so
// ids 2, 4, 1, 3. Kinds and actions follow their numeric codes: the actions go Active, Ack, Clear,
// system stopped, so 4, 2, 3, 1. Each second click gives the exact reverse.
const SortCase kSortCases[] = {
    {"ObjectNamesIgnoringCase", CDlg_LogActivity::COLUMN_OBJECT_NAME, 1, {3, 1, 4, 2}},
    {"ObjectNamesReversedOnASecondClick", CDlg_LogActivity::COLUMN_OBJECT_NAME, 2, {2, 4, 1, 3}},
    {"EventsByKindCode", CDlg_LogActivity::COLUMN_EVENT, 1, {2, 1, 4, 3}},
    {"EventsReversedOnASecondClick", CDlg_LogActivity::COLUMN_EVENT, 2, {3, 4, 1, 2}},
    {"Times", CDlg_LogActivity::COLUMN_TIME, 1, {2, 4, 1, 3}},
    {"TimesReversedOnASecondClick", CDlg_LogActivity::COLUMN_TIME, 2, {3, 1, 4, 2}},
    {"ActionsByActionCode", CDlg_LogActivity::COLUMN_ACTION, 1, {4, 2, 3, 1}},
    {"ActionsReversedOnASecondClick", CDlg_LogActivity::COLUMN_ACTION, 2, {1, 3, 2, 4}},
    {"ActionsBackInOrderOnAThirdClick", CDlg_LogActivity::COLUMN_ACTION, 3, {4, 2, 3, 1}},
};

// Names each test after its case, so a failure reads as ".../Times" and not as a bare index.
INSTANTIATE_TEST_SUITE_P(Columns, LogActivitySortTest, ::testing::ValuesIn(kSortCases),
                         [](const ::testing::TestParamInfo<SortCase>& info) { return std::string(info.param.name); });

TEST_F(LogActivityTest, AnotherColumnSortsAscendingAgain)
{
    CDlg_LogActivity& dialog = Open();
    dialog.AddTransactionRow(Row(1, "b", EVENT_LOW_TRAFFIC_VOLUME, 30, LogTransaction::ACTION_ACK));
    dialog.AddTransactionRow(Row(2, "a", EVENT_HIGH_TRAFFIC_VOLUME, 10, LogTransaction::ACTION_ACTIVE));
    dialog.SortByColumn(CDlg_LogActivity::COLUMN_OBJECT_NAME);
    // The second call on the same column makes the order descending. Without it the check after
    // the change of column would pass even if the direction were simply carried over.
    dialog.SortByColumn(CDlg_LogActivity::COLUMN_OBJECT_NAME);
    ASSERT_FALSE(dialog.IsSortAscending());
    dialog.SortByColumn(CDlg_LogActivity::COLUMN_TIME);
    EXPECT_TRUE(dialog.IsSortAscending());
    // Descending names gave 1, 2 ("b", "a"); ascending times give 2, 1 (10:10, 10:30), so the rows
    // have really been ordered anew.
    EXPECT_EQ(dialog.GetRowIds(), (std::vector<std::uint64_t>{2, 1}));
}

TEST_F(LogActivityTest, ATransactionComingWhileTheListIsSortedTakesItsPlaceAndADroppedOneLeaves)
{
    CDlg_LogActivity& dialog = Open();
    dialog.AddTransactionRow(Row(1, "bravo", EVENT_LOW_TRAFFIC_VOLUME, 30, LogTransaction::ACTION_SYSTEM_STOPPED));
    dialog.AddTransactionRow(Row(2, "Delta", EVENT_HIGH_TRAFFIC_VOLUME, 10, LogTransaction::ACTION_ACK));
    dialog.AddTransactionRow(Row(3, "Alpha", EVENT_HIGH_TRAFFIC_DECREASE, 40, LogTransaction::ACTION_CLEAR));
    dialog.AddTransactionRow(Row(4, "charlie", EVENT_HIGH_TRAFFIC_INCREASE, 20, LogTransaction::ACTION_ACTIVE));
    dialog.SortByColumn(CDlg_LogActivity::COLUMN_OBJECT_NAME);
    // "Beaver" belongs between "Alpha" and "bravo", in the second row, though it is the newest and
    // would be on top of an unsorted list.
    dialog.AddTransactionRow(Row(5, "Beaver", EVENT_HIGH_TRAFFIC_VOLUME, 50, LogTransaction::ACTION_ACTIVE));
    EXPECT_EQ(dialog.GetRowIds(), (std::vector<std::uint64_t>{3, 5, 1, 4, 2}));
    // The argument is a transaction's id and not a row index: id 1 is "bravo", which stands in the
    // third row by now.
    dialog.RemoveTransactionRow(1);
    EXPECT_EQ(dialog.GetRowIds(), (std::vector<std::uint64_t>{3, 5, 4, 2}));
    EXPECT_EQ(dialog.GetControlText(CDlg_LogActivity::IDC_NUMBER_OF_ENTRIES), QStringLiteral("4"));
}

// ---- Layout --------------------------------------------------------------------------

TEST_F(LogActivityTest, TheColumnsShareTheListsWidthAsAQuarterAFifthNearAThirdAndAQuarter)
{
    LogDevices(12);
    m_Log.AddSystemEvent(kMonitorStarted, "on eth0");
    CDlg_LogActivity& dialog = Open();
    dialog.resize(800, 400);
    dialog.show();
    // Showing and resizing take effect through events, so the widths are right only after these
    // have been processed.
    QCoreApplication::processEvents();
    QTreeView* list = dialog.GetList();
    // The shares are of the viewport, the area left for the columns inside the list's frame and
    // beside a scroll bar, not of the window's 800 pixels.
    const int width = list->viewport()->width();
    // At width 0 every expected share would be 0 too, and the comparisons would prove nothing.
    ASSERT_GT(width, 0);
    // Multiplied before dividing, since 25 / 100 is 0 in integers. Each share is rounded down: a
    // width of 783 gives 195, 156, 234 and 195, together 780, so up to 3 pixels stay unused.
    EXPECT_EQ(list->columnWidth(0), width * 25 / 100);
    EXPECT_EQ(list->columnWidth(1), width * 20 / 100);
    EXPECT_EQ(list->columnWidth(2), width * 30 / 100);
    EXPECT_EQ(list->columnWidth(3), width * 25 / 100);

    dialog.resize(600, 300);
    QCoreApplication::processEvents();
    // The viewport's width is read again after the resize, so this fails if the columns keep the
    // widths of the first layout.
    EXPECT_EQ(list->columnWidth(2), list->viewport()->width() * 30 / 100);
    dialog.resize(800, 400);
    QCoreApplication::processEvents();
    SaveScreenshot(dialog, QStringLiteral("LogActivityDialog"));
}

// ---- Printing ------------------------------------------------------------------------

// A printed line of four columns of `width` characters each.
std::string PrintedLine(const CDlg_LogActivity::RowTexts& texts, std::size_t width)
{
    std::string line;
    // A text is cut at the width or padded to it, with no gap between columns: at 20, "Monitor
    // started on eth0" becomes "Monitor started on e". The min keeps the unsigned subtraction from
    // wrapping round when a text is longer than its column.
    for (const std::string& column : texts)
        line += column.substr(0, width) + std::string(width - std::min(column.size(), width), ' ');
    return line + "\r\n";
}

// The titles, a blank line and every row as shown.
std::string PrintedList(const CDlg_LogActivity& dialog, std::size_t width)
{
    // The second line end, added to the finished title line, makes the blank line.
    std::string text = PrintedLine({"Object Name", "Event", "Time", "Action"}, width) + "\r\n";
    for (const auto& row : dialog.GetRows())
        text += PrintedLine(row, width);
    return text;
}

TEST_F(LogActivityTest, PrintsTheTitlesABlankLineAndEveryRowAsShownInFourColumns)
{
    LogDevices(2);
    m_Log.AddSystemEvent(kMonitorStarted, "on eth0");
    CDlg_LogActivity& dialog = Open();
    // Makes the order shown differ from the log's: the log has System, dev2, dev1 from the top,
    // while the sorted list has dev1, dev2, System.
    dialog.SortByColumn(CDlg_LogActivity::COLUMN_OBJECT_NAME);
    CTextPrint print;
    ASSERT_TRUE(print.OpenOutput(true));
    EXPECT_TRUE(dialog.PrintList(print));
    // Text only: 120 characters a line, so four columns of 30.
    EXPECT_EQ(print.GetText(), PrintedList(dialog, 30));
    // In the order shown, not the log's.
    EXPECT_LT(print.GetText().find("dev1"), print.GetText().find("dev2"));
}

// Picks the queue in the destination chooser and presses OK, or cancels it.
DialogScript::Action ChooseQueue(const std::string& queue)
{
    // The queue's name is captured by value, because the action runs when the chooser opens, after
    // this function has returned.
    return [queue](QWidget* chooser) {
        // An empty name is the sign for cancelling; no entry is looked up then.
        if (queue.empty()) {
            modal::PressStandardButton(chooser, QMessageBox::Cancel);
            return;
        }
        auto* list = chooser->findChild<QListWidget*>(QStringLiteral("printers"));
        ASSERT_NE(list, nullptr);
        const QList<QListWidgetItem*> items = list->findItems(QString::fromStdString(queue), Qt::MatchExactly);
        // Exactly one entry must bear the name, so the choice below cannot fall on the wrong one
        // of two.
        ASSERT_EQ(items.size(), 1u);
        list->setCurrentItem(items.first());
        modal::PressStandardButton(chooser, QMessageBox::Ok);
    };
}

// "Print" on a CUPS scheduler of the test's own, whose raw queues write
// their jobs to files.
class LogActivityPrintTest : public LogActivityTest {
protected:
    void SetUp() override
    {
        const std::string why = CupsServer::Unavailable();
        // An empty text means that a scheduler can be run here. Otherwise the reason is shown and
        // the test's body is skipped.
        if (!why.empty())
            GTEST_SKIP() << why;
        m_Server = std::make_unique<CupsServer>();
        ASSERT_TRUE(m_Server->Ready()) << m_Server->Log();
        ASSERT_TRUE(m_Server->AddRawQueue("Q")) << m_Server->Log();
        ASSERT_TRUE(m_Server->AddRawQueue("P")) << m_Server->Log();
        // The default is "Q" while the test picks "P", so a print that ignored the choice would
        // turn up in the wrong queue and be noticed.
        ASSERT_TRUE(m_Server->SetServerDefault("Q")) << m_Server->Log();
    }
    void PressPrint(CDlg_LogActivity& dialog, const std::string& queue)
    {
        // The button's object name is its control id written as a decimal number.
        auto* button = dialog.findChild<QPushButton*>(QString::number(CDlg_LogActivity::ID_PRINT));
        ASSERT_NE(button, nullptr);
        DialogScript script;
        // The answer has to be registered before the click, since the chooser opens while the
        // click is being handled.
        script.Expect(QStringLiteral("Print"), ChooseQueue(queue));
        button->click();
    }

    // Held by pointer so that the scheduler starts only after SetUp has found that it can run.
    std::unique_ptr<CupsServer> m_Server;
};

TEST_F(LogActivityPrintTest, PrintSendsTheListToTheChosenQueueAndEndsTheJob)
{
    LogDevices(2);
    m_Log.AddSystemEvent(kMonitorStarted, "on eth0");
    CDlg_LogActivity& dialog = Open();
    PressPrint(dialog, "P");

    const std::vector<CupsServer::Job> jobs = m_Server->FinishedJobs("P");
    ASSERT_EQ(jobs.size(), 1u) << m_Server->Log();
    EXPECT_EQ(jobs[0].state, IPP_JSTATE_COMPLETED) << m_Server->Log();
    // A raw queue's line is 80 characters: four columns of 20; the job ends
    // with a line holding a form feed.
    EXPECT_EQ(ReadFile(m_Server->DeviceFile("P")), PrintedList(dialog, 20) + "\f\r\n");
    EXPECT_TRUE(m_Server->FinishedJobs("Q").empty());
}

TEST_F(LogActivityPrintTest, TheListCanGoToATextFileBesideTheDatabaseInsteadOfAPrinter)
{
    TempFolder database("korvane-database");
    // This setting is not the window's own and outlasts it, so it is reset below, before any
    // check, to keep later tests from printing into this folder.
    print_page::SetOutputFolder(QString::fromStdString(database.Path().string()));
    LogDevices(2);
    CDlg_LogActivity& dialog = Open();
    // The text file is an entry of the same list as the queues, so it is chosen in the same way.
    PressPrint(dialog, "Text file");
    print_page::SetOutputFolder(QString());

    // A file's line is the text-only line: four columns of 30; no form feed.
    EXPECT_EQ(ReadFile(database.Path() / "Korvane.txt"), PrintedList(dialog, 30));
    EXPECT_TRUE(m_Server->FinishedJobs("Q").empty());
    EXPECT_TRUE(m_Server->FinishedJobs("P").empty());
}

TEST_F(LogActivityPrintTest, CancellingTheChooserPrintsNothing)
{
    LogDevices(2);
    CDlg_LogActivity& dialog = Open();
    PressPrint(dialog, "");
    EXPECT_TRUE(m_Server->FinishedJobs("Q").empty());
    EXPECT_TRUE(m_Server->FinishedJobs("P").empty());
}

// ---- Closing -------------------------------------------------------------------------

TEST_F(LogActivityTest, AClosedWindowIsForgottenByTheLogAndDeletesItself)
{
    LogDevices(2);
    CDlg_LogActivity& dialog = Open();
    dialog.show();
    dialog.close();
    // The log lets go of the window at the close itself, before the window is deleted, so nothing
    // logged in between can reach a closing window.
    EXPECT_EQ(m_Log.GetActivityDialog(), nullptr);
    // Deferred deletion waits for an event loop, which the test does not run. After this call the
    // reference above is dangling and only the QPointer may be used.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(m_Dialog.isNull());
    // The log goes on without it.
    LogDevices(1);
    // Two entries from before the close and one after it; the names repeat, but they are separate
    // transactions.
    EXPECT_EQ(m_Log.GetTransactions().size(), 3u);
}

TEST_F(LogActivityTest, AWindowOutlivingItsLogLeavesItAlone)
{
    // A log of the test's own, because the fixture's lives until after the window is gone. For the
    // same reason the window is built here and not by Make, which ties it to the fixture's log.
    auto log = std::make_unique<LogDoc>();
    log->Initialize(m_Host);
    log->AddTransaction("dev1", EVENT_HIGH_TRAFFIC_VOLUME, LogTransaction::OBJECT_DEVICE,
                        LogTransaction::ACTION_ACTIVE, 0, "");
    m_Dialog = new CDlg_LogActivity(*log);
    m_Dialog->OnInitDialog();
    log.reset();
    // The row is still there after the log's end, so the window answers from what it holds itself.
    ASSERT_EQ(m_Dialog->GetRows().size(), 1u);
    // Closing and deleting it touch no log any more (the sanitiser would say).
    m_Dialog->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(m_Dialog.isNull());
}

} // namespace
