// The device and class records: the partial copies, names, report
// membership bits, the bandwidth in bytes, and the archive forms.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "config/CCfgClass.h"
#include "config/CCfgDevice.h"
#include "platform/Archive.h"

namespace {

using platform::Archive;
using platform::DateTimeStatus;
using platform::OleDateTime;

// Exercises the device and class records by filling them through their setters and reading them
// back through getters, operator== and archive bytes. FilledDevice supplies the source for the
// copy test and for two of the archive tests, and Stamp turns a date into text so that a mismatch
// is readable. The archive tests store a record, hand the resulting bytes to a loading archive and
// let the same Serialize method run in the other direction. Each test builds its own records, so
// no state passes between them and their order is free.
std::string Stamp(const OleDateTime& date)
{
    return date.Format("%Y-%m-%d %H:%M:%S");
}

// A device with every field away from its default.
CCfgDevice FilledDevice()
{
    CCfgDevice d;
    d.SetName("Print server");
    d.SetDescription("2nd floor, \"east\" wing");
    d.SetDeviceClass("Printers");
    d.SetColumn4Flag(true);
    d.SetDialUpDestination(true);
    d.SetAddressType(CCfgDevice::kAddressMac);
    d.SetAddress("53:45:4e:44:00:00");
    d.SetIconName("Printer");
    d.SetActiveTestEnabled(true);
    // OLE dates count days from 1899-12-30, so this is an interval of one day, two hours and
    // fifteen minutes, held as 1.09375.
    d.SetActiveTestInterval(OleDateTime(1899, 12, 31, 2, 15, 0));
    d.SetCsvLoggingEnabled(true);
    // Larger than a signed 32-bit number can hold (2,147,483,647), so a signed step on the way
    // through a copy or the archive would show.
    d.SetMaxBandwidth(2'500'000'000u);
    d.SetIpConversationReporting(true);
    // Word 0 gets its lowest and highest bits, reports 1 and 32. Word 3 gets bit 1, which is
    // report 3 * 32 + 1 + 1 = 98.
    d.SetReportWord(0x80000001u, 0);
    d.SetReportWord(2u, 3);
    return d;
}

TEST(CCfgDeviceTest, NameSettersReplaceEverySlashInBothRecords)
{
    const struct {
        const char* given;
        const char* stored;
    } cases[] = {
        {"a/b/c/d", "a-b-c-d"},
        {"/", "-"},
        {"//lead", "--lead"},
        {"Büro/Zürich ✓", "Büro-Zürich ✓"},
        {"no slash, \"quoted\" 'too'", "no slash, \"quoted\" 'too'"},
        {"back\\slash", "back\\slash"},
        {"", ""},
    };
    // Both records run through the same table, because the two name setters must agree on the
    // stored form. The UTF-8 row passes unharmed, since the byte of a slash never occurs inside a
    // multibyte character.
    for (const auto& c : cases) {
        CCfgDevice d;
        d.SetName(c.given);
        EXPECT_EQ(d.GetName(), c.stored) << c.given;
        CCfgClass k;
        k.SetName(c.given);
        EXPECT_EQ(k.GetName(), c.stored) << c.given;
    }
    // Only names are keys: other texts keep their slashes.
    CCfgDevice d;
    d.SetDescription("in/out");
    d.SetDeviceClass("a/b");
    EXPECT_EQ(d.GetDescription(), "in/out");
    EXPECT_EQ(d.GetDeviceClass(), "a/b");
}

TEST(CCfgDeviceTest, CopyTakesTheSettingsButNotTheIdentity)
{
    CCfgDevice source = FilledDevice();
    // A device starts out new, so the flag is cleared here. Otherwise the copy's new flag could
    // have come from the source and the check below would prove nothing.
    source.SetNew(false);
    const CCfgDevice copy(source);
    EXPECT_EQ(copy.GetName(), "");
    EXPECT_TRUE(copy.IsNew());
    // Everything else is the source's: with the name and new flag put back
    // the two compare equal (spare texts are empty in both).
    CCfgDevice completed;
    // The copy is const, so a second record takes over its contents and receives the two values
    // that the copy constructor left out.
    completed.CopyAll(copy);
    completed.SetName(source.GetName());
    completed.SetNew(false);
    EXPECT_TRUE(completed == source);
    // These values are also read directly, so the result does not rest on operator== alone.
    EXPECT_EQ(copy.GetReportWord(0), 0x80000001u);
    EXPECT_EQ(copy.GetReportWord(3), 2u);
    EXPECT_EQ(copy.GetMaxBandwidth(), 2'500'000'000u);

    CCfgClass k;
    k.SetName("Routers");
    k.SetDescription("core");
    k.SetIconName("Router");
    k.SetAccessTestEnabled(true);
    k.SetAccessTestSchedule(OleDateTime(2000, 1, 1, 6, 30, 0));
    const CCfgClass classCopy(k);
    EXPECT_EQ(classCopy.GetName(), "");
    // Here the two records differ: a copied device comes out new, a copied class does not,
    // although both lose their name.
    EXPECT_FALSE(classCopy.IsNew());
    EXPECT_EQ(classCopy.GetDescription(), "core");
    EXPECT_EQ(classCopy.GetIconName(), "Router");
    EXPECT_TRUE(classCopy.IsAccessTestEnabled());
    EXPECT_EQ(Stamp(classCopy.GetAccessTestSchedule()), "2000-01-01 06:30:00");
}

// Ids start at 1, so the word is (id - 1) / 32 and the bit is (id - 1) % 32. Report 34 gives 33 /
// 32 = word 1 and bit 1, while report 32 is still bit 31 of word 0.
TEST(CCfgDeviceTest, EveryReportUpTo128HasABitOfItsOwn)
{
    const struct {
        int reportId;
        int word;
        std::uint32_t bit;
    } cases[] = {
        {1, 0, 1u << 0},
        {2, 0, 1u << 1},
        {32, 0, 1u << 31},
        {33, 1, 1u << 0},
        {34, 1, 1u << 1},
        {64, 1, 1u << 31},
        {65, 2, 1u << 0},
        {128, 3, 1u << 31},
    };
    for (const auto& c : cases) {
        CCfgDevice d;
        EXPECT_TRUE(d.SetReportMember(c.reportId, true)) << c.reportId;
        // Comparing whole words shows a stray bit anywhere in the set, not just a missing one in
        // the expected word.
        for (int word = 0; word < CCfgDevice::kReportWordCount; ++word)
            EXPECT_EQ(d.GetReportWord(word), word == c.word ? c.bit : 0u) << c.reportId << " word " << word;
        // No other report shares the bit.
        for (int other = 1; other <= 128; ++other)
            EXPECT_EQ(d.IsReportMember(other), other == c.reportId) << c.reportId << " and " << other;
        // The result says whether the id has a bit, not what state it ends in, so clearing also
        // returns true.
        EXPECT_TRUE(d.SetReportMember(c.reportId, false));
        EXPECT_FALSE(d.IsReportMember(c.reportId));
        for (int word = 0; word < CCfgDevice::kReportWordCount; ++word)
            EXPECT_EQ(d.GetReportWord(word), 0u) << c.reportId;
    }
}

TEST(CCfgDeviceTest, ClearingOneReportKeepsTheOthers)
{
    CCfgDevice d;
    // Reports 1, 33, 65 and 97 are all bit 0, each in a different word, and report 2 is the
    // neighbour of report 1. Clearing 33 must therefore pick the right word as well as the right
    // bit.
    for (int id : {1, 33, 65, 97, 2})
        d.SetReportMember(id, true);
    d.SetReportMember(33, false);
    EXPECT_TRUE(d.IsReportMember(1));
    EXPECT_FALSE(d.IsReportMember(33));
    EXPECT_TRUE(d.IsReportMember(65));
    EXPECT_TRUE(d.IsReportMember(97));
    EXPECT_TRUE(d.IsReportMember(2));
    // Reports 1 and 2 remain as 1 + 2 = 3, and word 1 is empty because 33 was its only member.
    EXPECT_EQ(d.GetReportWord(0), 3u);
    EXPECT_EQ(d.GetReportWord(1), 0u);
}

TEST(CCfgDeviceTest, IdsWithoutABitAreNeverMembersAndChangeNothing)
{
    // Id 0 would land just below the first bit, and 129 and 160 at the two ends of a fifth word
    // that does not exist. The negative and very large ids lie further out.
    for (int id : {0, -1, -33, 129, 160, 1 << 30}) {
        CCfgDevice d;
        // The outer words start full so that a stray clear shows, and word 1 stays empty so that a
        // stray set shows.
        d.SetReportWord(0xFFFFFFFFu, 0);
        d.SetReportWord(0xFFFFFFFFu, 3);
        EXPECT_FALSE(d.IsReportMember(id)) << id;
        EXPECT_FALSE(d.SetReportMember(id, true)) << id;
        EXPECT_FALSE(d.SetReportMember(id, false)) << id;
        EXPECT_EQ(d.GetReportWord(0), 0xFFFFFFFFu) << id;
        EXPECT_EQ(d.GetReportWord(1), 0u) << id;
        EXPECT_EQ(d.GetReportWord(3), 0xFFFFFFFFu) << id;
    }
    // Word indexes outside 0 to 3 read 0 and write nothing.
    CCfgDevice d;
    d.SetReportWord(7u, 4);
    d.SetReportWord(7u, -1);
    EXPECT_EQ(d.GetReportWord(4), 0u);
    EXPECT_EQ(d.GetReportWord(-1), 0u);
    // Equality with an untouched record shows that the two ignored writes reached no other
    // compared field either.
    EXPECT_TRUE(d == CCfgDevice());
}

TEST(CCfgDeviceTest, BandwidthIsUnsignedAndItsBytesRoundTowardZero)
{
    // The byte count is the bit count divided by 8 with the remainder dropped: 9,607 / 8 =
    // 1,200.875 gives 1,200. The last two rows need unsigned division, as a signed reading would
    // make both values negative.
    const struct {
        std::uint32_t bits;
        std::uint32_t bytes;
    } cases[] = {
        {0, 0},
        {7, 0},
        {9'600, 1'200},
        {9'607, 1'200},
        {2'500'000'000u, 312'500'000u},
        {0xFFFFFFFFu, 0x1FFFFFFFu},
    };
    for (const auto& c : cases) {
        CCfgDevice d;
        d.SetMaxBandwidth(c.bits);
        EXPECT_EQ(d.GetMaxBandwidth(), c.bits);
        EXPECT_EQ(d.GetMaxBandwidthBytes(), c.bytes) << c.bits;
    }
}

// --- Archive forms ---------------------------------------------------------

TEST(CCfgDeviceArchiveTest, DeviceFormRestoresAllSixteenItems)
{
    CCfgDevice source = FilledDevice();
    Archive out = Archive::ForStoring("device.bin");
    ASSERT_TRUE(source.Serialize(out));

    CCfgDevice read;
    Archive in = Archive::ForLoading(out.Bytes(), "device.bin");
    ASSERT_TRUE(read.Serialize(in)) << in.GetErrorText();
    // Nothing may be left over: unread bytes would mean that storing and loading disagree on the
    // items.
    EXPECT_TRUE(in.AtEnd());
    EXPECT_EQ(Stamp(read.GetActiveTestInterval()), "1899-12-31 02:15:00");
    EXPECT_EQ(read.GetMaxBandwidth(), 2'500'000'000u);
    // The form holds neither the report words, the IP conversation flag nor
    // the new flag: those stay as the reading record had them.
    EXPECT_EQ(read.GetReportWord(0), 0u);
    EXPECT_FALSE(read.IsIpConversationReporting());
    EXPECT_TRUE(read.IsNew());
    // Once the three unstored values are put back, equality covers all that did come from the
    // archive. The new flag needs no such step, because both records still have their default.
    read.SetReportWord(source.GetReportWord(0), 0);
    read.SetReportWord(source.GetReportWord(3), 3);
    read.SetIpConversationReporting(true);
    EXPECT_TRUE(read == source);
}

TEST(CCfgDeviceArchiveTest, DeviceItemsAreInTheirOrderSpareTextsIncluded)
{
    // Items written by hand in item order; reading them and writing the
    // record again must give the same bytes.
    Archive hand = Archive::ForStoring("hand.bin");
    OleDateTime interval(1.5);
    bool activeTest = true, column4 = false, dialUp = true, csv = true;
    std::string address = "10.0.0.1", icon = "Server", cls = "Servers", description = "main";
    // Each spare text has its own letter, so two swapped items cannot go unnoticed. Their order in
    // the form is B, A, C, D, not alphabetical.
    std::string spareB = "B", spareA = "A", spareC = "C", name = "srv", spareD = "D";
    // The bandwidth item is a signed 32-bit number in the archive, while the record holds it
    // unsigned, so -1 must come back as 0xFFFFFFFF.
    std::int32_t type = 2, bandwidth = -1;
    hand.DateTime(interval, "1");
    hand.Flag(activeTest, "2");
    hand.Text(address, "3");
    hand.Number(type, "4");
    hand.Text(icon, "5");
    hand.Flag(column4, "6");
    hand.Text(cls, "7");
    hand.Text(description, "8");
    hand.Text(spareB, "9");
    hand.Text(spareA, "10");
    hand.Text(spareC, "11");
    hand.Flag(dialUp, "12");
    hand.Text(name, "13");
    hand.Text(spareD, "14");
    hand.Flag(csv, "15");
    hand.Number(bandwidth, "16");

    CCfgDevice d;
    Archive in = Archive::ForLoading(hand.Bytes(), "hand.bin");
    ASSERT_TRUE(d.Serialize(in)) << in.GetErrorText();
    EXPECT_EQ(d.GetName(), "srv");
    EXPECT_EQ(d.GetAddress(), "10.0.0.1");
    EXPECT_EQ(d.GetIconName(), "Server");
    EXPECT_EQ(d.GetDeviceClass(), "Servers");
    EXPECT_EQ(d.GetDescription(), "main");
    EXPECT_TRUE(d.IsDialUpDestination());
    EXPECT_TRUE(d.IsCsvLoggingEnabled());
    EXPECT_EQ(d.GetMaxBandwidth(), 0xFFFFFFFFu);

    Archive again = Archive::ForStoring("again.bin");
    ASSERT_TRUE(d.Serialize(again));
    // The byte comparison also covers what is not read above: the interval, the address type, the
    // active test and column 4 flags and the four spare texts.
    EXPECT_EQ(again.Bytes(), hand.Bytes());
}

TEST(CCfgDeviceArchiveTest, AFailedReadLeavesTheRecordAsItWas)
{
    Archive out = Archive::ForStoring("device.bin");
    CCfgDevice source = FilledDevice();
    ASSERT_TRUE(source.Serialize(out));
    // One byte less cuts into the bandwidth, the last item, so the read fails only after fifteen
    // items have succeeded.
    std::vector<std::uint8_t> cut(out.Bytes().begin(), out.Bytes().end() - 1);

    CCfgDevice d;
    d.SetName("before");
    Archive in = Archive::ForLoading(cut, "cut.bin");
    EXPECT_FALSE(d.Serialize(in));
    EXPECT_NE(in.GetErrorText().find("item 16"), std::string::npos) << in.GetErrorText();
    // The description is item 8 and the name item 13, both read before the failure. Loading must
    // therefore hold its values back until the whole form has been read.
    EXPECT_EQ(d.GetName(), "before");
    EXPECT_EQ(d.GetDescription(), "");

    // An address type no editor makes is refused.
    CCfgDevice bad;
    // Neither the setter nor storing refuses the value 9. The range is checked on loading, so a
    // bad record can be written but not read back.
    bad.SetAddressType(9);
    Archive badOut = Archive::ForStoring("bad.bin");
    ASSERT_TRUE(bad.Serialize(badOut));
    CCfgDevice target;
    Archive badIn = Archive::ForLoading(badOut.Bytes(), "bad.bin");
    EXPECT_FALSE(target.Serialize(badIn));
    EXPECT_NE(badIn.GetErrorText().find("address type"), std::string::npos) << badIn.GetErrorText();
    EXPECT_EQ(target.GetAddressType(), CCfgDevice::kAddressIp);
}

TEST(CCfgDeviceArchiveTest, ClassFormRestoresItsFiveItems)
{
    CCfgClass k;
    // The setter replaces the slash before anything is stored, so the archive already carries the
    // name with a dash.
    k.SetName("Wireless/AP");
    k.SetDescription("Ελληνικά, \"quoted\"");
    k.SetIconName("Wireless");
    k.SetAccessTestEnabled(true);
    // The date part is day zero of the OLE calendar, which leaves a pure time of day, 23:45.
    k.SetAccessTestSchedule(OleDateTime(1899, 12, 30, 23, 45, 0));
    Archive out = Archive::ForStoring("class.bin");
    ASSERT_TRUE(k.Serialize(out));

    CCfgClass read;
    Archive in = Archive::ForLoading(out.Bytes(), "class.bin");
    ASSERT_TRUE(read.Serialize(in)) << in.GetErrorText();
    EXPECT_TRUE(in.AtEnd());
    EXPECT_TRUE(read == k);
    EXPECT_EQ(read.GetName(), "Wireless-AP");

    std::vector<std::uint8_t> cut(out.Bytes().begin(), out.Bytes().end() - 2);
    CCfgClass untouched;
    Archive cutIn = Archive::ForLoading(cut, "cut.bin");
    EXPECT_FALSE(untouched.Serialize(cutIn));
    // As with the device, a truncated form must leave the whole record at its former values, here
    // the defaults.
    EXPECT_TRUE(untouched == CCfgClass());
}

} // namespace
