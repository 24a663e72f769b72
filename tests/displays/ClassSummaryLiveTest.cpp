// A device class's summary tab on live data: the class "web" has srv
// (10.0.0.2) and db (10.0.0.3); station 1 sends srv 20 frames a second and
// db 10 a second from the capture's start, a 5-minute boundary. The window
// opens ten seconds in and the capture is moved on period by period past
// the class summary's first 5-minute reply, with a new title and a monitor
// reset on the way. Every refresh reuses the charts and their two axes; the
// 5-minute bar shows the class's summed traffic per second of the window.
#include <gtest/gtest.h>

#include <QAbstractAxis>
#include <QApplication>
#include <QChart>
#include <QChartView>

#include <cstdint>
#include <vector>

#include "config/ExplorerInfo.h"
#include "displays/CDisplayDoc.h"
#include "displays/CDisplaySummary.h"
#include "displays/CSummaryTreeCtrl.h"
#include "displays/ClassSummary.h"
#include "displays/DeviceFrm.h"
#include "displays/DisplayTemplates.h"
#include "shell/CWardlineApp.h"
#include "shell/ViewAdmin.h"
#include "tests/displays/PacedDisplayFixture.h"
#include "tests/support/Screenshot.h"

namespace {

using namespace paced_display;
using monitor_harness::StreamFramesBetween;
using Summary = CDisplaySummary;

constexpr std::uint64_t kClassPeriodUs = 10 * kSecondUs;
constexpr std::uint64_t kClassWindowUs = 300 * kSecondUs;
// On a 5-minute boundary, so the class summary's windows line up with it.
constexpr std::uint64_t kClassCaptureUs = kEpochUs;
constexpr std::uint64_t kClassOpenUs = kClassCaptureUs + kClassPeriodUs;
constexpr std::uint64_t kClassEndUs = kClassCaptureUs + 2 * kClassWindowUs;
constexpr std::uint8_t kClassClient = 1;
constexpr std::uint8_t kClassServer = 2;
constexpr std::uint8_t kClassDatabase = 3;

class ClassSummaryLiveTest : public PacedDisplayTest {
protected:
    void Start()
    {
        m_Streams = {{kClassClient, kClassServer, {{kClassCaptureUs, kClassEndUs, 20}}},
                     {kClassClient, kClassDatabase, {{kClassCaptureUs, kClassEndUs, 10}}}};
        StartOnCapture(m_Streams, kClassCaptureUs,
                       {{"srv", "10.0.0.2", false, "web"}, {"db", "10.0.0.3", false, "web"}});
        if (HasFatalFailure())
            return;
        ReleaseForDisplaysAt(kClassOpenUs);
        ASSERT_TRUE(m_App->GetViewAdministration().OpenClassView(*m_App->GetClassMap().at("web")));
        for (QWidget* widget : QApplication::allWidgets())
            if (auto* summary = dynamic_cast<ClassSummary*>(widget))
                m_Summary = summary;
        ASSERT_NE(m_Summary, nullptr);
        ASSERT_TRUE(m_Summary->IsInitialised());
        ASSERT_TRUE(m_Summary->GetDisplayDocument()->m_SummaryPosted);
        m_Summary->resize(900, 600);
    }

    // Moves the capture on by periods to `us`, checking the charts after
    // each period.
    void RunTo(std::uint64_t us)
    {
        PacedDisplayTest::RunTo(us, [this](std::uint64_t) { ExpectOneSetOfCharts(); }, kClassPeriodUs);
    }

    // Three charts, each with its value axis and its category axis only.
    void ExpectOneSetOfCharts()
    {
        QCoreApplication::processEvents();
        const int at = static_cast<int>((m_LastRunUs - kClassCaptureUs) / kSecondUs);
        EXPECT_EQ(m_Summary->findChildren<QChartView*>().size(), Summary::kChartCount) << "at " << at << " s";
        for (int chart = 0; chart < Summary::kChartCount; ++chart) {
            QChartView* view = m_Summary->GetChartView(chart);
            ASSERT_NE(view, nullptr);
            EXPECT_EQ(view->chart()->axes(Qt::Horizontal).size(), 1) << "chart " << chart << " at " << at << " s";
            EXPECT_EQ(view->chart()->axes(Qt::Vertical).size(), 1) << "chart " << chart << " at " << at << " s";
        }
    }

    std::uint64_t ClassFrames(std::uint64_t fromUs, std::uint64_t toUs) const
    {
        std::uint64_t frames = 0;
        for (const StationStream& stream : m_Streams)
            frames += StreamFramesBetween(stream, fromUs, toUs);
        return frames;
    }

    std::vector<StationStream> m_Streams;
    ClassSummary* m_Summary = nullptr;
};

TEST_F(ClassSummaryLiveTest, EveryRefreshReusesTheChartsAndTheWindowBarsSumTheClass)
{
    Start();
    ASSERT_FALSE(HasFatalFailure());
    ExpectOneSetOfCharts();
    RunTo(kClassCaptureUs + 2 * 60 * kSecondUs);
    ASSERT_FALSE(HasFatalFailure());
    // A new title and a monitor reset lay the charts out again.
    m_Summary->GetDisplayDocument()->UpdateTitle();
    ExpectOneSetOfCharts();
    m_Summary->GetDisplayDocument()->RefreshAllViews();
    ExpectOneSetOfCharts();
    RunTo(kClassCaptureUs + kClassWindowUs + 3 * kClassPeriodUs);
    ASSERT_FALSE(HasFatalFailure());

    // The first 5-minute window: 9,000 frames of the class, 30 a second;
    // the hour windows are not full yet and show nothing.
    ASSERT_EQ(ClassFrames(kClassCaptureUs, kClassCaptureUs + kClassWindowUs), 9'000u);
    EXPECT_DOUBLE_EQ(m_Summary->GetBarValue(Summary::CHART_PACKETS, Summary::BAR_5_MIN), 30);
    EXPECT_EQ(m_Summary->GetBarValue(Summary::CHART_PACKETS, Summary::BAR_1_HOUR), 0.0);
    EXPECT_EQ(m_Summary->GetBarValue(Summary::CHART_PACKETS, Summary::BAR_8_HOUR), 0.0);
    EXPECT_EQ(m_Summary->GetTree()->GetDevicesNode()->childCount(), 2);
    SaveScreenshot(*m_Summary, QStringLiteral("ClassSummary"));
}

} // namespace

