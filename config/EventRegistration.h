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
    // Withdraws a registered entry (cancels its alarm, clears its active
    // event) and forgets it; an entry never registered is ignored.
    virtual void UnregisterEvent(EventInfo& entry) = 0;
};
