// The rate scene the standing-query tests count against: the frames of each
// second are what the stated rates promise, in time order, and none sits on
// a 500 ms boundary.
#include <gtest/gtest.h>

#include "tests/monitor/MonitorHarness.h"
#include "tests/monitor/StationRates.h"

namespace {

using monitor_harness::RateScene;
using monitor_harness::StreamFramesBetween;

TEST(StationRatesTest, EachSecondHoldsTheStatedRate)
{
    const std::uint64_t start = monitor_harness::kBoundaryUs;
    const RateScene scene(start, 10, 4);
    const std::uint64_t s = 1'000'000;
    for (std::uint64_t second = 0; second < 10; ++second) {
        const std::uint64_t from = start + second * s;
        const bool burst = second >= 4 && second < 7;
        EXPECT_EQ(StreamFramesBetween(scene.m_AToB, from, from + s), burst ? 200u : 100u) << second;
        EXPECT_EQ(StreamFramesBetween(scene.m_BToA, from, from + s), 50u) << second;
        EXPECT_EQ(StreamFramesBetween(scene.m_CToB, from, from + s), 10u) << second;
    }

    const auto frames = scene.Frames();
    ASSERT_EQ(frames.size(), 10u * 100 + 3 * 100 + 10 * 50 + 10 * 10);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        EXPECT_NE(frames[i].m_TimeMicroseconds % monitor_harness::kSampleUs, 0u) << i;
        if (i > 0) {
            EXPECT_LE(frames[i - 1].m_TimeMicroseconds, frames[i].m_TimeMicroseconds) << i;
        }
    }
    EXPECT_EQ(frames.front().m_WireLength, monitor_harness::StreamFrameOctets(scene.m_AToB));
}

} // namespace
