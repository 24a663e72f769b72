// The scene of the summary, conversation and protocol tabs' live tests.
// Every frame is 100 octets as the engine counts them. srv (station 2,
// 10.0.0.2) sends 10.0.0.1 50 UDP frames a second and gets 25 back; 10.0.0.1
// sends srv 5 ICMP echo requests a second, which srv answers; stations 11 to
// 16 send srv 1 to 6 UDP frames a second; station 9 sends srv 1 a second for
// the first 30 seconds only. From 30 s on srv has 1,060 frames per 10-s
// period: 550 out (500 UDP, 50 echo replies) and 510 in.
#pragma once

#include <cstdint>
#include <vector>

#include "tests/monitor/StationRates.h"

namespace displaytest {

struct SummaryScene {
    static constexpr std::uint8_t kClient = 1;
    static constexpr std::uint8_t kServer = 2;
    static constexpr std::uint8_t kEarlyVisitor = 9;
    static constexpr std::uint8_t kFirstVisitor = 11;
    static constexpr std::uint8_t kVisitorCount = 6;
    static constexpr std::uint64_t kFrameOctets = 100;
    static constexpr std::uint64_t kEarlyVisitorSeconds = 30;

    // From `startUs` (a 500 ms boundary; a 5-minute boundary lines the
    // windows up with the capture) for `seconds`.
    SummaryScene(std::uint64_t startUs, std::uint32_t seconds)
        : m_StartUs(startUs), m_EndUs(startUs + std::uint64_t{seconds} * 1'000'000)
    {
        using monitor_harness::StationStream;
        const std::size_t data = monitor_harness::UdpDataLengthFor(kFrameOctets);
        m_Streams.push_back(StationStream{kServer, kClient, {{m_StartUs, m_EndUs, 50}}, 53, 1029, data});
        m_Streams.push_back(StationStream{kClient, kServer, {{m_StartUs, m_EndUs, 25}}, 1029, 53, data});
        StationStream request{kClient, kServer, {{m_StartUs, m_EndUs, 5}}, 0, 0, data};
        request.m_IcmpType = 8;
        m_Streams.push_back(request);
        StationStream reply{kServer, kClient, {{m_StartUs, m_EndUs, 5}}, 0, 0, data};
        reply.m_IcmpType = 0;
        m_Streams.push_back(reply);
        for (std::uint8_t k = 0; k < kVisitorCount; ++k)
            m_Streams.push_back(StationStream{static_cast<std::uint8_t>(kFirstVisitor + k), kServer,
                                              {{m_StartUs, m_EndUs, static_cast<std::uint32_t>(k + 1)}},
                                              static_cast<std::uint16_t>(1030 + k), 161, data});
        const std::uint64_t earlyEnd = std::min(m_EndUs, m_StartUs + kEarlyVisitorSeconds * 1'000'000);
        m_Streams.push_back(StationStream{kEarlyVisitor, kServer, {{m_StartUs, earlyEnd, 1}}, 1040, 161, data});
    }

    const std::vector<monitor_harness::StationStream>& Streams() const { return m_Streams; }

    std::uint64_t m_StartUs;
    std::uint64_t m_EndUs;
    std::vector<monitor_harness::StationStream> m_Streams;
};

} // namespace displaytest
