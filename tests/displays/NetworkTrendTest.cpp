// How a network's trend names its items: the item that stands for the whole
// interface (an element without a station, or any element while the chart
// shows the interface's own traffic) reads "Bytes" or "Packets" by what the
// chart counts; a station's item is named as a device's partner is.
#include <gtest/gtest.h>

#include <string>

#include "displays/CDisplayDoc.h"
#include "displays/NetworkTrend.h"
#include "tests/capture/NameTableTestSupport.h"

namespace {

// The trend view working on a settings block of its own, without a document.
class TestNetworkTrend : public NetworkTrend {
public:
    explicit TestNetworkTrend(TrendSettings* settings) { m_Settings = settings; }
};

struct ItemNameCase {
    std::string name;
    int viewType;
    int dataType;
    // The element's station: none, or 10.0.0.7.
    bool station;
    std::string expected;
};

class NetworkTrendItemNameTest : public ::testing::TestWithParam<ItemNameCase>, protected TestHosts {};

TEST_P(NetworkTrendItemNameTest, NamesTheWholeInterfaceByWhatTheChartCounts)
{
    const ItemNameCase& c = GetParam();
    TrendSettings settings;
    settings.m_ViewType = c.viewType;
    settings.m_DataType = c.dataType;
    settings.m_NameType = NAME_ADDRESS;
    TrendElement& element = settings.m_Elements.Append();
    if (c.station)
        element.ReplaceHost(Host("00:00:00:00:00:07", "10.0.0.7"));
    TestNetworkTrend view(&settings);

    int mark = -1;
    EXPECT_EQ(view.GetItemName(0, mark, nullptr), c.expected);
    EXPECT_EQ(mark, 0);
    // Given the element, the same.
    EXPECT_EQ(view.GetItemName(-1, mark, &element), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Items, NetworkTrendItemNameTest,
    ::testing::Values(ItemNameCase{"InterfaceCountedInBytes", 1, CDisplayTrend::DATA_BYTES, false, "Bytes"},
                      ItemNameCase{"InterfaceCountedInPackets", 1, CDisplayTrend::DATA_PACKETS, false, "Packets"},
                      ItemNameCase{"InterfaceCountedBySizeReadsPackets", 1, CDisplayTrend::DATA_SIZES, false,
                                   "Packets"},
                      ItemNameCase{"OwnTrafficInBytes", 0, CDisplayTrend::DATA_BYTES, true, "Bytes"},
                      ItemNameCase{"OwnTrafficInPackets", 0, CDisplayTrend::DATA_PACKETS, true, "Packets"},
                      ItemNameCase{"AStationByItsAddress", 1, CDisplayTrend::DATA_BYTES, true, "10.0.0.7"}),
    [](const ::testing::TestParamInfo<ItemNameCase>& info) { return info.param.name; });

TEST(NetworkTrendTest, AnIndexWithoutAnElementReadsQuestionMarks)
{
    TrendSettings settings;
    settings.m_ViewType = 1;
    TestNetworkTrend view(&settings);
    int mark = -1;
    EXPECT_EQ(view.GetItemName(-1, mark, nullptr), "???");
    EXPECT_EQ(view.GetItemName(3, mark, nullptr), "???");
}

} // namespace
