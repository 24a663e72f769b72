// The shortcut bars and the workspace in the running application: the bars,
// a shortcut added from the explorer, a device window on its tab and a moved
// bar come back at the next start with the same database and not with
// another; a shortcut's object is followed through events, renames, cuts
// and deletion.
#include <QDockWidget>
#include <QLabel>
#include <QListView>
#include <QTabWidget>
#include <QToolBox>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ShellTestSupport.h"
#include "WindowFactories.h"
#include "config/CCfgDevice.h"
#include "config/CCfgEvent.h"
#include "config/CWardlineSystemDoc.h"
#include "config/EventInfo.h"
#include "events/LogDoc.h"
#include "platform/PersistentTreeNode.h"
#include "shell/CMainFrame.h"
#include "shell/ExplorerWindow.h"
#include "shell/ShortcutWindow.h"
#include "shell/ViewAdmin.h"
#include "tests/shell/MonitorControlSupport.h"

namespace shelltest {
namespace {

using platform::PersistentTreeNode;

// A display window stand-in with tabs, as the device windows have.
class TabbedTestFrame : public ui::Frame {
public:
    // The view is made with the tab widget as its parent and becomes tab 0; Trends, Conversations
    // and Log follow as tabs 1 to 3. The tests find the tab widget again through the frame's
    // widget(). Without a view the creation fails before any tab is added.
    bool OnCreateClient(ui::CreateContext& context) override
    {
        auto* tabs = new QTabWidget(this);
        setWidget(tabs);
        ui::View* view = CreateView(context, tabs);
        if (view == nullptr)
            return false;
        tabs->addTab(view, QStringLiteral("Summary"));
        for (const char* label : {"Trends", "Conversations", "Log"})
            tabs->addTab(new QLabel(QString::fromUtf8(label), tabs), QString::fromUtf8(label));
        return true;
    }
};

// Each Start/Stop pair is one run of the program. What a later run shows of an earlier one must
// have come through the stored settings or the database.
class WorkspaceTest : public MonitorControlTest {
protected:
    void SetUp() override
    {
        // Written before Start, so that the application finds it from its first moment; a test
        // that wants workspaces off overwrites it before its own Start.
        Profile().WriteProfileInt("Configuration", "Use Workspace", 1);
        m_First = MakeConfiguredDatabase({}, {}, {{"srv", "10.0.0.5", false}, {"box", "10.0.0.6", false}});
    }

    void Start(const std::string& database)
    {
        StartApp(database, [](TestApp& app) {
            app.SetTemplateFactories(
                CWardlineApp::TEMPLATE_DEVICE_DISPLAY,
                [] { return std::unique_ptr<ui::Document>(std::make_unique<TestWindowDocument>()); },
                [] { return new TabbedTestFrame; }, [] { return new TestWindowView; });
        });
    }
    // Closes the main window as the user does, then ends the program.
    void Stop()
    {
        // The order matters: the window closes while the application still exists, pending events
        // run, and only then does the program exit and its object go. Deferred deletions are sent
        // explicitly because pumping events need not deliver them, and a leftover window could
        // reach into the next Start.
        Frame().close();
        Pump();
        EXPECT_EQ(m_App->ExitInstance(), 0);
        m_App.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Valid only between Start and Stop, as are Bars() and Device(): Stop resets m_App.
    CMainFrame& Frame() { return *m_App->GetMainFrame(); }
    ShortcutBarsModel& Bars() { return m_App->GetShortcutBars(); }
    // Null for an unknown name. The pointer belongs to the current run, and replacing or deleting
    // the device outdates it, so look it up again afterwards.
    ExplorerInfo* Device(const std::string& name)
    {
        const auto found = m_App->GetDeviceMap().find(name);
        return found != m_App->GetDeviceMap().end() ? found->second : nullptr;
    }
    std::vector<std::string> BarTitles()
    {
        std::vector<std::string> titles;
        for (int i = 0; i < Bars().GetBarCount(); ++i)
            titles.push_back(Bars().GetBar(i)->title);
        return titles;
    }
    std::vector<std::string> Texts(int bar)
    {
        std::vector<std::string> texts;
        for (const auto& entry : Bars().GetBar(bar)->entries)
            texts.push_back(entry.text);
        return texts;
    }
    // "Add Shortcut" on the device's node of the explorer.
    void AddShortcutFromExplorer(const std::string& device)
    {
        // A fatal assertion here leaves only this helper; the calling test carries on.
        ExplorerWindow* explorer = m_App->GetExplorerWindow();
        ASSERT_NE(explorer, nullptr);
        // The command works on the context node, so that is set first. The shortcut lands on the
        // active bar.
        explorer->SetContextNode(explorer->FindNode(device, ExplorerInfo::KIND_DEVICE));
        ASSERT_TRUE(explorer->OnCommand(ExplorerWindow::ID_ADD_SHORTCUT));
    }
    std::vector<ui::Frame*> DeviceWindows()
    {
        // A frame being closed can still be listed, so it is skipped; other kinds of window fail
        // the cast.
        std::vector<ui::Frame*> frames;
        for (ui::Frame* frame : Frame().Frames())
            if (!frame->IsClosing() && dynamic_cast<TabbedTestFrame*>(frame) != nullptr)
                frames.push_back(frame);
        return frames;
    }

    std::string m_First;
};

TEST_F(WorkspaceTest, BarsAShortcutAWindowOnItsTabAndAMovedBarComeBackOnlyWithTheirDatabase)
{
    Start(m_First);
    EXPECT_EQ(BarTitles(), std::vector<std::string>{"Shortcuts"});
    ASSERT_TRUE(Bars().RenameActiveBar("A"));
    // The new bar becomes the active one, so the shortcut to srv goes to bar 1 and bar 0 stays
    // empty.
    Bars().AddBar("B");
    AddShortcutFromExplorer("srv");
    // The shortcut shows a state; the workspace keeps the plain name.
    Device("srv")->IncrementStatusCount(ExplorerInfo::kStatusWarning);
    Pump();
    EXPECT_EQ(Texts(1), std::vector<std::string>{"srv(Warning)"});
    ASSERT_TRUE(m_App->GetViewAdministration().OpenDeviceView(*Device("srv")));
    ASSERT_EQ(DeviceWindows().size(), 1u);
    // A new tab widget starts on tab 0, so finding tab 1 after the restart proves that it was
    // restored. The same goes for the explorer bar, which starts on the left.
    qobject_cast<QTabWidget*>(DeviceWindows()[0]->widget())->setCurrentIndex(1);
    Frame().addDockWidget(Qt::RightDockWidgetArea, Frame().ExplorerBar());
    Stop();

    // The hive file holds the layout as stored.
    platform::RegistryStore store(Home());
    std::vector<std::string> names;
    ASSERT_TRUE(store.ListSubKeys(WardlineWorkspaceManager::BaseKey(), &names));
    // The key is the database's file name without its folder.
    ASSERT_EQ(names, std::vector<std::string>{"Control.kvt"});
    PersistentTreeNode stored;
    ASSERT_TRUE(stored.Load(store, WardlineWorkspaceManager::BaseKey().Sub("Control.kvt"), 3));
    const PersistentTreeNode* shortcuts = stored.FindChild("SHORTCUT");
    ASSERT_NE(shortcuts, nullptr);
    EXPECT_EQ(shortcuts->GetInt("BARCOUNT"), 2);
    // Bars and their entries are stored under four-digit numbers counted from zero: "0001" is bar
    // B and "0000" its first shortcut.
    ASSERT_NE(shortcuts->FindChild("0001"), nullptr);
    const PersistentTreeNode* item = shortcuts->FindChild("0001")->FindChild("0000");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->GetInt("TYPE"), 1);
    EXPECT_EQ(item->GetString("TITLE"), "srv");
    EXPECT_EQ(Profile().GetProfileString("Configuration", "Workspace"), "Control.kvt");

    // The next start with the same database.
    Start(m_First);
    EXPECT_EQ(BarTitles(), (std::vector<std::string>{"A", "B"}));
    // The warning was counted only in the ended run, so the restored shortcut shows the state of a
    // device with no event raised.
    EXPECT_EQ(Texts(1), std::vector<std::string>{"srv????"});
    EXPECT_EQ(Bars().GetActiveBar(), 1);
    ASSERT_EQ(DeviceWindows().size(), 1u);
    EXPECT_EQ(qobject_cast<QTabWidget*>(DeviceWindows()[0]->widget())->currentIndex(), 1);
    EXPECT_EQ(Frame().dockWidgetArea(Frame().ExplorerBar()), Qt::RightDockWidgetArea);
    Stop();

    // Another database: none of it.
    const std::string other = MakeDatabase(m_Root / "other" / "Control.kvt");
    Start(other);
    EXPECT_EQ(BarTitles(), std::vector<std::string>{"Shortcuts"});
    EXPECT_TRUE(DeviceWindows().empty());
    EXPECT_EQ(Frame().dockWidgetArea(Frame().ExplorerBar()), Qt::LeftDockWidgetArea);
    Stop();

    // The first database again: its workspace.
    Start(m_First);
    EXPECT_EQ(BarTitles(), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(DeviceWindows().size(), 1u);
}

TEST_F(WorkspaceTest, AStoredShortcutToADeviceThatIsGoneLeavesItsBarEmptyAndActive)
{
    Start(m_First);
    ASSERT_TRUE(Bars().RenameActiveBar("A"));
    Bars().AddBar("B");
    AddShortcutFromExplorer("srv");
    Stop();
    // Changed while the program is stopped. Sqlite returns both output streams, so empty output
    // means that neither statement reported an error.
    ASSERT_EQ(config_test::Sqlite(m_First, "DELETE FROM CFGDEVICE WHERE DEVName = 'srv';"
                                           "DELETE FROM CFGDEVICEEVENT WHERE DEVICENAME = 'srv';")
                  .output,
              "");

    Start(m_First);
    EXPECT_EQ(BarTitles(), (std::vector<std::string>{"A", "B"}));
    // The entry is dropped but its bar is kept, so the stored active index 1 still fits.
    EXPECT_TRUE(Bars().GetBar(1)->entries.empty());
    EXPECT_EQ(Bars().GetActiveBar(), 1);
}

TEST_F(WorkspaceTest, WorkspacesAreNeitherReadNorSavedWhenNotUsed)
{
    Profile().WriteProfileInt("Configuration", "Use Workspace", 0);
    Start(m_First);
    AddShortcutFromExplorer("srv");
    Stop();
    platform::RegistryStore store(Home());
    std::vector<std::string> names;
    // The result is not checked; what counts is that no workspace is listed.
    store.ListSubKeys(WardlineWorkspaceManager::BaseKey(), &names);
    EXPECT_TRUE(names.empty());
}

// Two shortcuts to srv with box between them: a change must reach entries 0 and 2 and leave entry
// 1 alone.
class ShortcutObjectTest : public WorkspaceTest {
protected:
    void SetUp() override
    {
        WorkspaceTest::SetUp();
        Start(m_First);
        AddShortcutFromExplorer("srv");
        AddShortcutFromExplorer("box");
        AddShortcutFromExplorer("srv");
        // srv has an event, none raised.
        ASSERT_EQ(Texts(0), (std::vector<std::string>{"srv????", "box", "srv????"}));
    }
};

TEST_F(ShortcutObjectTest, AFaultRaisedThroughTheEventLogShowsOnBothShortcutsAndClearingItLeavesQuestionMarks)
{
    ExplorerInfo* srv = Device("srv");
    ASSERT_EQ(srv->GetEventCount(), 1);
    EventInfo& event = *srv->GetEvent(0);
    // The record's status update decides which state the raised event gives its device, so it is
    // set before RaiseEvent.
    event.GetEventRecord()->SetStatusUpdate(CCfgEvent::kStatusUpdateFault);
    m_App->GetLogDoc()->RaiseEvent(event, platform::OleDateTime::GetCurrentTime());
    Pump();
    EXPECT_EQ(Texts(0), (std::vector<std::string>{"srv(Fault)", "box", "srv(Fault)"}));

    ASSERT_NE(event.GetActive(), nullptr);
    m_App->GetLogDoc()->RemoveActiveEvent(*event.GetActive());
    Pump();
    // The question marks return rather than the plain name because srv still has its event, now
    // inactive.
    EXPECT_EQ(Texts(0), (std::vector<std::string>{"srv????", "box", "srv????"}));
}

TEST_F(ShortcutObjectTest, RenamingTheDeviceRenamesBothShortcutsAndCuttingItTakesBoth)
{
    ExplorerInfo edit;
    // The edit is made on a copy, and the name is changed both in the device and in the item that
    // holds it.
    edit.CopyFrom(*Device("srv"));
    edit.GetDevice()->SetName("server");
    edit.SetName("server");
    ExplorerInfo* renamed = m_App->GetSystemDoc().ReplaceDevice(*Device("srv"), edit);
    ASSERT_NE(renamed, nullptr);
    Pump();
    // The new item has the device's events: its state shows.
    EXPECT_EQ(Texts(0), (std::vector<std::string>{"server????", "box", "server????"}));
    // Comparing the item shows that the shortcut now points at the replacement, not merely that
    // its text changed.
    EXPECT_EQ(Bars().GetShortcut(0, 2)->GetItem(), renamed);

    ExplorerWindow* explorer = m_App->GetExplorerWindow();
    // Found under the new name, so the explorer must have followed the rename too.
    explorer->SetContextNode(explorer->FindNode("server", ExplorerInfo::KIND_DEVICE));
    ASSERT_TRUE(explorer->OnCommand(ui::ID_EDIT_CUT));
    EXPECT_EQ(Texts(0), std::vector<std::string>{"box"});
}

TEST_F(ShortcutObjectTest, ADeletedDevicesShortcutsStayAndOpenNothing)
{
    ExplorerInfo* srv = Device("srv");
    ASSERT_TRUE(m_App->GetSystemDoc().DeleteDevice(*srv->GetDevice()));
    // Unlike a cut, deleting through the document leaves the entries with their last text.
    EXPECT_EQ(Texts(0), (std::vector<std::string>{"srv????", "box", "srv????"}));
    ShortcutWindow* window = Frame().GetShortcutWindow();
    ASSERT_NE(window, nullptr);
    window->OpenShortcut(0, 0);
    ASSERT_TRUE(window->GetList(0)->OnCommand(ShortcutWindowList::ID_DEVICE_VIEW));
    EXPECT_TRUE(DeviceWindows().empty());
    // The shortcut to box does open a window, which shows that the empty result before it came
    // from the deleted device.
    window->OpenShortcut(0, 1);
    EXPECT_EQ(DeviceWindows().size(), 1u);
}

} // namespace
} // namespace shelltest
