// The debug log: thread prefix, length limit, literal text, switches, file.
#include "foundation/DebugLog.h"

#include <gtest/gtest.h>

#include "tests/support/ScopedEnvironment.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "foundation/RunFlags.h"
#include "platform/ThreadQueue.h"

namespace fs = std::filesystem;

namespace {


// Debugger output on (stderr, captured), every switch back as it was after.
class DebugLogTest : public ::testing::Test {
protected:
    // Runs even when a failed ASSERT leaves a test early, so a switch that test had changed cannot
    // reach the next one. The flags are global to the process.
    void TearDown() override
    {
        SetDebugLogEnabled(true);
        g_RunFlags.m_TraceMute.store(false);
        g_RunFlags.m_DebugLogToFile.store(false);
    }

    // Returns what `work` wrote to stderr. Google Test keeps a single stderr capture at a time, so
    // `work` must not start one itself.
    template <class Work>
    std::string Captured(Work work)
    {
        testing::internal::CaptureStderr();
        work();
        return testing::internal::GetCapturedStderr();
    }

    // Lasts as long as the fixture. A test that needs debugging off declares a second
    // ScopedEnvironment in its body, which is destroyed before this one.
    ScopedEnvironment m_Debug{"KORVANE_DEBUG", "1"};
};

// The prefix expected for lines logged by the calling thread: eight hex digits, a colon and a
// blank, so thread 0x1A2B gives "00001A2B: ". Not usable for lines from other threads.
std::string OwnPrefix()
{
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "%08lX: ", static_cast<unsigned long>(platform::GetCurrentThreadId()));
    return prefix;
}

} // namespace

TEST_F(DebugLogTest, LineStartsWithTheThreadId)
{
    const std::string line = Captured([] { DebugPrintf("count %d\n", 7); });
    EXPECT_TRUE(std::regex_search(line, std::regex("^[0-9A-F]{8}: count 7\n$"))) << line;
    // Ten characters are the eight digits plus ": ", the whole prefix.
    EXPECT_EQ(line.substr(0, 10), OwnPrefix());
}

TEST_F(DebugLogTest, WrittenTextIsNotAFormat)
{
    // Used as a format, this text would make %s and %d read arguments that were not passed and %n
    // write through one.
    const std::string line = Captured([] { DebugWrite("name %s%n%d\n"); });
    EXPECT_EQ(line, OwnPrefix() + "name %s%n%d\n");
}

TEST_F(DebugLogTest, OutputIsLimitedAfterThePrefix)
{
    // The limit counts the text alone: the expected line is the ten prefix characters plus
    // kDebugLogTextLimit of text. The last 500 are dropped, with no mark or line end put in their
    // place.
    const std::string longText(kDebugLogTextLimit + 500, 'x');
    const std::string printed = Captured([&] { DebugPrintf("%s", longText.c_str()); });
    EXPECT_EQ(printed, OwnPrefix() + std::string(kDebugLogTextLimit, 'x'));

    const std::string written = Captured([&] { DebugWrite(longText); });
    EXPECT_EQ(written, OwnPrefix() + std::string(kDebugLogTextLimit, 'x'));

    // The boundary itself: a text of exactly the limit comes out whole, so a terminating zero must
    // not cost a character.
    const std::string exact(kDebugLogTextLimit, 'y');
    EXPECT_EQ(Captured([&] { DebugPrintf("%s", exact.c_str()); }), OwnPrefix() + exact);
}

TEST_F(DebugLogTest, SilentWhenSwitchedOffMutedOrNotDebugging)
{
    // Each switch is put back before the next is tried, so every silence here has a single cause.
    SetDebugLogEnabled(false);
    EXPECT_EQ(Captured([] { DebugWrite("off\n"); }), "");
    SetDebugLogEnabled(true);

    g_RunFlags.m_TraceMute.store(true);
    EXPECT_EQ(Captured([] { DebugPrintf("muted %d\n", 1); }), "");
    g_RunFlags.m_TraceMute.store(false);

    // All switches are on again at this point; the file-only calls stay off stderr by themselves.
    EXPECT_EQ(Captured([] { DebugWriteFileOnly("file only\n"); }), "");
    EXPECT_EQ(Captured([] { DebugPrintfFileOnly("file only %d\n", 2); }), "");

    ScopedEnvironment notDebugging("KORVANE_DEBUG", "0");
    EXPECT_EQ(Captured([] { DebugWrite("not debugging\n"); }), "");
}

// The only test that writes the file: it is created once per run.
TEST_F(DebugLogTest, FileUnderTheSettingsFolderTakesWholeLinesFromManyThreads)
{
    // The process id keeps test runs going on at the same time out of each other's folder.
    const fs::path home = fs::temp_directory_path() / ("korvane-debuglog-" + std::to_string(::getpid()));
    // A log left by an earlier process with the same id would spoil the line count.
    fs::remove_all(home);
    ScopedEnvironment korvaneHome("KORVANE_HOME", home.string());
    ScopedEnvironment notDebugging("KORVANE_DEBUG", "0");
    // The log must not land in the current folder. A file may already lie there, so the end
    // compares before and after instead of demanding that there is none.
    const fs::path inCurrentFolder = fs::current_path() / kDebugLogFileName;
    const bool wasInCurrentFolder = fs::exists(inCurrentFolder);

    g_RunFlags.m_DebugLogToFile.store(true);
    constexpr int kThreads = 4;
    constexpr int kLines = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kLines; ++i) {
                // Even lines are formatted and odd ones are file-only, so both ways in compete for
                // the same file. DebugPrintf has to reach it although KORVANE_DEBUG is "0".
                if (i % 2 == 0)
                    DebugPrintf("thread %d line %d\n", t, i);
                else
                    DebugWriteFileOnly("thread " + std::to_string(t) + " line " + std::to_string(i) + "\n");
            }
        });
    }
    // Joined before the flag is cleared; otherwise lines still being written could be dropped.
    for (std::thread& thread : threads)
        thread.join();
    g_RunFlags.m_DebugLogToFile.store(false);
    // Must not reach the file: it would neither match the pattern nor fit the count.
    DebugWrite("after the flag is cleared\n");

    std::ifstream file(home / kDebugLogFileName);
    ASSERT_TRUE(file.is_open());
    const std::regex pattern("^[0-9A-F]{8}: thread ([0-9]+) line ([0-9]+)$");
    // Next line number expected of each thread, starting at 0 through operator[]. Threads may
    // interleave freely, but the third line found for thread 2 must carry number 2.
    std::map<int, int> nextLine;
    std::string line;
    int count = 0;
    while (std::getline(file, line)) {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(line, match, pattern)) << line;
        const int thread = std::stoi(match[1]);
        EXPECT_EQ(std::stoi(match[2]), nextLine[thread]++) << "lines of one thread keep their order";
        ++count;
    }
    // 4 * 200 = 800 lines. The order check alone would not notice lines missing from the end of a
    // thread.
    EXPECT_EQ(count, kThreads * kLines);
    EXPECT_EQ(fs::exists(inCurrentFolder), wasInCurrentFolder);
    fs::remove_all(home);
}
