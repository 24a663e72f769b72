// IpAddress: dotted text (and what is refused), host names on worker threads
// and on the user-interface thread, classification, class masks and the
// compare with its network wildcard.
#include "foundation/IpAddress.h"

#include <arpa/inet.h>
#include <netdb.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "tests/foundation/FakeApplication.h"

namespace {

// Copies exactly the bytes of the text, without a terminating zero. A parser that reads beyond the
// end of its view then leaves the allocation, which a memory checker can report.
std::unique_ptr<char[]> HeapText(std::string_view text)
{
    auto block = std::make_unique<char[]>(text.size());
    std::memcpy(block.get(), text.data(), text.size());
    return block;
}

// The result of inet_pton is not looked at: a text it refuses leaves 0.0.0.0. The address is in
// network byte order.
in_addr Addr(const char* dotted)
{
    in_addr address{};
    inet_pton(AF_INET, dotted, &address);
    return address;
}

std::string Dotted(in_addr address)
{
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &address, text, sizeof text);
    return text;
}

struct ParseCase {
    const char* text;
    bool ok;
    const char* formatted;
    std::int32_t kind;
};

// Found by Google Test through the type's namespace and used to describe the parameter.
// PrintToString quotes the text and escapes tabs, so blanks at the ends stay visible.
void PrintTo(const ParseCase& c, std::ostream* out)
{
    *out << testing::PrintToString(std::string(c.text));
    if (c.ok)
        *out << " reads as " << c.formatted;
    else
        *out << " is refused";
}

class IpParse : public testing::TestWithParam<ParseCase> {};

// Reads each text twice, as a terminated string and as a view of a block with no terminator, and
// expects the same outcome.
TEST_P(IpParse, ReadsOrRefuses)
{
    const ParseCase& c = GetParam();
    IpAddress ip;
    EXPECT_EQ(ip.SetFromText(c.text, true), c.ok) << c.text;
    EXPECT_EQ(ip.GetAddressText(), c.formatted) << c.text;
    EXPECT_EQ(ip.GetKind(), c.kind) << c.text;
    EXPECT_EQ(ip.GetStatus(), c.ok ? NameEntry::StatusValid : NameEntry::StatusInvalid) << c.text;
    EXPECT_EQ(ip.GetNames().GetSize(), 0) << c.text;

    const std::string_view view(c.text);
    const auto block = HeapText(view);
    IpAddress bounded;
    EXPECT_EQ(bounded.SetFromText(std::string_view(block.get(), view.size()), true), c.ok) << c.text;
    EXPECT_EQ(bounded.GetAddressText(), c.formatted) << c.text;
}

constexpr std::int32_t U = IpAddress::KindUnicast;
constexpr std::int32_t B = IpAddress::KindBroadcast;
constexpr std::int32_t M = IpAddress::KindMulticast;
constexpr std::int32_t N = IpAddress::KindNotClassified;

// Every text here is dotted or empty, so none reaches a name server.
INSTANTIATE_TEST_SUITE_P(Texts, IpParse,
    testing::Values(
        ParseCase{"", true, "127.0.0.1", U},
        ParseCase{"localhost", true, "127.0.0.1", U},
        ParseCase{"10.1.2.3", true, "10.1.2.3", U},
        ParseCase{" \t10.1.2.3  ", true, "10.1.2.3", U},
        ParseCase{"010.001.002.003", true, "10.1.2.3", U},
        ParseCase{"255.255.255.255", true, "255.255.255.255", B},
        ParseCase{"192.168.1.255", true, "192.168.1.255", B},
        ParseCase{"224.0.0.5", true, "224.0.0.5", M},
        ParseCase{"239.255.255.255", true, "239.255.255.255", M},
        ParseCase{"240.0.0.1", true, "240.0.0.1", U},
        ParseCase{"223.255.255.254", true, "223.255.255.254", U},
        // 0.0.0.0 parses but is no address.
        ParseCase{"0.0.0.0", false, "0.0.0.0", N},
        // An empty part is 0; whatever follows white space is ignored.
        ParseCase{"1..2.3", true, "1.0.2.3", U},
        ParseCase{".1.2.3", true, "0.1.2.3", U},
        ParseCase{"1.2.3.", true, "1.2.3.0", U},
        ParseCase{"10.1.2.3 more", true, "10.1.2.3", U},
        ParseCase{"10.1.2.3 4", true, "10.1.2.3", U},
        ParseCase{"...", false, "0.0.0.0", N},
        // Refused: an octet above 255, too many or too few parts.
        ParseCase{"1.2.3.256", false, "0.0.0.0", N},
        ParseCase{"1.2.3.99999999999999999999", false, "0.0.0.0", N},
        ParseCase{"1.2.3", false, "0.0.0.0", N},
        ParseCase{"10", false, "0.0.0.0", N},
        ParseCase{"1.2.3.4.5", false, "0.0.0.0", N},
        ParseCase{"   ", false, "0.0.0.0", N}));

TEST(IpAddress, NullTextIsTheLoopback)
{
    IpAddress ip;
    // The cast picks the overload for C strings, which has to take null like an empty text.
    EXPECT_TRUE(ip.SetFromText(static_cast<const char*>(nullptr), true));
    EXPECT_EQ(ip.GetAddressText(), "127.0.0.1");
    EXPECT_EQ(ip.GetInAddr(true), 0x7f000001u);
}

TEST(IpAddress, RefusedTextEmptiesTheNames)
{
    IpAddress ip("10.0.0.5", true);
    // Gives the refused text below something to clear; without a name the size check would prove
    // nothing.
    ip.SetName("server");
    EXPECT_FALSE(ip.SetFromText("1.2.3.4.5", true));
    EXPECT_EQ(ip.GetNames().GetSize(), 0);
    // Zero reads the same in both byte orders, so the flag does not matter here.
    EXPECT_EQ(ip.GetInAddr(false), 0u);
}

TEST(IpAddress, HostNameOnAWorkerThreadIsLookedUp)
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* probe = nullptr;
    // Tries the same kind of lookup first, so a machine without a working resolver skips the test
    // instead of failing it. The result list is freed only after success, when there is one.
    if (getaddrinfo("localhost", nullptr, &hints, &probe) != 0)
        GTEST_SKIP() << "this machine does not resolve localhost";
    freeaddrinfo(probe);

    // Not "localhost" itself (that one is taken as 127.0.0.1 directly).
    IpAddress ip;
    bool ok = false;
    // The capital L keeps the text from matching "localhost" exactly, while host lookup ignores
    // case. It runs on its own thread because the user-interface thread refuses lookups.
    std::thread worker([&] { ok = ip.SetFromText("Localhost", true); });
    worker.join();
    EXPECT_TRUE(ok);
    EXPECT_EQ(ip.GetStatus(), NameEntry::StatusResolved);
    EXPECT_EQ(ip.GetInAddr(true) >> 24, 127u);
    EXPECT_EQ(ip.GetNames().GetSize(), 1);
    EXPECT_FALSE(ip.GetName(0).empty());
}

TEST(IpAddress, UserInterfaceThreadRefusesHostNamesButTakesNumbers)
{
    // Makes this thread the main thread, which turns the lookup that works on a worker into a
    // refusal.
    FakeApplication application;
    IpAddress ip;
    EXPECT_FALSE(ip.SetFromText("Localhost", true));
    EXPECT_EQ(ip.GetStatus(), NameEntry::StatusInvalid);
    EXPECT_EQ(ip.GetAddressText(), "0.0.0.0");
    // Neither this nor the hexadecimal text below is dotted decimal, so both count as host names
    // and are refused on this thread.
    EXPECT_FALSE(ip.SetFromText("10.1.2.x", true));
    EXPECT_FALSE(ip.SetFromText("0x7f000001", true));

    EXPECT_TRUE(ip.SetFromText("10.1.2.3", true));
    EXPECT_TRUE(ip.SetFromText("localhost", true));
    EXPECT_EQ(ip.GetAddressText(), "127.0.0.1");
}

TEST(IpAddress, ConstructorsAndSetters)
{
    const IpAddress invalid;
    EXPECT_EQ(invalid.GetStatus(), NameEntry::StatusInvalid);
    EXPECT_EQ(invalid.GetAddressText(), "0.0.0.0");
    EXPECT_EQ(invalid.GetAddressLength(), 4);

    // The second argument tells whether the number is in network byte order, the third whether to
    // classify the address. Swapping the two still compiles.
    const IpAddress host(0x0a000005u, false, true);
    EXPECT_EQ(host.GetAddressText(), "10.0.0.5");
    EXPECT_EQ(host.GetInAddr(false), htonl(0x0a000005u));
    EXPECT_EQ(host.GetStatus(), NameEntry::StatusValid);
    const IpAddress network(htonl(0x0a000005u), true, true);
    EXPECT_TRUE(IpAddressesEqual(host, network));
    const IpAddress fromInAddr(Addr("192.168.1.255"), false);
    EXPECT_EQ(fromInAddr.GetKind(), IpAddress::KindNotClassified);
    // The stored bytes are in network order on any machine: c0 a8 01 ff is 192.168.1.255.
    EXPECT_EQ(std::memcmp(fromInAddr.GetAddressBytes(), "\xc0\xa8\x01\xff", 4), 0);

    IpAddress zero(Addr("10.0.0.1"), true);
    // Zero is no address, so it makes a valid object invalid; the next non-zero value makes it
    // valid again.
    zero.SetDword(0, true, true);
    EXPECT_EQ(zero.GetStatus(), NameEntry::StatusInvalid);
    zero.SetDword(0x01020304u, false, true);
    EXPECT_EQ(zero.GetStatus(), NameEntry::StatusValid);
    EXPECT_EQ(zero.GetAddressText(), "1.2.3.4");
}

TEST(IpAddress, AssignCopiesOrInvalidates)
{
    IpAddress source("10.0.0.5", true);
    source.SetName("server");
    source.AddAlias("www");
    IpAddress target("10.9.9.9", true);
    target.Assign(source);
    EXPECT_TRUE(target == source);
    EXPECT_EQ(target.GetName(1), "www");
    EXPECT_EQ(target.GetKind(), IpAddress::KindUnicast);

    target.Assign(IpAddress());
    EXPECT_EQ(target.GetStatus(), NameEntry::StatusInvalid);
    EXPECT_EQ(target.GetInAddr(false), 0u);
    EXPECT_EQ(target.GetNames().GetSize(), 0);
}

TEST(IpAddress, NamesAndDisplayText)
{
    IpAddress ip("10.0.0.5", true);
    // Without names the address text stands in for name 0, which is why the display text shows it
    // twice.
    EXPECT_EQ(ip.GetName(0), "10.0.0.5");
    EXPECT_EQ(ip.GetDisplayText(3), "10.0.0.5(10.0.0.5)");
    ip.SetName("server", 5); // no names yet: becomes name 0
    EXPECT_EQ(ip.GetDisplayText(3), "server(10.0.0.5)");
    // Argument 3 shows the name with the address in brackets, 1 the address alone.
    EXPECT_EQ(ip.GetDisplayText(1), "10.0.0.5");
    EXPECT_EQ(ip.AddAlias("www"), 1);
    EXPECT_EQ(ip.GetName(1), "www");
    // An index outside the list falls back to the address text, not to name 0, which is "server"
    // by now.
    EXPECT_EQ(ip.GetName(-1), "10.0.0.5");
    EXPECT_EQ(ip.GetName(7), "10.0.0.5");
    // An index past the end is taken only while the list is empty, as with 5 above. With two names
    // present, 7 is refused.
    EXPECT_FALSE(ip.SetName("other", 7));
    EXPECT_TRUE(ip.SetName("web", 1));
    EXPECT_EQ(ip.GetName(1), "web");

    IpAddress copy;
    // Brings the address and its valid status along with the names, although `copy` started out
    // invalid.
    copy.CopyNames(ip);
    EXPECT_EQ(copy.GetStatus(), NameEntry::StatusValid);
    EXPECT_EQ(copy.GetAddressText(), "10.0.0.5");
    EXPECT_EQ(copy.GetName(0), "server");
}

TEST(IpAddress, NullConstant)
{
    EXPECT_EQ(g_NullIpAddress.GetCopyMode(), SafeObject::NullCopy);
    EXPECT_EQ(g_NullIpAddress.GetStatus(), NameEntry::StatusInvalid);
    EXPECT_EQ(g_NullIpAddress.GetAddressText(), "0.0.0.0");
    // The constant answers "unknown" where an address without names would give its dotted text.
    EXPECT_EQ(g_NullIpAddress.GetName(0), "unknown");
}

struct MaskCase {
    const char* address;
    const char* mask;
    bool network;
};

TEST(IpAddress, ClassMasksAndNetworkAddresses)
{
    const MaskCase cases[] = {
        {"0.0.0.0", "0.0.0.0", true},          {"10.0.0.0", "255.0.0.0", true},
        {"10.20.30.40", "255.0.0.0", false},   {"127.255.255.255", "255.0.0.0", false},
        {"128.0.0.0", "255.255.0.0", true},    {"172.16.0.0", "255.255.0.0", true},
        {"172.16.0.1", "255.255.0.0", false},  {"191.255.0.0", "255.255.0.0", true},
        {"192.168.1.0", "255.255.255.0", true}, {"223.1.2.3", "255.255.255.0", false},
        {"224.0.0.0", "255.0.0.0", true},      {"255.255.255.255", "255.0.0.0", false},
    };
    for (const MaskCase& c : cases) {
        EXPECT_EQ(Dotted(IpAddress::GetClassMask(Addr(c.address))), c.mask) << c.address;
        EXPECT_EQ(IpAddress(Addr(c.address), true).IsNetworkAddress(), c.network) << c.address;
    }
    const in_addr mask = IpAddress::GetClassMask(Addr("172.16.9.9"));
    EXPECT_EQ(Dotted(IpAddress::MaskAddress(Addr("172.16.9.9"), mask)), "172.16.0.0");
    EXPECT_EQ(Dotted(IpAddress::MaskBroadcast(Addr("172.16.9.9"), mask)), "172.16.255.255");
    EXPECT_EQ(Dotted(IpAddress::MaskBroadcast(Addr("192.168.1.7"), Addr("255.255.255.0"))), "192.168.1.255");
}

struct CompareCase {
    const char* a;
    const char* b;
    bool wildcard;
    int result;
};

TEST(IpAddress, CompareHasTheUsualSignAndNetworkWildcards)
{
    const CompareCase cases[] = {
        {"10.0.0.1", "10.0.0.2", false, -1},
        {"10.0.0.2", "10.0.0.1", false, 1},
        {"10.0.0.1", "10.0.0.1", false, 0},
        {"9.255.255.255", "10.0.0.0", false, -1},
        {"10.0.0.0", "10.20.30.40", false, -1},
        {"10.0.0.0", "10.20.30.40", true, 0},
        {"10.20.30.40", "10.0.0.0", true, 0},
        {"10.0.0.0", "11.20.30.40", true, -1},
        {"172.16.0.0", "172.16.9.9", true, 0},
        {"172.16.0.0", "172.17.9.9", true, -1},
        {"172.16.9.9", "172.16.0.0", false, 1},
        // Neither is a network address: no wildcard.
        {"10.0.0.1", "10.0.0.2", true, -1},
        // A zero byte in a host address matches once the other is a network.
        {"10.0.5.0", "10.0.0.0", true, 0},
    };
    for (const CompareCase& c : cases) {
        const IpAddress a(c.a, true);
        const IpAddress b(c.b, true);
        EXPECT_EQ(CompareIpAddresses(a, b, c.wildcard), c.result) << c.a << " " << c.b << " " << c.wildcard;
    }
    EXPECT_EQ(CompareIpAddresses(g_NullIpAddress, IpAddress("10.1.1.1", true), true), 0);
    // Equality looks past classification: one side was classified, the other was not.
    EXPECT_TRUE(IpAddress("10.0.0.1", true) == IpAddress("10.0.0.1", false));
    EXPECT_TRUE(IpAddress("10.0.0.1", true) != IpAddress("10.0.0.2", true));
}

} // namespace
