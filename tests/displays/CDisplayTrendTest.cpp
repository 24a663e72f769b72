// The trend view's items and samples without its chart: how trend elements
// become items, how each update adds a point to the lines, how the lines
// are compressed when points times lines grow too many, and which items get
// a line when there are more than the chart may carry.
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

// With an update rate of 10, the 100000 octets set for element 0 become 100000 / 10 = 10000 per
// second on its line, and 35000 become 3500. Lines hold rates, while the samples behind them hold
// the raw octets.
TEST_F(CDisplayTrendTest, EachUpdateAddsThePeriodsRatePerSecondAtTheNewestPoint)
{
    SetUpTrend(360, 1, 2);
    m_Settings.m_UpdateRate = 10;
    SetCurrent(0, 100000);
    SetCurrent(1, 35000);
    m_View.TakeTrendUpdate();

    ASSERT_EQ(m_View.GetPlottedCount(), 2);
    const CDisplayTrend::TrendLine& first = LineOf("10.0.0.1");
    ASSERT_EQ(first.m_Values.size(), 360u);
    EXPECT_DOUBLE_EQ(first.m_Values.back(), 10000);
    // A point that no update has reached yet is NaN, not 0, so an unfilled stretch can be told
    // from a silent one. After one update only the newest place, at the back, has a value.
    EXPECT_TRUE(std::isnan(first.m_Values.front()));
    EXPECT_DOUBLE_EQ(LineOf("10.0.0.2").m_Values.back(), 3500);
    EXPECT_EQ(m_Settings.m_Elements.GetAt(0)->m_Samples.size(), 360u);
    // The running sum of the samples is in octets, not per second: it takes the whole 100000 and
    // is not divided by the update rate.
    EXPECT_DOUBLE_EQ(m_Settings.m_Elements.GetAt(0)->m_SampleOctetSum, 100000);
    // The class item totals both elements, 1000 + 350 = 1350, which is a tenth of their two rates
    // of 10000 and 3500.
    EXPECT_DOUBLE_EQ(m_View.GetClassItem(0).m_Current, 1000 + 350);
}

TEST_F(CDisplayTrendTest, TheChartCarriesOneSeriesPerLineWithTheLinesPoints)
{
    SetUpTrend(360, 1, 3);
    SetCurrent(2, 700);
    m_View.TakeTrendUpdate();

    // The series follow the order of the lines, so index 2 belongs to the third element, the one
    // given 700. The two silent elements still have their series, because no reload has dropped
    // them yet.
    const QList<QAbstractSeries*> series = m_View.GetChartView()->chart()->series();
    ASSERT_EQ(series.size(), 3);
    auto* third = qobject_cast<QLineSeries*>(series[2]);
    ASSERT_NE(third, nullptr);
    ASSERT_EQ(third->count(), 360);
    // The newest value is the last point of the series, 359 of 0 to 359, just as it is at the back
    // of the line's values.
    EXPECT_DOUBLE_EQ(third->at(359).y(), 700);
    // isVisibleTo asks whether the second chart would show once the view does, so the answer
    // doesn't depend on the view being on screen.
    EXPECT_FALSE(m_View.GetSecondChartView()->isVisibleTo(&m_View));

    m_Settings.m_ChartStyle = CDisplayTrend::STYLE_STACKED_BAR;
    m_View.ResetItems();
    // Stacked bars need one series for the whole chart, with a bar set for each item inside it,
    // where the line style has a series per item. That is why the items are counted with count()
    // on the bar series below.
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

// QPointer turns null by itself when its object is destroyed, which makes it a witness: the line
// series of the first update are noted, the chart is updated further, and each noted pointer must
// then be null.
TEST_P(AreaStyleTest, AnUpdateFreesTheLineSeriesUnderThePreviousAreas)
{
    SetUpTrend(360, 1, 2);
    m_Settings.m_ChartStyle = GetParam();
    // The style is read when the chart is built, so changing it in the settings is followed by a
    // reload before traffic is set and drawn.
    m_View.ResetItems();
    SetCurrent(0, 100);
    SetCurrent(1, 200);
    m_View.TakeTrendUpdate();
    std::vector<QPointer<QLineSeries>> before;
    for (QAbstractSeries* series : m_View.GetChartView()->chart()->series()) {
        auto* area = qobject_cast<QAreaSeries*>(series);
        ASSERT_NE(area, nullptr);
        before.emplace_back(area->upperSeries());
        // An area that reaches down to the axis has no lower series, so a null here is valid and
        // is not noted. Noting it would also make the final check pass for a pointer that never
        // had an object.
        if (area->lowerSeries() != nullptr)
            before.emplace_back(area->lowerSeries());
    }
    ASSERT_FALSE(before.empty());

    for (int update = 0; update < 3; ++update)
        m_View.TakeTrendUpdate();

    // Two areas for two elements, still: updates replace the series and don't add to them.
    EXPECT_EQ(m_View.GetChartView()->chart()->series().size(), 2);
    for (const QPointer<QLineSeries>& series : before)
        EXPECT_TRUE(series.isNull());
}

// Uses a view of its own, not the fixture's, because the view has to be destroyed inside the test
// while the pointers to its series can still be looked at.
TEST_P(AreaStyleTest, ClosingTheViewFreesTheLineSeriesOfItsAreas)
{
    SetUpTrend(360, 1, 2);
    m_Settings.m_ChartStyle = GetParam();
    auto view = std::make_unique<TestTrend>(&m_Settings);
    // The set-up steps are made by hand here: legend and class items first, then the charts, then
    // the items synchronised into them. The view is marked as initialised last, before it takes
    // its first update.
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
    // Guards against an empty pass: without any noted series the loop after the reset would check
    // nothing.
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

// Builds the readable name of a case, such as "NetworkStackedAreaReplayed". The style is used
// directly as an index into kStyles, so the order of the names must follow the values of the style
// constants; a new style needs its name at the matching place.
std::string AutoScaleCaseText(const AutoScaleCase& c)
{
    // Test names may hold only letters, digits and underscores, hence "ThreeDBar" with the number
    // spelled out.
    static const char* const kStyles[] = {"Line", "Bar", "Area", "StackedArea", "ThreeDBar", "StackedBar"};
    return std::string(c.network ? "Network" : "Device") + kStyles[c.style] + (c.replayed ? "Replayed" : "Live");
}

std::string AutoScaleCaseName(const ::testing::TestParamInfo<AutoScaleCase>& info)
{
    return AutoScaleCaseText(info.param);
}

// GoogleTest finds this overload through the namespace of its argument, so it has to stay beside
// AutoScaleCase. Failure messages then show the case's name and not the bytes of the struct.
void PrintTo(const AutoScaleCase& c, std::ostream* out)
{
    *out << AutoScaleCaseText(c);
}

class AutoScaleAxisTest : public CDisplayTrendTest, public ::testing::WithParamInterface<AutoScaleCase> {};

// Fills the whole window with steady rates, works out the highest value the chart has to show from
// the lines themselves, and compares the Y axis with it. Taking it from the lines keeps the check
// tied to what is really drawn, after a replay as well.
TEST_P(AutoScaleAxisTest, TheYAxisRunsFromZeroToAboveTheHighestValueDrawn)
{
    const AutoScaleCase& c = GetParam();
    // As many updates as points, so that no NaN is left in the window and every point of a line
    // carries the same rate.
    constexpr int kPoints = 12;
    constexpr std::int64_t kRates[] = {34, 40, 45};
    m_Settings.m_ChartStyle = c.style;
    m_Settings.m_AxisStyle = 1;
    // The settings get their elements before either view starts, since the same settings serve the
    // device's view and the network's. Only the view chosen by the case is started.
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
        // No update may report true here: three items fit on the chart. The test with 150 items
        // further down expects true.
        ASSERT_FALSE(view.TakeTrendUpdate()) << "update " << update;
    }
    if (c.replayed) {
        // Rebuild makes the lines again from the stored samples and Replot puts them on the chart.
        // The checks below are the same as for the live case, so a replay has to give the same
        // values as the updates did.
        view.Rebuild();
        view.Replot();
    }

    // Every point of every line carries its rate: the window is full.
    double lowest = 1e9;
    double highest = 0;
    ASSERT_EQ(view.GetPlottedCount(), 3);
    // One total for each point across all lines, because a stacked chart reaches as high as the
    // sum of its lines at a point, not as high as its largest line.
    std::vector<double> sums(kPoints, 0.0);
    for (const auto& line : view.GetLines()) {
        ASSERT_NE(line, nullptr);
        ASSERT_EQ(line->m_Values.size(), static_cast<std::size_t>(kPoints));
        for (std::size_t p = 0; p < line->m_Values.size(); ++p) {
            const double v = line->m_Values[p];
            // Has to come before the minimum and maximum: comparisons with NaN are false, so
            // std::min and std::max would pass over an empty point without a trace.
            ASSERT_FALSE(std::isnan(v)) << "point " << p;
            lowest = std::min(lowest, v);
            highest = std::max(highest, v);
            sums[p] += v;
        }
    }
    EXPECT_DOUBLE_EQ(lowest, 34);
    EXPECT_DOUBLE_EQ(highest, 45);
    const bool stacked = c.style == CDisplayTrend::STYLE_STACKED_AREA || c.style == CDisplayTrend::STYLE_STACKED_BAR;
    // With the rates 34, 40 and 45 this is 34 + 40 + 45 = 119 for the stacked styles and 45 for
    // the others.
    const double top = stacked ? *std::max_element(sums.begin(), sums.end()) : highest;

    const QList<QAbstractAxis*> axes = view.GetChartView()->chart()->axes(Qt::Vertical);
    ASSERT_EQ(axes.size(), 1);
    const auto* y = qobject_cast<const QValueAxis*>(axes.front());
    ASSERT_NE(y, nullptr);
    EXPECT_DOUBLE_EQ(y->min(), 0);
    // Only a lower bound, which leaves the axis free to end above the highest value, for example
    // at a rounder number.
    EXPECT_GE(y->max(), top);
}

// Crosses both kinds of view with every style and with live and replayed lines; the six styles
// named in kStyles give 2 × 6 × 2 = 24 cases. The loop counts from the first style to the last, so
// it relies on the constants having consecutive values.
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
    // Gives (-1, -1) when there is not exactly one vertical value axis. No expected range is equal
    // to that, so a missing axis fails the comparison and no null pointer is followed.
    const auto yRange = [&] {
        const QList<QAbstractAxis*> axes = m_View.GetChartView()->chart()->axes(Qt::Vertical);
        const auto* y = axes.size() == 1 ? qobject_cast<const QValueAxis*>(axes.front()) : nullptr;
        return y != nullptr ? std::pair<double, double>(y->min(), y->max()) : std::pair<double, double>(-1, -1);
    };
    // The traffic of 34 is far below 5000 and leaves the axis alone, unlike with automatic
    // scaling.
    EXPECT_EQ(yRange(), (std::pair<double, double>(0, 5000)));
    m_Settings.m_DataType = CDisplayTrend::DATA_PACKETS;
    // The change of data type reaches the axis through this reload.
    m_View.ResetItems();
    EXPECT_EQ(yRange(), (std::pair<double, double>(0, 30)));
}

// Samples run the other way round from line values: the newest is at the front and the oldest at
// the back. An update moves the back sample to the front and overwrites it, so the number of
// samples stays at 4.
TEST_F(CDisplayTrendTest, SamplesAreReusedInPlaceTheOldestBecomingTheNewest)
{
    SetUpTrend(4, 1, 1);
    TrendElement& element = *m_Settings.m_Elements.GetAt(0);
    SetCurrent(0, 100);
    m_View.TakeTrendUpdate();
    // Remembered by address, so the check after the next update shows that the very same object
    // has moved to the front, not that an equal one was made.
    const MonitorDataStatistic* const oldest = &element.m_Samples.back();
    SetCurrent(0, 300);
    m_View.TakeTrendUpdate();

    ASSERT_EQ(element.m_Samples.size(), 4u);
    EXPECT_EQ(&element.m_Samples.front(), oldest);
    EXPECT_DOUBLE_EQ(element.m_Samples.front().GetOctets(MonitorDataStatistic::EVALUATE_RAW, 0), 300);
    // 100 + 300: both periods are still within the four samples.
    EXPECT_DOUBLE_EQ(element.m_SampleOctetSum, 400);
}

// Element i carries 10 × update + i, so each element has a series of its own and a mix-up between
// lines or between neighbouring points would show in the means.
TEST_F(CDisplayTrendTest, TenLinesOf360PointsHalveAtTheTenthUpdateEachPointTheMeanOfItsPair)
{
    SetUpTrend(360, 1, 10);
    for (int update = 1; update <= 10; ++update) {
        for (int i = 0; i < 10; ++i)
            SetCurrent(i, 10 * update + i);
        m_View.TakeTrendUpdate();
        // The ninth update must leave the full length, which pins the halving to the tenth.
        if (update == 9) {
            ASSERT_EQ(LineOf("10.0.0.1").m_Values.size(), 360u);
        }
    }

    // Halving doubles the divisor from 1 to 2 and halves the points from 360 to 180, so the window
    // still covers 360 periods, now with two seconds to a point.
    EXPECT_EQ(m_Settings.m_Divisor, 2);
    EXPECT_EQ(m_Settings.m_PlottedPoints, 180);
    const CDisplayTrend::TrendLine& line = LineOf("10.0.0.4");
    ASSERT_EQ(line.m_Values.size(), 180u);
    EXPECT_EQ(line.m_Capacity, 180);
    EXPECT_EQ(line.m_SecondsPerPoint, 2);
    // Element 3 carried 13, 23, ... 103: pairs (13, 23) ... (93, 103).
    const double means[] = {18, 38, 58, 78, 98};
    // Ten updates make five merged points, which sit at the newest end, 175 to 179 of 180. The
    // first is (13 + 23) / 2 = 18 and the last (93 + 103) / 2 = 98; place 174 before them stays
    // NaN.
    for (int k = 0; k < 5; ++k)
        EXPECT_DOUBLE_EQ(line.m_Values[175 + static_cast<std::size_t>(k)], means[k]) << k;
    EXPECT_TRUE(std::isnan(line.m_Values[174]));
    // The samples are merged in pairs too.
    const TrendElement& element = *m_Settings.m_Elements.GetAt(3);
    ASSERT_EQ(element.m_Samples.size(), 180u);
    // Samples add up where lines average: the newest holds 93 + 103 = 196 octets, while its point
    // on the line is 98 per second.
    EXPECT_DOUBLE_EQ(element.m_Samples.front().GetOctets(MonitorDataStatistic::EVALUATE_RAW, 0), 93 + 103);
}

// Eight points at divisor 2 give a line of four values. A point is drawn only when its two periods
// are complete, while samples take in every period at once.
TEST_F(CDisplayTrendTest, AtDivisorTwoAPointSumsTwoPeriods)
{
    SetUpTrend(8, 2, 1);
    const std::int64_t periods[] = {100, 300, 500};
    for (const std::int64_t octets : periods) {
        SetCurrent(0, octets);
        m_View.TakeTrendUpdate();
    }

    // The second period completed the point of the first two (a rate of
    // 400 over two seconds); the third joins the newest sample begun by the
    // second.
    const TrendElement& element = *m_Settings.m_Elements.GetAt(0);
    EXPECT_DOUBLE_EQ(element.m_Samples.front().GetOctets(MonitorDataStatistic::EVALUATE_RAW, 0), 800);
    // Each period counts once in the sum, 100 + 300 + 500 = 900, though the 300 is part of two
    // overlapping samples.
    EXPECT_DOUBLE_EQ(element.m_SampleOctetSum, 900);
    // (100 + 300) / 2 seconds = 200. The third period has begun a new pair and doesn't change the
    // line yet.
    EXPECT_DOUBLE_EQ(LineOf("10.0.0.1").m_Values.back(), 200);
    EXPECT_EQ(LineOf("10.0.0.1").m_Values.size(), 4u);
}

// Element i sends 1000 + 10 × i, so the ranking is the element order reversed. Of 150 items the
// 100 heaviest are elements 50 to 149, with rates from 1500 to 2490.
TEST_F(CDisplayTrendTest, WithMoreItemsThanTheLimitTheHeaviestSendersKeepTheLines)
{
    SetUpTrend(360, 1, 150);
    for (int i = 0; i < 150; ++i)
        SetCurrent(i, 1000 + 10 * i);
    // The return value is true when more items compete than there are lines, in contrast to the
    // steady three items of the axis test.
    EXPECT_TRUE(m_View.TakeTrendUpdate());

    ASSERT_EQ(m_View.GetPlottedCount(), 100);
    int plotted = 0;
    for (const CDisplayTrend::CTrendDataSum* item : m_View.GetItems()) {
        const int host = std::stoi(item->m_Name.substr(item->m_Name.rfind('.') + 1)) - 1;
        EXPECT_EQ(item->m_Plotted, host >= 50) << item->m_Name;
        plotted += item->m_Plotted ? 1 : 0;
    }
    EXPECT_EQ(plotted, 100);
    // The fastest sender ranks first and its line is refilled from its samples.
    const CDisplayTrend::CTrendDataSum* fastest = m_View.FindItem("10.0.0.150");
    ASSERT_NE(fastest, nullptr);
    EXPECT_EQ(fastest->m_PlotIndex, 0);
    EXPECT_DOUBLE_EQ(m_View.GetLines()[0]->m_Values.back(), 1000 + 10 * 149);
}

// storedBack is what the setting holds after the update. The limit applied to the chart and the
// value kept in the settings can differ: 250 gives 100 lines yet stays 250, while a negative value
// is replaced by 0.
struct MaxPlotsCase {
    const char* label;
    int maxPlots;
    int lines;
    int storedBack;
};

class MaxPlotsTest : public CDisplayTrendTest, public ::testing::WithParamInterface<MaxPlotsCase> {};

TEST_P(MaxPlotsTest, LimitsTheLinesOfTheChart)
{
    const MaxPlotsCase& c = GetParam();
    // Set before the view is set up, so that the limit already holds when the first lines are
    // made.
    m_Settings.m_MaxPlots = c.maxPlots;
    SetUpTrend(360, 1, 150);
    for (int i = 0; i < 150; ++i)
        SetCurrent(i, 1000 + 10 * i);
    m_View.TakeTrendUpdate();

    EXPECT_EQ(m_View.GetPlottedCount(), c.lines);
    EXPECT_EQ(m_Settings.m_MaxPlots, c.storedBack);
}

INSTANTIATE_TEST_SUITE_P(
    Limits, MaxPlotsTest,
    ::testing::Values(MaxPlotsCase{"FiveGivesFiveLines", 5, 5, 5}, MaxPlotsCase{"ZeroMeansTheSystemLimit", 0, 100, 0},
                      MaxPlotsCase{"AboveTheSystemLimitMeansIt", 250, 100, 250},
                      MaxPlotsCase{"NegativeIsStoredBackAsZero", -3, 100, 0}),
    [](const ::testing::TestParamInfo<MaxPlotsCase>& info) { return std::string(info.param.label); });

TEST_F(CDisplayTrendTest, TwoHostsOfOneDomainMakeOneItemWithTheirSum)
{
    SetUpTrend(360, 1, 2);
    m_Settings.m_Elements.GetAt(0)->GetHost()->GetIp()->SetName("a.example.com");
    m_Settings.m_Elements.GetAt(1)->GetHost()->GetIp()->SetName("b.example.com");
    // Traffic is set before the reload, because a reload makes items only for elements that
    // carried some.
    SetCurrent(0, 100);
    SetCurrent(1, 200);
    m_Settings.m_NameType = NAME_DOMAIN_SUMMARY;
    m_View.ResetItems();
    m_View.TakeTrendUpdate();

    ASSERT_EQ(m_View.GetItems().size(), 1u);
    const CDisplayTrend::CTrendDataSum* item = m_View.FindItem("example.com");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->m_ElementCount, 2);
    // Both hosts feed the single line, 100 + 200 = 300.
    EXPECT_DOUBLE_EQ(m_View.GetLines().at(0)->m_Values.back(), 300);
}

// Set-up alone gives silent elements their items, a reload doesn't. Here the reload empties the
// list, and the next update has to find element 1 again without another reload.
TEST_F(CDisplayTrendTest, AnElementSilentWhenTheItemsWereReloadedGetsItsItemOnceItSends)
{
    SetUpTrend(360, 1, 2);
    m_View.ResetItems();
    ASSERT_TRUE(m_View.GetItems().empty());
    SetCurrent(1, 500);
    m_View.TakeTrendUpdate();

    ASSERT_NE(m_View.FindItem("10.0.0.2"), nullptr);
    EXPECT_DOUBLE_EQ(LineOf("10.0.0.2").m_Values.back(), 500);
}

// With sizes the lines stand for classes, not hosts: one silent element still gives eight lines.
TEST_F(CDisplayTrendTest, SizeDataTypeFeedsEightClassLines)
{
    m_Settings.m_DataType = CDisplayTrend::DATA_SIZES;
    SetUpTrend(360, 1, 1);
    m_Settings.m_DataType = CDisplayTrend::DATA_SIZES;
    m_View.ResetItems();
    m_View.TakeTrendUpdate();
    EXPECT_EQ(m_View.GetLines().size(), 8u);
}

// The caption is compared to the character, spaces included. It depends on the update rate alone:
// 90 is written as 1:30, and the 360 samples don't multiply it.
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

// The age is (points - position) × seconds, so position 10 of 50 at one second is 40 seconds old.
// The format follows the whole span, points × seconds, and not the age.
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

// An age of 1800 seconds appears twice: as "30:00" on a span of 1800 seconds and as "0:30:00" on
// one of 3600, so that all labels of an hour-long axis have the same form.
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

// percents is what each column gets of width, in whole numbers. An empty list means there is no
// width to share.
struct PercentCase {
    const char* label;
    std::vector<int> widths;
    int width;
    std::vector<int> percents;
};

class ColumnPercentsTest : public ::testing::TestWithParam<PercentCase> {};

// Each share is width × 100 / total, rounded down: 117 of 600 is 19.5 and gives 19. What is
// missing to 100 is split evenly in whole numbers, and the last column takes the remainder.
TEST_P(ColumnPercentsTest, GivesEachColumnItsShareOfTheWidth)
{
    const PercentCase& c = GetParam();
    EXPECT_EQ(CDisplayTrend::ColumnPercents(c.widths, c.width), c.percents);
}

// Widths of 30, 10, 10 and 0 percent leave 50 to share: 50 / 4 gives 12 to each, and the last adds
// the 2 left over, hence 42, 22, 22 and 14. With 3 missing the even part is 0 and the last gets
// all 3. Sums above 100 are not reduced.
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
