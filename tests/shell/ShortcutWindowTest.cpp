// The "Shortcuts" window: its tool box follows the bars, clicks and the
// context menus' commands open what the shortcut stands for (nothing once
// its object is gone), and the bar commands ask for titles.
#include "shell/ShortcutWindow.h"

#include "platform/ui/CommandMenu.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QTest>
#include <QToolBox>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "config/CCfgDevice.h"
#include "config/ExplorerInfo.h"
#include "shell/CDlgAddSCBar.h"
#include "shell/ShortcutBarsModel.h"
#include "shell/ShortcutHost.h"
#include "tests/support/ButtonPress.h"
#include "tests/support/DialogScript.h"

namespace {

// Records what the window asks for, as "what:name".
class FakeShortcutHost : public ShortcutHost {
public:
    // SetUp hands each shortcut its object directly, so the tests never depend on finding one
    // here.
    ExplorerInfo* FindShortcutItem(int, const std::string&) override { return nullptr; }
    // Read from a plain field, so a test can take the access away between two menus.
    bool IsConfigAccessGranted() const override { return m_Access; }
    void OpenDeviceView(ExplorerInfo& item) override { Note("device view", item); }
    void OpenNetworkView(ExplorerInfo& item) override { Note("network view", item); }
    void OpenClassView(ExplorerInfo& item) override { Note("class view", item); }
    // A log view is asked for by name and not by object, so this call cannot go through Note, but
    // it is recorded in the same form.
    void OpenLogView(const std::string& name) override { m_Calls.push_back("log view:" + name); }
    void OpenDeviceConfiguration(ExplorerInfo& item) override { Note("device configuration", item); }
    void OpenNetworkConfiguration(ExplorerInfo& item) override { Note("network configuration", item); }
    void OpenClassConfiguration(ExplorerInfo& item) override { Note("class configuration", item); }
    void OpenLogGroupConfiguration(ExplorerInfo& item) override { Note("log group configuration", item); }
    void OpenActiveTestDialog(ExplorerInfo& item) override { Note("active test", item); }
    void OpenTraceRouteDialog(const std::string& target, const std::string& address,
                              const std::string& description) override
    {
        m_Calls.push_back("trace:" + target + "," + address + "," + description);
    }

    bool m_Access = true;
    // Kept in the order of the calls. Tests clear it between two steps, so that an empty list
    // afterwards proves the second step asked for nothing.
    std::vector<std::string> m_Calls;

private:
    void Note(const char* what, const ExplorerInfo& item) { m_Calls.push_back(std::string(what) + ":" + item.GetName()); }
};

// Writes a separator as "-", so that one comparison covers the texts, their order and the
// grouping. Ampersands stay in the texts, which means the keyboard mnemonics are compared too.
std::vector<QString> EntryTexts(const QMenu& menu)
{
    std::vector<QString> texts;
    for (const QAction* action : menu.actions())
        texts.push_back(action->isSeparator() ? QStringLiteral("-") : action->text());
    return texts;
}

// Sets up one bar whose rows the tests address by number: 0 is the device "srv", 1 the network
// "lan", 2 the class "web" and 3 the log group "Operations". Menus and clicks are aimed at points
// worked out from the shown window, so the tests go through the same hit testing as a user's
// cursor.
class ShortcutWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_Device.SetKind(ExplorerInfo::KIND_DEVICE);
        m_Device.SetName("srv");
        m_DeviceRecord.SetAddressType(CCfgDevice::kAddressIp);
        m_DeviceRecord.SetAddress("10.0.0.5");
        m_DeviceRecord.SetDescription("web server");
        // The device holds a pointer to the fixture's record, so a later change to m_DeviceRecord,
        // such as another address type, is seen through the device.
        m_Device.SetRecord(&m_DeviceRecord);
        for (auto [item, kind, name] : {std::tuple{&m_Network, int{ExplorerInfo::KIND_NETWORK}, "lan"},
                                        std::tuple{&m_Class, int{ExplorerInfo::KIND_CLASS}, "web"},
                                        std::tuple{&m_LogGroup, int{ExplorerInfo::KIND_LOG_GROUP}, "Operations"}}) {
            item->SetKind(kind);
            item->SetName(name);
        }
        // Leaves the model with a single bar titled "Shortcuts", which is bar 0 for the helpers
        // below.
        m_Model.CreateBars(nullptr, {});
        m_Window = std::make_unique<ShortcutWindow>(m_Model, m_Host);
        m_Window->resize(120, 400);
        // The rows have usable rectangles once the window is laid out. The height of 400 leaves
        // free space under the four entries, which EmptyPoint relies on.
        m_Window->show();
        // The entries are added after the window was built, so they must reach its list through
        // the model's changes. The order of this loop fixes the row numbers used in the tests.
        for (ExplorerInfo* item : {&m_Device, &m_Network, &m_Class, &m_LogGroup})
            m_Model.AddShortcut(
                std::make_unique<ShortcutInfo>(item, item->GetKind(), item->GetName(), item->GetImage()));
    }
    // Takes the pointer to m_DeviceRecord out of the device before the members are destroyed.
    void TearDown() override { m_Device.SetRecord(ExplorerInfo::Record{}); }

    // Looked up anew at each call, because bars and their lists come and go during a test.
    ShortcutWindowList& List(int bar = 0)
    {
        ShortcutWindowList* list = m_Window->GetList(bar);
        EXPECT_NE(list, nullptr);
        return *list;
    }
    // visualRect gives viewport coordinates, which is what both the menu and the simulated mouse
    // clicks on the viewport work with.
    QPoint RowPoint(int row, int bar = 0) { return List(bar).visualRect(List(bar).model()->index(row, 0)).center(); }
    // Two pixels above the lower edge, which is below the last entry as long as the entries do not
    // fill the viewport.
    QPoint EmptyPoint(int bar = 0) { return QPoint(List(bar).viewport()->width() / 2, List(bar).viewport()->height() - 2); }
    // Runs a context menu command on the entry at `row` (-1: the empty area).
    void Command(unsigned id, int row, int bar = 0)
    {
        // The menu is made but not popped up, so no menu loop has to be ended by the test.
        std::unique_ptr<QMenu> menu = List(bar).MakeContextMenu(row >= 0 ? RowPoint(row, bar) : EmptyPoint(bar));
        ASSERT_NE(menu, nullptr);
        QAction* action = nullptr;
        for (QAction* entry : menu->actions())
            if (ui::CommandIdOf(*entry) == id)
                action = entry;
        ASSERT_NE(action, nullptr) << "no entry " << id;
        // The command runs inside this call. A test whose command opens a dialog must therefore
        // have its DialogScript ready before it calls Command.
        action->trigger();
    }

    // Members are destroyed in reverse order: the window goes first, then the host and the model
    // it refers to, then the objects the shortcuts point at, and the device's record last. Keep
    // this order when adding members.
    CCfgDevice m_DeviceRecord;
    ExplorerInfo m_Device, m_Network, m_Class, m_LogGroup;
    ShortcutBarsModel m_Model;
    FakeShortcutHost m_Host;
    std::unique_ptr<ShortcutWindow> m_Window;
};

TEST_F(ShortcutWindowTest, TheToolBoxShowsTheBarsTitlesEntriesAndActiveBar)
{
    QToolBox* box = m_Window->GetToolBox();
    ASSERT_EQ(box->count(), 1);
    EXPECT_EQ(box->itemText(0), QStringLiteral("Shortcuts"));
    ASSERT_EQ(List().model()->rowCount(), 4);
    EXPECT_EQ(List().model()->index(0, 0).data().toString(), QStringLiteral("srv"));

    m_Model.AddBar("B");
    m_Model.AddBar("C");
    // From here the test checks both directions: the model moves the tool box, then the tool box
    // moves the model.
    m_Model.SetActiveBar(1);
    EXPECT_EQ(box->count(), 3);
    EXPECT_EQ(box->currentIndex(), 1);
    // Choosing a bar in the window makes it the active one.
    box->setCurrentIndex(2);
    EXPECT_EQ(m_Model.GetActiveBar(), 2);
    // With the bars Shortcuts, B and C, deleting bar 1 takes out B. C moves from index 2 to 1 and
    // becomes the active bar, so the index stays 1 while the title changes.
    m_Model.SetActiveBar(1);
    ASSERT_TRUE(m_Model.DeleteActiveBar());
    EXPECT_EQ(box->count(), 2);
    EXPECT_EQ(box->itemText(1), QStringLiteral("C"));
    EXPECT_EQ(box->currentIndex(), 1);
}

TEST_F(ShortcutWindowTest, EachKindOfEntryAndTheEmptyAreaHaveTheirMenus)
{
    struct MenuCase {
        // -1 stands for the empty area, which is also what GetRememberedItem gives after a menu
        // was made there.
        int row;
        std::vector<QString> texts;
    };
    const MenuCase cases[] = {
        {-1, {"&Add Bar", "&Delete Bar", "&Rename Bar"}},
        {0, {"&View", "&Active Test", "&Trace", "-", "&Modify", "Delete &Shortcut"}},
        {1, {"&View", "&Modify", "Delete &Shortcut"}},
        {2, {"&View", "&Modify", "Delete &Shortcut"}},
        {3, {"View", "Modify", "Delete Shortcut"}},
    };
    for (const MenuCase& c : cases) {
        std::unique_ptr<QMenu> menu = List().MakeContextMenu(c.row >= 0 ? RowPoint(c.row) : EmptyPoint());
        ASSERT_NE(menu, nullptr) << c.row;
        EXPECT_EQ(EntryTexts(*menu), c.texts) << c.row;
        // Making the menu records the row it was made for.
        EXPECT_EQ(List().GetRememberedItem(), c.row);
    }
    // Without configuration access "Modify" is grey.
    m_Host.m_Access = false;
    // Made anew after the access was withdrawn. Viewing needs no such access, so its entry stays
    // enabled.
    std::unique_ptr<QMenu> menu = List().MakeContextMenu(RowPoint(0));
    EXPECT_FALSE(ui::FindCommandAction(*menu, ShortcutWindowList::ID_DEVICE_MODIFY)->isEnabled());
    EXPECT_TRUE(ui::FindCommandAction(*menu, ShortcutWindowList::ID_DEVICE_VIEW)->isEnabled());
}

// One command on one row: the name ends up in the test's name, and the call is the single record
// the host must hold afterwards.
struct CommandCase {
    const char* name;
    int row;
    unsigned command;
    std::string call;
};

class ShortcutCommandTest : public ShortcutWindowTest, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(ShortcutCommandTest, TheCommandOpensWhatTheShortcutStandsForWhileItsObjectIsLive)
{
    Command(GetParam().command, GetParam().row);
    EXPECT_EQ(m_Host.m_Calls, std::vector<std::string>{GetParam().call});

    // Once the object is gone nothing opens.
    m_Host.m_Calls.clear();
    // The entry itself stays in the list at the same row, so the menu and its command are still
    // found the second time; what must fail to happen is the opening.
    m_Model.GetShortcut(0, GetParam().row)->GetItem()->SetLive(false);
    Command(GetParam().command, GetParam().row);
    EXPECT_TRUE(m_Host.m_Calls.empty());
}

// The command ids are written out as numbers, so a changed constant in the window makes Command
// report a missing entry. For the trace case the device's IP address serves as both target and
// address.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShortcutCommandTest,
    ::testing::Values(CommandCase{"DeviceView", 0, 32871, "device view:srv"},
                      CommandCase{"DeviceActiveTest", 0, 157, "active test:srv"},
                      CommandCase{"DeviceTrace", 0, 159, "trace:10.0.0.5,10.0.0.5,web server"},
                      CommandCase{"DeviceModify", 0, 32953, "device configuration:srv"},
                      CommandCase{"NetworkView", 1, 32800, "network view:lan"},
                      CommandCase{"NetworkModify", 1, 32954, "network configuration:lan"},
                      CommandCase{"ClassView", 2, 32962, "class view:web"},
                      CommandCase{"ClassModify", 2, 32955, "class configuration:web"},
                      CommandCase{"LogView", 3, 32801, "log view:Operations"},
                      CommandCase{"LogModify", 3, 32942, "log group configuration:Operations"}),
    [](const ::testing::TestParamInfo<CommandCase>& info) { return std::string(info.param.name); });

TEST_F(ShortcutWindowTest, AClickOpensTheObjectsWindowAndNothingOnceItIsDeleted)
{
    QTest::mouseClick(List().viewport(), Qt::LeftButton, {}, RowPoint(0));
    QTest::mouseClick(List().viewport(), Qt::LeftButton, {}, RowPoint(3));
    EXPECT_EQ(m_Host.m_Calls, (std::vector<std::string>{"device view:srv", "log view:Operations"}));

    m_Host.m_Calls.clear();
    m_Device.SetLive(false);
    QTest::mouseClick(List().viewport(), Qt::LeftButton, {}, RowPoint(0));
    EXPECT_TRUE(m_Host.m_Calls.empty());
}

TEST_F(ShortcutWindowTest, TracingADeviceKnownByItsMacAddressIsRefusedWithMessage405)
{
    // The address text stays as it was; the type alone makes the trace refused.
    m_DeviceRecord.SetAddressType(CCfgDevice::kAddressMac);
    DialogScript script;
    script.ExpectBox(modal::PressOk);
    Command(ShortcutWindowList::ID_TRACE, 0);
    ASSERT_EQ(script.GetSeen().size(), 1u);
    EXPECT_EQ(script.GetSeen()[0].text, QStringLiteral("Cannot perform trace for this type of address."));
    EXPECT_TRUE(m_Host.m_Calls.empty());
}

TEST_F(ShortcutWindowTest, DeleteShortcutTakesOutTheEntryUnderTheCursorEvenOfADeletedObject)
{
    m_Network.SetLive(false);
    Command(ShortcutWindowList::ID_DELETE_SHORTCUT, 1);
    ASSERT_EQ(List().model()->rowCount(), 3);
    // "web" moved up from row 2 to row 1, which shows that the entry at the clicked row went and
    // not a neighbour.
    EXPECT_EQ(List().model()->index(1, 0).data().toString(), QStringLiteral("web"));
}

TEST_F(ShortcutWindowTest, AddAndRenameBarTakeTheTitleTypedAndAnEmptyTitleChangesNothing)
{
    // Returns a handler that holds its own copy of the title, because it runs later, when the
    // dialog is open.
    const auto typeTitle = [](const QString& title) {
        return [title](QWidget* dialog) {
            auto* bar = qobject_cast<CDlgAddSCBar*>(dialog);
            ASSERT_NE(bar, nullptr);
            bar->TitleEdit()->setText(title);
            modal::PressOk(dialog);
        };
    };
    {
        DialogScript script;
        script.Expect(QStringLiteral("Add Bar"), typeTitle(QStringLiteral("Routers")));
        Command(ShortcutWindowList::ID_ADD_BAR, -1);
    }
    ASSERT_EQ(m_Model.GetBarCount(), 2);
    // The new bar became the active one, so the commands that follow are aimed at the list of bar
    // 1, the page now showing.
    EXPECT_EQ(m_Model.GetActiveBar(), 1);
    EXPECT_EQ(m_Window->GetToolBox()->itemText(1), QStringLiteral("Routers"));
    {
        DialogScript script;
        // OK is pressed here as well, so it is the empty title that keeps the count at 2, not a
        // cancelled dialog.
        script.Expect(QStringLiteral("Add Bar"), typeTitle(QString()));
        Command(ShortcutWindowList::ID_ADD_BAR, -1, 1);
    }
    EXPECT_EQ(m_Model.GetBarCount(), 2);
    {
        DialogScript script;
        script.Expect(QStringLiteral("Rename Bar"), typeTitle(QStringLiteral("Core")));
        Command(ShortcutWindowList::ID_RENAME_BAR, -1, 1);
    }
    EXPECT_EQ(m_Window->GetToolBox()->itemText(1), QStringLiteral("Core"));
    // Deleting the bar from its own menu: the list goes once its command is over.
    Command(ShortcutWindowList::ID_DELETE_BAR, -1, 1);
    // The page leaves the tool box at once, while the list object waits for its deferred deletion.
    EXPECT_EQ(m_Window->GetToolBox()->count(), 1);
    // Qt carries out deleteLater from an event loop, and none is running here, so the pending
    // deletions are delivered by hand. After that GetList must no longer find the list.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(m_Window->GetList(1), nullptr);
}

} // namespace
