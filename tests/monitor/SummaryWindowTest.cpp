// Summary windows: the window length in history intervals, readiness,
// capacity over the whole window, clearing, the window list's key filter
// and copies, and the element's window-by-window sums.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "monitor/SummaryElement.h"
#include "monitor/SummaryItem.h"
#include "monitor/SummaryList.h"

namespace {

// Builds summary windows from lengths in milliseconds over a five-minute interval and checks them
// from the bottom up: single windows first, then a list of them, then elements that hold such a
// list. No capture or clock is involved: Set puts counts straight into a window's statistic, and
// Advance or PrepareUpdate stands for an interval that has passed. The period worked out at
// construction drives the later checks, being both the count at which a window turns ready and the
// factor applied to its capacity.
TimeSpan Ms(std::int64_t ms)
{
    return TimeSpan(ms, TimeUnitMilliseconds);
}

const TimeSpan kFiveMinutes = Ms(300'000);

struct LengthCase {
    const char* m_What;
    std::int64_t m_LengthMs;
    // History length in intervals, the upper limit for the period.
    std::int32_t m_Depth;
    std::uint32_t m_Period;
    // Expected m_Time, which differs from m_LengthMs only where the length is 0.
    std::int64_t m_TimeMs;
};

TEST(SummaryItemTest, WindowLengthInIntervals)
{
    // The period is the length divided by the interval, rounded down and held between 1 and the
    // depth: 420'000 / 300'000 gives 1, while 86'400'000 / 300'000 gives 288 and is cut to 97.
    // Length 0 takes the whole depth and also replaces the time, 97 * 300'000 = 29'100'000; a
    // negative length takes the depth too but keeps its own time.
    const LengthCase cases[] = {
        {"0 length, depth 96: the whole history", 0, 96, 96, 28'800'000},
        {"0 length, the default data set (depth 97)", 0, 97, 97, 29'100'000},
        {"2 minutes: shorter than one interval", 120'000, 97, 1, 120'000},
        {"5 minutes", 300'000, 97, 1, 300'000},
        {"7 minutes: whole intervals only", 420'000, 97, 1, 420'000},
        {"1 hour", 3'600'000, 97, 12, 3'600'000},
        {"8 hours", 28'800'000, 97, 96, 28'800'000},
        {"8 hours over a history of 96", 28'800'000, 96, 96, 28'800'000},
        {"24 hours: cut to the history, the length kept", 86'400'000, 97, 97, 86'400'000},
        {"a negative length counts as longer than the history", -600'000, 97, 97, -600'000},
    };
    for (const LengthCase& c : cases) {
        const SummaryItem window(Ms(c.m_LengthMs), kFiveMinutes, c.m_Depth);
        EXPECT_EQ(window.m_Period, c.m_Period) << c.m_What;
        EXPECT_EQ(window.m_Time, Ms(c.m_TimeMs)) << c.m_What;
        EXPECT_EQ(window.m_Counter, 0u) << c.m_What;
        EXPECT_FALSE(window.m_Ready) << c.m_What;
    }
}

TEST(SummaryItemTest, AdvanceCountsIntervalsUntilReady)
{
    struct Case {
        std::int64_t m_LengthMs;
        int m_Advances;
        std::uint32_t m_Counter;
        bool m_Ready;
    };
    // An hour is 3'600'000 / 300'000 = 12 intervals, so the eleventh Advance still leaves the
    // window unready and the twelfth turns it.
    const Case cases[] = {
        {300'000, 1, 1, true},       // one interval: ready at once
        {300'000, 5, 1, true},       // and nothing changes after
        {3'600'000, 11, 11, false},  // 12 intervals
        {3'600'000, 12, 12, true},
        {3'600'000, 40, 12, true},   // the counter stops at the period
    };
    for (const Case& c : cases) {
        SummaryItem window(Ms(c.m_LengthMs), kFiveMinutes, 97);
        for (int i = 0; i < c.m_Advances; ++i)
            window.Advance();
        EXPECT_EQ(window.m_Counter, c.m_Counter) << c.m_LengthMs << " after " << c.m_Advances;
        EXPECT_EQ(window.m_Ready, c.m_Ready) << c.m_LengthMs << " after " << c.m_Advances;
    }
}

TEST(SummaryItemTest, CapacityCoversTheWholeWindow)
{
    SummaryItem hour(Ms(3'600'000), kFiveMinutes, 97);
    ASSERT_EQ(hour.m_Period, 12u);
    // The capacity given is for one interval and is multiplied by the period: 37'500'000 * 12 =
    // 450'000'000. The 45'000'000 octets set below are then a tenth of it.
    hour.SetCapacity(37'500'000.0);
    EXPECT_EQ(hour.m_Statistic.GetCapacity(), 450'000'000.0);
    hour.m_Statistic.Set(45'000'000, 1000, 0, 0, 0, 0, 0, 0, 0, 0, Timestamp(), Timestamp());
    EXPECT_DOUBLE_EQ(hour.m_Statistic.GetBandwidthUse(), 0.1);
}

TEST(SummaryItemTest, ClearMakesAReadyWindowEmptyAndNotReady)
{
    // Two intervals long, so the two Advance calls below are just enough to make it ready before
    // it is cleared.
    SummaryItem window(Ms(600'000), kFiveMinutes, 97);
    window.SetParameters(kFiveMinutes, MonitorDataStatistic::MODE_OCTETS, MonitorDataStatistic::EVALUATE_RATE,
                         1000.0, 5.0);
    const Timestamp first = Timestamp::FromCTime(1797260700);
    window.m_Statistic.Set(640, 10, 0, 0, 0, 0, 0, 0, 0, 0, first, first);
    window.Advance();
    window.Advance();
    ASSERT_TRUE(window.m_Ready);
    window.Clear();
    EXPECT_FALSE(window.m_Ready);
    EXPECT_EQ(window.m_Counter, 0u);
    EXPECT_EQ(window.m_Statistic.GetPackets(), 0);
    EXPECT_EQ(window.m_Statistic.GetOctets(), 0);
    EXPECT_EQ(window.m_Statistic.GetMode(), MonitorDataStatistic::MODE_OCTETS) << "parameters stay";
    EXPECT_EQ(window.m_Statistic.GetFirstTime(), first) << "times stay";
    EXPECT_EQ(window.m_Period, 2u);
}

// The list keeps the order of the lengths, which the tests rely on when they address windows by
// position.
std::unique_ptr<SummaryList> Windows(std::initializer_list<std::int64_t> lengthsMs)
{
    auto list = std::make_unique<SummaryList>();
    for (const std::int64_t length : lengthsMs)
        list->Add(std::make_unique<SummaryItem>(Ms(length), kFiveMinutes, 97));
    return list;
}

TEST(SummaryListTest, IndexFiltersEveryWindowAndCopiesAreDeep)
{
    auto list = Windows({300'000, 3'600'000, 28'800'000});
    EXPECT_EQ(list->GetIndex(), -1);
    list->SetIndex(3);
    // GetNext moves the position on and returns null after the last window, which ends the loop.
    std::size_t position = 0;
    int seen = 0;
    while (const SummaryItem* window = list->GetNext(position)) {
        EXPECT_EQ(window->m_Statistic.GetKeyIndex(), 3);
        ++seen;
    }
    // Without this count, a walk that ended early would pass unnoticed.
    EXPECT_EQ(seen, 3);

    MonitorDataStatistic statistic(kFiveMinutes, MonitorDataStatistic::MODE_OCTETS,
                                   MonitorDataStatistic::EVALUATE_RAW, 1000.0);
    statistic.Set(100, 2, 0, 0, 0, 0, 0, 0, 0, 0, Timestamp(), Timestamp());
    // Each window takes the statistic's 2 packets here and 2 more from AddStatistic, hence the 4
    // expected in the copy.
    list->CopyStatistics(statistic, true);
    list->AddStatistic(statistic);
    const SummaryList copy(*list);
    EXPECT_EQ(copy.GetIndex(), 3);
    ASSERT_EQ(copy.GetCount(), 3u);
    for (std::size_t i = 0; i < copy.GetCount(); ++i) {
        EXPECT_NE(copy.GetAt(i), list->GetAt(i));
        EXPECT_EQ(copy.GetAt(i)->m_Statistic.GetPackets(), 4);
        EXPECT_EQ(copy.GetAt(i)->m_Statistic.GetMode(), MonitorDataStatistic::MODE_OCTETS);
        EXPECT_EQ(copy.GetAt(i)->m_Period, list->GetAt(i)->m_Period);
    }
    // The first window has a period of 1, so a single update makes it ready. Updating after the
    // copy was made shows that the two lists share no window.
    list->PrepareUpdate();
    EXPECT_TRUE(list->GetAt(0)->m_Ready);
    EXPECT_FALSE(copy.GetAt(0)->m_Ready) << "the copy is its own";
}

TEST(SummaryElementTest, AddWindowsWalksBothListsUntilEitherEnds)
{
    SummaryElement three(Windows({300'000, 3'600'000, 28'800'000}));
    SummaryElement two(Windows({300'000, 3'600'000}));
    for (std::size_t i = 0; i < 3; ++i)
        three.GetList()->GetAt(i)->m_Statistic.Set(10, 1, 0, 0, 0, 0, 0, 0, 0, 0, Timestamp(), Timestamp());
    for (std::size_t i = 0; i < 2; ++i)
        two.GetList()->GetAt(i)->m_Statistic.Set(200, 20, 0, 0, 0, 0, 0, 0, 0, 0, Timestamp(), Timestamp());

    // Windows are paired by position and added: 1 + 20 = 21 packets in the first two, while the
    // third keeps its 1.
    three.AddWindows(two);
    EXPECT_EQ(three.GetList()->GetAt(0)->m_Statistic.GetPackets(), 21);
    EXPECT_EQ(three.GetList()->GetAt(1)->m_Statistic.GetPackets(), 21);
    EXPECT_EQ(three.GetList()->GetAt(2)->m_Statistic.GetPackets(), 1) << "no partner window";

    // Copying replaces the counts, since adding would give 20 + 21 = 41, and the shorter list does
    // not grow to take the third window.
    two.CopyWindows(three);
    EXPECT_EQ(two.GetList()->GetAt(0)->m_Statistic.GetPackets(), 21);
    EXPECT_EQ(two.GetList()->GetCount(), 2u);
    EXPECT_EQ(three.GetRowCount(), 3);
    EXPECT_EQ(SummaryElement().GetRowCount(), 0);

    three.SetIndex(5);
    EXPECT_EQ(three.GetList()->GetIndex(), 5);
    EXPECT_EQ(three.GetList()->GetAt(2)->m_Statistic.GetKeyIndex(), 5);
    // The element passes the per-interval capacity to its windows, and each scales it by its own
    // period: 1000 * 12 for the hour.
    three.SetCapacity(1000.0);
    EXPECT_EQ(three.GetList()->GetAt(1)->m_Statistic.GetCapacity(), 12'000.0);
}

} // namespace
