// The report runner without a monitor: the item lists, the file name, runs
// that end whatever the monitor does (requests refused, replies that never
// come), requests queued behind a run, a report that goes while it runs, the
// delivery to a file and by mail and what a folder or name in the way does.
#include "displays/ReportDoc.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "config/CCfgDevice.h"
#include "config/CCfgNet.h"
#include "config/ExplorerInfo.h"
#include "displays/ReportHost.h"
#include "foundation/RequestRegistry.h"
#include "monitor/MonitorActionMessage.h"
#include "tests/displays/FakeDisplayHost.h"
#include "tests/support/CupsServer.h"
#include "tests/support/TempHome.h"
#include "tests/support/TextFiles.h"

namespace {

using namespace displays_test;
namespace fs = std::filesystem;

// Reads in binary, so the text compares byte for byte with the mail body. A file that cannot be
// opened gives an empty string.
std::string ReadAll(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Lists one level only and includes folders. With the error code a folder that does not exist
// gives an empty list instead of an exception, which the test of the unsaved manual run relies on.
// The order is whatever the file system gives.
std::vector<fs::path> FilesIn(const fs::path& folder)
{
    std::vector<fs::path> files;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(folder, ignored))
        files.push_back(entry.path());
    return files;
}

// Drives the runner by hand. RequestRun and PostDueReport only leave requests with the fake host,
// Deliver passes them to the runner, and time moves only through AdvanceSeconds. A test thus
// decides when a run starts and when its limit has passed, with no waiting. File, mail and monitor
// results are read from the temporary folder and the host's records.
class ReportDocTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_Host.m_Clock.Set(Timestamp::FromCTime(1'767'600'000)); // 2026-01-05 08:00 UTC
        m_Host.m_SystemDoc.SetDatabasePath(m_Folder.Path().string() + "/");
        m_Host.m_Reports.m_Runner = &m_Runner;
        m_Report.SetName("Weekly");
        // By default a report goes both to a file and by mail; tests that look at one of them
        // switch the other off.
        m_Report.SetPrintToFile(true);
        m_Report.SetSendEmail(true);
        m_Report.SetEmailAddress("ops@example.org");
    }

    // A configured device known by its IP address.
    ExplorerInfo& AddDevice(const std::string& name, const std::string& address)
    {
        auto record = std::make_unique<CCfgDevice>();
        record->SetName(name);
        record->SetAddressType(CCfgDevice::kAddressIp);
        record->SetAddress(address);
        ExplorerInfo& item = m_Host.AddDevice(name);
        item.SetKind(ExplorerInfo::KIND_DEVICE);
        // The item gets a plain pointer; the record itself moves into m_Devices, which keeps it
        // alive after this method returns.
        item.SetRecord(record.get());
        m_Devices.push_back(std::move(record));
        return item;
    }
    // Hands the posted report requests to the runner, as the queue does.
    void Deliver()
    {
        // The request is copied and removed before the runner sees it, because handling it may
        // post another into the same vector. Those are picked up by the same loop, so on return
        // the queue is empty.
        while (!m_Host.m_Reports.m_Requests.empty()) {
            const FakeReportHost::Request request = m_Host.m_Reports.m_Requests.front();
            m_Host.m_Reports.m_Requests.erase(m_Host.m_Reports.m_Requests.begin());
            m_Runner.OnReportRequest(request.kind, request.id);
        }
    }
    // Moves the clock only. The runner notices the new time at the next PostDueReport.
    void AdvanceSeconds(std::int64_t seconds)
    {
        Timestamp now = m_Host.m_Clock.Now();
        now.Add(TimeSpan(seconds, TimeUnitSeconds));
        m_Host.m_Clock.Set(now);
    }
    // A report of the list like m_Report, due in the clock's minute.
    void AddReportDueNow(const std::string& name)
    {
        auto due = std::make_unique<CCfgReport>(m_Report);
        due->SetName(name);
        platform::SystemTime local;
        ASSERT_TRUE(m_Host.m_Clock.Now().GetOleDate().GetAsSystemTime(local));
        due->SetDayIndex(local.dayOfWeek);
        // Only hour and minute come from the clock. The date is a fixed 1 January while the clock
        // stands at 5 January, so the day the report is due rests on the day index alone.
        due->SetScheduleTime(platform::OleDateTime(2026, 1, 1, local.hour, local.minute, 0));
        m_Host.m_SystemDoc.GetReportList().push_back(std::move(due));
    }
    fs::path ReportFolder() const { return m_Folder.Path() / "Korvane Reports"; }
    std::vector<std::string> Calls() const { return m_Host.m_Reports.m_Calls; }
    // Counts both kinds of cancel, for conversations and for summaries, and passes over the other
    // posted messages.
    std::size_t CancelsPosted() const
    {
        std::size_t cancels = 0;
        for (const auto& message : m_Host.m_Posted)
            if (dynamic_cast<const MonitorConversationCancelMessage*>(message.get()) != nullptr ||
                dynamic_cast<const MonitorSummaryCancelMessage*>(message.get()) != nullptr)
                ++cancels;
        return cancels;
    }

    TempFolder m_Folder{"korvane-report"};
    FakeDisplayHost m_Host;
    std::vector<std::unique_ptr<CCfgDevice>> m_Devices;
    // Declared after the host it points to, so it is destroyed before it.
    ReportDoc m_Runner{&m_Host};
    CCfgReport m_Report;
};

TEST_F(ReportDocTest, TheReportFileIsNamedInEnglishAndKeepsPathSeparatorsOut)
{
    const platform::OleDateTime at(2002, 3, 5, 14, 30, 0);
    // Day with two digits, English month name and year, then hour and minute: 5 March 2002, 14:30
    // gives "05March2002 1430".
    EXPECT_EQ(ReportDoc::ReportFileName("Weekly", at), "Weekly 05March2002 1430.txt");
    // Only the slash is replaced; the dots stay, harmless once no separator follows them. In the
    // next line the backslash and the tab each become an underscore.
    EXPECT_EQ(ReportDoc::ReportFileName("../x", at), ".._x 05March2002 1430.txt");
    EXPECT_EQ(ReportDoc::ReportFileName("a\\b\tc", at), "a_b_c 05March2002 1430.txt");
}

TEST_F(ReportDocTest, AllDataPrintsEveryDeviceThenEveryNetworkAndSelectedItemsTheMembers)
{
    ExplorerInfo& srv = AddDevice("srv", "10.0.0.5");
    ExplorerInfo& box = AddDevice("box", "10.0.0.6");
    CCfgNet lanRecord;
    lanRecord.SetName("lan");
    ExplorerInfo lan;
    lan.SetKind(ExplorerInfo::KIND_NETWORK);
    lan.SetRecord(&lanRecord);
    m_Host.m_Fakes.application.m_NetworkMap["lan"] = &lan;
    // An item left without its record is no device to report.
    m_Host.AddDevice("gone");

    std::vector<ExplorerInfo*> skipped;
    ReportDoc::BuildItemLists(m_Report, m_Host.GetConfiguration(), skipped);
    // srv was added before box but comes after it: devices are listed by name, and networks follow
    // the devices.
    EXPECT_EQ(m_Report.GetItemList(), (std::vector<ExplorerInfo*>{&box, &srv, &lan}));
    EXPECT_TRUE(skipped.empty());

    // Membership is kept in each record under the report's id, so the id has to be set before the
    // members are marked with the same number.
    m_Report.SetId(3);
    m_Report.SetContent(CCfgReport::CONTENT_ITEMS);
    srv.GetDevice()->SetReportMember(3, true);
    lanRecord.SetReportMember(3, true);
    ReportDoc::BuildItemLists(m_Report, m_Host.GetConfiguration(), skipped);
    EXPECT_EQ(m_Report.GetItemList(), (std::vector<ExplorerInfo*>{&srv, &lan}));
    // A device that is configured but not a member is reported back as skipped, while "gone",
    // which has no record, appears in neither list.
    EXPECT_EQ(skipped, std::vector<ExplorerInfo*>{&box});
    // The host outlives this test's local network and record, so its pointer to them is removed
    // before they go.
    m_Host.m_Fakes.application.m_NetworkMap.clear();
    lan.SetRecord(ExplorerInfo::Record{});
}

TEST_F(ReportDocTest, AReportWithNothingToPrintWritesItsTitleAndFooterToTheFileAndTheMail)
{
    // With no device configured there is nothing to ask the monitor, so the whole run starts and
    // ends inside Deliver.
    m_Runner.RequestRun(m_Report, false);
    Deliver();
    EXPECT_FALSE(m_Runner.IsRunning());
    const std::vector<fs::path> files = FilesIn(ReportFolder());
    ASSERT_EQ(files.size(), 1u);
    // The clock has not moved since the run, so the same name can be worked out here.
    EXPECT_EQ(files[0].filename().string(), ReportDoc::ReportFileName("Weekly", m_Host.m_Clock.Now().GetOleDate()));
    const std::string text = ReadAll(files[0]);
    EXPECT_NE(text.find("Weekly -"), std::string::npos) << text;
    EXPECT_NE(text.find("Sent by Korvane, the network traffic monitor."), std::string::npos) << text;
    EXPECT_EQ(text.find("Device Name:"), std::string::npos);
    EXPECT_EQ(Calls(), std::vector<std::string>{"mail ops@example.org|Weekly"});
    // The mail carries exactly the text of the file, not a version of its own.
    EXPECT_EQ(m_Host.m_Reports.m_MailBodies, std::vector<std::string>{text});
}

TEST_F(ReportDocTest, WhenTheMonitorTakesNoRequestEachItemIsWrittenWithWhatThereIs)
{
    AddDevice("srv", "10.0.0.5");
    AddDevice("box", "10.0.0.6");
    // Each post to the monitor is refused, so no item has a reply to wait for and the run ends
    // without the clock moving.
    m_Host.m_PostsSucceed = false;
    m_Runner.RequestRun(m_Report, false);
    Deliver();
    EXPECT_FALSE(m_Runner.IsRunning());
    const std::string text = m_Runner.GetReportText();
    // The text stays readable after the run has ended. The two positions show the order of the
    // sections: box before srv, by name.
    const std::size_t box = text.find("box");
    const std::size_t srv = text.find("srv");
    ASSERT_NE(box, std::string::npos) << text;
    ASSERT_NE(srv, std::string::npos) << text;
    EXPECT_LT(box, srv);
    EXPECT_NE(text.find("Device Name:"), std::string::npos);
    EXPECT_NE(text.find("Active Test Response:"), std::string::npos);
    EXPECT_EQ(text.find("5 Min."), std::string::npos) << "no interval table without a summary";
    EXPECT_NE(text.find("Host"), std::string::npos);
    EXPECT_NE(text.find("Protocol"), std::string::npos);
    // A refused request must not stay registered, or it would wait for a reply that cannot come.
    EXPECT_TRUE(m_Host.GetRequestRegistry().GetCount() == 0);
}

TEST_F(ReportDocTest, AnItemWhoseRepliesDoNotComeEndsSixtySecondsAfterItWasAskedFor)
{
    AddDevice("srv", "10.0.0.5");
    m_Runner.RequestRun(m_Report, false);
    Deliver();
    ASSERT_TRUE(m_Runner.IsRunning());
    // Posts succeed but the fake host never replies: the run now waits with its requests
    // registered.
    EXPECT_FALSE(m_Host.m_Posted.empty());
    EXPECT_FALSE(m_Host.GetRequestRegistry().GetCount() == 0);

    // The limit is tested on both sides: at 59 seconds the run goes on, and one second later, at
    // exactly 60, it ends. PostDueReport is the call that checks it.
    AdvanceSeconds(59);
    m_Runner.PostDueReport();
    Deliver();
    EXPECT_TRUE(m_Runner.IsRunning());
    AdvanceSeconds(1);
    m_Runner.PostDueReport();
    Deliver();
    EXPECT_FALSE(m_Runner.IsRunning());
    // Its requests are withdrawn: a late reply finds nothing.
    EXPECT_TRUE(m_Host.GetRequestRegistry().GetCount() == 0);
    EXPECT_GT(CancelsPosted(), 0u);
    // Running out of time still delivers: the file is written with a section for the item, without
    // the missing data.
    ASSERT_EQ(FilesIn(ReportFolder()).size(), 1u);
    EXPECT_NE(ReadAll(FilesIn(ReportFolder())[0]).find("srv"), std::string::npos);
}

TEST_F(ReportDocTest, ARunAskedForDuringAnotherWaitsAndPrintNowNeitherStoresNorMails)
{
    AddDevice("srv", "10.0.0.5");
    m_Runner.RequestRun(m_Report, false);
    Deliver();
    ASSERT_TRUE(m_Runner.IsRunning());
    // The second argument marks a manual run. The same report is used for both, so the differences
    // below come from that argument only.
    m_Runner.RequestRun(m_Report, true);
    Deliver();
    EXPECT_EQ(m_Runner.GetPendingRuns(), 1u);
    EXPECT_TRUE(m_Host.m_Reports.m_Requests.empty()) << "a waiting run is not posted again";

    // Ending the first run starts the waiting one inside the same Deliver. Its own 60 seconds
    // begin only then, which is why the clock has to move once more further down.
    AdvanceSeconds(60);
    m_Runner.PostDueReport();
    Deliver();
    // The scheduled run ended and delivered; the manual one runs now.
    EXPECT_EQ(FilesIn(ReportFolder()).size(), 1u);
    EXPECT_EQ(Calls().size(), 1u);
    ASSERT_TRUE(m_Runner.IsRunning());
    EXPECT_EQ(m_Runner.GetPendingRuns(), 0u);
    AdvanceSeconds(60);
    m_Runner.PostDueReport();
    Deliver();
    EXPECT_FALSE(m_Runner.IsRunning());
    // Still one file and one mail, both from the scheduled run, although m_Report asks for both.
    EXPECT_EQ(FilesIn(ReportFolder()).size(), 1u);
    EXPECT_EQ(Calls().size(), 1u);
}

TEST_F(ReportDocTest, AReportThatGoesDuringItsRunChangesNothingInTheRun)
{
    AddDevice("srv", "10.0.0.5");
    auto report = std::make_unique<CCfgReport>(m_Report);
    m_Runner.RequestRun(*report, false);
    Deliver();
    // The report goes after the run has started. From here on the run must work from what it took
    // over, as reading through the caller's object would touch freed memory.
    report.reset();
    AdvanceSeconds(60);
    m_Runner.PostDueReport();
    Deliver();
    EXPECT_FALSE(m_Runner.IsRunning());
    ASSERT_EQ(FilesIn(ReportFolder()).size(), 1u);
    // rfind with position 0 looks only at the start, so this asks whether the name begins with
    // "Weekly ".
    EXPECT_EQ(FilesIn(ReportFolder())[0].filename().string().rfind("Weekly ", 0), 0u);
}

TEST_F(ReportDocTest, AFileInPlaceOfTheReportFolderRaisesOneEventAndWritesNothing)
{
    // A plain file with the folder's name keeps the folder from being created.
    WriteFile(ReportFolder(), "not a folder");
    m_Report.SetSendEmail(false);
    m_Runner.RequestRun(m_Report, false);
    Deliver();
    ASSERT_EQ(Calls().size(), 1u);
    // Mail is off, so the event is the only call recorded. Just its beginning is compared, because
    // the error text after the colon depends on the system.
    EXPECT_EQ(Calls()[0].rfind("event 3290 " + ReportFolder().string() + ": ", 0), 0u) << Calls()[0];
    EXPECT_EQ(ReadAll(ReportFolder()), "not a folder");
}

TEST_F(ReportDocTest, AReportNamedWithADotDotPathStaysInsideTheReportFolder)
{
    m_Report.SetName("../x");
    m_Report.SetSendEmail(false);
    m_Runner.RequestRun(m_Report, false);
    Deliver();
    const std::vector<fs::path> files = FilesIn(ReportFolder());
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].filename().string().rfind(".._x ", 0), 0u);
    // FilesIn counts the folder itself as one entry, so a second entry would be a file that had
    // got out of it.
    EXPECT_EQ(FilesIn(m_Folder.Path()).size(), 1u) << "only the report folder beside the database";
}

TEST_F(ReportDocTest, WhenTheMonitorStopsMidRunTheRunEndsByItsLimitAndTheNextDueReportRuns)
{
    AddDevice("srv", "10.0.0.5");
    m_Runner.RequestRun(m_Report, false);
    Deliver();
    ASSERT_TRUE(m_Runner.IsRunning());
    // The monitor stops while the item waits. The time limit has to be checked even then, although
    // due reports are not asked for in this state; otherwise the run would never end and would
    // hold up the next ones.
    m_Host.m_MonitorState = 0;
    AdvanceSeconds(60);
    m_Runner.PostDueReport();
    Deliver();
    EXPECT_FALSE(m_Runner.IsRunning());
    EXPECT_EQ(FilesIn(ReportFolder()).size(), 1u);

    // Another report falls due once the monitor runs again.
    AddReportDueNow("Daily");
    m_Host.m_MonitorState = 1;
    // Taken before the new run, since messages of the first run are still in the list.
    const std::size_t posted = m_Host.m_Posted.size();
    m_Runner.PostDueReport();
    Deliver();
    EXPECT_TRUE(m_Runner.IsRunning());
    EXPECT_GT(m_Host.m_Posted.size(), posted) << "the new run asks the monitor";
}

TEST_F(ReportDocTest, ADueReportIsAskedForOnlyWhileTheMonitorRuns)
{
    AddReportDueNow("Weekly");
    // The check made while the monitor is stopped must not use up the report's minute: the next
    // one, at the same clock time, still posts it.
    m_Host.m_MonitorState = 0;
    m_Runner.PostDueReport();
    EXPECT_TRUE(m_Host.m_Reports.m_Requests.empty());
    m_Host.m_MonitorState = 1;
    m_Runner.PostDueReport();
    ASSERT_EQ(m_Host.m_Reports.m_Requests.size(), 1u);
    EXPECT_EQ(m_Host.m_Reports.m_Requests[0].kind, ReportRunner::REQUEST_SCHEDULED);
    // Due once in its minute.
    Deliver();
    // The run has already ended, as there is no device, so it is the minute already served and not
    // a busy runner that holds the report back.
    m_Runner.PostDueReport();
    EXPECT_TRUE(m_Host.m_Reports.m_Requests.empty());
}

} // namespace

namespace {

// A report that prints, on a CUPS scheduler of the test's own with a raw
// default queue.
class ReportPrintCupsTest : public ReportDocTest {
protected:
    void SetUp() override
    {
        // The skip comes before anything is set up: GTEST_SKIP returns from SetUp and the test
        // body does not run. m_Server then stays null.
        const std::string why = CupsServer::Unavailable();
        if (!why.empty())
            GTEST_SKIP() << why;
        ReportDocTest::SetUp();
        m_Server = std::make_unique<CupsServer>();
        ASSERT_TRUE(m_Server->Ready()) << m_Server->Log();
        ASSERT_TRUE(m_Server->AddRawQueue("Q")) << m_Server->Log();
        // The report names no printer, so its jobs go to the default queue, which must be this one
        // for the tests to find them.
        ASSERT_TRUE(m_Server->SetServerDefault("Q")) << m_Server->Log();
        AddDevice("srv", "10.0.0.5");
        AddDevice("box", "10.0.0.6");
        // Sections at once: the monitor takes no request.
        m_Host.m_PostsSucceed = false;
    }

    std::unique_ptr<CupsServer> m_Server;
};

TEST_F(ReportPrintCupsTest, AReportThatPrintsSendsOneJobPerSectionBesidesItsFile)
{
    m_Report.SetPrintToPrinter(true);
    m_Report.SetSendEmail(false);
    m_Runner.RequestRun(m_Report, false);
    Deliver();
    const std::vector<CupsServer::Job> jobs = m_Server->FinishedJobs("Q");
    // One job for each of the two devices, while the file holds both sections together.
    EXPECT_EQ(jobs.size(), 2u) << m_Server->Log();
    EXPECT_EQ(FilesIn(ReportFolder()).size(), 1u);
    // A raw queue passes the data on unfiltered, so the report's text can be searched for as it
    // is.
    const std::string printed = ReadAll(m_Server->DeviceFile("Q"));
    EXPECT_NE(printed.find("Device Name:"), std::string::npos) << printed;
}

TEST_F(ReportPrintCupsTest, PrintNowPrintsEachSectionAndNeitherStoresNorMails)
{
    // The fixture's report has file and mail switched on, so their absence below is due to the
    // manual run.
    m_Runner.RequestRun(m_Report, true);
    Deliver();
    EXPECT_EQ(m_Server->FinishedJobs("Q").size(), 2u) << m_Server->Log();
    EXPECT_TRUE(FilesIn(ReportFolder()).empty());
    EXPECT_TRUE(Calls().empty());
}

} // namespace
