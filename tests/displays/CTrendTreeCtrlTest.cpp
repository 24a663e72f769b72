// The trend legend: its branches (the active-test row only for a device
// with an active test, empty until a result), its rows in the order printing
// reads them with their "%9.9g" texts and the "Devices" sums, which selected
// rows name an item, the colour-square image chosen for data and class
// items, and host names from the network shown cleaned and cut. A picture of
// a filled legend is saved for a person.
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>

#include "displays/CDisplayDoc.h"
#include "displays/CDisplayTrend.h"
#include "displays/CTrendTreeCtrl.h"
#include "platform/DateTime.h"
#include "tests/support/Screenshot.h"

namespace {

using Item = CDisplayTrend::CTrendDataSum;

// The legend keeps pointers to the settings and the items, so a test can change either after
// handing them over and then call an update. m_Legend is declared last and so destroyed first,
// while what it points to still exists.
class TrendLegendTest : public ::testing::Test {
protected:
    // A null status stands for a test without a result. The active-test case relies on it: its row
    // stays empty although a round trip of 12 is already set.
    void SetUp() override { m_Settings.m_LastTestTime.SetStatus(platform::DateTimeStatus::null); }

    // A legend 500 pixels wide, set up as the trend view does.
    CTrendTreeCtrl& Legend(bool isNetwork = false)
    {
        // Each call replaces the legend, so a reference from an earlier call in the same test
        // dangles. Settings that decide which branches are built, such as m_HasActiveTest, have to
        // be set before this call.
        m_Legend = std::make_unique<CTrendTreeCtrl>(&m_Settings, "srv", isNetwork);
        m_Legend->resize(500, 300);
        // The width is set first because the column widths are shares of it: 500 pixels give 300,
        // 100 and 100.
        m_Legend->SetupColumns();
        return *m_Legend;
    }

    // The returned reference stays valid while more items are added, because emplace_back on a
    // deque doesn't move its elements. With a vector, growth would leave the legend holding
    // dangling pointers.
    Item& MakeItem(const std::string& name, double current = 0, double total = 0, int colour = 0)
    {
        Item& item = m_Items.emplace_back();
        item.m_Name = name;
        item.m_Current = current;
        item.m_Total = total;
        item.m_ColourIndex = colour;
        return item;
    }

    // The ten class items under "Packet Size/Type", as the view adds them.
    void AddClassItems(CTrendTreeCtrl& legend)
    {
        // Current is the index and total ten times the index, so each row has texts of its own:
        // class 9 shows 9 and 90. The index is also passed separately because the legend picks the
        // row's image from it.
        for (int index = 0; index < CDisplayTrend::kClassItemCount; ++index)
            legend.AddClassItem(&MakeItem("Class " + std::to_string(index), index, 10.0 * index),
                                index);
    }

    static std::string Text(const QTreeWidgetItem* node, int column)
    {
        return node->text(column).toStdString();
    }

    TrendSettings m_Settings;
    std::deque<Item> m_Items;
    std::unique_ptr<CTrendTreeCtrl> m_Legend;
};

TEST_F(TrendLegendTest, ADeviceWithoutAnActiveTestHasTheObjectNameOverDevicesAndPacketSizes)
{
    CTrendTreeCtrl& legend = Legend();

    ASSERT_EQ(legend.topLevelItemCount(), 1);
    const QTreeWidgetItem* root = legend.topLevelItem(0);
    EXPECT_EQ(Text(root, 0), "srv");
    EXPECT_EQ(CTrendTreeCtrl::GetImage(root), CTrendTreeCtrl::kImageDevice);
    ASSERT_EQ(root->childCount(), 2);
    EXPECT_EQ(Text(root->child(0), 0), "Devices");
    EXPECT_EQ(Text(root->child(1), 0), "Packet Size/Type");
    // m_HasActiveTest is left at its default here, so this also pins that default: no third child
    // and a null node.
    EXPECT_EQ(legend.GetActiveTestNode(), nullptr);
    EXPECT_TRUE(root->isExpanded());
    EXPECT_TRUE(root->child(0)->isExpanded());
    EXPECT_TRUE(legend.IsBuilt());
}

TEST_F(TrendLegendTest, ANetworkInterfaceRootHasTheNetworkImage)
{
    EXPECT_EQ(CTrendTreeCtrl::GetImage(Legend(true).topLevelItem(0)), CTrendTreeCtrl::kImageNetwork);
}

TEST_F(TrendLegendTest, TheActiveTestRowIsEmptyUntilAResultAndThenShowsRoundTripAndTime)
{
    // Set before the legend is built, since the row is expected to be there at once, as the third
    // child of the root after the two fixed branches.
    m_Settings.m_HasActiveTest = true;
    CTrendTreeCtrl& legend = Legend();
    const TrendTreeItem* row = legend.GetActiveTestNode();
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(legend.topLevelItem(0)->child(2), row);
    EXPECT_EQ(Text(row, 0), "Active Test Status");
    EXPECT_EQ(CTrendTreeCtrl::GetImage(row), CTrendTreeCtrl::kImageActiveTest);

    // A round trip alone is not a result. Both texts stay empty until the test time has a value,
    // whatever m_LastRoundTrip holds.
    m_Settings.m_LastRoundTrip = 12;
    legend.UpdateDataRows();
    EXPECT_EQ(Text(row, 1), "");
    EXPECT_EQ(Text(row, 2), "");

    // The time text has the weekday, day, month, hour and minute but drops the year and the
    // seconds, so 2026 and the 0 seconds don't appear in it.
    m_Settings.m_LastTestTime = platform::OleDateTime(2026, 12, 15, 18, 30, 0);
    legend.UpdateDataRows();
    EXPECT_EQ(Text(row, 1), "12 MSec");
    EXPECT_EQ(Text(row, 2), "at Tue 15 Dec 18:30");

    // A document whose test has no result any more empties the row again.
    m_Settings.m_LastTestTime = platform::OleDateTime();
    // The round trip is still 12 at this point, so the row is emptied because of the
    // default-constructed time and not because of a missing value.
    legend.UpdateDataRows();
    EXPECT_EQ(Text(row, 1), "");
    EXPECT_EQ(Text(row, 2), "");
}

TEST_F(TrendLegendTest, RowsAreTheDataItemsThenTheClassItemsWithTheirValueTexts)
{
    CTrendTreeCtrl& legend = Legend();
    // The class items go in before the data items on purpose. Rows 0 and 1 are still the data
    // items, so the row order follows the branches and not the order of adding.
    AddClassItems(legend);
    Item& first = MakeItem("10.0.0.1", 1234.5, 98765);
    Item& second = MakeItem("10.0.0.2", 0, 123456789012.0);
    legend.AddDataItem(&first);
    legend.AddDataItem(&second);
    // Changed after the item was added: the row must show 1500 and not 1234.5, which proves that
    // the update reads the item again through its pointer.
    first.m_Current = 1500;
    legend.UpdateDataRows();
    legend.UpdateClassRows();

    ASSERT_EQ(legend.GetRowCount(), 12);
    EXPECT_EQ(legend.GetItemText(0, 0).toStdString(), "10.0.0.1");
    // "%9.9g" pads to nine characters, so the four digits of 1500 get five leading spaces.
    EXPECT_EQ(legend.GetItemText(0, 1).toStdString(), "     1500");
    EXPECT_EQ(legend.GetItemText(0, 2).toStdString(), "    98765");
    EXPECT_EQ(legend.GetItemText(1, 0).toStdString(), "10.0.0.2");
    EXPECT_EQ(legend.GetItemText(1, 1).toStdString(), "        0");
    // Twelve digits don't fit nine significant ones, so the format changes to an exponent. The
    // text is then 14 characters long, wider than the field, and gets no padding.
    EXPECT_EQ(legend.GetItemText(1, 2).toStdString(), "1.23456789e+11");
    EXPECT_EQ(legend.GetItemText(2, 0).toStdString(), "Class 0");
    // Two data rows come first, so class item n is row n + 2 and the last one, 9, is row 11 of 12.
    EXPECT_EQ(legend.GetItemText(11, 0).toStdString(), "Class 9");
    EXPECT_EQ(legend.GetItemText(11, 1).toStdString(), "        9");
    EXPECT_EQ(legend.GetItemText(11, 2).toStdString(), "       90");
    // Column 3 is a real column without a value, unlike column 4 below, which doesn't exist. Both
    // give an empty text.
    EXPECT_EQ(legend.GetItemText(11, 3).toStdString(), "");

    // Out of range: empty, never another row.
    EXPECT_EQ(legend.GetItemText(12, 0).toStdString(), "");
    EXPECT_EQ(legend.GetItemText(-1, 0).toStdString(), "");
    EXPECT_EQ(legend.GetItemText(0, 4).toStdString(), "");
    EXPECT_EQ(legend.GetItemText(0, -1).toStdString(), "");

    // "Devices" sums the data items.
    const TrendTreeItem* devices = legend.GetDevicesNode();
    EXPECT_EQ(Text(devices, 0), "Devices");
    EXPECT_EQ(Text(devices, 1), "     1500");
    // The sum is taken from the numbers and not from the row texts: 98765 + 123456789012 =
    // 123456887777, which rounds to 1.23456888e+11 at nine digits.
    EXPECT_EQ(Text(devices, 2), "1.23456888e+11");
    EXPECT_EQ(Text(devices->child(0), 1), "     1500");

    // Opens all the branches so that the class rows are in the picture as well.
    legend.expandAll();
    SaveScreenshot(legend, QStringLiteral("trend_legend"));
}

TEST_F(TrendLegendTest, ClearingDataItemsKeepsTheClassItemsAndEmptiesTheDeviceSums)
{
    CTrendTreeCtrl& legend = Legend();
    AddClassItems(legend);
    legend.AddDataItem(&MakeItem("a", 5, 7));
    legend.UpdateDataRows();

    // The data rows go and the class rows move up, so row 0 is now "Class 0".
    legend.ClearDataItems();
    legend.UpdateDataRows();

    EXPECT_EQ(legend.GetRowCount(), 10);
    EXPECT_EQ(legend.GetItemText(0, 0).toStdString(), "Class 0");
    // A sum over no items is the number 0 in the usual nine characters, not an empty text.
    EXPECT_EQ(Text(legend.GetDevicesNode(), 1), "        0");
}

TEST_F(TrendLegendTest, OnlyASelectedDataItemGivesAnItem)
{
    CTrendTreeCtrl& legend = Legend();
    AddClassItems(legend);
    Item& host = MakeItem("10.0.0.1");
    legend.AddDataItem(&host);
    EXPECT_EQ(legend.GetSelectedItem(), nullptr);

    // The root, both branches and one class row. The class row does have an item behind it, yet it
    // must give null, as callers get data items from this method. The casts give the list a single
    // element type.
    for (QTreeWidgetItem* node : {legend.topLevelItem(0), static_cast<QTreeWidgetItem*>(legend.GetDevicesNode()),
                                  static_cast<QTreeWidgetItem*>(legend.GetClassesNode()),
                                  legend.GetClassesNode()->child(3)}) {
        legend.setCurrentItem(node);
        EXPECT_EQ(legend.GetSelectedItem(), nullptr) << Text(node, 0);
    }

    legend.setCurrentItem(legend.GetDevicesNode()->child(0));
    EXPECT_EQ(legend.GetSelectedItem(), &host);
    // In Qt this leaves the current item as it was, so the null below shows that the method goes
    // by the selection and not by the current item.
    legend.clearSelection();
    EXPECT_EQ(legend.GetSelectedItem(), nullptr);
}

TEST_F(TrendLegendTest, AFrozenLegendKeepsShowingItsTextsWhileTheRowsGoOnChanging)
{
    CTrendTreeCtrl& legend = Legend();
    Item& host = MakeItem("a", 1, 1);
    legend.AddDataItem(&host);
    legend.UpdateDataRows();

    // Freezing holds back the texts of the tree nodes only. The rows behind GetItemText go on
    // following the items, which is why the two checks after the update differ: the node shows 1,
    // the row 2.
    legend.SetFreeze();
    host.m_Current = 2;
    legend.UpdateDataRows();
    EXPECT_EQ(Text(legend.GetDevicesNode()->child(0), 1), "        1");
    EXPECT_EQ(legend.GetItemText(0, 1).toStdString(), "        2");

    // Thawing brings the nodes up to date by itself; no further UpdateDataRows is needed.
    legend.ClearFreeze();
    EXPECT_EQ(Text(legend.GetDevicesNode()->child(0), 1), "        2");
}

TEST_F(TrendLegendTest, ColumnsTakeSixtyTwentyAndTwentyPercentWithRightAlignedNumbers)
{
    CTrendTreeCtrl& legend = Legend();
    EXPECT_EQ(legend.columnCount(), 4);
    EXPECT_EQ(legend.columnWidth(0), 300);
    EXPECT_EQ(legend.columnWidth(1), 100);
    EXPECT_EQ(legend.columnWidth(2), 100);
    EXPECT_EQ(legend.columnWidth(3), 0);
    EXPECT_EQ(legend.headerItem()->text(1).toStdString(), "Current");
    // Tested with a mask because the alignment may carry a vertical flag too, which an equality
    // check would trip over.
    EXPECT_TRUE(legend.headerItem()->textAlignment(2) & Qt::AlignRight);

    legend.AddDataItem(&MakeItem("a"));
    EXPECT_TRUE(legend.GetDevicesNode()->child(0)->textAlignment(1) & Qt::AlignRight);
    EXPECT_TRUE(legend.GetDevicesNode()->textAlignment(2) & Qt::AlignRight);

    // A width that is no multiple of 100 shows the rounding: 1006 / 100 gives 10 whole pixels per
    // percent, so 60 percent is 600 and 20 percent is 200. The six pixels left over go to no
    // column.
    legend.ResizeColumns(1006);
    EXPECT_EQ(legend.columnWidth(0), 600);
    EXPECT_EQ(legend.columnWidth(1), 200);
    EXPECT_EQ(legend.columnWidth(2), 200);
    EXPECT_EQ(legend.columnWidth(3), 0);
}

TEST(TrendLegendColumnTitles, AreTheFourTitlesAndEmptyOutsideThem)
{
    EXPECT_EQ(CTrendTreeCtrl::GetColumnTitle(0).toStdString(), "Data Item");
    EXPECT_EQ(CTrendTreeCtrl::GetColumnTitle(1).toStdString(), "Current");
    EXPECT_EQ(CTrendTreeCtrl::GetColumnTitle(2).toStdString(), "Total");
    // The fourth title is a single space, which sets it apart from the empty text given for
    // columns outside 0 to 3.
    EXPECT_EQ(CTrendTreeCtrl::GetColumnTitle(3).toStdString(), " ");
    EXPECT_EQ(CTrendTreeCtrl::GetColumnTitle(4).toStdString(), "");
    EXPECT_EQ(CTrendTreeCtrl::GetColumnTitle(-1).toStdString(), "");
}

// ---- Images ------------------------------------------------------------------

struct DataImageCase {
    // Becomes part of the test's name, so it must be unique within the list and made of letters,
    // digits or underscores.
    const char* m_Name;
    int m_DataType;
    bool m_Plotted;
    int m_ColourIndex;
    int m_Mark;
    int m_Image;
};

class DataItemImageTest : public TrendLegendTest, public ::testing::WithParamInterface<DataImageCase> {};

TEST_P(DataItemImageTest, IsTheRuleOfItsDataTypeAndColour)
{
    const DataImageCase& c = GetParam();
    // Set before the item is added, because AddDataItem already chooses the image by the data
    // type.
    m_Settings.m_DataType = c.m_DataType;
    CTrendTreeCtrl& legend = Legend();
    Item& item = MakeItem("a", 0, 0, c.m_ColourIndex);
    item.m_Plotted = c.m_Plotted;
    item.m_Mark = c.m_Mark;

    // The image is checked after adding, after an update and after a refresh. All three paths must
    // agree, or a square would change colour without any change in the data.
    legend.AddDataItem(&item);
    const QTreeWidgetItem* row = legend.GetDevicesNode()->child(0);
    EXPECT_EQ(CTrendTreeCtrl::GetImage(row), c.m_Image);
    legend.UpdateDataRows();
    EXPECT_EQ(CTrendTreeCtrl::GetImage(row), c.m_Image);
    legend.RefreshImages();
    EXPECT_EQ(CTrendTreeCtrl::GetImage(row), c.m_Image);
    // Colour squares, 0 to 15, and the blank image must have an icon on the row; for other numbers
    // the check expects none.
    EXPECT_EQ(row->icon(0).isNull(), c.m_Image > 15 && c.m_Image != CTrendTreeCtrl::kImageBlank);
}

// Colours repeat after sixteen: index 18 gives 18 % 16 = 2. A mark of 16 leaves colour 5 as it is.
// Data types 2 and 3 give the blank image even for a plotted item.
INSTANTIATE_TEST_SUITE_P(
    Rules, DataItemImageTest,
    ::testing::Values(DataImageCase{"PlottedPacketItemShowsItsColour", 0, true, 3, 0, 3},
                      DataImageCase{"PlottedByteItemShowsItsColourModuloSixteen", 1, true, 18, 0, 2},
                      DataImageCase{"MarkedItemShowsThePlainColourSquare", 0, true, 5, 16, 5},
                      DataImageCase{"UnplottedItemIsBlank", 0, false, 3, 0, 32},
                      DataImageCase{"ItemOfPacketSizesIsBlank", 2, true, 3, 0, 32},
                      DataImageCase{"ItemOfTotalAndBroadcastPacketsIsBlank", 3, true, 3, 0, 32}),
    [](const auto& info) { return std::string(info.param.m_Name); });

// Class rows have two expected images because adding a row and RefreshImages use different rules.
// They agree for the broadcast row and, with data type 2, for the size rows.
struct ClassImageCase {
    const char* m_Name;
    int m_DataType;
    int m_Index;
    int m_Added;
    int m_Refreshed;
};

class ClassItemImageTest : public TrendLegendTest, public ::testing::WithParamInterface<ClassImageCase> {};

TEST_P(ClassItemImageTest, IsTheRuleOfItsIndexAndDataType)
{
    const ClassImageCase& c = GetParam();
    m_Settings.m_DataType = c.m_DataType;
    CTrendTreeCtrl& legend = Legend();
    AddClassItems(legend);
    const QTreeWidgetItem* row = legend.GetClassesNode()->child(c.m_Index);

    // As added, a size row gets its index plus 38, so 2 gives 40 and 9 gives 47. With data type 2
    // it gets its line colour instead, the index less 2, so 9 gives 7.
    EXPECT_EQ(CTrendTreeCtrl::GetImage(row), c.m_Added);
    legend.RefreshImages();
    EXPECT_EQ(CTrendTreeCtrl::GetImage(row), c.m_Refreshed);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, ClassItemImageTest,
    ::testing::Values(ClassImageCase{"TotalPacketsOfPackets", 0, 0, 39, 32},
                      ClassImageCase{"BroadcastPacketsOfPackets", 0, 1, 48, 48},
                      ClassImageCase{"SmallestSizeOfPackets", 0, 2, 40, 32},
                      ClassImageCase{"LargestSizeOfBytes", 1, 9, 47, 32},
                      ClassImageCase{"TotalPacketsOfPacketSizes", 2, 0, 39, 32},
                      ClassImageCase{"BroadcastPacketsOfPacketSizes", 2, 1, 48, 48},
                      ClassImageCase{"SmallestSizeOfPacketSizesIsTheFirstLineColour", 2, 2, 0, 0},
                      ClassImageCase{"LargestSizeOfPacketSizesIsTheEighthLineColour", 2, 9, 7, 7}),
    [](const auto& info) { return std::string(info.param.m_Name); });

TEST_F(TrendLegendTest, SwitchingToPacketSizesTurnsSizeClassesIntoColourSquaresAtTheNextRebuild)
{
    CTrendTreeCtrl& legend = Legend();
    AddClassItems(legend);
    // This pointer is used across both ClearDataItems calls, so those must keep the class nodes
    // and change just their images.
    const QTreeWidgetItem* smallest = legend.GetClassesNode()->child(2);
    EXPECT_EQ(CTrendTreeCtrl::GetImage(smallest), 40);

    m_Settings.m_DataType = 2;
    legend.ClearDataItems();
    EXPECT_EQ(CTrendTreeCtrl::GetImage(smallest), 0);
    EXPECT_FALSE(smallest->icon(0).isNull());

    m_Settings.m_DataType = 0;
    // Clearing applies the rule for adding, so the row returns to 40. RefreshImages would give 32
    // for the same row and data type.
    legend.ClearDataItems();
    EXPECT_EQ(CTrendTreeCtrl::GetImage(smallest), 40);
}

// ---- Names from the network -----------------------------------------------------

TEST_F(TrendLegendTest, AHostNameWithControlCharactersIsShownCleanedAndCutTo255Characters)
{
    CTrendTreeCtrl& legend = Legend();
    const std::string name = "\x1b[31mhost\r\nname\x7f\t" + std::string(300, 'a');
    legend.AddDataItem(&MakeItem(name));

    // The escape character goes but the printable "[31m" after it stays, which makes 12 characters
    // with "hostname". The cut comes after the cleaning: cutting first would count the five
    // removed characters and leave 250.
    const std::string expected = "[31mhostname" + std::string(255 - 12, 'a');
    EXPECT_EQ(legend.GetItemText(0, 0).toStdString(), expected);
    EXPECT_EQ(Text(legend.GetDevicesNode()->child(0), 0), expected);
}

TEST(TrendLegendNames, AreCutByCharactersNotBytes)
{
    std::string name;
    // Each of these takes two bytes in UTF-8 but one QChar, so a limit counted in bytes would keep
    // about 127 of them instead of 255.
    for (int i = 0; i < 300; ++i)
        name += "\xC3\xA9"; // é
    name += "\xF0\x9F\x98\x80"; // a character outside the basic plane
    const QString shown = CTrendTreeCtrl::CleanName(name);
    EXPECT_EQ(shown.size(), 255);
    EXPECT_EQ(shown, QString(255, QChar(0xE9)));

    // The "b" is a literal of its own because it is a hex digit and would otherwise be read as
    // part of the escape before it.
    const QString astral = CTrendTreeCtrl::CleanName(std::string(254, 'a') + "\xF0\x9F\x98\x80" + "b");
    // Counted in code points, since the last character takes two QChars: 254 + 1 makes 255 here,
    // while size() would give 256. The cut must drop the "b" without splitting that pair.
    EXPECT_EQ(astral.toUcs4().size(), 255);
    EXPECT_TRUE(astral.endsWith(QString::fromUtf8("\xF0\x9F\x98\x80")));
}

} // namespace
