// The event configuration window: its title and tabs, OK writing every page
// and telling the owner once the click has returned, Cancel and a direct
// close writing nothing, the one-editor flag on every way out, and the
// window closing without writing when its owner view goes first.
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "EventEditorTestSupport.h"
#include "editors/EventPSFilter.h"
#include "editors/EventPSReport.h"

namespace event_window_test {

using event_editor_test::EventWindowTest;
using event_editor_test::OwnerView;

// A main page that counts what the window asks of it and writes a mark into
// the record when it saves.
class CountingMainPage : public EventPage {
public:
    // The counters are references into the fixture, so a test can still read them after the window
    // has deleted the page.
    CountingMainPage(CCfgEvent& record, int& loads, int& saves, bool modified)
        : EventPage(record), m_Loads(loads), m_Saves(saves), m_StartModified(modified)
    {
    }
    void OnInitialUpdate() override
    {
        ++m_Loads;
        // With the flag set here, the page counts as edited from the moment it loads, and the
        // Cancel tests need no real control on it.
        SetModified(m_StartModified);
    }
    void SaveSettings() override
    {
        ++m_Saves;
        // 4242 differs from the 500 in the stored row, so finding it in the record proves that
        // this save ran on that record.
        GetRecord().SetThreshold(4242);
    }

private:
    int& m_Loads;
    int& m_Saves;
    bool m_StartModified;
};

class ConfigEventWindowTest : public EventWindowTest {
protected:
    void SetUp() override
    {
        EventWindowTest::SetUp();
        // LoadSite inserts srv and lan before these rows. Every column given for srv has a value
        // that a test can recognise after OK has written the pages back.
        LoadSite("INSERT INTO CFGDEVICEEVENT (DEVICENAME, Kind, Threshold, Count, Message, StatusUpdate) VALUES "
                 "('srv', 1, 500, 2, 'too much', 2);"
                 "INSERT INTO CFGNETWORKEVENT (NETWORKNAME, Kind) VALUES ('lan', 1014);");
        m_Event = EventOf("srv");
        // A fatal failure in SetUp keeps the test body from running, so the tests may use both
        // pointers without checking them again.
        ASSERT_NE(m_Event, nullptr);
        m_Record = m_Event->GetEventRecord();
        ASSERT_NE(m_Record, nullptr);
    }

    // The factory ignores the kind and captures the fixture, so the loads and saves of each page
    // it makes add up in the same two counters.
    ConfigEventView::MainPageFactory CountingPages(bool modified = false)
    {
        return [this, modified](int, CCfgEvent& record) -> std::unique_ptr<EventPage> {
            return std::make_unique<CountingMainPage>(record, m_MainLoads, m_MainSaves, modified);
        };
    }
    // Buttons carry their command id in decimal as object name. A failed ASSERT only leaves this
    // helper; the calling test goes on.
    static void Press(ConfigEventView& view, int id)
    {
        auto* button = view.findChild<QPushButton*>(QString::number(id));
        ASSERT_NE(button, nullptr);
        button->click();
    }
    static QStringList TabTexts(const ConfigEventView& view)
    {
        QStringList texts;
        for (int index = 0; index < view.GetTabs()->count(); ++index)
            texts << view.GetTabs()->tabText(index);
        return texts;
    }

    // Both pointers are borrowed from the loaded configuration; the fixture must not delete them.
    EventInfo* m_Event = nullptr;
    CCfgEvent* m_Record = nullptr;
    int m_MainLoads = 0;
    int m_MainSaves = 0;
};

TEST_F(ConfigEventWindowTest, IsTitledWithTheObjectAndTheKindName)
{
    OwnerView owner;
    ConfigEventView* view = Open(m_Event, &owner);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->GetEventDoc()->FormatTitle(), "srv:Configure High Traffic Volume");
    EXPECT_EQ(m_Frame->windowTitle(), "srv:Configure High Traffic Volume");
}

TEST_F(ConfigEventWindowTest, ShowsTheMainPageFirstWhenTheKindHasOne)
{
    OwnerView owner;
    ConfigEventView* view = Open(m_Event, &owner, CountingPages());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(TabTexts(*view), QStringList({"Main", "Filter", "Report"}));
    EXPECT_EQ(view->GetTabs()->currentIndex(), 0);
    // Two loads would mean that the window initialised the page twice.
    EXPECT_EQ(m_MainLoads, 1);
}

TEST_F(ConfigEventWindowTest, ShowsOnlyFilterAndReportForADeviceDiscoveryEvent)
{
    OwnerView owner;
    EventInfo* discovery = EventOf("lan");
    ASSERT_NE(discovery, nullptr);
    // Without a factory, Open leaves the view with its own choice of main page, and that choice is
    // what is tested here.
    ConfigEventView* view = Open(discovery, &owner);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->GetEventDoc()->FormatTitle(), "lan:Configure " + discovery->GetKindName());
    EXPECT_EQ(TabTexts(*view), QStringList({"Filter", "Report"}));
    EXPECT_EQ(view->GetMainPage(), nullptr);
}

TEST_F(ConfigEventWindowTest, OkOnAnUnchangedEventWritesEveryPageAndTellsTheOwnerAfterTheClick)
{
    OwnerView owner;
    ConfigEventView* view = Open(m_Event, &owner, CountingPages());
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(m_Host->m_Open);
    m_Record->SetFilterMask(3, 0x10); // changed behind the pages' back: OK writes the pages' copy back

    Press(*view, ConfigEventView::ID_OK);
    EXPECT_EQ(m_MainSaves, 1);
    EXPECT_EQ(m_Record->GetThreshold(), 4242);
    EXPECT_EQ(m_Record->GetFilterMask(3), 0u);
    EXPECT_EQ(m_Record->GetMessageText(), "too much");
    EXPECT_EQ(m_Record->GetStatusUpdate(), CCfgEvent::kStatusUpdateWarning);
    // Only the direct effects of the click are visible before Settle: the record is written and
    // the flag is down, while the owner's call is still queued.
    EXPECT_FALSE(m_Host->m_Open);
    EXPECT_EQ(owner.m_ClosedCalls, 0) << "the owner is told once the click has returned";

    // Settle delivers the queued call and the deferred deletion; m_Frame turns null by itself once
    // the frame is destroyed.
    Settle();
    EXPECT_EQ(owner.m_ClosedCalls, 1);
    EXPECT_TRUE(m_Frame.isNull());
}

TEST_F(ConfigEventWindowTest, CancelLeavesTheRecordExactlyAsItWasAfterTheReportPageChanged)
{
    OwnerView owner;
    // The copy has to be taken before Open, so that it also shows a change made by merely loading
    // the pages.
    const CCfgDeviceEvent before(*static_cast<CCfgDeviceEvent*>(m_Record));
    ConfigEventView* view = Open(m_Event, &owner, CountingPages(true));
    ASSERT_NE(view, nullptr);
    view->GetReportPage()->GetSecondaryCombo()->setCurrentIndex(1);
    view->GetReportPage()->GetUpdateStatus()->click();
    view->GetFilterPage()->GetAllPackets()->click();

    Press(*view, ConfigEventView::ID_CANCEL);
    Settle();
    EXPECT_TRUE(before == *static_cast<CCfgDeviceEvent*>(m_Record));
    EXPECT_EQ(m_MainSaves, 0);
    EXPECT_EQ(owner.m_ClosedCalls, 1);
    EXPECT_FALSE(m_Host->m_Open);
    EXPECT_TRUE(m_Frame.isNull());
}

TEST_F(ConfigEventWindowTest, CancelTakesTheMainPagesChangesIntoTheViewsModifiedFlag)
{
    OwnerView owner;
    ConfigEventView* view = Open(m_Event, &owner, CountingPages(true));
    ASSERT_NE(view, nullptr);
    EXPECT_FALSE(view->IsModified());
    // OnCancel is called without Settle afterwards, so the view still exists when its flag is
    // read.
    view->OnCancel();
    EXPECT_TRUE(view->IsModified());
}

TEST_F(ConfigEventWindowTest, ClosingTheFrameDirectlyWritesNothingTellsNobodyAndFreesTheEditorFlag)
{
    OwnerView owner;
    const CCfgDeviceEvent before(*static_cast<CCfgDeviceEvent*>(m_Record));
    ConfigEventView* view = Open(m_Event, &owner, CountingPages());
    ASSERT_NE(view, nullptr);
    view->GetReportPage()->GetSecondaryCombo()->setCurrentIndex(2);
    ASSERT_TRUE(m_Frame->close());
    EXPECT_FALSE(m_Host->m_Open);
    Settle();
    EXPECT_TRUE(m_Frame.isNull());
    EXPECT_TRUE(before == *static_cast<CCfgDeviceEvent*>(m_Record));
    EXPECT_EQ(owner.m_ClosedCalls, 0);
    // Opening sets the flag and closing clears it exactly once; a second clearing would add a
    // third entry to the list.
    EXPECT_EQ(m_Host->m_FlagChanges, std::vector<bool>({true, false}));
}

TEST_F(ConfigEventWindowTest, ClosesWithoutWritingWhenItsOwnerGoesFirst)
{
    // The owner's edit copy: the event the window edits goes with the owner.
    auto copy = std::make_unique<CCfgDeviceEvent>(*static_cast<CCfgDeviceEvent*>(m_Record));
    // The copied entry points to the edit copy, so the window never works on the configuration's
    // own record.
    EventInfo entry(*m_Event);
    entry.SetEventRecord(copy.get());
    auto owner = std::make_unique<OwnerView>();
    ConfigEventView* view = Open(&entry, owner.get(), CountingPages());
    ASSERT_NE(view, nullptr);
    // The view may be deleted together with its owner; the QPointer then turns null and the late
    // OK is skipped.
    QPointer<ConfigEventView> watched(view);
    view->GetReportPage()->GetSecondaryCombo()->setCurrentIndex(1);

    // From the second reset on, entry holds the address of a deleted record, so neither the late
    // OK nor the closing may touch it.
    owner.reset();
    copy.reset();
    // A click that was already on its way finds nothing to write into.
    if (watched)
        watched->OnOK();
    Settle();
    EXPECT_TRUE(m_Frame.isNull());
    EXPECT_EQ(m_MainSaves, 0);
    EXPECT_FALSE(m_Host->m_Open);
}

TEST_F(ConfigEventWindowTest, AnEventOfNoConfiguredObjectOpensWithoutPages)
{
    EventInfo systemEvent;
    systemEvent.SetObjectType(EventInfo::kObjectSystem);
    // The entry does have a record, yet GetCfgEvent gives null: the object type decides, not the
    // record. The null owner also makes OK run with nobody to tell.
    systemEvent.SetEventRecord(m_Record);
    ConfigEventView* view = Open(&systemEvent, nullptr, CountingPages());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->GetCfgEvent(), nullptr);
    EXPECT_EQ(view->GetTabs()->count(), 0);
    // Even with no page to save, OK has to close the window.
    Press(*view, ConfigEventView::ID_OK);
    Settle();
    EXPECT_EQ(m_MainSaves, 0);
    EXPECT_TRUE(m_Frame.isNull());
}

} // namespace event_window_test
