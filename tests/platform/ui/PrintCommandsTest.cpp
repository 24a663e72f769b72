// The print commands of the view base: print with the printer dialog, print
// directly to the default printer, print preview. A view gives only its
// pages; the base offers the commands, the preview, the dialog with a PDF
// file beside the database, and the default printer.
#include "platform/ui/PrintPage.h"
#include "platform/ui/View.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/CommandRunner.h"
#include "tests/support/CupsServer.h"
#include "tests/support/DialogScript.h"
#include "tests/support/PrintPreview.h"
#include "tests/support/TempHome.h"

namespace {

// A view that prints `m_Pages` pages, each holding one line "Row <page>".
class PagesView : public ui::View {
public:
    bool IsPrintable() const override { return m_Printable; }
    // Needs both flags, so a view that does not print cannot print even with m_Ready set, which is
    // the third command case below.
    bool CanPrint() const override { return m_Printable && m_Ready; }
    bool PrintTo(QPrinter& printer) override
    {
        // Counted before the painter starts, so even an attempt that fails at begin() shows up. A
        // count of 0 therefore means the base never asked for pages.
        ++m_PrintCount;
        QPainter painter;
        if (!painter.begin(&printer))
            return false;
        for (int page = 1; page <= m_Pages; ++page) {
            // begin() has already opened the first page, so newPage() runs only between pages:
            // three pages need two calls. A call for page 1 as well would put a blank sheet in
            // front.
            if (page > 1)
                printer.newPage();
            painter.drawText(QRect(0, 0, 2000, 200), Qt::AlignLeft, QStringLiteral("Row %1").arg(page));
        }
        return painter.end();
    }

    bool m_Printable = true;
    bool m_Ready = true;
    int m_Pages = 1;
    int m_PrintCount = 0;
};

// The output folder of printed files, set for one test.
class OutputFolderTest : public testing::Test {
protected:
    void SetUp() override { print_page::SetOutputFolder(QString::fromStdString(m_Folder.Path().string())); }
    // The folder is set through a free function and outlives the fixture, so it is cleared here to
    // keep a later test from inheriting this test's path.
    void TearDown() override { print_page::SetOutputFolder(QString()); }

    std::string InFolder(const std::string& name) const { return (m_Folder.Path() / name).string(); }

    TempFolder m_Folder{"korvane-print"};
};

// ---- Commands ------------------------------------------------------------------------------

struct CommandCase {
    const char* name;
    bool printable;
    bool ready;
    // Whether OnUpdateCommand takes the command at all; `enabled` is compared only when this is
    // true.
    bool answered;
    bool enabled;
};

// GoogleTest finds this overload through the argument's namespace and shows the case name in
// failure messages instead of the struct's raw bytes.
void PrintTo(const CommandCase& c, std::ostream* out)
{
    *out << c.name;
}

class PrintCommandStateTest : public testing::TestWithParam<CommandCase> {};

TEST_P(PrintCommandStateTest, ThePrintCommandsAreAnsweredByAPrintingViewAndEnabledWhenItCanPrint)
{
    const CommandCase& c = GetParam();
    PagesView view;
    view.m_Printable = c.printable;
    view.m_Ready = c.ready;
    for (const unsigned id : {ui::View::ID_FILE_PRINT, ui::View::ID_FILE_PRINT_DIRECT, ui::View::ID_FILE_PRINT_PREVIEW}) {
        // A fresh state for each command, so an enabled flag set for one id cannot pass for the
        // answer to the next.
        ui::CmdUI state(id);
        EXPECT_EQ(view.OnUpdateCommand(state), c.answered) << id;
        if (c.answered) {
            // Stops the test before the next line dereferences an empty optional.
            ASSERT_TRUE(state.Enabled().has_value()) << id;
            EXPECT_EQ(*state.Enabled(), c.enabled) << id;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Views, PrintCommandStateTest,
                         testing::Values(CommandCase{"APrintingViewWithPages", true, true, true, true},
                                         CommandCase{"APrintingViewNotReadyYet", true, false, true, false},
                                         CommandCase{"AViewThatDoesNotPrint", false, true, false, false}),
                         [](const testing::TestParamInfo<CommandCase>& info) { return std::string(info.param.name); });

TEST(PrintCommandTest, AViewThatCannotPrintYetTakesTheCommandsAndPrintsNothing)
{
    PagesView view;
    view.m_Ready = false;
    DialogScript script; // no dialog may open
    for (const unsigned id : {ui::View::ID_FILE_PRINT, ui::View::ID_FILE_PRINT_DIRECT, ui::View::ID_FILE_PRINT_PREVIEW})
        EXPECT_TRUE(view.OnCommand(id)) << id;
    // The commands were answered with true above, so only this count shows that none of the three
    // went on to ask the view for pages.
    EXPECT_EQ(view.m_PrintCount, 0);
}

// ---- Preview -------------------------------------------------------------------------------

TEST_F(OutputFolderTest, ThePreviewShowsEveryPageTheViewPaints)
{
    // A missing tool fails the test here rather than leaving an empty text to puzzle over below.
    ASSERT_TRUE(HaveProgram("pdfinfo") && HaveProgram("pdftotext"));
    PagesView view;
    view.m_Pages = 3;
    const PreviewPages pages = PreviewOf(view, InFolder("preview.pdf"));
    EXPECT_EQ(pages.shown, 3);
    EXPECT_EQ(pages.printed, 3);
    for (const char* row : {"Row 1", "Row 2", "Row 3"})
        EXPECT_NE(pages.text.find(row), std::string::npos) << row << "\n" << pages.text;
}

TEST_F(OutputFolderTest, ThePreviewCommandOpensThePreviewWithTheViewsPages)
{
    PagesView view;
    view.m_Pages = 2;
    // Stays -1 when the dialog never opens or holds no preview widget, which tells those failures
    // apart from a preview of 0 pages.
    int shown = -1;
    DialogScript script;
    script.Expect(QStringLiteral("Print Preview"), [&shown](QWidget* dialog) {
        if (auto* widget = dialog->findChild<QPrintPreviewWidget*>())
            shown = widget->pageCount();
        // Closes the dialog whether or not the widget was found, so that the command can return
        // and the test can report.
        modal::PressEscape(dialog);
    });
    EXPECT_TRUE(view.OnCommand(ui::View::ID_FILE_PRINT_PREVIEW));
    EXPECT_EQ(shown, 2);
}

// ---- Files ---------------------------------------------------------------------------------

struct FileNameCase {
    const char* name;
    const char* document;
    const char* file;
};

void PrintTo(const FileNameCase& c, std::ostream* out)
{
    *out << c.name;
}

// WithParamInterface adds only the parameter. TestWithParam would bring in a second testing::Test
// base beside the one from OutputFolderTest.
class PrintFileNameTest : public OutputFolderTest, public testing::WithParamInterface<FileNameCase> {};

TEST_P(PrintFileNameTest, APrintedFileIsNamedAfterTheDocumentInsideTheOutputFolder)
{
    // Compares the whole path, so a name that kept a separator or led out of the folder would fail
    // as well as a wrong file name.
    EXPECT_EQ(print_page::OutputFilePath(QString::fromUtf8(GetParam().document), QStringLiteral("pdf")).toStdString(),
              InFolder(GetParam().file));
}

INSTANTIATE_TEST_SUITE_P(
    Names, PrintFileNameTest,
    testing::Values(FileNameCase{"APlainName", "Server", "Server.pdf"},
                    FileNameCase{"SeparatorsBecomeBlanks", "Office/router", "Office router.pdf"},
                    FileNameCase{"ColonsBecomeDashes", "srv (d2:d2:a5) : Trends", "srv (d2-d2-a5) - Trends.pdf"},
                    FileNameCase{"NoClimbingOutOfTheFolder", "../../etc/passwd", "etc passwd.pdf"},
                    FileNameCase{"BackslashesAndControlCharacters", "a\\b\tc", "a b c.pdf"},
                    FileNameCase{"NothingLeftGivesTheProgramsName", " /.. ", "Korvane.pdf"}),
    [](const testing::TestParamInfo<FileNameCase>& info) { return std::string(info.param.name); });

// ---- Printers on a CUPS scheduler of the test's own ----------------------------------------

class PrintCupsTest : public OutputFolderTest {
protected:
    void SetUp() override
    {
        // Runs before the skip below, so the folder is set in every case and TearDown has a
        // matching setting to clear.
        OutputFolderTest::SetUp();
        // A machine where the scheduler cannot run skips these tests; once it can, a missing tool
        // or a server that is not ready is a failure.
        const std::string why = CupsServer::Unavailable();
        if (!why.empty())
            GTEST_SKIP() << why;
        ASSERT_TRUE(HaveProgram("pdftotext"));
        m_Server = std::make_unique<CupsServer>();
        ASSERT_TRUE(m_Server->Ready()) << m_Server->Log();
    }
    void AddDefaultQueue(const std::string& name)
    {
        // The queue has to exist before the next line can name it as the default.
        ASSERT_TRUE(m_Server->AddRawQueue(name)) << m_Server->Log();
        ASSERT_TRUE(m_Server->SetServerDefault(name)) << m_Server->Log();
    }

    // Made anew for each test and null when SetUp skips, so a default queue added by one test is
    // not carried into the test that needs none.
    std::unique_ptr<CupsServer> m_Server;
};

TEST_F(PrintCupsTest, PrintDirectlySendsThePagesToTheDefaultPrinterWithoutADialog)
{
    AddDefaultQueue("Office");
    PagesView view;
    // The title is expected back unchanged as the job's title, colon included; only file names
    // turn the colon into a dash.
    view.setWindowTitle(QStringLiteral("Server : Trends"));
    view.m_Pages = 2;
    DialogScript script; // no dialog may open
    EXPECT_TRUE(view.OnCommand(ui::View::ID_FILE_PRINT_DIRECT));

    const std::vector<CupsServer::Job> jobs = m_Server->FinishedJobs("Office");
    ASSERT_EQ(jobs.size(), 1u) << m_Server->Log();
    EXPECT_EQ(jobs[0].title, "Server : Trends");
    EXPECT_EQ(jobs[0].state, IPP_JSTATE_COMPLETED) << m_Server->Log();
    // The raw queue keeps what Qt sent it: the pages as PDF.
    const std::string printed = m_Server->DeviceFile("Office").string();
    EXPECT_EQ(PdfPageCount(printed), 2);
    const std::string text = PdfText(printed);
    EXPECT_NE(text.find("Row 1"), std::string::npos) << text;
    EXPECT_NE(text.find("Row 2"), std::string::npos) << text;
}

TEST_F(PrintCupsTest, WithoutADefaultPrinterPrintDirectlyOpensThePrinterDialog)
{
    PagesView view;
    DialogScript script;
    script.Expect(QStringLiteral("Print"), [](QWidget* dialog) { modal::PressEscape(dialog); });
    EXPECT_TRUE(view.OnCommand(ui::View::ID_FILE_PRINT_DIRECT));
    // The dialog was cancelled, so the view must not have been asked for pages although the
    // command itself was answered.
    EXPECT_EQ(view.m_PrintCount, 0);
}

TEST_F(PrintCupsTest, ThePrinterDialogStartsAtTheDefaultPrinterAndOffersAPdfFileBesideTheDatabase)
{
    AddDefaultQueue("Office");
    PagesView view;
    view.setWindowTitle(QStringLiteral("Server : Conversations"));
    view.m_Pages = 2;
    // Both texts are copied out while the dialog is open, because its widgets need not exist once
    // the command has returned.
    std::string printerAtFirst;
    std::string fileAtFirst;
    DialogScript script;
    script.Expect(QStringLiteral("Print"), [&](QWidget* dialog) {
        auto* printers = dialog->findChild<QComboBox*>(QStringLiteral("printers"));
        auto* file = dialog->findChild<QLineEdit*>(QStringLiteral("filename"));
        ASSERT_NE(printers, nullptr);
        ASSERT_NE(file, nullptr);
        // Read before the selection changes below, so these are the values the dialog opened with.
        printerAtFirst = printers->currentText().toStdString();
        fileAtFirst = file->text().toStdString();
        // The last entry is the PDF file.
        printers->setCurrentIndex(printers->count() - 1);
        qobject_cast<QDialog*>(dialog)->accept();
    });
    EXPECT_TRUE(view.OnCommand(ui::View::ID_FILE_PRINT));

    EXPECT_EQ(printerAtFirst, "Office");
    // The same rule as in the file name cases: "Server : Conversations" gives "Server -
    // Conversations.pdf".
    const std::string pdf = InFolder("Server - Conversations.pdf");
    EXPECT_EQ(fileAtFirst, pdf);
    EXPECT_EQ(PdfPageCount(pdf), 2);
    const std::string text = PdfText(pdf);
    EXPECT_NE(text.find("Row 2"), std::string::npos) << text;
    // The dialog started at "Office", so an empty job list shows that choosing the file replaced
    // the printer instead of adding to it.
    EXPECT_TRUE(m_Server->FinishedJobs("Office").empty());
}

TEST_F(PrintCupsTest, ThePrinterChosenInTheDialogGetsThePagesNotTheFile)
{
    AddDefaultQueue("Office");
    PagesView view;
    view.setWindowTitle(QStringLiteral("Server"));
    DialogScript script;
    // Accepts the dialog untouched, which leaves the default queue as the chosen printer.
    script.Expect(QStringLiteral("Print"), [](QWidget* dialog) { qobject_cast<QDialog*>(dialog)->accept(); });
    EXPECT_TRUE(view.OnCommand(ui::View::ID_FILE_PRINT));

    const std::vector<CupsServer::Job> jobs = m_Server->FinishedJobs("Office");
    ASSERT_EQ(jobs.size(), 1u) << m_Server->Log();
    EXPECT_EQ(jobs[0].title, "Server");
    EXPECT_NE(PdfText(m_Server->DeviceFile("Office").string()).find("Row 1"), std::string::npos);
    // The file name comes from the title, so "Server.pdf" is what a print to file would have left
    // in the folder.
    EXPECT_FALSE(std::filesystem::exists(InFolder("Server.pdf")));
}

} // namespace
