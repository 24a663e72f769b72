// The trend view's chart and captions: the chart shows the lines its
// sampler holds, in every style, with a Y axis that fits them; the period
// caption, the point labels and the printed column widths. The sampling
// itself is TrendSamplerTest's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <QAbstractBarSeries>
#include <QAreaSeries>
#include <QPointer>
#include <QChart>
#include <QChartView>
#include <QLineSeries>
#include <QValueAxis>

#include "displays/CDisplayDoc.h"
#include "displays/DeviceTrend.h"
#include "tests/displays/ReplyBuilders.h"
#include "tests/displays/TrendViewFixture.h"

namespace {

using namespace displays_test;

TEST_F(CDisplayTrendTest, TheChartCarriesOneSeriesPerLineWithTheLinesPoints)
{
    SetUpTrend(360, 1, 3);
    SetCurrent(2, 700);
    m_View.TakeTrendUpdate();

    const QList<QAbstractSeries*> series = m_View.GetChartView()->chart()->series();
    ASSERT_EQ(series.size(), 3);
    auto* third = qobject_cast<QLineSeries*>(series[2]);
    ASSERT_NE(third, nullptr);
    ASSERT_EQ(third->count(), 360);
    EXPECT_DOUBLE_EQ(third->at(359).y(), 700);
    EXPECT_FALSE(m_View.GetSecondChartView()->isVisibleTo(&m_View));

    m_Settings.m_ChartStyle = CDisplayTrend::STYLE_STACKED_BAR;
    m_View.ResetItems();
    ASSERT_EQ(m_View.GetChartView()->chart()->series().size(), 1);
    auto* bars = qobject_cast<QAbstractBarSeries*>(m_View.GetChartView()->chart()->series().front());
    ASSERT_NE(bars, nullptr);
    // Only the element that carried traffic is an item after the reload.
    EXPECT_EQ(bars->count(), 1);
}

// Area styles draw each line as an area over a line series of its own: a
// chart rebuilt at every update must free those too, or each update leaves
// its lines behind.
class AreaStyleTest : public CDisplayTrendTest, public ::testing::WithParamInterface<int> {};

TEST_P(AreaStyleTest, AnUpdateFreesTheLineSeriesUnderThePreviousAreas)
{
    SetUpTrend(360, 1, 2);
    m_Settings.m_ChartStyle = GetParam();
    m_View.ResetItems();
    SetCurrent(0, 100);
    SetCurrent(1, 200);
    m_View.TakeTrendUpdate();
    std::vector<QPointer<QLineSeries>> before;
    for (QAbstractSeries* series : m_View.GetChartView()->chart()->series()) {
        auto* area = qobject_cast<QAreaSeries*>(series);
        ASSERT_NE(area, nullptr);
        before.emplace_back(area->upperSeries());
        if (area->lowerSeries() != nullptr)
            before.emplace_back(area->lowerSeries());
    }
    ASSERT_FALSE(before.empty());

    for (int update = 0; update < 3; ++update)
        m_View.TakeTrendUpdate();

    EXPECT_EQ(m_View.GetChartView()->chart()->series().size(), 2);
    for (const QPointer<QLineSeries>& series : before)
        EXPECT_TRUE(series.isNull());
}

TEST_P(AreaStyleTest, ClosingTheViewFreesTheLineSeriesOfItsAreas)
{
    SetUpTrend(360, 1, 2);
    m_Settings.m_ChartStyle = GetParam();
    auto view = std::make_unique<TestTrend>(&m_Settings);
    view->MakeLegend();
    view->InitClassItems();
    view->CreateCharts(true);
    view->SyncItems(true, false);
    view->SetInitialised();
    SetCurrent(0, 100);
    SetCurrent(1, 200);
    view->TakeTrendUpdate();
    std::vector<QPointer<QLineSeries>> lines;
    for (QAbstractSeries* series : view->GetChartView()->chart()->series())
        if (auto* area = qobject_cast<QAreaSeries*>(series)) {
            lines.emplace_back(area->upperSeries());
            if (area->lowerSeries() != nullptr)
                lines.emplace_back(area->lowerSeries());
        }
    ASSERT_FALSE(lines.empty());

    view.reset();

    for (const QPointer<QLineSeries>& series : lines)
        EXPECT_TRUE(series.isNull());
}

INSTANTIATE_TEST_SUITE_P(Styles, AreaStyleTest,
                         ::testing::Values(CDisplayTrend::STYLE_AREA, CDisplayTrend::STYLE_STACKED_AREA),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return info.param == CDisplayTrend::STYLE_AREA ? std::string("Area")
                                                                            : std::string("StackedArea");
                         });

// With "Auto Scale" the Y axis starts at 0 and reaches the highest value
// drawn, whatever the chart style, live and after the lines were replayed
// from the stored samples, on a device's trend and a network's: a window
// filled with a steady 34 to 45 per second must not read as traffic that
// drops from the top of the chart to nothing.
struct AutoScaleCase {
    bool network;
    int style;
    bool replayed;
};

std::string AutoScaleCaseText(const AutoScaleCase& c)
{
    static const char* const kStyles[] = {"Line", "Bar", "Area", "StackedArea", "ThreeDBar", "StackedBar"};
    return std::string(c.network ? "Network" : "Device") + kStyles[c.style] + (c.replayed ? "Replayed" : "Live");
}

std::string AutoScaleCaseName(const ::testing::TestParamInfo<AutoScaleCase>& info)
{
    return AutoScaleCaseText(info.param);
}

void PrintTo(const AutoScaleCase& c, std::ostream* out)
{
    *out << AutoScaleCaseText(c);
}

class AutoScaleAxisTest : public CDisplayTrendTest, public ::testing::WithParamInterface<AutoScaleCase> {};

TEST_P(AutoScaleAxisTest, TheYAxisRunsFromZeroToAboveTheHighestValueDrawn)
{
    const AutoScaleCase& c = GetParam();
    constexpr int kPoints = 12;
    constexpr std::int64_t kRates[] = {34, 40, 45};
    m_Settings.m_ChartStyle = c.style;
    m_Settings.m_AxisStyle = 1;
    FillSettings(kPoints, 1, 3);
    TestNetworkTrendView network(&m_Settings);
    CDisplayTrend& view = c.network ? static_cast<CDisplayTrend&>(network) : m_View;
    if (c.network)
        network.Start();
    else
        m_View.Start();
    for (int update = 0; update < kPoints; ++update) {
        for (int i = 0; i < 3; ++i)
            SetCurrent(i, kRates[i]);
        ASSERT_FALSE(view.TakeTrendUpdate()) << "update " << update;
    }
    if (c.replayed) {
        view.Rebuild();
        view.Replot();
    }

    // Every point of every line carries its rate: the window is full.
    double lowest = 1e9;
    double highest = 0;
    ASSERT_EQ(view.GetPlottedCount(), 3);
    std::vector<double> sums(kPoints, 0.0);
    for (const auto& line : view.GetLines()) {
        ASSERT_NE(line, nullptr);
        ASSERT_EQ(line->m_Values.size(), static_cast<std::size_t>(kPoints));
        for (std::size_t p = 0; p < line->m_Values.size(); ++p) {
            const double v = line->m_Values[p];
            ASSERT_FALSE(std::isnan(v)) << "point " << p;
            lowest = std::min(lowest, v);
            highest = std::max(highest, v);
            sums[p] += v;
        }
    }
    EXPECT_DOUBLE_EQ(lowest, 34);
    EXPECT_DOUBLE_EQ(highest, 45);
    const bool stacked = c.style == CDisplayTrend::STYLE_STACKED_AREA || c.style == CDisplayTrend::STYLE_STACKED_BAR;
    const double top = stacked ? *std::max_element(sums.begin(), sums.end()) : highest;

    const QList<QAbstractAxis*> axes = view.GetChartView()->chart()->axes(Qt::Vertical);
    ASSERT_EQ(axes.size(), 1);
    const auto* y = qobject_cast<const QValueAxis*>(axes.front());
    ASSERT_NE(y, nullptr);
    EXPECT_DOUBLE_EQ(y->min(), 0);
    EXPECT_GE(y->max(), top);
}

std::vector<AutoScaleCase> AllAutoScaleCases()
{
    std::vector<AutoScaleCase> cases;
    for (const bool network : {false, true})
        for (int style = CDisplayTrend::STYLE_LINE; style <= CDisplayTrend::STYLE_STACKED_BAR; ++style)
            for (const bool replayed : {false, true})
                cases.push_back({network, style, replayed});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Styles, AutoScaleAxisTest, ::testing::ValuesIn(AllAutoScaleCases()), AutoScaleCaseName);

// A fixed scale: the axis runs from 0 to the byte scale for bytes and to
// the packet scale for every other data type.
TEST_F(CDisplayTrendTest, WithoutAutoScaleTheYAxisRunsFromZeroToTheDataTypesScale)
{
    m_Settings.m_AxisStyle = 0;
    m_Settings.m_ByteScale = 5000;
    m_Settings.m_PacketScale = 30;
    SetUpTrend(12, 1, 2);
    SetCurrent(0, 34);
    m_View.TakeTrendUpdate();
    const auto yRange = [&] {
        const QList<QAbstractAxis*> axes = m_View.GetChartView()->chart()->axes(Qt::Vertical);
        const auto* y = axes.size() == 1 ? qobject_cast<const QValueAxis*>(axes.front()) : nullptr;
        return y != nullptr ? std::pair<double, double>(y->min(), y->max()) : std::pair<double, double>(-1, -1);
    };
    EXPECT_EQ(yRange(), (std::pair<double, double>(0, 5000)));
    m_Settings.m_DataType = CDisplayTrend::DATA_PACKETS;
    m_View.ResetItems();
    EXPECT_EQ(yRange(), (std::pair<double, double>(0, 30)));
}

struct CaptionCase {
    int updateRate;
    const char* caption;
};

class PeriodCaptionTest : public ::testing::TestWithParam<CaptionCase> {};

TEST_P(PeriodCaptionTest, WritesTheUpdatePeriod)
{
    TrendSettings settings;
    settings.m_SampleSize = 360;
    settings.m_UpdateRate = GetParam().updateRate;
    TestTrend view(&settings);
    EXPECT_EQ(view.GetPeriodCaption(), GetParam().caption);
}

INSTANTIATE_TEST_SUITE_P(Periods, PeriodCaptionTest,
                         ::testing::Values(CaptionCase{10, "Last 10(seconds)"}, CaptionCase{90, "Last 1:30 (m:ss)"},
                                           CaptionCase{600, "Last 10:00(mm:ss)"},
                                           CaptionCase{3600, "Last 1:00:00(h:mm:ss)"},
                                           CaptionCase{36000, "Last 10:00:00(hh:mm:ss)"}),
                         [](const auto& info) { return "EverySeconds" + std::to_string(info.param.updateRate); });

} // namespace

namespace {

struct AgeCase {
    int position;
    int points;
    int seconds;
    const char* label;
};

class PointAgeTest : public ::testing::TestWithParam<AgeCase> {};

TEST_P(PointAgeTest, LabelsThePointByItsAgeWrittenByTheLinesSpan)
{
    const AgeCase& c = GetParam();
    EXPECT_EQ(CDisplayTrend::FormatPointAge(c.position, c.points, c.seconds), c.label);
}

INSTANTIATE_TEST_SUITE_P(Spans, PointAgeTest,
                         ::testing::Values(AgeCase{10, 50, 1, "40"}, AgeCase{0, 60, 5, "5:00"},
                                           AgeCase{0, 360, 5, "30:00"}, AgeCase{180, 360, 10, "0:30:00"},
                                           AgeCase{0, 360, 100, "10:00:00"}),
                         [](const auto& info) {
                             return "Point" + std::to_string(info.param.position) + "Of" +
                                    std::to_string(info.param.points) + "Every" +
                                    std::to_string(info.param.seconds) + "Seconds";
                         });

} // namespace

namespace {

struct PercentCase {
    const char* label;
    std::vector<int> widths;
    int width;
    std::vector<int> percents;
};

class ColumnPercentsTest : public ::testing::TestWithParam<PercentCase> {};

TEST_P(ColumnPercentsTest, GivesEachColumnItsShareOfTheWidth)
{
    const PercentCase& c = GetParam();
    EXPECT_EQ(CDisplayTrend::ColumnPercents(c.widths, c.width), c.percents);
}

INSTANTIATE_TEST_SUITE_P(
    Widths, ColumnPercentsTest,
    ::testing::Values(PercentCase{"WhichSumTo100StayAsTheyAre", {600, 200, 200, 0}, 1000, {60, 20, 20, 0}},
                      PercentCase{"ShortOfOneGiveTheMissingOneToTheLast", {590, 200, 200, 0}, 1000, {59, 20, 20, 1}},
                      PercentCase{"OfTheScreenLegendRoundDownAndTheLastTakesTheRest",
                                  {354, 117, 117, 0},
                                  600,
                                  {59, 19, 19, 3}},
                      PercentCase{"SummingToHalfShareTheRestAndTheLastTakesWhatIsLeft",
                                  {300, 100, 100, 0},
                                  1000,
                                  {42, 22, 22, 14}},
                      PercentCase{"WiderThanTheViewStayAsTheyAre", {900, 300, 300, 0}, 1000, {90, 30, 30, 0}},
                      PercentCase{"OfAZeroWidthGiveNothing", {600, 200, 200, 0}, 0, {}},
                      PercentCase{"OfANegativeWidthGiveNothing", {600, 200, 200, 0}, -5, {}}),
    [](const auto& info) { return std::string(info.param.label); });

} // namespace
