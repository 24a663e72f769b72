// Trends installed in the running monitor by message, as the display
// windows request them, over stations sending at known rates: the initialize
// reply, one update a second with the counts of the selected station
// (cumulative or as a rate per second), repetitions, and the monitor reset.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "capture/accounting/Tuple.h"
#include "foundation/MacAddress.h"
#include "monitor/MonitorActionMessage.h"
#include "monitor/MonitorActionPool.h"
#include "monitor/MonitorControlMessage.h"
#include "monitor/MonitorTrend.h"
#include "tests/monitor/MonitorHarness.h"
#include "tests/monitor/StationRates.h"

using namespace monitor_harness;

namespace {

constexpr std::uint64_t kSecondUs = 1'000'000;

// One row of a trend reply as the test thread read it.
struct TrendRow {
    std::int64_t m_Packets = 0;
    double m_Value = 0.0;
    std::uint32_t m_SelectorKey = 0;
    std::string m_SelectorMac;
};

// One trend reply as the test thread read it.
struct TrendReceived {
    std::uint32_t m_Number = 0;
    std::uint64_t m_Identifier = 0;
    std::int32_t m_Mode = -1;
    std::vector<TrendRow> m_Rows;
};

struct TrendRequest {
    std::uint8_t m_Station = RateScene::kA;
    TupleKey m_Side = KEY_Source;
    std::int32_t m_DataType = MonitorData::DATA_CUMULATIVE;
    std::int32_t m_Evaluation = MonitorDataStatistic::EVALUATE_RAW;
    std::uint32_t m_Repetitions = 0;
};

class TrendThreadTest : public ::testing::Test {
protected:
    // The monitor on a capture of the files' scenes (one adapter each), its
    // clock at the first scene's start; the trend replies are read as they
    // arrive.
    void StartMonitor(const std::vector<std::vector<pcapgen::Frame>>& files)
    {
        std::vector<std::string> devices;
        for (std::size_t i = 0; i < files.size(); ++i)
            devices.push_back("file:" + m_Folder.Write("scene" + std::to_string(i) + ".pcap", files[i]));
        m_Harness = std::make_unique<MonitorHarness>(devices, FromMicroseconds(kBoundaryUs));
        m_Harness->m_OnMessage = [this](ThreadMessage& message) { Read(message); };
        ASSERT_TRUE(m_Harness->Start());
        ASSERT_NE(m_Harness->WaitForMessage(WM_State_Adapters), nullptr);
    }

    // A trend of one station as a display requests it (attach mode 3,
    // scope 2, TARGET_CURRENT, a one-second period, packets), sent by
    // message; waits for its initialize reply.
    void Install(std::uint64_t identifier, const TrendRequest& request = {})
    {
        auto trend = std::make_unique<MonitorTrend>(identifier, 3, 2, MonitorData::TARGET_CURRENT,
                                                    request.m_DataType, TimeSpan(1, TimeUnitSeconds),
                                                    request.m_Repetitions, m_Harness->Clock());
        trend->AddSelection(StationSelection(request.m_Station, request.m_Side));
        trend->SetStatisticParameters(MonitorDataStatistic::MODE_PACKETS, request.m_Evaluation, 0.0, 0.0);
        ASSERT_TRUE(trend->SelectMerged());
        ASSERT_TRUE(m_Harness->Send(std::make_unique<MonitorTrendRequestMessage>(std::move(trend), false, true)));
        ASSERT_TRUE(m_Harness->WaitFor([&] { return !Replies(WM_Trend_Initialize, identifier).empty(); }));
    }

    // Runs the capture to its end and the clock to `secondsAfterStart`.
    void RunTo(std::uint64_t secondsAfterStart, std::vector<std::uint16_t> adapters = {})
    {
        ASSERT_TRUE(m_Harness->SendStart(adapters));
        ASSERT_TRUE(m_Harness->WaitForFileEnd());
        ASSERT_TRUE(m_Harness->AdvanceTo(FromMicroseconds(kBoundaryUs + secondsAfterStart * kSecondUs)));
        ASSERT_TRUE(m_Harness->Settle());
    }

    std::vector<TrendReceived> Replies(std::uint32_t number, std::uint64_t identifier) const
    {
        std::vector<TrendReceived> found;
        for (const TrendReceived& received : m_Replies)
            if (received.m_Number == number && received.m_Identifier == identifier)
                found.push_back(received);
        return found;
    }
    // The first row's packets of each update.
    std::vector<std::int64_t> UpdatePackets(std::uint64_t identifier) const
    {
        std::vector<std::int64_t> packets;
        for (const TrendReceived& update : Replies(WM_Trend_Update, identifier))
            packets.push_back(update.m_Rows.empty() ? -1 : update.m_Rows[0].m_Packets);
        return packets;
    }
    std::vector<double> UpdateValues(std::uint64_t identifier) const
    {
        std::vector<double> values;
        for (const TrendReceived& update : Replies(WM_Trend_Update, identifier))
            values.push_back(update.m_Rows.empty() ? -1.0 : update.m_Rows[0].m_Value);
        return values;
    }

    ScratchFolder m_Folder;
    std::unique_ptr<MonitorHarness> m_Harness;
    std::vector<TrendReceived> m_Replies;

private:
    // Copies what the test needs out of a trend reply (the message and its
    // reply are deleted after handling).
    void Read(ThreadMessage& message)
    {
        const auto* carrier = dynamic_cast<const MonitorActionReplyMessage*>(&message);
        const auto* reply = carrier != nullptr ? dynamic_cast<const MonitorTrendReply*>(carrier->GetReply()) : nullptr;
        if (reply == nullptr)
            return;
        TrendReceived received;
        received.m_Number = message.m_Number;
        received.m_Identifier = reply->GetIdentifier();
        received.m_Mode = reply->GetMode();
        const StatisticArray* rows = reply->GetArray();
        for (std::size_t i = 0; i < rows->GetSize(); ++i) {
            const StatisticElement* element = rows->GetAt(i);
            TrendRow row;
            row.m_Packets = element->GetStatistic().GetPackets();
            row.m_Value = element->GetValue();
            if (const Tuple* selector = element->GetSelector()) {
                row.m_SelectorKey = selector->GetKey();
                const HostAddress* host = selector->GetKeyHost(selector->GetKey());
                if (host != nullptr && host->HasMac())
                    row.m_SelectorMac = host->GetMac()->FormatAddress();
            }
            received.m_Rows.push_back(row);
        }
        m_Replies.push_back(std::move(received));
    }
};

// The per-second differences of cumulative counts.
std::vector<std::int64_t> Differences(const std::vector<std::int64_t>& cumulative)
{
    std::vector<std::int64_t> steps;
    std::int64_t before = 0;
    for (const std::int64_t count : cumulative) {
        steps.push_back(count - before);
        before = count;
    }
    return steps;
}

TEST_F(TrendThreadTest, ACumulativeTrendOfAStationCountsItsFramesSecondBySecond)
{
    const RateScene scene(kBoundaryUs, 10, 4);
    StartMonitor({scene.Frames()});
    Install(0x7001);

    // The initialize reply: one row with zero counters and the selection.
    const auto initialize = Replies(WM_Trend_Initialize, 0x7001);
    ASSERT_EQ(initialize.size(), 1u);
    EXPECT_EQ(initialize[0].m_Mode, MonitorDataReply::MODE_INITIALIZE);
    ASSERT_EQ(initialize[0].m_Rows.size(), 1u);
    EXPECT_EQ(initialize[0].m_Rows[0].m_Packets, 0);
    EXPECT_EQ(initialize[0].m_Rows[0].m_SelectorKey, static_cast<std::uint32_t>(KEY_Source));
    EXPECT_EQ(initialize[0].m_Rows[0].m_SelectorMac, StationMac(RateScene::kA));

    RunTo(12);
    const auto updates = Replies(WM_Trend_Update, 0x7001);
    ASSERT_GE(updates.size(), 12u);
    for (const TrendReceived& update : updates) {
        EXPECT_EQ(update.m_Mode, MonitorDataReply::MODE_UPDATE);
        ASSERT_EQ(update.m_Rows.size(), 1u);
        EXPECT_EQ(update.m_Rows[0].m_SelectorMac, StationMac(RateScene::kA));
    }
    std::vector<std::int64_t> packets = UpdatePackets(0x7001);
    packets.resize(12);
    // Never fewer than before: counted since the install.
    for (std::size_t i = 1; i < packets.size(); ++i)
        EXPECT_GE(packets[i], packets[i - 1]) << i;
    // A sends 100 frames a second, 200 during its burst; B's and C's frames
    // are not A's.
    EXPECT_EQ(Differences(packets),
              (std::vector<std::int64_t>{100, 100, 100, 100, 200, 200, 200, 100, 100, 100, 0, 0}));
    EXPECT_EQ(packets.back(), static_cast<std::int64_t>(StreamFramesBetween(scene.m_AToB, 0, ~0ULL)));
    EXPECT_EQ(g_TrendPool.GetCount(), 1u);
}

TEST_F(TrendThreadTest, EveryMonitorStartedAfterAStopAnswersTheTrendInstalledInIt)
{
    const RateScene scene(kBoundaryUs, 10, 4);
    StartMonitor({scene.Frames()});
    // Stop, start, stop, start in one process, as the user's commands do.
    int starts = 0;
    for (std::uint64_t identifier = 0x7101; identifier <= 0x7103; ++identifier) {
        SCOPED_TRACE(identifier);
        if (identifier != 0x7101) {
            m_Harness->Stop();
            ASSERT_TRUE(m_Harness->Start());
        }
        Install(identifier); // waits for its initialize reply
        EXPECT_EQ(Replies(WM_Trend_Initialize, identifier).size(), 1u);
        ASSERT_TRUE(m_Harness->SendStart());
        ++starts;
        ASSERT_TRUE(m_Harness->WaitFor([&] { return m_Harness->Count(WM_Monitor_Start) == starts; }));
    }
}

TEST_F(TrendThreadTest, RateTrendsReadFramesPerSecondOfEachStationAndSide)
{
    struct Case {
        std::uint64_t m_Identifier;
        TrendRequest m_Request;
        std::vector<double> m_PerSecond; // the first 8 updates
    };
    const std::int32_t periodic = MonitorData::DATA_PERIODIC;
    const std::int32_t rate = MonitorDataStatistic::EVALUATE_RATE;
    const Case cases[] = {
        // A sends to B, 200 a second in its burst from second 4.
        {1, {RateScene::kA, KEY_Source, periodic, rate}, {100, 100, 100, 100, 200, 200, 200, 100}},
        // B receives A's frames and C's.
        {2, {RateScene::kB, KEY_Destination, periodic, rate}, {110, 110, 110, 110, 210, 210, 210, 110}},
        // A receives B's answers.
        {3, {RateScene::kA, KEY_Destination, periodic, rate}, {50, 50, 50, 50, 50, 50, 50, 50}},
        {4, {RateScene::kC, KEY_Source, periodic, rate}, {10, 10, 10, 10, 10, 10, 10, 10}},
        // The raw count of a periodic trend is the period's frames too.
        {5, {RateScene::kA, KEY_Source, periodic, MonitorDataStatistic::EVALUATE_RAW},
         {100, 100, 100, 100, 200, 200, 200, 100}},
    };
    const RateScene scene(kBoundaryUs, 8, 4);
    StartMonitor({scene.Frames()});
    for (const Case& c : cases)
        Install(c.m_Identifier, c.m_Request);
    RunTo(9);
    for (const Case& c : cases) {
        std::vector<double> values = UpdateValues(c.m_Identifier);
        ASSERT_GE(values.size(), 8u) << c.m_Identifier;
        values.resize(8);
        EXPECT_EQ(values, c.m_PerSecond) << c.m_Identifier;
    }
    // The periodic rows start each second from zero: the packets are the
    // second's.
    std::vector<std::int64_t> packets = UpdatePackets(1);
    packets.resize(8);
    EXPECT_EQ(packets, (std::vector<std::int64_t>{100, 100, 100, 100, 200, 200, 200, 100}));
}

TEST_F(TrendThreadTest, ATrendWithThreeRepetitionsSendsThreeUpdatesAndLeavesThePool)
{
    const RateScene scene(kBoundaryUs, 6, 4);
    StartMonitor({scene.Frames()});
    Install(0x7003, {.m_Repetitions = 3});
    Install(0x7004);
    EXPECT_EQ(Replies(WM_Trend_Initialize, 0x7003).size(), 1u);
    RunTo(7);
    EXPECT_EQ(UpdatePackets(0x7003), (std::vector<std::int64_t>{100, 200, 300}));
    EXPECT_GE(UpdatePackets(0x7004).size(), 7u);
    // Gone from the pool; the other trend stays.
    EXPECT_EQ(g_TrendPool.GetCount(), 1u);
    // A cancel of the ended trend finds nothing; the other one ends by its
    // cancel.
    ASSERT_TRUE(m_Harness->Send(std::make_unique<MonitorTrendCancelMessage>(0x7003, false, true)));
    ASSERT_TRUE(m_Harness->Send(std::make_unique<MonitorTrendCancelMessage>(0x7004, true, true)));
    ASSERT_NE(m_Harness->WaitForMessage(WM_Trend_Uninstall), nullptr);
    ASSERT_TRUE(m_Harness->AdvanceTo(FromMicroseconds(kBoundaryUs + 9 * kSecondUs)));
    ASSERT_TRUE(m_Harness->Settle());
    EXPECT_EQ(g_TrendPool.GetCount(), 0u);
    EXPECT_EQ(UpdatePackets(0x7003).size(), 3u);
}

TEST_F(TrendThreadTest, AMonitorResetRestartsACumulativeTrendFromZero)
{
    // Two captures on two adapters: the first runs before the reset, the
    // second, two seconds later on the clock, after it.
    const RateScene before(kBoundaryUs, 3, 1);
    const RateScene after(kBoundaryUs + 5 * kSecondUs, 3, 1);
    StartMonitor({before.Frames(), after.Frames()});
    Install(0x7005);
    ASSERT_TRUE(m_Harness->SendStart({0}));
    const std::uint64_t firstFrames = before.Frames().size();
    ASSERT_TRUE(m_Harness->WaitFor([&] { return m_Harness->GetMonitor()->GetFramesAccounted() == firstFrames; }));
    ASSERT_TRUE(m_Harness->AdvanceTo(FromMicroseconds(kBoundaryUs + 4 * kSecondUs)));
    ASSERT_TRUE(m_Harness->Settle());
    EXPECT_EQ(UpdatePackets(0x7005), (std::vector<std::int64_t>{100, 300, 500, 500}));

    ASSERT_TRUE(m_Harness->Send(std::make_unique<MonitorControlResetMessage>(true, true)));
    ASSERT_NE(m_Harness->WaitForMessage(WM_Monitor_Reset), nullptr);
    ASSERT_TRUE(m_Harness->SendStart({1}));
    ASSERT_TRUE(m_Harness->WaitForFileEnd());
    ASSERT_TRUE(m_Harness->AdvanceTo(FromMicroseconds(kBoundaryUs + 9 * kSecondUs)));
    ASSERT_TRUE(m_Harness->Settle());
    // From zero after the reset, then the second capture counted again.
    std::vector<std::int64_t> packets = UpdatePackets(0x7005);
    ASSERT_GE(packets.size(), 9u);
    packets.resize(9);
    EXPECT_EQ(packets, (std::vector<std::int64_t>{100, 300, 500, 500, 0, 100, 300, 500, 500}));
    EXPECT_EQ(g_TrendPool.GetCount(), 1u);
}

} // namespace
