// The summary tree on documents filled by hand: its rows in each mode, the
// current sample's bandwidth against the device's maximum or the
// statistic's own capacity, the interval rows, the active-test row, the top
// hosts (the first reply only counted, blank rows when fewer than five,
// ties ranked by first sight, names from the network shown plain), the top
// protocols, a class's device rows and shares, its placing and what a
// print-out reads. A picture of a filled tree is saved for a person.
#include <gtest/gtest.h>

#include <QStyle>

#include <memory>
#include <string>
#include <vector>

#include "capture/decode/ProtocolTable.h"
#include "config/CCfgDevice.h"
#include "config/ExplorerInfo.h"
#include "displays/CSummaryTreeCtrl.h"
#include "displays/ClassDoc.h"
#include "displays/DeviceDoc.h"
#include "foundation/CBandwidth.h"
#include "platform/DateTime.h"
#include "tests/displays/ReplyBuilders.h"
#include "tests/displays/SummaryTreeTestView.h"
#include "tests/displays/TestDisplayDoc.h"
#include "tests/support/Screenshot.h"

namespace {

using namespace displays_test;

// Less the 6-pixel margin this leaves 600 before the scroll bar is taken off, and the height
// divides evenly by three.
constexpr int kTreeWidth = 606;
constexpr int kTreeHeight = 600;

// The width of 9 pads with leading blanks, so 50000 becomes four blanks and five digits. The
// blanks count in the comparisons, which is why numbers are checked through this helper and not as
// literals.
QString Number(double value)
{
    return QString::asprintf("%9.9g", value);
}

// The share is a percentage from 0 to 100, rounded to a whole number: 5000 of 7000 is 71.43 and
// reads 71%.
QString NumberWithShare(double value, double percent)
{
    return QString::asprintf("%9.9g (%.0f%%)", value, percent);
}

// Each test opens one kind of document, fills its data by hand, and then calls UpdateViews with
// the hint for the part it changed, or delivers a conversation reply. Filling data alone is not
// expected to change the tree. One Open call per test is intended, since the item and device are
// shared members.
class SummaryTreeTest : public ::testing::Test {
protected:
    ~SummaryTreeTest() override
    {
        // The view goes first: it leaves its document.
        m_View.reset();
    }

    // srv's device document, the view on it and its tree placed.
    CSummaryTreeCtrl& OpenDevice(std::uint32_t maxBandwidthBits = 0, bool activeTest = false)
    {
        // Set before Attach, because the tree is built there and takes its bandwidth title and
        // active-test row from the device.
        m_Device.SetMaxBandwidth(maxBandwidthBits);
        m_Device.SetActiveTestEnabled(activeTest);
        m_Item.SetName("srv");
        m_Item.SetRecord(&m_Device);
        auto document = std::make_unique<DeviceDoc>();
        document->SetExplorerItem(&m_Item);
        return Attach(std::move(document));
    }
    // A network-like document (neither a device's nor a class's).
    CSummaryTreeCtrl& OpenNetwork()
    {
        // The kind is set before the document gets the item, as in OpenClass, so the tree finds it
        // in place when it is built.
        m_Item.SetKind(ExplorerInfo::KIND_NETWORK);
        m_Item.SetName("lan");
        return Attach(std::make_unique<TestDisplayDoc>(&m_Item));
    }
    CSummaryTreeCtrl& OpenClass()
    {
        m_Item.SetKind(ExplorerInfo::KIND_CLASS);
        m_Item.SetName("servers");
        auto document = std::make_unique<ClassDoc>();
        document->SetExplorerItem(&m_Item);
        return Attach(std::move(document));
    }
    // Common end of the Open functions. The view must join the document before it is placed, and
    // the tree is built by the time this returns. The reference belongs to m_View and dies with
    // it.
    CSummaryTreeCtrl& Attach(std::unique_ptr<CDisplayDoc> document)
    {
        m_Doc = std::move(document);
        // The unique_ptr owns the document, so it must not delete itself when its last view
        // leaves.
        m_Doc->m_bAutoDelete = false;
        // Ten seconds is the divisor that turns a sample's octets into octets a second in the
        // current-sample cases.
        m_Doc->GetTrendSettings()->m_UpdateRate = 10;
        m_View = std::make_unique<SummaryTreeTestView>();
        m_Doc->AddView(m_View.get());
        m_View->Place(kTreeWidth, kTreeHeight);
        return m_View->Tree();
    }

    // One trend element whose current statistic holds these counts.
    void AddTrendElement(std::int64_t octets, std::int64_t packets, double capacity = 0)
    {
        // Only the document's data changes here; the row follows once the test sends HINT_TREND.
        TrendElement& element = m_Doc->GetTrendSettings()->m_Elements.Append();
        SetCounts(element.m_Current, {octets, packets});
        element.m_Current.SetCapacity(capacity);
    }

    // A host conversation reply of srv with these partners: octets sent to
    // and received from each (a hundred octets a packet).
    struct Partner {
        HostAddress* m_Host;
        std::int64_t m_Sent;
        std::int64_t m_Received;
    };
    // Delivers one reply with srv as its only station. Counts are running totals, not increments:
    // the same list twice leaves totals as they are and makes the current traffic zero. As the
    // first reply is only counted, tests that want rows deliver at least twice.
    void DeliverHosts(const std::vector<Partner>& partners)
    {
        std::vector<PartnerItem> items;
        for (const Partner& partner : partners)
            items.push_back({partner.m_Host,
                             {partner.m_Sent, partner.m_Sent / 100},
                             {partner.m_Received, partner.m_Received / 100}});
        // Packets come from a whole division, so 150 octets count as one packet and anything under
        // 100 as none.
        const auto reply = ConversationReplyBuilder().Station(m_Srv, items).Build();
        m_Doc->OnConversationUpdate(*reply, KIND_HOST_CONVERSATIONS);
    }
    // Station 1 gets a MAC ending in 11, clear of srv's 02. The two-digit form holds up to station
    // 89.
    HostAddress* Host(int station)
    {
        const std::string ip = "10.0.0." + std::to_string(station);
        const std::string mac = "00:00:00:00:00:" + std::to_string(10 + station);
        return m_Hosts.Host(mac.c_str(), ip.c_str());
    }

    // The host column texts of the five rows.
    std::vector<std::string> HostNames() const
    {
        // Blank rows stay in the list as empty strings, so an expected list has an entry for each
        // rank.
        std::vector<std::string> names;
        for (int rank = 0; rank < CSummaryTreeCtrl::kTopCount; ++rank)
            names.push_back(m_View->Tree().GetHostNode(rank)->text(0).toStdString());
        return names;
    }
    // Checks every column, because a row that lost its name but kept old numbers would still
    // mislead.
    static bool IsBlank(const QTreeWidgetItem* node)
    {
        for (int column = 0; column < CSummaryTreeCtrl::kColumnCount; ++column)
            if (!node->text(column).isEmpty())
                return false;
        return true;
    }
    static std::string Text(const QTreeWidgetItem* node, int column) { return node->text(column).toStdString(); }

    TestHosts m_Hosts;
    // Made from m_Hosts in its initialiser, so m_Hosts has to be declared before it.
    HostAddress* m_Srv = m_Hosts.Host("00:00:00:00:00:02", "10.0.0.2");
    CCfgDevice m_Device;
    // The item and device are declared before the document that points at them, and members are
    // destroyed in reverse order, so both outlive it.
    ExplorerInfo m_Item;
    std::unique_ptr<CDisplayDoc> m_Doc;
    std::unique_ptr<SummaryTreeTestView> m_View;
};

// ---- Rows ------------------------------------------------------------------------------

TEST_F(SummaryTreeTest, ADeviceHasBandwidthTopHostsTopProtocolsEventsAndActiveTestUnderItsTitle)
{
    CSummaryTreeCtrl& tree = OpenDevice();
    // The tree already exists at this point, so this also shows that a later title reaches the
    // root row.
    tree.SetRootTitle(QStringLiteral("srv Web server (10.0.0.2)"));

    EXPECT_EQ(tree.GetMode(), CSummaryTreeCtrl::MODE_DEVICE);
    EXPECT_TRUE(tree.IsBuilt());
    EXPECT_TRUE(tree.isHeaderHidden());
    EXPECT_EQ(tree.columnCount(), CSummaryTreeCtrl::kColumnCount);
    ASSERT_EQ(tree.topLevelItemCount(), 1);
    const QTreeWidgetItem* root = tree.topLevelItem(0);
    EXPECT_EQ(Text(root, 0), "srv Web server (10.0.0.2)");
    EXPECT_EQ(CSummaryTreeCtrl::GetImage(root), CSummaryTreeCtrl::kImageDevice);
    ASSERT_EQ(root->childCount(), 5);
    const std::vector<std::string> sections = {"Bandwidth", "Top Hosts", "Top Protocols", "Events", "Active Test"};
    // The section images are not consecutive: 3 is passed over between Top Protocols and Events.
    const std::vector<int> images = {0, 1, 2, 4, 5};
    for (int index = 0; index < 5; ++index) {
        EXPECT_EQ(Text(root->child(index), 0), sections[static_cast<std::size_t>(index)]);
        EXPECT_EQ(CSummaryTreeCtrl::GetImage(root->child(index)), images[static_cast<std::size_t>(index)]);
    }
    const QTreeWidgetItem* bandwidth = tree.GetBandwidthNode();
    EXPECT_EQ(Text(bandwidth, 1) + "|" + Text(bandwidth, 2) + "|" + Text(bandwidth, 3), "%|Bytes|Packets");
    ASSERT_EQ(bandwidth->childCount(), 4);
    EXPECT_EQ(Text(bandwidth->child(0), 0), "Current Sample");
    EXPECT_EQ(Text(bandwidth->child(1), 0), "5 Min.");
    EXPECT_EQ(Text(bandwidth->child(2), 0), "1 Hour");
    EXPECT_EQ(Text(bandwidth->child(3), 0), "8 Hour");
    // Both top lists share one set of headings and hold their five rows from the start, blank
    // until there is data.
    for (const QTreeWidgetItem* header : {tree.GetHostsNode(), tree.GetProtocolsNode()}) {
        EXPECT_EQ(Text(header, 1) + "|" + Text(header, 2) + "|" + Text(header, 3), "Tot Bytes|Tot Packets|Cur Bytes");
        ASSERT_EQ(header->childCount(), 5);
        for (int rank = 0; rank < 5; ++rank) {
            EXPECT_TRUE(IsBlank(header->child(rank)));
            EXPECT_EQ(CSummaryTreeCtrl::GetImage(header->child(rank)), CSummaryTreeCtrl::kImageValueRow);
        }
    }
    // Active testing is off.
    EXPECT_EQ(Text(tree.GetActiveTestNode(), 1), "Not configured");
    // The device list belongs to a class; in other modes the getter gives null.
    EXPECT_EQ(tree.GetDevicesNode(), nullptr);
    // The value columns are right-aligned.
    EXPECT_TRUE(tree.GetCurrentSampleNode()->textAlignment(2) & Qt::AlignRight);
    EXPECT_FALSE(tree.GetCurrentSampleNode()->textAlignment(0) & Qt::AlignRight);
}

TEST_F(SummaryTreeTest, ADeviceWithAMaximumBandwidthNamesItsSpeedOnTheBandwidthRow)
{
    CSummaryTreeCtrl& tree = OpenDevice(2'000'000);
    // The expected text uses the same formatter as a source of the speed, so this checks which
    // speed is named and the wording after it, not the number format.
    EXPECT_EQ(Text(tree.GetBandwidthNode(), 0), CBandwidth::FormatSpeed(2'000'000) + " Bandwidth");
}

TEST_F(SummaryTreeTest, ANetworkInterfaceHasNoActiveTestRow)
{
    CSummaryTreeCtrl& tree = OpenNetwork();
    EXPECT_EQ(tree.GetMode(), CSummaryTreeCtrl::MODE_NETWORK);
    EXPECT_EQ(CSummaryTreeCtrl::GetImage(tree.topLevelItem(0)), CSummaryTreeCtrl::kImageNetwork);
    EXPECT_EQ(tree.GetActiveTestNode(), nullptr);
    // The five sections of a device less the active test.
    EXPECT_EQ(tree.topLevelItem(0)->childCount(), 4);
    EXPECT_EQ(Text(tree.GetBandwidthNode(), 0), "Bandwidth");
}

TEST_F(SummaryTreeTest, TheCaptionOfTheTrendViewNamesTheCurrentSampleRowBeforeAndAfterBuilding)
{
    // Built by hand because Attach returns a tree that is already built, and the first caption has
    // to be set before that. The caption must be remembered until the row exists.
    SummaryTreeTestView view;
    view.Tree().SetCurrentSampleCaption(QStringLiteral("Last 10(seconds)"));
    m_Item.SetRecord(&m_Device);
    DeviceDoc document;
    // This document lives on the stack, so deleting itself would be fatal.
    document.m_bAutoDelete = false;
    document.SetExplorerItem(&m_Item);
    document.AddView(&view);
    view.Place(kTreeWidth, kTreeHeight);
    EXPECT_EQ(Text(view.Tree().GetCurrentSampleNode(), 0), "Last 10(seconds)");
    view.Tree().SetCurrentSampleCaption(QStringLiteral("Last 00:30(mm:ss)"));
    EXPECT_EQ(Text(view.Tree().GetCurrentSampleNode(), 0), "Last 00:30(mm:ss)");
    // The document was declared after the view and goes first, so the two are parted while both
    // still exist.
    document.RemoveView(&view);
}

TEST_F(SummaryTreeTest, PlacedBelowTheChartsWithColumnsOfFortyAndTwentyPercent)
{
    CSummaryTreeCtrl& tree = OpenDevice();
    EXPECT_TRUE(tree.isVisibleTo(m_View.get()));
    // The top third, 200 pixels, is left for the charts and the tree gets the other 400.
    // Subtracting the third, and not multiplying by two thirds, leaves no gap when the height does
    // not divide evenly.
    EXPECT_EQ(tree.geometry(), QRect(0, kTreeHeight / 3, kTreeWidth, kTreeHeight - kTreeHeight / 3));
    // Beside the 6-pixel margin, room for the vertical scroll bar.
    const int bar = tree.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &tree);
    // The scroll bar's width depends on the style in use, so it is asked for and not written as a
    // number.
    const int usable = kTreeWidth - 6 - bar;
    // The cast drops the fraction, as the tree's widths do; rounding here would be a pixel off for
    // some scroll bar widths.
    EXPECT_EQ(tree.columnWidth(0), static_cast<int>(usable * 0.4));
    for (int column = 1; column < 4; ++column)
        EXPECT_EQ(tree.columnWidth(column), static_cast<int>(usable * 0.2)) << column;
    // 40% and three times 20% use up the whole width, so the fifth column is there but takes no
    // space.
    EXPECT_EQ(tree.columnWidth(4), 0);

    // Adding the bar cancels it out: 306 less the margin leaves 300, hence 120 and 60. It also
    // shows that a second placing recalculates both the position and the columns.
    m_View->Place(306 + bar, 300);
    EXPECT_EQ(tree.geometry(), QRect(0, 100, 306 + bar, 200));
    EXPECT_EQ(tree.columnWidth(0), 120);
    EXPECT_EQ(tree.columnWidth(1), 60);
}

// ---- Current sample ------------------------------------------------------------------------

struct CurrentSampleCase {
    const char* m_Label;
    bool m_Network;
    // In bits a second, while the traffic is in octets; 80,000 bits are 10,000 octets.
    std::uint32_t m_MaxBandwidthBits;
    const char* m_Percent;
};

// The fixture is a plain gtest fixture, so the parameter comes in through WithParamInterface and
// the Open helpers stay usable.
class SummaryTreeCurrentSampleTest : public SummaryTreeTest,
                                     public ::testing::WithParamInterface<CurrentSampleCase> {};

// Two elements, 30,000 and 20,000 octets in a 10-second period, measured
// by the monitor against a capacity of 200,000 octets.
TEST_P(SummaryTreeCurrentSampleTest, ShowsTheBandwidthUseAndTheSumOfTheTrendElementsCurrentTraffic)
{
    const CurrentSampleCase& given = GetParam();
    CSummaryTreeCtrl& tree = given.m_Network ? OpenNetwork() : OpenDevice(given.m_MaxBandwidthBits);
    AddTrendElement(30'000, 300, 200'000);
    AddTrendElement(20'000, 210, 200'000);
    // The elements were added after the tree was built, so the row is filled only by this update.
    m_Doc->UpdateViews(nullptr, HINT_TREND);

    const QTreeWidgetItem* row = tree.GetCurrentSampleNode();
    // Against a device maximum the use is 50,000 / 10 s = 5,000 of 10,000 octets a second, or 50%.
    // Against the capacities it is 50,000 of 200,000, or 25%. The two results differ on purpose,
    // so the percentage tells which route was taken.
    EXPECT_EQ(Text(row, 1), given.m_Percent);
    EXPECT_EQ(row->text(2), Number(50'000));
    // 300 + 210; unlike the percentage, the traffic sums do not depend on the maximum bandwidth.
    EXPECT_EQ(row->text(3), Number(510));
}

// 7 bits make no whole octet, so a whole division by 8 gives 0 and the row must fall back as it
// does for a maximum of 0, or it would divide by zero. The network case has no device maximum to
// use.
INSTANTIATE_TEST_SUITE_P(
    Bandwidth, SummaryTreeCurrentSampleTest,
    ::testing::Values(
        // 50,000 octets in 10 s of 10,000 octets a second.
        CurrentSampleCase{"ADeviceWithAMaximumBandwidthMeasuresItsOctetsPerSecondAgainstIt", false, 80'000, "50.00%"},
        CurrentSampleCase{"ADeviceWithMaximumBandwidthZeroShowsTheStatisticsOwnUse", false, 0, "25.00%"},
        CurrentSampleCase{"ADeviceWithLessThanAnOctetASecondShowsTheStatisticsOwnUse", false, 7, "25.00%"},
        CurrentSampleCase{"ANetworkInterfaceShowsTheStatisticsOwnUse", true, 0, "25.00%"}),
    [](const auto& info) { return std::string(info.param.m_Label); });

TEST_F(SummaryTreeTest, TheActiveTestRowShowsTheLastRoundTripAndTimeOnceThereIsAResult)
{
    CSummaryTreeCtrl& tree = OpenDevice(0, true);
    TrendSettings& trend = *m_Doc->GetTrendSettings();
    // A null time stands for "no result yet". The row is then empty, which differs from the "Not
    // configured" of a device whose active test is off.
    trend.m_LastTestTime.SetStatus(platform::DateTimeStatus::null);
    m_Doc->UpdateViews(nullptr, HINT_TREND);
    EXPECT_EQ(Text(tree.GetActiveTestNode(), 1), "");
    EXPECT_EQ(Text(tree.GetActiveTestNode(), 2), "");

    // Both values are set before the one update, so the round trip and its time appear together.
    trend.m_LastRoundTrip = 12;
    trend.m_LastTestTime = platform::OleDateTime(2026, 12, 15, 9, 30, 0);
    m_Doc->UpdateViews(nullptr, HINT_TREND);
    EXPECT_EQ(Text(tree.GetActiveTestNode(), 1), "12 MSec");
    EXPECT_EQ(Text(tree.GetActiveTestNode(), 2), "at Tue 15 Dec 09:30");
}

TEST_F(SummaryTreeTest, TheIntervalRowsShowEachWindowsBandwidthAndTrafficBothWays)
{
    CSummaryTreeCtrl& tree = OpenDevice();
    SummaryRow& row = m_Doc->GetSummaryRows()->Append(&m_Item, m_Srv);
    // The three slots feed the 5-minute, 1-hour and 8-hour rows in that order. Multiplying by 1, 2
    // and 3 gives each row its own numbers, so swapped slots would be noticed.
    for (std::size_t slot = 0; slot < 3; ++slot) {
        const auto k = static_cast<std::int64_t>(slot + 1);
        row.m_Slots[slot].m_BandwidthPercent = 1.5 * static_cast<double>(k);
        SetCounts(row.m_Slots[slot].m_Sent, {1000 * k, 10 * k});
        SetCounts(row.m_Slots[slot].m_Received, {500 * k, 5 * k});
    }
    m_Doc->UpdateViews(nullptr, HINT_SUMMARY);

    const std::vector<std::string> percents = {"1.50%", "3.00%", "4.50%"};
    for (int slot = 0; slot < 3; ++slot) {
        const QTreeWidgetItem* node = tree.GetIntervalNode(slot);
        EXPECT_EQ(Text(node, 1), percents[static_cast<std::size_t>(slot)]);
        // Sent and received together: slot 0 has 1000 + 500 octets and 10 + 5 packets, and slot 2
        // has three times that.
        EXPECT_EQ(node->text(2), Number(1500.0 * (slot + 1)));
        EXPECT_EQ(node->text(3), Number(15.0 * (slot + 1)));
    }
}

// ---- Top hosts -------------------------------------------------------------------------------

TEST_F(SummaryTreeTest, TheFirstConversationReplyOnlyCountsAndLeavesTheHostRowsBlank)
{
    CSummaryTreeCtrl& tree = OpenDevice();
    // There is no earlier reply to compare with, so this one only sets the starting counts. The
    // second is identical and still ranks the host, so it is the number of replies that matters
    // and not new traffic.
    DeliverHosts({{Host(1), 1000, 500}});
    for (int rank = 0; rank < 5; ++rank)
        EXPECT_TRUE(IsBlank(tree.GetHostNode(rank))) << rank;
    DeliverHosts({{Host(1), 1000, 500}});
    EXPECT_EQ(Text(tree.GetHostNode(0), 0), "10.0.0.1");
}

TEST_F(SummaryTreeTest, FewerThanFiveHostsLeaveTheOtherRowsBlankAndSilentHostsAreNotRanked)
{
    CSummaryTreeCtrl& tree = OpenDevice();
    // Station 3 is in the reply but has no octets either way. Station 4 must therefore take the
    // second row, with no gap where station 3 stood.
    const std::vector<Partner> partners = {{Host(1), 3000, 1000}, {Host(3), 0, 0}, {Host(4), 500, 500}};
    DeliverHosts(partners);
    DeliverHosts(partners);

    EXPECT_EQ(HostNames(), (std::vector<std::string>{"10.0.0.1", "10.0.0.4", "", "", ""}));
    // Shares of the 5,000 octets and 50 packets of all rows; nothing is
    // current in a reply that repeats the last.
    const QTreeWidgetItem* first = tree.GetHostNode(0);
    // 3000 sent and 1000 received make 4000 of 5000 octets, and 40 of 50 packets.
    EXPECT_EQ(first->text(1), NumberWithShare(4000, 80));
    EXPECT_EQ(first->text(2), NumberWithShare(40, 80));
    // The current sum is zero as well, so the share is 0 of 0, which has to read 0% and not come
    // out as an invalid number.
    EXPECT_EQ(first->text(3), NumberWithShare(0, 0));
    EXPECT_EQ(tree.GetHostNode(1)->text(1), NumberWithShare(1000, 20));
    for (int rank = 2; rank < 5; ++rank)
        EXPECT_TRUE(IsBlank(tree.GetHostNode(rank))) << rank;

    // A host that leaves empties its row again.
    SaveScreenshot(*m_View, QStringLiteral("SummaryTree"));

    // The ranking follows the latest reply only: stations 3 and 4 are no longer in it, and the
    // second row must be cleared, not left with its old text.
    DeliverHosts({{Host(1), 3000, 1000}});
    EXPECT_EQ(HostNames(), (std::vector<std::string>{"10.0.0.1", "", "", "", ""}));
}

TEST_F(SummaryTreeTest, HostsWithEqualTotalsRankInTheOrderTheyWereFirstMet)
{
    CSummaryTreeCtrl& tree = OpenDevice();
    // Station 7 leads with 900 and station 11 trails with 200. The other five all total 300, split
    // differently between sent and received, and compete for four rows. Station 10 was met last of
    // them and is left out.
    const std::vector<Partner> partners = {{Host(5), 200, 100}, {Host(6), 300, 0}, {Host(7), 900, 0},
                                           {Host(8), 100, 200}, {Host(9), 150, 150}, {Host(10), 300, 0},
                                           {Host(11), 100, 100}};
    DeliverHosts(partners);
    DeliverHosts(partners);
    EXPECT_EQ(HostNames(),
              (std::vector<std::string>{"10.0.0.7", "10.0.0.5", "10.0.0.6", "10.0.0.8", "10.0.0.9"}));

    // The current octets of this reply: 10.0.0.11 grows past them all.
    std::vector<Partner> grown = partners;
    // Station 11 now totals 2000 + 100 = 2100 and takes the first row. The rest move down one in
    // the same order, which pushes station 9 out.
    grown.back().m_Sent = 2000;
    DeliverHosts(grown);
    EXPECT_EQ(HostNames(),
              (std::vector<std::string>{"10.0.0.11", "10.0.0.7", "10.0.0.5", "10.0.0.6", "10.0.0.8"}));
    // 2000 less the 100 of the reply before. No other host changed, so this is all of the current
    // traffic.
    EXPECT_EQ(tree.GetHostNode(0)->text(3), NumberWithShare(1900, 100));
}

TEST_F(SummaryTreeTest, AHostNameFromTheNetworkIsShownAsPlainTextWithoutControlCharacters)
{
    CSummaryTreeCtrl& tree = OpenDevice();
    HostAddress* named = Host(1);
    // The markup must survive as visible characters, while the bell, line ends and escape
    // character are dropped. The parts on either side of them close up without a blank.
    ASSERT_TRUE(named->GetIp()->SetName("<b>lab</b>\a\r\n<i>pc</i>\x1b"));
    HostAddress* blank = Host(2);
    // Only control characters, so nothing is left after cleaning and the placeholder is shown in
    // place of an empty name.
    ASSERT_TRUE(blank->GetIp()->SetName("\t\x01"));
    // The unequal totals fix which row each name lands in.
    const std::vector<Partner> partners = {{named, 900, 0}, {blank, 100, 0}};
    DeliverHosts(partners);
    DeliverHosts(partners);

    EXPECT_EQ(Text(tree.GetHostNode(0), 0), "<b>lab</b><i>pc</i>");
    EXPECT_EQ(Text(tree.GetHostNode(1), 0), "???");
    EXPECT_EQ(CSummaryTreeCtrl::CleanName(""), QStringLiteral("???"));
}

// ---- Top protocols ----------------------------------------------------------------------------

TEST_F(SummaryTreeTest, TheTopProtocolsAreTheRowsInUseByTheirTrafficBothWaysNamedFromTheProtocolTable)
{
    CSummaryTreeCtrl& tree = OpenDevice();
    ProtocolValueTable& rows = m_Doc->GetProtocolTable()->m_ProtocolRows;
    // The rows must exist before GetAt can hand one out by index.
    rows.SetSize(CDisplayDoc::kOpenProtocolRows);
    // Index, sent, received, listed; an unlisted row keeps its old totals.
    struct Given {
        std::size_t m_Index;
        std::int64_t m_Sent;
        std::int64_t m_Received;
        bool m_Listed;
    };
    // Row 30 has the largest total but is not listed, so it must not lead. Row 50 is listed but
    // has no traffic, so it must not take a rank. That leaves 20 and 40.
    for (const Given& given : {Given{20, 4000, 1000, true}, Given{30, 9000, 0, false}, Given{40, 0, 2000, true},
                               Given{50, 0, 0, true}}) {
        PROT_VALUES& row = *rows.GetAt(given.m_Index);
        // Either flag is enough to list a row. Row 20 has the first one set and row 40 as well,
        // while row 50, without received traffic, has the second; the unlisted row has neither.
        row.m_FirstFlag = given.m_Listed && given.m_Received > 0;
        row.m_SecondFlag = given.m_Listed && given.m_Received == 0;
        SetCounts(row.m_SecondTotal, {given.m_Sent, given.m_Sent / 100});
        SetCounts(row.m_FirstTotal, {given.m_Received, given.m_Received / 100});
        // Only the sent side gets current traffic, so row 20 has 400 and row 40 has none, which
        // makes row 20's current share 100%.
        SetCounts(row.m_SecondCurrent, {given.m_Sent / 10, given.m_Sent / 1000});
    }
    m_Doc->UpdateViews(nullptr, HINT_PROTOCOLS);

    std::string first;
    std::string second;
    // Taken from the table and not written out, so the test does not depend on its wording;
    // ASSERT, because without a name the comparison below would mean nothing.
    ASSERT_TRUE(GetProtocolTableName(20, first));
    ASSERT_TRUE(GetProtocolTableName(40, second));
    EXPECT_EQ(Text(tree.GetProtocolNode(0), 0), CSummaryTreeCtrl::CleanName(first).toStdString());
    // The shares are of the ranked rows alone: 5000 + 2000 = 7000. Counting the unlisted 9000
    // would give a much smaller figure.
    EXPECT_EQ(tree.GetProtocolNode(0)->text(1), NumberWithShare(5000, 5000.0 / 7000 * 100));
    EXPECT_EQ(tree.GetProtocolNode(0)->text(3), NumberWithShare(400, 100));
    EXPECT_EQ(Text(tree.GetProtocolNode(1), 0), CSummaryTreeCtrl::CleanName(second).toStdString());
    // 20 of 50 + 20 packets is 28.57, shown as 29%.
    EXPECT_EQ(tree.GetProtocolNode(1)->text(2), NumberWithShare(20, 20.0 / 70 * 100));
    for (int rank = 2; rank < 5; ++rank)
        EXPECT_TRUE(IsBlank(tree.GetProtocolNode(rank))) << rank;
}

// ---- A device class ------------------------------------------------------------------------------

TEST_F(SummaryTreeTest, AClassHasADeviceRowPerDeviceWithItsShareOfTheClassSums)
{
    CSummaryTreeCtrl& tree = OpenClass();
    EXPECT_EQ(tree.GetMode(), CSummaryTreeCtrl::MODE_CLASS);
    const QTreeWidgetItem* root = tree.topLevelItem(0);
    // A class has one device list where a device has its top hosts and top protocols, and no
    // active test.
    ASSERT_EQ(root->childCount(), 3);
    EXPECT_EQ(Text(root->child(0), 0), "Bandwidth");
    EXPECT_EQ(Text(root->child(1), 0), "Device");
    EXPECT_EQ(Text(root->child(1), 1), "Tot Bytes");
    EXPECT_EQ(Text(root->child(2), 0), "Events");
    EXPECT_EQ(tree.GetHostsNode(), nullptr);
    EXPECT_EQ(tree.GetActiveTestNode(), nullptr);

    ExplorerInfo web;
    web.SetName("web");
    ExplorerInfo mail;
    // The line end checks that a configured name is cleaned like one from the network.
    mail.SetName("mail\r\n");
    SummaryRowList& rows = *m_Doc->GetSummaryRows();
    // web: 3,000 octets and 30 packets of 10,000 a window; mail the rest.
    SummaryRow& webRow = rows.Append(&web, nullptr);
    SetCounts(webRow.m_Slots[0].m_Sent, {2000, 20});
    SetCounts(webRow.m_Slots[0].m_Received, {1000, 10});
    // The capacity is set on each direction: 2000 and 1000 octets of 10,000 give web 20% and 10%,
    // shown as 30%.
    webRow.m_Slots[0].m_Sent.SetCapacity(10'000);
    webRow.m_Slots[0].m_Received.SetCapacity(10'000);
    SummaryRow& mailRow = rows.Append(&mail, nullptr);
    SetCounts(mailRow.m_Slots[0].m_Sent, {7000, 70});
    mailRow.m_Slots[0].m_Sent.SetCapacity(10'000);
    for (std::size_t index = 0; index < rows.GetCount(); ++index)
        tree.AddDeviceRow(*rows.GetAt(index));
    // Adding web again must not create a second row, as the count of two below shows. webRow is
    // used here after another Append, so the list has to keep its rows in place.
    tree.AddDeviceRow(webRow);
    // The rows have only names until this call, which needs the whole list because each share
    // depends on the sums over all devices.
    tree.UpdateClassRows(rows);

    ASSERT_EQ(tree.GetDevicesNode()->childCount(), 2);
    // Rows are found by the address of the item and not by its name, so two devices with equal
    // names would stay apart.
    const QTreeWidgetItem* webNode = tree.GetDeviceNode(&web);
    const QTreeWidgetItem* mailNode = tree.GetDeviceNode(&mail);
    ASSERT_NE(webNode, nullptr);
    ASSERT_NE(mailNode, nullptr);
    EXPECT_EQ(Text(webNode, 0), "web");
    EXPECT_EQ(Text(mailNode, 0), "mail");
    EXPECT_EQ(CSummaryTreeCtrl::GetImage(webNode), CSummaryTreeCtrl::kImageDeviceRow);
    EXPECT_EQ(webNode->text(1), NumberWithShare(3000, 30));
    EXPECT_EQ(webNode->text(2), NumberWithShare(30, 30));
    EXPECT_EQ(Text(webNode, 3), "30.00%");
    EXPECT_EQ(mailNode->text(1), NumberWithShare(7000, 70));
    EXPECT_EQ(Text(mailNode, 3), "70.00%");
    const QTreeWidgetItem* sums = tree.GetCurrentSampleNode();
    // 30% and 70% added up; in a class this row holds the sums over its devices.
    EXPECT_EQ(Text(sums, 1), "100.00%");
    EXPECT_EQ(sums->text(2), Number(10'000));
    EXPECT_EQ(sums->text(3), Number(100));

    // Trend updates leave the class sums alone.
    m_Doc->UpdateViews(nullptr, HINT_TREND);
    // For a device the same hint would rewrite this row from the trend elements, of which there
    // are none here; a class must ignore it or its sums would be lost.
    EXPECT_EQ(sums->text(2), Number(10'000));
}

// ---- Printing ---------------------------------------------------------------------------------------

TEST_F(SummaryTreeTest, PrintingReadsTheVisibleRowsAfterTheRootAndNothingBeyond)
{
    CSummaryTreeCtrl& tree = OpenDevice();
    AddTrendElement(30'000, 300);
    m_Doc->UpdateViews(nullptr, HINT_TREND);
    // Called after the last update and before any row is read.
    tree.PrepareForPrint();

    // Root, Bandwidth with four rows, Top Hosts with five, Top Protocols
    // with five, Events, Active Test.
    ASSERT_EQ(tree.GetVisibleRowCount(), 20);
    // Rows count from 0 at the root, whose text is withheld, so the first row to print is 1.
    EXPECT_EQ(tree.GetItemText(0, 0), QString());
    EXPECT_EQ(tree.GetItemText(1, 0), QStringLiteral("Bandwidth"));
    EXPECT_EQ(tree.GetItemText(2, 0), QStringLiteral("Current Sample"));
    EXPECT_EQ(tree.GetItemText(2, 2), Number(30'000));
    EXPECT_EQ(tree.GetItemText(19, 0), QStringLiteral("Active Test"));
    // Rows 0 to 19 exist. One past the last row, and a column that is out of range, give an empty
    // string, so a caller may read beyond the end.
    EXPECT_EQ(tree.GetItemText(20, 0), QString());
    EXPECT_EQ(tree.GetItemText(2, 9), QString());

    // Collapsing hides the five host rows and leaves their header, so 20 becomes 15 and Top
    // Protocols moves up from row 12 to row 7. Row numbers hold only until a section is opened or
    // closed.
    tree.GetHostsNode()->setExpanded(false);
    EXPECT_EQ(tree.GetVisibleRowCount(), 15);
    EXPECT_EQ(tree.GetItemText(7, 0), QStringLiteral("Top Protocols"));
}

} // namespace
