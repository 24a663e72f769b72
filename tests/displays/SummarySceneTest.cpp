// The live scene of the summary, conversation and protocol tabs holds the
// frames its figures are worked out from.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>

#include "tests/displays/SummaryScene.h"
#include "tools/pcapgen/FrameGenerator.h"

using displaytest::SummaryScene;
using monitor_harness::CountedFrameOctets;
using monitor_harness::StreamFramesBetween;

namespace {

// Recomputes the scene's figures from its stream descriptions and, for the echo traffic, from the
// generated frames. Each test builds its own scene starting at 0, so times are plain offsets in
// microseconds.
constexpr std::uint64_t kSecond = 1'000'000;

struct PeriodCounts {
    std::uint64_t m_Out = 0;
    std::uint64_t m_In = 0;
};

// Adds up the frames srv sends and receives in the given interval.
PeriodCounts ServerFrames(const SummaryScene& scene, std::uint64_t fromUs, std::uint64_t toUs)
{
    PeriodCounts counts;
    for (const auto& stream : scene.Streams()) {
        const std::uint64_t frames = StreamFramesBetween(stream, fromUs, toUs);
        if (stream.m_Source == SummaryScene::kServer)
            counts.m_Out += frames;
        if (stream.m_Destination == SummaryScene::kServer)
            counts.m_In += frames;
    }
    return counts;
}

} // namespace

TEST(SummaryScene, EveryFrameCountsAHundredOctets)
{
    const SummaryScene scene(0, 60);
    for (const auto& stream : scene.Streams())
        EXPECT_EQ(CountedFrameOctets(stream), SummaryScene::kFrameOctets) << int(stream.m_Source);
}

TEST(SummaryScene, FromThirtySecondsTheServerHas1060FramesPerPeriod)
{
    const SummaryScene scene(0, 60);
    const PeriodCounts early = ServerFrames(scene, 0, 10 * kSecond);
    EXPECT_EQ(early.m_Out, 550u);
    // 250 UDP frames, 50 echo requests, 210 from the six visitors (1 to 6 a second) and 10 from
    // the early visitor.
    EXPECT_EQ(early.m_In, 520u);
    // Periods 3 to 5 cover seconds 30 to 60, after the early visitor has stopped.
    for (std::uint64_t period = 3; period < 6; ++period) {
        const PeriodCounts counts = ServerFrames(scene, period * 10 * kSecond, (period + 1) * 10 * kSecond);
        EXPECT_EQ(counts.m_Out, 550u) << "period " << period;
        EXPECT_EQ(counts.m_In, 510u) << "period " << period;
    }
}

TEST(SummaryScene, TheEchoFramesAreIcmpEchoRequestsAndReplies)
{
    const SummaryScene scene(0, 2);
    std::vector<pcapgen::Frame> frames = monitor_harness::StationRateFrames(scene.Streams());
    int requests = 0;
    int replies = 0;
    for (const pcapgen::Frame& frame : frames) {
        // Index 34 is read below, so 35 bytes are needed.
        ASSERT_GE(frame.m_Data.size(), 35u);
        // Byte 23 is the IPv4 protocol, where 1 is ICMP; byte 34, after 14 bytes of Ethernet and
        // 20 of IPv4 header, is the ICMP type.
        if (frame.m_Data[23] != 1)
            continue;
        (frame.m_Data[34] == 8 ? requests : replies) += 1;
        EXPECT_TRUE(frame.m_Data[34] == 8 || frame.m_Data[34] == 0);
    }
    // Five a second for two seconds.
    EXPECT_EQ(requests, 10);
    EXPECT_EQ(replies, 10);
}
