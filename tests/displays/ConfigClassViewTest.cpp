// The class configuration window on a started application and a real
// database: what it shows, what OK stores (read back with sqlite3), the
// names it refuses, a commit the store refuses, the access-test schedule and
// the class's events.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include <ostream>

#include "editors/ConfigClassView.h"
#include "editors/ConfigEventList.h"
#include "foundation/Schedule.h"
#include "tests/displays/ConfigViewFixture.h"

namespace {

using namespace config_view_test;

// Three places are compared in these tests: the window's controls, the classes in memory and the
// rows read back from the database. A change made in the window must leave the other two alone
// until OK.
class ConfigClassViewTest : public ConfigViewTest {
protected:
    // The name must be that of a class already in memory, because the item found is dereferenced
    // to open the window. The checks are EXPECT and not ASSERT, since a GoogleTest ASSERT returns
    // without a value and this function has one to return. The reference is good only until the
    // window closes.
    ConfigClassView& Open(const std::string& name)
    {
        ExplorerInfo* item = Class(name);
        EXPECT_NE(item, nullptr) << name;
        m_App->GetViewAdministration().OpenClassConfiguration(*item);
        auto* view = OpenedView<ConfigClassView>(CWardlineApp::TEMPLATE_CLASS_CONFIG);
        EXPECT_NE(view, nullptr);
        return *view;
    }
    static QLineEdit& NameEdit(QWidget& view) { return *Control<QLineEdit>(view, ConfigClassView::IDC_NAME); }
    bool WindowOpen() { return IsOpen(CWardlineApp::TEMPLATE_CLASS_CONFIG); }
    // Ordered by ID so that two results can be compared as plain text. The ID itself is not
    // selected, so a class stored again under a new ID still compares equal as long as the order
    // stays the same.
    std::string ClassRows() { return Rows("SELECT CLASSNAME, Description, IconName FROM CFGCLASS ORDER BY ID;"); }
    // One line per event, owner and kind joined by a bar: the one event of class "web", of kind 2,
    // reads "web|2" and a line end.
    std::string ClassEventRows() { return Rows("SELECT CLASSNAME, Kind FROM CFGCLASSEVENT ORDER BY ID;"); }
};

TEST_F(ConfigClassViewTest, OpensOnTheStoredClassWithItsIconAndEvents)
{
    ConfigClassView& view = Open("web");
    EXPECT_EQ(NameEdit(view).text(), "web");
    EXPECT_EQ(Control<QLineEdit>(view, ConfigClassView::IDC_DESCRIPTION)->text(), "front ends");
    EXPECT_EQ(Control<QComboBox>(view, ConfigClassView::IDC_BITMAP)->currentText(), "Router");
    // ASSERT, because the next check reads row 0.
    ASSERT_EQ(view.GetEventList()->GetRowCount(), 1);
    EXPECT_EQ(view.GetEventList()->GetText(0, 0).toStdString(), GetEventKindName(2));
    // No record field stands behind the switch.
    EXPECT_FALSE(Control<QCheckBox>(view, ConfigClassView::IDC_NO_CHANGES)->isEnabled());
}

TEST_F(ConfigClassViewTest, AnUntouchedClassIsStoredBackAsItWas)
{
    const std::string before = ClassRows();
    ConfigClassView& view = Open("web");
    // After OnOK has closed the window, the view must not be used again; the checks that follow
    // read the application and the database.
    EXPECT_TRUE(view.OnOK());
    EXPECT_FALSE(WindowOpen());
    EXPECT_EQ(ClassRows(), before);
    EXPECT_EQ(ClassEventRows(), "web|2\n");
}

// A class name is repeated in its devices, its events and the key of the class map, so a rename
// has to reach each of them. The slash shows the replacement on the way: "front/end" is typed and
// "front-end" is stored.
TEST_F(ConfigClassViewTest, RenamingAClassMovesItsDevicesInTheStoreAndInMemory)
{
    ConfigClassView& view = Open("web");
    NameEdit(view).setText("front/end");
    Control<QComboBox>(view, ConfigClassView::IDC_BITMAP)->setCurrentText("WAN");
    EXPECT_TRUE(view.OnOK());

    EXPECT_EQ(Rows("SELECT ClassName FROM CFGDEVICE WHERE DEVName = 'srv';"), "front-end\n");
    // The counter-check: dbsrv belongs to class "db" and must keep it when "web" is renamed.
    EXPECT_EQ(Rows("SELECT ClassName FROM CFGDEVICE WHERE DEVName = 'dbsrv';"), "db\n");
    EXPECT_EQ(Rows("SELECT IconName FROM CFGCLASS WHERE CLASSNAME = 'front-end';"), "WAN\n");
    // Together with the row found under the new name, this shows a rename and not a second class
    // beside the old one.
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM CFGCLASS WHERE CLASSNAME = 'web';"), "0\n");
    EXPECT_EQ(ClassEventRows(), "front-end|2\n");
    EXPECT_EQ(Class("web"), nullptr);
    ASSERT_NE(Class("front-end"), nullptr);
    // The device record in memory carries the class by name, so it has to be changed along with
    // the CFGDEVICE row.
    EXPECT_EQ(Device("srv")->GetDevice()->GetDeviceClass(), "front-end");
}

// ---- Names refused -------------------------------------------------------------------------

struct RefusedNameCase {
    const char* name;
    // Converted with fromLatin1, so a new case has to stay within Latin-1.
    const char* typed;
    const char* message;
    const char* shownAfter; // the name field after the box
};

// GoogleTest finds this through the argument's namespace, so it has to stand in the same namespace
// as the struct. A failing case is then reported by its name instead of by the bytes of its
// pointers.
void PrintTo(const RefusedNameCase& c, std::ostream* out)
{
    *out << c.name;
}

class ConfigClassViewNameTest : public ConfigClassViewTest,
                                public ::testing::WithParamInterface<RefusedNameCase> {};

// Runs once for each entry of kRefusedNames. A refusal means that OnOK returns false, the window
// stays open, and neither the database nor the class in memory has changed.
TEST_P(ConfigClassViewNameTest, IsRefusedWithItsMessageAndNothingIsStored)
{
    const RefusedNameCase& c = GetParam();
    // Taken before the window is opened, so the comparison at the end also covers writes made by
    // opening it.
    const std::string before = Dump();
    ConfigClassView& view = Open("web");
    NameEdit(view).setText(QString::fromLatin1(c.typed));
    {
        // The script has to be ready before OnOK, because the message box comes up and is answered
        // inside that call. The block ends the script before the state left behind is checked.
        DialogScript script;
        script.ExpectBox(modal::PressOk);
        EXPECT_FALSE(view.OnOK());
        ASSERT_EQ(script.GetSeen().size(), 1u);
        EXPECT_EQ(script.GetSeen()[0].text.toStdString(), c.message);
    }
    EXPECT_TRUE(WindowOpen());
    EXPECT_EQ(NameEdit(view).text().toStdString(), c.shownAfter);
    EXPECT_EQ(Dump(), before);
    EXPECT_EQ(Class("web")->GetName(), "web");
}

// What remains in the field depends on the reason. An empty or blank name stays as typed, so three
// spaces are still three spaces, while a name in use is replaced by the stored one: "db" goes back
// to "web".
const RefusedNameCase kRefusedNames[] = {
    {"Empty", "", config_view_texts::kEnterName, ""},
    {"Blank", "   ", config_view_texts::kEnterName, "   "},
    {"AnotherClassesName", "db", "Name db is already in use.", "web"},
};

INSTANTIATE_TEST_SUITE_P(Names, ConfigClassViewNameTest, ::testing::ValuesIn(kRefusedNames),
                         [](const ::testing::TestParamInfo<RefusedNameCase>& info) {
                             // Becomes part of the test's name, so each case name must be unique
                             // and made of letters, digits or underscores.
                             return std::string(info.param.name);
                         });

// The replacement comes before the check for a name in use: "d/b" becomes "d-b", which the class
// made here already has. The message quotes the replaced name and not the typed one.
TEST_F(ConfigClassViewTest, ANameWithASlashTakenOnceReplacedIsRefused)
{
    ExplorerInfo* created = m_App->GetSystemDoc().CreateNewClass("d-b");
    ASSERT_NE(created, nullptr);
    ASSERT_TRUE(m_App->GetSystemDoc().AddClass(*created));
    ConfigClassView& view = Open("web");
    NameEdit(view).setText("d/b");
    DialogScript script;
    script.ExpectBox(modal::PressOk);
    EXPECT_FALSE(view.OnOK());
    ASSERT_EQ(script.GetSeen().size(), 1u);
    EXPECT_EQ(script.GetSeen()[0].text, "Name d-b is already in use.");
    // The refused rename must leave the row of "web" in place.
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM CFGCLASS WHERE CLASSNAME = 'web';"), "1\n");
}

// ---- A commit the store refuses ------------------------------------------------------------

TEST_F(ConfigClassViewTest, ARefusedCommitCancelledLeavesStoreAndMemoryAsTheyWere)
{
    // Renaming a stored class updates its CFGCLASS row, so refusing UPDATE on that table is enough
    // to make the commit fail. The trigger is installed before the dump, so that it is present on
    // both sides of the comparison.
    Sql(RefusingTrigger("UPDATE", "CFGCLASS", "refused"));
    const std::string before = Dump();
    ConfigClassView& view = Open("web");
    NameEdit(view).setText("web2");
    {
        DialogScript script;
        // Two boxes come up in this order: the first is just acknowledged, the second reports the
        // failed update and offers the choice. Cancel there gives up the edit.
        script.ExpectBox(modal::PressOk).ExpectBox(PressButtonOf("Cancel"));
        // True although nothing was stored: the result says that the window is finished with, not
        // that the commit succeeded.
        EXPECT_TRUE(view.OnOK());
        ASSERT_EQ(script.GetSeen().size(), 2u);
        EXPECT_EQ(script.GetSeen()[1].text.toStdString(), config_view_texts::kUpdateFailed);
    }
    EXPECT_FALSE(WindowOpen());
    EXPECT_EQ(Dump(), before);
    // The map's key, the record's own name and the device's class name are looked at separately,
    // since a half-undone rename could leave one of them at "web2".
    ASSERT_NE(Class("web"), nullptr);
    EXPECT_EQ(Class("web")->GetClass()->GetName(), "web");
    EXPECT_EQ(Class("web2"), nullptr);
    EXPECT_EQ(Device("srv")->GetDevice()->GetDeviceClass(), "web");
}

TEST_F(ConfigClassViewTest, RetryAfterTheStoreTakesChangesAgainStoresTheClass)
{
    Sql(RefusingTrigger("UPDATE", "CFGCLASS", "refused"));
    ConfigClassView& view = Open("web");
    NameEdit(view).setText("web2");
    {
        DialogScript script;
        script.ExpectBox(modal::PressOk).ExpectBox([this](QWidget* box) {
            // The trigger has to go before Retry is pressed, because the second attempt runs
            // within the same OnOK call and would be refused again.
            Sql("DROP TRIGGER " + RefusingTriggerName("UPDATE", "CFGCLASS") + ";");
            modal::PressButton(box, QStringLiteral("Retry"));
        });
        EXPECT_TRUE(view.OnOK());
    }
    // The pattern matches the old and the new name alike, so a single line "web2" shows that the
    // class was renamed and not copied.
    EXPECT_EQ(Rows("SELECT CLASSNAME FROM CFGCLASS WHERE CLASSNAME LIKE 'web%';"), "web2\n");
    EXPECT_EQ(Rows("SELECT ClassName FROM CFGDEVICE WHERE DEVName = 'srv';"), "web2\n");
    EXPECT_NE(Class("web2"), nullptr);
}

// ---- The access test -----------------------------------------------------------------------

TEST_F(ConfigClassViewTest, ChoosingDailySetsMidnightOfItsYearAndOkStoresTheSchedule)
{
    ConfigClassView& view = Open("web");
    auto* test = Control<QCheckBox>(view, ConfigClassView::IDC_ACCESS_TEST);
    EXPECT_FALSE(Control<QLabel>(view, ConfigClassView::IDC_TEST_LABEL)->isEnabled());
    // Ticking the access test enables its labels; the one checked just before was disabled until
    // then.
    test->click();
    EXPECT_TRUE(Control<QLabel>(view, ConfigClassView::IDC_TEST_LABEL)->isEnabled());
    EXPECT_TRUE(Control<QLabel>(view, ConfigClassView::IDC_TIME_LABEL)->isEnabled());
    // No time is entered after this choice, so the schedule read back below is the one that
    // choosing daily put there: 1 January 1900 at 00:00:00.
    Control<QComboBox>(view, ConfigClassView::IDC_SCHEDULE_KIND)->setCurrentIndex(SCHEDULE_DAILY);
    EXPECT_TRUE(view.OnOK());

    const CCfgClass* stored = Class("web")->GetClass();
    EXPECT_TRUE(stored->IsAccessTestEnabled());
    EXPECT_EQ(stored->GetAccessTestSchedule().Format("%Y-%m-%d %H:%M:%S"), "1900-01-01 00:00:00");
    EXPECT_EQ(Rows("SELECT AccessTestEnabled FROM CFGCLASS WHERE CLASSNAME = 'web';"), "1\n");
}

// Coming back from the event editor reloads the schedule from the stored class but leaves the
// other input alone. The weekly choice not yet stored is lost and the kind returns to interval,
// while the typed name stays.
TEST_F(ConfigClassViewTest, ReturningFromTheEventEditorShowsTheStoredScheduleAndKeepsTypedText)
{
    ConfigClassView& view = Open("web");
    NameEdit(view).setText("typed");
    auto* kind = Control<QComboBox>(view, ConfigClassView::IDC_SCHEDULE_KIND);
    kind->setCurrentIndex(SCHEDULE_WEEKLY);
    view.OnEventEditorClosed();
    EXPECT_EQ(kind->currentIndex(), SCHEDULE_INTERVAL);
    EXPECT_EQ(NameEdit(view).text(), "typed");
    EXPECT_EQ(view.GetEventList()->GetRowCount(), 1);
}

// ---- Events ----------------------------------------------------------------------------------

TEST_F(ConfigClassViewTest, ANewEventIsListedOpenedAndStoredWithOk)
{
    ConfigClassView& view = Open("web");
    // The number is the menu command's id; this one makes an event of kind 1, as the check on the
    // opened event shows.
    ChooseMenuCommand(*view.GetEventMenu(), 32888);
    ASSERT_EQ(m_Editors->m_Opened.size(), 1u);
    EXPECT_EQ(m_Editors->m_Opened[0]->GetKind(), 1);
    EXPECT_EQ(view.GetEventList()->GetRowCount(), 2);
    EXPECT_EQ(ClassEventRows(), "web|2\n") << "nothing stored before OK";

    // A marker put into the editor's own call list. "close" must come after it, which places the
    // closing inside OnOK and not before.
    m_Editors->m_Calls.push_back("ok");
    EXPECT_TRUE(view.OnOK());
    // The new event has the higher ID, so it is listed after the one that was there.
    EXPECT_EQ(ClassEventRows(), "web|2\nweb|1\n");
    EXPECT_EQ(Class("web")->GetEventCount(), 2);
    // The editor is closed before the copy is committed.
    EXPECT_EQ(m_Editors->m_Calls, (std::vector<std::string>{"open", "ok", "close"}));
}

TEST_F(ConfigClassViewTest, ANewEventCancelledLeavesNoRecordBehind)
{
    // The system document lists a new event's record as soon as the menu command runs, before OK.
    // The size goes from n to n + 1, and Cancel has to bring it back to n.
    const std::size_t listed = m_App->GetSystemDoc().GetClassEvents().size();
    ConfigClassView& view = Open("web");
    ChooseMenuCommand(*view.GetEventMenu(), 32867);
    ASSERT_EQ(m_App->GetSystemDoc().GetClassEvents().size(), listed + 1);
    Press(view, ConfigClassView::ID_CANCEL);
    EXPECT_FALSE(WindowOpen());
    EXPECT_EQ(m_App->GetSystemDoc().GetClassEvents().size(), listed);
    EXPECT_EQ(Class("web")->GetEventCount(), 1);
    EXPECT_EQ(ClassEventRows(), "web|2\n");
}

// The first half deletes and cancels, the second deletes and presses OK. The class is opened
// afresh in between, since the first window is closed, and finding a row to select there shows
// that the cancelled delete was undone.
TEST_F(ConfigClassViewTest, DeleteThenCancelKeepsTheEventAndDeleteThenOkRemovesIt)
{
    ConfigClassView& view = Open("web");
    SelectEventRow(*view.GetEventList(), 0);
    Press(view, ConfigClassView::IDC_DELETE);
    EXPECT_EQ(view.GetEventList()->GetRowCount(), 0);
    Press(view, ConfigClassView::ID_CANCEL);
    EXPECT_FALSE(WindowOpen());
    EXPECT_EQ(Class("web")->GetEventCount(), 1);
    EXPECT_EQ(ClassEventRows(), "web|2\n");

    ConfigClassView& again = Open("web");
    SelectEventRow(*again.GetEventList(), 0);
    Press(again, ConfigClassView::IDC_DELETE);
    EXPECT_TRUE(again.OnOK());
    EXPECT_EQ(Class("web")->GetEventCount(), 0);
    EXPECT_EQ(ClassEventRows(), "");
}

TEST_F(ConfigClassViewTest, EditOpensTheSelectedEventAndNothingWithoutASelection)
{
    ConfigClassView& view = Open("web");
    Press(view, ConfigClassView::IDC_EDIT);
    // Without a selected row the button does nothing, so no editor is opened.
    EXPECT_TRUE(m_Editors->m_Opened.empty());
    SelectEventRow(*view.GetEventList(), 0);
    Press(view, ConfigClassView::IDC_EDIT);
    ASSERT_EQ(m_Editors->m_Opened.size(), 1u);
    // Compares pointers: the editor must get the very event the list shows, not an equal one.
    EXPECT_EQ(m_Editors->m_Opened[0], view.GetEventList()->GetEventAt(0));
}

// ---- A new class -------------------------------------------------------------------------------

TEST_F(ConfigClassViewTest, ANewClassOpensOnItsRecordAndOkStoresWhatWasTyped)
{
    // Making the class and adding it are two steps, and both are needed before Open, which finds
    // classes by name.
    ExplorerInfo* created = m_App->GetSystemDoc().CreateNewClass("mail");
    ASSERT_NE(created, nullptr);
    ASSERT_TRUE(m_App->GetSystemDoc().AddClass(*created));
    ConfigClassView& view = Open("mail");
    EXPECT_EQ(NameEdit(view).text(), "mail");
    // No icon was chosen for the new class, so the window starts on "Default", and that name is
    // what OK stores.
    EXPECT_EQ(Control<QComboBox>(view, ConfigClassView::IDC_BITMAP)->currentText(), "Default");
    Control<QLineEdit>(view, ConfigClassView::IDC_DESCRIPTION)->setText("post office");
    EXPECT_TRUE(view.OnOK());
    EXPECT_EQ(Rows("SELECT Description, IconName FROM CFGCLASS WHERE CLASSNAME = 'mail';"), "post office|Default\n");
}

} // namespace
