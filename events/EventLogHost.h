// EventLogHost: what the event log needs of the application that owns it:
// the system settings record, where the configuration database lives, the
// program setting that names the event file, and a way to raise a system
// event of its own. User-interface thread only.
#pragma once

#include <string>

class CCfgWardline;

class EventLogHost {
public:
    virtual ~EventLogHost() = default;

    // The system settings record; null before it is loaded.
    virtual CCfgWardline* GetEventLogSettings() = 0;
    // The configuration database's folder and file name.
    virtual std::string GetEventLogDatabaseFolder() = 0;
    virtual std::string GetEventLogDatabaseName() = 0;
    // Keeps the full path of the event file in the program settings.
    virtual void WriteEventLogSetting(const std::string& path) = 0;
    // Raises the system event `id` without text; it reaches the event log
    // on the user-interface thread.
    virtual void RaiseEventLogSystemEvent(int id) = 0;
};
