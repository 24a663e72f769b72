// The event configuration window as view administration opens it: titled
// after the device and the kind, one window at a time, and closed at once,
// writing nothing, when the configuration view that opened it closes (or is
// simply gone) first.
#include <QApplication>
#include <QPointer>
#include <QPushButton>

#include <memory>
#include <string>

#include "config/CCfgEvent.h"
#include "config/EventInfo.h"
#include "config/ExplorerInfo.h"
#include "editors/ConfigEventView.h"
#include "editors/EventEditorOwner.h"
#include "editors/EventPSReport.h"
#include "platform/ui/DocTemplate.h"
#include "platform/ui/Document.h"
#include "platform/ui/Frame.h"
#include "shell/EventConfigTemplates.h"
#include "shell/ViewAdmin.h"
#include "tests/shell/MonitorControlSupport.h"

#include <QComboBox>

namespace shelltest {
namespace {

// The configuration view that opens the editor.
class EventOwnerView : public ui::View, public EventEditorOwner {
public:
    // Counts the calls instead of setting a flag, so that a second notice for the same closing
    // would be seen.
    void OnEventEditorClosed() override { ++m_ClosedCalls; }
    int m_ClosedCalls = 0;
};

class EventConfigTemplatesTest : public MonitorControlTest {
protected:
    // The templates are installed after the application exists and before a window is opened,
    // since EventDocuments looks the event template up in the application. A failed ASSERT here
    // keeps the test body from running, so the tests can use m_Event without checking it.
    void SetUp() override
    {
        StartApp();
        InstallEventConfigTemplates(*m_App);
        ExplorerInfo* server = m_App->FindItem(0, "Server");
        ASSERT_NE(server, nullptr);
        ASSERT_EQ(server->GetEventCount(), 1);
        m_Event = server->GetEvent(0);
        m_Owner = std::make_unique<EventOwnerView>();
    }
    // The owner goes first, and the settling then lets a window that closes with it be deleted
    // before the fixture itself is torn down.
    void TearDown() override
    {
        m_Owner.reset();
        Settle();
    }

    ViewAdmin& Admin() { return m_App->GetViewAdministration(); }
    std::vector<ui::Document*> EventDocuments()
    {
        return m_App->GetTemplate(App::TEMPLATE_EVENT_CONFIG)->GetDocuments();
    }
    // Gives null unless exactly one event document is open and its first view is the event editor,
    // so a caller's null check covers all three conditions.
    ConfigEventView* OpenView()
    {
        Admin().OpenEventConfiguration(*m_Event, m_Owner.get());
        const auto documents = EventDocuments();
        if (documents.size() != 1)
            return nullptr;
        return dynamic_cast<ConfigEventView*>(documents.front()->GetFirstView());
    }
    // Qt holds back objects given to deleteLater when processEvents is called outside an event
    // loop, so their deletion is sent explicitly. The rounds repeat because handling one event or
    // deletion can post further ones.
    static void Settle()
    {
        for (int round = 0; round < 3; ++round) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    using App = CWardlineApp;
    EventInfo* m_Event = nullptr;
    std::unique_ptr<EventOwnerView> m_Owner;
};

TEST_F(EventConfigTemplatesTest, OpensOneWindowTitledAfterTheDeviceAndTheKind)
{
    ConfigEventView* view = OpenView();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(m_App->IsEventEditorOpen());
    EXPECT_EQ(EventDocuments().front()->GetTitle(), "Server:Configure High Traffic Volume");
    EXPECT_EQ(view->GetParentFrame()->windowTitle(), "Server:Configure High Traffic Volume");

    // Asking again for the same event while its window is open must not add a second document.
    Admin().OpenEventConfiguration(*m_Event, m_Owner.get());
    EXPECT_EQ(EventDocuments().size(), 1u);
}

TEST_F(EventConfigTemplatesTest, OkWritesTellsTheOwnerAndLetsTheNextWindowOpen)
{
    ConfigEventView* view = OpenView();
    ASSERT_NE(view, nullptr);
    view->GetReportPage()->GetPrimaryCombo()->setCurrentIndex(0);
    // Set after the editor has loaded the record, so only a write by OK can replace it. Entry 0 of
    // the combo stands for the empty group, which is why "" is expected afterwards.
    m_Event->GetEventRecord()->SetPrimaryGroup("stale");
    // The button is found by its object name, which is the number of its command written as text.
    view->findChild<QPushButton*>(QString::number(ConfigEventView::ID_OK))->click();
    Settle();
    EXPECT_EQ(m_Event->GetEventRecord()->GetPrimaryGroup(), "");
    EXPECT_EQ(m_Owner->m_ClosedCalls, 1);
    EXPECT_FALSE(m_App->IsEventEditorOpen());
    EXPECT_TRUE(EventDocuments().empty());
    EXPECT_NE(OpenView(), nullptr);
}

TEST_F(EventConfigTemplatesTest, TheOwnersCloseClosesTheWindowFirstWritingNothing)
{
    ConfigEventView* view = OpenView();
    ASSERT_NE(view, nullptr);
    QPointer<ui::Frame> frame(view->GetParentFrame());
    view->GetReportPage()->GetPrimaryCombo()->setCurrentIndex(0);
    // The combo now holds a different choice from the record. If closing wrote the editor's
    // contents, "kept" would be replaced by the empty group, as happens with OK.
    m_Event->GetEventRecord()->SetPrimaryGroup("kept");

    Admin().CloseEventConfiguration(m_Owner.get());
    // Checked before any settling, so the frame must be gone when CloseEventConfiguration returns;
    // a deletion left to the event loop would come too late for an owner about to free its data.
    EXPECT_TRUE(frame.isNull()) << "closed before the owner's edit copy goes";
    EXPECT_FALSE(m_App->IsEventEditorOpen());
    m_Owner.reset();
    Settle();
    EXPECT_EQ(m_Event->GetEventRecord()->GetPrimaryGroup(), "kept");
    EXPECT_TRUE(EventDocuments().empty());
}

TEST_F(EventConfigTemplatesTest, AnOwnerThatIsSimplyGoneTakesTheWindowWithIt)
{
    // The owner's edit copy of the event, freed with the owner.
    auto record = std::make_unique<CCfgDeviceEvent>(*static_cast<CCfgDeviceEvent*>(m_Event->GetEventRecord()));
    auto entry = std::make_unique<EventInfo>(*m_Event);
    // The copied entry still refers to the stored event's record; from here on it uses the private
    // copy, which this test can free without harming the application.
    entry->SetEventRecord(record.get());
    Admin().OpenEventConfiguration(*entry, m_Owner.get());
    ASSERT_EQ(EventDocuments().size(), 1u);
    QPointer<ui::Frame> frame(EventDocuments().front()->GetFirstView()->GetParentFrame());

    // CloseEventConfiguration is not called on purpose. The entry and its record are freed before
    // any event is processed, so a window still open at that point has to close without using
    // them.
    m_Owner.reset();
    entry.reset();
    record.reset();
    Settle();
    EXPECT_TRUE(frame.isNull());
    EXPECT_TRUE(EventDocuments().empty());
    EXPECT_FALSE(m_App->IsEventEditorOpen());
}

} // namespace
} // namespace shelltest
