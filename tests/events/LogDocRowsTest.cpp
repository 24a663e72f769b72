// The event log's rows: when a raised event is reported, acknowledged,
// cleared and removed on the minute ticks, what is logged for each, the
// owner's status counts, the capped transaction list, the hints and their
// row ids, and system events posted from another thread.
#include <QCoreApplication>
#include <QObject>

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "config/CCfgDevice.h"
#include "config/CCfgEvent.h"
#include "config/EventInfo.h"
#include "config/ExplorerInfo.h"
#include "events/LogDoc.h"
#include "tests/events/EventLogFakeHost.h"
#include "tests/support/TempHome.h"
#include "tests/support/TextFiles.h"

namespace {

constexpr int kWarning = 3; // the item status of a "Warning" status update

// One device "srv" with configured events, and an event log on a fake
// application whose log group "Net" has the level "Alert".
class LogDocRows : public ::testing::Test {
protected:
    // The one-argument Initialize takes today's file, in contrast to the fixed day used by the
    // daily file tests. The log goes on reading the host's settings afterwards, so a test may
    // still change levels, entries or clear minutes after this constructor has run.
    LogDocRows()
    {
        m_Device.SetName("srv");
        m_Log.Initialize(m_Host);
    }

    // A "High Traffic Volume" event of srv reported at level Net/Alert.
    EventInfo& AddEvent(int reportAfter, bool resetWhenNormal = false)
    {
        // The event refers to its record, device and owner by plain pointers, so the fixture has
        // to own all three. The returned reference stays valid when later calls grow the vectors,
        // because only the unique_ptrs move and not the objects behind them.
        auto record = std::make_unique<CCfgEvent>();
        record->SetKind(EVENT_HIGH_TRAFFIC_VOLUME);
        // The count is the number of raises that pass before the report: with 0 the first raise
        // reports, with 2 the third does.
        record->SetCount(reportAfter);
        record->SetPrimaryGroup("Net");
        record->SetPrimaryLevel("Alert");
        record->SetStatusUpdate(CCfgEvent::kStatusUpdateWarning);
        record->SetResetWhenNormal(resetWhenNormal);
        auto event = std::make_unique<EventInfo>();
        event->SetKind(EVENT_HIGH_TRAFFIC_VOLUME);
        event->SetObjectType(EventInfo::kObjectDevice);
        event->SetConfigObject(&m_Device);
        event->SetEventRecord(record.get());
        event->SetOwner(&m_Item);
        m_Records.push_back(std::move(record));
        m_Events.push_back(std::move(event));
        return *m_Events.back();
    }
    // The time only stamps the raise. Ageing comes from calls to TickActiveEvents, one per minute,
    // so no test has to wait for the clock.
    void Raise(EventInfo& event) { m_Log.RaiseEvent(event, platform::OleDateTime::GetCurrentTime()); }
    // The actions of the transactions, oldest first.
    std::vector<std::string> Actions() const
    {
        std::vector<std::string> actions;
        const auto& transactions = m_Log.GetTransactions();
        // The list holds the newest transaction first, so it is walked backwards to give the order
        // of logging. An action that is neither a raise nor an acknowledgement becomes "Other",
        // which makes an unexpected entry show up in the comparison instead of being passed over.
        for (auto it = transactions.rbegin(); it != transactions.rend(); ++it)
            actions.push_back(it->m_Action == LogTransaction::ACTION_ACTIVE ? "Active"
                              : it->m_Action == LogTransaction::ACTION_ACK  ? "Ack"
                                                                            : "Other");
        return actions;
    }
    // The hints in the order they were sent, without their row ids, for tests that care only about
    // the kind.
    std::vector<int> Hints() const
    {
        std::vector<int> hints;
        for (const auto& [hint, id] : m_Host.m_Hints)
            hints.push_back(hint);
        return hints;
    }

    // The order of these members matters. The folder must exist before the host takes its path,
    // and the log comes last so that it is destroyed first, while the events, records, owner and
    // host it was given are still alive.
    TempFolder m_Folder{"korvane-eventrows"};
    FakeHost m_Host{m_Folder.Path().string()};
    CCfgDevice m_Device;
    ExplorerInfo m_Item;
    std::vector<std::unique_ptr<CCfgEvent>> m_Records;
    std::vector<std::unique_ptr<EventInfo>> m_Events;
    LogDoc m_Log;
};

// ---- A row's life on the minute ticks ------------------------------------------------

struct Timeline {
    const char* name;
    // Raises that are let pass before the row is reported.
    int reportAfter;
    bool acknowledgeRequired;
    // Minutes until a reported row is acknowledged by itself. It is 0 in the cases that need no
    // acknowledgement.
    int autoAcknowledgeMinutes;
    int raises;
    // What has been logged after the raises, then at the minute of the
    // acknowledgement (0: none), and the minute the row goes.
    std::vector<std::string> loggedAtRaise;
    // With 0 the check for the acknowledgement never matches, since the minutes are counted from
    // 1.
    int acknowledgedAt;
    // Also the number of ticks the test makes, so it must be at least 1 and not less than
    // acknowledgedAt.
    int removedAt;
};

class RowTimeline : public LogDocRows, public ::testing::WithParamInterface<Timeline> {};

// Runs one row from its raises to its removal and checks the log after each tick. With an
// automatic acknowledgement after 5 minutes, the log holds "Active" through tick 4, tick 5 adds
// "Ack" with the row still present, and tick 6 removes the row without logging more.
TEST_P(RowTimeline, IsReportedAcknowledgedAndRemovedOnTheMinutes)
{
    const Timeline& c = GetParam();
    // The level is set up before the first raise, so the row lives under these rules from its
    // start.
    CCfgLogGroupLevel& level = m_Host.Level("Net", "Alert");
    level.SetAcknowledgeRequired(c.acknowledgeRequired);
    level.SetAutoAcknowledgeMinutes(c.autoAcknowledgeMinutes);
    EventInfo& event = AddEvent(c.reportAfter);
    for (int raise = 0; raise < c.raises; ++raise)
        Raise(event);
    EXPECT_EQ(Actions(), c.loggedAtRaise);
    ASSERT_NE(event.GetActive(), nullptr);
    std::vector<std::string> logged = c.loggedAtRaise;
    for (int minute = 1; minute <= c.removedAt; ++minute) {
        m_Log.TickActiveEvents();
        // The acknowledgement must come on this very tick. One that came a minute early would
        // already have failed the comparison of the minute before.
        if (minute == c.acknowledgedAt) {
            logged.push_back("Ack");
            ASSERT_NE(event.GetActive(), nullptr) << "minute " << minute;
            EXPECT_EQ(event.GetActive()->m_Stage, EventActive::kStageAcknowledged);
        }
        EXPECT_EQ(Actions(), logged) << "minute " << minute;
        // Compares two truth values, so the row has to be present on every earlier minute and gone
        // on the last one. Leaving too early fails just as leaving too late does.
        EXPECT_EQ(event.GetActive() == nullptr, minute == c.removedAt) << "minute " << minute;
    }
    // Holds for reported rows, whose share is taken back, and for rows that never reported and so
    // never added one.
    EXPECT_TRUE(m_Log.GetActiveEvents().empty());
    EXPECT_EQ(m_Item.GetStatusCount(kWarning), 0);
}

// The last case pairs with the acknowledged one: both wait 5 minutes, but a row raised once when
// it needs three raises is dropped at minute 5, where a reported row would be acknowledged and
// stay one minute longer.
const Timeline kTimelines[] = {
    {"ReportAfter0IsActiveAtTheFirstRaise", 0, false, 0, 1, {"Active"}, 0, 10},
    {"ReportAfter2IsActiveAtTheThirdRaise", 2, false, 0, 3, {"Active"}, 0, 10},
    {"ReportAfter2IsNotActiveAfterTwoRaises", 2, false, 0, 2, {}, 0, 10},
    {"AutoAcknowledgeAfter5IsAckAtMinute5AndGoneAt6", 0, true, 5, 1, {"Active"}, 5, 6},
    {"WithoutAcknowledgementItClearsAtMinute10LoggingNothing", 0, false, 0, 1, {"Active"}, 0, 10},
    {"NeverReportedLeavesWithoutAck", 2, true, 5, 1, {}, 0, 5},
};

// The name becomes part of the test's name, so it must be unique within the table and made of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(Rows, RowTimeline, ::testing::ValuesIn(kTimelines),
                         [](const ::testing::TestParamInfo<Timeline>& info) { return std::string(info.param.name); });

// The second raise finds the row already reported. It must not send another hint, add a second row
// or raise the owner's count to 2.
TEST_F(LogDocRows, AReportedRowTellsTheViewsAndCountsOnceOnItsOwner)
{
    EventInfo& event = AddEvent(0);
    Raise(event);
    Raise(event); // reported already: nothing more
    ASSERT_NE(event.GetActive(), nullptr);
    const std::uint64_t id = event.GetActive()->GetId();
    // Fatal, because the next line reads the first element.
    ASSERT_EQ(m_Host.m_Hints.size(), 1u);
    EXPECT_EQ(m_Host.m_Hints[0], std::make_pair(LogDoc::kHintEventReported, id));
    EXPECT_EQ(m_Item.GetStatusCount(kWarning), 1);
    EXPECT_EQ(m_Log.CountActiveEvents(m_Item), 1);
}

TEST_F(LogDocRows, TwoWarningsOfADeviceOneClearedLeaveOneOnItsCount)
{
    // Reset when normal is switched on because ClearEvent removes a row only for such events.
    EventInfo& first = AddEvent(0, true);
    EventInfo& second = AddEvent(0, true);
    Raise(first);
    Raise(second);
    EXPECT_EQ(m_Item.GetStatusCount(kWarning), 2);
    // The id is read before the clear, since the row can no longer be reached through the event
    // afterwards.
    const std::uint64_t id = first.GetActive()->GetId();
    m_Log.ClearEvent(first);
    EXPECT_EQ(first.GetActive(), nullptr);
    EXPECT_EQ(m_Log.FindActiveEvent(id), nullptr);
    // Only the share of the cleared row is taken back: 2 becomes 1.
    EXPECT_EQ(m_Item.GetStatusCount(kWarning), 1);
    EXPECT_EQ(Hints().back(), LogDoc::kHintEventRemoved);
    EXPECT_EQ(m_Host.m_Hints.back().second, id);
    EXPECT_EQ(Actions(), (std::vector<std::string>{"Active", "Active"})) << "a clear is not logged";
}

// The counterpart of the clear above: without the reset flag the condition ending changes nothing,
// so the row stays reported and keeps its place in the owner's count.
TEST_F(LogDocRows, ClearingWithoutResetWhenNormalLeavesTheRow)
{
    EventInfo& event = AddEvent(0, false);
    Raise(event);
    m_Log.ClearEvent(event);
    ASSERT_NE(event.GetActive(), nullptr);
    EXPECT_TRUE(event.GetActive()->m_Reported);
    EXPECT_EQ(m_Item.GetStatusCount(kWarning), 1);
}

TEST_F(LogDocRows, ARowThatNeverReportedTakesNothingFromTheOwnersCount)
{
    EventInfo& reported = AddEvent(0);
    // One raise is too few here, so this event has a row that has not been reported and has added
    // nothing to the owner's count.
    EventInfo& pending = AddEvent(5);
    Raise(reported);
    Raise(pending);
    ASSERT_NE(pending.GetActive(), nullptr);
    m_Log.WithdrawEvent(pending);
    EXPECT_EQ(pending.GetActive(), nullptr);
    // The 1 belongs to the other event. Taking one off for the pending row as well would give 0
    // and hide a warning that still stands.
    EXPECT_EQ(m_Item.GetStatusCount(kWarning), 1);
}

// Withdrawing works without the reset flag, unlike ClearEvent. The first row goes by its event,
// the second by the owner it shares, and the system row belongs to no such owner.
TEST_F(LogDocRows, WithdrawingAnEventOrItsObjectRemovesItsRowsWithTheirIds)
{
    EventInfo& first = AddEvent(0);
    EventInfo& second = AddEvent(0);
    Raise(first);
    Raise(second);
    m_Log.AddSystemEvent(492, "");
    const std::uint64_t firstId = first.GetActive()->GetId();
    const std::uint64_t secondId = second.GetActive()->GetId();
    // Drops the hints of the raises and of the system event, so that only the removals are
    // compared below.
    m_Host.m_Hints.clear();
    m_Log.WithdrawEvent(first);
    m_Log.RemoveEventsOfObject(m_Item);
    EXPECT_EQ(m_Host.m_Hints, (std::vector<std::pair<int, std::uint64_t>>{{LogDoc::kHintEventRemoved, firstId},
                                                                          {LogDoc::kHintEventRemoved, secondId}}));
    EXPECT_EQ(m_Log.CountActiveEvents(m_Item), 0);
    ASSERT_EQ(m_Log.GetActiveEvents().size(), 1u) << "the system row stays";
    EXPECT_EQ(m_Item.GetStatusCount(kWarning), 0);
}

TEST_F(LogDocRows, RegisteredWindowsGetTheRowIdLaterAndAWindowDeletedMeanwhileGetsNothing)
{
    std::vector<std::pair<int, std::uint64_t>> seen;
    int seenByGone = 0;
    QObject window;
    auto gone = std::make_unique<QObject>();
    // The callbacks refer to locals of this test, so none may run after it ends. The window is
    // taken off the log again further down.
    m_Log.RegisterWindow(&window, [&](int hint, std::uint64_t id) { seen.emplace_back(hint, id); });
    m_Log.RegisterWindow(gone.get(), [&](int, std::uint64_t) { ++seenByGone; });
    EventInfo& event = AddEvent(0, true);
    Raise(event);
    const std::uint64_t id = event.GetActive()->GetId();
    m_Log.ClearEvent(event);
    // Deleted after both hints were posted but before they are delivered, which is the moment
    // under test.
    gone.reset();
    EXPECT_TRUE(seen.empty()) << "posted, not called at once";
    // Delivers the posted hints in the order they were sent: reported, then removed.
    QCoreApplication::processEvents();
    EXPECT_EQ(seen, (std::vector<std::pair<int, std::uint64_t>>{{LogDoc::kHintEventReported, id},
                                                                {LogDoc::kHintEventRemoved, id}}));
    EXPECT_EQ(seenByGone, 0);
    // The row has gone by the time the window reads the hints: its id finds
    // nothing rather than a freed row.
    EXPECT_EQ(m_Log.FindActiveEvent(id), nullptr);
    // After this the system event below must not reach the callback, so the number seen stays at
    // 2.
    m_Log.UnregisterWindow(&window);
    m_Log.AddSystemEvent(492, "");
    QCoreApplication::processEvents();
    EXPECT_EQ(seen.size(), 2u);
}

// ---- System rows and the transaction list ----------------------------------------------

TEST_F(LogDocRows, ASystemRowLeavesAfterTheClearMinutesWithItsHints)
{
    // Three clear minutes mean that two ticks leave the row in place and the third removes it.
    m_Host.m_Settings.SetEventClearMinutes(3);
    m_Log.AddSystemEvent(493, "");
    ASSERT_EQ(m_Log.GetActiveEvents().size(), 1u);
    // The rows are keyed by their id, so the key of the only entry is the id that both hints must
    // carry.
    const std::uint64_t id = m_Log.GetActiveEvents().begin()->first;
    m_Log.TickActiveEvents();
    m_Log.TickActiveEvents();
    EXPECT_EQ(m_Log.GetActiveEvents().size(), 1u);
    m_Log.TickActiveEvents();
    EXPECT_TRUE(m_Log.GetActiveEvents().empty());
    EXPECT_EQ(m_Host.m_Hints, (std::vector<std::pair<int, std::uint64_t>>{{LogDoc::kHintSystemAdded, id},
                                                                          {LogDoc::kHintSystemRemoved, id}}));
}

struct Cap {
    const char* name;
    // The cap on the transaction list, set in the settings before anything is added.
    int entries;
    int added;
    std::vector<int> kept; // message ids, newest first
};

class TransactionCap : public LogDocRows, public ::testing::WithParamInterface<Cap> {};

// Message ids count up from 491, so the ids show which entries survived. With a cap of 3 and four
// additions, 491 is pushed out and 494, 493, 492 remain.
TEST_P(TransactionCap, KeepsTheNewestEntries)
{
    m_Host.m_Settings.SetEventStatusEntries(GetParam().entries);
    for (int index = 1; index <= GetParam().added; ++index)
        m_Log.AddTransaction("System", LogTransaction::KIND_SYSTEM, LogTransaction::OBJECT_SYSTEM,
                             LogTransaction::ACTION_ACTIVE, 490 + index, "");
    std::vector<int> kept;
    for (const LogTransaction& transaction : m_Log.GetTransactions())
        kept.push_back(transaction.m_MessageId);
    EXPECT_EQ(kept, GetParam().kept);
}

const Cap kCaps[] = {
    {"ThreeEntriesDropTheOldestOfFour", 3, 4, {494, 493, 492}},
    {"ZeroEntriesKeepNone", 0, 2, {}},
    {"OneEntryKeepsTheLast", 1, 3, {493}},
};

INSTANTIATE_TEST_SUITE_P(Entries, TransactionCap, ::testing::ValuesIn(kCaps),
                         [](const ::testing::TestParamInfo<Cap>& info) { return std::string(info.param.name); });

// "Entries" as a database may hold it, beyond what the settings page lets
// a user type (0 to 1000).
struct StoredEntries {
    const char* name;
    int stored;
    // What the log makes of the stored number: values above the limit are cut to it, and negative
    // ones become 0.
    int bound;
};

// GoogleTest finds this by name and prints the case by its title instead of dumping the bytes of
// the struct.
void PrintTo(const StoredEntries& param, std::ostream* out)
{
    *out << param.name;
}

class StoredEntriesBound : public LogDocRows, public ::testing::WithParamInterface<StoredEntries> {};

TEST_P(StoredEntriesBound, KeepNoMoreTransactionsThanTheSettingsPageAllows)
{
    m_Host.m_Settings.SetEventStatusEntries(GetParam().stored);
    EXPECT_EQ(m_Log.GetMaximumEntries(), GetParam().bound);
    // Adds one more than the bound, so the cap is really reached. The loop runs on the bound and
    // not on the stored number, which may be INT_MAX. For -7 it adds a single transaction, and the
    // list must stay empty.
    for (int index = 0; index <= GetParam().bound; ++index)
        m_Log.AddTransaction("System", LogTransaction::KIND_SYSTEM, LogTransaction::OBJECT_SYSTEM,
                             LogTransaction::ACTION_ACTIVE, 492, "");
    EXPECT_EQ(m_Log.GetTransactions().size(), static_cast<std::size_t>(GetParam().bound));
}

// Covers both sides of the upper edge: the limit itself passes unchanged, while the limit plus one
// is cut back.
INSTANTIATE_TEST_SUITE_P(
    OutOfRange, StoredEntriesBound,
    ::testing::Values(StoredEntries{"TheLargestNumberKeepsAThousand", INT_MAX, LogDoc::kMaximumEntriesLimit},
                      StoredEntries{"OneAboveTheRangeKeepsAThousand", LogDoc::kMaximumEntriesLimit + 1,
                                    LogDoc::kMaximumEntriesLimit},
                      StoredEntries{"TheRangesTopIsKept", LogDoc::kMaximumEntriesLimit, LogDoc::kMaximumEntriesLimit},
                      StoredEntries{"ANegativeNumberKeepsNone", -7, 0}),
    [](const ::testing::TestParamInfo<StoredEntries>& info) { return std::string(info.param.name); });

TEST_F(LogDocRows, ASystemEventPostedFromAnotherThreadReachesTheFile)
{
    bool posted = false;
    std::thread worker([&] { posted = m_Log.PostSystemEvent(3287, "No such file or directory"); });
    // The join makes the worker's writes visible here, so the result and the host's messages can
    // be read without a lock.
    worker.join();
    ASSERT_TRUE(posted);
    auto messages = m_Host.TakePosted();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].first, LogDoc::WM_Log_SystemEvent);
    ASSERT_NE(messages[0].second, nullptr);
    // The time is already set when the message is posted, not left for the receiving thread to
    // fill in.
    EXPECT_TRUE(messages[0].second->m_Time.IsValid());
    // The user-interface thread's half.
    m_Log.AddSystemEvent(std::move(messages[0].second));
    ASSERT_FALSE(m_Log.GetLogFile().GetPath().empty());
    const std::string text = ReadFile(m_Log.GetLogFile().GetPath());
    // The text is the last field, so it is looked for with its closing quote and line end. The
    // start of the line carries the current time and is not compared.
    EXPECT_NE(text.find("\"No such file or directory\"\r\n"), std::string::npos) << text;
}

TEST_F(LogDocRows, ASystemEventThatCannotBePostedIsNotLeaked)
{
    // The host now refuses messages, so the event made for the post has no receiver. The caller
    // learns of it from the false result, and the host must hold nothing.
    m_Host.m_PostsSucceed = false;
    EXPECT_FALSE(m_Log.PostSystemEvent(492));
    EXPECT_TRUE(m_Host.TakePosted().empty());
}

} // namespace
