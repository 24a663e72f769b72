// A scheduled report on live data: station 9 talks to srv for eight minutes;
// the report "Weekly" falls due at 08:06, when the first five-minute window
// is complete. Its file holds srv's section with what srv received in that
// window, its partner and the protocol; with a mail server set the same
// text is mailed.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "config/CCfgReport.h"
#include "config/CCfgWardline.h"
#include "config/CWardlineSystemDoc.h"
#include "displays/DisplayTemplates.h"
#include "displays/ReportDoc.h"
#include "shell/CWardlineApp.h"
#include "tests/displays/PacedDisplayFixture.h"
#include "tests/support/SmtpSink.h"
#include "tests/support/TempHome.h"

namespace {

using namespace paced_display;
using monitor_harness::StreamFramesBetween;
namespace fs = std::filesystem;

// Two fixtures drive report documents inside a started application. ReportLiveTest plays a
// generated two-way capture, stores a report that falls due during it and advances the capture
// step by step, so Start has to come before RunReport; the expected figures are computed from the
// same streams that were played. The text is then read back from the written file or from a mail
// sink. ReportEditTest works on a configuration database instead: it saves, renames and deletes
// through ReportDoc and compares the stored rows, or posts a manual print. Posted requests take
// effect when the queue is pumped.
constexpr std::uint64_t kPeriodUs = 10 * kSecondUs;
constexpr std::uint64_t kCaptureUs = kEpochUs;
constexpr std::uint64_t kOpenUs = kCaptureUs + kPeriodUs;
// 360 seconds after the 08:00 start of the capture, which is 08:06.
constexpr std::uint64_t kDueUs = kCaptureUs + 360 * kSecondUs;
// The traffic outlasts the due time by 120 seconds. RunReport stops 60 seconds after the due time,
// so frames are still flowing while the report runs.
constexpr std::uint64_t kEndUs = kCaptureUs + 480 * kSecondUs;
constexpr std::uint8_t kServer = 2;
constexpr std::uint8_t kPartner = 9;

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// string.
std::string ReadAll(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The first value after a row's label ("Packets In:   6000   ..." -> "6000").
std::string FirstValue(const std::string& text, const std::string& label)
{
    const std::size_t at = text.find(label);
    if (at == std::string::npos)
        return {};
    // The search is cut at the end of the label's line, so an empty row gives an empty string and
    // not a value from the next row. On a last line without a newline the length becomes very
    // large and substr stops at the end of the text.
    std::istringstream line(text.substr(at + label.size(), text.find('\n', at) - at - label.size()));
    std::string value;
    line >> value;
    return value;
}

// The values after a row's label.
std::vector<std::string> Values(const std::string& text, const std::string& label)
{
    const std::size_t at = text.find(label);
    if (at == std::string::npos)
        return {};
    // Same cut as in FirstValue, but every word up to the line end is kept: a row "Packets In:
    // 1200 7200 7200" gives three values.
    std::istringstream line(text.substr(at + label.size(), text.find('\n', at) - at - label.size()));
    std::vector<std::string> values;
    for (std::string value; line >> value;)
        values.push_back(value);
    return values;
}

class ReportLiveTest : public PacedDisplayTest {
protected:
    // Leaves the application running on the capture with one stored report that is due at kDueUs.
    // Its ASSERT macros return from this method alone, so callers have to check HasFatalFailure
    // before going on.
    void Start()
    {
        Profile().WriteProfileInt("Configuration", "DisableDNS", 1);
        // The partner sends 20 frames a second to port 53 and srv answers with 10 a second. Port
        // 53 is what makes the traffic show up as DNS in the protocol table.
        m_Streams = {{kPartner, kServer, {{kCaptureUs, kEndUs, 20}}, 1029, 53, 100},
                     {kServer, kPartner, {{kCaptureUs, kEndUs, 10}}, 53, 1029, 200}};
        StartOnCapture(m_Streams, kCaptureUs, {{"srv", "10.0.0.2"}});
        if (HasFatalFailure())
            return;
        ReleaseForDisplaysAt(kOpenUs);
        m_App->CreateReportDocument();
        ASSERT_NE(m_App->GetReportRunner(), nullptr);

        // Weekly on the capture's day at 08:06 local time.
        platform::SystemTime due;
        // Day, hour and minute are derived from the due instant itself, so the schedule follows
        // kDueUs if that constant changes.
        ASSERT_TRUE(FromMicroseconds(kDueUs).GetOleDate().GetAsSystemTime(due));
        auto report = std::make_unique<CCfgReport>();
        report->SetName("Weekly");
        report->SetDayIndex(due.dayOfWeek);
        // Only the hour and minute come from the due time; the date is a fixed filler, as the
        // weekday is set separately through the day index.
        report->SetScheduleTime(platform::OleDateTime(2026, 1, 1, due.hour, due.minute, 0));
        report->SetContent(CCfgReport::CONTENT_ALL_DATA);
        report->SetPrintToFile(true);
        // Mail is requested in both live tests, but a server is set in the second one alone. The
        // first therefore also shows that the file is written without one.
        report->SetSendEmail(true);
        report->SetEmailAddress("ops@example.net");
        // Ownership passes to the system document here; report must not be used afterwards.
        ASSERT_NE(m_App->GetSystemDoc().SaveNewReport(std::move(report)), nullptr);
    }

    // The capture let out to the due minute, the report timer's tick, and
    // the capture on until the run has ended.
    void RunReport()
    {
        RunTo(kDueUs);
        ASSERT_FALSE(HasFatalFailure());
        ReportRunner* runner = m_App->GetReportRunner();
        // The request is only posted. Without the Pump that follows, the run would not have begun
        // when IsRunning is checked.
        runner->PostDueReport();
        Pump();
        auto* doc = dynamic_cast<ReportDoc*>(runner);
        ASSERT_NE(doc, nullptr);
        ASSERT_TRUE(doc->IsRunning());
        // The run gets six more periods, 60 seconds of capture time, to finish. The end at 420
        // seconds lies within the 480 seconds of traffic.
        RunTo(kDueUs + 6 * kPeriodUs, [&](std::uint64_t) {});
        ASSERT_FALSE(doc->IsRunning()) << "the run did not end";
    }

    fs::path ReportFolder() const { return m_Home / "Korvane Reports"; }
    fs::path ReportFile() const
    {
        std::error_code ignored;
        // The first entry is returned, so the folder is expected to hold a single file. With the
        // error code a missing folder gives an empty range instead of an exception, and the result
        // is an empty path.
        for (const auto& entry : fs::directory_iterator(ReportFolder(), ignored))
            return entry.path();
        return {};
    }
    // Expected frame count for one direction, in microseconds of capture time, summed over all
    // streams that match both stations.
    std::uint64_t Frames(std::uint8_t from, std::uint8_t to, std::uint64_t fromUs, std::uint64_t toUs) const
    {
        std::uint64_t frames = 0;
        for (const StationStream& stream : m_Streams)
            if (stream.m_Source == from && stream.m_Destination == to)
                frames += StreamFramesBetween(stream, fromUs, toUs);
        return frames;
    }

    // Filled by Start and read by Frames; before Start every count would be 0.
    std::vector<StationStream> m_Streams;
};

TEST_F(ReportLiveTest, TheDueReportWritesSrvsSectionWithItsFiveMinuteWindowPartnerAndProtocol)
{
    Start();
    ASSERT_FALSE(HasFatalFailure());
    RunReport();
    ASSERT_FALSE(HasFatalFailure());

    const fs::path file = ReportFile();
    ASSERT_FALSE(file.empty()) << "no report file in " << ReportFolder();
    // regex_match has to cover the whole name: the report's name, a two-digit day with month and
    // year, and four digits. The day and the digits stay open.
    EXPECT_TRUE(std::regex_match(file.filename().string(), std::regex("Weekly [0-9]{2}January2026 [0-9]{4}\\.txt")))
        << file.filename();
    const std::string text = ReadAll(file);
    EXPECT_EQ(FirstValue(text, "Device Name:"), "srv") << text;
    EXPECT_EQ(FirstValue(text, "Address:"), "10.0.0.2");
    // At 08:06 the five-minute window holds the interval that began at
    // 08:05; the hour and the eight hours everything since 08:00.
    const std::uint64_t in = Frames(kPartner, kServer, kCaptureUs + 300 * kSecondUs, kDueUs);
    const std::uint64_t out = Frames(kServer, kPartner, kCaptureUs + 300 * kSecondUs, kDueUs);
    const std::uint64_t hourIn = Frames(kPartner, kServer, kCaptureUs, kDueUs);
    // At 20 frames a second, 60 seconds give 1,200 and 360 seconds give 7,200. The literals pin
    // the computed expectations, so a changed stream cannot shift both sides of the comparison
    // unnoticed.
    ASSERT_EQ(in, 1200u);
    ASSERT_EQ(hourIn, 7200u);
    // The columns are five minutes, one hour and eight hours. The capture is six minutes old, so
    // the two longer windows hold the same 7,200 frames.
    EXPECT_EQ(Values(text, "Packets In:"),
              (std::vector<std::string>{std::to_string(in), std::to_string(hourIn), std::to_string(hourIn)}))
        << text;
    EXPECT_EQ(Values(text, "Packets Out:").front(), std::to_string(out)) << text;
    // The partner in the host table, DNS in the protocol table.
    const std::size_t hosts = text.find("Host ");
    // Each search starts at the heading found before it, so an address or name further up in the
    // text cannot satisfy the check, and the protocol table has to follow the host table.
    ASSERT_NE(hosts, std::string::npos);
    EXPECT_NE(text.find("10.0.0.9", hosts), std::string::npos) << text;
    const std::size_t protocols = text.find("Protocol ", hosts);
    ASSERT_NE(protocols, std::string::npos);
    EXPECT_NE(text.find("DNS", protocols), std::string::npos) << text;
    EXPECT_NE(text.find("Sent by Korvane, the network traffic monitor."), std::string::npos);
}

TEST_F(ReportLiveTest, WithAMailServerSetTheSameTextIsMailedUnderTheReportsName)
{
    if (SmtpSink::Python().empty() || !SmtpSink::HaveOpenssl())
        GTEST_SKIP() << "Python's aiosmtpd (python3-aiosmtpd) or the openssl tool is not installed";
    TempFolder sinkFolder{"korvane-report-mail"};
    // Declared after its folder, so the sink is destroyed first and the folder outlives it.
    SmtpSink sink(sinkFolder.Path(), "plain");
    ASSERT_TRUE(sink.Ready()) << sink.Log();
    Start();
    ASSERT_FALSE(HasFatalFailure());
    CCfgWardline* settings = m_App->GetSystemSettings();
    ASSERT_NE(settings, nullptr);
    // The settings object belongs to the running application, so it is filled after Start, and
    // before RunReport because the mail goes out as part of that run.
    settings->SetSmtpServer("127.0.0.1");
    settings->SetSmtpPort(sink.Port());
    settings->SetSmtpSender("korvane@example.net");
    settings->SetSmtpTlsMode(CCfgWardline::kSmtpTlsNone);
    settings->SetUseDefaultMessagingLogon(true);
    RunReport();
    ASSERT_FALSE(HasFatalFailure());

    // The mail may arrive after the run has ended, so the queue is pumped until the sink holds
    // exactly one. The assertion also protects the access to the first element below.
    ASSERT_TRUE(PumpUntil([&] { return sink.Mails().size() == 1; }, 30000)) << sink.Log();
    const std::string mail = sink.Mails()[0];
    EXPECT_NE(mail.find("Subject: Weekly"), std::string::npos) << mail;
    const std::string text = ReadAll(ReportFile());
    EXPECT_NE(mail.find("Packets In:"), std::string::npos) << mail;
    EXPECT_NE(mail.find(text.substr(0, text.find('\n'))), std::string::npos) << "the file's first line";
}

} // namespace

namespace {

// The edit document of a report window on a real configuration database.
class ReportEditTest : public shelltest::MonitorControlTest {
protected:
    // Reads the table directly and not through the document, so it shows what was really stored.
    // Each row is one line with its columns joined by a bar, such as "Weekly|1"; an empty table
    // gives an empty string.
    std::string Rows()
    {
        return config_test::Sqlite(m_Database, "SELECT REPORTNAME, PrintToFile FROM CFGREPORT ORDER BY ID;").output;
    }
    std::string m_Database;
};

TEST_F(ReportEditTest, ANewReportIsStoredOnceAndARenameUpdatesItsRow)
{
    m_Database = MakeConfiguredDatabase({}, {}, {{"srv", "10.0.0.2"}});
    StartApp(m_Database);
    ASSERT_FALSE(HasFatalFailure());
    {
        ReportDoc edit(m_App.get());
        // No report of this name is stored yet, so loading succeeds with a new one.
        ASSERT_TRUE(edit.LoadReport("Weekly"));
        ASSERT_NE(edit.GetReport(), nullptr);
        EXPECT_TRUE(edit.GetReport()->IsNew());
        CCfgReport* report = edit.RefreshItems();
        EXPECT_EQ(edit.GetPrintedItems().size(), 1u) << "all data: the one device";
        report->SetPrintToFile(true);
        ASSERT_TRUE(edit.SaveReport());
        EXPECT_EQ(Rows(), "Weekly|1\n");
    }
    {
        // A second document loads the report by name, so IsNew is now false and the save has to
        // update the existing row. One line in Rows afterwards proves that the rename added no
        // second row.
        ReportDoc edit(m_App.get());
        ASSERT_TRUE(edit.LoadReport("Weekly"));
        ASSERT_FALSE(edit.GetReport()->IsNew());
        edit.GetReport()->SetName("Monthly");
        ASSERT_TRUE(edit.SaveReport());
        EXPECT_EQ(edit.GetReportName(), "Monthly");
        EXPECT_EQ(Rows(), "Monthly|1\n");
        ASSERT_TRUE(edit.DeleteReport());
        EXPECT_EQ(Rows(), "");
        EXPECT_EQ(m_App->GetSystemDoc().FindReport("Monthly"), nullptr);
    }
}

TEST_F(ReportEditTest, PrintNowHandsTheRunnerACopyOfTheReportAsEdited)
{
    // No device is configured, so the report will have no items to print.
    m_Database = MakeConfiguredDatabase({}, {}, {});
    StartApp(m_Database);
    ASSERT_FALSE(HasFatalFailure());
    InstallDisplayTemplates(*m_App, *m_App);
    m_App->CreateReportDocument();
    auto* runner = dynamic_cast<ReportDoc*>(m_App->GetReportRunner());
    ASSERT_NE(runner, nullptr);
    ReportDoc edit(m_App.get());
    ASSERT_TRUE(edit.LoadReport("Unsaved"));
    // The report is posted without being saved first. The runner counts it as pending until Pump
    // delivers the request.
    edit.PostPrintNow();
    // The request waits on the queue; the edit window may close meanwhile.
    EXPECT_EQ(runner->GetPendingRuns(), 1u);
    Pump();
    EXPECT_EQ(runner->GetPendingRuns(), 0u);
    EXPECT_FALSE(runner->IsRunning());
    EXPECT_EQ(runner->GetReportText(), "") << "a manual run without items prints nothing";
}

} // namespace
