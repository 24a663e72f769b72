// The trend's items and samples without a view or a chart: how trend
// elements become items, how each update adds a point to the lines, how the
// lines are compressed when points times lines grow too many, and which
// items get a line when there are more than the chart may carry.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "displays/HostCommands.h"
#include "displays/TrendSampler.h"
#include "displays/TrendSettings.h"
#include "tests/displays/ReplyBuilders.h"
#include "tests/displays/TrendSettingsFill.h"

namespace {

using namespace displays_test;

// A sampler on a settings block of its own, the test its client: host items
// named by network address (IP, IPX, MAC in that order), or by the names the
// test gives the elements; bytes, one-second periods.
class TrendSamplerTest : public ::testing::Test, protected TestHosts, protected TrendSampler::Client {
protected:
    TrendSettings* GetTrendSettings() const override { return &m_Settings; }
    std::string GetItemName(int index, int& mark, const TrendElement* element) const override
    {
        mark = 0;
        if (element == nullptr && index >= 0)
            element = m_Settings.m_Elements.GetAt(static_cast<std::size_t>(index));
        if (index >= 0 && static_cast<std::size_t>(index) < m_Names.size())
            return m_Names[static_cast<std::size_t>(index)];
        const HostAddress* host = element != nullptr ? element->GetHost() : nullptr;
        if (host == nullptr)
            return "???";
        return AddressTextOfHost(*host);
    }

    // `hosts` host items by address text, bytes, one-second periods; the
    // sampler started on them as a view starts it.
    void SetUpTrend(int sampleSize, int divisor, int hosts)
    {
        FillTrendSettings(m_Settings, *this, sampleSize, divisor, hosts);
        Start();
    }
    void Start()
    {
        m_Sampler.ApplyMaxPlots();
        m_Sampler.InitClassItems();
        m_Sampler.CreateCharts(true);
        m_Sampler.SyncItems(true, false);
    }
    // Element i carried `octets` (and a hundredth as many packets) in the last period.
    void SetCurrent(int i, std::int64_t octets)
    {
        TrendElement& element = *m_Settings.m_Elements.GetAt(static_cast<std::size_t>(i));
        SetCounts(element.m_Current, {octets, octets / 100});
        SetCounts(element.m_Total, {octets * 10, octets / 10});
    }
    const TrendSampler::TrendLine& LineOf(const std::string& name)
    {
        const TrendSampler::CTrendDataSum* item = m_Sampler.FindItem(name);
        EXPECT_NE(item, nullptr) << name;
        return *m_Sampler.GetLines().at(static_cast<std::size_t>(item->m_PlotIndex));
    }

    mutable TrendSettings m_Settings;
    // Item names by element index; elements past its end are named by address.
    std::vector<std::string> m_Names;
    TrendSampler m_Sampler{*this};
};

// ---- Sampling -----------------------------------------------------------------------

TEST_F(TrendSamplerTest, EachUpdateAddsThePeriodsRatePerSecondAtTheNewestPoint)
{
    SetUpTrend(360, 1, 2);
    m_Settings.m_UpdateRate = 10;
    SetCurrent(0, 100000);
    SetCurrent(1, 35000);
    m_Sampler.TakeTrendUpdate();

    ASSERT_EQ(m_Sampler.GetPlottedCount(), 2);
    const TrendSampler::TrendLine& first = LineOf("10.0.0.1");
    ASSERT_EQ(first.m_Values.size(), 360u);
    EXPECT_DOUBLE_EQ(first.m_Values.back(), 10000);
    EXPECT_TRUE(std::isnan(first.m_Values.front()));
    EXPECT_DOUBLE_EQ(LineOf("10.0.0.2").m_Values.back(), 3500);
    EXPECT_EQ(m_Settings.m_Elements.GetAt(0)->m_Samples.size(), 360u);
    EXPECT_DOUBLE_EQ(m_Settings.m_Elements.GetAt(0)->m_SampleOctetSum, 100000);
    EXPECT_DOUBLE_EQ(m_Sampler.GetClassItem(0).m_Current, 1000 + 350);
}

TEST_F(TrendSamplerTest, SamplesAreReusedInPlaceTheOldestBecomingTheNewest)
{
    SetUpTrend(4, 1, 1);
    TrendElement& element = *m_Settings.m_Elements.GetAt(0);
    SetCurrent(0, 100);
    m_Sampler.TakeTrendUpdate();
    const MonitorDataStatistic* const oldest = &element.m_Samples.back();
    SetCurrent(0, 300);
    m_Sampler.TakeTrendUpdate();

    ASSERT_EQ(element.m_Samples.size(), 4u);
    EXPECT_EQ(&element.m_Samples.front(), oldest);
    EXPECT_DOUBLE_EQ(element.m_Samples.front().GetOctets(MonitorDataStatistic::EVALUATE_RAW, 0), 300);
    EXPECT_DOUBLE_EQ(element.m_SampleOctetSum, 400);
}

TEST_F(TrendSamplerTest, AtDivisorTwoAPointSumsTwoPeriods)
{
    SetUpTrend(8, 2, 1);
    const std::int64_t periods[] = {100, 300, 500};
    for (const std::int64_t octets : periods) {
        SetCurrent(0, octets);
        m_Sampler.TakeTrendUpdate();
    }

    // The second period completed the point of the first two (a rate of
    // 400 over two seconds); the third joins the newest sample begun by the
    // second.
    const TrendElement& element = *m_Settings.m_Elements.GetAt(0);
    EXPECT_DOUBLE_EQ(element.m_Samples.front().GetOctets(MonitorDataStatistic::EVALUATE_RAW, 0), 800);
    EXPECT_DOUBLE_EQ(element.m_SampleOctetSum, 900);
    EXPECT_DOUBLE_EQ(LineOf("10.0.0.1").m_Values.back(), 200);
    EXPECT_EQ(LineOf("10.0.0.1").m_Values.size(), 4u);
}

TEST_F(TrendSamplerTest, SizeDataTypeFeedsEightClassLines)
{
    m_Settings.m_DataType = TrendSampler::DATA_SIZES;
    SetUpTrend(360, 1, 1);
    m_Settings.m_DataType = TrendSampler::DATA_SIZES;
    m_Sampler.ResetItems();
    m_Sampler.TakeTrendUpdate();
    EXPECT_EQ(m_Sampler.GetLines().size(), 8u);
}

TEST_F(TrendSamplerTest, TheBroadcastClassCountsThePacketsOfBroadcastHostsOnly)
{
    SetUpTrend(60, 1, 0);
    m_Settings.m_Elements.Append().ReplaceHost(Host("00:00:00:00:00:0a", "10.0.0.1"));
    m_Settings.m_Elements.Append().ReplaceHost(Host("00:00:00:00:00:0b", "10.0.0.255"));
    m_Settings.m_Elements.Append().ReplaceHost(Host("ff:ff:ff:ff:ff:ff"));
    SetCurrent(0, 100000);
    SetCurrent(1, 20000);
    SetCurrent(2, 3000);
    m_Sampler.TakeTrendUpdate();

    EXPECT_DOUBLE_EQ(m_Sampler.GetClassItem(0).m_Current, 1000 + 200 + 30);
    EXPECT_DOUBLE_EQ(m_Sampler.GetClassItem(1).m_Current, 200 + 30);
    EXPECT_DOUBLE_EQ(m_Sampler.GetClassItem(1).m_Total, 2000 + 300);
}

// ---- Items --------------------------------------------------------------------------

TEST_F(TrendSamplerTest, ElementsOfOneItemNameMakeOneItemWithTheirSum)
{
    SetUpTrend(360, 1, 2);
    SetCurrent(0, 100);
    SetCurrent(1, 200);
    m_Names = {"example.com", "example.com"};
    m_Sampler.ResetItems();
    m_Sampler.TakeTrendUpdate();

    ASSERT_EQ(m_Sampler.GetItems().size(), 1u);
    const TrendSampler::CTrendDataSum* item = m_Sampler.FindItem("example.com");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->m_ElementCount, 2);
    EXPECT_DOUBLE_EQ(m_Sampler.GetLines().at(0)->m_Values.back(), 300);
}

TEST_F(TrendSamplerTest, AnElementSilentWhenTheItemsWereReloadedGetsItsItemOnceItSends)
{
    SetUpTrend(360, 1, 2);
    m_Sampler.ResetItems();
    ASSERT_TRUE(m_Sampler.GetItems().empty());
    SetCurrent(1, 500);
    m_Sampler.TakeTrendUpdate();

    ASSERT_NE(m_Sampler.FindItem("10.0.0.2"), nullptr);
    EXPECT_DOUBLE_EQ(LineOf("10.0.0.2").m_Values.back(), 500);
}

TEST_F(TrendSamplerTest, AnElementSilentForAWholeWindowLosesItsItemAtTheTenthUpdate)
{
    SetUpTrend(4, 1, 2);
    SetCurrent(0, 100);
    SetCurrent(1, 100);
    ASSERT_FALSE(m_Sampler.TakeTrendUpdate());
    SetCurrent(0, 0);
    for (int update = 2; update <= 9; ++update)
        ASSERT_FALSE(m_Sampler.TakeTrendUpdate()) << "update " << update;
    ASSERT_NE(m_Sampler.FindItem("10.0.0.1"), nullptr);

    // Its samples have carried nothing since the fifth update.
    EXPECT_TRUE(m_Sampler.TakeTrendUpdate());
    EXPECT_EQ(m_Sampler.FindItem("10.0.0.1"), nullptr);
    ASSERT_NE(m_Sampler.FindItem("10.0.0.2"), nullptr);
    EXPECT_EQ(m_Sampler.GetItems().size(), 1u);
    EXPECT_DOUBLE_EQ(LineOf("10.0.0.2").m_Values.back(), 100);
}

// ---- Compression --------------------------------------------------------------------

TEST_F(TrendSamplerTest, TenLinesOf360PointsHalveAtTheTenthUpdateEachPointTheMeanOfItsPair)
{
    SetUpTrend(360, 1, 10);
    for (int update = 1; update <= 10; ++update) {
        for (int i = 0; i < 10; ++i)
            SetCurrent(i, 10 * update + i);
        m_Sampler.TakeTrendUpdate();
        if (update == 9) {
            ASSERT_EQ(LineOf("10.0.0.1").m_Values.size(), 360u);
        }
    }

    EXPECT_EQ(m_Settings.m_Divisor, 2);
    EXPECT_EQ(m_Settings.m_PlottedPoints, 180);
    const TrendSampler::TrendLine& line = LineOf("10.0.0.4");
    ASSERT_EQ(line.m_Values.size(), 180u);
    EXPECT_EQ(line.m_Capacity, 180);
    EXPECT_EQ(line.m_SecondsPerPoint, 2);
    // Element 3 carried 13, 23, ... 103: pairs (13, 23) ... (93, 103).
    const double means[] = {18, 38, 58, 78, 98};
    for (int k = 0; k < 5; ++k)
        EXPECT_DOUBLE_EQ(line.m_Values[175 + static_cast<std::size_t>(k)], means[k]) << k;
    EXPECT_TRUE(std::isnan(line.m_Values[174]));
    // The samples are merged in pairs too.
    const TrendElement& element = *m_Settings.m_Elements.GetAt(3);
    ASSERT_EQ(element.m_Samples.size(), 180u);
    EXPECT_DOUBLE_EQ(element.m_Samples.front().GetOctets(MonitorDataStatistic::EVALUATE_RAW, 0), 93 + 103);
}

// ---- Plot selection -----------------------------------------------------------------

TEST_F(TrendSamplerTest, WithMoreItemsThanTheLimitTheHeaviestSendersKeepTheLines)
{
    SetUpTrend(360, 1, 150);
    for (int i = 0; i < 150; ++i)
        SetCurrent(i, 1000 + 10 * i);
    EXPECT_TRUE(m_Sampler.TakeTrendUpdate());

    ASSERT_EQ(m_Sampler.GetPlottedCount(), 100);
    int plotted = 0;
    for (const TrendSampler::CTrendDataSum* item : m_Sampler.GetItems()) {
        const int host = std::stoi(item->m_Name.substr(item->m_Name.rfind('.') + 1)) - 1;
        EXPECT_EQ(item->m_Plotted, host >= 50) << item->m_Name;
        plotted += item->m_Plotted ? 1 : 0;
    }
    EXPECT_EQ(plotted, 100);
    // The fastest sender ranks first and its line is refilled from its samples.
    const TrendSampler::CTrendDataSum* fastest = m_Sampler.FindItem("10.0.0.150");
    ASSERT_NE(fastest, nullptr);
    EXPECT_EQ(fastest->m_PlotIndex, 0);
    EXPECT_DOUBLE_EQ(m_Sampler.GetLines()[0]->m_Values.back(), 1000 + 10 * 149);
}

struct MaxPlotsCase {
    const char* label;
    int maxPlots;
    int lines;
    int storedBack;
};

class MaxPlotsTest : public TrendSamplerTest, public ::testing::WithParamInterface<MaxPlotsCase> {};

TEST_P(MaxPlotsTest, LimitsTheLinesOfTheChart)
{
    const MaxPlotsCase& c = GetParam();
    m_Settings.m_MaxPlots = c.maxPlots;
    SetUpTrend(360, 1, 150);
    for (int i = 0; i < 150; ++i)
        SetCurrent(i, 1000 + 10 * i);
    m_Sampler.TakeTrendUpdate();

    EXPECT_EQ(m_Sampler.GetPlottedCount(), c.lines);
    EXPECT_EQ(m_Settings.m_MaxPlots, c.storedBack);
}

INSTANTIATE_TEST_SUITE_P(
    Limits, MaxPlotsTest,
    ::testing::Values(MaxPlotsCase{"FiveGivesFiveLines", 5, 5, 5}, MaxPlotsCase{"ZeroMeansTheSystemLimit", 0, 100, 0},
                      MaxPlotsCase{"AboveTheSystemLimitMeansIt", 250, 100, 250},
                      MaxPlotsCase{"NegativeIsStoredBackAsZero", -3, 100, 0}),
    [](const ::testing::TestParamInfo<MaxPlotsCase>& info) { return std::string(info.param.label); });

} // namespace
