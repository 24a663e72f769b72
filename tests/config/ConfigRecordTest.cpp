// The settings and network records: version check, schedule
// repair, partial copy, names, adapter address form, report bits, adapter
// matching.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/CCfgNet.h"
#include "config/CCfgWardline.h"
#include "resources/StringTable.h"

namespace {

using platform::DateTimeStatus;
using platform::OleDateTime;

// The accepted string is matched whole and by case: a trailing space, a lower-case prefix or a
// capital final letter is enough to be refused, and so is an empty version.
TEST(CCfgWardlineTest, VersionCheckIsExact)
{
    const struct {
        const char* version;
        bool accepted;
    } cases[] = {
        {"DBV2.0a", true}, {"DBV2.0a ", false}, {"dbv2.0a", false}, {"DBV2.0A", false}, {"???", false}, {"", false},
    };
    for (const auto& c : cases) {
        CCfgWardline s;
        s.SetDBVersion(c.version);
        // Seeding the text with a known word shows both outcomes: an accepted version must leave
        // the caller's string untouched, a refused one must replace it with string resource 625.
        std::string error = "before";
        EXPECT_EQ(s.CheckDBVersion(error), c.accepted) << c.version;
        EXPECT_EQ(error, c.accepted ? "before" : LoadResourceString(625)) << c.version;
    }
}

TEST(CCfgWardlineTest, InvalidResetScheduleReadsAsEveryMidnightAndStaysSo)
{
    CCfgWardline s;
    OleDateTime invalid(2000, 1, 1, 0, 0, 0);
    invalid.SetStatus(DateTimeStatus::invalid);
    s.SetResetTotalsTime(invalid);
    const OleDateTime read = s.GetResetTotalsTime();
    EXPECT_EQ(read.GetStatus(), DateTimeStatus::valid);
    // OLE dates count days from 30 December 1899, so -363 is 1 January 1899, and the missing
    // fraction means midnight.
    EXPECT_DOUBLE_EQ(read.GetDate(), -363.0);
    // Checked after the read, so the stored schedule must hold the replacement too, not just the
    // value handed back.
    EXPECT_DOUBLE_EQ(s.GetResetTotalsTimeStored().GetDate(), -363.0);

    OleDateTime null;
    null.SetStatus(DateTimeStatus::null);
    // Null is a separate state from invalid and must come back as null; the record still holds the
    // repaired date here, so the setter has to overwrite it.
    s.SetResetTotalsTime(null);
    EXPECT_EQ(s.GetResetTotalsTime().GetStatus(), DateTimeStatus::null);
}

TEST(CCfgNetTest, CopyTakesTheStoredFieldsButNotNameCaptureOrReports)
{
    CCfgNet source;
    source.SetName("LAN");
    source.SetDescription("office");
    source.SetAdapterAddress("00:a0:24:5b:1c:0f");
    source.SetAdapterIndex(2);
    source.SetAdapterName("eth0");
    // Capture, the report bit and the new mark are set opposite to what the copy is expected to
    // hold, so a field carried over by mistake fails a check below.
    source.SetCaptureEnabled(true);
    source.SetColumn4Flag(true);
    source.SetColumn5Date(OleDateTime(2001, 2, 3, 4, 5, 6));
    source.SetColumn6Flag(true);
    source.SetColumn7Text("seven");
    source.SetColumn12Flag(true);
    source.SetReportMember(3, true);
    source.SetNew(false);

    const CCfgNet copy(source);
    EXPECT_EQ(copy.GetName(), "");
    EXPECT_EQ(copy.GetDescription(), "office");
    EXPECT_EQ(copy.GetAdapterAddress(), "00:a0:24:5b:1c:0f");
    EXPECT_EQ(copy.GetAdapterIndex(), 2);
    EXPECT_EQ(copy.GetAdapterName(), "");
    EXPECT_FALSE(copy.IsCaptureEnabled());
    EXPECT_TRUE(copy.IsColumn4Flag());
    EXPECT_DOUBLE_EQ(copy.GetColumn5Date().GetDate(), source.GetColumn5Date().GetDate());
    EXPECT_TRUE(copy.IsColumn6Flag());
    EXPECT_EQ(copy.GetColumn7Text(), "seven");
    EXPECT_TRUE(copy.IsColumn12Flag());
    EXPECT_FALSE(copy.IsReportMember(3));
    EXPECT_TRUE(copy.IsNew());

    CCfgNet all;
    // CopyAll, unlike the copy constructor, must give a record that compares equal to its source.
    all.CopyAll(source);
    EXPECT_TRUE(all == source);
}

TEST(CCfgNetTest, NameSlashesBecomeDashes)
{
    CCfgNet n;
    n.SetName("a/b/c/d");
    EXPECT_EQ(n.GetName(), "a-b-c-d");
}

// Case and separators are normalised, and twelve bare hex digits gain colons, while empty or
// unrecognisable text is kept as given.
TEST(CCfgNetTest, AdapterAddressIsKeptInLowerCaseColonForm)
{
    const struct {
        const char* given;
        const char* kept;
    } cases[] = {
        {"00:a0:24:5b:1c:0f", "00:a0:24:5b:1c:0f"},
        {"00:A0:24:5B:1C:0F", "00:a0:24:5b:1c:0f"},
        {"00-A0-24-5B-1C-0F", "00:a0:24:5b:1c:0f"},
        {"00A0245B1C0F", "00:a0:24:5b:1c:0f"},
        {"", ""},
        {"not an address", "not an address"},
    };
    for (const auto& c : cases) {
        CCfgNet n;
        n.SetAdapterAddress(c.given);
        EXPECT_EQ(n.GetAdapterAddress(), c.kept) << c.given;
    }
}

// Ids count from 1, 32 to a word: id n sits in word (n - 1) / 32 at bit (n - 1) % 32. Id 65 gives
// 64 / 32 = word 2, bit 0; id 128 gives word 3, bit 31.
TEST(CCfgNetTest, ReportMembershipBits)
{
    const struct {
        int id;
        int word;
        std::uint32_t bits;
    } cases[] = {
        {1, 0, 0x1}, {33, 1, 0x1}, {2, 0, 0x2}, {5, 0, 0x10}, {32, 0, 0x80000000u},
        {64, 1, 0x80000000u}, {65, 2, 0x1}, {128, 3, 0x80000000u},
    };
    for (const auto& c : cases) {
        CCfgNet n;
        n.SetReportMember(c.id, true);
        EXPECT_EQ(n.GetReportWord(c.word), c.bits) << c.id;
        EXPECT_TRUE(n.IsReportMember(c.id)) << c.id;
        n.SetReportMember(c.id, false);
        EXPECT_EQ(n.GetReportWord(c.word), 0u) << c.id;
    }
    // Reports 1 and 33 have bits of their own; ids without a bit change
    // nothing and are never members.
    CCfgNet n;
    n.SetReportMember(33, true);
    EXPECT_FALSE(n.IsReportMember(1));
    EXPECT_TRUE(n.IsReportMember(33));
    n.SetReportMember(0, true);
    n.SetReportMember(-4, true);
    n.SetReportMember(129, true);
    EXPECT_FALSE(n.IsReportMember(0));
    EXPECT_FALSE(n.IsReportMember(129));
    // The sum of 1 is the single bit of report 33, so ids 0, -4 and 129 set nothing in the four
    // words.
    EXPECT_EQ(n.GetReportWord(0) + n.GetReportWord(1) + n.GetReportWord(2) + n.GetReportWord(3), 1u);
    // A word index past the last one reads as zero.
    EXPECT_EQ(n.GetReportWord(4), 0u);
}

TEST(CCfgNetTest, AdapterNotFoundGivesNoIndexNotAStaleOne)
{
    const std::vector<std::string> adapters = {"00:11:22:33:44:55", "00:a0:24:5b:1c:0f"};
    CCfgNet n;
    // Given in upper case but listed in lower case: the match relies on the address being put into
    // the listed form.
    n.SetAdapterAddress("00:A0:24:5B:1C:0F");
    n.MatchAdapter(adapters);
    EXPECT_EQ(n.GetAdapterIndex(), 1);
    // The same record still holds index 1, which must be replaced by -1 once its address is gone
    // from the list.
    n.MatchAdapter({"00:11:22:33:44:55"});
    EXPECT_EQ(n.GetAdapterIndex(), -1);
    CCfgNet none;
    // Index 0 is a valid position, so starting from it proves that a record with no address is
    // reset to -1.
    none.SetAdapterIndex(0);
    none.MatchAdapter(adapters);
    EXPECT_EQ(none.GetAdapterIndex(), -1);
}

} // namespace
