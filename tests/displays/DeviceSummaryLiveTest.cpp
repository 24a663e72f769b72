// A device window's summary tab on live data: the summary scene (every
// frame 100 octets; srv has 1,060 frames per 10-s period from 30 s on)
// starts at a 5-minute boundary after srv's window has opened, other
// stations talking before and after it so that the capture has no gap. The
// current-sample bars show srv's last period per second; the 5-minute bars
// the last 5-minute window per second; the texts beside the charts the
// stored scales and update rate. A picture of the tab is saved for a person.
#include <gtest/gtest.h>

#include <QApplication>

#include <cstdint>
#include <vector>

#include "displays/CDisplayDoc.h"
#include "displays/CDisplaySummary.h"
#include "displays/CSummaryTreeCtrl.h"
#include "displays/DisplayTemplates.h"
#include "shell/CWardlineApp.h"
#include "tests/displays/PacedDisplayFixture.h"
#include "tests/displays/SummaryScene.h"
#include "tests/support/Screenshot.h"

namespace {

using namespace paced_display;
using displaytest::SummaryScene;
using monitor_harness::StreamFramesBetween;
using monitor_harness::UdpDataLengthFor;
using Summary = CDisplaySummary;

constexpr std::uint64_t kPeriodUs = 10 * kSecondUs;
constexpr std::uint64_t kIntervalUs = 300 * kSecondUs;
// The scene starts on a 5-minute boundary; the capture a minute before,
// and srv's window opens two periods into it.
constexpr std::uint64_t kSceneUs = kEpochUs + kIntervalUs;
constexpr std::uint64_t kCaptureUs = kSceneUs - 60 * kSecondUs;
constexpr std::uint64_t kOpenUs = kCaptureUs + 2 * kPeriodUs;
constexpr std::uint32_t kSceneSeconds = 660;
// Stations that talk only to each other, from the capture's start to past
// the scene's end.
constexpr std::uint8_t kFillerFrom = 40;
constexpr std::uint8_t kFillerTo = 41;

class DeviceSummaryLiveTest : public PacedDisplayTest {
protected:
    // The application on the capture, with "DisableDNS" on; the capture
    // released up to kOpenUs and srv's window opened there, before the
    // scene's first frame.
    void Start()
    {
        Profile().WriteProfileInt("Configuration", "DisableDNS", 1);
        m_SceneUs = kSceneUs;
        m_Scene = std::make_unique<SummaryScene>(m_SceneUs, kSceneSeconds);
        std::vector<StationStream> streams = m_Scene->Streams();
        streams.push_back({kFillerFrom, kFillerTo, {{kCaptureUs, m_Scene->m_EndUs + 4 * kPeriodUs, 10}}, 1031, 53,
                           UdpDataLengthFor(SummaryScene::kFrameOctets)});
        StartOnCapture(streams, kCaptureUs, {{"srv", "10.0.0.2"}});
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(m_App->IsDnsDisabled());
        // The window's actions run on the monitor's clock: made at kOpenUs,
        // they report on the capture's 10-second boundaries.
        ReleaseForDisplaysAt(kOpenUs);
        ASSERT_TRUE(m_App->GetViewAdministration().OpenDeviceView(*DeviceItem("srv")));
        for (QWidget* widget : QApplication::allWidgets())
            if (auto* summary = dynamic_cast<Summary*>(widget))
                m_Summary = summary;
        ASSERT_NE(m_Summary, nullptr);
        ASSERT_TRUE(m_Summary->IsInitialised());
        ASSERT_TRUE(m_Summary->GetDisplayDocument()->m_SummaryPosted);
    }

    // srv's frames (out and in) in [fromUs, toUs).
    std::uint64_t ServerFrames(std::uint64_t fromUs, std::uint64_t toUs) const
    {
        std::uint64_t frames = 0;
        for (const StationStream& stream : m_Scene->Streams())
            if (stream.m_Source == SummaryScene::kServer || stream.m_Destination == SummaryScene::kServer)
                frames += StreamFramesBetween(stream, fromUs, toUs);
        return frames;
    }

    std::uint64_t m_SceneUs = 0;
    std::unique_ptr<SummaryScene> m_Scene;
    Summary* m_Summary = nullptr;
};

TEST_F(DeviceSummaryLiveTest, TheBarsShowTheLastPeriodAndTheLastFiveMinutesPerSecond)
{
    Start();
    ASSERT_FALSE(HasFatalFailure());
    // The stored defaults beside the charts.
    EXPECT_EQ(m_Summary->GetSideText(Summary::CHART_PACKETS, Summary::TEXT_RANGE), QStringLiteral("(0-30)"));
    EXPECT_EQ(m_Summary->GetSideText(Summary::CHART_PACKETS, Summary::TEXT_UPDATE_RATE), QStringLiteral("10 Secs"));

    // At 60 s the last period is one of 1,060 frames of 100 octets.
    RunTo(m_SceneUs + 60 * kSecondUs);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(ServerFrames(m_SceneUs + 50 * kSecondUs, m_SceneUs + 60 * kSecondUs), 1'060u);
    // The trend tab's period names the current-sample row; it comes as a
    // queued call.
    QCoreApplication::processEvents();
    ASSERT_NE(m_Summary->GetTree()->GetCurrentSampleNode(), nullptr);
    EXPECT_EQ(m_Summary->GetTree()->GetCurrentSampleNode()->text(0), QStringLiteral("Last 10(seconds)"));
    EXPECT_DOUBLE_EQ(m_Summary->GetBarValue(Summary::CHART_PACKETS, Summary::BAR_CURRENT), 106);
    EXPECT_DOUBLE_EQ(m_Summary->GetBarValue(Summary::CHART_BYTES, Summary::BAR_CURRENT), 10'600);

    // After ten minutes the 5-minute window is the scene's second: 300 s
    // of 106 frames a second. (The first, which the early visitor's 30
    // frames are in, would read 31,830 / 300 = 106.1.)
    RunTo(m_SceneUs + 600 * kSecondUs);
    ASSERT_FALSE(HasFatalFailure());
    const std::uint64_t window = ServerFrames(m_SceneUs + 300 * kSecondUs, m_SceneUs + 600 * kSecondUs);
    ASSERT_EQ(window, 31'800u);
    ASSERT_EQ(ServerFrames(m_SceneUs, m_SceneUs + 300 * kSecondUs), 31'830u);
    EXPECT_DOUBLE_EQ(m_Summary->GetBarValue(Summary::CHART_PACKETS, Summary::BAR_5_MIN), 106);
    EXPECT_DOUBLE_EQ(m_Summary->GetBarValue(Summary::CHART_BYTES, Summary::BAR_5_MIN), 10'600);
    EXPECT_DOUBLE_EQ(m_Summary->GetBarValue(Summary::CHART_PACKETS, Summary::BAR_CURRENT), 106);

    // The filled tab, for a person to look at.
    m_Summary->resize(900, 600);
    // The charts lay themselves out on the event loop.
    QCoreApplication::processEvents();
    SaveScreenshot(*m_Summary, QStringLiteral("DeviceSummary"));
}

} // namespace
