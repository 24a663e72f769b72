// The cleaning of names learnt from the network, byte for byte.
#include "foundation/CleanNetworkName.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A text of `count` copies of `piece`.
std::string Repeat(const std::string& piece, std::size_t count)
{
    // Counts copies, not bytes: 300 copies of a two-byte character make a text of 600 bytes.
    std::string text;
    for (std::size_t i = 0; i < count; ++i)
        text += piece;
    return text;
}

// The name becomes part of the test's name, so it must be unique and hold only letters, digits and
// underscores.
struct CleanCase {
    const char* name;
    std::string text;
    std::string expected;
};

class CleanNetworkNameTest : public ::testing::TestWithParam<CleanCase> {};

TEST_P(CleanNetworkNameTest, LeavesOnlyPrintableWellFormedText)
{
    EXPECT_EQ(CleanNetworkName(GetParam().text), GetParam().expected);
}

// Written as bytes, so the tests do not depend on the encoding in which this source is read.
const std::string kEAcute = "\xC3\xA9";              // é, two bytes
const std::string kEuro = "\xE2\x82\xAC";            // €, three bytes
const std::string kGrinning = "\xF0\x9F\x98\x80";    // outside the basic plane, four bytes

// A hex escape takes in every hex digit after it, so literals such as "\x7f" "b" are split to keep
// the b a letter of its own. The text with a zero byte gives its length of 14, because it would
// otherwise end at that byte. In that case only the escape character goes, and the printable
// "[31m" after it stays. The length cases use kMaxNetworkNameLength, so they follow a change of
// the limit, but the one with 300 two-byte characters needs a limit below 300 to show a cut.
INSTANTIATE_TEST_SUITE_P(
    Names, CleanNetworkNameTest,
    ::testing::Values(
        CleanCase{"AnOrdinaryHostNameIsKept", "files.example.lan", "files.example.lan"},
        CleanCase{"EmptyStaysEmpty", "", ""},
        CleanCase{"SpacesAndMarkupAreKeptAsText", "lab pc <b>x</b> & co", "lab pc <b>x</b> & co"},
        CleanCase{"NonAsciiLettersAreKept", "z" + kEAcute + "rich-" + kEuro + "-" + kGrinning,
                  "z" + kEAcute + "rich-" + kEuro + "-" + kGrinning},
        CleanCase{"CZeroControlsAreDropped", std::string("a\x01\tb\r\nc\x1b[31m\0d", 14), "abc[31md"},
        CleanCase{"DeleteIsDropped", "a\x7f" "b", "ab"},
        CleanCase{"COneControlsAreDropped", "a\xC2\x80" "b\xC2\x85" "c\xC2\x9F" "d", "abcd"},
        CleanCase{"TheFirstCharacterAfterTheCOneControlsIsKept", "\xC2\xA0" "a", "\xC2\xA0" "a"},
        CleanCase{"LineAndParagraphSeparatorsAreDropped", "a\xE2\x80\xA8" "b\xE2\x80\xA9" "c", "abc"},
        CleanCase{"BidiOverridesAndMarksAreDropped",
                  "evil\xE2\x80\xAE" "gpj.exe\xE2\x80\xAC\xE2\x80\x8E\xE2\x80\x8F\xE2\x81\xA6" "x",
                  "evilgpj.exex"},
        CleanCase{"ZeroWidthCharactersAndTheByteOrderMarkAreDropped",
                  "\xEF\xBB\xBF" "a\xE2\x80\x8B" "b\xE2\x81\xA0" "c\xC2\xAD" "d", "abcd"},
        CleanCase{"TagCharactersAreDropped", "a\xF3\xA0\x80\x81\xF3\xA0\x81\xBF" "b", "ab"},
        CleanCase{"AStrayContinuationByteIsDropped", "a\x80" "b\xBF" "c", "abc"},
        CleanCase{"ALeadByteWithoutItsContinuationIsDroppedAndTheNextCharacterKept", "a\xE2\x82" "b", "ab"},
        CleanCase{"ASequenceCutAtTheEndIsDropped", "ab\xF0\x9F\x98", "ab"},
        CleanCase{"OverlongFormsAreDropped", "a\xC0\xAF" "b\xE0\x80\xAF" "c\xC1\xBF" "d", "abcd"},
        CleanCase{"SurrogatesAreDropped", "a\xED\xA0\x80" "b\xED\xBF\xBF" "c", "abc"},
        CleanCase{"CodePointsBeyondUnicodeAreDropped", "a\xF4\x90\x80\x80" "b\xF5\x80\x80\x80" "c\xFF" "d", "abcd"},
        CleanCase{"TheLastCodePointsOfEachLengthAreKept", "\xDF\xBF\xEF\xBF\xBD\xF4\x8F\xBF\xBF",
                  "\xDF\xBF\xEF\xBF\xBD\xF4\x8F\xBF\xBF"},
        CleanCase{"ANameOfTheMostCharactersIsKeptWhole", std::string(kMaxNetworkNameLength, 'a'),
                  std::string(kMaxNetworkNameLength, 'a')},
        CleanCase{"ALongerNameIsCutToTheMostCharacters", std::string(kMaxNetworkNameLength + 40, 'a'),
                  std::string(kMaxNetworkNameLength, 'a')},
        CleanCase{"TheCutCountsCharactersNotBytes", Repeat(kEAcute, 300), Repeat(kEAcute, kMaxNetworkNameLength)},
        CleanCase{"TheCutNeverSplitsAFourByteCharacter",
                  std::string(kMaxNetworkNameLength - 1, 'a') + kGrinning + "b",
                  std::string(kMaxNetworkNameLength - 1, 'a') + kGrinning},
        CleanCase{"DroppedCharactersDoNotCountTowardsTheCut",
                  Repeat("\x01", 300) + std::string(kMaxNetworkNameLength, 'a') + "b",
                  std::string(kMaxNetworkNameLength, 'a')}),
    [](const ::testing::TestParamInfo<CleanCase>& info) { return std::string(info.param.name); });

TEST(CleanNetworkName, IsStableWhenAppliedAgain)
{
    // The first pass has all its work to do here: a direction override, a stray continuation byte
    // and more characters than the limit. The second pass must find nothing to drop or cut, so a
    // name that is cleaned twice on its way stays the same.
    const std::string once = CleanNetworkName("a\xE2\x80\xAE\x80" + Repeat(kEuro, 400));
    EXPECT_EQ(CleanNetworkName(once), once);
}

} // namespace
