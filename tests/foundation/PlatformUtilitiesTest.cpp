// Platform class and the small helpers.
#include "foundation/PlatformUtilities.h"

#include <gtest/gtest.h>

#include "foundation/RunFlags.h"

TEST(PlatformUtilities, HexDigitValue)
{
    struct Case {
        char c;
        int value;
    };
    // The rejected characters sit right beside the accepted ranges: '/' and ':' around the decimal
    // digits, '@' and 'G' around the capitals, '`' and 'g' around the small letters. 0xB0 is '0'
    // with the high bit set, so masking to seven bits would wrongly give 0.
    const Case cases[] = {{'0', 0}, {'9', 9}, {'a', 10}, {'f', 15}, {'A', 10}, {'F', 15},
                          {'g', -1}, {'G', -1}, {'/', -1}, {':', -1}, {'@', -1}, {'`', -1},
                          {' ', -1}, {'\0', -1}, {static_cast<char>(0xB0), -1}};
    for (const Case& c : cases)
        EXPECT_EQ(HexDigitValue(c.c), c.value) << static_cast<int>(c.c);
}

TEST(PlatformUtilities, SwapBytes32AndBoolText)
{
    EXPECT_EQ(SwapBytes32(0x01020304u), 0x04030201u);
    EXPECT_EQ(SwapBytes32(0xFF000080u), 0x800000FFu);
    EXPECT_EQ(SwapBytes32(SwapBytes32(0xDEADBEEFu)), 0xDEADBEEFu);
    EXPECT_STREQ(GetBoolText(1), "true");
    EXPECT_STREQ(GetBoolText(0), "false");
    EXPECT_STREQ(GetBoolText(0x100), "false"); // only the low byte counts
    EXPECT_STREQ(GetBoolText(0x1FF), "true");
}

TEST(PlatformUtilities, PlatformClassIsTheNewestAndCached)
{
    // Storing 0 marks the class as not yet known, so the next GetPlatformClass has to work it out
    // and leave 5 in g_RunFlags.
    g_RunFlags.m_PlatformClass.store(0);
    EXPECT_EQ(GetPlatformClass(), PlatformWindowsNT5);
    EXPECT_EQ(g_RunFlags.m_PlatformClass.load(), 5u);
    EXPECT_TRUE(IsWindowsNT5());
    EXPECT_FALSE(IsWindows95());
    EXPECT_FALSE(IsWindows98());
    EXPECT_FALSE(IsWindowsNT4());

    // A class already known is taken from the cache.
    g_RunFlags.m_PlatformClass.store(PlatformWindows98);
    EXPECT_TRUE(IsWindows98());
    EXPECT_FALSE(IsWindowsNT5());
    // The flag is global to the test program; left at Windows 98 it would mislead whatever reads
    // it next.
    g_RunFlags.m_PlatformClass.store(0);
}
