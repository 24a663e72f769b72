// CWardlineApp: monitor control. The application starts, restarts and stops
// the monitor thread, binds the configured networks to the adapters the
// monitor reports, answers its start, reset and restart replies and its
// reports of new or misbehaving addresses, and resets the monitor's totals
// on the configured schedule. The monitor is reached only by posted
// control messages, which carry copies of what it needs.
#include <algorithm>
#include <new>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <QCoreApplication>

#include "capture/source/AdapterInfo.h"
#include "capture/source/RegistryNdis.h"
#include "config/CCfgDevice.h"
#include "config/CCfgNet.h"
#include "config/CWardlineSystemDoc.h"
#include "config/MakeCaptureSettings.h"
#include "editors/CDlg_AssignAdapter.h"
#include "foundation/RunFlags.h"
#include "foundation/TimeSpan.h"
#include "foundation/TimeUnit.h"
#include "monitor/Monitor.h"
#include "monitor/MonitorClock.h"
#include "monitor/MonitorControlMessage.h"
#include "monitor/MonitorStateAddressMessage.h"
#include "monitor/MonitorStateMessage.h"
#include "platform/CaptureRights.h"
#include "platform/ui/DocTemplate.h"
#include "platform/ui/Document.h"
#include "shell/CMainFrame.h"
#include "shell/CWardlineApp.h"
#include "shell/DatabaseMessages.h"
#include "shell/DisplayReplyTarget.h"

namespace {

constexpr int kStringMonitorStarted = 493;
constexpr int kStringMonitorFailed = 494;
constexpr int kStringDeviceAdded = 411;
constexpr int kStringNewIpDevice = 412;
constexpr int kStringNewIpxDevice = 413;
constexpr int kStringIpMisrouted = 414;
constexpr int kStringIpxMisrouted = 415;
constexpr int kStringDuplicateIp = 416;
constexpr int kStringDuplicateIpx = 417;
constexpr int kStringNewLocalDevice = 484;
constexpr int kStringMonitorReset = 515;
constexpr int kFatalDatabase = 800;
// Every address kind: name look-ups switched off for all of them.
constexpr std::uint32_t kAllAddressKinds = 7;
// The display documents' "refresh everything" hint.
constexpr long kHintRefreshAll = 8;
constexpr int kSecondsPerMinute = 60;

// What the user reads when the machine has no adapter to capture on.
constexpr const char* kNoAdapterText =
    "No network adapter was found: Korvane runs without capturing. Connect an adapter and start Korvane again.";

// What the user reads when the program may not capture: the cause and
// the two ways to mend it, with the program's own path.
std::string CaptureRightsText(const std::string& why)
{
    const std::string program = QCoreApplication::applicationFilePath().toStdString();
    return "Korvane has no rights to capture frames (" + why +
           "), so no network adapter could be opened. Run Korvane as root, or give it the capabilities it "
           "needs with \"setcap cap_net_raw,cap_net_admin+ep " +
           program + "\" and start it again.";
}

} // namespace

std::unique_ptr<Monitor> CWardlineApp::CreateMonitor()
{
    return std::make_unique<Monitor>(this, TimeSpan(Monitor::kApplicationHistoryMs, TimeUnitMilliseconds),
                                     m_MonitorClock);
}

const DataSetClock& CWardlineApp::GetMonitorClock() const
{
    return *m_MonitorClock;
}

bool CWardlineApp::SetMonitorClock(std::shared_ptr<MonitorClock> clock)
{
    // Actions are made only once the monitor runs, and they keep the
    // clock's address: from then on the clock stays.
    if (!clock || m_MonitorThreadStarted || m_MonitorState != 0)
        return false;
    m_MonitorClock = std::move(clock);
    return true;
}

bool CWardlineApp::PostToMonitor(std::unique_ptr<ThreadMessage> message)
{
    Monitor* monitor = g_MonitorThread.load();
    if (monitor == nullptr)
        return false;
    return SendOwned(message, monitor); // an unposted message is freed with the pointer
}

bool CWardlineApp::RunAdapterAssignment(const AdapterInfoSet& snapshot)
{
    CDlg_AssignAdapter dialog(*m_SystemDoc, *this, m_MainFrame.get());
    if (dialog.SetAdapterList(snapshot))
        return true;
    return dialog.exec() == QDialog::Accepted;
}

void CWardlineApp::StartMonitor()
{
    if (m_MonitorState == 1 || m_MonitorStartBlocked || m_MonitorThreadStarted)
        return;
    try {
        std::unique_ptr<Monitor> monitor = CreateMonitor();
        // Announce switches 2 to 6.
        for (std::size_t i = 1; i < g_RunFlags.m_Announce.size(); ++i)
            g_RunFlags.m_Announce[i].store(true);
        if (monitor && StartMonitorThread(monitor.get())) {
            monitor.release(); // StopMonitorThread frees it
            m_MonitorThreadStarted = true;
        }
    } catch (const std::bad_alloc&) {
        m_MonitorThreadStarted = false;
    }
    if (m_MonitorThreadStarted) {
        SendMacOnlySet();
        // Ahead of the start request: with look-ups disabled, not one is
        // asked for the stations the first frames bring.
        SendLookupSwitch();
    }
    AddSystemEvent(m_MonitorThreadStarted ? kStringMonitorStarted : kStringMonitorFailed, "");
}

void CWardlineApp::StopMonitor()
{
    if (m_AlarmsRegistered)
        UnregisterAllEvents();
    m_AlarmsRegistered = false;
    if (g_MonitorThread.load() != nullptr)
        StopMonitorThread();
    m_MonitorThreadStarted = false;
}

void CWardlineApp::RestartMonitor()
{
    m_IgnoringReplies = true;
    // No answer comes for a restart that was never posted: the displays
    // must not stay deaf for the rest of the run.
    if (!PostToMonitor(std::make_unique<MonitorControlRestartMessage>(true, true)))
        m_IgnoringReplies = false;
    SendLookupSwitch();
}

void CWardlineApp::ResetMonitor()
{
    m_IgnoringReplies = true;
    if (!PostToMonitor(std::make_unique<MonitorControlResetMessage>(true, true)))
        m_IgnoringReplies = false;
}

void CWardlineApp::SendLookupSwitch()
{
    if (m_DnsDisabled)
        PostToMonitor(std::make_unique<MonitorControlLookupMessage>(false, kAllAddressKinds, false, true));
}

bool CWardlineApp::StartCapture()
{
    const CCfgWardline* settings = GetSystemSettings();
    if (settings == nullptr || !settings->IsPacketCaptureEnabled()) {
        m_CaptureOn = false;
        return false;
    }
    auto copy = std::make_unique<CaptureSettings>(MakeCaptureSettings(*settings, m_NetworkMap));
    m_CaptureOn = PostToMonitor(std::make_unique<MonitorControlStartCaptureMessage>(std::move(copy), true, true));
    return m_CaptureOn;
}

void CWardlineApp::StopCapture()
{
    if (!m_CaptureOn)
        return;
    if (PostToMonitor(std::make_unique<MonitorControlStopCaptureMessage>(true, true)))
        m_CaptureOn = false;
}

// ---- Adapters --------------------------------------------------------------------

bool CWardlineApp::MatchNetworkAdapters(const AdapterInfoSet& snapshot)
{
    const auto& networks = m_SystemDoc->GetNetworks();
    if (networks.empty())
        return false;
    bool allMatched = true;
    for (const auto& network : networks) {
        const std::string mac = network->GetAdapterAddress();
        if (mac.empty()) {
            // Stored with its adapter cleared, then cleared in memory. A
            // configuration that cannot be written at start ends the
            // program, with the record as the store still holds it.
            if (!m_SystemDoc->ReleaseAdapter(*network, CWardlineSystemDoc::StoreErrorBox::Hidden))
                ExitWithFatalError(m_SystemDoc->TakeStoreErrorText(), kFatalDatabase);
            allMatched = false;
        } else {
            bool matched = false;
            for (int index = 0; index < snapshot.GetCount() && !matched; ++index) {
                if (CWardlineSystemDoc::SameMacText(AdapterMacText(*snapshot.GetInfo(index)), mac))
                    matched = m_SystemDoc->SetAdapterIndex(*network, index);
            }
            allMatched = allMatched && matched;
        }
        const auto item = m_NetworkMap.find(network->GetName());
        if (item != m_NetworkMap.end() && item->second != nullptr && !mac.empty())
            m_ExplorerTree.SetItemImage(item->second->GetTreeItem(), CWardlineSystemDoc::kImageNetworkRunning);
    }
    return allMatched;
}

void CWardlineApp::OnStateAdapters(ThreadMessage& message)
{
    // Only the first adapters message starts the monitor; one that arrives
    // while the assignment dialog runs its own event loop is dropped, so
    // the dialog never opens twice.
    if (!m_AdaptersPending || m_AssigningAdapters)
        return;
    const auto* state = dynamic_cast<const MonitorStateAdaptersMessage*>(&message);
    if (state == nullptr)
        return;
    m_AdapterSnapshot = std::make_unique<AdapterInfoSet>(state->GetAdapterInfo());
    const AdapterInfoSet& snapshot = *m_AdapterSnapshot;
    // No adapter opened because the program may not capture: the user is
    // told why and how to mend it, and is not asked to assign adapters
    // from an empty list.
    std::string why;
    if (snapshot.GetCount() == 0 && !platform::HasCaptureRights(&why)) {
        m_CaptureRightsProblem = CaptureRightsText(why);
        AddSystemEvent(kStringMonitorFailed, m_CaptureRightsProblem);
        m_AdaptersPending = false;
        return;
    }
    // Nothing to capture on (a machine with only the loopback): said once,
    // and the program goes on without asking to assign adapters from an
    // empty list.
    if (snapshot.GetCount() == 0) {
        m_NoAdapterProblem = kNoAdapterText;
        AddSystemEvent(kStringMonitorFailed, m_NoAdapterProblem);
        m_AdaptersPending = false;
        return;
    }
    // After a rescan the user asked to see the adapters: the dialog opens
    // whether or not every network found its adapter.
    const bool assign = m_AssignAfterRescan;
    m_AssignAfterRescan = false;
    if (assign || !MatchNetworkAdapters(snapshot)) {
        m_AssigningAdapters = true;
        const bool settled = RunAdapterAssignment(snapshot);
        m_AssigningAdapters = false;
        if (!settled)
            return;
        // The networks the dialog made or bound find their adapters.
        MatchNetworkAdapters(snapshot);
    }

    auto start = std::make_unique<MonitorControlStartMessage>(true, true);
    for (const auto& network : m_SystemDoc->GetNetworks()) {
        const int index = network->GetAdapterIndex();
        const bool running = index >= 0 && index < snapshot.GetCount();
        if (running)
            start->AddValue(static_cast<std::uint16_t>(index));
        const auto item = m_NetworkMap.find(network->GetName());
        if (item != m_NetworkMap.end() && item->second != nullptr)
            m_ExplorerTree.SetItemImage(item->second->GetTreeItem(), running ? CWardlineSystemDoc::kImageNetworkRunning
                                                                             : CWardlineSystemDoc::kImageNetwork);
    }
    if (!start->GetAdapters().empty())
        PostToMonitor(std::move(start));
    m_AdaptersPending = false;
}

// ---- Addresses -------------------------------------------------------------------

void CWardlineApp::OnStateAddress(ThreadMessage& message)
{
    const auto* state = dynamic_cast<const MonitorStateAddressMessage*>(&message);
    const CCfgWardline* settings = GetSystemSettings();
    if (state == nullptr || settings == nullptr)
        return;
    const std::int32_t code = state->GetEventCode();
    const std::string deviceClass = settings->GetNewDeviceClass();

    // The events of the report in the order they are raised; those that
    // tell of a new station pass the new-device gate together.
    struct Raised {
        int m_Id;
        std::string m_Text;
        bool m_NewStation;
    };
    std::vector<Raised> events;
    if ((code & 0x3) != 0 && state->GetMacAddress() != nullptr) {
        const std::string mac = state->GetMacAddress()->FormatAddress();
        if (!m_SystemDoc->IsAdapterAssigned(mac)) {
            if (settings->IsCreateLocalDevices()) {
                if (m_SystemDoc->CreateNewMACDevice(mac, deviceClass, false))
                    events.push_back({kStringDeviceAdded, mac, true});
            } else if (settings->IsRoutingErrorEvents() && m_AnnouncedLocalDevices.insert(mac).second) {
                // One station is one new device, however many network
                // addresses it carries: each of them reports its MAC.
                events.push_back({kStringNewLocalDevice, mac, true});
            }
        }
        // A device exists for a host once: this makes the machine's own
        // adapters "LOCAL MAC-" devices and nothing for hosts made above.
        if (settings->IsCreateLocalDevices() && m_SystemDoc->CreateNewMACDevice(mac, deviceClass, true))
            events.push_back({kStringDeviceAdded, mac, true});
    }

    if (settings->IsRoutingErrorEvents()) {
        const std::string ip =
            state->GetIpAddress() != nullptr ? state->GetIpAddress()->FormatAddress() : std::string();
        switch (code & 0xC) {
        case 4:
            events.push_back({kStringIpMisrouted, ip, false});
            break;
        case 8:
            events.push_back({kStringDuplicateIp, ip, false});
            break;
        case 12:
            if (!m_SystemDoc->HasDeviceAddress(CCfgDevice::kAddressIp, ip))
                events.push_back({kStringNewIpDevice, ip, true});
            break;
        default:
            break;
        }
        const std::string ipx =
            state->GetIpxAddress() != nullptr ? state->GetIpxAddress()->FormatAddress() : std::string();
        switch (code & 0x30) {
        case 16:
            events.push_back({kStringIpxMisrouted, ipx, false});
            break;
        case 32:
            events.push_back({kStringDuplicateIpx, ipx, false});
            break;
        case 48:
            if (!m_SystemDoc->HasDeviceAddress(CCfgDevice::kAddressIpx, ipx))
                events.push_back({kStringNewIpxDevice, ipx, true});
            break;
        default:
            break;
        }
    }

    // A count held back in a second that is over goes first.
    RaiseDueNewDeviceCount();
    const bool newStation =
        std::any_of(events.begin(), events.end(), [](const Raised& event) { return event.m_NewStation; });
    const bool single = !newStation || m_NewDeviceGate.Admit(GetMonitorClock().Now());
    for (const Raised& event : events)
        if (single || !event.m_NewStation)
            AddSystemEvent(event.m_Id, event.m_Text);
}

void CWardlineApp::RaiseDueNewDeviceCount()
{
    const std::uint64_t held = m_NewDeviceGate.TakeDue(GetMonitorClock().Now());
    if (held > 0)
        AddSystemEvent(kStringNewLocalDevice, NewDeviceEventGate::CountText(held));
}

// ---- Start, reset and restart answers ------------------------------------------------

void CWardlineApp::OnMonitorStart(ThreadMessage&)
{
    if (!m_FirstStart) {
        SendLookupSwitch();
        return;
    }
    m_MonitorState = 1;
    SendLookupSwitch();
    m_AlarmsRegistered = false;
    StartCsvLogging();
    CreateReportDocument();
    m_FirstStart = false;
    RegisterAllEvents();
    StartActiveTests();
    if (m_MainFrame)
        m_MainFrame->UpdateMonitorStatePane();
}

void CWardlineApp::OnMonitorRestart(ThreadMessage&)
{
    ResetDisplayDocuments();
    // The restart deleted every action of the monitor, the events' alarms
    // with them: they are installed again so that event monitoring goes on.
    if (m_MonitorState == 1) {
        UnregisterAllEvents();
        RegisterAllEvents();
    }
}

void CWardlineApp::OnMonitorRescan(ThreadMessage& message)
{
    // The new adapters report comes ahead of this answer; when none came
    // (the monitor found no adapter at all) nothing is awaited any more.
    if (m_AssignAfterRescan) {
        m_AssignAfterRescan = false;
        m_AdaptersPending = false;
    }
    OnMonitorRestart(message);
}

bool CWardlineApp::RescanAdaptersForView()
{
    if (!m_MonitorThreadStarted || m_AdapterSnapshot == nullptr || m_AdaptersPending)
        return false;
    // The adapters the system has now, as the monitor would open them.
    std::set<std::string> known;
    for (int index = 0; index < m_AdapterSnapshot->GetCount(); ++index)
        if (const AdapterInfo* info = m_AdapterSnapshot->GetInfo(index))
            known.insert(info->m_DeviceName);
    bool added = false;
    RegistryNdisLinux enumerator(nullptr);
    if (enumerator.Open())
        for (const AdapterInfo* info = enumerator.NextDevice(); info != nullptr && !added;
             info = enumerator.NextDevice())
            added = known.count(info->m_DeviceName) == 0;
    enumerator.Close();
    if (!added)
        return false;
    m_AdaptersPending = true;
    m_AssignAfterRescan = true;
    m_IgnoringReplies = true;
    if (!PostToMonitor(std::make_unique<MonitorControlRescanMessage>(true, true))) {
        m_AdaptersPending = false;
        m_AssignAfterRescan = false;
        m_IgnoringReplies = false;
        return false;
    }
    return true;
}

void CWardlineApp::OnMonitorReset(ThreadMessage&)
{
    SendLookupSwitch();
    ResetDisplayDocuments();
}

void CWardlineApp::ResetDisplayDocuments()
{
    m_IgnoringReplies = true;
    // The data-logging documents have no views: they are refreshed as
    // display documents, which posts their requests again.
    for (const int which : {TEMPLATE_DEVICE_DISPLAY, TEMPLATE_CLASS_DISPLAY, TEMPLATE_NETWORK_DISPLAY,
                            TEMPLATE_DEVICE_LOGGING, TEMPLATE_NETWORK_LOGGING}) {
        ui::DocTemplate* documentTemplate = GetTemplate(which);
        if (documentTemplate == nullptr)
            continue;
        for (ui::Document* document : documentTemplate->GetDocuments()) {
            if (auto* display = dynamic_cast<DisplayReplyTarget*>(document))
                display->RefreshAllViews();
            else
                document->UpdateAllViews(nullptr, kHintRefreshAll);
        }
    }
    m_IgnoringReplies = false;
}

void CWardlineApp::StartCsvLogging()
{
    for (const auto& [name, item] : m_DeviceMap) {
        if (item == nullptr || item->GetKind() != ExplorerInfo::KIND_DEVICE)
            continue;
        const CCfgDevice* device = item->GetDevice();
        if (device != nullptr && device->IsCsvLoggingEnabled())
            m_ViewAdministration.StartDeviceLogging(*item);
    }
    // Every configured network bound to an adapter logs its interface.
    for (const auto& [name, item] : m_NetworkMap)
        if (item != nullptr && item->GetKind() == ExplorerInfo::KIND_NETWORK)
            m_ViewAdministration.StartNetworkLogging(*item);
}

void CWardlineApp::CreateReportDocument()
{
    if (m_ReportRunner == nullptr && m_ReportRunnerFactory)
        m_ReportRunner = m_ReportRunnerFactory();
}

void CWardlineApp::RegisterAllEvents()
{
    // The event handler registers only while the flag is set.
    m_AlarmsRegistered = true;
    std::vector<ExplorerInfo*> items;
    items.reserve(m_SystemDoc->GetItems().size());
    for (const auto& item : m_SystemDoc->GetItems())
        items.push_back(item.get());
    m_EventHandler.RegisterAllEvents(items);
}

void CWardlineApp::UnregisterAllEvents()
{
    m_EventHandler.UnregisterAll();
}

// ---- Automatic reset of the monitor's totals ----------------------------------------

void CWardlineApp::OnSecondTick()
{
    RaiseDueNewDeviceCount();
    if (++m_ResetSecondCounter < kSecondsPerMinute)
        return;
    m_ResetSecondCounter = 0;
    platform::SystemTime now{};
    platform::GetLocalTime(now);
    OnMinuteTick(now.hour, now.minute);
}

void CWardlineApp::OnMinuteTick(int hour, int minute)
{
    if (!m_ResetScheduleActive)
        return;
    ++m_ResetMinuteCounter;
    platform::SystemTime set{};
    if (!m_ResetTime.GetAsSystemTime(set))
        return;
    bool due = false;
    if (m_ResetYear == 1899) {
        const int period = set.hour * 60 + set.minute;
        due = period > 0 && m_ResetMinuteCounter >= period;
    } else if (m_ResetYear == 1900) {
        const int late = (hour - set.hour) * 60 + (minute - set.minute);
        due = (late == 0 || late == 1) && m_ResetMinuteCounter >= 2;
    }
    if (!due)
        return;
    AddSystemEvent(kStringMonitorReset, "");
    RestartMonitor();
    m_ResetMinuteCounter = 0;
}
