// The "Active Test Monitor" window: its count and rows as tests are added,
// tested, removed and dropped, a device's last result read from the host,
// sorting by a header click, the printed list, and every way of closing it
// telling the host once.
#include "events/CDlg_ActiveTestMonitor.h"

#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "events/ActiveTestMonitorHost.h"
#include "events/CTextPrint.h"
#include "platform/ui/PrintPage.h"
#include "tests/support/CupsServer.h"
#include "tests/support/DialogScript.h"
#include "tests/support/TempHome.h"
#include "tests/support/TextFiles.h"

namespace monitor_dialog_test {

using platform::OleDateTime;
using RowTexts = CDlg_ActiveTestMonitor::RowTexts;

// The application as the window sees it: last results by device name, a
// fixed time, and a record of what the window told it.
class FakeMonitorHost : public ActiveTestMonitorHost {
public:
    // The default status 0 is also what GetLastResult returns for a device it does not know, so an
    // untouched entry reads like a missing one except that the three outputs are overwritten.
    struct Stored {
        int status = 0;
        int roundTrip = -1;
        OleDateTime time;
        std::string text;
    };

    // The name is recorded before the lookup, so a question about an unknown device shows up in
    // m_Asked too. On a miss the three output arguments are left as the caller set them, and the
    // returned 0 is the sole sign that there was nothing to read.
    int GetLastResult(const std::string& device, int& roundTrip, OleDateTime& time, std::string& text) override
    {
        m_Asked.push_back(device);
        const auto found = m_Results.find(device);
        if (found == m_Results.end())
            return 0;
        roundTrip = found->second.roundTrip;
        time = found->second.time;
        text = found->second.text;
        return found->second.status;
    }
    OleDateTime Now() override { return m_Now; }
    // Detach and Closed write to the same list, so one comparison checks how often each was called
    // and also which came first.
    void Detach() override { m_Calls.push_back("Detach"); }
    void Closed() override { m_Calls.push_back("Closed"); }

    std::map<std::string, Stored> m_Results;
    // Expected "Next Test" cells are worked out from this time: a test with 5 minutes remaining is
    // due at 14:05, one with 30 at 14:30.
    OleDateTime m_Now{2024, 12, 16, 14, 0, 0};
    std::vector<std::string> m_Asked;
    std::vector<std::string> m_Calls;
};

// "Print" on a text-only output whose text is kept when the window closes
// it; or on none at all (a cancelled chooser).
class PrintingMonitor : public CDlg_ActiveTestMonitor {
public:
    using CDlg_ActiveTestMonitor::CDlg_ActiveTestMonitor;

    bool m_Cancel = false;
    int m_Closes = 0;
    std::string m_Printed;

protected:
    // With m_Cancel set the output is never opened and the window is told that there is none.
    bool OpenPrinter(CTextPrint& print) override { return !m_Cancel && print.OpenOutput(true); }
    void ClosePrinter(CTextPrint& print) override
    {
        ++m_Closes;
        // The text is copied before the base class closes the output. The print object belongs to
        // the caller, so this is the test's chance to keep what was written.
        m_Printed = print.GetText();
        CDlg_ActiveTestMonitor::ClosePrinter(print);
    }
};

// Interval and remaining time are given separately because they feed different columns: 90 and 30
// give " 01:30" under "Freq." and 14:30 under "Next Test". The address is the same for each test,
// so rows can be told apart by name alone.
ActiveTestManager::ActiveTestInfo Scheduled(const std::string& name, int intervalMinutes, int remainingMinutes)
{
    ActiveTestManager::ActiveTestInfo test;
    test.name = name;
    test.address = "10.77.0.9";
    test.intervalMinutes = intervalMinutes;
    test.remainingMinutes = remainingMinutes;
    return test;
}

class ActiveTestMonitorDialogTest : public testing::Test {
protected:
    // The window calls the host while it is being destroyed, so it has to go in this body, before
    // m_Host is destroyed as a member. If the window has already deleted itself, m_Dialog is null
    // and the delete does nothing.
    ~ActiveTestMonitorDialogTest() override
    {
        delete m_Dialog.data();
        // Windows closed by a test go with the events they left queued.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The fixture owns the window through m_Dialog, so call this once per test: a second call
    // would lose the first window. The returned reference dangles once the window has been closed
    // and its deferred deletion carried out.
    PrintingMonitor& Open()
    {
        m_Dialog = new PrintingMonitor(m_Host);
        return *m_Dialog;
    }

    // The texts the list's view shows, top to bottom.
    std::vector<RowTexts> Shown() const
    {
        // The cells are read through the view's own model, so the row order is the one on screen
        // after a sort, independent of what GetRows reports.
        const QAbstractItemModel* model = m_Dialog->GetList()->model();
        std::vector<RowTexts> rows;
        for (int row = 0; row < model->rowCount(); ++row) {
            RowTexts texts;
            for (int column = 0; column < CDlg_ActiveTestMonitor::COLUMN_COUNT; ++column)
                texts[static_cast<std::size_t>(column)] =
                    model->data(model->index(row, column)).toString().toStdString();
            rows.push_back(texts);
        }
        return rows;
    }
    std::vector<std::string> ShownNames() const
    {
        std::vector<std::string> names;
        for (const RowTexts& row : Shown())
            names.push_back(row[0]);
        return names;
    }
    QString Count() const { return m_Dialog->GetControlText(CDlg_ActiveTestMonitor::IDC_NUMBER_OF_TESTS); }

    void ClickHeader(int column)
    {
        QHeaderView* header = m_Dialog->GetList()->header();
        // The middle of the section keeps the press away from the section edges, where a header
        // view may start a resize instead of a sort. The viewport position already allows for
        // horizontal scrolling, matching the widget that receives the click.
        const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                        header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    }

    FakeMonitorHost m_Host;
    // A guarded pointer, not an owner: it becomes null when the window is destroyed by whatever
    // route, which is how the closing tests see that it has gone.
    QPointer<PrintingMonitor> m_Dialog;
};

// ---- The window and its rows -------------------------------------------------------

TEST_F(ActiveTestMonitorDialogTest, OpensEmptyWithItsTitleColumnsAndNoSortedColumn)
{
    PrintingMonitor& dialog = Open();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Active Test Monitor"));
    EXPECT_EQ(Count(), QStringLiteral("0"));
    EXPECT_EQ(dialog.GetSortColumn(), -1);
    QStringList titles;
    const QAbstractItemModel* model = dialog.GetList()->model();
    // The loop runs over the model's own column count, so an extra column would fail the
    // comparison as surely as a missing one.
    for (int column = 0; column < model->columnCount(); ++column)
        titles << model->headerData(column, Qt::Horizontal).toString();
    EXPECT_EQ(titles, (QStringList{"Device", " Freq.", "Next Test", "Last Test", "Last Result"}));
    bool labelled = false;
    for (const QLabel* label : dialog.findChildren<QLabel*>())
        labelled = labelled || label->text() == QStringLiteral("Number of scheduled tests:");
    EXPECT_TRUE(labelled);
}

TEST_F(ActiveTestMonitorDialogTest, TheCountFollowsTestsAddedRemovedAndCleared)
{
    PrintingMonitor& dialog = Open();
    dialog.OnTestAdded(Scheduled("srv", 5, 5));
    dialog.OnTestAdded(Scheduled("pc", 10, 10));
    dialog.OnTestAdded(Scheduled("nas", 15, 15));
    EXPECT_EQ(Count(), QStringLiteral("3"));
    dialog.OnTestRemoved("pc");
    EXPECT_EQ(Count(), QStringLiteral("2"));
    EXPECT_EQ(ShownNames(), (std::vector<std::string>{"srv", "nas"}));
    // Removing a name that has no row must change nothing; the count stays at 2 and does not drop
    // to 1.
    dialog.OnTestRemoved("nobody");
    EXPECT_EQ(Count(), QStringLiteral("2"));
    dialog.OnTestsCleared();
    EXPECT_EQ(Count(), QStringLiteral("0"));
    EXPECT_TRUE(Shown().empty());
}

TEST_F(ActiveTestMonitorDialogTest, ARowAddedShowsTheDevicesLastResultAsTheHostHasIt)
{
    // Status 2 with a round trip of 12 is shown as " 12 msec ", and status 3 with -1 as "No
    // Response". "new" has no entry, so the host answers 0 and both of its last cells stay empty.
    m_Host.m_Results["srv"] = {2, 12, OleDateTime(2024, 12, 16, 13, 55, 0), "reply"};
    m_Host.m_Results["pc"] = {3, -1, OleDateTime(2024, 12, 16, 13, 50, 0), ""};
    PrintingMonitor& dialog = Open();
    dialog.OnTestAdded(Scheduled("srv", 5, 5));
    dialog.OnTestAdded(Scheduled("pc", 10, 10));
    dialog.OnTestAdded(Scheduled("new", 90, 30));
    // Each added test asks the host once, by device name and in the order of adding.
    EXPECT_EQ(m_Host.m_Asked, (std::vector<std::string>{"srv", "pc", "new"}));
    EXPECT_EQ(Shown(), (std::vector<RowTexts>{
                           {"srv", " 00:05", "16-Dec - 14:05", "16-Dec - 13:55", " 12 msec "},
                           {"pc", " 00:10", "16-Dec - 14:10", "16-Dec - 13:50", "No Response"},
                           {"new", " 01:30", "16-Dec - 14:30", "", ""},
                       }));
    EXPECT_EQ(dialog.GetRows(), Shown());
}

TEST_F(ActiveTestMonitorDialogTest, AResultUpdatesItsDevicesRowInTheListAndOthersAreIgnored)
{
    PrintingMonitor& dialog = Open();
    dialog.OnTestAdded(Scheduled("srv", 5, 5));
    dialog.OnTestAdded(Scheduled("pc", 5, 5));
    ActiveTestResult result;
    result.deviceName = "pc";
    result.status = ActiveTestResult::kStatusAnswered;
    result.roundTrip = 42;
    result.testTime = OleDateTime(2024, 12, 16, 14, 5, 0);
    // This differs from the 14:05 worked out when the row was added, so the expected 14:10 proves
    // that the next time is taken from the result. The round trip appears as a bare "42", unlike
    // the " 12 msec " form of a result read from the host on adding.
    result.nextTime = OleDateTime(2024, 12, 16, 14, 10, 0);
    dialog.OnTestTested(result);
    // The same result is sent again under a name without a row. It must neither create a row nor
    // touch the two that exist.
    result.deviceName = "gone";
    dialog.OnTestTested(result);
    EXPECT_EQ(Shown(), (std::vector<RowTexts>{
                           {"srv", " 00:05", "16-Dec - 14:05", "", ""},
                           {"pc", " 00:05", "16-Dec - 14:10", "16-Dec - 14:05", "42"},
                       }));
    EXPECT_EQ(Count(), QStringLiteral("2"));
}

// ---- Sorting -------------------------------------------------------------------------

TEST_F(ActiveTestMonitorDialogTest, AHeaderClickSortsByItsColumnAndASecondClickTheOtherWayRound)
{
    // The rows are added in an order that matches neither sort, so a click that did nothing would
    // be noticed. By frequency they run 5, 30, 120 minutes, which is the reverse of their order by
    // name.
    PrintingMonitor& dialog = Open();
    dialog.OnTestAdded(Scheduled("beta", 30, 30));
    dialog.OnTestAdded(Scheduled("Alpha", 120, 120));
    dialog.OnTestAdded(Scheduled("gamma", 5, 5));
    // The window is shown before the clicks so that the header is laid out and the computed
    // positions fall on real sections.
    dialog.show();

    ClickHeader(ActiveTestMonitorModel::COLUMN_FREQUENCY);
    EXPECT_EQ(ShownNames(), (std::vector<std::string>{"gamma", "beta", "Alpha"}));
    // Moving to another column starts ascending again; a repeated click on the same column is what
    // reverses the order.
    ClickHeader(ActiveTestMonitorModel::COLUMN_DEVICE);
    EXPECT_EQ(ShownNames(), (std::vector<std::string>{"Alpha", "beta", "gamma"}));
    EXPECT_TRUE(dialog.IsSortAscending());
    ClickHeader(ActiveTestMonitorModel::COLUMN_DEVICE);
    EXPECT_EQ(ShownNames(), (std::vector<std::string>{"gamma", "beta", "Alpha"}));
    EXPECT_FALSE(dialog.IsSortAscending());
    EXPECT_EQ(dialog.GetSortColumn(), ActiveTestMonitorModel::COLUMN_DEVICE);
    // The arrow in the header is state of its own in Qt, so it is checked against the direction
    // the window reports.
    EXPECT_EQ(dialog.GetList()->header()->sortIndicatorOrder(), Qt::DescendingOrder);
}

TEST_F(ActiveTestMonitorDialogTest, TheSelectedRowStaysSelectedWhenTheListIsSorted)
{
    PrintingMonitor& dialog = Open();
    for (const char* name : {"c", "a", "b"})
        dialog.OnTestAdded(Scheduled(name, 5, 5));
    QTreeView* list = dialog.GetList();
    list->setCurrentIndex(list->model()->index(0, 0)); // "c"
    dialog.SortByColumn(ActiveTestMonitorModel::COLUMN_DEVICE);
    // The row numbers below mean something only if the sort took place, hence an assertion that
    // stops the test: "c" has to move from row 0 to row 2.
    ASSERT_EQ(ShownNames(), (std::vector<std::string>{"a", "b", "c"}));
    // The current index and the selection are separate in Qt and could drift apart when rows move,
    // so both are checked.
    EXPECT_EQ(list->currentIndex().row(), 2);
    EXPECT_TRUE(list->selectionModel()->isRowSelected(2, QModelIndex()));
}

TEST_F(ActiveTestMonitorDialogTest, ARowAddedAfterASortGoesToTheBottom)
{
    PrintingMonitor& dialog = Open();
    for (const char* name : {"c", "b"})
        dialog.OnTestAdded(Scheduled(name, 5, 5));
    dialog.SortByColumn(ActiveTestMonitorModel::COLUMN_DEVICE);
    dialog.OnTestAdded(Scheduled("a", 5, 5));
    // Adding does not sort again: "b" and "c" keep their sorted places and "a" follows them,
    // although by name it belongs first.
    EXPECT_EQ(ShownNames(), (std::vector<std::string>{"b", "c", "a"}));
}

// ---- Printing ------------------------------------------------------------------------

// A printed line of five columns of `width` characters each.
std::string PrintedLine(const RowTexts& texts, std::size_t width)
{
    std::string line;
    for (const std::string& column : texts)
        line += column.substr(0, width) + std::string(width - std::min(column.size(), width), ' ');
    return line + "\r\n";
}

TEST_F(ActiveTestMonitorDialogTest, PrintWritesTheTitlesABlankLineAndEveryRowAsShownThenClosesTheOutput)
{
    m_Host.m_Results["srv"] = {2, 12, OleDateTime(2024, 12, 16, 13, 55, 0), "reply"};
    PrintingMonitor& dialog = Open();
    dialog.OnTestAdded(Scheduled("srv", 5, 5));
    dialog.OnTestAdded(Scheduled("pc", 10, 10));
    // Sorting puts "pc" above "srv", the opposite of the order of adding, so the printout shows
    // whether it follows the list as displayed.
    dialog.SortByColumn(ActiveTestMonitorModel::COLUMN_DEVICE);
    // Buttons carry their control number, written in decimal, as object name, which is how the
    // tests here find them.
    auto* print = dialog.findChild<QPushButton*>(QString::number(CDlg_ActiveTestMonitor::ID_PRINT));
    ASSERT_NE(print, nullptr);
    EXPECT_EQ(print->text(), QStringLiteral("Print"));
    print->click();

    EXPECT_EQ(dialog.m_Closes, 1);
    // Text only: 120 characters a line, so five columns of 24.
    EXPECT_EQ(dialog.m_Printed,
              PrintedLine({"Device", " Freq.", "Next Test", "Last Test", "Last Result"}, 24) + "\r\n" +
                  PrintedLine({"pc", " 00:10", "16-Dec - 14:10", "", ""}, 24) +
                  PrintedLine({"srv", " 00:05", "16-Dec - 14:05", "16-Dec - 13:55", " 12 msec "}, 24));
}

TEST_F(ActiveTestMonitorDialogTest, NoDestinationChosenPrintsNothing)
{
    PrintingMonitor& dialog = Open();
    dialog.OnTestAdded(Scheduled("srv", 5, 5));
    dialog.m_Cancel = true;
    dialog.OnPrint();
    // An output that was never opened must not be closed either.
    EXPECT_EQ(dialog.m_Closes, 0);
    EXPECT_TRUE(dialog.m_Printed.empty());
}

// "Print" through the destination chooser, on a CUPS scheduler of the
// test's own that has no queue: the chooser offers a text file beside the
// database.
class ActiveTestMonitorPrintTest : public ActiveTestMonitorDialogTest {
protected:
    // A skip or a failed assertion here keeps the test body from running, but TearDown is still
    // called. The output folder is set last, once the scheduler is known to be ready.
    void SetUp() override
    {
        const std::string why = CupsServer::Unavailable();
        if (!why.empty())
            GTEST_SKIP() << why;
        m_Server = std::make_unique<CupsServer>();
        ASSERT_TRUE(m_Server->Ready()) << m_Server->Log();
        print_page::SetOutputFolder(QString::fromStdString(m_Database.Path().string()));
    }
    // The output folder is a setting outside the fixture and would outlast it, sending a later
    // test's text file to this test's folder.
    void TearDown() override { print_page::SetOutputFolder(QString()); }

    std::unique_ptr<CupsServer> m_Server;
    TempFolder m_Database{"korvane-database"};
};

TEST_F(ActiveTestMonitorPrintTest, PrintAsksForTheDestinationOverTheWindowAndWritesTheListThere)
{
    // The plain window is used instead of PrintingMonitor, whose OpenPrinter would bypass the
    // chooser. It is not stored in m_Dialog, so this test has to delete it itself.
    auto* dialog = new CDlg_ActiveTestMonitor(m_Host);
    QPointer<CDlg_ActiveTestMonitor> guard(dialog);
    dialog->OnTestAdded(Scheduled("srv", 5, 5));
    QWidget* chooserParent = nullptr;
    {
        DialogScript script;
        // The answer is prepared before the click because the chooser is run from inside click().
        // Assertions in this function leave the function alone, not the test, so the checks after
        // the block run regardless.
        script.Expect(QStringLiteral("Print"), [&chooserParent](QWidget* chooser) {
            chooserParent = chooser->parentWidget();
            auto* list = chooser->findChild<QListWidget*>(QStringLiteral("printers"));
            ASSERT_NE(list, nullptr);
            const QList<QListWidgetItem*> items = list->findItems(QStringLiteral("Text file"), Qt::MatchExactly);
            ASSERT_EQ(items.size(), 1);
            list->setCurrentItem(items.first());
            modal::PressStandardButton(chooser, QMessageBox::Ok);
        });
        dialog->findChild<QPushButton*>(QString::number(CDlg_ActiveTestMonitor::ID_PRINT))->click();
    }
    EXPECT_EQ(chooserParent, dialog);
    EXPECT_EQ(ReadFile(m_Database.Path() / "Korvane.txt"),
              PrintedLine({"Device", " Freq.", "Next Test", "Last Test", "Last Result"}, 24) + "\r\n" +
                  PrintedLine({"srv", " 00:05", "16-Dec - 14:05", "", ""}, 24));
    delete guard.data();
}

// ---- Closing -------------------------------------------------------------------------

struct CloseCase {
    // Serves as the suffix of the generated test name, so it must be unique and made of characters
    // that are valid in an identifier.
    const char* name;
    // A plain function pointer, so the lambdas given for it cannot capture anything; all they work
    // on is the window passed in.
    void (*close)(CDlg_ActiveTestMonitor&);
};

// GoogleTest finds this through the namespace of CloseCase and uses it to describe the parameter;
// without it, the raw bytes of the struct would be printed.
void PrintTo(const CloseCase& closing, std::ostream* out)
{
    *out << closing.name;
}

class ActiveTestMonitorClosing : public ActiveTestMonitorDialogTest, public testing::WithParamInterface<CloseCase> {};

TEST_P(ActiveTestMonitorClosing, DetachesFromTheSchedulerOnceThenTellsViewAdministrationAndDeletesItself)
{
    PrintingMonitor& dialog = Open();
    dialog.OnTestAdded(Scheduled("srv", 5, 5));
    dialog.show();
    GetParam().close(dialog);
    // No event loop runs in the test, so a window that asked for deferred deletion would otherwise
    // still exist at the next check. From here on only m_Dialog may be used, as `dialog` may refer
    // to a destroyed window.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(m_Dialog.isNull());
    // Closing and then destroying the window are two occasions to tell the host, yet each call
    // must appear once, with Detach first.
    EXPECT_EQ(m_Host.m_Calls, (std::vector<std::string>{"Detach", "Closed"}));
}

INSTANTIATE_TEST_SUITE_P(
    EachWay, ActiveTestMonitorClosing,
    testing::Values(CloseCase{"ByOk",
                              [](CDlg_ActiveTestMonitor& dialog) {
                                  auto* ok = dialog.findChild<QPushButton*>(
                                      QString::number(CDlg_ActiveTestMonitor::ID_OK));
                                  // A failed assertion returns from the lambda without a click;
                                  // the window then stays open and the caller's checks fail as
                                  // well.
                                  ASSERT_NE(ok, nullptr);
                                  ASSERT_EQ(ok->text(), QStringLiteral("OK"));
                                  ok->click();
                              }},
                    CloseCase{"ByEscape",
                              [](CDlg_ActiveTestMonitor& dialog) { QTest::keyClick(&dialog, Qt::Key_Escape); }},
                    CloseCase{"ByTheWindowsCloseButton", [](CDlg_ActiveTestMonitor& dialog) { dialog.close(); }},
                    CloseCase{"ByBeingDeleted", [](CDlg_ActiveTestMonitor& dialog) { delete &dialog; }}),
    [](const testing::TestParamInfo<CloseCase>& info) { return std::string(info.param.name); });

TEST_F(ActiveTestMonitorDialogTest, AReportArrivingAfterTheCloseDoesNotReachTheHost)
{
    PrintingMonitor& dialog = Open();
    dialog.show();
    // Deferred deletions are deliberately not handled after this, so `dialog` is still a valid
    // object for the late report; the fixture's destructor removes it.
    dialog.close();
    // Until the deferred deletion the window may still be fed.
    dialog.OnTestAdded(Scheduled("late", 5, 5));
    // A row added to an open window would have asked the host for its last result.
    EXPECT_TRUE(m_Host.m_Asked.empty());
    EXPECT_EQ(m_Host.m_Calls, (std::vector<std::string>{"Detach", "Closed"}));
}

} // namespace monitor_dialog_test
