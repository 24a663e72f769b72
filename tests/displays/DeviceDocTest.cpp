// The device document on a started application whose monitor messages are
// kept: opening by name, the two trends in one element list and one view
// update per pair of replies, the protocols sent and received and their
// re-post when the streams drift apart, a logging document's close, the
// conversation line of a data log, the data logs' numbers under a locale
// with a decimal comma, a data log that cannot start, and an edit the store
// refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "capture/accounting/Tuple.h"
#include "capture/hosts/HostAddress.h"
#include "config/CCfgDevice.h"
#include "config/CCfgWardline.h"
#include "config/CConfig.h"
#include "config/CWardlineSystemDoc.h"
#include "config/ExplorerInfo.h"
#include "displays/CConvData.h"
#include "displays/DataLogFields.h"
#include "displays/DeviceDoc.h"
#include "displays/ProtocolValues.h"
#include "events/CLogBaseFile.h"
#include "events/LogDoc.h"
#include "foundation/IpAddress.h"
#include "monitor/MonitorActionMessage.h"
#include "monitor/MonitorControlMessage.h"
#include "monitor/StatisticArray.h"
#include "platform/ui/DocTemplate.h"
#include "tests/displays/DataLogLines.h"
#include "tests/displays/ReplyBuilders.h"
#include "tests/shell/MonitorControlSupport.h"
#include "tests/support/ButtonPress.h"
#include "tests/support/CommandRunner.h"
#include "tests/support/DialogScript.h"
#include "tests/support/RefusingTrigger.h"
#include "tests/support/ScopedFileSizeLimit.h"
#include "tests/support/ScopedUserLocale.h"
#include "tests/support/TextFiles.h"
#include "tests/support/SystemEvents.h"
#include "tests/support/TempHome.h"

namespace {

using namespace displays_test;

// The device document counting the view updates it sends, by hint.
class CountingDeviceDoc : public DeviceDoc {
public:
    using DeviceDoc::DeviceDoc;
    void UpdateViews(ui::View* sender, long hint) override
    {
        if (hint >= 0 && hint < static_cast<long>(m_Hints.size()))
            ++m_Hints[static_cast<std::size_t>(hint)];
        DeviceDoc::UpdateViews(sender, hint);
    }
    std::array<int, 9> m_Hints{};
    using DeviceDoc::m_Protocols;
    using DeviceDoc::m_Trend;
};

// A trend reply whose items are the partners on the given side of their
// tuples (the first trend names its partners as destinations, the second
// as sources).
std::unique_ptr<MonitorTrendReply> PartnerReply(const std::vector<TrendItem>& items, TupleKey side,
                                                std::uint64_t identifier)
{
    StatisticArray rows;
    for (const TrendItem& item : items) {
        auto row = std::make_unique<StatisticElement>(TimeSpan(1, TimeUnitSeconds), MonitorDataStatistic::MODE_OCTETS,
                                                      MonitorDataStatistic::EVALUATE_RAW, 0.0);
        SetCounts(row->GetStatistic(), item.m_Counts);
        Tuple selector(item.m_Source, side);
        rows.AddElement(std::move(row), &selector, -1, SafeObject::DeepCopy);
    }
    return std::make_unique<MonitorTrendReply>(identifier, rows, MonitorDataReply::MODE_UPDATE, g_EmptyTimeRange);
}

std::string IpOf(const TrendElement* element)
{
    const HostAddress* host = element != nullptr ? element->GetHost() : nullptr;
    return host != nullptr && host->HasIp() ? host->GetIp()->GetAddressText() : std::string();
}

class DeviceDocTest : public shelltest::MonitorControlTest {
protected:
    void SetUp() override
    {
        StartApp(MakeConfiguredDatabase({}, {}, {{"srv", "10.0.0.2"}, {"..\\up\\dev", "10.0.0.7"}}));
        Deliver(std::make_unique<MonitorControlStartMessage>(false, true));
        ASSERT_EQ(m_App->GetMonitorState(), 1);
        m_App->m_Posted.clear();
    }
    void TearDown() override { m_Doc.reset(); }

    CountingDeviceDoc& Open(const std::string& path = "srv")
    {
        m_Doc = std::make_unique<CountingDeviceDoc>(m_App.get());
        EXPECT_TRUE(m_Doc->OnOpenDocument(path));
        return *m_Doc;
    }
    ExplorerInfo* Item(const std::string& name)
    {
        auto& map = m_App->GetDeviceMap();
        const auto found = map.find(name);
        return found != map.end() ? found->second : nullptr;
    }
    std::size_t CountPosted(std::uint32_t number) const
    {
        std::size_t count = 0;
        for (const auto& message : m_App->m_Posted)
            count += message->m_Number == number ? 1 : 0;
        return count;
    }

    std::unique_ptr<CountingDeviceDoc> m_Doc;
};

// ---- Opening ------------------------------------------------------------------------------

TEST_F(DeviceDocTest, OpensTheDeviceNamedAfterTheLastSeparatorOfThePath)
{
    for (const std::string path : {"srv", "C:\\Data\\srv", "/devices/srv"}) {
        CountingDeviceDoc& doc = Open(path);
        EXPECT_EQ(doc.GetExplorerItem(), Item("srv")) << path;
        EXPECT_EQ(doc.GetDeviceRecord(), Item("srv")->GetDevice()) << path;
        EXPECT_EQ(doc.GetPathName(), "srv");
        EXPECT_TRUE(doc.IsObjectOpen());
    }
}

TEST_F(DeviceDocTest, AnUnknownDeviceNameShowsDeviceNotFoundAndOpensNothing)
{
    DialogScript script;
    script.ExpectBox(modal::PressOk);
    CountingDeviceDoc doc(m_App.get());
    EXPECT_FALSE(doc.OnOpenDocument("C:\\Data\\nobody"));
    ASSERT_EQ(script.GetSeen().size(), 1u);
    EXPECT_EQ(script.GetSeen()[0].text.toStdString(), "Device not found");
    EXPECT_FALSE(doc.IsObjectOpen());
    EXPECT_EQ(doc.GetExplorerItem(), nullptr);
}

// A device shown without being configured (no address yet) asks for its
// trends, partners and protocols without an address, and goes from the
// configuration when its document closes.
TEST_F(DeviceDocTest, ATemporaryDeviceWithoutAnAddressIsDeletedWhenItsDocumentCloses)
{
    ExplorerInfo* item = m_App->GetSystemDoc().CreateUnsavedDevice("visitor");
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(item->IsTemporary());
    // Two windows of it; the first to close takes the device with it.
    auto* doc = new CountingDeviceDoc(m_App.get());
    auto* other = new CountingDeviceDoc(m_App.get());
    ASSERT_TRUE(doc->OnOpenDocument("visitor"));
    ASSERT_TRUE(other->OnOpenDocument("visitor"));
    doc->RequestTrend(false);
    doc->RequestHostConversations(false);
    doc->RequestProtocolConversations(false, false);
    EXPECT_EQ(CountPosted(WM_Trend_Install), 2u);
    EXPECT_EQ(CountPosted(WM_Conversation_Install), 3u);
    doc->OnCloseDocument(); // deletes the document
    EXPECT_EQ(Item("visitor"), nullptr);
    EXPECT_NE(Item("srv"), nullptr);
    other->OnCloseDocument();
    EXPECT_NE(Item("srv"), nullptr);
}

// View administration discards a temporary device when it closes its
// windows: the close that follows has nothing left to delete.
TEST_F(DeviceDocTest, ADiscardedTemporaryDeviceIsNotDeletedAgainWhenItsDocumentCloses)
{
    ASSERT_NE(m_App->GetSystemDoc().CreateUnsavedDevice("visitor"), nullptr);
    auto* doc = new CountingDeviceDoc(m_App.get());
    ASSERT_TRUE(doc->OnOpenDocument("visitor"));
    doc->DiscardTemporaryDevice();
    EXPECT_EQ(Item("visitor"), nullptr);
    EXPECT_EQ(doc->GetDeviceRecord(), nullptr);
    doc->OnCloseDocument();
    EXPECT_NE(Item("srv"), nullptr);
}

// "Save" on a device window: its view settings are written and it closes.
TEST_F(DeviceDocTest, SavingADeviceDisplayWritesItsSettingsAndClosesIt)
{
    m_App->SetTemplateFactories(
        CWardlineApp::TEMPLATE_DEVICE_DISPLAY, [this] { return std::make_unique<CountingDeviceDoc>(m_App.get()); },
        [] { return nullptr; }, [] { return nullptr; });
    ui::DocTemplate* displays = m_App->GetTemplate(CWardlineApp::TEMPLATE_DEVICE_DISPLAY);
    auto* doc = dynamic_cast<CountingDeviceDoc*>(displays->CreateNewDocument());
    ASSERT_NE(doc, nullptr);
    ASSERT_TRUE(doc->OnOpenDocument("srv"));
    doc->m_Trend.m_UpdateRate = 30;
    EXPECT_TRUE(doc->OnSaveDocument("srv")); // deletes the document
    EXPECT_TRUE(displays->GetDocuments().empty());
    EXPECT_EQ(m_App->GetProfileValue("Device\\srv", "Trend Update Rate", 0), 30);
}

// ---- Two trends -------------------------------------------------------------------------------

TEST_F(DeviceDocTest, TheTwoTrendsAreTwoRequestsWithTheirOwnIds)
{
    CountingDeviceDoc& doc = Open();
    doc.RequestTrend(false);
    EXPECT_EQ(CountPosted(WM_Trend_Install), 2u);
    EXPECT_TRUE(doc.m_TrendPosted);
    EXPECT_NE(doc.m_TrendKey.m_Id, 0u);
    EXPECT_NE(doc.m_SecondTrendKey.m_Id, 0u);
    EXPECT_NE(doc.m_TrendKey.m_Id, doc.m_SecondTrendKey.m_Id);
    const auto requests = m_App->Posted<MonitorTrendRequestMessage>();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0]->GetAction()->GetIdentifier(), doc.m_TrendKey.m_Id);
    EXPECT_EQ(requests[1]->GetAction()->GetIdentifier(), doc.m_SecondTrendKey.m_Id);

    m_App->m_Posted.clear();
    doc.CancelTrend(true);
    EXPECT_EQ(CountPosted(WM_Trend_Uninstall), 2u);
}

// The first trend's elements come first (the partners the device sends
// to), the second's last (the partners that send to it); a pair of replies
// makes one view update, however often the first trend replied meanwhile.
TEST_F(DeviceDocTest, FirstTrendRepliesBeforeTheSecondsUpdateElementsButNoViewAndAPairUpdatesOnce)
{
    CountingDeviceDoc& doc = Open();
    doc.RequestTrend(false);
    const std::uint64_t first = doc.m_TrendKey.m_Id;
    const std::uint64_t second = doc.m_SecondTrendKey.m_Id;
    TestHosts hosts;
    HostAddress* a = hosts.Host("02:00:00:00:00:01", "10.0.0.1");
    HostAddress* b = hosts.Host("02:00:00:00:00:03", "10.0.0.3");
    HostAddress* c = hosts.Host("02:00:00:00:00:04", "10.0.0.4");

    Deliver(std::make_unique<MonitorTrendUpdateMessage>(
        PartnerReply({{a, {100, 1}}, {b, {50, 1}}}, KEY_Destination, first), false, true));
    Deliver(std::make_unique<MonitorTrendUpdateMessage>(
        PartnerReply({{a, {300, 3}}, {b, {80, 2}}}, KEY_Destination, first), false, true));
    EXPECT_EQ(doc.m_Hints[HINT_TREND], 0);
    ASSERT_EQ(doc.m_Trend.m_Elements.GetCount(), 2u);
    EXPECT_EQ(doc.m_Trend.m_Elements.GetAt(0)->m_Current.GetOctets(), 200);
    EXPECT_EQ(doc.m_Trend.m_Elements.GetAt(1)->m_Current.GetOctets(), 30);

    Deliver(std::make_unique<MonitorTrendUpdateMessage>(PartnerReply({{a, {25, 1}}}, KEY_Source, second), false,
                                                        true));
    EXPECT_EQ(doc.m_Hints[HINT_TREND], 1);
    ASSERT_EQ(doc.m_Trend.m_Elements.GetCount(), 3u);
    EXPECT_EQ(doc.m_Trend.m_SecondElementCount, 1);
    EXPECT_EQ(IpOf(doc.m_Trend.m_Elements.GetAt(2)), "10.0.0.1");
    EXPECT_EQ(doc.m_Trend.m_Elements.GetAt(2)->m_Current.GetOctets(), 25);

    // A new partner of the first trend goes before the second's elements.
    Deliver(std::make_unique<MonitorTrendUpdateMessage>(
        PartnerReply({{a, {400, 4}}, {b, {90, 3}}, {c, {10, 1}}}, KEY_Destination, first), false, true));
    EXPECT_EQ(doc.m_Hints[HINT_TREND], 1);
    Deliver(std::make_unique<MonitorTrendUpdateMessage>(
        PartnerReply({{a, {35, 2}}, {c, {5, 1}}}, KEY_Source, second), false, true));
    EXPECT_EQ(doc.m_Hints[HINT_TREND], 2);
    ASSERT_EQ(doc.m_Trend.m_Elements.GetCount(), 5u);
    const std::vector<std::string> partners = {"10.0.0.1", "10.0.0.3", "10.0.0.4", "10.0.0.1", "10.0.0.4"};
    for (std::size_t i = 0; i < partners.size(); ++i)
        EXPECT_EQ(IpOf(doc.m_Trend.m_Elements.GetAt(i)), partners[i]) << "element " << i;
    EXPECT_EQ(doc.m_Trend.m_Elements.GetAt(2)->m_Current.GetOctets(), 10);
    EXPECT_EQ(doc.m_Trend.m_Elements.GetAt(3)->m_Current.GetOctets(), 10);
}

// Both trends and both protocol streams run on the clock the application
// gives its monitor.
TEST_F(DeviceDocTest, EveryRequestedActionRunsOnTheApplicationsMonitorClock)
{
    CountingDeviceDoc& doc = Open();
    doc.RequestTrend(false);
    doc.RequestProtocolConversations(false, false);
    const auto requests = m_App->Posted<MonitorActionRequestMessage>();
    ASSERT_EQ(requests.size(), 4u);
    for (const MonitorActionRequestMessage* request : requests)
        EXPECT_EQ(&request->GetAction()->GetClock(), &m_App->GetMonitorClock()) << request->m_Number;
}

// ---- Protocols sent and received ----------------------------------------------------------------

TEST_F(DeviceDocTest, OneProtocolViewUpdatePerPairOfReplies)
{
    CountingDeviceDoc& doc = Open();
    doc.RequestProtocolConversations(false, false);
    EXPECT_EQ(CountPosted(WM_Conversation_Install), 2u);
    ASSERT_TRUE(doc.m_ProtocolsPosted);
    const std::uint64_t sent = doc.m_ProtocolSentKey.m_Id;
    const std::uint64_t received = doc.m_ProtocolReceivedKey.m_Id;
    for (int pair = 1; pair <= 2; ++pair) {
        Deliver(std::make_unique<MonitorConversationUpdateMessage>(ConversationReplyBuilder().Build(sent), false, true));
        EXPECT_EQ(doc.m_Hints[HINT_PROTOCOLS], pair - 1);
        Deliver(std::make_unique<MonitorConversationUpdateMessage>(ConversationReplyBuilder().Build(received), false,
                                                                   true));
        EXPECT_EQ(doc.m_Hints[HINT_PROTOCOLS], pair);
    }
    EXPECT_EQ(doc.m_ProtocolSentKey.m_Id, sent) << "nothing was posted again";
}

TEST_F(DeviceDocTest, ProtocolStreamsMoreThanOneReplyApartAreCancelledAndPostedAgain)
{
    CountingDeviceDoc& doc = Open();
    doc.RequestProtocolConversations(false, false);
    const std::uint64_t sent = doc.m_ProtocolSentKey.m_Id;
    const std::uint64_t received = doc.m_ProtocolReceivedKey.m_Id;
    m_App->m_Posted.clear();
    Deliver(std::make_unique<MonitorConversationUpdateMessage>(ConversationReplyBuilder().Build(sent), false, true));
    EXPECT_TRUE(m_App->m_Posted.empty()) << "one apart: the other reply is awaited";
    Deliver(std::make_unique<MonitorConversationUpdateMessage>(ConversationReplyBuilder().Build(sent), false, true));
    EXPECT_EQ(CountPosted(WM_Conversation_Uninstall), 2u);
    EXPECT_EQ(CountPosted(WM_Conversation_Install), 2u);
    EXPECT_EQ(doc.m_Hints[HINT_PROTOCOLS], 0);
    EXPECT_NE(doc.m_ProtocolSentKey.m_Id, sent);
    EXPECT_NE(doc.m_ProtocolReceivedKey.m_Id, received);
    EXPECT_EQ(m_App->GetRequestRegistry().Find(sent), nullptr);
    EXPECT_EQ(m_App->GetRequestRegistry().Find(received), nullptr);
    EXPECT_EQ(doc.m_SentReplyCount, 0);
    EXPECT_EQ(doc.m_ReceivedReplyCount, 0);
}

// ---- Data logs -------------------------------------------------------------------------------------

TEST_F(DeviceDocTest, AConversationLineCleansItsTextFieldsForASpreadsheet)
{
    TestHosts hosts;
    HostAddress* host = hosts.Host("02:00:00:00:00:09", "10.0.0.9");
    host->GetIp()->SetName("=a,b\"c");
    CConvData row(*host);
    SetCounts(row.m_CurrentSent, {300, 3});
    SetCounts(row.m_CurrentReceived, {0, 0});
    const std::string line = DeviceDoc::FormatConversationLine(row);
    EXPECT_EQ(line.substr(line.find(",10.0.0.9,")), ",10.0.0.9,,'=a_bc,300,3,0,0,0,0");
}

// A right-to-left override and a C1 control in a resolved name would make
// the file's line read as another host's; they are left out.
TEST_F(DeviceDocTest, AConversationLineWritesANameFromTheNetworkCleaned)
{
    TestHosts hosts;
    HostAddress* host = hosts.Host("02:00:00:00:00:09", "10.0.0.9");
    host->GetIp()->SetName("files\xE2\x80\xAE" "nal.elpmaxe\xC2\x85");
    CConvData row(*host);
    SetCounts(row.m_CurrentSent, {300, 3});
    SetCounts(row.m_CurrentReceived, {0, 0});
    const std::string line = DeviceDoc::FormatConversationLine(row);
    EXPECT_EQ(line.substr(line.find(",10.0.0.9,")), ",10.0.0.9,,filesnal.elpmaxe,300,3,0,0,0,0");
}

TEST_F(DeviceDocTest, TheSummaryLineMeasuresOctetsAgainstTheMaximumBandwidthInOctets)
{
    MonitorDataStatistic sum;
    SetCounts(sum, {135000, 850});
    // 10 Mbit/s over 10 s: 12,500,000 octets.
    const DeviceDoc::CDeviceLogFile file(10, 1'250'000);
    EXPECT_EQ(DeviceDoc::FormatSummaryFields(sum, file), "135000,850,1.08");
}

// ---- Numbers under a user's locale with a decimal comma -------------------------

// The process runs under a German locale (as a program that did not reset
// its numbers would): other programs read the data logs, so a bandwidth
// share keeps its decimal point and a line its columns whatever the process
// locale is.
class DataLogDecimalCommaTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!m_Locale.IsActive())
            GTEST_SKIP() << m_Locale.MissingText();
    }

    ScopedUserLocale m_Locale{kDecimalCommaLocale};
};

struct SummaryFieldsCase {
    const char* m_Name;
    std::int64_t m_Octets;
    std::int64_t m_Packets;
    const char* m_Fields;
};

void PrintTo(const SummaryFieldsCase& given, std::ostream* out)
{
    *out << given.m_Name;
}

class DataLogSummaryFieldsTest : public DataLogDecimalCommaTest,
                                 public ::testing::WithParamInterface<SummaryFieldsCase> {};

// 10 Mbit/s over a 10-second period: 12,500,000 octets.
TEST_P(DataLogSummaryFieldsTest, KeepTheDecimalPointOfTheShare)
{
    MonitorDataStatistic sum;
    SetCounts(sum, {GetParam().m_Octets, GetParam().m_Packets});
    const std::string fields = data_log::FormatSummaryFields(sum, 10, 1'250'000);
    EXPECT_EQ(fields, GetParam().m_Fields);
    EXPECT_EQ(SplitFields(fields).size(), 3u) << fields;
}

INSTANTIATE_TEST_SUITE_P(
    UnderADecimalCommaLocale, DataLogSummaryFieldsTest,
    ::testing::Values(SummaryFieldsCase{"NoTraffic", 0, 0, "0,0,0.00"},
                      SummaryFieldsCase{"BelowOnePercent", 91'250, 500, "91250,500,0.73"},
                      SummaryFieldsCase{"SomePercent", 135'000, 850, "135000,850,1.08"},
                      SummaryFieldsCase{"TheWholeLink", 12'500'000, 9'000, "12500000,9000,100.00"}),
    [](const ::testing::TestParamInfo<SummaryFieldsCase>& info) { return std::string(info.param.m_Name); });

// A protocol line as the file holds it: date, time, protocol, octets,
// packets and the share, six fields.
TEST_F(DataLogDecimalCommaTest, AProtocolLineInTheFileKeepsItsSixFields)
{
    TempFolder folder("korvane-datalog");
    CLogBaseFile file;
    ASSERT_TRUE(file.OpenDaily(folder.Path("DevProt_srv").string()));
    ProtocolValueTable rows;
    rows.SetSize(2);
    PROT_VALUES& row = *rows.GetAt(1);
    SetCounts(row.m_FirstCurrent, {91'250, 500});
    row.m_FirstCurrent.SetCapacity(12'500'000);
    data_log::WriteProtocolLines(file, rows);

    const std::vector<std::string> lines = LogLines(file.GetPath());
    ASSERT_EQ(lines.size(), 1u);
    const std::vector<std::string> fields = SplitFields(lines[0]);
    ASSERT_EQ(fields.size(), 6u) << lines[0];
    EXPECT_EQ(fields[3], "91250");
    EXPECT_EQ(fields[4], "500");
    EXPECT_EQ(fields[5], "0.73");
}

// A device name with path separators names files inside the log folder.
TEST_F(DeviceDocTest, TheDataLogsOfADeviceNamedLikeAPathStayInTheLogFolder)
{
    DialogScript noBoxes;
    m_App->m_CsvInterval = 10;
    CountingDeviceDoc& doc = Open("..\\up\\dev");
    ASSERT_EQ(doc.GetExplorerItem(), Item("..\\up\\dev"));
    ASSERT_TRUE(doc.StartDataLogging());
    const std::filesystem::path folder = m_Home / "Control_log";
    int logs = 0;
    for (const std::string& name : FolderEntries(folder)) {
        if (name.rfind("Dev", 0) != 0)
            continue;
        ++logs;
        EXPECT_NE(name.find("_.._up_dev_"), std::string::npos) << name;
    }
    EXPECT_EQ(logs, 3);
    EXPECT_FALSE(std::filesystem::exists(m_Home / "up"));
}

// A data log line that does not fit (a full disk, here the file-size limit)
// is said once, as system event 3289 naming the file and the device; the
// file keeps its whole lines and the next line that fits gets in.
TEST_F(DeviceDocTest, AFailedDataLogWriteIsSaidOnceNamingTheDevice)
{
    m_App->m_CsvInterval = 10;
    CountingDeviceDoc& doc = Open("srv");
    ASSERT_TRUE(doc.StartDataLogging());
    DeviceDoc::CDeviceLogFile& log = *doc.GetSummaryLog();
    const std::string path = log.GetPath();
    const std::string before = ReadFile(path);
    {
        ScopedFileSizeLimit limit(before.size() + 4);
        for (int i = 0; i < 2; ++i) {
            log.WriteLine("Dec-13-2002,14:05:09,135000,850,1.08");
            log.CloseAfterWrite();
        }
        EXPECT_EQ(ReadFile(path), before);
    }
    log.WriteLine("kept");
    log.CloseAfterWrite();
    EXPECT_EQ(ReadFile(path), before + "kept\r\n");
    Pump();
    std::vector<std::string> said;
    for (const auto& event : SystemEventsOf(*m_App->GetLogDoc()))
        if (event.id == LogDoc::kStringLogLineNotWritten)
            said.push_back(event.text);
    EXPECT_EQ(said, std::vector<std::string>{path + " (Device srv): " + std::strerror(EFBIG)});
}

// A logging document's close withdraws its requests: the monitor gets the
// cancels and no reply finds the closed document.
TEST_F(DeviceDocTest, ClosingALoggingDocumentWithdrawsItsRequests)
{
    m_App->m_CsvInterval = 10;
    auto* doc = new CountingDeviceDoc(m_App.get());
    ASSERT_TRUE(doc->OnOpenDocument("srv"));
    ASSERT_TRUE(doc->StartDataLogging());
    EXPECT_TRUE(doc->IsLoggingDocument());
    const std::vector<std::uint64_t> ids = {doc->m_TrendKey.m_Id, doc->m_SecondTrendKey.m_Id, doc->m_HostKey.m_Id,
                                            doc->m_ProtocolSentKey.m_Id, doc->m_ProtocolReceivedKey.m_Id};
    for (const std::uint64_t id : ids)
        ASSERT_NE(id, 0u);
    m_App->m_Posted.clear();
    doc->OnCloseDocument(); // deletes the document
    EXPECT_EQ(CountPosted(WM_Trend_Uninstall), 2u);
    EXPECT_EQ(CountPosted(WM_Conversation_Uninstall), 3u);
    for (const std::uint64_t id : ids)
        EXPECT_EQ(m_App->GetRequestRegistry().Find(id), nullptr) << id;
}

// Logging started by the program for a device that asks for it, in a
// database folder whose "_log" path is a folder, or a plain file.
class DeviceLoggingStartTest : public shelltest::MonitorControlTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        const std::string file = MakeConfiguredDatabase(
            {}, [](CCfgWardline& settings) { settings.SetCsvLoggingEnabled(true); }, {{"srv", "10.0.0.2", true}});
        if (GetParam())
            WriteFile(m_Home / "Control_log", "not a folder\n");
        StartApp(file, [](shelltest::TestApp& app) {
            app.SetTemplateFactories(
                CWardlineApp::TEMPLATE_DEVICE_LOGGING, [&app] { return std::make_unique<DeviceDoc>(&app); },
                [] { return nullptr; }, [] { return nullptr; });
        });
        Deliver(std::make_unique<MonitorControlStartMessage>(false, true));
        ASSERT_EQ(m_App->GetMonitorState(), 1);
    }
    bool LoggingFailed() const
    {
        for (const auto& event : SystemEventsOf(*m_App->GetLogDoc()))
            if (event.id == 609 && event.text == "Cannot start data logging for srv")
                return true;
        return false;
    }
};

TEST_P(DeviceLoggingStartTest, StartsOnlyWhenTheLogFolderCanBeUsed)
{
    const bool plainFile = GetParam();
    EXPECT_EQ(LoggingFailed(), plainFile);
    const auto documents = m_App->GetTemplate(CWardlineApp::TEMPLATE_DEVICE_LOGGING)->GetDocuments();
    const std::filesystem::path folder = m_Home / "Control_log";
    EXPECT_EQ(std::filesystem::is_directory(folder), !plainFile);
    if (plainFile) {
        // A log that cannot be written keeps no document: it would ask the
        // monitor for nothing and stand in the way of a later start.
        EXPECT_TRUE(documents.empty());
        // Once the path is free, the next start logs.
        std::filesystem::remove(folder);
        ExplorerInfo* srv = m_App->GetDeviceMap().at("srv");
        ASSERT_TRUE(m_App->GetViewAdministration().StartDeviceLogging(*srv));
        const auto started = m_App->GetTemplate(CWardlineApp::TEMPLATE_DEVICE_LOGGING)->GetDocuments();
        ASSERT_EQ(started.size(), 1u);
        auto* logging = dynamic_cast<DeviceDoc*>(started[0]);
        ASSERT_NE(logging, nullptr);
        EXPECT_TRUE(logging->IsLoggingDocument());
        EXPECT_TRUE(std::filesystem::is_directory(folder));
        return;
    }
    ASSERT_EQ(documents.size(), 1u);
    auto* logging = dynamic_cast<DeviceDoc*>(documents[0]);
    ASSERT_NE(logging, nullptr);
    EXPECT_TRUE(logging->IsLoggingDocument());
    EXPECT_NE(logging->GetSummaryLog(), nullptr);
    EXPECT_TRUE(logging->m_TrendPosted);
    std::vector<std::string> logs;
    for (const std::string& name : FolderEntries(folder))
        if (name.rfind("Dev", 0) == 0)
            logs.push_back(name.substr(0, name.find("srv_") + 4));
    EXPECT_EQ(logs, (std::vector<std::string>{"DevConv_srv_", "DevProt_srv_", "DevSum_srv_"}));
}

INSTANTIATE_TEST_SUITE_P(LogPaths, DeviceLoggingStartTest, ::testing::Bool(), [](const auto& info) {
    return std::string(info.param ? "LogPathIsAPlainFile" : "LogPathIsAFolder");
});

// ---- Editing -------------------------------------------------------------------------------------------

TEST_F(DeviceDocTest, ACommitTheStoreRefusesReturnsFalseAndChangesNothing)
{
    ExplorerInfo* item = Item("srv");
    ASSERT_NE(item, nullptr);
    const CCfgDevice* record = item->GetDevice();
    const int events = item->GetEventCount();
    ASSERT_EQ(events, 1);
    CountingDeviceDoc& doc = Open();
    ASSERT_TRUE(doc.BeginDeviceEdit());
    ASSERT_NE(doc.GetEditItem(), nullptr);
    ASSERT_NE(doc.GetDeviceRecord(), record);
    doc.GetDeviceRecord()->SetAddress("10.0.0.9");
    doc.GetDeviceRecord()->SetIpConversationReporting(true);
    const std::string file = m_App->GetSystemDoc().GetDatabasePath() + "/" + m_App->GetSystemDoc().GetDatabaseName();
    ASSERT_EQ(Sqlite(file, RefusingEveryChange("CFGDEVICE")).status, 0);

    DialogScript script;
    script.ExpectBox(modal::PressOk);
    EXPECT_FALSE(doc.CommitEdit());
    EXPECT_EQ(Item("srv"), item);
    EXPECT_EQ(item->GetDevice(), record);
    EXPECT_EQ(record->GetAddress(), "10.0.0.2");
    EXPECT_EQ(item->GetEventCount(), events);
    EXPECT_TRUE(m_App->GetMacOnlySet().empty());
    EXPECT_EQ(doc.GetExplorerItem(), item);
    EXPECT_NE(doc.GetEditItem(), nullptr) << "the edit stays open for a retry";
    {
        CConfig store;
        ASSERT_TRUE(store.Open(std::filesystem::path(file)));
        std::vector<std::unique_ptr<CCfgDevice>> stored;
        ASSERT_TRUE(store.LoadDevices(stored));
        const auto srv = std::find_if(stored.begin(), stored.end(), [](const auto& d) { return d->GetName() == "srv"; });
        ASSERT_NE(srv, stored.end());
        EXPECT_EQ((*srv)->GetAddress(), "10.0.0.2");
    }

    EXPECT_TRUE(doc.CancelEdit());
    EXPECT_EQ(doc.GetEditItem(), nullptr);
    EXPECT_EQ(doc.GetDeviceRecord(), record);
}

// Two windows of srv and its data log: the commit replaces the stored
// device, and every document that showed it shows the new item and record
// (the old record is gone); they close cleanly afterwards.
TEST_F(DeviceDocTest, ACommitRebindsEveryDocumentOfTheDevice)
{
    m_App->m_CsvInterval = 10;
    m_App->GetSystemSettings()->SetCsvLoggingEnabled(true);
    for (const int which : {CWardlineApp::TEMPLATE_DEVICE_DISPLAY, CWardlineApp::TEMPLATE_DEVICE_LOGGING})
        m_App->SetTemplateFactories(
            which, [this] { return std::make_unique<DeviceDoc>(m_App.get()); }, [] { return nullptr; }, [] { return nullptr; });
    ExplorerInfo* oldItem = Item("srv");
    ASSERT_TRUE(m_App->GetViewAdministration().StartDeviceLogging(*oldItem));
    std::vector<DeviceDoc*> documents;
    ui::DocTemplate* displays = m_App->GetTemplate(CWardlineApp::TEMPLATE_DEVICE_DISPLAY);
    for (int i = 0; i < 2; ++i) {
        auto* document = dynamic_cast<DeviceDoc*>(displays->CreateNewDocument());
        ASSERT_NE(document, nullptr);
        ASSERT_TRUE(document->OnOpenDocument("srv"));
        documents.push_back(document);
    }
    auto* logging =
        dynamic_cast<DeviceDoc*>(m_App->GetTemplate(CWardlineApp::TEMPLATE_DEVICE_LOGGING)->GetDocuments().at(0));
    ASSERT_NE(logging, nullptr);
    documents.push_back(logging);

    DeviceDoc& editor = *documents[0];
    ASSERT_TRUE(editor.BeginDeviceEdit());
    editor.GetDeviceRecord()->SetAddress("10.0.0.9");
    ASSERT_TRUE(editor.CommitEdit());
    ExplorerInfo* newItem = Item("srv");
    ASSERT_NE(newItem, nullptr);
    EXPECT_NE(newItem, oldItem);
    ASSERT_NE(newItem->GetDevice(), nullptr);
    EXPECT_EQ(newItem->GetDevice()->GetAddress(), "10.0.0.9");
    EXPECT_EQ(newItem->GetEventCount(), 1);
    EXPECT_EQ(editor.GetEditItem(), nullptr);
    for (DeviceDoc* document : documents) {
        EXPECT_EQ(document->GetExplorerItem(), newItem);
        EXPECT_EQ(document->GetDeviceRecord(), newItem->GetDevice());
    }
    // The logging document's requests now select the new address.
    logging->RefreshAllViews();
    for (DeviceDoc* document : documents)
        document->OnCloseDocument();
    EXPECT_TRUE(displays->GetDocuments().empty());
}

} // namespace
