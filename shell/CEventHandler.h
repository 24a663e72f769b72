// CEventHandler: turns configured events into standing alarm queries of the
// monitor and the monitor's alarm reports back into raised or cleared events
// of the event log. Each registered event owns an EventAlarmRequest whose id
// in the application's request registry is the alarm's identifier: a reply
// that arrives after the event was withdrawn finds no id and is dropped.
// Events of kinds 13-15 (measured by active tests) get an id and no alarm;
// their results come as active-test messages. User-interface thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "config/EventRegistration.h"
#include "shell/EventEvaluation.h"

class CCfgEvent;
class CWardlineApp;
class ExplorerInfo;
class Tuple;

class CEventHandler : public EventRegistration, public EventEvaluation {
public:
    explicit CEventHandler(CWardlineApp& app);
    ~CEventHandler() override;
    CEventHandler(const CEventHandler&) = delete;
    CEventHandler& operator=(const CEventHandler&) = delete;

    // Every event of every device and network item: the item becomes the
    // event's owner and the event is registered (forced); then the
    // registration switch is set.
    void RegisterAllEvents(const std::vector<ExplorerInfo*>& items);
    // Registers one event: its old alarm (when it has one) is cancelled and
    // its old id unregistered, its row in the event log stays; the event
    // gets a new id and, unless it is measured by active tests (kinds
    // 13-15), a new alarm. False when no alarm was posted: the
    // application's alarms are not registered, the switch is off without
    // `force`, the monitor does not run, the owner is not the mapped item of
    // its name, the address or adapter gives no selection, the post failed,
    // or the kind takes no alarm (then the event has its id all the same).
    bool RegisterEvent(EventInfo& event, bool force);
    // EventRegistration: as RegisterEvent(event, false).
    void RegisterEvent(EventInfo& event) override;
    // EventRegistration: the event is withdrawn for good (it, its device or
    // its network is deleted, replaced or cut): its alarm is cancelled, its
    // id unregistered and its row of the event log removed.
    void UnregisterEvent(EventInfo& event) override;
    // The monitor stops: every alarm is cancelled and every id unregistered;
    // rows that reset when normal are cleared (ClearEvent), the others stay
    // until their entries are withdrawn; the switch goes off.
    void UnregisterAll();
    // The minute tick: interval-scheduled events whose countdown is due are
    // registered again; their rows in the event log stay.
    void RearmDueEvents();
    // EventEvaluation: raises or clears by the event's kind.
    void EvaluateEvent(EventInfo& event, int value, bool crossedUpward) override;
    // Whether a value raises an event of that kind: high kinds above the
    // threshold (equal when crossed rising), low kinds below it (equal when
    // not), kinds 13-15 at 256, every other kind never.
    static bool IsRaised(int kind, int value, int threshold, bool crossedUpward);

    bool IsRegistrationOn() const { return m_RegistrationOn; }
    bool IsRegistered(const EventInfo& event) const;
    bool IsScheduled(const EventInfo& event) const;
    std::size_t GetRegisteredCount() const { return m_Registered.size(); }
    // The registry id that names the event's alarm (and that the active-test
    // scheduler posts its results with); 0 when not registered.
    std::uint64_t GetAlarmId(const EventInfo& event) const;

private:
    struct Registration;

    // A new registration (and id) of the event.
    Registration& Enter(EventInfo& event);
    // The protocols of the event's filter into every selection, in the
    // field of each protocol's layer.
    void ApplyProtocolFilter(const CCfgEvent& record, std::vector<std::unique_ptr<Tuple>>& selections);
    bool InstallAlarm(EventInfo& event, Registration& registration, const CCfgEvent& record,
                      std::vector<std::unique_ptr<Tuple>> selections);
    // The alarm's cancel is posted (when one was) and the id unregistered.
    void CancelAlarm(Registration& registration);

    CWardlineApp& m_App;
    bool m_RegistrationOn = false;
    std::unordered_map<const EventInfo*, std::unique_ptr<Registration>> m_Registered;
};
