// A device window's protocol tab on live data: the summary scene
// (tests/displays/SummaryScene.h) around the server "srv" (10.0.0.2), from a
// 5-minute boundary of the capture that comes after srv's window opened (two
// other stations fill the capture up to it). 10.0.0.1 sends srv 5 ICMP echo
// requests a second and srv answers each: at the session layer the tab
// reads 50 echo requests received and 50 echo replies sent a period. The
// layer commands post a new request only for another layer.
#include <gtest/gtest.h>

#include <QApplication>
#include <QAbstractItemModel>
#include <QTreeView>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "displays/CDisplayDoc.h"
#include "displays/DeviceProtocol.h"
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
using monitor_harness::UdpDataLengthFor;

constexpr std::uint64_t kPeriodUs = 10 * kSecondUs;
constexpr std::uint64_t kIntervalUs = 300 * kSecondUs;
// The scene starts on a 5-minute boundary; the capture a minute before,
// and srv's window opens two periods into it.
constexpr std::uint64_t kSceneUs = kEpochUs + kIntervalUs;
constexpr std::uint64_t kStartUs = kSceneUs - 60 * kSecondUs;
constexpr std::uint64_t kOpenUs = kStartUs + 2 * kPeriodUs;
constexpr std::uint32_t kSceneSeconds = 90;

// The protocol-table names of the scene's protocols.
const QString kEchoRequest = QStringLiteral("ICMP Echo");
const QString kEchoReply = QStringLiteral("ICMP Echo Reply");
const QString kIp = QStringLiteral("IP (Internet Protocol)");

class DeviceProtocolLiveTest : public PacedDisplayTest {
protected:
    // The application on the capture, names not looked up; the capture
    // released to kOpenUs and srv's window opened there, before the
    // scene's first frame. Packets, without shares.
    void Start()
    {
        m_Scene = std::make_unique<SummaryScene>(kSceneUs, kSceneSeconds);
        std::vector<StationStream> streams = m_Scene->Streams();
        streams.push_back({4, 5, {{kStartUs, m_Scene->m_EndUs + 4 * kPeriodUs, 10}}, 1031, 53, UdpDataLengthFor(100)});
        Profile().WriteProfileInt("Configuration", "DisableDNS", 1);
        StartOnCapture(streams, kStartUs, {{"srv", "10.0.0.2"}});
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(m_App->IsDnsDisabled());
        AppProfile& profile = m_App->GetProfile();
        ASSERT_TRUE(profile.WriteProfileInt("Device\\srv", "Protocol Traffic Type", 0));
        ASSERT_TRUE(profile.WriteProfileInt("Device\\srv", "Protocol Show Percent", 0));
        ASSERT_TRUE(profile.WriteProfileInt("Device\\srv", "Protocol Sample Rate", 10));
        // The tab's actions run on the monitor's clock: made at kOpenUs,
        // they report on the capture's 10-second boundaries.
        ReleaseForDisplaysAt(kOpenUs);
        ASSERT_TRUE(m_App->GetViewAdministration().OpenDeviceView(*DeviceItem("srv")));
        for (QWidget* widget : QApplication::allWidgets())
            if (auto* tab = dynamic_cast<DeviceProtocol*>(widget))
                m_Tab = tab;
        ASSERT_NE(m_Tab, nullptr);
        ASSERT_TRUE(m_Tab->IsInitialised());
        ASSERT_EQ(m_Tab->GetLayer(), ProtocolView::LAYER_SESSION);
        ASSERT_TRUE(m_Tab->IsExpanded());
    }

    // The line of a protocol, invalid for none.
    QModelIndex Line(const QString& name) const
    {
        return LineNamed(*m_Tab->GetList()->model(), name);
    }
    static std::string Cell(const QModelIndex& line, int column) { return CellText(line, column); }
    // The list's names, for a failure message.
    std::string Names() const
    {
        std::string names;
        const QAbstractItemModel& list = *m_Tab->GetList()->model();
        for (int i = 0; i < list.rowCount(); ++i)
            names += "[" + list.index(i, 0).data().toString().toStdString() + "] ";
        return names;
    }
    bool ExpandEnabled()
    {
        ui::CmdUI state(ProtocolView::ID_EXPAND);
        EXPECT_TRUE(m_Tab->OnUpdateCommand(state));
        return state.Enabled().value_or(false);
    }
    // Messages posted to the monitor while `act` runs (kept from it).
    std::size_t PostsDuring(const std::function<void()>& act)
    {
        m_App->m_Posted.clear();
        m_App->m_KeepPosts = true;
        act();
        m_App->m_KeepPosts = false;
        const std::size_t posts = m_App->m_Posted.size();
        m_App->m_Posted.clear();
        return posts;
    }

    std::unique_ptr<SummaryScene> m_Scene;
    DeviceProtocol* m_Tab = nullptr;
};

TEST_F(DeviceProtocolLiveTest, AtTheSessionLayerEchoRequestsShowAsDataInAndEchoRepliesAsDataOut)
{
    Start();
    ASSERT_FALSE(HasFatalFailure());
    RunTo(m_Scene->m_StartUs + kPeriodUs);
    int checked = 0;
    RunTo(m_Scene->m_StartUs + 4 * kPeriodUs, [&](std::uint64_t t) {
        SCOPED_TRACE("period ending " + std::to_string((t - m_Scene->m_StartUs) / kSecondUs) + " s into the scene; " +
                     Names());
        const QModelIndex request = Line(kEchoRequest);
        const QModelIndex reply = Line(kEchoReply);
        EXPECT_EQ(Cell(request, DeviceProtocol::COLUMN_DATA_IN), "50");
        EXPECT_EQ(Cell(request, DeviceProtocol::COLUMN_DATA_OUT), "0");
        EXPECT_EQ(Cell(reply, DeviceProtocol::COLUMN_DATA_OUT), "50");
        EXPECT_EQ(Cell(reply, DeviceProtocol::COLUMN_DATA_IN), "0");
        ++checked;
    });
    EXPECT_EQ(checked, 3);

    // The filled tab, for a person to look at.
    m_Tab->resize(900, 600);
    SaveScreenshot(*m_Tab, QStringLiteral("DeviceProtocol"));
}

TEST_F(DeviceProtocolLiveTest, AtTheNetworkLayerTheListHasIpAndOnlyAnotherLayerPostsARequest)
{
    Start();
    ASSERT_FALSE(HasFatalFailure());
    RunTo(m_Scene->m_StartUs + 2 * kPeriodUs);
    EXPECT_TRUE(ExpandEnabled());
    EXPECT_EQ(PostsDuring([&] { m_Tab->OnCommand(ProtocolView::ID_LAYER_SESSION); }), 0u);

    m_Tab->OnCommand(ProtocolView::ID_LAYER_NETWORK);
    ASSERT_EQ(m_Tab->GetLayer(), ProtocolView::LAYER_NETWORK);
    EXPECT_EQ(m_Tab->GetList()->model()->rowCount(), 0);
    EXPECT_FALSE(ExpandEnabled());
    RunTo(m_LastRunUs + 2 * kPeriodUs);
    EXPECT_TRUE(Line(kIp).isValid()) << Names();
    EXPECT_EQ(PostsDuring([&] { m_Tab->OnCommand(ProtocolView::ID_LAYER_NETWORK); }), 0u);
    EXPECT_GT(PostsDuring([&] { m_Tab->OnCommand(ProtocolView::ID_LAYER_TRANSPORT); }), 0u);
}

} // namespace
