// korvane-replay --snoop writes a generated capture's frames through the
// capture file writer; tshark reads the result back with the same frames
// and time stamps.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/capture/TsharkTestSupport.h"

namespace {

using namespace capture_test;

// Per frame: time, captured length, wire length.
struct FrameLine {
    // Kept as tshark's text, so times compare digit for digit; epoch seconds with a long fraction
    // would be rounded in a double.
    std::string m_Time;
    unsigned long m_Captured = 0;
    unsigned long m_Wire = 0;
};

// Each test has the replay tool write a snoop file from one generated capture, then sets tshark's
// listing of that file against its listing of the capture.
class SnoopTsharkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip in SetUp returns at once and the test body does not run, so m_Capture is never
        // used while empty.
        if (!HaveProgram("tshark"))
            GTEST_SKIP() << "tshark is not installed: no comparison";
        m_Capture = CachedCapture({"--seed", "5", "--frames", "800", "--hosts", "30", "--truncate", "15"}, m_Folder);
    }

    // What tshark says of the generated capture is made once per run; of
    // a file a test wrote, every time.
    std::string Tshark(const std::vector<std::string>& args)
    {
        std::vector<std::string> all = {"tshark", "-n"};
        all.insert(all.end(), args.begin(), args.end());
        // The capture is recognised by its path standing as an argument of its own.
        const bool ofTheCapture = std::find(args.begin(), args.end(), m_Capture) != args.end();
        const RunResult run = ofTheCapture ? CachedRun(all, m_Folder) : RunProgram(all, m_Folder);
        EXPECT_EQ(run.m_Status, 0) << run.m_Err;
        return run.m_Out;
    }

    std::vector<FrameLine> Frames(const std::string& file)
    {
        std::vector<FrameLine> frames;
        for (const std::string& line :
             SplitLines(Tshark({"-r", file, "-T", "fields", "-E", "separator=,", "-e", "frame.time_epoch", "-e",
                                "frame.cap_len", "-e", "frame.len"}))) {
            const std::vector<std::string> f = SplitCsv(line);
            // A line without exactly three fields is dropped rather than parsed, and then shows up
            // as a wrong frame count or a shifted time.
            if (f.size() == 3)
                frames.push_back({f[0], std::stoul(f[1]), std::stoul(f[2])});
        }
        return frames;
    }

    RunResult Snoop(const std::vector<std::string>& options, const std::string& out)
    {
        std::vector<std::string> args = {KORVANE_REPLAY_PATH, "--snoop"};
        args.insert(args.end(), options.begin(), options.end());
        // The output comes before the input; swapped, the capture would be named as the file to
        // write.
        args.push_back(out);
        args.push_back(m_Capture);
        return RunProgram(args, m_Folder);
    }

    TempFolder m_Folder;
    std::string m_Capture;
};

TEST_F(SnoopTsharkTest, VariableLengthFileHasTheSameFramesAndTimes)
{
    const std::string out = m_Folder.Path("out.snoop");
    const RunResult run = Snoop({}, out);
    ASSERT_EQ(run.m_Status, 0) << run.m_Err;

    // 1 is tshark's encapsulation type for Ethernet.
    EXPECT_NE(Tshark({"-r", out, "-T", "fields", "-e", "frame.encap_type"}).find("1"), std::string::npos);
    const auto in = Frames(m_Capture);
    const auto written = Frames(out);
    ASSERT_EQ(in.size(), 800u);
    // Both sizes must match before the loop indexes the two lists together.
    ASSERT_EQ(written.size(), in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        EXPECT_EQ(written[i].m_Time, in[i].m_Time) << i;
        EXPECT_EQ(written[i].m_Captured, in[i].m_Captured) << i;
        // The original length counts the 4-byte frame check.
        EXPECT_EQ(written[i].m_Wire, in[i].m_Wire + 4) << i;
    }
    // The same bytes, frame by frame.
    EXPECT_EQ(Tshark({"-r", out, "-x"}), Tshark({"-r", m_Capture, "-x"}));
    EXPECT_NE(RunProgram({"capinfos", "-t", out}, m_Folder).m_Out.find("snoop"), std::string::npos);
}

TEST_F(SnoopTsharkTest, FixedLengthRingWithinTenThousandBytes)
{
    const std::string out = m_Folder.Path("ring.snoop");
    const RunResult run = Snoop({"--fixed", "--snap", "128", "--limit", "10000"}, out);
    ASSERT_EQ(run.m_Status, 0) << run.m_Err;
    // A slot is a 24-byte record header plus 128 bytes of data, 152 in all. After the 16-byte file
    // header 65 slots fit in 10,000 bytes (9,896); a 66th would make 10,048.
    EXPECT_EQ(std::filesystem::file_size(out), 16u + 65 * 152);

    // 800 frames in 65 slots: the file holds the last 65, oldest first from
    // slot 800 % 65 = 20 on, cut to 128 bytes.
    const auto in = Frames(m_Capture);
    const auto written = Frames(out);
    ASSERT_EQ(written.size(), 65u);
    for (std::size_t slot = 0; slot < 65; ++slot) {
        // Frame n lands in slot n % 65. Frame 780 is 12 * 65, so slots 0 to 19 hold frames 780 to
        // 799, while slots 20 to 64 still hold 735 to 779 from the round before.
        const std::size_t index = slot < 20 ? 780 + slot : 715 + slot;
        EXPECT_EQ(written[slot].m_Time, in[index].m_Time) << slot;
        // A frame the capture already holds with fewer than 128 bytes keeps its shorter length;
        // only longer ones are cut.
        EXPECT_EQ(written[slot].m_Captured, std::min<unsigned long>(in[index].m_Captured, 128)) << slot;
    }
}

TEST_F(SnoopTsharkTest, VariableLengthFileStopsAtTheLimit)
{
    const std::string out = m_Folder.Path("small.snoop");
    const RunResult run = Snoop({"--limit", "20000"}, out);
    // Reaching the limit is no failure: the status stays 0 and only the error output tells of it.
    ASSERT_EQ(run.m_Status, 0) << run.m_Err;
    EXPECT_NE(run.m_Err.find("size limit was reached"), std::string::npos);
    EXPECT_LE(std::filesystem::file_size(out), 20000u);
    const auto in = Frames(m_Capture);
    const auto written = Frames(out);
    // With no frames written the loop below would check nothing, and with all of them written the
    // limit would not have cut anything.
    ASSERT_GT(written.size(), 0u);
    ASSERT_LT(written.size(), in.size());
    // The written frames are the first ones of the capture, in order, so equal indexes match;
    // unlike the fixed-length ring, nothing is overwritten.
    for (std::size_t i = 0; i < written.size(); ++i)
        EXPECT_EQ(written[i].m_Time, in[i].m_Time) << i;
}

TEST_F(SnoopTsharkTest, RefusedOptionsWriteNothing)
{
    // The last case has valid options that do not fit together: without --snap a fixed record
    // takes the default snap length, far more than 100 bytes.
    const std::vector<std::vector<std::string>> cases = {
        {"--snap", "0"}, {"--snap", "-5"}, {"--limit", "0"}, {"--snap", "x"}, {"--bogus"}, {"--fixed", "--limit", "100"},
    };
    for (const auto& options : cases) {
        // All cases share one path, so a file left by one of them would also fail the cases after
        // it.
        const std::string out = m_Folder.Path("refused.snoop");
        const RunResult run = Snoop(options, out);
        EXPECT_NE(run.m_Status, 0) << options[0];
        EXPECT_FALSE(std::filesystem::exists(out)) << options[0];
    }
}

} // namespace
