// korvane-replay --snoop without outside tools: the frames of a small pcap
// file reach the snoop file, and a file that cannot be written is refused
// with the reason (a symbolic link in its place, limits that hold no
// record, a missing folder) and nothing written through it. The output is
// opened only once the input has, and never when it is the input; times a
// snoop file cannot hold and a disk that fills up are reported, never
// written as something else.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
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
        return SnoopFrom(options, out, m_Input);
    }

    RunResult SnoopFrom(const std::vector<std::string>& options, const std::string& out, const std::string& in,
                        const RunOptions& run = {})
    {
        std::vector<std::string> args = {KORVANE_REPLAY_PATH, "--snoop"};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back(out);
        args.push_back(in);
        return RunProgram(args, m_Folder, run);
    }

    TempFolder m_Folder;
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

// --fixed alone pads every record to the default snap length of 65,535.
TEST_F(SnoopReplayTest, FixedLengthFileTakesTheDefaultSnapLength)
{
    const std::string out = m_Folder.Path("fixed.snoop");
    const RunResult run = Snoop({"--fixed"}, out);
    ASSERT_EQ(run.m_Status, 0) << run.m_Err;
    const SnoopFile written = ReadSnoopFile(out);
    EXPECT_EQ(written.m_Error, "");
    ASSERT_EQ(written.m_Records.size(), 5u);
    for (std::uint32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(written.m_Records[i].m_Length, 24u + 65536);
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
        int m_Status;
    };
    const std::vector<Case> cases = {
        {"a symbolic link in the file's place", {}, m_Folder.Path("link.snoop"), "symbolic link", 1},
        {"a limit that holds no record", {"--fixed", "--snap", "128", "--limit", "100"}, m_Folder.Path("small.snoop"),
         "cannot hold one packet", 1},
        // 16 + 24 + 16: the record of an Ethernet header, the smallest frame.
        {"a limit that holds no frame", {"--limit", "55"}, m_Folder.Path("tiny.snoop"), "cannot hold one packet", 1},
        {"a missing folder", {}, m_Folder.Path("nowhere/out.snoop"), "No such file or directory", 1},
        {"a snap length without a fixed length", {"--snap", "128"}, m_Folder.Path("snap.snoop"), "needs --fixed", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_Name);
        const RunResult run = Snoop(c.m_Options, c.m_Out);
        EXPECT_EQ(run.m_Status, c.m_Status);
        EXPECT_NE(run.m_Err.find(c.m_Reason), std::string::npos) << run.m_Err;
        EXPECT_EQ(run.m_Err.find("with these limits here"), std::string::npos) << run.m_Err;
    }
    EXPECT_EQ(std::filesystem::file_size(target), 3u);
    for (const char* name : {"small.snoop", "tiny.snoop", "snap.snoop"})
        EXPECT_FALSE(std::filesystem::exists(m_Folder.Path(name))) << name;
}

// The output is created or truncated only once the input has opened as a
// capture file, and never when it is the input itself.
TEST_F(SnoopReplayTest, TheOutputIsTouchedOnlyOnceTheInputHasOpenedAndIsNotTheInput)
{
    const std::vector<std::uint8_t> input = ReadBytes(m_Input);
    const std::string text = m_Folder.Path("notes.txt");
    WriteFile(text, std::vector<std::uint8_t>(100, 'x'));
    std::filesystem::create_hard_link(m_Input, m_Folder.Path("link.pcap"));
    const std::string kept = m_Folder.Path("kept.snoop");
    const std::vector<std::uint8_t> keptBytes = {'k', 'e', 'e', 'p'};
    struct Case {
        const char* m_Name;
        std::string m_Out;
        std::string m_In;
        // The file given as the standard input (for "-"); empty: none.
        std::string m_StandardInput;
        const char* m_Reason;
    };
    const std::vector<Case> cases = {
        {"the output is the input", m_Input, m_Input, "", "is the input file"},
        {"the output is a hard link to the input", m_Folder.Path("link.pcap"), m_Input, "", "is the input file"},
        {"the output is the standard input", m_Input, "-", m_Input, "is the input file"},
        {"a missing input", kept, m_Folder.Path("missing.pcap"), "", "cannot open"},
        {"an input that is no capture file", kept, text, "", "cannot open"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_Name);
        WriteFile(kept, keptBytes);
        RunOptions options;
        if (!c.m_StandardInput.empty())
            options.m_InputFd = ::open(c.m_StandardInput.c_str(), O_RDONLY | O_CLOEXEC);
        const RunResult run = SnoopFrom({}, c.m_Out, c.m_In, options);
        if (options.m_InputFd >= 0)
            ::close(options.m_InputFd);
        EXPECT_EQ(run.m_Status, 1);
        EXPECT_NE(run.m_Err.find(c.m_Reason), std::string::npos) << run.m_Err;
        EXPECT_EQ(ReadBytes(m_Input), input);
        EXPECT_EQ(ReadBytes(kept), keptBytes);
    }
}

// A record holds unsigned 32-bit seconds since 1970, up to 2106-02-07
// 06:28:15 UTC: 2100 is written as it is, 2107 is refused and said so,
// never written as another time. (pcapng carries such times.)
TEST_F(SnoopReplayTest, TimesTheFileCannotHoldAreRefusedAndSaidSo)
{
    const std::vector<std::int64_t> seconds = {915148800, 4102444800, 4323283200, 4102444801};
    std::vector<TestFrame> frames;
    for (std::size_t i = 0; i < seconds.size(); ++i)
        frames.push_back({MakeEthernetFrame(60, static_cast<std::uint8_t>(i)), seconds[i], 250000000, 0, 0});
    const std::string in = m_Folder.Path("times.pcapng");
    WriteFile(in, MakePcapNgFile(frames));
    const std::string out = m_Folder.Path("times.snoop");
    const RunResult run = SnoopFrom({}, out, in);
    EXPECT_EQ(run.m_Status, 1);
    EXPECT_NE(run.m_Err.find("1 of 4 frames have times a snoop file cannot hold"), std::string::npos) << run.m_Err;
    const SnoopFile written = ReadSnoopFile(out);
    EXPECT_EQ(written.m_Error, "");
    ASSERT_EQ(written.m_Records.size(), 3u);
    EXPECT_EQ(written.m_Records[0].m_Seconds, 915148800u);
    EXPECT_EQ(written.m_Records[1].m_Seconds, 4102444800u);
    EXPECT_EQ(written.m_Records[2].m_Seconds, 4102444801u);
    for (const SnoopRecord& record : written.m_Records)
        EXPECT_EQ(record.m_Micros, 250000u);
}

// A disk that fills up (a 64 KiB tmpfs, root only): the tool says why, how
// many frames the file holds, and ends with status 1; the file holds
// exactly those frames, whole.
struct FullDiskCase {
    const char* m_Name;
    int m_Frames;
    std::uint32_t m_Length;
};

void PrintTo(const FullDiskCase& c, std::ostream* os)
{
    *os << c.m_Name;
}

class SnoopReplayFullDiskTest : public SnoopReplayTest, public ::testing::WithParamInterface<FullDiskCase> {
protected:
    void SetUp() override
    {
        if (!m_Disk.Mounted())
            GTEST_SKIP() << m_Disk.Reason();
    }

    SmallFileSystem m_Disk{64 * 1024};
};

TEST_P(SnoopReplayFullDiskTest, TheFileHoldsWholeFramesAndTheLossIsCounted)
{
    const FullDiskCase& c = GetParam();
    std::vector<TestFrame> frames;
    for (int i = 0; i < c.m_Frames; ++i)
        frames.push_back({MakeEthernetFrame(c.m_Length, static_cast<std::uint8_t>(i)), 1000 + i, 0, 0, 0});
    const std::string in = m_Folder.Path("many.pcap");
    WriteFile(in, MakePcapFile(frames));
    const std::string out = m_Disk.Path("out.snoop");
    const RunResult run = SnoopFrom({}, out, in);
    EXPECT_EQ(run.m_Status, 1);

    const SnoopFile written = ReadSnoopFile(out);
    EXPECT_EQ(written.m_Error, "");
    ASSERT_LT(written.m_Records.size(), frames.size());
    for (std::size_t i = 0; i < written.m_Records.size(); ++i)
        EXPECT_EQ(written.m_Records[i].m_Seconds, 1000 + i);
    const std::string count =
        "the file holds " + std::to_string(written.m_Records.size()) + " of " + std::to_string(c.m_Frames) + " frames";
    EXPECT_NE(run.m_Err.find(count), std::string::npos) << run.m_Err;
    // Said once.
    const std::string reason = "No space left on device";
    const std::size_t first = run.m_Err.find(reason);
    EXPECT_NE(first, std::string::npos) << run.m_Err;
    EXPECT_EQ(run.m_Err.find(reason, first + 1), std::string::npos) << run.m_Err;
}

INSTANTIATE_TEST_SUITE_P(
    Disks, SnoopReplayFullDiskTest,
    ::testing::Values(FullDiskCase{"ManyFramesFillTheDiskMidway", 1000, 300},
                      // 64 records of 1,024 bytes stay in the write buffer
                      // until the file is closed.
                      FullDiskCase{"TheWriteAtCloseMeetsTheFullDisk", 64, 1000}),
    [](const ::testing::TestParamInfo<FullDiskCase>& info) { return std::string(info.param.m_Name); });

} // namespace
