// CEventHandler: configured events as alarms of the monitor.
#include "shell/CEventHandler.h"

#include <new>
#include <utility>

#include "capture/accounting/Tuple.h"
#include "capture/decode/ProtocolTable.h"
#include "capture/hosts/HostAddress.h"
#include "config/CCfgDevice.h"
#include "config/CCfgEvent.h"
#include "config/CCfgNet.h"
#include "config/EventInfo.h"
#include "config/ApplicationState.h"
#include "config/ExplorerInfo.h"
#include "events/LogDoc.h"
#include "foundation/IpAddress.h"
#include "foundation/IpxAddress.h"
#include "foundation/MacAddress.h"
#include "foundation/Schedule.h"
#include "monitor/AlarmThreshold.h"
#include "monitor/MonitorActionMessage.h"
#include "monitor/MonitorAlarm.h"
#include "monitor/MonitorData.h"
#include "monitor/MonitorDataStatistic.h"
#include "shell/CWardlineApp.h"

// Keeps one Registration for each registered event, keyed by the event's address, and ties it to
// an id in the application's request registry. RegisterEvent drops the old registration, enters a
// new one, builds the tuples that select the traffic and posts an alarm to the monitor under the
// id. EvaluateEvent takes a measured value the other way and raises or clears the event's row in
// the log. RearmDueEvents registers interval events again when their countdown is due. The ids
// must be unregistered before their Registration is destroyed, because the registry was given the
// request inside it.
struct CEventHandler::Registration {
    explicit Registration(EventInfo& event) : request(event) {}

    // The owner of the id; the reply of an alarm finds the event through it.
    EventAlarmRequest request;
    // The id in the application's request registry (0 while none).
    std::uint64_t id = 0;
    // An alarm was posted under the id (kinds 13-15 get none).
    bool alarmPosted = false;
    // Re-armed by RearmDueEvents.
    bool scheduled = false;
};

namespace {

// The value of the active-test result that raises kinds 13-15.
constexpr int kActiveTestRaiseValue = 256;
// Alarm attachment: every tuple of the pool, accounted per period.
constexpr std::int32_t kAlarmAttachMode = 3;
constexpr std::int32_t kAlarmScope = 2;
constexpr double kAlarmRateBase = 1000.0;

bool IsActiveTestKind(int kind)
{
    return kind == EVENT_SLOW_RESPONSE || kind == EVENT_DEVICE_NO_RESPONSE || kind == EVENT_DEVICE_RESPONDS;
}

// The tuple field a protocol of that layer code goes into; 0 for a layer
// that selects nothing (application).
std::uint32_t KeyOfLayer(int layerCode)
{
    switch (layerCode) {
    case ProtocolLayerDataLink: return KEY_DataLinkProtocol;
    case ProtocolLayerNetwork: return KEY_NetworkProtocol;
    case ProtocolLayerTransport: return KEY_TransportProtocol;
    case ProtocolLayerSession: return KEY_ReferenceSession;
    case ProtocolLayerPresentation: return KEY_PresentationProtocol;
    default: return 0;
    }
}

// The event's own configuration object comes first, and the owner's device is only the fallback.
// The result is null when neither gives one.
CCfgDevice* DeviceOf(const EventInfo& event)
{
    if (auto* const* device = std::get_if<CCfgDevice*>(&event.GetConfigObject()); device != nullptr && *device)
        return *device;
    return event.GetOwner() != nullptr ? event.GetOwner()->GetDevice() : nullptr;
}

// Same order as DeviceOf: the event's own network, then the owner's, else null.
CCfgNet* NetworkOf(const EventInfo& event)
{
    if (auto* const* network = std::get_if<CCfgNet*>(&event.GetConfigObject()); network != nullptr && *network)
        return *network;
    return event.GetOwner() != nullptr ? event.GetOwner()->GetNetwork() : nullptr;
}

// True when the owner of the event is the item the name map holds under
// its name.
bool IsMappedOwner(const EventInfo& event, const ApplicationState::NameMap& map)
{
    // The comparison is by address, not just by name: another item that carries the same name as
    // the mapped one does not pass, nor does an event without an owner.
    const ExplorerInfo* owner = event.GetOwner();
    if (owner == nullptr)
        return false;
    const auto found = map.find(owner->GetName());
    return found != map.end() && found->second == owner;
}

} // namespace

CEventHandler::CEventHandler(CWardlineApp& app) : m_App(app) {}

// Only the ids are dropped here and no cancel is posted to the monitor; UnregisterAll is the call
// that does both.
CEventHandler::~CEventHandler()
{
    // Nothing may resolve an id of this handler any more.
    for (const auto& [event, registration] : m_Registered)
        if (registration->id != 0)
            m_App.GetRequestRegistry().Unregister(registration->id);
}

void CEventHandler::RegisterAllEvents(const std::vector<ExplorerInfo*>& items)
{
    for (ExplorerInfo* item : items) {
        if (item == nullptr
            || (item->GetKind() != ExplorerInfo::KIND_DEVICE && item->GetKind() != ExplorerInfo::KIND_NETWORK))
            continue;
        for (int index = 0; index < item->GetEventCount(); ++index) {
            EventInfo* event = item->GetEvent(index);
            // The owner must be set before registering, because IsMappedOwner refuses an event
            // without one.
            event->SetOwner(item);
            // Forced, because the switch is set only after the loop and an unforced call would be
            // turned away on a first run.
            RegisterEvent(*event, true);
        }
    }
    m_RegistrationOn = true;
}

void CEventHandler::RegisterEvent(EventInfo& event)
{
    RegisterEvent(event, false);
}

bool CEventHandler::RegisterEvent(EventInfo& event, bool force)
{
    // These checks come before any change, so a refused call leaves an existing registration and
    // its alarm as they were. `force` overrides only the switch, not the alarm flag or the monitor
    // state.
    if (!m_App.IsAlarmsRegistered() || (!m_RegistrationOn && !force) || m_App.GetMonitorState() != 1)
        return false;
    const CCfgEvent* record = event.GetEventRecord();
    if (record == nullptr)
        return false;

    // The old alarm goes; the event's row in the event log stays (a re-armed
    // interval event goes on standing for the same raised event).
    if (const auto found = m_Registered.find(&event); found != m_Registered.end()) {
        // Cancelling needs the id and the posted flag kept in the registration, so it precedes the
        // erase. From here on, a false return means that the old alarm is gone.
        CancelAlarm(*found->second);
        m_Registered.erase(found);
    }

    std::vector<std::unique_ptr<Tuple>> selections;
    switch (event.GetObjectType()) {
    case EventInfo::kObjectDevice: {
        if (!IsMappedOwner(event, m_App.GetDeviceMap()))
            return false;
        // Entered before the remaining checks, so an event that gets no alarm, for example because
        // its device has no address, still counts as registered and has an id.
        Registration& registration = Enter(event);
        if (IsActiveTestKind(event.GetKind()))
            return false; // measured by the active tests, which post by the id
        const CCfgDevice* device = DeviceOf(event);
        const std::unique_ptr<HostAddress> host = device != nullptr ? device->MakeHostAddress() : nullptr;
        if (host == nullptr)
            return false;
        const int direction = record->GetDirection();
        // Each direction has its own tuple, with the host as destination for received and as
        // source for transmitted traffic. "Both" passes this test and the next and yields two
        // selections, which InstallAlarm adds to a single alarm.
        if (direction == CCfgEvent::kDirectionReceived || direction == CCfgEvent::kDirectionBoth) {
            auto tuple = std::make_unique<Tuple>(KEY_Destination);
            tuple->SetHostCopy(host.get(), Tuple::SideDestination, SafeObject::DeepCopy);
            selections.push_back(std::move(tuple));
        }
        if (direction == CCfgEvent::kDirectionTransmitted || direction == CCfgEvent::kDirectionBoth) {
            auto tuple = std::make_unique<Tuple>(KEY_Source);
            tuple->SetHostCopy(host.get(), Tuple::SideSource, SafeObject::DeepCopy);
            selections.push_back(std::move(tuple));
        }
        if (selections.empty())
            return false; // a direction the editor never stores
        ApplyProtocolFilter(*record, selections);
        return InstallAlarm(event, registration, *record, std::move(selections));
    }
    case EventInfo::kObjectNetwork: {
        if (!IsMappedOwner(event, m_App.GetNetworkMap()))
            return false;
        Registration& registration = Enter(event);
        const CCfgNet* network = NetworkOf(event);
        if (network == nullptr || network->GetAdapterIndex() < 0)
            return false;
        // The adapter index is the whole selection: neither direction nor protocol filter is read
        // for a network. Index 0 is a valid adapter; negative ones were turned away above, before
        // the cast to an unsigned type.
        selections.push_back(
            std::make_unique<Tuple>(static_cast<std::uint16_t>(network->GetAdapterIndex()), KEY_Interface));
        return InstallAlarm(event, registration, *record, std::move(selections));
    }
    default:
        return false;
    }
}

CEventHandler::Registration& CEventHandler::Enter(EventInfo& event)
{
    // The registration lives on the heap, so the request handed to the registry and the returned
    // reference stay valid when the map rehashes. An older registration in this slot would be
    // destroyed without its id being unregistered, which is why RegisterEvent cancels and erases
    // it first.
    auto& slot = m_Registered[&event];
    slot = std::make_unique<Registration>(event);
    slot->id = m_App.GetRequestRegistry().Register(slot->request, 0);
    return *slot;
}

void CEventHandler::ApplyProtocolFilter(const CCfgEvent& record, std::vector<std::unique_ptr<Tuple>>& selections)
{
    // Translates each set filter bit into a protocol through the application's bit map and the
    // protocol table, then writes its number into every selection. Bits without a table row, or
    // whose layer has no tuple field, are passed over: a filter made up only of application
    // protocols leaves the selections unrestricted by protocol.
    const ProtocolBitMap& bits = m_App.GetProtocolBitMap();
    for (int word = 0; word < CCfgEvent::kFilterWordCount; ++word) {
        if (record.GetFilterMask(word) == 0)
            continue;
        for (int bit = 0; bit < CCfgEvent::kFilterBitsPerWord; ++bit) {
            if (!record.IsFilterBitSet(word, bit))
                continue;
            const auto found = bits.find(ProtocolBitKey(word, bit));
            const ProtocolTableRow* row = found != bits.end() ? GetProtocolTableRow(found->second) : nullptr;
            const std::uint32_t key = row != nullptr ? KeyOfLayer(row->layerCode) : 0;
            if (key == 0)
                continue;
            for (const auto& tuple : selections)
                tuple->SetKeyValue(static_cast<std::uint32_t>(row->number), key);
        }
    }
}

bool CEventHandler::InstallAlarm(EventInfo& event, Registration& registration, const CCfgEvent& record,
                                 std::vector<std::unique_ptr<Tuple>> selections)
{
    const std::int64_t sampleSeconds = GetScheduleIntervalSeconds(record.GetSampleTime());
    const bool intervalScheduled = IsScheduleIntervalSet(record.GetFrequency());
    // The sample period is at least one second: an interval of 0 becomes 1, while 30 stays 30.
    auto alarm = std::make_unique<MonitorAlarm>(registration.id, kAlarmAttachMode, kAlarmScope,
                                                MonitorData::TARGET_CURRENT,
                                                TimeSpan(sampleSeconds < 1 ? 1 : sampleSeconds, TimeUnitSeconds),
                                                intervalScheduled ? 1u : 0u, m_App.GetMonitorClock());
    alarm->SetStatisticParameters(record.GetMeasure() == CCfgEvent::kMeasureBytes ? MonitorDataStatistic::MODE_OCTETS
                                                                                   : MonitorDataStatistic::MODE_PACKETS,
                                  MonitorDataStatistic::EVALUATE_RATE, kAlarmRateBase, 0.0);
    if (intervalScheduled) {
        // The countdown started here is the one RearmDueEvents ticks, and the flag is what makes
        // it look at this event.
        StartScheduleCountdown(event, record.GetFrequency());
        registration.scheduled = true;
    }
    for (std::unique_ptr<Tuple>& selection : selections)
        alarm->AddSelection(std::move(selection));
    alarm->SelectMerged();
    alarm->AddThreshold(std::make_unique<AlarmThreshold>(static_cast<double>(record.GetThreshold()),
                                                         AlarmThreshold::MODE_CROSSING));
    // Keeps the outcome of the post, so that CancelAlarm sends a cancel only for an alarm that
    // went out.
    registration.alarmPosted =
        m_App.PostToMonitor(std::make_unique<MonitorAlarmRequestMessage>(std::move(alarm), false, true));
    return registration.alarmPosted;
}

void CEventHandler::CancelAlarm(Registration& registration)
{
    // The cancel message names the alarm by its id, so it is built before the id is cleared. With
    // both fields reset below, a second call does nothing.
    if (registration.alarmPosted)
        m_App.PostToMonitor(std::make_unique<MonitorAlarmCancelMessage>(registration.id, false, true));
    if (registration.id != 0)
        m_App.GetRequestRegistry().Unregister(registration.id);
    registration.id = 0;
    registration.alarmPosted = false;
}

void CEventHandler::UnregisterEvent(EventInfo& event)
{
    // An event that was never registered skips this block, but its log row is still withdrawn
    // below.
    if (const auto found = m_Registered.find(&event); found != m_Registered.end()) {
        CancelAlarm(*found->second);
        m_Registered.erase(found);
    }
    // The entry is about to go: no row of the event log may outlive it.
    if (LogDoc* log = m_App.GetLogDoc())
        log->WithdrawEvent(event);
}

void CEventHandler::UnregisterAll()
{
    LogDoc* log = m_App.GetLogDoc();
    for (auto& [event, registration] : m_Registered) {
        CancelAlarm(*registration);
        // The map's key is a pointer to const, so the event to be changed is reached through the
        // request.
        if (log != nullptr)
            log->ClearEvent(registration->request.GetEvent());
    }
    m_Registered.clear();
    m_RegistrationOn = false;
}

void CEventHandler::RearmDueEvents()
{
    if (!m_App.IsAlarmsRegistered())
        return;
    // Due events are gathered first because RegisterEvent erases from and inserts into
    // m_Registered, which would upset a loop still running over it. The list points to the events
    // themselves, not to the registrations that get replaced.
    std::vector<EventInfo*> due;
    for (const auto& [event, registration] : m_Registered)
        if (registration->scheduled && TickScheduleCountdown(registration->request.GetEvent()))
            due.push_back(&registration->request.GetEvent());
    for (EventInfo* event : due)
        RegisterEvent(*event, false);
}

// On the threshold itself the direction of the crossing decides. With threshold 100, a value of
// 100 raises kind 1 only when it was crossed upward and kind 2 only when it was not; 101 raises
// kind 1 and 99 raises kind 2 either way.
bool CEventHandler::IsRaised(int kind, int value, int threshold, bool crossedUpward)
{
    switch (kind) {
    case 1: case 3: case 5: case 7: case 9: case 11:
    case 1001: case 1003: case 1005: case 1007: case 1009: case 1011:
        return value > threshold || (value == threshold && crossedUpward);
    case 2: case 4: case 6: case 8: case 10: case 12:
    case 1002: case 1004: case 1006: case 1008: case 1010: case 1012:
        return value < threshold || (value == threshold && !crossedUpward);
    case EVENT_SLOW_RESPONSE:
    case EVENT_DEVICE_NO_RESPONSE:
    case EVENT_DEVICE_RESPONDS:
        return value == kActiveTestRaiseValue;
    default:
        return false;
    }
}

void CEventHandler::EvaluateEvent(EventInfo& event, int value, bool crossedUpward)
{
    // A result can come in after its event was withdrawn or all events were unregistered; it must
    // not touch the log then.
    if (!m_RegistrationOn || m_Registered.count(&event) == 0)
        return;
    LogDoc* log = m_App.GetLogDoc();
    if (log == nullptr)
        return;
    const bool configured =
        event.GetObjectType() == EventInfo::kObjectDevice || event.GetObjectType() == EventInfo::kObjectNetwork;
    // Events of other object types have no record here, so they are compared with threshold 0 and
    // never cleared by a normal value.
    const CCfgEvent* record = configured ? event.GetEventRecord() : nullptr;
    const int threshold = record != nullptr ? record->GetThreshold() : 0;
    // Without this setting a raised event keeps its row when the value returns to normal.
    const bool resetWhenNormal = record != nullptr && record->IsResetWhenNormal();
    if (IsRaised(event.GetKind(), value, threshold, crossedUpward))
        log->RaiseEvent(event, platform::OleDateTime::GetCurrentTime());
    else if (resetWhenNormal)
        log->ClearEvent(event);
}

bool CEventHandler::IsRegistered(const EventInfo& event) const
{
    // Also true for events that hold an id but no alarm, such as those measured by active tests.
    return m_Registered.count(&event) != 0;
}

bool CEventHandler::IsScheduled(const EventInfo& event) const
{
    // Only InstallAlarm sets the flag, so events of the active-test kinds are never scheduled.
    const auto found = m_Registered.find(&event);
    return found != m_Registered.end() && found->second->scheduled;
}

std::uint64_t CEventHandler::GetAlarmId(const EventInfo& event) const
{
    const auto found = m_Registered.find(&event);
    return found != m_Registered.end() ? found->second->id : 0;
}
