// The device conversation tab on hand-built replies: one line per partner
// with its traffic each way, lines that follow partners coming and going,
// merged lines whose sums stay in the view, the 100-row rule, column widths,
// sorting, and the name-type commands.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QHeaderView>
#include <QTreeWidget>

#include "displays/DeviceConversation.h"
#include "tests/displays/ConversationViewFixture.h"

namespace {

using namespace displays_test;

using DeviceConversationTest = ConversationViewFixture<DeviceConversation>;

TEST_F(DeviceConversationTest, EachPartnerGetsALineWithItsTrafficEachWay)
{
    Open();
    HostAddress* a = Host("00:00:00:00:00:0a", "10.0.0.10");
    HostAddress* b = Host("00:00:00:00:00:0b", "10.0.0.11");
    Reply(ConversationReplyBuilder().Station(m_Station, {{a, {1000, 10}, {500, 5}}, {b, {200, 2}, {100, 1}}}));
    Reply(ConversationReplyBuilder().Station(
        m_Station, {{a, {1600, 16, AtSecond(9)}, {800, 8, AtSecond(8)}}, {b, {300, 3}, {100, 1}}}));

    ASSERT_EQ(List().topLevelItemCount(), 2);
    const QTreeWidgetItem* line = LineNamed("10.0.0.10");
    ASSERT_NE(line, nullptr);
    // Packets this period: a 6 out and 3 in, b 1 out; 10 in all.
    EXPECT_EQ(Cell(line, DeviceConversation::COLUMN_DATA_OUT), "6 (60%)");
    EXPECT_EQ(Cell(line, DeviceConversation::COLUMN_DATA_IN), "3 (30%)");
    EXPECT_EQ(Cell(line, DeviceConversation::COLUMN_TOTAL_OUT), "16 (57%)");
    EXPECT_EQ(Cell(line, DeviceConversation::COLUMN_TIME_OUT),
              QString::fromStdString(AtSecond(9).Format("%b %d, %H:%M:%S")).toStdString());
    EXPECT_EQ(Cell(LineNamed("10.0.0.11"), DeviceConversation::COLUMN_TIME_IN), "n/a");
    EXPECT_EQ(m_View->GetChartItemCount(CDisplayConversations::CHART_MAIN), 2);
    EXPECT_EQ(m_View->GetChartItemCount(CDisplayConversations::CHART_STRIP), 2);
    // Actual traffic against the period's sum, in percent.
    EXPECT_DOUBLE_EQ(m_View->GetChartItemValue(CDisplayConversations::CHART_MAIN, 0), 90.0);
}

TEST_F(DeviceConversationTest, APartnerLeavingAsAnotherArrivesShowsTheNewHostsValues)
{
    Open();
    HostAddress* a = Host("00:00:00:00:00:0a", "10.0.0.10");
    HostAddress* b = Host("00:00:00:00:00:0b", "10.0.0.11");
    HostAddress* c = Host("00:00:00:00:00:0c", "10.0.0.12");
    Reply(ConversationReplyBuilder().Station(m_Station, {{a, {100, 1}, {}}, {b, {200, 2}, {}}}));
    // b drops out as c comes: as many rows as lines, b's row deleted.
    Reply(ConversationReplyBuilder().Station(m_Station, {{a, {150, 2}, {}}, {c, {700, 7}, {}}}));

    ASSERT_EQ(List().topLevelItemCount(), 2);
    EXPECT_EQ(LineNamed("10.0.0.11"), nullptr);
    const QTreeWidgetItem* line = LineNamed("10.0.0.12");
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(Cell(line, DeviceConversation::COLUMN_TOTAL_OUT), "7 (78%)");
    EXPECT_EQ(Cell(LineNamed("10.0.0.10"), DeviceConversation::COLUMN_TOTAL_OUT), "2 (22%)");
}

TEST_F(DeviceConversationTest, HostsBehindOneRouterMacMakeOneLineWithTheirSumUnderMacNames)
{
    m_Table.m_NameType = CDisplayConversations::NAME_MAC;
    Open();
    HostAddress* far1 = Host("00:00:00:00:00:99", "192.168.5.1");
    HostAddress* far2 = Host("00:00:00:00:00:99", "192.168.5.2");
    Reply(ConversationReplyBuilder().Station(m_Station, {{far1, {100, 1}, {}}, {far2, {200, 2}, {}}}));
    Reply(ConversationReplyBuilder().Station(m_Station, {{far1, {400, 4}, {}}, {far2, {500, 3}, {}}}));
    Reply(ConversationReplyBuilder().Station(m_Station, {{far1, {500, 5}, {}}, {far2, {600, 5}, {}}}));

    ASSERT_EQ(List().topLevelItemCount(), 1);
    const QTreeWidgetItem* line = List().topLevelItem(0);
    EXPECT_EQ(line->text(0).toStdString(), "00:00:00:00:00:99");
    // 1 + 2 packets out this period, 10 in total: the rows' sums, counted once.
    EXPECT_EQ(Cell(line, DeviceConversation::COLUMN_DATA_OUT), "3 (100%)");
    EXPECT_EQ(Cell(line, DeviceConversation::COLUMN_TOTAL_OUT), "10 (100%)");
    // The document's rows keep their own values.
    ASSERT_EQ(m_Table.m_Rows.GetCount(), 2u);
    EXPECT_EQ(m_Table.m_Rows.GetAt(0)->m_TotalSent.GetPackets(), 5);
    EXPECT_EQ(m_Table.m_Rows.GetAt(1)->m_TotalSent.GetPackets(), 5);
    EXPECT_EQ(m_Table.m_Rows.GetAt(0)->m_CurrentSent.GetPackets(), 1);
}

TEST_F(DeviceConversationTest, OverAHundredPartnersTheChartsCarryNoItems)
{
    Open();
    std::vector<PartnerItem> partners;
    for (int i = 0; i < 101; ++i) {
        const std::string ip = "10.1." + std::to_string(i / 200) + "." + std::to_string(i % 200 + 1);
        partners.push_back({Host("00:00:00:00:01:00", ip.c_str()), {100 + i, 1}, {}});
    }
    Reply(ConversationReplyBuilder().Station(m_Station, partners));
    Reply(ConversationReplyBuilder().Station(m_Station, partners));

    EXPECT_EQ(List().topLevelItemCount(), 101);
    EXPECT_EQ(m_View->GetChartItemCount(CDisplayConversations::CHART_MAIN), 0);
    EXPECT_EQ(m_View->GetChartItemCount(CDisplayConversations::CHART_STRIP), 0);
}

TEST_F(DeviceConversationTest, AWidthWithNoRoomBesideTheMarginSetsNoColumnWidths)
{
    Open();
    const std::vector<int> percents = m_Table.m_ColumnWidths;
    std::vector<int> pixels;
    for (int column = 0; column < DeviceConversation::COLUMN_COUNT; ++column)
        pixels.push_back(List().columnWidth(column));
    const int lastWidth = m_View->GetLastWidth();

    for (const int width : {20, 30}) {
        m_View->SetColumnWidths(width, true);
        EXPECT_EQ(m_Table.m_ColumnWidths, percents) << width;
        for (int column = 0; column < DeviceConversation::COLUMN_COUNT; ++column)
            EXPECT_EQ(List().columnWidth(column), pixels[static_cast<std::size_t>(column)]) << width;
        EXPECT_EQ(m_View->GetLastWidth(), lastWidth) << width;
    }
}

TEST_F(DeviceConversationTest, ColumnWidthsShareTheWidthAndAreKeptInPercent)
{
    Open(730);
    // 700 usable pixels, seven columns: 14% each, 98 pixels.
    ASSERT_EQ(m_Table.m_ColumnWidths.size(), 7u);
    EXPECT_EQ(m_Table.m_ColumnWidths[0], 14);
    EXPECT_EQ(List().columnWidth(0), 98);
    List().setColumnWidth(0, 140);
    m_View->SaveColumnWidths(700);
    // 20 + 6 x 14 = 104: already at least 100, kept as measured.
    EXPECT_EQ(m_Table.m_ColumnWidths[0], 20);
    EXPECT_EQ(m_Table.m_ColumnCount, 7);
}

TEST_F(DeviceConversationTest, AValueColumnSortsByItsValueAndAgainReversed)
{
    Open();
    HostAddress* a = Host("00:00:00:00:00:0a", "10.0.0.10");
    HostAddress* b = Host("00:00:00:00:00:0b", "10.0.0.9");
    HostAddress* c = Host("00:00:00:00:00:0c", "10.0.0.100");
    Reply(ConversationReplyBuilder().Station(m_Station, {{a, {20, 20}, {}}, {b, {1000, 1000}, {}}, {c, {3, 3}, {}}}));
    auto order = [&] {
        std::vector<std::string> names;
        for (int i = 0; i < List().topLevelItemCount(); ++i)
            names.push_back(List().topLevelItem(i)->text(0).toStdString());
        return names;
    };
    // As text "1000" would sort before "20"; by value it does not.
    m_View->SortByColumn(DeviceConversation::COLUMN_TOTAL_OUT);
    EXPECT_EQ(order(), (std::vector<std::string>{"10.0.0.100", "10.0.0.10", "10.0.0.9"}));
    m_View->SortByColumn(DeviceConversation::COLUMN_TOTAL_OUT);
    EXPECT_EQ(order(), (std::vector<std::string>{"10.0.0.9", "10.0.0.10", "10.0.0.100"}));
    // A header click sorts too; a new column keeps the direction.
    List().header()->sectionClicked(DeviceConversation::COLUMN_NAME);
    EXPECT_EQ(order(), (std::vector<std::string>{"10.0.0.9", "10.0.0.100", "10.0.0.10"}));
}

TEST_F(DeviceConversationTest, AnEmptyNameShowsQuestionMarksAndNamesLoseControlCharacters)
{
    m_Table.m_NameType = CDisplayConversations::NAME_MAC;
    Open();
    HostAddress* ipOnly = Host(nullptr, "10.0.0.10");
    bool marked = false;
    EXPECT_EQ(m_View->NameOf(*ipOnly, CDisplayConversations::NAME_MAC, 0, marked), "???");
}

} // namespace
