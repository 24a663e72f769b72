// EventRegistrationStandIn: stands in for the event handler's registration
// of configured events with the monitor until the event handler exists: no
// alarm is installed. It keeps which entries are registered and how many
// registrations it was asked for, which is all the application needs to
// know of it.
#pragma once

#include <cstddef>
#include <set>

#include "config/EventRegistration.h"

class EventRegistrationStandIn : public EventRegistration {
public:
    void RegisterEvent(EventInfo& entry) override
    {
        m_Registered.insert(&entry);
        ++m_RegisterCount;
    }
    void UnregisterEvent(EventInfo& entry) override { m_Registered.erase(&entry); }

    bool IsRegistered(const EventInfo& entry) const { return m_Registered.count(&entry) != 0; }
    std::size_t GetRegisteredCount() const { return m_Registered.size(); }
    std::size_t GetRegisterCount() const { return m_RegisterCount; }

private:
    std::set<const EventInfo*> m_Registered;
    std::size_t m_RegisterCount = 0;
};
