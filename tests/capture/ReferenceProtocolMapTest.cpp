// Reference sessions of TCP and UDP frames: server detection by service
// port, by connection request and by the lower port, port reuse, entries
// per transport and their reset.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "capture/accounting/ReferenceProtocolMap.h"
#include "capture/decode/Packet.h"
#include "capture/decode/TransportPackets.h"
#include "tests/capture/FrameBuilder.h"

namespace {

using frames::Bytes;

constexpr std::uint32_t Addr(int a, int b, int c, int d)
{
    return (static_cast<std::uint32_t>(a) << 24) | (static_cast<std::uint32_t>(b) << 16)
           | (static_cast<std::uint32_t>(c) << 8) | static_cast<std::uint32_t>(d);
}

constexpr std::uint8_t Syn = 0x02;
constexpr std::uint8_t Ack = 0x10;
constexpr std::uint8_t SynAck = 0x12;

// An Ethernet II frame carrying IPv4 with the given transport unit.
Bytes IpFrame(std::uint8_t protocol, std::uint32_t source, std::uint32_t destination, const Bytes& transport)
{
    return frames::Ethernet2({0x00, 0x11, 0x22, 0x33, 0x44, 0x55}, {0x00, 0x66, 0x77, 0x88, 0x99, 0xAA}, 0x0800,
                             frames::Ipv4(frames::Be32(source), frames::Be32(destination), protocol, transport));
}

// TCP with six bytes of data.
Bytes Tcp(std::uint32_t source, std::uint16_t sourcePort, std::uint32_t destination, std::uint16_t destinationPort,
          std::uint8_t flags)
{
    return IpFrame(6, source, destination,
                   frames::Tcp(sourcePort, destinationPort, flags, Bytes(6, 0xAB),
                               {.m_Sequence = 0x1000, .m_Window = 0xFFFF}));
}

// UDP with four bytes of data.
Bytes Udp(std::uint32_t source, std::uint16_t sourcePort, std::uint32_t destination, std::uint16_t destinationPort)
{
    return IpFrame(17, source, destination, frames::Udp(sourcePort, destinationPort, {1, 2, 3, 4}));
}

class ReferenceSessionTest : public ::testing::Test {
protected:
    ReferenceSessionTest()
    {
        TransportPacket_TCPUDP::ResetServicePorts();
        m_Map.RemoveAll();
    }
    ~ReferenceSessionTest() override { TransportPacket_TCPUDP::ResetServicePorts(); }

    std::uint16_t Session(const Bytes& frame)
    {
        Packet packet(frame.data(), static_cast<int>(frame.size()), 0);
        packet.Decode();
        return m_Map.GetReferenceSession(packet);
    }

    ReferenceSessionMap m_Map;
};

const std::uint32_t kClient = Addr(10, 0, 0, 1);
const std::uint32_t kServer = Addr(10, 0, 0, 2);
const std::uint32_t kOther = Addr(10, 0, 0, 3);

TEST_F(ReferenceSessionTest, ServicePortDecidesBothDirections)
{
    EXPECT_EQ(Session(Tcp(kClient, 1030, kServer, 80, Ack)), 80);
    EXPECT_EQ(Session(Tcp(kServer, 80, kClient, 1030, Ack)), 80);
    EXPECT_EQ(Session(Udp(kServer, 53, kClient, 40000)), 53);
}

TEST_F(ReferenceSessionTest, FramesWithoutOneServerEndGiveTheirSessionNumber)
{
    struct Case {
        const char* m_Name;
        Bytes m_Frame;
        std::uint16_t m_Session;
    };
    Bytes icmp = {8, 0, 0, 0, 0x12, 0x34, 0, 1, 0xAB, 0xAB, 0xAB, 0xAB};
    Bytes arp = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x00, 0x66, 0x77, 0x88, 0x99, 0xAA, 0x08, 0x06};
    arp.resize(60, 0);
    Bytes truncated = Tcp(kClient, 40000, kServer, 50000, Ack);
    truncated.resize(14 + 20 + 10); // half a TCP header
    truncated[17] = 30;             // IP total length: header + 10
    const Case cases[] = {
        {"both service ports", Udp(kClient, 123, kServer, 53), 53},
        {"endpoint to itself", Udp(kClient, 40000, kClient, 40000), 40000},
        {"ICMP echo", IpFrame(1, kClient, kServer, icmp), 0xE008},
        {"ARP", arp, 0},
        {"TCP header cut short", truncated, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Session(c.m_Frame), c.m_Session) << c.m_Name;
        EXPECT_EQ(m_Map.GetCount(), 0u) << c.m_Name;
    }
}

TEST_F(ReferenceSessionTest, ConnectionRequestNamesTheServerOfUnlistedPorts)
{
    EXPECT_EQ(Session(Tcp(kClient, 40000, kServer, 8080, Syn)), 8080);
    EXPECT_EQ(Session(Tcp(kServer, 8080, kClient, 40000, SynAck)), 8080);
    EXPECT_EQ(Session(Tcp(kClient, 40000, kServer, 8080, Ack)), 8080);
    EXPECT_EQ(Session(Tcp(kServer, 8080, kClient, 40000, Ack)), 8080);
    // A second client of the same server, its port lower than the server's.
    EXPECT_EQ(Session(Tcp(kOther, 5000, kServer, 8080, Ack)), 8080);
    EXPECT_EQ(Session(Tcp(kServer, 8080, kOther, 5000, Ack)), 8080);
    ASSERT_NE(m_Map.Lookup(kServer, 8080, 6), nullptr);
    EXPECT_EQ(*m_Map.Lookup(kServer, 8080, 6), 8080);
    // Client endpoints are not recorded.
    EXPECT_EQ(m_Map.Lookup(kClient, 40000, 6), nullptr);
    EXPECT_EQ(m_Map.Lookup(kOther, 5000, 6), nullptr);
}

TEST_F(ReferenceSessionTest, AReplySeenFirstDoesNotMakeTheClientPortTheSession)
{
    // Capture started in the middle of an exchange: the server's answer is
    // the first frame seen.
    EXPECT_EQ(Session(Udp(kServer, 9000, kClient, 45000)), 9000);
    EXPECT_EQ(Session(Udp(kClient, 45000, kServer, 9000)), 9000);
    EXPECT_EQ(Session(Udp(kOther, 50000, kServer, 9000)), 9000);
    EXPECT_EQ(m_Map.Lookup(kClient, 45000, 17), nullptr);
}

TEST_F(ReferenceSessionTest, AReusedClientPortCarriesNothingToItsNewPeer)
{
    // The client talks to a web server, then reuses its port elsewhere.
    EXPECT_EQ(Session(Tcp(kClient, 40000, kServer, 80, Ack)), 80);
    EXPECT_EQ(Session(Udp(kClient, 40000, kOther, 7000)), 7000);
    EXPECT_EQ(Session(Tcp(kClient, 40000, kOther, 30000, Syn)), 30000);
    // Other clients of the new peers see the peers' own ports.
    EXPECT_EQ(Session(Udp(Addr(10, 0, 0, 4), 50001, kOther, 7000)), 7000);
    EXPECT_EQ(Session(Tcp(Addr(10, 0, 0, 4), 50002, kOther, 30000, Ack)), 30000);
    for (const std::uint16_t transport : {6, 17}) {
        const std::uint16_t* entry = m_Map.Lookup(kOther, transport == 6 ? 30000 : 7000, transport);
        ASSERT_NE(entry, nullptr);
        EXPECT_NE(*entry, 80);
    }
}

TEST_F(ReferenceSessionTest, AConnectionRequestCorrectsAWrongGuess)
{
    // Both ports unlisted, no request seen: the lower port is taken for the
    // server (here wrongly: 20000 is the client).
    EXPECT_EQ(Session(Tcp(kClient, 20000, kServer, 30000, Ack)), 20000);
    ASSERT_NE(m_Map.Lookup(kClient, 20000, 6), nullptr);
    // The client's next connection from that port names it as the client.
    EXPECT_EQ(Session(Tcp(kClient, 20000, kOther, 30000, Syn)), 30000);
    EXPECT_EQ(m_Map.Lookup(kClient, 20000, 6), nullptr);
    EXPECT_EQ(Session(Tcp(kOther, 30000, kClient, 20000, Ack)), 30000);
}

TEST_F(ReferenceSessionTest, EntriesAreKeptPerTransportAndClearedOnReset)
{
    m_Map.Store(kServer, 9000, 9000, 17);
    EXPECT_EQ(m_Map.Lookup(kServer, 9000, 6), nullptr);
    ASSERT_NE(m_Map.Lookup(kServer, 9000, 17), nullptr);
    EXPECT_EQ(*m_Map.Lookup(kServer, 9000, 17), 9000);

    EXPECT_EQ(Session(Udp(kClient, 50000, kServer, 60000)), 50000);
    EXPECT_EQ(m_Map.GetCount(), 2u);
    m_Map.RemoveAll();
    EXPECT_EQ(m_Map.GetCount(), 0u);
    EXPECT_EQ(m_Map.Lookup(kServer, 9000, 17), nullptr);
    EXPECT_EQ(Session(Udp(kClient, 50000, kServer, 40000)), 40000);
}

TEST_F(ReferenceSessionTest, ChangedServicePortsAreHonoured)
{
    TransportPacket_TCPUDP::AddServicePort(8080);
    EXPECT_EQ(Session(Tcp(kServer, 8080, kClient, 1500, Ack)), 8080);
    TransportPacket_TCPUDP::RemoveServicePort(80);
    EXPECT_EQ(Session(Tcp(kClient, 40000, kServer, 80, Syn)), 80); // the request still names the server
    EXPECT_EQ(m_Map.GetCount(), 1u);
}

} // namespace
