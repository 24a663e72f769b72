// Reference sessions of TCP and UDP frames: the server end by service port,
// by the first frame's destination and by connection request; port reuse,
// entries per transport and their reset.
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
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
    for (const auto& [address, port] : {std::pair{kClient, 1030}, std::pair{kServer, 80}}) {
        ASSERT_NE(m_Map.Lookup(address, static_cast<std::uint16_t>(port), 6), nullptr) << port;
        EXPECT_EQ(*m_Map.Lookup(address, static_cast<std::uint16_t>(port), 6), 80) << port;
    }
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

// Between two unlisted ports the destination of the first frame seen is
// taken for the server, and its port is stored for both ends; whoever talks
// to that endpoint afterwards, from whatever port, shares its number.
TEST_F(ReferenceSessionTest, AServiceOnAnUnlistedPortKeepsOneSessionForAllItsClients)
{
    EXPECT_EQ(Session(Udp(kClient, 50000, kServer, 60000)), 60000);
    EXPECT_EQ(Session(Udp(kServer, 60000, kClient, 50000)), 60000);
    const struct {
        std::uint32_t m_Address;
        std::uint16_t m_Port;
    } clients[] = {{kClient, 50001}, {kOther, 40000}, {Addr(10, 0, 0, 4), 61000}, {Addr(10, 0, 0, 5), 1030}};
    for (const auto& client : clients) {
        EXPECT_EQ(Session(Udp(client.m_Address, client.m_Port, kServer, 60000)), 60000) << client.m_Port;
        EXPECT_EQ(Session(Udp(kServer, 60000, client.m_Address, client.m_Port)), 60000) << client.m_Port;
        ASSERT_NE(m_Map.Lookup(client.m_Address, client.m_Port, 17), nullptr) << client.m_Port;
        EXPECT_EQ(*m_Map.Lookup(client.m_Address, client.m_Port, 17), 60000) << client.m_Port;
    }
}

TEST_F(ReferenceSessionTest, WithoutAServicePortTheDestinationOfTheFirstFrameIsTakenForTheServer)
{
    // Capture started in the middle of an exchange: the server's answer is
    // the first frame seen, and the client's port names the session.
    EXPECT_EQ(Session(Udp(kServer, 9000, kClient, 45000)), 45000);
    EXPECT_EQ(Session(Udp(kClient, 45000, kServer, 9000)), 45000);
    ASSERT_NE(m_Map.Lookup(kServer, 9000, 17), nullptr);
    EXPECT_EQ(*m_Map.Lookup(kServer, 9000, 17), 45000);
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
    // The answer to a request not seen: its sender is the server.
    EXPECT_EQ(Session(Tcp(kOther, 31000, kClient, 21000, SynAck)), 31000);
    EXPECT_EQ(Session(Tcp(kClient, 21000, kOther, 31000, Ack)), 31000);
}

TEST_F(ReferenceSessionTest, AReusedClientPortCarriesNothingToItsNewPeer)
{
    const std::uint32_t later = Addr(10, 0, 0, 4);
    // The client asks a name server, then sends from the same port to an
    // unlisted one; no connection request marks the new exchange.
    EXPECT_EQ(Session(Udp(kClient, 40000, kServer, 53)), 53);
    EXPECT_EQ(Session(Udp(kClient, 40000, kOther, 7000)), 7000);
    EXPECT_EQ(Session(Udp(kOther, 7000, kClient, 40000)), 7000);
    // The same over TCP, with a connection request and without one.
    EXPECT_EQ(Session(Tcp(kClient, 40000, kServer, 80, Ack)), 80);
    EXPECT_EQ(Session(Tcp(kClient, 40000, kOther, 30000, Syn)), 30000);
    EXPECT_EQ(Session(Tcp(kClient, 40001, kServer, 80, Ack)), 80);
    EXPECT_EQ(Session(Tcp(kClient, 40001, kOther, 30001, Ack)), 30001);
    // Other clients of the new peers see the peers' own ports.
    EXPECT_EQ(Session(Udp(later, 50001, kOther, 7000)), 7000);
    EXPECT_EQ(Session(Tcp(later, 50002, kOther, 30000, Ack)), 30000);
    EXPECT_EQ(Session(Tcp(later, 50003, kOther, 30001, Ack)), 30001);
    // The first peers keep theirs.
    EXPECT_EQ(Session(Udp(later, 50004, kServer, 53)), 53);
    EXPECT_EQ(Session(Tcp(kServer, 80, kClient, 40000, Ack)), 80);
}

TEST_F(ReferenceSessionTest, AConnectionRequestCorrectsAWrongGuess)
{
    // The answer seen first makes the client's port 20000 the server's.
    EXPECT_EQ(Session(Tcp(kServer, 30000, kClient, 20000, Ack)), 20000);
    ASSERT_NE(m_Map.Lookup(kClient, 20000, 6), nullptr);
    // The client's next connection from that port names it as the client.
    EXPECT_EQ(Session(Tcp(kClient, 20000, kOther, 30000, Syn)), 30000);
    EXPECT_EQ(Session(Tcp(kOther, 30000, kClient, 20000, Ack)), 30000);
}

TEST_F(ReferenceSessionTest, EntriesAreKeptPerTransportAndClearedOnReset)
{
    m_Map.Store(kServer, 9000, 9000, 17);
    EXPECT_EQ(m_Map.Lookup(kServer, 9000, 6), nullptr);
    ASSERT_NE(m_Map.Lookup(kServer, 9000, 17), nullptr);
    EXPECT_EQ(*m_Map.Lookup(kServer, 9000, 17), 9000);
    EXPECT_EQ(Session(Tcp(kServer, 9000, kClient, 50000, Ack)), 50000);

    EXPECT_EQ(Session(Udp(kClient, 50000, kServer, 60000)), 60000);
    EXPECT_EQ(m_Map.GetCount(), 5u);
    m_Map.RemoveAll();
    EXPECT_EQ(m_Map.GetCount(), 0u);
    EXPECT_EQ(m_Map.Lookup(kServer, 9000, 17), nullptr);
    // Nothing learnt before: the answer's destination is taken for the server.
    EXPECT_EQ(Session(Udp(kServer, 60000, kClient, 50000)), 50000);
}

TEST_F(ReferenceSessionTest, ChangedServicePortsAreHonoured)
{
    TransportPacket_TCPUDP::AddServicePort(8080);
    EXPECT_EQ(Session(Tcp(kServer, 8080, kClient, 1500, Ack)), 8080);
    TransportPacket_TCPUDP::RemoveServicePort(80);
    EXPECT_EQ(Session(Tcp(kClient, 40000, kServer, 80, Syn)), 80); // the request still names the server
    EXPECT_EQ(Session(Tcp(kServer, 80, kClient, 40000, Ack)), 80);
}

} // namespace
