// The report configuration windows on a real configuration database:
// "Configure Report" with its trigger and period texts, the report window's
// controls, OK, Cancel and Delete, the name checks, the print selection and
// its membership bits, and a save the store refuses. Rows are read back
// from the database file with the sqlite3 tool.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTreeView>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "config/CCfgDevice.h"
#include "config/CCfgReport.h"
#include "config/CWardlineSystemDoc.h"
#include "displays/DisplayTemplates.h"
#include "displays/ReportConfigTemplates.h"
#include "displays/ReportDoc.h"
#include "editors/CDlg_PrintSelection.h"
#include "editors/CDlg_ReportSelect.h"
#include "editors/ConfigReportView.h"
#include "editors/ScheduleTimeEdit.h"
#include "platform/ui/DocTemplate.h"
#include "platform/ui/Document.h"
#include "platform/ui/Frame.h"
#include "platform/ui/MainWindowBase.h"
#include "shell/CWardlineApp.h"
#include "shell/ViewAdmin.h"
#include "platform/ui/CommandTarget.h"
#include "tests/shell/MonitorControlSupport.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/DialogScript.h"
#include "tests/support/RefusingTrigger.h"

namespace report_config_test {
namespace {

// Three reports whose byte order differs from their alphabetical order, two
// devices and a network. "Weekly" (id 1) lists srv and lan; "Zoo" (id 3)
// lists box.
constexpr const char* kReportConfigSql =
    "INSERT INTO CFGNETWORK (NETWORKNAME, AdapterAddress, ReportWord0) VALUES ('lan', '00:a0:24:5b:1c:0f', 1);"
    "INSERT INTO CFGDEVICE (DEVName, ClassName, IconName, AddressType, Address, ReportWord0) VALUES "
    "  ('srv', '', 'Server', 2, '10.0.0.5', 1), ('box', '', 'Server', 1, '02:00:00:00:00:07', 4);"
    "INSERT INTO CFGREPORT (REPORTNAME, DayIndex, ScheduleTime, FrequencyUnit, Frequency, PrintToPrinter,"
    "  PrintToFile, SendEmail, EmailAddress, Content) VALUES"
    "  ('Weekly', 2, 0.336805555555555556, 0, 2, 1, 1, 0, 'ops@example.org', 1),"
    "  ('alpha', 0, 0.999305555555555556, 1, 0, 0, 0, 0, '', 0),"
    "  ('Zoo', 1, 0.5, 1, 1, 0, 0, 1, 'zoo@example.org', 1);";

// Each test gets its own seeded database and an application loaded from it, so a check can look at
// two sides: the file, through Sql, Dump and MemberWords, and the objects in memory, through
// Stored and IsMember. Tests on refusals and Cancel need both, because an edit could leak into one
// and not the other. Windows are driven through their real controls, found by id.
class ReportConfigTest : public shelltest::ShellTest {
protected:
    // The order matters. The rows must be in the file before the configuration is loaded, the
    // system document needs path and name before it can load, and the report templates are
    // installed before the application creates its document templates. An ASSERT that fails here
    // keeps the test body from running.
    void SetUp() override
    {
        m_File = MakeDatabase(m_Root / "db" / "site.kvt");
        ASSERT_EQ(Sql(kReportConfigSql), "");
        m_App = std::make_unique<shelltest::TestApp>();
        m_Main = std::make_unique<ui::MainWindowBase>();
        m_App->GetSystemDoc().SetDatabasePath((m_Root / "db").string());
        m_App->GetSystemDoc().SetDatabaseName("site.kvt");
        ASSERT_TRUE(m_App->LoadConfigurationIfNeeded());
        InstallReportConfigTemplates(*m_App, *m_App);
        ASSERT_TRUE(m_App->CreateDocumentTemplates());
    }
    // The main window goes before the application object it was created after.
    void TearDown() override
    {
        m_Main.reset();
        m_App.reset();
    }

    // Runs the SQL on the file itself, past the application. Statements without result rows give
    // an empty string, which is what the seeding asserts compare with. Each result row ends in a
    // newline, so a single count reads "1\n".
    std::string Sql(const std::string& sql) { return config_test::Sqlite(m_File, sql).output; }
    // The database as text. Tests take it before and after an action and compare the two, which
    // catches a change in any dumped table and not just in the report rows.
    std::string Dump() { return SqliteDump(m_File); }
    // "name|day|unit|N|printer|file|mail|address|content" per report row, by id.
    std::string ReportRows()
    {
        return Sql("SELECT REPORTNAME || '|' || DayIndex || '|' || FrequencyUnit || '|' || Frequency || '|' || "
                   "PrintToPrinter || '|' || PrintToFile || '|' || SendEmail || '|' || EmailAddress || '|' || "
                   "Content FROM CFGREPORT ORDER BY ID;");
    }
    // "name|word0" per device, then per network.
    std::string MemberWords()
    {
        // ReportWord0 is a bit mask in which the report with id n owns bit n - 1. Report 1 has the
        // value 1 and report 3 the value 4, so a device listed by both holds 5. Rows come by id:
        // srv, box, then lan.
        return Sql("SELECT DEVName || '|' || ReportWord0 FROM CFGDEVICE ORDER BY ID;"
                   "SELECT NETWORKNAME || '|' || ReportWord0 FROM CFGNETWORK ORDER BY ID;");
    }

    // Usable only after SetUp has created the templates, since the pointer is dereferenced
    // unchecked.
    ui::DocTemplate& Template() { return *m_App->GetTemplate(CWardlineApp::TEMPLATE_REPORT_CONFIG); }
    // The report window's view opened for `name` through view administration.
    ConfigReportView* Open(const std::string& name)
    {
        // An empty name opens a window for a new report. The result is the view of the last
        // document in the template's list, so it belongs to `name` only when this call added a
        // document. For a report whose window is already open, no document is added and the last
        // one may show another report.
        m_App->GetViewAdministration().OpenReportConfiguration(name);
        return LastView();
    }
    ConfigReportView* LastView()
    {
        // Null when no report window is open or when the document's first view is of another type,
        // so callers assert on the result before they use it.
        const std::vector<ui::Document*> documents = Template().GetDocuments();
        return documents.empty() ? nullptr : dynamic_cast<ConfigReportView*>(documents.back()->GetFirstView());
    }
    // The closes the buttons posted, carried out.
    static void Settle()
    {
        // Buttons only post the close, so the window still counts as open until events run. The
        // second call is needed because processEvents outside a running event loop leaves
        // DeferredDelete events in the queue. It comes second so that it also catches deletions
        // the closes have just requested.
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Controls carry their numeric id as object name. findChild searches all levels below the view
    // and also checks the type, so a control of the wrong class counts as missing. A miss is
    // recorded as a failure, but the test goes on with a null pointer.
    template <class Control>
    static Control* ControlOf(QWidget& view, int id)
    {
        auto* control = view.findChild<Control*>(QString::number(id));
        EXPECT_NE(control, nullptr) << id;
        return control;
    }
    // click() acts as a user would: it toggles a check box, selects a radio button and does
    // nothing on a disabled button. The result of clicking a check box thus depends on the state
    // the report gave it.
    static void Click(QWidget& view, int id)
    {
        if (auto* button = ControlOf<QAbstractButton>(view, id))
            button->click();
    }
    static void SetName(QWidget& view, const QString& name)
    {
        if (auto* edit = ControlOf<QLineEdit>(view, ConfigReportView::IDC_NAME))
            edit->setText(name);
    }

    // Looks in the loaded report list and not in the file. Null when no report has that name.
    CCfgReport* Stored(const std::string& name) { return m_App->GetSystemDoc().FindReport(name); }
    // Reads the bit from the device in memory. False means either that the bit is clear or that
    // there is no such device. Networks aren't covered; their bits are checked through
    // MemberWords.
    bool IsMember(const std::string& device, int reportId)
    {
        auto found = m_App->GetDeviceMap().find(device);
        return found != m_App->GetDeviceMap().end() && found->second->GetDevice()->IsReportMember(reportId);
    }

    // The same file is open to the application and to the sqlite3 tool.
    std::string m_File;
    std::unique_ptr<shelltest::TestApp> m_App;
    std::unique_ptr<ui::MainWindowBase> m_Main;
};

// The names of a print selection list's rows, in the order shown.
std::vector<std::string> RowNames(const QListView& list)
{
    // Reads through the list's own model, so the names come in the order the view presents them.
    std::vector<std::string> names;
    for (int row = 0; row < list.model()->rowCount(); ++row)
        names.push_back(list.model()->index(row, 0).data().toString().toStdString());
    return names;
}

// Selects the rows of the list with these names, as clicks with Ctrl do.
void SelectRows(QListView& list, const std::vector<std::string>& names)
{
    // Starts from an empty selection, so rows left selected by an earlier step don't move along.
    // The Select flag then adds row by row without dropping the previous ones. Names are compared
    // exactly, and one that isn't in the list is passed over.
    list.selectionModel()->clearSelection();
    for (int row = 0; row < list.model()->rowCount(); ++row) {
        const QModelIndex index = list.model()->index(row, 0);
        for (const std::string& name : names)
            if (index.data().toString().toStdString() == name)
                list.selectionModel()->select(index, QItemSelectionModel::Select);
    }
}

// ---- "Configure Report" ------------------------------------------------------------------

TEST_F(ReportConfigTest, ConfigureReportListsTheReportsByNameWithTheirTriggerAndPeriod)
{
    // The opener is left empty because this test presses neither Edit nor New.
    CDlg_ReportSelect dialog(m_App->GetSystemDoc().GetReportList(), {});
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Configure Report"));
    const QAbstractItemModel& model = *dialog.List()->model();
    std::vector<std::string> headers;
    for (int column = 0; column < model.columnCount(); ++column)
        headers.push_back(model.headerData(column, Qt::Horizontal).toString().toStdString());
    EXPECT_EQ(headers, (std::vector<std::string>{"Name", "Trigger", "Period"}));
    // The stored time is a fraction of a day: 0.336805... times 1440 minutes is 485, which is
    // 08:05, and 0.999305... gives 1439, which is 23:59. DayIndex counts from Sunday as 0.
    // FrequencyUnit 0 reads as hours and 1 as days. The rows sort without regard to case, so
    // "alpha" precedes "Weekly".
    std::vector<std::string> rows;
    for (int row = 0; row < model.rowCount(); ++row)
        rows.push_back(model.index(row, 0).data().toString().toStdString() + "|" +
                       model.index(row, 1).data().toString().toStdString() + "|" +
                       model.index(row, 2).data().toString().toStdString());
    // A report that repeats only weekly (N = 0) has no period.
    EXPECT_EQ(rows, (std::vector<std::string>{"alpha|Sunday 23:59|", "Weekly|Tuesday 08:05|2 Hour(s)",
                                              "Zoo|Monday 12:00|1 Day(s)"}));
    // The first row is current from the start, so Edit has a target without a click in the list.
    EXPECT_EQ(dialog.List()->currentIndex().row(), 0);
}

TEST_F(ReportConfigTest, EditOpensTheChosenReportsWindowOnceAndNewOpensOneForANewReport)
{
    // The dialog doesn't open windows itself; it hands the chosen name to this callback, here the
    // same route that Open uses.
    auto opener = [this](const std::string& name) { m_App->GetViewAdministration().OpenReportConfiguration(name); };
    {
        CDlg_ReportSelect dialog(m_App->GetSystemDoc().GetReportList(), opener);
        // Row 1 is "Weekly" in the order alpha, Weekly, Zoo. Choosing a row other than the preset
        // row 0 shows that Edit follows the selection.
        dialog.List()->setCurrentIndex(dialog.List()->model()->index(1, 0));
        Click(dialog, CDlg_ReportSelect::IDC_EDIT);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    ASSERT_EQ(Template().GetDocumentCount(), 1u);
    ConfigReportView* view = LastView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(ControlOf<QLineEdit>(*view, ConfigReportView::IDC_NAME)->text(), QStringLiteral("Weekly"));
    EXPECT_EQ(view->GetParentFrame()->windowTitle(), QStringLiteral("Configure: Weekly"));

    // The same report again activates its window.
    opener("Weekly");
    EXPECT_EQ(Template().GetDocumentCount(), 1u);

    // "Weekly" is still open here, so the new report's window must come as a second document, and
    // LastView then means the new one.
    CDlg_ReportSelect dialog(m_App->GetSystemDoc().GetReportList(), opener);
    Click(dialog, CDlg_ReportSelect::IDC_NEW);
    ASSERT_EQ(Template().GetDocumentCount(), 2u);
    EXPECT_EQ(ControlOf<QLineEdit>(*LastView(), ConfigReportView::IDC_NAME)->text(), QString());
    ASSERT_NE(LastView()->GetReport(), nullptr);
    EXPECT_TRUE(LastView()->GetReport()->IsNew());
}

TEST_F(ReportConfigTest, EditWithoutASelectedRowOpensNothingAndTheDialogStays)
{
    // Records the names passed on instead of opening windows, so a call with any name, even an
    // empty one, would show.
    std::vector<std::string> opened;
    CDlg_ReportSelect dialog(m_App->GetSystemDoc().GetReportList(),
                             [&opened](const std::string& name) { opened.push_back(name); });
    // Needed because the dialog starts on row 0. clearSelection leaves the current index where it
    // is, so this also covers a list that has a current row but no selected one.
    dialog.List()->selectionModel()->clearSelection();
    Click(dialog, CDlg_ReportSelect::IDC_EDIT);
    EXPECT_TRUE(opened.empty());
    EXPECT_NE(dialog.result(), QDialog::Accepted);
}

// ---- The report window ---------------------------------------------------------------------

TEST_F(ReportConfigTest, TheWindowShowsTheReportAndItsButtonsFollowTheirSwitches)
{
    ConfigReportView* view = Open("Weekly");
    ASSERT_NE(view, nullptr);
    // The expected values are those of the seeded "Weekly" row: day 2, 485 minutes after midnight,
    // every 2 hours.
    EXPECT_EQ(ControlOf<QComboBox>(*view, ConfigReportView::IDC_DAY)->currentText(), QStringLiteral("Tuesday"));
    auto* time = ControlOf<ScheduleTimeEdit>(*view, ConfigReportView::IDC_TIME);
    EXPECT_EQ(time->displayFormat(), QStringLiteral("HH:mm"));
    EXPECT_EQ(time->text(), QStringLiteral("08:05"));
    auto* frequency = ControlOf<QSpinBox>(*view, ConfigReportView::IDC_FREQUENCY);
    EXPECT_EQ(frequency->value(), 2);
    EXPECT_EQ(frequency->minimum(), 0);
    EXPECT_EQ(frequency->maximum(), 31);
    EXPECT_TRUE(ControlOf<QRadioButton>(*view, ConfigReportView::IDC_HOURS)->isChecked());
    EXPECT_TRUE(ControlOf<QCheckBox>(*view, ConfigReportView::IDC_PRINT_TO_FILE)->isChecked());
    EXPECT_FALSE(ControlOf<QCheckBox>(*view, ConfigReportView::IDC_SEND_EMAIL)->isChecked());
    // The address is shown even though "Send email" is off, so switching mail off doesn't lose it.
    EXPECT_EQ(ControlOf<QLineEdit>(*view, ConfigReportView::IDC_EMAIL_ADDRESS)->text(),
              QStringLiteral("ops@example.org"));
    EXPECT_TRUE(ControlOf<QRadioButton>(*view, ConfigReportView::IDC_ITEM)->isChecked());

    auto* printNow = ControlOf<QPushButton>(*view, ConfigReportView::IDC_PRINT_NOW);
    auto* select = ControlOf<QPushButton>(*view, ConfigReportView::IDC_SELECT);
    // "Weekly" is stored with printing on and Content 1, "Item", so both buttons start enabled.
    EXPECT_TRUE(printNow->isEnabled());
    EXPECT_TRUE(select->isEnabled());
    // The stored switch is on, so one click turns it off.
    Click(*view, ConfigReportView::IDC_PRINTER);
    EXPECT_FALSE(printNow->isEnabled()) << "\"Printer\" off";
    Click(*view, ConfigReportView::IDC_ALL_DATA);
    EXPECT_FALSE(select->isEnabled()) << "\"All data\"";
    Click(*view, ConfigReportView::IDC_ITEM);
    EXPECT_TRUE(select->isEnabled()) << "\"Item\"";
}

TEST_F(ReportConfigTest, OkStoresANewReportAndARenameUpdatesItsOneRow)
{
    // The empty name starts a new report, whose save has to insert a row.
    ConfigReportView* view = Open("");
    ASSERT_NE(view, nullptr);
    SetName(*view, QStringLiteral("Nightly"));
    // The row of the day list is the stored DayIndex, so 5 must come back as 5 from the file.
    ControlOf<QComboBox>(*view, ConfigReportView::IDC_DAY)->setCurrentIndex(5);
    ControlOf<QSpinBox>(*view, ConfigReportView::IDC_FREQUENCY)->setValue(3);
    Click(*view, ConfigReportView::IDC_DAYS);
    Click(*view, ConfigReportView::IDC_SEND_EMAIL);
    ControlOf<QLineEdit>(*view, ConfigReportView::IDC_EMAIL_ADDRESS)->setText(QStringLiteral("noc@example.org"));
    Click(*view, ConfigReportView::IDC_ALL_DATA);
    EXPECT_FALSE(ControlOf<QPushButton>(*view, ConfigReportView::IDC_SELECT)->isEnabled());
    // Called directly instead of through the button, because the return value tells whether the
    // report was stored.
    ASSERT_TRUE(view->OnOK());
    Settle();
    EXPECT_EQ(Template().GetDocumentCount(), 0u) << "OK closes the window";
    // Read as day 5, unit 1 for days, every 3, mail on, the address, and Content 0 for "All data".
    EXPECT_EQ(Sql("SELECT REPORTNAME || '|' || DayIndex || '|' || FrequencyUnit || '|' || Frequency || '|' || "
                  "SendEmail || '|' || EmailAddress || '|' || Content FROM CFGREPORT WHERE REPORTNAME = 'Nightly';"),
              "Nightly|5|1|3|1|noc@example.org|0\n");
    ASSERT_NE(Stored("Nightly"), nullptr);
    // After the first save the report must no longer count as new, or the rename below would
    // insert a second row.
    EXPECT_FALSE(Stored("Nightly")->IsNew());

    view = Open("Nightly");
    ASSERT_NE(view, nullptr);
    SetName(*view, QStringLiteral("Late"));
    ASSERT_TRUE(view->OnOK());
    Settle();
    // Counts both names together: a rename stored as an insert would leave 2 rows, a lost row
    // would leave 0.
    EXPECT_EQ(Sql("SELECT COUNT(*) FROM CFGREPORT WHERE REPORTNAME IN ('Nightly', 'Late');"), "1\n");
    // The 3 set before the rename shows that the other values travel with the new name.
    EXPECT_EQ(Sql("SELECT REPORTNAME || '|' || Frequency FROM CFGREPORT WHERE REPORTNAME = 'Late';"), "Late|3\n");
    EXPECT_EQ(Stored("Nightly"), nullptr);
    EXPECT_NE(Stored("Late"), nullptr);
}

// One name that OK must refuse. `name` becomes the test's suffix and so may hold only letters and
// digits, `typed` goes into the edit, and `message` is the exact text of the box.
struct RefusedNameCase {
    const char* name;
    const char* typed;
    const char* message;
};

// Adds the parameter to the fixture, so every case starts from a freshly seeded database.
class ReportNameTest : public ReportConfigTest, public ::testing::WithParamInterface<RefusedNameCase> {};

// Besides the name, a second control is changed, to show that a refusal holds back the whole edit
// and not just the name.
TEST_P(ReportNameTest, IsRefusedWithItsMessageAndTheWindowStaysWithNothingStored)
{
    const std::string before = Dump();
    ConfigReportView* view = Open("Weekly");
    ASSERT_NE(view, nullptr);
    SetName(*view, QString::fromUtf8(GetParam().typed));
    // "Weekly" is stored with this switch on. The click turns it off in the window only, and the
    // last check expects the stored report still to have it on.
    Click(*view, ConfigReportView::IDC_PRINT_TO_FILE);
    {
        // The script must exist before OnOK is called, because the message box is modal and
        // something has to press its button before the call can return.
        DialogScript script;
        script.ExpectBox(modal::PressOk);
        EXPECT_FALSE(view->OnOK());
        ASSERT_EQ(script.GetSeen().size(), 1u);
        EXPECT_EQ(script.GetSeen()[0].text, QString::fromUtf8(GetParam().message));
    }
    Settle();
    EXPECT_EQ(Template().GetDocumentCount(), 1u);
    EXPECT_EQ(Dump(), before);
    ASSERT_NE(Stored("Weekly"), nullptr);
    EXPECT_TRUE(Stored("Weekly")->IsPrintToFile()) << "the stored report is untouched";
}

// "alpha" belongs to another seeded report. The empty name fails before any question of a
// conflict.
INSTANTIATE_TEST_SUITE_P(
    Names, ReportNameTest,
    ::testing::Values(RefusedNameCase{"Empty", "", "Please enter or select a name"},
                      RefusedNameCase{"AnotherReports", "alpha", "Name alpha is already in use."}),
    [](const auto& info) { return std::string(info.param.name); });

// The name check has to leave out the report being edited. Otherwise "Weekly" would collide with
// its own stored entry and no report could be saved without a rename.
TEST_F(ReportConfigTest, KeepingItsOwnNameIsNoConflict)
{
    ConfigReportView* view = Open("Weekly");
    ASSERT_NE(view, nullptr);
    // Changing 2 to 0 gives the save something to write, so the row proves that OK went through.
    ControlOf<QSpinBox>(*view, ConfigReportView::IDC_FREQUENCY)->setValue(0);
    ASSERT_TRUE(view->OnOK());
    EXPECT_EQ(Sql("SELECT Frequency FROM CFGREPORT WHERE REPORTNAME = 'Weekly';"), "0\n");
}

TEST_F(ReportConfigTest, PrintNowHandsTheRunnerTheReportForAPrintedRun)
{
    // The runner is a report document of its own, so its templates and the document must exist
    // before "Print now" has anyone to hand the report to.
    InstallDisplayTemplates(*m_App, *m_App);
    m_App->CreateReportDocument();
    auto* runner = dynamic_cast<ReportDoc*>(m_App->GetReportRunner());
    ASSERT_NE(runner, nullptr);
    ConfigReportView* view = Open("Weekly");
    ASSERT_NE(view, nullptr);
    Click(*view, ConfigReportView::IDC_PRINT_NOW);
    // Events aren't processed between the click and this check, so the run is looked at while it
    // is still waiting.
    EXPECT_EQ(runner->GetPendingRuns(), 1u);
}

// ---- Print selection ------------------------------------------------------------------------

TEST_F(ReportConfigTest, MovingSrvToDisabledThenOkClearsItsMembershipBit)
{
    ConfigReportView* view = Open("Weekly");
    ASSERT_NE(view, nullptr);
    {
        // The dialog is modal: the click on "Select" returns only after it has closed. The steps
        // are therefore scripted beforehand and run while the dialog is up. An ASSERT in the
        // script leaves only the script function, not the test.
        DialogScript script;
        script.Expect(QStringLiteral("Print Selection"), [](QWidget* root) {
            auto* dialog = qobject_cast<CDlg_PrintSelection*>(root);
            ASSERT_NE(dialog, nullptr);
            // For report 1 the lists follow bit 1 of each word: srv and lan hold 1 and are
            // enabled, while box holds 4, report 3's bit, and is disabled. Both lists are sorted
            // by name, not by id.
            EXPECT_EQ(RowNames(*dialog->EnabledList()), (std::vector<std::string>{"lan", "srv"}));
            EXPECT_EQ(RowNames(*dialog->DisabledList()), (std::vector<std::string>{"box"}));
            SelectRows(*dialog->EnabledList(), {"srv"});
            Click(*dialog, CDlg_PrintSelection::IDC_DISABLE);
            EXPECT_EQ(RowNames(*dialog->EnabledList()), (std::vector<std::string>{"lan"}));
            EXPECT_EQ(RowNames(*dialog->DisabledList()), (std::vector<std::string>{"box", "srv"}));
            Click(*dialog, CDlg_PrintSelection::IDC_CLOSE);
        });
        Click(*view, ConfigReportView::IDC_SELECT);
    }
    // Closing the selection dialog keeps the moves in the report window. Neither the device in
    // memory nor the file sees them until OK.
    EXPECT_TRUE(IsMember("srv", 1)) << "nothing changes before OK";
    EXPECT_EQ(MemberWords(), "srv|1\nbox|4\nlan|1\n");
    ASSERT_TRUE(view->OnOK());
    // srv goes from 1 to 0. box and lan weren't moved and keep their words.
    EXPECT_EQ(MemberWords(), "srv|0\nbox|4\nlan|1\n");
    EXPECT_FALSE(IsMember("srv", 1));
}

TEST_F(ReportConfigTest, CancelAfterMovesLeavesTheListsAndTheBitsAsTheyWere)
{
    // Taken before the window opens, so that opening it, the moves and Cancel are all covered by
    // the comparison.
    const std::string before = Dump();
    ConfigReportView* view = Open("Weekly");
    ASSERT_NE(view, nullptr);
    {
        DialogScript script;
        script.Expect(QStringLiteral("Print Selection"), [](QWidget* root) {
            auto* dialog = qobject_cast<CDlg_PrintSelection*>(root);
            ASSERT_NE(dialog, nullptr);
            SelectRows(*dialog->EnabledList(), {"srv"});
            Click(*dialog, CDlg_PrintSelection::IDC_DISABLE);
            // Moves in both directions, so Cancel has a bit to leave set (srv) and a bit to leave
            // clear (box).
            SelectRows(*dialog->DisabledList(), {"box"});
            Click(*dialog, CDlg_PrintSelection::IDC_ENABLE);
            Click(*dialog, CDlg_PrintSelection::IDC_CLOSE);
        });
        Click(*view, ConfigReportView::IDC_SELECT);
    }
    SetName(*view, QStringLiteral("Renamed"));
    Click(*view, ConfigReportView::ID_CANCEL);
    Settle();
    EXPECT_EQ(Template().GetDocumentCount(), 0u);
    EXPECT_EQ(Dump(), before);
    EXPECT_TRUE(IsMember("srv", 1));
    EXPECT_FALSE(IsMember("box", 1));
    ASSERT_NE(Stored("Weekly"), nullptr);

    // Opened again, the window lists what the report had.
    view = Open("Weekly");
    ASSERT_NE(view, nullptr);
    DialogScript script;
    script.Expect(QStringLiteral("Print Selection"), [](QWidget* root) {
        auto* dialog = qobject_cast<CDlg_PrintSelection*>(root);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(RowNames(*dialog->EnabledList()), (std::vector<std::string>{"lan", "srv"}));
        EXPECT_EQ(RowNames(*dialog->DisabledList()), (std::vector<std::string>{"box"}));
        Click(*dialog, CDlg_PrintSelection::IDC_CLOSE);
    });
    Click(*view, ConfigReportView::IDC_SELECT);
}

TEST_F(ReportConfigTest, DisableAllThenEnableAllPutsEveryItemBackAndOkStoresEveryBit)
{
    ConfigReportView* view = Open("Weekly");
    ASSERT_NE(view, nullptr);
    {
        DialogScript script;
        script.Expect(QStringLiteral("Print Selection"), [](QWidget* root) {
            auto* dialog = qobject_cast<CDlg_PrintSelection*>(root);
            ASSERT_NE(dialog, nullptr);
            // Emptying one side first shows that "Enable all" also takes up items that this report
            // didn't list before, here box.
            Click(*dialog, CDlg_PrintSelection::IDC_DISABLE_ALL);
            EXPECT_TRUE(RowNames(*dialog->EnabledList()).empty());
            EXPECT_EQ(RowNames(*dialog->DisabledList()), (std::vector<std::string>{"box", "lan", "srv"}));
            Click(*dialog, CDlg_PrintSelection::IDC_ENABLE_ALL);
            EXPECT_EQ(RowNames(*dialog->EnabledList()), (std::vector<std::string>{"box", "lan", "srv"}));
            EXPECT_TRUE(RowNames(*dialog->DisabledList()).empty());
            Click(*dialog, CDlg_PrintSelection::IDC_CLOSE);
        });
        Click(*view, ConfigReportView::IDC_SELECT);
    }
    ASSERT_TRUE(view->OnOK());
    // box had 4 and gains report 1's bit: 4 | 1 = 5. A save that wrote the word anew instead of
    // setting one bit would give 1 and drop box from "Zoo".
    EXPECT_EQ(MemberWords(), "srv|1\nbox|5\nlan|1\n") << "box keeps report 3's bit";
}

// ---- Refused save, Delete -------------------------------------------------------------------

TEST_F(ReportConfigTest, ASaveTheStoreRefusesShowsItsTextAndChangesNeitherFileNorMemory)
{
    // The refusal is set up before the dump is taken, so it is part of both texts and the
    // comparison shows only what the save did.
    ASSERT_EQ(Sql(RefusingEveryChange("CFGREPORT", "reports are frozen")), "");
    const std::string before = Dump();
    ConfigReportView* view = Open("Weekly");
    ASSERT_NE(view, nullptr);
    SetName(*view, QStringLiteral("Monthly"));
    // Name, frequency and membership are all changed, so that a save carried out in part would
    // show in at least one of the checks.
    ControlOf<QSpinBox>(*view, ConfigReportView::IDC_FREQUENCY)->setValue(9);
    {
        DialogScript script;
        script.Expect(QStringLiteral("Print Selection"), [](QWidget* root) {
            auto* dialog = qobject_cast<CDlg_PrintSelection*>(root);
            ASSERT_NE(dialog, nullptr);
            // If stored, this would clear the bits of srv and lan. The trigger sits on CFGREPORT
            // alone, so the unchanged dump shows that no membership change stays behind when the
            // report row is refused.
            Click(*dialog, CDlg_PrintSelection::IDC_DISABLE_ALL);
            Click(*dialog, CDlg_PrintSelection::IDC_CLOSE);
        });
        Click(*view, ConfigReportView::IDC_SELECT);
    }
    {
        DialogScript script;
        script.ExpectBox(modal::PressOk);
        EXPECT_FALSE(view->OnOK());
        ASSERT_EQ(script.GetSeen().size(), 1u);
        // The trigger's text has to reach the user, but the box may put other words around it.
        EXPECT_TRUE(script.GetSeen()[0].text.contains(QStringLiteral("reports are frozen")))
            << script.GetSeen()[0].text.toStdString();
    }
    Settle();
    EXPECT_EQ(Dump(), before);
    EXPECT_EQ(Template().GetDocumentCount(), 1u) << "the window stays for another try or Cancel";
    CCfgReport* stored = Stored("Weekly");
    ASSERT_NE(stored, nullptr);
    // The object in memory keeps the 2 it was loaded with, not the 9 still standing in the window.
    EXPECT_EQ(stored->GetFrequency(), 2);
    EXPECT_EQ(Stored("Monthly"), nullptr);
    EXPECT_TRUE(IsMember("srv", 1));
    EXPECT_EQ(m_App->GetSystemDoc().GetReportList().size(), 3u);
}

TEST_F(ReportConfigTest, ANewReportTheStoreRefusesJoinsNeitherTheListNorTheFile)
{
    // Refuses inserts only, which is enough because a new report has no row to update.
    ASSERT_EQ(Sql(RefusingTrigger("INSERT", "CFGREPORT", "no new reports")), "");
    const std::string before = Dump();
    ConfigReportView* view = Open("");
    ASSERT_NE(view, nullptr);
    SetName(*view, QStringLiteral("Fresh"));
    DialogScript script;
    script.ExpectBox(modal::PressOk);
    EXPECT_FALSE(view->OnOK());
    EXPECT_EQ(Dump(), before);
    EXPECT_EQ(Stored("Fresh"), nullptr);
    // The three seeded reports remain. An entry added before the insert and left there would make
    // this 4.
    EXPECT_EQ(m_App->GetSystemDoc().GetReportList().size(), 3u);
}

TEST_F(ReportConfigTest, DeleteRemovesTheRowAndItsBitsAndANewReportLeavesNothing)
{
    ConfigReportView* view = Open("Weekly");
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->OnDelete());
    Settle();
    EXPECT_EQ(Template().GetDocumentCount(), 0u);
    // The query sorts by bytes, where capitals come before small letters, so "Zoo" precedes
    // "alpha", unlike in the dialog.
    EXPECT_EQ(Sql("SELECT REPORTNAME FROM CFGREPORT ORDER BY REPORTNAME;"), "Zoo\nalpha\n");
    // Report 1's bit is gone from srv and lan, which drop from 1 to 0, while box keeps the 4 of
    // report 3. A bit left set would still mark the item for a report that no longer exists.
    EXPECT_EQ(MemberWords(), "srv|0\nbox|4\nlan|0\n");
    EXPECT_EQ(Stored("Weekly"), nullptr);

    const std::string before = Dump();
    // A new report has no row yet, so Delete only closes its window and must still return true.
    view = Open("");
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->OnDelete());
    Settle();
    EXPECT_EQ(Dump(), before);
}

// ---- The main window's command ------------------------------------------------------------

class ReportCommandTest : public shelltest::MonitorControlTest {};

TEST_F(ReportCommandTest, LaunchReportConfigurationRunsConfigureReportWhoseEditOpensTheReportsWindow)
{
    // The database is made without further entries and then seeded with the same rows as above,
    // before the application starts and loads them.
    const std::string file = MakeConfiguredDatabase({}, {}, {});
    ASSERT_EQ(config_test::Sqlite(file, kReportConfigSql).output, "");
    // The templates are installed through the callback StartApp takes.
    StartApp(file, [](shelltest::TestApp& app) { InstallReportConfigTemplates(app, app); });
    // An ASSERT that fails inside StartApp ends only that function, so the test has to stop
    // itself.
    ASSERT_FALSE(HasFatalFailure());
    constexpr unsigned kLaunchReportConfiguration = 33051;
    // The command's state is asked for first, as a menu would do before offering it. Enabled() is
    // optional, so the comparison with true also fails when no handler has set a state.
    ui::CmdUI state(kLaunchReportConfiguration);
    ASSERT_TRUE(ui::RouteUpdate(state));
    EXPECT_EQ(state.Enabled(), std::optional<bool>(true));

    DialogScript script;
    // Scripted before the command is routed, because the modal dialog runs inside RouteCommand.
    script.Expect(QStringLiteral("Configure Report"), [](QWidget* root) {
        auto* dialog = qobject_cast<CDlg_ReportSelect*>(root);
        ASSERT_NE(dialog, nullptr);
        // Row 2 is "Zoo", the last by name, so neither the preset row nor a default could lead to
        // the window expected below.
        dialog->List()->setCurrentIndex(dialog->List()->model()->index(2, 0));
        if (auto* edit = root->findChild<QAbstractButton*>(QString::number(CDlg_ReportSelect::IDC_EDIT)))
            edit->click();
    });
    ASSERT_TRUE(ui::RouteCommand(kLaunchReportConfiguration));
    ui::DocTemplate* reportTemplate = m_App->GetTemplate(CWardlineApp::TEMPLATE_REPORT_CONFIG);
    ASSERT_EQ(reportTemplate->GetDocumentCount(), 1u);
    auto* view = dynamic_cast<ConfigReportView*>(reportTemplate->GetDocuments().front()->GetFirstView());
    ASSERT_NE(view, nullptr);
    ASSERT_NE(view->GetReport(), nullptr);
    EXPECT_EQ(view->GetReport()->GetName(), "Zoo");
}

} // namespace
} // namespace report_config_test
