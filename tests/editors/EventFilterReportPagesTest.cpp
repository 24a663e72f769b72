// The event window's "Filter" and "Report" pages: the protocol tree built
// from the protocol table with one check per protocol bit (bit 31 too, kept
// through a save to the database and a reload), "All Packets" keeping the
// selection it hides, "&Clear" on layers and protocols, the direction fixed
// for network events, and the report page's levels, status and message.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTreeView>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "EventEditorTestSupport.h"
#include "config/CConfig.h"
#include "editors/EventPSFilter.h"
#include "editors/EventPSReport.h"

namespace event_pages_test {

using event_editor_test::EventEditorHostFake;
using event_editor_test::EventWindowTest;
using event_editor_test::SamePicture;

// Protocol table rows the tests use: (word, bit).
constexpr int kRowEthernet = 0;         // data link, 0.0
// Bit 0 of word 1 has the value 1.
constexpr int kRowIcmp = 18;            // transport, 1.0
// Bit 3 of word 1 has the value 8, so a filter of ICMP and TCP is stored as 1 + 8 = 9.
constexpr int kRowTcp = 21;             // transport, 1.3
// Bit 31 has the value 2147483648, which does not fit a signed 32-bit integer, so a slip between
// signed and unsigned shows up here.
constexpr int kRowIpxSpx = 109;         // transport, 1.31
// The same top bit in another word, so a test also notices when the word index is wrong.
constexpr int kRowIcmpSourceQuench = 121; // session, 5.31

// A page on a record of its own, with the fake host on an empty
// configuration.
class FilterPageTest : public editors_test::EditorTest {
protected:
    // The host keeps a reference to the loaded document, so Load has to come first.
    void SetUp() override
    {
        editors_test::EditorTest::SetUp();
        ASSERT_TRUE(Load());
        m_Host = std::make_unique<EventEditorHostFake>(Doc());
    }
    // Fill m_Record before calling this, since the page reads it in OnInitialUpdate. A second call
    // replaces the earlier page and makes pointers to its items invalid.
    EventPSFilter& OpenPage(bool network = false)
    {
        m_Page = std::make_unique<EventPSFilter>(m_Record, *m_Host, network);
        m_Page->OnInitialUpdate();
        return *m_Page;
    }
    // Controls are found by their decimal id as object name. EXPECT is used because ASSERT cannot
    // stand in a function that returns a value.
    template <typename Widget>
    Widget* Control(int id)
    {
        auto* widget = m_Page->findChild<Widget*>(QString::number(id));
        EXPECT_NE(widget, nullptr) << id;
        return widget;
    }
    // Checks or unchecks a protocol's box as a click on it does.
    void Click(int row)
    {
        QStandardItem* item = m_Page->GetProtocolItem(row);
        ASSERT_NE(item, nullptr) << row;
        // Changing the item's check state makes the model report a change, which is how the page
        // learns of it without a mouse event.
        item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    }
    void RunContextMenu(QStandardItem* item)
    {
        ASSERT_NE(item, nullptr);
        // The caller owns the menu that the page creates, hence the unique_ptr. It has to live
        // until the action has been triggered, because the action belongs to it.
        std::unique_ptr<QMenu> menu(m_Page->CreateContextMenu(item->index()));
        ASSERT_NE(menu, nullptr);
        ASSERT_EQ(menu->actions().size(), 1);
        EXPECT_EQ(menu->actions().front()->text(), "&Clear");
        menu->actions().front()->trigger();
    }
    // Gives the record's filter words in decimal, separated by blanks. With bit 0 in word 0 and
    // bit 31 in word 1 the text is "1 2147483648 0 0 0 0 0 0".
    std::string Words() const
    {
        std::string text;
        for (int word = 0; word < CCfgEvent::kFilterWordCount; ++word) {
            if (word > 0)
                text += ' ';
            text += std::to_string(m_Record.GetFilterMask(word));
        }
        return text;
    }

    // Members are destroyed in reverse order, so the page goes before the host and the record it
    // was built on.
    CCfgDeviceEvent m_Record;
    std::unique_ptr<EventEditorHostFake> m_Host;
    std::unique_ptr<EventPSFilter> m_Page;
};

TEST_F(FilterPageTest, BuildsTheSixLayersUnderTheRootWithTheListedProtocols)
{
    EventPSFilter& page = OpenPage();
    QStandardItem* root = page.GetRootItem();
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(root->rowCount(), 6);
    QStringList layers;
    for (int row = 0; row < root->rowCount(); ++row)
        layers << root->child(row)->text();
    EXPECT_EQ(layers, QStringList({"Data Link", "Network", "Transport", "Session", "Presentation", "Application"}));
    ASSERT_NE(page.GetProtocolItem(kRowEthernet), nullptr);
    EXPECT_EQ(page.GetProtocolItem(kRowEthernet)->parent()->text(), "Data Link");
    EXPECT_EQ(page.GetProtocolItem(kRowIcmp)->text(), "ICMP (Internet Control Message Protocol)");
    EXPECT_EQ(page.GetProtocolItem(kRowIcmpSourceQuench)->parent()->text(), "Session");
    // An unlisted row (an AppleTalk ARP row of the network layer) is left out.
    EXPECT_EQ(page.GetProtocolItem(17), nullptr);
}

TEST_F(FilterPageTest, AnEmptyFilterOpensAsAllPacketsWithTheTreeDisabled)
{
    // The record is untouched, so its filter words are zero. That is also what "All Packets"
    // stores, which is why the page opens with the box checked.
    EventPSFilter& page = OpenPage();
    EXPECT_TRUE(page.GetAllPackets()->isChecked());
    EXPECT_EQ(page.GetRootItem()->text(), "All Packets");
    EXPECT_FALSE(page.GetTree()->isEnabled());
    // Filling the controls while loading must not count as a change by the user.
    EXPECT_FALSE(page.IsModified());
}

TEST_F(FilterPageTest, AProtocolOnBit31OpensSelectedWithAllPacketsOff)
{
    // Word 5 with only its top bit set is the ICMP source quench row and no other.
    m_Record.SetFilterMask(5, 0x80000000u);
    EventPSFilter& page = OpenPage();
    EXPECT_FALSE(page.GetAllPackets()->isChecked());
    EXPECT_EQ(page.GetRootItem()->text(), "Protocols");
    EXPECT_TRUE(page.GetTree()->isEnabled());
    EXPECT_TRUE(page.GetTree()->isExpanded(page.GetRootItem()->index()));
    EXPECT_TRUE(page.IsProtocolSelected(kRowIcmpSourceQuench));
    EXPECT_EQ(page.GetProtocolItem(kRowIcmpSourceQuench)->checkState(), Qt::Checked);
    EXPECT_EQ(page.GetProtocolItem(kRowIcmp)->checkState(), Qt::Unchecked);
    // The layer shows it has a selected protocol; the others that they have none.
    EXPECT_TRUE(SamePicture(page.GetLayerItem(ProtocolLayerSession)->icon(), m_Host->m_Images[10]));
    // Transport shows picture 7 with nothing selected and 8 with a selection; Session shows 10
    // with one. The host fills picture n with hue n * 22, so 7 has hue 154 and 10 has hue 220 and
    // they cannot be confused.
    EXPECT_TRUE(SamePicture(page.GetLayerItem(ProtocolLayerTransport)->icon(), m_Host->m_Images[7]));
}

TEST_F(FilterPageTest, ClickingAProtocolSetsItsBitAndTheLayersPicture)
{
    // One protocol is selected beforehand so that the page opens with "All Packets" off. It also
    // keeps the filter from becoming empty when the second click removes IPX SPX.
    m_Record.SetFilterMask(0, 1);
    EventPSFilter& page = OpenPage();
    Click(kRowIpxSpx);
    EXPECT_TRUE(page.IsProtocolSelected(kRowIpxSpx));
    EXPECT_TRUE(SamePicture(page.GetLayerItem(ProtocolLayerTransport)->icon(), m_Host->m_Images[8]));
    EXPECT_TRUE(page.IsModified());
    page.SaveSettings();
    // Word 1 holds 1 << 31 = 2147483648, and the Ethernet bit in word 0 is still there.
    EXPECT_EQ(Words(), "1 2147483648 0 0 0 0 0 0");

    Click(kRowIpxSpx);
    // IPX SPX was the only selected transport protocol, so the layer has to go back to its picture
    // for no selection.
    EXPECT_TRUE(SamePicture(page.GetLayerItem(ProtocolLayerTransport)->icon(), m_Host->m_Images[7]));
    page.SaveSettings();
    EXPECT_EQ(Words(), "1 0 0 0 0 0 0 0");
}

TEST_F(FilterPageTest, AllPacketsStoresEightZeroWordsAndTurningItOffAgainKeepsTheSelection)
{
    // Bits 0 and 3 are ICMP and TCP, together 1 + 8 = 9.
    m_Record.SetFilterMask(1, (1u << 0) | (1u << 3));
    EventPSFilter& page = OpenPage();
    page.GetAllPackets()->click();
    EXPECT_EQ(page.GetRootItem()->text(), "All Packets");
    EXPECT_FALSE(page.GetTree()->isEnabled());
    page.SaveSettings();
    // The save empties the record although the page still remembers the two protocols behind the
    // disabled tree.
    EXPECT_EQ(Words(), "0 0 0 0 0 0 0 0");

    page.GetAllPackets()->click();
    EXPECT_EQ(page.GetRootItem()->text(), "Protocols");
    EXPECT_TRUE(page.GetTree()->isEnabled());
    EXPECT_TRUE(page.IsProtocolSelected(kRowIcmp));
    page.SaveSettings();
    // The record was all zero after the first save, so the 9 can only come from the page's own
    // memory. Reading the filter again from the record at this point would lose the selection.
    EXPECT_EQ(Words(), "0 9 0 0 0 0 0 0");
}

TEST_F(FilterPageTest, ClearOnALayerClearsOnlyThatLayersProtocols)
{
    m_Record.SetFilterMask(0, 1);                        // Ethernet
    // TCP and IPX SPX lie in the same word, so clearing the layer has to remove 8 and 2147483648
    // from it and leave word 0 alone.
    m_Record.SetFilterMask(1, (1u << 3) | 0x80000000u); // TCP and IPX SPX
    EventPSFilter& page = OpenPage();
    RunContextMenu(page.GetLayerItem(ProtocolLayerTransport));
    EXPECT_FALSE(page.IsProtocolSelected(kRowTcp));
    EXPECT_FALSE(page.IsProtocolSelected(kRowIpxSpx));
    EXPECT_TRUE(page.IsProtocolSelected(kRowEthernet));
    // The check box has to follow the bit; otherwise the tree would show a protocol that is no
    // longer saved.
    EXPECT_EQ(page.GetProtocolItem(kRowTcp)->checkState(), Qt::Unchecked);
    page.SaveSettings();
    EXPECT_EQ(Words(), "1 0 0 0 0 0 0 0");
}

TEST_F(FilterPageTest, ClearOnAProtocolClearsThatProtocolAndTheRootHasNoMenu)
{
    m_Record.SetFilterMask(1, (1u << 3) | 0x80000000u);
    EventPSFilter& page = OpenPage();
    RunContextMenu(page.GetProtocolItem(kRowIpxSpx));
    EXPECT_FALSE(page.IsProtocolSelected(kRowIpxSpx));
    EXPECT_TRUE(page.IsProtocolSelected(kRowTcp));
    // A menu returned by mistake would still be deleted by the unique_ptr.
    EXPECT_EQ(std::unique_ptr<QMenu>(page.CreateContextMenu(page.GetRootItem()->index())), nullptr);
}

TEST_F(FilterPageTest, ADeviceEventsDirectionAndReportCountAreSaved)
{
    m_Record.SetDirection(CCfgEvent::kDirectionBoth);
    m_Record.SetCount(3);
    // The test changes no control for this value, so a save has to bring it through as it is.
    m_Record.SetFilterOption(7);
    OpenPage();
    EXPECT_EQ(Control<QSpinBox>(EventPSFilter::IDC_COUNT)->value(), 3);
    // The record starts with both directions, so a change to transmitted can only come from this
    // click.
    Control<QRadioButton>(EventPSFilter::IDC_TRANSMITTED)->click();
    Control<QSpinBox>(EventPSFilter::IDC_COUNT)->setValue(9999);
    EXPECT_TRUE(m_Page->IsModified());
    m_Page->SaveSettings();
    EXPECT_EQ(m_Record.GetDirection(), CCfgEvent::kDirectionTransmitted);
    EXPECT_EQ(m_Record.GetCount(), 9999);
    EXPECT_EQ(m_Record.GetFilterOption(), 7);
}

TEST_F(FilterPageTest, ANetworkEventsDirectionButtonsAreDisabledAndTheDirectionKept)
{
    m_Record.SetDirection(CCfgEvent::kDirectionBoth);
    // The argument opens the page as that of a network event; the record is a device record all
    // the same.
    OpenPage(true);
    for (int id : {EventPSFilter::IDC_RECEIVED, EventPSFilter::IDC_TRANSMITTED, EventPSFilter::IDC_BOTH})
        EXPECT_FALSE(Control<QRadioButton>(id)->isEnabled()) << id;
    EXPECT_TRUE(Control<QRadioButton>(EventPSFilter::IDC_BOTH)->isChecked());
    // The disabled buttons still show the stored direction, and saving must not replace it.
    m_Page->SaveSettings();
    EXPECT_EQ(m_Record.GetDirection(), CCfgEvent::kDirectionBoth);
}

TEST_F(FilterPageTest, AStoredDirectionOrCountOutOfRangeIsShownWithinItsLimits)
{
    // 7 belongs to none of the three buttons, so none is checked. The count of 123456 is cut to
    // the spin box's maximum.
    m_Record.SetDirection(7);
    m_Record.SetCount(123456);
    OpenPage();
    for (int id : {EventPSFilter::IDC_RECEIVED, EventPSFilter::IDC_TRANSMITTED, EventPSFilter::IDC_BOTH})
        EXPECT_FALSE(Control<QRadioButton>(id)->isChecked()) << id;
    EXPECT_EQ(Control<QSpinBox>(EventPSFilter::IDC_COUNT)->value(), EventPSFilter::kMaxCount);
    m_Page->SaveSettings();
    // With no button checked there is no new direction to store, so the save keeps the unknown
    // value.
    EXPECT_EQ(m_Record.GetDirection(), 7);
}

// The pages inside the window on the loaded configuration: what OK writes
// reaches the database and comes back on the next load.
class EventPagesStoredTest : public EventWindowTest {
protected:
    void SetUp() override
    {
        EventWindowTest::SetUp();
        // LoadSite creates the group Alarms with High and Low, so both level pairs in this row
        // exist. StatusUpdate 0 means that the event changes no status.
        LoadSite("INSERT INTO CFGDEVICEEVENT (DEVICENAME, Kind, PrimaryGroup, PrimaryLevel, SecondaryGroup, "
                 "SecondaryLevel, StatusUpdate, Message, ResetWhenNormal) VALUES "
                 "('srv', 1, 'Alarms', 'High', 'Alarms', 'Low', 0, 'busy', 0);");
    }
    // Stores srv's events as the device's OK does.
    void StoreDeviceEvents()
    {
        // OK in the window changes only the record in memory. This step carries all of srv's
        // events to the database file through a store of its own.
        ExplorerInfo* item = App().FindItem(0, "srv");
        ASSERT_NE(item, nullptr);
        std::vector<const CCfgDeviceEvent*> events;
        for (int index = 0; index < item->GetEventCount(); ++index)
            events.push_back(static_cast<const CCfgDeviceEvent*>(item->GetEvent(index)->GetEventRecord()));
        CConfig store;
        ASSERT_TRUE(store.Open(DatabaseFile()));
        // SaveDeviceEvents returns how many events it wrote, so a partial save fails here.
        ASSERT_EQ(store.SaveDeviceEvents(events, "srv"), static_cast<int>(events.size()));
    }
    std::string Row(const std::string& columns)
    {
        // The query's output ends with a newline, which is cut off so that tests can compare the
        // bare values.
        std::string row = Query("SELECT " + columns + " FROM CFGDEVICEEVENT WHERE DEVICENAME = 'srv'");
        if (!row.empty() && row.back() == '\n')
            row.pop_back();
        return row;
    }
    void Reload()
    {
        // The window has to be gone before its document is replaced, and the host is built anew
        // because it refers to that document. Event pointers from before the reload are no longer
        // valid; get them again with EventOf.
        CloseAll();
        MakeDocument();
        ASSERT_TRUE(Load());
        m_Host = std::make_unique<EventEditorHostFake>(Doc());
    }
};

TEST_F(EventPagesStoredTest, AProtocolOnBit31SurvivesASaveAndAReload)
{
    event_editor_test::OwnerView owner;
    ConfigEventView* view = Open(EventOf("srv"), &owner);
    ASSERT_NE(view, nullptr);
    // The stored event has no filter, so the page opens with "All Packets" on. Without this click
    // OK would write zero words and drop the protocol checked below.
    view->GetFilterPage()->GetAllPackets()->click();
    QStandardItem* item = view->GetFilterPage()->GetProtocolItem(kRowIcmpSourceQuench);
    ASSERT_NE(item, nullptr);
    item->setCheckState(Qt::Checked);
    view->OnOK();
    Settle();
    StoreDeviceEvents();
    // The word's 32 bits, whichever sign the column keeps them with.
    EXPECT_EQ(Row("FilterWord0 || ',' || FilterWord1 || ',' || (FilterWord5 & 4294967295)"), "0,0,2147483648");

    Reload();
    event_editor_test::OwnerView again;
    ConfigEventView* reopened = Open(EventOf("srv"), &again);
    ASSERT_NE(reopened, nullptr);
    EXPECT_FALSE(reopened->GetFilterPage()->GetAllPackets()->isChecked());
    EXPECT_TRUE(reopened->GetFilterPage()->IsProtocolSelected(kRowIcmpSourceQuench));
}

TEST_F(EventPagesStoredTest, TheReportPageShowsTheStoredLevelsMessageAndStatus)
{
    event_editor_test::OwnerView owner;
    ConfigEventView* view = Open(EventOf("srv"), &owner);
    ASSERT_NE(view, nullptr);
    EventPSReport* page = view->GetReportPage();
    QComboBox* primary = page->GetPrimaryCombo();
    // The three entries are the empty one and one for each of the two levels of Alarms.
    ASSERT_EQ(primary->count(), 3);
    EXPECT_EQ(primary->itemText(0), "");
    EXPECT_EQ(primary->currentText(), "Alarms:High");
    EXPECT_EQ(page->GetSecondaryCombo()->currentText(), "Alarms:Low");
    EXPECT_EQ(page->findChild<QLineEdit*>(QString::number(EventPSReport::IDC_MESSAGE))->text(), "busy");
    EXPECT_FALSE(page->GetUpdateStatus()->isChecked());
    // The status buttons are usable only while "update status" is checked, and the stored 0 leaves
    // it unchecked.
    for (int id : {EventPSReport::IDC_STATUS_OK, EventPSReport::IDC_STATUS_WARNING, EventPSReport::IDC_STATUS_FAULT})
        EXPECT_FALSE(page->findChild<QRadioButton*>(QString::number(id))->isEnabled()) << id;
}

TEST_F(EventPagesStoredTest, TheEmptySecondaryEntryClearsGroupAndLevelAndTheRestIsStored)
{
    event_editor_test::OwnerView owner;
    ConfigEventView* view = Open(EventOf("srv"), &owner);
    ASSERT_NE(view, nullptr);
    EventPSReport* page = view->GetReportPage();
    // Entry 0 is the empty one, which stands for no group and no level.
    page->GetSecondaryCombo()->setCurrentIndex(0);
    // The entry is looked up by its text, so the test does not depend on the order of the levels.
    page->GetPrimaryCombo()->setCurrentIndex(page->GetPrimaryCombo()->findText("Alarms:Low"));
    page->GetUpdateStatus()->click();
    for (int id : {EventPSReport::IDC_STATUS_OK, EventPSReport::IDC_STATUS_WARNING, EventPSReport::IDC_STATUS_FAULT})
        EXPECT_TRUE(page->findChild<QRadioButton*>(QString::number(id))->isEnabled()) << id;
    // The button can be clicked only because "update status" was switched on first.
    page->findChild<QRadioButton*>(QString::number(EventPSReport::IDC_STATUS_FAULT))->click();
    page->findChild<QLineEdit*>(QString::number(EventPSReport::IDC_MESSAGE))->setText("gone quiet");
    page->findChild<QCheckBox*>(QString::number(EventPSReport::IDC_RESET))->click();
    view->OnOK();
    Settle();
    StoreDeviceEvents();
    // The two empty places between the bars are the secondary group and level. They have to be
    // empty strings: in SQLite, joining a NULL with || would make the whole result NULL.
    EXPECT_EQ(Row("PrimaryGroup || '|' || PrimaryLevel || '|' || SecondaryGroup || '|' || SecondaryLevel || '|' || "
                  "StatusUpdate || '|' || Message || '|' || ResetWhenNormal"),
              "Alarms|Low|||3|gone quiet|1");
}

TEST_F(EventPagesStoredTest, CheckingUpdateStatusShowsOkChosenAndUncheckingStoresNoStatus)
{
    event_editor_test::OwnerView owner;
    ConfigEventView* view = Open(EventOf("srv"), &owner);
    ASSERT_NE(view, nullptr);
    EventPSReport* page = view->GetReportPage();
    page->GetUpdateStatus()->click();
    EXPECT_TRUE(page->findChild<QRadioButton*>(QString::number(EventPSReport::IDC_STATUS_OK))->isChecked());
    // The page is saved directly, so the window stays open and the same page can be changed and
    // saved again.
    page->SaveSettings();
    EXPECT_EQ(EventOf("srv")->GetEventRecord()->GetStatusUpdate(), CCfgEvent::kStatusUpdateOk);
    // The OK button was chosen in the first half, yet the unchecked box has to win and store no
    // status.
    page->GetUpdateStatus()->click();
    page->SaveSettings();
    EXPECT_EQ(EventOf("srv")->GetEventRecord()->GetStatusUpdate(), CCfgEvent::kStatusUpdateNone);
}

TEST_F(EventPagesStoredTest, ALevelDeletedWhileTheWindowIsOpenIsStillSavedByItsNames)
{
    event_editor_test::OwnerView owner;
    ConfigEventView* view = Open(EventOf("srv"), &owner);
    // The page must be open before the level is renamed, since it takes its names when it loads.
    ASSERT_NE(view, nullptr);
    // Renaming or deleting levels elsewhere does not reach into the page:
    // it keeps the names it showed.
    const_cast<CCfgLogGroupLevel*>(Doc().FindLogGroupLevel("Alarms", "High"))->SetLevelName("Renamed");
    view->GetReportPage()->SaveSettings();
    // The level is now called "Renamed" in the configuration, so "High" can only be the name the
    // page kept.
    EXPECT_EQ(EventOf("srv")->GetEventRecord()->GetPrimaryLevel(), "High");
}

} // namespace event_pages_test
