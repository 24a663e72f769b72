// Hand-built frames for the capture tests: Ethernet II and 802.3 headers,
// LLC, IPv4 (header checksum computed), UDP, TCP, ARP and IPX, and numbered
// test stations. Lengths are filled from what a layer carries unless a test
// asks for a wrong one; the transport checksums are what the test gives (0
// by default, which for UDP over IPv4 means "no checksum").
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace frames {

using Bytes = std::vector<std::uint8_t>;

inline Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

inline Bytes Be16(unsigned value)
{
    return {static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
}

inline Bytes Be32(std::uint32_t value)
{
    return {static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
            static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
}

// The first `length` bytes (all of them when there are fewer).
inline Bytes Prefix(const Bytes& bytes, std::size_t length)
{
    return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min(length, bytes.size())));
}

// Zero padding up to the Ethernet minimum of 60 bytes (without the FCS).
inline Bytes Padded(Bytes frame, std::size_t minimum = 60)
{
    if (frame.size() < minimum)
        frame.resize(minimum, 0);
    return frame;
}

// --- stations ---------------------------------------------------------------

// Test station n: MAC 02:4b:56:00:00:n, IPv4 10.0.0.n.
inline Bytes Mac(std::uint8_t n)
{
    return {0x02, 0x4b, 0x56, 0x00, 0x00, n};
}
inline Bytes Ip(std::uint8_t n)
{
    return {10, 0, 0, n};
}
inline const Bytes kBroadcast(6, 0xff);

// --- data link --------------------------------------------------------------

inline Bytes Ethernet2(const Bytes& dst, const Bytes& src, unsigned type, const Bytes& payload)
{
    return Cat({dst, src, Be16(type), payload});
}

// 802.3: the type/length field holds the payload length.
inline Bytes Ethernet3(const Bytes& dst, const Bytes& src, const Bytes& payload)
{
    return Cat({dst, src, Be16(static_cast<unsigned>(payload.size())), payload});
}

inline Bytes Llc(std::uint8_t dsap, std::uint8_t ssap, std::uint8_t control)
{
    return {dsap, ssap, control};
}

// --- IPv4 -------------------------------------------------------------------

// The ones' complement sum of 16-bit words used by the IPv4 header.
inline std::uint16_t InternetChecksum(const std::uint8_t* data, std::size_t length)
{
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i + 1 < length; i += 2)
        sum += static_cast<std::uint32_t>(data[i] << 8 | data[i + 1]);
    if (length % 2 != 0)
        sum += static_cast<std::uint32_t>(data[length - 1] << 8);
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<std::uint16_t>(~sum);
}

struct Ipv4Fields {
    // Header length in 32-bit words; below 5 the header is still 20 bytes
    // long but says otherwise.
    int m_Ihl = 5;
    // Added to the true total length.
    int m_TotalLengthAdjust = 0;
    unsigned m_FragmentOffset = 0;
    bool m_MoreFragments = false;
    std::uint16_t m_Identification = 0x1234;
};

// An IPv4 datagram: header (options zero-filled) and payload.
inline Bytes Ipv4(const Bytes& src, const Bytes& dst, std::uint8_t protocol, const Bytes& payload,
                  Ipv4Fields fields = {})
{
    const int headerLength = std::max(20, fields.m_Ihl * 4);
    const auto total = static_cast<unsigned>(headerLength + static_cast<int>(payload.size()) +
                                             fields.m_TotalLengthAdjust);
    const unsigned flags = (fields.m_MoreFragments ? 0x2000u : 0u) | (fields.m_FragmentOffset & 0x1FFF);
    Bytes header = Cat({{static_cast<std::uint8_t>(0x40 | (fields.m_Ihl & 0x0F)), 0x00}, Be16(total),
                        Be16(fields.m_Identification), Be16(flags), {64, protocol}, Be16(0), src, dst});
    header.resize(static_cast<std::size_t>(headerLength), 0);
    const std::uint16_t checksum = InternetChecksum(header.data(), header.size());
    header[10] = static_cast<std::uint8_t>(checksum >> 8);
    header[11] = static_cast<std::uint8_t>(checksum);
    return Cat({header, payload});
}

struct UdpFields {
    // The length field; -1: header and data.
    int m_Length = -1;
    std::uint16_t m_Checksum = 0;
};

inline Bytes Udp(unsigned sport, unsigned dport, const Bytes& data = {}, UdpFields fields = {})
{
    const auto length = static_cast<unsigned>(fields.m_Length >= 0 ? fields.m_Length : 8 + static_cast<int>(data.size()));
    return Cat({Be16(sport), Be16(dport), Be16(length), Be16(fields.m_Checksum), data});
}

namespace tcp {
constexpr std::uint8_t kFin = 0x01;
constexpr std::uint8_t kSyn = 0x02;
constexpr std::uint8_t kRst = 0x04;
constexpr std::uint8_t kPsh = 0x08;
constexpr std::uint8_t kAck = 0x10;
} // namespace tcp

struct TcpFields {
    std::uint32_t m_Sequence = 1;
    std::uint32_t m_Acknowledgement = 0;
    // Header length in 32-bit words; the options past 20 bytes are NOPs.
    std::uint8_t m_DataOffset = 5;
    std::uint16_t m_Window = 8192;
    std::uint16_t m_Checksum = 0;
};

inline Bytes Tcp(unsigned sport, unsigned dport, std::uint8_t flags, const Bytes& data = {}, TcpFields fields = {})
{
    Bytes header = Cat({Be16(sport), Be16(dport), Be32(fields.m_Sequence), Be32(fields.m_Acknowledgement),
                        {static_cast<std::uint8_t>(fields.m_DataOffset << 4), flags}, Be16(fields.m_Window),
                        Be16(fields.m_Checksum), Be16(0)});
    if (fields.m_DataOffset > 5)
        header.resize(header.size() + 4u * (fields.m_DataOffset - 5u), 0x01);
    return Cat({header, data});
}

// Ethernet II frames from station s to station d carrying IPv4 with
// `dataLength` zero bytes of data, padded to 60 bytes.
inline Bytes UdpFrame(std::uint8_t s, std::uint8_t d, unsigned sport, unsigned dport, std::size_t dataLength = 0)
{
    return Padded(Ethernet2(Mac(d), Mac(s), 0x0800, Ipv4(Ip(s), Ip(d), 17, Udp(sport, dport, Bytes(dataLength, 0)))));
}

// An ICMP echo request (type 8) or reply (type 0) from station s to
// station d with `dataLength` zero bytes of data, padded to 60 bytes.
inline Bytes IcmpEchoFrame(std::uint8_t s, std::uint8_t d, std::uint8_t type, std::size_t dataLength = 0,
                           std::uint16_t identifier = 1, std::uint16_t sequence = 1)
{
    Bytes icmp = Cat({{type, 0}, Be16(0), Be16(identifier), Be16(sequence), Bytes(dataLength, 0)});
    const std::uint16_t checksum = InternetChecksum(icmp.data(), icmp.size());
    icmp[2] = static_cast<std::uint8_t>(checksum >> 8);
    icmp[3] = static_cast<std::uint8_t>(checksum);
    return Padded(Ethernet2(Mac(d), Mac(s), 0x0800, Ipv4(Ip(s), Ip(d), 1, icmp)));
}

inline Bytes TcpFrame(std::uint8_t s, std::uint8_t d, unsigned sport, unsigned dport, std::uint8_t flags,
                      std::size_t dataLength = 0)
{
    return Padded(
        Ethernet2(Mac(d), Mac(s), 0x0800, Ipv4(Ip(s), Ip(d), 6, Tcp(sport, dport, flags, Bytes(dataLength, 0)))));
}

// A UDP datagram (port 1029 to 53, no data) from the source to the
// destination address, sent by station srcMac to station dstMac.
inline Bytes IpFrame(std::uint8_t srcMac, std::uint8_t srcIp, std::uint8_t dstMac, std::uint8_t dstIp)
{
    return Padded(Ethernet2(Mac(dstMac), Mac(srcMac), 0x0800, Ipv4(Ip(srcIp), Ip(dstIp), 17, Udp(1029, 53))));
}

// --- ARP and IPX ------------------------------------------------------------

inline Bytes Arp(unsigned operation, const Bytes& senderMac, const Bytes& senderIp, const Bytes& targetMac,
                 const Bytes& targetIp, unsigned hardwareType = 1)
{
    return Cat({Be16(hardwareType), Be16(0x0800), {6, 4}, Be16(operation), senderMac, senderIp, targetMac, targetIp});
}

struct IpxEnd {
    std::uint32_t m_Network;
    Bytes m_Node;
    std::uint16_t m_Socket;
};

// An IPX header (checksum 0xFFFF, length 30 + data + lengthAdjust) and data.
inline Bytes Ipx(std::uint8_t type, const IpxEnd& dst, const IpxEnd& src, const Bytes& data = {}, int lengthAdjust = 0)
{
    const auto length = static_cast<unsigned>(30 + static_cast<int>(data.size()) + lengthAdjust);
    return Cat({Be16(0xFFFF), Be16(length), {0, type}, Be32(dst.m_Network), dst.m_Node, Be16(dst.m_Socket),
                Be32(src.m_Network), src.m_Node, Be16(src.m_Socket), data});
}

// --- shorthands of the host-learning tests ----------------------------------

namespace host {

// An Ethernet II frame padded to 60 bytes.
inline Bytes Ethernet(const Bytes& dst, const Bytes& src, unsigned type, const Bytes& payload)
{
    return Padded(Ethernet2(dst, src, type, payload));
}

// An IPv4 datagram carrying a UDP header (port 1029 to 53, no data).
inline Bytes Ipv4(const Bytes& src, const Bytes& dst)
{
    return frames::Ipv4(src, dst, 17, Udp(1029, 53));
}

// An IPX header without data, sockets 0x0453 to 0x4005; the networks are
// 00:high:00:net.
inline Bytes Ipx(std::uint8_t dstNet, const Bytes& dstNode, std::uint8_t srcNet, const Bytes& srcNode,
                 std::uint8_t high = 0)
{
    const auto network = [high](std::uint8_t net) { return static_cast<std::uint32_t>(high) << 16 | net; };
    return frames::Ipx(4, {network(dstNet), dstNode, 0x0453}, {network(srcNet), srcNode, 0x4005});
}

} // namespace host

} // namespace frames
