// A device window's conversation tab on live data: the summary scene
// (tests/displays/SummaryScene.h) around the server "srv" (10.0.0.2), from a
// 5-minute boundary of the capture that comes after srv's window opened (two
// other stations fill the capture up to it). The tab counts packets with
// their share of the period: from 30 s on, when the early visitor is silent,
// srv has 1,060 frames a period, 550 of them to 10.0.0.1 and 300 from it.
// With a display window of one minute and one item, the early visitor's
// line goes a minute after its last frame.
#include <gtest/gtest.h>

#include <QApplication>
#include <QChartView>
#include <QTabWidget>
#include <QAbstractItemModel>
#include <QTreeView>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "displays/CDisplayDoc.h"
#include "displays/DeviceConversation.h"
#include "displays/DeviceFrm.h"
#include "displays/DisplayTemplates.h"
#include "platform/ui/CommandTarget.h"
#include "shell/CWardlineApp.h"
#include "tests/displays/ListRows.h"
#include "tests/displays/PacedDisplayFixture.h"
#include "tests/displays/SummaryScene.h"
#include "tests/support/Screenshot.h"

namespace {

using displaytest::SummaryScene;
using namespace paced_display;
using monitor_harness::ForEachFrameTime;
using monitor_harness::UdpDataLengthFor;

constexpr std::uint64_t kPeriodUs = 10 * kSecondUs;
constexpr std::uint64_t kIntervalUs = 300 * kSecondUs;
// The scene starts on a 5-minute boundary; the capture a minute before,
// and srv's window opens two periods into it.
constexpr std::uint64_t kSceneUs = kEpochUs + kIntervalUs;
constexpr std::uint64_t kStartUs = kSceneUs - 60 * kSecondUs;
constexpr std::uint64_t kOpenUs = kStartUs + 2 * kPeriodUs;
constexpr std::uint32_t kSceneSeconds = 150;

std::string StationIp(std::uint8_t station)
{
    return "10.0.0." + std::to_string(station);
}

// The settings the tab reads when it opens.
struct TabSettings {
    int m_DataTimeout = 60;
    int m_DataItems = 10;
};

class DeviceConversationLiveTest : public PacedDisplayTest {
protected:
    // The application on the capture, names not looked up; the capture
    // released to kOpenUs and srv's window opened there, before the
    // scene's first frame.
    void Start(const TabSettings& settings)
    {
        m_Scene = std::make_unique<SummaryScene>(kSceneUs, kSceneSeconds);
        std::vector<StationStream> streams = m_Scene->Streams();
        streams.push_back({4, 5, {{kStartUs, m_Scene->m_EndUs + 4 * kPeriodUs, 10}}, 1031, 53, UdpDataLengthFor(100)});
        Profile().WriteProfileInt("Configuration", "DisableDNS", 1);
        StartOnCapture(streams, kStartUs, {{"srv", StationIp(SummaryScene::kServer)}});
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(m_App->IsDnsDisabled());
        AppProfile& profile = m_App->GetProfile();
        ASSERT_TRUE(profile.WriteProfileInt("Device\\srv", "Conversation Traffic Type", 0));
        ASSERT_TRUE(profile.WriteProfileInt("Device\\srv", "Conversation Show Percent", 1));
        ASSERT_TRUE(profile.WriteProfileInt("Device\\srv", "Conversation Sample Rate", 10));
        ASSERT_TRUE(
            profile.WriteProfileInt("Device\\srv", "Conversation Name Type", NAME_ADDRESS));
        ASSERT_TRUE(profile.WriteProfileInt("Device\\srv", "Conversation Data Timeout", settings.m_DataTimeout));
        ASSERT_TRUE(profile.WriteProfileInt("Device\\srv", "Conversation Data Items", settings.m_DataItems));
        // The tab's actions run on the monitor's clock: made at kOpenUs,
        // they report on the capture's 10-second boundaries.
        ReleaseForDisplaysAt(kOpenUs);
        ASSERT_TRUE(m_App->GetViewAdministration().OpenDeviceView(*DeviceItem("srv")));
        for (QWidget* widget : QApplication::allWidgets())
            if (auto* tab = dynamic_cast<DeviceConversation*>(widget))
                m_Tab = tab;
        ASSERT_NE(m_Tab, nullptr);
        ASSERT_TRUE(m_Tab->IsInitialised());
        ASSERT_EQ(m_Tab->GetTable()->m_DataTimeout, settings.m_DataTimeout);
    }

    // The line of a station, invalid for none.
    QModelIndex Line(std::uint8_t station) const
    {
        return LineNamed(*m_Tab->GetList()->model(), QString::fromStdString(StationIp(station)));
    }
    static std::string Cell(const QModelIndex& line, int column) { return CellText(line, column); }
    // The time of the last frame before `us` from `source` to `destination`.
    std::uint64_t LastFrameBefore(std::uint8_t source, std::uint8_t destination, std::uint64_t us) const
    {
        std::uint64_t last = 0;
        for (const StationStream& stream : m_Scene->Streams()) {
            if (stream.m_Source != source || stream.m_Destination != destination)
                continue;
            ForEachFrameTime(stream, [&](std::uint64_t time) {
                if (time < us)
                    last = std::max(last, time);
            });
        }
        return last;
    }
    static std::string TimeText(std::uint64_t us)
    {
        return monitor_harness::FromMicroseconds(us).Format("%b %d, %H:%M:%S");
    }

    std::unique_ptr<SummaryScene> m_Scene;
    DeviceConversation* m_Tab = nullptr;
};

TEST_F(DeviceConversationLiveTest, FromThirtySecondsTheClientsLineReadsItsPacketsAndShareOfThePeriod)
{
    Start({});
    ASSERT_FALSE(HasFatalFailure());
    const std::uint64_t quietUs = m_Scene->m_StartUs + SummaryScene::kEarlyVisitorSeconds * kSecondUs;
    RunTo(quietUs);
    int checked = 0;
    RunTo(quietUs + 4 * kPeriodUs, [&](std::uint64_t t) {
        SCOPED_TRACE("period ending " + std::to_string((t - m_Scene->m_StartUs) / kSecondUs) + " s into the scene");
        const QModelIndex client = Line(SummaryScene::kClient);
        EXPECT_EQ(Cell(client, DeviceConversation::COLUMN_DATA_OUT), "550 (52%)");
        EXPECT_EQ(Cell(client, DeviceConversation::COLUMN_DATA_IN), "300 (28%)");
        EXPECT_EQ(Cell(client, DeviceConversation::COLUMN_TIME_OUT),
                  TimeText(LastFrameBefore(SummaryScene::kServer, SummaryScene::kClient, t)));
        EXPECT_EQ(Cell(client, DeviceConversation::COLUMN_TIME_IN),
                  TimeText(LastFrameBefore(SummaryScene::kClient, SummaryScene::kServer, t)));
        // The client, the six visitors and the early visitor, kept by the
        // hour-long display window.
        EXPECT_EQ(m_Tab->GetList()->model()->rowCount(), 2 + SummaryScene::kVisitorCount);
        ++checked;
    });
    EXPECT_EQ(checked, 4);

    // The filled tab, for a person to look at.
    m_Tab->resize(900, 600);
    SaveScreenshot(*m_Tab, QStringLiteral("DeviceConversation"));
}

TEST_F(DeviceConversationLiveTest, WithAOneMinuteWindowTheEarlyVisitorsLineGoesAMinuteAfterItsLastFrame)
{
    Start({.m_DataTimeout = 1, .m_DataItems = 1});
    ASSERT_FALSE(HasFatalFailure());
    const std::uint64_t lastUs = LastFrameBefore(SummaryScene::kEarlyVisitor, SummaryScene::kServer, m_Scene->m_EndUs);
    ASSERT_GT(lastUs, m_Scene->m_StartUs);
    RunTo(m_Scene->m_StartUs + 2 * kPeriodUs);
    ASSERT_TRUE(Line(SummaryScene::kEarlyVisitor).isValid());
    std::uint64_t goneAtUs = 0;
    RunTo(lastUs + 80 * kSecondUs, [&](std::uint64_t t) {
        const bool present = Line(SummaryScene::kEarlyVisitor).isValid();
        if (!present && goneAtUs == 0)
            goneAtUs = t;
        if (goneAtUs != 0) {
            EXPECT_FALSE(present) << "back at " << (t - lastUs) / kSecondUs << " s";
        }
        // 10.0.0.1, seen first, stays.
        EXPECT_TRUE(Line(SummaryScene::kClient).isValid());
    });
    ASSERT_NE(goneAtUs, 0u) << "the early visitor's line stayed";
    // Gone from the first update a minute after its last frame.
    EXPECT_EQ(goneAtUs, CeilTo(lastUs + 60 * kSecondUs, kPeriodUs));
}

// The main window's commands go to the window's shown tab: once the
// conversation tab is shown, its pause and graphics switches are reached
// through the command route, as the main window's buttons reach them.
TEST_F(DeviceConversationLiveTest, TheMainWindowsCommandsReachTheShownConversationTab)
{
    Start({});
    ASSERT_FALSE(HasFatalFailure());
    auto* frame = dynamic_cast<DeviceFrm*>(m_Tab->GetParentFrame());
    ASSERT_NE(frame, nullptr);
    ui::CmdUI before(CDisplayConversations::ID_PAUSE);
    ui::RouteUpdate(before);
    EXPECT_FALSE(before.Check().has_value()) << "the summary tab is shown: no one answers for pause";

    frame->GetTabWindow()->setCurrentWidget(m_Tab);
    ASSERT_TRUE(ui::RouteCommand(CDisplayConversations::ID_PAUSE));
    EXPECT_TRUE(m_Tab->IsPaused());
    ui::CmdUI pause(CDisplayConversations::ID_PAUSE);
    ASSERT_TRUE(ui::RouteUpdate(pause));
    EXPECT_EQ(pause.Check().value_or(0), 1);
    ASSERT_TRUE(ui::RouteCommand(CDisplayConversations::ID_VIEW_GRAPH));
    EXPECT_EQ(m_Tab->GetTable()->m_ViewGraph, 0);
    EXPECT_FALSE(m_Tab->GetMainChartView()->isVisibleTo(m_Tab));
    EXPECT_TRUE(m_Tab->GetList()->isVisibleTo(m_Tab));
}

} // namespace
