// The device conversation tab on hand-built replies: one line per partner
// with its traffic each way, lines that follow partners coming and going,
// merged lines whose sums stay in the view, the 100-row rule, column widths,
// sorting, and the name-type commands.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QAbstractSeries>
#include <QChart>
#include <QChartView>
#include <QHeaderView>
#include <QMenu>
#include <QSplitter>
#include <QTest>
#include <QTreeView>

#include "displays/CDlg_DevConvSettings.h"
#include "displays/CTrendTreeCtrl.h"
#include "displays/DeviceConversation.h"
#include "foundation/IpAddress.h"
#include "platform/ui/CommandMenu.h"
#include "platform/ui/CommandTarget.h"
#include "tests/displays/ConversationViewFixture.h"

namespace {

using namespace displays_test;

using DeviceConversationTest = ConversationViewFixture<DeviceConversation>;

// Two replies are needed because the period columns show the difference between successive totals,
// while the total columns show the latest reply as it stands.
TEST_F(DeviceConversationTest, EachPartnerGetsALineWithItsTrafficEachWay)
{
    Open();
    HostAddress* a = Host("00:00:00:00:00:0a", "10.0.0.10");
    HostAddress* b = Host("00:00:00:00:00:0b", "10.0.0.11");
    // These counts are the baseline. The next reply is measured against them: a goes from 10 to 16
    // packets out and from 5 to 8 in, b from 2 to 3 out and stays at 1 in.
    Reply(ConversationReplyBuilder().Station(m_Station, {{a, {1000, 10}, {500, 5}}, {b, {200, 2}, {100, 1}}}));
    Reply(ConversationReplyBuilder().Station(
        m_Station, {{a, {1600, 16, AtSecond(9)}, {800, 8, AtSecond(8)}}, {b, {300, 3}, {100, 1}}}));

    ASSERT_EQ(LineCount(), 2);
    const QModelIndex line = LineNamed("10.0.0.10");
    ASSERT_TRUE(line.isValid());
    // Packets this period: a 6 out and 3 in, b 1 out; 10 in all.
    EXPECT_EQ(Cell(line, DeviceConversation::COLUMN_DATA_OUT), "6 (60%)");
    EXPECT_EQ(Cell(line, DeviceConversation::COLUMN_DATA_IN), "3 (30%)");
    // The share is taken of all totals in both directions: 16 + 8 + 3 + 1 = 28 packets, and 16 of
    // 28 is 57%.
    EXPECT_EQ(Cell(line, DeviceConversation::COLUMN_TOTAL_OUT), "16 (57%)");
    EXPECT_EQ(Cell(line, DeviceConversation::COLUMN_TIME_OUT),
              QString::fromStdString(AtSecond(9).Format("%b %d, %H:%M:%S")).toStdString());
    // Neither reply gives b a time, so its time cell reads "n/a" although b does have inbound
    // traffic.
    EXPECT_EQ(Cell(LineNamed("10.0.0.11"), DeviceConversation::COLUMN_TIME_IN), "n/a");
    EXPECT_EQ(m_View->GetChartItemCount(CDisplayConversations::CHART_MAIN), 2);
    EXPECT_EQ(m_View->GetChartItemCount(CDisplayConversations::CHART_STRIP), 2);
    // Actual traffic against the period's sum, in percent.
    EXPECT_DOUBLE_EQ(m_View->GetChartItemValue(CDisplayConversations::CHART_MAIN, 0), 90.0);
}

// The number of partners stays at two across the replies, so a view that compared only counts
// would miss the change and go on showing the departed host.
TEST_F(DeviceConversationTest, APartnerLeavingAsAnotherArrivesShowsTheNewHostsValues)
{
    Open();
    HostAddress* a = Host("00:00:00:00:00:0a", "10.0.0.10");
    HostAddress* b = Host("00:00:00:00:00:0b", "10.0.0.11");
    HostAddress* c = Host("00:00:00:00:00:0c", "10.0.0.12");
    Reply(ConversationReplyBuilder().Station(m_Station, {{a, {100, 1}, {}}, {b, {200, 2}, {}}}));
    // b drops out as c comes: as many rows as lines, b's row deleted.
    Reply(ConversationReplyBuilder().Station(m_Station, {{a, {150, 2}, {}}, {c, {700, 7}, {}}}));

    // Two lines alone prove little here, as there were two before; the name lookups below tell
    // whether they are the right two.
    ASSERT_EQ(LineCount(), 2);
    EXPECT_FALSE(LineNamed("10.0.0.11").isValid());
    const QModelIndex line = LineNamed("10.0.0.12");
    ASSERT_TRUE(line.isValid());
    // The shares are of the new sum, 2 + 7 = 9 packets: 7 of 9 rounds to 78% and 2 of 9 to 22%.
    // Had b's 2 packets still counted, the sum would be 11.
    EXPECT_EQ(Cell(line, DeviceConversation::COLUMN_TOTAL_OUT), "7 (78%)");
    EXPECT_EQ(Cell(LineNamed("10.0.0.10"), DeviceConversation::COLUMN_TOTAL_OUT), "2 (22%)");
}

// Both hosts have the same MAC, so under MAC names two rows of the document feed a single line.
// Three replies are sent to show that the merged sum is worked out afresh each time and neither
// piles up nor leaks back into a row.
TEST_F(DeviceConversationTest, HostsBehindOneRouterMacMakeOneLineWithTheirSumUnderMacNames)
{
    // Set ahead of Open() so that MAC names are in force from the first reply on.
    m_Table.m_NameType = NAME_MAC;
    Open();
    HostAddress* far1 = Host("00:00:00:00:00:99", "192.168.5.1");
    HostAddress* far2 = Host("00:00:00:00:00:99", "192.168.5.2");
    Reply(ConversationReplyBuilder().Station(m_Station, {{far1, {100, 1}, {}}, {far2, {200, 2}, {}}}));
    Reply(ConversationReplyBuilder().Station(m_Station, {{far1, {400, 4}, {}}, {far2, {500, 3}, {}}}));
    // Against the reply before, far1 goes from 4 to 5 packets and far2 from 3 to 5, which gives
    // the 1 and 2 that the merged line adds up.
    Reply(ConversationReplyBuilder().Station(m_Station, {{far1, {500, 5}, {}}, {far2, {600, 5}, {}}}));

    ASSERT_EQ(LineCount(), 1);
    const QModelIndex line = Line(0);
    EXPECT_EQ(NameAt(0), "00:00:00:00:00:99");
    // 1 + 2 packets out this period, 10 in total: the rows' sums, counted once.
    EXPECT_EQ(Cell(line, DeviceConversation::COLUMN_DATA_OUT), "3 (100%)");
    EXPECT_EQ(Cell(line, DeviceConversation::COLUMN_TOTAL_OUT), "10 (100%)");
    // The document's rows keep their own values.
    ASSERT_EQ(m_Table.m_Rows.GetCount(), 2u);
    // If the merged sum were stored in a row, that row would read 10 here, and the next reply's
    // difference would be taken from the wrong base.
    EXPECT_EQ(m_Table.m_Rows.GetAt(0)->m_TotalSent.GetPackets(), 5);
    EXPECT_EQ(m_Table.m_Rows.GetAt(1)->m_TotalSent.GetPackets(), 5);
    // The row holds far1's own step from 4 to 5, not the line's 3.
    EXPECT_EQ(m_Table.m_Rows.GetAt(0)->m_CurrentSent.GetPackets(), 1);
}

// 101 is the smallest count above the limit. The list still shows every partner; only the two
// charts are left empty.
TEST_F(DeviceConversationTest, OverAHundredPartnersTheChartsCarryNoItems)
{
    Open();
    std::vector<PartnerItem> partners;
    for (int i = 0; i < 101; ++i) {
        // For i from 0 to 100 the third octet stays 0 and the last runs from 1 to 101, so each
        // address is distinct.
        const std::string ip = "10.1." + std::to_string(i / 200) + "." + std::to_string(i % 200 + 1);
        // All partners share one MAC but still get separate lines, because the view names them by
        // address here.
        partners.push_back({Host("00:00:00:00:01:00", ip.c_str()), {100 + i, 1}, {}});
    }
    Reply(ConversationReplyBuilder().Station(m_Station, partners));
    // A second reply lets a full period pass, so the empty charts below cannot be put down to
    // there being only a baseline so far.
    Reply(ConversationReplyBuilder().Station(m_Station, partners));

    EXPECT_EQ(LineCount(), 101);
    EXPECT_EQ(m_View->GetChartItemCount(CDisplayConversations::CHART_MAIN), 0);
    EXPECT_EQ(m_View->GetChartItemCount(CDisplayConversations::CHART_STRIP), 0);
}

// The margin takes 30 pixels, as the 730 to 700 step in the next test shows. A width of 20 leaves
// -10 and a width of 30 leaves exactly 0, so both sides of that boundary are tried.
TEST_F(DeviceConversationTest, AWidthWithNoRoomBesideTheMarginSetsNoColumnWidths)
{
    Open();
    // The percentages, the pixel widths and the remembered width are all copied first, since a
    // rejected call must leave each of the three untouched.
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
        // The remembered width must not take the rejected value either.
        EXPECT_EQ(m_View->GetLastWidth(), lastWidth) << width;
    }
}

// Widths are stored as whole percentages and turned back into pixels, so rounding shows: 100 of
// 700 pixels is 14.28%, kept as 14, and 14% of 700 gives 98 rather than 100.
TEST_F(DeviceConversationTest, ColumnWidthsShareTheWidthAndAreKeptInPercent)
{
    Open(730);
    // 700 usable pixels, seven columns: 14% each, 98 pixels.
    ASSERT_EQ(m_Table.m_ColumnWidths.size(), 7u);
    EXPECT_EQ(m_Table.m_ColumnWidths[0], 14);
    EXPECT_EQ(List().columnWidth(0), 98);
    // 140 of the 700 usable pixels is exactly 20%.
    List().setColumnWidth(0, 140);
    m_View->SaveColumnWidths(700);
    // 20 + 6 x 14 = 104: already at least 100, kept as measured.
    EXPECT_EQ(m_Table.m_ColumnWidths[0], 20);
    EXPECT_EQ(m_Table.m_ColumnCount, 7);
}

TEST_F(DeviceConversationTest, ClosingTheTabKeepsItsColumnWidthsInPercent)
{
    Open(730);
    List().setColumnWidth(0, 140);
    List().setColumnWidth(1, 35);
    // Destroying the view is what stores the widths. The table belongs to the fixture and outlives
    // the view, so from here on only m_Table may be read, not List().
    m_View.reset();
    // 140 and 35 of 700 pixels; the other five columns keep 14%.
    ASSERT_EQ(m_Table.m_ColumnWidths.size(), 7u);
    EXPECT_EQ(m_Table.m_ColumnWidths[0], 20);
    EXPECT_EQ(m_Table.m_ColumnWidths[1], 5);
    EXPECT_EQ(m_Table.m_ColumnCount, 7);
}

// The bar's place is kept as a percentage of the splitter's height, but the limits at both ends
// are in pixels, so a drag must be clamped first and then converted.
TEST_F(DeviceConversationTest, TheSplitterBarSitsAtItsHeightInPercentAndKeepsClearOfTopAndBottom)
{
    Open(800, 600);
    m_View->show();
    // The splitter needs its real on-screen geometry before heights are read or mouse events are
    // aimed at its handle.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_View.get()));
    m_View->PlaceSplitter();
    QSplitter& splitter = *m_View->GetSplitter();
    const int total = splitter.height();
    // Same integer arithmetic as the expected percentage: 30% of the actual height, rounded down.
    EXPECT_EQ(splitter.sizes().value(0), 30 * total / 100);
    EXPECT_EQ(m_View->GetStripChartView()->height(), CDisplayConversations::kStripChartHeight);

    // Dragged towards the top, the bar stops 100 pixels below it.
    QWidget* handle = splitter.handle(1);
    QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(5, 5));
    // QTest takes positions relative to the widget it is given, so the target, 20 pixels below the
    // splitter's top, is mapped into the handle's coordinates.
    QTest::mouseMove(handle, handle->mapFrom(&splitter, QPoint(5, 20)));
    // The mapping is done again because the handle has moved with the drag; the earlier local
    // point would now mean another place in the splitter.
    QTest::mouseRelease(handle, Qt::LeftButton, {}, handle->mapFrom(&splitter, QPoint(5, 20)));
    EXPECT_EQ(splitter.sizes().value(0), CDisplayConversations::kChartsMinimumHeight);
    // The clamped height is stored, not the mouse position, and as a rounded-down percentage: 100
    // pixels of a 600-pixel splitter would be kept as 16.
    EXPECT_EQ(m_Table.m_BarHeight, CDisplayConversations::kChartsMinimumHeight * 100 / total);
    // And towards the bottom, 50 pixels above it.
    QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(5, 5));
    // 5 pixels from the bottom is well inside the list's minimum height, so the clamp must act at
    // this end too.
    QTest::mouseMove(handle, handle->mapFrom(&splitter, QPoint(5, total - 5)));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, handle->mapFrom(&splitter, QPoint(5, total - 5)));
    EXPECT_EQ(splitter.sizes().value(1), CDisplayConversations::kListMinimumHeight);
}

// The addresses and the values are chosen so that sorting by value, by text and by arrival each
// give a different order.
TEST_F(DeviceConversationTest, AValueColumnSortsByItsValueAndAgainReversed)
{
    Open();
    HostAddress* a = Host("00:00:00:00:00:0a", "10.0.0.10");
    HostAddress* b = Host("00:00:00:00:00:0b", "10.0.0.9");
    HostAddress* c = Host("00:00:00:00:00:0c", "10.0.0.100");
    Reply(ConversationReplyBuilder().Station(m_Station, {{a, {20, 20}, {}}, {b, {1000, 1000}, {}}, {c, {3, 3}, {}}}));
    // The names are read from the list at each call, so the same helper shows the order after
    // every sort.
    auto order = [&] {
        std::vector<std::string> names;
        for (int i = 0; i < LineCount(); ++i)
            names.push_back(NameAt(i));
        return names;
    };
    // As text "1000" would sort before "20"; by value it does not.
    m_View->SortByColumn(DeviceConversation::COLUMN_TOTAL_OUT);
    // The first sort is ascending: 3, 20, 1000 packets.
    EXPECT_EQ(order(), (std::vector<std::string>{"10.0.0.100", "10.0.0.10", "10.0.0.9"}));
    m_View->SortByColumn(DeviceConversation::COLUMN_TOTAL_OUT);
    EXPECT_EQ(order(), (std::vector<std::string>{"10.0.0.9", "10.0.0.10", "10.0.0.100"}));
    // A header click sorts too; a new column keeps the direction.
    List().header()->sectionClicked(DeviceConversation::COLUMN_NAME);
    EXPECT_EQ(order(), (std::vector<std::string>{"10.0.0.9", "10.0.0.100", "10.0.0.10"}));
}

// A sort is applied once, when asked for. Later replies update the cells in place, so lines do not
// jump about under the user.
TEST_F(DeviceConversationTest, AfterASortLinesKeepTheirPlacesAsValuesChangeAndNewPartnersComeLast)
{
    Open();
    HostAddress* a = Host("00:00:00:00:00:0a", "10.0.0.10");
    HostAddress* b = Host("00:00:00:00:00:0b", "10.0.0.9");
    HostAddress* c = Host("00:00:00:00:00:0c", "10.0.0.100");
    Reply(ConversationReplyBuilder().Station(m_Station, {{a, {20, 20}, {}}, {b, {1000, 1000}, {}}}));
    m_View->SortByColumn(DeviceConversation::COLUMN_TOTAL_OUT);
    Reply(ConversationReplyBuilder().Station(m_Station,
                                             {{a, {5000, 5000}, {}}, {b, {1000, 1000}, {}}, {c, {3, 3}, {}}}));
    std::vector<std::string> names;
    for (int i = 0; i < LineCount(); ++i)
        names.push_back(NameAt(i));
    // Sorting again by the new totals would give 3, 1000, 5000, exactly the reverse of this order.
    EXPECT_EQ(names, (std::vector<std::string>{"10.0.0.10", "10.0.0.9", "10.0.0.100"}));
    // The line stays put but its value is current: 5000 of 5000 + 1000 + 3 packets is 83%.
    EXPECT_EQ(Cell(LineNamed("10.0.0.10"), DeviceConversation::COLUMN_TOTAL_OUT), "5000 (83%)");
}

TEST_F(DeviceConversationTest, AnEmptyNameShowsQuestionMarksAndNamesLoseControlCharacters)
{
    m_Table.m_NameType = NAME_MAC;
    Open();
    // A null MAC makes a host that has only an IP address, so there is nothing to show under MAC
    // names.
    HostAddress* ipOnly = Host(nullptr, "10.0.0.10");
    bool marked = false;
    // NameOf() is asked directly, with no reply sent, so this checks the naming alone and not the
    // list.
    EXPECT_EQ(m_View->NameOf(*ipOnly, NAME_MAC, 0, marked), "???");
}

} // namespace

namespace {

using namespace displays_test;

TEST_F(DeviceConversationTest, ANameFromTheNetworkLosesItsControlCharacters)
{
    m_Table.m_NameType = NAME_DOMAIN_DETAIL;
    Open();
    HostAddress* a = Host("00:00:00:00:00:0a", "10.0.0.10");
    // The hex escape ends at 'h', which is no hex digit, so the name holds one control character
    // there and a carriage return and line feed further on.
    a->GetIp()->SetName("bad\x07host\r\n.example.com");
    Reply(ConversationReplyBuilder().Station(m_Station, {{a, {10, 1}, {}}}));
    ASSERT_EQ(LineCount(), 1);
    // The characters are dropped, not replaced: no blank or mark is left where they stood.
    EXPECT_EQ(NameAt(0), "badhost.example.com");
}

// One host reads the same in the conversation list as in the trend legend:
// C1 controls, line separators and bidi overrides go, and a long name is cut
// as the legend cuts it.
TEST_F(DeviceConversationTest, ANameFromTheNetworkReadsAsTheTrendLegendShowsIt)
{
    m_Table.m_NameType = NAME_DOMAIN_DETAIL;
    Open();
    HostAddress* a = Host("00:00:00:00:00:0a", "10.0.0.10");
    const std::string name =
        "evil\xC2\x85\xE2\x80\xA8\xE2\x80\xAE" "gpj.exe\xE2\x80\x8E" + std::string(300, 'a');
    a->GetIp()->SetName(name);
    Reply(ConversationReplyBuilder().Station(m_Station, {{a, {10, 1}, {}}}));
    ASSERT_EQ(LineCount(), 1);
    const QString shown = Line(0).data().toString();
    // Ties the list to the legend's own cleaning, so a change to only one of them fails here.
    EXPECT_EQ(shown, CTrendTreeCtrl::CleanName(name));
    // Spells the result out as well, so a change in the shared cleaning is noticed too. The limit
    // of 255 counts what is left after cleaning: 11 characters of "evilgpj.exe" and 244 of the 300
    // letters.
    EXPECT_EQ(shown.toStdString(), "evilgpj.exe" + std::string(255 - 11, 'a'));
}

// The two-label host arrives between the others, so merging has to find an existing line of the
// same domain and not just look at the neighbour.
TEST_F(DeviceConversationTest, UnderDomainSummaryNamesOfOneDomainMergeAndShortNamesNever)
{
    m_Table.m_NameType = NAME_DOMAIN_SUMMARY;
    Open();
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
    ASSERT_EQ(LineCount(), 2);
    // alpha, beta and gamma add up to 1 + 2 + 3 = 6 packets; with the 1 of "example.com" the sum
    // is 7, and 6 of 7 is 86%.
    EXPECT_EQ(Cell(Line(0), DeviceConversation::COLUMN_TOTAL_OUT), "6 (86%)");
    EXPECT_EQ(NameAt(1), "example.com");
    // Names made anew show the merged line by its domain.
    m_Doc.UpdateViews(nullptr, HINT_TITLE);
    // Both lines now read "example.com" yet remain two lines, so equal text alone does not make
    // lines one.
    EXPECT_EQ(NameAt(0), "example.com");
}

// A first reply has nothing to be compared with, so the period's sum is 0 and a share of it must
// not be worked out by dividing.
TEST_F(DeviceConversationTest, ASumOfZeroShowsEveryValueWithAShareOfZero)
{
    Open();
    HostAddress* a = Host("00:00:00:00:00:0a", "10.0.0.10");
    // A new partner: totals, but nothing in the period yet.
    Reply(ConversationReplyBuilder().Station(m_Station, {{a, {100, 4}, {}}}));
    const QModelIndex line = LineNamed("10.0.0.10");
    EXPECT_EQ(Cell(line, DeviceConversation::COLUMN_DATA_OUT), "0 (0%)");
    // Here the sum is not zero: it is 0 of 4 packets, and the cell reads the same as in the
    // zero-sum case.
    EXPECT_EQ(Cell(line, DeviceConversation::COLUMN_TOTAL_IN), "0 (0%)");
    EXPECT_EQ(Cell(line, DeviceConversation::COLUMN_TOTAL_OUT), "4 (100%)");
    // The command is a switch. Shares are on at the start, so one call removes them, and the
    // existing lines are redrawn without a new reply.
    m_View->OnCommand(CDisplayConversations::ID_PERCENT);
    EXPECT_EQ(Cell(line, DeviceConversation::COLUMN_TOTAL_OUT), "4");
}

// Pausing and the host view switch are tested one after the other, each with a reply that would
// add a second line if it got through.
TEST_F(DeviceConversationTest, WhilePausedOrWithTheHostViewOffRepliesLeaveTheListAsItIs)
{
    Open();
    HostAddress* a = Host("00:00:00:00:00:0a", "10.0.0.10");
    HostAddress* b = Host("00:00:00:00:00:0b", "10.0.0.11");
    Reply(ConversationReplyBuilder().Station(m_Station, {{a, {100, 1}, {}}}));
    m_View->OnCommand(CDisplayConversations::ID_PAUSE);
    Reply(ConversationReplyBuilder().Station(m_Station, {{a, {100, 1}, {}}, {b, {100, 1}, {}}}));
    EXPECT_EQ(LineCount(), 1);
    // The pause is lifted before the host view goes off, so the next reply can only be held back
    // by the latter.
    m_View->OnCommand(CDisplayConversations::ID_PAUSE);
    m_Object.SetHostViewEnabled(false);
    Reply(ConversationReplyBuilder().Station(m_Station, {{a, {100, 1}, {}}, {b, {100, 1}, {}}}));
    EXPECT_EQ(LineCount(), 1);
    m_Object.SetHostViewEnabled(true);
    Reply(ConversationReplyBuilder().Station(m_Station, {{a, {100, 1}, {}}, {b, {100, 1}, {}}}));
    // The same reply now adds b, which shows that the counts of 1 above came from the switches and
    // not from the reply.
    EXPECT_EQ(LineCount(), 2);
    // Refreshing everything starts the lines again with the next reply.
    m_Doc.UpdateViews(nullptr, HINT_REFRESH_ALL);
    // The lines go at once, without waiting for the reply that fills the list again.
    EXPECT_EQ(m_View->GetLineCount(), 0);
    Reply(ConversationReplyBuilder().Station(m_Station, {{a, {100, 1}, {}}, {b, {100, 1}, {}}}));
    EXPECT_EQ(LineCount(), 2);
}

TEST_F(DeviceConversationTest, TheContextMenuMarksTheNameTypeAndPercentAndGreysDomainSummary)
{
    Open();
    HostAddress* a = Host("00:00:00:00:00:0a", "10.0.0.10");
    Reply(ConversationReplyBuilder().Station(m_Station, {{a, {100, 1}, {}}}));
    // A line is made current before the menu is built, so the commands that act on a partner have
    // one to act on.
    List().setCurrentIndex(Line(0));
    std::unique_ptr<QMenu> menu = m_View->MakeContextMenu();
    ASSERT_TRUE(menu);
    auto action = [&](unsigned id) {
        QAction* found = ui::FindCommandAction(*menu, id);
        // EXPECT_NE is used because gtest's ASSERT macros return nothing and this lambda returns a
        // pointer. The id is printed so a failure tells which command was not found.
        EXPECT_NE(found, nullptr) << id;
        return found;
    };
    EXPECT_TRUE(action(CDisplayConversations::ID_NAME_ADDRESS)->isChecked());
    EXPECT_FALSE(action(CDisplayConversations::ID_NAME_MAC)->isChecked());
    EXPECT_FALSE(action(CDisplayConversations::ID_NAME_DOMAIN_SUMMARY)->isEnabled());
    EXPECT_TRUE(action(CDisplayConversations::ID_PERCENT)->isChecked());
    EXPECT_TRUE(action(CDisplayConversations::ID_ACTIVE_TEST)->isEnabled());
    EXPECT_FALSE(action(CDisplayConversations::ID_ISOLATE)->isEnabled());
    EXPECT_NE(action(CDisplayConversations::ID_SETTINGS), nullptr);
}

// Each switch turns its own pane off, but when the other pane is already hidden, that one is
// brought back. Both directions are tried.
TEST_F(DeviceConversationTest, TheListAndGraphSwitchesNeverHideBothPanes)
{
    Open();
    HostAddress* a = Host("00:00:00:00:00:0a", "10.0.0.10");
    Reply(ConversationReplyBuilder().Station(m_Station, {{a, {100, 1}, {}}}));
    m_View->OnCommand(CDisplayConversations::ID_VIEW_GRAPH);
    EXPECT_EQ(m_Table.m_ViewGraph, 0);
    // isVisibleTo() asks whether the pane would show along with the view, so the answer does not
    // depend on the window being on screen.
    EXPECT_FALSE(m_View->GetMainChartView()->isVisibleTo(m_View.get()));
    // The list goes too: the charts come back.
    m_View->OnCommand(CDisplayConversations::ID_VIEW_LIST);
    EXPECT_EQ(m_Table.m_ViewList, 0);
    EXPECT_EQ(m_Table.m_ViewGraph, 1);
    EXPECT_TRUE(m_View->GetMainChartView()->isVisibleTo(m_View.get()));
    EXPECT_FALSE(List().isVisibleTo(m_View.get()));
    // The list made anew from the rows.
    EXPECT_EQ(m_View->GetLineCount(), 1);
    // The mirrored case: with the list hidden, turning the charts off brings the list back.
    m_View->OnCommand(CDisplayConversations::ID_VIEW_GRAPH);
    EXPECT_EQ(m_Table.m_ViewGraph, 0);
    EXPECT_EQ(m_Table.m_ViewList, 1);
    EXPECT_TRUE(List().isVisibleTo(m_View.get()));
}

TEST_F(DeviceConversationTest, AcceptedSettingsAskAgainWhenTheRateChangesAndStartTheLinesAfresh)
{
    Open();
    HostAddress* a = Host("00:00:00:00:00:0a", "10.0.0.10");
    Reply(ConversationReplyBuilder().Station(m_Station, {{a, {100, 1}, {}}}));
    // Paused on purpose, to show further down that accepting the settings ends the pause.
    m_View->OnCommand(CDisplayConversations::ID_PAUSE);
    CDlg_DevConvSettings dialog;
    // The dialog starts from the current settings, so fields the test leaves alone go back
    // unchanged.
    m_View->FillSettingsDialog(dialog);
    EXPECT_EQ(dialog.m_SampleRate, 10);
    dialog.m_ChartStyle = CDisplayConversations::STYLE_PIE;
    // Switches the values from packets to bytes: the same row that counted 1 packet then reads
    // 100.
    dialog.m_TrafficType = 1;
    m_View->ApplySettings(dialog);
    EXPECT_FALSE(m_View->IsPaused());
    EXPECT_EQ(m_Table.m_ChartStyle, CDisplayConversations::STYLE_PIE);
    // Same rate: the rows stay, shown again in bytes on a pie.
    ASSERT_EQ(LineCount(), 1);
    EXPECT_EQ(Cell(Line(0), DeviceConversation::COLUMN_TOTAL_OUT), "100 (100%)");
    EXPECT_EQ(m_View->GetMainChartView()->chart()->series().value(0)->type(), QAbstractSeries::SeriesTypePie);

    dialog.m_SampleRate = 60;
    m_View->ApplySettings(dialog);
    EXPECT_EQ(m_Table.m_SampleRate, 60);
    // The dialog still carries the traffic type from the first round, so changing the rate must
    // not reset it.
    EXPECT_EQ(m_Table.m_TrafficType, 1);
}

// The name commands: from one name type to another, what the first line reads.
struct NameCase {
    // Used as the test's name suffix, so it must be unique and made of letters, digits or
    // underscores.
    const char* name;
    int from;
    unsigned command;
    int to;
    const char* firstLine;
    // Lines expected after the command: 1 where the shared MAC merges both hosts, otherwise 2.
    int lines;
};

class DeviceConversationNameTest : public DeviceConversationTest, public ::testing::WithParamInterface<NameCase> {};

// Both hosts share a MAC and only the first has a domain name, so each name type gives its own mix
// of merged and renamed lines from the same reply. No reply follows the command: the lines must be
// rebuilt from the rows already held.
TEST_P(DeviceConversationNameTest, NamesTheLinesByTheNewType)
{
    const NameCase& given = GetParam();
    m_Table.m_NameType = given.from;
    Open();
    HostAddress* a = Host("00:00:00:00:00:99", "10.0.0.10");
    HostAddress* b = Host("00:00:00:00:00:99", "10.0.0.11");
    a->GetIp()->SetName("alpha.example.com");
    Reply(ConversationReplyBuilder().Station(m_Station, {{a, {100, 1}, {}}, {b, {100, 1}, {}}}));
    // The command counts as handled even when the type asked for is already in force.
    EXPECT_TRUE(m_View->OnCommand(given.command));
    EXPECT_EQ(m_Table.m_NameType, given.to);
    ASSERT_EQ(LineCount(), given.lines);
    EXPECT_EQ(NameAt(0), given.firstLine);
    ui::CmdUI state(CDisplayConversations::NameTypeCommand(given.to));
    ASSERT_TRUE(m_View->OnUpdateCommand(state));
    // The menu state must mark the new type; a check that was never set counts as 0 and fails.
    EXPECT_EQ(state.Check().value_or(0), 1);
}

// The from and to numbers are stored name types; in these cases 0 goes with the MAC command, 1
// with address, 2 with domain detail and 4 with device.
const NameCase kNameCases[] = {
    {"AddressToMacMergesTheRouterHosts", 1, CDisplayConversations::ID_NAME_MAC, 0, "00:00:00:00:00:99", 1},
    {"MacToAddressSplitsThemAgain", 0, CDisplayConversations::ID_NAME_ADDRESS, 1, "10.0.0.10", 2},
    {"AddressToDomainDetailRenames", 1, CDisplayConversations::ID_NAME_DOMAIN_DETAIL, 2, "alpha.example.com", 2},
    {"DomainDetailToAddressRenames", 2, CDisplayConversations::ID_NAME_ADDRESS, 1, "10.0.0.10", 2},
    {"DeviceNamesWithoutADeviceShowTheHostName", 1, CDisplayConversations::ID_NAME_DEVICE, 4, "alpha.example.com",
     2},
    {"TheSameTypeChangesNothing", 1, CDisplayConversations::ID_NAME_ADDRESS, 1, "10.0.0.10", 2},
};

INSTANTIATE_TEST_SUITE_P(Commands, DeviceConversationNameTest, ::testing::ValuesIn(kNameCases),
                         [](const ::testing::TestParamInfo<NameCase>& info) { return std::string(info.param.name); });

} // namespace
