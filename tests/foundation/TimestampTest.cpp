// Timestamp: tolerant compare, units and kinds, local-time forms, rounding, formatting.
#include "foundation/Timestamp.h"

#include <gtest/gtest.h>

#include <chrono>

#include <ctime>
#include <map>
#include <time.h>

#include "tests/support/ScopedTimeZone.h"

namespace {

constexpr std::int64_t kSecond = 10'000'000;
constexpr std::int64_t kMinute = 60 * kSecond;
constexpr std::int64_t kHour = 60 * kMinute;

// Five minutes are 3,000,000,000 ticks and this value is exactly 44,530,105 times that. The
// rounding cases depend on it, as they give their offsets from this point.
constexpr std::uint64_t kBoundary = 133590315000000000ULL; // 2024-05-01 10:05:00 UTC, on the 5-minute grid
// Summer and winter share the same UTC hour, so a difference in their local forms comes from
// daylight saving alone.
constexpr std::uint64_t kSummer = 133643088000000000ULL;   // 2024-07-01 12:00 UTC
constexpr std::uint64_t kWinter = 133497936000000000ULL;   // 2024-01-15 12:00 UTC
// Berlin changed to summer time at 01:00 UTC that day, so these two times lie half an hour before
// and half an hour after the change.
constexpr std::uint64_t kSpring0030 = 133563186000000000ULL; // 2024-03-31 00:30 UTC
constexpr std::uint64_t kSpring0130 = 133563222000000000ULL; // 2024-03-31 01:30 UTC

Timestamp At(std::uint64_t fileTime)
{
    return Timestamp::FromFileTime(fileTime);
}

} // namespace

TEST(Timestamp, Constants)
{
    EXPECT_EQ(g_NullTime.GetFileTime(), 0u);
    // The null time and the minimum are the same value, 0, so a timestamp at the minimum also
    // counts as null.
    EXPECT_EQ(g_MinTime.GetFileTime(), 0u);
    EXPECT_EQ(g_MaxTime.GetFileTime(), 0xFFFFFFFFFFFFFFFFULL);
    EXPECT_TRUE(Timestamp().IsNull());
    EXPECT_TRUE(g_MaxTime.IsMax());
    EXPECT_STREQ(GetSpecialTimeText(0), "<<NULL_TIME>>");
    EXPECT_STREQ(GetSpecialTimeText(0xFFFFFFFFFFFFFFFFULL), "<<MAX_TIME>>");
    EXPECT_EQ(GetSpecialTimeText(1), nullptr);
}

TEST(Timestamp, ToleranceComesFromTheMonotonicClock)
{
    timespec resolution{};
    ASSERT_EQ(clock_getres(CLOCK_MONOTONIC, &resolution), 0);
    const std::int64_t ns = resolution.tv_sec * 1'000'000'000LL + resolution.tv_nsec;
    // This is the number of ticks per second divided by the clock's frequency in whole numbers. A
    // resolution of 1 ns gives 10,000,000 / 1,000,000,000 = 0, which makes Compare exact; 1 ms
    // gives 10,000,000 / 1,000 = 10,000, the upper bound checked below.
    EXPECT_EQ(g_TimeCompareTolerance, 10'000'000 / (1'000'000'000 / ns));
    EXPECT_EQ(g_TimeCompareTolerance, InitTimeCompareTolerance());
    EXPECT_GE(g_TimeCompareTolerance, 0);
    EXPECT_LE(g_TimeCompareTolerance, 10'000);
}

TEST(Timestamp, CompareIsTolerantWithTheReversedSign)
{
    const Timestamp t = At(kBoundary);
    const Timestamp tick = At(kBoundary + 1);
    // The tolerance depends on the machine. If it is 0, a single tick already makes the times
    // differ, so both outcomes are covered.
    if (g_TimeCompareTolerance >= 1) {
        EXPECT_EQ(t.Compare(tick), 0);
        EXPECT_EQ(tick.Compare(t), 0);
    } else {
        EXPECT_EQ(t.Compare(tick), 1);
        EXPECT_EQ(tick.Compare(t), -1);
    }
    // The tolerance is inclusive: a distance equal to it still compares as equal, and one tick
    // more does not.
    const Timestamp edge = At(kBoundary + static_cast<std::uint64_t>(g_TimeCompareTolerance));
    EXPECT_EQ(t.Compare(edge), 0);
    const Timestamp past = At(kBoundary + static_cast<std::uint64_t>(g_TimeCompareTolerance) + 1);
    EXPECT_EQ(t.Compare(past), 1);
    EXPECT_EQ(past.Compare(t), -1);

    // 20,000 ticks are 2 ms, twice the largest tolerance allowed above, so the result is the same
    // on every machine that meets that bound.
    const Timestamp twoMs = At(kBoundary + 20'000);
    EXPECT_EQ(t.Compare(twoMs), 1);
    EXPECT_EQ(twoMs.Compare(t), -1);
    EXPECT_EQ(t.Compare(t), 0);
}

TEST(Timestamp, MaxTimeIsLaterThanNow)
{
    const Timestamp now = GetCurrentTimestamp();
    // The file time has to be compared as unsigned. Read as signed, the all-ones maximum would be
    // -1 and so earlier than now. The sign is reversed as for spans: -1 means that the argument is
    // the earlier one.
    EXPECT_EQ(g_MaxTime.Compare(now), -1);
    EXPECT_EQ(now.Compare(g_MaxTime), 1);
    EXPECT_EQ(g_NullTime.Compare(now), 1);
    EXPECT_EQ(now.Compare(g_MinTime), -1);
}

TEST(Timestamp, ExactOrderingForContainers)
{
    // One tick apart: Compare may call them equal, the container must not.
    std::map<Timestamp, int> byTime;
    byTime[At(kBoundary + 1)] = 2;
    byTime[At(kBoundary)] = 1;
    byTime[g_MaxTime] = 3;
    // A map ordered by the tolerant Compare could merge the two neighbours into one entry. Such an
    // order would not be transitive either, which a map requires.
    ASSERT_EQ(byTime.size(), 3u);
    EXPECT_EQ(byTime.begin()->second, 1);
    EXPECT_EQ(byTime.rbegin()->second, 3);
    EXPECT_TRUE(At(kBoundary) != At(kBoundary + 1));
    EXPECT_TRUE(At(kBoundary) < At(kBoundary + 1));
}

TEST(Timestamp, NowIsUtc)
{
    // std::time may read a coarse clock that lags the precise one, so the
    // bounds come from the clock the timestamps are taken from.
    const auto seconds = [] {
        return static_cast<std::time_t>(std::chrono::duration_cast<std::chrono::seconds>(
                                            std::chrono::system_clock::now().time_since_epoch())
                                            .count());
    };
    // The two readings enclose the timestamps. All are cut to whole seconds, so the bounds have to
    // allow equality.
    const std::time_t before = seconds();
    Timestamp now;
    now.SetNow();
    Timestamp other;
    SetTimestampToNow(other);
    const std::time_t after = seconds();
    EXPECT_GE(now.GetCTime(), before);
    EXPECT_LE(other.GetCTime(), after);
    // Both readings may fall into the same tick, so the later one is only required not to be
    // smaller.
    EXPECT_LE(now.GetFileTime(), other.GetFileTime());

    std::uint64_t fileTime = 0;
    GetCurrentFileTime(fileTime, false);
    EXPECT_GE(fileTime, now.GetFileTime());
    EXPECT_GE(GetCurrentCTime(), before);
}

TEST(Timestamp, LocalClockHelpersInBerlin)
{
    ScopedTimeZone zone("Europe/Berlin");
    std::uint64_t utc = 0;
    std::uint64_t local = 0;
    // The flag selects local time when true and UTC when false.
    GetCurrentFileTime(utc, false);
    GetCurrentFileTime(local, true);
    const std::int64_t offset = static_cast<std::int64_t>(local - utc);
    // The clock is read twice, so the difference is only near the offset. One hour applies in
    // winter and two in summer, which lets the test run at any time of year.
    EXPECT_TRUE(std::llabs(offset - kHour) < kMinute || std::llabs(offset - 2 * kHour) < kMinute) << offset;

    platform::SystemTime st;
    GetCurrentSystemTime(st, true);
    EXPECT_GE(st.year, 2024);
    GetCurrentSystemTime(st, false);
    EXPECT_GE(st.year, 2024);
    EXPECT_TRUE(GetCurrentOleDateTime().IsValid());
    EXPECT_GT(GetCurrentOleDateTime().GetDate(), 45000.0);
}

TEST(Timestamp, UnitsOfTheRawValue)
{
    const Timestamp t = At(kBoundary);
    EXPECT_EQ(t.GetInUnits(TimeUnitSeconds), static_cast<std::int64_t>(kBoundary / kSecond));
    EXPECT_EQ(t.GetInUnits(TimeUnitRaw), static_cast<std::int64_t>(kBoundary));
    EXPECT_EQ(t.GetInUnits(8), static_cast<std::int64_t>(kBoundary));
    // All ones do not fit into a signed result and read as -1; unsigned access further down
    // returns them whole.
    EXPECT_EQ(g_MaxTime.GetInUnits(TimeUnitRaw), -1); // taken as signed
    EXPECT_DOUBLE_EQ(At(15'000'000).GetInUnitsAsDouble(TimeUnitSeconds), 1.5);

    Timestamp u = t;
    u.Add(5, TimeUnitMinutes);
    EXPECT_EQ(u.GetFileTime(), kBoundary + 5 * kMinute);
    // Five minutes less two and a half leave 150 seconds, which the next step takes away to land
    // exactly on the starting time.
    u.Subtract(2.5, TimeUnitMinutes);
    EXPECT_EQ(u.GetFileTime(), kBoundary + 150 * kSecond);
    u.Subtract(150u, TimeUnitSeconds);
    EXPECT_EQ(u, t);
    // A negative amount moves the time back, although the file time itself is unsigned.
    u.Add(-1L, TimeUnitHours);
    EXPECT_EQ(u.GetFileTime(), kBoundary - kHour);
    u.Add(7ULL, 8);
    EXPECT_EQ(u.GetFileTime(), kBoundary - kHour + 7);
}

TEST(Timestamp, ArithmeticAndSpans)
{
    const Timestamp t = At(kBoundary);
    const TimeSpan minute(1, TimeUnitMinutes);
    EXPECT_EQ(AddToTimestamp(t, minute).GetFileTime(), kBoundary + kMinute);
    EXPECT_EQ(SubtractFromTimestamp(t, minute).GetFileTime(), kBoundary - kMinute);
    EXPECT_EQ(Timestamp(t, minute).GetFileTime(), kBoundary + kMinute);
    EXPECT_EQ(Timestamp(t, TimeSpan(-1, TimeUnitMinutes)).GetFileTime(), kBoundary - kMinute);
    // The result is the first argument minus the second, so swapping them changes the sign.
    EXPECT_EQ(SubtractTimestamps(AddToTimestamp(t, minute), t).GetRaw(), kMinute);
    EXPECT_EQ(SubtractTimestamps(t, AddToTimestamp(t, minute)).GetRaw(), -kMinute);
    // SpanTo runs from the object to its argument, the reverse of the order in SubtractTimestamps.
    EXPECT_EQ(t.SpanTo(AddToTimestamp(t, minute)).GetRaw(), kMinute);

    Timestamp u;
    u.Assign(t);
    u.Add(minute);
    u.Subtract(TimeSpan(30, TimeUnitSeconds));
    EXPECT_EQ(u.GetFileTime(), kBoundary + 30 * kSecond);
    u.AddRaw(5);
    u.SubtractRaw(2);
    EXPECT_EQ(u.GetFileTime(), kBoundary + 30 * kSecond + 3);
    u.SetFileTime(42);
    EXPECT_EQ(u.GetFileTime(), 42u);
}

TEST(Timestamp, OleSpanAddsWholeSeconds)
{
    Timestamp t = At(kBoundary);
    t.AddOleSpan(platform::OleDateTimeSpan(1.0 / 86400.0));
    EXPECT_EQ(t.GetFileTime(), kBoundary + kSecond);
    t.SubtractOleSpan(platform::OleDateTimeSpan(1.0 / 86400.0));
    EXPECT_EQ(t.GetFileTime(), kBoundary);
    t.AddOleSpan(platform::OleDateTimeSpan(-1.0 / 86400.0));
    EXPECT_EQ(t.GetFileTime(), kBoundary - kSecond);
    t.AddOleSpan(platform::OleDateTimeSpan(1.5));
    // The time stood one second before the boundary, and 1.5 days add 36 hours to that.
    EXPECT_EQ(t.GetFileTime(), kBoundary - kSecond + 36 * kHour);

    // Each whole number of seconds up to a day survives the trip through days.
    for (int seconds = 1; seconds <= 86400; seconds += 7) {
        // Many of these fractions have no exact binary form, so seconds / 86400.0 times 86,400 may
        // fall just below the whole number, and plain truncation would lose a second. The step of
        // 7 keeps the run to 12,343 values. A fresh timestamp each turn keeps errors from adding
        // up or cancelling out.
        Timestamp s = At(kBoundary);
        s.AddOleSpan(platform::OleDateTimeSpan(seconds / 86400.0));
        ASSERT_EQ(s.GetFileTime(), kBoundary + static_cast<std::uint64_t>(seconds) * kSecond) << seconds;
    }
    // Less than a second adds nothing.
    Timestamp s = At(kBoundary);
    // 0.4 s is dropped altogether, whereas TimeSpan::SetOleSpan keeps fractions down to a tick.
    s.AddOleSpan(platform::OleDateTimeSpan(0.4 / 86400.0));
    EXPECT_EQ(s.GetFileTime(), kBoundary);
}

TEST(Timestamp, CTimeAndSystemTimeSpans)
{
    Timestamp t = At(kBoundary);
    t.AddCTimeSpan(90);
    EXPECT_EQ(t.GetFileTime(), kBoundary + 90 * kSecond);
    t.SubtractCTimeSpan(90);
    EXPECT_EQ(t.GetFileTime(), kBoundary);

    platform::SystemTime oneDay;
    oneDay.year = 1601;
    oneDay.month = 1;
    oneDay.day = 2;
    // The date serves as a length counted from 1601-01-01, so January 2 adds one day.
    ASSERT_TRUE(t.AddSystemTime(oneDay));
    EXPECT_EQ(t.GetFileTime(), kBoundary + 24 * kHour);
    ASSERT_TRUE(t.SubtractSystemTime(oneDay));
    EXPECT_EQ(t.GetFileTime(), kBoundary);
    oneDay.day = 32;
    // There is no January 32, so the call fails before the time is changed.
    EXPECT_FALSE(t.AddSystemTime(oneDay));
    EXPECT_EQ(t.GetFileTime(), kBoundary);
}

TEST(Timestamp, CTime)
{
    const Timestamp t = Timestamp::FromCTime(0);
    EXPECT_EQ(t.GetFileTime(), platform::kUnixEpochFileTime);
    EXPECT_EQ(t.GetCTime(), 0);
    // One tick before 1970 belongs to second -1, so this conversion rounds down. Spans are cut
    // toward zero and would give 0.
    EXPECT_EQ(At(platform::kUnixEpochFileTime - 1).GetCTime(), -1);
    EXPECT_EQ(At(kSummer).GetCTime(), 1719835200);

    Timestamp u = At(kSummer);
    // The file-time origin lies 11,644,473,600 seconds before 1970, so one second earlier has no
    // unsigned file time.
    EXPECT_FALSE(u.SetCTime(-11644473601)); // before 1601
    EXPECT_EQ(u.GetFileTime(), kSummer);
    // -1 is a valid time here, one second before the epoch, and not an error mark.
    ASSERT_TRUE(u.SetCTime(-1));
    EXPECT_EQ(u.GetFileTime(), platform::kUnixEpochFileTime - kSecond);
    // The factory has no way to report failure, so it returns the null time.
    EXPECT_TRUE(Timestamp::FromCTime(-11644473601).IsNull());
}

TEST(Timestamp, SystemTimeIsUtc)
{
    // The zone is set only to expose a wrong conversion: local time would give hour 14 instead of
    // 12.
    ScopedTimeZone zone("Europe/Berlin");
    platform::SystemTime st;
    ASSERT_TRUE(At(kSummer).GetSystemTime(st));
    EXPECT_EQ(st.hour, 12); // no local conversion
    st.minute = 30;
    Timestamp t;
    ASSERT_TRUE(t.SetSystemTime(st));
    EXPECT_EQ(t.GetFileTime(), kSummer + 30 * kMinute);
    st.month = 0;
    EXPECT_FALSE(t.SetSystemTime(st));
    EXPECT_EQ(t.GetFileTime(), kSummer + 30 * kMinute);
    // The maximum lies beyond the dates that a system time can express, so the conversion reports
    // failure.
    EXPECT_FALSE(g_MaxTime.GetSystemTime(st));
}

TEST(Timestamp, OleDateInBerlinSummerAndWinter)
{
    ScopedTimeZone zone("Europe/Berlin");
    const platform::OleDateTime summer = At(kSummer).GetOleDate();
    ASSERT_TRUE(summer.IsValid());
    // An OLE date counts days from 1899-12-30, with the time of day as the fraction. 45474 is
    // 2024-07-01, and 12:00 UTC is 14:00 in Berlin, hence 14 / 24.
    EXPECT_DOUBLE_EQ(summer.GetDate(), 45474.0 + 14.0 / 24.0); // 14:00 CEST
    EXPECT_EQ(Timestamp(summer).GetFileTime(), kSummer);

    const platform::OleDateTime winter = At(kWinter).GetOleDate();
    EXPECT_DOUBLE_EQ(winter.GetDate(), 45306.0 + 13.0 / 24.0); // 13:00 CET
    EXPECT_EQ(Timestamp(winter).GetFileTime(), kWinter);

    EXPECT_EQ(At(kSummer).Format("%Y/%m/%d/%H:%M:%S"), "2024/07/01/14:00:00");
    EXPECT_EQ(At(kWinter).Format("%Y/%m/%d/%H:%M:%S"), "2024/01/15/13:00:00");
    EXPECT_EQ(At(kSummer).Format("%Z"), "CEST");
    EXPECT_EQ(At(kWinter).Format("%Z"), "CET");

    // Milliseconds survive the round trip.
    const Timestamp ms = At(kSummer + 1230 * 10'000);
    // The added 1,230 ms go to a double counted in days and back, and must return to the exact
    // tick.
    EXPECT_EQ(Timestamp(ms.GetOleDate()).GetFileTime(), kSummer + 1230 * 10'000);
}

TEST(Timestamp, OleDateAcrossTheDaylightSavingChange)
{
    ScopedTimeZone zone("Europe/Berlin");
    // 01:30 CET and 03:30 CEST on 2024-03-31 are one hour apart in UTC, two on the wall clock.
    const platform::OleDateTime before(2024, 3, 31, 1, 30, 0);
    const platform::OleDateTime after(2024, 3, 31, 3, 30, 0);
    // Each date is converted with the offset in force at that moment: 01:30 less one hour is 00:30
    // UTC, and 03:30 less two hours is 01:30 UTC. One offset for the whole day would put one of
    // them an hour out.
    EXPECT_EQ(Timestamp(before).GetFileTime(), kSpring0030);
    EXPECT_EQ(Timestamp(after).GetFileTime(), kSpring0130);
    EXPECT_DOUBLE_EQ(At(kSpring0030).GetOleDate().GetDate(), 45382.0 + 1.5 / 24.0);
    EXPECT_DOUBLE_EQ(At(kSpring0130).GetOleDate().GetDate(), 45382.0 + 3.5 / 24.0);

    // The kind-qualified double access goes the same way.
    double date = 0;
    ASSERT_TRUE(At(kSpring0130).Get(&date, TimeUnitDays, ConversionDATE));
    EXPECT_DOUBLE_EQ(date, 45382.0 + 3.5 / 24.0);
    Timestamp t;
    // For a double in days, an unset kind also means the DATE form and is read as local time.
    ASSERT_TRUE(t.Set(45382.0 + 1.5 / 24.0, TimeUnitDays, ConversionUnset));
    EXPECT_EQ(t.GetFileTime(), kSpring0030);
}

TEST(Timestamp, OleDateBefore1900)
{
    ScopedTimeZone zone("UTC");
    // Below zero, the whole part counts days back while the fraction still runs forward within the
    // day. 363 days before 1899-12-30 is 1899-01-01, and 0.09375 of a day is 2.25 hours, so 02:15.
    // Treating the number as one signed length would give another day and time.
    const platform::OleDateTime date(-363.09375); // 1899-01-01 02:15
    const Timestamp t(date);
    EXPECT_EQ(t.GetFileTime(), 94039569000000000ULL);
    EXPECT_EQ(t.GetOleDate().GetDate(), -363.09375);
    EXPECT_EQ(t.Format("%Y/%m/%d/%H:%M:%S"), "1899/01/01/02:15:00");
}

TEST(Timestamp, OleDateThatIsNotValid)
{
    Timestamp t = At(kSummer);
    // A billion days is far past the year 9999, where OLE dates end.
    platform::OleDateTime bad(1e9);
    EXPECT_FALSE(t.SetOleDate(bad));
    EXPECT_EQ(t.GetFileTime(), kSummer);
    // SetOleDate can refuse and keep the old value; a constructor has none to keep and leaves the
    // null time.
    EXPECT_TRUE(Timestamp(bad).IsNull());
    EXPECT_FALSE(t.Set(1e9, TimeUnitDays, ConversionDATE));
    EXPECT_EQ(t.GetFileTime(), kSummer);

    // The largest file times lie beyond the OLE date's years.
    double out = 7.0;
    // This file time lies more than 25,000 years after 1601. The failed read leaves the
    // destination alone, as the 7.0 set beforehand shows.
    EXPECT_FALSE(At(0x7000000000000000ULL).Get(&out, TimeUnitDays, ConversionDATE));
    EXPECT_EQ(out, 7.0);
    EXPECT_FALSE(At(0x7000000000000000ULL).GetOleDate().IsValid());
}

TEST(Timestamp, KindQualifiedAccess)
{
    const Timestamp t = At(15'000'000);
    double d = -1;
    ASSERT_TRUE(t.Get(&d, TimeUnitSeconds, ConversionImplicit));
    EXPECT_DOUBLE_EQ(d, 1.5);
    d = -1;
    EXPECT_FALSE(t.Get(&d, TimeUnitSeconds, ConversionUnset)); // DATE form only in days
    EXPECT_FALSE(t.Get(&d, TimeUnitDays, ConversionCTime));
    EXPECT_FALSE(t.Get(&d, TimeUnitDays, 9));
    EXPECT_EQ(d, -1);

    std::int64_t i = -1;
    // For an integer, an unset kind means plain units, while for a double it stands for the DATE
    // form. The same call can therefore succeed or fail by destination type alone.
    ASSERT_TRUE(t.Get(&i, TimeUnitSeconds, ConversionUnset));
    EXPECT_EQ(i, 1);
    i = -1;
    ASSERT_TRUE(t.Get(&i, TimeUnitMilliseconds, ConversionImplicit));
    EXPECT_EQ(i, 1500);
    i = -1;
    EXPECT_FALSE(t.Get(&i, TimeUnitSeconds, ConversionDATE));
    EXPECT_FALSE(t.Get(&i, TimeUnitSeconds, ConversionCTime));
    EXPECT_EQ(i, -1);

    std::uint64_t u = 0;
    ASSERT_TRUE(g_MaxTime.Get(&u, TimeUnitRaw, ConversionImplicit));
    // The unsigned overload returns the whole value, where a signed read gives -1.
    EXPECT_EQ(u, 0xFFFFFFFFFFFFFFFFULL);
    EXPECT_FALSE(t.Get(&u, TimeUnitRaw, ConversionCTime));

    Timestamp s = At(kSummer);
    EXPECT_FALSE(s.Set(std::int64_t{5}, TimeUnitSeconds, ConversionDATE));
    EXPECT_FALSE(s.Set(std::uint64_t{5}, TimeUnitSeconds, ConversionCTime));
    EXPECT_FALSE(s.Set(5.0, TimeUnitSeconds, ConversionCTime));
    EXPECT_FALSE(s.Set(5.0, TimeUnitSeconds, ConversionUnset));
    // None of the four refused calls may have touched the stored time.
    EXPECT_EQ(s.GetFileTime(), kSummer);
    ASSERT_TRUE(s.Set(std::int64_t{-2}, TimeUnitHours, ConversionUnset));
    // A negative count is stored by its two's complement bits, so it turns into a very late file
    // time.
    EXPECT_EQ(s.GetFileTime(), static_cast<std::uint64_t>(-2 * kHour));
    ASSERT_TRUE(s.Set(std::uint64_t{0xFFFFFFFF}, TimeUnitHours, ConversionImplicit));
    EXPECT_EQ(s.GetFileTime(), 0xFFFFFFFFULL * 36'000'000'000ULL);
    ASSERT_TRUE(s.Set(2.5, TimeUnitSeconds, ConversionImplicit));
    EXPECT_EQ(s.GetFileTime(), 25'000'000u);

    EXPECT_EQ(Timestamp(5, TimeUnitSeconds, ConversionImplicit).GetFileTime(), 5u * kSecond);
    // A kind that does not apply leaves a constructed timestamp null, since there is no result to
    // return.
    EXPECT_TRUE(Timestamp(5, TimeUnitSeconds, ConversionCTime).IsNull());
}

// Both times are offsets from the boundary, so a case reads as a distance on the five-minute grid.
struct RoundCase {
    std::int64_t offset; // from kBoundary
    int mode;
    std::int64_t expected; // from kBoundary
};

TEST(Timestamp, RoundToInterval)
{
    const TimeSpan fiveMinutes(5, TimeUnitMinutes);
    // Half the interval is 150 seconds, and exactly that goes down; a single tick more goes up.
    // Mode 1 goes to the boundary at or before the time, mode 2 to the next one after it even from
    // a boundary, and other values to the nearer.
    const RoundCase cases[] = {
        {150 * kSecond, 0, 0},                   // exactly half: down
        {151 * kSecond, 0, 5 * kMinute},         // past half: up
        {150 * kSecond + 1, 0, 5 * kMinute},
        {149 * kSecond, 3, 0},                   // any other mode rounds to the nearer
        {151 * kSecond, 7, 5 * kMinute},
        {151 * kSecond, 1, 0},                   // mode 1: down
        {1, 1, 0},
        {149 * kSecond, 2, 5 * kMinute},         // mode 2: up
        {0, 0, 0},
        {0, 1, 0},
        {0, 2, 5 * kMinute},                     // up from a boundary is the next one
        {-1, 1, -5 * kMinute},
    };
    for (const RoundCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "offset " << c.offset << " mode " << c.mode);
        // A negative offset becomes a large unsigned number, but the sum wraps modulo 2^64 and
        // lands just below the boundary as intended.
        const Timestamp t = At(kBoundary + static_cast<std::uint64_t>(c.offset));
        EXPECT_EQ(RoundTimestampToInterval(t, fiveMinutes, c.mode).GetFileTime(),
                  kBoundary + static_cast<std::uint64_t>(c.expected));
    }
}

TEST(Timestamp, RoundWithoutAUsableSpanLeavesTheTime)
{
    const Timestamp t = At(kBoundary + 151 * kSecond);
    for (int mode = 0; mode <= 2; ++mode) {
        // An interval of zero or less defines no grid, and a zero one would mean dividing by zero,
        // so the time comes back as it was.
        EXPECT_EQ(RoundTimestampToInterval(t, g_ZeroSpan, mode), t);
        EXPECT_EQ(RoundTimestampToInterval(t, TimeSpan(-5, TimeUnitMinutes), mode), t);
        // The special values mark states rather than moments, so they pass through rounding
        // unchanged.
        EXPECT_EQ(RoundTimestampToInterval(g_NullTime, TimeSpan(5, TimeUnitMinutes), mode), g_NullTime);
        EXPECT_EQ(RoundTimestampToInterval(g_MaxTime, TimeSpan(5, TimeUnitMinutes), mode), g_MaxTime);
    }
}

TEST(Timestamp, FormatSpecialValuesWhateverTheFormat)
{
    for (const char* format : {"%Y/%m/%d/%H:%M:%S", "", "plain", "%c %Z %%"}) {
        // The marker replaces the whole result, even for an empty format or one without any codes.
        EXPECT_EQ(g_NullTime.Format(format), "<<NULL_TIME>>") << format;
        EXPECT_EQ(g_MaxTime.Format(format), "<<MAX_TIME>>") << format;
    }
}

TEST(Timestamp, FormatForms)
{
    ScopedTimeZone zone("UTC");
    const Timestamp t = At(kBoundary);
    EXPECT_EQ(t.Format("%Y/%m/%d/%H:%M:%S"), "2024/05/01/10:05:00");
    // Flags of 0 ask for date and time in the locale's own form; the "C" locale is named to keep
    // the result independent of the machine's settings.
    EXPECT_EQ(t.Format(0, "C"), "05/01/24 10:05:00");
    EXPECT_EQ(t.Format(platform::kVarDateValueOnly, "C"), "05/01/24");
    // The string-table form: the format is the entry's text.
    EXPECT_EQ(t.Format(335u).rfind("Fatal Error 01 - ", 0), 0u);
    EXPECT_EQ(t.Format(0xFFFFFFFFu), "");
    // Those forms carry no special texts.
    EXPECT_NE(g_NullTime.Format(0, "C"), "<<NULL_TIME>>");
    // The maximum has no valid OLE date, and this form shows the text for that instead of the
    // special marker.
    EXPECT_EQ(g_MaxTime.Format(0, "C"), "Invalid DateTime");
}
