// EventRegistration: the event handling's registration of configured events
// with the monitor (an alarm per registered entry).
#pragma once

class EventInfo;

class EventRegistration {
public:
    virtual ~EventRegistration() = default;

    // Registers the entry's event with the monitor while registration is on
    // and the monitor runs; otherwise nothing.
    virtual void RegisterEvent(EventInfo& entry) = 0;
    // The entry is about to go (it, its device or its network is removed,
    // replaced or cut): a registered entry's alarm is cancelled and the
    // entry forgotten; registered or not, its row of the event log goes.
    virtual void UnregisterEvent(EventInfo& entry) = 0;
};
