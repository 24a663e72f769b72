// Actions installed in the running monitor by message: the initial reply,
// one update per period with exact counts, repetitions, cancel, restart.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "monitor/MonitorActionMessage.h"
#include "monitor/MonitorActionPool.h"
#include "tests/monitor/MonitorHarness.h"

using namespace monitor_harness;

namespace {

constexpr std::uint64_t kSecondUs = 1'000'000;
// 100 frames a second, 5 ms after each 10 ms step, so no frame lies on a
// period boundary.
constexpr std::uint64_t kGapUs = 10'000;
constexpr std::uint64_t kFirstUs = kBoundaryUs + 5'000;

class ActionThreadTest : public ::testing::Test {
protected:
    // A capture of `seconds` seconds from the boundary, the monitor started
    // with its clock at the boundary.
    void StartMonitor(std::uint32_t seconds)
    {
        const std::string path =
            m_Folder.Write("steady.pcap", EvenFrames(seconds * 100, kFirstUs, kGapUs, 16));
        m_Harness = std::make_unique<MonitorHarness>(std::vector<std::string>{"file:" + path},
                                                     FromMicroseconds(kBoundaryUs));
        ASSERT_TRUE(m_Harness->Start());
        ASSERT_NE(m_Harness->WaitForMessage(WM_State_Adapters), nullptr);
    }
    // Installs a counting action with a one-second period by message and
    // waits for its initial reply.
    void Install(std::uint64_t identifier, std::uint32_t repetitions)
    {
        auto action = std::make_unique<CountingAction>(identifier, TimeSpan(1, TimeUnitSeconds), repetitions,
                                                       m_Harness->Clock());
        ASSERT_TRUE(m_Harness->Send(std::make_unique<MonitorTrendRequestMessage>(std::move(action), false, true)));
        ASSERT_TRUE(m_Harness->WaitFor(
            [&] { return !m_Harness->Updates(WM_Trend_Initialize, identifier).empty(); }));
    }
    std::vector<std::int64_t> Updates(std::uint64_t identifier) const
    {
        return m_Harness->Updates(WM_Trend_Update, identifier);
    }
    bool WaitForUpdates(std::uint64_t identifier, std::size_t count)
    {
        return m_Harness->WaitFor([&] { return Updates(identifier).size() >= count; });
    }

    ScratchFolder m_Folder;
    std::unique_ptr<MonitorHarness> m_Harness;
};

struct RepetitionCase {
    const char* m_Name;
    std::uint32_t m_Repetitions;
    std::vector<std::int64_t> m_Updates; // after 5 seconds of clock
};

void PrintTo(const RepetitionCase& c, std::ostream* out)
{
    *out << c.m_Name;
}

class ActionRepetitionTest : public ActionThreadTest, public ::testing::WithParamInterface<RepetitionCase> {};

TEST_P(ActionRepetitionTest, OneUpdatePerPeriodWithTheFramesOfThatPeriod)
{
    const RepetitionCase& c = GetParam();
    StartMonitor(3);
    Install(0x1234, c.m_Repetitions);
    EXPECT_EQ(m_Harness->Updates(WM_Trend_Initialize, 0x1234), std::vector<std::int64_t>{0});
    ASSERT_TRUE(m_Harness->SendStart());
    ASSERT_TRUE(m_Harness->WaitForFileEnd());
    ASSERT_TRUE(m_Harness->AdvanceTo(FromMicroseconds(kBoundaryUs + 5 * kSecondUs)));
    ASSERT_TRUE(m_Harness->Settle());
    EXPECT_EQ(Updates(0x1234), c.m_Updates);
    EXPECT_EQ(g_TrendPool.GetCount(), c.m_Repetitions == 0 ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Repetitions, ActionRepetitionTest,
                         ::testing::Values(RepetitionCase{"Unlimited", 0, {100, 100, 100, 0, 0}},
                                           RepetitionCase{"Three", 3, {100, 100, 100}},
                                           RepetitionCase{"One", 1, {100}}),
                         [](const auto& info) { return std::string(info.param.m_Name); });

TEST_F(ActionThreadTest, CancelByIdentifierStopsTheUpdates)
{
    StartMonitor(2);
    Install(7, 0);
    Install(8, 0);
    ASSERT_TRUE(m_Harness->SendStart());
    ASSERT_TRUE(m_Harness->WaitForFileEnd());
    ASSERT_TRUE(WaitForUpdates(7, 1));
    ASSERT_TRUE(m_Harness->Send(std::make_unique<MonitorTrendCancelMessage>(7, true, true)));
    ASSERT_NE(m_Harness->WaitForMessage(WM_Trend_Uninstall), nullptr);
    // An identifier that matches nothing removes nothing.
    ASSERT_TRUE(m_Harness->Send(std::make_unique<MonitorTrendCancelMessage>(99, false, true)));
    ASSERT_TRUE(m_Harness->AdvanceTo(FromMicroseconds(kBoundaryUs + 4 * kSecondUs)));
    ASSERT_TRUE(m_Harness->Settle());
    // The second period ends after the file, when the clock is moved on.
    EXPECT_EQ(Updates(7), (std::vector<std::int64_t>{100}));
    EXPECT_EQ(Updates(8), (std::vector<std::int64_t>{100, 100, 0, 0}));
    EXPECT_EQ(g_TrendPool.GetCount(), 1u);
}

TEST_F(ActionThreadTest, RestartDeletesTheActionsAndAnInstallQueuedBehindItIsKept)
{
    StartMonitor(2);
    Install(1, 0);
    auto action = std::make_unique<CountingAction>(2, TimeSpan(1, TimeUnitSeconds), 0, m_Harness->Clock());
    ASSERT_TRUE(m_Harness->Send(std::make_unique<MonitorControlRestartMessage>(true, true)));
    ASSERT_TRUE(m_Harness->Send(std::make_unique<MonitorTrendRequestMessage>(std::move(action), false, true)));
    ASSERT_NE(m_Harness->WaitForMessage(WM_Monitor_Restart), nullptr);
    ASSERT_TRUE(m_Harness->WaitFor([&] { return !m_Harness->Updates(WM_Trend_Initialize, 2).empty(); }));
    ASSERT_TRUE(m_Harness->SendStart());
    ASSERT_TRUE(m_Harness->WaitForFileEnd());
    ASSERT_TRUE(m_Harness->AdvanceTo(FromMicroseconds(kBoundaryUs + 3 * kSecondUs)));
    ASSERT_TRUE(m_Harness->Settle());
    EXPECT_TRUE(Updates(1).empty());
    EXPECT_EQ(Updates(2), (std::vector<std::int64_t>{100, 100, 0}));
}

TEST_F(ActionThreadTest, InstallsLeftInTheQueueAtTheEndAreFreed)
{
    StartMonitor(1);
    for (std::uint64_t id = 10; id < 20; ++id) {
        auto action = std::make_unique<CountingAction>(id, TimeSpan(1, TimeUnitSeconds), 0, m_Harness->Clock());
        ASSERT_TRUE(m_Harness->Send(std::make_unique<MonitorTrendRequestMessage>(std::move(action), false, true)));
    }
    // Stopped at once: whatever was not handled goes with its action
    // (LeakSanitizer is the judge).
    m_Harness->Stop();
    EXPECT_EQ(g_TrendPool.GetCount(), 0u);
}

} // namespace
