// Summaries on a data set of their own: the back-fill from the history, the
// windows at every interval end (readiness, what slides out), discrete and
// merged replies, reset, uninstall, and the records of the action in the
// history when intervals change (also when a copy was lost).
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <numeric>
#include <utility>
#include <vector>

#include "capture/accounting/ActiveDataSet.h"
#include "capture/accounting/Conversation.h"
#include "capture/accounting/DataSetClock.h"
#include "capture/accounting/Environment.h"
#include "capture/accounting/HistoryBuffer.h"
#include "capture/accounting/IntervalData.h"
#include "foundation/ThreadMessage.h"
#include "monitor/IntervalSummarySet.h"
#include "monitor/MonitorActionMessage.h"
#include "monitor/MonitorActionPool.h"
#include "monitor/MonitorSummary.h"
#include "monitor/MonitorSummaryReply.h"
#include "tests/foundation/FakeApplication.h"
#include "tests/monitor/FailingAllocation.h"
#include "tests/monitor/MonitorActionTestSupport.h"

namespace {

using monitor_test::FailAfter;
using monitor_test::HostFixture;
using monitor_test::TestFrame;

TimeSpan Ms(std::int64_t ms)
{
    return TimeSpan(ms, TimeUnitMilliseconds);
}

// 2026-12-14 15:05:00 UTC, on the 5-minute grid.
const Timestamp kGridStart = Timestamp::FromCTime(1797260700);

// What a reply shows of one window.
struct Shown {
    std::int64_t m_Frames;
    bool m_Ready;
    friend bool operator==(const Shown&, const Shown&) = default;
};
std::ostream& operator<<(std::ostream& out, const Shown& shown)
{
    return out << "{" << shown.m_Frames << (shown.m_Ready ? ", ready}" : ", not ready}");
}

// Frames of the intervals first..last (inclusive) of a per-interval list.
std::int64_t Sum(const std::vector<std::int64_t>& frames, std::size_t first, std::size_t last)
{
    return std::accumulate(frames.begin() + static_cast<std::ptrdiff_t>(first),
                           frames.begin() + static_cast<std::ptrdiff_t>(last) + 1, std::int64_t{0});
}

class MonitorSummaryTest : public HostFixture {
protected:
    MonitorSummaryTest()
    {
        m_App.m_Handler = [this](ThreadMessage& message) {
            auto* carrier = dynamic_cast<MonitorActionReplyMessage*>(&message);
            if (carrier == nullptr || dynamic_cast<MonitorSummaryReply*>(carrier->GetReply()) == nullptr)
                return;
            m_Numbers.push_back(message.m_Number);
            m_Replies.emplace_back(static_cast<MonitorSummaryReply*>(carrier->TakeReply().release()));
        };
        m_A = Host("02:4b:56:00:00:01", "10.0.0.1");
        m_B = Host("02:4b:56:00:00:02", "10.0.0.2");
        m_C = Host("02:4b:56:00:00:03", "10.0.0.3");
        m_AB = Traffic(m_A, m_B, 17, 1, 53);
        m_BA = Traffic(m_B, m_A, 17, 1, 53);
        m_CB = Traffic(m_C, m_B, 17, 1, 161);
    }
    // Replies still queued (an update sent at the last interval end) are
    // taken: a message left behind stays in the program-wide pool and fails
    // the next test of the process that checks the pool is empty.
    void TearDown() override
    {
        m_App.Pump();
        EXPECT_EQ(g_ThreadMessagePool.GetCount(), 0u) << g_ThreadMessagePool.FormatDump();
    }

    // A summary as the displays build it: the station as source and as
    // destination, windows of 5 minutes, 1 hour and 8 hours.
    std::unique_ptr<MonitorSummary> Make(HostAddress* station, bool merged, std::int32_t scope = 2)
    {
        auto summary = std::make_unique<MonitorSummary>(++m_NextId, 3, scope, Ms(300'000), 0, m_Clock,
                                                        SummaryHistoryShape::Monitor());
        for (const std::int64_t length : {300'000, 3'600'000, 28'800'000})
            summary->AddWindow(Ms(length));
        summary->AddSelection(Select(station, KEY_Source));
        summary->AddSelection(Select(station, KEY_Destination));
        EXPECT_TRUE(merged ? summary->SelectMerged() : summary->SelectDiscrete());
        return summary;
    }
    // Registered on the tuples and attached to the data set, as the install
    // handler does (scope 2); the initial reply is collected.
    void Install(MonitorSummary& summary)
    {
        summary.SetReplyThread(&m_App);
        for (Tuple* tuple : Tuples())
            summary.AttachToTuple(*tuple);
        summary.Activate(&m_Data);
        m_App.Pump();
    }
    // Detached from the tuples, then its own Uninstall (it is in no pool).
    void Uninstall(std::unique_ptr<MonitorSummary> summary)
    {
        for (Tuple* tuple : Tuples())
            summary->DetachFromTuple(*tuple);
        summary.release()->Uninstall();
    }
    std::vector<Tuple*> Tuples() const { return {m_AB.get(), m_BA.get(), m_CB.get()}; }

    // Frames of the tuple in the current interval; the actions attached to
    // the tuple count them.
    void Frames(Tuple* tuple, std::int64_t count)
    {
        IntervalData* current = m_Data.GetCurrentInterval();
        Conversation* conversation = current->GetTraffic().FindConversation(*tuple);
        if (conversation == nullptr) {
            auto made = std::make_unique<Conversation>(tuple);
            conversation = made.get();
            ASSERT_TRUE(current->GetTraffic().Add(std::move(made)));
        }
        for (std::int64_t i = 0; i < count; ++i) {
            TestFrame frame(100, m_Clock.Now().GetFileTime());
            conversation->AddPacket(frame.m_Packet);
        }
    }
    // The interval ends: the summaries tick at the end, the ring advances
    // and each is handed the new interval's records, as the monitor does.
    void EndInterval(std::initializer_list<MonitorSummary*> summaries = {})
    {
        const Timestamp end = m_Data.GetHistory().GetIntervalEnd();
        m_Clock.Set(end);
        for (MonitorSummary* summary : summaries)
            summary->Tick(end);
        m_Data.AdvanceInterval();
        for (MonitorSummary* summary : summaries)
            summary->OnNewInterval(CurrentSet());
        m_App.Pump();
        // Into the next interval, off its boundary.
        m_Clock.Set(Timestamp(end, Ms(1'000)));
    }
    IntervalSummarySet& CurrentSet()
    {
        return static_cast<IntervalSummarySet&>(m_Data.GetCurrentInterval()->GetSummaries());
    }
    // Records of the action (its sub-actions) in the interval.
    static int Records(const IntervalData& interval, const MonitorAction& action)
    {
        const auto& set = static_cast<const IntervalSummarySet&>(interval.GetSummaries());
        int count = 0;
        for (int i = 0; i < set.GetCount(); ++i) {
            const IntervalSummary* record = set.GetAt(static_cast<std::size_t>(i));
            if (record->IsFor(action))
                ++count;
            for (std::size_t s = 0; s < action.GetSubActionCount(); ++s)
                count += record->IsFor(*action.GetSubAction(s)) ? 1 : 0;
        }
        return count;
    }
    int RecordsInHistory(const MonitorAction& action) const
    {
        int count = 0;
        const HistoryBuffer& ring = m_Data.GetHistory();
        for (int i = 0; i < ring.GetEntryCount(); ++i)
            count += Records(*ring.GetEntry(i), action);
        return count;
    }
    // The windows of one element of the last reply.
    std::vector<Shown> Windows(std::size_t element) const
    {
        std::vector<Shown> shown;
        const SummaryArray* array = m_Replies.back()->GetArray();
        const SummaryElement* row = array != nullptr ? array->GetAt(element) : nullptr;
        if (row == nullptr)
            return shown;
        std::size_t position = 0;
        while (const SummaryItem* window = row->GetList()->GetNext(position))
            shown.push_back({window->m_Statistic.GetPackets(), window->m_Ready});
        return shown;
    }

    FakeApplication m_App;
    SettableClock m_Clock{Timestamp(kGridStart, Ms(1'000))};
    HostAddress* m_A = nullptr;
    HostAddress* m_B = nullptr;
    HostAddress* m_C = nullptr;
    std::unique_ptr<Tuple> m_AB, m_BA, m_CB;
    // After the tuples, so its conversations go first.
    ActiveDataSet m_Data{Ms(28'800'000), TimeSpan(), TimeSpan(), &m_Clock, IntervalSummarySet::MakeFactory()};
    std::vector<std::uint32_t> m_Numbers;
    std::vector<std::unique_ptr<MonitorSummaryReply>> m_Replies;
    std::uint64_t m_NextId = 0x7000;
};

TEST_F(MonitorSummaryTest, TemplateWindowsAndHistoryReach)
{
    MonitorSummary summary(1, 3, 2, Ms(300'000), 0, m_Clock);
    EXPECT_EQ(summary.GetTarget(), MonitorData::TARGET_LATEST);
    EXPECT_EQ(summary.GetDataType(), MonitorData::DATA_PERIODIC);
    EXPECT_EQ(summary.GetHistoryDepth(), 97);
    EXPECT_EQ(summary.GetInterval(), Ms(300'000));
    EXPECT_EQ(summary.AddWindow(Ms(3'600'000)), 0);
    EXPECT_EQ(summary.AddWindow(Ms(300'000)), 12) << "the largest period so far";
    EXPECT_EQ(summary.AddWindow(Ms(28'800'000)), 12);
    EXPECT_EQ(summary.GetHistoryReach(), 96);
    ASSERT_EQ(summary.GetTemplateWindows()->GetCount(), 3u);
    EXPECT_EQ(summary.GetTemplateWindows()->GetAt(1)->m_Period, 1u);
    EXPECT_EQ(summary.GetCurrentRecord(), nullptr);
    EXPECT_FALSE(summary.SelectDiscrete()) << "no selection";
    EXPECT_FALSE(summary.SelectMerged());
    EXPECT_EQ(summary.GetSelectionType(), MonitorAction::SELECTION_UNSET);
}

// Installed in the very first interval: the hour is not ready at the first
// 11 interval ends and holds exactly the last 12 intervals from the 12th
// on; the 5 minutes hold only the interval that ended and start again from
// zero; the 8 hours stay not ready.
TEST_F(MonitorSummaryTest, InstalledInTheFirstIntervalTheWindowsFillUp)
{
    auto summary = Make(m_A, false);
    Install(*summary);
    ASSERT_EQ(m_Replies.size(), 1u);
    EXPECT_EQ(m_Numbers[0], WM_Summary_Initialize);
    ASSERT_EQ(m_Replies[0]->GetArray()->GetSize(), 2u) << "sent and received";
    EXPECT_EQ(m_Replies[0]->GetMode(), MonitorDataReply::MODE_INITIALIZE);

    std::vector<std::int64_t> sent;
    for (std::size_t i = 0; i < 15; ++i) {
        sent.push_back(static_cast<std::int64_t>(i) + 1);
        Frames(m_AB.get(), sent.back());
        Frames(m_BA.get(), 1);
        Frames(m_CB.get(), 7); // neither from nor to A
        EndInterval({summary.get()});
        ASSERT_EQ(m_Replies.size(), i + 2) << "one update per interval end";
        EXPECT_EQ(m_Numbers.back(), WM_Summary_Update);
        const std::size_t hourFrom = i >= 11 ? i - 11 : 0;
        const std::vector<Shown> expectSent = {
            {sent[i], true}, {Sum(sent, hourFrom, i), i >= 11}, {Sum(sent, 0, i), false}};
        EXPECT_EQ(Windows(0), expectSent) << "end of interval " << i;
        const std::int64_t intervals = static_cast<std::int64_t>(i) + 1;
        const std::vector<Shown> expectReceived = {
            {1, true}, {std::min<std::int64_t>(intervals, 12), i >= 11}, {intervals, false}};
        EXPECT_EQ(Windows(1), expectReceived) << "end of interval " << i;
    }
}

// With 20 intervals of history the hour holds the current interval so far
// and the 11 before it, not ready in the initial reply, ready at the first
// interval end; after the next end the oldest of them has left.
TEST_F(MonitorSummaryTest, BackFillFromTwentyIntervalsOfHistory)
{
    std::vector<std::int64_t> sent;
    for (std::int64_t i = 0; i < 20; ++i) {
        sent.push_back(i + 1);
        Frames(m_AB.get(), i + 1);
        EndInterval();
    }
    Frames(m_AB.get(), 5); // the current interval before the install
    auto summary = Make(m_A, false);
    Install(*summary);
    ASSERT_EQ(m_Replies.size(), 1u);
    EXPECT_EQ(Windows(0),
              (std::vector<Shown>{{5, false}, {5 + Sum(sent, 9, 19), false}, {5 + Sum(sent, 0, 19), false}}));
    EXPECT_EQ(summary->GetSubAction(0)->GetData() != nullptr, true);
    const auto* sub = static_cast<const MonitorSummary*>(summary->GetSubAction(0));
    EXPECT_EQ(sub->GetHistoryReach(), -20);
    const SummaryList& windows = *static_cast<const SummaryArray*>(sub->GetData())->GetAt(0)->GetList();
    EXPECT_EQ(windows.GetAt(0)->m_Counter, 0u);
    EXPECT_EQ(windows.GetAt(1)->m_Counter, 11u);
    EXPECT_EQ(windows.GetAt(2)->m_Counter, 20u);
    for (int back = 0; back <= 20; ++back)
        EXPECT_EQ(Records(*m_Data.GetHistory().GetEntryByCountFromCurrent(-back), *summary), 2) << back;

    Frames(m_AB.get(), 3);
    EndInterval({summary.get()});
    sent.push_back(8);
    EXPECT_EQ(Windows(0), (std::vector<Shown>{{8, true}, {Sum(sent, 9, 20), true}, {Sum(sent, 0, 20), false}}));

    Frames(m_AB.get(), 2);
    EndInterval({summary.get()});
    sent.push_back(2);
    EXPECT_EQ(Windows(0), (std::vector<Shown>{{2, true}, {Sum(sent, 10, 21), true}, {Sum(sent, 0, 21), false}}));
}

// With a full history (the current interval and 96 before it) the 8 hours
// back-fill 95 intervals, never the current one twice, are ready at the
// next end and from then on drop one interval per end.
TEST_F(MonitorSummaryTest, FullHistoryBackFillsNinetyFiveIntervals)
{
    std::vector<std::int64_t> sent;
    for (std::int64_t i = 0; i < 100; ++i) {
        sent.push_back(i % 5 + 1);
        Frames(m_AB.get(), sent.back());
        EndInterval();
    }
    ASSERT_EQ(m_Data.GetHistory().GetOldestInterval(), m_Data.GetHistory().GetEntryByCountFromCurrent(-96));
    Frames(m_AB.get(), 4); // interval 100 so far
    auto summary = Make(m_A, false);
    Install(*summary);
    EXPECT_EQ(Windows(0)[2], (Shown{4 + Sum(sent, 5, 99), false}));
    const auto* sub = static_cast<const MonitorSummary*>(summary->GetSubAction(0));
    EXPECT_EQ(sub->GetHistoryReach(), -95);
    EXPECT_EQ(static_cast<const SummaryArray*>(sub->GetData())->GetAt(0)->GetList()->GetAt(2)->m_Counter, 95u);
    EXPECT_EQ(Records(*m_Data.GetCurrentInterval(), *summary->GetSubAction(0)), 1) << "the current interval once";
    EXPECT_EQ(Records(*m_Data.GetHistory().GetOldestInterval(), *summary), 0) << "not visited";
    EXPECT_EQ(RecordsInHistory(*sub), 96);

    sent.push_back(4);
    EndInterval({summary.get()});
    EXPECT_EQ(Windows(0)[2], (Shown{Sum(sent, 5, 100), true}));
    for (std::int64_t i = 101; i < 104; ++i) {
        sent.push_back(i % 5 + 1);
        Frames(m_AB.get(), sent.back());
        EndInterval({summary.get()});
        const auto last = static_cast<std::size_t>(i);
        EXPECT_EQ(Windows(0)[2], (Shown{Sum(sent, last - 95, last), true})) << "interval " << i;
        EXPECT_EQ(Windows(0)[1], (Shown{Sum(sent, last - 11, last), true})) << "interval " << i;
    }
    EXPECT_EQ(sub->GetHistoryReach(), -96);
}

// Two selections (the station as source and as destination): discrete
// replies one element each in selection order, merged one element whose
// windows are the sums.
TEST_F(MonitorSummaryTest, DiscreteAndMergedReplies)
{
    Frames(m_AB.get(), 6);
    Frames(m_BA.get(), 2);
    Frames(m_CB.get(), 9);
    EndInterval();
    Frames(m_AB.get(), 1);

    auto discrete = Make(m_A, false);
    auto merged = Make(m_A, true);
    EXPECT_FALSE(discrete->GetMergeReplies());
    EXPECT_TRUE(merged->GetMergeReplies());
    EXPECT_EQ(merged->GetSelectionType(), MonitorAction::SELECTION_DISCRETE);
    Install(*discrete);
    ASSERT_EQ(m_Replies.back()->GetArray()->GetSize(), 2u);
    EXPECT_EQ(Windows(0), (std::vector<Shown>{{1, false}, {7, false}, {7, false}}));
    EXPECT_EQ(Windows(1), (std::vector<Shown>{{0, false}, {2, false}, {2, false}}));
    Install(*merged);
    ASSERT_EQ(m_Replies.back()->GetArray()->GetSize(), 1u);
    EXPECT_EQ(Windows(0), (std::vector<Shown>{{1, false}, {9, false}, {9, false}}));

    Frames(m_BA.get(), 3);
    EndInterval({discrete.get(), merged.get()});
    ASSERT_EQ(m_Replies.size(), 4u);
    EXPECT_EQ(m_Replies[2]->GetArray()->GetSize(), 2u);
    EXPECT_EQ(Windows(0), (std::vector<Shown>{{4, true}, {12, false}, {12, false}}));

    // The reply is a copy: its selectors and hosts are its own.
    const SummaryElement* row = m_Replies[2]->GetArray()->GetAt(0);
    ASSERT_NE(row->GetSelector(), nullptr);
    EXPECT_TRUE(row->OwnsSelector());
    EXPECT_NE(row->GetSelector()->GetKeyHost(KEY_Source), m_A);
}

// A discrete summary without sub-actions replies with an empty array, never
// a null one.
TEST_F(MonitorSummaryTest, WithoutSubActionsTheReplyArrayIsEmpty)
{
    auto bare = std::make_unique<MonitorSummary>(++m_NextId, 3, 2, Ms(300'000), 0, m_Clock);
    bare->AddWindow(Ms(300'000));
    EXPECT_FALSE(bare->SelectDiscrete());
    Install(*bare);
    EndInterval({bare.get()});
    ASSERT_EQ(m_Replies.size(), 2u);
    for (const auto& reply : m_Replies) {
        ASSERT_NE(reply->GetArray(), nullptr);
        EXPECT_TRUE(reply->GetArray()->IsEmpty());
    }
    const MonitorSummaryReply none(1, nullptr, true, MonitorDataReply::MODE_UPDATE, g_EmptyTimeRange);
    ASSERT_NE(none.GetArray(), nullptr);
    EXPECT_TRUE(none.GetArray()->IsEmpty());
    EXPECT_TRUE(none.GetTimeStamp().IsNull());
}

// Uninstalling leaves no record of the action in any interval; another
// summary keeps its own.
TEST_F(MonitorSummaryTest, UninstallLeavesNoRecordInAnyInterval)
{
    for (int i = 0; i < 3; ++i) {
        Frames(m_AB.get(), 2);
        EndInterval();
    }
    auto leaving = Make(m_A, false);
    auto staying = Make(m_B, true);
    Install(*leaving);
    Install(*staying);
    for (int i = 0; i < 4; ++i) {
        Frames(m_AB.get(), 2);
        EndInterval({leaving.get(), staying.get()});
    }
    const MonitorAction* sub0 = leaving->GetSubAction(0);
    const MonitorAction* sub1 = leaving->GetSubAction(1);
    EXPECT_EQ(RecordsInHistory(*sub0) + RecordsInHistory(*sub1), 16) << "two sub-actions over 8 intervals";
    const SummaryActionKey gone[] = {SummaryActionKey::Of(*leaving), SummaryActionKey::Of(*sub0),
                                     SummaryActionKey::Of(*sub1)};
    const int staying0 = RecordsInHistory(*staying);
    EXPECT_EQ(staying0, 16);
    Uninstall(std::move(leaving));
    const HistoryBuffer& ring = m_Data.GetHistory();
    for (int i = 0; i < ring.GetEntryCount(); ++i) {
        const auto& set = static_cast<const IntervalSummarySet&>(ring.GetEntry(i)->GetSummaries());
        for (int r = 0; r < set.GetCount(); ++r)
            for (const SummaryActionKey& key : gone)
                EXPECT_FALSE(set.GetAt(static_cast<std::size_t>(r))->GetKey() == key) << "entry " << i;
        EXPECT_EQ(ring.GetEntry(i)->GetSummaries().GetCount(), Records(*ring.GetEntry(i), *staying)) << "entry " << i;
    }
    EXPECT_EQ(RecordsInHistory(*staying), staying0);
    // The ring goes on copying only the records of installed summaries.
    for (int i = 0; i < 3; ++i)
        EndInterval({staying.get()});
    EXPECT_EQ(CurrentSet().GetCount(), 2);
}

// Deleting every action of a pool (as the monitor's restart and end do)
// takes each summary's records out of every interval, as its uninstall does.
TEST_F(MonitorSummaryTest, DeletingEveryActionOfThePoolLeavesNoRecordInAnyInterval)
{
    Environment environment;
    MonitorActionPool pool(&environment);
    pool.SetDataSet(&m_Data);
    auto discrete = Make(m_A, false);
    auto merged = Make(m_B, true);
    const std::vector<SummaryActionKey> keys{SummaryActionKey::Of(*discrete), SummaryActionKey::Of(*discrete->GetSubAction(0)),
                                             SummaryActionKey::Of(*discrete->GetSubAction(1)),
                                             SummaryActionKey::Of(*merged)};
    for (MonitorSummary* summary : {discrete.get(), merged.get()}) {
        Install(*summary);
        ASSERT_TRUE(pool.Install(summary));
    }
    for (int i = 0; i < 3; ++i) {
        Frames(m_AB.get(), 2);
        EndInterval({discrete.get(), merged.get()});
    }
    ASSERT_GT(RecordsInHistory(*discrete->GetSubAction(0)), 0);
    ASSERT_GT(RecordsInHistory(*merged), 0);
    // The tuples are not the environment's: the pool cannot detach them.
    for (MonitorSummary* summary : {discrete.get(), merged.get()})
        for (Tuple* tuple : Tuples())
            summary->DetachFromTuple(*tuple);
    discrete.release();
    merged.release();
    pool.DeleteAll();
    EXPECT_TRUE(pool.IsEmpty());
    const HistoryBuffer& ring = m_Data.GetHistory();
    for (int i = 0; i < ring.GetEntryCount(); ++i) {
        const auto& set = static_cast<const IntervalSummarySet&>(ring.GetEntry(i)->GetSummaries());
        EXPECT_EQ(set.GetCount(), 0) << "entry " << i;
        for (int r = 0; r < set.GetCount(); ++r)
            for (const SummaryActionKey& key : keys)
                EXPECT_FALSE(set.GetAt(static_cast<std::size_t>(r))->GetKey() == key) << "entry " << i;
    }
}

// A forced reset clears and back-fills the windows and sends a new initial
// reply; the action goes on with the record it has in the current interval
// (no second record), so every frame is counted once and taken out once.
TEST_F(MonitorSummaryTest, ResetReusesTheRecordOfTheCurrentInterval)
{
    struct Case {
        const char* m_What;
        unsigned m_DataSetFlags;
        // The windows of the sent element in the initial reply after the
        // reset and at the next end.
        std::vector<Shown> m_AfterReset;
        std::vector<Shown> m_AtEnd;
    };
    // Before the reset: intervals of 3, 4 and 5 frames, then 6 in the
    // current one; after it 2 more.
    const Case cases[] = {
        {"history kept: back-filled again", 0, {{6, false}, {18, false}, {18, false}},
         {{8, true}, {20, false}, {20, false}}},
        {"history cleared", ActiveDataSet::ResetTotal | ActiveDataSet::ResetHistory,
         {{0, false}, {0, false}, {0, false}}, {{2, true}, {2, false}, {2, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_What);
        auto summary = Make(m_A, false);
        Install(*summary);
        for (std::int64_t frames : {3, 4, 5}) {
            Frames(m_AB.get(), frames);
            EndInterval({summary.get()});
        }
        Frames(m_AB.get(), 6);
        const MonitorAction& sent = *summary->GetSubAction(0);
        IntervalSummary* before = static_cast<const MonitorSummary&>(sent).GetCurrentRecord();

        m_Data.Reset(c.m_DataSetFlags);
        EXPECT_TRUE(summary->Reset(true));
        m_App.Pump();
        EXPECT_EQ(m_Numbers.back(), WM_Summary_Initialize);
        EXPECT_EQ(Windows(0), c.m_AfterReset);
        EXPECT_EQ(Records(*m_Data.GetCurrentInterval(), sent), 1) << "no second record";
        EXPECT_EQ(static_cast<const MonitorSummary&>(sent).GetCurrentRecord(), before);
        for (int back = 1; back <= 3; ++back)
            EXPECT_EQ(Records(*m_Data.GetHistory().GetEntryByCountFromCurrent(-back), sent), 1) << back;

        Frames(m_AB.get(), 2);
        EndInterval({summary.get()});
        EXPECT_EQ(Windows(0), c.m_AtEnd);
        // The 5 minutes took out exactly what they held.
        const auto* windows = static_cast<const SummaryArray*>(sent.GetData())->GetAt(0)->GetList();
        EXPECT_EQ(windows->GetAt(0)->m_Statistic.GetPackets(), 0);
        EXPECT_FALSE(windows->GetAt(0)->m_Statistic.HasNegativeCounter());
        Uninstall(std::move(summary));
        m_Replies.clear();
        m_Numbers.clear();
    }
}

// The new interval lost its copies (memory ran out in the advance): the
// action makes its record there again instead of counting on into the
// closed interval, whose entry the ring will reuse.
TEST_F(MonitorSummaryTest, ALostCopyIsMadeAgainInTheNewInterval)
{
    auto summary = Make(m_A, false);
    Install(*summary);
    Frames(m_AB.get(), 3);
    const Timestamp end = m_Data.GetHistory().GetIntervalEnd();
    m_Clock.Set(end);
    summary->Tick(end);
    IntervalData* closed = m_Data.GetCurrentInterval();
    {
        FailAfter fail(0);
        EXPECT_THROW(m_Data.AdvanceInterval(), std::bad_alloc);
    }
    EXPECT_EQ(CurrentSet().GetCount(), 0);
    summary->OnNewInterval(CurrentSet());
    const MonitorAction& sent = *summary->GetSubAction(0);
    EXPECT_EQ(Records(*m_Data.GetCurrentInterval(), sent), 1);
    m_Clock.Set(Timestamp(end, Ms(1'000)));
    Frames(m_AB.get(), 5);
    EXPECT_EQ(closed->FindSummary(&sent)->GetStatistic().GetPackets(), 3) << "the closed interval keeps its count";
    EXPECT_EQ(m_Data.GetCurrentInterval()->FindSummary(&sent)->GetStatistic().GetPackets(), 5);
    EndInterval({summary.get()});
    EXPECT_EQ(Windows(0)[0], (Shown{5, true}));
    EXPECT_EQ(Windows(0)[1], (Shown{8, false}));

    // An advance the action was not told of: the next tick finds its record
    // in the new interval before any frame is counted.
    Frames(m_AB.get(), 1);
    m_Clock.Set(m_Data.GetHistory().GetIntervalEnd());
    summary->Tick(m_Clock.Now());
    m_Data.AdvanceInterval();
    m_Clock.Advance(Ms(500));
    summary->Tick(m_Clock.Now()); // not due
    Frames(m_AB.get(), 4);
    EXPECT_EQ(m_Data.GetCurrentInterval()->FindSummary(&sent)->GetStatistic().GetPackets(), 4);
    EXPECT_EQ(m_Data.GetHistory().GetEntryByCountFromCurrent(-1)->FindSummary(&sent)->GetStatistic().GetPackets(), 1);

    // Its record taken out of the current interval, the action not told:
    // the next tick makes it there again, and the frames after it count in
    // it, not in the record that went.
    ASSERT_TRUE(m_Data.GetCurrentInterval()->RemoveSummary(&sent));
    ASSERT_EQ(m_Data.GetCurrentInterval()->FindSummary(&sent), nullptr);
    m_Clock.Advance(Ms(500));
    summary->Tick(m_Clock.Now()); // not due
    ASSERT_NE(m_Data.GetCurrentInterval()->FindSummary(&sent), nullptr);
    const std::int64_t remade = m_Data.GetCurrentInterval()->FindSummary(&sent)->GetStatistic().GetPackets();
    Frames(m_AB.get(), 2);
    EXPECT_EQ(m_Data.GetCurrentInterval()->FindSummary(&sent)->GetStatistic().GetPackets(), remade + 2);
    Uninstall(std::move(summary));
}

TEST_F(MonitorSummaryTest, UpdatesFallOnIntervalEnds)
{
    m_Clock.Set(Timestamp(kGridStart, Ms(123'456)));
    auto aligned = Make(m_A, false, 2);
    Install(*aligned);
    EXPECT_EQ(aligned->GetUpdateTime(), m_Data.GetHistory().GetIntervalEnd());
    const Timestamp first = aligned->GetUpdateTime();
    EndInterval({aligned.get()});
    EXPECT_EQ(aligned->GetUpdateTime(), Timestamp(first, Ms(300'000)));
    Uninstall(std::move(aligned));
}

TEST_F(MonitorSummaryTest, Dumps)
{
    auto summary = Make(m_A, true);
    EXPECT_EQ(summary->FormatClassName(), "MonitorSummary");
    const std::string dump = summary->FormatDump(0, 0);
    EXPECT_NE(dump.find("SummaryArray*=<"), std::string::npos) << dump;
    Install(*summary);
    ASSERT_FALSE(m_Replies.empty());
    const std::string reply = m_Replies.back()->FormatDump(0, 0);
    EXPECT_NE(reply.find("MonitorSummaryReply"), std::string::npos) << reply;
    EXPECT_NE(reply.find("SummaryElement"), std::string::npos) << reply;
    EXPECT_NE(reply.find("m_Ready=<false>"), std::string::npos) << reply;
    Uninstall(std::move(summary));
}

} // namespace
