/*
 * Checks that the string table is sorted without duplicates, and that an unknown id gives a null
 * pointer from one lookup and an empty string from the other.
 */
#include "resources/StringTable.h"

#include <gtest/gtest.h>

TEST(StringTable, IsSortedWithoutDuplicates)
{
    EXPECT_TRUE(StringTableIsSorted());
}

TEST(StringTable, FindsKnownAndMissesUnknown)
{
    EXPECT_STREQ(FindResourceString(335), "Fatal Error %d - %s");
    EXPECT_EQ(LoadResourceString(317), "%02x:%02x:%02x:%02x:%02x:%02x");
    EXPECT_EQ(FindResourceString(0), nullptr);
    EXPECT_EQ(FindResourceString(336), nullptr);
    EXPECT_EQ(LoadResourceString(999999), "");
}
