// Member dumps: styles, separators, indentation, headers, bad pointers, values.
#include "foundation/MemberDump.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "foundation/TimeRange.h"
#include "foundation/Timestamp.h"
#include "tests/support/ScopedTimeZone.h"

namespace {

// File times count steps of 100 nanoseconds, so an hour is 3600 times 10,000,000 of them, the
// value of kHour.
constexpr std::uint64_t kMay1 = 133590315000000000ULL; // 2024-05-01 10:05:00 UTC
constexpr std::uint64_t kHour = 36'000'000'000ULL;
constexpr const char* kMay1Text = "2024/05/01/10:05:00";

// A polymorphic dumpable class with a short value, and an unrelated class of
// the same hierarchy.
struct Shape {
    // The virtual destructor makes the hierarchy polymorphic, which lets the type of the object
    // behind a Shape pointer be checked at run time.
    virtual ~Shape() = default;
};

struct Counter : Shape, MemberDump<Counter> {
    int m_Count = 42;
    bool m_Open = true;
    static const MemberDumpTable<Counter> s_MemberTable;
};

// Each row holds the member name for the named style, the column heading, the column width, a
// format and the function that prints the value. A null format leaves the formatter to its default
// text.
constexpr MemberDumpRow<Counter> kCounterRows[] = {
    {"m_Count", "Count", 8, "%d", [](const Counter& c, const char* f, std::uint32_t, int) { return FormatValue(c.m_Count, f); }},
    {"m_Open", "Open", 6, nullptr, [](const Counter& c, const char* f, std::uint32_t, int) { return FormatValue(c.m_Open, f); }},
};

struct Circle : Shape {};

class MemberDumpTest : public ::testing::Test {
protected:
    // The expected texts are the UTC reading of kMay1. As a member, the zone is set before the
    // test body runs and lasts until after it.
    ScopedTimeZone m_Zone{"UTC"};
    Timestamp m_Time = Timestamp::FromFileTime(kMay1);
};

} // namespace

// The three names are those picked by styles 1 and 3 and by the remaining ones. The definition can
// stand outside the unnamed namespace because the surrounding namespace encloses it.
const MemberDumpTable<Counter> Counter::s_MemberTable{{"CCounter", "Counter::", "Counter"}, kCounterRows};

TEST_F(MemberDumpTest, BareTimestampFillsItsColumn)
{
    EXPECT_EQ(m_Time.FormatMembers(DumpStyleBare | DumpSeparatorPad, 0), kMay1Text);
    // The last argument asks for a separator after the last column too. The time already fills its
    // 19 places, so it gets a single blank to keep it apart from what follows, while the heading
    // "Time" is filled up with 15 blanks to 19.
    EXPECT_EQ(m_Time.FormatMembers(DumpStyleBare | DumpSeparatorPad, 0, true), std::string(kMay1Text) + " ");
    EXPECT_EQ(m_Time.FormatDump(DumpStyleBare | DumpSeparatorPad, 0), kMay1Text);
    EXPECT_EQ(m_Time.FormatMemberHeader(DumpSeparatorPad, 0, true), std::string("Time") + std::string(15, ' '));
}

TEST_F(MemberDumpTest, NamedStyleWithAndWithoutIndentation)
{
    // The named style opens with a line break and a class line. At level 1 with DumpIndent, each
    // line after that break is moved in by four blanks.
    EXPECT_EQ(m_Time.FormatMembers(DumpStyleNamed, 0), std::string("\n[class Timestamp members]\nm_Time=<") + kMay1Text + ">");
    EXPECT_EQ(m_Time.FormatMembers(DumpStyleNamed | DumpIndent, 1),
              std::string("\n    [class Timestamp members]\n    m_Time=<") + kMay1Text + ">");
    // One indentation bit alone does not indent.
    EXPECT_EQ(m_Time.FormatMembers(DumpStyleNamedAlternate | 0x10, 2),
              std::string("\n[class Timestamp members]\nm_Time=<") + kMay1Text + ">");
    EXPECT_EQ(m_Time.FormatDump(DumpStyleBareWithClass, 0), std::string("Timestamp\n") + kMay1Text + "\n");
}

TEST_F(MemberDumpTest, AddressLineWhenBothIndentBitsAreSet)
{
    const std::string dump = m_Time.FormatDumpWithAddress(DumpStyleBare | DumpIndent, 1);
    // What %p prints depends on the C library, so the pattern lets the 0x be absent. The exact
    // address is checked separately below with the same conversion.
    EXPECT_TRUE(std::regex_match(dump, std::regex("\n    \\[addr \\$(0x)?[0-9a-f]+\\]    2024/05/01/10:05:00\n")))
        << dump;
    char address[32];
    std::snprintf(address, sizeof address, "$%p]", static_cast<const void*>(&m_Time));
    EXPECT_NE(dump.find(address), std::string::npos);
}

TEST_F(MemberDumpTest, TimeRangeHeadingAndValuesFormColumns)
{
    const TimeRange range(Timestamp::FromFileTime(kMay1), Timestamp::FromFileTime(kMay1 + kHour));
    // The first heading takes 12 places, five letters and seven blanks. The times are 19
    // characters long and are parted by a single blank.
    EXPECT_EQ(range.FormatMemberHeader(DumpSeparatorPad, 0), "start       end");
    EXPECT_EQ(range.FormatMembers(DumpStyleBare | DumpSeparatorPad, 0), "2024/05/01/10:05:00 2024/05/01/11:05:00");
    EXPECT_EQ(range.FormatMemberHeader(DumpSeparatorComma, 0, true), "start,end,");
    EXPECT_EQ(range.FormatMembers(DumpStyleBare | DumpSeparatorBlank, 0, true),
              "2024/05/01/10:05:00 2024/05/01/11:05:00 ");
    EXPECT_EQ(range.FormatMembers(DumpStyleNamed, 0),
              "\n[class TimeRange members]\nm_RangeStart=<2024/05/01/10:05:00>\nm_RangeEnd=<2024/05/01/11:05:00>");
    // Unset ends print their special text.
    EXPECT_EQ(g_EmptyTimeRange.FormatMembers(DumpStyleBare | DumpSeparatorComma, 0), "<<NULL_TIME>>,<<NULL_TIME>>");
}

TEST_F(MemberDumpTest, ShortValuesArePaddedToTheRowWidth)
{
    const Counter counter;
    // "42" is filled up to 8 places and "true" to 6, the widths given in the rows, and the
    // headings use the same widths.
    EXPECT_EQ(counter.FormatMembers(DumpStyleBare | DumpSeparatorPad, 0, true), "42      true  ");
    EXPECT_EQ(counter.FormatMemberHeader(DumpSeparatorPad, 0, true), "Count   Open  ");
    // Only the value counts towards the width, not the name or the brackets: "42" has two
    // characters, so six blanks follow the closing bracket.
    EXPECT_EQ(counter.FormatMembers(DumpStyleNamed | DumpSeparatorPad, 0), "\n[class Counter members]\nm_Count=<42>      m_Open=<true>");
}

TEST_F(MemberDumpTest, ClassNameChosenByStyle)
{
    const Counter counter;
    EXPECT_EQ(counter.FormatClassName(1), "CCounter");
    EXPECT_EQ(counter.FormatClassName(3), "Counter::");
    EXPECT_EQ(counter.FormatClassName(0), "Counter");
    EXPECT_EQ(counter.FormatClassName(2), "Counter");
}

TEST_F(MemberDumpTest, NullAndForeignObjects)
{
    const Timestamp* none = nullptr;
    EXPECT_EQ(FormatMembersOf<Timestamp>(none, DumpStyleBare, 0), "NULL");
    // A full dump puts the class name above the "NULL", while the members alone give just the
    // word.
    EXPECT_EQ(FormatDumpOf<Timestamp>(none, DumpStyleNamed, 0), "Timestamp\nNULL\n");

    const Circle circle;
    const Shape* shape = &circle;
    // The object is a Circle, so reading Counter members from it would be undefined. The call
    // prints the address marked as invalid instead, and further down the same Shape pointer works
    // once it refers to a Counter.
    const std::string invalid = FormatMembersOf<Counter>(shape, DumpStyleNamed, 0);
    EXPECT_EQ(invalid, FormatBadObjectPointer(&circle));
    EXPECT_TRUE(std::regex_match(invalid, std::regex("\\$(0x)?[0-9a-f]+\\(invalid\\)"))) << invalid;

    const Counter counter;
    shape = &counter;
    EXPECT_EQ(FormatMembersOf<Counter>(shape, DumpStyleBare | DumpSeparatorBlank, 0), "42 true");
    EXPECT_EQ(FormatBadObjectPointer(nullptr), "NULL");
}

TEST_F(MemberDumpTest, ValueFormatters)
{
    EXPECT_EQ(FormatValue('A'), "A");
    // An unsigned char prints as a number, while a plain char above prints as a letter.
    EXPECT_EQ(FormatValue(static_cast<unsigned char>(200)), "200");
    EXPECT_EQ(FormatValue(static_cast<short>(-5)), "-5");
    EXPECT_EQ(FormatValue(0xFFFFFFFFu, "0x%08X"), "0xFFFFFFFF");
    EXPECT_EQ(FormatValue(static_cast<std::int64_t>(-1) << 40), "-1099511627776");
    // The largest 64-bit value would come out as -1 if it passed through a signed type.
    EXPECT_EQ(FormatValue(18446744073709551615ULL), "18446744073709551615");
    EXPECT_EQ(FormatValue(2.5), "2.5");
    EXPECT_EQ(FormatValue(false), "false");
    EXPECT_EQ(FormatValue(true, "[%s]"), "[true]");
    // A null text gives an empty string, unlike a null object, which gives "NULL".
    EXPECT_EQ(FormatValue(static_cast<const char*>(nullptr)), "");
    EXPECT_EQ(FormatValue(std::string("eth0"), "<%s>"), "<eth0>");
    char pointer[32];
    int object = 0;
    std::snprintf(pointer, sizeof pointer, "$%p", static_cast<const void*>(&object));
    EXPECT_EQ(FormatValue(static_cast<const void*>(&object)), pointer);
    EXPECT_EQ(FormatValue(g_NullTime), "<<NULL_TIME>>");
    EXPECT_EQ(FormatValue(g_MaxTime), "<<MAX_TIME>>");
    EXPECT_EQ(FormatValue(Timestamp::FromFileTime(kMay1), "%H:%M"), "10:05");
    EXPECT_EQ(FormatFileTimeValue(kMay1), kMay1Text);
    // 1714557900 seconds from 1970 is the same moment as kMay1, so both formatters must give the
    // same text.
    EXPECT_EQ(FormatCTimeValue(1714557900), kMay1Text);
    // 90061 seconds are 86400 + 3600 + 60 + 1: one day, one hour, one minute and one second.
    EXPECT_EQ(FormatCTimeSpanValue(90061), "1 01:01:01");

    std::string text = "x";
    AppendRepeated(text, 3, "ab");
    // A negative count adds nothing.
    AppendRepeated(text, -2, "zz");
    EXPECT_EQ(text, "xababab");
}
