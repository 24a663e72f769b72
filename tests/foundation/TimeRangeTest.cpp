// TimeRange: the seven constructors, recutting, interval starts, new ends, formatting.
#include "foundation/TimeRange.h"

#include <gtest/gtest.h>

#include "tests/support/ScopedTimeZone.h"

namespace {

// File times and raw spans count 100-ns units, so one second is 10,000,000 of them and one minute
// is 600,000,000.
constexpr std::int64_t kSecond = 10'000'000;
constexpr std::int64_t kMinute = 60 * kSecond;

constexpr std::uint64_t kStart = 133590312000000000ULL; // 2024-05-01 10:00:00 UTC

Timestamp At(std::uint64_t fileTime)
{
    return Timestamp::FromFileTime(fileTime);
}

// Builds a time a number of 100-ns units after kStart. The cast makes the sum unsigned; a negative
// offset would wrap round and still land before kStart.
Timestamp AfterStart(std::int64_t ticks)
{
    return At(kStart + static_cast<std::uint64_t>(ticks));
}

TimeSpan Minutes(std::int64_t n)
{
    return TimeSpan(n, TimeUnitMinutes);
}

// Short names keep the flag sets in the table rows readable. The flags are compared for equality,
// so a row must list every flag that is set: one too many fails just like one missing.
constexpr std::uint32_t C = TimeRange::GivenCount;
constexpr std::uint32_t I = TimeRange::GivenInterval;
constexpr std::uint32_t S = TimeRange::GivenStart;
constexpr std::uint32_t E = TimeRange::GivenEnd;

// Rows fill this by position, so the order of the fields matters. A start or end of 0 stands for a
// null time. The interval and the total are signed raw units, because a range whose end lies
// before its start has negative ones.
struct Expected {
    std::uint32_t given;
    bool valid;
    std::uint64_t start;
    std::uint64_t end;
    std::uint32_t count;
    std::int64_t interval;
    std::int64_t total;
};

// EXPECT rather than ASSERT lets one call report every field that differs. Failures point at lines
// in here, not at the caller, so a caller that loops has to add its own trace.
void ExpectRange(const TimeRange& r, const Expected& e)
{
    EXPECT_EQ(r.GetGiven(), e.given);
    EXPECT_EQ(r.IsValid(), e.valid);
    EXPECT_EQ(r.GetRangeStart().GetFileTime(), e.start);
    EXPECT_EQ(r.GetRangeEnd().GetFileTime(), e.end);
    EXPECT_EQ(r.GetIntervalCount(), e.count);
    EXPECT_EQ(r.GetIntervalSpan().GetRaw(), e.interval);
    EXPECT_EQ(r.GetTotal().GetRaw(), e.total);
}

// Ten minutes after kStart, which is 6,000,000,000 units. Most expected intervals and counts below
// are divisions of this length.
constexpr std::uint64_t kEnd = kStart + 10 * kMinute;

} // namespace

// What each constructor was given, how it fills the rest, and what makes
// the range valid.
TEST(TimeRange, Constructors)
{
    struct Case {
        const char* m_Name;
        TimeRange m_Range;
        Expected m_Expected;
    };
    // Ten minutes cut in five gives two-minute intervals. The copy row expects the same values and
    // the same given flags.
    const TimeRange original(AfterStart(0), At(kEnd), 5u);
    // A given count fixes the interval by division: 10 minutes in 4 is 150 seconds. A given
    // interval fixes the count, rounded down: 3 minutes goes into 10 three times, and the total
    // stays 10 minutes although the intervals cover only 9. Validity follows from both ends being
    // set, not from the count, so a range with count 0 can be valid.
    const Case cases[] = {
        {"empty range", g_EmptyTimeRange, {0, false, 0, 0, 0, 0, 0}},
        {"default", TimeRange(), {0, false, 0, 0, 0, 0, 0}},
        // Interval and count.
        {"interval and count", TimeRange(Minutes(1), 5), {C | I, false, 0, 0, 5, kMinute, 5 * kMinute}},
        {"interval, count 0", TimeRange(Minutes(1), 0), {I, false, 0, 0, 0, kMinute, 0}},
        {"zero interval, count", TimeRange(g_ZeroSpan, 5), {C, false, 0, 0, 5, 0, 0}},
        // Copy.
        {"copy", TimeRange(original), {C | S, true, kStart, kEnd, 5, 2 * kMinute, 10 * kMinute}},
        // Start and end.
        {"start and end", TimeRange(AfterStart(0), At(kEnd)),
         {C | S, true, kStart, kEnd, 1, 10 * kMinute, 10 * kMinute}},
        // A null start is not valid and anchors at the end; total and count stay zero.
        {"null start, end", TimeRange(g_NullTime, At(kEnd)), {C | E, false, 0, kEnd, 0, 0, 0}},
        {"start, null end", TimeRange(AfterStart(0), g_NullTime), {C | S, false, kStart, 0, 0, 0, 0}},
        // Ends the wrong way round give a negative total.
        {"end before start", TimeRange(At(kEnd), AfterStart(0)),
         {C | S, true, kEnd, kStart, 1, -10 * kMinute, -10 * kMinute}},
        // Start, end and interval.
        {"start, end, interval", TimeRange(AfterStart(0), At(kEnd), Minutes(3)),
         {I | S, true, kStart, kEnd, 3, 3 * kMinute, 10 * kMinute}},
        // An interval longer than the total gives one interval.
        {"interval longer than the range", TimeRange(AfterStart(0), At(kEnd), Minutes(20)),
         {I | S, true, kStart, kEnd, 1, 20 * kMinute, 10 * kMinute}},
        {"null start, end, interval", TimeRange(g_NullTime, At(kEnd), Minutes(3)),
         {I | E, false, 0, kEnd, 0, 3 * kMinute, 0}},
        // A zero interval cannot cut the range: it keeps count 0 (no division by zero).
        {"start, end, zero interval", TimeRange(AfterStart(0), At(kEnd), g_ZeroSpan),
         {I | S, true, kStart, kEnd, 0, 0, 10 * kMinute}},
        // Start, end and count.
        {"start, end, count", TimeRange(AfterStart(0), At(kEnd), 4u),
         {C | S, true, kStart, kEnd, 4, 150 * kSecond, 10 * kMinute}},
        {"null start, end, count", TimeRange(g_NullTime, At(kEnd), 4u), {C | E, false, 0, kEnd, 4, 0, 0}},
        // Count 0 cannot cut the range (no division by zero).
        {"start, end, count 0", TimeRange(AfterStart(0), At(kEnd), 0u),
         {C | S, true, kStart, kEnd, 0, 0, 10 * kMinute}},
        // More intervals than 100-ns units: the intervals would be empty, so nothing is cut.
        {"more intervals than units", TimeRange(AfterStart(0), AfterStart(3), 4u),
         {C | S, true, kStart, kStart + 3, 4, 0, 3}},
        // Start, interval and count.
        {"start, interval, count", TimeRange(AfterStart(0), Minutes(2), 5u),
         {S | I | C, true, kStart, kEnd, 5, 2 * kMinute, 10 * kMinute}},
        {"start, interval, count 0", TimeRange(AfterStart(0), Minutes(2), 0u),
         {S | I, false, kStart, 0, 0, 2 * kMinute, 0}},
        {"null start, interval, count", TimeRange(g_NullTime, Minutes(2), 5u),
         {S | I | C, false, 0, 0, 5, 2 * kMinute, 10 * kMinute}},
        // Interval, end and count.
        {"interval, end, count", TimeRange(Minutes(2), At(kEnd), 5u),
         {E | I | C, true, kStart, kEnd, 5, 2 * kMinute, 10 * kMinute}},
        {"interval, end, count 0", TimeRange(Minutes(2), At(kEnd), 0u), {E | I, false, 0, kEnd, 0, 2 * kMinute, 0}},
        {"interval, null end, count", TimeRange(Minutes(2), g_NullTime, 5u),
         {E | I | C, false, 0, 0, 5, 2 * kMinute, 10 * kMinute}},
    };
    for (const Case& c : cases) {
        // Adds the row name to failures raised inside ExpectRange, which otherwise would not show
        // which row they belong to.
        SCOPED_TRACE(c.m_Name);
        ExpectRange(c.m_Range, c.m_Expected);
    }
}

TEST(TimeRange, SetCount)
{
    TimeRange r(AfterStart(0), At(kEnd));
    EXPECT_TRUE(r.SetCount(10));
    EXPECT_EQ(r.GetIntervalCount(), 10u);
    EXPECT_EQ(r.GetIntervalSpan().GetRaw(), kMinute);
    // A refused count must leave the earlier cut alone, so the ten one-minute intervals are
    // checked again.
    EXPECT_FALSE(r.SetCount(0));
    EXPECT_EQ(r.GetIntervalCount(), 10u);
    EXPECT_EQ(r.GetIntervalSpan().GetRaw(), kMinute);
    // The largest count still works here: 6,000,000,000 units divided by 4,294,967,295 rounds down
    // to 1, and one unit is the shortest interval accepted.
    EXPECT_TRUE(r.SetCount(0xFFFFFFFF));
    EXPECT_EQ(r.GetIntervalSpan().GetRaw(), 1);

    TimeRange tiny(AfterStart(0), AfterStart(3));
    EXPECT_FALSE(tiny.SetCount(4)); // each interval would be empty
    EXPECT_EQ(tiny.GetIntervalCount(), 1u);
    EXPECT_EQ(tiny.GetIntervalSpan().GetRaw(), 3);
    EXPECT_FALSE(TimeRange().SetCount(3)); // zero total
}

TEST(TimeRange, SetInterval)
{
    TimeRange r(AfterStart(0), At(kEnd));
    EXPECT_TRUE(r.SetInterval(Minutes(4)));
    EXPECT_EQ(r.GetIntervalCount(), 2u); // truncated
    // 11 minutes goes into 10 zero times, but the count is raised to 1. The interval keeps the 11
    // minutes asked for and is not shortened to the range.
    EXPECT_TRUE(r.SetInterval(Minutes(11)));
    EXPECT_EQ(r.GetIntervalCount(), 1u);
    EXPECT_EQ(r.GetIntervalSpan().GetRaw(), 11 * kMinute);

    EXPECT_FALSE(r.SetInterval(g_ZeroSpan));
    // 0xFFFFFFFF intervals or more are refused.
    TimeRange wide(AfterStart(0), AfterStart(0xFFFFFFFFLL));
    // One-unit steps would need exactly 0xFFFFFFFF intervals, which is the first refused count.
    // Two-unit steps halve that to 0x7FFFFFFF, rounded down.
    EXPECT_FALSE(wide.SetInterval(TimeSpan(1, TimeUnitRaw)));
    EXPECT_TRUE(wide.SetInterval(TimeSpan(2, TimeUnitRaw)));
    EXPECT_EQ(wide.GetIntervalCount(), 0x7FFFFFFFu);
    // A span against the direction of the range is refused too.
    EXPECT_FALSE(r.SetInterval(Minutes(-1)));
    EXPECT_EQ(r.GetIntervalCount(), 1u);
    EXPECT_EQ(r.GetIntervalSpan().GetRaw(), 11 * kMinute);
    TimeRange reversed(At(kEnd), AfterStart(0));
    // Total and span are both negative, so -10 minutes divided by -5 gives a positive count of 2.
    EXPECT_TRUE(reversed.SetInterval(Minutes(-5)));
    EXPECT_EQ(reversed.GetIntervalCount(), 2u);
}

TEST(TimeRange, IntervalStarts)
{
    const TimeRange r(AfterStart(0), Minutes(2), 5u);
    EXPECT_EQ(r.GetIntervalStart(0).GetFileTime(), kStart);
    // Intervals are numbered from 0, so the last of five starts 4 * 2 = 8 minutes in. An index
    // equal to the count is already out of range and gives a null time.
    EXPECT_EQ(r.GetIntervalStart(4).GetFileTime(), kStart + 8 * kMinute);
    EXPECT_TRUE(r.GetIntervalStart(5).IsNull());
    EXPECT_TRUE(r.GetIntervalStart(0xFFFFFFFF).IsNull());
    // Counting from the end, index 0 is the range end itself and not the start of the last
    // interval. Index 4 is therefore 8 minutes before the end, which is 2 minutes after the start.
    EXPECT_EQ(r.GetIntervalStartFromEnd(0).GetFileTime(), kEnd);
    EXPECT_EQ(r.GetIntervalStartFromEnd(4).GetFileTime(), kEnd - 8 * kMinute);
    EXPECT_TRUE(r.GetIntervalStartFromEnd(5).IsNull());

    // The count is 5, so index 0 is within it; the null result comes from the missing start.
    const TimeRange noStart(g_NullTime, At(kEnd), 5u);
    EXPECT_TRUE(noStart.GetIntervalStart(0).IsNull());
    const TimeRange noEnd(AfterStart(0), Minutes(2), 0u);
    EXPECT_TRUE(noEnd.GetIntervalStartFromEnd(0).IsNull());
}

TEST(TimeRange, AssignKeepsWhatWasGiven)
{
    TimeRange r(Minutes(1), 3);
    r.Assign(TimeRange(AfterStart(0), At(kEnd)));
    // Times, count and interval come from the source, but the flags stay those of the target: the
    // source has C | S, and r keeps C | I. Copy construction differs, as it takes the flags over
    // too.
    ExpectRange(r, {C | I, true, kStart, kEnd, 1, 10 * kMinute, 10 * kMinute});
}

TEST(TimeRange, SetEndsWithCountAndIntervalNeedsAMatchingEnd)
{
    TimeRange r(AfterStart(0), Minutes(2), 5u);
    const std::int64_t later = kMinute;
    // With count and interval both fixed, the end has to be the start plus 5 * 2 minutes. Moving
    // both ends by one minute keeps that true.
    ASSERT_TRUE(r.SetEnds(AfterStart(later), At(kEnd + later)));
    ExpectRange(r, {S | I | C, true, kStart + later, kEnd + later, 5, 2 * kMinute, 10 * kMinute});

    // Within the compare tolerance the end is accepted.
    const auto tolerance = static_cast<std::uint64_t>(g_TimeCompareTolerance);
    ASSERT_TRUE(r.SetEnds(AfterStart(0), At(kEnd + tolerance)));
    EXPECT_EQ(r.GetRangeEnd().GetFileTime(), kEnd); // the computed end is kept

    // Beyond it the range is refused and left as it was.
    EXPECT_FALSE(r.SetEnds(AfterStart(later), At(kEnd + later + tolerance + 1)));
    // The tolerance applies on both sides, so an end that is one unit too early is refused like
    // one that is too late.
    EXPECT_FALSE(r.SetEnds(AfterStart(later), At(kEnd + later - tolerance - 1)));
    EXPECT_FALSE(r.SetEnds(AfterStart(0), At(kEnd + 20'000))); // 2 ms
    // The start is still kStart, so the refused calls that passed a later start did not move it.
    ExpectRange(r, {S | I | C, true, kStart, kEnd, 5, 2 * kMinute, 10 * kMinute});
}

TEST(TimeRange, SetEndsRecutsByCountOrInterval)
{
    TimeRange byCount(AfterStart(0), At(kEnd), 5u);
    ASSERT_TRUE(byCount.SetEnds(AfterStart(0), At(kStart + 20 * kMinute)));
    // The count of 5 is kept and the interval grows to 20 / 5 = 4 minutes.
    ExpectRange(byCount, {C | S, true, kStart, kStart + 20 * kMinute, 5, 4 * kMinute, 20 * kMinute});

    TimeRange byInterval(AfterStart(0), At(kEnd), Minutes(2));
    ASSERT_TRUE(byInterval.SetEnds(AfterStart(0), At(kStart + 20 * kMinute)));
    // Here the interval is kept, and the count grows to 20 / 2 = 10.
    ExpectRange(byInterval, {I | S, true, kStart, kStart + 20 * kMinute, 10, 2 * kMinute, 20 * kMinute});

    // Neither given: the new ends are one interval; what was given stays as it was.
    TimeRange neither;
    ASSERT_TRUE(neither.SetEnds(AfterStart(0), At(kEnd)));
    ExpectRange(neither, {0, true, kStart, kEnd, 1, 10 * kMinute, 10 * kMinute});
}

TEST(TimeRange, SetEndsThroughAZeroCountOrIntervalIsRefused)
{
    TimeRange zeroCount(AfterStart(0), At(kEnd), 0u);
    // The count was given, so the new ends would have to be cut by it, and 0 cannot cut anything.
    // The old end and total stay.
    EXPECT_FALSE(zeroCount.SetEnds(AfterStart(0), At(kStart + 20 * kMinute)));
    ExpectRange(zeroCount, {C | S, true, kStart, kEnd, 0, 0, 10 * kMinute});

    TimeRange zeroInterval(AfterStart(0), At(kEnd), g_ZeroSpan);
    EXPECT_FALSE(zeroInterval.SetEnds(AfterStart(0), At(kStart + 20 * kMinute)));
    ExpectRange(zeroInterval, {I | S, true, kStart, kEnd, 0, 0, 10 * kMinute});
}

TEST(TimeRange, Format)
{
    // The expected strings are in UTC, so the zone has to be in force while Format runs.
    ScopedTimeZone zone("UTC");
    const TimeRange r(AfterStart(0), At(kEnd));
    EXPECT_EQ(r.Format("%s - %s"), "2024/05/01/10:00:00 - 2024/05/01/10:10:00");
    EXPECT_EQ(r.Format("from %s"), "from 2024/05/01/10:00:00");
    // The first %s takes the start and the second the end. There is no third value, so a further
    // %s is copied as it stands.
    EXPECT_EQ(r.Format("%s %s %s"), "2024/05/01/10:00:00 2024/05/01/10:10:00 %s");
    // %% becomes a single percent sign. %d is copied unchanged and uses up no value, so the %s
    // after it still gets the start.
    EXPECT_EQ(r.Format("100%% %d %s"), "100% %d 2024/05/01/10:00:00");
    // The time text has 19 characters, so width 21 adds two spaces: after the text with a minus
    // sign, before it without.
    EXPECT_EQ(r.Format("[%-21s][%21s]"), "[2024/05/01/10:00:00  ][  2024/05/01/10:10:00]");
    EXPECT_EQ(r.Format("trailing %"), "trailing %");
    EXPECT_EQ(g_EmptyTimeRange.Format("%s..%s"), "<<NULL_TIME>>..<<NULL_TIME>>");
    EXPECT_EQ(TimeRange(AfterStart(0), g_MaxTime).Format("%s..%s"), "2024/05/01/10:00:00..<<MAX_TIME>>");
}
