// The display document's requests to the monitor and the replies it takes:
// the trend sampling, the request and cancel messages with their ids, what
// a stopped monitor, a refused post, a summary filter and closing do, and
// replies that reach the document through the application's queue.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "capture/decode/ProtocolTable.h"
#include "capture/hosts/HostAddress.h"
#include "config/CCfgClass.h"
#include "config/CCfgDevice.h"
#include "config/CConfig.h"
#include "config/ExplorerInfo.h"
#include "foundation/IpxAddress.h"
#include "foundation/TimeSpan.h"
#include "capture/accounting/Conversation.h"
#include "monitor/MonitorActionMessage.h"
#include "monitor/MonitorConversation.h"
#include "monitor/MonitorControlMessage.h"
#include "monitor/MonitorDataItemDisplay.h"
#include "monitor/MonitorSummary.h"
#include "tests/displays/ReplyBuilders.h"
#include "tests/displays/TestDisplayDoc.h"
#include "tests/monitor/MonitorActionTestSupport.h"
#include "tests/shell/MonitorControlSupport.h"

namespace {

using namespace displays_test;

// ---- Trend sampling -----------------------------------------------------------------

struct SamplingCase {
    // Samples asked for; zero and negative sizes are among the cases and are treated like the
    // smallest one.
    int m_SampleSize;
    // How many samples are merged into one plotted point: 1 up to 900 samples, 2 from 901 on.
    int m_Divisor;
    // The sample size divided by the divisor, rounded down, and at least 2: 901 / 2 gives 450,
    // while a size of 1, 0 or -5 gives 2.
    int m_Points;
};

// GoogleTest finds this function by overload and prints the parameter with it; without it a
// failure would show the bytes of the struct.
void PrintTo(const SamplingCase& c, std::ostream* out)
{
    *out << c.m_SampleSize;
}

class TrendSamplingTest : public ::testing::TestWithParam<SamplingCase> {};

TEST_P(TrendSamplingTest, MergesSamplesSoThatNoItemPlotsMoreThan900Points)
{
    const SamplingCase& c = GetParam();
    // No item and no application stand behind this document: the sampling is worked out from the
    // settings block alone.
    TestDisplayDoc doc(nullptr);
    TrendSettings& trend = *doc.GetTrendSettings();
    trend.m_SampleSize = c.m_SampleSize;
    // These fields start away from their reset values, so the checks below show that preparing the
    // sampling also ends an isolation and a pause left over from earlier and restarts the point
    // phase at 1.
    trend.m_Isolated = true;
    trend.m_IsolatedName = "partner";
    trend.m_Paused = true;
    trend.m_PointPhase = 7;
    doc.PrepareTrendSampling();
    EXPECT_EQ(trend.m_Divisor, c.m_Divisor);
    EXPECT_EQ(trend.m_PlottedPoints, c.m_Points);
    EXPECT_FALSE(trend.m_Isolated);
    EXPECT_TRUE(trend.m_IsolatedName.empty());
    EXPECT_FALSE(trend.m_Paused);
    EXPECT_EQ(trend.m_PointPhase, 1);
    EXPECT_FALSE(trend.m_HasActiveTest);
}

// The largest int checks the arithmetic at its edge: 2'384'769 times 900 is 2'146'292'100, and the
// 1'191'547 samples left over are less than one divisor, so the points stay at 900.
INSTANTIATE_TEST_SUITE_P(SampleSizes, TrendSamplingTest,
                         ::testing::Values(SamplingCase{360, 1, 360}, SamplingCase{900, 1, 900},
                                           SamplingCase{901, 2, 450}, SamplingCase{1000, 2, 500},
                                           SamplingCase{2700, 3, 900}, SamplingCase{3, 1, 3}, SamplingCase{1, 1, 2},
                                           SamplingCase{0, 1, 2}, SamplingCase{-5, 1, 2},
                                           SamplingCase{2'147'483'647, 2'384'769, 900}),
                         [](const auto& info) {
                             const SamplingCase& c = info.param;
                             // GoogleTest takes no minus sign in a test name, so the sign is
                             // spelled out: -5 becomes "SampleSizeMinus5GivesDivisor1And2Points".
                             return "SampleSize" + std::string(c.m_SampleSize < 0 ? "Minus" : "") +
                                    std::to_string(c.m_SampleSize < 0 ? -c.m_SampleSize : c.m_SampleSize) +
                                    "GivesDivisor" + std::to_string(c.m_Divisor) + "And" +
                                    std::to_string(c.m_Points) + "Points";
                         });

// ---- Documents on a started application ---------------------------------------------------

struct DeviceRow {
    std::string m_Name;
    // Empty for a device without a class.
    std::string m_Class;
    int m_AddressType;
    // Written in the form that m_AddressType calls for: a MAC, IP or IPX address or a domain name,
    // and empty for kAddressNone.
    std::string m_Address;
};

// Besides "Server" (IP 10.1.1.1, no class) of the shell tests' database.
const std::vector<DeviceRow> kDevices = {
    {"Gateway", "Routers", CCfgDevice::kAddressMac, "02:4B:56:00:00:02"},
    {"Printer", "Office", CCfgDevice::kAddressIp, "10.1.1.7"},
    {"Scanner", "Office", CCfgDevice::kAddressIp, "10.1.1.8"},
    {"Files", "", CCfgDevice::kAddressDomain, "fileserver.example"},
    {"Legacy", "", CCfgDevice::kAddressIpx, "0000ABCD,00A0245B1C0F"},
    {"Modem", "Unreachable", CCfgDevice::kAddressNone, ""},
};

// Starts the application on a database holding kDevices and opens one document at a time on it.
// The application keeps the messages posted to the monitor in m_Posted, where Sequence and
// PostedIds read them; Deliver plays the monitor's side and hands a reply to the application.
class DisplayDocTest : public shelltest::MonitorControlTest {
protected:
    // Most tests need a running monitor, because with a stopped one the document posts no
    // requests.
    void SetUp() override { StartWithDevices(true); }
    // The document goes while the application still stands: its destructor posts cancels and takes
    // its ids out of the application's registry.
    void TearDown() override { m_Doc.reset(); }

    // Returns void because the ASSERT_ macros inside it leave the function with a plain return.
    void StartWithDevices(bool monitorRunning)
    {
        const std::string file = MakeConfiguredDatabase({});
        {
            // The store lives in a block of its own, so it is gone before StartApp is given the
            // same file.
            CConfig store;
            ASSERT_TRUE(store.Open(std::filesystem::path(file)));
            // The classes that the rows of kDevices name. The filter cases also ask for "Nobody",
            // which has to stay out of this list.
            for (const char* name : {"Routers", "Office", "Unreachable"}) {
                CCfgClass deviceClass;
                deviceClass.SetName(name);
                ASSERT_TRUE(store.SaveClass(deviceClass)) << store.GetErrorText();
            }
            for (const DeviceRow& row : kDevices) {
                CCfgDevice device;
                device.SetName(row.m_Name);
                device.SetDeviceClass(row.m_Class);
                device.SetAddressType(row.m_AddressType);
                device.SetAddress(row.m_Address);
                ASSERT_TRUE(store.SaveDevice(device)) << store.GetErrorText();
            }
        }
        StartApp(file);
        if (monitorRunning)
            Deliver(std::make_unique<MonitorControlStartMessage>(false, true));
        // The monitor state reads 1 when running and 0 when stopped; checked here so that a test
        // about a stopped monitor cannot pass or fail for a wrong start.
        ASSERT_EQ(m_App->GetMonitorState(), monitorRunning ? 1 : 0);
        // Forgets what starting up posted, so that the sequences and ids in the tests begin with
        // the document's first request.
        m_App->m_Posted.clear();
    }

    // Null for a name the map does not hold. It looks the name up with find, so asking for an
    // unknown device adds no entry to the application's map.
    ExplorerInfo* Item(const std::string& name)
    {
        auto& map = m_App->GetDeviceMap();
        const auto found = map.find(name);
        return found != map.end() ? found->second : nullptr;
    }
    // The fixture owns the document; the reference is good until the next Open or the end of the
    // test. A second Open builds the new document before the old one is destroyed, so the old
    // one's cancels come last.
    TestDisplayDoc& Open(const std::string& name)
    {
        m_Doc = std::make_unique<TestDisplayDoc>(Item(name), m_App.get());
        return *m_Doc;
    }

    // The display messages kept for the monitor, in order: "trend+" a
    // request, "trend-" a cancel, likewise "conversation" and "summary".
    std::string Sequence() const
    {
        std::string out;
        for (const auto& message : m_App->m_Posted) {
            const char* word = nullptr;
            switch (message->m_Number) {
            case WM_Trend_Install: word = "trend+"; break;
            case WM_Trend_Uninstall: word = "trend-"; break;
            case WM_Conversation_Install: word = "conversation+"; break;
            case WM_Conversation_Uninstall: word = "conversation-"; break;
            case WM_Summary_Install: word = "summary+"; break;
            case WM_Summary_Uninstall: word = "summary-"; break;
            // Goes on to the next message, not just out of the switch, so other kinds of message
            // leave no word and no gap in the text.
            default: continue;
            }
            out += out.empty() ? word : std::string(" ") + word;
        }
        return out;
    }
    // The ids of the kept messages, requests and cancels alike.
    std::vector<std::uint64_t> PostedIds() const
    {
        std::vector<std::uint64_t> ids;
        for (const auto& message : m_App->m_Posted) {
            // A request has its id in the action it carries, a cancel has it in the message
            // itself. Messages that are neither are passed over, so the list keeps the order of
            // posting.
            if (auto* request = dynamic_cast<MonitorActionRequestMessage*>(message.get()))
                ids.push_back(request->GetAction()->GetIdentifier());
            else if (auto* cancel = dynamic_cast<MonitorActionCancelMessage*>(message.get()))
                ids.push_back(cancel->GetIdentifier());
        }
        return ids;
    }
    // Counts the requests the registry still holds for the document; 0 means that no reply can be
    // led to it any more.
    std::size_t IdsOf(const CDisplayDoc& doc) { return m_App->GetRequestRegistry().IdsOf(doc).size(); }

    std::unique_ptr<TestDisplayDoc> m_Doc;
};

// The actions run on the clock the application gives its monitor, so that
// their periods fall on the monitor's ticks.
TEST_F(DisplayDocTest, EveryRequestedActionRunsOnTheApplicationsMonitorClock)
{
    TestDisplayDoc& doc = Open("Server");
    doc.RequestTrend(false);
    doc.RequestHostConversations(false);
    doc.RequestSummary(false, true);
    const auto requests = m_App->Posted<MonitorActionRequestMessage>();
    ASSERT_EQ(requests.size(), 3u);
    // Compares addresses: the action must use the very clock object of the application, not
    // another clock that happens to show the same time.
    for (const MonitorActionRequestMessage* request : requests)
        EXPECT_EQ(&request->GetAction()->GetClock(), &m_App->GetMonitorClock()) << request->m_Number;
}

// A host request keeps at most so many partner rows, the newest, with a
// data timeout (a window) or without (the data logs), so that a flood of
// new stations cannot grow the monitor's rows, the replies and the lists
// without end; the "Show at least" rows are spared.
TEST_F(DisplayDocTest, AHostRequestKeepsABoundedNumberOfPartnerRowsWithOrWithoutATimeout)
{
    TestDisplayDoc& doc = Open("Server");
    struct Case {
        int timeoutMinutes;
        bool hasSpan;
    };
    // A timeout of 60 minutes must give the window a span of 60 minutes; 0 means no timeout, and
    // the window then has no span but stays active, because the row limit still needs it.
    for (const Case& given : {Case{60, true}, Case{0, false}}) {
        SCOPED_TRACE(given.timeoutMinutes);
        doc.m_Hosts.m_DataTimeout = given.timeoutMinutes;
        doc.m_Hosts.m_DataItems = 12;
        // Forced, because in the second round the posted flag is still set from the first and a
        // plain request would post nothing.
        doc.RequestHostConversations(true);
        const auto requests = m_App->Posted<MonitorActionRequestMessage>();
        ASSERT_FALSE(requests.empty());
        // The kept messages include the first round's request, so the last one belongs to this
        // round.
        const MonitorDataItemDisplay& window = requests.back()->GetAction()->GetDisplayWindow();
        EXPECT_TRUE(window.IsActive());
        EXPECT_EQ(window.HasSpan(), given.hasSpan);
        if (given.hasSpan)
            EXPECT_EQ(window.GetSpan().GetRaw(), TimeSpan(given.timeoutMinutes, TimeUnitMinutes).GetRaw());
        // The "Show at least" setting of 12 arrives as the window's first rows, and the upper
        // limit as its count.
        EXPECT_EQ(window.GetFirst(), 12);
        EXPECT_EQ(window.GetCount(), CDisplayDoc::kMaxHostRows);
    }
}

TEST_F(DisplayDocTest, AForcedTrendCancelsTheOneStillInstalledBeforeItPostsAgain)
{
    TestDisplayDoc& doc = Open("Server");
    doc.RequestTrend(false);
    // Taken now because the cancel sets the key back to 0, and the list of ids below still needs
    // it.
    const std::uint64_t first = doc.m_TrendKey.m_Id;
    ASSERT_NE(first, 0u);
    doc.CancelTrend(true);
    EXPECT_EQ(doc.m_TrendKey.m_Id, 0u);
    EXPECT_TRUE(doc.m_TrendPosted) << "a cancel leaves the posted flag";
    doc.RequestTrend(false);
    EXPECT_EQ(Sequence(), "trend+ trend-") << "the flag still set: nothing new";
    // The key is 0 after the cancel, so this forced request has nothing to withdraw and posts a
    // single "trend+". The next one finds the second id installed and posts its cancel first.
    doc.RequestTrend(true);
    const std::uint64_t second = doc.m_TrendKey.m_Id;
    doc.RequestTrend(true);
    const std::uint64_t third = doc.m_TrendKey.m_Id;
    EXPECT_EQ(Sequence(), "trend+ trend- trend+ trend- trend+");
    // Each cancel repeats the id of the request it ends: first for the opening pair, second for
    // the next pair, and third for the request that is still installed.
    EXPECT_EQ(PostedIds(), (std::vector<std::uint64_t>{first, first, second, second, third}));
    EXPECT_NE(second, first);
    EXPECT_NE(third, second);
    // Of the three ids handed out, just the third is left in the registry.
    EXPECT_EQ(IdsOf(doc), 1u);
}

// One kind of request: how to ask, how to cancel, the key and the flag.
struct KindCase {
    const char* m_Name;
    // Captureless lambdas convert to these plain function pointers, which lets kinds whose calls
    // take different arguments share one table. With force set, a request is posted even though
    // the posted flag is set.
    void (*m_Request)(CDisplayDoc&, bool force);
    void (*m_Cancel)(CDisplayDoc&);
    // A pointer to the member, applied to the document of the running test as (doc.*c.m_Key). The
    // parentheses are needed there, since the dot in front of m_Id binds tighter than .* does.
    DisplayRequestKey CDisplayDoc::*m_Key;
    bool CDisplayDoc::*m_Posted;
    // The word Sequence uses for this kind, without its plus or minus sign.
    const char* m_Posts;
    // The kind the registry must record for the id; the application's dispatch of replies goes by
    // it.
    int m_Kind;
};

void PrintTo(const KindCase& c, std::ostream* out)
{
    *out << c.m_Name;
}

// A new kind of request needs one row here to run through all the tests of DisplayRequestKindTest,
// plus its install and uninstall messages in Sequence.
const KindCase kKinds[] = {
    {"Trend", [](CDisplayDoc& d, bool force) { d.RequestTrend(force); }, [](CDisplayDoc& d) { d.CancelTrend(true); },
     &CDisplayDoc::m_TrendKey, &CDisplayDoc::m_TrendPosted, "trend", KIND_TREND},
    {"HostConversations", [](CDisplayDoc& d, bool force) { d.RequestHostConversations(force); },
     [](CDisplayDoc& d) { d.CancelHostConversations(true); }, &CDisplayDoc::m_HostKey, &CDisplayDoc::m_HostsPosted,
     "conversation", KIND_HOST_CONVERSATIONS},
    {"DeviceSummary", [](CDisplayDoc& d, bool force) { d.RequestSummary(force, true); },
     [](CDisplayDoc& d) { d.CancelSummary(true); }, &CDisplayDoc::m_SummaryKey, &CDisplayDoc::m_SummaryPosted,
     "summary", KIND_DEVICE_SUMMARIES},
};

class DisplayRequestKindTest : public DisplayDocTest, public ::testing::WithParamInterface<KindCase> {
protected:
    // Left empty on purpose: the tests differ in whether the monitor runs, so each calls
    // StartWithDevices itself, and the inherited SetUp would already have started the application.
    void SetUp() override {}
};

std::string KindName(const ::testing::TestParamInfo<KindCase>& info)
{
    return info.param.m_Name;
}

TEST_P(DisplayRequestKindTest, ARequestCarriesARegisteredIdAndItsCancelTheSameId)
{
    const KindCase& c = GetParam();
    StartWithDevices(true);
    TestDisplayDoc& doc = Open("Gateway");
    c.m_Request(doc, false);
    EXPECT_TRUE(doc.*c.m_Posted);
    // Copied before the cancel, which sets the document's key to 0.
    const std::uint64_t id = (doc.*c.m_Key).m_Id;
    ASSERT_NE(id, 0u);
    const RequestRegistry::Entry* entry = m_App->GetRequestRegistry().Find(id);
    ASSERT_NE(entry, nullptr);
    // The registry keeps its owner as a RequestOwner pointer. The cast names that base of the
    // document, so both sides of the comparison have the same type.
    EXPECT_EQ(entry->owner, static_cast<RequestOwner*>(&doc));
    EXPECT_EQ(entry->kind, c.m_Kind);

    c.m_Cancel(doc);
    EXPECT_EQ(Sequence(), std::string(c.m_Posts) + "+ " + c.m_Posts + "-");
    // The same id twice: the request's and then the cancel's, by which the monitor can tell what
    // to remove.
    EXPECT_EQ(PostedIds(), (std::vector<std::uint64_t>{id, id}));
    EXPECT_EQ((doc.*c.m_Key).m_Id, 0u);
    EXPECT_EQ(IdsOf(doc), 0u);
}

TEST_P(DisplayRequestKindTest, WithTheMonitorStoppedNothingIsAskedAndTheFlagIsCleared)
{
    const KindCase& c = GetParam();
    StartWithDevices(false);
    TestDisplayDoc& doc = Open("Gateway");
    // Set by hand, as if a request had been posted before the monitor stopped; the request below
    // must clear it, or a later unforced one would be held back.
    doc.*c.m_Posted = true;
    c.m_Request(doc, true);
    EXPECT_FALSE(doc.*c.m_Posted);
    EXPECT_EQ(Sequence(), "");
    EXPECT_EQ(IdsOf(doc), 0u);
}

TEST_P(DisplayRequestKindTest, ARefusedPostFreesTheRequestAndForgetsItsId)
{
    const KindCase& c = GetParam();
    StartWithDevices(true);
    TestDisplayDoc& doc = Open("Gateway");
    // From here the application refuses posts, though its monitor counts as running, so the
    // document gets as far as posting and has to undo its steps: flag, key and registry entry.
    m_App->m_PostsSucceed = false;
    c.m_Request(doc, false);
    EXPECT_FALSE(doc.*c.m_Posted);
    EXPECT_EQ((doc.*c.m_Key).m_Id, 0u);
    EXPECT_EQ(IdsOf(doc), 0u);
    EXPECT_TRUE(m_App->m_Posted.empty());
    // Once the monitor takes posts again the request goes through.
    m_App->m_PostsSucceed = true;
    // An unforced request is enough here, which shows that the refusal did not leave the posted
    // flag set.
    c.m_Request(doc, false);
    EXPECT_TRUE(doc.*c.m_Posted);
    EXPECT_EQ(Sequence(), std::string(c.m_Posts) + "+");
}

INSTANTIATE_TEST_SUITE_P(Kinds, DisplayRequestKindTest, ::testing::ValuesIn(kKinds), KindName);

// A class display: the summary of every device of the class.
class ClassDisplayDoc : public TestDisplayDoc {
public:
    // There is no item behind the document, so the class name given here is what the summary has
    // to go by.
    ClassDisplayDoc(std::string deviceClass, DisplayHost* host)
        : TestDisplayDoc(nullptr, host), m_Class(std::move(deviceClass))
    {
    }
    // An empty device name leaves the choice of devices to the class filter.
    void GetFilterDeviceName(std::string& out) const override { out.clear(); }
    void GetFilterClassName(std::string& out) const override { out = m_Class; }

private:
    std::string m_Class;
};

struct FilterCase {
    const char* m_Name;
    const char* m_Class;
    // Two for each device of the class that has an address, one as source and one as destination:
    // "Office" holds Printer and Scanner and gives 4. With 0 there is nothing to ask for.
    std::size_t m_Selections;
};

void PrintTo(const FilterCase& c, std::ostream* out)
{
    *out << c.m_Name;
}

class SummaryFilterTest : public DisplayDocTest, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(SummaryFilterTest, TheSummaryAsksForEachDeviceOfTheClassAsSourceAndDestination)
{
    const FilterCase& c = GetParam();
    ClassDisplayDoc doc(c.m_Class, m_App.get());
    doc.RequestSummary(false, true);
    const auto requests = m_App->Posted<MonitorSummaryRequestMessage>();
    if (c.m_Selections == 0) {
        // A summary without selections is not posted at all, and it leaves no flag, no id and no
        // registry entry behind, so a later request starts afresh.
        EXPECT_TRUE(requests.empty());
        EXPECT_FALSE(doc.m_SummaryPosted);
        EXPECT_EQ(doc.m_SummaryKey.m_Id, 0u);
        EXPECT_EQ(IdsOf(doc), 0u);
        return;
    }
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(doc.m_SummaryPosted);
    // The message returns the action by its base type; the number of selections and the scope are
    // read from the summary itself.
    const auto* summary = dynamic_cast<const MonitorSummary*>(requests[0]->GetAction());
    ASSERT_NE(summary, nullptr);
    EXPECT_EQ(summary->GetSubActionCount(), c.m_Selections);
    EXPECT_EQ(summary->GetScope(), 2);
}

// "office" finds nothing although "Office" exists, as class names are compared by case.
// "Unreachable" has a device, but one without an address to select by. An empty class name gives
// no selections either, even though Files and Legacy have no class.
INSTANTIATE_TEST_SUITE_P(Classes, SummaryFilterTest,
                         ::testing::Values(FilterCase{"TwoDevicesOfAClass", "Office", 4},
                                           FilterCase{"ClassNamesCountTheirCase", "office", 0},
                                           FilterCase{"AClassWithoutDevices", "Nobody", 0},
                                           FilterCase{"ADeviceWithoutAddress", "Unreachable", 0},
                                           FilterCase{"NoClassAtAll", "", 0}),
                         [](const auto& info) { return std::string(info.param.m_Name); });

TEST_F(DisplayDocTest, ASummaryCancelWithoutTheMonitorKeepsRowsAndRequest)
{
    TestDisplayDoc& doc = Open("Printer");
    doc.RequestSummary(false, false);
    ASSERT_TRUE(doc.m_SummaryPosted);
    TestHosts hosts;
    // One row must exist before the cancels, or the test could not tell kept rows from cleared
    // ones. The station's IP address is that of Printer, which is how its figures find a
    // configured device.
    Deliver(std::make_unique<MonitorSummaryUpdateMessage>(
        SummaryReplyBuilder()
            .Device(hosts.Host("02:00:00:00:00:07", "10.1.1.7"), {{300'000, true, 700}}, {{300'000, true, 70}})
            .Build(doc.m_SummaryKey.m_Id),
        false, true));
    ASSERT_EQ(doc.GetSummaryRows()->GetCount(), 1u);

    // With false the monitor is left out and the call changes nothing: rows, flag and registry
    // entry all stay, and no message goes out.
    doc.CancelSummary(false);
    EXPECT_EQ(Sequence(), "summary+");
    EXPECT_EQ(doc.GetSummaryRows()->GetCount(), 1u);
    EXPECT_TRUE(doc.m_SummaryPosted);
    EXPECT_EQ(IdsOf(doc), 1u);

    // With true the same call posts the cancel and also empties the rows, clears the flag and
    // frees the id.
    doc.CancelSummary(true);
    EXPECT_EQ(Sequence(), "summary+ summary-");
    EXPECT_TRUE(doc.GetSummaryRows()->IsEmpty());
    EXPECT_FALSE(doc.m_SummaryPosted);
    EXPECT_EQ(IdsOf(doc), 0u);
}

// Closed or deleted, a document withdraws every request it has installed,
// and replies still on their way find nobody.
class DocumentEndTest : public DisplayDocTest, public ::testing::WithParamInterface<bool> {};

TEST_P(DocumentEndTest, EveryInstalledRequestIsCancelledAndLaterRepliesAreDropped)
{
    const bool closed = GetParam();
    // A bare pointer, because OnCloseDocument deletes the document itself; a smart pointer would
    // delete it a second time.
    auto* doc = new TestDisplayDoc(Item("Printer"), m_App.get());
    doc->RequestTrend(false);
    doc->RequestHostConversations(false);
    doc->RequestSummary(false, true);
    // The ids are copied while the document exists; the checks after its end can no longer read
    // its keys.
    const std::uint64_t trend = doc->m_TrendKey.m_Id;
    const std::uint64_t hosts = doc->m_HostKey.m_Id;
    const std::uint64_t summary = doc->m_SummaryKey.m_Id;
    ASSERT_EQ(IdsOf(*doc), 3u);
    // Drops the three requests, so the sequence below holds nothing but what the document's end
    // posts.
    m_App->m_Posted.clear();

    if (closed)
        doc->OnCloseDocument(); // deletes the document
    else
        delete doc;
    EXPECT_EQ(Sequence(), "trend- conversation- summary-");
    EXPECT_EQ(PostedIds(), (std::vector<std::uint64_t>{trend, hosts, summary}));
    // Looked up by id, since IdsOf needs a document and this one is gone.
    for (const std::uint64_t id : {trend, hosts, summary})
        EXPECT_EQ(m_App->GetRequestRegistry().Find(id), nullptr) << id;

    // One late reply for each of the three ids. No check follows them: the point is that the
    // application finds no owner for the ids and lets the replies go without touching the deleted
    // document.
    TestHosts stations;
    HostAddress* partner = stations.Host("02:00:00:00:00:09", "10.1.1.9");
    Deliver(std::make_unique<MonitorTrendUpdateMessage>(MakeTrendReply({{partner, {100, 1}}}, trend), false, true));
    Deliver(std::make_unique<MonitorConversationUpdateMessage>(
        ConversationReplyBuilder().Station(partner, {{partner, {10, 1}, {20, 2}}}).Build(hosts), false, true));
    Deliver(std::make_unique<MonitorSummaryInitializeMessage>(
        SummaryReplyBuilder().Device(partner, {{300'000, true, 5}}, {{300'000, true, 5}}).Build(summary), false,
        true));
}

INSTANTIATE_TEST_SUITE_P(Ends, DocumentEndTest, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "Closed" : "Deleted"); });

// ---- Replies through the application's queue ------------------------------------------------

TEST_F(DisplayDocTest, ATrendReplyAddsElementsAndUpdatesTheTrendViews)
{
    TestDisplayDoc& doc = Open("Server");
    doc.RequestTrend(false);
    TestHosts hosts;
    // The reply carries the document's trend id, by which the application finds the document. Its
    // two partners become two elements, but the views get one update for the whole reply, not one
    // per element.
    Deliver(std::make_unique<MonitorTrendInitializeMessage>(
        MakeTrendReply({{hosts.Host("02:00:00:00:00:01"), {100, 1}}, {hosts.Host("02:00:00:00:00:02"), {50, 1}}},
                       doc.m_TrendKey.m_Id),
        false, true));
    EXPECT_EQ(doc.m_Trend.m_Elements.GetCount(), 2u);
    EXPECT_EQ(doc.m_Hints[HINT_TREND], 1);
    // Active testing is off for the device: no test time.
    EXPECT_EQ(doc.m_Trend.m_LastTestTime.GetStatus(), platform::DateTimeStatus::null);
    EXPECT_EQ(doc.m_Trend.m_LastRoundTrip, 0);
}

TEST_F(DisplayDocTest, AHostReplyFillsTheHostTableAndUpdatesItsViews)
{
    TestDisplayDoc& doc = Open("Server");
    doc.RequestHostConversations(false);
    TestHosts hosts;
    // The station is the server itself, with two partners in its list. The table gets a row for
    // each partner and none for the server, hence 2 below.
    HostAddress* server = hosts.Host("02:00:00:00:00:01", "10.1.1.1");
    Deliver(std::make_unique<MonitorConversationUpdateMessage>(
        ConversationReplyBuilder()
            .Station(server, {{hosts.Host("02:00:00:00:00:05", "10.1.1.5"), {100, 1}, {200, 2}},
                              {hosts.Host("02:00:00:00:00:06", "10.1.1.6"), {300, 3}, {400, 4}}})
            .Build(doc.m_HostKey.m_Id),
        false, true));
    EXPECT_EQ(doc.m_Hosts.m_Rows.GetCount(), 2u);
    EXPECT_EQ(doc.m_Hints[HINT_HOSTS], 1);
}

// What the host table shows: each line's totals, currents and last times.
std::string HostLines(const ConversationRowTable& rows)
{
    // One line per row: the host, then packets/octets for total sent, total received, current sent
    // and current received, then the two last times as file times. A total of one packet of 100
    // octets reads "1/100". Comparing the text compares all these figures and the order of the
    // rows at once.
    std::string text;
    for (std::size_t i = 0; i < rows.GetCount(); ++i) {
        const CConvData& row = *rows.GetAt(i);
        text += row.GetHost()->Format(false);
        for (const MonitorDataStatistic* figure :
             {&row.m_TotalSent, &row.m_TotalReceived, &row.m_CurrentSent, &row.m_CurrentReceived})
            text += " " + std::to_string(figure->GetPackets()) + "/" + std::to_string(figure->GetOctets());
        text += " " + std::to_string(row.m_LastSent.GetFileTime()) + " " +
                std::to_string(row.m_LastReceived.GetFileTime()) + "\n";
    }
    return text;
}

// The host request asks for replies of changes. Applied to the rows the
// document keeps they give the host table that full replies give; a missed
// update leaves the table as it was and asks the monitor, once, for a full
// reply, which brings the table up to date.
TEST_F(DisplayDocTest, HostRepliesOfChangesGiveTheTableThatFullRepliesGive)
{
    TestDisplayDoc& doc = Open("Server");
    doc.RequestHostConversations(false);
    const auto requests = m_App->Posted<MonitorConversationRequestMessage>();
    ASSERT_EQ(requests.size(), 1u);
    // The test takes the action out of the kept request and drives it in the monitor's place: it
    // feeds it frames and has it send its updates.
    auto* action = dynamic_cast<MonitorConversation*>(requests.back()->GetAction());
    ASSERT_NE(action, nullptr);
    EXPECT_TRUE(action->SendsDeltas());
    TestHosts hosts;
    // The kept request owns the action, whose partners point at these
    // hosts: it goes before them.
    struct DropKeptPosts {
        shelltest::TestApp& m_App;
        // Locals are destroyed in reverse order, so standing after hosts makes this run first. It
        // also runs when an ASSERT_ leaves the test early.
        ~DropKeptPosts() { m_App.m_Posted.clear(); }
    } dropKeptPosts{*m_App};
    HostAddress* server = hosts.Host("02:00:00:00:00:01", "10.1.1.1");
    ASSERT_TRUE(action->AddSelection(std::make_unique<Tuple>(server, KEY_Source)));
    ASSERT_TRUE(action->SelectMerged());
    // Sends the action's replies to the application's queue, from which Pump brings them to the
    // document.
    action->SetReplyThread(m_App.get());

    // Keeps the tuples and conversations until the test ends. Each conversation is built on a bare
    // pointer to its tuple; moving the owners into the list leaves the objects where they are, and
    // a pair destroys its second member, the conversation, before the tuple.
    std::vector<std::pair<std::unique_ptr<Tuple>, std::unique_ptr<Conversation>>> conversations;
    std::int64_t ms = 0;
    const auto frame = [&](HostAddress* source, HostAddress* destination) {
        auto tuple = std::make_unique<Tuple>(TrafficFields(source, destination, 17, 53));
        auto conversation = std::make_unique<Conversation>(tuple.get());
        // Each frame comes 10 ms after the one before, so the last times differ and a stale one
        // shows in the text of HostLines.
        ms += 10;
        monitor_test::TestFrame sent(100, monitor_test::AtMilliseconds(ms).GetFileTime());
        conversation->AddPacket(sent.m_Packet);
        action->AccountPacket(sent.m_Packet, conversation.get());
        conversations.emplace_back(std::move(tuple), std::move(conversation));
    };
    // The table full replies make, for the updates the document saw.
    ConversationRowTable expected;
    // Feeds a full copy of the action's rows to the comparison table, as a full reply would. It is
    // a deep copy, so frames counted later cannot change it. Call it after the frames and before
    // SendUpdate, and leave it out for updates the document does not get to apply.
    const auto seen = [&] {
        expected.UpdateHostConversations(ConversationArray(*action->GetArray(), SafeObject::DeepCopy));
    };
    HostAddress* five = hosts.Host("02:00:00:00:00:05", "10.1.1.5");
    HostAddress* six = hosts.Host("02:00:00:00:00:06", "10.1.1.6");
    HostAddress* seven = hosts.Host("02:00:00:00:00:07", "10.1.1.7");

    // One frame out to the first partner and one in from the second: two partners, so two rows,
    // each with traffic in one direction.
    frame(server, five);
    frame(six, server);
    seen();
    action->SendUpdate();
    Pump();
    EXPECT_EQ(doc.m_Hosts.m_Rows.GetCount(), 2u);
    EXPECT_EQ(HostLines(doc.m_Hosts.m_Rows), HostLines(expected));

    // The first partner already has a row, which the changes must update; the other is new, and
    // the changes must add a row for it.
    for (HostAddress* partner : {five, seven}) {
        frame(server, partner);
        frame(partner, server);
        seen();
        action->SendUpdate();
        Pump();
        EXPECT_EQ(HostLines(doc.m_Hosts.m_Rows), HostLines(expected));
    }
    // The table as it stands before the gap; the update after the lost one must leave exactly this
    // text.
    const std::string before = HostLines(doc.m_Hosts.m_Rows);

    // An update lost on the way: the next one finds the gap.
    frame(server, six);
    action->SendUpdate();
    // Takes the posted update off the queue before Pump can deliver it. Once taken out, the
    // message belongs to the test, which deletes it.
    const auto lost = m_App->GetQueue().Get();
    ASSERT_TRUE(lost);
    delete GetThreadMessage(*lost);
    frame(server, five);
    action->SendUpdate();
    // This update does arrive, but it builds on the lost one. Applying it would leave out the
    // frame of the lost update, so the document keeps its table and asks for a full reply.
    Pump();
    EXPECT_EQ(HostLines(doc.m_Hosts.m_Rows), before);
    const auto asked = m_App->Posted<MonitorConversationModifyMessage>();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0]->GetIdentifier(), doc.m_HostKey.m_Id);
    ASSERT_NE(asked[0]->GetModification(), nullptr);
    // No monitor thread takes the kept request for a full reply, so the test applies it to the
    // action; the next SendUpdate then sends all rows.
    asked[0]->GetModification()->ApplyTo(*action);

    frame(seven, server);
    // The action's rows also hold the two frames the document missed, so this one copy brings the
    // comparison table up to date with them.
    seen();
    action->SendUpdate();
    Pump();
    EXPECT_EQ(HostLines(doc.m_Hosts.m_Rows), HostLines(expected));
    // Three partners have talked with the server by now, and the frames during the gap added no
    // row.
    EXPECT_EQ(doc.m_Hosts.m_Rows.GetCount(), 3u);
    // Still the one request from before: the full reply closed the gap, and the document did not
    // ask again.
    EXPECT_EQ(m_App->Posted<MonitorConversationModifyMessage>().size(), 1u);
}

TEST_F(DisplayDocTest, AParentProtocolRowAddsItsChildrensCurrents)
{
    TestDisplayDoc& doc = Open("Server");
    doc.m_Protocols.m_Layer = 1;
    // The rows are addressed by protocol table index, so the list needs its full length before a
    // reply can fill in the parent's row.
    doc.m_Protocols.m_ProtocolRows.SetSize(CDisplayDoc::kOpenProtocolRows);
    // Registers the id by hand in place of a request, which is enough for the application to lead
    // a reply with this id to the document's protocol table.
    const std::uint64_t id = m_App->GetRequestRegistry().Register(doc, KIND_PROTOCOL_DISTRIBUTION);
    int parent = 0;
    int sameParent = 0;
    // Two ports under one parent entry, whose index comes back in the last argument. The test
    // needs a real parent, shared by both, and asserts this before it relies on it.
    FindProtocolTableEntry(47001, ProtocolLayerSession, 21, parent);
    FindProtocolTableEntry(47002, ProtocolLayerSession, 21, sameParent);
    ASSERT_GT(parent, 0);
    ASSERT_EQ(parent, sameParent);
    Deliver(std::make_unique<MonitorConversationInitializeMessage>(
        ConversationReplyBuilder()
            .Protocol(TrafficFields(nullptr, nullptr, 6, 47001, 47001), {100, 1}, {10, 1})
            .Protocol(TrafficFields(nullptr, nullptr, 6, 47002, 47002), {300, 3}, {30, 1})
            .Build(id),
        false, true));
    const PROT_VALUES* up = doc.m_Protocols.m_ProtocolRows.GetAt(static_cast<std::size_t>(parent));
    ASSERT_NE(up, nullptr);
    EXPECT_TRUE(up->m_FirstFlag);
    // The reply has no figures for the parent itself; its row is the sum of the children: 100 +
    // 300 octets in the first direction and 10 + 30 in the second.
    EXPECT_EQ(up->m_FirstCurrent.GetOctets(), 400);
    EXPECT_EQ(up->m_SecondCurrent.GetOctets(), 40);
    EXPECT_EQ(doc.m_Hints[HINT_PROTOCOLS], 1);
}

TEST_F(DisplayDocTest, AStationThatIsNoDeviceDoesNotEndTheSummaryOfTheDevicesAfterIt)
{
    TestDisplayDoc& doc = Open("Server");
    doc.RequestSummary(false, true);
    TestHosts hosts;
    // The gateway's MAC address prints in lower case; it was configured in
    // upper case.
    Deliver(std::make_unique<MonitorSummaryUpdateMessage>(
        SummaryReplyBuilder()
            .Device(hosts.Host("02:00:00:00:00:01", "10.1.1.1"), {{300'000, true, 100}}, {{300'000, true, 10}})
            .Device(hosts.Host("02:00:00:00:00:99", "10.9.9.9"), {{300'000, true, 900}}, {{300'000, true, 90}})
            .Device(hosts.Host("02:4b:56:00:00:02"), {{3'600'000, true, 200}}, {{3'600'000, true, 20}})
            .Build(doc.m_SummaryKey.m_Id),
        false, true));
    const SummaryRowList& rows = *doc.GetSummaryRows();
    ASSERT_EQ(rows.GetCount(), 2u);
    EXPECT_EQ(rows.GetAt(0)->m_Device, Item("Server"));
    EXPECT_EQ(rows.GetAt(1)->m_Device, Item("Gateway"));
    // The gateway's figure was given for 3'600'000, not 300'000 as for the server, and belongs in
    // the slot with index 1.
    EXPECT_EQ(rows.GetAt(1)->m_Slots[1].m_Sent.GetOctets(), 200);
    EXPECT_EQ(doc.m_Hints[HINT_SUMMARY], 1);
}

// Which reply of which kind reaches which table: the views' hint, or none.
struct DispatchCase {
    const char* m_Name;
    // Decides which message EmptyReply builds.
    std::uint32_t m_Number;
    // The kind under which the test registers the reply's id. It may disagree with the message,
    // which is what several cases are about.
    int m_Kind;
    // The one hint the views must get, or -1 when the reply must change nothing.
    int m_Hint;
};

void PrintTo(const DispatchCase& c, std::ostream* out)
{
    *out << c.m_Name;
}

// Builds a reply without any rows, so the dispatch alone is tested. Numbers not listed end in the
// default branch as a summary update; a case with a new message number needs a branch of its own
// here.
std::unique_ptr<ThreadMessage> EmptyReply(std::uint32_t number, std::uint64_t id)
{
    switch (number) {
    case WM_Trend_Initialize:
        return std::make_unique<MonitorTrendInitializeMessage>(MakeTrendReply({}, id), false, true);
    case WM_Trend_Update:
        return std::make_unique<MonitorTrendUpdateMessage>(MakeTrendReply({}, id), false, true);
    case WM_Conversation_Initialize:
        return std::make_unique<MonitorConversationInitializeMessage>(ConversationReplyBuilder().Build(id), false,
                                                                      true);
    case WM_Conversation_Update:
        return std::make_unique<MonitorConversationUpdateMessage>(ConversationReplyBuilder().Build(id), false, true);
    case WM_Summary_Initialize:
        return std::make_unique<MonitorSummaryInitializeMessage>(SummaryReplyBuilder().Build(id), false, true);
    default:
        return std::make_unique<MonitorSummaryUpdateMessage>(SummaryReplyBuilder().Build(id), false, true);
    }
}

class ReplyDispatchTest : public DisplayDocTest, public ::testing::WithParamInterface<DispatchCase> {};

TEST_P(ReplyDispatchTest, AReplyReachesTheTableOfItsKindOnly)
{
    const DispatchCase& c = GetParam();
    TestDisplayDoc& doc = Open("Server");
    // The id goes straight into the registry with the kind of the case, without a request, as no
    // request would pair a trend reply with the id of a host request.
    Deliver(EmptyReply(c.m_Number, m_App->GetRequestRegistry().Register(doc, c.m_Kind)));
    // Looks at all hints, so a reply that updates a second table as well fails too. A hint of -1
    // equals no index, and all counts must then be 0.
    for (int hint = 0; hint < static_cast<int>(doc.m_Hints.size()); ++hint)
        EXPECT_EQ(doc.m_Hints[static_cast<std::size_t>(hint)], hint == c.m_Hint ? 1 : 0) << hint;
}

// A reply counts when message and kind fit together. A conversation reply serves either the hosts
// or the protocol distribution, depending on its kind; with the kinds for protocols sent and
// received, the document gives its views no hint.
INSTANTIATE_TEST_SUITE_P(
    Replies, ReplyDispatchTest,
    ::testing::Values(DispatchCase{"TrendInitializeOfTheTrend", WM_Trend_Initialize, KIND_TREND, HINT_TREND},
                      DispatchCase{"TrendUpdateOfAnotherKind", WM_Trend_Update, KIND_HOST_CONVERSATIONS, -1},
                      DispatchCase{"ConversationInitializeOfTheHosts", WM_Conversation_Initialize,
                                   KIND_HOST_CONVERSATIONS, HINT_HOSTS},
                      DispatchCase{"ConversationUpdateOfTheDistribution", WM_Conversation_Update,
                                   KIND_PROTOCOL_DISTRIBUTION, HINT_PROTOCOLS},
                      DispatchCase{"ProtocolsSentAreTheDevicesOwn", WM_Conversation_Update, KIND_PROTOCOLS_SENT, -1},
                      DispatchCase{"ProtocolsReceivedAreTheDevicesOwn", WM_Conversation_Initialize,
                                   KIND_PROTOCOLS_RECEIVED, -1},
                      DispatchCase{"ConversationUpdateOfTheTrend", WM_Conversation_Update, KIND_TREND, -1},
                      DispatchCase{"SummaryInitializeOfTheObject", WM_Summary_Initialize, KIND_OBJECT_SUMMARY,
                                   HINT_SUMMARY},
                      DispatchCase{"SummaryUpdateOfTheDevices", WM_Summary_Update, KIND_DEVICE_SUMMARIES,
                                   HINT_SUMMARY},
                      DispatchCase{"SummaryUpdateOfAnotherKind", WM_Summary_Update, KIND_HOST_CONVERSATIONS, -1}),
    [](const auto& info) { return std::string(info.param.m_Name); });

// The device's last active test as the trend shows it.
struct ActiveTestCase {
    const char* m_Name;
    bool m_TestingOn;
    // In the cases below, 2 and 3 stand for a finished test, passed or failed, and 1 for one still
    // running.
    int m_Status;
    int m_RoundTrip;
    // Whether the trend shows a test time at all; false means its time has the status null.
    bool m_HasTime;
    // The round trip the trend must end up with, which is 0 whenever there is no test to show.
    int m_ShownRoundTrip;
};

void PrintTo(const ActiveTestCase& c, std::ostream* out)
{
    *out << c.m_Name;
}

class ActiveTestResultTest : public DisplayDocTest, public ::testing::WithParamInterface<ActiveTestCase> {};

TEST_P(ActiveTestResultTest, TheTrendTakesTheLastTestOfTheDevice)
{
    const ActiveTestCase& c = GetParam();
    ExplorerInfo* item = Item("Printer");
    item->GetDevice()->SetActiveTestEnabled(c.m_TestingOn);
    const platform::OleDateTime tested(2026, 3, 4, 5, 6, 7);
    // The item gets the same test time in all cases, so where the trend shows none, it was held
    // back on account of the status or the switch.
    item->SetLastTestTime(tested);
    item->SetLastRoundTrip(c.m_RoundTrip);
    item->SetLastTestStatus(c.m_Status);
    TestDisplayDoc& doc = Open("Printer");
    // A leftover from an earlier test: where 0 is expected, the document has to overwrite this and
    // not just leave the field alone.
    doc.m_Trend.m_LastRoundTrip = 99;
    // Called directly, without a reply, since the figures come from the device's item and not from
    // the monitor.
    doc.OnTrendDataUpdated();
    const TrendSettings& trend = *doc.GetTrendSettings();
    if (c.m_HasTime) {
        EXPECT_TRUE(trend.m_LastTestTime.IsValid());
        EXPECT_EQ(trend.m_LastTestTime.GetDate(), tested.GetDate());
    } else {
        EXPECT_EQ(trend.m_LastTestTime.GetStatus(), platform::DateTimeStatus::null);
    }
    EXPECT_EQ(trend.m_LastRoundTrip, c.m_ShownRoundTrip);
    // The views are updated once even when there is no test to show, so an old result disappears
    // from them.
    EXPECT_EQ(doc.m_Hints[HINT_TREND], 1);
}

// A round trip of -5 is shown as 0 but keeps its test time. A running test and a device with
// testing switched off both hide the stored 40 and the time along with it.
INSTANTIATE_TEST_SUITE_P(Results, ActiveTestResultTest,
                         ::testing::Values(ActiveTestCase{"APassedTest", true, 2, 40, true, 40},
                                           ActiveTestCase{"AFailedTest", true, 3, 0, true, 0},
                                           ActiveTestCase{"ANegativeRoundTripShowsAsZero", true, 2, -5, true, 0},
                                           ActiveTestCase{"ATestStillRunning", true, 1, 40, false, 0},
                                           ActiveTestCase{"TestingSwitchedOff", false, 2, 40, false, 0}),
                         [](const auto& info) { return std::string(info.param.m_Name); });

TEST_F(DisplayDocTest, TheTitleIsTheItemsDisplayTitle)
{
    TestDisplayDoc& doc = Open("Printer");
    doc.UpdateTitle();
    // The expected text comes from the item itself, so the test holds whatever form the display
    // title takes.
    EXPECT_EQ(doc.GetTitle(), Item("Printer")->GetDisplayTitle());
    EXPECT_EQ(doc.m_Hints[HINT_TITLE], 1);
}

// ---- Finding the configured device of a station ---------------------------------------------

struct FindCase {
    const char* m_Name;
    const char* m_Mac;
    const char* m_Ip;
    // Name given to the IP address, or null to leave it unnamed; it needs an m_Ip to be attached
    // to.
    const char* m_IpName;
    const char* m_Ipx;
    // Name of the device that must be found, or null when the station matches none.
    const char* m_Device;
};

void PrintTo(const FindCase& c, std::ostream* out)
{
    *out << c.m_Name;
}

class FindConfiguredDeviceTest : public DisplayDocTest, public ::testing::WithParamInterface<FindCase> {};

TEST_P(FindConfiguredDeviceTest, FindsTheDeviceByItsAddressType)
{
    const FindCase& c = GetParam();
    // Opened on Server, while the cases look for other devices: the search covers all configured
    // devices, not just the document's own.
    TestDisplayDoc& doc = Open("Server");
    TestHosts hosts;
    HostAddress* host = hosts.Host(c.m_Mac, c.m_Ip);
    if (c.m_IpName != nullptr)
        host->GetIp()->SetName(c.m_IpName);
    if (c.m_Ipx != nullptr) {
        // The address is parsed from the same notation the database uses; the assertion keeps a
        // badly written case from passing as a station that is merely unknown.
        IpxAddress ipx;
        ASSERT_TRUE(ipx.SetFromText(c.m_Ipx, true));
        host->SetIpxCopy(ipx, HostAddressAuthoritative);
    }
    ExplorerInfo* found = doc.FindConfiguredDevice(host);
    if (c.m_Device == nullptr)
        EXPECT_EQ(found, nullptr);
    else
        EXPECT_EQ(found, Item(c.m_Device));
}

// Each station matches its device by one kind of address. Gateway is stored with "4B" and looked
// up with "4b"; "FileServer.Example" finds "fileserver.example" although no device has the address
// 10.1.1.44. The last station differs from the configured devices in its MAC address, IP address
// and name alike, so nothing may be found.
INSTANTIATE_TEST_SUITE_P(
    Stations, FindConfiguredDeviceTest,
    ::testing::Values(
        FindCase{"AnUpperCaseMacFindsTheLowerCaseHost", "02:4b:56:00:00:02", nullptr, nullptr, nullptr, "Gateway"},
        FindCase{"AnIpAddress", nullptr, "10.1.1.7", nullptr, nullptr, "Printer"},
        FindCase{"ANameInAnyCase", nullptr, "10.1.1.44", "FileServer.Example", nullptr, "Files"},
        FindCase{"AnIpxAddress", nullptr, nullptr, nullptr, "0000ABCD,00A0245B1C0F", "Legacy"},
        FindCase{"AnUnknownStation", "02:4b:56:00:00:03", "10.1.1.99", "other.example", nullptr, nullptr}),
    [](const auto& info) { return std::string(info.param.m_Name); });

} // namespace
