// EventRegistrationStandIn: stands in for the event handler's registration
// of configured events with the monitor until the event handler exists: no
// event is registered, so there is nothing to withdraw.
#pragma once

#include "config/EventRegistration.h"

class EventRegistrationStandIn : public EventRegistration {
public:
    void RegisterEvent(EventInfo&) override {}
    void UnregisterEvent(EventInfo&) override {}
};
