// The log-group editor on a real configuration database: the level list
// and what each level keeps, adding and deleting levels, OK committing the
// group, its levels and renames (into the events that report to them) in
// one transaction, Cancel and a refused store leaving the database and the
// configuration in memory as they were, the notification pages, and the
// "Configure Log Group" dialog.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "EditorsTestSupport.h"
#include "config/CCfgLogGroup.h"
#include "config/CCfgLogGroupLevel.h"
#include "config/EventInfo.h"
#include "editors/CDlg_LogGroupSelect.h"
#include "editors/ConfigFrm.h"
#include "editors/ConfigLogGroupView.h"
#include "editors/ConfigLogPSNotifyPage.h"
#include "editors/LogGroupDoc.h"
#include "editors/LogGroupEditorHost.h"
#include "tests/support/DialogScript.h"
#include "tests/support/RefusingTrigger.h"

namespace log_group_editor_test {

using modal::FillLineEdit;
using modal::PressButton;
using modal::PressCancel;
using modal::PressOk;

// Titles handed to DialogScript::Expect, which pairs each scripted answer with a dialog. The
// double space belongs to the title, so keep it when editing.
const QString kLevelNameTitle = QStringLiteral("Log Group  Level Name");
const QString kSelectTitle = QStringLiteral("Configure Log Group");

// Group Ops with the levels Low and High (stored in that order, Low with a
// popup), a second group Net with one level, and the device srv whose event
// reports to Ops:High, with Ops:Low as its second stage.
constexpr const char* kSeed =
    "INSERT INTO CFGLOGGROUP (LOGGROUP_NAME, Description) VALUES ('Ops', 'Operations staff'), ('Net', '');"
    "INSERT INTO CFGLOGGROUP_LEVEL (LOGGROUPNAME, LevelName, Description, ReportViaDialog, DialogType, "
    "DialogMessage) VALUES ('Ops', 'Low', 'minor', 0, 0, ''), ('Ops', 'High', 'major', 1, 1, 'srv is down'), "
    "('Net', 'Info', '', 0, 0, '');"
    "INSERT INTO CFGDEVICE (DEVName, AddressType, Address) VALUES ('srv', 1, '10.0.0.5');"
    "INSERT INTO CFGDEVICEEVENT (DEVICENAME, Kind, PrimaryGroup, PrimaryLevel, SecondaryGroup, SecondaryLevel) "
    "VALUES ('srv', 1, 'Ops', 'High', 'Ops', 'Low'), ('srv', 2, 'Net', 'Info', '', '');";

// Stands in for the application around the editor: it hands out the fixture's document and state,
// and turns requests to open an editor or a help topic into lists the tests can compare. It stores
// references, so the document and state passed in must outlive it.
class FakeLogGroupHost : public LogGroupEditorHost {
public:
    FakeLogGroupHost(CWardlineSystemDoc& doc, ApplicationState& application) : m_Doc(doc), m_Application(application)
    {
    }
    ApplicationState& GetApplicationState() override { return m_Application; }
    CWardlineSystemDoc& GetSystemDoc() override { return m_Doc; }
    // SetUp has loaded the configuration before the host exists, so there is nothing left to load
    // and the answer is success.
    bool LoadConfigurationIfNeeded() override { return true; }
    void SetLogGroupEditorOpen(bool open) override { m_EditorOpen = open; }
    void OpenLogGroupConfiguration(ExplorerInfo& logGroup) override { m_Opened.push_back(logGroup.GetName()); }
    void ShowHelpTopic(unsigned topic) override { m_HelpTopics.push_back(topic); }

    bool m_EditorOpen = false;
    std::vector<std::string> m_Opened;
    std::vector<unsigned> m_HelpTopics;

private:
    CWardlineSystemDoc& m_Doc;
    ApplicationState& m_Application;
};

class LogGroupEditorTest : public editors_test::EditorTest {
protected:
    void SetUp() override
    {
        // The order matters: the base fixture comes first because the SQL and document helpers
        // belong to it, the seed goes in before Load so that the loaded configuration contains it,
        // and the host is built last because it binds to Doc() and App().
        editors_test::EditorTest::SetUp();
        Sql(kSeed);
        ASSERT_TRUE(Load());
        m_Host = std::make_unique<FakeLogGroupHost>(Doc(), App());
    }
    void TearDown() override
    {
        // The window goes before the host because its view and document were constructed with a
        // reference to *m_Host. If the test has already closed and destroyed the window, the
        // QPointer is null and the delete does nothing.
        delete m_Frame.data();
        QCoreApplication::processEvents();
        m_Host.reset();
        editors_test::EditorTest::TearDown();
    }

    // The editor window of the group, as view administration opens it.
    void Open(const std::string& group = "Ops")
    {
        // Document and view both receive the same host, so what either reports ends up in the one
        // FakeLogGroupHost the test inspects.
        auto* document = new LogGroupDoc(*m_Host);
        m_Frame = new ConfigLogGroupFrm;
        ui::CreateContext context;
        context.m_pCurrentDoc = document;
        context.m_NewView = [this] { return new ConfigLogGroupView(*m_Host); };
        // A failed ASSERT in this helper returns from Open alone; the calling test carries on, so
        // look at the first failure reported.
        ASSERT_TRUE(m_Frame->OnCreateClient(context));
        ASSERT_TRUE(document->OnNewDocument());
        // The group is loaded before InitialUpdateFrame so that the view's first update already
        // has levels to show.
        ASSERT_TRUE(document->LoadLogGroup(group));
        m_Frame->InitialUpdateFrame(document, true);
    }
    ConfigLogGroupView& View()
    {
        // Looked up afresh on each call instead of being cached, so the helper also works after a
        // test has closed one window and opened another.
        auto* view = qobject_cast<ConfigLogGroupView*>(m_Frame->widget());
        EXPECT_NE(view, nullptr);
        return *view;
    }
    template <typename Widget>
    Widget* Control(const char* name)
    {
        // The controls carry their numeric ids as object names. findChild searches the whole
        // widget tree, so controls on notification pages that are not the current tab are found
        // too.
        auto* widget = View().findChild<Widget*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    QComboBox* Levels() { return Control<QComboBox>("1047"); }
    std::vector<std::string> LevelEntries()
    {
        std::vector<std::string> entries;
        for (int i = 0; i < Levels()->count(); ++i)
            entries.push_back(Levels()->itemText(i).toStdString());
        return entries;
    }
    void Choose(const QString& level)
    {
        // findText returns -1 for a missing entry. The check stops there because
        // setCurrentIndex(-1) would clear the selection instead of choosing a level.
        const int index = Levels()->findText(level);
        ASSERT_GE(index, 0) << level.toStdString();
        // Setting the index from code emits the same change signal as a user's choice, provided
        // the index differs from the current one. Choosing the level already shown therefore
        // triggers no switch.
        Levels()->setCurrentIndex(index);
    }
    // "&Add Level" with the name typed into the level-name dialog; the
    // texts of the message boxes that follow (each answered OK).
    std::vector<QString> AddLevel(const QString& name, int boxes = 0)
    {
        // The answers are queued before OnAddLevel is called, because that call blocks in a modal
        // dialog until the script has dealt with it.
        DialogScript script;
        script.Expect(kLevelNameTitle, [name](QWidget* dialog) {
            FillLineEdit(dialog, QStringLiteral("1230"), name);
            PressOk(dialog);
        });
        for (int i = 0; i < boxes; ++i)
            script.ExpectBox([](QWidget* box) { PressOk(box); });
        View().OnAddLevel();
        std::vector<QString> texts;
        // Entry 0 is the level-name dialog itself, so collecting starts at 1. With a taken name
        // and boxes = 1 the script has seen two windows and one text is returned.
        for (std::size_t i = 1; i < script.GetSeen().size(); ++i)
            texts.push_back(script.GetSeen()[i].text);
        return texts;
    }
    // OK, and the closing it asks for.
    void PressWindowOk()
    {
        View().OnOK();
        // Closing is requested by OnOK but completed through the event queue, so the events must
        // run before a test asks whether the window is gone.
        QCoreApplication::processEvents();
    }
    // A window counts as closed in either of two states: already destroyed, which nulls the
    // QPointer, or still existing but on its way out.
    bool WindowOpen() const { return !m_Frame.isNull() && !m_Frame->IsClosing(); }

    // The whole database as SQL text. Comparing two dumps catches a change in any table, not just
    // in those a test thinks of.
    std::string Dump() { return Query(".dump"); }
    // "group|level|description" per level row, in ID order.
    std::string LevelRows()
    {
        // Joining the columns gives one text per row, and Query ends each row with a newline, as
        // the expected strings show. Ordering by ID makes the order of storing visible.
        return Query("SELECT LOGGROUPNAME || '|' || LevelName || '|' || Description FROM CFGLOGGROUP_LEVEL ORDER BY "
                     "ID");
    }
    std::string EventRows()
    {
        return Query("SELECT Kind || ':' || PrimaryGroup || ':' || PrimaryLevel || ':' || SecondaryGroup || ':' || "
                     "SecondaryLevel FROM CFGDEVICEEVENT ORDER BY ID");
    }
    // "group:level" per level record of the configuration, in list order.
    std::string LevelList()
    {
        std::string text;
        // Each record is followed by a blank, the last one included, which is why the expected
        // strings end in a space.
        for (const auto& level : Doc().GetLogGroupLevelList())
            text += level->GetGroupName() + ":" + level->GetLevelName() + " ";
        return text;
    }
    // The device's first event entry (it reports to Ops:High).
    EventInfo& SrvEvent()
    {
        ExplorerInfo* device = App().m_DeviceMap.at("srv");
        EXPECT_GE(device->GetEventCount(), 1);
        // Index 0 is the event seeded with Kind 1. In its name getters, 1 stands for the primary
        // stage and 2 for the secondary one, so GetGroupName(1) goes with PrimaryGroup.
        return *device->GetEvent(0);
    }

    // Held by pointer so that SetUp can create it after loading and TearDown can destroy it after
    // the window but before the base fixture.
    std::unique_ptr<FakeLogGroupHost> m_Host;
    // A guarded pointer, because the window can be destroyed by its own closing; a raw pointer
    // would then dangle in TearDown and WindowOpen.
    QPointer<ConfigLogGroupFrm> m_Frame;
};

TEST_F(LogGroupEditorTest, OpensOnTheAlphabeticallyFirstLevelAndKeepsItsFieldsWhenAnotherIsChosen)
{
    Open();
    EXPECT_TRUE(m_Host->m_EditorOpen);
    // The seed stores Low before High, so this order comes from sorting in the list and not from
    // the database.
    EXPECT_EQ(LevelEntries(), (std::vector<std::string>{"High", "Low"}));
    EXPECT_EQ(Levels()->currentText(), "High");
    EXPECT_EQ(Control<QLineEdit>("1092")->text(), "Ops");
    EXPECT_EQ(Control<QLineEdit>("1093")->text(), "Operations staff");
    EXPECT_EQ(Control<QLineEdit>("1094")->text(), "major");
    EXPECT_TRUE(Control<QCheckBox>("1100")->isChecked());

    Control<QLineEdit>("1094")->setText("major outage");
    Control<QSpinBox>("1097")->setValue(15);
    // Switching has to do two things in order: put the controls' values into High's copy, then
    // fill the controls from Low's. Reversed, High would lose its edits.
    Choose("Low");
    EXPECT_EQ(Control<QLineEdit>("1094")->text(), "minor");
    EXPECT_FALSE(Control<QCheckBox>("1100")->isChecked());
    // Low was seeded without minutes; a 15 here would mean the previous level's value had leaked
    // into this one.
    EXPECT_EQ(Control<QSpinBox>("1097")->value(), 0);

    // Coming back shows that the edits were kept in the window's copy of High and not just in the
    // controls, which have displayed Low in between.
    Choose("High");
    EXPECT_EQ(Control<QLineEdit>("1094")->text(), "major outage");
    EXPECT_EQ(Control<QSpinBox>("1097")->value(), 15);
    // Only the window's copies changed.
    EXPECT_EQ(Doc().FindLogGroupLevel("Ops", "High")->GetDescription(), "major");
}

TEST_F(LogGroupEditorTest, MinutesStayWithinZeroToSixty)
{
    Open();
    QSpinBox* autoAcknowledge = Control<QSpinBox>("1097");
    // One step past each end: 61 is brought down to 60, and below -1 is brought up to 0.
    autoAcknowledge->setValue(61);
    EXPECT_EQ(autoAcknowledge->value(), 60);
    QSpinBox* reset = Control<QSpinBox>("1110");
    reset->setValue(-1);
    EXPECT_EQ(reset->value(), 0);
}

TEST_F(LogGroupEditorTest, AddingALevelNameInUseShows206)
{
    Open();
    // AddLevel leaves out the name dialog, so a list with this single text means exactly one
    // message box followed it.
    EXPECT_EQ(AddLevel(QStringLiteral("High"), 1),
              (std::vector<QString>{QStringLiteral("Name is already in use. Enter a new name.")}));
    EXPECT_EQ(LevelEntries(), (std::vector<std::string>{"High", "Low"}));
}

TEST_F(LogGroupEditorTest, ADeletedLevelsNameStaysTakenUntilTheWindowCloses)
{
    Open();
    // High is selected on opening, so it is the level deleted.
    View().OnDeleteLevel();
    EXPECT_EQ(LevelEntries(), (std::vector<std::string>{"Low"}));
    // The one box shown is the refusal. Within one window, a level cannot be deleted and then
    // added again under the same name.
    EXPECT_EQ(AddLevel(QStringLiteral("High"), 1).size(), 1u);
    EXPECT_EQ(LevelEntries(), (std::vector<std::string>{"Low"}));
}

TEST_F(LogGroupEditorTest, AnAddedLevelIsListedInOrderAndStoredWithItsParametersOnOk)
{
    Open();
    AddLevel(QStringLiteral("Medium"));
    EXPECT_EQ(LevelEntries(), (std::vector<std::string>{"High", "Low", "Medium"}));
    // The new level becomes the current one, so the control checks and edits that follow apply to
    // Medium.
    EXPECT_EQ(Levels()->currentText(), "Medium");
    // A new level has default settings.
    EXPECT_EQ(Control<QLineEdit>("1094")->text(), "");
    EXPECT_FALSE(Control<QCheckBox>("1100")->isChecked());
    EXPECT_TRUE(Control<QRadioButton>("1048")->isChecked());

    QMenu* menu = Control<QToolButton>("1236")->menu();
    ASSERT_NE(menu, nullptr);
    // The order of triggering decides the order in the text: each action appends its placeholder
    // and a blank, giving "[TM] " and then "[LG] ".
    for (const char* entry : {"Event Time", "Log Group"}) {
        for (QAction* action : menu->actions())
            if (action->text() == QLatin1String(entry))
                action->trigger();
    }
    EXPECT_EQ(Control<QLineEdit>("1106")->text(), "[TM] [LG] ");
    Control<QCheckBox>("1101")->setChecked(true);
    Control<QLineEdit>("1095")->setText("/usr/local/bin/page-oncall");

    PressWindowOk();
    EXPECT_FALSE(WindowOpen());
    EXPECT_FALSE(m_Host->m_EditorOpen);
    EXPECT_EQ(Query("SELECT ProgramName || '|' || ProgramParameters || '|' || ReportViaProgram || '|' || DialogType "
                    "FROM CFGLOGGROUP_LEVEL WHERE LOGGROUPNAME = 'Ops' AND LevelName = 'Medium'"),
              "/usr/local/bin/page-oncall|[TM] [LG] |1|0\n");
    // Levels are stored in the order they are shown, and stay so.
    const std::string stored = "Net|Info|\nOps|High|major\nOps|Low|minor\nOps|Medium|\n";
    // The seed had Low, High, Net. Net now comes first and the Ops levels follow in list order, so
    // saving a group gives its level rows new, higher IDs even for levels that were not edited.
    EXPECT_EQ(LevelRows(), stored);
    // The list in memory must take the same order as the rows; otherwise it would differ from what
    // the next load produces.
    EXPECT_EQ(LevelList(), "Net:Info Ops:High Ops:Low Ops:Medium ");
    // A second save without edits checks that the order is settled and does not shift each time OK
    // is pressed.
    Open();
    PressWindowOk();
    EXPECT_EQ(LevelRows(), stored);
    EXPECT_EQ(LevelList(), "Net:Info Ops:High Ops:Low Ops:Medium ");
}

TEST_F(LogGroupEditorTest, DeletingALevelAndPressingOkRemovesIt)
{
    Open();
    View().OnDeleteLevel();
    // Deleting the current level moves the selection to the remaining one, so the window does not
    // go on showing a level that is gone.
    EXPECT_EQ(Levels()->currentText(), "Low");
    PressWindowOk();
    EXPECT_EQ(LevelRows(), "Net|Info|\nOps|Low|minor\n");
    EXPECT_EQ(Doc().FindLogGroupLevel("Ops", "High"), nullptr);
    EXPECT_NE(Doc().FindLogGroupLevel("Ops", "Low"), nullptr);
}

TEST_F(LogGroupEditorTest, CancelAfterRenameAddAndDeleteLeavesDatabaseAndMemoryAsBefore)
{
    const std::string dump = Dump();
    const std::string tree = Tree().Dump();
    // The address is kept so that the test can later tell an untouched record from an equal one
    // built in its place.
    const CCfgLogGroupLevel* high = Doc().FindLogGroupLevel("Ops", "High");
    Open();
    Control<QLineEdit>("1092")->setText("Operations");
    Control<QLineEdit>("1094")->setText("changed");
    AddLevel(QStringLiteral("Medium"));
    // The deletion is meant for Low; without this choice it would hit Medium, which became current
    // when it was added.
    Choose("Low");
    View().OnDeleteLevel();

    View().OnCancel();
    QCoreApplication::processEvents();
    EXPECT_FALSE(WindowOpen());
    EXPECT_FALSE(m_Host->m_EditorOpen);
    EXPECT_EQ(Dump(), dump);
    EXPECT_EQ(Tree().Dump(), tree);
    EXPECT_EQ(LevelList(), "Ops:Low Ops:High Net:Info ");
    // Same object, not just same content: code elsewhere that holds a pointer to the record stays
    // valid after Cancel.
    EXPECT_EQ(Doc().FindLogGroupLevel("Ops", "High"), high);
    EXPECT_EQ(high->GetDescription(), "major");
    EXPECT_EQ(App().m_LogGroupMap.count("Ops"), 1u);
    EXPECT_EQ(SrvEvent().GetGroupName(1), "Ops");
}

TEST_F(LogGroupEditorTest, RenamingTheGroupCarriesItsNameIntoTreeMapLevelsAndEvents)
{
    // Fetched under the old name so that the check below can show the entry was re-keyed in the
    // map and not replaced by a new object.
    ExplorerInfo* item = App().m_LogGroupMap.at("Ops");
    Open();
    Control<QLineEdit>("1092")->setText("Operations");
    PressWindowOk();
    EXPECT_FALSE(WindowOpen());

    // The group keeps its row.
    EXPECT_EQ(Query("SELECT LOGGROUP_NAME FROM CFGLOGGROUP ORDER BY ID"), "Operations\nNet\n");
    EXPECT_EQ(LevelRows(), "Net|Info|\nOperations|High|major\nOperations|Low|minor\n");
    // Both stages of the first event named Ops, so both must change, while the event reporting to
    // Net keeps its group.
    EXPECT_EQ(EventRows(), "1:Operations:High:Operations:Low\n2:Net:Info::\n");
    EXPECT_NE(Tree().Dump().find("Operations"), std::string::npos);
    // This search is meaningful because "Operations" does not contain "Ops": the third letter is
    // already different.
    EXPECT_EQ(Tree().Dump().find("Ops"), std::string::npos);
    EXPECT_EQ(App().m_LogGroupMap.count("Ops"), 0u);
    EXPECT_EQ(App().m_LogGroupMap.at("Operations"), item);
    EXPECT_EQ(item->GetName(), "Operations");

    // The event log finds the level the event reports to by the entry's
    // group and level names: they name the renamed group, whose level still
    // raises the popup.
    EventInfo& event = SrvEvent();
    EXPECT_EQ(event.GetGroupName(1), "Operations");
    EXPECT_EQ(event.GetGroupName(2), "Operations");
    const CCfgLogGroupLevel* level = Doc().FindLogGroupLevel(event.GetGroupName(1), event.GetLevelName(1));
    ASSERT_NE(level, nullptr);
    EXPECT_TRUE(level->IsReportViaDialog());
    EXPECT_EQ(level->GetDialogMessage(), "srv is down");
    EXPECT_NE(Doc().FindLogGroupLevel(event.GetGroupName(2), event.GetLevelName(2)), nullptr);

    // The stored configuration reads back the same.
    MakeDocument();
    // Reading the database into a new document shows that the rename was stored, and not just
    // applied to the objects in memory.
    ASSERT_TRUE(Load());
    EXPECT_NE(Doc().FindLogGroupLevel("Operations", "High"), nullptr);
    EXPECT_EQ(SrvEvent().GetGroupName(1), "Operations");
}

TEST_F(LogGroupEditorTest, RenamingALevelCarriesItsNameIntoTheEventsThatReportToIt)
{
    Open();
    // The test sets the names on the document's levels directly and saves, bypassing the view's
    // controls.
    LogGroupDoc* document = View().GetLogGroupDoc();
    ASSERT_NE(document, nullptr);
    // Two levels swap their names in one save.
    for (CCfgLogGroupLevel* level : document->GetLevels())
        level->SetLevelName(level->GetLevelName() == "High" ? "Low" : "High");
    ASSERT_TRUE(document->Save());
    // The new names must be worked out from the old ones together. Renaming High to Low first and
    // then every Low to High would leave both stages at High; the right result turns High:Low into
    // Low:High.
    EXPECT_EQ(EventRows(), "1:Ops:Low:Ops:High\n2:Net:Info::\n");
    EXPECT_EQ(SrvEvent().GetLevelName(1), "Low");
    // The popup text belonged to High, so finding it under Low shows that the level itself was
    // renamed and its settings came along.
    EXPECT_EQ(Doc().FindLogGroupLevel("Ops", "Low")->GetDialogMessage(), "srv is down");
}

TEST_F(LogGroupEditorTest, DeletingEveryLevelShows204UntilCancelAndWritesNothing)
{
    const std::string dump = Dump();
    Open();
    View().OnDeleteLevel();
    // The first call removed High and made Low current, so this one removes the last level.
    View().OnDeleteLevel();
    EXPECT_TRUE(LevelEntries().empty());
    {
        DialogScript script;
        // Retry runs the save again. The group still has no level, so a second box appears, and
        // Cancel ends the loop.
        script.ExpectBox([](QWidget* box) { PressButton(box, QStringLiteral("Retry")); });
        script.ExpectBox([](QWidget* box) { PressCancel(box); });
        View().OnOK();
        ASSERT_EQ(script.GetSeen().size(), 2u);
        EXPECT_EQ(script.GetSeen()[0].text, "Cannot save Log Group to database");
    }
    QCoreApplication::processEvents();
    // Cancel in the box gives up the save, not the editor: the window stays for the user to go on.
    EXPECT_TRUE(WindowOpen());
    EXPECT_EQ(Dump(), dump);
    EXPECT_EQ(LevelList(), "Ops:Low Ops:High Net:Info ");
}

TEST_F(LogGroupEditorTest, AStoreThatRefusesShows204AndLeavesDatabaseAndMemoryAsBefore)
{
    // The group and its levels go through; the events' rename is refused.
    Sql(RefusingTrigger("UPDATE", "CFGDEVICEEVENT"));
    const std::string dump = Dump();
    const std::string tree = Tree().Dump();
    Open();
    // The rename is what makes the save update the events; without it, there would be no update
    // for the trigger to refuse.
    Control<QLineEdit>("1092")->setText("Operations");
    AddLevel(QStringLiteral("Medium"));
    {
        DialogScript script;
        script.ExpectBox([](QWidget* box) { PressCancel(box); });
        View().OnOK();
        ASSERT_EQ(script.GetSeen().size(), 1u);
        EXPECT_EQ(script.GetSeen()[0].text, "Cannot save Log Group to database");
    }
    QCoreApplication::processEvents();
    EXPECT_TRUE(WindowOpen());
    // The group and level statements had already run when the event update failed, so equality
    // here means the transaction was rolled back as a whole.
    EXPECT_EQ(Dump(), dump);
    EXPECT_EQ(Tree().Dump(), tree);
    EXPECT_EQ(LevelList(), "Ops:Low Ops:High Net:Info ");
    EXPECT_EQ(App().m_LogGroupMap.count("Ops"), 1u);
    EXPECT_EQ(Doc().GetLogGroups().front()->GetName(), "Ops");
    EXPECT_EQ(SrvEvent().GetGroupName(1), "Ops");
    // The window keeps what was typed.
    EXPECT_EQ(Control<QLineEdit>("1092")->text(), "Operations");
    EXPECT_EQ(LevelEntries(), (std::vector<std::string>{"High", "Low", "Medium"}));
}

TEST_F(LogGroupEditorTest, RenamingToAnotherGroupsNameIsRefused)
{
    const std::string dump = Dump();
    Open();
    // Net exists in the seed. Accepting the name would merge two groups as far as levels and
    // events are concerned, since these refer to a group by name.
    Control<QLineEdit>("1092")->setText("Net");
    DialogScript script;
    script.ExpectBox([](QWidget* box) { PressCancel(box); });
    View().OnOK();
    EXPECT_EQ(Dump(), dump);
}

TEST_F(LogGroupEditorTest, AGroupDeletedWhileItsEditorIsOpenIsNotSaved)
{
    Open();
    // Deleted through the system document, behind the editor's back: the window still holds its
    // own copies of the group and levels.
    ASSERT_TRUE(Doc().DeleteLogGroup(*App().m_LogGroupMap.at("Ops")->GetLogGroup()));
    // Taken after the deletion, so the comparison checks that OK does not bring Ops or its levels
    // back.
    const std::string dump = Dump();
    DialogScript script;
    script.ExpectBox([](QWidget* box) { PressCancel(box); });
    View().OnOK();
    EXPECT_EQ(script.GetSeen().size(), 1u);
    EXPECT_EQ(Dump(), dump);
}

TEST_F(LogGroupEditorTest, AnUnknownGroupIsNotOpened)
{
    // No window is needed here: the document is loaded on its own, and the refusal comes before
    // any view exists.
    LogGroupDoc document(*m_Host);
    DialogScript script;
    script.ExpectBox([](QWidget* box) { PressOk(box); });
    EXPECT_FALSE(document.LoadLogGroup("Nobody"));
    ASSERT_EQ(script.GetSeen().size(), 1u);
    EXPECT_EQ(script.GetSeen()[0].text, "Device not found");
    EXPECT_FALSE(m_Host->m_EditorOpen);
}

TEST_F(LogGroupEditorTest, F1AsksForTheEditorsHelpTopic)
{
    Open();
    // The key goes to the view as a real key event, so the shortcut handling is covered as well as
    // the help call.
    QTest::keyClick(&View(), Qt::Key_F1);
    EXPECT_EQ(m_Host->m_HelpTopics, (std::vector<unsigned>{194}));
}

// ---- Notification pages ----------------------------------------------------------------

TEST_F(LogGroupEditorTest, ShowsTheFourPagesInOrder)
{
    Open();
    QTabWidget* tabs = Control<QTabWidget>("113");
    ASSERT_EQ(tabs->count(), 4);
    EXPECT_EQ(tabs->tabText(0), "E Mail");
    EXPECT_EQ(tabs->tabText(1), "Program");
    EXPECT_EQ(tabs->tabText(2), "Dialog");
    EXPECT_EQ(tabs->tabText(3), "Multimedia");
    EXPECT_EQ(tabs->currentIndex(), 0);
}

TEST_F(LogGroupEditorTest, TheDialogPageStoresInfoAsZeroAndConfirmAsOne)
{
    Open();
    // High is stored as Confirm (1).
    EXPECT_TRUE(Control<QRadioButton>("1049")->isChecked());
    // The test reverses both seeded values, High from 1 to 0 and Low from 0 to 1, so neither
    // result can be a leftover.
    Control<QRadioButton>("1048")->setChecked(true);
    Choose("Low");
    Control<QRadioButton>("1049")->setChecked(true);
    // Low is still on display and has not been left by a switch, so OK must also collect the
    // current controls before storing.
    PressWindowOk();
    EXPECT_EQ(Query("SELECT LevelName || '=' || DialogType FROM CFGLOGGROUP_LEVEL WHERE LOGGROUPNAME = 'Ops' "
                    "ORDER BY ID"),
              "High=0\nLow=1\n");
}

TEST_F(LogGroupEditorTest, EachLevelKeepsTheTextsTypedOnEveryPage)
{
    Open();
    struct Texts {
        QString address, mailText, program, message, clip;
    };
    const Texts high{"ops@example.org", "urgent", "/bin/true", "High!", "high.wav"};
    // Every text differs from its counterpart in the other set, so a mix-up between levels or
    // between fields would show.
    const Texts low{"desk@example.org", "fyi", "/bin/false", "Low.", "low.wav"};
    const auto type = [this](const Texts& texts) {
        Control<QLineEdit>("1103")->setText(texts.address);
        Control<QPlainTextEdit>("1104")->setPlainText(texts.mailText);
        Control<QLineEdit>("1095")->setText(texts.program);
        Control<QPlainTextEdit>("1102")->setPlainText(texts.message);
        Control<QLineEdit>("1105")->setText(texts.clip);
    };
    const auto expectShown = [this](const Texts& texts) {
        EXPECT_EQ(Control<QLineEdit>("1103")->text(), texts.address);
        EXPECT_EQ(Control<QPlainTextEdit>("1104")->toPlainText(), texts.mailText);
        EXPECT_EQ(Control<QLineEdit>("1095")->text(), texts.program);
        EXPECT_EQ(Control<QPlainTextEdit>("1102")->toPlainText(), texts.message);
        EXPECT_EQ(Control<QLineEdit>("1105")->text(), texts.clip);
    };
    type(high);
    Choose("Low");
    type(low);
    // Each level is shown again after the other one was filled in, which checks the copying in
    // both directions.
    Choose("High");
    expectShown(high);
    Choose("Low");
    expectShown(low);
    PressWindowOk();
    EXPECT_EQ(Query("SELECT LevelName || '|' || EmailAddress || '|' || DialogMessage || '|' || MultimediaClip FROM "
                    "CFGLOGGROUP_LEVEL WHERE LOGGROUPNAME = 'Ops' ORDER BY ID"),
              "High|ops@example.org|High!|high.wav\nLow|desk@example.org|Low.|low.wav\n");
}

TEST_F(LogGroupEditorTest, PageTextsAreCutAtTheirLimits)
{
    Open();
    QPlainTextEdit* message = Control<QPlainTextEdit>("1102");
    // QPlainTextEdit has no maximum length of its own, so the page has to cut the text itself: 81
    // characters become 80. The line edits below have such a property, and checking it is enough.
    message->setPlainText(QString(81, QLatin1Char('m')));
    EXPECT_EQ(message->toPlainText().size(), 80);
    QPlainTextEdit* mailText = Control<QPlainTextEdit>("1104");
    mailText->setPlainText(QString(241, QLatin1Char('t')));
    EXPECT_EQ(mailText->toPlainText().size(), 240);
    EXPECT_EQ(Control<QLineEdit>("1103")->maxLength(), 80);
    EXPECT_EQ(Control<QLineEdit>("1092")->maxLength(), 32);
    EXPECT_EQ(Control<QLineEdit>("1093")->maxLength(), 60);
}

TEST_F(LogGroupEditorTest, APlaceholderThatWouldPassTheParametersLimitIsNotAppended)
{
    Open();
    auto* page = View().findChild<ConfigLogPSNotifyProg*>();
    ASSERT_NE(page, nullptr);
    // The placeholders in these tests are five characters long with their blank, so 77 would grow
    // to 82. The text must stay at 77: a placeholder that does not fit is dropped whole, since
    // half of one would be useless.
    Control<QLineEdit>("1106")->setText(QString(77, QLatin1Char('x')));
    page->OnParameter(32993);
    EXPECT_EQ(Control<QLineEdit>("1106")->text().size(), 77);
    Control<QLineEdit>("1106")->setText(QString());
    page->OnParameter(32992);
    EXPECT_EQ(Control<QLineEdit>("1106")->text(), "[LL] ");
}

// ---- "Configure Log Group" -------------------------------------------------------------

class LogGroupSelectTest : public LogGroupEditorTest {
protected:
    // Runs the dialog with the name typed and the button pressed; `boxes`
    // message boxes that follow are answered OK.
    std::vector<DialogScript::Seen> Run(const QString& name, const QString& button, int boxes = 0)
    {
        // The script is prepared before exec, which blocks until the dialog closes. A run with one
        // message box therefore yields two entries: the dialog first, then the box.
        DialogScript script;
        script.Expect(kSelectTitle, [name, button](QWidget* dialog) {
            // The same object name is used for a check box in the editor window; here it is the
            // combo box with the group names.
            auto* combo = dialog->findChild<QComboBox*>(QStringLiteral("1100"));
            combo->setEditText(name);
            PressButton(dialog, button);
        });
        for (int i = 0; i < boxes; ++i)
            script.ExpectBox([](QWidget* box) { PressOk(box); });
        CDlg_LogGroupSelect dialog(*m_Host);
        m_Result = dialog.exec();
        // The dialog object lives on after exec returns, so its list can still be read once it has
        // closed.
        m_Entries.clear();
        for (int i = 0; i < dialog.GetGroupCombo()->count(); ++i)
            m_Entries.push_back(dialog.GetGroupCombo()->itemText(i).toStdString());
        return script.GetSeen();
    }
    // Starts at a value that is neither QDialog::Accepted nor QDialog::Rejected, so a run that did
    // not happen cannot pass for a result.
    int m_Result = -1;
    std::vector<std::string> m_Entries;
};

TEST_F(LogGroupSelectTest, ListsTheGroupsAndEditsTheOneNamed)
{
    Run(QStringLiteral("Ops"), QStringLiteral("Edit"));
    // Groups appear in stored order, unlike the level list in the editor, which is sorted.
    EXPECT_EQ(m_Entries, (std::vector<std::string>{"Ops", "Net"}));
    EXPECT_EQ(m_Host->m_Opened, (std::vector<std::string>{"Ops"}));
}

TEST_F(LogGroupSelectTest, EditWithAnUnknownNameMakesTheGroupAndOpensIt)
{
    Run(QStringLiteral("Alarms"), QStringLiteral("Edit"));
    EXPECT_EQ(Query("SELECT LOGGROUP_NAME FROM CFGLOGGROUP ORDER BY ID"), "Ops\nNet\nAlarms\n");
    // A group made here starts with one level, so its editor has something to show and can be
    // saved; a group without levels is refused on OK.
    EXPECT_EQ(Query("SELECT LevelName FROM CFGLOGGROUP_LEVEL WHERE LOGGROUPNAME = 'Alarms'"), "default\n");
    // Opening a newly made group is recorded by the views fake with a "loggroup:" prefix, whereas
    // editing an existing one goes through the host's m_Opened.
    EXPECT_EQ(m_Fakes->views.m_Opened, (std::vector<std::string>{"loggroup:Alarms"}));
}

TEST_F(LogGroupSelectTest, EditWithAnEmptyNameShows192AndCloses)
{
    const std::vector<DialogScript::Seen> seen = Run(QString(), QStringLiteral("Edit"), 1);
    ASSERT_EQ(seen.size(), 2u);
    // Index 0 is the dialog itself, so the message is at 1.
    EXPECT_EQ(seen[1].text, "Please enter or select a name");
    EXPECT_TRUE(m_Host->m_Opened.empty());
}

TEST_F(LogGroupSelectTest, NewWithATakenNameShows193AndStays)
{
    // Run is not used here because the dialog is answered twice: it stays open after the message
    // and needs a second scripted step to leave it.
    DialogScript script;
    script.Expect(kSelectTitle, [](QWidget* dialog) {
        dialog->findChild<QComboBox*>(QStringLiteral("1100"))->setEditText(QStringLiteral("Ops"));
        PressButton(dialog, QStringLiteral("New"));
    });
    script.ExpectBox([](QWidget* box) { PressOk(box); });
    // ExpectAgain covers the same dialog coming back to the front after the box, and Cancel then
    // gives the Rejected result checked below.
    script.ExpectAgain(kSelectTitle, [](QWidget* dialog) { PressButton(dialog, QStringLiteral("Cancel")); });
    CDlg_LogGroupSelect dialog(*m_Host);
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    ASSERT_GE(script.GetSeen().size(), 2u);
    EXPECT_EQ(script.GetSeen()[1].text, "Name Ops is already in use.");
    // The two seeded groups and no third: the refused name left no row behind.
    EXPECT_EQ(Query("SELECT COUNT(*) FROM CFGLOGGROUP"), "2\n");
}

TEST_F(LogGroupSelectTest, NewWithAFreeNameMakesTheGroupAndOpensIt)
{
    Run(QStringLiteral("Backups"), QStringLiteral("New"));
    // With a free name, New closes the dialog as accepted, in contrast to the taken name, where it
    // stays open.
    EXPECT_EQ(m_Result, QDialog::Accepted);
    EXPECT_EQ(App().m_LogGroupMap.count("Backups"), 1u);
    EXPECT_EQ(m_Fakes->views.m_Opened, (std::vector<std::string>{"loggroup:Backups"}));
}

} // namespace log_group_editor_test
