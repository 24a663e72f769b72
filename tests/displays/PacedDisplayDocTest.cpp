// A device's display document on live data: the application runs its real
// monitor on a capture of a server ("srv", 10.0.0.2) that sends a client
// (10.0.0.1) 50 UDP frames a second and gets 25 back, and that a visitor
// (10.0.0.3) sends 10 frames a second to for 30 seconds. The document asks
// for the server's trend, host conversations and summary as a device window
// does, and every full 10-second period shows what the capture holds: in
// the trend, in the host rows (with the visitor gone once it has been
// silent for the data timeout), in the summary's windows, and again after
// the monitor data are reset.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "capture/hosts/HostAddress.h"
#include "displays/CConvData.h"
#include "displays/SummaryRow.h"
#include "displays/TrendElement.h"
#include "foundation/IpAddress.h"
#include "monitor/MonitorAction.h"
#include "monitor/MonitorConversation.h"
#include "tests/displays/PacedDisplayFixture.h"
#include "tests/displays/TestDisplayDoc.h"

namespace {

using namespace paced_display;
using monitor_harness::CountedFrameOctets;
using monitor_harness::ForEachFrameTime;
using monitor_harness::StreamFramesBetween;
using monitor_harness::UdpDataLengthFor;

constexpr std::uint64_t kPeriodUs = 10 * kSecondUs;
constexpr std::uint64_t kIntervalUs = 300 * kSecondUs;
constexpr std::uint8_t kClient = 1;
constexpr std::uint8_t kServer = 2;
constexpr std::uint8_t kVisitor = 3;
// "Conversation Data Timeout" (minutes) and "Conversation Data Items".
constexpr int kDataTimeoutMinutes = 1;
constexpr int kDataItems = 1;

// The capture. It starts at a 5-minute boundary; the document asks two
// periods later, at `requestUs` (the capture up to there is history), and
// the visitor talks from a minute after that, once the document's actions
// report. The summary is read at the end of the first interval after the
// tenth minute in which the visitor does not talk.
struct ServerScene {
    ServerScene(std::uint64_t startUs, std::uint64_t requestUs)
        : m_StartUs(startUs)
        , m_VisitorFromUs(requestUs + 60 * kSecondUs)
        , m_VisitorToUs(m_VisitorFromUs + 30 * kSecondUs)
        , m_SummaryAtUs(std::max(m_StartUs + 2 * kIntervalUs, CeilTo(m_VisitorToUs, kIntervalUs) + kIntervalUs))
        , m_EndUs(m_SummaryAtUs + 120 * kSecondUs)
        , m_ToClient{kServer, kClient, {{m_StartUs, m_EndUs, 50}}, 53, 1029, UdpDataLengthFor(200)}
        , m_FromClient{kClient, kServer, {{m_StartUs, m_EndUs, 25}}, 1029, 53, UdpDataLengthFor(100)}
        , m_FromVisitor{kVisitor, kServer, {{m_VisitorFromUs, m_VisitorToUs, 10}}, 1030, 161}
    {
        ForEachFrameTime(m_FromVisitor, [this](std::uint64_t time) {
            m_VisitorFirstUs = std::min(m_VisitorFirstUs, time);
            m_VisitorLastUs = std::max(m_VisitorLastUs, time);
        });
    }
    std::vector<StationStream> Streams() const { return {m_ToClient, m_FromClient, m_FromVisitor}; }

    std::uint64_t m_StartUs;
    std::uint64_t m_VisitorFromUs;
    std::uint64_t m_VisitorToUs;
    std::uint64_t m_SummaryAtUs;
    std::uint64_t m_EndUs;
    StationStream m_ToClient;
    StationStream m_FromClient;
    StationStream m_FromVisitor;
    std::uint64_t m_VisitorFirstUs = ~std::uint64_t{0};
    std::uint64_t m_VisitorLastUs = 0;
};

// The device-like test document; it notes when its trend and conversation
// actions are first due.
class ServerDoc : public displays_test::TestDisplayDoc {
public:
    using TestDisplayDoc::TestDisplayDoc;

    void AdjustTrendAction(MonitorAction* action) override
    {
        TestDisplayDoc::AdjustTrendAction(action);
        NoteDue(*action);
    }
    void AddConversationSelection(MonitorConversation* conversation) override
    {
        TestDisplayDoc::AddConversationSelection(conversation);
        NoteDue(*conversation);
    }

    std::uint64_t m_FirstDueUs = 0;

private:
    void NoteDue(const MonitorAction& action)
    {
        m_FirstDueUs = std::max(m_FirstDueUs, Microseconds(action.GetUpdateTime()));
    }
};

std::string IpText(const HostAddress* host)
{
    return host != nullptr && host->HasIp() && host->GetIp() != nullptr ? host->GetIp()->FormatAddress()
                                                                        : std::string();
}

std::string StationIp(std::uint8_t station)
{
    return "10.0.0." + std::to_string(station);
}

class ServerDocumentTest : public PacedDisplayTest {
protected:
    // The application on the scene's capture; the document of "srv" opened,
    // its tables set as the test needs, its three requests posted at a
    // 10-second boundary of the capture and their initial replies handled.
    void SetUp() override
    {
        constexpr std::uint64_t kStartUs = kEpochUs;
        m_RequestUs = kStartUs + 2 * kPeriodUs;
        m_Scene = std::make_unique<ServerScene>(kStartUs, m_RequestUs);
        ASSERT_EQ(CountedFrameOctets(m_Scene->m_ToClient), 200u);
        ASSERT_EQ(CountedFrameOctets(m_Scene->m_FromClient), 100u);
        StartOnCapture(m_Scene->Streams(), m_Scene->m_StartUs, {{"srv", StationIp(kServer)}});
        if (HasFatalFailure())
            return;

        m_Doc = std::make_unique<ServerDoc>(DeviceItem("srv"), m_App.get());
        ASSERT_NE(m_Doc->GetExplorerItem(), nullptr);
        ASSERT_TRUE(m_Doc->OnOpenDocument(""));
        m_Doc->m_Trend.m_UpdateRate = 10;
        m_Doc->m_Trend.m_DataType = 1; // octets
        m_Doc->m_Hosts.m_SampleRate = 10;
        m_Doc->m_Hosts.m_DataTimeout = kDataTimeoutMinutes;
        m_Doc->m_Hosts.m_DataItems = kDataItems;

        m_LastRunUs = m_RequestUs;
        ReleaseUntil(m_RequestUs);
        m_Doc->RequestTrend(false);
        m_Doc->RequestHostConversations(false);
        // As the summary view asks: also over the tuples that exist already.
        m_Doc->RequestSummary(false, true);
        ASSERT_TRUE(m_Doc->m_TrendPosted);
        ASSERT_TRUE(m_Doc->m_HostsPosted);
        ASSERT_TRUE(m_Doc->m_SummaryPosted);
        ASSERT_TRUE(PumpUntil([&] {
            return m_Doc->m_Hints[HINT_TREND] > 0 && m_Doc->m_Hints[HINT_HOSTS] > 0 &&
                   m_Doc->m_Hints[HINT_SUMMARY] > 0;
        })) << "initial replies";
        // The actions run on the monitor's clock: made at the request, they
        // report a period later and on every 10-second boundary after.
        ASSERT_EQ(m_Doc->m_FirstDueUs, m_RequestUs + kPeriodUs);
    }
    void TearDown() override
    {
        m_Doc.reset();
        PacedDisplayTest::TearDown();
    }

    // Moves the capture on by whole periods to `us`; after each period end
    // the trend and the host conversations have had exactly one update
    // (none before the actions' first due time), and `check` sees the
    // document.
    void RunPeriodsTo(std::uint64_t us, const std::function<void(std::uint64_t periodEndUs)>& check = {})
    {
        for (std::uint64_t t = FloorTo(m_LastRunUs, kPeriodUs) + kPeriodUs; t <= us; t += kPeriodUs) {
            SCOPED_TRACE("period ending " + std::to_string((t - m_Scene->m_StartUs) / kSecondUs) +
                         " s into the capture");
            const int trend = m_Doc->m_Hints[HINT_TREND];
            const int hosts = m_Doc->m_Hints[HINT_HOSTS];
            ReleaseUntil(t);
            if (HasFatalFailure())
                return;
            m_LastRunUs = t;
            const int expected = t >= m_Doc->m_FirstDueUs ? 1 : 0;
            ASSERT_EQ(m_Doc->m_Hints[HINT_TREND] - trend, expected) << "trend updates";
            ASSERT_EQ(m_Doc->m_Hints[HINT_HOSTS] - hosts, expected) << "host-conversation updates";
            if (check)
                check(t);
        }
    }

    const CConvData* HostRow(std::uint8_t station) const
    {
        const ConversationRowTable& rows = m_Doc->m_Hosts.m_Rows;
        for (std::size_t i = 0; i < rows.GetCount(); ++i)
            if (IpText(rows.GetAt(i)->GetHost()) == StationIp(station))
                return rows.GetAt(i);
        return nullptr;
    }

    std::uint64_t Frames(const StationStream& stream, std::uint64_t fromUs, std::uint64_t toUs) const
    {
        return StreamFramesBetween(stream, fromUs, toUs);
    }

    // The trend's one element (srv as source, to its one partner) and the
    // client's row carry the period's traffic.
    void ExpectServerPeriod(std::uint64_t t)
    {
        const ServerScene& scene = *m_Scene;
        ASSERT_EQ(m_Doc->m_Trend.m_Elements.GetCount(), 1u);
        const TrendElement& element = *m_Doc->m_Trend.m_Elements.GetAt(0);
        EXPECT_EQ(IpText(element.GetHost()), StationIp(kServer));
        EXPECT_EQ(static_cast<std::uint64_t>(element.m_Current.GetOctets()),
                  Frames(scene.m_ToClient, t - kPeriodUs, t) * CountedFrameOctets(scene.m_ToClient));
        const CConvData* client = HostRow(kClient);
        ASSERT_NE(client, nullptr);
        EXPECT_EQ(static_cast<std::uint64_t>(client->m_CurrentSent.GetPackets()),
                  Frames(scene.m_ToClient, t - kPeriodUs, t));
        EXPECT_EQ(static_cast<std::uint64_t>(client->m_CurrentReceived.GetPackets()),
                  Frames(scene.m_FromClient, t - kPeriodUs, t));
        EXPECT_EQ(static_cast<std::uint64_t>(client->m_CurrentSent.GetOctets()),
                  Frames(scene.m_ToClient, t - kPeriodUs, t) * CountedFrameOctets(scene.m_ToClient));
    }

    void ExpectNoNegativeCurrent()
    {
        const TrendElementList& elements = m_Doc->m_Trend.m_Elements;
        for (std::size_t i = 0; i < elements.GetCount(); ++i) {
            EXPECT_GE(elements.GetAt(i)->m_Current.GetOctets(), 0) << "trend element " << i;
            EXPECT_GE(elements.GetAt(i)->m_Current.GetPackets(), 0) << "trend element " << i;
        }
        const ConversationRowTable& rows = m_Doc->m_Hosts.m_Rows;
        for (std::size_t i = 0; i < rows.GetCount(); ++i) {
            const CConvData& row = *rows.GetAt(i);
            EXPECT_FALSE(row.m_CurrentSent.HasNegativeCounter()) << IpText(row.GetHost());
            EXPECT_FALSE(row.m_CurrentReceived.HasNegativeCounter()) << IpText(row.GetHost());
        }
    }

    std::unique_ptr<ServerScene> m_Scene;
    std::unique_ptr<ServerDoc> m_Doc;
    std::uint64_t m_RequestUs = 0;
    // The capture's last period end the test has moved on to.
    std::uint64_t m_LastRunUs = 0;
};

// Sent and received are the server's: sent is srv -> partner, received
// partner -> srv. The visitor's row shows its frames while it talks (none
// in the period that made the row, the first reply of a partner) and is
// gone from the first update a minute after its last frame; the client,
// which never stops, stays.
TEST_F(ServerDocumentTest, EveryFullPeriodShowsTheServersTrafficAndTheVisitorGoesAfterTheDataTimeout)
{
    const ServerScene& scene = *m_Scene;
    const std::uint64_t goneFromUs =
        CeilTo(scene.m_VisitorLastUs + kDataTimeoutMinutes * 60 * kSecondUs, kPeriodUs);
    // The visitor has a row after the update at t when it had talked by
    // then and has not been silent for the timeout.
    const auto present = [&](std::uint64_t t) {
        return t >= m_Doc->m_FirstDueUs && t > scene.m_VisitorFirstUs && t < goneFromUs;
    };
    bool visitorSeen = false;
    bool visitorAtFullRate = false;
    RunPeriodsTo(goneFromUs + kPeriodUs, [&](std::uint64_t t) {
        // The request was made on a boundary: the first update spans a
        // whole period too.
        ExpectServerPeriod(t);
        const CConvData* visitor = HostRow(kVisitor);
        EXPECT_EQ(visitor != nullptr, present(t));
        EXPECT_EQ(m_Doc->m_Hosts.m_Rows.GetCount(), present(t) ? 2u : 1u);
        if (visitor == nullptr)
            return;
        visitorSeen = true;
        // A new row shows no traffic in the update that made it.
        const std::uint64_t expected = present(t - kPeriodUs) ? Frames(scene.m_FromVisitor, t - kPeriodUs, t) : 0;
        EXPECT_EQ(static_cast<std::uint64_t>(visitor->m_CurrentReceived.GetPackets()), expected);
        EXPECT_EQ(visitor->m_CurrentSent.GetPackets(), 0);
        visitorAtFullRate = visitorAtFullRate || expected == 100;
    });
    EXPECT_TRUE(visitorSeen);
    EXPECT_TRUE(visitorAtFullRate) << "no full period of the visitor's 10 frames a second";
}

// The 5-minute window of the interval just ended is ready and holds the
// server's frames each way; the 1-hour and 8-hour windows are not complete
// yet, which the row shows as empty slots.
TEST_F(ServerDocumentTest, AfterTenMinutesTheSummaryHoldsTheLastFiveMinutesAndNoLongerWindow)
{
    const ServerScene& scene = *m_Scene;
    const int before = m_Doc->m_Hints[HINT_SUMMARY];
    RunPeriodsTo(scene.m_SummaryAtUs);
    ASSERT_GT(m_Doc->m_Hints[HINT_SUMMARY], before);
    ASSERT_EQ(m_Doc->m_SummaryRows.GetCount(), 1u);
    const SummaryRow& row = *m_Doc->m_SummaryRows.GetAt(0);
    EXPECT_EQ(row.m_Device, DeviceItem("srv"));
    const std::uint64_t from = scene.m_SummaryAtUs - kIntervalUs;
    const SummaryIntervalValues& five = row.m_Slots[0];
    EXPECT_EQ(static_cast<std::uint64_t>(five.m_Sent.GetPackets()), Frames(scene.m_ToClient, from, scene.m_SummaryAtUs));
    EXPECT_EQ(five.m_Sent.GetPackets(), 15'000);
    EXPECT_EQ(static_cast<std::uint64_t>(five.m_Received.GetPackets()),
              Frames(scene.m_FromClient, from, scene.m_SummaryAtUs) +
                  Frames(scene.m_FromVisitor, from, scene.m_SummaryAtUs));
    EXPECT_EQ(five.m_Received.GetPackets(), 7'500);
    EXPECT_EQ(static_cast<std::uint64_t>(five.m_Sent.GetOctets()),
              Frames(scene.m_ToClient, from, scene.m_SummaryAtUs) * CountedFrameOctets(scene.m_ToClient));
    for (const std::size_t slot : {std::size_t{1}, std::size_t{2}}) {
        SCOPED_TRACE("slot " + std::to_string(slot));
        const SummaryIntervalValues& open = row.m_Slots[slot];
        EXPECT_EQ(open.m_Sent.GetPackets(), 0);
        EXPECT_EQ(open.m_Sent.GetOctets(), 0);
        EXPECT_EQ(open.m_Received.GetPackets(), 0);
        EXPECT_EQ(open.m_Received.GetOctets(), 0);
        EXPECT_EQ(open.m_BandwidthPercent, 0.0);
    }
}

// A reset of the monitor data half-way through a period: the application
// ignores replies until the monitor has answered and the documents are
// refreshed; the next update shows nothing negative and the period after
// it the usual traffic.
TEST_F(ServerDocumentTest, AfterAMonitorResetNoCurrentValueIsNegativeAndTheNextFullPeriodReadsAsBefore)
{
    const ServerScene& scene = *m_Scene;
    const std::uint64_t resetUs = scene.m_SummaryAtUs + kPeriodUs / 2;
    RunPeriodsTo(scene.m_SummaryAtUs);
    ReleaseUntil(resetUs);

    m_App->ResetMonitor();
    ASSERT_TRUE(m_App->IsIgnoringReplies());
    ASSERT_TRUE(PumpUntil([&] { return !m_App->IsIgnoringReplies(); })) << "no answer to the reset";

    RunPeriodsTo(scene.m_SummaryAtUs + kPeriodUs, [&](std::uint64_t) { ExpectNoNegativeCurrent(); });
    RunPeriodsTo(scene.m_SummaryAtUs + 2 * kPeriodUs, [&](std::uint64_t t) {
        ExpectNoNegativeCurrent();
        ExpectServerPeriod(t);
    });
}

} // namespace
