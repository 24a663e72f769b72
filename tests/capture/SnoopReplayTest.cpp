// korvane-replay --snoop without outside tools: the frames of a small pcap
// file reach the snoop file, and a file that cannot be written is refused
// with the reason (a symbolic link in its place, limits that hold no
// record, a missing folder) and nothing written through it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/capture/CaptureTestSupport.h"
#include "tests/capture/SnoopFileReader.h"
#include "tests/capture/TsharkTestSupport.h"

using namespace capture_test;

namespace {

class SnoopReplayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::vector<TestFrame> frames;
        for (int i = 0; i < 5; ++i)
            frames.push_back({MakeEthernetFrame(60 + i, static_cast<std::uint8_t>(i)), 915148800 + i, 500000000, 0, 0});
        m_Input = m_Folder.Path("in.pcap");
        WriteFile(m_Input, MakePcapFile(frames));
    }

    RunResult Snoop(const std::vector<std::string>& options, const std::string& out)
    {
        std::vector<std::string> args = {KORVANE_REPLAY_PATH, "--snoop"};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back(out);
        args.push_back(m_Input);
        return RunProgram(args, m_Folder);
    }

    TemporaryFolder m_Folder;
    std::string m_Input;
};

TEST_F(SnoopReplayTest, FramesAndTimesReachTheFile)
{
    const std::string out = m_Folder.Path("out.snoop");
    const RunResult run = Snoop({}, out);
    ASSERT_EQ(run.m_Status, 0) << run.m_Err;
    const SnoopFile written = ReadSnoopFile(out);
    EXPECT_EQ(written.m_Error, "");
    ASSERT_EQ(written.m_Records.size(), 5u);
    for (std::uint32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(written.m_Records[i].m_Seconds, 915148800u + i);
        EXPECT_EQ(written.m_Records[i].m_Micros, 500000u);
        EXPECT_EQ(written.m_Records[i].m_Data, MakeEthernetFrame(60 + i, static_cast<std::uint8_t>(i)));
    }
}

TEST_F(SnoopReplayTest, AFileThatCannotBeWrittenIsRefusedWithItsReason)
{
    const std::string target = m_Folder.Path("target");
    WriteFile(target, {1, 2, 3});
    std::filesystem::create_symlink(target, m_Folder.Path("link.snoop"));
    struct Case {
        const char* m_Name;
        std::vector<std::string> m_Options;
        std::string m_Out;
        const char* m_Reason;
    };
    const std::vector<Case> cases = {
        {"a symbolic link in the file's place", {}, m_Folder.Path("link.snoop"), "symbolic link"},
        {"a limit that holds no record", {"--fixed", "--snap", "128", "--limit", "100"}, m_Folder.Path("small.snoop"),
         "cannot hold one packet"},
        {"a missing folder", {}, m_Folder.Path("nowhere/out.snoop"), "No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_Name);
        const RunResult run = Snoop(c.m_Options, c.m_Out);
        EXPECT_EQ(run.m_Status, 1);
        EXPECT_NE(run.m_Err.find(c.m_Reason), std::string::npos) << run.m_Err;
        EXPECT_EQ(run.m_Err.find("with these limits here"), std::string::npos) << run.m_Err;
    }
    EXPECT_EQ(std::filesystem::file_size(target), 3u);
    EXPECT_FALSE(std::filesystem::exists(m_Folder.Path("small.snoop")));
}

} // namespace
