// Hand-built Ethernet frames and decoded packets for the accounting tests
// (environment, tuple pool, conversations).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "capture/decode/Packet.h"

namespace accounting_test {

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

// Station n: MAC 02:4b:00:00:00:n, IPv4 10.0.0.n.
inline Bytes Mac(std::uint8_t n)
{
    return {0x02, 0x4b, 0x00, 0x00, 0x00, n};
}
inline Bytes Ip(std::uint8_t n)
{
    return {10, 0, 0, n};
}

inline Bytes Ipv4(const Bytes& src, const Bytes& dst, std::uint8_t protocol, const Bytes& payload)
{
    return Cat({{0x45, 0x00}, Be16(static_cast<unsigned>(20 + payload.size())), Be16(0x1234), Be16(0), {64, protocol},
                Be16(0), src, dst, payload});
}

inline Bytes Udp(unsigned sport, unsigned dport, std::size_t dataLength)
{
    return Cat({Be16(sport), Be16(dport), Be16(static_cast<unsigned>(8 + dataLength)), Be16(0), Bytes(dataLength, 0)});
}

inline Bytes Tcp(unsigned sport, unsigned dport, std::uint8_t flags, std::size_t dataLength)
{
    return Cat({Be16(sport), Be16(dport), {0, 0, 0, 1}, {0, 0, 0, 0}, {0x50, flags}, Be16(8192), Be16(0), Be16(0),
                Bytes(dataLength, 0)});
}

// An Ethernet II frame carrying IPv4 UDP between stations s and d, padded to
// the 60-byte minimum.
inline Bytes UdpFrame(std::uint8_t s, std::uint8_t d, unsigned sport, unsigned dport, std::size_t dataLength = 0,
                      const Bytes& sourceIp = {})
{
    Bytes frame = Cat({Mac(d), Mac(s), Be16(0x0800),
                       Ipv4(sourceIp.empty() ? Ip(s) : sourceIp, Ip(d), 17, Udp(sport, dport, dataLength))});
    if (frame.size() < 60)
        frame.resize(60, 0);
    return frame;
}

inline Bytes TcpFrame(std::uint8_t s, std::uint8_t d, unsigned sport, unsigned dport, std::uint8_t flags,
                      std::size_t dataLength = 0)
{
    Bytes frame = Cat({Mac(d), Mac(s), Be16(0x0800), Ipv4(Ip(s), Ip(d), 6, Tcp(sport, dport, flags, dataLength))});
    if (frame.size() < 60)
        frame.resize(60, 0);
    return frame;
}

// A deterministic mix of TCP and UDP frames between `stations` stations
// (1 to 250), to service and client ports, of varied lengths.
inline std::vector<Bytes> MixedFrames(int count, int stations, std::uint64_t seed)
{
    std::uint64_t state = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    const auto next = [&state](std::uint32_t bound) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<std::uint32_t>(state >> 33) % bound;
    };
    static const unsigned kServices[] = {53, 80, 443, 123, 25};
    std::vector<Bytes> frames;
    for (int i = 0; i < count; ++i) {
        const auto s = static_cast<std::uint8_t>(1 + next(static_cast<std::uint32_t>(stations)));
        auto d = static_cast<std::uint8_t>(1 + next(static_cast<std::uint32_t>(stations)));
        if (d == s)
            d = static_cast<std::uint8_t>(s % stations + 1);
        const unsigned service = kServices[next(5)];
        const unsigned client = 1024 + next(64);
        const bool toServer = next(2) == 0;
        const unsigned sport = toServer ? client : service;
        const unsigned dport = toServer ? service : client;
        const std::size_t length = next(1400);
        frames.push_back(next(3) == 0 ? TcpFrame(s, d, sport, dport, 0x18, length)
                                      : UdpFrame(s, d, sport, dport, length));
    }
    return frames;
}

// A decoded packet on its own copy of the bytes (Ethernet medium).
class TestPacket {
public:
    explicit TestPacket(const Bytes& bytes, std::uint64_t time = 0)
        : m_Bytes(bytes), m_Packet(m_Bytes.data(), static_cast<int>(m_Bytes.size()), 0, 0, time, 0)
    {
        m_Packet.Decode();
    }
    Packet& Get() { return m_Packet; }
    operator Packet&() { return m_Packet; }

private:
    Bytes m_Bytes;
    Packet m_Packet;
};

} // namespace accounting_test
