// Captures of stations sending at known rates, for the tests of the standing
// queries: each stream is UDP from one test station to another (stations of
// tests/capture/FrameBuilder.h: MAC 02:4b:56:00:00:n, IPv4 10.0.0.n) at a
// number of frames per second that changes from segment to segment. Frames
// are spaced evenly inside a segment and shifted off the 500 ms sample grid,
// so every frame falls clearly inside one sample, one period and one interval.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "capture/accounting/Tuple.h"
#include "tests/capture/FrameBuilder.h"
#include "tools/pcapgen/FrameGenerator.h"
#include "tools/replay/StationSelection.h"

namespace monitor_harness {

// The MAC text of test station n.
inline std::string StationMac(std::uint8_t n)
{
    char text[18];
    std::snprintf(text, sizeof text, "02:4b:56:00:00:%02x", n);
    return text;
}

// A selection of test station n by its MAC on one side, as a display builds
// it from a device's address: the tuple owns its host, and the host its own
// copy of the address, so nothing of it is shared once it is sent.
inline std::unique_ptr<Tuple> StationSelection(std::uint8_t n, TupleKey side = KEY_Source)
{
    return replay::MakeStationSelection(StationMac(n), side);
}

// Frames sit this far past the start of their slot, never on a boundary.
inline constexpr std::uint64_t kRatePhaseUs = 1'000;

// From m_StartUs (included) to m_EndUs (excluded), m_PerSecond frames a
// second: frame i of the segment at m_StartUs + phase + i * 1e6 / rate.
struct RateSegment {
    std::uint64_t m_StartUs = 0;
    std::uint64_t m_EndUs = 0;
    std::uint32_t m_PerSecond = 0;
};

struct StationStream {
    std::uint8_t m_Source = 1;
    std::uint8_t m_Destination = 2;
    std::vector<RateSegment> m_Segments;
    // The UDP ports name the session protocol (53 DNS, 161 SNMP, ...).
    std::uint16_t m_SourcePort = 1029;
    std::uint16_t m_DestinationPort = 53;
    // UDP data bytes; the frame is padded to 60 bytes on the wire.
    std::size_t m_DataLength = 100;
    // -1: UDP; 8 or 0: ICMP echo requests or replies instead, with
    // m_DataLength bytes of data (the ports are then unused).
    int m_IcmpType = -1;
};

// Calls `visit` with the time of every frame of the stream, segment by
// segment.
template <class Visit>
void ForEachFrameTime(const StationStream& stream, Visit&& visit)
{
    for (const RateSegment& segment : stream.m_Segments) {
        if (segment.m_PerSecond == 0)
            continue;
        for (std::uint64_t i = 0;; ++i) {
            const std::uint64_t time = segment.m_StartUs + kRatePhaseUs + i * 1'000'000 / segment.m_PerSecond;
            if (time >= segment.m_EndUs)
                break;
            visit(time);
        }
    }
}

// The frame bytes of one frame of the stream.
inline frames::Bytes StreamFrame(const StationStream& stream)
{
    if (stream.m_IcmpType >= 0)
        return frames::IcmpEchoFrame(stream.m_Source, stream.m_Destination,
                                     static_cast<std::uint8_t>(stream.m_IcmpType), stream.m_DataLength);
    return frames::UdpFrame(stream.m_Source, stream.m_Destination, stream.m_SourcePort, stream.m_DestinationPort,
                            stream.m_DataLength);
}

// The captured bytes of one frame of the stream. The engine counts 4 octets
// more per frame: the frame check sequence that the capture leaves out.
inline std::uint64_t StreamFrameOctets(const StationStream& stream)
{
    return StreamFrame(stream).size();
}

// The octets the engine counts for one frame of the stream: the captured
// bytes and the frame check sequence.
inline constexpr std::uint64_t kFrameCheckOctets = 4;
inline std::uint64_t CountedFrameOctets(const StationStream& stream)
{
    return StreamFrameOctets(stream) + kFrameCheckOctets;
}
// The UDP (or ICMP echo) data length of a stream whose frames the engine
// counts as `octets` each (Ethernet II, IPv4 and UDP or ICMP echo headers:
// 42 bytes; at least 64 octets, the padded minimum).
inline std::size_t UdpDataLengthFor(std::uint64_t octets)
{
    return static_cast<std::size_t>(octets - kFrameCheckOctets - 42);
}

// The frames of every stream, in time order (streams in the order given when
// two frames share a time).
inline std::vector<pcapgen::Frame> StationRateFrames(const std::vector<StationStream>& streams)
{
    struct Timed {
        std::uint64_t m_Time;
        std::size_t m_Stream;
    };
    std::vector<Timed> times;
    for (std::size_t s = 0; s < streams.size(); ++s)
        ForEachFrameTime(streams[s], [&](std::uint64_t time) { times.push_back({time, s}); });
    std::stable_sort(times.begin(), times.end(),
                     [](const Timed& a, const Timed& b) { return a.m_Time < b.m_Time; });

    std::vector<frames::Bytes> images;
    for (const StationStream& stream : streams)
        images.push_back(StreamFrame(stream));
    std::vector<pcapgen::Frame> out;
    out.reserve(times.size());
    for (const Timed& timed : times) {
        pcapgen::Frame frame;
        frame.m_Data = images[timed.m_Stream];
        frame.m_WireLength = static_cast<std::uint32_t>(frame.m_Data.size());
        frame.m_TimeMicroseconds = timed.m_Time;
        out.push_back(std::move(frame));
    }
    return out;
}

// Frames of the stream whose time lies in [fromUs, toUs).
inline std::uint64_t StreamFramesBetween(const StationStream& stream, std::uint64_t fromUs, std::uint64_t toUs)
{
    std::uint64_t count = 0;
    ForEachFrameTime(stream, [&](std::uint64_t time) { count += time >= fromUs && time < toUs ? 1 : 0; });
    return count;
}

// The usual scene, starting at `startUs` (a 500 ms boundary): A (station 1)
// sends to B (station 2) at 100 frames a second, 200 a second for three
// seconds from second `burstAt`, then 100 again until `seconds`; B answers A
// at 50 a second and C (station 3) sends to B at 10 a second throughout.
struct RateScene {
    static constexpr std::uint8_t kA = 1;
    static constexpr std::uint8_t kB = 2;
    static constexpr std::uint8_t kC = 3;

    RateScene(std::uint64_t startUs, std::uint32_t seconds = 10, std::uint32_t burstAt = 4)
    {
        const std::uint64_t s = 1'000'000;
        const std::uint64_t end = startUs + seconds * s;
        const std::uint64_t burst = startUs + burstAt * s;
        const std::uint64_t calm = std::min(end, burst + 3 * s);
        m_AToB = {kA, kB, {{startUs, burst, 100}, {burst, calm, 200}, {calm, end, 100}}, 1029, 53};
        m_BToA = {kB, kA, {{startUs, end, 50}}, 53, 1029};
        m_CToB = {kC, kB, {{startUs, end, 10}}, 1030, 161};
    }
    std::vector<StationStream> Streams() const { return {m_AToB, m_BToA, m_CToB}; }
    std::vector<pcapgen::Frame> Frames() const { return StationRateFrames(Streams()); }

    StationStream m_AToB;
    StationStream m_BToA;
    StationStream m_CToB;
};

} // namespace monitor_harness
