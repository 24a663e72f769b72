// korvane-replay --monitor in process: the adapters line, the start answer,
// and one row per sample tick whose frames add up to the capture's; a
// capture read from a pipe gives the rows its file gives.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/capture/CaptureTestSupport.h"
#include "tests/capture/NameLookupTestSupport.h"
#include "tests/monitor/MonitorHarness.h"
#include "tests/support/CommandRunner.h"
#include "tools/replay/MonitorReplay.h"

using namespace monitor_harness;

namespace {

// The newline that ends the text adds no empty entry at the end, so the size is the number of
// printed lines; an empty line in between does count.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// What a replay prints depends on the file alone: it asks no resolver for
// the names of the stations it reads.
TEST(MonitorReplayTest, AsksNoNameOfTheStationsItReads)
{
    // The resolver is declared before the socket interface that is built on it, so it is also
    // destroyed after it. Both stand before the replay starts, so that a look-up during the run
    // would be counted here.
    FakeResolver resolver;
    ScopedSocketInterface socket{resolver};
    ScratchFolder folder;
    const std::string path = folder.Write("r.pcap", EvenFrames(250, kBoundaryUs + 100'000, 10'000));
    replay::MonitorReplayOptions options;
    options.m_Path = path;
    replay::MonitorReplayResult result;
    ASSERT_TRUE(replay::RunMonitorReplay(options, result)) << result.m_Error;
    EXPECT_EQ(resolver.Calls(), 0);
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
    // A fatal check, since the next three lines index into the vector.
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "adapters,event 1,0 file:" + path);
    EXPECT_EQ(lines[1], "start,0");
    EXPECT_EQ(lines[2], replay::kMonitorRowsHeader);
    // Three leading lines, then one row per tick. The last of the 250 frames lies 2.59 s after the
    // boundary (0.1 s + 249 * 10 ms), so the tick at 3.0 s, the sixth, closes the sample that
    // holds it.
    ASSERT_EQ(lines.size(), 3u + 6u) << out.str();
    std::uint64_t frames = 0;
    for (std::size_t i = 3; i < lines.size(); ++i) {
        // Row i carries the end of its sample, not the start: the first row, i = 3, is one sample
        // length after the boundary, and i = 8 is six.
        const std::string expectedTime =
            replay::FormatIsoUtcMilliseconds(FromMicroseconds(kBoundaryUs + (i - 2) * kSampleUs));
        EXPECT_EQ(lines[i].substr(0, lines[i].find(',')), expectedTime);
        const std::size_t comma = lines[i].find(',');
        // stoull stops at the next comma, so it reads just the column after the time. The sum over
        // the rows shows that no frame is lost or counted twice at a tick.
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

// A capture's bytes poured into a pipe by a thread of the test, as `cat`
// would: the replay reads the read end, which it can read only once.
class CapturePipe {
public:
    // If no pipe can be made, the read end stays -1 and no thread starts, so a test checks
    // ReadEnd() before using it. Close-on-exec matters for the write end: a child that inherited
    // it would hold its own input open and never see the end.
    explicit CapturePipe(std::vector<std::uint8_t> bytes)
        : m_Bytes(std::move(bytes))
    {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0)
            return;
        m_Read = ends[0];
        const int write = ends[1];
        // The capture can be larger than the pipe's buffer, so writing it here would block before
        // any reader exists. The thread alone owns the write end, and closing it is what gives the
        // reader its end of file.
        m_Writer = std::thread([this, write] {
            // A reader that stops early fails the test, not the process.
            sigset_t pipeSignal;
            // SIGPIPE is blocked in this thread only; a write without a reader then returns -1 and
            // the loop ends.
            sigemptyset(&pipeSignal);
            sigaddset(&pipeSignal, SIGPIPE);
            pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
            std::size_t done = 0;
            while (done < m_Bytes.size()) {
                // A pipe may take fewer bytes than offered, so each write goes on from what has
                // been taken so far.
                const ssize_t put = ::write(write, m_Bytes.data() + done, m_Bytes.size() - done);
                if (put <= 0)
                    break;
                done += static_cast<std::size_t>(put);
            }
            ::close(write);
        });
    }
    ~CapturePipe()
    {
        // Closing comes before joining: a writer still blocked on a full pipe wakes up once the
        // last reader is gone, while joining first could wait forever.
        CloseReadEnd();
        if (m_Writer.joinable())
            m_Writer.join();
    }
    int ReadEnd() const { return m_Read; }
    // The reader's end, for a test that hands it to another process.
    void CloseReadEnd()
    {
        if (m_Read >= 0)
            ::close(m_Read);
        // Makes a second call do nothing, so the destructor can't close a descriptor that has
        // since been given the same number.
        m_Read = -1;
    }

private:
    std::vector<std::uint8_t> m_Bytes;
    int m_Read = -1;
    std::thread m_Writer;
};

std::vector<std::uint8_t> SnoopImage(const std::vector<pcapgen::Frame>& frames)
{
    std::vector<capture_test::TestFrame> records;
    for (const pcapgen::Frame& frame : frames) {
        capture_test::TestFrame record;
        record.m_Data = frame.m_Data;
        // Whole seconds and the remaining microseconds: 1,500,000 becomes 1 and 500,000.
        record.m_Seconds = static_cast<std::int64_t>(frame.m_TimeMicroseconds / 1'000'000);
        record.m_Fraction = static_cast<std::uint32_t>(frame.m_TimeMicroseconds % 1'000'000);
        records.push_back(record);
    }
    return capture_test::MakeSnoopFile(records);
}

// One capture format: the same frames go through m_Image, so the cases differ in the file's layout
// alone.
struct StreamCase {
    const char* m_Name;
    std::vector<std::uint8_t> (*m_Image)(const std::vector<pcapgen::Frame>&);
};

// Found by GoogleTest through the argument's namespace; without it a failing case would be shown
// as raw bytes.
void PrintTo(const StreamCase& c, std::ostream* out)
{
    *out << c.m_Name;
}

class MonitorReplayStreamTest : public ::testing::TestWithParam<StreamCase> {
protected:
    // 2000 frames over 2 s, more than a pipe holds at once.
    static std::vector<pcapgen::Frame> Frames() { return EvenFrames(2000, kBoundaryUs + 100'000, 1'000); }

    // The rows of the replay of `path`, from the start answer on.
    static std::string ReplayRows(const std::string& path, replay::MonitorReplayResult& result)
    {
        std::ostringstream out;
        replay::MonitorReplayOptions options;
        options.m_Path = path;
        options.m_Out = &out;
        EXPECT_TRUE(replay::RunMonitorReplay(options, result)) << result.m_Error;
        const std::string text = out.str();
        // The first line names the path and so differs between file and pipe; the rest must be
        // equal. Without any newline, npos + 1 wraps to 0 and the whole text is returned.
        return text.substr(text.find('\n') + 1);
    }
};

TEST_P(MonitorReplayStreamTest, APipeIsReplayedFrameForFrameAsTheFileIs)
{
    ScratchFolder folder;
    const std::vector<std::uint8_t> image = GetParam().m_Image(Frames());
    const std::string file = folder.Path() + "/capture";
    // The stream is a temporary, closed and flushed at the end of this statement, before the
    // replay opens the file.
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(image.data()),
                                                static_cast<std::streamsize>(image.size()));
    replay::MonitorReplayResult fromFile;
    const std::string expected = ReplayRows(file, fromFile);
    ASSERT_EQ(fromFile.m_Frames, 2000u);

    CapturePipe pipe(image);
    ASSERT_GE(pipe.ReadEnd(), 0);
    // The replay runs in this process, so the descriptor's number can be opened as a path.
    const std::string path = "/dev/fd/" + std::to_string(pipe.ReadEnd());
    std::ostringstream out;
    replay::MonitorReplayOptions options;
    options.m_Path = path;
    options.m_Out = &out;
    replay::MonitorReplayResult fromPipe;
    ASSERT_TRUE(replay::RunMonitorReplay(options, fromPipe)) << fromPipe.m_Error;
    EXPECT_EQ(fromPipe.m_Frames, 2000u);
    // Named as given, with the same rows on the same clock.
    EXPECT_EQ(Lines(out.str()).at(0), "adapters,event 1,0 file:" + path);
    EXPECT_EQ(out.str().substr(out.str().find('\n') + 1), expected);
}

TEST_P(MonitorReplayStreamTest, TheProgramReadsThePipeOnItsStandardInputWhole)
{
    ScratchFolder folder;
    const std::vector<std::uint8_t> image = GetParam().m_Image(Frames());
    const std::string file = folder.Path() + "/capture";
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(image.data()),
                                                static_cast<std::streamsize>(image.size()));
    const RunResult fromFile = RunProgram({KORVANE_REPLAY_PATH, "--monitor", file}, folder.Path());
    ASSERT_EQ(fromFile.m_Status, 0) << fromFile.m_Err;
    const std::string expected = fromFile.m_Out.substr(fromFile.m_Out.find('\n') + 1);

    // As `cat capture | korvane-replay --monitor -`, and as `< capture`.
    CapturePipe pipe(image);
    RunOptions piped;
    piped.m_InputFd = pipe.ReadEnd();
    piped.m_LimitSeconds = 120;
    const RunResult fromPipe = RunProgram({KORVANE_REPLAY_PATH, "--monitor", "-"}, folder.Path(), piped);
    // The program has ended by now; if it left input unread, this lets the writer thread stop.
    pipe.CloseReadEnd();
    const int input = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(input, 0);
    RunOptions redirected;
    redirected.m_InputFd = input;
    redirected.m_LimitSeconds = 120;
    const RunResult fromRedirect = RunProgram({KORVANE_REPLAY_PATH, "--monitor", "-"}, folder.Path(), redirected);
    ::close(input);

    for (const RunResult* run : {&fromPipe, &fromRedirect}) {
        ASSERT_EQ(run->m_Status, 0) << run->m_Err;
        EXPECT_EQ(Lines(run->m_Out).at(0), "adapters,event 1,0 file:-");
        EXPECT_EQ(run->m_Out.substr(run->m_Out.find('\n') + 1), expected);
    }
}

// The names become part of the test names, so they may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Formats, MonitorReplayStreamTest,
                         ::testing::Values(StreamCase{"Pcap", pcapgen::MakePcapImage}, StreamCase{"Snoop", SnoopImage}),
                         [](const auto& info) { return std::string(info.param.m_Name); });

} // namespace

namespace {

// The frames come from a function, so they are built when the test runs and not when it is
// registered.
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
    // 1 << 20 bytes are the 1 MiB that the error text must show.
    options.m_MemoryBudget = 1u << 20; // less than the process holds already
    replay::MonitorReplayResult result;
    EXPECT_FALSE(replay::RunMonitorReplay(options, result));
    EXPECT_NE(result.m_Error.find("memory budget (1 MiB)"), std::string::npos) << result.m_Error;
    // Fewer than all 2000 frames: the run stopped on the way, not after reading the whole capture.
    EXPECT_LT(result.m_Frames, 2000u);
}

// The first capture spans 19.99 s and so passes many ticks; the second stays on one time stamp, so
// a budget looked at only on ticks would be noticed too late.
INSTANTIATE_TEST_SUITE_P(
    Captures, MonitorReplayBudgetTest,
    ::testing::Values(BudgetCase{"FramesTenMillisecondsApart", [] { return EvenFrames(2000, kBoundaryUs, 10'000); }},
                      // No tick comes before the end of the file.
                      BudgetCase{"NewStationsOnOneTimeStamp", [] { return NewStationFlood(2000, kBoundaryUs); }}),
    [](const auto& info) { return std::string(info.param.m_Name); });

} // namespace
