// CBandwidth: the speed table, the speed texts and reading them back.
#include "foundation/CBandwidth.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

struct TableEntry {
    int index;
    std::uint32_t speed;
    const char* text;
    std::uint32_t readBack;
};

// Every entry of the table with its text and what that text reads back as.
constexpr TableEntry kTable[] = {
    {0, 0, "", 0},
    {1, 9'600, "9.600 KB", 9'600},
    {2, 14'400, "14.400 KB", 14'400},
    {3, 28'800, "28.800 KB", 28'800},
    {4, 33'000, "33.0 KB", 33'000},
    {5, 56'000, "56.0 KB", 56'000},
    {6, 128'000, "128.0 KB", 128'000},
    {7, 256'000, "256.0 KB", 256'000},
    {8, 384'000, "384.0 KB", 384'000},
    {9, 512'000, "512.0 KB", 512'000},
    {10, 768'000, "768.0 KB", 768'000},
    {11, 1'000'000, "1.0 MB", 1'000'000},
    {12, 1'500'000, "1.5 MB", 1'500'000},
    {13, 1'544'000, "1.5 MB", 1'500'000}, // one decimal: T1 reads back as 1.5 Mbit/s
    {14, 3'000'000, "3.0 MB", 3'000'000},
    {15, 4'500'000, "4.5 MB", 4'500'000},
    {16, 6'000'000, "6.0 MB", 6'000'000},
    {17, 10'000'000, "10.0 MB", 10'000'000},
    {18, 12'000'000, "12.0 MB", 12'000'000},
    {19, 20'000'000, "20.0 MB", 20'000'000},
    {20, 37'000'000, "37.0 MB", 37'000'000},
    {21, 45'000'000, "45.0 MB", 45'000'000},
    {22, 50'000'000, "50.0 MB", 50'000'000},
    {23, 100'000'000, "100.0 MB", 100'000'000},
    {24, 148'000'000, "148.0 MB", 148'000'000},
    {25, 1'000'000'000, "1.0 GB", 1'000'000'000},
    {26, 2'500'000'000u, "2.5 GB", 2'500'000'000u},
};

} // namespace

TEST(CBandwidth, EveryTableEntryFormatsAndReadsBack)
{
    static_assert(sizeof kTable / sizeof kTable[0] == CBandwidth::kSpeedCount);
    for (const TableEntry& entry : kTable) {
        SCOPED_TRACE(entry.index);
        EXPECT_EQ(CBandwidth::SpeedAt(entry.index), entry.speed);
        EXPECT_EQ(CBandwidth::IndexOf(entry.speed), entry.index);
        EXPECT_EQ(CBandwidth::FormatSpeed(entry.speed), entry.text);
        EXPECT_EQ(CBandwidth::ParseSpeed(entry.text), entry.readBack);
    }
}

TEST(CBandwidth, OutsideTheTable)
{
    EXPECT_EQ(CBandwidth::SpeedAt(-1), CBandwidth::kNoSpeed);
    EXPECT_EQ(CBandwidth::SpeedAt(27), CBandwidth::kNoSpeed);
    EXPECT_EQ(CBandwidth::SpeedAt(-2147483647 - 1), CBandwidth::kNoSpeed);
    EXPECT_EQ(CBandwidth::kNoSpeed, 0xFFFFFFFFu);
    EXPECT_EQ(CBandwidth::IndexOf(40'000'000), -1);
    EXPECT_EQ(CBandwidth::IndexOf(1'544'001), -1);
    EXPECT_EQ(CBandwidth::IndexOf(0xFFFFFFFFu), -1);
}

struct FormatCase {
    std::uint32_t speed;
    const char* text;
};

TEST(CBandwidth, FormatSpeedBoundaries)
{
    const FormatCase cases[] = {
        {1, "1 "},
        {300, "300 "},
        {999, "999 "},
        {1'000, "1.0 KB"},
        {1'001, "1.001 KB"},
        {9'050, "9.050 KB"}, // not "9.50 KB", which would read back as 9,500
        {9'005, "9.005 KB"},
        {999'999, "999.999 KB"},
        {1'099'999, "1.0 MB"},
        {999'999'999, "999.9 MB"},
        {1'000'000'000, "1.0 GB"},
        {1'999'999'999, "1.9 GB"},
        {0xFFFFFFFFu, "4.2 GB"}, // above the signed 32-bit range, still a speed
    };
    for (const FormatCase& c : cases)
        EXPECT_EQ(CBandwidth::FormatSpeed(c.speed), c.text) << c.speed;
}

TEST(CBandwidth, KilobitTextsReadBackExactly)
{
    for (std::uint32_t speed = 1'000; speed < 1'000'000; speed += 7)
        ASSERT_EQ(CBandwidth::ParseSpeed(CBandwidth::FormatSpeed(speed)), speed) << CBandwidth::FormatSpeed(speed);
}

struct ParseCase {
    const char* text;
    std::uint32_t speed;
};

TEST(CBandwidth, ParseSpeedTexts)
{
    const ParseCase cases[] = {
        {"1.5 mb", 1'500'000},
        {"2.5 GB (SONET)", 2'500'000'000u},
        {"9600", 9'600},
        {"300 ", 300},
        {"9.6 KB (Dial Up Modem)", 9'600},
        {"1.544 MB (DS1/T1)", 1'544'000},
        {"33.3 KB", 33'300},
        {"  56 kb", 56'000},
        {"1 GB ", 1'000'000'000},
        {".5 MB", 500'000},
        {"1.9999 KB", 1'999},      // truncated, not rounded
        {"0.0000001 GB", 100},     // exact decimal, no binary rounding
        {"0.29 KB", 290},
        {"1.00000000000000000000000000000000000000000000000001 KB", 1'000},
        {"9600 bit/s", 9'600},
        {"9.6", 9},                // without a unit only the whole number counts
        {"00000000000000000000000000000009600", 9'600},
        {"4.294967295 GB", 0xFFFFFFFFu},
        {"4294967295", 0xFFFFFFFFu},
        {"1e400 GB", 1'000'000'000}, // an exponent is not part of the number
    };
    for (const ParseCase& c : cases)
        EXPECT_EQ(CBandwidth::ParseSpeed(c.text), c.speed) << '"' << c.text << '"';
}

TEST(CBandwidth, ParseSpeedRefusesBadTexts)
{
    const char* texts[] = {
        "",
        "abc",
        "GB",
        " MB",
        ". KB",
        "KB 5",
        "-5 MB",
        "+5 MB",
        "-9600",
        "Use network settings",
        // Beyond 32 bits: refused, never wrapped around to a small speed.
        "5 GB",                   // 5,000,000,000 wraps to 705,032,704
        "4.294967296 GB",
        "4294967296",             // wraps to 0 anyway; its neighbour below does not
        "4294967297",             // wraps to 1
        "18446744073709551617",   // 2^64 + 1 wraps a 64-bit reader to 1
        "99999999999999999999999999999999999999999999 KB",
    };
    for (const char* text : texts)
        EXPECT_EQ(CBandwidth::ParseSpeed(text), 0u) << '"' << text << '"';
}

TEST(CBandwidth, UnitsAreLookedForInOrderGigaMegaKilo)
{
    // The first unit found in the order GB, MB, KB decides, wherever it stands.
    EXPECT_EQ(CBandwidth::ParseSpeed("2 MB (KB)"), 2'000'000u);
    EXPECT_EQ(CBandwidth::ParseSpeed("2 KB (GB)"), 2'000'000'000u); // "2 KB (" before "GB" reads as 2
}
