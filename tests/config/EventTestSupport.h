// Event records for the tests: every field set away from its default, so
// that a field lost by a copy or by the store shows as a difference.
#pragma once

#include <cstdint>
#include <string>

#include "config/CCfgEvent.h"

namespace event_test {

// Texts a store must keep byte for byte: quotes, separators, SQL and
// non-ASCII characters.
inline const std::string kAwkwardTexts[] = {
    "O'Brien's \"core\" switch",
    "a,b;c",
    "site/rack/port",
    "Zürich – café 東京 ✓",
    "'); DROP TABLE CFGDEVICEEVENT; --",
    "%s %d ?1 :name @x",
    "line one\nline two\ttab",
};

// Sets every event field from `seed` (1 to 6); no value is a default.
inline void FillEvent(CCfgEvent& e, int seed)
{
    const std::string tag = std::to_string(seed);
    const std::size_t count = sizeof kAwkwardTexts / sizeof kAwkwardTexts[0];
    e.SetKind(seed < 4 ? seed : 1000 + seed);
    e.SetPrimaryGroup("Ops " + kAwkwardTexts[static_cast<std::size_t>(seed) % count]);
    e.SetPrimaryLevel("Critical " + tag);
    e.SetSecondaryGroup(kAwkwardTexts[static_cast<std::size_t>(seed + 1) % count]);
    e.SetSecondaryLevel("Info/" + tag);
    // 1899-01-01 02:15 plus seed minutes: an interval before 1899-12-30,
    // where the fraction still counts the time of day forward.
    e.SetSampleTime(platform::OleDateTime(1899, 1, 1, 2, 15 + seed, 0));
    e.SetMeasure(1);
    e.SetFrequency(platform::OleDateTime(1901, 1, 2 + seed, 7, 30, 0));
    e.SetThreshold(seed == 2 ? -2147483647 - 1 : 75 + seed);
    e.SetCount(9999 - seed);
    e.SetFilterOption(seed + 10);
    e.SetDirection(seed % 2);
    e.SetStatusUpdate(seed == 2 ? 0 : 3);
    e.SetSpareValue15(seed == 3 ? 2147483647 : 15 + seed);
    e.SetCompareTime(platform::OleDateTime(1915, 1, 1, 8, seed, 0));
    e.SetUtilizationBasis(1);
    e.SetSpareValue18(-18 - seed);
    e.SetBaselineMode(1);
    e.SetBaselineTime(platform::OleDateTime(1900, 1, 1, 23, 59, 59 - seed));
    e.SetMessageText(kAwkwardTexts[static_cast<std::size_t>(seed + 2) % count] + " #" + tag);
    e.SetResetWhenNormal(true);
    for (int word = 0; word < CCfgEvent::kFilterWordCount; ++word)
        e.SetFilterMask(word, (0x80000001u << (word % 2)) ^ static_cast<std::uint32_t>(seed * 0x01010101 + word));
    e.SetNew(false);
}

} // namespace event_test
