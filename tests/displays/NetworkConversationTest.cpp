// The network conversation tab on a document whose host table holds one row
// per station (the network document's per-station totals, made here from
// hand-built replies): both directions together, the later of the last
// times, and charts that plot both directions whatever the traffic view.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include <QPersistentModelIndex>
#include <QTreeView>

#include "displays/NetworkConversation.h"
#include "tests/displays/ConversationViewFixture.h"

namespace {

using namespace displays_test;

class NetworkConversationTest : public ConversationViewFixture<NetworkConversation> {
protected:
    void Totals(const ConversationReplyBuilder& builder)
    {
        m_Doc.m_Hosts.m_Rows.UpdateHostTotals(*builder.Build()->GetArray());
        m_Doc.UpdateViews(nullptr, HINT_HOSTS);
    }
};

TEST_F(NetworkConversationTest, EachStationShowsItsTrafficBothWaysAndItsLastChange)
{
    m_Table.m_TrafficView = CDisplayConversations::VIEW_OUT_ONLY;
    Open();
    HostAddress* other = Host("00:00:00:00:00:02", "10.0.0.2");
    HostAddress* a = Host("00:00:00:00:00:0a", "10.0.0.10");
    Totals(ConversationReplyBuilder()
               .Station(m_Station, {{a, {100, 1, AtSecond(3)}, {10, 1, AtSecond(2)}}})
               .Station(other, {{a, {7, 1}, {}}}));
    Totals(ConversationReplyBuilder()
               .Station(m_Station, {{a, {900, 9, AtSecond(5)}, {50, 3, AtSecond(7)}}})
               .Station(other, {{a, {7, 1}, {}}}));

    ASSERT_EQ(LineCount(), 2);
    EXPECT_EQ(Rows().headerData(NetworkConversation::COLUMN_LAST_CHANGE, Qt::Horizontal).toString().toStdString(),
              "Last Change");
    const QModelIndex line = LineNamed("10.0.0.1");
    ASSERT_TRUE(line.isValid());
    // 8 frames out and 2 in this period, all there was.
    EXPECT_EQ(Cell(line, NetworkConversation::COLUMN_CURRENT), "10 (100%)");
    EXPECT_EQ(Cell(line, NetworkConversation::COLUMN_TOTAL), "12 (92%)");
    EXPECT_EQ(Cell(line, NetworkConversation::COLUMN_LAST_CHANGE), AtSecond(7).Format("%b %d, %H:%M:%S"));
    // Out only is asked for, in and out are plotted.
    EXPECT_DOUBLE_EQ(m_View->GetChartItemValue(CDisplayConversations::CHART_MAIN, 0), 100.0);
    EXPECT_DOUBLE_EQ(m_View->GetChartItemValue(CDisplayConversations::CHART_STRIP, 0), 12.0 / 13.0 * 100.0);
}

TEST_F(NetworkConversationTest, AStationLeftOutOfAReplyTakesItsLineWithIt)
{
    Open();
    HostAddress* other = Host("00:00:00:00:00:02", "10.0.0.2");
    HostAddress* third = Host("00:00:00:00:00:03", "10.0.0.3");
    HostAddress* a = Host("00:00:00:00:00:0a", "10.0.0.10");
    Totals(ConversationReplyBuilder().Station(m_Station, {{a, {100, 1}, {}}}).Station(other, {{a, {7, 1}, {}}}));
    Totals(ConversationReplyBuilder().Station(m_Station, {{a, {100, 1}, {}}}).Station(third, {{a, {7, 5}, {}}}));

    ASSERT_EQ(LineCount(), 2);
    EXPECT_FALSE(LineNamed("10.0.0.2").isValid());
    EXPECT_EQ(Cell(LineNamed("10.0.0.3"), NetworkConversation::COLUMN_TOTAL), "5 (83%)");
}

TEST_F(NetworkConversationTest, TheLastChangeColumnSortsByTime)
{
    Open();
    HostAddress* other = Host("00:00:00:00:00:02", "10.0.0.2");
    HostAddress* a = Host("00:00:00:00:00:0a", "10.0.0.10");
    Totals(ConversationReplyBuilder()
               .Station(m_Station, {{a, {100, 1, AtSecond(90)}, {}}})
               .Station(other, {{a, {7, 1, AtSecond(100)}, {}}}));
    m_View->SortByColumn(NetworkConversation::COLUMN_LAST_CHANGE);
    EXPECT_EQ(NameAt(0), "10.0.0.1");
    m_View->SortByColumn(NetworkConversation::COLUMN_LAST_CHANGE);
    EXPECT_EQ(NameAt(0), "10.0.0.2");
}

TEST_F(NetworkConversationTest, PastAHundredStationsTheChartsCarryNoItemsAndTheListKeepsItsLines)
{
    Open();
    std::vector<HostAddress*> stations;
    for (int i = 0; i < 151; ++i) {
        char mac[32];
        std::snprintf(mac, sizeof mac, "00:00:00:00:01:%02x", i);
        const std::string ip = "10.0.1." + std::to_string(i + 1);
        stations.push_back(Host(mac, ip.c_str()));
    }
    // The first `count` stations, each sending one frame to the same server.
    HostAddress* server = Host("00:00:00:00:00:0a", "10.0.0.10");
    auto report = [&](std::size_t count) {
        ConversationReplyBuilder builder;
        for (std::size_t i = 0; i < count; ++i)
            builder.Station(stations[i], {{server, {100, 1}, {}}});
        Totals(builder);
    };

    // 51 stations: each line has its chart items.
    report(51);
    ASSERT_EQ(LineCount(), 51);
    EXPECT_EQ(m_View->GetChartItemCount(CDisplayConversations::CHART_MAIN), 51);
    EXPECT_EQ(m_View->GetChartItemCount(CDisplayConversations::CHART_STRIP), 51);
    const CDisplayConversations::ConvLine* first = m_View->LineOf(LineNamed("10.0.1.1"));
    ASSERT_NE(first, nullptr);
    // The list's rows are kept too, not made anew.
    const QPersistentModelIndex firstRow(LineNamed("10.0.1.1"));

    // 151 rows: no chart items; the lines already there stay.
    report(151);
    ASSERT_EQ(LineCount(), 151);
    EXPECT_EQ(m_View->GetChartItemCount(CDisplayConversations::CHART_MAIN), 0);
    EXPECT_EQ(m_View->GetChartItemCount(CDisplayConversations::CHART_STRIP), 0);
    EXPECT_EQ(m_View->LineOf(LineNamed("10.0.1.1")), first);
    EXPECT_EQ(QModelIndex(firstRow), LineNamed("10.0.1.1"));
    EXPECT_EQ(Cell(LineNamed("10.0.1.151"), NetworkConversation::COLUMN_TOTAL), "1 (1%)");
    // A later pass of as many rows adds none either.
    report(151);
    EXPECT_EQ(m_View->GetChartItemCount(CDisplayConversations::CHART_MAIN), 0);

    // Back to a few: every line has its items again.
    report(4);
    ASSERT_EQ(LineCount(), 4);
    EXPECT_EQ(m_View->GetChartItemCount(CDisplayConversations::CHART_MAIN), 4);
    EXPECT_EQ(m_View->GetChartItemCount(CDisplayConversations::CHART_STRIP), 4);
    EXPECT_DOUBLE_EQ(m_View->GetChartItemValue(CDisplayConversations::CHART_STRIP, 0), 25.0);
}

} // namespace
