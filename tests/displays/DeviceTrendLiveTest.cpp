// A device window's trend on live data: the server "srv" (10.0.0.2) sends a
// client 50 frames of 200 octets a second, gets 25 of 100 back, and a
// visitor sends it 10 of 100; its trend, at the stored defaults (bytes of
// its own traffic every 10 s), plots what it sent and got per second.
#include <gtest/gtest.h>

#include <QApplication>
#include <QChartView>
#include <QLineSeries>

#include "displays/CDisplayDoc.h"
#include "displays/DeviceTrend.h"
#include "displays/DisplayTemplates.h"
#include "tests/displays/PacedDisplayFixture.h"
#include "tests/support/Screenshot.h"

namespace {

using namespace paced_display;
using monitor_harness::UdpDataLengthFor;

constexpr std::uint64_t kPeriodUs = 10 * kSecondUs;

class DeviceTrendLiveTest : public PacedDisplayTest {
protected:
    void SetUp() override
    {
        const std::uint64_t wallUs = WallNowUs();
        const std::uint64_t startUs = FloorTo(wallUs - 20 * kSecondUs, kPeriodUs);
        const std::uint64_t endUs = startUs + 600 * kSecondUs;
        const StationStream toClient{2, 1, {{startUs, endUs, 50}}, 53, 1029, UdpDataLengthFor(200)};
        const StationStream fromClient{1, 2, {{startUs, endUs, 25}}, 1029, 53, UdpDataLengthFor(100)};
        const StationStream fromVisitor{3, 2, {{startUs, endUs, 10}}, 1030, 161, UdpDataLengthFor(100)};
        shelltest::DeviceRow srv{"srv", "10.0.0.2", true};
        StartOnCapture({toClient, fromClient, fromVisitor}, startUs, {srv});
        if (HasFatalFailure())
            return;
        InstallDisplayTemplates(*m_App);
        m_LastRunUs = FloorTo(WallNowUs(), kPeriodUs);
        ReleaseUntil(m_LastRunUs);
        ASSERT_TRUE(m_App->GetViewAdministration().OpenDeviceView(*DeviceItem("srv")));
        for (QWidget* widget : QApplication::allWidgets())
            if (auto* trend = dynamic_cast<DeviceTrend*>(widget))
                m_Trend = trend;
        ASSERT_NE(m_Trend, nullptr);
        ASSERT_TRUE(m_Trend->IsInitialised());
    }

    void RunPeriods(int count)
    {
        for (int i = 0; i < count && !HasFatalFailure(); ++i) {
            m_LastRunUs += kPeriodUs;
            ReleaseUntil(m_LastRunUs);
        }
    }
    double Newest(const char* name)
    {
        const CDisplayTrend::CTrendDataSum* item = m_Trend->FindItem(name);
        if (item == nullptr || !item->m_Plotted)
            return -1;
        const CDisplayTrend::TrendLine* line = m_Trend->GetLines().at(static_cast<std::size_t>(item->m_PlotIndex)).get();
        return line != nullptr && !line->m_Values.empty() ? line->m_Values.back() : -1;
    }

    DeviceTrend* m_Trend = nullptr;
    std::uint64_t m_LastRunUs = 0;
};

TEST_F(DeviceTrendLiveTest, FromTheSecondPeriodTheLinesPlotTheBytesOutAndInPerSecond)
{
    RunPeriods(3);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_DOUBLE_EQ(Newest("Bytes Out:"), 10000);
    EXPECT_DOUBLE_EQ(Newest("Bytes In:"), 3500);
    ASSERT_EQ(m_Trend->GetChartView()->chart()->series().size(), 2);

    m_Trend->GetTrendSettings()->m_DataType = CDisplayTrend::DATA_SIZES;
    m_Trend->ResetItems();
    RunPeriods(1);
    EXPECT_EQ(m_Trend->GetLines().size(), 8u);

    m_Trend->resize(900, 600);
    EXPECT_FALSE(SaveScreenshot(*m_Trend, QStringLiteral("DeviceTrend")).isEmpty());
}

} // namespace
