// Tests of the transport, session, presentation and application decoders on
// hand-built Ethernet frames, of their names and of the service-port rule.
// Every frame is decoded from a heap buffer of exactly its size, so a read
// past the captured bytes is caught by the address sanitizer.
#include "capture/decode/Packet.h"
#include "capture/decode/ProtocolTable.h"
#include "capture/decode/SessionPackets.h"
#include "capture/decode/TransportPackets.h"
#include "tests/capture/FrameBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

using frames::Bytes;
using frames::Cat;
using frames::Prefix;

// Both addresses serve twice: as the Ethernet addresses of the frames and as the six-byte node
// addresses inside the IPX header.
const Bytes kDestination = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
const Bytes kSource = {0x00, 0x66, 0x77, 0x88, 0x99, 0xAA};

// An Ethernet II frame with IPv4 (10.0.0.1 to 10.0.0.2) without options;
// `totalLength` 0 means header + payload.
Bytes Ip(std::uint8_t protocol, const Bytes& payload, int totalLength = 0, std::uint16_t fragment = 0)
{
    frames::Ipv4Fields fields;
    // The builder's own total is 20 header bytes plus the payload, and the adjustment is added to
    // it. A wanted total of 30 over 16 payload bytes gives 30 - 20 - 16 = -6. The payload itself
    // is not shortened, so the field can disagree with the bytes that follow.
    if (totalLength != 0)
        fields.m_TotalLengthAdjust = totalLength - 20 - static_cast<int>(payload.size());
    // `fragment` is laid out like the IPv4 header word: the low 13 bits are the offset in units of
    // 8 bytes, and 0x2000 is the more-fragments bit. The value 0x0002 is therefore a last fragment
    // starting at byte 16, which holds no transport header.
    fields.m_FragmentOffset = fragment & 0x1FFFu;
    fields.m_MoreFragments = (fragment & 0x2000u) != 0;
    return frames::Ethernet2(kDestination, kSource, 0x0800,
                             frames::Ipv4({10, 0, 0, 1}, {10, 0, 0, 2}, protocol, payload, fields));
}

Bytes Icmp(std::uint8_t type, int extra = 4)
{
    // Type, code 0, a zero checksum that is not computed, identifier 0x1234 and sequence 1. With
    // the default `extra` the message has 8 + 4 = 12 bytes.
    Bytes b = {type, 0, 0, 0, 0x12, 0x34, 0x00, 0x01};
    b.resize(b.size() + static_cast<std::size_t>(extra), 0xAB);
    return b;
}

// TCP: sequence 0x1000, window 0xFFFF, checksum 0xBEEF; a data offset over
// 5 adds NOP options.
Bytes Tcp(std::uint16_t source, std::uint16_t destination, std::uint8_t flags, const Bytes& payload = {},
          std::uint8_t dataOffset = 5)
{
    // The data offset is handed on as given, so values that contradict the bytes are possible: 0
    // and 4 claim less than the 20-byte minimum, and 15 claims a 60-byte header.
    return frames::Tcp(source, destination, flags, payload,
                       {.m_Sequence = 0x1000, .m_DataOffset = dataOffset, .m_Window = 0xFFFF, .m_Checksum = 0xBEEF});
}

// UDP with checksum 0xCAFE; `udpLength` -1 means header + payload.
Bytes Udp(std::uint16_t source, std::uint16_t destination, const Bytes& payload = {}, int udpLength = -1)
{
    // A length other than -1 goes into the header in place of the real one, so 7 claims less than
    // the 8-byte header and 200 claims more than the datagram holds.
    return frames::Udp(source, destination, payload, {.m_Length = udpLength, .m_Checksum = 0xCAFE});
}

// A DNS header with the given flag byte h[2] (opcode in bits 6 to 3).
Bytes Dns(std::uint8_t flags, int extra = 0)
{
    // Identifier 0xABCD and a question count of 1. No question is built to match the count; the
    // bytes added by `extra` are plain zeros, so these frames suit tests of the header and not of
    // the sections behind it.
    Bytes b = {0xAB, 0xCD, flags, 0x00, 0, 1, 0, 0, 0, 0, 0, 0};
    b.resize(b.size() + static_cast<std::size_t>(extra), 0x00);
    return b;
}

Bytes DnsOverTcp(std::uint8_t flags)
{
    // The message has 12 + 5 = 17 bytes, so the two-byte big-endian length that DNS over TCP puts
    // in front is 0x0011. A decoder that failed to skip it would take 0xAB for the flag byte and
    // read opcode 5, giving 261 where the table expects 258.
    const Bytes dns = Dns(flags, 5);
    return Cat({frames::Be16(static_cast<unsigned>(dns.size())), dns});
}

// Moves the opcode to bits 6 to 3, so opcode 2 becomes 0x10. The tests expect the presentation
// number to be 256 plus the opcode: 256, 257 and 258 for 0, 1 and 2.
constexpr std::uint8_t kOpcode(int opcode) { return static_cast<std::uint8_t>(opcode << 3); }

// An Ethernet II frame with IPX between the two hosts on network 1.
Bytes Ipx(std::uint8_t packetType, const Bytes& payload)
{
    // EtherType 0x8137 is IPX. The destination address is passed before the source. The IPX header
    // takes 30 bytes, so the payload starts at frame byte 14 + 30 = 44, the offset the short
    // captures below count from.
    return frames::Ethernet2(kDestination, kSource, 0x8137,
                             frames::Ipx(packetType, {1, kDestination, 0x0451}, {1, kSource, 0x4000}, payload));
}

Bytes Spx(int size = 12)
{
    // In order: connection control 0x80 (system packet), datastream type 0, source connection
    // 0x1234, destination connection 0x5678, sequence 7, acknowledgement 3 and allocation 5.
    // HeaderFieldsAndLengths relies on these values.
    Bytes b = {0x80, 0x00, 0x12, 0x34, 0x56, 0x78, 0x00, 0x07, 0x00, 0x03, 0x00, 0x05};
    // This grows or cuts: 20 leaves 8 data bytes behind the 12-byte header, while 11 drops the
    // last byte of the allocation field and so makes an incomplete header.
    b.resize(static_cast<std::size_t>(size), 0);
    return b;
}

// NetBIOS over LLC: 802.3 to the NetBIOS group address with DSAP/SSAP 0xF0,
// UI control, and a 14-byte NetBIOS header without names.
Bytes NetBios(std::uint8_t command)
{
    // The first two bytes are the header length and the next two the delimiter 0xEFFF, both
    // little-endian. The command in byte 4 is the one thing that varies, and it selects both the
    // transport number and the session number the tests expect: 0x08 gives 338 and 0xE108.
    const Bytes netbios = {14, 0, 0xFF, 0xEF, command, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00};
    return frames::Ethernet3({0x03, 0x00, 0x00, 0x00, 0x00, 0x01}, kSource, Cat({frames::Llc(0xF0, 0xF0, 0x03), netbios}));
}

// A packet decoded from an exactly sized copy of the frame (medium 0, Ethernet).
class DecodedFrame {
public:
    // `captured` is clamped to the frame size, so the default SIZE_MAX keeps the whole frame and a
    // smaller value imitates a snap length. An empty capture still allocates one byte, although
    // the packet is told a length of 0.
    explicit DecodedFrame(const Bytes& frame, std::size_t captured = SIZE_MAX)
        : m_Size(std::min(frame.size(), captured)),
          m_Data(new std::uint8_t[m_Size == 0 ? 1 : m_Size]),
          m_Packet(m_Data.get(), static_cast<int>(m_Size), std::int32_t{0})
    {
        // The packet already holds the buffer's address at this point, but the buffer is still
        // uninitialized, so the copy has to come before Decode().
        std::memcpy(m_Data.get(), frame.data(), m_Size);
        m_Packet.Decode();
    }
    Packet& operator*() { return m_Packet; }
    Packet* operator->() { return &m_Packet; }

private:
    // The member order matters. Members are initialized in this order, and the allocation and the
    // packet both read m_Size. Destruction runs backwards, so the packet goes before the buffer it
    // was given.
    std::size_t m_Size;
    std::unique_ptr<std::uint8_t[]> m_Data;
    Packet m_Packet;
};

// Has the plain function signature the tables store as a pointer, so a row can name the decoder
// class it expects. The cast also accepts classes derived from T and yields false for null; the
// protocol numbers compared beside it tell related decoders apart.
template <class T>
bool Is(const GenericPacket* decoder)
{
    return dynamic_cast<const T*>(decoder) != nullptr;
}

// Declared ahead because the truncation test uses it before its definition.
void TouchHeaderFields(Packet& packet);

// One frame and what each layer above the network must report. The number and the decoder class
// are separate expectations, because an Unknown decoder can still carry a number, such as 6 for a
// TCP header that is too short.
struct DecodeCase {
    const char* what;
    Bytes frame;
    std::uint16_t transport;
    bool (*transportIs)(const GenericPacket*);
    std::uint16_t session;
    bool (*sessionIs)(const GenericPacket*);
    std::uint16_t presentation;
};

std::vector<DecodeCase> DecodeCases()
{
    using TU = TransportPacket_Unknown;
    using SU = SessionPacket_Unknown;
    // How the expected numbers arise: ICMP sessions are 0xE000 plus the type, so an echo request
    // is 0xE008. NetBIOS sessions are 0xE100 plus the command, or 0xE1FF for the other kind. TCP
    // and UDP give the destination port, but the TCP rows with SYN, FIN or RST give 0. SPX is 272
    // + 5 = 277. For IPX type 64 the same sum would be 336, the number of the NetBIOS row for
    // other kinds, and the row expects 528.
    return {
        {"ICMP echo request", Ip(1, Icmp(8)), 1, Is<TransportPacket_ICMP>, 0xE008, Is<SU>, 0},
        {"ICMP destination unreachable", Ip(1, Icmp(3, 28)), 1, Is<TransportPacket_ICMP>, 0xE003, Is<SU>, 0},
        {"ICMP of 8 bytes", Ip(1, Icmp(0, 0)), 1, Is<TransportPacket_ICMP>, 0xE000, Is<SU>, 0},
        {"TCP SYN", Ip(6, Tcp(1030, 80, 0x02)), 6, Is<TransportPacket_TCP>, 0, Is<SU>, 0},
        {"TCP SYN+ACK", Ip(6, Tcp(80, 1030, 0x12)), 6, Is<TransportPacket_TCP>, 0, Is<SU>, 0},
        {"TCP FIN+ACK", Ip(6, Tcp(1030, 80, 0x11)), 6, Is<TransportPacket_TCP>, 0, Is<SU>, 0},
        {"TCP RST", Ip(6, Tcp(1030, 80, 0x04)), 6, Is<TransportPacket_TCP>, 0, Is<SU>, 0},
        {"TCP ACK", Ip(6, Tcp(1030, 80, 0x10)), 6, Is<TransportPacket_TCP>, 80, Is<SU>, 0},
        {"TCP PSH+ACK with options", Ip(6, Tcp(1030, 80, 0x18, {'G', 'E', 'T'}, 8)), 6, Is<TransportPacket_TCP>, 80,
         Is<SU>, 0},
        {"UDP query to DNS", Ip(17, Udp(1029, 53, Dns(kOpcode(0) | 0x01))), 17, Is<TransportPacket_UDP>, 53,
         Is<SessionPacket_DNS>, 256},
        {"DNS inverse query", Ip(17, Udp(1029, 53, Dns(kOpcode(1)))), 17, Is<TransportPacket_UDP>, 53,
         Is<SessionPacket_DNS>, 257},
        {"DNS status request", Ip(17, Udp(1029, 53, Dns(kOpcode(2)))), 17, Is<TransportPacket_UDP>, 53,
         Is<SessionPacket_DNS>, 258},
        {"DNS authoritative answer to port 53", Ip(17, Udp(53, 53, Dns(0x80 | kOpcode(0) | 0x04))), 17,
         Is<TransportPacket_UDP>, 53, Is<SessionPacket_DNS>, 256},
        {"DNS reply to the client port", Ip(17, Udp(53, 1029, Dns(0x80))), 17, Is<TransportPacket_UDP>, 1029, Is<SU>,
         0},
        {"DNS over TCP skips the length prefix", Ip(6, Tcp(1030, 53, 0x18, DnsOverTcp(kOpcode(2)))), 6,
         Is<TransportPacket_TCP>, 53, Is<SessionPacket_DNS>, 258},
        {"SPX", Ipx(5, Spx(20)), 277, Is<TransportPacket_SPX>, 0, Is<SU>, 0},
        {"IPX type 64 is no NetBIOS kind", Ipx(64, Bytes(8, 0)), 528, Is<TU>, 0, Is<SU>, 0},
        {"NetBIOS NMP ADD_NAME_QUERY", NetBios(0x01), 337, Is<TransportPacket_NetBIOS_NMP>, 0xE101, Is<SU>, 0},
        {"NetBIOS UDP DATAGRAM", NetBios(0x08), 338, Is<TransportPacket_NetBIOS_UDP>, 0xE108, Is<SU>, 0},
        {"NetBIOS DMP STATUS_QUERY", NetBios(0x03), 339, Is<TransportPacket_NetBIOS_DMP>, 0xE103, Is<SU>, 0},
        {"NetBIOS SMP NAME_QUERY", NetBios(0x0A), 340, Is<TransportPacket_NetBIOS_SMP>, 0xE10A, Is<SU>, 0},
        {"NetBIOS other kind", NetBios(0x20), 336, Is<TransportPacket_NetBIOS>, 0xE1FF, Is<SU>, 0},
        {"IP fragment", Ip(17, Bytes(16, 0), 0, 0x0002), 255, Is<TU>, 0, Is<SU>, 0},
        {"IGMP is not decoded", Ip(2, Bytes(8, 0)), 2, Is<TU>, 0, Is<SU>, 0},
        // Truncated and lying headers: the layer becomes Unknown with the
        // number the layer below gave, and nothing above it is decoded.
        {"ICMP header of 7 bytes", Ip(1, Bytes(7, 8)), 1, Is<TU>, 0, Is<SU>, 0},
        {"TCP header of 19 bytes", Ip(6, Prefix(Tcp(1, 80, 0x10), 19)), 6, Is<TU>,
         0, Is<SU>, 0},
        {"TCP data offset 4", Ip(6, Tcp(1030, 80, 0x10, Bytes(8, 0), 4)), 6, Is<TU>, 0, Is<SU>, 0},
        {"TCP data offset 0", Ip(6, Tcp(1030, 80, 0x10, Bytes(8, 0), 0)), 6, Is<TU>, 0, Is<SU>, 0},
        {"TCP data offset beyond the datagram",
         Ip(6, Prefix(Tcp(1030, 80, 0x10, {}, 15), 24)), 6, Is<TU>, 0, Is<SU>, 0},
        {"UDP header of 7 bytes", Ip(17, Bytes(7, 0)), 17, Is<TU>, 0, Is<SU>, 0},
        {"UDP length 7", Ip(17, Udp(1029, 53, Dns(0), 7)), 17, Is<TU>, 0, Is<SU>, 0},
        // A first fragment: the UDP length covers the whole datagram; the
        // header decodes and the layer is cut to what the fragment holds.
        {"UDP length beyond the datagram", Ip(17, Udp(1029, 53, Dns(0), 200)), 17, Is<TransportPacket_UDP>, 53,
         Is<SessionPacket_DNS>, 256},
        {"UDP to 53 without a DNS header", Ip(17, Udp(1029, 53)), 17, Is<TransportPacket_UDP>, 53, Is<SU>, 0},
        {"DNS header of 11 bytes", Ip(17, Udp(1029, 53, Bytes(11, 0))), 17, Is<TransportPacket_UDP>, 53, Is<SU>, 0},
        {"TCP ACK to 53 without payload", Ip(6, Tcp(1030, 53, 0x10)), 6, Is<TransportPacket_TCP>, 53, Is<SU>, 0},
        {"SPX header of 11 bytes", Ipx(5, Spx(11)), 277, Is<TU>, 0, Is<SU>, 0},
        // Ports that share their values with ICMP types and NetBIOS commands
        // stay ports.
        {"UDP to port 57352", Ip(17, Udp(1029, 0xE008, Bytes(4, 0))), 17, Is<TransportPacket_UDP>, 0xE008, Is<SU>, 0},
        {"TCP to port 57610", Ip(6, Tcp(1029, 0xE10A, 0x10)), 6, Is<TransportPacket_TCP>, 0xE10A, Is<SU>, 0},
    };
}

TEST(TransportDecodeTest, FramesDecodeToTheirNumbersPerLayer)
{
    for (const DecodeCase& c : DecodeCases()) {
        SCOPED_TRACE(c.what);
        DecodedFrame packet(c.frame);
        // Fatal, since the following lines dereference the pointer.
        ASSERT_NE(packet->GetTransport(), nullptr);
        EXPECT_EQ(packet->GetTransport()->GetProtocol(), c.transport);
        EXPECT_TRUE(c.transportIs(packet->GetTransport()));
        EXPECT_EQ(packet->GetSession()->GetProtocol(), c.session);
        EXPECT_TRUE(c.sessionIs(packet->GetSession()));
        // The session must remember the transport number even when it is Unknown itself, because
        // session names depend on what lies below.
        EXPECT_EQ(packet->GetSession()->GetProtocolBelow(), c.transport);
        EXPECT_EQ(packet->GetPresentation()->GetProtocol(), c.presentation);
        // Holds for the DNS rows too: the presentation layer then carries 256 to 258 but stays an
        // Unknown decoder, so the operation is known by its number alone.
        EXPECT_TRUE(Is<PresentationPacket_Unknown>(packet->GetPresentation()));
        EXPECT_EQ(packet->GetApplication()->GetProtocol(), 0);
        EXPECT_TRUE(Is<ApplicationPacket_Unknown>(packet->GetApplication()));
    }
}

// Every prefix of every frame: no read outside the captured bytes (the
// sanitizer watches), no negative length, and no layer decoded above one
// that has no next layer.
TEST(TransportDecodeTest, EveryTruncationDecodesWithinTheCapture)
{
    for (const DecodeCase& c : DecodeCases()) {
        // Runs from an empty capture to the whole frame inclusive. The length fields inside the
        // frame stay as built, so most cuts leave headers that promise more than the buffer holds.
        for (std::size_t captured = 0; captured <= c.frame.size(); ++captured) {
            SCOPED_TRACE(std::string(c.what) + " captured " + std::to_string(captured));
            DecodedFrame packet(c.frame, captured);
            // Comes before the length checks so that a decoder accepted over too few bytes
            // performs its out-of-range read here, where the sanitizer can report it.
            TouchHeaderFields(*packet);
            for (int layer = PacketLayerDataLink; layer <= PacketLayerApplication; ++layer) {
                const GenericPacket* decoder = packet->GetLayer(layer);
                ASSERT_NE(decoder, nullptr);
                EXPECT_GE(decoder->GetLength(), 0);
                EXPECT_GE(decoder->GetHeaderLength(), 0);
                EXPECT_GE(decoder->GetDataLength(), 0);
                EXPECT_GE(decoder->GetAvailableDataLength(), 0);
                EXPECT_LE(decoder->GetAvailableDataLength(), static_cast<int>(captured));
                // Starts at the session because a transport that was not decoded may still carry a
                // number, such as 255 when the IPv4 header itself is cut. From the session up, a
                // layer above a dead end must be generic with number 0.
                if (layer > PacketLayerTransport && !packet->GetLayer(layer - 1)->HasNextLayer()) {
                    EXPECT_TRUE(decoder->IsGeneric());
                    EXPECT_EQ(decoder->GetProtocol(), 0);
                }
            }
        }
    }
}

// Reads every header field the decoders of a packet offer, so that a decoder
// made over too few bytes reads past the buffer.
void TouchHeaderFields(Packet& packet)
{
    // Unsigned, so that an overflow of the sum wraps and is well defined; the total has no
    // meaning.
    unsigned sum = 0;
    const GenericPacket* transport = packet.GetTransport();
    if (const auto* tcp = dynamic_cast<const TransportPacket_TCP*>(transport)) {
        sum += tcp->GetChecksum() + tcp->GetUrgentPointer() + tcp->GetWindow() + tcp->GetAcknowledgement();
        // Walks as many bytes as the decoder claims, so an options length taken from an unchecked
        // data offset would run off the buffer.
        for (int i = 0; i < tcp->GetOptionsLength(); ++i)
            sum += tcp->GetOptions()[i];
    } else if (const auto* udp = dynamic_cast<const TransportPacket_UDP*>(transport)) {
        sum += udp->GetChecksum() + udp->GetUdpLength();
    } else if (const auto* icmp = dynamic_cast<const TransportPacket_ICMP*>(transport)) {
        sum += icmp->GetRestOfHeader() + icmp->GetChecksum();
    } else if (const auto* spx = dynamic_cast<const TransportPacket_SPX*>(transport)) {
        sum += spx->GetAllocation() + spx->GetConnectionControl();
    }
    if (const auto* dns = dynamic_cast<const SessionPacket_DNS*>(packet.GetSession()))
        sum += dns->GetAdditionalCount() + dns->GetIdentifier();
    // Reads every byte the layers offer as available data, which turns an overstated length into
    // an actual read past the end. Layers whose decoder has no branch above, such as NetBIOS, are
    // covered through their data here.
    for (int layer = PacketLayerTransport; layer <= PacketLayerApplication; ++layer) {
        for (std::uint8_t byte : packet.GetLayer(layer)->GetAvailableData())
            sum += byte;
    }
    // The volatile store makes the sum observable, so the optimizer cannot discard the reads that
    // led to it.
    volatile unsigned keep = sum;
    (void)keep;
}

// Every cut of a transport unit inside a datagram whose own length is
// truthful: the transport and session decoders alone must notice the
// missing bytes; the frame ends where the datagram does, so any read past
// it is caught.
TEST(TransportDecodeTest, EveryCutOfTheTransportUnitStaysInBounds)
{
    struct Unit {
        const char* what;
        // A plain function pointer suffices, as the lambdas below capture nothing. Each one wraps
        // the already cut unit, so the IPv4 or IPX length is computed from the shortened payload.
        Bytes (*wrap)(const Bytes&);
        Bytes unit;
    };
    const Unit units[] = {
        {"ICMP", [](const Bytes& u) { return Ip(1, u); }, Icmp(8)},
        {"TCP with options", [](const Bytes& u) { return Ip(6, u); }, Tcp(1030, 80, 0x18, {1, 2, 3}, 8)},
        {"DNS over TCP", [](const Bytes& u) { return Ip(6, u); }, Tcp(1030, 53, 0x18, DnsOverTcp(0))},
        {"DNS over UDP", [](const Bytes& u) { return Ip(17, u); }, Udp(1029, 53, Dns(0))},
        {"SPX", [](const Bytes& u) { return Ipx(5, u); }, Spx(14)},
    };
    for (const Unit& u : units) {
        for (std::size_t cut = 0; cut <= u.unit.size(); ++cut) {
            SCOPED_TRACE(std::string(u.what) + " cut to " + std::to_string(cut));
            // This differs from EveryTruncationDecodesWithinTheCapture, where the network length
            // reaches past the capture. Here a TCP unit cut to 19 bytes sits in a datagram of
            // exactly 39, so nothing in the network header reveals the cut.
            DecodedFrame packet(u.wrap(Prefix(u.unit, cut)));
            TouchHeaderFields(*packet);
            const GenericPacket* transport = packet->GetTransport();
            // Applies to Unknown decoders as well: with a cut of 0 the header length has to be 0.
            EXPECT_LE(transport->GetHeaderLength(), static_cast<int>(cut));
            // A concrete decoder may exist once its minimum header is there; with fewer bytes the
            // layer has to be generic.
            if (!transport->IsGeneric()) {
                EXPECT_GE(cut, static_cast<std::size_t>(transport->GetMinHeaderLength()));
            }
            const GenericPacket* session = packet->GetSession();
            // The session header has to fit in what the transport has left, so a DNS header cannot
            // be accepted over fewer bytes than it needs.
            EXPECT_LE(session->GetHeaderLength(), transport->GetAvailableDataLength());
        }
    }
}

TEST(TransportDecodeTest, HeaderFieldsAndLengths)
{
    {
        // Data offset 6 means 6 * 4 = 24 header bytes, 4 of them options. With the 3 payload bytes
        // the length is 27.
        DecodedFrame packet(Ip(6, Tcp(1030, 80, 0x18, {'G', 'E', 'T'}, 6)));
        const auto* tcp = dynamic_cast<const TransportPacket_TCP*>(packet->GetTransport());
        ASSERT_NE(tcp, nullptr);
        EXPECT_EQ(tcp->GetSourcePort(), 1030);
        EXPECT_EQ(tcp->GetDestinationPort(), 80);
        EXPECT_EQ(tcp->GetHeaderLength(), 24);
        EXPECT_EQ(tcp->GetLength(), 27);
        EXPECT_EQ(tcp->GetDataLength(), 3);
        EXPECT_EQ(tcp->GetOptionsLength(), 4);
        EXPECT_EQ(tcp->GetSequence(), 0x1000u);
        EXPECT_EQ(tcp->GetSequenceNumber(), 0x1000u);
        EXPECT_EQ(tcp->GetWindow(), 0xFFFF);
        EXPECT_EQ(tcp->GetChecksum(), 0xBEEF);
        EXPECT_TRUE(tcp->IsAck());
        EXPECT_TRUE(tcp->IsPsh());
        EXPECT_FALSE(tcp->IsSyn());
        EXPECT_EQ(tcp->GetPayloadStart()[0], 'G');
        EXPECT_EQ(tcp->GetSourceIpPort().GetPort(true), 1030);
        EXPECT_EQ(tcp->GetDestinationIpPort().GetProtocol(), "tcp");
    }
    {
        // Ethernet padding after the datagram: the UDP length counts.
        Bytes frame = Ip(17, Udp(1029, 2000, Bytes(2, 7)));
        // The frame has 14 + 20 + 8 + 2 = 44 bytes and is padded with 16 zeros to 60. A decoder
        // that took everything captured as payload would report a length of 26 in place of 10.
        frame.resize(60, 0);
        DecodedFrame packet(frame);
        const auto* udp = dynamic_cast<const TransportPacket_UDP*>(packet->GetTransport());
        ASSERT_NE(udp, nullptr);
        EXPECT_EQ(udp->GetLength(), 10);
        EXPECT_EQ(udp->GetDataLength(), 2);
        EXPECT_EQ(udp->GetChecksum(), 0xCAFE);
        EXPECT_EQ(udp->GetNextProtocol(), 2000);
    }
    {
        // A UDP length inside the capture but beyond the IP datagram: the
        // layer ends with the datagram, never in the Ethernet padding.
        Bytes frame = Ip(17, Udp(1029, 2000, Bytes(2, 7), 16));
        // The claimed 16 bytes would end at frame byte 14 + 20 + 16 = 50, still inside the 60
        // captured ones, so a check against the capture alone would accept them. The IPv4 total
        // length of 30 leaves 10 bytes for UDP, and that limit must win.
        frame.resize(60, 0);
        DecodedFrame packet(frame);
        const auto* udp = dynamic_cast<const TransportPacket_UDP*>(packet->GetTransport());
        ASSERT_NE(udp, nullptr);
        EXPECT_EQ(udp->GetLength(), 10);
        EXPECT_EQ(udp->GetDataLength(), 2);
    }
    {
        DecodedFrame packet(Ip(1, Icmp(8)));
        const auto* icmp = dynamic_cast<const TransportPacket_ICMP*>(packet->GetTransport());
        ASSERT_NE(icmp, nullptr);
        EXPECT_EQ(icmp->GetType(), 8);
        EXPECT_EQ(icmp->GetIdentifier(), 0x1234);
        EXPECT_EQ(icmp->GetSequence(), 1);
        EXPECT_EQ(icmp->GetLength(), 12);
        EXPECT_EQ(icmp->GetDataLength(), 4);
    }
    {
        // Of the 20 bytes, 12 are the header and 8 the data.
        DecodedFrame packet(Ipx(5, Spx(20)));
        const auto* spx = dynamic_cast<const TransportPacket_SPX*>(packet->GetTransport());
        ASSERT_NE(spx, nullptr);
        EXPECT_TRUE(spx->IsSystemPacket());
        EXPECT_EQ(spx->GetSourceConnection(), 0x1234);
        EXPECT_EQ(spx->GetDestinationConnection(), 0x5678);
        EXPECT_EQ(spx->GetSequenceNumber(), 7u);
        EXPECT_EQ(spx->GetAllocation(), 5);
        EXPECT_EQ(spx->GetDataLength(), 8);
    }
    {
        // The flag byte is 0x80 | 0x08 | 0x04 | 0x01 = 0x8D, which sets response, opcode 1,
        // authoritative answer and recursion desired at once. Each accessor must pick out its own
        // bits.
        DecodedFrame packet(Ip(17, Udp(1029, 53, Dns(0x80 | kOpcode(1) | 0x04 | 0x01))));
        const auto* dns = dynamic_cast<const SessionPacket_DNS*>(packet->GetSession());
        ASSERT_NE(dns, nullptr);
        EXPECT_EQ(dns->GetIdentifier(), 0xABCD);
        EXPECT_TRUE(dns->IsResponse());
        EXPECT_EQ(dns->GetOpcode(), 1);
        EXPECT_TRUE(dns->IsAuthoritativeAnswer());
        EXPECT_TRUE(dns->IsRecursionDesired());
        EXPECT_EQ(dns->GetQuestionCount(), 1);
        EXPECT_EQ(dns->GetHeaderLength(), 12);
    }
}

// --- datagrams captured short ---------------------------------------------------

// An IPv4 datagram whose total length field is 0, as segmentation offload
// hands datagrams to a capture.
Bytes IpWithoutTotalLength(std::uint8_t protocol, const Bytes& payload)
{
    frames::Ipv4Fields fields;
    // Cancels the 20 header bytes and the payload the builder would count, leaving 0 in the field
    // whatever the payload size.
    fields.m_TotalLengthAdjust = -20 - static_cast<int>(payload.size());
    return frames::Ethernet2(kDestination, kSource, 0x0800,
                             frames::Ipv4({10, 0, 0, 1}, {10, 0, 0, 2}, protocol, payload, fields));
}

// A frame cut at a snap length: its length fields (IPv4 total length, IPX
// length) are true and reach past the captured bytes.
struct ShortCase {
    // Also becomes the test's name, so it must remain distinct from the other rows after its
    // punctuation is replaced.
    const char* m_Name;
    Bytes m_Frame; // as it was on the wire
    std::size_t m_Captured;
    std::uint16_t m_Transport;
    bool m_TransportDecoded; // a concrete transport decoder, not Unknown
    std::uint16_t m_Session;
    std::uint16_t m_Presentation;
    // The length the network layer must report. It follows the header's length field even where
    // fewer bytes were captured, and is 0 when the IPv4 header is incomplete.
    int m_NetworkLength;
};

// GoogleTest prints a parameter through this operator, so a failure shows the case name and not
// the bytes of the frame.
std::ostream& operator<<(std::ostream& out, const ShortCase& c)
{
    return out << c.m_Name;
}

std::vector<ShortCase> ShortCases()
{
    // The cuts below count from the frame start. TCP begins at 14 + 20 = 34, so 54 keeps exactly
    // its 20-byte header and 46 keeps 12 bytes of it. With options the header is 32 bytes, and 65
    // leaves it one short. For the query, UDP ends at 42 and the DNS header at 54. The network
    // lengths are the full ones, such as 20 + 20 + 1000 = 1040. Without a total length the capture
    // decides: 96 - 14 = 82.
    const Bytes segment = Ip(6, Tcp(1030, 80, 0x10, Bytes(1000, 0x55)));
    const Bytes withOptions = Ip(6, Tcp(1030, 80, 0x18, Bytes(500, 0x55), 8));
    const Bytes query = Ip(17, Udp(1029, 53, Dns(kOpcode(2), 400)));
    const Bytes echo = Ip(1, Icmp(8, 1000));
    const Bytes offloaded = IpWithoutTotalLength(6, Tcp(1030, 80, 0x10, Bytes(3000, 0x55)));
    return {
        {"A TCP segment cut right after its header is decoded up to its port", segment, 54, 6, true, 80, 0, 1040},
        {"A TCP segment cut inside its header keeps the TCP number alone", segment, 46, 6, false, 0, 0, 1040},
        {"A TCP segment cut inside its options keeps the TCP number alone", withOptions, 65, 6, false, 0, 0, 552},
        {"A DNS query cut after the DNS header is decoded up to its operation", query, 54, 17, true, 53, 258, 440},
        {"A DNS query cut inside the DNS header is decoded up to its port", query, 48, 17, true, 53, 0, 440},
        {"A UDP datagram cut inside its header keeps the UDP number alone", query, 39, 17, false, 0, 0, 440},
        {"An ICMP echo cut after its header is decoded up to its type", echo, 42, 1, true, 0xE008, 0, 1028},
        {"An SPX packet cut after its header is decoded", Ipx(5, Spx(500)), 56, 277, true, 0, 0, 530},
        {"An IPX packet cut after its header has the number of its type", Ipx(4, Bytes(500, 0)), 44, 276, false, 0,
         0, 530},
        {"A datagram cut inside its IPv4 header decodes no transport", segment, 33, 255, false, 0, 0, 0},
        {"A datagram without total length is as long as what was captured", offloaded, offloaded.size(), 6, true, 80,
         0, 3040},
        {"A datagram without total length cut short is as long as what was kept", offloaded, 96, 6, true, 80, 0, 82},
    };
}

class ShortDatagramTest : public ::testing::TestWithParam<ShortCase> {};

TEST_P(ShortDatagramTest, DecodesEveryHeaderThatWasCaptured)
{
    const ShortCase& c = GetParam();
    // DecodedFrame clamps a larger value silently, so without this check a wrong row would test
    // the uncut frame unnoticed.
    ASSERT_LE(c.m_Captured, c.m_Frame.size());
    DecodedFrame packet(c.m_Frame, c.m_Captured);
    TouchHeaderFields(*packet);
    EXPECT_EQ(packet->GetNetwork()->GetLength(), c.m_NetworkLength);
    EXPECT_EQ(packet->GetTransport()->GetProtocol(), c.m_Transport);
    EXPECT_EQ(!packet->GetTransport()->IsGeneric(), c.m_TransportDecoded);
    EXPECT_EQ(packet->GetSession()->GetProtocol(), c.m_Session);
    EXPECT_EQ(packet->GetPresentation()->GetProtocol(), c.m_Presentation);
    for (int layer = PacketLayerNetwork; layer <= PacketLayerApplication; ++layer) {
        const GenericPacket* decoder = packet->GetLayer(layer);
        // Each layer's data must end within the capture, measured from that layer's own data
        // start. The reported network length may be larger, as in the 1040-byte datagram of which
        // 40 bytes were kept.
        EXPECT_LE(decoder->GetAvailableDataLength(), decoder->GetCapturedLength(decoder->GetDataStart()));
    }
}

INSTANTIATE_TEST_SUITE_P(CapturedShort, ShortDatagramTest, ::testing::ValuesIn(ShortCases()),
                         [](const ::testing::TestParamInfo<ShortCase>& info) {
                             // GoogleTest allows letters, digits and underscores in a
                             // parameterized test name and requires the names to be unique, so
                             // other characters become underscores. The cast to unsigned char is
                             // needed because std::isalnum is undefined for negative values.
                             std::string name;
                             for (const char* p = info.param.m_Name; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

// A session number is named in the number space of its transport: ports
// below TCP and UDP, ICMP types below ICMP (and below nothing), NetBIOS
// commands below the NetBIOS kinds. A number that space does not name is
// shown as a number, never under the name it has in another space.
struct SessionNameCase {
    // A `transport` of 0 stands for no transport below. The pair is looked up together, since the
    // same number can mean different things.
    std::uint16_t number;
    std::uint16_t transport;
    const char* longName;
    const char* shortName;
};

TEST(UpperLayerNamesTest, SessionNumbersAreNamedBelowTheirTransport)
{
    // Zero is "unknown" below TCP, while 513 without a transport yields empty strings in both
    // forms. The rest fall back to the number: 0xE0F0 is in the ICMP range as type 240 but has no
    // name, 0xE008 is an echo request below ICMP but a mere port below UDP, and 80 below ICMP must
    // not become a web service.
    const SessionNameCase unnamed[] = {
        {0, 6, "unknown", "???"},
        {8080, 6, "SESSION(8080)", "8080"},
        {513, 0, "", ""},
        {0xE0F0, 1, "SESSION(57584)", "57584"},
        {0xE10A, 340, "SESSION(57610)", "57610"},
        {0xE008, 17, "SESSION(57352)", "57352"},
        {0xE000, 6, "SESSION(57344)", "57344"},
        {0xE1FF, 6, "SESSION(57855)", "57855"},
        {80, 1, "SESSION(80)", "80"},
    };
    for (const auto& c : unnamed) {
        SCOPED_TRACE(std::to_string(c.number) + " below " + std::to_string(c.transport));
        EXPECT_EQ(GetSessionProtocolName(c.number, c.transport, true), c.longName);
        EXPECT_EQ(GetSessionProtocolName(c.number, c.transport, false), c.shortName);
    }
    // Checks that a name exists without fixing its wording: the result must be neither empty nor
    // the numeric fallback. The text "unknown" would pass, so number 0 is no use here.
    const auto named = [](std::uint16_t number, std::uint16_t transport) {
        const std::string name = GetSessionProtocolName(number, transport, true);
        return !name.empty() && name != "SESSION(" + std::to_string(number) + ")";
    };
    EXPECT_TRUE(named(80, 6));
    EXPECT_TRUE(named(53, 17));
    EXPECT_TRUE(named(0xE008, 1));
    EXPECT_TRUE(named(0xE1FF, 336));
    // One port, two services.
    EXPECT_TRUE(named(512, 6));
    EXPECT_TRUE(named(512, 17));
    // Fails if the lookup ignored the transport and returned the first entry for port 512.
    EXPECT_NE(GetSessionProtocolName(512, 6, true), GetSessionProtocolName(512, 17, true));
    // An ICMP type keeps its name without a transport.
    EXPECT_EQ(GetSessionProtocolName(0xE008, 0, true), GetSessionProtocolName(0xE008, 1, true));

    // A decoder names its number by the transport it was decoded over.
    DecodedFrame port(Ip(17, Udp(1029, 0xE008, Bytes(4, 0))));
    // The port equals the ICMP echo number 0xE008, so the numeric name shows that the session
    // consulted the UDP layer below it.
    EXPECT_EQ(port->GetSession()->GetProtocolName(), "SESSION(57352)");
    DecodedFrame echo(Ip(1, Icmp(8)));
    EXPECT_EQ(echo->GetSession()->GetProtocolName(), GetSessionProtocolName(0xE008, 1, true));
}

// The other layers: numbers without a name are shown as numbers; the DNS
// operations are named by the protocol table, not by the decoder.
TEST(UpperLayerNamesTest, TransportPresentationAndApplicationNames)
{
    EXPECT_EQ(GetTransportProtocolName(300), "TRANSPORT(300)");
    EXPECT_EQ(GetTransportProtocolName(300, false), "300");
    EXPECT_NE(GetTransportProtocolName(6), "TRANSPORT(6)");
    EXPECT_EQ(TransportPacket_Unknown(255).GetProtocolName(false), "???");
    DecodedFrame tcp(Ip(6, Tcp(1030, 80, 0x10)));
    EXPECT_EQ(tcp->GetTransport()->GetProtocolName(false), GetTransportProtocolName(6, false));

    EXPECT_EQ(GetPresentationProtocolName(256), "PRESENTATION(256)");
    EXPECT_EQ(GetPresentationProtocolName(0), "unknown");
    EXPECT_EQ(GetApplicationProtocolName(0, false), "???");
    EXPECT_EQ(GetApplicationProtocolName(7), "APPLICATION(7)");
    std::string text;
    int alias = 0;
    // The lookup goes in two steps: the row found for port 53 is passed on as the third argument
    // when 256 is looked up, which ties the operation to DNS. The test does not examine `alias`.
    const int dnsRow = FindProtocolTableEntry(53, ProtocolLayerSession, 23, alias);
    ASSERT_TRUE(GetProtocolTableName(FindProtocolTableEntry(256, ProtocolLayerPresentation, dnsRow, alias), text));
    EXPECT_FALSE(text.empty());
    // The plain name function knows no parent row and gives "PRESENTATION(256)", so the table's
    // text has to differ from it.
    EXPECT_NE(text, GetPresentationProtocolName(256));
}

class ServicePortTest : public ::testing::Test {
protected:
    // The service ports are static state of the class, shared by the whole test process. Resetting
    // before and after keeps a changed port from leaking between these tests or into others.
    void SetUp() override { TransportPacket_TCPUDP::ResetServicePorts(); }
    void TearDown() override { TransportPacket_TCPUDP::ResetServicePorts(); }
};

TEST_F(ServicePortTest, DefaultServicePorts)
{
    struct {
        std::uint16_t port;
        // The values sit on both sides of the edges: 1022 is a service port and 1023 is not, 7071
        // is and 7072 is not. After the reset the current rule must agree with the default one on
        // each of them.
        bool service;
    } const cases[] = {{0, true},     {80, true},    {1022, true},  {1023, false}, {1024, false},
                       {1433, true},  {1755, true},  {7070, true},  {7071, true},  {7072, false},
                       {8080, false}, {57352, false}, {65535, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.port);
        EXPECT_EQ(TransportPacket_TCPUDP::IsDefaultServicePort(c.port), c.service);
        EXPECT_EQ(TransportPacket_TCPUDP::IsServicePort(c.port), c.service);
    }
}

TEST_F(ServicePortTest, AddAndRemoveUndoEachOther)
{
    using P = TransportPacket_TCPUDP;
    // 8080 is no default port, so adding it records an inclusion. Removing it has to drop that
    // inclusion without leaving an exclusion behind, which returns the port to its default state.
    P::AddServicePort(8080);
    EXPECT_TRUE(P::IsServicePort(8080));
    EXPECT_TRUE(P::IsIncludedServicePort(8080));
    P::RemoveServicePort(8080);
    EXPECT_FALSE(P::IsServicePort(8080));
    EXPECT_FALSE(P::IsIncludedServicePort(8080));
    EXPECT_FALSE(P::IsExcludedServicePort(8080));

    // The mirror case: 80 is a service by default, so removing it needs a recorded exclusion, and
    // adding it again has to clear that exclusion.
    P::RemoveServicePort(80);
    EXPECT_FALSE(P::IsServicePort(80));
    EXPECT_TRUE(P::IsExcludedServicePort(80));
    P::AddServicePort(80);
    EXPECT_TRUE(P::IsServicePort(80));
    EXPECT_FALSE(P::IsExcludedServicePort(80));
}

} // namespace
