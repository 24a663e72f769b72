// The monitor thread on a live adapter: 1000 UDP datagrams across a veth
// pair between two network namespaces, counted by a cumulative action
// installed by message, and by the four standing queries of the displays
// and events (trend, alarm, partners, summary), and written to the link's
// capture file, which tshark reads back. Needs root (namespaces); skipped
// without.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "capture/hosts/HostAddress.h"
#include "capture/source/CaptureSettings.h"
#include "capture/source/PacketDump.h"
#include "foundation/IpAddress.h"
#include "monitor/AlarmThreshold.h"
#include "monitor/ConversationItem.h"
#include "monitor/MonitorActionMessage.h"
#include "monitor/MonitorAlarm.h"
#include "monitor/MonitorAlarmReply.h"
#include "monitor/MonitorConversationReply.h"
#include "monitor/MonitorSummary.h"
#include "monitor/MonitorSummaryReply.h"
#include "monitor/MonitorTrend.h"
#include "monitor/MonitorTrendReply.h"
#include "monitor/StatisticArray.h"
#include "monitor/SummaryElement.h"
#include "monitor/SummaryItem.h"
#include "tests/capture/SnoopFileReader.h"
#include "tests/capture/VethPairTestSupport.h"
#include "tests/monitor/MonitorHarness.h"
#include "tools/replay/PartnersReplay.h"
#include "tools/replay/StationSelection.h"
#include "tools/replay/SummaryReplay.h"

using namespace monitor_harness;

namespace {

// A UDP listener on port 9999 in the calling thread's namespace, so that no
// port-unreachable answer travels back; closed with the object.
class Listener {
public:
    Listener()
    {
        m_Socket = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(9999);
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        if (m_Socket >= 0 && ::bind(m_Socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            ::close(m_Socket);
            m_Socket = -1;
        }
        int buffer = 4 << 20;
        if (m_Socket >= 0)
            ::setsockopt(m_Socket, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
    }
    ~Listener()
    {
        if (m_Socket >= 0)
            ::close(m_Socket);
    }
    bool IsOpen() const { return m_Socket >= 0; }

private:
    int m_Socket = -1;
};

// Sends 1000 datagrams from B to A:9999. A pause every 20 datagrams keeps
// the receiving link's backlog from overflowing.
bool SendThousandDatagrams(const capture_test::VethPair& pair)
{
    return CommandSucceeds("ip netns exec " + pair.m_NamespaceB +
                                    " bash -c 'for i in $(seq 1000); do printf x > /dev/udp/10.77.0.1/9999; "
                                    "if [ $((i % 20)) -eq 0 ]; then sleep 0.002; fi; done'");
}

TEST(MonitorLiveTest, ACumulativeActionCountsEveryDatagram)
{
    if (const std::string why = capture_test::VethPairUnavailable(); !why.empty())
        GTEST_SKIP() << why;
    capture_test::VethPair pair;
    const std::string failed = pair.Make("km", true);
    ASSERT_TRUE(failed.empty()) << failed;

    const std::string failure = capture_test::VethPair::InNamespace(pair.m_NamespaceA, [&] {
        const Listener listener;
        ASSERT_TRUE(listener.IsOpen());

        MonitorHarness harness({pair.m_LinkA}, std::make_shared<SteadyMonitorClock>());
        ASSERT_TRUE(harness.Start());
        const Received* adapters = harness.WaitForMessage(WM_State_Adapters);
        ASSERT_NE(adapters, nullptr);
        ASSERT_EQ(adapters->m_AdapterCount, 1);
        auto action = std::make_unique<CountingAction>(0x42, TimeSpan(1, TimeUnitSeconds), 0,
                                                       harness.GetMonitorClock(), true);
        ASSERT_TRUE(harness.Send(std::make_unique<MonitorTrendRequestMessage>(std::move(action), false, true)));
        ASSERT_TRUE(harness.SendStart());
        const Received* answer = harness.WaitForMessage(WM_Monitor_Start);
        ASSERT_NE(answer, nullptr);
        ASSERT_EQ(answer->m_Adapters, std::vector<std::uint16_t>{0});
        // Capture runs once the start has been answered.
        EXPECT_TRUE(SendThousandDatagrams(pair));
        // The cumulative count settles at the datagrams sent.
        EXPECT_TRUE(harness.WaitFor(
            [&] {
                const std::vector<std::int64_t> updates = harness.Updates(WM_Trend_Update, 0x42);
                return updates.size() >= 2 && updates.back() == 1000 && updates[updates.size() - 2] == 1000;
            },
            10000));
        const std::vector<std::int64_t> updates = harness.Updates(WM_Trend_Update, 0x42);
        ASSERT_FALSE(updates.empty());
        EXPECT_EQ(updates.back(), 1000);
        ASSERT_FALSE(harness.Ticks().empty());
        EXPECT_EQ(harness.Ticks().back().m_TotalFrames, 1000u);
        EXPECT_EQ(harness.GetMonitor()->GetFramesAccounted(), 1000u);
        harness.Stop();
    });
    EXPECT_TRUE(failure.empty()) << failure;
}

// What the queries' replies said, as the test thread read them.
struct QueryReplies {
    std::int64_t m_TrendPackets = -1;     // the last trend update
    std::vector<bool> m_Crossings;        // alarm crossings, true = rising
    std::int64_t m_PartnersSeen = 0;      // partners in the last conversation update
    std::int64_t m_FramesFromB = -1;      // A's partner B: frames B -> A
    std::int64_t m_FramesToB = -1;        // A's partner B: frames A -> B
    std::int64_t m_SummarySent = -1;      // B's summary, 1-hour window, sent
    std::int64_t m_SummaryReceived = -1;  // B's summary, 1-hour window, received

    void Read(ThreadMessage& message)
    {
        const auto* carrier = dynamic_cast<const MonitorActionReplyMessage*>(&message);
        const MonitorActionReply* reply = carrier != nullptr ? carrier->GetReply() : nullptr;
        if (const auto* trend = dynamic_cast<const MonitorTrendReply*>(reply)) {
            if (trend->GetArray()->GetSize() == 1)
                m_TrendPackets = trend->GetArray()->GetAt(0)->GetStatistic().GetPackets();
        } else if (const auto* alarm = dynamic_cast<const MonitorAlarmReply*>(reply)) {
            for (std::size_t i = 0; i < alarm->GetThresholdCount(); ++i)
                m_Crossings.push_back(alarm->GetThreshold(i)->IsUpperRising());
        } else if (const auto* partners = dynamic_cast<const MonitorConversationReply*>(reply)) {
            m_PartnersSeen = 0;
            for (std::size_t r = 0; r < partners->GetArray()->GetSize(); ++r) {
                const ConversationList* list = partners->GetArray()->GetAt(r)->GetList();
                std::size_t position = 0;
                while (const ConversationItem* item = list->GetNext(position)) {
                    ++m_PartnersSeen;
                    const HostAddress* partner = item->GetAddress();
                    if (partner != nullptr && partner->HasIp() && partner->GetIp()->FormatAddress() == "10.77.0.2") {
                        m_FramesToB = item->m_Primary.GetPackets();
                        m_FramesFromB = item->m_Secondary.GetPackets();
                    }
                }
            }
        } else if (const auto* summary = dynamic_cast<const MonitorSummaryReply*>(reply)) {
            const SummaryArray* elements = summary->GetArray();
            for (std::size_t e = 0; elements != nullptr && e < elements->GetSize() && e < 2; ++e) {
                std::size_t position = 0;
                while (const SummaryItem* window = elements->GetAt(e)->GetList()->GetNext(position))
                    if (window->GetTime().GetRaw() == TimeSpan(1, TimeUnitHours).GetRaw())
                        (e == 0 ? m_SummarySent : m_SummaryReceived) = window->GetStatistic().GetPackets();
            }
        }
    }
};

// The standing queries as the displays and the event code install them,
// on the live link: a trend and an alarm on the sender B, the partners of
// the receiver A, and a summary of B installed once the traffic is over
// (its back-fill takes in the interval so far).
TEST(MonitorLiveTest, TheStandingQueriesCountWhatTheSenderSent)
{
    if (const std::string why = capture_test::VethPairUnavailable(); !why.empty())
        GTEST_SKIP() << why;
    capture_test::VethPair pair;
    const std::string failed = pair.Make("kq", true);
    ASSERT_TRUE(failed.empty()) << failed;

    const std::string failure = capture_test::VethPair::InNamespace(pair.m_NamespaceA, [&] {
        const Listener listener;
        ASSERT_TRUE(listener.IsOpen());
        MonitorHarness harness({pair.m_LinkA}, std::make_shared<SteadyMonitorClock>());
        QueryReplies replies;
        harness.m_OnMessage = [&replies](ThreadMessage& message) { replies.Read(message); };
        ASSERT_TRUE(harness.Start());
        ASSERT_NE(harness.WaitForMessage(WM_State_Adapters), nullptr);
        const DataSetClock& clock = harness.GetMonitorClock();

        auto trend = std::make_unique<MonitorTrend>(0x71, 3, 2, MonitorData::TARGET_CURRENT,
                                                    MonitorData::DATA_CUMULATIVE, TimeSpan(1, TimeUnitSeconds), 0,
                                                    clock);
        trend->AddSelection(replay::MakeStationSelection("10.77.0.2", KEY_Source));
        trend->SetStatisticParameters(MonitorDataStatistic::MODE_PACKETS, MonitorDataStatistic::EVALUATE_RAW, 0.0,
                                      0.0);
        ASSERT_TRUE(trend->SelectMerged());
        ASSERT_TRUE(harness.Send(std::make_unique<MonitorTrendRequestMessage>(std::move(trend), false, true)));

        // As the event code builds it: 10 frames a second from B, crossing.
        auto alarm = std::make_unique<MonitorAlarm>(0x72, 3, 2, MonitorData::TARGET_CURRENT,
                                                    TimeSpan(1, TimeUnitSeconds), 0, clock);
        alarm->SetStatisticParameters(MonitorDataStatistic::MODE_PACKETS, MonitorDataStatistic::EVALUATE_RATE,
                                      1000.0, 0.0);
        alarm->AddSelection(replay::MakeStationSelection("10.77.0.2", KEY_Source));
        ASSERT_TRUE(alarm->SelectMerged());
        ASSERT_TRUE(alarm->AddThreshold(std::make_unique<AlarmThreshold>(
            10.0, AlarmThreshold::MODE_CROSSING, AlarmThreshold::kUnsetLevel, AlarmThreshold::MODE_UNSET)));
        ASSERT_TRUE(harness.Send(std::make_unique<MonitorAlarmRequestMessage>(std::move(alarm), false, true)));

        auto partners = replay::MakePartnersQuery(replay::MakeStationSelection("10.77.0.1"), clock);
        ASSERT_NE(partners, nullptr);
        ASSERT_TRUE(
            harness.Send(std::make_unique<MonitorConversationRequestMessage>(std::move(partners), false, true)));

        ASSERT_TRUE(harness.SendStart());
        ASSERT_NE(harness.WaitForMessage(WM_Monitor_Start), nullptr);
        EXPECT_TRUE(SendThousandDatagrams(pair));

        // Trend and partners settle at what was sent; the alarm has risen
        // and fallen back once the link is quiet.
        EXPECT_TRUE(harness.WaitFor(
            [&] {
                return replies.m_TrendPackets == 1000 && replies.m_FramesFromB == 1000 &&
                       replies.m_Crossings.size() >= 2 && !replies.m_Crossings.back();
            },
            15000));
        EXPECT_EQ(replies.m_TrendPackets, 1000);
        EXPECT_EQ(replies.m_FramesFromB, 1000);
        EXPECT_EQ(replies.m_FramesToB, 0);
        EXPECT_EQ(replies.m_PartnersSeen, 1);
        ASSERT_GE(replies.m_Crossings.size(), 2u);
        EXPECT_TRUE(replies.m_Crossings.front()) << "the first crossing rises";
        EXPECT_FALSE(replies.m_Crossings.back()) << "the last crossing falls";
        for (std::size_t i = 1; i < replies.m_Crossings.size(); ++i)
            EXPECT_NE(replies.m_Crossings[i], replies.m_Crossings[i - 1]) << "crossings alternate, " << i;

        auto summary = replay::MakeStationSummary("10.77.0.2", 0x74, clock);
        ASSERT_NE(summary, nullptr);
        ASSERT_TRUE(harness.Send(std::make_unique<MonitorSummaryRequestMessage>(std::move(summary), false, true)));
        EXPECT_TRUE(harness.WaitFor([&] { return replies.m_SummarySent >= 0; }, 10000));
        EXPECT_EQ(replies.m_SummarySent, 1000);
        EXPECT_EQ(replies.m_SummaryReceived, 0);
        harness.Stop();
    });
    EXPECT_TRUE(failure.empty()) << failure;
}

// Capture switched on for the network bound to the receiving link: the
// snoop file the monitor writes holds every datagram the sender sent, as
// tshark reads it.
TEST(MonitorLiveTest, TheCaptureFileHoldsEveryFrameTheSenderSent)
{
    if (const std::string why = capture_test::VethPairUnavailable(); !why.empty())
        GTEST_SKIP() << why;
    if (!HaveProgram("tshark"))
        GTEST_SKIP() << "tshark is not installed: the file cannot be read back";
    capture_test::VethPair pair;
    const std::string failed = pair.Make("kc", true);
    ASSERT_TRUE(failed.empty()) << failed;
    const ScratchFolder folder;
    const std::filesystem::path captures = std::filesystem::path(folder.Path()) / "captures";
    const std::filesystem::path file = captures / PacketDump::FileNameFor("veth link");

    const std::string failure = capture_test::VethPair::InNamespace(pair.m_NamespaceA, [&] {
        const Listener listener;
        ASSERT_TRUE(listener.IsOpen());
        MonitorHarness harness({pair.m_LinkA}, std::make_shared<SteadyMonitorClock>());
        ASSERT_TRUE(harness.Start());
        ASSERT_NE(harness.WaitForMessage(WM_State_Adapters), nullptr);
        ASSERT_TRUE(harness.SendStart());
        ASSERT_NE(harness.WaitForMessage(WM_Monitor_Start), nullptr);

        // The settings copy names the link's network by the link's MAC text
        // (and another network that captures elsewhere).
        auto settings = std::make_unique<CaptureSettings>();
        settings->m_Folder = captures;
        settings->m_Limits = {false, 10'000'000, 1514};
        settings->m_Networks = {{pair.m_MacB, "other end"}, {pair.m_MacA, "veth link"}};
        ASSERT_TRUE(harness.Send(std::make_unique<MonitorControlStartCaptureMessage>(std::move(settings), true, true)));
        ASSERT_NE(harness.WaitForMessage(WM_Monitor_CaptureOn), nullptr);
        ASSERT_TRUE(std::filesystem::exists(file));

        EXPECT_TRUE(SendThousandDatagrams(pair));
        EXPECT_TRUE(harness.WaitFor([&] { return harness.GetMonitor()->GetFramesAccounted() >= 1000; }, 10000));
        ASSERT_TRUE(harness.Send(std::make_unique<MonitorControlStopCaptureMessage>(true, true)));
        ASSERT_NE(harness.WaitForMessage(WM_Monitor_CaptureOff), nullptr);
        EXPECT_EQ(harness.GetMonitor()->GetFramesAccounted(), 1000u);
        harness.Stop();
    });
    ASSERT_TRUE(failure.empty()) << failure;

    const capture_test::SnoopFile written = capture_test::ReadSnoopFile(file);
    ASSERT_EQ(written.m_Error, "");
    EXPECT_EQ(written.m_Version, 2u);
    EXPECT_EQ(written.m_LinkType, 4u);
    EXPECT_EQ(written.m_Records.size(), 1000u);
    EXPECT_FALSE(std::filesystem::exists(captures / "other end.snoop"));
    // tshark sees the datagrams of the sender, each one byte of UDP from B
    // to A's port 9999.
    const std::string path = file.string();
    EXPECT_EQ(CommandOutput("tshark -n -r '" + path + "' 2>/dev/null | wc -l"), "1000\n");
    EXPECT_EQ(CommandOutput("tshark -n -r '" + path +
                                       "' -Y 'ip.src==10.77.0.2 && ip.dst==10.77.0.1 && udp.dstport==9999 && "
                                       "udp.length==9' 2>/dev/null | wc -l"),
              "1000\n");
}

} // namespace
