// IpPort: service names from the services data base, numbers with and
// without a service, texts that are neither, and byte order.
#include "foundation/IpPort.h"

#include <arpa/inet.h>
#include <netdb.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// Whether the services data base knows name/protocol at port.
bool HasService(const char* name, const char* protocol, std::uint16_t port)
{
    servent entry{};
    servent* result = nullptr;
    char buffer[1024];
    // A service that is not found can also return 0, with `result` left null, so both are tested.
    // s_port holds the port in network byte order. The entry's strings live in `buffer`, so only
    // the number is used and nothing points there after the return.
    return getservbyname_r(name, protocol, &entry, buffer, sizeof buffer, &result) == 0 && result != nullptr &&
           ntohs(static_cast<std::uint16_t>(result->s_port)) == port;
}

// Takes the port in host byte order; the lookup wants network order.
bool HasPort(std::uint16_t port, const char* protocol)
{
    servent entry{};
    servent* result = nullptr;
    char buffer[1024];
    return getservbyport_r(htons(port), protocol, &entry, buffer, sizeof buffer, &result) == 0 && result != nullptr;
}

TEST(IpPort, EmptyPort)
{
    IpPort port;
    EXPECT_EQ(port.GetPort(false), IpPort::NoPort);
    EXPECT_TRUE(port.GetProtocol().empty());
}

TEST(IpPort, ServiceNamesFromTheDataBase)
{
    // These entries come from the machine, not from the test, so a system without them skips.
    if (!HasService("http", "tcp", 80) || !HasService("domain", "udp", 53))
        GTEST_SKIP() << "the services data base lacks http/tcp or domain/udp";

    IpPort http(80, "tcp", false);
    EXPECT_EQ(http.GetServiceName(), "http");
    EXPECT_EQ(http.GetNumericText(), "80");

    IpPort domain("domain", "udp");
    EXPECT_EQ(domain.GetPort(true), 53);
    EXPECT_EQ(domain.GetServiceName(), "domain");
    EXPECT_EQ(domain.GetProtocol(), "udp");

    // One text carries both parts: the name before the slash, the protocol after it.
    IpPort byText("http/tcp");
    EXPECT_EQ(byText.GetPort(true), 80);
    EXPECT_EQ(byText.GetProtocol(), "tcp");

    // A number with a service takes the service's name.
    IpPort byNumber;
    EXPECT_TRUE(byNumber.SetFromText("80/tcp"));
    EXPECT_EQ(byNumber.GetServiceName(), "http");
    EXPECT_EQ(byNumber.GetNumericText(), "80");

    // Without "/" the protocol is udp.
    IpPort defaultProtocol;
    EXPECT_TRUE(defaultProtocol.SetFromText("domain"));
    EXPECT_EQ(defaultProtocol.GetProtocol(), "udp");
    EXPECT_EQ(defaultProtocol.GetPort(true), 53);
}

TEST(IpPort, PortWithoutServiceIsItsNumber)
{
    // 0 means that no free port was found. Any candidate may be registered on some machine, so the
    // first one without a tcp service is used.
    std::uint16_t unknown = 0;
    for (std::uint16_t candidate : {47999, 48611, 49151, 61999}) {
        if (!HasPort(candidate, "tcp")) {
            unknown = candidate;
            break;
        }
    }
    if (unknown == 0)
        GTEST_SKIP() << "every candidate port has a service";
    const std::string digits = std::to_string(unknown);

    IpPort port(unknown, "tcp", false);
    EXPECT_EQ(port.GetServiceName(), digits);
    EXPECT_EQ(port.GetNumericText(), digits);

    IpPort fromText;
    // False says only that no service was found: the port and protocol are stored all the same. A
    // caller must not read it as "nothing changed".
    EXPECT_FALSE(fromText.SetFromText(digits + "/tcp"));
    EXPECT_EQ(fromText.GetPort(true), unknown);
    EXPECT_EQ(fromText.GetProtocol(), "tcp");
    EXPECT_EQ(fromText.GetNumericText(), digits);
}

TEST(IpPort, ZeroIsAcceptedOnlyAsZero)
{
    IpPort port;
    // The port becomes 0 either way; the result follows whether the data base has an entry for it.
    // "00" below also reads as zero, but is refused and leaves NoPort.
    EXPECT_EQ(port.SetFromText("0/tcp"), HasPort(0, "tcp"));
    EXPECT_EQ(port.GetPort(true), 0);

    IpPort padded;
    EXPECT_FALSE(padded.SetFromText("00/tcp"));
    EXPECT_EQ(padded.GetPort(false), IpPort::NoPort);
}

TEST(IpPort, TextsThatAreNeitherServiceNorPortKeepThePort)
{
    // 65536 is one above the largest 16-bit port, and the twenty-digit number must not wrap round
    // to a valid one. A trailing letter, a leading blank and a missing name are refused too.
    const char* texts[] = {"no-such-service-here/tcp", "70000/tcp", "65536/udp", "-1/tcp", "80x/tcp",
                           "/tcp", "", " 80/tcp", "99999999999999999999/tcp"};
    for (const char* text : texts) {
        IpPort port;
        EXPECT_FALSE(port.SetFromText(text)) << text;
        EXPECT_EQ(port.GetPort(false), IpPort::NoPort) << text;
    }
    IpPort kept(8080, "tcp", false);
    // A failed call is not without effect: the port stays 8080, but the protocol has already
    // changed from tcp to udp.
    EXPECT_FALSE(kept.SetService("no-such-service-here", "udp"));
    EXPECT_EQ(kept.GetPort(true), 8080);
    EXPECT_EQ(kept.GetProtocol(), "udp");
}

TEST(IpPort, ByteOrderAndEquality)
{
    const IpPort host(0x1234, "udp", false);
    // The flag marks the number as being in network byte order already, so both objects hold the
    // same port.
    const IpPort network(htons(0x1234), "tcp", true);
    EXPECT_EQ(host.GetPort(true), 0x1234);
    EXPECT_EQ(host.GetPort(false), htons(0x1234));
    // Equal although one is udp and the other tcp: only the port is compared.
    EXPECT_TRUE(host == network);
    // A plain number is compared in network byte order; 0x1234 without htons would not match on a
    // little-endian machine.
    EXPECT_TRUE(host == htons(0x1234));
    EXPECT_FALSE(host == IpPort(0x1235, "udp", false));

    IpPort reset(80, "tcp", false);
    // Asks for the name first, so that anything kept for port 80 would show up after SetPort. The
    // text must then be 4660, which is 0x1234, and not 80.
    reset.GetServiceName();
    reset.SetPort(0x1234, "", false);
    EXPECT_TRUE(reset.GetProtocol().empty());
    EXPECT_EQ(reset.GetNumericText(), "4660");
}

} // namespace
