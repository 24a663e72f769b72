// A device window's trend on live data: the server "srv" (10.0.0.2) sends a
// client 50 frames of 200 octets a second, gets 25 of 100 back, and a
// visitor sends it 10 of 100; its trend, at the stored defaults (bytes of
// its own traffic every 10 s), plots what it sent and got per second, and
// its legend shows the period's and the running totals; with the server's
// active test on, the legend and the response chart show the last test.
// The trend prints to a PDF file, read back with pdfinfo and pdftotext.
#include <gtest/gtest.h>

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QLineSeries>
#include <QPageSize>
#include <QPrinter>

#include <cmath>
#include <map>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "displays/CDisplayDoc.h"
#include "displays/CTrendTreeCtrl.h"
#include "displays/DeviceTrend.h"
#include "displays/DisplayTemplates.h"
#include "events/ActiveTestResult.h"
#include "shell/CWardlineApp.h"
#include "tests/capture/NameTableTestSupport.h"
#include "tests/displays/PacedDisplayFixture.h"
#include "tests/support/CommandRunner.h"
#include "tests/support/PrintPreview.h"
#include "tests/support/Screenshot.h"

namespace {

using namespace paced_display;
using monitor_harness::CountedFrameOctets;
using monitor_harness::StreamFramesBetween;
using monitor_harness::UdpDataLengthFor;

constexpr std::uint64_t kPeriodUs = 10 * kSecondUs;
// The capture starts here; the view opens two periods later.
constexpr std::uint64_t kStartUs = kEpochUs;
constexpr std::uint64_t kOpenUs = kStartUs + 2 * kPeriodUs;

// The legend's number format ("%9.9g").
QString LegendNumber(double value)
{
    return QString::asprintf("%9.9g", value);
}

struct ServerScene {
    // The server's streams start a period after the view opens (else with
    // the capture, two periods before) and last m_Seconds.
    bool m_StartsAfterOpening = false;
    std::uint64_t m_Seconds = 600;
    bool m_ActiveTest = false;
    // With senders: only they talk, each to the server, sender i (stations
    // 10 on, 10.0.0.10 on) one frame a second of 100 + 4 i octets; the
    // view shows one item per partner named by its address.
    int m_Senders = 0;
};

constexpr std::uint8_t kFirstSender = 10;

class DeviceTrendLiveTest : public PacedDisplayTest {
protected:
    // The application on the scene's capture, the capture released up to
    // kOpenUs and srv's window opened there.
    void Start(const ServerScene& scene)
    {
        const std::uint64_t startUs = kStartUs;
        m_ServerFromUs = scene.m_StartsAfterOpening ? kOpenUs + kPeriodUs : startUs;
        m_ServerToUs = m_ServerFromUs + scene.m_Seconds * kSecondUs;
        if (scene.m_Senders == 0)
            m_Streams = {{2, 1, {{m_ServerFromUs, m_ServerToUs, 50}}, 53, 1029, UdpDataLengthFor(200)},
                         {1, 2, {{m_ServerFromUs, m_ServerToUs, 25}}, 1029, 53, UdpDataLengthFor(100)},
                         {3, 2, {{m_ServerFromUs, m_ServerToUs, 10}}, 1030, 161, UdpDataLengthFor(100)}};
        for (int i = 0; i < scene.m_Senders; ++i)
            m_Streams.push_back({static_cast<std::uint8_t>(kFirstSender + i), 2, {{m_ServerFromUs, m_ServerToUs, 1}},
                                 1030, 161, UdpDataLengthFor(100 + 4 * static_cast<std::uint64_t>(i))});
        // Two other stations start the capture and talk on past the
        // server's end: a paced capture-file adapter waits out a gap between
        // frames in real time, so the capture has none.
        if (scene.m_StartsAfterOpening)
            m_Streams.push_back(
                {4, 5, {{startUs, m_ServerToUs + 4 * kPeriodUs, 10}}, 1031, 53, UdpDataLengthFor(100)});
        shelltest::DeviceRow srv{"srv", "10.0.0.2", true};
        srv.activeTest = scene.m_ActiveTest;
        StartOnCapture(m_Streams, startUs, {srv});
        if (HasFatalFailure())
            return;
        InstallDisplayTemplates(*m_App, *m_App);
        if (scene.m_Senders > 0) {
            ASSERT_TRUE(m_App->GetProfile().WriteProfileInt("Device\\srv", "Trend View Type", 1));
            ASSERT_TRUE(m_App->GetProfile().WriteProfileInt("Device\\srv", "Trend Name Type", NAME_ADDRESS));
        }
        // The trend actions run on the monitor's clock: made at kOpenUs,
        // they report a period later and every period from then on.
        m_LastRunUs = kOpenUs;
        ReleaseUntil(m_LastRunUs);
        ASSERT_TRUE(m_App->GetViewAdministration().OpenDeviceView(*DeviceItem("srv")));
        for (QWidget* widget : QApplication::allWidgets())
            if (auto* trend = dynamic_cast<DeviceTrend*>(widget))
                m_Trend = trend;
        ASSERT_NE(m_Trend, nullptr);
        ASSERT_TRUE(m_Trend->IsInitialised());
        ASSERT_NE(m_Trend->GetLegend(), nullptr);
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
    // The legend's text in `column` of the row named `name` (data items
    // and class items alike); "<no row>" when there is none.
    QString LegendText(const QString& name, int column) const
    {
        const CTrendTreeCtrl& legend = *m_Trend->GetLegend();
        for (int row = 0; row < legend.GetRowCount(); ++row)
            if (legend.GetItemText(row, 0) == name)
                return legend.GetItemText(row, column);
        return QStringLiteral("<no row>");
    }
    // Frames of stream `s` in the period that ended at the last tick.
    std::uint64_t FramesOfLastPeriod(std::size_t s) const
    {
        return StreamFramesBetween(m_Streams.at(s), m_LastRunUs - kPeriodUs, m_LastRunUs);
    }

    // `count` partners of the server (10.1.0.1, 10.1.0.2, ...) as items of
    // their own in the legend, named by address.
    void AddPartnerItems(int count)
    {
        TrendSettings& settings = *m_Trend->GetTrendSettings();
        settings.m_ViewType = 1;
        settings.m_NameType = NAME_ADDRESS;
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
    TestHosts m_Hosts;
    std::vector<StationStream> m_Streams;
    std::uint64_t m_ServerFromUs = 0;
    std::uint64_t m_ServerToUs = 0;
    std::uint64_t m_LastRunUs = 0;
};

TEST_F(DeviceTrendLiveTest, EveryPeriodTheLinesPlotTheBytesOutAndInPerSecond)
{
    Start({});
    ASSERT_FALSE(HasFatalFailure());
    for (int period = 1; period <= 3 && !HasFatalFailure(); ++period) {
        RunPeriods(1);
        EXPECT_DOUBLE_EQ(Newest("Bytes Out:"), 10000) << "period " << period;
        EXPECT_DOUBLE_EQ(Newest("Bytes In:"), 3500) << "period " << period;
    }
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(m_Trend->GetChartView()->chart()->series().size(), 2);

    m_Trend->GetTrendSettings()->m_DataType = CDisplayTrend::DATA_SIZES;
    m_Trend->ResetItems();
    RunPeriods(1);
    EXPECT_EQ(m_Trend->GetLines().size(), 8u);
}

TEST_F(DeviceTrendLiveTest, EveryPeriodTheLegendShowsThePeriodsBytesOutAndIn)
{
    Start({});
    ASSERT_FALSE(HasFatalFailure());
    for (int period = 1; period <= 4 && !HasFatalFailure(); ++period) {
        RunPeriods(1);
        EXPECT_EQ(LegendText("Bytes Out:", 1), LegendNumber(100000)) << "period " << period;
        EXPECT_EQ(LegendText("Bytes In:", 1), LegendNumber(35000)) << "period " << period;
        EXPECT_EQ(m_Trend->GetLegend()->GetDevicesNode()->GetPendingText(1), LegendNumber(135000));
        EXPECT_DOUBLE_EQ(Newest("Bytes Out:"), 10000);
        EXPECT_DOUBLE_EQ(Newest("Bytes In:"), 3500);
    }
}

// The server sends its 200-octet frames and gets its 100-octet ones: the
// legend counts them per period under their size classes and the eight
// lines plot them per second.
TEST_F(DeviceTrendLiveTest, BySizeTheLegendCountsThePeriodsFramesInTheirSizeClasses)
{
    Start({});
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(CountedFrameOctets(m_Streams[0]), 200u);
    ASSERT_EQ(CountedFrameOctets(m_Streams[1]), 100u);
    ASSERT_EQ(CountedFrameOctets(m_Streams[2]), 100u);
    m_Trend->GetTrendSettings()->m_DataType = CDisplayTrend::DATA_SIZES;
    m_Trend->ResetItems();
    RunPeriods(2);
    ASSERT_FALSE(HasFatalFailure());

    ASSERT_EQ(m_Trend->GetLines().size(), 8u);
    const std::uint64_t sent = FramesOfLastPeriod(0);
    const std::uint64_t received = FramesOfLastPeriod(1) + FramesOfLastPeriod(2);
    EXPECT_EQ(sent, 500u);
    EXPECT_EQ(received, 350u);
    EXPECT_EQ(LegendText("Size 128 - 255 bytes", 1), LegendNumber(static_cast<double>(sent)));
    EXPECT_EQ(LegendText("Size 65 - 127 bytes", 1), LegendNumber(static_cast<double>(received)));
    EXPECT_EQ(LegendText("Total Packets", 1), LegendNumber(static_cast<double>(sent + received)));
    EXPECT_EQ(LegendText("Size < 64 bytes", 1), LegendNumber(0));
    // Line j plots size class j: 65-127 is line 2, 128-255 line 3.
    EXPECT_DOUBLE_EQ(m_Trend->GetLines()[3]->m_Values.back(), static_cast<double>(sent) / 10);
    EXPECT_DOUBLE_EQ(m_Trend->GetLines()[2]->m_Values.back(), static_cast<double>(received) / 10);
    EXPECT_DOUBLE_EQ(m_Trend->GetLines()[0]->m_Values.back(), 0);
}

TEST_F(DeviceTrendLiveTest, AnActiveTestResultShowsInTheLegendAndOnTheResponseChart)
{
    Start({.m_ActiveTest = true});
    ASSERT_FALSE(HasFatalFailure());
    const TrendTreeItem* row = m_Trend->GetLegend()->GetActiveTestNode();
    ASSERT_NE(row, nullptr);
    ASSERT_NE(m_Trend->GetSecondLine(), nullptr);
    RunPeriods(1);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(row->GetPendingText(1), QString()) << "no test result yet";

    auto result = std::make_unique<ActiveTestResult>();
    result->deviceName = "srv";
    result->status = ActiveTestResult::kStatusAnswered;
    result->roundTrip = 12;
    result->testTime = platform::OleDateTime(2026, 12, 15, 9, 30, 0);
    result->text = "Reply from 10.0.0.2";
    PostUi(CWardlineApp::WM_ActiveTest_Result, reinterpret_cast<std::uintptr_t>(result.release()), nullptr);
    RunPeriods(1);
    ASSERT_FALSE(HasFatalFailure());

    EXPECT_EQ(row->GetPendingText(1), QStringLiteral("12 MSec"));
    EXPECT_FALSE(row->GetPendingText(2).isEmpty());
    ASSERT_FALSE(m_Trend->GetSecondLine()->m_Values.empty());
    EXPECT_DOUBLE_EQ(m_Trend->GetSecondLine()->m_Values.back(), 12);
    const QList<QAbstractSeries*> series = m_Trend->GetSecondChartView()->chart()->series();
    ASSERT_EQ(series.size(), 1);
    auto* response = qobject_cast<QLineSeries*>(series[0]);
    ASSERT_NE(response, nullptr);
    ASSERT_GT(response->count(), 0);
    EXPECT_DOUBLE_EQ(response->at(response->count() - 1).y(), 12);

    // The filled view, for a person to look at.
    m_Trend->resize(900, 600);
    SaveScreenshot(*m_Trend, QStringLiteral("DeviceTrend"));
}

// More partners than the chart may carry lines for: the first rebuild keeps
// the lines of the heaviest, and the legend lists every partner, the plotted
// ones with the colour square of their line, the others with a blank.
TEST_F(DeviceTrendLiveTest, WithMorePartnersThanLinesTheLegendListsAllAndMarksThePlottedOnes)
{
    constexpr int kSenders = 150;
    Start({.m_Senders = kSenders});
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(m_Trend->GetTrendSettings()->m_ViewType, 1);
    // The first period's update rebuilds the lines.
    RunPeriods(1);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(m_Trend->GetPlottedCount(), 100);
    ASSERT_EQ(m_Trend->GetLines().size(), 100u);

    const CTrendTreeCtrl& legend = *m_Trend->GetLegend();
    ASSERT_EQ(legend.GetDevicesNode()->childCount(), kSenders);
    EXPECT_EQ(legend.GetRowCount(), kSenders + 10);
    int plotted = 0;
    for (int row = 0; row < legend.GetDevicesNode()->childCount(); ++row) {
        const auto* node = static_cast<const TrendTreeItem*>(legend.GetDevicesNode()->child(row));
        const CDisplayTrend::CTrendDataSum* item = node->GetItem();
        ASSERT_NE(item, nullptr);
        const int sender = std::stoi(item->m_Name.substr(item->m_Name.rfind('.') + 1)) - kFirstSender;
        ASSERT_TRUE(sender >= 0 && sender < kSenders) << item->m_Name;
        // The 100 fastest senders (the last 100) keep the lines.
        EXPECT_EQ(item->m_Plotted, sender >= kSenders - 100) << item->m_Name;
        const int image = CTrendTreeCtrl::GetImage(node);
        if (item->m_Plotted) {
            ++plotted;
            EXPECT_EQ(image, (item->m_ColourIndex + item->m_Mark) % 16) << item->m_Name;
        } else {
            EXPECT_EQ(image, CTrendTreeCtrl::kImageBlank) << item->m_Name;
        }
    }
    EXPECT_EQ(plotted, 100);
    const CDisplayTrend::CTrendDataSum* fastest = m_Trend->FindItem("10.0.0." + std::to_string(kFirstSender + kSenders - 1));
    ASSERT_NE(fastest, nullptr);
    EXPECT_EQ(fastest->m_PlotIndex, 0);
}

// Needs tshark: it reads the capture back.
class DeviceTrendTsharkTest : public DeviceTrendLiveTest {
protected:
    // tshark's frame bytes, plus the frame check sequence the engine counts,
    // of the frames from and to `ip` in the capture.
    static void TsharkOctets(const std::string& capture, const std::string& ip, std::uint64_t& from,
                             std::uint64_t& to)
    {
        const CommandResult run = RunCommand("tshark -n -r " + Quote(capture) +
                                             " -T fields -E separator=, -e ip.src -e ip.dst -e frame.len");
        ASSERT_EQ(run.status, 0) << "tshark failed";
        std::istringstream lines(run.output);
        std::string line;
        std::uint64_t frames = 0;
        from = to = 0;
        while (std::getline(lines, line)) {
            std::istringstream fields(line);
            std::string source, destination, length;
            std::getline(fields, source, ',');
            std::getline(fields, destination, ',');
            std::getline(fields, length, ',');
            ASSERT_FALSE(length.empty()) << line;
            const std::uint64_t octets = std::stoull(length) + monitor_harness::kFrameCheckOctets;
            from += source == ip ? octets : 0;
            to += destination == ip ? octets : 0;
            ++frames;
        }
        ASSERT_GT(frames, 0u) << "tshark read no frames";
    }
};

TEST_F(DeviceTrendTsharkTest, OpenedBeforeTheFirstFrameTheTotalsAreWhatTsharkCountsFromAndToTheServer)
{
    if (!HaveProgram("tshark"))
        GTEST_SKIP() << "tshark is not installed";
    Start({.m_StartsAfterOpening = true, .m_Seconds = 60});
    ASSERT_FALSE(HasFatalFailure());
    while (m_LastRunUs <= m_ServerToUs + kPeriodUs && !HasFatalFailure())
        RunPeriods(1);
    ASSERT_FALSE(HasFatalFailure());

    std::uint64_t from = 0;
    std::uint64_t to = 0;
    TsharkOctets((m_Root / "paced.pcap").string(), "10.0.0.2", from, to);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(from, 60u * 50 * 200);
    EXPECT_EQ(to, 60u * 35 * 100);
    EXPECT_EQ(LegendText("Bytes Out:", 2), LegendNumber(static_cast<double>(from)));
    EXPECT_EQ(LegendText("Bytes In:", 2), LegendNumber(static_cast<double>(to)));
    // The server has been silent for a period: nothing is current.
    EXPECT_EQ(LegendText("Bytes Out:", 1), LegendNumber(0));
}

struct PrintCase {
    const char* label;
    int chartPrint;
};

class DeviceTrendPrintTest : public DeviceTrendLiveTest, public ::testing::WithParamInterface<PrintCase> {};

TEST_P(DeviceTrendPrintTest, PrintsEveryLegendRowOnceOnPagesHeadedWithTheObjectAndPage)
{
    ASSERT_TRUE(HaveProgram("pdfinfo") && HaveProgram("pdftotext"));
    Start({});
    ASSERT_FALSE(HasFatalFailure());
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

TEST_F(DeviceTrendLiveTest, ThePreviewShowsTheChartPageAndEveryLegendPage)
{
    ASSERT_TRUE(HaveProgram("pdfinfo") && HaveProgram("pdftotext"));
    Start({});
    ASSERT_FALSE(HasFatalFailure());
    AddPartnerItems(200);
    m_Trend->GetTrendSettings()->m_ChartPrint = 1;
    const PreviewPages pages = PreviewOf(*m_Trend, (m_Root / "preview.pdf").string());
    const int expected = m_Trend->GetPrintPageCount();
    EXPECT_GE(expected, 3);
    EXPECT_EQ(pages.shown, expected);
    EXPECT_EQ(pages.printed, expected);
    EXPECT_NE(pages.text.find("srv - Page " + std::to_string(expected) + " of " + std::to_string(expected)),
              std::string::npos);
    EXPECT_NE(pages.text.find("10.1.0.200"), std::string::npos);
}

TEST_F(DeviceTrendLiveTest, ClosingTheWindowKeepsTheLegendsColumnWidthsInPercentOfTheView)
{
    Start({});
    ASSERT_FALSE(HasFatalFailure());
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
