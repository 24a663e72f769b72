// The log-group editor in the running application: view administration
// opening it from the installed template (one at a time), a rename reaching
// the explorer and the events' notification look-up, and the main frame's
// "Configure Log Group" command.
#include <QCoreApplication>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <string>

#include "ShellTestSupport.h"
#include "config/CCfgLogGroupLevel.h"
#include "config/CWardlineSystemDoc.h"
#include "config/EventInfo.h"
#include "editors/ConfigLogGroupView.h"
#include "platform/ui/CommandTarget.h"
#include "platform/ui/Frame.h"
#include "shell/CMainFrame.h"
#include "shell/ExplorerWindow.h"
#include "shell/LogGroupConfigTemplates.h"
#include "shell/ViewAdmin.h"
#include "tests/support/DialogScript.h"

namespace log_group_editor_app_test {

using shelltest::PressContinue;

// Starts the real application on a small database and follows the log-group editor from opening to
// its effects. The fixture seeds a group, its levels and a device event that refers to them by
// name, then starts the program and installs the editor's templates. The tests open the editor
// through view administration or a command, find it again among the workbook's windows, and end it
// with OnOK or OnCancel. What it changed is then read from the explorer tree, the database and the
// objects in memory.
const QString kStartTitle = QStringLiteral("Korvane Initialization");

class LogGroupEditorAppTest : public shelltest::ShellTest {
protected:
    void SetUp() override
    {
        const std::string database = MakeDatabase(m_Root / "Nets" / "Office.kvt");
        // The event row holds its group and level as text, 'Ops' and 'High', so a rename of the
        // group has to be carried over to it. High alone reports by dialog and has a message,
        // which tells it apart from Low in a look-up.
        ASSERT_EQ(Sqlite(database, "INSERT INTO CFGLOGGROUP (LOGGROUP_NAME) VALUES ('Ops');"
                                   "INSERT INTO CFGLOGGROUP_LEVEL (LOGGROUPNAME, LevelName, ReportViaDialog, "
                                   "DialogType, DialogMessage) VALUES ('Ops', 'Low', 0, 0, ''), ('Ops', 'High', 1, "
                                   "0, 'srv is down');"
                                   "INSERT INTO CFGDEVICE (DEVName, AddressType, Address) VALUES ('srv', 1, "
                                   "'10.0.0.5');"
                                   "INSERT INTO CFGDEVICEEVENT (DEVICENAME, Kind, PrimaryGroup, PrimaryLevel) "
                                   "VALUES ('srv', 1, 'Ops', 'High');")
                      .status,
                  0);
        m_Database = database;
        // The script must be in place before InitInstance, because the start window appears during
        // that call.
        DialogScript script;
        script.Expect(kStartTitle, PressContinue);
        // The command line gives the path without the .kvt that the file made above carries.
        m_App.SetCommandLine(Root() + "/Nets/Office");
        ASSERT_TRUE(m_App.InitInstance());
        InstallLogGroupConfigTemplates(m_App);
    }
    // googletest runs this even when an ASSERT in SetUp failed, so there may be no main frame to
    // exit from. Deferred deletions are then sent by hand, as no event loop is running to carry
    // them out.
    void TearDown() override
    {
        if (m_App.GetMainFrame() != nullptr)
            m_App.ExitInstance();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The editor windows of the workbook.
    std::vector<ConfigLogGroupView*> Editors()
    {
        std::vector<ConfigLogGroupView*> editors;
        CMainFrame* frame = m_App.GetMainFrame();
        if (frame == nullptr || frame->Workbook() == nullptr)
            return editors;
        // A frame that is already closing is left out although the workbook may still list it, so
        // the result counts the editors still in use.
        for (QMdiSubWindow* window : frame->Workbook()->subWindowList())
            if (auto* child = dynamic_cast<ui::Frame*>(window); child != nullptr && !child->IsClosing())
                for (ui::View* view : child->GetViews())
                    if (auto* editor = qobject_cast<ConfigLogGroupView*>(view))
                        editors.push_back(editor);
        return editors;
    }
    ExplorerInfo& Group(const std::string& name) { return *m_App.GetLogGroupMap().at(name); }
    // The explorer's node texts, one a line, in tree order.
    std::string ExplorerText()
    {
        std::string text;
        QTreeWidget* tree = m_App.GetMainFrame()->GetExplorerWindow()->GetTree();
        // Walks depth first, a parent before its children. The newline after each text lets a
        // search for "Ops\n" match the end of a node's text; "Operations\n" does not contain it.
        std::function<void(QTreeWidgetItem*)> walk = [&](QTreeWidgetItem* item) {
            text += item->text(0).toStdString() + "\n";
            for (int i = 0; i < item->childCount(); ++i)
                walk(item->child(i));
        };
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            walk(tree->topLevelItem(i));
        return text;
    }

    shelltest::TestApp m_App;
    std::string m_Database;
};

TEST_F(LogGroupEditorAppTest, OneEditorOpensAtATimeTitledWithItsGroup)
{
    m_App.GetViewAdministration().OpenLogGroupConfiguration(Group("Ops"));
    ASSERT_EQ(Editors().size(), 1u);
    EXPECT_TRUE(m_App.IsLogGroupEditorOpen());
    EXPECT_EQ(Editors()[0]->GetParentFrame()->windowTitle(), "Ops");
    // A second request for the group being edited must not add a window, so the count stays at 1.
    m_App.GetViewAdministration().OpenLogGroupConfiguration(Group("Ops"));
    EXPECT_EQ(Editors().size(), 1u);

    Editors()[0]->OnCancel();
    QCoreApplication::processEvents();
    EXPECT_TRUE(Editors().empty());
    EXPECT_FALSE(m_App.IsLogGroupEditorOpen());
}

TEST_F(LogGroupEditorAppTest, ARenameReachesTheExplorerAndTheEventsNotificationLookUp)
{
    const std::string before = ExplorerText();
    ASSERT_NE(before.find("Ops\n"), std::string::npos) << before;
    m_App.GetViewAdministration().OpenLogGroupConfiguration(Group("Ops"));
    ASSERT_EQ(Editors().size(), 1u);
    // The edit field is found by its object name, and its text at the moment of OnOK becomes the
    // group's new name.
    Editors()[0]->findChild<QLineEdit*>(QStringLiteral("1092"))->setText(QStringLiteral("Operations"));
    Editors()[0]->OnOK();
    QCoreApplication::processEvents();
    EXPECT_TRUE(Editors().empty());

    const std::string after = ExplorerText();
    EXPECT_EQ(after.find("Ops\n"), std::string::npos) << after;
    EXPECT_NE(after.find("Operations\n"), std::string::npos) << after;
    // The editor was opened on the group, yet the device's event row must follow: 'Ops' becomes
    // 'Operations' while the level 'High' stays.
    EXPECT_EQ(SqliteOutput(m_Database, "SELECT PrimaryGroup || ':' || PrimaryLevel FROM CFGDEVICEEVENT"),
              "Operations:High\n");
    ExplorerInfo* device = m_App.GetDeviceMap().at("srv");
    // The event object was loaded at the start under the old name and must show the new one
    // without the database being opened again.
    ASSERT_EQ(device->GetEventCount(), 1);
    const EventInfo& event = *device->GetEvent(0);
    ASSERT_EQ(event.GetGroupName(1), "Operations");
    // What the event log asks when the event is raised.
    const CCfgLogGroupLevel* level = m_App.FindEventLogLevel(event.GetGroupName(1), event.GetLevelName(1));
    ASSERT_NE(level, nullptr);
    EXPECT_TRUE(level->IsReportViaDialog());
    EXPECT_EQ(level->GetDialogMessage(), "srv is down");
}

TEST_F(LogGroupEditorAppTest, TheMainFramesCommandPicksTheGroupToEdit)
{
    DialogScript script;
    // Edit is pressed without choosing a row first, so the title check below also shows that the
    // dialog opens with Ops selected.
    script.Expect(QStringLiteral("Configure Log Group"), [](QWidget* dialog) {
        modal::PressButton(dialog, QStringLiteral("Edit"));
    });
    ASSERT_TRUE(ui::RouteCommand(32942));
    ASSERT_EQ(Editors().size(), 1u);
    EXPECT_EQ(Editors()[0]->GetParentFrame()->windowTitle(), "Ops");
}

} // namespace log_group_editor_app_test
