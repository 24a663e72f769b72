// A summary installed by message in the running monitor part-way through a
// two-hour capture of stations at known rates, paced so that the install
// falls at a known time: the initial reply and the update at every interval
// end hold exactly the frames the windows cover, the 8-hour window is never
// ready, and a cancel leaves no record in any interval. Also
// korvane-replay --summary on such a capture, and its refusal of what is not
// the address of one station.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "monitor/MonitorActionMessage.h"
#include "monitor/MonitorSummary.h"
#include "monitor/MonitorSummaryReply.h"
#include "tests/monitor/MonitorHarness.h"
#include "tests/monitor/PacedReplay.h"
#include "tests/monitor/StationRates.h"
#include "tests/support/CommandRunner.h"
#include "tools/replay/SummaryReplay.h"

using namespace monitor_harness;

namespace {

constexpr std::uint64_t kSecondUs = 1'000'000;
constexpr std::uint64_t kIntervalUs = 300 * kSecondUs;
// A 5-minute boundary (and so a 500 ms one): the data set's intervals start
// with the capture.
constexpr std::uint64_t kStartUs = 1'790'000'100ULL * kSecondUs;
constexpr std::uint64_t kRunUs = 7200 * kSecondUs;
constexpr int kIntervals = 24;
// The install: 47.5 minutes in, inside interval 9.
constexpr std::uint64_t kInstallUs = kStartUs + 2850 * kSecondUs;
constexpr int kInstallInterval = 9;
constexpr std::uint64_t kSummaryId = 0x5AA5;

// A, B and C as in the usual scene, at rates a two-hour run can afford:
// A sends to B 10 frames a second (20 for three seconds in interval 13), B
// answers at 5 and C sends to B at 1.
struct TwoHourScene {
    TwoHourScene()
    {
        const std::uint64_t end = kStartUs + kRunUs;
        const std::uint64_t burst = kStartUs + 4000 * kSecondUs;
        m_AToB = {RateScene::kA, RateScene::kB, {{kStartUs, burst, 10}, {burst, burst + 3 * kSecondUs, 20},
                                                  {burst + 3 * kSecondUs, end, 10}}, 1029, 53};
        m_BToA = {RateScene::kB, RateScene::kA, {{kStartUs, end, 5}}, 53, 1029};
        m_CToB = {RateScene::kC, RateScene::kB, {{kStartUs, end, 1}}, 1030, 161};
    }
    std::vector<StationStream> Streams() const { return {m_AToB, m_BToA, m_CToB}; }
    // Frames B sends and receives in [from, to).
    std::int64_t Sent(std::uint64_t from, std::uint64_t to) const
    {
        return static_cast<std::int64_t>(StreamFramesBetween(m_BToA, from, to));
    }
    std::int64_t Received(std::uint64_t from, std::uint64_t to) const
    {
        return static_cast<std::int64_t>(StreamFramesBetween(m_AToB, from, to) +
                                         StreamFramesBetween(m_CToB, from, to));
    }
    std::uint64_t All(std::uint64_t from, std::uint64_t to) const
    {
        std::uint64_t count = 0;
        for (const StationStream& stream : Streams())
            count += StreamFramesBetween(stream, from, to);
        return count;
    }

    StationStream m_AToB, m_BToA, m_CToB;
};

std::uint64_t IntervalStart(int interval)
{
    return kStartUs + static_cast<std::uint64_t>(interval) * kIntervalUs;
}

// One window as a reply shows it.
struct Shown {
    std::int64_t m_Frames;
    bool m_Ready;
    friend bool operator==(const Shown&, const Shown&) = default;
};
std::ostream& operator<<(std::ostream& out, const Shown& shown)
{
    return out << "{" << shown.m_Frames << (shown.m_Ready ? ", ready}" : ", not ready}");
}

struct ReplySeen {
    std::uint32_t m_Number = 0;
    std::vector<std::vector<Shown>> m_Elements;
    std::vector<std::int64_t> m_WindowMs;
};

// The monitor on a paced capture: frames are released up to a time the
// test chooses, so that requests fall at known points of the capture. The
// summary replies and the records of the history (counted on the monitor
// thread at every tick) are collected.
class PacedSummaryTest : public ::testing::Test {
protected:
    void StartMonitor(const std::vector<StationStream>& streams)
    {
        m_Paced = std::make_unique<PacedStreams>(streams);
        m_Path = m_Folder.Write("paced.pcap", m_Paced->Frames());
        ASSERT_FALSE(m_Path.empty());
        auto paced = std::make_unique<PacedReplay>(m_Paced->Clock());
        m_Harness = std::make_unique<MonitorHarness>(std::vector<std::string>{"file:" + m_Path},
                                                     FromMicroseconds(kStartUs));
        m_Harness->m_OnTick = [this](const Timestamp&, const ActiveDataSet& data) {
            int count = 0;
            const HistoryBuffer& ring = data.GetHistory();
            for (int i = 0; i < ring.GetEntryCount(); ++i)
                count += ring.GetEntry(i)->GetSummaries().GetCount();
            m_Records.store(count);
            m_CurrentRecords.store(data.GetCurrentInterval()->GetSummaries().GetCount());
        };
        m_Harness->m_OnMessage = [this](ThreadMessage& message) { Collect(message); };
        ASSERT_TRUE(m_Harness->Start());
        ASSERT_NE(m_Harness->WaitForMessage(WM_State_Adapters), nullptr);
        paced.reset(); // the adapter has its clock
        ASSERT_TRUE(m_Harness->SendStart());
        ASSERT_NE(m_Harness->WaitForMessage(WM_Monitor_Start), nullptr);
        // The first frame of each stream (all at the same time) starts the
        // paced release.
        ASSERT_TRUE(m_Harness->WaitFor(
            [&] { return m_Harness->GetMonitor()->GetFramesAccounted() == m_Paced->FirstFrames(); }));
    }
    // Every frame before `us` accounted, and the monitor ticked up to it (a
    // 500 ms boundary): the sample before it is closed.
    void ReleaseUntil(std::uint64_t us)
    {
        const std::uint64_t expected = m_Paced->ReleaseBefore(us);
        ASSERT_TRUE(m_Harness->WaitFor(
            [&] { return m_Harness->GetMonitor()->GetFramesAccounted() == expected; }, 60000))
            << m_Harness->GetMonitor()->GetFramesAccounted() << " of " << expected;
        ASSERT_TRUE(m_Harness->AdvanceTo(FromMicroseconds(us)));
    }
    void ReleaseAll(std::uint64_t endUs)
    {
        m_Paced->ReleaseAll();
        ASSERT_TRUE(m_Harness->WaitForFileEnd(120000));
        ASSERT_TRUE(m_Harness->AdvanceTo(FromMicroseconds(endUs), 120000));
    }
    // The summary the displays ask for on station B, installed by message;
    // waits for its initial reply.
    void InstallSummary()
    {
        std::unique_ptr<MonitorSummary> summary =
            replay::MakeStationSummary("10.0.0.2", kSummaryId, m_Harness->Clock());
        ASSERT_NE(summary, nullptr);
        const std::size_t before = m_Replies.size();
        ASSERT_TRUE(m_Harness->Send(std::make_unique<MonitorSummaryRequestMessage>(
            std::unique_ptr<MonitorAction>(std::move(summary)), false, true)));
        ASSERT_TRUE(m_Harness->WaitFor([&] { return m_Replies.size() > before; }));
        ASSERT_EQ(m_Replies.back().m_Number, WM_Summary_Initialize);
    }
    bool WaitForReplies(std::size_t count)
    {
        return m_Harness->WaitFor([&] { return m_Replies.size() >= count; });
    }
    void Collect(ThreadMessage& message)
    {
        const auto* carrier = dynamic_cast<const MonitorActionReplyMessage*>(&message);
        const auto* reply =
            carrier != nullptr ? dynamic_cast<const MonitorSummaryReply*>(carrier->GetReply()) : nullptr;
        if (reply == nullptr || reply->GetIdentifier() != kSummaryId)
            return;
        ReplySeen seen;
        seen.m_Number = message.m_Number;
        const SummaryArray* array = reply->GetArray();
        for (std::size_t e = 0; array != nullptr && e < array->GetSize(); ++e) {
            std::vector<Shown> windows;
            std::size_t position = 0;
            while (const SummaryItem* window = array->GetAt(e)->GetList()->GetNext(position)) {
                windows.push_back({window->m_Statistic.GetPackets(), window->m_Ready});
                if (e == 0)
                    seen.m_WindowMs.push_back(window->m_Time.GetRaw() / 10'000);
            }
            seen.m_Elements.push_back(windows);
        }
        m_Replies.push_back(seen);
    }

    ScratchFolder m_Folder;
    std::string m_Path;
    std::unique_ptr<PacedStreams> m_Paced;
    std::unique_ptr<MonitorHarness> m_Harness;
    std::atomic<int> m_Records{-1};
    std::atomic<int> m_CurrentRecords{-1};
    std::vector<ReplySeen> m_Replies;
};

TEST_F(PacedSummaryTest, InstalledPartWayThroughTwoHoursTheWindowsHoldWhatThePartDefines)
{
    const TwoHourScene scene;
    StartMonitor(scene.Streams());
    ReleaseUntil(kInstallUs);
    InstallSummary();
    ASSERT_EQ(m_Replies.size(), 1u);
    EXPECT_EQ(m_Replies[0].m_WindowMs, (std::vector<std::int64_t>{300'000, 3'600'000, 28'800'000}));
    ASSERT_EQ(m_Replies[0].m_Elements.size(), 2u) << "sent, received";
    const std::uint64_t current = IntervalStart(kInstallInterval);
    EXPECT_EQ(m_Replies[0].m_Elements[0],
              (std::vector<Shown>{{scene.Sent(current, kInstallUs), false},
                                  {scene.Sent(kStartUs, kInstallUs), false},
                                  {scene.Sent(kStartUs, kInstallUs), false}}));
    EXPECT_EQ(m_Replies[0].m_Elements[1],
              (std::vector<Shown>{{scene.Received(current, kInstallUs), false},
                                  {scene.Received(kStartUs, kInstallUs), false},
                                  {scene.Received(kStartUs, kInstallUs), false}}));

    // The rest of the capture, and the clock on to its end: one update at
    // every interval end from the install's on.
    ReleaseAll(kStartUs + kRunUs);
    const std::size_t updates = kIntervals - kInstallInterval;
    ASSERT_TRUE(WaitForReplies(1 + updates));
    ASSERT_TRUE(m_Harness->Settle()); // and no more came
    ASSERT_EQ(m_Replies.size(), 1 + updates);
    for (int k = kInstallInterval; k < kIntervals; ++k) {
        SCOPED_TRACE("end of interval " + std::to_string(k));
        const ReplySeen& update = m_Replies[static_cast<std::size_t>(k - kInstallInterval + 1)];
        ASSERT_EQ(update.m_Number, WM_Summary_Update);
        ASSERT_EQ(update.m_Elements.size(), 2u);
        const std::uint64_t from = IntervalStart(k), to = IntervalStart(k + 1);
        const std::uint64_t hourFrom = IntervalStart(k >= 11 ? k - 11 : 0);
        EXPECT_EQ(update.m_Elements[0], (std::vector<Shown>{{scene.Sent(from, to), true},
                                                            {scene.Sent(hourFrom, to), k >= 11},
                                                            {scene.Sent(kStartUs, to), false}}));
        EXPECT_EQ(update.m_Elements[1], (std::vector<Shown>{{scene.Received(from, to), true},
                                                            {scene.Received(hourFrom, to), k >= 11},
                                                            {scene.Received(kStartUs, to), false}}));
    }
    // The burst of interval 13 shows in its 5 minutes.
    EXPECT_EQ(m_Replies[13 - kInstallInterval + 1].m_Elements[1][0].m_Frames, 3000 + 30 + 300);

    // Cancelled (the answer copy says it was handled): no record of it is
    // left in any interval at the next tick.
    EXPECT_EQ(m_Records.load(), 2 * (kIntervals + 1)) << "both sub-actions in every interval so far";
    ASSERT_TRUE(m_Harness->Send(std::make_unique<MonitorSummaryCancelMessage>(kSummaryId, true, true)));
    ASSERT_NE(m_Harness->WaitForMessage(WM_Summary_Uninstall), nullptr);
    ASSERT_TRUE(m_Harness->AdvanceTo(FromMicroseconds(kStartUs + kRunUs + kSecondUs)));
    EXPECT_EQ(m_Records.load(), 0);
    ASSERT_TRUE(m_Harness->Settle());
    EXPECT_EQ(m_Replies.size(), 1 + updates) << "nothing after the cancel";
}

// A monitor reset (history included) clears the summary and back-fills it
// from the emptied history with a new initial reply; it goes on with its
// records of the current interval (no second ones) and counts from the reset
// on. A restart deletes it with the history it had records in.
TEST_F(PacedSummaryTest, ResetAndRestartByMessage)
{
    const std::uint64_t end = kStartUs + 1200 * kSecondUs;
    const StationStream bToA{RateScene::kB, RateScene::kA, {{kStartUs, end, 5}}, 53, 1029};
    const StationStream aToB{RateScene::kA, RateScene::kB, {{kStartUs, end, 10}}, 1029, 53};
    StartMonitor({aToB, bToA});
    ReleaseUntil(kStartUs + 330 * kSecondUs);
    InstallSummary();
    ASSERT_EQ(m_Replies.size(), 1u);
    const std::uint64_t resetUs = kStartUs + 450 * kSecondUs;
    ReleaseUntil(resetUs);
    EXPECT_EQ(m_CurrentRecords.load(), 2);

    ASSERT_TRUE(m_Harness->Send(std::make_unique<MonitorControlResetMessage>(true, true)));
    ASSERT_NE(m_Harness->WaitForMessage(WM_Monitor_Reset), nullptr);
    ASSERT_TRUE(WaitForReplies(2));
    EXPECT_EQ(m_Replies[1].m_Number, WM_Summary_Initialize);
    const std::vector<Shown> empty = {{0, false}, {0, false}, {0, false}};
    EXPECT_EQ(m_Replies[1].m_Elements, (std::vector<std::vector<Shown>>{empty, empty}));
    ASSERT_TRUE(m_Harness->AdvanceTo(FromMicroseconds(resetUs + 500'000)));
    EXPECT_EQ(m_CurrentRecords.load(), 2) << "one record per sub-action, not a second one";

    ReleaseAll(end);
    ASSERT_TRUE(WaitForReplies(5));
    ASSERT_TRUE(m_Harness->Settle()); // and no more came
    ASSERT_EQ(m_Replies.size(), 5u);
    const auto sent = [&](std::uint64_t fromS, std::uint64_t toS) {
        return static_cast<std::int64_t>(
            StreamFramesBetween(bToA, kStartUs + fromS * kSecondUs, kStartUs + toS * kSecondUs));
    };
    // Ends of intervals 1, 2 and 3.
    EXPECT_EQ(m_Replies[2].m_Elements[0], (std::vector<Shown>{{sent(450, 600), true}, {sent(450, 600), false},
                                                               {sent(450, 600), false}}));
    EXPECT_EQ(m_Replies[3].m_Elements[0], (std::vector<Shown>{{sent(600, 900), true}, {sent(450, 900), false},
                                                               {sent(450, 900), false}}));
    EXPECT_EQ(m_Replies[4].m_Elements[0], (std::vector<Shown>{{sent(900, 1200), true}, {sent(450, 1200), false},
                                                               {sent(450, 1200), false}}));

    ASSERT_TRUE(m_Harness->Send(std::make_unique<MonitorControlRestartMessage>(true, true)));
    ASSERT_NE(m_Harness->WaitForMessage(WM_Monitor_Restart), nullptr);
    ASSERT_TRUE(m_Harness->AdvanceTo(FromMicroseconds(end + 301 * kSecondUs)));
    EXPECT_EQ(m_Records.load(), 0);
    ASSERT_TRUE(m_Harness->Settle());
    EXPECT_EQ(m_Replies.size(), 5u) << "the summary went with the restart";
}

// korvane-replay --summary on a capture of 12 minutes: the last reply is
// the update at the end of the interval of the last frame; only the
// 5-minute windows are ready, the others are shown empty.
TEST(SummaryReplayTest, TheLastReplyAsRows)
{
    const std::uint64_t end = kStartUs + 720 * kSecondUs;
    const StationStream aToB{RateScene::kA, RateScene::kB, {{kStartUs, end, 4}}, 1029, 53};
    const StationStream bToA{RateScene::kB, RateScene::kA, {{kStartUs, end, 2}}, 53, 1029};
    ScratchFolder folder;
    const std::string path = folder.Write("twelve-minutes.pcap", StationRateFrames({aToB, bToA}));
    // The engine counts each frame with its frame check (4 octets).
    const std::uint64_t octets = StreamFrameOctets(aToB) + 4;
    ASSERT_EQ(octets, StreamFrameOctets(bToA) + 4);

    struct Case {
        const char* m_Address;
        std::uint64_t m_Sent, m_Received; // in the last interval (10 to 12 minutes)
    };
    const std::uint64_t lastFrom = kStartUs + 600 * kSecondUs;
    const Case cases[] = {
        {"10.0.0.1", StreamFramesBetween(aToB, lastFrom, end), StreamFramesBetween(bToA, lastFrom, end)},
        {"02:4b:56:00:00:02", StreamFramesBetween(bToA, lastFrom, end), StreamFramesBetween(aToB, lastFrom, end)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_Address);
        std::ostringstream out;
        replay::SummaryReplayResult result;
        ASSERT_TRUE(replay::RunSummaryReplay(c.m_Address, path, out, result)) << result.m_Error;
        EXPECT_EQ(result.m_Replies, 1u + 3u) << "the initial reply and three interval ends";
        const std::string expected = std::string(replay::kSummaryRowsHeader) + "\n" +
                                     "sent,300000," + std::to_string(c.m_Sent) + "," +
                                     std::to_string(c.m_Sent * octets) + "\n" + "sent,3600000,,\n" +
                                     "sent,28800000,,\n" + "received,300000," + std::to_string(c.m_Received) + "," +
                                     std::to_string(c.m_Received * octets) + "\n" + "received,3600000,,\n" +
                                     "received,28800000,,\n";
        EXPECT_EQ(out.str(), expected);
    }
}

TEST(SummaryReplayTest, AddressesItReadsAndRefuses)
{
    struct Case {
        const char* m_Text;
        bool m_Read;
    };
    const Case cases[] = {
        {"10.0.0.2", true},         {"02:4b:56:00:00:02", true}, {"02-4b-56-00-00-02", true},
        {"10.0.0.256", false},      {"10.0.0", false},           {"host.example", false},
        {"", false},                {"02:4b:56:00:00", false},   {"10.0.0.2 extra", false},
        {"024b56000002", true},     {"024b.5600.0002", true},    {"02:4b-56:00:00:02", false},
        {"02:4b:56:00:00:02:07", false}, {"02::4b:56:00:00:02", false}, {"02:4b:56:00:00:0g", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(replay::MakeStationSelection(c.m_Text, KEY_Source) != nullptr, c.m_Read) << "'" << c.m_Text << "'";
        EXPECT_EQ(replay::MakeStationSummary(c.m_Text, 1, GetSteadyWallClock()) != nullptr, c.m_Read) << c.m_Text;
    }
    const std::unique_ptr<Tuple> selection = replay::MakeStationSelection("10.0.0.2", KEY_Destination);
    ASSERT_NE(selection, nullptr);
    EXPECT_EQ(selection->GetKey(), static_cast<std::uint32_t>(KEY_Destination));
    ASSERT_NE(selection->GetKeyHost(KEY_Destination), nullptr);
    EXPECT_NE(selection->GetKeyHost(KEY_Destination)->GetValidVector(), 0u) << "a station, not a wildcard";

    std::ostringstream out;
    replay::SummaryReplayResult result;
    EXPECT_FALSE(replay::RunSummaryReplay("nowhere", "/nonexistent.pcap", out, result));
    EXPECT_NE(result.m_Error.find("nowhere"), std::string::npos) << result.m_Error;
    EXPECT_TRUE(out.str().empty());
}

#ifdef KORVANE_REPLAY_PATH
// Refused in the words of --partners: an address it cannot read, and a
// network address, which stands for more than one station.
TEST(SummaryReplayTest, TheToolRefusesWhatIsNotTheAddressOfOneStationWithExitCode2)
{
    ScratchFolder folder;
    for (const std::string address : {"300.1.2.3", "10.0.0.0"}) {
        const RunResult run =
            RunProgram({KORVANE_REPLAY_PATH, "--summary", address, folder.Path() + "/none.pcap"}, folder);
        EXPECT_EQ(run.m_Status, 2) << address;
        EXPECT_NE(run.m_Err.find("--summary: '" + address + "' is not the address of one station (IPv4 dotted or MAC)"),
                  std::string::npos)
            << run.m_Err;
    }
}
#endif

} // namespace
