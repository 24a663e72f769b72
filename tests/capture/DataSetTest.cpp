// The data sets: the history ring's stepping, advancing, look-ups by time
// and restarts (also when memory runs out), and the active data set's
// sample closes, resets and restarts on a clock the tests set.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "capture/accounting/ActiveDataSet.h"
#include "capture/accounting/DataSetClock.h"
#include "capture/accounting/Environment.h"
#include "capture/accounting/HistoryBuffer.h"
#include "tests/capture/AccountingTestSupport.h"

namespace {

using namespace accounting_test;

// The 64-bit type matters: -300'000 * kMs is -3'000'000'000, which would not fit a 32-bit int.
constexpr std::int64_t kMs = 10'000; // 100-ns units per millisecond

TimeSpan Ms(std::int64_t ms)
{
    return TimeSpan(ms, TimeUnitMilliseconds);
}

// 2026-12-14 15:05:00 UTC: on the 5-minute grid.
const Timestamp kGridStart = Timestamp::FromCTime(1797260700);

// Every time in these tests is an offset from the grid start, so At(300'000) is the end of the
// first five-minute interval and At(600'000) the end of the second.
Timestamp At(std::int64_t msAfterGridStart)
{
    return Timestamp(kGridStart, Ms(msAfterGridStart));
}

// A summary set that keeps one number per record, and a log of what the
// data set asked of it; it can be told to run out of memory.
struct SummaryLog {
    // One list shared by all the summary sets made from the same log, so calls from different ring
    // entries land in it in the order they happen.
    std::vector<std::string> m_Calls;
    // Read on each copy, so a test can let a ring be built and advanced normally and only then
    // make the copying fail.
    bool m_FailCopies = false;
    bool m_FailMaking = false; // the factory itself
};

// The fake holds its log by reference, so the log has to outlive the ring; the tests declare the
// log first for that reason.
class FakeSummaries final : public IntervalSummaries {
public:
    explicit FakeSummaries(SummaryLog& log) : m_Log(log) {}
    int GetCount() const override { return static_cast<int>(m_Records.size()); }
    // Only logs the call and leaves m_Records alone. That lets a test tell clearing, which keeps
    // the records, from DeleteAll, which drops them.
    void ClearAll() override { m_Log.m_Calls.push_back("ClearAll"); }
    void DeleteAll() override
    {
        m_Log.m_Calls.push_back("DeleteAll");
        m_Records.clear();
    }
    // Appends to what is already there and does not replace it. If the target still held {99},
    // copying {7, 8} would give {99, 7, 8}, so a result of {7, 8} shows that the old records were
    // deleted first.
    void AddClearedCopies(const IntervalSummaries& other) override
    {
        m_Log.m_Calls.push_back("AddClearedCopies");
        if (m_Log.m_FailCopies) {
            // The set is left empty before the exception goes out, so a failed copy never shows up
            // as a half-filled or stale record list.
            m_Records.clear();
            throw std::bad_alloc();
        }
        // The cast holds because all the sets in one ring come from the same factory; mixing in
        // another implementation would be undefined behaviour.
        const auto& records = static_cast<const FakeSummaries&>(other).m_Records;
        m_Records.insert(m_Records.end(), records.begin(), records.end());
    }
    IntervalSummary* FindAction(const MonitorAction*) const override { return nullptr; }
    bool RemoveAction(const MonitorAction*) override
    {
        m_Log.m_Calls.push_back("RemoveAction");
        return true;
    }
    IntervalSummary* CreateSummary(const IntervalData&, MonitorAction*) override { return nullptr; }

    std::vector<int> m_Records;

private:
    SummaryLog& m_Log;
};

// The returned factory keeps a reference to the log and reads m_FailMaking at each call, so a test
// can switch failure on or off after the ring has taken the factory.
IntervalSummariesFactory FakeFactory(SummaryLog& log)
{
    return [&log]() -> std::unique_ptr<IntervalSummaries> {
        if (log.m_FailMaking)
            throw std::bad_alloc();
        return std::make_unique<FakeSummaries>(log);
    };
}

// Valid only for entries of a ring built with FakeFactory, since the cast is unchecked. The entry
// must not be null.
FakeSummaries& SummariesOf(IntervalData* entry)
{
    return static_cast<FakeSummaries&>(entry->GetSummaries());
}

// The eight-hour history of the monitor: 97 entries of 5 minutes.
std::unique_ptr<HistoryBuffer> MonitorRing(IntervalSummariesFactory factory = {})
{
    // 28'800'000 / 300'000 gives 96 whole intervals, and the ring holds one entry more than that,
    // which makes 97.
    return std::make_unique<HistoryBuffer>(kGridStart, Ms(28'800'000), Ms(300'000), true, std::move(factory));
}

void AdvanceTimes(HistoryBuffer& ring, int times)
{
    for (int i = 0; i < times; ++i)
        ring.Advance();
}

// A growing ring starts with oldest 0 and current 1. The current index is (advances + 1) % 97, and
// the oldest stays at 0 until the current one wraps onto it.
TEST(HistoryBufferTest, AdvancesGrowTheRingThenWrapIt)
{
    struct Case {
        int m_Advances;
        int m_Oldest;
        int m_Current;
    };
    // The cases sit on both sides of each wrap. After 96 advances the current index reaches 0 and
    // pushes the oldest to 1; after 96 + 96 = 192 the current is 193 % 97 = 96 and the oldest has
    // wrapped to 0.
    const Case cases[] = {
        {0, 0, 1}, {1, 0, 2}, {95, 0, 96}, {96, 1, 0}, {97, 2, 1}, {96 + 95, 96, 95}, {96 + 96, 0, 96}, {96 + 97, 1, 0},
    };
    for (const Case& c : cases) {
        // A new ring for each case, because the advance counts are totals from the start and not
        // steps from the case before.
        const auto ring = MonitorRing();
        ASSERT_EQ(ring->GetEntryCount(), 97);
        AdvanceTimes(*ring, c.m_Advances);
        EXPECT_EQ(ring->GetOldestIndex(), c.m_Oldest) << c.m_Advances << " advances";
        EXPECT_EQ(ring->GetCurrentIndex(), c.m_Current) << c.m_Advances << " advances";
        // The end moves by one whole interval per advance, whatever the indexes do: after 96
        // advances it is 97 intervals past the grid start.
        EXPECT_EQ(ring->GetIntervalEnd(), At(300'000LL * (c.m_Advances + 1))) << c.m_Advances << " advances";
    }
}

TEST(HistoryBufferTest, WithoutGrowFromStartTheRingStartsFull)
{
    // 600'000 / 300'000 + 1 gives three entries. With the last argument false all of them count as
    // used, so the current is the last index and the very first advance already moves the oldest.
    HistoryBuffer ring(kGridStart, Ms(600'000), Ms(300'000), false);
    EXPECT_EQ(ring.GetEntryCount(), 3);
    EXPECT_EQ(ring.GetOldestIndex(), 0);
    EXPECT_EQ(ring.GetCurrentIndex(), 2);
    ring.Advance();
    EXPECT_EQ(ring.GetOldestIndex(), 1);
    EXPECT_EQ(ring.GetCurrentIndex(), 0);
}

// The entry count is the whole number of intervals in the history plus one, and a ring needs at
// least two entries. A history of 450'000 ms holds one whole interval and gives 2, while 60'000 ms
// holds none, would give 1 and is refused.
TEST(HistoryBufferTest, RingsOfFewerThanTwoEntriesAreRefused)
{
    struct Case {
        const char* m_What;
        std::int64_t m_HistoryMs, m_IntervalMs;
        int m_Count; // 0: refused
    };
    const Case cases[] = {
        {"history shorter than an interval", 60'000, 300'000, 0},
        {"no history", 0, 300'000, 0},
        {"negative history", -600'000, 300'000, 0},
        {"zero interval (no division by zero)", 28'800'000, 0, 0},
        {"negative interval", 28'800'000, -300'000, 0},
        {"history of one interval", 300'000, 300'000, 2},
        {"history of one interval and a half", 450'000, 300'000, 2},
        {"eight hours", 28'800'000, 300'000, 97},
    };
    for (const Case& c : cases) {
        if (c.m_Count == 0) {
            // A bad span is reported with the same exception as real memory exhaustion, so callers
            // need only one handler for a ring that could not be made.
            EXPECT_THROW(HistoryBuffer(kGridStart, Ms(c.m_HistoryMs), Ms(c.m_IntervalMs), true), std::bad_alloc)
                << c.m_What;
        } else {
            HistoryBuffer ring(kGridStart, Ms(c.m_HistoryMs), Ms(c.m_IntervalMs), true);
            EXPECT_EQ(ring.GetEntryCount(), c.m_Count) << c.m_What;
        }
    }
}

TEST(HistoryBufferTest, AFailedEntryIsRefusedWhole)
{
    SummaryLog log;
    log.m_FailMaking = true;
    // The factory's exception leaves the constructor, so the caller never receives a ring with
    // some entries missing.
    EXPECT_THROW(MonitorRing(FakeFactory(log)), std::bad_alloc);
}

// A step may go at most 96 places either way in a ring of 97. Larger steps are refused with -1 and
// not wrapped again, so a step of 97 does not come back to its starting entry.
TEST(HistoryBufferTest, StepsStayInsideTheRingAndBadIndexesFindNothing)
{
    const auto ring = MonitorRing();
    AdvanceTimes(*ring, 96); // current 0, oldest 1
    struct Case {
        int m_From, m_Step, m_Index; // -1: outside the ring
    };
    // From 0, a step of -1 wraps to 96 and -96 lands on 1, the furthest step back that is allowed.
    // The step of two billion checks that a huge value is turned down as well.
    const Case cases[] = {
        {0, 0, 0},   {0, -1, 96}, {0, -2, 95}, {96, 1, 0},  {5, 3, 8},     {0, -96, 1},
        {0, -97, -1}, {0, 97, -1}, {0, -500, -1}, {96, 500, -1}, {0, 2'000'000'000, -1},
    };
    for (const Case& c : cases) {
        const int index = ring->StepIndex(c.m_From, c.m_Step);
        EXPECT_EQ(index, c.m_Index) << c.m_From << " + " << c.m_Step;
        // The result of StepIndex can go straight into GetEntry: the -1 of a refused step finds a
        // null entry.
        EXPECT_EQ(ring->GetEntry(index) != nullptr, c.m_Index >= 0) << c.m_From << " + " << c.m_Step;
    }
    EXPECT_EQ(ring->GetEntry(-1), nullptr);
    EXPECT_EQ(ring->GetEntry(97), nullptr);
    EXPECT_EQ(ring->GetEntryByCountFromCurrent(-1), ring->GetEntry(96)) << "back from current 0: the last entry";
    EXPECT_EQ(ring->GetEntryByCountFromCurrent(-97), nullptr);
    // The oldest entry is 1 here, so one step forward from it is entry 2.
    EXPECT_EQ(ring->GetEntryByCountFromOldest(1), ring->GetEntry(2));

    int index = 96;
    // NextIndex and PreviousIndex change the variable passed in and also return the new value,
    // which is why both are checked after each call.
    EXPECT_EQ(ring->NextIndex(index), 0);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(ring->PreviousIndex(index), 96);
    EXPECT_EQ(index, 96);
}

// A span is cut down to whole intervals and used as a step count, except that a count of one or
// less stays on the starting entry. From current 11, 300'000 ms finds 11 itself, while 600'000 and
// 750'000 both step two back to 9.
TEST(HistoryBufferTest, SpansStepFromTheCurrentBackAndFromTheOldestForward)
{
    const auto ring = MonitorRing();
    AdvanceTimes(*ring, 10); // oldest 0, current 11: entries 1 ... 11 are used
    struct Case {
        const char* m_What;
        bool m_FromCurrent;
        std::int64_t m_SpanMs;
        int m_Index; // -1: none
    };
    // The cases with -1 compare against GetEntry(-1), which is null, so a span of 97 intervals or
    // more has to find nothing.
    const Case cases[] = {
        {"shorter than an interval", true, 100'000, 11},
        {"exactly one interval", true, 300'000, 11},
        {"two intervals", true, 600'000, 9},
        {"two intervals and a half", true, 750'000, 9},
        {"the whole ring", true, 97 * 300'000LL, -1},
        {"from the oldest, one interval", false, 300'000, 0},
        {"from the oldest, three intervals", false, 900'000, 3},
        {"from the oldest, beyond the ring", false, 98 * 300'000LL, -1},
    };
    for (const Case& c : cases) {
        IntervalData* entry = c.m_FromCurrent ? ring->GetEntryBySpanFromCurrent(Ms(c.m_SpanMs))
                                              : ring->GetEntryBySpanFromOldest(Ms(c.m_SpanMs));
        EXPECT_EQ(entry, ring->GetEntry(c.m_Index)) << c.m_What;
    }
    // Back from the current one the intervals were closed, each stamped with
    // its end: going back two intervals reaches older data, not unused
    // entries ahead of the current one.
    EXPECT_EQ(ring->GetEntryBySpanFromCurrent(Ms(600'000))->GetTime(), At(300'000 * 9));
}

// The end itself already belongs to the next interval: one raw unit before it is not over, the
// exact end is.
TEST(HistoryBufferTest, IsIntervalOverFromTheEndOn)
{
    const auto ring = MonitorRing();
    struct Case {
        std::int64_t m_OffsetRaw; // from the interval end
        bool m_Over;
    };
    const Case cases[] = {{-300'000 * kMs, false}, {-1, false}, {0, true}, {1, true}, {600'000 * kMs, true}};
    for (const Case& c : cases) {
        Timestamp t = ring->GetIntervalEnd();
        // AddRaw takes an unsigned value, so a negative offset is passed as its 64-bit wrap-around
        // and the addition comes out as a subtraction.
        t.AddRaw(static_cast<std::uint64_t>(c.m_OffsetRaw));
        EXPECT_EQ(ring->IsIntervalOver(t), c.m_Over) << c.m_OffsetRaw;
    }
}

TEST(HistoryBufferTest, AdvanceClosesTheCurrentAndStartsTheNextWithCopiesOfItsSummaries)
{
    Environment environment;
    SummaryLog log;
    HistoryBuffer ring(kGridStart, Ms(28'800'000), Ms(300'000), true, FakeFactory(log), &environment);
    IntervalData* first = ring.GetCurrentInterval();
    TestPacket frame(UdpFrame(1, 2, 1030, 53), At(1000).GetFileTime());
    ASSERT_TRUE(first->AddPacket(frame));
    // Set directly on the fake, since its CreateSummary makes nothing.
    SummariesOf(first).m_Records = {7, 8};
    // The next entry still holds what it held a ring ago.
    IntervalData* next = ring.GetEntry(2);
    ASSERT_TRUE(next->AddPacket(frame));
    SummariesOf(next).m_Records = {99};

    ring.Advance();
    // Advancing reuses the entry objects, so pointers taken before the move stay valid and can be
    // compared after it.
    EXPECT_EQ(ring.GetCurrentInterval(), next);
    EXPECT_EQ(first->GetTime(), At(300'000)) << "a closed entry is stamped with its end";
    EXPECT_EQ(first->GetTraffic().GetCount(), 1);
    EXPECT_EQ(next->GetTime(), At(300'000)) << "the new current starts at the old end";
    EXPECT_EQ(next->GetTraffic().GetCount(), 0);
    EXPECT_EQ(SummariesOf(next).m_Records, (std::vector<int>{7, 8}));
    EXPECT_EQ(ring.GetIntervalEnd(), At(600'000));
}

// The index, the end and the new entry's start time must all be in place when the exception
// arrives. If the move stopped halfway, the next Advance would work from an index and an end that
// no longer match.
TEST(HistoryBufferTest, AdvanceFinishesTheMoveBeforeAMemoryExceptionPassesOn)
{
    SummaryLog log;
    const auto ring = MonitorRing(FakeFactory(log));
    SummariesOf(ring->GetCurrentInterval()).m_Records = {1};
    log.m_FailCopies = true;
    EXPECT_THROW(ring->Advance(), std::bad_alloc);
    EXPECT_EQ(ring->GetCurrentIndex(), 2);
    EXPECT_EQ(ring->GetIntervalEnd(), At(600'000));
    EXPECT_EQ(ring->GetCurrentInterval()->GetTime(), At(300'000));
    // The record of the previous interval is lost in this case: the new current entry goes on with
    // no summaries.
    EXPECT_EQ(SummariesOf(ring->GetCurrentInterval()).GetCount(), 0);
    log.m_FailCopies = false;
    ring->Advance();
    EXPECT_EQ(ring->GetCurrentIndex(), 3);
}

// The look-up finds the first entry, from the oldest on, whose time is not earlier than the one
// asked for. Closed entries carry their end, so 600'000 still belongs to entry 2 and 600'001 to
// entry 3. A time later than all of them gives the current entry.
TEST(HistoryBufferTest, FindIndexByTime)
{
    const auto ring = MonitorRing();
    // Only the current entry used, with a null time: oldest = 0, current 1.
    EXPECT_EQ(ring->FindIndexByTime(At(5)), 1);
    AdvanceTimes(*ring, 4); // entries 1..4 closed at 5, 10, 15, 20 minutes; current 5
    // The current entry carries its start until something stamps it, so it is given 22.5 minutes
    // here, as if a sample had been closed then.
    ring->GetCurrentInterval()->SetTime(At(1'350'000));
    struct Case {
        const char* m_What;
        std::int64_t m_Ms;
        int m_Index;
    };
    // The oldest entry (0) was never used: its null time is earlier than
    // every time, so any time is later than the oldest's.
    const Case cases[] = {
        {"in the first interval", 100'000, 1},
        {"the end of the second", 600'000, 2},
        {"just after the end of the second", 600'001, 3},
        {"in the fourth", 1'000'000, 4},
        {"after the last close", 1'350'000, 5},
        {"in the future", 100'000'000, 5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ring->FindIndexByTime(At(c.m_Ms)), c.m_Index) << c.m_What;

    // Once wrapped, a time before the oldest entry's finds the oldest.
    AdvanceTimes(*ring, 96);
    EXPECT_EQ(ring->FindIndexByTime(At(0)), ring->GetOldestIndex());
}

TEST(HistoryBufferTest, RemoveSummaryVisitsOldestToCurrentAcrossTheWrap)
{
    SummaryLog log;
    const auto ring = MonitorRing(FakeFactory(log));
    AdvanceTimes(*ring, 100); // wrapped: every entry is in use
    // Drops what the 100 advances logged, so that only the calls made by RemoveSummary remain.
    log.m_Calls.clear();
    EXPECT_TRUE(ring->RemoveSummary(nullptr));
    EXPECT_EQ(std::count(log.m_Calls.begin(), log.m_Calls.end(), "RemoveAction"), 97);
}

TEST(HistoryBufferTest, RestartRebuildsTheRingAtNow)
{
    Environment environment;
    HistoryBuffer ring(kGridStart, Ms(28'800'000), Ms(300'000), true, {}, &environment);
    // Leaves the ring wrapped, with current 121 % 97 = 24 and oldest 25, so the restart has to
    // bring both indexes back.
    AdvanceTimes(ring, 120);
    TestPacket frame(UdpFrame(1, 2, 1030, 53), At(1000).GetFileTime());
    ASSERT_TRUE(ring.GetCurrentInterval()->AddPacket(frame));
    ring.Restart(true, At(123'456));
    // The first interval after a restart is a full one counted from the given time, with no
    // rounding to the five-minute grid.
    EXPECT_EQ(ring.GetIntervalEnd(), At(123'456 + 300'000));
    EXPECT_EQ(ring.GetOldestIndex(), 0);
    EXPECT_EQ(ring.GetCurrentIndex(), 1);
    ASSERT_TRUE(ring.HasEntries());
    for (int i = 0; i < ring.GetEntryCount(); ++i) {
        // This includes the current entry: its time stays null after a restart, unlike after an
        // advance, which stamps it with its start.
        EXPECT_TRUE(ring.GetEntry(i)->GetTime().IsNull()) << i;
        EXPECT_EQ(ring.GetEntry(i)->GetTraffic().GetCount(), 0) << i;
    }
}

// When the new entries cannot be made the old ones are emptied and kept:
// every index of the ring still finds an entry.
TEST(HistoryBufferTest, ARestartThatRunsOutOfMemoryKeepsTheOldEntriesEmptied)
{
    Environment environment;
    SummaryLog log;
    HistoryBuffer ring(kGridStart, Ms(28'800'000), Ms(300'000), true, FakeFactory(log), &environment);
    AdvanceTimes(ring, 120);
    TestPacket frame(UdpFrame(1, 2, 1030, 53), At(1000).GetFileTime());
    ASSERT_TRUE(ring.GetCurrentInterval()->AddPacket(frame));
    SummariesOf(ring.GetCurrentInterval()).m_Records = {4};
    IntervalData* kept = ring.GetEntry(0);

    log.m_FailMaking = true;
    // Restart does not let the memory exception out, unlike Advance and the constructor; the
    // caller gets a ring that starts again at the given time.
    ring.Restart(true, At(10'000'000));
    EXPECT_EQ(ring.GetIntervalEnd(), At(10'300'000));
    EXPECT_EQ(ring.GetCurrentIndex(), 1);
    ASSERT_TRUE(ring.HasEntries());
    // The same object as before the restart, so pointers to entries survive when the rebuild
    // fails.
    EXPECT_EQ(ring.GetEntry(0), kept);
    for (int i = 0; i < ring.GetEntryCount(); ++i) {
        EXPECT_TRUE(ring.GetEntry(i)->GetTime().IsNull()) << i;
        EXPECT_EQ(ring.GetEntry(i)->GetTraffic().GetCount(), 0) << i;
        EXPECT_EQ(ring.GetEntry(i)->GetSummaries().GetCount(), 0) << i;
    }
    // m_FailMaking is still set here. Advance passes because it refills an existing entry and does
    // not call the factory.
    ring.Advance();
    EXPECT_EQ(ring.GetCurrentIndex(), 2);
}

// A ring emptied without rebuild answers every look-up with null and only
// moves its end on Advance; a rebuild that then fails leaves it so.
TEST(HistoryBufferTest, AnEmptiedRingFindsNothingAndAdvancesSafely)
{
    SummaryLog log;
    const auto ring = MonitorRing(FakeFactory(log));
    // Even without entries the end is set to one interval after the given time, so the Advance
    // below moves it from 300'000 to 600'000.
    ring->Restart(false, At(0));
    EXPECT_FALSE(ring->HasEntries());
    EXPECT_EQ(ring->GetCurrentInterval(), nullptr);
    EXPECT_EQ(ring->GetOldestInterval(), nullptr);
    EXPECT_EQ(ring->GetEntryByCountFromCurrent(-1), nullptr);
    EXPECT_EQ(ring->FindEntryByTime(At(5)), nullptr);
    EXPECT_TRUE(ring->RemoveSummary(nullptr));
    ring->Advance();
    EXPECT_EQ(ring->GetIntervalEnd(), At(600'000));

    log.m_FailMaking = true;
    // There are no old entries to fall back on this time, so the ring stays empty until a later
    // restart succeeds.
    ring->Restart(true, At(0));
    EXPECT_FALSE(ring->HasEntries());
    EXPECT_EQ(ring->GetCurrentInterval(), nullptr);
    log.m_FailMaking = false;
    ring->Restart(true, At(0));
    EXPECT_TRUE(ring->HasEntries());
    EXPECT_NE(ring->GetCurrentInterval(), nullptr);
}

class ActiveDataSetTest : public ::testing::Test {
protected:
    // The monitor's set: eight hours of history, the default spans.
    std::unique_ptr<ActiveDataSet> MonitorSet(IntervalSummariesFactory factory = {})
    {
        // The two zero spans select the default interval and sample spans. The clock and
        // environment are passed as pointers to fixture members, which outlive a set held by the
        // test body.
        return std::make_unique<ActiveDataSet>(Ms(28'800'000), TimeSpan(), TimeSpan(), &m_Clock, std::move(factory),
                                               &m_Environment);
    }

    // The frame carries the time given here, independent of m_Clock. Source and destination choose
    // the conversation, so a test gets a new one by changing either.
    bool Account(ActiveDataSet& set, std::uint8_t source, std::int64_t ms, std::uint8_t destination = 2)
    {
        TestPacket frame(UdpFrame(source, destination, 1030, 53, 100), At(ms).GetFileTime());
        return set.AddPacket(frame);
    }

    static std::int64_t Frames(const DataRoot& data) { return data.GetTotalTraffic().GetPackets(); }

    Environment m_Environment;
    // 42 seconds past the grid start, so that the exact start time and its rounding down to the
    // grid give different values.
    SettableClock m_Clock{At(42'000)};
};

TEST_F(ActiveDataSetTest, ZeroSpansTakeTheirDefaults)
{
    ActiveDataSet set(TimeSpan(), TimeSpan(), TimeSpan(), &m_Clock, {}, &m_Environment);
    EXPECT_EQ(set.GetHistory().GetIntervalSpan(), Ms(300'000));
    // The default history is a day, 86'400'000 ms, which gives 288 intervals and one extra entry:
    // 289.
    EXPECT_EQ(set.GetHistory().GetEntryCount(), (86'400'000 + 300'000) / 300'000);
    EXPECT_EQ(set.GetSampleSpan(), Ms(500));
    EXPECT_EQ(set.GetLiveSample().GetSpan(), Ms(500));
    // The start keeps the clock's exact reading, while the data start is rounded down to the grid.
    // The first interval therefore ends at 300'000, only 258 seconds after the set was made.
    EXPECT_EQ(set.GetStart(), At(42'000));
    EXPECT_EQ(set.GetDataStart(), kGridStart);
    EXPECT_EQ(set.GetHistory().GetIntervalEnd(), At(300'000));

    const auto monitor = MonitorSet();
    EXPECT_EQ(monitor->GetHistory().GetEntryCount(), 97);
    EXPECT_EQ(monitor->GetHistory().GetOldestIndex(), 0);
    EXPECT_EQ(monitor->GetHistory().GetCurrentIndex(), 1);

    // The spans do not treat bad values alike: a history shorter than the default interval or a
    // negative interval is refused, while a negative sample span just takes the default.
    EXPECT_THROW(ActiveDataSet(Ms(60'000), TimeSpan(), TimeSpan(), &m_Clock, {}, &m_Environment), std::bad_alloc);
    EXPECT_THROW(ActiveDataSet(TimeSpan(), Ms(-300'000), TimeSpan(), &m_Clock, {}, &m_Environment), std::bad_alloc);
    const ActiveDataSet negativeSample(TimeSpan(), TimeSpan(), Ms(-500), &m_Clock, {}, &m_Environment);
    EXPECT_EQ(negativeSample.GetSampleSpan(), Ms(500));
    EXPECT_EQ(negativeSample.GetTimeToNextSample(At(100)), Ms(400));
}

// The wait runs to the next 500 ms boundary, but a wait under half a span is lengthened by a whole
// one. At 250 ms past, the remaining 250 is kept; at 251 only 249 remain, so the answer is 749.
TEST_F(ActiveDataSetTest, TimeToNextSample)
{
    const auto set = MonitorSet();
    struct Case {
        std::int64_t m_MsPastBoundary;
        std::int64_t m_ExpectedMs;
    };
    const Case cases[] = {{0, 500}, {100, 400}, {249, 251}, {250, 250}, {251, 749}, {300, 700}, {499, 501}};
    for (const Case& c : cases)
        EXPECT_EQ(set->GetTimeToNextSample(At(c.m_MsPastBoundary)), Ms(c.m_ExpectedMs)) << c.m_MsPastBoundary;
    m_Clock.Set(At(10'100));
    EXPECT_EQ(set->GetTimeToNextSample(), Ms(400)) << "a null time reads the clock";
}

TEST_F(ActiveDataSetTest, AFrameReachesTheTotalOnlyWithTheNextSampleClose)
{
    const auto set = MonitorSet();
    ASSERT_TRUE(Account(*set, 1, 42'100));
    EXPECT_EQ(Frames(set->GetLiveSample()), 1);
    EXPECT_EQ(Frames(set->GetTotal()), 0);
    EXPECT_EQ(Frames(*set->GetCurrentInterval()), 0);

    // Closing a sample is the step that hands the live counts on to the latest sample, the current
    // interval and the total, and stamps all three with the given time.
    set->CloseSample(At(42'500));
    EXPECT_EQ(Frames(set->GetLiveSample()), 0);
    EXPECT_EQ(Frames(set->GetLatestSample()), 1);
    EXPECT_EQ(Frames(*set->GetCurrentInterval()), 1);
    EXPECT_EQ(Frames(set->GetTotal()), 1);
    EXPECT_EQ(set->GetLatestSample().GetTime(), At(42'500));
    EXPECT_EQ(set->GetCurrentInterval()->GetTime(), At(42'500));
    EXPECT_EQ(set->GetTotal().GetTime(), At(42'500));

    // The next sample replaces the latest one and adds to the rest.
    ASSERT_TRUE(Account(*set, 1, 42'600));
    ASSERT_TRUE(Account(*set, 3, 42'700));
    set->CloseSample(At(43'000));
    EXPECT_EQ(Frames(set->GetLatestSample()), 2);
    EXPECT_EQ(Frames(*set->GetCurrentInterval()), 3);
    EXPECT_EQ(Frames(set->GetTotal()), 3);
    // Two conversations from three frames: source 1 sent twice and source 3 once, all to the same
    // destination.
    EXPECT_EQ(set->GetTotal().GetTraffic().GetCount(), 2);
}

// Ticks every 500 ms for a little over three intervals, one frame a second:
// each interval holds the frames of its own time, the total all of them. A
// closed interval keeps its counts packed, and reads its conversations from
// them.
TEST_F(ActiveDataSetTest, TicksFillTheIntervalsOfTheirTime)
{
    m_Clock.Set(kGridStart);
    const auto set = MonitorSet();
    std::int64_t frames = 0;
    for (std::int64_t ms = 500; ms <= 1'000'000; ms += 500) {
        if (ms % 1000 == 0) {
            // The frame is dated 250 ms before the tick, inside the sample being closed. The
            // source changes at the tick of 300'000, whose frame at 299'750 still falls in the
            // first interval, so that interval holds two conversations: 299 frames and 1.
            ASSERT_TRUE(Account(*set, static_cast<std::uint8_t>(1 + ms / 300'000), ms - 250));
            ++frames;
        }
        // The sample has to be closed before the interval. The other way round, the frames of the
        // last half second would be added to the following interval and the counts of 300 would be
        // off by one.
        set->CloseSample(At(ms));
        if (set->IsIntervalOver(At(ms)))
            set->AdvanceInterval();
    }
    HistoryBuffer& history = set->GetHistory();
    EXPECT_EQ(history.GetCurrentIndex(), 4);
    const std::int64_t expected[] = {300, 300, 300, 100};
    for (int i = 0; i < 4; ++i) {
        const IntervalData& interval = *history.GetEntry(i + 1);
        EXPECT_EQ(Frames(interval), expected[i]) << "interval " << i;
        // The three closed intervals are packed and the current one is not. GetCounts is called
        // through a cast because the entry is held as const here.
        EXPECT_EQ(const_cast<IntervalData&>(interval).GetCounts().IsSealed(), i < 3) << "interval " << i;
        const Traffic& conversations = interval.GetTraffic();
        EXPECT_EQ(conversations.GetCount(), interval.GetConversationCount()) << "interval " << i;
        std::int64_t counted = 0;
        for (int c = 0; c < conversations.GetCount(); ++c)
            counted += conversations.GetConversation(c)->GetTraffic().GetPackets();
        // Adding up the conversations checks the packed data itself, separately from the
        // interval's own total.
        EXPECT_EQ(counted, expected[i]) << "interval " << i;
    }
    EXPECT_EQ(Frames(set->GetTotal()), frames);
    EXPECT_EQ(history.GetEntry(1)->GetTime(), At(300'000));
    EXPECT_EQ(history.GetEntry(4)->GetTime(), At(1'000'000));
}

// A closed interval is packed by the sample closes that follow it, not by
// the close itself; closing the next interval first packs what is left.
TEST_F(ActiveDataSetTest, AClosedIntervalIsPackedByTheNextSampleCloseOrTheNextIntervalClose)
{
    m_Clock.Set(kGridStart);
    const auto set = MonitorSet();
    HistoryBuffer& history = set->GetHistory();
    ASSERT_TRUE(Account(*set, 1, 1'000));
    set->CloseSample(At(300'000));
    ASSERT_TRUE(set->IsIntervalOver(At(300'000)));
    IntervalData* first = history.GetCurrentInterval();
    set->AdvanceInterval();
    // Right after the close the counts are still unpacked but already readable; the frame count is
    // the same before and after packing.
    EXPECT_FALSE(first->GetCounts().IsSealed());
    EXPECT_EQ(Frames(*first), 1);
    set->CloseSample(At(300'500));
    EXPECT_TRUE(first->GetCounts().IsSealed());
    EXPECT_EQ(Frames(*first), 1);

    // More conversations than one slice packs.
    for (std::uint8_t source = 10; source < 160; ++source) {
        ASSERT_TRUE(Account(*set, source, 301'000, 2));
        ASSERT_TRUE(Account(*set, source, 301'000, 3));
    }
    set->CloseSample(At(600'000));
    IntervalData* second = history.GetCurrentInterval();
    set->AdvanceInterval();
    EXPECT_FALSE(second->GetCounts().IsSealed());
    ASSERT_TRUE(set->IsIntervalOver(At(900'000)));
    // No sample is closed between the two advances, so the packing of the second interval can only
    // come from this call.
    set->AdvanceInterval();
    EXPECT_TRUE(second->GetCounts().IsSealed());
    EXPECT_EQ(Frames(*second), 300);
    EXPECT_EQ(second->GetConversationCount(), 300);
}

TEST_F(ActiveDataSetTest, ResetClearsWhatTheFlagsName)
{
    struct Case {
        unsigned m_Flags;
        bool m_Total, m_Latest, m_History; // still holding data afterwards
    };
    const Case cases[] = {
        {0, true, true, true},
        {ActiveDataSet::ResetTotal, false, true, true},
        {ActiveDataSet::ResetLatestSample, true, false, true},
        {ActiveDataSet::ResetHistory, true, true, false},
        {ActiveDataSet::ResetTotal | ActiveDataSet::ResetLatestSample | ActiveDataSet::ResetHistory, false, false,
         false},
    };
    for (const Case& c : cases) {
        SummaryLog log;
        // Set back for every case, because the case before left the clock at 301'000, which would
        // start the ring in another interval.
        m_Clock.Set(At(1000));
        const auto set = MonitorSet(FakeFactory(log));
        ASSERT_TRUE(Account(*set, 1, 1100));
        set->CloseSample(At(1500));
        // AdvanceInterval moves on without looking at the time; deciding whether the interval is
        // over is left to the caller. This puts one frame in entry 1 and the next in entry 2.
        set->AdvanceInterval();
        ASSERT_TRUE(Account(*set, 1, 300'100));
        set->CloseSample(At(300'500));
        ASSERT_TRUE(Account(*set, 1, 300'600)); // live, never touched by Reset
        SummariesOf(set->GetCurrentInterval()).m_Records = {5};

        m_Clock.Set(At(301'000));
        set->Reset(c.m_Flags);
        EXPECT_EQ(Frames(set->GetTotal()) != 0, c.m_Total) << c.m_Flags;
        EXPECT_EQ(Frames(set->GetLatestSample()) != 0, c.m_Latest) << c.m_Flags;
        EXPECT_EQ(Frames(*set->GetEntry(1)) != 0, c.m_History) << c.m_Flags;
        EXPECT_EQ(Frames(*set->GetEntry(2)) != 0, c.m_History) << c.m_Flags;
        EXPECT_EQ(Frames(set->GetLiveSample()), 1) << c.m_Flags;
        // The ring keeps its indexes and end; the summary records stay
        // (cleared, not deleted).
        EXPECT_EQ(set->GetHistory().GetCurrentIndex(), 2) << c.m_Flags;
        EXPECT_EQ(set->GetHistory().GetIntervalEnd(), At(600'000)) << c.m_Flags;
        EXPECT_EQ(SummariesOf(set->GetCurrentInterval()).GetCount(), 1) << c.m_Flags;
        // The data start moves to the clock's time on every Reset, even with flags 0, where
        // nothing is cleared.
        EXPECT_EQ(set->GetDataStart(), At(301'000)) << c.m_Flags;
    }
}

TEST_F(ActiveDataSetTest, RestartStartsTheRingAgainAtNow)
{
    m_Clock.Set(At(1000));
    const auto set = MonitorSet();
    ASSERT_TRUE(Account(*set, 1, 1100));
    set->CloseSample(At(1500));
    for (int i = 0; i < 5; ++i)
        set->AdvanceInterval();
    ASSERT_TRUE(Account(*set, 1, 1'600'000));

    m_Clock.Set(At(1'654'321));
    // The five advances left the current index at 6 and the interval end at 1'800'000. The restart
    // replaces both, and the new end is not rounded to the grid as it is when a set is made.
    set->Restart(ActiveDataSet::ResetHistory);
    EXPECT_EQ(Frames(set->GetLiveSample()), 0) << "the live sample is always reset";
    EXPECT_EQ(Frames(set->GetTotal()), 1) << "flag 1 not given";
    EXPECT_EQ(Frames(set->GetLatestSample()), 1) << "flag 2 not given";
    EXPECT_EQ(set->GetHistory().GetIntervalEnd(), At(1'654'321 + 300'000));
    EXPECT_EQ(set->GetHistory().GetCurrentIndex(), 1);
    EXPECT_EQ(set->GetDataStart(), At(1'654'321));
    for (int i = 0; i < set->GetHistory().GetEntryCount(); ++i)
        EXPECT_EQ(Frames(*set->GetEntry(i)), 0) << i;

    m_Clock.Set(At(2'000'000));
    set->Restart(ActiveDataSet::ResetTotal | ActiveDataSet::ResetLatestSample);
    EXPECT_EQ(Frames(set->GetTotal()), 0);
    EXPECT_EQ(Frames(set->GetLatestSample()), 0);
    // The data start follows the clock again although the ring was left alone, so it can be later
    // than the start of the ring's current interval.
    EXPECT_EQ(set->GetDataStart(), At(2'000'000));
    EXPECT_EQ(set->GetHistory().GetIntervalEnd(), At(1'954'321)) << "the ring is not restarted without flag 8";
}

// The data set's history operations are the ring's.
TEST_F(ActiveDataSetTest, HistoryOperationsForwardToTheRing)
{
    // After three advances the current index is 4 and the oldest 0. Two steps back from one and
    // two forward from the other meet at entry 2, so four of the look-ups share one answer.
    const auto set = MonitorSet();
    for (int i = 0; i < 3; ++i)
        set->AdvanceInterval();
    HistoryBuffer& ring = set->GetHistory();
    EXPECT_EQ(set->GetCurrentInterval(), ring.GetEntry(4));
    EXPECT_EQ(set->GetOldestInterval(), ring.GetEntry(0));
    EXPECT_EQ(set->GetEntryByCountFromCurrent(-2), ring.GetEntry(2));
    EXPECT_EQ(set->GetEntryByCountFromOldest(2), ring.GetEntry(2));
    EXPECT_EQ(set->GetEntryBySpanFromCurrent(Ms(600'000)), ring.GetEntry(2));
    EXPECT_EQ(set->GetEntryBySpanFromOldest(Ms(600'000)), ring.GetEntry(2));
    EXPECT_EQ(set->GetEntryAt(200), nullptr);
    // Entry 1 closed at 300'000 and entry 2 at 600'000, so a time of 350'000 belongs to entry 2.
    EXPECT_EQ(set->FindEntryByTime(At(350'000)), ring.GetEntry(2));
}

} // namespace

TEST(SteadyWallClock, StartsAtTheWallClockAndNeverGoesBack)
{
    const SteadyWallClock clock;
    const Timestamp wall = GetCurrentTimestamp();
    Timestamp previous = clock.Now();
    // Within a minute of the wall clock (the two were read a moment apart).
    EXPECT_LT(SubtractTimestamps(wall, previous).GetInUnits(TimeUnitSeconds), 60);
    // Each of the two checks limits the difference in one direction only, so both are needed to
    // keep the clocks within a minute of each other.
    EXPECT_LT(SubtractTimestamps(previous, wall).GetInUnits(TimeUnitSeconds), 60);
    for (int i = 0; i < 1000; ++i) {
        const Timestamp now = clock.Now();
        // Equal readings are allowed, since two calls in a row may fall within the same clock
        // step.
        EXPECT_LE(previous, now);
        previous = now;
    }
}
