// Date and time services: calendar arithmetic, file time <-> broken-down time,
// local/UTC conversion, OLE dates and spans, strftime formatting.
#include "platform/DateTime.h"

#include <gtest/gtest.h>

#include <chrono>

#include <clocale>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <limits>
#include <ostream>

#include "tests/support/CommandRunner.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/ScopedTimeZone.h"
#include "tests/support/TempHome.h"

using namespace platform;

namespace {

// Nothing is checked here, so tests can build impossible times such as month 13. The day of the
// week keeps its default, and ExpectSameMoment leaves it out. Arguments must fit 16 unsigned bits,
// or the casts change them.
SystemTime MakeTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int ms = 0)
{
    SystemTime t;
    t.year = static_cast<std::uint16_t>(year);
    t.month = static_cast<std::uint16_t>(month);
    t.day = static_cast<std::uint16_t>(day);
    t.hour = static_cast<std::uint16_t>(hour);
    t.minute = static_cast<std::uint16_t>(minute);
    t.second = static_cast<std::uint16_t>(second);
    t.milliseconds = static_cast<std::uint16_t>(ms);
    return t;
}

// Fields of a and b without the day of the week.
void ExpectSameMoment(const SystemTime& a, const SystemTime& b)
{
    EXPECT_EQ(a.year, b.year);
    EXPECT_EQ(a.month, b.month);
    EXPECT_EQ(a.day, b.day);
    EXPECT_EQ(a.hour, b.hour);
    EXPECT_EQ(a.minute, b.minute);
    EXPECT_EQ(a.second, b.second);
    EXPECT_EQ(a.milliseconds, b.milliseconds);
}

// File times count 100 ns ticks from 1601-01-01 UTC. This one is 108842 days of 864,000,000,000
// ticks plus 8100.25 seconds of 10,000,000 ticks.
constexpr FileTime kFt1899 = 94039569002500000ULL;     // 1899-01-01 02:15:00.250 UTC
constexpr FileTime kFtSummer = 133643088000000000ULL;  // 2024-07-01 12:00 UTC
constexpr FileTime kFtWinter = 133497936000000000ULL;  // 2024-01-15 12:00 UTC
// The spring and autumn pairs lie one hour apart, on either side of 01:00 UTC, the moment at which
// Berlin changes its clocks.
constexpr FileTime kFtSpring0030 = 133563186000000000ULL; // 2024-03-31 00:30 UTC
constexpr FileTime kFtSpring0130 = 133563222000000000ULL; // 2024-03-31 01:30 UTC
constexpr FileTime kFtAutumn0030 = 133744626000000000ULL; // 2024-10-27 00:30 UTC
constexpr FileTime kFtAutumn0130 = 133744662000000000ULL; // 2024-10-27 01:30 UTC
constexpr FileTime kTicksPerHour = 36'000'000'000ULL;

} // namespace

// Fixed points for the day count, whose zero is 1970-01-01. The 134774 days back to 1601, times
// 864,000,000,000 ticks, give the file time of the Unix epoch in the last check. -25569 is the
// origin of OLE dates, and 2000-03-01 lies just behind a century leap day.
TEST(DateTime, CivilDaysKnownValues)
{
    EXPECT_EQ(DaysFromCivil(1970, 1, 1), 0);
    EXPECT_EQ(DaysFromCivil(1601, 1, 1), -134774);
    EXPECT_EQ(DaysFromCivil(1899, 12, 30), -25569);
    EXPECT_EQ(DaysFromCivil(2000, 3, 1), 11017);
    EXPECT_EQ(DayOfWeekFromDays(0), 4u);                          // Thursday
    EXPECT_EQ(DayOfWeekFromDays(DaysFromCivil(1601, 1, 1)), 1u);  // Monday
    EXPECT_EQ(DayOfWeekFromDays(DaysFromCivil(1899, 1, 1)), 0u);  // Sunday
    EXPECT_EQ(kUnixEpochFileTime, 116444736000000000ULL);
}

TEST(DateTime, CivilDaysRoundTrip)
{
    // A step of 13 days samples the whole span, from the first OLE year to the last year a file
    // time reaches, without visiting each day. The checks inside are assertions, so the first
    // failure ends the loop instead of flooding the output.
    for (std::int64_t days = DaysFromCivil(100, 1, 1); days <= DaysFromCivil(30828, 12, 31); days += 13) {
        const CivilDate date = CivilFromDays(days);
        // The round trip alone could succeed with a month or day out of range, so the limits are
        // checked as well.
        ASSERT_GE(date.month, 1u);
        ASSERT_LE(date.day, DaysInMonth(date.year, date.month));
        ASSERT_EQ(DaysFromCivil(date.year, date.month, date.day), days);
    }
}

TEST(DateTime, LeapYears)
{
    // 2000 is divisible by 400 and is a leap year; 1900 is divisible by 100 only and is not.
    EXPECT_TRUE(IsLeapYear(2000));
    EXPECT_FALSE(IsLeapYear(1900));
    EXPECT_TRUE(IsLeapYear(2024));
    EXPECT_FALSE(IsLeapYear(1899));
    EXPECT_EQ(DaysInMonth(1900, 2), 28u);
    EXPECT_EQ(DaysInMonth(2000, 2), 29u);
    // A month outside the year gives 0 days, so no day number can pass as valid in it.
    EXPECT_EQ(DaysInMonth(2000, 13), 0u);
}

TEST(DateTime, FileTimeToSystemTimeKnownValues)
{
    SystemTime t;
    ASSERT_TRUE(FileTimeToSystemTime(0, t));
    ExpectSameMoment(t, MakeTime(1601, 1, 1));
    // The day of the week is worked out from the date, with 0 for Sunday, so 1601-01-01 is a
    // Monday.
    EXPECT_EQ(t.dayOfWeek, 1);

    ASSERT_TRUE(FileTimeToSystemTime(kUnixEpochFileTime, t));
    ExpectSameMoment(t, MakeTime(1970, 1, 1));
    EXPECT_EQ(t.dayOfWeek, 4);

    ASSERT_TRUE(FileTimeToSystemTime(kFt1899, t));
    ExpectSameMoment(t, MakeTime(1899, 1, 1, 2, 15, 0, 250));
    EXPECT_EQ(t.dayOfWeek, 0);

    // Sub-millisecond ticks are truncated.
    ASSERT_TRUE(FileTimeToSystemTime(kFt1899 + 9999, t));
    EXPECT_EQ(t.milliseconds, 250);

    // The largest value with a clear top bit is still converted; the next one is refused, although
    // FileTime is unsigned and could hold it.
    ASSERT_TRUE(FileTimeToSystemTime(0x7FFFFFFFFFFFFFFFULL, t));
    EXPECT_EQ(t.year, 30828);
    EXPECT_FALSE(FileTimeToSystemTime(0x8000000000000000ULL, t));
}

TEST(DateTime, SystemTimeToFileTime)
{
    FileTime ft = 0;
    ASSERT_TRUE(SystemTimeToFileTime(MakeTime(1899, 1, 1, 2, 15, 0, 250), ft));
    EXPECT_EQ(ft, kFt1899);
    ASSERT_TRUE(SystemTimeToFileTime(MakeTime(2024, 7, 1, 12), ft));
    EXPECT_EQ(ft, kFtSummer);
    ASSERT_TRUE(SystemTimeToFileTime(MakeTime(2000, 2, 29), ft));

    // A refused time must leave the output untouched, so one marker value is carried through all
    // the failing calls and checked once at the end.
    const FileTime before = 12345;
    ft = before;
    EXPECT_FALSE(SystemTimeToFileTime(MakeTime(1900, 2, 29), ft));
    // One day before the first moment that a file time can express.
    EXPECT_FALSE(SystemTimeToFileTime(MakeTime(1600, 12, 31), ft));
    EXPECT_FALSE(SystemTimeToFileTime(MakeTime(2024, 13, 1), ft));
    EXPECT_FALSE(SystemTimeToFileTime(MakeTime(2024, 1, 0), ft));
    EXPECT_FALSE(SystemTimeToFileTime(MakeTime(2024, 1, 1, 24), ft));
    EXPECT_FALSE(SystemTimeToFileTime(MakeTime(2024, 1, 1, 0, 60), ft));
    // Second 60 is refused, so leap seconds cannot be expressed.
    EXPECT_FALSE(SystemTimeToFileTime(MakeTime(2024, 1, 1, 0, 0, 60), ft));
    EXPECT_FALSE(SystemTimeToFileTime(MakeTime(2024, 1, 1, 0, 0, 0, 1000), ft));
    EXPECT_EQ(ft, before);

    // The day of the week is ignored on the way in.
    SystemTime withDay = MakeTime(2024, 7, 1, 12);
    // 6 is a Saturday, while 2024-07-01 was a Monday; the wrong day must change nothing.
    withDay.dayOfWeek = 6;
    ASSERT_TRUE(SystemTimeToFileTime(withDay, ft));
    EXPECT_EQ(ft, kFtSummer);
}

TEST(DateTime, FileTimeSystemTimeRoundTrip)
{
    // Stopping one step below the limit keeps the last value within the range that converts. The
    // step is no multiple of 10,000, so the ticks below a millisecond differ from round to round.
    for (FileTime ft = 0; ft < 0x7FFFFFFFFFFFFFFFULL - 0x0123456789ABCDEFULL; ft += 0x0123456789ABCDEFULL) {
        SystemTime t;
        ASSERT_TRUE(FileTimeToSystemTime(ft, t));
        FileTime back = 0;
        ASSERT_TRUE(SystemTimeToFileTime(t, back));
        EXPECT_EQ(back, ft - ft % 10'000); // milliseconds kept, finer ticks dropped
    }
}

TEST(DateTime, UnixTime)
{
    FileTime ft = 0;
    ASSERT_TRUE(UnixTimeToFileTime(0, ft));
    EXPECT_EQ(ft, kUnixEpochFileTime);
    ASSERT_TRUE(UnixTimeToFileTime(-1, ft));
    EXPECT_EQ(ft, kUnixEpochFileTime - 10'000'000);
    // 11644473600 seconds are the 134774 days from 1601 to 1970, so this is file time 0, and one
    // second less cannot be expressed.
    ASSERT_TRUE(UnixTimeToFileTime(-11644473600, ft));
    EXPECT_EQ(ft, 0u);
    EXPECT_FALSE(UnixTimeToFileTime(-11644473601, ft));

    EXPECT_EQ(FileTimeToUnixTime(kUnixEpochFileTime), 0);
    // One tick before the epoch belongs to second -1. Plain integer division would cut towards
    // zero and give 0.
    EXPECT_EQ(FileTimeToUnixTime(kUnixEpochFileTime - 1), -1); // rounded down
    EXPECT_EQ(FileTimeToUnixTime(kUnixEpochFileTime + 9'999'999), 0);
    EXPECT_EQ(FileTimeToUnixTime(0), -11644473600);
}

TEST(DateTime, NowAgreesWithTheClock)
{
    // std::time may read a coarse clock that lags the precise one, so the
    // bounds come from the same clock the file time is taken from.
    const auto seconds = [] {
        return std::chrono::duration_cast<std::chrono::seconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    };
    // The file time is bracketed by two readings in whole seconds, so the check holds even if a
    // second passes between the calls.
    const std::int64_t before = seconds();
    const FileTime now = GetSystemTimeAsFileTime();
    const std::int64_t after = seconds();
    EXPECT_GE(static_cast<std::int64_t>(FileTimeToUnixTime(now)), before);
    EXPECT_LE(static_cast<std::int64_t>(FileTimeToUnixTime(now)), after);

    ScopedTimeZone zone("UTC");
    SystemTime utc;
    SystemTime local;
    GetSystemTime(utc);
    GetLocalTime(local);
    // The two times are taken one after the other, so finer fields such as milliseconds may differ
    // and are not compared.
    EXPECT_EQ(utc.year, local.year);
    EXPECT_EQ(utc.hour, local.hour);
}

TEST(DateTime, LocalConversionInUtcIsIdentity)
{
    ScopedTimeZone zone("UTC");
    FileTime out = 0;
    // The odd ticks show that the conversion does not pass through milliseconds or seconds and
    // lose the remainder.
    ASSERT_TRUE(FileTimeToLocalFileTime(kFtSummer + 1234567, out));
    EXPECT_EQ(out, kFtSummer + 1234567);
    ASSERT_TRUE(LocalFileTimeToFileTime(kFt1899 + 7, out));
    EXPECT_EQ(out, kFt1899 + 7);
}

TEST(DateTime, LocalConversionBerlinSummerAndWinter)
{
    ScopedTimeZone zone("Europe/Berlin");
    FileTime local = 0;
    FileTime utc = 0;

    // The offset depends on the date converted and not on today's: two hours in July, one in
    // January. The 5 extra ticks must survive both directions.
    ASSERT_TRUE(FileTimeToLocalFileTime(kFtSummer + 5, local));
    EXPECT_EQ(local, kFtSummer + 2 * kTicksPerHour + 5); // CEST, +2
    ASSERT_TRUE(LocalFileTimeToFileTime(local, utc));
    EXPECT_EQ(utc, kFtSummer + 5);

    ASSERT_TRUE(FileTimeToLocalFileTime(kFtWinter, local));
    EXPECT_EQ(local, kFtWinter + kTicksPerHour); // CET, +1
    ASSERT_TRUE(LocalFileTimeToFileTime(local, utc));
    EXPECT_EQ(utc, kFtWinter);
}

TEST(DateTime, LocalConversionBerlinAcrossTheChanges)
{
    ScopedTimeZone zone("Europe/Berlin");
    FileTime local = 0;
    FileTime utc = 0;

    // Spring: 01:30 local is still CET, 03:30 local already CEST.
    ASSERT_TRUE(FileTimeToLocalFileTime(kFtSpring0030, local));
    SystemTime t;
    ASSERT_TRUE(FileTimeToSystemTime(local, t));
    ExpectSameMoment(t, MakeTime(2024, 3, 31, 1, 30));
    // One hour later in UTC is two hours later on the wall clock, because 02:00 to 03:00 does not
    // exist on this day.
    ASSERT_TRUE(FileTimeToLocalFileTime(kFtSpring0130, local));
    ASSERT_TRUE(FileTimeToSystemTime(local, t));
    ExpectSameMoment(t, MakeTime(2024, 3, 31, 3, 30));

    // The way back starts from wall clock times built by hand, so it does not depend on the
    // conversion checked above.
    ASSERT_TRUE(SystemTimeToFileTime(MakeTime(2024, 3, 31, 1, 30), local));
    ASSERT_TRUE(LocalFileTimeToFileTime(local, utc));
    EXPECT_EQ(utc, kFtSpring0030);
    ASSERT_TRUE(SystemTimeToFileTime(MakeTime(2024, 3, 31, 3, 30), local));
    ASSERT_TRUE(LocalFileTimeToFileTime(local, utc));
    EXPECT_EQ(utc, kFtSpring0130);

    // Autumn: 00:30 UTC is 02:30 CEST, 01:30 UTC is 02:30 CET (the repeated hour).
    ASSERT_TRUE(FileTimeToLocalFileTime(kFtAutumn0030, local));
    ASSERT_TRUE(FileTimeToSystemTime(local, t));
    ExpectSameMoment(t, MakeTime(2024, 10, 27, 2, 30));
    // Gives the same wall clock time as the call before, so the local value no longer tells which
    // of the two moments it came from.
    ASSERT_TRUE(FileTimeToLocalFileTime(kFtAutumn0130, local));
    ASSERT_TRUE(FileTimeToSystemTime(local, t));
    ExpectSameMoment(t, MakeTime(2024, 10, 27, 2, 30));
    // Either meaning of the repeated hour is an acceptable answer; an hour later is not.
    ASSERT_TRUE(LocalFileTimeToFileTime(local, utc));
    EXPECT_TRUE(utc == kFtAutumn0030 || utc == kFtAutumn0130);
    // Past the repeated hour the answer is unique again: 03:30 CET is 02:30 UTC.
    ASSERT_TRUE(SystemTimeToFileTime(MakeTime(2024, 10, 27, 3, 30), local));
    ASSERT_TRUE(LocalFileTimeToFileTime(local, utc));
    EXPECT_EQ(utc, kFtAutumn0130 + kTicksPerHour);
}

TEST(DateTime, LocalConversionBefore1900RoundTrips)
{
    ScopedTimeZone zone("Europe/Berlin");
    FileTime local = 0;
    FileTime utc = 0;
    // The moment is decades before 1970, so the zone lookup has to work for negative Unix times
    // too.
    ASSERT_TRUE(FileTimeToLocalFileTime(kFt1899, local));
    EXPECT_EQ(local, kFt1899 + kTicksPerHour); // CET was in force by 1893
    ASSERT_TRUE(LocalFileTimeToFileTime(local, utc));
    EXPECT_EQ(utc, kFt1899);
}

TEST(DateTime, LocalConversionOutsideTheRangeFails)
{
    ScopedTimeZone zone("America/New_York");
    FileTime out = 777;
    // New York is behind UTC, so the local time of file time 0 would be negative, which an
    // unsigned count cannot hold. The output keeps its 777.
    EXPECT_FALSE(FileTimeToLocalFileTime(0, out)); // before 1601 in local time
    EXPECT_EQ(out, 777u);
}

TEST(OleDate, BeforeTheOriginBothWays)
{
    SystemTime t;
    // In a negative OLE date the whole part counts days backwards, but the fraction still runs
    // forwards within the day. -363 is 1899-01-01 and 0.09375 of a day is 2 h 15 min. The fraction
    // is 3/32, exact in binary, so the checks below may compare for equality.
    OleDateTime date(-363.09375);
    ASSERT_TRUE(date.IsValid());
    ASSERT_TRUE(date.GetAsSystemTime(t));
    ExpectSameMoment(t, MakeTime(1899, 1, 1, 2, 15));
    EXPECT_EQ(t.dayOfWeek, 0);

    EXPECT_EQ(OleDateTime(MakeTime(1899, 1, 1, 2, 15)).GetDate(), -363.09375);
    EXPECT_EQ(OleDateTime(1899, 1, 1, 2, 15, 0).GetDate(), -363.09375);

    // Day -1 is 1899-12-29 and the quarter is 06:00 on that day, not six hours before its
    // midnight.
    ASSERT_TRUE(OleDateTime(-1.25).GetAsSystemTime(t));
    ExpectSameMoment(t, MakeTime(1899, 12, 29, 6));
    EXPECT_EQ(OleDateTime(MakeTime(1899, 12, 29, 6)).GetDate(), -1.25);

    // -0.5 and 0.5 are the same moment; the way back gives the positive form.
    ASSERT_TRUE(OleDateTime(-0.5).GetAsSystemTime(t));
    ExpectSameMoment(t, MakeTime(1899, 12, 30, 12));
    EXPECT_EQ(OleDateTime(MakeTime(1899, 12, 30, 12)).GetDate(), 0.5);
    // Midnight of a day before the origin is a whole negative number.
    EXPECT_EQ(OleDateTime(MakeTime(1899, 12, 29)).GetDate(), -1.0);
}

// One moment in both forms; the test converts it in each direction.
struct OleCase {
    double date;
    SystemTime time;
};

TEST(OleDate, KnownDates)
{
    // The entries cover the origin, both ends of the valid years and fractions that are not exact
    // in binary. In the last one, -2 is 1899-12-28, and the half day and one second are added to
    // that day.
    const OleCase cases[] = {
        {0.0, MakeTime(1899, 12, 30)},
        {1.0, MakeTime(1899, 12, 31)},
        {2.5, MakeTime(1900, 1, 1, 12)},
        {36526.0, MakeTime(2000, 1, 1)},
        {45658.75, MakeTime(2025, 1, 1, 18)},
        {45474.0 + 14.0 / 24.0, MakeTime(2024, 7, 1, 14)},
        {-657434.0, MakeTime(100, 1, 1)},
        {2958465.0, MakeTime(9999, 12, 31)},
        {-2.0 - 0.5 - 1.0 / 86400.0, MakeTime(1899, 12, 28, 12, 0, 1)},
    };
    for (const OleCase& c : cases) {
        SCOPED_TRACE(c.date);
        SystemTime t;
        ASSERT_TRUE(OleDateTime(c.date).GetAsSystemTime(t));
        ExpectSameMoment(t, c.time);
        // The tolerance of 1e-9 days is about 0.09 ms, finer than the millisecond a SystemTime can
        // hold.
        EXPECT_NEAR(OleDateTime(c.time).GetDate(), c.date, 1e-9);
    }
}

TEST(OleDate, MillisecondsAndRounding)
{
    SystemTime t;
    const SystemTime withMs = MakeTime(2024, 7, 1, 14, 0, 0, 123);
    const OleDateTime date(withMs);
    ASSERT_TRUE(date.GetAsSystemTime(t));
    ExpectSameMoment(t, withMs);

    // 0.4 ms short of a second rounds up to it; 0.4 ms past rounds down.
    const double second = 1.0 / 86400.0;
    // A day has 864,000,000 tenths of a millisecond, so four of these shift the time by 0.4 ms,
    // just under the point where rounding would go the other way.
    const double tenthMs = 1.0 / 864e6;
    ASSERT_TRUE(OleDateTime(36526.0 + second - 4 * tenthMs).GetAsSystemTime(t));
    ExpectSameMoment(t, MakeTime(2000, 1, 1, 0, 0, 1));
    ASSERT_TRUE(OleDateTime(36526.0 + second + 4 * tenthMs).GetAsSystemTime(t));
    ExpectSameMoment(t, MakeTime(2000, 1, 1, 0, 0, 1));
    // Just short of midnight on a day before the origin rounds into the next day.
    ASSERT_TRUE(OleDateTime(-1.0 - (1.0 - tenthMs)).GetAsSystemTime(t));
    ExpectSameMoment(t, MakeTime(1899, 12, 30));
    ASSERT_TRUE(OleDateTime(-2.0 - (1.0 - tenthMs)).GetAsSystemTime(t));
    ExpectSameMoment(t, MakeTime(1899, 12, 29));
}

TEST(OleDate, Validity)
{
    // The fraction counts forwards even here, so -657434.99 is still late on 0100-01-01, while
    // -657435 is the day before it.
    EXPECT_TRUE(OleDateTime(-657434.99).IsValid());
    EXPECT_FALSE(OleDateTime(-657435.0).IsValid());
    EXPECT_TRUE(OleDateTime(2958465.99).IsValid());
    EXPECT_FALSE(OleDateTime(2958466.0).IsValid());
    // NaN compares false with both limits, so a check that looks only for values outside them
    // would let it pass.
    EXPECT_FALSE(OleDateTime(std::nan("")).IsValid());
    EXPECT_FALSE(OleDateTime(std::numeric_limits<double>::infinity()).IsValid());

    // Year 99 is one short of the first valid year, 100, and is not taken as 1999.
    EXPECT_FALSE(OleDateTime(99, 12, 31, 0, 0, 0).IsValid());
    EXPECT_FALSE(OleDateTime(10000, 1, 1, 0, 0, 0).IsValid());
    EXPECT_FALSE(OleDateTime(2023, 2, 29, 0, 0, 0).IsValid());
    EXPECT_FALSE(OleDateTime(2024, 1, 1, -1, 0, 0).IsValid());
    EXPECT_TRUE(OleDateTime(2024, 2, 29, 23, 59, 59).IsValid());

    // Rounding past 9999-12-31 23:59:59.999 leaves the valid years.
    SystemTime t;
    // The number itself is below the upper limit, but 0.1 ms before midnight rounds up into year
    // 10000, so the conversion must check again after rounding.
    EXPECT_FALSE(OleDateTime(2958466.0 - 1.0 / 864e6).GetAsSystemTime(t));

    OleDateTime null;
    null.SetStatus(DateTimeStatus::null);
    EXPECT_FALSE(null.GetAsSystemTime(t));
}

TEST(OleDate, MillisecondLine)
{
    std::int64_t ms = 0;
    // 1899-12-29 06:00 is 18 hours before the origin, hence the negative count. Unlike the OLE
    // number, the milliseconds run evenly through the origin, so they can be added and subtracted
    // directly.
    ASSERT_TRUE(OleDateToMilliseconds(-1.25, ms));
    EXPECT_EQ(ms, -18 * 3600 * 1000);
    EXPECT_EQ(MillisecondsToOleDate(ms), -1.25);
    ASSERT_TRUE(OleDateToMilliseconds(-363.09375, ms));
    EXPECT_EQ(MillisecondsToOleDate(ms), -363.09375);
    // 3,000,000 lies beyond the last valid day, 2958465.
    EXPECT_FALSE(OleDateToMilliseconds(3e6, ms));
}

TEST(OleDate, Arithmetic)
{
    // One day after 1899-12-29 06:00 is 1899-12-30 06:00, or 0.25. Adding the raw numbers would
    // give -0.25, which means the same day and time only because its whole part is 0.
    EXPECT_EQ((OleDateTime(-1.25) + OleDateTimeSpan(1.0)).GetDate(), 0.25);
    // 06:00 on day 0 less twelve hours is 18:00 on day -1, written -1.75, where plain subtraction
    // would give -0.25.
    EXPECT_EQ((OleDateTime(0.25) - OleDateTimeSpan(0.5)).GetDate(), -1.75);
    EXPECT_EQ((OleDateTime(0.25) - OleDateTime(-1.25)).GetTotalDays(), 1.0);
    EXPECT_EQ((OleDateTime(36526.5) + OleDateTimeSpan(0, 12, 0, 0)).GetDate(), 36527.0);

    OleDateTimeSpan invalid(1.0);
    invalid.SetStatus(DateTimeStatus::invalid);
    // An invalid operand makes the result invalid although its number, 1.0, would be usable.
    EXPECT_FALSE((OleDateTime(1.0) + invalid).IsValid());
    EXPECT_FALSE((OleDateTime(1.0) - invalid).IsValid());
    // 1e7 is outside the valid dates, so their difference is an invalid span and not just a large
    // number.
    EXPECT_EQ((OleDateTime(1e7) - OleDateTime(1.0)).GetStatus(), DateTimeStatus::invalid);
}

TEST(OleDate, Format)
{
    ScopedTimeZone zone("UTC");
    EXPECT_EQ(OleDateTime(-363.09375).Format("%Y/%m/%d/%H:%M:%S %A"), "1899/01/01/02:15:00 Sunday");
    EXPECT_EQ(OleDateTime(45658.75).Format("%Y-%m-%d %H:%M"), "2025-01-01 18:00");
    EXPECT_EQ(OleDateTime(45658.75).Format(""), "");

    // A null date formats as an empty text, while an invalid one below gives a visible message.
    OleDateTime null;
    null.SetStatus(DateTimeStatus::null);
    EXPECT_EQ(null.Format("%Y"), "");
    EXPECT_EQ(OleDateTime(1e9).Format("%Y"), "Invalid DateTime");
}

struct DateFormatCase {
    // Becomes the test name, so it must be unique and made of letters, digits or underscores.
    const char* m_Name;
    const char* m_Format;
    const char* m_Text;
};

void PrintTo(const DateFormatCase& c, std::ostream* out)
{
    *out << c.m_Format;
}

class OleDateFormatTest : public ::testing::TestWithParam<DateFormatCase> {};

// Saturday 2026-03-07 07:05:09, local time.
OleDateTime FormatSample()
{
    // Month, day, hour, minute and second all have one digit, so each case shows whether leading
    // zeros are written or dropped.
    return OleDateTime(2026, 3, 7, 7, 5, 9);
}

TEST_P(OleDateFormatTest, GivesTheIntendedText)
{
    // Fixes the zone, since %Z prints its name and the expected texts contain UTC.
    ScopedTimeZone zone("UTC");
    EXPECT_EQ(FormatSample().Format(GetParam().m_Format), GetParam().m_Text);
}

// With # a number loses its leading zeros: day 066 of the year (31 + 28 + 7) becomes 66. Names are
// unchanged by it, and %#x and %#c switch to the long date. %c and %x use month/day/year with a
// two-digit year. A lone % at the end is printed as it stands.
INSTANTIATE_TEST_SUITE_P(
    ProgramFormats, OleDateFormatTest,
    ::testing::Values(
        DateFormatCase{"DumpTime", "%Y/%m/%d/%H:%M:%S", "2026/03/07/07:05:09"},
        DateFormatCase{"EventTime", "%a %d %b %H:%M", "Sat 07 Mar 07:05"},
        DateFormatCase{"ConversationTime", "%b %d, %H:%M:%S", "Mar 07, 07:05:09"},
        DateFormatCase{"ReportDate", "%b-%d-%Y", "Mar-07-2026"},
        DateFormatCase{"PrintedHeading", "%B %d %Y, %H:%M ", "March 07 2026, 07:05 "},
        DateFormatCase{"CompactStamp", " %d%B%Y %H%M", " 07March2026 0705"},
        DateFormatCase{"TraceTime", "%d-%b - %H:%M", "07-Mar - 07:05"},
        DateFormatCase{"WeeklySchedule", "%a @ %H:%M", "Sat @ 07:05"},
        DateFormatCase{"MonthlySchedule", "Day %d  @ %H:%M", "Day 07  @ 07:05"},
        DateFormatCase{"AnnualSchedule", "%d %b @ %H:%M", "07 Mar @ 07:05"},
        DateFormatCase{"DailyLogName", "_%Y_%m_%d.txt", "_2026_03_07.txt"},
        DateFormatCase{"HashDropsLeadingZerosOfTheTime", "%#Hh %#Mm %#Ss", "7h 5m 9s"},
        DateFormatCase{"HashDropsLeadingZerosOfTheDate", "%#d/%#m/%#y %#j %#Y %#I %#w", "7/3/26 66 2026 7 6"},
        DateFormatCase{"HashLeavesNamesAsTheyAre", "%#a %#A %#b %#B %#p %#Z %#%", "Sat Saturday Mar March AM UTC %"},
        DateFormatCase{"HashAsksForTheLongDate", "%#x", "Saturday, March 07, 2026"},
        DateFormatCase{"HashAsksForTheLongDateAndTime", "%#c", "Saturday, March 07, 2026 07:05:09"},
        DateFormatCase{"ShortDateAndTime", "%c|%x|%X", "03/07/26 07:05:09|03/07/26|07:05:09"},
        DateFormatCase{"PercentSignsAndALoneTrailingPercent", "100%% %H%", "100% 07%"}),
    [](const ::testing::TestParamInfo<DateFormatCase>& info) { return std::string(info.param.m_Name); });

// A locale with German day and month names, made by localedef in a
// scratch folder (LOCPATH), so that the test does not depend on the
// locales the machine has installed.
TEST(OleDate, FormatWritesEnglishNamesWhateverTheUsersLocale)
{
    TempFolder folder;
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before localedef reads it.
    std::ofstream(folder.Path("de.src")) << "LC_CTYPE\ncopy \"POSIX\"\nEND LC_CTYPE\n"
                                            "LC_TIME\ncopy \"de_DE\"\nEND LC_TIME\n";
    const RunResult made =
        RunProgram({"localedef", "-c", "-i", folder.Path("de.src").string(), "-f", "ISO-8859-1",
                    folder.Path("xx_DE").string()},
                   folder.Path());
    // With -c localedef writes its output in spite of warnings, so the file decides and the exit
    // status is only reported.
    if (!std::filesystem::exists(folder.Path("xx_DE") / "LC_TIME"))
        GTEST_SKIP() << "localedef cannot make a German locale here (status " << made.m_Status << ")";
    ScopedTimeZone zone("UTC");
    // Must be set before setlocale is called, which looks for xx_DE in this folder.
    const ScopedEnvironment path("LOCPATH", folder.Path().string());
    // Copied into a string because a later setlocale call may overwrite the text it returned.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    ASSERT_NE(std::setlocale(LC_ALL, "xx_DE"), nullptr);
    char german[32] = {};
    const std::tm saturday = [] {
        std::tm tm{};
        tm.tm_wday = 6;
        return tm;
    }();
    // Asks the C library directly, as proof that German names would appear if Format relied on the
    // locale. %a needs the day of the week alone, so the rest of the tm stays zero.
    std::strftime(german, sizeof german, "%a", &saturday);

    const std::string text = FormatSample().Format("%a %d %b %H:%M");
    const std::string longDate = FormatSample().Format("%#x");
    // Restored before the checks, so the locale does not leak into later tests whatever their
    // outcome.
    std::setlocale(LC_ALL, previous.c_str());
    EXPECT_STREQ(german, "Sa"); // the user's locale was in force
    EXPECT_EQ(text, "Sat 07 Mar 07:05");
    EXPECT_EQ(longDate, "Saturday, March 07, 2026");
}

TEST(OleDate, FormatForLocale)
{
    ScopedTimeZone zone("UTC");
    EXPECT_EQ(OleDateTime(45658.75).Format(0, "C"), "01/01/25 18:00:00");
    // A whole number has no time of day, so the date stands alone. Day 0 with a fraction, in the
    // next line, is taken as a bare time.
    EXPECT_EQ(OleDateTime(45658.0).Format(0, "C"), "01/01/25");
    EXPECT_EQ(OleDateTime(0.75).Format(0, "C"), "18:00:00");
    // The flags force one part even though the value has both.
    EXPECT_EQ(OleDateTime(45658.75).Format(kVarDateValueOnly, "C"), "01/01/25");
    EXPECT_EQ(OleDateTime(45658.75).Format(kVarTimeValueOnly, "C"), "18:00:00");
    // A locale that cannot be loaded falls back to the process locale ("C" in tests).
    EXPECT_EQ(OleDateTime(45658.75).Format(0, "xx_NOWHERE.bogus"), "01/01/25 18:00:00");
}

TEST(OleDateSpan, Format)
{
    // The arguments are days, hours, minutes and seconds, so this is a little over one and a half
    // days.
    const OleDateTimeSpan span(1, 12, 0, 30);
    EXPECT_EQ(span.Format("%D %H:%M:%S"), "1 12:00:30");
    // The minus sign applies to the whole span and is written once, before the days. This differs
    // from a negative OLE date, whose fraction counts forwards.
    EXPECT_EQ(OleDateTimeSpan(-span.GetTotalDays()).Format("%D %H:%M:%S"), "-1 12:00:30");
    // 59 seconds have no exact value as a fraction of a day, so the seconds must be rounded and
    // not cut off to 58.
    EXPECT_EQ(OleDateTimeSpan(0, 0, 0, 59).Format("100%% %S%"), "100% 59%");
    // An unknown code is copied to the output with its percent sign, and formatting goes on behind
    // it.
    EXPECT_EQ(OleDateTimeSpan(2.0).Format("%Q%D"), "%Q2");
    EXPECT_DOUBLE_EQ(OleDateTimeSpan(0, 1, 0, 0).GetTotalSeconds(), 3600.0);

    OleDateTimeSpan null;
    null.SetStatus(DateTimeStatus::null);
    EXPECT_EQ(null.Format("%D"), "");
    EXPECT_EQ(OleDateTimeSpan(std::nan("")).Format("%D"), "Invalid DateTimeSpan");
}

TEST(FormatSystemTime, PercentCodes)
{
    ScopedTimeZone zone("UTC");
    SystemTime t = MakeTime(1601, 1, 1, 7, 8, 9);
    // 5 would be a Friday; the expected text has Mon, the true day of 1601-01-01.
    t.dayOfWeek = 5; // ignored: recomputed from the date
    EXPECT_EQ(FormatSystemTime(t, "%Y %m %d %H %M %S %a %j"), "1601 01 01 07 08 09 Mon 001");
    EXPECT_EQ(FormatSystemTime(MakeTime(2024, 12, 31), "%j"), "366");
    EXPECT_EQ(FormatSystemTime(t, ""), "");
    // An impossible date gives an empty text, the same result as an empty format.
    EXPECT_EQ(FormatSystemTime(MakeTime(2024, 13, 1), "%Y"), "");
    // A long result grows the buffer.
    const std::string longFormat(300, 'x');
    EXPECT_EQ(FormatSystemTime(t, longFormat + "%Y"), longFormat + "1601");
}

TEST(FormatSystemTime, ZoneOfTheWallClockTime)
{
    ScopedTimeZone zone("Europe/Berlin");
    // The time is taken as local wall clock time and is not shifted; the zone name follows from
    // the date, summer or winter.
    EXPECT_EQ(FormatSystemTime(MakeTime(2024, 7, 1, 14), "%H:%M %Z"), "14:00 CEST");
    EXPECT_EQ(FormatSystemTime(MakeTime(2024, 1, 15, 13), "%H:%M %Z"), "13:00 CET");
}
