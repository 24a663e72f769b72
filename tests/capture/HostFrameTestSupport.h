// Hand-built Ethernet frames for the host-learning tests: stations
// 02:4b:56:00:00:NN at 10.0.0.NN, IPv4/UDP, ARP and IPX payloads, padded to
// the 60-byte minimum.
#pragma once

#include <cstdint>
#include <vector>

namespace host_frames {

using Bytes = std::vector<std::uint8_t>;

inline Bytes Mac(std::uint8_t last)
{
    return {0x02, 0x4b, 0x56, 0x00, 0x00, last};
}
// Parentheses matter here: they give six bytes of 0xff, where braces would give the two bytes 6
// and 0xff.
inline const Bytes kBroadcast(6, 0xff);
inline Bytes Ip(std::uint8_t last)
{
    return {10, 0, 0, last};
}

// Addresses are appended without a length check, so each must be six bytes or the type and payload
// shift.
inline Bytes Ethernet(const Bytes& dst, const Bytes& src, std::uint16_t type, const Bytes& payload)
{
    Bytes frame = dst;
    frame.insert(frame.end(), src.begin(), src.end());
    frame.push_back(static_cast<std::uint8_t>(type >> 8));
    frame.push_back(static_cast<std::uint8_t>(type));
    frame.insert(frame.end(), payload.begin(), payload.end());
    // An IPv4/UDP payload of 28 bytes makes 42 with the 14-byte header, so 18 zeros follow; a
    // frame already at 60 or more is left as it is.
    while (frame.size() < 60)
        frame.push_back(0);
    return frame;
}

// An IPv4 header and an 8-byte UDP header (port 1029 to 53).
inline Bytes Ipv4(const Bytes& src, const Bytes& dst)
{
    // Total length 28 is this 20-byte header plus the UDP header; the checksum stays zero.
    Bytes header = {0x45, 0, 0, 28, 0, 1, 0, 0, 64, 17, 0, 0};
    header.insert(header.end(), src.begin(), src.end());
    header.insert(header.end(), dst.begin(), dst.end());
    const Bytes udp = {0x04, 0x05, 0x00, 0x35, 0x00, 0x08, 0x00, 0x00};
    header.insert(header.end(), udp.begin(), udp.end());
    return header;
}

inline Bytes Arp(std::uint16_t operation, const Bytes& senderMac, const Bytes& senderIp, const Bytes& targetMac,
                 const Bytes& targetIp)
{
    // The operation's high byte is fixed at 0, so only values up to 255 survive.
    Bytes arp = {0x00, 0x01, 0x08, 0x00, 6, 4, 0, static_cast<std::uint8_t>(operation)};
    arp.insert(arp.end(), senderMac.begin(), senderMac.end());
    arp.insert(arp.end(), senderIp.begin(), senderIp.end());
    arp.insert(arp.end(), targetMac.begin(), targetMac.end());
    arp.insert(arp.end(), targetIp.begin(), targetIp.end());
    return arp;
}

// The networks are 00:high:00:net.
inline Bytes Ipx(std::uint8_t dstNet, const Bytes& dstNode, std::uint8_t srcNet, const Bytes& srcNode,
                 std::uint8_t high = 0)
{
    // Length 30 covers the IPX header alone, with no data after it; the checksum field ffff means
    // none.
    Bytes ipx = {0xff, 0xff, 0x00, 30, 0, 4};
    ipx.insert(ipx.end(), {0, high, 0, dstNet});
    ipx.insert(ipx.end(), dstNode.begin(), dstNode.end());
    ipx.insert(ipx.end(), {0x04, 0x53});
    ipx.insert(ipx.end(), {0, high, 0, srcNet});
    ipx.insert(ipx.end(), srcNode.begin(), srcNode.end());
    ipx.insert(ipx.end(), {0x40, 0x05});
    return ipx;
}

// Takes the source first, while Ethernet takes the destination first. MAC and IP numbers are
// separate, so one MAC can carry several IPs.
inline Bytes IpFrame(std::uint8_t srcMac, std::uint8_t srcIp, std::uint8_t dstMac, std::uint8_t dstIp)
{
    return Ethernet(Mac(dstMac), Mac(srcMac), 0x0800, Ipv4(Ip(srcIp), Ip(dstIp)));
}

} // namespace host_frames
