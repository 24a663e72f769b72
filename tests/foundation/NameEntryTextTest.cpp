// The stored text of an address entry: an entry whose text is its formatted
// address keeps only a mark and formats when read, so these cases check that
// the text reads as a stored copy would through every way it can part from
// the bytes: a refused text (bytes zeroed, text kept), an explicit text,
// names copied from another entry (of the same or another type), copies and
// assignment, and the names kept beside it.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <string>
#include <vector>

#include "foundation/IpAddress.h"
#include "foundation/IpxAddress.h"
#include "foundation/MacAddress.h"
#include "foundation/NbAddress.h"

namespace {

// One row pairs a builder with three readings of the entry it returns. Where text and format
// differ, the stored text has parted from the bytes: the refused row expects the text
// 00:a0:24:5b:1c:0f beside a format of all zeros.
struct TextCase {
    // The label also becomes the gtest parameter name, where everything but letters and digits
    // turns into an underscore, so two labels must differ in more than punctuation.
    const char* name;
    // Builds the entry (its copies must read the same).
    std::function<MacAddress()> build;
    const char* text;     // GetAddressText
    const char* format;   // FormatAddress (the bytes)
    // Expected as first name, then address text in parentheses. The part in parentheses is the
    // stored text, not the bytes, and an entry without names shows its text on both sides.
    const char* display;  // GetDisplayText(3)
};

// gtest finds this through the argument's namespace, so it has to stay beside TextCase. Without it
// a failing row would be printed as raw bytes instead of its label.
void PrintTo(const TextCase& c, std::ostream* out)
{
    *out << c.name;
}

class MacStoredText : public testing::TestWithParam<TextCase> {};

// Checks each row on the built entry, on an entry assigned from it and on a copy of that one, so a
// mark lost on the way shows up as a wrong text.
TEST_P(MacStoredText, ReadsAsAStoredCopy)
{
    const TextCase& c = GetParam();
    const MacAddress mac = c.build();
    // The target starts with another address and a name so that assignment has something to
    // replace. A leftover name would show in the rows without names, as "before(...)".
    MacAddress assigned("01:01:01:01:01:01", true);
    assigned.SetName("before");
    assigned = mac;
    // Copied from the assigned entry rather than from mac, which also covers a copy of a copy.
    const MacAddress constructed(assigned);
    // A braced list needs one element type, and &assigned alone is a pointer to non-const, hence
    // the cast.
    for (const MacAddress* read : {&mac, static_cast<const MacAddress*>(&assigned), &constructed}) {
        EXPECT_EQ(read->GetAddressText(), c.text) << c.name;
        EXPECT_EQ(read->FormatAddress(), c.format) << c.name;
        EXPECT_EQ(read->GetDisplayText(3), c.display) << c.name;
    }
}

// Gives an entry with zeroed bytes that still reads as the address passed in. The argument has to
// be a valid address, because the text that is kept comes from it; "00:a0" is then refused, having
// two groups of the six.
MacAddress Refused(const char* before)
{
    MacAddress mac(before, true);
    mac.SetFromText("00:a0", true);
    return mac;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MacStoredText,
    testing::Values(
        TextCase{"from bytes", [] { return MacAddress("00:a0:24:5b:1c:0f", true); }, "00:a0:24:5b:1c:0f",
                 "00:a0:24:5b:1c:0f", "00:a0:24:5b:1c:0f(00:a0:24:5b:1c:0f)"},
        TextCase{"never set", [] { return MacAddress(); }, "00:00:00:00:00:00", "00:00:00:00:00:00",
                 "00:00:00:00:00:00(00:00:00:00:00:00)"},
        // A refused text zeroes the bytes; the text stays the former address.
        TextCase{"refused after a valid text", [] { return Refused("00:a0:24:5b:1c:0f"); }, "00:a0:24:5b:1c:0f",
                 "00:00:00:00:00:00", "00:a0:24:5b:1c:0f(00:a0:24:5b:1c:0f)"},
        TextCase{"refused on a fresh value",
                 [] {
                     MacAddress mac;
                     // No text was stored before this refusal, so there is none to keep and the
                     // entry reads its zero bytes.
                     mac.SetFromText("zz", true);
                     return mac;
                 },
                 "00:00:00:00:00:00", "00:00:00:00:00:00", "00:00:00:00:00:00(00:00:00:00:00:00)"},
        TextCase{"refused, then read again",
                 [] {
                     MacAddress mac = Refused("00:a0:24:5b:1c:0f");
                     // The bytes are already zero at this second refusal. Taking the text from
                     // them now would give zeros and lose the former address.
                     mac.SetFromText("", true);
                     return mac;
                 },
                 "00:a0:24:5b:1c:0f", "00:00:00:00:00:00", "00:a0:24:5b:1c:0f(00:a0:24:5b:1c:0f)"},
        TextCase{"refused, then set again",
                 [] {
                     MacAddress mac = Refused("00:a0:24:5b:1c:0f");
                     // Dashes are accepted as separators, but the text reads back with colons: it
                     // is formatted from the bytes and not kept as typed.
                     mac.SetFromText("01-02-03-04-05-06", true);
                     return mac;
                 },
                 "01:02:03:04:05:06", "01:02:03:04:05:06", "01:02:03:04:05:06(01:02:03:04:05:06)"},
        TextCase{"refused, then reset",
                 [] {
                     MacAddress mac = Refused("00:a0:24:5b:1c:0f");
                     // Unlike a refusal, a reset drops the kept text together with the bytes.
                     mac.Reset(NameEntry::StatusValid);
                     return mac;
                 },
                 "00:00:00:00:00:00", "00:00:00:00:00:00", "00:00:00:00:00:00(00:00:00:00:00:00)"},
        TextCase{"explicit text",
                 [] {
                     MacAddress mac("00:a0:24:5b:1c:0f", true);
                     mac.SetAddressText("gateway-port");
                     return mac;
                 },
                 "gateway-port", "00:a0:24:5b:1c:0f", "gateway-port(gateway-port)"},
        TextCase{"explicit empty text reads the bytes",
                 [] {
                     MacAddress mac("00:a0:24:5b:1c:0f", true);
                     mac.SetAddressText("gateway-port");
                     // An empty text takes the explicit one away instead of being stored as an
                     // empty text.
                     mac.SetAddressText("");
                     return mac;
                 },
                 "00:a0:24:5b:1c:0f", "00:a0:24:5b:1c:0f", "00:a0:24:5b:1c:0f(00:a0:24:5b:1c:0f)"},
        // An explicit text equal to the formatted address is still a stored
        // text: a refused text afterwards keeps it.
        TextCase{"explicit formatted text, then refused",
                 [] {
                     MacAddress mac;
                     // The temporary lives to the end of the statement, long enough for SetBytes
                     // to use its bytes. This way mac reads no address text of its own before the
                     // explicit one is set.
                     mac.SetBytes(MacAddress("00:a0:24:5b:1c:0f", false).GetAddressBytes(), false);
                     mac.SetAddressText("00:a0:24:5b:1c:0f");
                     mac.SetFromText("-", true);
                     return mac;
                 },
                 "00:a0:24:5b:1c:0f", "00:00:00:00:00:00", "00:a0:24:5b:1c:0f(00:a0:24:5b:1c:0f)"},
        TextCase{"explicit text, then new bytes",
                 [] {
                     MacAddress mac("00:a0:24:5b:1c:0f", true);
                     mac.SetAddressText("gateway-port");
                     // An accepted text replaces the explicit one, where a refused text would keep
                     // it. The single digits come back padded, 0:1 as 00:01.
                     mac.SetFromText("0:1:2:3:4:5", true);
                     return mac;
                 },
                 "00:01:02:03:04:05", "00:01:02:03:04:05", "00:01:02:03:04:05(00:01:02:03:04:05)"},
        // CopyNames copies the other's stored text, not its bytes.
        TextCase{"names of another address",
                 [] {
                     MacAddress mac("00:a0:24:5b:1c:0f", true);
                     MacAddress other("11:22:33:44:55:66", true);
                     other.SetName("printer");
                     // Name and text now come from the other entry while FormatAddress still gives
                     // this one's bytes, so the display shows nothing of its own address.
                     mac.CopyNames(other);
                     return mac;
                 },
                 "11:22:33:44:55:66", "00:a0:24:5b:1c:0f", "printer(11:22:33:44:55:66)"},
        TextCase{"names of another address, then refused",
                 [] {
                     MacAddress mac("00:a0:24:5b:1c:0f", true);
                     // The source is a temporary that is gone after this statement, yet its text
                     // must survive the refusal that follows. The entry's own former address must
                     // not come back.
                     mac.CopyNames(MacAddress("11:22:33:44:55:66", true));
                     mac.SetFromText("x", true);
                     return mac;
                 },
                 "11:22:33:44:55:66", "00:00:00:00:00:00", "11:22:33:44:55:66(11:22:33:44:55:66)"},
        TextCase{"names of the same address, then refused",
                 [] {
                     MacAddress mac("00:a0:24:5b:1c:0f", true);
                     // Here the copied text equals this entry's formatted address. The refusal
                     // that follows tells a kept text from one still formatted from the bytes,
                     // which would read as zeros.
                     mac.CopyNames(MacAddress("00:a0:24:5b:1c:0f", true));
                     mac.SetFromText("x", true);
                     return mac;
                 },
                 "00:a0:24:5b:1c:0f", "00:00:00:00:00:00", "00:a0:24:5b:1c:0f(00:a0:24:5b:1c:0f)"},
        TextCase{"names of a refused address",
                 [] {
                     MacAddress mac("00:a0:24:5b:1c:0f", true);
                     // The source has zero bytes and a kept text. Formatting its bytes instead of
                     // copying its text would give 00:00:00:00:00:00 here.
                     mac.CopyNames(Refused("11:22:33:44:55:66"));
                     return mac;
                 },
                 "11:22:33:44:55:66", "00:a0:24:5b:1c:0f", "11:22:33:44:55:66(11:22:33:44:55:66)"},
        // An entry that never stored a text passes on none: this one then
        // reads its own bytes again.
        TextCase{"names of an address without text",
                 [] {
                     MacAddress mac("00:a0:24:5b:1c:0f", true);
                     mac.SetAddressText("gateway-port");
                     mac.SetName("gw");
                     // Both the explicit text and the name "gw" are replaced by nothing, so the
                     // display falls back to the formatted address on both sides.
                     mac.CopyNames(MacAddress());
                     return mac;
                 },
                 "00:a0:24:5b:1c:0f", "00:a0:24:5b:1c:0f", "00:a0:24:5b:1c:0f(00:a0:24:5b:1c:0f)"},
        TextCase{"names of an IP address",
                 [] {
                     MacAddress mac("00:a0:24:5b:1c:0f", true);
                     IpAddress ip("10.0.0.5", true);
                     ip.SetName("server");
                     ip.AddAlias("www");
                     // The source is of another type, and its text arrives in that type's format:
                     // a MAC entry then reads 10.0.0.5. The display uses the first name and leaves
                     // out the alias.
                     mac.CopyNames(ip);
                     return mac;
                 },
                 "10.0.0.5", "00:a0:24:5b:1c:0f", "server(10.0.0.5)"},
        TextCase{"names of a NetBIOS name",
                 [] {
                     MacAddress mac("00:a0:24:5b:1c:0f", true);
                     // The constant passes on its name "unknown" as well as its text of fifteen
                     // zeros.
                     mac.CopyNames(g_NullNbAddress);
                     return mac;
                 },
                 "000000000000000", "00:a0:24:5b:1c:0f", "unknown(000000000000000)"},
        // Names stay beside a text that follows the bytes.
        TextCase{"named, then new bytes",
                 [] {
                     MacAddress mac("00:a0:24:5b:1c:0f", true);
                     mac.SetName("printer");
                     mac.AddAlias("lp");
                     mac.SetFromText("01:02:03:04:05:06", true);
                     return mac;
                 },
                 "01:02:03:04:05:06", "01:02:03:04:05:06", "printer(01:02:03:04:05:06)"},
        TextCase{"named, then refused",
                 [] {
                     MacAddress mac("00:a0:24:5b:1c:0f", true);
                     mac.SetName("printer");
                     // For SetFromText an empty string is a refused address, so the old text
                     // stays. SetAddressText("") on the other hand removes a stored text.
                     mac.SetFromText("", true);
                     return mac;
                 },
                 "00:a0:24:5b:1c:0f", "00:00:00:00:00:00", "printer(00:a0:24:5b:1c:0f)"},
        TextCase{"copy of the null constant", [] { return MacAddress(g_NullMacAddress); }, "00:00:00:00:00:00",
                 "00:00:00:00:00:00", "unknown(00:00:00:00:00:00)"}),
    [](const testing::TestParamInfo<TextCase>& info) {
        // gtest accepts letters, digits and underscores in a parameter name, so "refused, then
        // reset" becomes "refused__then_reset", the comma and the space giving one underscore
        // each.
        std::string name;
        // The cast is needed because isalnum is undefined for negative values, which a plain char
        // can hold.
        for (const char* p = info.param.name; *p != '\0'; ++p)
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

TEST(NameEntryText, NamesTravelWithCopiesAndGoWithReset)
{
    MacAddress mac("00:a0:24:5b:1c:0f", true);
    EXPECT_EQ(mac.GetNames().GetSize(), 0);
    mac.SetName("printer");
    // The main name holds position 0, so the alias lands at 1, where GetName(1) finds it below.
    EXPECT_EQ(mac.AddAlias("lp"), 1);
    mac.SetAddressText("port 7");

    MacAddress copy(mac);
    // Changing the original after the copy shows that the two share neither names nor text.
    mac.SetName("renamed");
    mac.SetAddressText("");
    EXPECT_EQ(copy.GetNames().GetSize(), 2);
    EXPECT_EQ(copy.GetName(0), "printer");
    EXPECT_EQ(copy.GetName(1), "lp");
    EXPECT_EQ(copy.GetAddressText(), "port 7");
    EXPECT_EQ(mac.GetName(0), "renamed");
    EXPECT_EQ(mac.GetName(1), "lp");
    EXPECT_EQ(mac.GetAddressText(), "00:a0:24:5b:1c:0f");

    // Assignment must also undo the explicit text "port 7": the source follows its bytes again,
    // and so must the copy.
    copy = mac;
    EXPECT_EQ(copy.GetName(0), "renamed");
    EXPECT_EQ(copy.GetAddressText(), "00:a0:24:5b:1c:0f");

    mac.Reset(NameEntry::StatusValid);
    EXPECT_EQ(mac.GetNames().GetSize(), 0);
    // With no names stored, GetName(0) falls back to the address text, so a caller gets something
    // to show although GetNames is empty.
    EXPECT_EQ(mac.GetName(0), "00:00:00:00:00:00");
    EXPECT_EQ(copy.GetNames().GetSize(), 2);
}

TEST(NameEntryText, IpAssignTakesTheOthersTextAndNames)
{
    struct Case {
        const char* name;
        std::function<IpAddress()> source;
        const char* text;
        const char* name0;
    };
    const std::vector<Case> cases = {
        {"formatted", [] { return IpAddress("10.0.0.5", true); }, "10.0.0.5", "10.0.0.5"},
        {"explicit text",
         [] {
             IpAddress ip("10.0.0.5", true);
             ip.SetAddressText("ten-five");
             ip.SetName("server");
             return ip;
         },
         "ten-five", "server"},
        {"names copied from another",
         [] {
             IpAddress ip("10.0.0.5", true);
             ip.CopyNames(IpAddress("10.0.0.6", true));
             return ip;
         },
         "10.0.0.6", "10.0.0.6"},
    };
    for (const Case& c : cases) {
        // The target differs from the sources in bytes, text and name, so whatever Assign failed
        // to replace would be seen.
        IpAddress target("192.168.1.1", true);
        target.SetAddressText("old text");
        target.SetName("old name");
        target.Assign(c.source());
        EXPECT_EQ(target.GetAddressText(), c.text) << c.name;
        EXPECT_EQ(target.GetName(0), c.name0) << c.name;
        EXPECT_EQ(target.FormatAddress(), "10.0.0.5") << c.name;
        // Reading a new address afterwards gives its text.
        target.SetFromText("10.1.2.3", true);
        EXPECT_EQ(target.GetAddressText(), "10.1.2.3") << c.name;
    }
}

TEST(NameEntryText, EveryAddressTypeReadsItsStoredText)
{
    const IpxAddress ipx("00000002,00a0c914c829", true);
    EXPECT_EQ(ipx.GetAddressText(), "00000002,00a0c914c829");
    IpxAddress refusedIpx("00000002,00a0c914c829", true);
    // The refusal keeps the former text, as it does for a MAC address.
    EXPECT_FALSE(refusedIpx.SetFromText("1234", true));
    EXPECT_EQ(refusedIpx.GetAddressText(), "00000002,00a0c914c829");
    EXPECT_EQ(IpxAddress(g_NullIpxAddress).GetAddressText(), "00000000,000000000000");

    const NbAddress nb("FILESERVER");
    EXPECT_EQ(nb.GetAddressText(), NbAddress(nb).GetAddressText());
    EXPECT_EQ(NbAddress(g_NullNbAddress).GetAddressText(), "000000000000000");
    // A default entry has an empty text, unlike a copy of the null constant, which reads as
    // fifteen zeros.
    EXPECT_EQ(NbAddress().GetAddressText(), "");

    IpAddress ip("10.0.0.5", true);
    EXPECT_FALSE(ip.SetFromText("10.0.0.300", true));
    EXPECT_EQ(ip.GetAddressText(), "0.0.0.0");
    EXPECT_EQ(IpAddress(g_NullIpAddress).GetAddressText(), "0.0.0.0");
}

} // namespace
