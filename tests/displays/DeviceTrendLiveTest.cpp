// A device window's trend on live data: the server "srv" (10.0.0.2) sends a
// client 50 frames of 200 octets a second, gets 25 of 100 back, and a
// visitor sends it 10 of 100; its trend, at the stored defaults (bytes of
// its own traffic every 10 s), plots what it sent and got per second. The
// trend prints to a PDF file, read back with pdfinfo and pdftotext.
#include <gtest/gtest.h>

#include <QApplication>
#include <QChartView>
#include <QLineSeries>
#include <QPageSize>
#include <QPrinter>

#include <map>
#include <sstream>
#include <string>

#include "displays/CDisplayDoc.h"
#include "displays/DeviceTrend.h"
#include "displays/CTrendTreeCtrl.h"
#include "displays/DisplayTemplates.h"
#include "tests/capture/NameTableTestSupport.h"
#include "tests/displays/PacedDisplayFixture.h"
#include "tests/support/CommandRunner.h"
#include "tests/support/Screenshot.h"

namespace {

using namespace paced_display;
using monitor_harness::UdpDataLengthFor;

constexpr std::uint64_t kPeriodUs = 10 * kSecondUs;

class DeviceTrendLiveTest : public PacedDisplayTest {
protected:
    void SetUp() override
    {
        const std::uint64_t wallUs = WallNowUs();
        const std::uint64_t startUs = FloorTo(wallUs - 20 * kSecondUs, kPeriodUs);
        const std::uint64_t endUs = startUs + 600 * kSecondUs;
        const StationStream toClient{2, 1, {{startUs, endUs, 50}}, 53, 1029, UdpDataLengthFor(200)};
        const StationStream fromClient{1, 2, {{startUs, endUs, 25}}, 1029, 53, UdpDataLengthFor(100)};
        const StationStream fromVisitor{3, 2, {{startUs, endUs, 10}}, 1030, 161, UdpDataLengthFor(100)};
        shelltest::DeviceRow srv{"srv", "10.0.0.2", true};
        StartOnCapture({toClient, fromClient, fromVisitor}, startUs, {srv});
        if (HasFatalFailure())
            return;
        InstallDisplayTemplates(*m_App);
        m_LastRunUs = FloorTo(WallNowUs(), kPeriodUs);
        ReleaseUntil(m_LastRunUs);
        ASSERT_TRUE(m_App->GetViewAdministration().OpenDeviceView(*DeviceItem("srv")));
        for (QWidget* widget : QApplication::allWidgets())
            if (auto* trend = dynamic_cast<DeviceTrend*>(widget))
                m_Trend = trend;
        ASSERT_NE(m_Trend, nullptr);
        ASSERT_TRUE(m_Trend->IsInitialised());
    }

    void RunPeriods(int count)
    {
        for (int i = 0; i < count && !HasFatalFailure(); ++i) {
            m_LastRunUs += kPeriodUs;
            ReleaseUntil(m_LastRunUs);
        }
    }
    double Newest(const char* name)
    {
        const CDisplayTrend::CTrendDataSum* item = m_Trend->FindItem(name);
        if (item == nullptr || !item->m_Plotted)
            return -1;
        const CDisplayTrend::TrendLine* line = m_Trend->GetLines().at(static_cast<std::size_t>(item->m_PlotIndex)).get();
        return line != nullptr && !line->m_Values.empty() ? line->m_Values.back() : -1;
    }

    // `count` partners of the server (10.1.0.1, 10.1.0.2, ...) as items of
    // their own in the legend, named by address.
    void AddPartnerItems(int count)
    {
        TrendSettings& settings = *m_Trend->GetTrendSettings();
        settings.m_ViewType = 1;
        settings.m_NameType = DeviceTrend::NAME_ADDRESS;
        for (int i = 0; i < count; ++i) {
            const std::string ip = "10.1." + std::to_string(i / 200) + "." + std::to_string(i % 200 + 1);
            HostAddress* host = m_Hosts.Host("00:00:00:00:01:0a", ip.c_str());
            settings.m_Elements.Append().ReplaceHost(host);
        }
        m_Trend->SyncItems(true, false);
        m_Trend->GetLegend()->UpdateDataRows();
    }
    // Prints the trend to an A4 PDF file at 300 dpi; its path.
    std::string PrintToPdf(const std::string& name)
    {
        const std::string path = (m_Root / name).string();
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(path));
        printer.setPageSize(QPageSize(QPageSize::A4));
        printer.setResolution(300);
        EXPECT_TRUE(m_Trend->PrintTo(printer));
        return path;
    }
    static int PdfPageCount(const std::string& path)
    {
        std::istringstream info(CommandOutput("pdfinfo " + Quote(path) + " 2>&1"));
        for (std::string line; std::getline(info, line);)
            if (line.rfind("Pages:", 0) == 0)
                return std::stoi(line.substr(6));
        return -1;
    }
    static std::string PdfPageText(const std::string& path, int page)
    {
        const std::string number = std::to_string(page);
        return CommandOutput("pdftotext -layout -f " + number + " -l " + number + " " + Quote(path) + " -");
    }

    DeviceTrend* m_Trend = nullptr;
    std::uint64_t m_LastRunUs = 0;
    TestHosts m_Hosts;
};

TEST_F(DeviceTrendLiveTest, FromTheSecondPeriodTheLinesPlotTheBytesOutAndInPerSecond)
{
    RunPeriods(3);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_DOUBLE_EQ(Newest("Bytes Out:"), 10000);
    EXPECT_DOUBLE_EQ(Newest("Bytes In:"), 3500);
    ASSERT_EQ(m_Trend->GetChartView()->chart()->series().size(), 2);

    m_Trend->GetTrendSettings()->m_DataType = CDisplayTrend::DATA_SIZES;
    m_Trend->ResetItems();
    RunPeriods(1);
    EXPECT_EQ(m_Trend->GetLines().size(), 8u);

    m_Trend->resize(900, 600);
    EXPECT_FALSE(SaveScreenshot(*m_Trend, QStringLiteral("DeviceTrend")).isEmpty());
}

struct PrintCase {
    const char* label;
    int chartPrint;
};

class DeviceTrendPrintTest : public DeviceTrendLiveTest, public ::testing::WithParamInterface<PrintCase> {};

TEST_P(DeviceTrendPrintTest, PrintsEveryLegendRowOnceOnPagesHeadedWithTheObjectAndPage)
{
    ASSERT_TRUE(HaveProgram("pdfinfo") && HaveProgram("pdftotext"));
    AddPartnerItems(200);
    const int chartPages = GetParam().chartPrint;
    m_Trend->GetTrendSettings()->m_ChartPrint = chartPages;
    const std::string path = PrintToPdf("trend.pdf");

    const CTrendTreeCtrl& legend = *m_Trend->GetLegend();
    const int rows = legend.GetRowCount();
    const int perPage = m_Trend->GetPrintRowsPerPage();
    ASSERT_GT(perPage, 0);
    ASSERT_GT(rows, 2 * perPage) << "the legend should need several pages";
    const int pages = (rows + perPage - 1) / perPage + chartPages;
    EXPECT_EQ(m_Trend->GetPrintPageCount(), pages);
    ASSERT_EQ(PdfPageCount(path), pages);
    const std::string first = PdfPageText(path, 1);
    EXPECT_NE(first.find("srv - Page 1 of " + std::to_string(pages) + ","), std::string::npos);
    if (chartPages == 1) {
        // The chart's axis labels below the header.
        std::istringstream text(first);
        int lines = 0;
        for (std::string line; std::getline(text, line);)
            lines += line.find_first_not_of(" \f") != std::string::npos ? 1 : 0;
        EXPECT_GT(lines, 1) << first;
    }
    EXPECT_NE(PdfPageText(path, pages).find("srv - Page " + std::to_string(pages) + " of"), std::string::npos);

    // Lines of the legend pages by their first column.
    std::map<std::string, int> lines;
    for (int page = 1 + chartPages; page <= pages; ++page) {
        std::istringstream text(PdfPageText(path, page));
        for (std::string line; std::getline(text, line);) {
            const std::size_t start = line.find_first_not_of(' ');
            if (start != std::string::npos)
                ++lines[line.substr(start, line.find("  ", start) - start)];
        }
    }
    EXPECT_EQ(lines["Data Item"], pages - chartPages);
    for (int row = 0; row < rows; ++row) {
        const std::string name = legend.GetItemText(row, 0).trimmed().toStdString();
        EXPECT_EQ(lines[name], 1) << "row " << row << " " << name;
    }
}

INSTANTIATE_TEST_SUITE_P(ChartPrint, DeviceTrendPrintTest,
                         ::testing::Values(PrintCase{"WithTheChartOnAPageOfItsOwn", 1},
                                           PrintCase{"WithoutTheChart", 0}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(DeviceTrendLiveTest, ClosingTheWindowKeepsTheLegendsColumnWidthsInPercentOfTheView)
{
    const CTrendTreeCtrl& legend = *m_Trend->GetLegend();
    ASSERT_GT(m_Trend->width(), 0);
    std::vector<int> widths;
    for (int column = 0; column < CTrendTreeCtrl::kColumnCount; ++column)
        widths.push_back(legend.columnWidth(column));
    const std::vector<int> percents = CDisplayTrend::ColumnPercents(widths, m_Trend->width());
    ASSERT_EQ(percents.size(), 4u);
    EXPECT_GT(percents[0], percents[1]);

    m_App->GetViewAdministration().CloseDeviceWindows(*DeviceItem("srv"), true);
    m_Trend = nullptr;
    EXPECT_EQ(m_App->GetProfileValue("Device\\srv", "Trend Column Count", -1), 4);
    for (int column = 0; column < 4; ++column)
        EXPECT_EQ(m_App->GetProfileValue("Device\\srv", "Trend Column " + std::to_string(column), -1),
                  percents[static_cast<std::size_t>(column)])
            << column;
}

} // namespace
