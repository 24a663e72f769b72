// lan's window on live data. srv (10.0.0.2) sends 10.0.0.1 50 UDP frames a
// second of 200 octets and gets 25 a second of 100 back; 10.0.0.3 sends srv
// 10 a second of 100; srv sends 10.0.0.4, which only receives, 5 a second of
// 100 (octets as the engine counts them). The conversation tab has one line
// per station with its octets both ways since the capture began; the
// summary's current bars read the interface's last period per second; a
// trend of the interface's own traffic has one item, the whole interface,
// named by what it counts. A picture of the window is saved for a person.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTabWidget>
#include <QAbstractItemModel>
#include <QTreeView>

#include <cstdint>
#include <string>
#include <vector>

#include "config/ExplorerInfo.h"
#include "displays/CDisplayConversations.h"
#include "displays/CDisplayDoc.h"
#include "displays/DisplayTemplates.h"
#include "displays/NetworkConversation.h"
#include "displays/NetworkFrm.h"
#include "displays/NetworkSummary.h"
#include "displays/NetworkTrend.h"
#include "platform/ui/DocTemplate.h"
#include "platform/ui/Document.h"
#include "platform/ui/MainWindowBase.h"
#include "shell/CWardlineApp.h"
#include "shell/ViewAdmin.h"
#include "tests/displays/PacedDisplayFixture.h"
#include "tests/support/Screenshot.h"

namespace {

using namespace paced_display;
using monitor_harness::CountedFrameOctets;
using monitor_harness::StreamFramesBetween;
using monitor_harness::UdpDataLengthFor;
using Summary = CDisplaySummary;

constexpr std::uint64_t kPeriodUs = 10 * kSecondUs;
constexpr std::uint8_t kClient = 1;
constexpr std::uint8_t kServer = 2;
constexpr std::uint8_t kSender = 3;
constexpr std::uint8_t kReceiver = 4;

std::string StationIp(std::uint8_t station)
{
    return "10.0.0." + std::to_string(station);
}

class NetworkFrmLiveTest : public PacedDisplayTest {
protected:
    // The application on the capture, names not looked up; lan's window
    // opened two periods into the capture, where it is released to.
    void Start()
    {
        m_StartUs = kEpochUs;
        const std::uint64_t endUs = m_StartUs + 120 * kSecondUs;
        m_Streams = {
            {kServer, kClient, {{m_StartUs, endUs, 50}}, 53, 1029, UdpDataLengthFor(200)},
            {kClient, kServer, {{m_StartUs, endUs, 25}}, 1029, 53, UdpDataLengthFor(100)},
            {kSender, kServer, {{m_StartUs, endUs, 10}}, 1030, 161, UdpDataLengthFor(100)},
            {kServer, kReceiver, {{m_StartUs, endUs, 5}}, 1031, 161, UdpDataLengthFor(100)},
        };
        Profile().WriteProfileInt("Configuration", "DisableDNS", 1);
        StartOnCapture(m_Streams, m_StartUs, {{"srv", StationIp(kServer)}}, "lan");
        if (HasFatalFailure())
            return;
        AppProfile& profile = m_App->GetProfile();
        // Octets, without shares, each station by its address.
        ASSERT_TRUE(profile.WriteProfileInt("Network\\lan", "Conversation Traffic Type", 1));
        ASSERT_TRUE(profile.WriteProfileInt("Network\\lan", "Conversation Show Percent", 0));
        ASSERT_TRUE(profile.WriteProfileInt("Network\\lan", "Conversation Sample Rate", 10));
        ASSERT_TRUE(
            profile.WriteProfileInt("Network\\lan", "Conversation Name Type", NAME_ADDRESS));
        // The trend of the interface's own traffic.
        ASSERT_TRUE(profile.WriteProfileInt("Network\\lan", "Trend View Type", 0));
        // The actions run on the monitor's clock: made there, they report
        // on the capture's 10-second boundaries.
        ReleaseForDisplaysAt(m_StartUs + 2 * kPeriodUs);
        ASSERT_TRUE(m_App->GetViewAdministration().OpenNetworkView(*m_App->GetNetworkMap().at("lan")));
        for (ui::Document* document : m_App->GetTemplate(CWardlineApp::TEMPLATE_NETWORK_DISPLAY)->GetDocuments())
            for (ui::Frame* frame : document->GetFrames())
                if (auto* network = dynamic_cast<NetworkFrm*>(frame))
                    m_Frame = network;
        ASSERT_NE(m_Frame, nullptr);
        ASSERT_TRUE(m_Frame->GetDocument()->IsObjectOpen());
    }

    // The octets the engine counts for the station's frames (sent and
    // received) in [m_StartUs, toUs).
    std::uint64_t StationOctets(std::uint8_t station, std::uint64_t toUs) const
    {
        std::uint64_t octets = 0;
        for (const StationStream& stream : m_Streams)
            if (stream.m_Source == station || stream.m_Destination == station)
                octets += StreamFramesBetween(stream, m_StartUs, toUs) * CountedFrameOctets(stream);
        return octets;
    }
    // Frames and octets of the whole interface in [fromUs, toUs).
    std::uint64_t InterfaceFrames(std::uint64_t fromUs, std::uint64_t toUs) const
    {
        std::uint64_t frames = 0;
        for (const StationStream& stream : m_Streams)
            frames += StreamFramesBetween(stream, fromUs, toUs);
        return frames;
    }
    std::uint64_t InterfaceOctets(std::uint64_t fromUs, std::uint64_t toUs) const
    {
        std::uint64_t octets = 0;
        for (const StationStream& stream : m_Streams)
            octets += StreamFramesBetween(stream, fromUs, toUs) * CountedFrameOctets(stream);
        return octets;
    }

    template <typename View>
    View* Tab(int tab) const
    {
        return dynamic_cast<View*>(m_Frame->GetTabView(tab));
    }

    std::uint64_t m_StartUs = 0;
    std::vector<StationStream> m_Streams;
    NetworkFrm* m_Frame = nullptr;
};

TEST_F(NetworkFrmLiveTest, TheTabsShowEachStationsTotalsAndTheInterfacesRate)
{
    Start();
    ASSERT_FALSE(HasFatalFailure());
    RunTo(m_LastRunUs + 3 * kPeriodUs);
    ASSERT_FALSE(HasFatalFailure());
    const std::uint64_t nowUs = m_LastRunUs;

    // One line per station, its octets both ways since the capture began.
    auto* conversations = Tab<NetworkConversation>(NetworkFrm::TAB_CONVERSATIONS);
    ASSERT_NE(conversations, nullptr);
    const QAbstractItemModel& list = *conversations->GetList()->model();
    EXPECT_EQ(list.rowCount(), 4);
    for (const std::uint8_t station : {kClient, kServer, kSender, kReceiver}) {
        SCOPED_TRACE(StationIp(station));
        QModelIndex line;
        for (int i = 0; i < list.rowCount(); ++i)
            if (list.index(i, NetworkConversation::COLUMN_NAME).data().toString().toStdString() == StationIp(station))
                line = list.index(i, 0);
        ASSERT_TRUE(line.isValid());
        EXPECT_EQ(line.siblingAtColumn(NetworkConversation::COLUMN_TOTAL).data().toString().trimmed().toStdString(),
                  std::to_string(StationOctets(station, nowUs)));
    }

    // The current bars: the interface's last period, per second.
    auto* summary = Tab<NetworkSummary>(NetworkFrm::TAB_SUMMARY);
    ASSERT_NE(summary, nullptr);
    ASSERT_TRUE(summary->IsInitialised());
    const std::uint64_t periodFrames = InterfaceFrames(nowUs - kPeriodUs, nowUs);
    const std::uint64_t periodOctets = InterfaceOctets(nowUs - kPeriodUs, nowUs);
    ASSERT_EQ(periodFrames, 900u);
    EXPECT_DOUBLE_EQ(summary->GetBarValue(Summary::CHART_PACKETS, Summary::BAR_CURRENT),
                     static_cast<double>(periodFrames) / 10.0);
    EXPECT_DOUBLE_EQ(summary->GetBarValue(Summary::CHART_BYTES, Summary::BAR_CURRENT),
                     static_cast<double>(periodOctets) / 10.0);

    // The trend of the interface's own traffic has one item, the whole
    // interface, counted in bytes.
    auto* trend = Tab<NetworkTrend>(NetworkFrm::TAB_TRENDS);
    ASSERT_NE(trend, nullptr);
    std::vector<std::string> items;
    for (const CDisplayTrend::CTrendDataSum* item : trend->GetItems())
        items.push_back(item->m_Name);
    EXPECT_EQ(items, std::vector<std::string>{"Bytes"});

    m_Frame->resize(900, 600);
    m_Frame->GetTabWindow()->setCurrentIndex(NetworkFrm::TAB_CONVERSATIONS);
    QCoreApplication::processEvents();
    SaveScreenshot(*ui::MainWindowBase::Instance(), QStringLiteral("NetworkWindowLive"));
}

} // namespace
