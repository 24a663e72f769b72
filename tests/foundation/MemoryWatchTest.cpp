// The memory watch of an engine thread: levels from the available memory,
// the capture pause with the memory timer's back-off and the resume, the
// low-memory notice, and the reading of available memory from /proc and the
// cgroup limits.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "foundation/KV_Thread.h"
#include "foundation/MemorySource.h"
#include "foundation/RunFlags.h"
#include "tests/foundation/KV_ThreadTestSupport.h"
#include "tests/support/TempHome.h"
#include "tests/support/TextFiles.h"

namespace {

constexpr std::uint64_t KB = 1024;
constexpr std::uint64_t MB = 1024 * KB;

// An engine thread used on the test thread. With m_ShedLoad it behaves as
// the monitor does: at the pause level compacting pauses capture and fails,
// and resetting the level resumes capture.
class Watcher : public KV_Thread {
public:
    Watcher()
        : KV_Thread("Watcher")
    {
        // Tests steer the watch through this pointer: m_Available is what the thread will read,
        // m_Fail makes the reading fail, and m_Reads counts the readings.
        m_Memory = InstallFakeMemory(*this);
        CreateThreadWindow();
        CreateMemoryTimer()->Enable();
    }

    void OnMemoryLevel() override
    {
        // The level is noted before the base class acts on it, because a successful compaction
        // there resets m_MemoryLevel to 0 and the value would be lost.
        m_Levels.push_back(m_MemoryLevel);
        KV_Thread::OnMemoryLevel();
    }
    bool CompactHeap() override
    {
        ++m_Compactions;
        KV_Thread::CompactHeap();
        // The result decides what happens next. True lets the level be reset at once; false, given
        // after capture was paused, leaves the shortage standing and the memory timer polling.
        if (m_ShedLoad && m_MemoryLevel >= m_LevelPause) {
            g_RunFlags.m_CaptureActive = false; // every adapter paused
            return false;
        }
        return true;
    }
    void RestoreMemoryLevel() override
    {
        ++m_Restores;
        KV_Thread::RestoreMemoryLevel();
    }
    bool ResetMemoryLevel() override
    {
        // The base class clears the level before capture is switched on again, so capture does not
        // resume under the old level.
        KV_Thread::ResetMemoryLevel();
        if (m_ShedLoad && !g_RunFlags.m_CaptureActive)
            g_RunFlags.m_CaptureActive = true; // every adapter resumed
        return true;
    }

    FakeMemorySource* m_Memory;
    bool m_ShedLoad = false;
    std::vector<std::uint32_t> m_Levels;
    int m_Compactions = 0;
    int m_Restores = 0;
};

class MemoryWatchTest : public ::testing::Test {
protected:
    // The flag is global and several tests pause capture, so it is set before each test and
    // cleared after it. Otherwise one test's pause would carry over into the next.
    void SetUp() override { g_RunFlags.m_CaptureActive = true; }
    void TearDown() override { g_RunFlags.m_CaptureActive = false; }

    std::chrono::milliseconds MemoryTimerPeriod() const { return m_Watcher.m_MemoryTimer->GetTimerPeriod(); }

    Watcher m_Watcher;
};

struct LevelCase {
    const char* name;
    std::uint64_t available;
    std::uint32_t level;
};

void PrintTo(const LevelCase& c, std::ostream* out)
{
    *out << c.name;
}

// MemoryWatchTest is already a googletest fixture, so only the parameter interface is added;
// TestWithParam would bring in a second testing::Test base.
class MemoryLevel : public MemoryWatchTest, public ::testing::WithParamInterface<LevelCase> {};

TEST_P(MemoryLevel, WhileCapturingFollowsTheThresholdsStrictly)
{
    m_Watcher.m_Memory->m_Available = GetParam().available;
    m_Watcher.CheckMemory();
    EXPECT_EQ(m_Watcher.m_MemoryStatus.m_AvailPageFile, GetParam().available);
    // Level 0 stands for enough memory: the level handler is not called at all, so nothing is
    // recorded and nothing compacted.
    if (GetParam().level == 0) {
        EXPECT_TRUE(m_Watcher.m_Levels.empty());
        EXPECT_EQ(m_Watcher.m_Compactions, 0);
    } else {
        EXPECT_EQ(m_Watcher.m_Levels, std::vector<std::uint32_t>{GetParam().level});
        // The previous level outlives the reset, so the last shortage can still be read after
        // m_MemoryLevel has gone back to 0.
        EXPECT_EQ(m_Watcher.m_PreviousLevel, GetParam().level);
        // The heap is compacted, and as that succeeds the level is reset.
        EXPECT_EQ(m_Watcher.m_Compactions, 1);
        EXPECT_EQ(m_Watcher.m_Restores, 1);
    }
    EXPECT_EQ(m_Watcher.m_MemoryLevel, 0u);
    EXPECT_FALSE(m_Watcher.m_MemoryTimer->IsSet());
}

// Each limit belongs to the more severe side: exactly 1 MB is already 6144, exactly 512 KB is 8192
// and exactly 128 KB is 12288, while one byte more gives the milder result. The 5 GB row does not
// fit in 32 bits. Cut down it would be 1 GB and still level 0, so it is the check of
// m_AvailPageFile that would show the loss.
INSTANTIATE_TEST_SUITE_P(Thresholds, MemoryLevel,
                         ::testing::Values(LevelCase{"TwoMB", 2 * MB, 0}, LevelCase{"JustOver1MB", MB + 1, 0},
                                           LevelCase{"Exactly1MB", MB, 6144}, LevelCase{"600KB", 600 * KB, 6144},
                                           LevelCase{"JustOver512KB", 512 * KB + 1, 6144},
                                           LevelCase{"Exactly512KB", 512 * KB, 8192},
                                           LevelCase{"JustOver128KB", 128 * KB + 1, 8192},
                                           LevelCase{"Exactly128KB", 128 * KB, 12288},
                                           LevelCase{"Nothing", 0, 12288},
                                           LevelCase{"Beyond4GB", (5ull << 30), 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MemoryWatchTest, WhileCapturePausedRestoresOnlyAbove128KB)
{
    // While capture is paused, one limit of 128 KB decides, and it must be exceeded: exactly 128
    // KB restores nothing, one byte more does.
    g_RunFlags.m_CaptureActive = false;
    m_Watcher.m_Memory->m_Available = 128 * KB;
    m_Watcher.CheckMemory();
    EXPECT_EQ(m_Watcher.m_Restores, 0);
    EXPECT_TRUE(m_Watcher.m_Levels.empty());

    m_Watcher.m_Memory->m_Available = 128 * KB + 1;
    m_Watcher.CheckMemory();
    EXPECT_EQ(m_Watcher.m_Restores, 1);
    EXPECT_TRUE(m_Watcher.m_Levels.empty()); // no level is computed while paused
}

TEST_F(MemoryWatchTest, UnreadableMemoryChangesNothing)
{
    // Zero bytes would mean level 12288 if the figure were believed, so an unchanged level shows
    // that a failed reading is ignored and not taken as a shortage.
    m_Watcher.m_Memory->m_Available = 0;
    m_Watcher.m_Memory->m_Fail = true;
    m_Watcher.CheckMemory();
    EXPECT_TRUE(m_Watcher.m_Levels.empty());
    EXPECT_EQ(m_Watcher.m_MemoryLevel, 0u);
}

TEST_F(MemoryWatchTest, LowMemoryNoticeSetsTheLevelAndCompactsFromTheCompactLevelUp)
{
    // The notice brings its own level, and available memory is not what sets it here. 100 is
    // stored and stays. 7000 is above 6144, so the heap is compacted, and as that succeeds the
    // level returns to 0 while m_PreviousLevel keeps 7000.
    m_Watcher.OnCompacting(100);
    EXPECT_EQ(m_Watcher.m_PreviousLevel, 100u);
    EXPECT_EQ(m_Watcher.m_MemoryLevel, 100u); // below 6144: nothing more
    EXPECT_EQ(m_Watcher.m_Compactions, 0);

    m_Watcher.OnCompacting(7000);
    EXPECT_EQ(m_Watcher.m_PreviousLevel, 7000u);
    EXPECT_EQ(m_Watcher.m_Compactions, 1);
    EXPECT_EQ(m_Watcher.m_MemoryLevel, 0u);
}

TEST_F(MemoryWatchTest, CapturePausesBacksOffClampedAndResumes)
{
    m_Watcher.m_ShedLoad = true;
    // 100 KB is below the 128 KB limit and gives level 12288, at which the watcher pauses capture
    // and reports that compacting failed.
    m_Watcher.m_Memory->m_Available = 100 * KB;
    m_Watcher.CheckMemory();

    // Paused: the memory timer polls, first at the base period.
    EXPECT_FALSE(g_RunFlags.m_CaptureActive);
    EXPECT_EQ(m_Watcher.m_Levels, std::vector<std::uint32_t>{12288});
    ASSERT_TRUE(m_Watcher.m_MemoryTimer->IsSet());
    EXPECT_TRUE(m_Watcher.m_MemoryTimer->IsRunning());
    EXPECT_EQ(MemoryTimerPeriod(), std::chrono::milliseconds(1000));

    // Each event while still short doubles the period, up to a minute.
    const std::int64_t expected[] = {2000, 4000, 8000, 16000, 32000, 60000, 60000};
    for (const std::int64_t ms : expected) {
        // The event is delivered by hand with the timer's own id, so the test goes through all the
        // periods without waiting for them.
        m_Watcher.OnTimer(m_Watcher.m_MemoryTimer->GetId());
        EXPECT_FALSE(g_RunFlags.m_CaptureActive);
        EXPECT_EQ(MemoryTimerPeriod(), std::chrono::milliseconds(ms));
        EXPECT_EQ(m_Watcher.m_MemoryCheckPeriod, TimeSpan(ms, TimeUnitMilliseconds));
    }
    EXPECT_EQ(m_Watcher.m_Restores, 0);

    // Room again: capture resumes, the period returns to 1 s, the timer stops.
    m_Watcher.m_Memory->m_Available = 200 * KB;
    m_Watcher.OnTimer(m_Watcher.m_MemoryTimer->GetId());
    EXPECT_TRUE(g_RunFlags.m_CaptureActive);
    EXPECT_EQ(m_Watcher.m_Restores, 1);
    EXPECT_EQ(m_Watcher.m_MemoryLevel, 0u);
    EXPECT_EQ(m_Watcher.m_MemoryCheckPeriod, TimeSpan(1, TimeUnitSeconds));
    EXPECT_FALSE(m_Watcher.m_MemoryTimer->IsSet());
    EXPECT_FALSE(m_Watcher.m_MemoryTimer->IsRunning());

    // The next shortage starts again at 1 s.
    m_Watcher.m_Memory->m_Available = 10 * KB;
    m_Watcher.CheckMemory();
    EXPECT_FALSE(g_RunFlags.m_CaptureActive);
    EXPECT_EQ(MemoryTimerPeriod(), std::chrono::milliseconds(1000));
}

TEST_F(MemoryWatchTest, BackOffNeverReachesZeroOrGrowsWithoutBound)
{
    // Capture is switched off by hand and m_ShedLoad stays false, so the watcher's own code does
    // not switch it on again between the two events.
    g_RunFlags.m_CaptureActive = false;
    m_Watcher.m_MemoryTimer->SetDefaultPeriod(TimeSpan(1, TimeUnitSeconds));
    ASSERT_TRUE(m_Watcher.m_MemoryTimer->Start(TimeSpan()));

    // Doubling zero gives zero, which would leave a timer that fires without pause. The stored
    // zero is replaced by the base period of 1000 ms, and doubling that gives 2000.
    m_Watcher.m_MemoryCheckPeriod = TimeSpan();
    m_Watcher.OnTimer(m_Watcher.m_MemoryTimer->GetId());
    EXPECT_EQ(MemoryTimerPeriod(), std::chrono::milliseconds(2000)); // from the base period

    // A stored period far above the limit is brought down to a minute.
    m_Watcher.m_MemoryCheckPeriod = TimeSpan(7, TimeUnitDays);
    m_Watcher.OnTimer(m_Watcher.m_MemoryTimer->GetId());
    EXPECT_EQ(MemoryTimerPeriod(), std::chrono::milliseconds(60000));
}

TEST_F(MemoryWatchTest, HousekeepingAndMemoryEventsCheckMemory)
{
    // Only the difference is checked, so readings made while the watcher was set up do not matter.
    const int reads = m_Watcher.m_Memory->m_Reads;
    m_Watcher.OnHousekeepingTimer(GetCurrentTimestamp());
    m_Watcher.OnMemoryTimer(GetCurrentTimestamp());
    EXPECT_EQ(m_Watcher.m_Memory->m_Reads, reads + 2);
}

// -- Reading available memory --------------------------------------------

class ProcMemorySourceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both roots exist but hold no files. Each test writes just the files it needs, and the
        // others count as missing.
        std::filesystem::create_directories(m_Root / "proc/self");
        std::filesystem::create_directories(m_Root / "cgroup");
    }

    void Write(const std::filesystem::path& relative, const std::string& text) { WriteFile(m_Root / relative, text); }
    void MemAvailableKb(std::uint64_t kb)
    {
        // The other lines are there to be passed over: a source that took MemFree would report
        // 100000 kB whatever figure the test asked for.
        Write("proc/meminfo", "MemTotal:       16000000 kB\nMemFree:          100000 kB\nMemAvailable:    " +
                                  std::to_string(kb) + " kB\nBuffers:           1000 kB\n");
    }
    // The path starts with a slash and is added to the cgroup root as it stands. The limit is
    // passed as text because it can be the word "max" as well as a number.
    void Group(const std::string& path, const std::string& max, std::uint64_t current)
    {
        Write("cgroup" + path + "/memory.max", max + "\n");
        Write("cgroup" + path + "/memory.current", std::to_string(current) + "\n");
    }
    std::optional<std::uint64_t> Available()
    {
        // A new source is made for each call, so files rewritten within a test are read afresh.
        ProcMemorySource source((m_Root / "proc").string(), (m_Root / "cgroup").string());
        return source.GetAvailable();
    }

    // Must stay above m_Root: members are initialised in the order of their declaration, and
    // m_Root takes its path from this folder.
    TempFolder m_Folder{"korvane-mem"};
    std::filesystem::path m_Root = m_Folder.Path();
};

TEST_F(ProcMemorySourceTest, MemAvailableAloneIsTakenInBytes)
{
    MemAvailableKb(2048);
    EXPECT_EQ(Available(), std::optional<std::uint64_t>(2048 * KB));
}

TEST_F(ProcMemorySourceTest, TheSmallerOfMachineAndGroupRoomWins)
{
    MemAvailableKb(4096);
    Write("proc/self/cgroup", "0::/app.slice/korvane\n");
    // The room in the group is its limit less its use, 1000000 - 400000 = 600000, which is below
    // the machine's 4194304 bytes. With the larger limit further down it is 99600000, and the
    // machine's figure is the smaller one.
    Group("/app.slice/korvane", "1000000", 400000);
    EXPECT_EQ(Available(), std::optional<std::uint64_t>(600000));

    // A roomier group leaves the machine's figure.
    Group("/app.slice/korvane", "100000000", 400000);
    EXPECT_EQ(Available(), std::optional<std::uint64_t>(4096 * KB));
}

TEST_F(ProcMemorySourceTest, NoLimitIsIgnoredAndALimitAboveTheGroupBinds)
{
    MemAvailableKb(4096);
    Write("proc/self/cgroup", "0::/a/b\n");
    Group("/a/b", "max", 123);
    EXPECT_EQ(Available(), std::optional<std::uint64_t>(4096 * KB));

    // The process is in /a/b, which has no limit, but its parent leaves only 500000 - 450000 =
    // 50000 bytes. The search must therefore go up through the parent groups and not stop at the
    // process's own.
    Group("/a", "500000", 450000);
    EXPECT_EQ(Available(), std::optional<std::uint64_t>(50000));
}

TEST_F(ProcMemorySourceTest, UsageAboveTheLimitMeansNoRoomNotAWrapAround)
{
    MemAvailableKb(4096);
    Write("proc/self/cgroup", "0::/g\n");
    // Unsigned, 1000 - 5000 would wrap to a number near 2^64, and the machine's 4 MB would win as
    // the smaller figure. The room must count as 0 instead.
    Group("/g", "1000", 5000);
    EXPECT_EQ(Available(), std::optional<std::uint64_t>(0));
}

TEST_F(ProcMemorySourceTest, CgroupV1LinesAndMissingFilesAreNoFigure)
{
    Write("proc/self/cgroup", "12:memory:/foo\n");
    // With no usable source the result is empty and not 0, because 0 would be taken for the worst
    // shortage.
    EXPECT_EQ(Available(), std::nullopt);
    MemAvailableKb(8);
    EXPECT_EQ(Available(), std::optional<std::uint64_t>(8 * KB));
}

TEST(ProcMemorySourceOnThisMachine, ReadsSomething)
{
    // Systems without this file skip the test. Elsewhere only the presence of a figure is checked,
    // since its value changes from moment to moment.
    if (!std::filesystem::exists("/proc/meminfo"))
        GTEST_SKIP() << "no /proc/meminfo here";
    const std::optional<std::uint64_t> available = ProcMemorySource().GetAvailable();
    ASSERT_TRUE(available.has_value());
}

} // namespace
