// IpxAddress: text forms (and what is refused without reading past the
// text), records, classification and the reversed little-endian compare.
#include "foundation/IpxAddress.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>

namespace {

// The block holds exactly text.size() characters and no terminating zero, so a parser that reads
// one too many leaves the allocation, where a memory checker can report it. Empty text gives a
// zero-length block that must not be read at all.
std::unique_ptr<char[]> HeapText(std::string_view text)
{
    auto block = std::make_unique<char[]>(text.size());
    std::memcpy(block.get(), text.data(), text.size());
    return block;
}

struct ParseCase {
    const char* text;
    bool ok;
    const char* formatted; // after a successful read
};

void PrintTo(const ParseCase& c, std::ostream* out)
{
    *out << testing::PrintToString(std::string(c.text));
    // formatted is null in the refused cases, and streaming a null character pointer is undefined,
    // so it is read only when ok is set.
    if (c.ok)
        *out << " reads as " << c.formatted;
    else
        *out << " is refused";
}

class IpxParse : public testing::TestWithParam<ParseCase> {};

TEST_P(IpxParse, ReadsOrLeavesTheValueAlone)
{
    const ParseCase& c = GetParam();
    const char* before = "0000abcd,0000c0a80101";
    // The value starts as a non-zero address, so both a partial write and a reset to zero by a
    // refused text would show in the comparisons with before.
    IpxAddress ipx(before, true);
    ASSERT_EQ(ipx.GetAddressText(), before);
    EXPECT_EQ(ipx.SetFromText(c.text, true), c.ok) << c.text;
    EXPECT_EQ(ipx.GetAddressText(), c.ok ? c.formatted : before) << c.text;
    EXPECT_EQ(ipx.FormatAddress(), ipx.GetAddressText());

    const std::string_view view(c.text);
    // The second pass hands over the same characters without a terminator. A reader that relied on
    // a closing zero could pass above and still fail here.
    const auto block = HeapText(view);
    IpxAddress bounded(before, true);
    EXPECT_EQ(bounded.SetFromText(std::string_view(block.get(), view.size()), true), c.ok) << c.text;
    EXPECT_EQ(bounded.GetAddressText(), c.ok ? c.formatted : before) << c.text;
}

// Twelve digits alone are a node and get network zero; the long form is eight digits, a separator
// and twelve digits. A colon or a doubled comma is accepted as the separator and comes back as one
// comma, while twenty digits without one are refused. Upper-case digits come back in lower case.
INSTANTIATE_TEST_SUITE_P(Texts, IpxParse,
    testing::Values(
        ParseCase{"00000001,0000c0a80101", true, "00000001,0000c0a80101"},
        ParseCase{"0000C0A8,00A0245B1C0F", true, "0000c0a8,00a0245b1c0f"},
        ParseCase{"0000c0a80101", true, "00000000,0000c0a80101"},
        ParseCase{"?", true, "00000000,000000000000"},
        ParseCase{"", true, "00000000,000000000000"},
        ParseCase{" [00000001,0000c0a80101] ", true, "00000001,0000c0a80101"},
        // Shorter than its form, a missing or wrong comma, non-hex digits,
        // too long.
        ParseCase{"0000c0a8010", false, nullptr},
        ParseCase{"1", false, nullptr},
        ParseCase{",", false, nullptr},
        ParseCase{"00000001,", false, nullptr},
        ParseCase{"00000001,0000c0a801", false, nullptr},
        ParseCase{"000000010000c0a80101", false, nullptr},
        ParseCase{"00000001:0000c0a80101", true, "00000001,0000c0a80101"},
        ParseCase{"00000001,,0000c0a80101", true, "00000001,0000c0a80101"},
        ParseCase{"0000000g,0000c0a80101", false, nullptr},
        ParseCase{"00000001,0000c0x80101", false, nullptr},
        ParseCase{"0000c0 a80101", false, nullptr},
        ParseCase{"00000001,0000c0a8010100", false, nullptr},
        ParseCase{"000000001,0000c0a80101", false, nullptr}));

TEST(IpxAddress, NullTextAndTextConstructor)
{
    IpxAddress ipx;
    EXPECT_EQ(ipx.GetStatus(), NameEntry::StatusInvalid);
    EXPECT_TRUE(ipx.SetFromText(static_cast<const char*>(nullptr), true));
    EXPECT_EQ(ipx.GetAddressText(), "00000000,000000000000");
    EXPECT_EQ(ipx.GetStatus(), NameEntry::StatusValid);

    // A refused text still leaves a constructed address valid, with network and node zero. The
    // status therefore cannot tell a bad text from a real zero address; the result of SetFromText
    // can.
    const IpxAddress refused("bogus", true);
    EXPECT_EQ(refused.GetStatus(), NameEntry::StatusValid);
    EXPECT_EQ(refused.GetAddressText(), "00000000,000000000000");
}

TEST(IpxAddress, RecordsAndClassification)
{
    // Four network bytes, six node bytes and two socket bytes. The length of 10 expected below
    // leaves the socket out.
    const std::array<std::uint8_t, 12> record{0x00, 0x00, 0x00, 0x01, 0xff, 0xff, 0xff,
                                              0xff, 0xff, 0xff, 0x04, 0x52};
    const IpxAddress broadcast(std::span<const std::uint8_t, 12>(record), true);
    EXPECT_EQ(broadcast.GetKind(), IpxAddress::KindBroadcast);
    EXPECT_EQ(broadcast.GetAddressText(), "00000001,ffffffffffff");
    EXPECT_EQ(broadcast.GetSocket()[0], 0x04);
    EXPECT_EQ(broadcast.GetSocket()[1], 0x52);
    EXPECT_EQ(broadcast.GetAddressLength(), 10);

    const IpxAddress netNode(std::span<const std::uint8_t, 10>(record.data(), 10), true);
    EXPECT_TRUE(netNode == broadcast); // the socket does not count
    EXPECT_EQ(netNode.GetSocket()[0], 0);

    const std::array<std::uint8_t, 6> node{0x00, 0xa0, 0x24, 0x5b, 0x1c, 0x0f};
    std::uint32_t network = 0;
    // Copying the bytes fixes their order in memory whatever the byte order of the machine, so the
    // network prints as 0000c0a8.
    std::memcpy(&network, "\x00\x00\xc0\xa8", 4);
    const IpxAddress fromNumber(network, node, true);
    EXPECT_EQ(fromNumber.GetAddressText(), "0000c0a8,00a0245b1c0f");
    EXPECT_EQ(fromNumber.GetKind(), IpxAddress::KindOrdinary);
    EXPECT_EQ(IpxAddress(network, node, false).GetKind(), IpxAddress::KindNotClassified);
}

TEST(IpxAddress, NullConstant)
{
    EXPECT_EQ(g_NullIpxAddress.GetCopyMode(), SafeObject::NullCopy);
    EXPECT_EQ(g_NullIpxAddress.GetStatus(), NameEntry::StatusInvalid);
    EXPECT_EQ(g_NullIpxAddress.GetAddressText(), "00000000,000000000000");
    EXPECT_EQ(g_NullIpxAddress.GetName(0), "unknown");
}

struct CompareCase {
    const char* a;
    const char* b;
    bool wildcard;
    // Positive when a is the smaller address: 1 against 0x02000000 gives 1, and the swapped pair
    // gives -1.
    int result;
};

TEST(IpxAddress, CompareReadsLittleEndianWithTheReversedSign)
{
    // The last row shows that the wildcard does not override the network: 0x02000000 against
    // 0x01000000 gives -1 although a's node is zero. In the row before it the zero node counts as
    // a plain value, 0x0000 against 0xa000, which gives 1.
    const CompareCase cases[] = {
        {"00000001,000000000001", "00000001,000000000001", false, 0},
        // Networks read little-endian: 01000000 is 1, 00000002 is 0x02000000.
        {"01000000,000000000000", "00000002,000000000000", false, 1},
        {"00000002,000000000000", "01000000,000000000000", false, -1},
        // Node bytes 0-1 little-endian: 0100 is 1, 0002 is 0x0200.
        {"00000001,010000000000", "00000001,000200000000", false, 1},
        // Node bytes 2-5 little-endian.
        {"00000001,000001000000", "00000001,000000000002", false, 1},
        {"00000001,000000000002", "00000001,000001000000", false, -1},
        // Wildcard: an all-zero node matches once the networks agree.
        {"00000001,000000000000", "00000001,00a0245b1c0f", true, 0},
        {"00000001,00a0245b1c0f", "00000001,000000000000", true, 0},
        {"00000001,000000000000", "00000001,00a0245b1c0f", false, 1},
        {"00000002,000000000000", "00000001,00a0245b1c0f", true, -1},
    };
    for (const CompareCase& c : cases) {
        const IpxAddress a(c.a, true);
        const IpxAddress b(c.b, true);
        EXPECT_EQ(CompareIpxAddresses(a, b, c.wildcard), c.result) << c.a << " " << c.b << " " << c.wildcard;
    }
    // Equality ignores classification, which the second address is built without. The line after
    // shows that != does not apply the wildcard: a zero node differs from a set one.
    EXPECT_TRUE(IpxAddressesEqual(IpxAddress("0000c0a80101", true), IpxAddress("00000000,0000c0a80101", false)));
    EXPECT_TRUE(IpxAddress("00000001,000000000000", true) != IpxAddress("00000001,00a0245b1c0f", true));
}

TEST(IpxAddress, DisplayText)
{
    IpxAddress ipx("00000001,0000c0a80101", true);
    // Without a name the address text takes the name's place and so appears twice. Mode 0 gives
    // the address alone even after a name is set.
    EXPECT_EQ(ipx.GetDisplayText(3), "00000001,0000c0a80101(00000001,0000c0a80101)");
    ipx.SetName("novell");
    EXPECT_EQ(ipx.GetDisplayText(3), "novell(00000001,0000c0a80101)");
    EXPECT_EQ(ipx.GetDisplayText(0), "00000001,0000c0a80101");
}

} // namespace
