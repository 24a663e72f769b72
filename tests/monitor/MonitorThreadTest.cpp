// The monitor thread driven headless: start answers, the grid of ticks,
// control messages, restart across messages in flight, stop and start
// cycles, and the memory budget (at ticks and as the storage grows).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "capture/accounting/Environment.h"
#include "foundation/MemoryGrowth.h"
#include "foundation/RunFlags.h"
#include "foundation/ThreadPool.h"
#include "monitor/MonitorStateAddressMessage.h"
#include "tests/foundation/KV_ThreadTestSupport.h"
#include "tests/monitor/MonitorHarness.h"

using namespace monitor_harness;

namespace {

std::vector<std::string> FileDevices(const std::vector<std::string>& paths)
{
    std::vector<std::string> names;
    for (const std::string& path : paths)
        names.push_back("file:" + path);
    return names;
}

struct StartCase {
    const char* m_Name;
    int m_Files;
    std::vector<std::uint16_t> m_List;
    std::vector<std::uint16_t> m_Running;
};

void PrintTo(const StartCase& c, std::ostream* out)
{
    *out << c.m_Name;
}

class MonitorStartTest : public ::testing::TestWithParam<StartCase> {};

TEST_P(MonitorStartTest, AdaptersMessageThenOneAnswerListingTheRunningAdapters)
{
    const StartCase& c = GetParam();
    ScratchFolder folder;
    std::vector<std::string> paths;
    for (int i = 0; i < c.m_Files; ++i)
        paths.push_back(folder.Write("f" + std::to_string(i) + ".pcap", EvenFrames(20, kBoundaryUs, 1000)));
    MonitorHarness harness(FileDevices(paths));
    ASSERT_TRUE(harness.Start());

    const Received* adapters = harness.WaitForMessage(WM_State_Adapters);
    ASSERT_NE(adapters, nullptr);
    EXPECT_EQ(adapters->m_EventCode, MonitorStateAdaptersMessage::kAdaptersOpened);
    EXPECT_EQ(adapters->m_AdapterCount, c.m_Files);

    ASSERT_TRUE(harness.SendStart(c.m_List));
    const Received* answer = harness.WaitForMessage(WM_Monitor_Start);
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer->m_Adapters, c.m_Running);
    ASSERT_TRUE(harness.Settle());
    // The monitor's own list, not a copy of the request as well.
    EXPECT_EQ(harness.Count(WM_Monitor_Start), 1);
}

INSTANTIATE_TEST_SUITE_P(Lists, MonitorStartTest,
                         ::testing::Values(StartCase{"EmptyListStartsAll", 2, {}, {0, 1}},
                                           StartCase{"OneOfTwo", 2, {1}, {1}},
                                           StartCase{"OutsideTheSet", 1, {4}, {}},
                                           StartCase{"SingleFile", 1, {}, {0}}),
                         [](const auto& info) { return std::string(info.param.m_Name); });

TEST(MonitorThreadTest, NoAdapterStillAnswersMessages)
{
    ScratchFolder folder;
    MonitorHarness harness(FileDevices({folder.Path() + "/missing.pcap"}));
    ASSERT_TRUE(harness.Start());
    ASSERT_TRUE(harness.SendStart());
    const Received* answer = harness.WaitForMessage(WM_Monitor_Start);
    ASSERT_NE(answer, nullptr);
    EXPECT_TRUE(answer->m_Adapters.empty());
}

// Frames every 10 ms; the first `offsetUs` after a 500 ms boundary.
struct GridCase {
    const char* m_Name;
    std::uint64_t m_OffsetUs;
    std::uint64_t m_FirstTickUs; // after the boundary
};

void PrintTo(const GridCase& c, std::ostream* out)
{
    *out << c.m_Name;
}

class MonitorGridTest : public ::testing::TestWithParam<GridCase> {};

TEST_P(MonitorGridTest, TicksFallOnTheSampleGridAndASteadyRateReadsTheSame)
{
    const GridCase& c = GetParam();
    constexpr std::uint32_t kFrames = 400; // 4 seconds
    ScratchFolder folder;
    const std::string path = folder.Write("even.pcap", EvenFrames(kFrames, kBoundaryUs + c.m_OffsetUs, 10'000));
    MonitorHarness harness(FileDevices({path}));
    ASSERT_TRUE(harness.Start());
    ASSERT_TRUE(harness.SendStart());
    ASSERT_TRUE(harness.WaitForFileEnd());
    // Past the last frame, so that its sample closes too.
    ASSERT_TRUE(harness.AdvanceTo(FromMicroseconds(kBoundaryUs + c.m_OffsetUs + kFrames * 10'000 + kSampleUs)));

    const std::vector<TickRecord> ticks = harness.Ticks();
    ASSERT_GE(ticks.size(), 8u);
    EXPECT_EQ(Microseconds(ticks.front().m_Time), kBoundaryUs + c.m_FirstTickUs);
    std::uint64_t frames = 0;
    for (std::size_t i = 0; i < ticks.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Microseconds(ticks[i].m_Time) % kSampleUs, 0u);
        if (i > 0) {
            EXPECT_EQ(Microseconds(ticks[i].m_Time) - Microseconds(ticks[i - 1].m_Time), kSampleUs);
        }
        // Every whole sample inside the capture holds 50 frames.
        if (i > 0 && i + 1 < ticks.size() - 1) {
            EXPECT_EQ(ticks[i].m_LatestFrames, 50u);
        }
        frames += ticks[i].m_LatestFrames;
    }
    EXPECT_EQ(frames, kFrames);
    EXPECT_EQ(ticks.back().m_TotalFrames, kFrames);
    EXPECT_EQ(harness.GetMonitor()->GetFramesAccounted(), kFrames);
}

INSTANTIATE_TEST_SUITE_P(Offsets, MonitorGridTest,
                         ::testing::Values(GridCase{"FirstHalf", 100'000, 500'000},
                                           GridCase{"SecondHalf", 300'000, 1'000'000},
                                           GridCase{"OnTheBoundary", 0, 500'000}),
                         [](const auto& info) { return std::string(info.param.m_Name); });

TEST(MonitorThreadTest, SteadyClockTicksOnTheGrid)
{
    FakeApplication application;
    g_RunFlags.m_ShuttingDown.store(false);
    std::mutex lock;
    std::vector<Timestamp> ticks;
    auto* monitor = new Monitor(&application, TimeSpan(Monitor::kApplicationHistoryMs, TimeUnitMilliseconds));
    monitor->SetDeviceNames({"file:/nonexistent/none.pcap"});
    monitor->SetTickHandler([&](const Timestamp& now, const ActiveDataSet&) {
        std::lock_guard guard(lock);
        ticks.push_back(now);
    });
    ASSERT_TRUE(StartMonitorThread(monitor));
    auto start = std::make_unique<MonitorControlStartMessage>(false, true);
    ASSERT_TRUE(SendOwned(start, monitor));
    for (int i = 0; i < 500; ++i) {
        {
            std::lock_guard guard(lock);
            if (ticks.size() >= 3)
                break;
        }
        application.WaitAndPump(10);
    }
    StopMonitorThread(monitor);
    application.Pump();
    g_RunFlags.m_ShuttingDown.store(false);
    g_ThreadMessagePool.Reclaim();
    EXPECT_EQ(g_MonitorThread.load(), nullptr);
    ASSERT_GE(ticks.size(), 3u);
    for (std::size_t i = 0; i < ticks.size(); ++i) {
        EXPECT_EQ(ticks[i].GetFileTime() % 5'000'000, 0u) << i;
        if (i > 0) {
            EXPECT_EQ(ticks[i].GetFileTime() - ticks[i - 1].GetFileTime(), 5'000'000u) << i;
        }
    }
}

TEST(MonitorThreadTest, RestartDropsWhatWasPostedBeforeItAndDeliversWhatCameAfter)
{
    ScratchFolder folder;
    const std::string path = folder.Write("a.pcap", EvenFrames(100, kBoundaryUs, 1000));
    MonitorHarness harness(FileDevices({path}));
    ASSERT_TRUE(harness.Start());
    // The adapters message is in the test thread's queue, not yet taken
    // (it is sent before the monitor is ready).
    const platform::ThreadQueue& queue = harness.Application().GetQueue();
    ASSERT_TRUE(MonitorHarness::WaitWithoutPumping([&] { return harness.GetMonitor()->m_Ready.load(); }));
    ASSERT_TRUE(MonitorHarness::WaitWithoutPumping([&] { return queue.Size() > 0; }));

    auto restart = std::make_unique<MonitorControlRestartMessage>(true, true);
    const std::int32_t restartId = restart->m_Id;
    ASSERT_TRUE(harness.Send(std::move(restart)));
    ASSERT_TRUE(harness.SendStart());
    // Taken only once the monitor has handled both (their answers queued
    // behind the adapters message).
    const std::size_t queued = queue.Size();
    ASSERT_TRUE(MonitorHarness::WaitWithoutPumping([&] { return queue.Size() >= queued + 2; }));

    ASSERT_NE(harness.WaitForMessage(WM_Monitor_Start), nullptr);
    const Received* reply = harness.WaitForMessage(WM_Monitor_Restart);
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(reply->m_Id, restartId);
    ASSERT_TRUE(harness.Settle());
    EXPECT_EQ(harness.Count(WM_State_Adapters), 0);
    EXPECT_EQ(harness.Count(WM_Monitor_Restart), 1);
    EXPECT_EQ(harness.Count(WM_Monitor_Start), 1);
    // The capture after the restart is accounted whole.
    ASSERT_TRUE(harness.WaitForFileEnd());
}

TEST(MonitorThreadTest, ResetAnswersWithACopyOfTheRequestAndClearsTheTotal)
{
    ScratchFolder folder;
    const std::string path = folder.Write("a.pcap", EvenFrames(300, kBoundaryUs, 10'000));
    MonitorHarness harness(FileDevices({path}));
    ASSERT_TRUE(harness.Start());
    ASSERT_TRUE(harness.SendStart());
    ASSERT_TRUE(harness.WaitForFileEnd());
    ASSERT_TRUE(harness.AdvanceTo(FromMicroseconds(kBoundaryUs + 4'000'000)));
    ASSERT_EQ(harness.Ticks().back().m_TotalFrames, 300u);

    auto reset = std::make_unique<MonitorControlResetMessage>(true, true);
    reset->AddValue(0);
    const std::int32_t id = reset->m_Id;
    ASSERT_TRUE(harness.Send(std::move(reset)));
    const Received* reply = harness.WaitForMessage(WM_Monitor_Reset);
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(reply->m_Id, id);
    EXPECT_EQ(reply->m_Adapters, std::vector<std::uint16_t>{0});
    ASSERT_TRUE(harness.AdvanceTo(FromMicroseconds(kBoundaryUs + 5'000'000)));
    EXPECT_EQ(harness.Ticks().back().m_TotalFrames, 0u);
}

struct DumpCase {
    std::uintptr_t m_Value;
};

class MonitorDumpTest : public ::testing::TestWithParam<std::uintptr_t> {};

TEST_P(MonitorDumpTest, EveryDumpValueIsFinishedWithOneReply)
{
    MonitorHarness harness({});
    harness.m_Configure = [](Monitor& monitor) { monitor.SetDeviceNames({"file:/nonexistent/none.pcap"}); };
    ASSERT_TRUE(harness.Start());
    ASSERT_TRUE(harness.Send(std::make_unique<GeneralThreadMessage>(WM_General_Dump, GetParam(), true, true)));
    ASSERT_NE(harness.WaitForMessage(WM_General_Dump), nullptr);
    ASSERT_TRUE(harness.Settle());
    EXPECT_EQ(harness.Count(WM_General_Dump), 1);
}

INSTANTIATE_TEST_SUITE_P(Values, MonitorDumpTest, ::testing::Values(0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u));

TEST(MonitorThreadTest, SwitchMessagesReachTheRunFlags)
{
    MonitorHarness harness({});
    harness.m_Configure = [](Monitor& monitor) { monitor.SetDeviceNames({"file:/nonexistent/none.pcap"}); };
    ASSERT_TRUE(harness.Start());
    for (auto& flag : g_RunFlags.m_IntegrityCheck)
        flag.store(false);
    ASSERT_TRUE(harness.Send(std::make_unique<MonitorStateIntegrityCheckMessage>(1, true, true)));
    ASSERT_NE(harness.WaitForMessage(WM_State_IntegrityCheck), nullptr);
    for (auto& flag : g_RunFlags.m_IntegrityCheck)
        EXPECT_TRUE(flag.load());
    ASSERT_TRUE(harness.Send(std::make_unique<MonitorStateIntegrityCheckMessage>(0, true, true)));
    ASSERT_TRUE(harness.WaitFor([&] { return harness.Count(WM_State_IntegrityCheck) == 2; }));
    for (auto& flag : g_RunFlags.m_IntegrityCheck)
        EXPECT_FALSE(flag.load());
}

TEST(MonitorThreadTest, StopAndStartCyclesLeaveNothingBehind)
{
    constexpr std::uint32_t kFrames = 500;
    ScratchFolder folder;
    const std::string path = folder.Write("a.pcap", EvenFrames(kFrames, kBoundaryUs, 2000, 32));
    for (int cycle = 0; cycle < 3; ++cycle) {
        SCOPED_TRACE(cycle);
        {
            MonitorHarness harness(FileDevices({path}));
            ASSERT_TRUE(harness.Start());
            EXPECT_EQ(g_MonitorThread.load(), harness.GetMonitor());
            ASSERT_TRUE(harness.SendStart());
            ASSERT_TRUE(harness.WaitForFileEnd());
            EXPECT_EQ(harness.GetMonitor()->GetFramesAccounted(), kFrames);
        }
        EXPECT_EQ(g_MonitorThread.load(), nullptr);
        EXPECT_EQ(g_Environment.GetTuplePool().GetCount(), 0);
        EXPECT_EQ(g_Environment.GetHostTable().GetCount(), 0);
    }
}

// The memory watch against a budget: the process's use is what the test
// says it is.
class MonitorMemoryTest : public ::testing::Test {
protected:
    static constexpr std::uint64_t kBudget = 256ull << 20;
    static constexpr std::uint32_t kFrames = 3000;

    void SetUp() override
    {
        m_Path = m_Folder.Write("long.pcap", EvenFrames(kFrames, kBoundaryUs, 10'000));
        m_Harness = std::make_unique<MonitorHarness>(FileDevices({m_Path}));
        m_Harness->m_Configure = [this](Monitor& monitor) {
            monitor.SetMemoryBudget(kBudget);
            monitor.SetMemoryUsage([this] { return m_Usage.load(); });
        };
        ASSERT_TRUE(m_Harness->Start());
    }

    // Usage at the budget: the next tick pauses capture and says so.
    void Exhaust()
    {
        m_Usage.store(kBudget);
        ASSERT_TRUE(m_Harness->SendStart());
        ASSERT_TRUE(m_Harness->WaitFor([&] { return m_Harness->GetMonitor()->IsPausedForMemory(); }));
        ASSERT_TRUE(m_Harness->WaitFor([&] { return m_Harness->Application().m_NotificationsTaken >= 1; }));
        EXPECT_FALSE(g_RunFlags.m_CaptureActive.load());
        EXPECT_LT(m_Harness->GetMonitor()->GetFramesAccounted(), kFrames);
    }

    ScratchFolder m_Folder;
    std::string m_Path;
    std::atomic<std::uint64_t> m_Usage{16ull << 20};
    std::unique_ptr<MonitorHarness> m_Harness;
};

TEST_F(MonitorMemoryTest, CapturePausesAtTheBudgetAndResumesWhenPressureFalls)
{
    Exhaust();
    EXPECT_EQ(m_Harness->GetMonitor()->GetMemoryBudget(), kBudget);
    m_Usage.store(16ull << 20);
    ASSERT_TRUE(m_Harness->WaitFor([&] { return !m_Harness->GetMonitor()->IsPausedForMemory(); }));
    // Nothing was lost: the paused capture file kept its place.
    ASSERT_TRUE(m_Harness->WaitForFileEnd());
    EXPECT_EQ(m_Harness->GetMonitor()->GetFramesAccounted(), kFrames);
}

TEST_F(MonitorMemoryTest, AResetResumesCapture)
{
    Exhaust();
    m_Usage.store(16ull << 20);
    ASSERT_TRUE(m_Harness->Send(std::make_unique<MonitorControlResetMessage>(false, true)));
    ASSERT_TRUE(m_Harness->WaitFor([&] { return !m_Harness->GetMonitor()->IsPausedForMemory(); }));
    EXPECT_TRUE(g_RunFlags.m_CaptureActive.load());
    ASSERT_TRUE(m_Harness->WaitForFileEnd());
}

// A capture file read at full speed ticks far faster than the wall clock
// runs: a tick looks at memory (reads the process's use) only when the
// last look is at least the spacing ago on the wall clock.
struct TickCheckCase {
    const char* m_Name;
    std::chrono::milliseconds m_WallStepPerLook; // how far the wall clock moves per reading
    bool m_EveryTickLooks;
};

void PrintTo(const TickCheckCase& c, std::ostream* out)
{
    *out << c.m_Name;
}

class MonitorTickMemoryCheckTest : public ::testing::TestWithParam<TickCheckCase> {};

TEST_P(MonitorTickMemoryCheckTest, TicksLookAtMemoryOnlyOncePerSpacingOfWallTime)
{
    const TickCheckCase& c = GetParam();
    constexpr std::uint32_t kFrames = 3000; // 30 s of capture: 60 ticks
    ScratchFolder folder;
    const std::string path = folder.Write("a.pcap", EvenFrames(kFrames, kBoundaryUs, 10'000));
    MonitorHarness harness(FileDevices({path}));
    std::atomic<int> looks{0};
    std::atomic<std::int64_t> wallMs{0};
    harness.m_Configure = [&](Monitor& monitor) {
        monitor.SetMemoryBudget(256ull << 20);
        monitor.SetMemoryUsage([&] {
            looks.fetch_add(1);
            wallMs.fetch_add(c.m_WallStepPerLook.count());
            return std::uint64_t{16} << 20;
        });
        monitor.SetWallClock([&] {
            return std::chrono::steady_clock::time_point(std::chrono::milliseconds(wallMs.load()));
        });
    };
    ASSERT_TRUE(harness.Start());
    ASSERT_TRUE(harness.SendStart());
    ASSERT_TRUE(harness.WaitForFileEnd());
    ASSERT_TRUE(harness.Settle());
    const auto ticks = static_cast<int>(harness.GetMonitor()->GetTickCount());
    ASSERT_GE(ticks, 50);
    if (c.m_EveryTickLooks) {
        EXPECT_GE(looks.load(), ticks);
    } else {
        // The first look (on the first batch's growth or the first tick),
        // and no more than one further look when the storage grows.
        EXPECT_GE(looks.load(), 1);
        EXPECT_LE(looks.load(), 3);
    }
}

INSTANTIATE_TEST_SUITE_P(
    WallClocks, MonitorTickMemoryCheckTest,
    ::testing::Values(TickCheckCase{"AStoppedWallClockLooksOnce", std::chrono::milliseconds(0), false},
                      TickCheckCase{"AWallClockJustShortOfTheSpacingLooksOnce",
                                    Monitor::kLeastTimeBetweenTickChecks - std::chrono::milliseconds(1), false},
                      TickCheckCase{"AWallClockPastTheSpacingLooksEveryTick", Monitor::kLeastTimeBetweenTickChecks,
                                    true}),
    [](const auto& info) { return std::string(info.param.m_Name); });

// The budget the memory watch holds capture to. The process may use the
// budget less a reserve (a sixteenth of the budget, at least 4 MiB); capture
// pauses once no more than the watch's last step (128 KiB) is left above the
// reserve, and the machine's own room counts when it is less. Without a
// budget setting the budget is the use at the start plus a share of what the
// machine has left.
constexpr std::uint64_t kKiB = 1ull << 10;
constexpr std::uint64_t kMiB = 1ull << 20;
constexpr std::uint64_t kSmallBudget = 32 * kMiB;  // reserve: the 4 MiB floor
constexpr std::uint64_t kLargeBudget = 512 * kMiB; // reserve: a sixteenth, 32 MiB
constexpr std::uint64_t kPlenty = 64ull << 30;

struct BudgetCase {
    const char* m_Name;
    std::uint64_t m_Budget; // 0: the default
    std::uint64_t m_Usage;
    std::optional<std::uint64_t> m_Machine; // none: cannot be read
    std::uint64_t m_InForce;
    bool m_Paused;
};

void PrintTo(const BudgetCase& c, std::ostream* out)
{
    *out << c.m_Name;
}

class MonitorBudgetTest : public ::testing::TestWithParam<BudgetCase> {};

TEST_P(MonitorBudgetTest, CapturePausesOnlyWhenTheUseReachesTheBudgetLessItsReserve)
{
    const BudgetCase& c = GetParam();
    constexpr std::uint32_t kFrames = 3000;
    ScratchFolder folder;
    const std::string path = folder.Write("a.pcap", EvenFrames(kFrames, kBoundaryUs, 10'000));
    MonitorHarness harness(FileDevices({path}));
    harness.m_Configure = [&c](Monitor& monitor) {
        monitor.SetMemoryBudget(c.m_Budget);
        monitor.SetMemoryUsage([usage = c.m_Usage] { return usage; });
        auto machine = std::make_unique<FakeMemorySource>(c.m_Machine.value_or(0));
        machine->m_Fail.store(!c.m_Machine.has_value());
        monitor.SetMachineMemory(std::move(machine));
    };
    ASSERT_TRUE(harness.Start());
    ASSERT_TRUE(harness.SendStart());
    ASSERT_NE(harness.WaitForMessage(WM_Monitor_Start), nullptr);
    EXPECT_EQ(harness.GetMonitor()->GetMemoryBudget(), c.m_InForce);

    // The watch looks at memory after the first batch of frames already.
    const Monitor& monitor = *harness.GetMonitor();
    ASSERT_TRUE(harness.WaitFor([&] { return monitor.IsPausedForMemory() || harness.m_FileEnded.load(); }));
    ASSERT_TRUE(harness.Settle());
    ASSERT_EQ(monitor.IsPausedForMemory(), c.m_Paused);
    EXPECT_EQ(harness.Application().m_NotificationsTaken, c.m_Paused ? 1u : 0u);
    if (c.m_Paused) {
        EXPECT_FALSE(g_RunFlags.m_CaptureActive.load());
        EXPECT_LT(monitor.GetFramesAccounted(), kFrames);
    } else {
        ASSERT_TRUE(harness.WaitForFileEnd());
        EXPECT_EQ(monitor.GetFramesAccounted(), kFrames);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Budgets, MonitorBudgetTest,
    ::testing::Values(
        BudgetCase{"SmallBudgetRunsAMebibyteAboveItsFourMebibyteReserve", kSmallBudget,
                   kSmallBudget - 4 * kMiB - 1 * kMiB, kPlenty, kSmallBudget, false},
        BudgetCase{"SmallBudgetRunsJustAboveThePauseLine", kSmallBudget, kSmallBudget - 4 * kMiB - 256 * kKiB,
                   kPlenty, kSmallBudget, false},
        BudgetCase{"SmallBudgetPausesWithinTheLastStepAboveItsReserve", kSmallBudget,
                   kSmallBudget - 4 * kMiB - 64 * kKiB, kPlenty, kSmallBudget, true},
        BudgetCase{"UseBeyondTheBudgetPauses", kSmallBudget, kSmallBudget + kMiB, kPlenty, kSmallBudget, true},
        BudgetCase{"LargeBudgetRunsAMebibyteAboveASixteenthReserved", kLargeBudget,
                   kLargeBudget - kLargeBudget / 16 - 1 * kMiB, kPlenty, kLargeBudget, false},
        BudgetCase{"LargeBudgetPausesWithinTheLastStepAboveASixteenthReserved", kLargeBudget,
                   kLargeBudget - kLargeBudget / 16 - 64 * kKiB, kPlenty, kLargeBudget, true},
        BudgetCase{"TheMachinesRoomCountsWhenItIsLess", kLargeBudget, 16 * kMiB,
                   kLargeBudget / 16 + 64 * kKiB, kLargeBudget, true},
        BudgetCase{"DefaultIsTheUseAtTheStartPlusAShareOfWhatTheMachineHasLeft", 0, 16 * kMiB, 200 * kMiB,
                   16 * kMiB + 200 * kMiB / Monitor::kDefaultBudgetShare, false},
        BudgetCase{"DefaultPausesWhenItsShareOfTheMachineIsWithinTheReserve", 0, 16 * kMiB,
                   (4 * kMiB + 64 * kKiB) * Monitor::kDefaultBudgetShare, 16 * kMiB + 4 * kMiB + 64 * kKiB, true},
        BudgetCase{"NoBudgetWhenWhatTheMachineHasLeftCannotBeRead", 0, 16 * kMiB, std::nullopt, 0, false}),
    [](const auto& info) { return std::string(info.param.m_Name); });

// A flood of new stations on one time stamp: no tick comes while it lasts,
// so only the look at memory when the engine's storage grows can hold the
// budget. The process's use is its use before the flood plus what the
// storage has grown by since, less what the test says was given back.
class MonitorMemoryGrowthTest : public ::testing::Test {
protected:
    static constexpr std::uint64_t kBefore = 16ull << 20;
    // The watch's reserve below the budget (4 MiB for a small budget) and
    // 4 MiB of room above it. The watch looks after each batch of frames;
    // the reserve takes what the storage grew by since the last look. With
    // slab stores new to the process (an optimised build) the first batch
    // alone grows it by over 6 MiB: the first new station opens a 2 MiB
    // chunk for its host, one for its MAC entry and one for its tuple.
    // Room and reserve together hold that; under the sanitizers every
    // object is counted on its own.
    static constexpr std::uint64_t kBudget = kBefore + (4ull << 20) + (4ull << 20);
    // The whole flood takes about twice what room and reserve hold.
    static constexpr std::uint32_t kFrames = 8000;

    void SetUp() override
    {
        m_Path = m_Folder.Write("flood.pcap", NewStationFlood(kFrames, kBoundaryUs + 100'000));
        m_Harness = std::make_unique<MonitorHarness>(FileDevices({m_Path}));
        m_GrowthBefore = MemoryGrowth::GetTotal();
        m_Harness->m_Configure = [this](Monitor& monitor) {
            monitor.SetMemoryBudget(kBudget);
            monitor.SetMemoryUsage([this] {
                const std::uint64_t grown = MemoryGrowth::GetTotal() - m_GrowthBefore;
                const std::uint64_t freed = std::min(m_Freed.load(), grown);
                return kBefore + grown - freed;
            });
        };
        ASSERT_TRUE(m_Harness->Start());
        ASSERT_TRUE(m_Harness->SendStart());
        const Monitor& monitor = *m_Harness->GetMonitor();
        ASSERT_TRUE(m_Harness->WaitFor([&] { return monitor.IsPausedForMemory() || m_Harness->m_FileEnded.load(); }));
        ASSERT_TRUE(monitor.IsPausedForMemory()) << "the whole flood was accounted without a pause";
    }

    ScratchFolder m_Folder;
    std::string m_Path;
    std::uint64_t m_GrowthBefore = 0;
    std::atomic<std::uint64_t> m_Freed{0};
    std::unique_ptr<MonitorHarness> m_Harness;
};

TEST_F(MonitorMemoryGrowthTest, CapturePausesAtTheBudgetBeforeAnyTick)
{
    const Monitor& monitor = *m_Harness->GetMonitor();
    EXPECT_EQ(monitor.GetTickCount(), 0u);
    EXPECT_FALSE(g_RunFlags.m_CaptureActive.load());
    ASSERT_TRUE(m_Harness->WaitFor([&] { return m_Harness->Application().m_NotificationsTaken >= 1; }));
    // Paused within the budget, before half the flood.
    EXPECT_GT(monitor.GetFramesAccounted(), 0u);
    EXPECT_LT(monitor.GetFramesAccounted(), kFrames / 2);
    EXPECT_LE(MemoryGrowth::GetTotal() - m_GrowthBefore, kBudget - kBefore);
}

TEST_F(MonitorMemoryGrowthTest, CaptureResumesWhenRoomReturnsAndLosesNoFrame)
{
    m_Freed.store(~0ull);
    ASSERT_TRUE(m_Harness->WaitForFileEnd());
    EXPECT_EQ(m_Harness->GetMonitor()->GetFramesAccounted(), kFrames);
}

} // namespace

namespace {

TEST(MonitorAddressStateTest, HostAddressChangesReachTheMainThreadAsCopies)
{
    ScratchFolder folder;
    std::vector<pcapgen::Frame> frames = pcapgen::GenerateHostLearningFrames();
    for (std::size_t i = 0; i < frames.size(); ++i)
        frames[i].m_TimeMicroseconds = kBoundaryUs + i * 1000;
    const std::string path = folder.Write("hosts.pcap", frames);
    MonitorHarness harness({"file:" + path});
    int withAddress = 0;
    harness.m_OnMessage = [&](ThreadMessage& message) {
        if (const auto* address = dynamic_cast<const MonitorStateAddressMessage*>(&message))
            withAddress += address->GetMacAddress() != nullptr || address->GetIpAddress() != nullptr ? 1 : 0;
    };
    ASSERT_TRUE(harness.Start());
    ASSERT_TRUE(harness.SendStart());
    ASSERT_TRUE(harness.WaitForFileEnd());
    ASSERT_TRUE(harness.Settle());
    EXPECT_GT(harness.Count(WM_State_Address), 0);
    EXPECT_EQ(withAddress, harness.Count(WM_State_Address));
    // The monitor is stopped while the test still holds nothing of its hosts.
    harness.Stop();
    EXPECT_EQ(g_Environment.GetHostTable().GetCount(), 0);
}

} // namespace
