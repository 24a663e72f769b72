// Capture files let out at the test's pace: a capture-file adapter opened
// while a PacedReplay exists releases each frame once the test's clock has
// moved on from the first frame by as much as the frame's time stamp has, so
// that messages and requests fall at known points of the capture.
// PacedStreams does the arithmetic for a capture of station streams
// (tests/monitor/StationRates.h).
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "platform/PacketDriver.h"
#include "tests/monitor/StationRates.h"

namespace monitor_harness {

// The test's own time line (nanoseconds) for the paced release.
class SteppedPacketClock final : public platform::PacketClock {
public:
    std::uint64_t Now() const override { return m_Now.load(); }
    std::atomic<std::uint64_t> m_Now{0};
};

// Capture-file adapters opened meanwhile release their frames on `clock`;
// the process-wide release mode is put back at the end.
struct PacedReplay {
    explicit PacedReplay(std::shared_ptr<platform::PacketClock> clock)
    {
        platform::SetOfflineReplayClock(std::move(clock));
    }
    ~PacedReplay() { platform::SetOfflineReplayClock(nullptr); }
    PacedReplay(const PacedReplay&) = delete;
    PacedReplay& operator=(const PacedReplay&) = delete;
};

// A capture of station streams and the clock that paces it. At clock 0 the
// adapter lets out the frames at the first frame's time; ReleaseBefore
// lets out every frame before a time of the capture.
class PacedStreams {
public:
    explicit PacedStreams(std::vector<StationStream> streams) : m_Streams(std::move(streams))
    {
        for (const StationStream& stream : m_Streams)
            ForEachFrameTime(stream, [this](std::uint64_t time) { m_FirstUs = std::min(m_FirstUs, time); });
    }

    const std::vector<StationStream>& Streams() const { return m_Streams; }
    std::vector<pcapgen::Frame> Frames() const { return StationRateFrames(m_Streams); }
    const std::shared_ptr<SteppedPacketClock>& Clock() const { return m_Clock; }
    std::uint64_t FirstUs() const { return m_FirstUs; }

    // Frames of all streams whose time lies in [fromUs, toUs).
    std::uint64_t FramesBetween(std::uint64_t fromUs, std::uint64_t toUs) const
    {
        std::uint64_t count = 0;
        for (const StationStream& stream : m_Streams)
            count += StreamFramesBetween(stream, fromUs, toUs);
        return count;
    }
    // The frames the adapter lets out before the clock moves.
    std::uint64_t FirstFrames() const { return FramesBetween(0, m_FirstUs + 1); }

    // Lets out every frame before `us` (a time after the first frame) and
    // no later one; returns how many frames that is.
    std::uint64_t ReleaseBefore(std::uint64_t us)
    {
        m_Clock->m_Now.store((us - m_FirstUs) * 1000 - 1);
        return FramesBetween(0, us);
    }
    // Lets out the rest of the capture.
    void ReleaseAll() { m_Clock->m_Now.store(std::numeric_limits<std::uint64_t>::max() >> 1); }

private:
    std::vector<StationStream> m_Streams;
    std::uint64_t m_FirstUs = std::numeric_limits<std::uint64_t>::max();
    std::shared_ptr<SteppedPacketClock> m_Clock = std::make_shared<SteppedPacketClock>();
};

} // namespace monitor_harness
