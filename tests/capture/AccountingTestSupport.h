// Frames and decoded packets for the accounting tests (environment, tuple
// pool, conversations); the frames are built by tests/capture/FrameBuilder.h.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "capture/decode/Packet.h"
#include "tests/capture/FrameBuilder.h"

namespace accounting_test {

using namespace frames;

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
    std::vector<Bytes> mix;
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
        mix.push_back(next(3) == 0 ? TcpFrame(s, d, sport, dport, 0x18, length)
                                      : UdpFrame(s, d, sport, dport, length));
    }
    return mix;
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
