// A trend view on a view-less display document whose trend elements the
// test makes by hand: host items named by address, bytes, one-second
// periods. The document's object has no name, so nothing is written to the
// settings store.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "config/ExplorerInfo.h"
#include "displays/CDisplayDoc.h"
#include "displays/DeviceTrend.h"
#include "displays/NetworkTrend.h"
#include "tests/displays/ReplyBuilders.h"
#include "tests/displays/TestDisplayDoc.h"
#include "tests/displays/TrendSettingsFill.h"

namespace displays_test {

// A trend view (a device's or a network's) working on the given settings
// block.
template <typename View>
class TestTrendOf : public View {
public:
    explicit TestTrendOf(TrendSettings* settings) { this->m_Settings = settings; }

    // The legend and the state the initial update leaves, without asking
    // the monitor for the trend.
    void MakeLegend() { this->CreateLegend("test"); }
    void SetInitialised() { this->m_Initialised = true; }
    // The initial update on the settings as they stand.
    void Start()
    {
        this->ApplyMaxPlots();
        MakeLegend();
        this->InitClassItems();
        this->CreateCharts(true);
        this->SyncItems(true, false);
        SetInitialised();
    }
};
using TestTrend = TestTrendOf<DeviceTrend>;
using TestNetworkTrendView = TestTrendOf<NetworkTrend>;

class CDisplayTrendTest : public ::testing::Test, protected TestHosts {
protected:
    CDisplayTrendTest()
    {
        m_Doc.m_bAutoDelete = false;
        m_Doc.AddView(&m_View);
    }

    // `hosts` host items by address text, bytes, one-second periods.
    void SetUpTrend(int sampleSize, int divisor, int hosts)
    {
        FillSettings(sampleSize, divisor, hosts);
        m_View.Start();
    }
    // The settings and elements of SetUpTrend, no view started on them.
    void FillSettings(int sampleSize, int divisor, int hosts)
    {
        FillTrendSettings(m_Settings, *this, sampleSize, divisor, hosts);
    }
    // Element i carried `octets` (and a hundredth as many packets) in the last period.
    void SetCurrent(int i, std::int64_t octets)
    {
        TrendElement& element = *m_Settings.m_Elements.GetAt(static_cast<std::size_t>(i));
        SetCounts(element.m_Current, {octets, octets / 100});
        SetCounts(element.m_Total, {octets * 10, octets / 10});
    }
    const CDisplayTrend::TrendLine& LineOf(const std::string& name)
    {
        const CDisplayTrend::CTrendDataSum* item = m_View.FindItem(name);
        EXPECT_NE(item, nullptr) << name;
        return *m_View.GetLines().at(static_cast<std::size_t>(item->m_PlotIndex));
    }

    ExplorerInfo m_Object;
    TestDisplayDoc m_Doc{&m_Object};
    TrendSettings& m_Settings = *m_Doc.GetTrendSettings();
    TestTrend m_View{&m_Settings};
};

} // namespace displays_test
