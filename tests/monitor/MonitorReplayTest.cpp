// korvane-replay --monitor in process: the adapters line, the start answer,
// and one row per sample tick whose frames add up to the capture's.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/monitor/MonitorHarness.h"
#include "tools/replay/MonitorReplay.h"

using namespace monitor_harness;

namespace {

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST(MonitorReplayTest, OneRowPerSampleTickOnTheCapturesClock)
{
    ScratchFolder folder;
    // 2.5 s of frames from 100 ms after a boundary: ticks at 0.5 s ... 3.0 s.
    const std::string path = folder.Write("r.pcap", EvenFrames(250, kBoundaryUs + 100'000, 10'000));
    std::ostringstream out;
    replay::MonitorReplayOptions options;
    options.m_Path = path;
    options.m_Out = &out;
    replay::MonitorReplayResult result;
    ASSERT_TRUE(replay::RunMonitorReplay(options, result)) << result.m_Error;

    const std::vector<std::string> lines = Lines(out.str());
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "adapters,event 1,0 file:" + path);
    EXPECT_EQ(lines[1], "start,0");
    EXPECT_EQ(lines[2], replay::kMonitorRowsHeader);
    ASSERT_EQ(lines.size(), 3u + 6u) << out.str();
    std::uint64_t frames = 0;
    for (std::size_t i = 3; i < lines.size(); ++i) {
        const std::string expectedTime =
            replay::FormatIsoUtcMilliseconds(FromMicroseconds(kBoundaryUs + (i - 2) * kSampleUs));
        EXPECT_EQ(lines[i].substr(0, lines[i].find(',')), expectedTime);
        const std::size_t comma = lines[i].find(',');
        frames += std::stoull(lines[i].substr(comma + 1));
    }
    EXPECT_EQ(frames, 250u);
    EXPECT_EQ(result.m_Frames, 250u);
    // The first sample holds 0.4 s of frames, the inner ones 0.5 s.
    EXPECT_EQ(lines[3].substr(lines[3].find(',') + 1, 3), "40,");
    EXPECT_EQ(lines[4].substr(lines[4].find(',') + 1, 3), "50,");
}

TEST(MonitorReplayTest, AFileThatDoesNotOpenIsAnError)
{
    ScratchFolder folder;
    replay::MonitorReplayOptions options;
    options.m_Path = folder.Path() + "/none.pcap";
    replay::MonitorReplayResult result;
    EXPECT_FALSE(replay::RunMonitorReplay(options, result));
    EXPECT_NE(result.m_Error.find("none.pcap"), std::string::npos);
}

} // namespace

namespace {

struct BudgetCase {
    const char* m_Name;
    std::vector<pcapgen::Frame> (*m_Frames)();
};

void PrintTo(const BudgetCase& c, std::ostream* out)
{
    *out << c.m_Name;
}

class MonitorReplayBudgetTest : public ::testing::TestWithParam<BudgetCase> {};

TEST_P(MonitorReplayBudgetTest, ABudgetTheProcessAlreadyPassesEndsTheRunIncomplete)
{
    ScratchFolder folder;
    const std::string path = folder.Write("r.pcap", GetParam().m_Frames());
    std::ostringstream out;
    replay::MonitorReplayOptions options;
    options.m_Path = path;
    options.m_Out = &out;
    options.m_MemoryBudget = 1u << 20; // less than the process holds already
    replay::MonitorReplayResult result;
    EXPECT_FALSE(replay::RunMonitorReplay(options, result));
    EXPECT_NE(result.m_Error.find("memory budget (1 MiB)"), std::string::npos) << result.m_Error;
    EXPECT_LT(result.m_Frames, 2000u);
}

INSTANTIATE_TEST_SUITE_P(
    Captures, MonitorReplayBudgetTest,
    ::testing::Values(BudgetCase{"FramesTenMillisecondsApart", [] { return EvenFrames(2000, kBoundaryUs, 10'000); }},
                      // No tick comes before the end of the file.
                      BudgetCase{"NewStationsOnOneTimeStamp", [] { return NewStationFlood(2000, kBoundaryUs); }}),
    [](const auto& info) { return std::string(info.param.m_Name); });

} // namespace
