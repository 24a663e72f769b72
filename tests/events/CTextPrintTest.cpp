// Text printing: the fixed-width layout and its two copies (text only), and
// raw jobs on a CUPS scheduler of the test's own.
#include "events/CTextPrint.h"
#include "platform/ui/PrintPage.h"

#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>

#include <gtest/gtest.h>

#include "tests/support/CupsServer.h"
#include "tests/support/DialogScript.h"
#include "tests/support/TempHome.h"
#include "tests/support/TextFiles.h"

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

// The count must not be negative: the cast would turn it into a huge size. Callers pass the column
// width less the text's length, such as 60 - 1 = 59.
std::string Spaces(int n)
{
    return std::string(static_cast<std::size_t>(n), ' ');
}

// Counts pieces, not bytes, so a character of two bytes can be repeated as a whole. A count of 0
// gives an empty text.
std::string Repeat(const std::string& piece, int n)
{
    std::string text;
    for (int i = 0; i < n; ++i)
        text += piece;
    return text;
}

// --- Layout without a printer --------------------------------------------

struct Column {
    std::string text;
    // False by default, so {"a"} is a text column and {"42", true} a number.
    bool number = false;
};

// One row with the text expected in each copy. The number of columns set may differ from the
// number of cells in the row, as in the unfinished row and the zero-column case.
struct LayoutCase {
    const char* name;
    int columns;
    std::vector<Column> row;
    int columnWidth;
    std::string plain;
    std::string csv;
};

// gtest finds this by its name and argument type, and so shows the case's name instead of the
// bytes of the struct.
void PrintTo(const LayoutCase& layout, std::ostream* out)
{
    *out << layout.name;
}

class TextPrintLayoutTest : public testing::TestWithParam<LayoutCase> {};

TEST_P(TextPrintLayoutTest, LaysTheRowOutInBothCopies)
{
    const LayoutCase& layout = GetParam();
    CTextPrint print;
    // True asks for text only, so these tests need neither a printer nor a scheduler.
    ASSERT_TRUE(print.OpenOutput(true));
    print.SetColumns(layout.columns);
    // The width is the 120-character line divided by the columns: 2 give 60, 3 give 40 and 4 give
    // 30. Zero columns count as one of 120.
    EXPECT_EQ(print.GetColumnWidth(), layout.columnWidth);
    for (const Column& column : layout.row)
        EXPECT_TRUE(column.number ? print.AddNumberColumn(column.text) : print.AddColumn(column.text));
    // The plain text gains a row once its last column is added, while the comma-separated copy
    // grows with every column. Two cells of three therefore leave the plain text empty and the
    // other at "a","b", with no line end.
    EXPECT_EQ(print.GetText(), layout.plain);
    EXPECT_EQ(print.GetCsvText(), layout.csv);
}

// Exactly as wide as one of four columns, so it gets no padding; the 35 characters below are five
// too many.
const std::string k30 = Repeat("x", 30);
const std::string k35 = Repeat("y", 35);

// Padding and cutting count characters, not bytes: 31 two-byte characters are cut to 30, which is
// 60 bytes. A cut text touches the next column with no gap. The comma-separated copy is never cut,
// ends each row with a comma as well, and doubles quotes, which the plain text leaves alone.
INSTANTIATE_TEST_SUITE_P(
    TextOnly, TextPrintLayoutTest,
    testing::Values(
        LayoutCase{"TwoColumnsAreSixtyCharactersWide", 2, {{"a"}, {"b"}}, 60,
                   "a" + Spaces(59) + "b" + Spaces(59) + "\r\n", "\"a\",\"b\",\r\n"},
        LayoutCase{"ThreeColumnsAreFortyCharactersWide", 3, {{"a"}, {"b"}, {"c"}}, 40,
                   "a" + Spaces(39) + "b" + Spaces(39) + "c" + Spaces(39) + "\r\n", "\"a\",\"b\",\"c\",\r\n"},
        LayoutCase{"FourColumnsAreThirtyCharactersWide", 4, {{"a"}, {"b"}, {"c"}, {"d"}}, 30,
                   "a" + Spaces(29) + "b" + Spaces(29) + "c" + Spaces(29) + "d" + Spaces(29) + "\r\n",
                   "\"a\",\"b\",\"c\",\"d\",\r\n"},
        LayoutCase{"ATextAsWideAsItsColumnLeavesNoTrailingSpace", 4, {{k30}, {"b"}, {"c"}, {k30}}, 30,
                   k30 + "b" + Spaces(29) + "c" + Spaces(29) + k30 + "\r\n",
                   "\"" + k30 + "\",\"b\",\"c\",\"" + k30 + "\",\r\n"},
        LayoutCase{"AWiderTextIsCutInThePlainTextAndWholeInTheCommaSeparatedOne", 4, {{k35}, {"b"}, {"c"}, {"d"}},
                   30, k35.substr(0, 30) + "b" + Spaces(29) + "c" + Spaces(29) + "d" + Spaces(29) + "\r\n",
                   "\"" + k35 + "\",\"b\",\"c\",\"d\",\r\n"},
        LayoutCase{"AQuoteInsideATextIsDoubledSoTheRowStaysWhole", 2, {{"a\"b"}, {"c"}}, 60,
                   "a\"b" + Spaces(57) + "c" + Spaces(59) + "\r\n", "\"a\"\"b\",\"c\",\r\n"},
        LayoutCase{"ANumberColumnIsUnquotedInTheCommaSeparatedCopy", 2, {{"name"}, {"42", true}}, 60,
                   "name" + Spaces(56) + "42" + Spaces(58) + "\r\n", "\"name\",42,\r\n"},
        LayoutCase{"ZeroColumnsGiveOneColumnOfTheWholeLine", 0, {{"abc"}}, 120, "abc" + Spaces(117) + "\r\n",
                   "\"abc\",\r\n"},
        LayoutCase{"AnUnfinishedRowIsNotWrittenYet", 3, {{"a"}, {"b"}}, 40, "", "\"a\",\"b\","},
        LayoutCase{"ACutNeverSplitsACharacter", 4, {{Repeat("\xC3\xA9", 31)}, {"b"}, {"c"}, {"d"}}, 30,
                   Repeat("\xC3\xA9", 30) + "b" + Spaces(29) + "c" + Spaces(29) + "d" + Spaces(29) + "\r\n",
                   "\"" + Repeat("\xC3\xA9", 31) + "\",\"b\",\"c\",\"d\",\r\n"}),
    [](const testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

TEST(TextPrintTextOnly, LinesAreOneHundredAndTwentyCharactersWide)
{
    CTextPrint print;
    ASSERT_TRUE(print.OpenOutput(true));
    EXPECT_TRUE(print.IsTextOnly());
    EXPECT_EQ(print.GetLineWidth(), 120);
}

TEST(TextPrintTextOnly, AThreeCharacterTitleIsCentredThenTwoBlankLines)
{
    CTextPrint print;
    ASSERT_TRUE(print.OpenOutput(true));
    EXPECT_TRUE(print.PrintTitle("abc"));
    // The indent is (120 - 3) / 2 = 58, rounded down. The first line end closes the title and the
    // next two are the blank lines.
    EXPECT_EQ(print.GetText(), Spaces(58) + "abc\r\n\r\n\r\n");
    // In the comma-separated copy the title follows the two empty lines.
    EXPECT_EQ(print.GetCsvText(), "\r\n\r\n\"abc\"\r\n");
}

TEST(TextPrintTextOnly, ATitleWiderThanTheLineHasNoIndent)
{
    CTextPrint print;
    ASSERT_TRUE(print.OpenOutput(true));
    // Ten characters more than the line holds: the indent stays at zero and, unlike a column, the
    // title is not cut.
    const std::string title = Repeat("t", 130);
    print.PrintTitle(title);
    EXPECT_EQ(print.GetText(), title + "\r\n\r\n\r\n");
}

TEST(TextPrintTextOnly, ATitleWithAQuoteKeepsItsCommaSeparatedLineWhole)
{
    CTextPrint print;
    ASSERT_TRUE(print.OpenOutput(true));
    print.PrintTitle("Hosts of \"lab\"");
    // The three quotes at the end are the doubled quote after lab and the one that closes the
    // field.
    EXPECT_EQ(print.GetCsvText(), "\r\n\r\n\"Hosts of \"\"lab\"\"\"\r\n");
}

TEST(TextPrintTextOnly, BlankLinesReachBothCopies)
{
    CTextPrint print;
    ASSERT_TRUE(print.OpenOutput(true));
    print.BlankLines(3);
    EXPECT_EQ(print.GetText(), "\r\n\r\n\r\n");
    EXPECT_EQ(print.GetCsvText(), "\r\n\r\n\r\n");
}

TEST(TextPrintTextOnly, CloseOutputReturnsFalseAndAddsNothing)
{
    CTextPrint print;
    ASSERT_TRUE(print.OpenOutput(true));
    print.WriteLine("one");
    // False because there is no printer job to finish, not because text was lost. WriteLine
    // reaches the plain text alone, so the comma-separated copy stays empty.
    EXPECT_FALSE(print.CloseOutput());
    EXPECT_EQ(print.GetText(), "one\r\n");
    EXPECT_EQ(print.GetCsvText(), "");
}

TEST(TextPrintTextOnly, OpeningAgainStartsWithEmptyTexts)
{
    CTextPrint print;
    ASSERT_TRUE(print.OpenOutput(true));
    print.WriteLine("one");
    // With one column the row is complete at once, so both copies hold text before the second
    // opening clears them.
    print.SetColumns(1);
    print.AddColumn("two");
    ASSERT_TRUE(print.OpenOutput(true));
    EXPECT_EQ(print.GetText(), "");
    EXPECT_EQ(print.GetCsvText(), "");
}

TEST(TextPrintPage, ANewPrinterHasANonZeroPage)
{
    CTextPrint print;
    // Read before any OpenOutput: the line and page sizes are already usable, so layout never
    // starts from a zero width.
    EXPECT_EQ(print.GetLineWidth(), 120);
    EXPECT_EQ(print.GetLinesPerPage(), CTextPrint::kRawPageLines);
}

TEST(TextPrintPage, ColumnsAddedBeforeAnyAreSetFillTheWholeLine)
{
    CTextPrint print;
    ASSERT_TRUE(print.OpenOutput(true));
    EXPECT_TRUE(print.AddColumn("abc"));
    // Without SetColumns the row has one column: 3 characters and 117 spaces make up the 120.
    EXPECT_EQ(print.GetText(), "abc" + Spaces(117) + "\r\n");
}

// --- Raw jobs on a scheduler of the test's own ------------------------------

// Picks `name` in the destination chooser and presses OK; `current` is
// what the chooser had chosen when it opened.
DialogScript::Action Choose(const std::string& name, std::string* current)
{
    // The name is captured by value because the action runs later, when the dialog opens. The
    // string behind the pointer must still exist then; a null pointer means the caller does not
    // want it.
    return [name, current](QWidget* dialog) {
        auto* list = dialog->findChild<QListWidget*>(QStringLiteral("printers"));
        ASSERT_NE(list, nullptr);
        // Read before the selection is changed below, or it would give the new choice instead of
        // the first one.
        if (current != nullptr && list->currentItem() != nullptr)
            *current = list->currentItem()->text().toStdString();
        // Exact matching with a count of one makes a missing or doubled entry fail here, before a
        // wrong destination is chosen.
        const QList<QListWidgetItem*> items = list->findItems(QString::fromStdString(name), Qt::MatchExactly);
        ASSERT_EQ(items.size(), 1) << name;
        list->setCurrentItem(items.first());
        modal::PressStandardButton(dialog, QMessageBox::Ok);
    };
}

class TextPrintCupsTest : public testing::Test {
protected:
    void SetUp() override
    {
        const std::string why = CupsServer::Unavailable();
        if (!why.empty())
            GTEST_SKIP() << why;
        // Created after the availability check, so a machine without CUPS skips the test without
        // starting a server.
        m_Server = std::make_unique<CupsServer>();
        ASSERT_TRUE(m_Server->Ready()) << m_Server->Log();
    }

    // The device file once every job of the queue has finished.
    std::string Printed(const std::string& queue)
    {
        // Called for its waiting, with the list of jobs ignored. Reading the device file sooner
        // could catch a job that is still being printed.
        m_Server->FinishedJobs(queue);
        return ReadFile(m_Server->DeviceFile(queue));
    }

    // Stays null when the test is skipped.
    std::unique_ptr<CupsServer> m_Server;
};

TEST_F(TextPrintCupsTest, SixtyOneLinesFillTheFirstPageThenTheClosingFormFeedEndsTheJob)
{
    ASSERT_TRUE(m_Server->AddRawQueue("Q")) << m_Server->Log();
    // The queue must exist before it can be made the default, and OpenOutput(false) takes its
    // printer from that default.
    ASSERT_TRUE(m_Server->SetServerDefault("Q")) << m_Server->Log();

    CTextPrint print;
    ASSERT_TRUE(print.OpenOutput(false)) << m_Server->Log();
    EXPECT_EQ(print.GetPrinterName(), "Q");
    EXPECT_EQ(print.GetLineWidth(), 80);
    EXPECT_EQ(print.GetLinesPerPage(), 60);
    std::string expected;
    std::string plain;
    for (int i = 1; i <= 61; ++i) {
        const std::string line = "line " + std::to_string(i);
        EXPECT_TRUE(print.WriteLine(line)) << i;
        expected += line + "\r\n" + (i == 60 ? "\f" : "");
        plain += line + "\r\n";
    }
    EXPECT_TRUE(print.CloseOutput()) << m_Server->Log();
    EXPECT_FALSE(print.IsPrinterOpen());
    // Closing adds a form feed and a line end to the printed job and the plain text alike, unlike
    // the form feed between pages.
    expected += "\f\r\n";
    plain += "\f\r\n";

    const std::vector<CupsServer::Job> jobs = m_Server->FinishedJobs("Q");
    // Both pages belong to one job. The size is asserted before the first element is read.
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].title, "Korvane");
    EXPECT_EQ(jobs[0].state, IPP_JSTATE_COMPLETED) << m_Server->Log();
    EXPECT_EQ(ReadFile(m_Server->DeviceFile("Q")), expected);
    // The page's form feed reaches the printer only.
    EXPECT_EQ(print.GetText(), plain);
}

TEST_F(TextPrintCupsTest, WithoutADefaultDestinationTheOutputFailsButThePlainTextIsKept)
{
    ASSERT_TRUE(m_Server->AddRawQueue("Q")) << m_Server->Log();

    CTextPrint print;
    // With a queue but no default, opening fails and does not fall back to text only. The calls
    // below return false for the failed output, yet they still add to both texts.
    EXPECT_FALSE(print.OpenOutput(false));
    EXPECT_FALSE(print.IsPrinterOpen());
    EXPECT_FALSE(print.IsTextOnly());
    EXPECT_FALSE(print.WriteLine("kept"));
    print.SetColumns(2);
    EXPECT_TRUE(print.AddColumn("a")); // the row is not full yet
    // This column completes the row of two, so the row is written now and the missing printer
    // shows in the result.
    EXPECT_FALSE(print.AddColumn("b"));
    EXPECT_FALSE(print.CloseOutput());
    EXPECT_EQ(print.GetText(), "kept\r\n" + ("a" + Spaces(59) + "b" + Spaces(59)) + "\r\n");
    EXPECT_EQ(print.GetCsvText(), "\"a\",\"b\",\r\n");
    // The one existing queue was not used in place of the missing default.
    EXPECT_TRUE(m_Server->FinishedJobs("Q").empty());
}

TEST_F(TextPrintCupsTest, TheChooserStartsAtTheDefaultAndTheJobGoesWhereTheUserChose)
{
    ASSERT_TRUE(m_Server->AddRawQueue("Q")) << m_Server->Log();
    ASSERT_TRUE(m_Server->AddRawQueue("P")) << m_Server->Log();
    ASSERT_TRUE(m_Server->SetServerDefault("Q")) << m_Server->Log();

    CTextPrint print;
    // Declared outside the block because the script's action writes to it through a pointer.
    std::string atFirst;
    {
        DialogScript script;
        // The script must be set up before the dialog is opened, since the call below returns
        // after the chooser has closed.
        script.Expect(QStringLiteral("Print"), Choose("P", &atFirst));
        ASSERT_TRUE(print.OpenOutputWithDialog(nullptr)) << m_Server->Log();
    }
    EXPECT_EQ(atFirst, "Q");
    EXPECT_EQ(print.GetPrinterName(), "P");
    EXPECT_TRUE(print.WriteLine("hello"));
    EXPECT_TRUE(print.CloseOutput());
    EXPECT_EQ(Printed("P"), "hello\r\n\f\r\n");
    // Q was the default, so an empty Q shows that the user's choice took its place.
    EXPECT_TRUE(m_Server->FinishedJobs("Q").empty());
}

TEST_F(TextPrintCupsTest, CancellingTheChooserOpensNothing)
{
    ASSERT_TRUE(m_Server->AddRawQueue("Q")) << m_Server->Log();

    CTextPrint print;
    DialogScript script;
    // The script expects the chooser alone: cancelling is an ordinary false result, without an
    // error box.
    script.Expect(QStringLiteral("Print"),
                  [](QWidget* dialog) { modal::PressStandardButton(dialog, QMessageBox::Cancel); });
    EXPECT_FALSE(print.OpenOutputWithDialog(nullptr));
    EXPECT_FALSE(print.IsPrinterOpen());
}

TEST_F(TextPrintCupsTest, ADestinationThatCannotBeOpenedShowsTheCupsError)
{
    ASSERT_TRUE(m_Server->AddRawQueue("Q")) << m_Server->Log();
    // With false the queue is listed in the chooser but accepts no jobs, so the failure comes when
    // it is opened, after the user has chosen it.
    ASSERT_TRUE(m_Server->AddRawQueue("R", false)) << m_Server->Log();

    CTextPrint print;
    DialogScript script;
    // Two dialogs are expected in this order: the chooser, then the error box, which the second
    // action closes.
    script.Expect(QStringLiteral("Print"), Choose("R", nullptr)).ExpectBox([](QWidget* box) {
        modal::PressStandardButton(box, QMessageBox::Ok);
    });
    EXPECT_FALSE(print.OpenOutputWithDialog(nullptr));
    EXPECT_FALSE(print.IsPrinterOpen());
    // Asserted first, because the next check reads the second entry.
    ASSERT_EQ(script.GetSeen().size(), 2u);
    EXPECT_EQ(script.GetSeen()[1].text.toStdString(),
              "Cannot open printer R, error code " + std::to_string(IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS));
    EXPECT_TRUE(m_Server->FinishedJobs("R").empty());
}

// --- A text file instead of a printer ---------------------------------------

// What the chooser offered when it opened.
struct ChooserState {
    // In the order of the list, so a test can check that the text file comes last.
    std::vector<std::string> entries;
    std::string current;
    std::string fileName;
    bool fileNameEnabled = false;
    bool okEnabled = false;
};

// Keeps what the chooser offers, then picks the entry `entry` (the text
// file is "Text file"), writes `fileName` into the file field when given,
// and presses OK.
DialogScript::Action ChooseTextFile(ChooserState* state, const std::string& entry, const std::string& fileName)
{
    // The texts are copied into the action, but the state is a pointer and must outlive the
    // dialog.
    return [state, entry, fileName](QWidget* dialog) {
        auto* list = dialog->findChild<QListWidget*>(QStringLiteral("printers"));
        auto* file = dialog->findChild<QLineEdit*>(QStringLiteral("fileName"));
        ASSERT_NE(list, nullptr);
        ASSERT_NE(file, nullptr);
        // Everything offered is recorded before anything is chosen, because a new selection can
        // change the file field and the OK button.
        for (int row = 0; row < list->count(); ++row)
            state->entries.push_back(list->item(row)->text().toStdString());
        if (list->currentItem() != nullptr)
            state->current = list->currentItem()->text().toStdString();
        state->fileName = file->text().toStdString();
        state->fileNameEnabled = file->isEnabled();
        // A button box without an OK button gives null, and such a box is passed over.
        for (QDialogButtonBox* box : dialog->findChildren<QDialogButtonBox*>())
            if (QPushButton* button = box->button(QDialogButtonBox::Ok))
                state->okEnabled = button->isEnabled();
        const QList<QListWidgetItem*> items = list->findItems(QString::fromStdString(entry), Qt::MatchExactly);
        ASSERT_EQ(items.size(), 1) << entry;
        list->setCurrentItem(items.first());
        // An empty name keeps the file that the chooser proposes.
        if (!fileName.empty())
            file->setText(QString::fromStdString(fileName));
        modal::PressStandardButton(dialog, QMessageBox::Ok);
    };
}

// Takes over the scheduler but starts with no queue, so a test adds printers when it wants them
// beside the text file.
class TextPrintFileTest : public TextPrintCupsTest {
protected:
    void SetUp() override
    {
        // A skip in the base class returns from that function alone, so the next line still runs
        // and must not touch m_Server.
        TextPrintCupsTest::SetUp();
        print_page::SetOutputFolder(QString::fromStdString(m_Folder.Path().string()));
    }
    // The folder is set through a free function and not on an object of the test, so it is put
    // back for the tests that follow.
    void TearDown() override { print_page::SetOutputFolder(QString()); }

    // Builds the path and creates nothing, so it can also name a file in a folder that does not
    // exist.
    std::string InFolder(const std::string& name) const { return (m_Folder.Path() / name).string(); }

    TempFolder m_Folder{"korvane-text"};
};

TEST_F(TextPrintFileTest, WithNoPrinterTheChooserOffersATextFileBesideTheDatabaseAndTheLinesGoThere)
{
    CTextPrint print;
    ChooserState offered;
    {
        DialogScript script;
        // The empty name accepts the proposed file, which the checks below expect in the test's
        // own folder.
        script.Expect(QStringLiteral("Print"), ChooseTextFile(&offered, "Text file", ""));
        ASSERT_TRUE(print.OpenOutputWithDialog(nullptr));
    }
    EXPECT_EQ(offered.entries, std::vector<std::string>{"Text file"});
    // As the sole entry the text file is chosen from the start, so its name field and OK are
    // enabled without a click.
    EXPECT_EQ(offered.current, "Text file");
    EXPECT_EQ(offered.fileName, InFolder("Korvane.txt"));
    EXPECT_TRUE(offered.fileNameEnabled);
    EXPECT_TRUE(offered.okEnabled);
    EXPECT_EQ(print.GetFileName(), InFolder("Korvane.txt"));
    // A file has the text-only line and no pages.
    EXPECT_EQ(print.GetLineWidth(), CTextPrint::kTextOnlyLineWidth);

    print.SetColumns(2);
    EXPECT_TRUE(print.AddColumn("a"));
    EXPECT_TRUE(print.AddColumn("b"));
    // 70 lines are more than the 60 of a raw page, so a form feed between pages would show up in
    // the file.
    for (int i = 1; i <= 70; ++i)
        EXPECT_TRUE(print.WriteLine("line " + std::to_string(i)));
    EXPECT_TRUE(print.CloseOutput());
    EXPECT_FALSE(print.IsPrinterOpen());

    std::string expected = "a" + Spaces(59) + "b" + Spaces(59) + "\r\n";
    for (int i = 1; i <= 70; ++i)
        expected += "line " + std::to_string(i) + "\r\n";
    // No form feed reaches the file: neither after a page nor at the end.
    EXPECT_EQ(ReadFile(InFolder("Korvane.txt")), expected);
    // The plain text still receives the closing form feed, so it and the file differ by exactly
    // that ending.
    EXPECT_EQ(print.GetText(), expected + "\f\r\n");
}

TEST_F(TextPrintFileTest, WithPrintersTheTextFileIsOfferedAfterThemAndTheDefaultStaysChosen)
{
    ASSERT_TRUE(m_Server->AddRawQueue("Q")) << m_Server->Log();
    ASSERT_TRUE(m_Server->SetServerDefault("Q")) << m_Server->Log();
    const std::string file = InFolder("activity.txt");

    CTextPrint print;
    ChooserState offered;
    {
        DialogScript script;
        script.Expect(QStringLiteral("Print"), ChooseTextFile(&offered, "Text file", file));
        ASSERT_TRUE(print.OpenOutputWithDialog(nullptr));
    }
    EXPECT_EQ(offered.entries, (std::vector<std::string>{"Q", "Text file"}));
    EXPECT_EQ(offered.current, "Q");
    // The default printer is chosen at first, so the file field is disabled when the chooser
    // opens.
    EXPECT_FALSE(offered.fileNameEnabled);
    EXPECT_TRUE(print.WriteLine("hello"));
    EXPECT_TRUE(print.CloseOutput());
    EXPECT_EQ(ReadFile(file), "hello\r\n");
    EXPECT_TRUE(m_Server->FinishedJobs("Q").empty());
}

TEST_F(TextPrintFileTest, ATextFileThatCannotBeWrittenSaysWhyAndOpensNothing)
{
    // The folder "missing" is not created, so opening the file fails with the system's "No such
    // file or directory", which the message repeats.
    const std::string file = InFolder("missing/activity.txt");
    CTextPrint print;
    ChooserState offered;
    DialogScript script;
    script.Expect(QStringLiteral("Print"), ChooseTextFile(&offered, "Text file", file)).ExpectBox([](QWidget* box) {
        modal::PressStandardButton(box, QMessageBox::Ok);
    });
    EXPECT_FALSE(print.OpenOutputWithDialog(nullptr));
    EXPECT_FALSE(print.IsPrinterOpen());
    ASSERT_EQ(script.GetSeen().size(), 2u);
    EXPECT_EQ(script.GetSeen()[1].text.toStdString(),
              "Cannot write the file " + file + ": No such file or directory");
    // The failed attempt leaves no file behind.
    EXPECT_FALSE(std::filesystem::exists(file));
}

} // namespace
