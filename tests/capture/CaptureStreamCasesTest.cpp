// korvane-replay on what a user hands it besides a plain file: a FIFO, a
// pipe as the standard input ("-") or as /dev/fd/N (a shell's process
// substitution), frames longer than a receive slot, files that keep each
// frame's check sequence, and files that cannot be read. Each case replays
// a small file made here through the replay library in this process, as
// the tool's main does; what only the process shows (its exit status, its
// standard output and error, the standard input and descriptors it
// inherits) is checked on the built tool itself.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <numeric>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "capture/decode/Packet.h"
#include "tests/capture/CaptureFakes.h"
#include "tests/capture/CaptureTestSupport.h"
#include "tests/capture/FrameBuilder.h"
#include "tests/capture/TsharkTestSupport.h"
#include "tools/replay/ReplayMode.h"

using namespace capture_test;

namespace {

using frames::Bytes;

// A run that hangs (a FIFO opened twice waits for a second writer forever)
// is killed after this long and fails, instead of holding up the suite.
constexpr int kHangLimitSeconds = 60;

// Ends the test process with a message when the run it guards has not
// ended within the hang limit: a replay in this process cannot be killed
// alone, and a hang fails rather than holding up the suite.
class HangGuard {
public:
    explicit HangGuard(std::string what)
        : m_Watch([this, what = std::move(what)] {
            std::unique_lock lock(m_Lock);
            if (!m_Changed.wait_for(lock, std::chrono::seconds(kHangLimitSeconds), [this] { return m_Ended; })) {
                std::fprintf(stderr, "the replay of %s did not end within %d s\n", what.c_str(), kHangLimitSeconds);
                std::_Exit(1);
            }
        })
    {
    }
    ~HangGuard()
    {
        {
            std::lock_guard lock(m_Lock);
            m_Ended = true;
        }
        m_Changed.notify_all();
        m_Watch.join();
    }
    HangGuard(const HangGuard&) = delete;
    HangGuard& operator=(const HangGuard&) = delete;

private:
    std::mutex m_Lock;
    std::condition_variable m_Changed;
    bool m_Ended = false;
    std::thread m_Watch;
};

// This process's standard input on a descriptor for the object's life, as
// a shell starts the tool with it; the old one comes back afterwards.
class StandardInputFrom {
public:
    explicit StandardInputFrom(int fd)
        : m_Saved(::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0))
    {
        EXPECT_EQ(::dup2(fd, STDIN_FILENO), STDIN_FILENO);
    }
    ~StandardInputFrom()
    {
        if (m_Saved >= 0) {
            ::dup2(m_Saved, STDIN_FILENO);
            ::close(m_Saved);
        } else {
            ::close(STDIN_FILENO);
        }
    }
    StandardInputFrom(const StandardInputFrom&) = delete;
    StandardInputFrom& operator=(const StandardInputFrom&) = delete;

private:
    int m_Saved;
};

// Writes bytes into a pipe or a FIFO from a thread of its own, as another
// program would, and closes its end when done. A reader that goes away
// early, or never comes, only ends the writing: the destructor stops it.
class Feeder {
public:
    // The writing end of a pipe; the feeder closes it.
    Feeder(int fd, Bytes bytes) : m_Bytes(std::move(bytes))
    {
        m_Thread = std::thread([this, fd] { Write(fd); });
    }
    // A FIFO, opened for writing once a reader has opened it.
    Feeder(const std::string& fifo, Bytes bytes) : m_Bytes(std::move(bytes))
    {
        m_Thread = std::thread([this, fifo] {
            int fd = -1;
            while (!m_Stop && (fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0 && errno == ENXIO)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (fd >= 0)
                Write(fd);
        });
    }
    ~Feeder()
    {
        m_Stop = true;
        m_Thread.join();
    }
    Feeder(const Feeder&) = delete;
    Feeder& operator=(const Feeder&) = delete;

private:
    void Write(int fd)
    {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        std::size_t done = 0;
        while (done < m_Bytes.size() && !m_Stop) {
            pollfd entry{fd, POLLOUT, 0};
            if (::poll(&entry, 1, 20) <= 0)
                continue;
            if (entry.revents & (POLLERR | POLLHUP))
                break; // the reader has gone
            const ssize_t wrote = ::write(fd, m_Bytes.data() + done, m_Bytes.size() - done);
            if (wrote < 0 && errno != EAGAIN && errno != EINTR)
                break;
            if (wrote > 0)
                done += static_cast<std::size_t>(wrote);
        }
        ::close(fd);
    }

    Bytes m_Bytes;
    std::atomic<bool> m_Stop{false};
    std::thread m_Thread;
};

// "korvane-replay MODE PATH" in this process: the replay library's run of
// the mode, which the tool's main hands its arguments and standard streams;
// the status is the one the tool would exit with.
RunResult Replay(const std::string& mode, const std::string& path)
{
    RunResult result;
    for (const replay::ReplayModeEntry& entry : replay::GetReplayModes()) {
        if (mode != entry.m_Option)
            continue;
        HangGuard guard(path + " " + mode);
        std::ostringstream out;
        std::ostringstream errors;
        result.m_Status = replay::RunReplayMode(entry, path, out, errors);
        result.m_Out = out.str();
        result.m_Err = errors.str();
        return result;
    }
    ADD_FAILURE() << "korvane-replay has no mode " << mode;
    return result;
}

// The built tool on the path, with a descriptor of this test handed on.
RunResult ReplayTool(const std::string& mode, const std::string& path, const TempFolder& folder,
                     RunOptions options = {})
{
    options.m_LimitSeconds = kHangLimitSeconds;
    return RunProgram({KORVANE_REPLAY_PATH, mode, path}, folder, options);
}

std::vector<TestFrame> Timed(const std::vector<Bytes>& data)
{
    std::vector<TestFrame> frames;
    for (const Bytes& bytes : data) {
        TestFrame frame;
        frame.m_Data = bytes;
        frame.m_Seconds = 1'704'067'200 + static_cast<std::int64_t>(frames.size());
        frame.m_Fraction = 1000 * static_cast<std::uint32_t>(frames.size()); // a valid fraction in either unit
        frames.push_back(frame);
    }
    return frames;
}

// A few frames of several kinds between a few stations.
std::vector<TestFrame> MixedFrames()
{
    using namespace frames;
    return Timed({UdpFrame(1, 2, 1029, 53, 20), TcpFrame(2, 1, 80, 1030, tcp::kSyn | tcp::kAck),
                  Padded(Ethernet2(kBroadcast, Mac(3), 0x0806, Arp(1, Mac(3), Ip(3), Bytes(6, 0), Ip(1)))), TcpFrame(1, 2, 1030, 80, tcp::kAck, 1400),
                  UdpFrame(3, 1, 137, 137, 50)});
}

Bytes Concatenated(const Bytes& a, const Bytes& b)
{
    Bytes out = a;
    out.insert(out.end(), b.begin(), b.end());
    return out;
}

// The lengths of --decode's rows: frame length and wire length per frame.
std::vector<std::pair<int, int>> DecodedLengths(const std::string& csv)
{
    std::vector<std::pair<int, int>> lengths;
    const std::vector<std::string> rows = SplitLines(csv);
    for (std::size_t i = 1; i < rows.size(); ++i) {
        const std::vector<std::string> f = SplitCsv(rows[i]);
        if (f.size() == 10)
            lengths.emplace_back(std::stoi(f[8]), std::stoi(f[9]));
    }
    return lengths;
}

// The octets of --totals.
std::uint64_t TotalOctets(const std::string& csv)
{
    const std::vector<std::string> rows = SplitLines(csv);
    if (rows.size() != 2)
        return 0;
    const std::vector<std::string> f = SplitCsv(rows[1]);
    return f.size() == 2 ? std::stoull(f[1]) : 0;
}

// --- streams ----------------------------------------------------------------

struct FileKind {
    const char* m_Name;
    Bytes (*m_Make)(const std::vector<TestFrame>& frames);
};

Bytes MakePcap(const std::vector<TestFrame>& frames)
{
    return MakePcapFile(frames);
}

Bytes MakeSnoop(const std::vector<TestFrame>& frames)
{
    return MakeSnoopFile(frames);
}

const FileKind kFileKinds[] = {
    {"pcap", &MakePcap},
    {"pcapng", &MakePcapNgFile},
    {"snoop", &MakeSnoop},
};

// One way of handing a file's bytes to the tool: the path it is given and
// what feeds that path while the tool runs.
struct StreamWay {
    const char* m_Name;
    // Sets up the stream for `image` in the folder and replays it in this process.
    RunResult (*m_Run)(const Bytes& image, const std::string& mode, const TempFolder& folder);
};

RunResult ThroughFifo(const Bytes& image, const std::string& mode, const TempFolder& folder)
{
    const std::string fifo = folder.Path("capture.fifo");
    ::unlink(fifo.c_str());
    if (::mkfifo(fifo.c_str(), 0600) != 0)
        return {};
    Feeder feeder(fifo, image);
    return Replay(mode, fifo);
}

// A pipe whose reading end is the standard input ("-") or is named by its
// /dev/fd path.
RunResult ThroughPipe(const Bytes& image, const std::string& mode, bool standardInput)
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return {};
    Feeder feeder(ends[1], image);
    RunResult run;
    if (standardInput) {
        StandardInputFrom input(ends[0]);
        run = Replay(mode, "-");
    } else {
        run = Replay(mode, "/dev/fd/" + std::to_string(ends[0]));
    }
    ::close(ends[0]);
    return run;
}

// The standard input on a regular file that stands `skip` bytes in (what
// comes before belongs to something else).
RunResult ThroughStandardInputFile(const Bytes& image, const std::string& mode, const TempFolder& folder,
                                   std::size_t skip)
{
    const std::string path = folder.Path("stdin.bin");
    WriteFile(path, Concatenated(Bytes(skip, 0xA1), image));
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::lseek(fd, static_cast<off_t>(skip), SEEK_SET) != static_cast<off_t>(skip))
        return {};
    RunResult run;
    {
        StandardInputFrom input(fd);
        run = Replay(mode, "-");
    }
    ::close(fd);
    return run;
}

const StreamWay kStreamWays[] = {
    {"AFifo", &ThroughFifo},
    {"TheStandardInputOnAPipe",
     [](const Bytes& image, const std::string& mode, const TempFolder&) { return ThroughPipe(image, mode, true); }},
    {"ADevFdPathOfAPipe",
     [](const Bytes& image, const std::string& mode, const TempFolder&) { return ThroughPipe(image, mode, false); }},
    {"TheStandardInputOnAFile",
     [](const Bytes& image, const std::string& mode, const TempFolder& folder) {
         return ThroughStandardInputFile(image, mode, folder, 0);
     }},
    {"TheStandardInputOnAFileReadFromItsMiddle",
     [](const Bytes& image, const std::string& mode, const TempFolder& folder) {
         return ThroughStandardInputFile(image, mode, folder, 37);
     }},
};

struct StreamCase {
    const FileKind* m_Kind;
    const StreamWay* m_Way;
};

std::vector<StreamCase> StreamCases()
{
    std::vector<StreamCase> cases;
    for (const FileKind& kind : kFileKinds)
        for (const StreamWay& way : kStreamWays)
            cases.push_back({&kind, &way});
    return cases;
}

void PrintTo(const StreamCase& c, std::ostream* out)
{
    *out << c.m_Kind->m_Name << " through " << c.m_Way->m_Name;
}

class StreamCasesTest : public ::testing::TestWithParam<StreamCase> {};

TEST_P(StreamCasesTest, GiveWhatTheFileGives)
{
    const FileKind& kind = *GetParam().m_Kind;
    TempFolder folder;
    const Bytes image = kind.m_Make(MixedFrames());
    const std::string file = folder.Path(std::string("capture.") + kind.m_Name);
    WriteFile(file, image);
    for (const char* mode : {"--decode", "--hosts"}) {
        SCOPED_TRACE(mode);
        const RunResult expected = Replay(mode, file);
        ASSERT_EQ(expected.m_Status, 0) << expected.m_Err;
        ASSERT_GT(SplitLines(expected.m_Out).size(), 1u);
        const RunResult run = GetParam().m_Way->m_Run(image, mode, folder);
        EXPECT_EQ(run.m_Status, 0) << run.m_Err;
        EXPECT_EQ(run.m_Err, "");
        EXPECT_EQ(run.m_Out, expected.m_Out);
    }
}

INSTANTIATE_TEST_SUITE_P(Streams, StreamCasesTest, ::testing::ValuesIn(StreamCases()),
                         [](const ::testing::TestParamInfo<StreamCase>& info) {
                             std::string kind = info.param.m_Kind->m_Name;
                             kind[0] = static_cast<char>(kind[0] - 'a' + 'A');
                             return kind + "Through" + info.param.m_Way->m_Name;
                         });

// The tool itself reads the standard input it was started with, and a pipe
// it inherited as a descriptor of its own (a shell's process substitution).
TEST(CaptureStreamCasesTest, TheToolReadsItsStandardInputAndInheritedDescriptors)
{
    TempFolder folder;
    const Bytes image = MakePcapFile(MixedFrames());
    const std::string file = folder.Path("capture.pcap");
    WriteFile(file, image);
    const RunResult expected = Replay("--decode", file);
    ASSERT_EQ(expected.m_Status, 0) << expected.m_Err;
    ASSERT_GT(SplitLines(expected.m_Out).size(), 1u);
    constexpr int kDescriptor = 10;
    const struct {
        const char* m_What;
        int m_As;
        std::string m_Path;
    } ways[] = {
        {"the standard input on a pipe", STDIN_FILENO, "-"},
        {"a /dev/fd path of a pipe", kDescriptor, "/dev/fd/" + std::to_string(kDescriptor)},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.m_What);
        int ends[2];
        ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
        RunResult run;
        {
            Feeder feeder(ends[1], image);
            run = ReplayTool("--decode", way.m_Path, folder, {ends[0], way.m_As});
        }
        ::close(ends[0]);
        EXPECT_FALSE(run.m_Killed) << "the replay did not end";
        EXPECT_EQ(run.m_Status, 0) << run.m_Err;
        EXPECT_EQ(run.m_Err, "");
        EXPECT_EQ(run.m_Out, expected.m_Out);
    }
}

// --- output on failure --------------------------------------------------------

struct FailureCase {
    const char* m_Name;
    // Makes the input in the folder; returns the path to hand the tool.
    std::function<std::string(const TempFolder&)> m_Make;
    // The path is a FIFO, made here, that a feeder writes these bytes into.
    bool m_Fifo = false;
    Bytes m_FifoBytes;
};

std::function<std::string(const TempFolder&)> FileOf(const std::string& name, const Bytes& bytes)
{
    return [name, bytes](const TempFolder& folder) {
        const std::string path = folder.Path(name);
        WriteFile(path, bytes);
        return path;
    };
}

const Bytes kText = {'n', 'o', 't', ' ', 'a', ' ', 'c', 'a', 'p', 't', 'u', 'r', 'e', '\n'};

// A pcap file whose first record claims more bytes than the file holds.
Bytes CutFirstRecord()
{
    Bytes cut = MakePcapFile(MixedFrames());
    cut.resize(24 + 16 + 10);
    return cut;
}

std::vector<FailureCase> FailureCases()
{
    const Bytes pcap = MakePcapFile(MixedFrames());
    Bytes badSnoop = MakeSnoopFile(MixedFrames());
    badSnoop[11] = 3; // version 3
    return {
        {"AMissingFile", [](const TempFolder& folder) { return folder.Path("missing.pcap"); }, false, {}},
        {"AFolder", [](const TempFolder& folder) { return folder.Path("."); }, false, {}},
        {"ATextFile", FileOf("notes.txt", kText), false, {}},
        {"AnEmptyFile", FileOf("empty.pcap", {}), false, {}},
        {"ACutFileHeader", FileOf("cut-header.pcap", Bytes(pcap.begin(), pcap.begin() + 10)), false, {}},
        {"ACutFirstRecord", FileOf("cut-record.pcap", CutFirstRecord()), false, {}},
        {"ASnoopFileOfAnotherVersion", FileOf("v3.snoop", badSnoop), false, {}},
        {"AnEmptyFifo", [](const TempFolder& folder) { return folder.Path("empty.fifo"); }, true, {}},
        {"AFifoOfText", [](const TempFolder& folder) { return folder.Path("text.fifo"); }, true, kText},
    };
}

void PrintTo(const FailureCase& c, std::ostream* out)
{
    *out << c.m_Name;
}

class FailureBeforeTheFirstFrameTest : public ::testing::TestWithParam<FailureCase> {};

// Whatever fails before the first frame leaves the standard output empty,
// in every mode: the error goes to the standard error, the status is 1.
TEST_P(FailureBeforeTheFirstFrameTest, PrintsNothingInAnyMode)
{
    const FailureCase& c = GetParam();
    TempFolder folder;
    for (const replay::ReplayModeEntry& mode : replay::GetReplayModes()) {
        SCOPED_TRACE(mode.m_Option);
        const std::string path = c.m_Make(folder);
        RunResult run;
        if (c.m_Fifo) {
            ::unlink(path.c_str());
            ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
            Feeder feeder(path, c.m_FifoBytes);
            run = Replay(mode.m_Option, path);
        } else {
            run = Replay(mode.m_Option, path);
        }
        EXPECT_EQ(run.m_Status, 1);
        EXPECT_EQ(run.m_Out, "");
        EXPECT_TRUE(run.m_Err.starts_with("korvane-replay: " + path + ": ")) << run.m_Err;
    }
}

INSTANTIATE_TEST_SUITE_P(Inputs, FailureBeforeTheFirstFrameTest, ::testing::ValuesIn(FailureCases()),
                         [](const ::testing::TestParamInfo<FailureCase>& info) {
                             return std::string(info.param.m_Name);
                         });

// A file without frames still has its (empty) answer; a file that fails
// after some frames has the answer for those frames, and says why it ends.
TEST(CaptureStreamCasesTest, FilesThatGiveFramesOrEndCleanlyKeepTheirOutput)
{
    TempFolder folder;
    const std::string empty = folder.Path("no-frames.pcap");
    WriteFile(empty, MakePcapFile({}));
    Bytes cut = MakePcapFile(MixedFrames());
    cut.resize(cut.size() - 5); // the last record is cut short
    const std::string damaged = folder.Path("cut-last.pcap");
    WriteFile(damaged, cut);

    struct Case {
        const std::string& m_Path;
        const char* m_Mode;
        int m_Status;
        std::string m_FirstLine;
        std::size_t m_Lines;
    };
    const Case cases[] = {
        {empty, "--totals", 0, "frames,octets", 2},
        {empty, "--protocols", 0, "layer,number,name,frames,octets", 1},
        {empty, "--decode", 0, "frame,datalink,network,transport,session,presentation,application,kind,frame_length,wire_length", 1},
        {damaged, "--decode", 1, "frame,datalink,network,transport,session,presentation,application,kind,frame_length,wire_length", 5},
        {damaged, "--totals", 1, "frames,octets", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_Path + " " + c.m_Mode);
        const RunResult run = Replay(c.m_Mode, c.m_Path);
        EXPECT_EQ(run.m_Status, c.m_Status) << run.m_Err;
        const std::vector<std::string> lines = SplitLines(run.m_Out);
        ASSERT_EQ(lines.size(), c.m_Lines) << run.m_Out;
        EXPECT_EQ(lines[0], c.m_FirstLine);
        EXPECT_EQ(run.m_Err.empty(), c.m_Status == 0) << run.m_Err;
    }
    EXPECT_EQ(Replay("--totals", empty).m_Out, "frames,octets\n0,0\n");
}

// The tool itself exits with the run's status and keeps its output and its
// errors apart: nothing on the standard output for a file that fails before
// its first frame, the rows of the frames before the failure for one that
// fails later, and the error on the standard error either way.
TEST(CaptureStreamCasesTest, TheToolExitsWithTheStatusAndPrintsErrorsApartFromTheOutput)
{
    TempFolder folder;
    const std::string early = folder.Path("cut-record.pcap");
    WriteFile(early, CutFirstRecord());
    Bytes cut = MakePcapFile(MixedFrames());
    cut.resize(cut.size() - 5);
    const std::string late = folder.Path("cut-last.pcap");
    WriteFile(late, cut);
    for (const std::string& path : {early, late}) {
        SCOPED_TRACE(path);
        const RunResult here = Replay("--decode", path);
        ASSERT_EQ(here.m_Status, 1);
        const RunResult run = ReplayTool("--decode", path, folder);
        EXPECT_FALSE(run.m_Killed);
        EXPECT_EQ(run.m_Status, 1);
        EXPECT_EQ(run.m_Out, here.m_Out);
        EXPECT_EQ(run.m_Err, here.m_Err);
        EXPECT_TRUE(run.m_Err.starts_with("korvane-replay: " + path + ": ")) << run.m_Err;
    }
    EXPECT_EQ(Replay("--decode", early).m_Out, "");
    EXPECT_EQ(SplitLines(Replay("--decode", late).m_Out).size(), 5u);
}

// --- lengths ----------------------------------------------------------------

struct LengthCase {
    const char* m_What;
    std::uint32_t m_Captured; // bytes in the file
    std::uint32_t m_Original; // the file's frame length
    int m_FrameLength;        // what --decode reports
};

// Every frame counts its length on the wire, the original length of its
// record: whole frames longer than a receive slot (64 KiB) are decoded from
// their first 64 KiB, and frames the capturer cut are decoded from what it
// kept.
const LengthCase kLengthCases[] = {
    {"a minimum frame", 60, 60, 64},
    {"a full-size frame", 1514, 1514, 1518},
    {"a frame that fills a slot", 65536, 65536, 65540},
    {"a frame one byte longer than a slot", 65537, 65537, 65541},
    {"a loopback frame of 100000 bytes", 100000, 100000, 100004},
    {"the largest frame libpcap reads", 262144, 262144, 262148},
    {"a frame cut by its capture at 64 KiB", 65536, 70000, 70004},
    {"a frame cut by its capture at 96 bytes", 96, 1514, 1518},
    {"a frame cut by its capture at 64 bytes", 64, 590, 594},
};

std::vector<TestFrame> LengthFrames()
{
    std::vector<Bytes> data;
    for (const LengthCase& c : kLengthCases)
        data.push_back(frames::TcpFrame(1, 2, 1030, 80, frames::tcp::kAck, c.m_Captured - 54));
    std::vector<TestFrame> frames = Timed(data);
    for (std::size_t i = 0; i < frames.size(); ++i)
        frames[i].m_OriginalLength = kLengthCases[i].m_Original;
    return frames;
}

TEST(CaptureStreamCasesTest, FramesCountTheirWholeLengthWhereverTheyWereCut)
{
    TempFolder folder;
    const std::vector<TestFrame> frames = LengthFrames();
    for (const FileKind& kind : kFileKinds) {
        SCOPED_TRACE(kind.m_Name);
        const std::string path = folder.Path(std::string("long.") + kind.m_Name);
        WriteFile(path, kind.m_Make(frames));
        const RunResult decode = Replay("--decode", path);
        ASSERT_EQ(decode.m_Status, 0) << decode.m_Err;
        const auto lengths = DecodedLengths(decode.m_Out);
        ASSERT_EQ(lengths.size(), std::size(kLengthCases));
        std::uint64_t sum = 0;
        for (std::size_t i = 0; i < lengths.size(); ++i) {
            const LengthCase& c = kLengthCases[i];
            EXPECT_EQ(lengths[i].first, c.m_FrameLength) << c.m_What;
            EXPECT_EQ(lengths[i].second, c.m_FrameLength - 4 + 20) << c.m_What;
            sum += static_cast<std::uint64_t>(c.m_FrameLength);
        }
        EXPECT_EQ(TotalOctets(Replay("--totals", path).m_Out), sum);
    }
}

// A file whose link-type field says that every frame ends in a 4-byte frame
// check sequence: the frames are decoded and counted as the same frames
// without it, whose frame check the data link adds once.
struct FrameCheckCase {
    const char* m_What;
    Bytes m_Frame;             // without its frame check
    std::uint32_t m_Captured;  // of the frame and its frame check, in the file
    int m_FrameLength;         // what --decode reports
};

constexpr std::uint32_t kEthernetWithFrameCheck = 0x24000001;

std::vector<FrameCheckCase> FrameCheckCases()
{
    using namespace frames;
    const Bytes udp = UdpFrame(1, 2, 1029, 53); // 60 bytes
    const Bytes tcp = TcpFrame(2, 1, 80, 1030, tcp::kAck, 1460);
    const auto whole = [](const Bytes& frame) { return static_cast<std::uint32_t>(frame.size() + 4); };
    return {
        {"a minimum frame", udp, whole(udp), 64},
        {"a full-size frame", tcp, whole(tcp), 1518},
        {"a frame cut before its frame check", tcp, 96, 1518},
        {"a frame cut inside its frame check", udp, whole(udp) - 2, 64},
    };
}

// The frame-check file of the cases, and the file of the same frames
// without frame check (cut where the case cuts the frame).
std::pair<Bytes, Bytes> FrameCheckFiles()
{
    std::vector<Bytes> withCheck;
    std::vector<Bytes> without;
    for (const FrameCheckCase& c : FrameCheckCases()) {
        Bytes frame = c.m_Frame;
        frame.insert(frame.end(), {0xDE, 0xAD, 0xBE, 0xEF});
        frame.resize(c.m_Captured);
        withCheck.push_back(frame);
        without.push_back(frames::Prefix(c.m_Frame, c.m_Captured));
    }
    std::vector<TestFrame> checked = Timed(withCheck);
    std::vector<TestFrame> plain = Timed(without);
    const std::vector<FrameCheckCase> cases = FrameCheckCases();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        checked[i].m_OriginalLength = static_cast<std::uint32_t>(cases[i].m_Frame.size() + 4);
        plain[i].m_OriginalLength = static_cast<std::uint32_t>(cases[i].m_Frame.size());
    }
    return {MakePcapFile(checked, kEthernetWithFrameCheck), MakePcapFile(plain)};
}

TEST(CaptureStreamCasesTest, FrameCheckInTheFileIsCountedOnce)
{
    TempFolder folder;
    const auto [checked, plain] = FrameCheckFiles();
    const std::string checkedPath = folder.Path("fcs.pcap");
    const std::string plainPath = folder.Path("plain.pcap");
    WriteFile(checkedPath, checked);
    WriteFile(plainPath, plain);

    const RunResult decode = Replay("--decode", checkedPath);
    ASSERT_EQ(decode.m_Status, 0) << decode.m_Err;
    const auto lengths = DecodedLengths(decode.m_Out);
    const std::vector<FrameCheckCase> cases = FrameCheckCases();
    ASSERT_EQ(lengths.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(lengths[i].first, cases[i].m_FrameLength) << cases[i].m_What;
        EXPECT_EQ(lengths[i].second, cases[i].m_FrameLength - 4 + 20) << cases[i].m_What;
    }
    // Decoded without the frame check, the frames are the plain file's.
    for (const replay::ReplayModeEntry& mode : replay::GetReplayModes()) {
        const RunResult ours = Replay(mode.m_Option, checkedPath);
        const RunResult theirs = Replay(mode.m_Option, plainPath);
        EXPECT_EQ(ours.m_Status, 0) << ours.m_Err;
        EXPECT_EQ(ours.m_Out, theirs.m_Out) << mode.m_Option;
    }
}

// The packet's lengths with a length before the cut: never below the bytes
// it holds, and a damaged file's claim cannot make them overflow.
TEST(CaptureStreamCasesTest, LengthBeforeTheCutIsHeldWithinItsBounds)
{
    struct Case {
        const char* m_What;
        int m_Bytes;
        std::uint32_t m_BeforeCut;
        int m_FrameLength;
    };
    const Case cases[] = {
        {"no cut given", 60, 0, 64},
        {"the same length", 60, 60, 64},
        {"a shorter length", 1514, 100, 1518},
        {"a longer length", 65536, 100000, 100004},
        {"the largest claim", 65536, 0xFFFFFFFF, 65536 + (1 << 30) + 4},
    };
    for (const Case& c : cases) {
        const Bytes data = frames::Padded(frames::TcpFrame(1, 2, 1030, 80, frames::tcp::kAck,
                                                          static_cast<std::size_t>(std::max(0, c.m_Bytes - 54))));
        ASSERT_EQ(data.size(), static_cast<std::size_t>(c.m_Bytes)) << c.m_What;
        const Packet packet = Packet::FromFrame(capture_fakes::Received(data, nullptr, 0, c.m_BeforeCut));
        EXPECT_EQ(packet.GetLength(), c.m_Bytes) << c.m_What;
        EXPECT_EQ(packet.GetFrameLength(), c.m_FrameLength) << c.m_What;
        EXPECT_EQ(packet.GetWireLength(), c.m_FrameLength - 4 + 20) << c.m_What;
    }
}

// --- against tshark -----------------------------------------------------------

// tshark's frame lengths of a file, frame by frame.
std::vector<std::uint64_t> TsharkFrameLengths(const std::string& path, const TempFolder& folder)
{
    const RunResult run = RunProgram({"tshark", "-n", "-r", path, "-T", "fields", "-e", "frame.len"}, folder);
    EXPECT_EQ(run.m_Status, 0) << run.m_Err;
    std::vector<std::uint64_t> lengths;
    for (const std::string& line : SplitLines(run.m_Out))
        lengths.push_back(std::stoull(line));
    return lengths;
}

// Frames long or cut count tshark's frame length and the frame check the
// data link adds; the frames of a file that holds their frame check (cut or
// not) count tshark's frame length alone.
TEST(StreamCasesTsharkTest, OctetsFollowTsharksFrameLengths)
{
    if (!HaveProgram("tshark"))
        GTEST_SKIP() << "tshark is not installed: no comparison";
    TempFolder folder;

    const std::vector<TestFrame> lengthFrames = LengthFrames();
    const std::string longPath = folder.Path("long.pcap");
    WriteFile(longPath, MakePcapFile(lengthFrames));
    const std::vector<std::uint64_t> longLengths = TsharkFrameLengths(longPath, folder);
    ASSERT_EQ(longLengths.size(), lengthFrames.size());
    EXPECT_EQ(TotalOctets(Replay("--totals", longPath).m_Out),
              std::accumulate(longLengths.begin(), longLengths.end(), std::uint64_t{0}) + 4 * longLengths.size());

    const std::string checkedPath = folder.Path("fcs.pcap");
    WriteFile(checkedPath, FrameCheckFiles().first);
    const std::vector<std::uint64_t> checkedLengths = TsharkFrameLengths(checkedPath, folder);
    ASSERT_EQ(checkedLengths.size(), FrameCheckCases().size());
    EXPECT_EQ(TotalOctets(Replay("--totals", checkedPath).m_Out),
              std::accumulate(checkedLengths.begin(), checkedLengths.end(), std::uint64_t{0}));
}

} // namespace
