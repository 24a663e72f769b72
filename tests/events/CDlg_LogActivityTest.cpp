// The "Log Activity" window: its rows and numbers as the event log adds and
// drops transactions, a transaction logged while the list is still being
// filled, the texts of system events, sorting by each column, the columns'
// shares of the width, the printed list, and the log and the window each
// outliving the other.
#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QEvent>
#include <QHeaderView>
#include <QPointer>
#include <QTreeWidget>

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
#include "tests/events/EventLogFakeHost.h"
#include "tests/support/Screenshot.h"
#include "tests/support/TempHome.h"

namespace {

constexpr int kMonitorStarted = 493;

// An event log on a fake application keeping "Entries" 100, a device "srv"
// with a "High Traffic Volume" event that reports at its first raise, and
// the window, opened by Open().
class LogActivityTest : public ::testing::Test {
protected:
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
        delete m_Dialog.data();
        // Windows closed by a test go with the events they left queued.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Transactions "dev1" (oldest) to "devN" of a device's event.
    void LogDevices(int count)
    {
        for (int index = 1; index <= count; ++index)
            m_Log.AddTransaction("dev" + std::to_string(index), EVENT_HIGH_TRAFFIC_VOLUME,
                                 LogTransaction::OBJECT_DEVICE, LogTransaction::ACTION_ACTIVE, 0, "");
    }
    CDlg_LogActivity& Make()
    {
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
        std::vector<std::string> names;
        for (const auto& row : m_Dialog->GetRows())
            names.push_back(row[CDlg_LogActivity::COLUMN_OBJECT_NAME]);
        return names;
    }
    std::vector<std::uint64_t> LogIds() const
    {
        std::vector<std::uint64_t> ids;
        for (const LogTransaction& transaction : m_Log.GetTransactions())
            ids.push_back(transaction.m_Id);
        return ids;
    }

    TempFolder m_Folder{"korvane-activity"};
    FakeHost m_Host{m_Folder.Path().string()};
    CCfgDevice m_Device;
    ExplorerInfo m_Item;
    CCfgEvent m_Record;
    EventInfo m_Event;
    LogDoc m_Log;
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

    const CDlg_LogActivity::RowTexts top = dialog.GetRows().front();
    EXPECT_EQ(top[CDlg_LogActivity::COLUMN_EVENT], "High Traffic Volume");
    EXPECT_EQ(top[CDlg_LogActivity::COLUMN_TIME], m_Log.GetTransactions().front().m_Time.Format("%a %d %b %H:%M"));
    EXPECT_EQ(top[CDlg_LogActivity::COLUMN_ACTION], "Active");
    QTreeWidget* list = dialog.GetList();
    ASSERT_EQ(list->columnCount(), 4);
    EXPECT_EQ(list->headerItem()->text(0), QStringLiteral("Object Name"));
    EXPECT_EQ(list->headerItem()->text(1), QStringLiteral("Event"));
    EXPECT_EQ(list->headerItem()->text(2), QStringLiteral("Time"));
    EXPECT_EQ(list->headerItem()->text(3), QStringLiteral("Action"));
}

TEST_F(LogActivityTest, WithAHundredEntriesFullARaiseAddsARowAtTheTopAndDropsTheOldest)
{
    LogDevices(100);
    CDlg_LogActivity& dialog = Open();
    ASSERT_EQ(dialog.GetNumberOfEntries(), 100);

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
    m_Log.AddSystemEvent(kMonitorStarted, "");
    m_Log.AddSystemEvent(kMonitorStarted, "on eth0");
    const std::vector<CDlg_LogActivity::RowTexts> rows = dialog.GetRows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1][CDlg_LogActivity::COLUMN_EVENT], "Monitor started");
    EXPECT_EQ(rows[0][CDlg_LogActivity::COLUMN_EVENT], "Monitor started on eth0");
    EXPECT_EQ(rows[1][CDlg_LogActivity::COLUMN_OBJECT_NAME], "System");
    EXPECT_EQ(rows[1][CDlg_LogActivity::COLUMN_ACTION], "Active");
}

// The log keeps logging while the window fills its list (here: at the
// window's first row); the window takes what came once its list is full,
// and the log never waits for it.
TEST_F(LogActivityTest, ATransactionLoggedWhileTheListFillsIsTakenOnceTheListIsFull)
{
    LogDevices(100);
    CDlg_LogActivity& dialog = Make();
    bool logged = false;
    bool busyAfterLogging = false;
    std::uint64_t headAfterLogging = 0;
    QObject::connect(dialog.GetList()->model(), &QAbstractItemModel::rowsInserted, &dialog, [&] {
        if (logged)
            return;
        logged = true;
        m_Log.RaiseEvent(m_Event, platform::OleDateTime::GetCurrentTime());
        busyAfterLogging = dialog.IsBusy();
        headAfterLogging = m_Log.GetTransactions().front().m_Id;
    });
    dialog.OnInitDialog();

    ASSERT_TRUE(logged);
    EXPECT_TRUE(busyAfterLogging) << "the log waited for the window to finish its list";
    EXPECT_EQ(headAfterLogging, 101u);
    const std::vector<std::string> names = ObjectNames();
    ASSERT_EQ(names.size(), 100u);
    EXPECT_EQ(names.front(), "srv");
    EXPECT_EQ(names[1], "dev100");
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
    transaction.m_Id = id;
    transaction.m_ObjectName = name;
    transaction.m_ObjectType = LogTransaction::OBJECT_DEVICE;
    transaction.m_Kind = kind;
    transaction.m_Time = platform::OleDateTime(2026, 3, 4, 10, minute, 0);
    transaction.m_Action = action;
    return transaction;
}

struct SortCase {
    const char* name;
    int column;
    int clicks;
    std::vector<std::uint64_t> ids; // top to bottom
};

class LogActivitySortTest : public LogActivityTest, public ::testing::WithParamInterface<SortCase> {};

TEST_P(LogActivitySortTest, OrdersTheRows)
{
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

INSTANTIATE_TEST_SUITE_P(Columns, LogActivitySortTest, ::testing::ValuesIn(kSortCases),
                         [](const ::testing::TestParamInfo<SortCase>& info) { return std::string(info.param.name); });

TEST_F(LogActivityTest, AnotherColumnSortsAscendingAgain)
{
    CDlg_LogActivity& dialog = Open();
    dialog.AddTransactionRow(Row(1, "b", EVENT_LOW_TRAFFIC_VOLUME, 30, LogTransaction::ACTION_ACK));
    dialog.AddTransactionRow(Row(2, "a", EVENT_HIGH_TRAFFIC_VOLUME, 10, LogTransaction::ACTION_ACTIVE));
    dialog.SortByColumn(CDlg_LogActivity::COLUMN_OBJECT_NAME);
    dialog.SortByColumn(CDlg_LogActivity::COLUMN_OBJECT_NAME);
    ASSERT_FALSE(dialog.IsSortAscending());
    dialog.SortByColumn(CDlg_LogActivity::COLUMN_TIME);
    EXPECT_TRUE(dialog.IsSortAscending());
    EXPECT_EQ(dialog.GetRowIds(), (std::vector<std::uint64_t>{2, 1}));
}

// ---- Layout --------------------------------------------------------------------------

TEST_F(LogActivityTest, TheColumnsShareTheListsWidthAsAQuarterAFifthNearAThirdAndAQuarter)
{
    LogDevices(12);
    m_Log.AddSystemEvent(kMonitorStarted, "on eth0");
    CDlg_LogActivity& dialog = Open();
    dialog.resize(800, 400);
    dialog.show();
    QCoreApplication::processEvents();
    QTreeWidget* list = dialog.GetList();
    const int width = list->viewport()->width();
    ASSERT_GT(width, 0);
    EXPECT_EQ(list->columnWidth(0), width * 25 / 100);
    EXPECT_EQ(list->columnWidth(1), width * 20 / 100);
    EXPECT_EQ(list->columnWidth(2), width * 30 / 100);
    EXPECT_EQ(list->columnWidth(3), width * 25 / 100);

    dialog.resize(600, 300);
    QCoreApplication::processEvents();
    EXPECT_EQ(list->columnWidth(2), list->viewport()->width() * 30 / 100);
    dialog.resize(800, 400);
    QCoreApplication::processEvents();
    EXPECT_FALSE(SaveScreenshot(dialog, QStringLiteral("LogActivityDialog")).isEmpty());
}

// ---- Printing ------------------------------------------------------------------------

TEST_F(LogActivityTest, PrintsTheTitlesABlankLineAndEveryRowInFourColumns)
{
    LogDevices(2);
    CDlg_LogActivity& dialog = Open();
    CTextPrint print;
    if (!print.OpenOutput(true))
        GTEST_SKIP() << "this build's text printer collects no text";
    EXPECT_TRUE(dialog.PrintList(print));

    // Text only: 120 characters a line, so four columns of 30.
    auto line = [](const CDlg_LogActivity::RowTexts& texts) {
        std::string text;
        for (const std::string& column : texts)
            text += column.substr(0, 30) + std::string(30 - std::min<std::size_t>(column.size(), 30), ' ');
        return text + "\r\n";
    };
    std::string expected = line({"Object Name", "Event", "Time", "Action"}) + "\r\n";
    for (const auto& row : dialog.GetRows())
        expected += line(row);
    EXPECT_EQ(print.GetText(), expected);
    EXPECT_NE(print.GetText().find("dev2"), std::string::npos);
}

// ---- Closing -------------------------------------------------------------------------

TEST_F(LogActivityTest, AClosedWindowIsForgottenByTheLogAndDeletesItself)
{
    LogDevices(2);
    CDlg_LogActivity& dialog = Open();
    dialog.show();
    dialog.close();
    EXPECT_EQ(m_Log.GetActivityDialog(), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(m_Dialog.isNull());
    // The log goes on without it.
    LogDevices(1);
    EXPECT_EQ(m_Log.GetTransactions().size(), 3u);
}

TEST_F(LogActivityTest, AWindowOutlivingItsLogLeavesItAlone)
{
    auto log = std::make_unique<LogDoc>();
    log->Initialize(m_Host);
    log->AddTransaction("dev1", EVENT_HIGH_TRAFFIC_VOLUME, LogTransaction::OBJECT_DEVICE,
                        LogTransaction::ACTION_ACTIVE, 0, "");
    m_Dialog = new CDlg_LogActivity(*log);
    m_Dialog->OnInitDialog();
    log.reset();
    ASSERT_EQ(m_Dialog->GetRows().size(), 1u);
    // Closing and deleting it touch no log any more (the sanitiser would say).
    m_Dialog->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(m_Dialog.isNull());
}

} // namespace
