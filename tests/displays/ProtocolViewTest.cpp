// The protocol tabs on a view-less display document whose protocol rows the
// test fills from hand-built protocol replies: which protocols are listed,
// which reply shows under which column, the sums of the traffic views, the
// layer and "Expand" commands with the requests they make, sorting, and the
// printed list. No monitor runs.
#include <gtest/gtest.h>

#include <QPageSize>
#include <QPrinter>
#include <QAbstractItemModel>
#include <QTreeView>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>

#include "capture/decode/ProtocolTable.h"
#include "displays/DeviceProtocol.h"
#include "displays/NetworkProtocol.h"
#include "platform/ui/CommandTarget.h"
#include "platform/ui/PrintPage.h"
#include "tests/displays/ConversationViewFixture.h"
#include "tests/support/CommandRunner.h"
#include "tests/support/DialogScript.h"
#include "tests/support/PrintPreview.h"
#include "tests/support/TempHome.h"

namespace {

using namespace displays_test;

// The document answers the tab's protocol requests itself: each forced
// request resets the rows, as a posted one does; requests and cancels are
// counted.
class ProtocolDoc : public OpenDisplayDoc {
public:
    using OpenDisplayDoc::OpenDisplayDoc;

    DisplayTable* RequestProtocolConversations(bool force, bool flat) override
    {
        // Kept on unforced calls too, so a test can read the last setting the tab asked with, and
        // Sent, Received and Distribution sort their rows by it.
        m_FlatProtocols = flat;
        // An unforced call only hands back the table: it counts nothing and leaves the rows as
        // they are, which is why the tests can compare m_Requests exactly.
        if (force) {
            ++m_Requests;
            m_Protocols.m_ProtocolRows.ResetAll();
        }
        return &m_Protocols;
    }
    // Counts only the cancels that are to reach the monitor; one with notifyMonitor false leaves
    // the number as it is.
    void CancelProtocolConversations(bool notifyMonitor) override { m_Cancels += notifyMonitor ? 1 : 0; }

    int m_Requests = 0;
    int m_Cancels = 0;
};

// A DNS query over UDP: the DNS row at the (flat) session layer.
TupleFields DnsQuery()
{
    TupleFields fields = TrafficFields(nullptr, nullptr, 17, 53, 53);
    fields.m_Presentation = 256;
    return fields;
}

// TCP to port 80: the HTTP row at the session layer.
TupleFields Http()
{
    return TrafficFields(nullptr, nullptr, 6, 80, 80);
}

std::string TableName(int index)
{
    // A row without a name gives an empty string, which ShowNamedProtocols uses to pass over it.
    std::string name;
    GetProtocolTableName(index, name);
    return name;
}

template <typename ViewType>
class ProtocolViewFixture : public ::testing::Test {
protected:
    ProtocolViewFixture()
    {
        // The document is a member of the fixture, not a heap object, so it must not delete itself
        // when its last view goes.
        m_Doc.m_bAutoDelete = false;
        DisplayTable& table = m_Doc.m_Protocols;
        table.m_ProtocolRows.SetSize(ProtocolValueTable::kOpenRowCount);
        // The settings a tab finds when it opens. A test that needs others changes them before
        // Open, as the "Out only" test does.
        table.m_ChartStyle = CDisplayConversations::STYLE_HORIZONTAL_BAR;
        table.m_TrafficType = 0;
        table.m_ShowPercent = 0;
        table.m_ViewGraph = 1;
        table.m_ViewList = 1;
        table.m_BarHeight = 30;
        table.m_SampleRate = 10;
        table.m_Layer = ProtocolView::LAYER_SESSION;
    }

    // Brings the tab up in the order it needs: the view joins the document before its initial
    // update, which makes the first protocol request. The document gets a plain pointer and m_View
    // stays the owner. A failed ASSERT here leaves only this helper, not the test that called it.
    void Open()
    {
        m_View = std::make_unique<ViewType>();
        m_View->resize(800, 600);
        m_Doc.AddView(m_View.get());
        m_View->OnInitialUpdate();
        ASSERT_TRUE(m_View->IsInitialised());
    }
    void Sent(const ConversationReplyBuilder& builder)
    {
        // The built reply is a temporary that lives to the end of this statement, so its array
        // stays valid through the update. The layer and flat setting are read at the time of the
        // call: the same tuple lands in another row once the layer has changed.
        Rows().UpdateProtocolsSent(*builder.Build()->GetArray(), Layer(), m_Doc.m_FlatProtocols);
        m_Doc.UpdateViews(nullptr, HINT_PROTOCOLS);
    }
    void Received(const ConversationReplyBuilder& builder)
    {
        Rows().UpdateProtocolsReceived(*builder.Build()->GetArray(), Layer(), m_Doc.m_FlatProtocols);
        m_Doc.UpdateViews(nullptr, HINT_PROTOCOLS);
    }
    void Distribution(const ConversationReplyBuilder& builder)
    {
        // Unlike Sent and Received, one distribution reply holds both directions, as the primary
        // and secondary counts of each row.
        Rows().UpdateProtocolDistribution(*builder.Build()->GetArray(), Layer(), m_Doc.m_FlatProtocols);
        m_Doc.UpdateViews(nullptr, HINT_PROTOCOLS);
    }
    // Up to `count` protocols of the table that have a name shown with
    // traffic of their own; the number shown.
    int ShowNamedProtocols(int count)
    {
        // Writes straight into the rows, with no reply in between. Row 47, for example, gets 4700
        // octets and 47 packets, so the lines differ in value. The table may hold fewer named
        // protocols than asked for, so callers must compare with the number returned and not with
        // `count`.
        int named = 0;
        for (std::size_t index = 0; index < Rows().GetSize() && named < count; ++index) {
            PROT_VALUES& row = *Rows().GetAt(index);
            if (TableName(static_cast<int>(index)).empty())
                continue;
            row.m_FirstFlag = true;
            row.m_Index = static_cast<int>(index);
            row.m_SecondCurrent.Set(100 * static_cast<std::int64_t>(index), static_cast<std::int64_t>(index), 0, 0, 0,
                                    0, 0, 0, 0, 0, g_NullTime, g_NullTime);
            ++named;
        }
        m_Doc.UpdateViews(nullptr, HINT_PROTOCOLS);
        return named;
    }
    ProtocolValueTable& Rows() { return m_Doc.m_Protocols.m_ProtocolRows; }
    int Layer() const { return m_Doc.m_Protocols.m_Layer; }
    QTreeView& List() { return *m_View->GetList(); }
    // The list's rows in the order shown.
    QAbstractItemModel& ListRows() { return *List().model(); }
    int LineCount() { return ListRows().rowCount(); }
    // The line shown at `row` (column 0; invalid past the end).
    QModelIndex Line(int row) { return ListRows().index(row, 0); }
    // Compares the whole text of column 0 and gives the first match. Without a match the index is
    // invalid, which Cell turns into "<no line>", so a missing protocol shows up as a readable
    // mismatch.
    QModelIndex LineNamed(const std::string& name)
    {
        for (int i = 0; i < LineCount(); ++i)
            if (Line(i).data().toString().toStdString() == name)
                return Line(i);
        return QModelIndex();
    }
    static std::string Cell(const QModelIndex& line, int column)
    {
        // Trimmed, so that padding around a value does not matter to the comparisons.
        return line.isValid() ? line.siblingAtColumn(column).data().toString().trimmed().toStdString()
                              : std::string("<no line>");
    }
    ui::CmdUI Ask(unsigned id)
    {
        // The state starts without answers and the view fills in what it decides. Check() and
        // Enabled() may therefore stay empty, and callers give value_or a fallback for that case.
        ui::CmdUI state(id);
        EXPECT_TRUE(m_View->OnUpdateCommand(state));
        return state;
    }

    ExplorerInfo m_Object;
    ProtocolDoc m_Doc{&m_Object};
    // Goes before the document.
    std::unique_ptr<ViewType> m_View;
};

using DeviceProtocolTest = ProtocolViewFixture<DeviceProtocol>;
using NetworkProtocolTest = ProtocolViewFixture<NetworkProtocol>;

// Filled during static initialisation, before any test runs. The first test checks that it is not
// empty, since a lookup by an empty name would prove nothing.
const std::string kDns = TableName(47);

TEST_F(DeviceProtocolTest, AProtocolOnlyInTheProtocolsReceivedReplyIsListed)
{
    Open();
    ASSERT_FALSE(kDns.empty());
    // An empty reply: the device sent nothing in this period, so the line below can come from the
    // received reply alone.
    Sent(ConversationReplyBuilder());
    Received(ConversationReplyBuilder().Protocol(DnsQuery(), {4000, 40}));
    ASSERT_EQ(LineCount(), 1);
    const QModelIndex line = LineNamed(kDns);
    EXPECT_EQ(Cell(line, DeviceProtocol::COLUMN_DATA_IN), "40");
    EXPECT_EQ(Cell(line, DeviceProtocol::COLUMN_DATA_OUT), "0");
}

// What the device received shows under "In", what it sent under "Out".
TEST_F(DeviceProtocolTest, TheInColumnsShowWhatTheDeviceReceivedAndTheOutColumnsWhatItSent)
{
    Open();
    // The replies carry running counts: the second period adds as much.
    Sent(ConversationReplyBuilder().Protocol(DnsQuery(), {3000, 30}));
    // Received counts run 20, then 40 packets: the data column shows the difference, 40 - 20 = 20,
    // and the total column the last count, 40. Sent runs 30, then 60, giving 30 and 60.
    Received(ConversationReplyBuilder().Protocol(DnsQuery(), {2000, 20}));
    Sent(ConversationReplyBuilder().Protocol(DnsQuery(), {6000, 60}));
    Received(ConversationReplyBuilder().Protocol(DnsQuery(), {4000, 40}));
    const QModelIndex line = LineNamed(kDns);
    EXPECT_EQ(Cell(line, DeviceProtocol::COLUMN_DATA_IN), "20");
    EXPECT_EQ(Cell(line, DeviceProtocol::COLUMN_DATA_OUT), "30");
    EXPECT_EQ(Cell(line, DeviceProtocol::COLUMN_TOTAL_IN), "40");
    EXPECT_EQ(Cell(line, DeviceProtocol::COLUMN_TOTAL_OUT), "60");
}

// Under "Out only" every share is of the sum of all shown protocols' Out
// values, the In values included in no sum.
TEST_F(DeviceProtocolTest, OutOnlySharesAreOfTheSumOfTheOutValues)
{
    // Set before Open, so that the tab starts with this view and with percentages on.
    m_Doc.m_Protocols.m_TrafficView = CDisplayConversations::VIEW_OUT_ONLY;
    m_Doc.m_Protocols.m_ShowPercent = 1;
    m_Doc.m_Protocols.m_TrafficMeasure = 1;
    Open();
    Sent(ConversationReplyBuilder().Protocol(DnsQuery(), {3000, 30}).Protocol(Http(), {1000, 10}));
    Received(ConversationReplyBuilder().Protocol(DnsQuery(), {5000, 50}).Protocol(Http(), {5000, 50}));
    ASSERT_EQ(LineCount(), 2);
    const QModelIndex dns = LineNamed(kDns);
    ASSERT_TRUE(dns.isValid());
    // With exactly two lines, HTTP is whichever one is not DNS, so the test depends neither on the
    // sort order nor on the HTTP row's name.
    const QModelIndex http = Line(Line(0) == dns ? 1 : 0);
    // The Out sum is 30 + 10 = 40 packets, so 30 is 75% and 10 is 25%. The In value is measured
    // against the same 40, so 50 becomes 125%; a share above 100% is expected here.
    EXPECT_EQ(Cell(dns, DeviceProtocol::COLUMN_DATA_OUT), "30 (75%)");
    EXPECT_EQ(Cell(http, DeviceProtocol::COLUMN_DATA_OUT), "10 (25%)");
    EXPECT_EQ(Cell(dns, DeviceProtocol::COLUMN_TOTAL_OUT), "30 (75%)");
    EXPECT_EQ(Cell(dns, DeviceProtocol::COLUMN_DATA_IN), "50 (125%)");
    // The charts take the same shares as the list, in descending order here: item 0 is DNS with
    // 75, item 1 is HTTP with 25.
    ASSERT_EQ(m_View->GetChartItemCount(CDisplayConversations::CHART_MAIN), 2);
    EXPECT_DOUBLE_EQ(m_View->GetChartItemValue(CDisplayConversations::CHART_MAIN, 0), 75);
    EXPECT_DOUBLE_EQ(m_View->GetChartItemValue(CDisplayConversations::CHART_STRIP, 1), 25);
}

TEST_F(NetworkProtocolTest, CurrentAndTotalShowBothDirectionsOfTheDistribution)
{
    Open();
    EXPECT_FALSE(m_Doc.m_FlatProtocols) << "a network tab starts without Expand";
    Distribution(ConversationReplyBuilder().Protocol(DnsQuery(), {1000, 10}, {500, 5}));
    // Both directions are added: 10 + 5 = 15 after the first reply and 20 + 10 = 30 after this
    // one. Current is the growth, 30 - 15 = 15, and Total the running count, 30.
    Distribution(ConversationReplyBuilder().Protocol(DnsQuery(), {2000, 20}, {1000, 10}));
    ASSERT_EQ(LineCount(), 1);
    const QModelIndex line = Line(0);
    EXPECT_EQ(Cell(line, NetworkProtocol::COLUMN_CURRENT), "15");
    EXPECT_EQ(Cell(line, NetworkProtocol::COLUMN_TOTAL), "30");
}

// Another layer cancels and asks anew with empty lists; the current layer
// again does nothing. "Expand" can be chosen only at the session layer.
TEST_F(DeviceProtocolTest, AnotherLayerAsksAnewAndTheCurrentLayerAgainDoesNothing)
{
    Open();
    EXPECT_TRUE(m_Doc.m_FlatProtocols) << "a device tab starts with Expand";
    // Opening the tab makes one forced request itself; the counts further down start from it.
    ASSERT_EQ(m_Doc.m_Requests, 1);
    Sent(ConversationReplyBuilder().Protocol(DnsQuery(), {3000, 30}));
    Received(ConversationReplyBuilder());
    ASSERT_EQ(LineCount(), 1);
    EXPECT_TRUE(Ask(ProtocolView::ID_LAYER_SESSION).Check().value_or(0));

    // The command changes the layer, cancels at the monitor and forces a new request. ProtocolDoc
    // answers that by resetting the rows, so the line counted above is gone.
    m_View->OnCommand(ProtocolView::ID_LAYER_NETWORK);
    EXPECT_EQ(Layer(), ProtocolView::LAYER_NETWORK);
    EXPECT_EQ(m_Doc.m_Cancels, 1);
    EXPECT_EQ(m_Doc.m_Requests, 2);
    EXPECT_EQ(LineCount(), 0);
    EXPECT_TRUE(Ask(ProtocolView::ID_LAYER_NETWORK).Check().value_or(0));
    // The fallback is the opposite of what is expected, so a command whose check state was never
    // set fails here too.
    EXPECT_FALSE(Ask(ProtocolView::ID_LAYER_SESSION).Check().value_or(1));

    m_View->OnCommand(ProtocolView::ID_LAYER_NETWORK);
    EXPECT_EQ(m_Doc.m_Cancels, 1);
    EXPECT_EQ(m_Doc.m_Requests, 2);

    // The same DNS tuple as before the change, now sorted in at the network layer, where it counts
    // for the protocol that carried it.
    Sent(ConversationReplyBuilder().Protocol(DnsQuery(), {3000, 30}));
    Received(ConversationReplyBuilder());
    EXPECT_TRUE(LineNamed(TableName(4)).isValid()) << "IP at the network layer";
}

TEST_F(DeviceProtocolTest, ExpandCanBeChosenOnlyAtTheSessionLayer)
{
    Open();
    for (int layer = ProtocolView::LAYER_PRESENTATION; layer < ProtocolView::LAYER_COUNT; ++layer) {
        m_View->SetLayer(layer);
        const ui::CmdUI expand = Ask(ProtocolView::ID_EXPAND);
        EXPECT_EQ(expand.Enabled().value_or(false), layer == ProtocolView::LAYER_SESSION) << "layer " << layer;
        // The check mark stays at every layer: leaving the session layer disables the command but
        // keeps the setting.
        EXPECT_EQ(expand.Check().value_or(0), 1) << "layer " << layer;
    }
    // Off the session layer the command is refused.
    const int requests = m_Doc.m_Requests;
    // The loop ends with the tab at layer LAYER_COUNT - 1, and this step needs that to be a layer
    // other than session.
    m_View->OnCommand(ProtocolView::ID_EXPAND);
    EXPECT_TRUE(m_View->IsExpanded());
    EXPECT_EQ(m_Doc.m_Requests, requests);

    m_View->SetLayer(ProtocolView::LAYER_SESSION);
    m_View->OnCommand(ProtocolView::ID_EXPAND);
    // Back at the session layer the same command toggles the setting, and the new request passes
    // it on to the document as flat = false.
    EXPECT_FALSE(m_View->IsExpanded());
    EXPECT_FALSE(m_Doc.m_FlatProtocols);
    EXPECT_EQ(Ask(ProtocolView::ID_EXPAND).Check().value_or(1), 0);
}

TEST_F(DeviceProtocolTest, AValueColumnSortsByItsValueAndAgainReversed)
{
    Open();
    // The numbers tell the sort keys apart. By packets 30 comes before 100; as text "100" would
    // come before "30", and by octets the row with 1000 octets and 100 packets would come first.
    Sent(ConversationReplyBuilder().Protocol(DnsQuery(), {3000, 30}).Protocol(Http(), {1000, 100}));
    Received(ConversationReplyBuilder());
    ASSERT_EQ(LineCount(), 2);
    m_View->SortByColumn(DeviceProtocol::COLUMN_DATA_OUT);
    EXPECT_EQ(Cell(Line(0), DeviceProtocol::COLUMN_DATA_OUT), "30");
    m_View->SortByColumn(DeviceProtocol::COLUMN_DATA_OUT);
    EXPECT_EQ(Cell(Line(0), DeviceProtocol::COLUMN_DATA_OUT), "100");
}

// Every shown protocol row on pages headed with the object, the counter
// and the page; the column titles on each page. A small page, so that a few
// dozen protocols need several.
TEST_F(DeviceProtocolTest, PrintsTheListOnPagesHeadedWithTheObjectCounterAndPage)
{
    ASSERT_TRUE(HaveProgram("pdfinfo") && HaveProgram("pdftotext"));
    m_Object.SetName("srv");
    Open();
    constexpr int kLines = 80;
    const int named = ShowNamedProtocols(kLines);
    ASSERT_EQ(LineCount(), named);

    const TempFolder folder("korvane-protocols");
    const std::string path = folder.Path("protocols.pdf").string();
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(path));
    // A small page must be set before PrintTo, since the lines per page and the page count asked
    // for below depend on it.
    printer.setPageSize(QPageSize(QPageSize::A6));
    printer.setResolution(300);
    ASSERT_TRUE(m_View->PrintTo(printer));

    const int perPage = m_View->GetPrintLinesPerPage();
    ASSERT_GT(perPage, 0);
    ASSERT_GT(named, perPage) << "the list should need several pages";
    // Division rounded up: 80 lines at 30 a page give (80 + 29) / 30 = 3 pages, the last one
    // partly filled.
    const int pages = (named + perPage - 1) / perPage;
    EXPECT_EQ(m_View->GetPrintPageCount(), pages);
    std::istringstream info(CommandOutput("pdfinfo " + Quote(path) + " 2>&1"));
    // Stays -1 when pdfinfo fails or prints no "Pages:" line, so the comparison below fails
    // instead of passing on a stale number.
    int pdfPages = -1;
    for (std::string line; std::getline(info, line);)
        if (line.rfind("Pages:", 0) == 0)
            pdfPages = std::stoi(line.substr(6));
    ASSERT_EQ(pdfPages, pages);
    int titles = 0;
    for (int page = 1; page <= pages; ++page) {
        // Equal -f and -l values extract a single page, counted from 1, and the final "-" sends
        // the text to standard output.
        const std::string text = CommandOutput("pdftotext -layout -f " + std::to_string(page) + " -l " +
                                               std::to_string(page) + " " + Quote(path) + " -");
        // The comma after the page count closes the number: without it "of 3" would also match "of
        // 30".
        EXPECT_NE(text.find("srv (Packets) - Page " + std::to_string(page) + " of " + std::to_string(pages) + ","),
                  std::string::npos)
            << text.substr(0, 200);
        // Adds 1 for a page that has both titles, so the sum equals the page count only when no
        // page lacks them.
        titles += text.find("Protocol") != std::string::npos && text.find("Total Out") != std::string::npos;
    }
    EXPECT_EQ(titles, pages);
}

TEST_F(DeviceProtocolTest, ThePreviewShowsEveryPageOfTheList)
{
    ASSERT_TRUE(HaveProgram("pdfinfo") && HaveProgram("pdftotext"));
    m_Object.SetName("srv");
    Open();
    const int named = ShowNamedProtocols(150);
    ASSERT_EQ(LineCount(), named);

    const TempFolder folder("korvane-protocols");
    const PreviewPages pages = PreviewOf(*m_View, folder.Path("preview.pdf").string());
    // Asked for after the preview has run, so it is the page count of that layout. Both the pages
    // shown and the pages printed from the preview must match it.
    const int expected = m_View->GetPrintPageCount();
    EXPECT_GT(expected, 1);
    EXPECT_EQ(pages.shown, expected);
    EXPECT_EQ(pages.printed, expected);
    EXPECT_NE(pages.text.find("srv (Packets) - Page " + std::to_string(expected) + " of"), std::string::npos);
}

// The print command's dialog offers a PDF file in the database's folder;
// printed there, the file holds the list's lines.
TEST_F(DeviceProtocolTest, AListPrintedToThePdfFileTheDialogOffersHoldsItsLines)
{
    ASSERT_TRUE(HaveProgram("pdftotext"));
    m_Object.SetName("srv");
    Open();
    const int named = ShowNamedProtocols(12);
    ASSERT_EQ(LineCount(), named);
    const TempFolder database("korvane-database");
    // This folder setting is not part of the fixture and would outlast the test. It is put back
    // below, before the first ASSERT that could end the test early.
    print_page::SetOutputFolder(QString::fromStdString(database.Path().string()));

    std::string offered;
    {
        DialogScript script;
        // The answer must be in place before the command runs, because the dialog opens inside
        // OnCommand. The script also writes the file name the dialog offered into `offered`.
        script.Expect(QStringLiteral("Print"), PrintToOfferedPdf(&offered));
        EXPECT_TRUE(m_View->OnCommand(ui::View::ID_FILE_PRINT));
    }
    print_page::SetOutputFolder(QString());

    const std::filesystem::path file(offered);
    // The parent must equal the database folder itself, so a file in a subfolder would fail.
    EXPECT_EQ(file.parent_path(), database.Path());
    EXPECT_EQ(file.extension(), ".pdf");
    ASSERT_TRUE(std::filesystem::exists(file)) << offered;
    const std::string text = PdfText(offered);
    for (int line = 0; line < named; ++line) {
        // The names are read back from the list, so the test follows whatever protocols the table
        // names.
        const std::string name = Cell(Line(line), 0);
        EXPECT_NE(text.find(name), std::string::npos) << name << " in: " << text;
    }
}

} // namespace
