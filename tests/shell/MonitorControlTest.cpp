// Monitor control: the configured networks bound to the adapters the
// monitor reports (the assignment dialog when one is missing, opened once
// however many reports arrive), the start, restart and reset answers, the
// look-up and capture switches, the address reports that make devices and
// raise system events, the automatic reset of totals, and the start-up
// dialog that closes by itself once the monitor runs.
#include <QLabel>

#include <cstdio>

#include "capture/hosts/HostAddress.h"
#include "foundation/IpAddress.h"
#include "foundation/IpxAddress.h"
#include "foundation/MacAddress.h"
#include "tests/support/SystemEvents.h"

#include "config/CWardlineSystemDoc.h"
#include "monitor/MonitorActionMessage.h"
#include "monitor/MonitorClock.h"
#include "monitor/MonitorControlMessage.h"
#include "monitor/MonitorStateAddressMessage.h"
#include "platform/CaptureRights.h"
#include "shell/CDlg_Startup.h"
#include "tests/shell/MonitorControlSupport.h"
#include "tests/shell/WindowFactories.h"

namespace {

using namespace shelltest;

constexpr const char* kOtherMac = "02:00:00:00:00:01";
// The last two bytes hold hex letters, so upper-case text for this address differs from the
// constant. kOtherMac has digits only and reads the same in either case.
constexpr const char* kLanMac = "02:00:00:00:0a:bc";

// Copies the adapter indexes into a vector that can be compared with a literal list. Their order
// is kept, because it is part of what the start tests check.
std::vector<std::uint16_t> AdaptersOf(const MonitorControlMessage& message)
{
    return std::vector<std::uint16_t>(message.GetAdapters().begin(), message.GetAdapters().end());
}

// Reads the icon from the tree node the application made for the network. An item without a node
// gives -1, which differs from the images 1 and 10 expected below.
int TreeImage(TestApp& app, const std::string& network)
{
    ExplorerInfo* item = app.GetNetworkMap().at(network);
    const MemoryExplorerTree::Node* node = app.GetExplorerTree().Find(item->GetTreeItem());
    return node != nullptr ? node->image : -1;
}

// LAN can be matched and Spare cannot, so one report shows both outcomes: the dialog runs because
// of Spare, and the start message that follows still carries LAN.
TEST_F(MonitorControlTest, AMissingAdapterOpensTheDialogAndOnlyMatchedNetworksAreStarted)
{
    // The configured MAC text is written in capitals; the adapter's text
    // form is not.
    const std::string file = MakeConfiguredDatabase({{"LAN", kLanMac}, {"Spare", ""}});
    // The update comes before StartApp, so the application loads the capitals and has to match
    // them against the lower-case report.
    SqliteOutput(file, "UPDATE CFGNETWORK SET AdapterAddress = '02:00:00:00:0A:BC' WHERE NETWORKNAME = 'LAN'");
    StartApp(file);
    ASSERT_TRUE(m_App->IsAdaptersPending());
    int seenAdapters = -1;
    // Stands in for the dialog. It answers OK without binding Spare, so that network is still
    // without an adapter when the start message is made.
    m_App->m_AssignAdapters = [&](const AdapterInfoSet& snapshot) {
        seenAdapters = snapshot.GetCount();
        return true; // OK
    };
    Deliver(AdaptersMessage({kOtherMac, kLanMac}));
    EXPECT_EQ(m_App->m_AssignmentRuns, 1);
    EXPECT_EQ(seenAdapters, 2);
    ASSERT_EQ(m_App->Posted<MonitorControlStartMessage>().size(), 1u);
    const MonitorControlStartMessage& start = *m_App->Posted<MonitorControlStartMessage>()[0];
    // An adapter's index is its position in the report. kLanMac came second, so LAN gives 1; Spare
    // adds no entry, not even a placeholder.
    EXPECT_EQ(AdaptersOf(start), std::vector<std::uint16_t>{1});
    EXPECT_TRUE(start.m_ReplyRequested);
    EXPECT_TRUE(start.m_ReceiverDeletes);
    // A network that found its adapter shows image 1, one without an adapter shows image 10.
    EXPECT_EQ(TreeImage(*m_App, "LAN"), 1);
    EXPECT_EQ(TreeImage(*m_App, "Spare"), 10);
    EXPECT_FALSE(m_App->IsAdaptersPending());
    ASSERT_NE(m_App->GetAdapterSnapshot(), nullptr);
    EXPECT_EQ(m_App->GetAdapterSnapshot()->GetCount(), 2);
    // The network without an adapter was stored with its adapter cleared.
    EXPECT_EQ(SqliteOutput(file, "SELECT NETWORKNAME || '=' || IFNULL(AdapterAddress,'') FROM CFGNETWORK ORDER BY "
                                "NETWORKNAME"),
              "LAN=02:00:00:00:0A:BC\nSpare=\n");

    // A later adapters message is only freed.
    const std::size_t before = g_ThreadMessagePool.GetCount();
    // This report names one adapter. The snapshot count still being 2 afterwards shows that the
    // first report is kept, and the equal pool count shows that the delivery left no message
    // behind.
    Deliver(AdaptersMessage({kLanMac}));
    EXPECT_EQ(m_App->m_AssignmentRuns, 1);
    EXPECT_EQ(m_App->Posted<MonitorControlStartMessage>().size(), 1u);
    EXPECT_EQ(g_ThreadMessagePool.GetCount(), before);
    EXPECT_EQ(m_App->GetAdapterSnapshot()->GetCount(), 2);
}

TEST(MacTextTest, ComparisonIgnoresTheCaseOfLetters)
{
    struct Case {
        const char* left;
        const char* right;
        bool same;
    };
    // The fourth pair guards against a prefix match, as the right text lacks the last digit. Two
    // empty texts count as the same, so equality alone does not show that an address is set.
    const Case cases[] = {
        {"02:00:00:00:0a:bc", "02:00:00:00:0A:BC", true}, {"02:00:00:00:0a:bc", "02:00:00:00:0a:bc", true},
        {"02:00:00:00:0a:bc", "02:00:00:00:0a:bd", false}, {"02:00:00:00:0a:bc", "02:00:00:00:0a:b", false},
        {"", "", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CWardlineSystemDoc::SameMacText(c.left, c.right), c.same) << c.left << " " << c.right;
}

TEST_F(MonitorControlTest, EveryNetworkMatchedStartsWithoutTheDialog)
{
    StartApp(MakeConfiguredDatabase({{"Backbone", kOtherMac}, {"LAN", kLanMac}}));
    // The middle adapter belongs to no configured network. It causes no dialog and is left out of
    // the start message.
    Deliver(AdaptersMessage({kLanMac, "02:00:00:00:00:99", kOtherMac}));
    EXPECT_EQ(m_App->m_AssignmentRuns, 0);
    ASSERT_EQ(m_App->Posted<MonitorControlStartMessage>().size(), 1u);
    // The list follows the networks, not the report: Backbone has the third adapter, index 2, and
    // LAN the first, index 0. A sorted list would fail here.
    EXPECT_EQ(AdaptersOf(*m_App->Posted<MonitorControlStartMessage>()[0]), (std::vector<std::uint16_t>{2, 0}));
    EXPECT_EQ(TreeImage(*m_App, "Backbone"), 1);
    EXPECT_EQ(TreeImage(*m_App, "LAN"), 1);
    // The index is also written to the network object itself, not just to the message.
    EXPECT_EQ(m_App->GetSystemDoc().FindNetworkInfo("LAN")->GetNetwork()->GetAdapterIndex(), 0);
}

// The configured address matches no reported adapter, and no answer for the dialog is set for the
// first report.
TEST_F(MonitorControlTest, ACancelledAssignmentStartsNothingAndTheNextReportAsksAgain)
{
    StartApp(MakeConfiguredDatabase({{"LAN", "02:00:00:00:00:55"}}));
    Deliver(AdaptersMessage({kLanMac}));
    EXPECT_EQ(m_App->m_AssignmentRuns, 1);
    EXPECT_TRUE(m_App->Posted<MonitorControlStartMessage>().empty());
    // This state must survive a cancelled assignment. Were it cleared, the next report would be
    // freed like any late one and the monitor could not be started by it.
    EXPECT_TRUE(m_App->IsAdaptersPending());

    // This time the dialog binds the network to the adapter.
    m_App->m_AssignAdapters = [&](const AdapterInfoSet&) {
        m_App->GetSystemDoc().FindNetworkInfo("LAN")->GetNetwork()->SetAdapterAddress(kLanMac);
        return true;
    };
    Deliver(AdaptersMessage({kLanMac}));
    EXPECT_EQ(m_App->m_AssignmentRuns, 2);
    ASSERT_EQ(m_App->Posted<MonitorControlStartMessage>().size(), 1u);
    EXPECT_EQ(AdaptersOf(*m_App->Posted<MonitorControlStartMessage>()[0]), std::vector<std::uint16_t>{0});
}

TEST_F(MonitorControlTest, AReportArrivingWhileTheDialogRunsNeverOpensASecondOne)
{
    StartApp(MakeConfiguredDatabase({{"LAN", ""}}));
    // This callback runs inside the outer Deliver call. If an inner report opened the dialog
    // again, the callback would call itself and deliver two more reports each time.
    m_App->m_AssignAdapters = [&](const AdapterInfoSet&) {
        // The dialog's own event loop handles what the monitor posts
        // meanwhile.
        Deliver(AdaptersMessage({kLanMac}));
        Deliver(AdaptersMessage({kLanMac}));
        // LAN is bound after the inner reports, so both of them find it without an adapter, which
        // is the situation that would open a second dialog.
        m_App->GetSystemDoc().FindNetworkInfo("LAN")->GetNetwork()->SetAdapterAddress(kLanMac);
        return true;
    };
    Deliver(AdaptersMessage({kLanMac}));
    EXPECT_EQ(m_App->m_AssignmentRuns, 1);
    // The one start message comes from the outer report, once its dialog has returned; the inner
    // reports add none of their own.
    EXPECT_EQ(m_App->Posted<MonitorControlStartMessage>().size(), 1u);
    EXPECT_FALSE(m_App->IsAdaptersPending());
}

// The start answer is delivered twice. The counts after the first show the work done once per run,
// and those after the second show that only the look-up switch is sent again.
TEST_F(MonitorControlTest, FirstStartAnswerRunsTheMonitorAndRegistersTheEventsLaterOnesOnlySwitchLookUps)
{
    StartApp(MakeConfiguredDatabase({{"LAN", kLanMac}}, [](CCfgWardline& settings) { settings.SetCsvLoggingEnabled(true); }));
    // The test windows have to be in place before the start answer, because handling that answer
    // opens the logging documents.
    InstallTestWindows(*m_App, CWardlineApp::TEMPLATE_DEVICE_LOGGING, false);
    // With look-ups disabled each start answer posts a look-up message, which makes the answers
    // countable. With look-ups enabled there would be nothing to count.
    m_App->SetDnsDisabled(true);
    EXPECT_EQ(m_App->GetMonitorState(), 0);
    Deliver(std::make_unique<MonitorControlStartMessage>(false, true));
    EXPECT_EQ(m_App->GetMonitorState(), 1);
    EXPECT_FALSE(m_App->IsFirstStart());
    EXPECT_TRUE(m_App->IsAlarmsRegistered());
    // The device's and the network's events.
    EXPECT_EQ(m_App->GetEventHandler().GetRegisteredCount(), 2u);
    // The device that asks for data logging has its view-less logging document.
    const auto logging = TestDocumentsOf(*m_App, CWardlineApp::TEMPLATE_DEVICE_LOGGING);
    ASSERT_EQ(logging.size(), 1u);
    EXPECT_EQ(logging[0]->m_Item->GetName(), "Server");
    EXPECT_EQ(logging[0]->m_OpenedWith, "Server");
    ASSERT_EQ(m_App->Posted<MonitorControlLookupMessage>().size(), 1u);
    const MonitorControlLookupMessage& lookup = *m_App->Posted<MonitorControlLookupMessage>()[0];
    // The switch-off asks for no reply, so the application does not wait for the monitor to
    // confirm it.
    EXPECT_FALSE(lookup.m_LookupOn);
    EXPECT_EQ(lookup.m_KindMask, 7u);
    EXPECT_FALSE(lookup.m_ReplyRequested);

    // The alarm requests stay at 1 and the logging documents at 1, so a repeated answer neither
    // registers the events twice nor opens a second document for the same device.
    Deliver(std::make_unique<MonitorControlStartMessage>(false, true));
    EXPECT_EQ(m_App->Posted<MonitorControlLookupMessage>().size(), 2u);
    // Only the device's alarm: the network is bound to no adapter yet.
    EXPECT_EQ(m_App->Posted<MonitorAlarmRequestMessage>().size(), 1u);
    EXPECT_EQ(TestDocumentsOf(*m_App, CWardlineApp::TEMPLATE_DEVICE_LOGGING).size(), 1u);

    // Stopping the monitor withdraws the events.
    m_App->StopMonitor();
    EXPECT_FALSE(m_App->IsAlarmsRegistered());
    EXPECT_EQ(m_App->GetEventHandler().GetRegisteredCount(), 0u);
}

// Start, restart and reset each lead to a look-up message when look-ups are disabled. All three
// are run here with look-ups left on, and the list must stay empty to the end.
TEST_F(MonitorControlTest, WithLookUpsOnNoLookUpMessageIsEverSent)
{
    StartApp();
    Deliver(std::make_unique<MonitorControlStartMessage>(false, true));
    m_App->RestartMonitor();
    Deliver(std::make_unique<MonitorControlRestartMessage>(false, true));
    m_App->ResetMonitor();
    Deliver(std::make_unique<MonitorControlResetMessage>(false, true));
    EXPECT_TRUE(m_App->Posted<MonitorControlLookupMessage>().empty());
}

TEST_F(MonitorControlTest, ARestartKeepsEventMonitoringAndAFailedPostDoesNotSilenceTheDisplays)
{
    StartApp(MakeConfiguredDatabase({{"LAN", kLanMac}}));
    m_App->SetDnsDisabled(true);
    Deliver(std::make_unique<MonitorControlStartMessage>(false, true));
    // The device's alarm (the network is bound to no adapter yet).
    ASSERT_EQ(m_App->Posted<MonitorAlarmRequestMessage>().size(), 1u);

    m_App->RestartMonitor();
    // From the request to its answer the application ignores replies, so figures from before the
    // restart do not reach the displays.
    EXPECT_TRUE(m_App->IsIgnoringReplies());
    ASSERT_EQ(m_App->Posted<MonitorControlRestartMessage>().size(), 1u);
    EXPECT_TRUE(m_App->Posted<MonitorControlRestartMessage>()[0]->m_ReplyRequested);
    // The second look-up message is already posted here, before the answer is delivered. The first
    // came with the start answer.
    EXPECT_EQ(m_App->Posted<MonitorControlLookupMessage>().size(), 2u);
    Deliver(std::make_unique<MonitorControlRestartMessage>(false, true));
    EXPECT_FALSE(m_App->IsIgnoringReplies());
    // The restart deleted the monitor's alarms: the events were registered
    // again.
    EXPECT_EQ(m_App->Posted<MonitorAlarmRequestMessage>().size(), 2u);
    // The count is still 2 and not 4, so registering again replaces the earlier entries instead of
    // adding to them.
    EXPECT_EQ(m_App->GetEventHandler().GetRegisteredCount(), 2u);
    EXPECT_TRUE(m_App->IsAlarmsRegistered());

    // A restart that cannot be posted gets no answer: replies flow on.
    m_App->m_PostsSucceed = false;
    // The answer is what ends the ignoring of replies. If the flag stayed set after a failed post,
    // no answer would come to clear it. The reset below keeps the same rule.
    m_App->RestartMonitor();
    EXPECT_FALSE(m_App->IsIgnoringReplies());
    m_App->ResetMonitor();
    EXPECT_FALSE(m_App->IsIgnoringReplies());
    m_App->m_PostsSucceed = true;

    m_App->ResetMonitor();
    ASSERT_EQ(m_App->Posted<MonitorControlResetMessage>().size(), 1u);
    EXPECT_EQ(m_App->Posted<MonitorControlResetMessage>()[0]->GetFlags(), 15u);
    // Counted after the request, so the one message added below belongs to the reset's answer. For
    // the restart above, the look-up switch was posted before the answer came.
    const std::size_t lookups = m_App->Posted<MonitorControlLookupMessage>().size();
    Deliver(std::make_unique<MonitorControlResetMessage>(false, true));
    EXPECT_FALSE(m_App->IsIgnoringReplies());
    EXPECT_EQ(m_App->Posted<MonitorControlLookupMessage>().size(), lookups + 1);
}

TEST_F(MonitorControlTest, CaptureStartsOnlyWhenEnabledWithACopyOfTheCaptureSettings)
{
    const std::string file = MakeConfiguredDatabase({{"LAN", kLanMac}});
    StartApp(file);
    // Capture has a switch on the network and one in the system settings. The network's is on
    // throughout, so the refusal below is due to the system setting alone.
    m_App->GetSystemDoc().FindNetworkInfo("LAN")->GetNetwork()->SetCaptureEnabled(true);
    m_App->GetSystemSettings()->SetPacketCaptureEnabled(false);
    EXPECT_FALSE(m_App->StartCapture());
    EXPECT_FALSE(m_App->IsCaptureOn());
    // Stopping a capture that is not on posts nothing, which is why the whole list of posted
    // messages can be checked for being empty.
    m_App->StopCapture();
    EXPECT_TRUE(m_App->m_Posted.empty());

    m_App->GetSystemSettings()->SetPacketCaptureEnabled(true);
    EXPECT_TRUE(m_App->StartCapture());
    EXPECT_TRUE(m_App->IsCaptureOn());
    ASSERT_EQ(m_App->Posted<MonitorControlStartCaptureMessage>().size(), 1u);
    // The message carries the settings with it: the one network that has capture enabled, together
    // with its adapter address.
    const CaptureSettings& settings = m_App->Posted<MonitorControlStartCaptureMessage>()[0]->GetSettings();
    ASSERT_EQ(settings.m_Networks.size(), 1u);
    EXPECT_EQ(settings.m_Networks[0].m_AdapterAddress, kLanMac);
    m_App->StopCapture();
    EXPECT_FALSE(m_App->IsCaptureOn());
    EXPECT_EQ(m_App->Posted<MonitorControlStopCaptureMessage>().size(), 1u);
}

// ---- Address reports -------------------------------------------------------------

std::unique_ptr<MonitorStateAddressMessage> AddressMessage(std::int32_t code, const std::string& mac,
                                                           const std::string& ip, const std::string& ipx)
{
    // Builds a host that has just the addresses given. An empty text leaves that address out, and
    // so does a text that cannot be parsed, without any failure, so a mistyped address in a test
    // gives a host lacking it.
    auto host = std::make_unique<HostAddress>();
    MacAddress macAddress;
    if (!mac.empty() && macAddress.SetFromText(mac, false))
        host->SetMacCopy(macAddress, HostAddressAuthoritative);
    IpAddress ipAddress;
    if (!ip.empty() && ipAddress.SetFromText(ip, false))
        host->SetIpCopy(ipAddress, HostAddressAuthoritative);
    IpxAddress ipxAddress;
    if (!ipx.empty() && ipxAddress.SetFromText(ipx, false))
        host->SetIpxCopy(ipxAddress, HostAddressAuthoritative);
    // The host moves into the message, which owns it from here on.
    return std::make_unique<MonitorStateAddressMessage>(code, std::move(host), false, true);
}

TEST_F(MonitorControlTest, AddressReportsMakeDevicesAndRaiseTheirSystemEvents)
{
    struct Case {
        const char* what;
        // Bits that say which address is reported and how. Every host in this test carries the
        // same IP and IPX address, so the code alone decides which of them raises an event.
        std::int32_t code;
        const char* mac;
        // With creation on, a new station becomes a device and raises 411, even though routing
        // events are off. With creation off, 484 is raised instead, and only when routing events
        // are on.
        bool createDevices;
        bool routingErrors;
        std::vector<int> events;      // raised, in order
        // The name is made from the address: "MAC-" and the address for another station, with
        // "LOCAL " in front for the adapter of the network itself.
        std::vector<std::string> devices; // made
    };
    const std::string other = "02:00:00:00:00:77";
    // The two bits of a pair have a meaning of their own when set together. For IP, 4 is misrouted
    // and 8 is duplicate, but 12 raises the single event 412 and not 414 followed by 416. For IPX
    // the same holds with 16, 32 and 48.
    const Case cases[] = {
        {"another station, creation on", 3, "02:00:00:00:00:77", true, false, {411}, {"MAC-" + other}},
        {"own adapter, creation on", 3, kLanMac, true, false, {411}, {std::string("LOCAL MAC-") + kLanMac}},
        {"another station, creation off, routing events", 1, "02:00:00:00:00:77", false, true, {484}, {}},
        {"another station, everything off", 1, "02:00:00:00:00:77", false, false, {}, {}},
        {"IP misrouted", 4, "", false, true, {414}, {}},
        {"IP duplicate", 8, "", false, true, {416}, {}},
        {"IPX misrouted", 16, "", false, true, {415}, {}},
        {"IPX duplicate", 32, "", false, true, {417}, {}},
        {"IP authoritative, unknown address", 12, "", false, true, {412}, {}},
        {"IPX authoritative", 48, "", false, true, {413}, {}},
        {"routing events off", 4 | 32, "", false, false, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case has its own database and application. A station made known by one case would
        // no longer be new in the next and would raise nothing.
        const std::string file = MakeConfiguredDatabase({{"LAN", kLanMac}}, [&](CCfgWardline& settings) {
            settings.SetCreateLocalDevices(c.createDevices);
            settings.SetRoutingErrorEvents(c.routingErrors);
        });
        StartApp(file);
        const std::size_t devicesBefore = m_App->GetSystemDoc().GetDevices().size();
        // Events may already be in the log after the start, so only those behind this position are
        // compared with the case.
        const std::size_t eventsBefore = SystemEventIds().size();
        Deliver(AddressMessage(c.code, c.mac, "10.9.9.9", "0000abcd,020000000077"));
        const std::vector<int> ids = SystemEventIds();
        EXPECT_EQ(std::vector<int>(ids.begin() + static_cast<long>(eventsBefore), ids.end()), c.events);
        EXPECT_EQ(m_App->GetSystemDoc().GetDevices().size(), devicesBefore + c.devices.size());
        for (const std::string& name : c.devices) {
            EXPECT_NE(m_App->GetSystemDoc().FindDeviceInfo(name), nullptr) << name;
            // Stored in the database.
            EXPECT_EQ(SqliteOutput(file, "SELECT COUNT(*) FROM CFGDEVICE WHERE DEVName = '" + name + "'"), "1\n");
        }
        // The application is shut down and destroyed before its database file is removed, and the
        // next case can then start another one in the same member.
        m_App->ExitInstance();
        m_App.reset();
        std::filesystem::remove(file);
    }
}

TEST_F(MonitorControlTest, AHostGetsOneDeviceAndAKnownIpAddressRaisesNothing)
{
    StartApp(MakeConfiguredDatabase({{"LAN", kLanMac}}, [](CCfgWardline& settings) {
        settings.SetCreateLocalDevices(true);
        settings.SetRoutingErrorEvents(true);
    }));
    const std::size_t devices = m_App->GetSystemDoc().GetDevices().size();
    const std::size_t events = SystemEventIds().size();
    // The same station is reported twice. The second report finds the device made by the first, so
    // the number of devices grows by one and no second event follows.
    Deliver(AddressMessage(1, "02:00:00:00:00:77", "", ""));
    Deliver(AddressMessage(1, "02:00:00:00:00:77", "", ""));
    EXPECT_EQ(m_App->GetSystemDoc().GetDevices().size(), devices + 1);
    // "Server" has 10.1.1.1.
    Deliver(AddressMessage(12, "", "10.1.1.1", ""));
    EXPECT_EQ(SystemEventIds().size(), events + 1);
    const auto& log = SystemEventsOf(*m_App->GetLogDoc());
    EXPECT_EQ(log.back().id, 411);
    EXPECT_EQ(log.back().text, "02:00:00:00:00:77");
}

TEST_F(MonitorControlTest, AFloodOfNewStationsIsToldOneByOneForTheFirstFiveOfASecondThenAsOneCount)
{
    // On the application's monitor clock, at a whole second and on.
    constexpr std::uint64_t kSecond = 133'000'000'000'000'000ULL;
    // File time counts in steps of 100 ns, so this is 0.1 s after the whole second. The clock
    // stands still until AdvanceTo, which puts all 40 stations into one second however long the
    // test takes.
    const auto clock = std::make_shared<FrameMonitorClock>(Timestamp::FromFileTime(kSecond + 1'000'000));
    StartApp(MakeConfiguredDatabase({{"LAN", kLanMac}}, [](CCfgWardline& settings) {
                 settings.SetRoutingErrorEvents(true);
                 settings.SetEventStatusEntries(1000);
             }),
             [&](TestApp& app) { EXPECT_TRUE(app.SetMonitorClock(clock)); });
    // Spreads the number over the last two bytes, so different numbers give different stations: 20
    // ends in 00:14 and 46 in 00:2e.
    const auto station = [](int n) {
        char mac[32];
        std::snprintf(mac, sizeof mac, "02:00:00:00:%02x:%02x", n >> 8, n & 0xFF);
        return std::string(mac);
    };
    // Reads the log afresh on each call, so a list fetched earlier does not show events raised
    // since.
    const auto logged = [&] { return SystemEventsOf(*m_App->GetLogDoc()); };
    const std::size_t before = logged().size();
    // 40 new stations in one second, each a new MAC (484) and a new IP
    // address (412); a misrouted address among them is told as always.
    for (int n = 0; n < 40; ++n) {
        Deliver(AddressMessage(3 | 12, station(n), "10.8.0." + std::to_string(n + 1), ""));
        // At station 20 the five of this second are long used up. That the misrouted address is
        // still told shows that the limit holds for new stations only.
        if (n == 20)
            Deliver(AddressMessage(4, "", "10.9.9.9", ""));
    }
    // The second is not over on the monitor clock, so this tick must not tell the count yet.
    m_App->OnSecondTick();
    std::vector<LoggedSystemEvent> events = logged();
    // Five stations with two events each and the one misrouted address make 11. The other 35
    // stations have added nothing, neither for their MAC nor for their IP address.
    ASSERT_EQ(events.size(), before + 11);
    // The events come in pairs: station n has its 484 at 2n and its 412 at 2n + 1, so station 3 is
    // found at 6 and 7 behind the start.
    for (int n = 0; n < 5; ++n) {
        EXPECT_EQ(events[before + 2 * n].id, 484);
        EXPECT_EQ(events[before + 2 * n].text, station(n));
        EXPECT_EQ(events[before + 2 * n + 1].id, 412);
        EXPECT_EQ(events[before + 2 * n + 1].text, "10.8.0." + std::to_string(n + 1));
    }
    EXPECT_EQ(events[before + 10].id, 414);

    // Once the second is over, the tick tells the count of the stations
    // held back.
    clock->AdvanceTo(Timestamp::FromFileTime(kSecond + 10'000'000));
    // 40 stations less the 5 told leave 35. They get one line under 484, and the IP addresses held
    // back with them get no line of their own.
    m_App->OnSecondTick();
    events = logged();
    ASSERT_EQ(events.size(), before + 12);
    EXPECT_EQ(events.back().id, 484);
    EXPECT_EQ(events.back().text, "35 new local devices");
    // Telling the count also clears it, so a further tick adds nothing.
    m_App->OnSecondTick();
    EXPECT_EQ(logged().size(), before + 12);

    // The new second tells its first stations by address again; a count
    // still held when the next report comes in a later second goes first.
    for (int n = 40; n < 46; ++n)
        Deliver(AddressMessage(1, station(n), "", ""));
    // Of the six stations 40 to 45 the first five are told and 45 is held. The clock moves on
    // without a tick, so it is left to the next report to tell the count.
    clock->AdvanceTo(Timestamp::FromFileTime(kSecond + 20'000'000));
    Deliver(AddressMessage(1, station(46), "", ""));
    events = logged();
    // 12 events from before, 5 stations told and then 2 more: the held count and station 46. These
    // reports have code 1, so each station told has one event and station 44 sits at 12 + 4 = 16.
    ASSERT_EQ(events.size(), before + 12 + 5 + 2);
    EXPECT_EQ(events[before + 16].text, station(44));
    // A count of one is worded in the singular.
    EXPECT_EQ(events[before + 17].text, "1 new local device");
    EXPECT_EQ(events[before + 18].text, station(46));
}

TEST_F(MonitorControlTest, ANewLocalDeviceIsRaisedOncePerStationWithOneBlankBeforeItsAddress)
{
    StartApp(MakeConfiguredDatabase({{"LAN", kLanMac}}, [](CCfgWardline& settings) {
        // Creation is off, so no device is made that could mark the station as known; the
        // application has to remember the reported address itself. Two stations also stay below
        // the limit of five a second, which therefore hides nothing here.
        settings.SetCreateLocalDevices(false);
        settings.SetRoutingErrorEvents(true);
    }));
    const std::size_t before = SystemEventIds().size();
    // One station with three network addresses reports its MAC address
    // with each; a second station once.
    for (const char* ip : {"10.9.9.1", "10.9.9.2", "10.9.9.3"})
        Deliver(AddressMessage(1, "02:00:00:00:00:77", ip, ""));
    Deliver(AddressMessage(1, "02:00:00:00:00:78", "10.9.9.4", ""));

    std::vector<std::string> shown;
    const auto& transactions = m_App->GetLogDoc()->GetTransactions();
    // The newest transaction is at the front of the list. Walking it from the back gives the order
    // in which the events were raised, and entries of other object types are passed over.
    for (auto it = transactions.rbegin(); it != transactions.rend(); ++it)
        if (it->m_ObjectType == LogTransaction::OBJECT_SYSTEM)
            shown.push_back(LogDoc::TransactionEventText(*it));
    ASSERT_EQ(shown.size(), before + 2);
    EXPECT_EQ(std::vector<std::string>(shown.begin() + static_cast<long>(before), shown.end()),
              (std::vector<std::string>{"New Local Device 02:00:00:00:00:77", "New Local Device 02:00:00:00:00:78"}));
}

// ---- Automatic reset ---------------------------------------------------------------

TEST_F(MonitorControlTest, AutomaticResetFollowsItsSchedule)
{
    struct Case {
        const char* what;
        // The year selects the kind of schedule. 1899 makes hour and minute an interval, 1900
        // makes them a time of day, and with another year such as 1910 there is no automatic
        // reset.
        int year, hour, minute;
        // (hour, minute) of each minute tick; the ticks at which a reset runs
        std::vector<std::pair<int, int>> ticks;
        // Positions in the list of ticks, counted from 0, not times of day.
        std::vector<int> resetAt;
    };
    // Makes a run of successive minutes from a start given in minutes since midnight, wrapping
    // after 24 hours. 600 is 10:00, and 7 * 60 + 58 with a count of 5 runs from 07:58 to 08:02.
    auto minutes = [](int from, int count) {
        std::vector<std::pair<int, int>> ticks;
        for (int i = 0; i < count; ++i)
            ticks.push_back({(from + i) / 60 % 24, (from + i) % 60});
        return ticks;
    };
    // An interval is due on the tick that completes it: 01:30 is 90 minutes, so the 90th tick,
    // position 89, resets, and then 179. The daily time is at position 2 when the ticks start at
    // 07:58. When they start at 08:00 it is too early after loading, and the reset comes at 08:01
    // instead of being lost for the day.
    const Case cases[] = {
        {"every 00:01", 1899, 0, 1, minutes(600, 3), {0, 1, 2}},
        {"every 01:30", 1899, 1, 30, minutes(600, 181), {89, 179}},
        {"every 00:00 is off", 1899, 0, 0, minutes(600, 5), {}},
        {"daily at 08:00", 1900, 8, 0, minutes(7 * 60 + 58, 5), {2}},
        {"daily at 08:00, not in the first two minutes", 1900, 8, 0, minutes(8 * 60, 3), {1}},
        {"another year: off", 1910, 8, 0, minutes(8 * 60 - 2, 5), {}},
    };
    StartApp();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case counts from the start, as after the program's start:
        // reloading the schedule of the case before would go on counting.
        m_App->GetSystemSettings()->SetResetTotalsTime(platform::OleDateTime(1910, 1, 1, 0, 0, 0));
        m_App->LoadMonitorResetSchedule();
        m_App->GetSystemSettings()->SetResetTotalsTime(platform::OleDateTime(c.year, 1, 1, c.hour, c.minute, 0));
        m_App->LoadMonitorResetSchedule();
        m_App->m_Posted.clear();
        std::vector<int> resets;
        for (std::size_t i = 0; i < c.ticks.size(); ++i) {
            // The number of restart messages is compared around each single tick, which tells at
            // which tick a reset ran and not merely how many there were.
            const std::size_t before = m_App->Posted<MonitorControlRestartMessage>().size();
            m_App->OnMinuteTick(c.ticks[i].first, c.ticks[i].second);
            if (m_App->Posted<MonitorControlRestartMessage>().size() > before) {
                resets.push_back(static_cast<int>(i));
                // Each reset is logged as 515 first.
                EXPECT_EQ(SystemEventIds().back(), 515);
                // The answer comes before the next minute.
                Deliver(std::make_unique<MonitorControlRestartMessage>(false, true));
            }
        }
        EXPECT_EQ(resets, c.resetAt);
    }
}

TEST_F(MonitorControlTest, ReloadingTheResetScheduleKeepsTheCountOnlyWhenTheScheduleStaysTheSame)
{
    struct Case {
        const char* what;
        platform::OleDateTime before, after;
        // (hour, minute) of the ticks before and after the reload; the ticks
        // after it at which a reset runs
        std::vector<std::pair<int, int>> ticksBefore, ticksAfter;
        std::vector<int> resetAt;
    };
    // Two ticks pass before the reload. An unchanged 00:03 has counted 2, so 10:02 is the third
    // and resets at once. Changed to 00:02, the count starts again and 10:03 is the second. For
    // the daily time, the two ticks have used up the waiting time only if the schedule was already
    // daily; after a switch the reset waits until 08:01.
    const Case cases[] = {
        {"every 00:03 unchanged goes on counting", platform::OleDateTime(1899, 1, 1, 0, 3, 0),
         platform::OleDateTime(1899, 1, 1, 0, 3, 0), {{10, 0}, {10, 1}}, {{10, 2}, {10, 3}, {10, 4}}, {0}},
        {"every 00:03 changed to 00:02 starts over", platform::OleDateTime(1899, 1, 1, 0, 3, 0),
         platform::OleDateTime(1899, 1, 1, 0, 2, 0), {{10, 0}, {10, 1}}, {{10, 2}, {10, 3}, {10, 4}}, {1}},
        {"daily at 08:00 unchanged is due at 08:00", platform::OleDateTime(1900, 1, 1, 8, 0, 0),
         platform::OleDateTime(1900, 1, 1, 8, 0, 0), {{7, 58}, {7, 59}}, {{8, 0}, {8, 1}}, {0}},
        {"daily at 08:00 after switching from every 00:03 waits two minutes",
         platform::OleDateTime(1899, 1, 1, 0, 3, 0), platform::OleDateTime(1900, 1, 1, 8, 0, 0),
         {{7, 58}, {7, 59}}, {{8, 0}, {8, 1}}, {1}},
    };
    StartApp();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_App->GetSystemSettings()->SetResetTotalsTime(c.before);
        m_App->LoadMonitorResetSchedule();
        for (const auto& [hour, minute] : c.ticksBefore)
            m_App->OnMinuteTick(hour, minute);
        m_App->GetSystemSettings()->SetResetTotalsTime(c.after);
        // An unchanged schedule must keep its count here. Otherwise a program that reloads more
        // often than the interval lasts would keep putting the reset off.
        m_App->LoadMonitorResetSchedule();
        m_App->m_Posted.clear();
        std::vector<int> resets;
        for (std::size_t i = 0; i < c.ticksAfter.size(); ++i) {
            const std::size_t before = m_App->Posted<MonitorControlRestartMessage>().size();
            m_App->OnMinuteTick(c.ticksAfter[i].first, c.ticksAfter[i].second);
            if (m_App->Posted<MonitorControlRestartMessage>().size() > before) {
                resets.push_back(static_cast<int>(i));
                Deliver(std::make_unique<MonitorControlRestartMessage>(false, true));
            }
        }
        EXPECT_EQ(resets, c.resetAt);
        // The next case starts from a schedule of its own.
        m_App->GetSystemSettings()->SetResetTotalsTime(platform::OleDateTime(1910, 1, 1, 0, 0, 0));
        m_App->LoadMonitorResetSchedule();
    }
}

TEST_F(MonitorControlTest, TheSecondTickRunsTheMinuteWorkEverySixtySeconds)
{
    StartApp();
    // An interval of one minute is due at the first minute tick whatever the time of day, so the
    // test does not depend on when it is run.
    m_App->GetSystemSettings()->SetResetTotalsTime(platform::OleDateTime(1899, 1, 1, 0, 1, 0));
    m_App->LoadMonitorResetSchedule();
    // 59 ticks are one short of a minute. The next one completes it and must run the minute work
    // exactly once.
    for (int second = 0; second < 59; ++second)
        m_App->OnSecondTick();
    EXPECT_TRUE(m_App->Posted<MonitorControlRestartMessage>().empty());
    m_App->OnSecondTick();
    EXPECT_EQ(m_App->Posted<MonitorControlRestartMessage>().size(), 1u);
}

// ---- The start-up dialog -------------------------------------------------------------

TEST_F(MonitorControlTest, StartUpDialogClosesByItselfTenSecondsAfterTheMonitorRuns)
{
    StartApp();
    CDlg_Startup dialog(*m_App);
    // The dialog is opened without a modal loop, and its timer handler is called by hand, so the
    // seconds pass without waiting.
    dialog.open();
    for (int tick = 0; tick < 3; ++tick)
        dialog.OnTimer();
    EXPECT_TRUE(dialog.isVisible());
    Deliver(std::make_unique<MonitorControlStartMessage>(false, true));
    dialog.OnTimer();
    EXPECT_EQ(dialog.StatusText()->text(), QStringLiteral("Monitor active....."));
    // Counts on from the dialog's own seconds instead of from a fixed number, and stops one tick
    // short of closing. The single tick after the check then marks the exact boundary.
    for (int tick = dialog.GetSeconds(); tick < CDlg_Startup::kSecondsBeforeClose - 1; ++tick)
        dialog.OnTimer();
    EXPECT_TRUE(dialog.isVisible());
    dialog.OnTimer();
    EXPECT_FALSE(dialog.isVisible());
    // Closing by itself gives the same result as a rejected dialog, so a caller cannot read it as
    // an OK.
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

TEST_F(MonitorControlTest, StartUpDialogSaysThatNoAdapterWasFoundAndGoesOn)
{
    // Without the rights to capture, the dialog explains those instead.
    if (!platform::HasCaptureRights())
        GTEST_SKIP() << "needs the rights to capture";
    StartApp(MakeConfiguredDatabase({{"LAN", kLanMac}}));
    CDlg_Startup dialog(*m_App);
    dialog.open();
    dialog.OnTimer();
    // A machine with only the loopback: the monitor reports no adapter.
    const std::size_t events = SystemEventIds().size();
    // An empty report is a final answer and not a missing adapter: there is nothing to assign, so
    // the dialog stays closed, no start is posted and the application stops waiting for adapters.
    Deliver(AdaptersMessage({}));
    EXPECT_EQ(m_App->m_AssignmentRuns, 0);
    EXPECT_TRUE(m_App->Posted<MonitorControlStartMessage>().empty());
    EXPECT_FALSE(m_App->IsAdaptersPending());
    ASSERT_EQ(SystemEventIds().size(), events + 1);
    const std::string said = SystemEventsOf(*m_App->GetLogDoc()).back().text;
    // A search backwards from position 0 can match only at the very start, so this checks how the
    // text begins and leaves the rest of it open.
    EXPECT_EQ(said.rfind("No network adapter was found", 0), 0u) << said;

    dialog.OnTimer();
    // The dialog shows the same text that went into the log, taken over at its next tick.
    EXPECT_EQ(dialog.StatusText()->text().toStdString(), said);
    for (int tick = dialog.GetSeconds(); tick < CDlg_Startup::kSecondsBeforeClose - 1; ++tick)
        dialog.OnTimer();
    EXPECT_TRUE(dialog.isVisible());
    dialog.OnTimer();
    EXPECT_FALSE(dialog.isVisible());
    // The dialog has closed although the monitor did not start, so the countdown does not depend
    // on a running monitor.
    EXPECT_EQ(m_App->GetMonitorState(), 0);
}

} // namespace
