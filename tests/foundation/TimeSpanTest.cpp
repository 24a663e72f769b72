// TimeSpan and the unit conversions shared with Timestamp.
#include "foundation/TimeSpan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <set>

namespace {

// Raw counts are ticks of 100 ns, so 10,000,000 make a second; the larger constants multiply up
// from there, to 864,000,000,000 for a day. Expected values come from these and not from
// GetTimeUnitLength, which is itself under test.
constexpr std::int64_t kSecond = 10'000'000;
constexpr std::int64_t kMinute = 60 * kSecond;
constexpr std::int64_t kHour = 60 * kMinute;
constexpr std::int64_t kDay = 24 * kHour;

// Builds a span from ticks without scaling, so a case can state its input independently of the
// unit conversion it checks.
TimeSpan Raw(std::int64_t count)
{
    return TimeSpan(count, TimeUnitRaw);
}

} // namespace

TEST(TimeUnit, Names)
{
    // The index is the unit's number, so this table also fixes the numbering 0 to 7; a unit
    // inserted in the middle would shift the names after it.
    const char* expected[] = {"<units>", "microseconds", "milliseconds", "seconds",
                              "minutes", "hours",        "days",         "weeks"};
    for (unsigned unit = 0; unit < 8; ++unit)
        EXPECT_STREQ(GetTimeUnitName(unit), expected[unit]);
    EXPECT_STREQ(GetTimeUnitName(8), "<unit invalid>");
    EXPECT_STREQ(GetTimeUnitName(0xFFFFFFFF), "<unit invalid>");

    EXPECT_STREQ(GetTimeConversionName(ConversionUnset), "ConversionUnset");
    EXPECT_STREQ(GetTimeConversionName(ConversionDATE), "ConversionDATE");
    EXPECT_STREQ(GetTimeConversionName(ConversionCTime), "ConversionCTime");
    EXPECT_STREQ(GetTimeConversionName(ConversionImplicit), "ConversionImplicit");
    // There are four conversion kinds, so 4 is the first value out of range. It gives the same
    // fallback text as an unknown unit.
    EXPECT_STREQ(GetTimeConversionName(4), "<unit invalid>");
}

TEST(TimeUnit, Lengths)
{
    // The last two entries are for the unknown units 8 and 9. Their length of 1 is what makes an
    // unknown unit act as raw ticks wherever a count is scaled.
    const std::int64_t expected[] = {1, 10, 10'000, kSecond, kMinute, kHour, kDay, 7 * kDay, 1, 1};
    for (unsigned unit = 0; unit < 10; ++unit)
        EXPECT_EQ(GetTimeUnitLength(unit), expected[unit]) << unit;
}

// The unit is a plain unsigned so that the table can hold values outside the enumeration, such as
// 8 and 0xFFFFFFFF.
struct ReadCase {
    std::int64_t count;
    unsigned unit;
    std::int64_t expected;
};

TEST(TimeSpanUnits, ReadTruncatesTowardZero)
{
    // Fractions are dropped toward zero: -15,000,000 ticks are -1.5 s and read as -1, where
    // rounding down would give -2. In the same way 20 days are 2.86 weeks and read as 2. For the
    // largest count, 2^63 / 10 is 922,337,203,685,477,580.8, and the nearest double, on a grid of
    // 128 at that size, is the expected 922,337,203,685,477,632.
    const ReadCase cases[] = {
        {-15'000'000, TimeUnitSeconds, -1},
        {15'000'000, TimeUnitSeconds, 1},
        {19'999'999, TimeUnitSeconds, 1},
        {-19'999'999, TimeUnitSeconds, -1},
        {kSecond, TimeUnitSeconds, 1},
        {-kSecond, TimeUnitSeconds, -1},
        {9, TimeUnitMicroseconds, 0},
        {123'456, TimeUnitMicroseconds, 12'345},
        {123'456, TimeUnitMilliseconds, 12},
        {kMinute * 59 + kSecond * 59, TimeUnitMinutes, 59},
        {kHour * 3 - 1, TimeUnitHours, 2},
        {kDay * 20, TimeUnitWeeks, 2},
        {kDay * 20, TimeUnitDays, 20},
        {-kDay * 20, TimeUnitWeeks, -2},
        {12'345, TimeUnitRaw, 12'345},
        {12'345, 8, 12'345},
        {-12'345, 0xFFFFFFFF, -12'345},
        // The product is a double: beyond 2^53 it keeps 53 significant bits.
        {std::numeric_limits<std::int64_t>::max(), TimeUnitMicroseconds, 922'337'203'685'477'632},
        {std::numeric_limits<std::int64_t>::min(), TimeUnitSeconds, -922'337'203'685},
    };
    for (const ReadCase& c : cases) {
        // The cases share the same assertion lines, so the trace is what tells which one failed.
        SCOPED_TRACE(testing::Message() << c.count << " in unit " << c.unit);
        EXPECT_EQ(Raw(c.count).GetInUnits(c.unit), c.expected);
        std::int64_t out = 0;
        // Get through a pointer has to agree with GetInUnits for each case, out-of-range units
        // included.
        Raw(c.count).Get(&out, c.unit);
        EXPECT_EQ(out, c.expected);
    }
}

TEST(TimeSpanUnits, WholeUnitsReadExactly)
{
    // Reading goes through a double, where a product just below a whole number would truncate to n
    // - 1. The loop runs n through 1, 4, 13, 40 and so on up to 797,161; even that many weeks,
    // about 4.8e18 ticks, still fits in 64 signed bits.
    for (unsigned unit = 1; unit <= 7; ++unit) {
        for (std::int64_t n = 1; n < 1'000'000; n = n * 3 + 1) {
            EXPECT_EQ(TimeSpan(n, unit).GetInUnits(unit), n) << n << " in unit " << unit;
            EXPECT_EQ(TimeSpan(-n, unit).GetInUnits(unit), -n) << -n << " in unit " << unit;
        }
    }
}

TEST(TimeSpanUnits, ReadIntoEachType)
{
    // Twenty days divide evenly into each unit read below except weeks. The int therefore gets 2
    // from 20 / 7, while the double at the end keeps the fraction.
    const TimeSpan twentyDays = Raw(20 * kDay);
    int i = 0;
    twentyDays.Get(&i, TimeUnitWeeks);
    EXPECT_EQ(i, 2);
    unsigned u = 0;
    twentyDays.Get(&u, TimeUnitDays);
    EXPECT_EQ(u, 20u);
    long l = 0;
    twentyDays.Get(&l, TimeUnitHours);
    EXPECT_EQ(l, 480);
    unsigned long ul = 0;
    twentyDays.Get(&ul, TimeUnitMinutes);
    EXPECT_EQ(ul, 28'800u);
    long long ll = 0;
    twentyDays.Get(&ll, TimeUnitSeconds);
    EXPECT_EQ(ll, 1'728'000);
    unsigned long long ull = 0;
    twentyDays.Get(&ull, TimeUnitMilliseconds);
    EXPECT_EQ(ull, 1'728'000'000u);
    double d = 0;
    twentyDays.Get(&d, TimeUnitWeeks);
    EXPECT_DOUBLE_EQ(d, 20.0 / 7.0);

    // A 32-bit destination receives the low 32 bits of the 64-bit result.
    const TimeSpan big = Raw(0x1'0000'0005LL);
    // The count is 4,294,967,301; losing the upper half, 4,294,967,296, leaves 5.
    big.Get(&i, TimeUnitRaw);
    EXPECT_EQ(i, 5);
    Raw(-1).Get(&u, TimeUnitRaw);
    EXPECT_EQ(u, 0xFFFFFFFFu);
    // A negative span read as unsigned 64-bit keeps its two's complement bits.
    Raw(-kSecond).Get(&ull, TimeUnitSeconds);
    EXPECT_EQ(ull, 0xFFFFFFFFFFFFFFFFULL);
}

TEST(TimeSpanUnits, ReadAsDouble)
{
    EXPECT_DOUBLE_EQ(Raw(15'000'000).GetInUnitsAsDouble(TimeUnitSeconds), 1.5);
    EXPECT_DOUBLE_EQ(Raw(-15'000'000).GetInUnitsAsDouble(TimeUnitSeconds), -1.5);
    EXPECT_DOUBLE_EQ(Raw(kDay * 3 / 2).GetInUnitsAsDouble(TimeUnitDays), 1.5);
    // Raw and unknown units scale by 1, so an exact comparison is in order here.
    EXPECT_EQ(Raw(12'345).GetInUnitsAsDouble(TimeUnitRaw), 12'345.0);
    EXPECT_EQ(Raw(12'345).GetInUnitsAsDouble(9), 12'345.0);
    EXPECT_EQ(Raw(5).GetInUnitsAsDouble(TimeUnitMicroseconds), 0.5);
}

TEST(TimeSpanUnits, SetFromIntegers)
{
    TimeSpan span;
    span.Set(-2, TimeUnitHours);
    EXPECT_EQ(span.GetRaw(), -72'000'000'000);
    // Unsigned sources are zero-extended, not sign-extended (the product then wraps).
    span.Set(0xFFFFFFFFu, TimeUnitHours);
    // The true product, about 1.5e20, is past 2^64. The expected value is computed in unsigned
    // arithmetic, where wrapping is defined, and then cast; it leaves 7,044,870,030,323,587,072
    // after eight full turns of 2^64.
    EXPECT_EQ(span.GetRaw(), static_cast<std::int64_t>(0xFFFFFFFFULL * 36'000'000'000ULL));
    EXPECT_EQ(span.GetRaw(), 7'044'870'030'323'587'072);
    // Minus one hour is what sign extension would give, since 0xFFFFFFFF would then be read as -1.
    EXPECT_NE(span.GetRaw(), -36'000'000'000);
    // The same 32 bits give 4,294,967,295 from an unsigned source and -1 from the signed one that
    // follows, so the source type decides the result.
    span.Set(0xFFFFFFFFu, TimeUnitRaw);
    EXPECT_EQ(span.GetRaw(), 0xFFFFFFFFLL);
    span.Set(-1, TimeUnitRaw);
    EXPECT_EQ(span.GetRaw(), -1);

    span.Set(5, 8); // unknown unit: raw
    EXPECT_EQ(span.GetRaw(), 5);
    span.Set(3L, TimeUnitSeconds);
    EXPECT_EQ(span.GetRaw(), 3 * kSecond);
    span.Set(3UL, TimeUnitMilliseconds);
    EXPECT_EQ(span.GetRaw(), 30'000);
    span.Set(3LL, TimeUnitWeeks);
    EXPECT_EQ(span.GetRaw(), 21 * kDay);
    // This value has no positive signed counterpart; its bits are kept and read as -1.
    span.Set(0xFFFFFFFFFFFFFFFFULL, TimeUnitRaw);
    EXPECT_EQ(span.GetRaw(), -1);
    EXPECT_EQ(TimeSpan(-3, TimeUnitMinutes).GetRaw(), -3 * kMinute);
}

TEST(TimeSpanUnits, SetFromDouble)
{
    TimeSpan span;
    span.Set(1.5, TimeUnitSeconds);
    EXPECT_EQ(span.GetRaw(), 15'000'000);
    // The product is -19,999,999.9 ticks. Rounding to the nearest, or down, would give
    // -20,000,000.
    span.Set(-1.99999999, TimeUnitSeconds);
    EXPECT_EQ(span.GetRaw(), -19'999'999); // truncated toward zero
    span.Set(2.9, TimeUnitRaw);
    EXPECT_EQ(span.GetRaw(), 2);
    span.Set(2.9, 8);
    EXPECT_EQ(span.GetRaw(), 2);
    span.Set(0.5, TimeUnitDays);
    EXPECT_EQ(span.GetRaw(), kDay / 2);
    span.Set(1.0, TimeUnitWeeks);
    EXPECT_EQ(span.GetRaw(), 7 * kDay);
    // Casting a double that is NaN or out of range to an integer is undefined in C++, so these
    // results have to be fixed explicitly: NaN becomes 0 and huge values stop at the nearest
    // limit. Integer sources wrap instead.
    span.Set(std::nan(""), TimeUnitSeconds);
    EXPECT_EQ(span.GetRaw(), 0);
    span.Set(1e300, TimeUnitSeconds);
    EXPECT_EQ(span.GetRaw(), std::numeric_limits<std::int64_t>::max());
    span.Set(-1e300, TimeUnitSeconds);
    EXPECT_EQ(span.GetRaw(), std::numeric_limits<std::int64_t>::min());
}

TEST(TimeSpanUnits, AddAndSubtractInUnits)
{
    TimeSpan span(1, TimeUnitMinutes);
    span.Add(30, TimeUnitSeconds);
    EXPECT_EQ(span.GetRaw(), 90 * kSecond);
    // 1.5 minutes are 900,000,000 ticks, exactly the 90 seconds held, so nothing is left over from
    // mixing integer and double amounts.
    span.Subtract(1.5, TimeUnitMinutes);
    EXPECT_EQ(span.GetRaw(), 0);
    span.Subtract(1u, TimeUnitMilliseconds);
    EXPECT_EQ(span.GetRaw(), -10'000);
    // Unit 8 is unknown, so the 2 counts as raw ticks: -10,000 + 2 = -9,998.
    span.Add(2LL, 8);
    EXPECT_EQ(span.GetRaw(), -9'998);

    // Works on a copy, as g_MaxSpan is shared by the other tests.
    TimeSpan max = g_MaxSpan;
    max.Add(1, TimeUnitRaw); // wraps
    EXPECT_EQ(max.GetRaw(), std::numeric_limits<std::int64_t>::min());
}

TEST(TimeSpan, CompareUsesTheReversedSign)
{
    const TimeSpan three(3, TimeUnitSeconds);
    const TimeSpan five(5, TimeUnitSeconds);
    // The result is 1 when the argument is the larger one, the opposite of strcmp. Code that
    // expects the usual sign would sort backwards with it.
    EXPECT_EQ(three.Compare(five), 1);
    EXPECT_EQ(five.Compare(three), -1);
    EXPECT_EQ(three.Compare(TimeSpan(3, TimeUnitSeconds)), 0);
    EXPECT_EQ(Raw(-1).Compare(g_ZeroSpan), 1);
    EXPECT_EQ(g_MaxSpan.Compare(g_ZeroSpan), -1);
}

TEST(TimeSpan, ExactOrderingForContainers)
{
    // The operators follow the usual direction, unlike Compare, and tell single ticks apart.
    EXPECT_TRUE(Raw(1) < Raw(2));
    EXPECT_TRUE(Raw(-2) < Raw(-1));
    EXPECT_TRUE(Raw(7) == Raw(7));
    EXPECT_TRUE(Raw(7) != Raw(8));
    // Four values go in and the repeated 1 is dropped, so three remain, smallest first.
    const std::set<TimeSpan> spans = {Raw(3), Raw(1), Raw(2), Raw(1)};
    ASSERT_EQ(spans.size(), 3u);
    EXPECT_EQ(spans.begin()->GetRaw(), 1);
}

TEST(TimeSpan, Constants)
{
    EXPECT_EQ(g_ZeroSpan.GetRaw(), 0);
    // A span is signed, so its maximum is 2^63 - 1. The all-ones pattern of g_MaxTime would be -1
    // as a span.
    EXPECT_EQ(g_MaxSpan.GetRaw(), 0x7FFFFFFFFFFFFFFF);
    EXPECT_EQ(TimeSpan().GetRaw(), 0);
}

TEST(TimeSpan, AssignAddSubtract)
{
    TimeSpan span;
    span.Assign(Raw(10));
    span.Add(Raw(5));
    EXPECT_EQ(span.GetRaw(), 15);
    span.Subtract(Raw(20));
    EXPECT_EQ(span.GetRaw(), -5);
    span.AddRaw(6);
    span.SubtractRaw(2);
    EXPECT_EQ(span.GetRaw(), -1);
    // The file-time form is the same 64 bits seen as unsigned, so a span of -1 shows as all ones.
    EXPECT_EQ(span.GetFileTime(), 0xFFFFFFFFFFFFFFFFULL);
    span.SetFileTime(0x8000000000000000ULL);
    EXPECT_EQ(span.GetRaw(), std::numeric_limits<std::int64_t>::min());
    // From the minimum, adding 1 and taking away 2 ends one step below it, which wraps round to
    // the maximum.
    span.AddFileTime(1);
    span.SubtractFileTime(2);
    EXPECT_EQ(span.GetRaw(), std::numeric_limits<std::int64_t>::max());
}

TEST(TimeSpan, OleSpanForm)
{
    TimeSpan span(1, TimeUnitDays);
    EXPECT_EQ(span.GetOleSpan().GetTotalDays(), 1.0);
    // 1/86400 of a day has no exact binary form, so the product may fall slightly beside
    // 10,000,000 ticks. Truncation could then lose a tick.
    span.SetOleSpan(platform::OleDateTimeSpan(1.0 / 86400.0));
    EXPECT_EQ(span.GetRaw(), kSecond); // rounded to the nearest 100 ns, not truncated
    span.AddOleSpan(platform::OleDateTimeSpan(0.5));
    EXPECT_EQ(span.GetRaw(), kSecond + kDay / 2);
    span.SubtractOleSpan(platform::OleDateTimeSpan(1.0));
    EXPECT_EQ(span.GetRaw(), kSecond - kDay / 2);
    span.SetOleSpan(platform::OleDateTimeSpan(-1.0 / 86400.0));
    EXPECT_EQ(span.GetRaw(), -kSecond);
}

TEST(TimeSpan, CTimeSpanForm)
{
    TimeSpan span;
    span.SetCTimeSpan(90);
    EXPECT_EQ(span.GetRaw(), 90 * kSecond);
    span.AddCTimeSpan(10);
    span.SubtractCTimeSpan(40);
    EXPECT_EQ(span.GetCTimeSpan(), 60);
    // -1.5 s reads as -1, cut toward zero like the other units.
    EXPECT_EQ(Raw(-15'000'000).GetCTimeSpan(), -1);
}

TEST(TimeSpan, SystemTimeForm)
{
    platform::SystemTime t;
    // The span is taken as an offset from the file-time origin, 1601-01-01 00:00, so 26 hours
    // become 02:00 on January 2. A negative span would lie before that origin and is refused.
    ASSERT_TRUE(TimeSpan(26, TimeUnitHours).GetSystemTime(t));
    EXPECT_EQ(t.year, 1601);
    EXPECT_EQ(t.month, 1);
    EXPECT_EQ(t.day, 2);
    EXPECT_EQ(t.hour, 2);
    EXPECT_FALSE(Raw(-1).GetSystemTime(t));

    TimeSpan span;
    // Clears the fields left by the read above; its hour of 2 would otherwise be added to the two
    // days expected.
    t = platform::SystemTime{};
    t.year = 1601;
    t.month = 1;
    t.day = 3; // two days after the file-time origin
    ASSERT_TRUE(span.SetSystemTime(t));
    EXPECT_EQ(span.GetRaw(), 2 * kDay);
    // The date counts as a length from the origin here too, so adding January 3 adds another two
    // days.
    ASSERT_TRUE(span.AddSystemTime(t));
    EXPECT_EQ(span.GetRaw(), 4 * kDay);
    ASSERT_TRUE(span.SubtractSystemTime(t));
    EXPECT_EQ(span.GetRaw(), 2 * kDay);

    // A month of 13 cannot be converted; both calls report this and leave the span at two days.
    t.month = 13;
    EXPECT_FALSE(span.SetSystemTime(t));
    EXPECT_FALSE(span.AddSystemTime(t));
    EXPECT_EQ(span.GetRaw(), 2 * kDay);
}

TEST(TimeSpan, Format)
{
    TimeSpan span(1, TimeUnitDays);
    span.Add(2, TimeUnitHours);
    span.Add(3, TimeUnitMinutes);
    span.Add(4, TimeUnitSeconds);
    // Each code gives the rest after the larger units: the 26 hours show as one day and 02, not as
    // 26. Days are not padded; the other fields take two digits.
    EXPECT_EQ(span.Format("%D:%H:%M:%S"), "1:02:03:04");
    EXPECT_EQ(g_ZeroSpan.Format("%D days %H:%M"), "0 days 00:00");
    EXPECT_EQ(span.Format(0xFFFFFFFFu), ""); // no such string
}

TEST(TimeSpan, FormatWithHashDropsLeadingZeros)
{
    TimeSpan span(1, TimeUnitDays);
    span.Add(2, TimeUnitHours);
    span.Add(3, TimeUnitMinutes);
    span.Add(40, TimeUnitSeconds);
    // The period format of the monitor dumps.
    EXPECT_EQ(span.Format("%#Hh %#Mm %#Ss"), "2h 3m 40s");
    EXPECT_EQ(g_ZeroSpan.Format("%#Hh %#Mm %#Ss"), "0h 0m 0s");
    // 86,399 seconds are one short of a full day, so each field is at its largest and there is no
    // zero to drop.
    EXPECT_EQ(TimeSpan(23 * 3600 + 59 * 60 + 59, TimeUnitSeconds).Format("%#H:%#M:%#S"), "23:59:59");
    EXPECT_EQ(span.Format("%#D/%D"), "1/1");
    // "#" before any other character is not a code and stays as written.
    EXPECT_EQ(span.Format("%#Q %#"), "%#Q %#");
}

TEST(TimeSpan, FreeHelpers)
{
    EXPECT_EQ(SubtractTimeSpans(Raw(10), Raw(15)).GetRaw(), -5);
    EXPECT_EQ(MultiplyTimeSpan(TimeSpan(1, TimeUnitMinutes), 5).GetRaw(), 5 * kMinute);
    EXPECT_EQ(MultiplyTimeSpan(Raw(-3), 4).GetRaw(), -12);
    // The factor is zero-extended: the result is 12,884,901,885, not the -3 that a factor read as
    // -1 would give.
    EXPECT_EQ(MultiplyTimeSpan(Raw(3), 0xFFFFFFFFu).GetRaw(), 3LL * 0xFFFFFFFFLL);

    // -3.5 is cut toward zero to -3, whichever operand carries the sign.
    EXPECT_EQ(DivideTimeSpan(Raw(-7), 2).GetRaw(), -3);
    EXPECT_EQ(DivideTimeSpan(Raw(7), -2).GetRaw(), -3);
    EXPECT_EQ(DivideTimeSpan(Raw(-7), 2u).GetRaw(), -3); // signed division by an unsigned count
    // The count is 4,294,967,295 and not -1, so the quotient is 0 rather than -7.
    EXPECT_EQ(DivideTimeSpan(Raw(7), 0xFFFFFFFFu).GetRaw(), 0);
    // Division by zero leaves the span as it was.
    EXPECT_EQ(DivideTimeSpan(Raw(7), 0).GetRaw(), 7);
    EXPECT_EQ(DivideTimeSpan(Raw(7), 0u).GetRaw(), 7);
    // The quotient that does not fit wraps instead of trapping.
    EXPECT_EQ(DivideTimeSpan(Raw(std::numeric_limits<std::int64_t>::min()), -1).GetRaw(),
              std::numeric_limits<std::int64_t>::min());
    // Handling the one quotient that does not fit must not disturb ordinary division by -1, which
    // still negates.
    EXPECT_EQ(DivideTimeSpan(Raw(5), -1).GetRaw(), -5);
}
