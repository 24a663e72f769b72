// EventLogHost: what the event log needs of the application that owns it:
// the system settings record, where the configuration database lives, the
// program setting that names the event file, a way to raise a system event
// of its own, the log-group levels, the log views, the mail service, the
// main window's selected event and a thread-safe post to the user-interface
// thread. User-interface thread only, except PostEventLogMessage.
#pragma once

#include <cstdint>
#include <string>

#include "platform/mail/MailMessage.h"

class CCfgLogGroupLevel;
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

    // The level record of a log group by exact names; null when there is
    // none.
    virtual CCfgLogGroupLevel* FindEventLogLevel(const std::string& groupName, const std::string& levelName) = 0;
    // Every open log view document gets the hint with the row id as its
    // object (see LogDoc::NotifyViews).
    virtual void UpdateEventLogViews(int hint, std::uint64_t entryId) = 0;
    // Posts a message to the user-interface thread's queue; callable from
    // any thread. False when it could not be posted (the sender keeps what
    // wParam points to).
    virtual bool PostEventLogMessage(std::uint32_t number, std::uintptr_t wParam) = 0;
    // Hands a notification mail to the mail service, which sends it on a
    // thread of its own and raises a system event when it is not sent.
    // False when no mail can be sent at all (no server is set).
    virtual bool SendEventLogMail(platform::mail::MailMessage message) = 0;
    // A log view's row was chosen (context menu or double click): the main
    // window keeps its row id as the selected event.
    virtual void SelectLogEvent(std::uint64_t entryId) { (void)entryId; }
};
