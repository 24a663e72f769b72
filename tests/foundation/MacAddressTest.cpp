// MacAddress and MacAddressRange: text parsing and formatting, classification
// against the broadcast and well-known multicast tables (and the kind table
// that classifies raw bytes the same way), the reversed sign of the compare,
// names and the null constant.
#include "foundation/MacAddress.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/MacAddressRange.h"

namespace {

// A copy of the text at the very end of a heap block, with no terminator, so
// that reading one byte past the given length trips AddressSanitizer.
std::unique_ptr<char[]> HeapText(std::string_view text)
{
    // The block is exactly as long as the text, since a spare byte for a terminator would hide an
    // overread of one byte. For an empty text even reading the first byte is out of bounds.
    auto block = std::make_unique<char[]>(text.size());
    std::memcpy(block.get(), text.data(), text.size());
    return block;
}

// Takes the low 48 bits of the number, most significant byte first, so 0x0180c2000000 becomes
// 01:80:c2:00:00:00. Bits above the 48th are dropped without notice. The address is built with
// classification on, so its kind can be read at once.
MacAddress FromNumber(std::uint64_t value)
{
    std::uint8_t bytes[6];
    // The loop runs from the last byte to the first because each step peels the lowest byte off
    // the number.
    for (int i = 5; i >= 0; --i) {
        bytes[i] = static_cast<std::uint8_t>(value & 0xff);
        value >>= 8;
    }
    return MacAddress(bytes, true);
}

// One text for the parser with its expected verdict. A refused row still needs its formatted
// value, all zeros, because a refusal clears the address.
struct ParseCase {
    const char* text;
    bool ok;
    const char* formatted; // the value afterwards
};

// Test names read "\"00A0245B1C0F\" reads as 00:a0:24:5b:1c:0f".
void PrintTo(const ParseCase& c, std::ostream* out)
{
    *out << testing::PrintToString(std::string(c.text));
    if (c.ok)
        *out << " reads as " << c.formatted;
    else
        *out << " is refused";
}

class MacParse : public testing::TestWithParam<ParseCase> {};

// Reads each text twice, once as a terminated string and once as a view that ends with its heap
// block, and expects the same verdict and the same value both times. An overload that relied on a
// terminator would pass the first half and fail the second.
TEST_P(MacParse, ReadsOrRefuses)
{
    const ParseCase& c = GetParam();
    MacAddress mac;
    // A default-built address starts out as StatusInvalid, and a refused text leaves the status as
    // it finds it. The test therefore sets a valid status itself.
    mac.SetStatus(NameEntry::StatusValid);
    EXPECT_EQ(mac.SetFromText(c.text, true), c.ok) << c.text;
    EXPECT_EQ(mac.FormatAddress(), c.formatted) << c.text;
    // A refused text must not be classified although the second argument asks for it: the kind
    // stays KindNotClassified and is not worked out from the zeroed bytes. Accepted rows leave the
    // kind unchecked here because they include the broadcast address.
    if (!c.ok)
        EXPECT_EQ(mac.GetKind(), MacAddress::KindNotClassified);
    else
        EXPECT_EQ(mac.GetAddressText(), c.formatted);

    // The same text without a terminator at the end of a heap block.
    const std::string_view view(c.text);
    // The block has to stay alive until the view built on it has been parsed, so it is held in a
    // local and not passed as a temporary.
    const auto block = HeapText(view);
    MacAddress bounded;
    EXPECT_EQ(bounded.SetFromText(std::string_view(block.get(), view.size()), true), c.ok) << c.text;
    EXPECT_EQ(bounded.FormatAddress(), c.formatted);
}

// The accepted rows fix the grammar: upper or lower case, one or two digits to a byte, separators
// that may be left out between two-digit bytes, and white space at either end. A one-digit byte
// needs a separator to end it, as in "0-a0-24-5b-1c-f". "000:a0:24:5b:1c:0f" has a digit too many:
// taken two digits at a time it gives 00, 0, a0, 24, 5b, 1c and leaves ":0f" after the sixth byte.
INSTANTIATE_TEST_SUITE_P(Texts, MacParse,
    testing::Values(
        ParseCase{"00:a0:24:5b:1c:0f", true, "00:a0:24:5b:1c:0f"},
        ParseCase{"00A0245B1C0F", true, "00:a0:24:5b:1c:0f"},
        ParseCase{"0-a0-24-5b-1c-f", true, "00:a0:24:5b:1c:0f"},
        ParseCase{"00a0.245b.1c0f", true, "00:a0:24:5b:1c:0f"},
        ParseCase{"0:a0:24:5b:1c:f", true, "00:a0:24:5b:1c:0f"},
        ParseCase{"  00:A0:C9:14:C8:29\t", true, "00:a0:c9:14:c8:29"},
        ParseCase{"ff:ff:ff:ff:ff:ff", true, "ff:ff:ff:ff:ff:ff"},
        // Refused: too short, too long, wrong separators, not hexadecimal.
        ParseCase{"", false, "00:00:00:00:00:00"},
        ParseCase{"   ", false, "00:00:00:00:00:00"},
        ParseCase{"00:a0:24", false, "00:00:00:00:00:00"},
        ParseCase{"00:a0:24:5b:1c", false, "00:00:00:00:00:00"},
        ParseCase{"00:a0:24:5b:1c:", false, "00:00:00:00:00:00"},
        ParseCase{"00a0245b1c", false, "00:00:00:00:00:00"},
        // One ":", "-" or "." between groups, and nothing after the sixth.
        ParseCase{"00:a0:24:5b:1c:0f:11", false, "00:00:00:00:00:00"},
        ParseCase{"00a0245b1c0f11", false, "00:00:00:00:00:00"},
        ParseCase{"00:a0:24:5b:1c:0f junk", false, "00:00:00:00:00:00"},
        ParseCase{"00:a0:24:5b:1c:0f:", false, "00:00:00:00:00:00"},
        ParseCase{"00::a0:24:5b:1c:0f", false, "00:00:00:00:00:00"},
        ParseCase{"00:-a0:24:5b:1c:0f", false, "00:00:00:00:00:00"},
        ParseCase{"00/a0/24/5b/1c/0f", false, "00:00:00:00:00:00"},
        ParseCase{"00 a0 24 5b 1c 0f", false, "00:00:00:00:00:00"},
        ParseCase{"0x:a0:24:5b:1c:0f", false, "00:00:00:00:00:00"},
        ParseCase{"000:a0:24:5b:1c:0f", false, "00:00:00:00:00:00"},
        // The text must start with a digit after any white space.
        ParseCase{":00:a0:24:5b:1c:0f", false, "00:00:00:00:00:00"},
        ParseCase{"g0:a0:24:5b:1c:0f", false, "00:00:00:00:00:00"}));

// A refusal clears the bytes and the kind but not the status. The address starts with a non-zero
// value and a kind, so the zeros seen afterwards can come only from the refused call.
TEST(MacAddress, RefusedTextZeroesTheValueAndKeepsTheStatus)
{
    MacAddress mac("00:a0:24:5b:1c:0f", true);
    mac.SetStatus(NameEntry::StatusResolved);
    EXPECT_FALSE(mac.SetFromText("00:a0:24", true));
    EXPECT_EQ(mac.FormatAddress(), "00:00:00:00:00:00");
    EXPECT_EQ(mac.GetKind(), MacAddress::KindNotClassified);
    EXPECT_EQ(mac.GetStatus(), NameEntry::StatusResolved);
    // The cast selects the const char* overload. Building a std::string_view from a null character
    // pointer is undefined, so that overload has to catch the null before any such conversion, and
    // it reports it as a refused text.
    EXPECT_FALSE(mac.SetFromText(static_cast<const char*>(nullptr), true));
}

TEST(MacAddress, ConstructorsAndReset)
{
    // Without arguments the address is invalid yet still formats as six zero bytes and reports a
    // length of 6, so callers can print it without testing the status first.
    const MacAddress invalid;
    EXPECT_EQ(invalid.GetStatus(), NameEntry::StatusInvalid);
    EXPECT_EQ(invalid.GetAddressText(), "00:00:00:00:00:00");
    EXPECT_EQ(invalid.GetAddressLength(), 6);

    // Null bytes give an invalid address even though classification is asked for.
    const MacAddress none(static_cast<const std::uint8_t*>(nullptr), true);
    EXPECT_EQ(none.GetStatus(), NameEntry::StatusInvalid);

    const std::array<std::uint8_t, 6> record{0x00, 0xa0, 0xc9, 0x14, 0xc8, 0x29};
    MacAddress mac(record, true);
    EXPECT_EQ(mac.GetStatus(), NameEntry::StatusValid);
    EXPECT_EQ(mac.GetKind(), MacAddress::KindOrdinary);
    EXPECT_EQ(mac.GetAddressText(), "00:a0:c9:14:c8:29");
    EXPECT_EQ(std::memcmp(mac.GetAddressBytes(), record.data(), 6), 0);

    // The same bytes as above, but with the flag off the kind is left open instead of being set to
    // KindOrdinary. Code that reads the kind must have asked for it when the address was set.
    const MacAddress unclassified(record.data(), false);
    EXPECT_EQ(unclassified.GetKind(), MacAddress::KindNotClassified);

    // The name is there to show two things: that a copy takes it along, and that the reset further
    // down drops it.
    mac.SetName("router");
    const MacAddress copy(mac);
    EXPECT_EQ(copy.GetName(0), "router");
    EXPECT_EQ(copy.GetKind(), MacAddress::KindOrdinary);
    EXPECT_TRUE(MacAddressesEqual(copy, mac));

    // Setting null bytes is a full reset of a used address: the status turns invalid, the name
    // list is emptied and the value goes back to zeros.
    mac.SetBytes(nullptr, true);
    EXPECT_EQ(mac.GetStatus(), NameEntry::StatusInvalid);
    EXPECT_EQ(mac.GetNames().GetSize(), 0);
    EXPECT_EQ(mac.GetAddressText(), "00:00:00:00:00:00");
}

TEST(MacAddress, NullConstant)
{
    // The constant is invalid, reads as zeros and answers a request for a name with "unknown", so
    // it can stand wherever an address is expected. It does not count as owned, not even by
    // itself.
    EXPECT_EQ(g_NullMacAddress.GetCopyMode(), SafeObject::NullCopy);
    EXPECT_TRUE(g_NullMacAddress.IsConstant());
    EXPECT_EQ(g_NullMacAddress.GetStatus(), NameEntry::StatusInvalid);
    EXPECT_EQ(g_NullMacAddress.GetAddressText(), "00:00:00:00:00:00");
    EXPECT_EQ(g_NullMacAddress.GetName(0), "unknown");
    EXPECT_FALSE(g_NullMacAddress.IsOwnedBy(&g_NullMacAddress));

    // A copy of the constant is an ordinary value that its taker may own.
    MacAddress copy(g_NullMacAddress);
    // The constant mark must not travel with a copy, or no holder could take ownership of an
    // address that began as g_NullMacAddress. The owner is told apart by its address alone, so a
    // local int will do.
    EXPECT_FALSE(copy.IsConstant());
    int holder = 0;
    EXPECT_TRUE(copy.TakeOwnership(&holder));
}

// The result is 1 when the first address is the smaller one, the opposite of memcmp: 1c:01 against
// 1c:02 gives 1. Code that takes a negative result to mean "comes first" would sort addresses in
// descending order.
TEST(MacAddress, CompareHasTheReversedSign)
{
    const MacAddress one("00:a0:24:5b:1c:01", false);
    const MacAddress two("00:a0:24:5b:1c:02", false);
    const MacAddress high("01:00:00:00:00:00", false);
    EXPECT_EQ(CompareMacAddresses(one, two), 1);
    EXPECT_EQ(CompareMacAddresses(two, one), -1);
    EXPECT_EQ(CompareMacAddresses(one, one), 0);
    // One side is classified and the other is not, yet they compare equal: only the address bytes
    // count, not the kind.
    EXPECT_EQ(CompareMacAddresses(one, MacAddress("00:a0:24:5b:1c:01", true)), 0);
    // The first byte decides before any later one.
    EXPECT_EQ(CompareMacAddresses(two, high), 1);
    // The first bytes are 01 and 00, which makes the first address the larger one and gives -1,
    // although its last byte, 00, is smaller than 02.
    EXPECT_EQ(CompareMacAddresses(high, two), -1);
    EXPECT_TRUE(one == MacAddress("00a0245b1c01", true));
    EXPECT_TRUE(one != two);
}

// Form 3 is the name followed by the address in brackets. Without a name the address takes the
// name's place and so appears twice. Forms 1 and 2 give the bare address even after a name has
// been set.
TEST(MacAddress, DisplayText)
{
    MacAddress mac("00:a0:24:5b:1c:0f", true);
    EXPECT_EQ(mac.GetDisplayText(3), "00:a0:24:5b:1c:0f(00:a0:24:5b:1c:0f)");
    mac.SetName("printer");
    EXPECT_EQ(mac.GetDisplayText(3), "printer(00:a0:24:5b:1c:0f)");
    EXPECT_EQ(mac.GetDisplayText(1), "00:a0:24:5b:1c:0f");
    EXPECT_EQ(mac.GetDisplayText(2), "00:a0:24:5b:1c:0f");
}

struct KindCase {
    const char* text;
    std::int32_t kind;
};

// googletest finds this overload through the namespace of KindCase, so it must stay beside the
// type. Without it a failing case would be shown as raw bytes.
void PrintTo(const KindCase& c, std::ostream* out)
{
    *out << c.text << " is of kind " << c.kind;
}

class MacKind : public testing::TestWithParam<KindCase> {};

TEST_P(MacKind, Classifies)
{
    const MacAddress mac(GetParam().text, true);
    EXPECT_EQ(mac.GetKind(), GetParam().kind) << GetParam().text;
}

// Several rows sit one step outside a listed range: ff:ff:ff:ff:ff:fe is just below broadcast,
// 09:00:07:00:00:fd just above the range ending in fc, and ab:00:00:04:ff:ff just below the one
// starting at ab:00:00:05:00:00. The last row has the group bit set but is in no range, so it is
// ordinary: the kind tells whether an address is listed, not whether it is multicast.
INSTANTIATE_TEST_SUITE_P(Addresses, MacKind,
    testing::Values(KindCase{"ff:ff:ff:ff:ff:ff", MacAddress::KindBroadcast},
                    KindCase{"ff:ff:ff:ff:ff:fe", MacAddress::KindOrdinary},
                    KindCase{"09:00:2b:00:00:0f", MacAddress::KindWellKnownMulticast},
                    KindCase{"09:00:07:00:00:80", MacAddress::KindWellKnownMulticast},
                    KindCase{"09:00:07:00:00:fd", MacAddress::KindOrdinary},
                    // Inside the overlap of ab:00:00:05:00:00-ab:00:03:ff:ff:ff and ab:00:03:00:00:00.
                    KindCase{"ab:00:03:00:00:00", MacAddress::KindWellKnownMulticast},
                    KindCase{"ab:00:02:12:34:56", MacAddress::KindWellKnownMulticast},
                    KindCase{"ab:00:00:04:ff:ff", MacAddress::KindOrdinary},
                    KindCase{"00:a0:24:5b:1c:0f", MacAddress::KindOrdinary},
                    KindCase{"01:00:5e:00:00:01", MacAddress::KindOrdinary}));

// The well-known multicast table as 48-bit numbers; an address is expected
// well-known when any row holds it.
struct Row {
    // Both ends belong to the row, and a single address is written with low equal to high.
    std::uint64_t low;
    std::uint64_t high;
};
// Written out by hand apart from the program's own table, so a range changed there must be changed
// here too. Rows may overlap or touch: ab0003000000 lies inside the row from ab0000050000 to
// ab0003ffffff, and ab000400ffff is followed directly by ab0004010000.
const std::vector<Row> kMulticastRows = {
    {0x0180c2000000, 0x0180c2000000}, {0x090002040001, 0x090002040001}, {0x090002040402, 0x090002040402},
    {0x090007000000, 0x0900070000fc}, {0x090007ffffff, 0x090007ffffff}, {0x090009000001, 0x090009000001},
    {0x090009000004, 0x090009000004}, {0x09001e000000, 0x09001e000000}, {0x09002b000000, 0x09002b000000},
    {0x09002b000003, 0x09002b000003}, {0x09002b00000f, 0x09002b00000f}, {0x09002b010001, 0x09002b010001},
    {0x09004e000002, 0x09004e000002}, {0x09007c020005, 0x09007c020005}, {0x09007c050001, 0x09007c050001},
    {0x0d1e15badd06, 0x0d1e15badd06}, {0xab0000010000, 0xab0000010000}, {0xab0000020000, 0xab0000020000},
    {0xab0000030000, 0xab0000030000}, {0xab0000050000, 0xab0003ffffff}, {0xab0003000000, 0xab0003000000},
    {0xab0004000000, 0xab000400ffff}, {0xab0004010000, 0xab000401ffff}, {0xab0004040000, 0xab0004040000},
    {0xcf0000000000, 0xcf0000000000},
};

// Being just outside one row does not make an address ordinary. One below ab0004010000 is
// ab000400ffff, the last address of the row before it. The expected answer therefore comes from a
// search of the whole list and not from the row being probed.
bool ExpectedWellKnown(std::uint64_t value)
{
    for (const Row& row : kMulticastRows) {
        if (value >= row.low && value <= row.high)
            return true;
    }
    return false;
}

TEST(MacAddressRange, EveryMulticastRowInsideAtBothEndsAndJustOutside)
{
    // Equal sizes show that no range was added or removed on one side only; moved ends are left to
    // the probes. The check is fatal, as the probes mean little if the lists differ in length.
    ASSERT_EQ(g_WellKnownMulticastMacRanges.size(), kMulticastRows.size());
    for (const Row& row : kMulticastRows) {
        // For the row 090007000000 to 0900070000fc the middle probe ends in 7e. For a single
        // address the three inner probes fall together. No row starts at zero or ends at the last
        // address, so the outer probes stay within 48 bits.
        const std::uint64_t probes[] = {row.low - 1, row.low, row.low + (row.high - row.low) / 2, row.high,
                                        row.high + 1};
        for (const std::uint64_t probe : probes) {
            const MacAddress mac = FromNumber(probe);
            const std::int32_t expected =
                ExpectedWellKnown(probe) ? MacAddress::KindWellKnownMulticast : MacAddress::KindOrdinary;
            EXPECT_EQ(mac.GetKind(), expected) << mac.GetAddressText();
        }
    }
}

// The sign is seen from the address: -1 means it lies below the range, 0 inside with both ends
// included, and 1 above.
TEST(MacAddressRange, CompareAndContains)
{
    const MacAddressRange range("09:00:07:00:00:00", "09:00:07:00:00:fc");
    EXPECT_FALSE(range.IsSingle());
    EXPECT_EQ(range.Compare(MacAddress("09:00:06:ff:ff:ff", false)), -1);
    EXPECT_EQ(range.Compare(MacAddress("09:00:07:00:00:00", false)), 0);
    EXPECT_EQ(range.Compare(MacAddress("09:00:07:00:00:fc", false)), 0);
    EXPECT_EQ(range.Compare(MacAddress("09:00:07:00:00:fd", false)), 1);

    // An invalid high address marks a range of one address, so the zero bytes of the constant are
    // not taken as an upper end. A default-built MacAddress has the same effect further down.
    const MacAddressRange single("cf:00:00:00:00:00", g_NullMacAddress);
    EXPECT_TRUE(single.IsSingle());
    EXPECT_EQ(single.Compare(MacAddress("ce:ff:ff:ff:ff:ff", false)), -1);
    EXPECT_EQ(single.Compare(MacAddress("cf:00:00:00:00:00", false)), 0);
    EXPECT_EQ(single.Compare(MacAddress("cf:00:00:00:00:01", false)), 1);
    EXPECT_TRUE(single.Contains(MacAddress("cf:00:00:00:00:00", false)));

    const MacAddressRange pair(MacAddress("00:00:00:00:00:10", false), MacAddress("00:00:00:00:00:20", false));
    EXPECT_FALSE(pair.IsSingle());
    EXPECT_TRUE(pair.Contains(MacAddress("00:00:00:00:00:18", false)));
    EXPECT_TRUE(MacAddressRange(MacAddress("00:00:00:00:00:10", false), MacAddress()).IsSingle());

    // The size check is fatal because indexing an empty vector below would be undefined.
    ASSERT_EQ(g_BroadcastMacRanges.size(), 1u);
    EXPECT_TRUE(g_BroadcastMacRanges[0].IsSingle());
    EXPECT_TRUE(g_BroadcastMacRanges[0].Contains(MacAddress("ff:ff:ff:ff:ff:ff", false)));
}

// --- the kind table over raw bytes ---------------------------------------------

std::array<std::uint8_t, 6> BytesOf(std::uint64_t value)
{
    // The same byte order as FromNumber, but the result is the plain bytes, so they can go to the
    // kind table without a MacAddress in between.
    std::array<std::uint8_t, 6> bytes{};
    for (int i = 5; i >= 0; --i) {
        bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value & 0xff);
        value >>= 8;
    }
    return bytes;
}

// The kind as the range tables themselves give it, range by range.
std::int32_t KindByRanges(const MacAddressRangeTable& broadcast, const MacAddressRangeTable& multicast,
                          std::uint64_t value)
{
    // The address is left unclassified so that the reference answer comes from the ranges and owes
    // nothing to the lookup it is compared with.
    const MacAddress mac(BytesOf(value), false);
    // Broadcast is asked first, which settles an address found in both tables: it counts as
    // broadcast.
    if (MacRangesContain(broadcast, mac))
        return MacAddress::KindBroadcast;
    if (MacRangesContain(multicast, mac))
        return MacAddress::KindWellKnownMulticast;
    return MacAddress::KindOrdinary;
}

// Addresses worth asking a table about: every range's ends and their
// neighbours and middle, the first and last address, and a spread of others
// with the group bit set and clear.
std::vector<std::uint64_t> ProbesOf(const MacAddressRangeTable& broadcast, const MacAddressRangeTable& multicast)
{
    constexpr std::uint64_t kLast = 0xffffffffffff;
    // 0x00ffffffffff and 0x010000000000 are neighbours on either side of a change in the group
    // bit, the lowest bit of the first byte.
    std::vector<std::uint64_t> probes = {0, 1, kLast, kLast - 1, 0x010000000000, 0x00ffffffffff, 0x01005e0000fb};
    for (const MacAddressRangeTable* table : {&broadcast, &multicast}) {
        for (const MacAddressRange& range : *table) {
            const std::uint64_t low = MacKindTable::NumberOf(range.GetLow().GetBytes().data());
            const std::uint64_t high = MacKindTable::NumberOf(range.GetHigh().GetBytes().data());
            for (const std::uint64_t end : {low, high}) {
                probes.push_back(end);
                // The mask keeps the neighbours within 48 bits: one below address 0 becomes the
                // last address, and one above the last becomes 0.
                probes.push_back((end - 1) & kLast);
                probes.push_back((end + 1) & kLast);
            }
            // A range may be given with its high end below its low end. The unsigned difference
            // would then wrap to a huge number, so the low end itself is probed instead.
            probes.push_back(low + (high > low ? (high - low) / 2 : 0));
        }
    }
    // The fixed start value yields the same 2000 addresses on every run, so a failure can be
    // repeated.
    std::uint64_t state = 0x9e3779b97f4a7c15;
    for (int i = 0; i < 2000; ++i) {
        state = state * 6364136223846793005u + 1442695040888963407u;
        // The low bits of such a generator repeat soonest. Dropping 16 of the 64 leaves just the
        // 48 that an address needs.
        probes.push_back((state >> 16) & kLast);
    }
    return probes;
}

struct KindTableCase {
    const char* name;
    MacAddressRangeTable broadcast;
    MacAddressRangeTable multicast;
    // True when some range reaches an address whose group bit is clear, that is, one with an even
    // first byte.
    bool holdsIndividual;
};

std::vector<KindTableCase> KindTableCases()
{
    const MacAddress none;
    // In the third case the ranges from 10 to 40 join without a gap, 41 is a hole and 42 stands
    // alone; the lowest range is listed last, so the table cannot count on sorted input. In the
    // broadcast overlap, 0f:00:00:00:00:80 to ff is in both tables and 0f:00:00:00:01:00 only in
    // the multicast one. The ranges across the group bit reach first bytes 02 and fe, both even,
    // and so hold individual addresses.
    return {
        {"the program's tables", GetBroadcastMacRanges(), GetWellKnownMulticastMacRanges(), false},
        {"empty", {}, {}, false},
        {"overlapping, nested and touching ranges",
         {MacAddressRange("ff:ff:ff:ff:ff:ff", nullptr)},
         {MacAddressRange("09:00:00:00:00:10", "09:00:00:00:00:20"),
          MacAddressRange("09:00:00:00:00:18", "09:00:00:00:00:30"),
          MacAddressRange("09:00:00:00:00:19", "09:00:00:00:00:1a"),
          MacAddressRange("09:00:00:00:00:31", "09:00:00:00:00:40"),
          MacAddressRange("09:00:00:00:00:42", nullptr),
          MacAddressRange("03:00:00:00:00:00", nullptr)},
         false},
        {"a range given high below low holds nothing", {},
         {MacAddressRange("0b:00:00:00:00:20", "0b:00:00:00:00:10")}, false},
        {"broadcast and multicast overlap: broadcast wins",
         {MacAddressRange("0f:00:00:00:00:00", "0f:00:00:00:00:ff")},
         {MacAddressRange("0f:00:00:00:00:80", "0f:00:00:00:01:00")}, false},
        {"an individual address listed", {}, {MacAddressRange("00:11:22:33:44:55", nullptr)}, true},
        {"a range across the group bit", {},
         {MacAddressRange("01:ff:ff:ff:ff:f0", "02:00:00:00:00:10")}, true},
        {"a broadcast range across the group bit", {MacAddressRange("fd:ff:ff:ff:ff:ff", "fe:00:00:00:00:00")}, {},
         true},
        {"a single range whose high is invalid", {},
         {MacAddressRange(MacAddress("05:00:00:00:00:07", false), none)}, false},
    };
}

TEST(MacKindTable, AgreesWithTheRangesForEveryProbe)
{
    for (const KindTableCase& c : KindTableCases()) {
        SCOPED_TRACE(c.name);
        const MacKindTable table(c.broadcast, c.multicast);
        EXPECT_EQ(table.HoldsIndividualAddresses(), c.holdsIndividual);
        for (const std::uint64_t probe : ProbesOf(c.broadcast, c.multicast)) {
            const auto bytes = BytesOf(probe);
            // A fatal check ends the test at the first disagreement instead of printing one
            // failure for each of the thousands of probes.
            ASSERT_EQ(table.Classify(bytes.data()), KindByRanges(c.broadcast, c.multicast, probe))
                << MacAddress(bytes, false).GetAddressText();
        }
    }
}

TEST(MacKindTable, TheProgramTableIsWhatAddressesAndDecodersUse)
{
    // The ranges of the program's tables start and end with an odd first byte and do not cross an
    // even one, so no individual address can be in them.
    EXPECT_FALSE(MacRangesHoldIndividualAddresses());
    // Both calls must return the same object, so the table is shared and not built anew for each
    // lookup.
    EXPECT_EQ(&GetMacKindTable(), &GetMacKindTable());
    const MacAddressRangeTable& broadcast = GetBroadcastMacRanges();
    const MacAddressRangeTable& multicast = GetWellKnownMulticastMacRanges();
    for (const std::uint64_t probe : ProbesOf(broadcast, multicast)) {
        const auto bytes = BytesOf(probe);
        const std::int32_t expected = KindByRanges(broadcast, multicast, probe);
        // The lookup on raw bytes and the one made when an address is built must both match the
        // ranges, or a decoder and a stored address could disagree about the same bytes.
        ASSERT_EQ(ClassifyMacBytes(bytes.data()), expected) << probe;
        ASSERT_EQ(MacAddress(bytes, true).GetKind(), expected) << probe;
    }
}

// The first byte must weigh most, so that ranges compared as numbers order as their bytes do. Read
// the other way round, the first value would be 0xffffffffff00 and the second 1, and the order
// would turn over.
TEST(MacKindTable, NumbersOrderAsTheBytes)
{
    const std::uint8_t low[6] = {0x00, 0xff, 0xff, 0xff, 0xff, 0xff};
    const std::uint8_t high[6] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00};
    EXPECT_EQ(MacKindTable::NumberOf(low), 0x00ffffffffffu);
    EXPECT_EQ(MacKindTable::NumberOf(high), 0x010000000000u);
    EXPECT_LT(MacKindTable::NumberOf(low), MacKindTable::NumberOf(high));
}

// Each range is the owner of its two addresses, and the owner is kept as a pointer. Copying and
// assigning must therefore name the new range as owner; a pointer taken over from the source would
// dangle once the source is gone.
TEST(MacAddressRange, OwnsItsAddressesAcrossCopies)
{
    const MacAddressRange range("00:00:00:00:00:01", "00:00:00:00:00:02");
    EXPECT_EQ(range.GetLow().GetOwner(), &range);
    EXPECT_EQ(range.GetHigh().GetOwner(), &range);
    const MacAddressRange copy(range);
    EXPECT_EQ(copy.GetLow().GetOwner(), &copy);
    EXPECT_EQ(copy.GetHigh().GetOwner(), &copy);
    MacAddressRange assigned;
    assigned = range;
    EXPECT_EQ(assigned.GetLow().GetOwner(), &assigned);
    EXPECT_TRUE(assigned.Contains(MacAddress("00:00:00:00:00:02", false)));
}

} // namespace
