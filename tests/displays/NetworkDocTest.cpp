// The network document on a started application whose monitor messages are
// kept: opening by name (an unknown name, a network without an adapter),
// the trend settings' defaults, and the start and close of its data
// logging as view administration runs them.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "config/CCfgNet.h"
#include "config/CCfgWardline.h"
#include "foundation/IpAddress.h"
#include "config/ExplorerInfo.h"
#include "displays/DisplayTemplates.h"
#include "displays/NetworkDoc.h"
#include "events/LogDoc.h"
#include "monitor/MonitorActionMessage.h"
#include "monitor/MonitorControlMessage.h"
#include "platform/ui/DocTemplate.h"
#include "tests/displays/ReplyBuilders.h"
#include "tests/shell/MonitorControlSupport.h"
#include "tests/support/DialogScript.h"
#include "tests/support/ScopedFileSizeLimit.h"
#include "tests/support/SystemEvents.h"
#include "tests/support/TextFiles.h"

namespace {

// The local time zone of the process, for as long as it lives.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone)
    {
        if (const char* old = std::getenv("TZ"))
            m_Old = old;
        m_HadOld = std::getenv("TZ") != nullptr;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~ScopedTimeZone()
    {
        if (m_HadOld)
            ::setenv("TZ", m_Old.c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    std::string m_Old;
    bool m_HadOld = false;
};

// A capture-file adapter has no hardware address: all zeros.
constexpr const char* kAdapterMac = "00:00:00:00:00:00";

using namespace displays_test;

class OpenNetworkDoc : public NetworkDoc {
public:
    using NetworkDoc::NetworkDoc;
    using NetworkDoc::m_HostKey;
    using NetworkDoc::m_ProtocolKey;
    using NetworkDoc::m_Trend;
    using NetworkDoc::m_TrendKey;
};

class NetworkDocTest : public shelltest::MonitorControlTest {
protected:
    void SetUp() override
    {
        // "lan" is bound to adapter 0 below, "loose" to none.
        const std::string file = MakeConfiguredDatabase(
            {{"lan", kAdapterMac}, {"loose", "02:00:00:00:00:99"}},
            [](CCfgWardline& settings) { settings.SetCsvLoggingEnabled(true); }, {});
        StartApp(file, [](shelltest::TestApp& app) { InstallDisplayTemplates(app, app); });
        m_App->m_CsvInterval = 10;
        Deliver(std::make_unique<MonitorControlStartMessage>(false, true));
        ASSERT_EQ(m_App->GetMonitorState(), 1);
        ASSERT_NE(Item("lan"), nullptr);
        ASSERT_NE(Item("loose"), nullptr);
        Item("lan")->GetNetwork()->SetAdapterIndex(0);
        Item("loose")->GetNetwork()->SetAdapterIndex(CCfgNet::kNoAdapter);
        m_App->m_Posted.clear();
    }

    // Logging documents whose requests the test can read.
    void MakeOpenLoggingDocuments()
    {
        m_App->SetTemplateFactories(
            CWardlineApp::TEMPLATE_NETWORK_LOGGING, [this] { return std::make_unique<OpenNetworkDoc>(m_App.get()); },
            [] { return nullptr; }, [] { return nullptr; });
    }
    ExplorerInfo* Item(const std::string& name)
    {
        auto& map = m_App->GetNetworkMap();
        const auto found = map.find(name);
        return found != map.end() ? found->second : nullptr;
    }
    std::vector<ui::Document*> LoggingDocuments() const
    {
        return m_App->GetTemplate(CWardlineApp::TEMPLATE_NETWORK_LOGGING)->GetDocuments();
    }
    int LoggingFailures(const std::string& name) const
    {
        int count = 0;
        for (const auto& event : SystemEventsOf(*m_App->GetLogDoc()))
            count += event.id == 609 && event.text == "Cannot start data logging for " + name ? 1 : 0;
        return count;
    }
    std::size_t CountPosted(std::uint32_t number) const
    {
        std::size_t count = 0;
        for (const auto& message : m_App->m_Posted)
            count += message->m_Number == number ? 1 : 0;
        return count;
    }
    std::filesystem::path LogFolder() const { return m_Home / "Control_log"; }
    // The network logs in the log folder (the event log lives there too).
    std::vector<std::string> NetworkLogs() const
    {
        std::vector<std::string> logs;
        for (const std::string& name : FolderEntries(LogFolder()))
            if (name.rfind("Net", 0) == 0)
                logs.push_back(name);
        return logs;
    }
};

// An unknown name and a network bound to no adapter both give a document
// that shows nothing: no item, not open, nothing asked of the monitor.
struct EmptyOpenCase {
    const char* label;
    const char* path;
    bool notFoundBox;
};

class NetworkDocEmptyOpenTest : public NetworkDocTest, public ::testing::WithParamInterface<EmptyOpenCase> {};

TEST_P(NetworkDocEmptyOpenTest, OpensAnEmptyDocument)
{
    const EmptyOpenCase& scene = GetParam();
    DialogScript script;
    if (scene.notFoundBox)
        script.ExpectBox(modal::PressOk);
    OpenNetworkDoc doc(m_App.get());
    EXPECT_TRUE(doc.OnOpenDocument(scene.path));
    ASSERT_EQ(script.GetSeen().size(), scene.notFoundBox ? 1u : 0u);
    if (scene.notFoundBox)
        EXPECT_NE(script.GetSeen()[0].text.toStdString().find("Device not found"), std::string::npos)
            << script.GetSeen()[0].text.toStdString();
    EXPECT_FALSE(doc.IsObjectOpen());
    EXPECT_EQ(doc.GetExplorerItem(), nullptr);
    EXPECT_FALSE(doc.StartDataLogging());
    EXPECT_FALSE(doc.IsLoggingDocument());
    EXPECT_EQ(doc.GetSummaryLog(), nullptr);
    EXPECT_TRUE(m_App->m_Posted.empty());
}

INSTANTIATE_TEST_SUITE_P(Names, NetworkDocEmptyOpenTest,
                         ::testing::Values(EmptyOpenCase{"UnknownName", "C:\\Data\\nowhere", true},
                                           EmptyOpenCase{"NetworkWithoutAdapter", "loose", false}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(NetworkDocTest, ATrendBarHeightAbsentFromTheProfileOpensAsFifty)
{
    OpenNetworkDoc doc(m_App.get());
    ASSERT_TRUE(doc.OnOpenDocument("lan"));
    EXPECT_TRUE(doc.IsObjectOpen());
    EXPECT_EQ(doc.GetExplorerItem(), Item("lan"));
    EXPECT_EQ(doc.m_Trend.m_BarHeight, 50);
}

// Logging of a network as view administration starts it: refused for a
// network without an adapter, and for a log folder path taken by a plain
// file (system event 609, no document kept).
struct LoggingStartCase {
    const char* label;
    const char* network;
    bool logPathIsAFile;
    int failures;
};

class NetworkLoggingStartTest : public NetworkDocTest, public ::testing::WithParamInterface<LoggingStartCase> {};

TEST_P(NetworkLoggingStartTest, StartsNothing)
{
    const LoggingStartCase& scene = GetParam();
    std::filesystem::remove_all(LogFolder());
    if (scene.logPathIsAFile)
        WriteFile(LogFolder(), "not a folder\n");
    const int before = LoggingFailures(scene.network);
    EXPECT_FALSE(m_App->GetViewAdministration().StartNetworkLogging(*Item(scene.network)));
    EXPECT_EQ(LoggingFailures(scene.network) - before, scene.failures);
    EXPECT_TRUE(LoggingDocuments().empty());
    EXPECT_EQ(CountPosted(WM_Trend_Install), 0u);
    EXPECT_EQ(CountPosted(WM_Conversation_Install), 0u);
    EXPECT_EQ(std::filesystem::is_regular_file(LogFolder()), scene.logPathIsAFile);
    if (!scene.logPathIsAFile)
        EXPECT_FALSE(std::filesystem::exists(LogFolder()));
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, NetworkLoggingStartTest,
    ::testing::Values(LoggingStartCase{"NetworkWithoutAdapter", "loose", false, 0},
                      LoggingStartCase{"LogFolderPathIsAPlainFile", "lan", true, 1}),
    [](const auto& info) { return std::string(info.param.label); });

// A started log: three files, the three requests posted, one document per
// network however often it is started, the requests posted again after a
// monitor reset, and a close that withdraws them.
// A line that does not fit is said once, naming the file and the network.
TEST_F(NetworkDocTest, AFailedDataLogWriteIsSaidOnceNamingTheNetwork)
{
    MakeOpenLoggingDocuments();
    ASSERT_TRUE(m_App->GetViewAdministration().StartNetworkLogging(*Item("lan")));
    ASSERT_EQ(LoggingDocuments().size(), 1u);
    auto* doc = dynamic_cast<NetworkDoc*>(LoggingDocuments()[0]);
    ASSERT_NE(doc, nullptr);
    NetworkDoc::CNetLogFile& log = *doc->GetProtocolLog();
    const std::string before = ReadFile(log.GetPath());
    {
        ScopedFileSizeLimit limit(before.size() + 4);
        for (int i = 0; i < 2; ++i) {
            log.WriteLine("Dec-13-2002,14:05:09,TCP,135000,850,1.08");
            log.CloseAfterWrite();
        }
    }
    EXPECT_EQ(ReadFile(log.GetPath()), before);
    Pump();
    std::vector<std::string> said;
    for (const auto& event : SystemEventsOf(*m_App->GetLogDoc()))
        if (event.id == LogDoc::kStringLogLineNotWritten)
            said.push_back(event.text);
    EXPECT_EQ(said, std::vector<std::string>{log.GetPath() + " (Network lan): " + std::strerror(EFBIG)});
}

TEST_F(NetworkDocTest, AStartedLogHasItsFilesAndRequestsPostsThemAgainAfterAResetAndItsCloseWithdrawsThem)
{
    MakeOpenLoggingDocuments();
    ASSERT_TRUE(m_App->GetViewAdministration().StartNetworkLogging(*Item("lan")));
    ASSERT_TRUE(m_App->GetViewAdministration().StartNetworkLogging(*Item("lan")));
    ASSERT_EQ(LoggingDocuments().size(), 1u);
    auto* doc = dynamic_cast<OpenNetworkDoc*>(LoggingDocuments()[0]);
    ASSERT_NE(doc, nullptr);
    EXPECT_TRUE(doc->IsLoggingDocument());
    EXPECT_EQ(CountPosted(WM_Trend_Install), 1u);
    EXPECT_EQ(CountPosted(WM_Conversation_Install), 2u);

    std::vector<std::string> logs;
    for (const std::string& name : NetworkLogs())
        logs.push_back(name.substr(0, name.find("lan_") + 4));
    EXPECT_EQ(logs, (std::vector<std::string>{"NetConv_lan_", "NetProt_lan_", "NetSum_lan_"}));

    // After a monitor reset or restart the requests are withdrawn and
    // posted anew.
    m_App->m_Posted.clear();
    doc->RefreshAllViews();
    EXPECT_EQ(CountPosted(WM_Trend_Uninstall), 1u);
    EXPECT_EQ(CountPosted(WM_Conversation_Uninstall), 2u);
    EXPECT_EQ(CountPosted(WM_Trend_Install), 1u);
    EXPECT_EQ(CountPosted(WM_Conversation_Install), 2u);

    const std::vector<std::uint64_t> ids = {doc->m_TrendKey.m_Id, doc->m_HostKey.m_Id, doc->m_ProtocolKey.m_Id};
    for (const std::uint64_t id : ids)
        ASSERT_NE(id, 0u);
    m_App->m_Posted.clear();
    m_App->GetViewAdministration().StopNetworkLogging(*Item("lan"));
    EXPECT_TRUE(LoggingDocuments().empty());
    EXPECT_EQ(CountPosted(WM_Trend_Uninstall), 1u);
    EXPECT_EQ(CountPosted(WM_Conversation_Uninstall), 2u);
    for (const std::uint64_t id : ids)
        EXPECT_EQ(m_App->GetRequestRegistry().Find(id), nullptr) << id;
}

// Every request of a network's document (its log's trend, stations and
// protocols, the interface's own summary) runs on the clock the
// application gives its monitor.
TEST_F(NetworkDocTest, EveryRequestedActionRunsOnTheApplicationsMonitorClock)
{
    MakeOpenLoggingDocuments();
    ASSERT_TRUE(m_App->GetViewAdministration().StartNetworkLogging(*Item("lan")));
    ASSERT_EQ(LoggingDocuments().size(), 1u);
    auto* doc = dynamic_cast<OpenNetworkDoc*>(LoggingDocuments()[0]);
    ASSERT_NE(doc, nullptr);
    doc->RequestSummary(true, false);
    const auto requests = m_App->Posted<MonitorActionRequestMessage>();
    EXPECT_EQ(CountPosted(WM_Conversation_Install), 2u);
    EXPECT_EQ(CountPosted(WM_Summary_Install), 1u);
    ASSERT_EQ(requests.size(), 4u);
    for (const MonitorActionRequestMessage* request : requests)
        EXPECT_EQ(&request->GetAction()->GetClock(), &m_App->GetMonitorClock()) << request->m_Number;
}

// A log goes on in the files of the day it started, also once that day is
// over: here the day ends by moving the process from the westernmost to the
// easternmost time zone, 26 hours ahead.
TEST_F(NetworkDocTest, ALogKeepsTheDayItStartedWithWhenTheDayChanges)
{
    std::string startDay;
    std::string firstDate;
    NetworkDoc* doc = nullptr;
    {
        ScopedTimeZone west("KVW+12");
        ASSERT_TRUE(m_App->GetViewAdministration().StartNetworkLogging(*Item("lan")));
        ASSERT_EQ(LoggingDocuments().size(), 1u);
        doc = dynamic_cast<NetworkDoc*>(LoggingDocuments()[0]);
        ASSERT_NE(doc, nullptr);
        startDay = platform::OleDateTime::GetCurrentTime().Format("%Y_%m_%d");
        firstDate = platform::OleDateTime::GetCurrentTime().Format("%b-%d-%Y");
        doc->UpdateViews(nullptr, HINT_TREND);
    }
    {
        ScopedTimeZone east("KVE-14");
        ASSERT_NE(platform::OleDateTime::GetCurrentTime().Format("%Y_%m_%d"), startDay);
        doc->UpdateViews(nullptr, HINT_TREND);
        doc->UpdateViews(nullptr, HINT_HOSTS);
        doc->UpdateViews(nullptr, HINT_PROTOCOLS);
    }
    EXPECT_EQ(NetworkLogs(), (std::vector<std::string>{"NetConv_lan_" + startDay + ".txt",
                                                                     "NetProt_lan_" + startDay + ".txt",
                                                                     "NetSum_lan_" + startDay + ".txt"}));
    std::stringstream summary(ReadFile(LogFolder() / ("NetSum_lan_" + startDay + ".txt")));
    std::vector<std::string> lines;
    for (std::string line; std::getline(summary, line);)
        lines.push_back(line);
    ASSERT_EQ(lines.size(), 3u);
    // The lines carry the time they were written.
    EXPECT_EQ(lines[1].rfind(firstDate + ",", 0), 0u) << lines[1];
    EXPECT_NE(lines[2].rfind(firstDate + ",", 0), 0u) << lines[2];
    EXPECT_NE(lines[2].find(",0,0,0.00"), std::string::npos) << lines[2];
}

// A station line: its text fields cleaned for a spreadsheet; a station that
// only received in the period has its line too.
TEST_F(NetworkDocTest, StationLinesAreCleanedForASpreadsheetAndIncludeStationsThatOnlyReceive)
{
    ASSERT_TRUE(m_App->GetViewAdministration().StartNetworkLogging(*Item("lan")));
    ASSERT_EQ(LoggingDocuments().size(), 1u);
    auto* doc = dynamic_cast<NetworkDoc*>(LoggingDocuments()[0]);
    ASSERT_NE(doc, nullptr);
    TestHosts hosts;
    HostAddress* srv = hosts.Host("02:00:00:00:00:02", "10.0.0.2");
    srv->GetIp()->SetName("=srv,main\"");
    HostAddress* sink = hosts.Host("02:00:00:00:00:04", "10.0.0.4");
    doc->UpdateHostConversations(*ConversationReplyBuilder().Station(srv, {{sink, {}, {}}}).Build()->GetArray());
    doc->UpdateHostConversations(
        *ConversationReplyBuilder().Station(srv, {{sink, {300, 3}, {}}}).Build()->GetArray());

    ASSERT_EQ(NetworkLogs().size(), 3u);
    std::stringstream file(ReadFile(LogFolder() / NetworkLogs()[0]));
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);)
        lines.push_back(line.substr(0, line.find('\r')));
    ASSERT_EQ(lines.size(), 3u) << ::testing::PrintToString(lines);
    EXPECT_TRUE(lines[1].ends_with(",10.0.0.2,,'=srv_main,300,3,0,0,0,0")) << lines[1];
    EXPECT_NE(lines[2].find(",10.0.0.4,"), std::string::npos) << lines[2];
    EXPECT_TRUE(lines[2].ends_with(",0,0,0,300,3,0")) << lines[2];
}

// The program's start of data logging logs every network bound to an
// adapter.
TEST_F(NetworkDocTest, TheProgramsStartOfDataLoggingLogsEveryNetworkBoundToAnAdapter)
{
    m_App->StartCsvLogging();
    ASSERT_EQ(LoggingDocuments().size(), 1u);
    auto* doc = dynamic_cast<NetworkDoc*>(LoggingDocuments()[0]);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->GetExplorerItem(), Item("lan"));
    EXPECT_TRUE(doc->IsLoggingDocument());
}

} // namespace
