// The explorer window: the loaded configuration as a tree (also when the
// window comes after the load), the state and item pictures, the
// double-click, the context menus with their greyed and checked entries,
// and the item commands: trace, view switches, delete, cut, copy and paste.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ShellTestSupport.h"
#include "WindowFactories.h"
#include "config/CCfgClass.h"
#include "config/CCfgDevice.h"
#include "config/CWardlineSystemDoc.h"
#include "platform/ui/CommandMenu.h"
#include "platform/ui/MainWindowBase.h"
#include "shell/ExplorerWindow.h"
#include "shell/ItemClipboard.h"
#include "tests/support/DialogScript.h"
#include "tests/support/Screenshot.h"

namespace shelltest {
namespace {

// The tests lean on the differences between these rows. Device srv belongs to class web, has an IP
// address (type 2) and one event; box has no class and a MAC address (type 1), which the trace
// test needs.
constexpr const char* kSql =
    "INSERT INTO CFGNETWORK (NETWORKNAME, AdapterAddress) VALUES ('lan', '00:a0:24:5b:1c:0f');"
    "INSERT INTO CFGCLASS (CLASSNAME, IconName) VALUES ('web', 'Server');"
    "INSERT INTO CFGDEVICE (DEVName, ClassName, IconName, AddressType, Address) VALUES "
    "  ('srv', 'web', 'Server', 2, '10.0.0.5'), ('box', '', 'Server', 1, '02:00:00:00:00:07');"
    "INSERT INTO CFGLOGGROUP (LOGGROUP_NAME) VALUES ('Operations');"
    "INSERT INTO CFGDEVICEEVENT (DEVICENAME, Kind, Threshold) VALUES ('srv', 1, 10);";

// The application with a loaded configuration, and then its explorer
// window (made after the load, as the program makes it).
class ExplorerWindowTest : public ShellTest {
protected:
    // The order matters: the database is filled first, the application loads it, and only then is
    // the window made, so the tree must take over nodes that already exist.
    void SetUp() override
    {
        m_File = MakeDatabase(m_Root / "db" / "site.kvt");
        // The output is expected to be empty, so an error text printed by one of the inserts stops
        // the test here.
        ASSERT_EQ(config_test::Sqlite(m_File, kSql).output, "");
        m_App = std::make_unique<TestApp>();
        // Where the frames of the test windows go.
        m_Main = std::make_unique<ui::MainWindowBase>();
        // Folder and file name are set separately, and before the load, which takes the database
        // to open from the document.
        Doc().SetDatabasePath((m_Root / "db").string());
        Doc().SetDatabaseName("site.kvt");
        ASSERT_TRUE(m_App->LoadConfigurationIfNeeded());
        ASSERT_TRUE(m_App->RegisterClipboardFormats());
        ASSERT_TRUE(m_App->CreateDocumentTemplates());
        // Access is granted by default, as the menus grey their configuring entries without it;
        // ExplorerMenuTest switches it both ways.
        m_App->SetConfigAccessGranted(true);
        m_Window = std::make_unique<ExplorerWindow>(*m_App);
        m_Window->CreateTree();
        m_Window->resize(300, 300);
    }
    void TearDown() override
    {
        // The clipboard belongs to the whole process. Left filled, it could enable "Paste" in the
        // next test.
        QGuiApplication::clipboard()->clear();
        // The window goes first because it was built on a reference to the application.
        m_Window.reset();
        m_App.reset();
        m_Main.reset();
    }

    CWardlineSystemDoc& Doc() { return m_App->GetSystemDoc(); }
    // Gives null when no node has this name and kind, which the cut and delete tests use to see
    // that a node is gone.
    QTreeWidgetItem* Node(const std::string& name, int kind) { return m_Window->FindNode(name, kind); }
    // Every kind other than device and network ends at the log root, KIND_CLASS included. Classes
    // stand below the device root, so callers pass KIND_DEVICE for them.
    QTreeWidgetItem* Root(int kind)
    {
        ExplorerInfo* root = kind == ExplorerInfo::KIND_DEVICE    ? Doc().GetDeviceRoot()
                             : kind == ExplorerInfo::KIND_NETWORK ? Doc().GetNetworkRoot()
                                                                  : Doc().GetLogRoot();
        // The item holds only its number in the tree; NodeOf turns that into the window's Qt node.
        return root != nullptr ? m_Window->NodeOf(root->GetTreeItem()) : nullptr;
    }
    // The tree as text: one line a node, two blanks of indent per level.
    std::string TreeText()
    {
        std::string text;
        // A std::function, because the lambda calls itself for the children. A node at depth 2,
        // such as srv below web below Device, gets 2 * 2 = 4 blanks.
        std::function<void(QTreeWidgetItem*, int)> write = [&](QTreeWidgetItem* node, int depth) {
            text += std::string(static_cast<std::size_t>(depth) * 2, ' ') + node->text(0).toStdString() + "\n";
            for (int i = 0; i < node->childCount(); ++i)
                write(node->child(i), depth + 1);
        };
        for (int i = 0; i < m_Window->GetTree()->topLevelItemCount(); ++i)
            write(m_Window->GetTree()->topLevelItem(i), 0);
        return text;
    }
    // Runs command `id` on `node` as its context menu would.
    void Command(QTreeWidgetItem* node, unsigned id)
    {
        // The command acts on the context node, so this has to be set first. A command the window
        // does not handle fails the test.
        m_Window->SetContextNode(node);
        EXPECT_TRUE(m_Window->OnCommand(id));
    }
    // Handles the events posted to Qt, windows closed for later deletion
    // included.
    static void FlushEvents()
    {
        // processEvents alone does not carry out deleteLater when called outside a running event
        // loop, so the deferred deletions are sent explicitly afterwards.
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Handles what was posted to the user-interface thread's queue.
    void DrainQueue()
    {
        // The queue is asked again after each entry, so entries posted while another is handled
        // are dispatched too.
        while (const auto entry = m_App->GetQueue().Get())
            m_App->DispatchQueueEntry(*entry);
    }
    // A missing entry counts as not checked. A test that needs the entry to exist must look it up
    // itself.
    bool IsChecked(QMenu& menu, unsigned id)
    {
        QAction* action = ui::FindCommandAction(menu, id);
        return action != nullptr && action->isChecked();
    }

    std::string m_File;
    // Members are destroyed from the last to the first, so even without TearDown the window would
    // go before the application it refers to.
    std::unique_ptr<TestApp> m_App;
    std::unique_ptr<ui::MainWindowBase> m_Main;
    std::unique_ptr<ExplorerWindow> m_Window;
};

TEST_F(ExplorerWindowTest, TheNodesInsertedBeforeTheWindowExistedAppearInIt)
{
    // srv stands below its class, while box, whose class is empty, stands directly below the root.
    // The event of srv makes no node of its own.
    const std::string expected = "Network\n"
                                 "  lan\n"
                                 "Device\n"
                                 "  web\n"
                                 "    srv\n"
                                 "  box\n"
                                 "Log\n"
                                 "  Operations\n";
    EXPECT_EQ(TreeText(), expected);
    // What comes after goes to the window too, and the application's tree
    // finds it under the same number.
    ExplorerInfo* late = Doc().CreateNetworkForAdapter("late", "", "02:00:00:00:00:09", 0);
    ASSERT_NE(late, nullptr);
    // The item's number is looked up in the window, which shows that the insertion reached the
    // tree on screen and not just the document.
    QTreeWidgetItem* node = m_Window->NodeOf(late->GetTreeItem());
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->parent(), Root(ExplorerInfo::KIND_NETWORK));
    EXPECT_EQ(m_Window->FindItem("late", ExplorerInfo::KIND_NETWORK, kNoTreeItem), late->GetTreeItem());
    EXPECT_EQ(m_App->GetExplorerTree().FindItem("late", ExplorerInfo::KIND_NETWORK, kNoTreeItem),
              late->GetTreeItem());

    // Opened fully so that the nested nodes are in the picture too.
    m_Window->GetTree()->expandAll();
    m_Window->show();
    SaveScreenshot(*m_Window, QStringLiteral("explorer-tree"));
}

TEST_F(ExplorerWindowTest, ADeviceMenuChecksTrendsExactlyWhenItsTrendViewIsOffAndChoosingItSwitchesIt)
{
    ExplorerInfo* srv = Doc().FindDeviceInfo("srv");
    ASSERT_NE(srv, nullptr);
    // The entry says "off", so its check mark is the reverse of the enabled state. First pass:
    // view on, no mark, choosing it turns the view off. Second pass: view off, mark set, choosing
    // it turns the view on. After each pass the enabled state therefore equals `off`.
    for (bool off : {false, true}) {
        srv->SetTrendViewEnabled(!off);
        // The menu is made anew after the state is set, because its marks are read from the item
        // as it is made.
        std::unique_ptr<QMenu> menu = m_Window->MakeContextMenu(Node("srv", ExplorerInfo::KIND_DEVICE));
        ASSERT_TRUE(menu);
        EXPECT_EQ(menu->title(), QStringLiteral("Explorer-Device1"));
        EXPECT_EQ(IsChecked(*menu, ExplorerWindow::ID_DEVICE_TRENDS_OFF), off) << "trend view off: " << off;
        // The conversations switch was not touched, so its entry must not follow the trend switch.
        EXPECT_FALSE(IsChecked(*menu, ExplorerWindow::ID_DEVICE_CONVERSATIONS_OFF));
        if (off) {
            // A picture of the menu as it pops up, for a person to look at.
            menu->popup(m_Window->mapToGlobal(QPoint(20, 20)));
            EXPECT_TRUE(menu->isVisible());
            SaveScreenshot(*menu, QStringLiteral("explorer-device-menu"));
            menu->close();
        }
        ui::FindCommandAction(*menu, ExplorerWindow::ID_DEVICE_TRENDS_OFF)->trigger();
        EXPECT_EQ(srv->IsTrendViewEnabled(), off);
    }
}

TEST_F(ExplorerWindowTest, ADeviceMenuOffersActiveTestWhileActiveTestingRunsAndTraceAlways)
{
    // Both states are tried on the same node: "Active test" follows the application's setting,
    // while "Trace" stays enabled in both.
    for (bool testing : {false, true}) {
        m_App->SetActiveTesting(testing);
        std::unique_ptr<QMenu> menu = m_Window->MakeContextMenu(Node("srv", ExplorerInfo::KIND_DEVICE));
        ASSERT_TRUE(menu);
        EXPECT_EQ(ui::FindCommandAction(*menu, ExplorerWindow::ID_ACTIVE_TEST)->isEnabled(), testing) << testing;
        EXPECT_TRUE(ui::FindCommandAction(*menu, ExplorerWindow::ID_TRACE)->isEnabled()) << testing;
    }
    // Switched off again so that the fixture is taken down without active testing.
    m_App->SetActiveTesting(false);
}

struct MenuCase {
    const char* name;
    const char* node;
    int kind;
    // Tells a root from an item below it, since both have the same kind. When true, `node` is not
    // used and the kind alone picks the root.
    bool root;
    const char* title;
};

class ExplorerMenuTest : public ExplorerWindowTest, public ::testing::WithParamInterface<MenuCase> {};

TEST_P(ExplorerMenuTest, WithoutConfigurationAccessConfigureIsGrey)
{
    const MenuCase& c = GetParam();
    QTreeWidgetItem* node = c.root ? Root(c.kind) : Node(c.node, c.kind);
    ASSERT_NE(node, nullptr);
    // The menu is built again for each state, as greying is decided when it is made.
    for (bool access : {true, false}) {
        m_App->SetConfigAccessGranted(access);
        std::unique_ptr<QMenu> menu = m_Window->MakeContextMenu(node);
        ASSERT_TRUE(menu);
        EXPECT_EQ(menu->title(), QString::fromUtf8(c.title));
        if (c.kind == ExplorerInfo::KIND_LOG_GROUP && !c.root) {
            // A log group's menu has no "&Configure": deleting and
            // modifying follow the access, the rest stays.
            EXPECT_EQ(ui::FindCommandAction(*menu, ExplorerWindow::ID_DELETE)->isEnabled(), access);
            EXPECT_EQ(ui::FindCommandAction(*menu, ExplorerWindow::ID_LOG_GROUP_MODIFY)->isEnabled(), access);
            EXPECT_TRUE(ui::FindCommandAction(*menu, ExplorerWindow::ID_ADD_SHORTCUT)->isEnabled());
            // The rest of the loop looks for "&Configure", which this menu does not have.
            continue;
        }
        QAction* configure = ui::FindMenuEntry(*menu, QStringLiteral("&Configure"));
        ASSERT_NE(configure, nullptr);
        EXPECT_EQ(configure->isEnabled(), access) << "access: " << access;
    }
}

// Covers the three roots and one item of each kind. Classes have no root of their own, so they
// appear only as an item.
INSTANTIATE_TEST_SUITE_P(
    EveryNode, ExplorerMenuTest,
    ::testing::Values(MenuCase{"DeviceRoot", "", ExplorerInfo::KIND_DEVICE, true, "Explorer-DeviceRoot1"},
                      MenuCase{"Device", "srv", ExplorerInfo::KIND_DEVICE, false, "Explorer-Device1"},
                      MenuCase{"NetworkRoot", "", ExplorerInfo::KIND_NETWORK, true, "Explorer-NetworkRoot1"},
                      MenuCase{"Network", "lan", ExplorerInfo::KIND_NETWORK, false, "Explorer-Network1"},
                      MenuCase{"Class", "web", ExplorerInfo::KIND_CLASS, false, "Explorer-Class1"},
                      MenuCase{"LogRoot", "", ExplorerInfo::KIND_LOG_GROUP, true, "Explorer-LogRoot1"},
                      MenuCase{"LogGroup", "Operations", ExplorerInfo::KIND_LOG_GROUP, false, "Explorer-Log1"}),
    [](const ::testing::TestParamInfo<MenuCase>& info) { return std::string("OnThe") + info.param.name; });

TEST_F(ExplorerWindowTest, CopyEnablesPasteOnlyOnTheRootOfItsKind)
{
    // The clipboard holds one object at a time: copying srv afterwards replaces the network, which
    // turns "Paste" off on the network root and on at the device root.
    Command(Node("lan", ExplorerInfo::KIND_NETWORK), ui::ID_EDIT_COPY);
    // A node without a menu, or a menu without "Paste", counts as not enabled.
    const auto pasteEnabled = [this](QTreeWidgetItem* node) {
        std::unique_ptr<QMenu> menu = m_Window->MakeContextMenu(node);
        QAction* paste = menu ? ui::FindCommandAction(*menu, ui::ID_EDIT_PASTE) : nullptr;
        return paste != nullptr && paste->isEnabled();
    };
    EXPECT_TRUE(pasteEnabled(Root(ExplorerInfo::KIND_NETWORK)));
    EXPECT_FALSE(pasteEnabled(Root(ExplorerInfo::KIND_DEVICE)));
    Command(Node("srv", ExplorerInfo::KIND_DEVICE), ui::ID_EDIT_COPY);
    EXPECT_TRUE(pasteEnabled(Root(ExplorerInfo::KIND_DEVICE)));
    EXPECT_FALSE(pasteEnabled(Root(ExplorerInfo::KIND_NETWORK)));
}

TEST_F(ExplorerWindowTest, CopyOfALogGroupSaysItCannotBePosted)
{
    // The script must be in place before the command, because the box opens and is answered while
    // the command is still running.
    DialogScript script;
    script.ExpectBox(PressOk);
    Command(Node("Operations", ExplorerInfo::KIND_LOG_GROUP), ui::ID_EDIT_COPY);
    ASSERT_EQ(script.GetSeen().size(), 1u);
    EXPECT_EQ(script.GetSeen()[0].text, QStringLiteral("Cannot post record to clipboard"));
}

struct PasteCase {
    const char* name;
    const char* source;
    int kind;
    // The root to paste on. It differs from the copied kind for a class, which is pasted on the
    // device root.
    int rootKind;
    // A name that an object of the same kind already has. The device case copies box but tries
    // srv, so the check cannot be limited to the copied object's own name.
    const char* taken;
};

class ExplorerPasteTest : public ExplorerWindowTest, public ::testing::WithParamInterface<PasteCase> {};

TEST_P(ExplorerPasteTest, ATakenNameIsRefusedAndTheDialogStaysUntilAFreeOne)
{
    const PasteCase& c = GetParam();
    Command(Node(c.source, c.kind), ui::ID_EDIT_COPY);
    // Counted after the copy and before the paste, so the difference is the work of the paste
    // alone.
    const std::size_t before = Doc().GetItems().size();

    DialogScript script;
    // The expected course: the name dialog with the taken name, the refusal box, then the same
    // dialog once more with a free name.
    script
        .Expect(QStringLiteral("Paste"),
                [&](QWidget* dialog) {
                    modal::FillLineEdit(dialog, QStringLiteral("name"), QString::fromUtf8(c.taken));
                    PressOk(dialog);
                })
        .ExpectBox(PressOk)
        .ExpectAgain(QStringLiteral("Paste"), [](QWidget* dialog) {
            modal::FillLineEdit(dialog, QStringLiteral("name"), QStringLiteral("copy1"));
            // The second attempt leaves through the other button, "OK - Edit", which has to create
            // the object as well.
            modal::PressButton(dialog, QStringLiteral("OK - Edit"));
        });
    // Returns only when the whole exchange of dialogs is over, so the script can be checked right
    // after it.
    Command(Root(c.rootKind), ui::ID_EDIT_PASTE);
    ASSERT_TRUE(script.Done());
    // Entry 0 is the name dialog, entry 1 the box that refused the name.
    EXPECT_EQ(script.GetSeen()[1].text, QStringLiteral("Name is already in use. Enter a new name."));

    // Exactly the one object, under its root (a device without class).
    EXPECT_EQ(Doc().GetItems().size(), before + 1);
    // The kind is part of the search, so a class pasted as a device would not be found.
    QTreeWidgetItem* pasted = Node("copy1", c.kind);
    ASSERT_NE(pasted, nullptr);
    EXPECT_EQ(pasted->parent(), Root(c.rootKind));
}

INSTANTIATE_TEST_SUITE_P(
    EveryKind, ExplorerPasteTest,
    ::testing::Values(PasteCase{"Device", "box", ExplorerInfo::KIND_DEVICE, ExplorerInfo::KIND_DEVICE, "srv"},
                      PasteCase{"Class", "web", ExplorerInfo::KIND_CLASS, ExplorerInfo::KIND_DEVICE, "web"},
                      PasteCase{"Network", "lan", ExplorerInfo::KIND_NETWORK, ExplorerInfo::KIND_NETWORK, "lan"}),
    [](const ::testing::TestParamInfo<PasteCase>& info) { return std::string("OfA") + info.param.name; });

TEST_F(ExplorerWindowTest, PasteOnADeviceThatIsNotTheRootPastesNothing)
{
    // A device is on the clipboard, so only the target is wrong: box is of the right kind but is
    // not the root.
    Command(Node("srv", ExplorerInfo::KIND_DEVICE), ui::ID_EDIT_COPY);
    const std::size_t before = Doc().GetItems().size();
    DialogScript script; // no dialog may open
    Command(Node("box", ExplorerInfo::KIND_DEVICE), ui::ID_EDIT_PASTE);
    // What the command may have posted runs too, and opens nothing either.
    FlushEvents();
    DrainQueue();
    EXPECT_TRUE(script.GetSeen().empty());
    EXPECT_EQ(Doc().GetItems().size(), before);
}

TEST_F(ExplorerWindowTest, ACutDeviceLeavesTheTreeAndPastesUnderANewName)
{
    // Cutting removes the node at once and not at the paste. The paste therefore has to work when
    // the original is no longer in the tree.
    Command(Node("box", ExplorerInfo::KIND_DEVICE), ui::ID_EDIT_CUT);
    EXPECT_EQ(Node("box", ExplorerInfo::KIND_DEVICE), nullptr);
    DialogScript script;
    script.Expect(QStringLiteral("Paste"), [](QWidget* dialog) {
        modal::FillLineEdit(dialog, QStringLiteral("name"), QStringLiteral("box2"));
        PressOk(dialog);
    });
    Command(Root(ExplorerInfo::KIND_DEVICE), ui::ID_EDIT_PASTE);
    EXPECT_NE(Node("box2", ExplorerInfo::KIND_DEVICE), nullptr);
}

TEST_F(ExplorerWindowTest, AClassGivenANewIconShowsIt)
{
    ExplorerInfo* web = Doc().FindClassInfo("web");
    ASSERT_NE(web, nullptr);
    // The starting picture is checked first; otherwise the comparison at the end could hold
    // without any change.
    ASSERT_EQ(m_Window->ImageOf(Node("web", ExplorerInfo::KIND_CLASS)), CWardlineSystemDoc::GetIconImageIndex("Server"));
    const int wanted = CWardlineSystemDoc::GetIconImageIndex("Router");
    web->GetClass()->SetIconName("Router");
    // The record was already changed in place, so the same item is given for both arguments. The
    // call is what brings the new picture to the node.
    ASSERT_TRUE(Doc().ModifyClass(*web, *web));
    EXPECT_EQ(m_Window->ImageOf(Node("web", ExplorerInfo::KIND_CLASS)), wanted);
}

TEST_F(ExplorerWindowTest, ARaisedEventRedrawsTheItemsStateImage)
{
    ExplorerInfo* srv = Doc().FindDeviceInfo("srv");
    ASSERT_NE(srv, nullptr);
    // Messages left from the load are handled first, so that the change seen later comes from the
    // raised event alone.
    DrainQueue();
    QTreeWidgetItem* node = Node("srv", ExplorerInfo::KIND_DEVICE);
    // A device with events and none raised: state image 4.
    EXPECT_EQ(m_Window->StateImageOf(node), 4);
    // Raising the count only posts a message. The picture goes from 4 to 3 when the queue is
    // drained, not before.
    srv->IncrementStatusCount(ExplorerInfo::kStatusFault);
    EXPECT_EQ(m_Window->StateImageOf(node), 4); // not before the message
    DrainQueue();
    EXPECT_EQ(m_Window->StateImageOf(node), 3);
}

TEST_F(ExplorerWindowTest, TraceOnAMacDeviceSaysItCannotBeTraced)
{
    DialogScript script;
    script.ExpectBox(PressOk);
    // box has a MAC address, which cannot be traced; the command still counts as handled and
    // answers with a box.
    Command(Node("box", ExplorerInfo::KIND_DEVICE), ExplorerWindow::ID_TRACE);
    ASSERT_EQ(script.GetSeen().size(), 1u);
    EXPECT_EQ(script.GetSeen()[0].text, QStringLiteral("Cannot perform trace for this type of address."));
}

TEST_F(ExplorerWindowTest, DoubleClickOnTheLogRootOpensTheAllEventsViewAndThenActivatesIt)
{
    // Test documents take the place of the log views, recording what each was opened with so that
    // the test can count and compare them.
    InstallTestWindows(*m_App, CWardlineApp::TEMPLATE_LOG_VIEW);
    m_Window->OnDoubleClick(Root(ExplorerInfo::KIND_LOG_GROUP));
    std::vector<TestWindowDocument*> logs = TestDocumentsOf(*m_App, CWardlineApp::TEMPLATE_LOG_VIEW);
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0]->m_OpenedWith, "");
    m_Window->OnDoubleClick(Root(ExplorerInfo::KIND_LOG_GROUP));
    // Still one document: the second double-click found the open view and made no other.
    EXPECT_EQ(TestDocumentsOf(*m_App, CWardlineApp::TEMPLATE_LOG_VIEW).size(), 1u);
    // A group's node opens the view of its name.
    m_Window->OnDoubleClick(Node("Operations", ExplorerInfo::KIND_LOG_GROUP));
    logs = TestDocumentsOf(*m_App, CWardlineApp::TEMPLATE_LOG_VIEW);
    // The group's view comes in addition to that of the root, and is the later entry in the list.
    ASSERT_EQ(logs.size(), 2u);
    EXPECT_EQ(logs[1]->m_OpenedWith, "Operations");
}

struct EnterCase {
    const char* name;
    Qt::Key key;
    // Qt reports Enter on the keypad as a different key and with KeypadModifier, so a handler that
    // compares modifiers with none would miss it.
    Qt::KeyboardModifiers modifiers;
};

void PrintTo(const EnterCase& param, std::ostream* out)
{
    *out << param.name;
}

class ExplorerEnterTest : public ExplorerWindowTest, public ::testing::WithParamInterface<EnterCase> {};

TEST_P(ExplorerEnterTest, OnANodeDoesItsDoubleClick)
{
    InstallTestWindows(*m_App, CWardlineApp::TEMPLATE_LOG_VIEW);
    QTreeWidget& tree = *m_Window->GetTree();
    // No mouse is involved: the key has to act on the tree's current node.
    tree.setCurrentItem(Node("Operations", ExplorerInfo::KIND_LOG_GROUP));
    QTest::keyClick(&tree, GetParam().key, GetParam().modifiers);
    std::vector<TestWindowDocument*> logs = TestDocumentsOf(*m_App, CWardlineApp::TEMPLATE_LOG_VIEW);
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0]->m_OpenedWith, "Operations");
}

INSTANTIATE_TEST_SUITE_P(Keys, ExplorerEnterTest,
                         ::testing::Values(EnterCase{"Return", Qt::Key_Return, Qt::NoModifier},
                                           EnterCase{"EnterOnTheKeypad", Qt::Key_Enter, Qt::KeypadModifier}),
                         [](const ::testing::TestParamInfo<EnterCase>& info) { return std::string(info.param.name); });

struct MenuKeyCase {
    const char* name;
    // A function and not a key code, because one case presses a key and the other sends a context
    // menu event.
    std::function<void(QTreeWidget&)> press;
};

// The function has no readable form, so only the name is printed for a failing case.
void PrintTo(const MenuKeyCase& param, std::ostream* out)
{
    *out << param.name;
}

class ExplorerMenuKeyTest : public ExplorerWindowTest, public ::testing::WithParamInterface<MenuKeyCase> {};

TEST_P(ExplorerMenuKeyTest, OpensTheCurrentNodesContextMenu)
{
    QTreeWidget& tree = *m_Window->GetTree();
    QTreeWidgetItem* server = Node("srv", ExplorerInfo::KIND_DEVICE);
    ASSERT_NE(server, nullptr);
    tree.setCurrentItem(server);
    // The menu runs its own event loop: seen and closed from there. The
    // watch goes with this test, so it never runs in another.
    bool shown = false;
    // Kept apart from `shown`, so a failure tells whether no menu came up or the menu of another
    // node.
    bool deviceMenu = false;
    QObject watch;
    // Queued before the key is pressed, because the press returns only after the menu has closed.
    // The timer runs inside the menu's own loop.
    QTimer::singleShot(0, &watch, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        // With no popup open both flags stay false, and the checks after the press report it.
        if (menu == nullptr)
            return;
        shown = true;
        // The device view entry identifies the menu as that of a device.
        deviceMenu = ui::FindCommandAction(*menu, ExplorerWindow::ID_DEVICE_VIEW) != nullptr;
        menu->close();
    });
    GetParam().press(tree);
    EXPECT_TRUE(shown);
    EXPECT_TRUE(deviceMenu);
    // The commands of the menu act on the context item, so it has to be the current node too.
    EXPECT_EQ(m_Window->GetContextItemInfo(), m_Window->ItemOf(server));
}

INSTANTIATE_TEST_SUITE_P(
    Keys, ExplorerMenuKeyTest,
    ::testing::Values(MenuKeyCase{"ShiftF10", [](QTreeWidget& tree) { QTest::keyClick(&tree, Qt::Key_F10, Qt::ShiftModifier); }},
                      // The menu key comes as a context menu from the keyboard,
                      // placed where the mouse is: here on no node.
                      MenuKeyCase{"MenuKey",
                                  [](QTreeWidget& tree) {
                                      // The lower right corner, two pixels in from both edges: in
                                      // a tree of 200 by 200 this is (198, 198).
                                      const QPoint nowhere(tree.width() - 2, tree.height() - 2);
                                      // The reason Keyboard is what tells the window to take the
                                      // current node and not the one at the given position.
                                      QContextMenuEvent event(QContextMenuEvent::Keyboard, nowhere,
                                                              tree.mapToGlobal(nowhere));
                                      QApplication::sendEvent(&tree, &event);
                                  }}),
    [](const ::testing::TestParamInfo<MenuKeyCase>& info) { return std::string(info.param.name); });

struct DeleteCase {
    const char* name;
    const char* node;
    int kind;
};

class ExplorerDeleteTest : public ExplorerWindowTest, public ::testing::WithParamInterface<DeleteCase> {};

TEST_P(ExplorerDeleteTest, DeleteClosesEveryWindowOfTheObjectBeforeItsRecordGoes)
{
    const DeleteCase& c = GetParam();
    for (int index : {CWardlineApp::TEMPLATE_DEVICE_DISPLAY, CWardlineApp::TEMPLATE_DEVICE_CONFIG,
                      CWardlineApp::TEMPLATE_CLASS_DISPLAY, CWardlineApp::TEMPLATE_CLASS_CONFIG,
                      CWardlineApp::TEMPLATE_NETWORK_DISPLAY, CWardlineApp::TEMPLATE_NETWORK_CONFIG})
        InstallTestWindows(*m_App, index);
    InstallTestWindows(*m_App, CWardlineApp::TEMPLATE_DEVICE_LOGGING, false);
    QTreeWidgetItem* node = Node(c.node, c.kind);
    ASSERT_NE(node, nullptr);
    // Used only until the delete command; the checks after it go by name and kind, since the item
    // may be gone.
    ExplorerInfo* item = m_Window->ItemOf(node);
    ViewAdmin& views = m_App->GetViewAdministration();
    switch (c.kind) {
    case ExplorerInfo::KIND_DEVICE: {
        // The view is asked for twice, so the delete has to close whatever windows both calls left
        // open.
        ASSERT_TRUE(views.OpenDeviceView(*item));
        ASSERT_TRUE(views.OpenDeviceView(*item));
        // A data-logging document of the device, as the monitor start makes it.
        ui::Document* logging = m_App->GetTemplate(CWardlineApp::TEMPLATE_DEVICE_LOGGING)->CreateNewDocument();
        ASSERT_NE(logging, nullptr);
        // The cast to a reference throws if the template made another type of document, so a wrong
        // setup cannot pass unnoticed.
        dynamic_cast<TestWindowDocument&>(*logging).SetExplorerItem(item);
        break;
    }
    case ExplorerInfo::KIND_NETWORK:
        item->GetNetwork()->SetAdapterIndex(0);
        ASSERT_TRUE(views.OpenNetworkView(*item));
        ASSERT_TRUE(views.OpenNetworkView(*item));
        break;
    default:
        ASSERT_TRUE(views.OpenClassView(*item));
        break;
    }
    // Without an open document the loop after the delete would have nothing to find and would
    // prove nothing.
    ASSERT_FALSE(TestWindowDocument::Live().empty());

    Command(node, ExplorerWindow::ID_DELETE);
    // Nothing of the object is left, in the window or in documents; what
    // was queued for the closed windows finds nothing freed.
    EXPECT_EQ(Node(c.node, c.kind), nullptr);
    // A live document is accepted as long as it refers to no item; one that still holds an item
    // was not closed.
    for (TestWindowDocument* document : TestWindowDocument::Live())
        EXPECT_EQ(document->m_Item, nullptr) << "a document of " << c.node << " is still open";
    // The closed windows are really deleted first. Only then are the queued entries dispatched, so
    // an entry meant for one of them would meet it already gone.
    FlushEvents();
    DrainQueue();
    // The record of srv goes only in the device case, giving 0. Deleting class web or network lan
    // must leave it, giving 1, although srv belongs to web.
    EXPECT_EQ(config_test::Sqlite(m_File, "SELECT COUNT(*) FROM CFGDEVICE WHERE DEVName = 'srv';").output,
              std::string(c.kind == ExplorerInfo::KIND_DEVICE ? "0\n" : "1\n"));
}

INSTANTIATE_TEST_SUITE_P(EveryKind, ExplorerDeleteTest,
                         ::testing::Values(DeleteCase{"DeviceSrv", "srv", ExplorerInfo::KIND_DEVICE},
                                           DeleteCase{"NetworkLan", "lan", ExplorerInfo::KIND_NETWORK},
                                           DeleteCase{"ClassWeb", "web", ExplorerInfo::KIND_CLASS}),
                         [](const ::testing::TestParamInfo<DeleteCase>& info) {
                             return std::string("OfThe") + info.param.name;
                         });

} // namespace
} // namespace shelltest
