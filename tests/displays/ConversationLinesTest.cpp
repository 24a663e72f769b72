// Host rows merged into conversation lines, without a widget: one line per
// partner, hosts behind one MAC or of one domain merged with their sums,
// lines kept from pass to pass or made anew, the 100-row chart rule, and
// the plotted values under each traffic view.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "displays/CConvData.h"
#include "displays/ConversationLines.h"
#include "tests/displays/ReplyBuilders.h"

namespace {

using namespace displays_test;

// Feeds hand-built replies into a ConversationRowTable, merges its rows into ConversationLines and
// checks the lines, sums and Pass flags that result. Reply updates the rows from host
// conversations, Totals from host totals with a row per station. Both merge at once with
// m_Options, so a test sets its options before its first reply. m_Rows and m_Lines live through a
// whole test, and the counters in a reply are running totals: a period's traffic is the difference
// from the reply before, so a test of current values needs a second reply.
class ConversationLinesTest : public ::testing::Test, protected TestHosts {
protected:
    ConversationLines::Pass Reply(const ConversationReplyBuilder& builder)
    {
        m_Rows.UpdateHostConversations(*builder.Build()->GetArray());
        return m_Lines.Merge(m_Rows, m_Options);
    }
    ConversationLines::Pass Totals(const ConversationReplyBuilder& builder)
    {
        m_Rows.UpdateHostTotals(*builder.Build()->GetArray());
        return m_Lines.Merge(m_Rows, m_Options);
    }
    // The first `count` of 151 stations, each sending one frame to one server.
    ConversationLines::Pass Stations(std::size_t count)
    {
        while (m_Stations.size() < 151) {
            char mac[32];
            std::snprintf(mac, sizeof mac, "00:00:00:00:01:%02zx", m_Stations.size());
            const std::string ip = "10.0.1." + std::to_string(m_Stations.size() + 1);
            m_Stations.push_back(Host(mac, ip.c_str()));
        }
        ConversationReplyBuilder builder;
        for (std::size_t i = 0; i < count; ++i)
            builder.Station(m_Stations[i], {{m_Server, {100, 1}, {}}});
        return Totals(builder);
    }
    const ConvLine& LineAt(std::size_t index) const { return m_Lines.GetAt(index); }

    HostAddress* m_Station = Host("00:00:00:00:00:01", "10.0.0.1");
    HostAddress* m_Server = Host("00:00:00:00:00:0a", "10.0.0.10");
    std::vector<HostAddress*> m_Stations;
    ConversationRowTable m_Rows;
    ConversationLines m_Lines;
    ConversationLines::Options m_Options;
};

TEST_F(ConversationLinesTest, EachPartnerGetsALineWithItsSumsEachWayAndItsLastTimes)
{
    HostAddress* a = Host("00:00:00:00:00:0a", "10.0.0.10");
    HostAddress* b = Host("00:00:00:00:00:0b", "10.0.0.11");
    Reply(ConversationReplyBuilder().Station(m_Station, {{a, {1000, 10}, {500, 5}}, {b, {200, 2}, {100, 1}}}));
    Reply(ConversationReplyBuilder().Station(
        m_Station, {{a, {1600, 16, AtSecond(9)}, {800, 8, AtSecond(8)}}, {b, {300, 3}, {100, 1}}}));

    ASSERT_EQ(m_Lines.GetCount(), 2u);
    const ConvLine& line = LineAt(0);
    EXPECT_EQ(line.m_Key, ConversationLines::KeyOf(*a));
    // Packets this period: a 6 out and 3 in, b 1 out; 10 in all.
    EXPECT_DOUBLE_EQ(line.m_CurrentOut, 6);
    EXPECT_DOUBLE_EQ(line.m_CurrentIn, 3);
    EXPECT_DOUBLE_EQ(line.m_TotalOut, 16);
    EXPECT_EQ(line.m_LastOut, AtSecond(9));
    // b's traffic was given no time, so its last time stays null and does not borrow a's.
    EXPECT_TRUE(LineAt(1).m_LastIn.IsNull());
    EXPECT_DOUBLE_EQ(m_Lines.GetCurrentSum(), 10);
    // Both directions of the last reply: 16 + 8 for a and 3 + 1 for b.
    EXPECT_DOUBLE_EQ(m_Lines.GetTotalSum(), 28);
}

TEST_F(ConversationLinesTest, BytesAreSummedWhenTheTableCountsBytes)
{
    // Switches the sums from packets to bytes, so the pair {100, 1} counts as 100 and not as 1.
    m_Options.m_TrafficType = 1;
    HostAddress* a = Host("00:00:00:00:00:0a", "10.0.0.10");
    Reply(ConversationReplyBuilder().Station(m_Station, {{a, {100, 1}, {}}}));
    ASSERT_EQ(m_Lines.GetCount(), 1u);
    EXPECT_DOUBLE_EQ(LineAt(0).m_TotalOut, 100);
    EXPECT_DOUBLE_EQ(m_Lines.GetTotalSum(), 100);
}

// Three replies show that a merged line is summed afresh in a pass. The second leaves 4 + 3 = 7 on
// the line; were that kept, the third would give 17 instead of 5 + 5 = 10.
TEST_F(ConversationLinesTest, HostsBehindOneRouterMacMakeOneLineWithTheirSumUnderMacNames)
{
    m_Options.m_NameType = NAME_MAC;
    HostAddress* far1 = Host("00:00:00:00:00:99", "192.168.5.1");
    HostAddress* far2 = Host("00:00:00:00:00:99", "192.168.5.2");
    Reply(ConversationReplyBuilder().Station(m_Station, {{far1, {100, 1}, {}}, {far2, {200, 2}, {}}}));
    Reply(ConversationReplyBuilder().Station(m_Station, {{far1, {400, 4}, {}}, {far2, {500, 3}, {}}}));
    Reply(ConversationReplyBuilder().Station(m_Station, {{far1, {500, 5}, {}}, {far2, {600, 5}, {}}}));

    ASSERT_EQ(m_Lines.GetCount(), 1u);
    EXPECT_EQ(LineAt(0).m_MergeName, "00:00:00:00:00:99");
    // 1 + 2 packets out this period, 10 in total: the rows' sums, counted once.
    EXPECT_DOUBLE_EQ(LineAt(0).m_CurrentOut, 3);
    EXPECT_DOUBLE_EQ(LineAt(0).m_TotalOut, 10);
    // The document's rows keep their own values.
    ASSERT_EQ(m_Rows.GetCount(), 2u);
    // The sum belongs on the line, not in a row: had far2 been added into far1's row, this would
    // read 10.
    EXPECT_EQ(m_Rows.GetAt(0)->m_TotalSent.GetPackets(), 5);
    EXPECT_EQ(m_Rows.GetAt(1)->m_TotalSent.GetPackets(), 5);
    EXPECT_EQ(m_Rows.GetAt(0)->m_CurrentSent.GetPackets(), 1);
}

// c stands between a and b in the reply, so b and d have to find a's line past c's. The three
// names share the domain part example.com, which gives 1 + 2 + 3 = 6 packets on one line.
TEST_F(ConversationLinesTest, UnderDomainSummaryNamesOfOneDomainMergeAndShortNamesNever)
{
    m_Options.m_NameType = NAME_DOMAIN_SUMMARY;
    HostAddress* a = Host("00:00:00:00:00:0a", "10.0.0.10");
    HostAddress* b = Host("00:00:00:00:00:0b", "10.0.0.11");
    HostAddress* c = Host("00:00:00:00:00:0c", "10.0.0.12");
    HostAddress* d = Host("00:00:00:00:00:0d", "10.0.0.13");
    a->GetIp()->SetName("alpha.example.com");
    b->GetIp()->SetName("beta.example.com");
    c->GetIp()->SetName("example.com");
    d->GetIp()->SetName("gamma.example.com");
    Reply(ConversationReplyBuilder().Station(
        m_Station, {{a, {10, 1}, {}}, {c, {10, 1}, {}}, {b, {20, 2}, {}}, {d, {30, 3}, {}}}));
    // "example.com" has one dot: never merged, nor merged into.
    ASSERT_EQ(m_Lines.GetCount(), 2u);
    EXPECT_DOUBLE_EQ(LineAt(0).m_TotalOut, 6);
    // The merged line shows the domain alone.
    EXPECT_EQ(LineAt(0).m_NameSuffixLength, static_cast<int>(std::string("example.com").size()));
    EXPECT_EQ(LineAt(1).m_MergeName, "example.com");
    EXPECT_EQ(LineAt(1).m_NameSuffixLength, 0);
}

TEST_F(ConversationLinesTest, LinesStayWhilePartnersStayAndNewPartnersComeAtTheEnd)
{
    HostAddress* a = Host("00:00:00:00:00:0a", "10.0.0.10");
    HostAddress* b = Host("00:00:00:00:00:0b", "10.0.0.11");
    ConversationLines::Pass pass = Reply(ConversationReplyBuilder().Station(m_Station, {{a, {100, 1}, {}}}));
    // The first lines are all new, nothing was made anew.
    EXPECT_FALSE(pass.m_Rebuilt);
    EXPECT_EQ(pass.m_FirstNew, 0u);
    const ConvLine* first = &LineAt(0);

    pass = Reply(ConversationReplyBuilder().Station(m_Station, {{a, {150, 2}, {}}, {b, {700, 7}, {}}}));
    EXPECT_FALSE(pass.m_Rebuilt);
    // One line existed before the pass, so index 1 is the first one added.
    EXPECT_EQ(pass.m_FirstNew, 1u);
    ASSERT_EQ(m_Lines.GetCount(), 2u);
    // The line object keeps its address while another is appended, so a pointer taken before the
    // pass can still be looked up with IndexOf below.
    EXPECT_EQ(&LineAt(0), first);
    EXPECT_EQ(LineAt(1).m_Key, ConversationLines::KeyOf(*b));
    EXPECT_EQ(LineAt(1).m_Colour, 1);
    EXPECT_EQ(m_Lines.IndexOf(first), 0);
}

// Comparing counts cannot reveal this change, with two rows and two lines; the partners themselves
// have to be compared.
TEST_F(ConversationLinesTest, APartnerLeavingAsAnotherArrivesMakesTheLinesAnew)
{
    HostAddress* a = Host("00:00:00:00:00:0a", "10.0.0.10");
    HostAddress* b = Host("00:00:00:00:00:0b", "10.0.0.11");
    HostAddress* c = Host("00:00:00:00:00:0c", "10.0.0.12");
    Reply(ConversationReplyBuilder().Station(m_Station, {{a, {100, 1}, {}}, {b, {200, 2}, {}}}));
    // b drops out as c comes: as many rows as lines, b's row deleted.
    const ConversationLines::Pass pass =
        Reply(ConversationReplyBuilder().Station(m_Station, {{a, {150, 2}, {}}, {c, {700, 7}, {}}}));

    EXPECT_TRUE(pass.m_Rebuilt);
    // After a rebuild all lines are new, so the first new index is 0 and line pointers from an
    // earlier pass no longer hold.
    EXPECT_EQ(pass.m_FirstNew, 0u);
    ASSERT_EQ(m_Lines.GetCount(), 2u);
    EXPECT_EQ(LineAt(1).m_Key, ConversationLines::KeyOf(*c));
    EXPECT_DOUBLE_EQ(LineAt(1).m_TotalOut, 7);
    EXPECT_DOUBLE_EQ(LineAt(0).m_TotalOut, 2);
}

// The chart rule over two passes of a network tab's stations, or a device
// tab's (which lists only when large).
struct ChartRuleCase {
    const char* name;
    bool listsOnlyWhenLarge;
    std::size_t firstRows;
    std::size_t secondRows;
    // This flag and the two below describe the second pass; the first only prepares the lines.
    bool rebuilt;
    // Set when lines are kept but lose their chart items: going from 51 to 151 rows sets it, while
    // staying at 151 or rebuilding does not.
    bool chartItemsDropped;
    bool chartless;
};

class ConversationLinesChartRuleTest : public ConversationLinesTest,
                                       public ::testing::WithParamInterface<ChartRuleCase> {};

TEST_P(ConversationLinesChartRuleTest, DecidesWhetherLinesStayAndCarryChartItems)
{
    const ChartRuleCase& given = GetParam();
    m_Options.m_ListsOnlyWhenLarge = given.listsOnlyWhenLarge;
    // The result of this pass is not checked; it leaves lines for the second pass to keep, strip
    // or replace.
    Stations(given.firstRows);
    const ConversationLines::Pass pass = Stations(given.secondRows);
    EXPECT_EQ(pass.m_Rebuilt, given.rebuilt);
    EXPECT_EQ(pass.m_ChartItemsDropped, given.chartItemsDropped);
    EXPECT_EQ(pass.m_Chartless, given.chartless);
    EXPECT_EQ(m_Lines.IsChartless(), given.chartless);
    EXPECT_EQ(m_Lines.GetCount(), given.secondRows);
}

// The limit is tested on both sides: 100 rows still carry chart items, 101 do not. Lines stay when
// rows are added, 51 to 151, but are made anew when rows leave, 151 to 4. A device tab at 101 rows
// rebuilds even though its rows are the same.
const ChartRuleCase kChartRuleCases[] = {
    {"AHundredRowsStillCarryChartItems", false, 51, 100, false, false, false},
    {"PastAHundredTheLinesStayAndLoseTheirChartItems", false, 51, 151, false, true, true},
    {"ALaterPassPastAHundredDropsNothingMore", false, 151, 151, false, false, true},
    {"BackToAFewTheLinesAreMadeAnewWithChartItems", false, 151, 4, true, false, false},
    {"ADeviceTabPastAHundredMakesItsLinesAnewEveryPass", true, 101, 101, true, false, true},
    {"ADeviceTabUpToAHundredKeepsItsLines", true, 100, 100, false, false, false},
};

INSTANTIATE_TEST_SUITE_P(Passes, ConversationLinesChartRuleTest, ::testing::ValuesIn(kChartRuleCases),
                         [](const ::testing::TestParamInfo<ChartRuleCase>& info) {
                             return std::string(info.param.name);
                         });

// The plotted values of one partner, 6 packets out and 3 in this period and
// 16 out and 8 in in total, under each traffic view.
struct PlotCase {
    const char* name;
    int view;
    double current;
    double total;
};

class ConversationLinesPlotTest : public ConversationLinesTest, public ::testing::WithParamInterface<PlotCase> {};

TEST_P(ConversationLinesPlotTest, PlotsTheDirectionsOfTheTrafficView)
{
    const PlotCase& given = GetParam();
    m_Options.m_TrafficView = given.view;
    HostAddress* a = Host("00:00:00:00:00:0a", "10.0.0.10");
    Reply(ConversationReplyBuilder().Station(m_Station, {{a, {1000, 10}, {500, 5}}}));
    // The second reply gives a period to plot: 16 - 10 = 6 packets out and 8 - 5 = 3 in.
    Reply(ConversationReplyBuilder().Station(m_Station, {{a, {1600, 16}, {800, 8}}}));
    ASSERT_EQ(m_Lines.GetCount(), 1u);
    EXPECT_DOUBLE_EQ(LineAt(0).m_PlottedCurrent, given.current);
    EXPECT_DOUBLE_EQ(LineAt(0).m_PlottedTotal, given.total);
}

// The first view adds both directions, 6 + 3 = 9 for the period and 16 + 8 = 24 in total; the
// other two take one direction alone.
const PlotCase kPlotCases[] = {
    {"InAndOut", ConversationLines::VIEW_IN_AND_OUT, 9, 24},
    {"OutOnly", ConversationLines::VIEW_OUT_ONLY, 6, 16},
    {"InOnly", ConversationLines::VIEW_IN_ONLY, 3, 8},
};

INSTANTIATE_TEST_SUITE_P(Views, ConversationLinesPlotTest, ::testing::ValuesIn(kPlotCases),
                         [](const ::testing::TestParamInfo<PlotCase>& info) { return std::string(info.param.name); });

// In a.b.example.com the second dot from the right stands before "example", so everything up to it
// is dropped. A name with fewer than two dots, the empty one included, gives an empty domain part,
// which fits example.com keeping its own line in the merge test above.
TEST(ConversationLinesDomainPartTest, IsThePartAfterTheSecondDotFromTheRight)
{
    const std::pair<const char*, const char*> cases[] = {
        {"alpha.example.com", "example.com"}, {"a.b.example.com", "example.com"}, {"example.com", ""},
        {"localhost", ""}, {".com", ""}, {"", ""},
    };
    for (const auto& [name, domain] : cases)
        EXPECT_EQ(ConversationLines::DomainPart(name), domain) << name;
}

} // namespace
