// LogDoc: the event log. For now it keeps the system events raised since the
// start in memory, in the order they came; the log views, the daily file and
// the notifications build on it.
#pragma once

#include <string>
#include <vector>

#include "foundation/Timestamp.h"

class LogDoc {
public:
    struct SystemEvent {
        int id = 0;          // string number of the event's message
        Timestamp time;      // when it was raised
        std::string text;    // the text that goes with it
    };

    // Ready for use: the log of this run starts empty.
    void Initialize();
    bool IsInitialized() const { return m_Initialized; }

    // Adds a system event with the current time.
    void AddSystemEvent(int id, const std::string& text);

    // The minute tick: the active events whose time has come are raised
    // again or cleared (nothing yet: no configured events are raised).
    void TickActiveEvents();

    const std::vector<SystemEvent>& GetSystemEvents() const { return m_SystemEvents; }

private:
    bool m_Initialized = false;
    std::vector<SystemEvent> m_SystemEvents;
};
