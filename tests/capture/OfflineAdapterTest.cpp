// Capture files replayed through the unchanged adapter and receive channel:
// pcap and snoop files, truncated and malformed files, the bounded service
// batch and the paced release on a test clock.
#include <gtest/gtest.h>
#include <poll.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "capture/source/WD_Adapter.h"
#include "capture/source/WD_RecvChannel.h"
#include "platform/DateTime.h"
#include "tests/capture/CaptureTestSupport.h"

using namespace capture_test;

namespace {

// The sink copies the bytes here because a frame carries just a pointer and a length, while the
// tests look at the data after the replay.
struct Received {
    std::vector<std::uint8_t> m_Data;
    std::uint64_t m_TimeStamp;
    std::uint32_t m_Drops;
};

// Time is in nanoseconds and moves when a test adds to m_Now, so paced tests need no sleeping. The
// start value is arbitrary, since the tests work with advances from it.
class TestClock : public platform::PacketClock {
public:
    std::uint64_t Now() const override { return m_Now.load(); }
    std::atomic<std::uint64_t> m_Now{1'000'000'000};
};

bool IsReadable(int fd)
{
    // A timeout of 0 makes this a query that never blocks. An error from poll returns -1 and
    // counts as not readable.
    pollfd entry{fd, POLLIN, 0};
    return ::poll(&entry, 1, 0) == 1;
}

class OfflineAdapterTest : public ::testing::Test {
protected:
    // Opens the file as an adapter with `slots` receive buffers and starts it.
    bool OpenFile(const std::string& path, unsigned slots = 8)
    {
        AdapterInfo description;
        description.m_DeviceName = "file:" + path;
        description.m_ProductName = "replay";
        // A second call replaces the adapter of the first but keeps m_Received, so a test that
        // opens several files clears the frames itself.
        m_Adapter = std::make_unique<WD_Adapter>(nullptr, description);
        // The sink is in place before the adapter opens and starts, so no frame can arrive without
        // a receiver.
        m_Adapter->SetFrameSink([this](const CapturedFrame& frame) {
            m_Received.push_back({{frame.m_Data, frame.m_Data + frame.m_Length}, frame.m_TimeStamp, frame.m_Drops});
        });
        if (!m_Adapter->Open())
            return false;
        // The buffer range is set before the channel is opened, and the start comes last, when
        // there is a channel to receive into.
        m_Adapter->SetBufferRange(0, slots);
        m_Adapter->OpenChannel();
        return m_Adapter->Start();
    }

    // The downcast is unchecked and needs a channel, so call this after OpenFile has returned
    // true.
    RecvChannel& Channel() { return static_cast<RecvChannel&>(*m_Adapter->GetChannel()); }

    // Services the channel until the file has nothing more.
    void ReplayAll()
    {
        // The limit turns a replay that never finishes into a test failure instead of a hang.
        for (int round = 0; round < 100'000; ++round) {
            Channel().ServiceBuffers();
            // Both conditions must hold: the file has been read to its end, and the descriptor no
            // longer signals work for another service call.
            if (platform::W32N_IsAtEnd(m_Adapter->GetDriverHandle()) && !IsReadable(m_Adapter->GetSelectableFd()))
                return;
        }
        // FAIL returns from this method alone, so the calling test carries on and its own checks
        // fail as well.
        FAIL() << "the replay did not end";
    }

    std::vector<TestFrame> SampleFrames()
    {
        std::vector<TestFrame> frames;
        // The lengths run from a short frame to 65000 bytes, well over the 1514 the adapter
        // reports as its maximum, so a replay that cut frames to that size would be noticed.
        const std::uint32_t lengths[] = {60, 1514, 9000, 65000, 342};
        std::int64_t seconds = 915148800; // 1999-01-01 00:00:00 UTC
        for (const std::uint32_t length : lengths) {
            TestFrame frame;
            frame.m_Data = MakeEthernetFrame(length, static_cast<std::uint8_t>(frames.size()));
            frame.m_Seconds = seconds++;
            frames.push_back(frame);
        }
        return frames;
    }

    // The adapter is declared after the collector and the folder, so it is destroyed before the
    // file's folder is.
    ReportCollector m_Reports;
    TempFolder m_Folder;
    std::unique_ptr<WD_Adapter> m_Adapter;
    std::vector<Received> m_Received;
};

constexpr std::uint64_t FileTimeOf(std::int64_t seconds, std::int64_t nanoseconds)
{
    // A file time counts units of 100 ns, so a second is 10,000,000 units and 500,000,000 ns add
    // 5,000,000. The division drops a remainder below 100 ns.
    return platform::kUnixEpochFileTime + static_cast<std::uint64_t>(seconds) * 10'000'000ULL +
           static_cast<std::uint64_t>(nanoseconds / 100);
}

TEST_F(OfflineAdapterTest, PcapFileYieldsEveryFrameWholeWithItsFileTime)
{
    auto frames = SampleFrames();
    frames[0].m_Fraction = 500'000'000; // .5 s in nanoseconds
    const std::string path = m_Folder.Path("sample.pcap");
    WriteFile(path, MakePcapFile(frames));

    // The reference tools agree on the count, when they are installed.
    const std::string counted = CommandOutput("tshark -r '" + path + "' -T fields -e frame.number 2>/dev/null | wc -l");
    // Without tshark the pipe still prints the 0 of wc, so a count of zero means there is nothing
    // to compare with, not an empty file.
    if (!counted.empty() && std::stoi(counted) != 0) {
        EXPECT_EQ(std::stoi(counted), static_cast<int>(frames.size()));
    }

    ASSERT_TRUE(OpenFile(path));
    EXPECT_EQ(m_Adapter->GetMedium(), 0);
    EXPECT_EQ(m_Adapter->GetLinkSpeed(), 10'000'000u);
    EXPECT_EQ(m_Adapter->GetInfo().m_MaximumTotalSize, 1514);
    // A file has no station address of its own, so all 32 bytes stay zero.
    EXPECT_EQ(m_Adapter->GetInfo().m_CurrentAddress, (std::array<std::uint8_t, 32>{}));
    ReplayAll();
    ASSERT_EQ(m_Received.size(), frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i)
        EXPECT_EQ(m_Received[i].m_Data, frames[i].m_Data) << "frame " << i;
    EXPECT_EQ(m_Received[0].m_TimeStamp, FileTimeOf(915148800, 500'000'000));
    EXPECT_EQ(m_Received[1].m_TimeStamp, FileTimeOf(915148801, 0));
    EXPECT_EQ(Channel().GetFramesReceived(), frames.size());
    EXPECT_EQ(Channel().GetDropped(), 0u);
    EXPECT_TRUE(m_Reports.Find("").empty());
}

TEST_F(OfflineAdapterTest, SnoopFileYieldsEveryFrameWithItsDrops)
{
    auto frames = SampleFrames();
    frames[0].m_Fraction = 500'000; // microseconds
    // Snoop records carry a running total of drops, while a received frame carries the increase
    // since the one before. Frame 3 therefore gets 3 - 0 = 3 and frame 4 gets 3 - 3 = 0; passing
    // the totals through would count 6 drops instead of 3.
    frames[3].m_CumulativeDrops = 3;
    frames[4].m_CumulativeDrops = 3;
    const std::string path = m_Folder.Path("sample.snoop");
    WriteFile(path, MakeSnoopFile(frames));

    const std::string counted = CommandOutput("tshark -r '" + path + "' -T fields -e frame.number 2>/dev/null | wc -l");
    if (!counted.empty() && std::stoi(counted) != 0) {
        EXPECT_EQ(std::stoi(counted), static_cast<int>(frames.size()));
    }

    ASSERT_TRUE(OpenFile(path));
    ReplayAll();
    ASSERT_EQ(m_Received.size(), frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i)
        EXPECT_EQ(m_Received[i].m_Data, frames[i].m_Data) << "frame " << i;
    EXPECT_EQ(m_Received[0].m_TimeStamp, FileTimeOf(915148800, 500'000'000));
    EXPECT_EQ(m_Received[3].m_Drops, 3u);
    EXPECT_EQ(m_Received[4].m_Drops, 0u);
    EXPECT_EQ(Channel().GetDropped(), 3u);
}

TEST_F(OfflineAdapterTest, SnoopTimeStampsKeepTheirExactTimesUpToTheLargest)
{
    // Snoop seconds are unsigned 32-bit fields: each of them, the largest
    // included, has an exact file time (and a count of nanoseconds for the
    // pacing), and every frame is handed on in file order.
    struct Stamp {
        std::int64_t m_Seconds;
        std::uint32_t m_Microseconds;
    };
    // The list holds both sides of the signed 32-bit limit, where 0x80000000 would turn negative
    // if read as signed, and also zero. The times jump backwards on purpose, so sorting the frames
    // or dropping earlier ones would show.
    const Stamp stamps[] = {
        {0xFFFFFFFF, 999'999}, {0x80000000, 0}, {0x7FFFFFFF, 999'999}, {0, 0}, {915148800, 1}, {0xFFFFFFFF, 0},
    };
    std::vector<TestFrame> frames;
    for (const Stamp& stamp : stamps) {
        TestFrame frame;
        frame.m_Data = MakeEthernetFrame(60, static_cast<std::uint8_t>(frames.size()));
        frame.m_Seconds = stamp.m_Seconds;
        frame.m_Fraction = stamp.m_Microseconds;
        frames.push_back(frame);
    }
    const std::string path = m_Folder.Path("largest.snoop");
    WriteFile(path, MakeSnoopFile(frames));
    ASSERT_TRUE(OpenFile(path));
    ReplayAll();
    ASSERT_EQ(m_Received.size(), frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(m_Received[i].m_Data, frames[i].m_Data);
        // Snoop fractions are microseconds and FileTimeOf takes nanoseconds: 999,999 becomes
        // 999,999,000 ns, or 9,999,990 file time units.
        EXPECT_EQ(m_Received[i].m_TimeStamp, FileTimeOf(stamps[i].m_Seconds, stamps[i].m_Microseconds * 1000LL));
    }
    EXPECT_TRUE(m_Reports.Find("event buffer:").empty());
}

// Cuts a file image: keep the first `keep` bytes (negative: drop that many
// from the end).
std::vector<std::uint8_t> Cut(std::vector<std::uint8_t> bytes, long keep)
{
    // With keep at -100 the last 100 bytes go. The amount dropped must not exceed the size,
    // because the unsigned subtraction would wrap around; a keep beyond the size would append
    // zeros.
    bytes.resize(keep >= 0 ? static_cast<std::size_t>(keep) : bytes.size() - static_cast<std::size_t>(-keep));
    return bytes;
}

TEST_F(OfflineAdapterTest, DamagedFilesGiveAClearErrorAndNoCrash)
{
    const auto frames = SampleFrames();
    auto badIncluded = MakeSnoopFile(frames);
    // The snoop file header takes 16 bytes, and the included length is the second big-endian field
    // of a record, so offset 7 is its low byte. The first frame's 60 becomes 255.
    badIncluded[16 + 7] = 0xFF; // included length of the first record far beyond its record length
    auto badVersion = MakeSnoopFile(frames);
    // Byte 11 is the low byte of the big-endian version field, hence the 3 in the expected
    // message.
    badVersion[11] = 3;
    struct Case {
        const char* m_Name;
        std::vector<std::uint8_t> m_Bytes;
        bool m_Opens;
        std::size_t m_Frames;
        const char* m_Detail;
    };
    // A cut inside the file header stops the open, while a damaged record shows up during the
    // replay. A pcap file header has 24 bytes and its record header 16, so 24 + 8 ends inside the
    // first record header; 16 + 10 does the same for snoop. Dropping 100 bytes cuts into the last
    // frame of 342 and leaves four whole ones.
    const Case cases[] = {
        {"pcap-header.pcap", Cut(MakePcapFile(frames), 10), false, 0, "truncated"},
        {"pcap-record.pcap", Cut(MakePcapFile(frames), -100), true, 4, "truncated"},
        {"pcap-record-head.pcap", Cut(MakePcapFile(frames), 24 + 8), true, 0, "truncated"},
        {"snoop-header.snoop", Cut(MakeSnoopFile(frames), 12), false, 0, "truncated snoop file header"},
        {"snoop-version.snoop", badVersion, false, 0, "unsupported snoop version 3"},
        {"snoop-record.snoop", Cut(MakeSnoopFile(frames), -100), true, 4, "truncated snoop record"},
        {"snoop-record-head.snoop", Cut(MakeSnoopFile(frames), 16 + 10), true, 0, "truncated snoop record header"},
        {"snoop-included.snoop", badIncluded, true, 0, "exceeds its record length"},
        {"empty.pcap", {}, false, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_Name);
        // Frames and reports outlive a pass of this loop. Left in place, they would spoil the
        // frame counts and the checks for exactly one report.
        m_Received.clear();
        m_Reports.Collect();
        m_Reports.m_Reports.clear();
        const std::string path = m_Folder.Path(c.m_Name);
        WriteFile(path, c.m_Bytes);
        const bool opened = OpenFile(path);
        ASSERT_EQ(opened, c.m_Opens);
        if (!opened) {
            // Header damage is reported by the open call, and record damage below as an event
            // buffer report, so the two branches search for different texts.
            const auto found = m_Reports.Find("W32N_OpenAdapter:");
            ASSERT_EQ(found.size(), 1u);
            EXPECT_EQ(found[0].m_Level, 7);
            EXPECT_NE(found[0].m_Argument.find(c.m_Detail), std::string::npos) << found[0].m_Argument;
            continue;
        }
        ReplayAll();
        EXPECT_EQ(m_Received.size(), c.m_Frames);
        // Damage must not affect what came before it: the frames ahead of the bad record arrive
        // unchanged.
        for (std::size_t i = 0; i < m_Received.size(); ++i)
            EXPECT_EQ(m_Received[i].m_Data, frames[i].m_Data);
        const auto found = m_Reports.Find("event buffer:");
        ASSERT_EQ(found.size(), 1u); // reported once, then the adapter stays quiet
        EXPECT_NE(found[0].m_Argument.find(c.m_Detail), std::string::npos) << found[0].m_Argument;
    }
}

TEST_F(OfflineAdapterTest, ServiceTakesABoundedBatchAndLeavesTheAdapterReady)
{
    // With 16 buffers for 300 frames the buffers have to be reused many times, so this also tests
    // that they are given back.
    std::vector<TestFrame> frames(300);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        frames[i].m_Data = MakeEthernetFrame(60, static_cast<std::uint8_t>(i));
        frames[i].m_Seconds = 1'000'000'000;
    }
    const std::string path = m_Folder.Path("many.pcap");
    WriteFile(path, MakePcapFile(frames));
    ASSERT_TRUE(OpenFile(path, 16));

    const int fd = m_Adapter->GetSelectableFd();
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(IsReadable(fd));
    std::size_t services = 0;
    // The loop works like an event loop that services the channel while its descriptor is
    // readable. If readiness were lost after a full batch, it would end early and the frame count
    // would fall short.
    while (IsReadable(fd)) {
        const std::size_t before = m_Received.size();
        EXPECT_TRUE(Channel().ServiceBuffers());
        EXPECT_LE(m_Received.size() - before, platform::kServiceBatch);
        // A descriptor that stayed ready after the end of the file would loop forever; the limit
        // of 100 ends that.
        ASSERT_LT(++services, 100u);
    }
    // Every frame arrived although each service stopped at its bound, and
    // nothing keeps the adapter ready once the file is done.
    EXPECT_EQ(m_Received.size(), frames.size());
    EXPECT_GE(services, 3u);
    EXPECT_TRUE(platform::W32N_IsAtEnd(m_Adapter->GetDriverHandle()));
}

TEST_F(OfflineAdapterTest, PausedReplayReleasesNothingUntilResumed)
{
    const auto frames = SampleFrames();
    const std::string path = m_Folder.Path("pause.pcap");
    WriteFile(path, MakePcapFile(frames));
    ASSERT_TRUE(OpenFile(path));
    ASSERT_TRUE(m_Adapter->Pause());
    // Servicing directly ignores the descriptor, so this shows that the pause holds back the
    // frames themselves and not just the ready signal.
    Channel().ServiceBuffers();
    EXPECT_TRUE(m_Received.empty());
    EXPECT_FALSE(IsReadable(m_Adapter->GetSelectableFd()));
    ASSERT_TRUE(m_Adapter->Resume());
    // The ready signal has to return with Resume, or a loop waiting on the descriptor would never
    // fetch the remaining frames.
    EXPECT_TRUE(IsReadable(m_Adapter->GetSelectableFd()));
    ReplayAll();
    EXPECT_EQ(m_Received.size(), frames.size());
}

TEST_F(OfflineAdapterTest, PacedReplayFollowsTheFramesTimesOnTheClock)
{
    std::vector<TestFrame> frames(4);
    // Two frames share offset 0, so both have to be released by the same service call.
    const std::int64_t offsets[] = {0, 0, 1, 3}; // seconds after the first frame
    for (std::size_t i = 0; i < frames.size(); ++i) {
        frames[i].m_Data = MakeEthernetFrame(60, static_cast<std::uint8_t>(i));
        frames[i].m_Seconds = 1'600'000'000 + offsets[i];
    }
    const std::string path = m_Folder.Path("paced.pcap");
    WriteFile(path, MakePcapFile(frames));
    ASSERT_TRUE(OpenFile(path));
    const auto clock = std::make_shared<TestClock>();
    // The clock is set through the driver handle, so the file must be open first. No service call
    // comes before it, so no frame is handed on without pacing. The test keeps its own pointer to
    // move the time.
    ASSERT_TRUE(platform::SetOfflineReplayClock(m_Adapter->GetDriverHandle(), clock));

    struct Step {
        std::uint64_t m_Advance;
        std::size_t m_Frames;
    };
    // The advances add up to 0, 0.5, 1, 2.999999999 and 3 seconds. The third frame is due at 1 s
    // and the fourth at 3 s, and the step one nanosecond short shows that the fourth is not
    // released early.
    const Step steps[] = {{0, 2}, {500'000'000, 2}, {500'000'000, 3}, {1'999'999'999, 3}, {1, 4}};
    for (const Step& step : steps) {
        clock->m_Now += step.m_Advance;
        Channel().ServiceBuffers();
        EXPECT_EQ(m_Received.size(), step.m_Frames) << "at " << clock->m_Now.load();
    }
    // Pacing decides when a frame is released; its time stamp still comes from the file and not
    // from the test clock.
    EXPECT_EQ(m_Received[3].m_TimeStamp, FileTimeOf(1'600'000'003, 0));
}

// The paced release counts the fraction of a second of each frame's time,
// whichever reader the file's format takes.
TEST_F(OfflineAdapterTest, PacedReplayFollowsTheFractionsOfASecond)
{
    struct Format {
        const char* m_Name;
        bool m_Snoop;
        std::uint32_t m_FractionsPerSecond;
    };
    const Format formats[] = {{"paced-fraction.pcap", false, 1'000'000'000}, {"paced-fraction.snoop", true, 1'000'000}};
    for (const Format& format : formats) {
        SCOPED_TRACE(format.m_Name);
        // 0 s, 0.25 s and 1.5 s after the first frame.
        const std::uint32_t quarter = format.m_FractionsPerSecond / 4;
        const std::int64_t seconds[] = {1'600'000'000, 1'600'000'000, 1'600'000'001};
        const std::uint32_t fractions[] = {0, quarter, 2 * quarter};
        std::vector<TestFrame> frames(3);
        for (std::size_t i = 0; i < frames.size(); ++i) {
            frames[i].m_Data = MakeEthernetFrame(60, static_cast<std::uint8_t>(i));
            frames[i].m_Seconds = seconds[i];
            frames[i].m_Fraction = fractions[i];
        }
        const std::string path = m_Folder.Path(format.m_Name);
        WriteFile(path, format.m_Snoop ? MakeSnoopFile(frames) : MakePcapFile(frames));
        m_Received.clear();
        ASSERT_TRUE(OpenFile(path));
        const auto clock = std::make_shared<TestClock>();
        ASSERT_TRUE(platform::SetOfflineReplayClock(m_Adapter->GetDriverHandle(), clock));

        struct Step {
            std::uint64_t m_Advance;
            std::size_t m_Frames;
        };
        // The advances add up to 0, 0.249999999, 0.25, 1.499999999 and 1.5 seconds, just before
        // and exactly at each due time. A reader that ignored fractions would release the second
        // frame in the first step.
        const Step steps[] = {{0, 1}, {249'999'999, 1}, {1, 2}, {1'249'999'999, 2}, {1, 3}};
        for (const Step& step : steps) {
            clock->m_Now += step.m_Advance;
            Channel().ServiceBuffers();
            EXPECT_EQ(m_Received.size(), step.m_Frames) << "at " << clock->m_Now.load();
        }
        // The adapter is closed here, so the next format starts with no earlier one still open.
        m_Adapter.reset();
    }
}

TEST(OfflineAdapterOpen, MissingFileIsReported)
{
    ReportCollector reports;
    AdapterInfo description;
    description.m_DeviceName = "file:/nonexistent/kv-no-such.pcap";
    WD_Adapter adapter(nullptr, description);
    EXPECT_FALSE(adapter.Open());
    const auto found = reports.Find("W32N_OpenAdapter:");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].m_ClassName, "WD_Adapter");
    EXPECT_EQ(found[0].m_MethodName, "Open");
    // The handle stays at -1 after a failed open.
    EXPECT_EQ(adapter.GetDriverHandle(), -1);
}

} // namespace

// Files written by the reference tools (editcap rewrites our sample in each
// of its formats) open as adapters and give what tshark reads from them:
// the frame count and the first frame's time.
class ToolWrittenFileTest : public OfflineAdapterTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(ToolWrittenFileTest, GivesTsharksFrameCountAndFirstFrameTime)
{
    if (!HaveProgram("editcap") || !HaveProgram("tshark"))
        GTEST_SKIP() << "editcap and tshark are not installed";
    auto frames = SampleFrames();
    // The value is a whole number of microseconds, so formats that keep no finer fraction still
    // store it without loss.
    frames[0].m_Fraction = 123'456'000; // nanoseconds
    const std::string source = m_Folder.Path("source.pcap");
    WriteFile(source, MakePcapFile(frames));
    const std::string path = m_Folder.Path(std::string("rewritten.") + GetParam());
    // The parameter is both the editcap format name and the file's extension. The result is not
    // checked here; a failed conversion shows below, when tshark prints no lines.
    CommandOutput("editcap -F " + std::string(GetParam()) + " '" + source + "' '" + path + "' 2>&1");

    // One tshark run: a line per frame, the first one's time on the first.
    const std::string times = CommandOutput("tshark -r '" + path + "' -T fields -e frame.time_epoch 2>/dev/null");
    const std::vector<std::string> lines = SplitLines(times);
    ASSERT_FALSE(lines.empty()) << "tshark could not read " << path;
    const std::string& firstTime = lines[0];
    // "915148800.123456000": whole seconds, then the digits the format keeps.
    const std::size_t dot = firstTime.find('.');
    ASSERT_NE(dot, std::string::npos) << firstTime;
    const std::int64_t seconds = std::stoll(firstTime.substr(0, dot));
    std::string digits = firstTime.substr(dot + 1, 9);
    // Characters after the fraction, such as a line end, are removed first, so that the zeros are
    // added directly behind the digits.
    while (!digits.empty() && (digits.back() < '0' || digits.back() > '9'))
        digits.pop_back();
    // The digits are a fraction, so the zeros go on the right: 123456 becomes 123456000 ns,
    // whereas reading it as it stands would give 123,456 ns.
    digits.resize(9, '0');
    const std::int64_t nanoseconds = std::stoll(digits);

    ASSERT_TRUE(OpenFile(path));
    ReplayAll();
    EXPECT_EQ(m_Received.size(), lines.size());
    ASSERT_FALSE(m_Received.empty());
    EXPECT_EQ(m_Received[0].m_TimeStamp, FileTimeOf(seconds, nanoseconds));
    // Both sizes limit the loop because the count check above does not stop the test, and a short
    // replay must not be read past its end.
    for (std::size_t i = 0; i < frames.size() && i < m_Received.size(); ++i)
        EXPECT_EQ(m_Received[i].m_Data, frames[i].m_Data) << "frame " << i;
}

INSTANTIATE_TEST_SUITE_P(Formats, ToolWrittenFileTest, ::testing::Values("pcap", "nsecpcap", "pcapng", "snoop"));

