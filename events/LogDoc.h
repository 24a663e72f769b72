// LogDoc: the event log. It keeps the system events raised since the start
// in memory, in the order they came, and writes every logged happening (a
// raise, an acknowledgement, a system event) as one line to the daily event
// file "<database folder>/<database name>_log/Event_YYYY_MM_DD.txt", opened
// once at start-up with that day's date when the settings ask for file
// logging. When the folder or the file cannot be used, file logging is
// switched off with one system event saying so.
//
// User-interface thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "events/CLogBaseFile.h"
#include "events/LogTransaction.h"
#include "foundation/Timestamp.h"
#include "platform/DateTime.h"

class EventLogHost;

class LogDoc {
public:
    // String numbers used by the event log.
    static constexpr int kStringLoggingDisabled = 594;
    static constexpr int kStringEventHeader = 595;
    static constexpr int kStringSystemObject = 345;
    static constexpr int kStringSystemName = 346;

    struct SystemEvent {
        int id = 0;          // string number of the event's message
        Timestamp time;      // when it was raised
        std::string text;    // the text that goes with it
    };

    // The daily event file: a header line naming the six fields, then one
    // line per transaction, the file closed after each.
    class CLogFile : public CLogBaseFile {
    public:
        // Opens folder + "/Event_YYYY_MM_DD.txt" of the day (a local time)
        // and writes the header into an empty file.
        bool OpenDaily(const std::string& folder, const platform::OleDateTime& day);
        bool OpenDaily(const std::string& folder) { return OpenDaily(folder, platform::OleDateTime::GetCurrentTime()); }
        // Date, time, then object, event, action and message in double
        // quotes, each cleaned for a spreadsheet (CleanLogField).
        void WriteTransaction(const LogTransaction& transaction);
        // The line of a transaction, without its line end.
        static std::string FormatTransaction(const LogTransaction& transaction);
    };

    LogDoc();
    ~LogDoc();
    LogDoc(const LogDoc&) = delete;
    LogDoc& operator=(const LogDoc&) = delete;

    // Ready for use: keeps the host and opens the event file of the day (a
    // local time; by default today) with OpenLogFiles.
    void Initialize(EventLogHost& host, const platform::OleDateTime& day);
    void Initialize(EventLogHost& host) { Initialize(host, platform::OleDateTime::GetCurrentTime()); }
    bool IsInitialized() const { return m_Host != nullptr; }

    // Opens the event file of the day when the settings' file-logging
    // switch is on and "Entries" is not 0; a folder or file that cannot be
    // used switches logging off (DisableLogging). True when the file is open.
    bool OpenLogFiles(const platform::OleDateTime& day);
    bool OpenLogFiles() { return OpenLogFiles(platform::OleDateTime::GetCurrentTime()); }
    // Switches "Save event status changes" off in the settings and raises
    // system event 594 (no text).
    void DisableLogging();

    // Adds a system event with the current time and logs it.
    void AddSystemEvent(int id, const std::string& text);

    // Logs a happening at the current local time: written to the event file
    // when it is open.
    void AddTransaction(const std::string& objectName, int kind, int objectType, int action, int messageId,
                        const std::string& messageText);
    // Writes a transaction to the event file when it is open; a write that
    // fails leaves the file closed and switches logging off.
    void WriteTransaction(const LogTransaction& transaction);

    // The minute tick: the active events whose time has come are raised
    // again or cleared (nothing yet: no configured events are raised).
    void TickActiveEvents();

    const std::vector<SystemEvent>& GetSystemEvents() const { return m_SystemEvents; }
    const CLogFile& GetLogFile() const { return *m_LogFile; }

private:
    EventLogHost* m_Host = nullptr;
    std::vector<SystemEvent> m_SystemEvents;
    std::unique_ptr<CLogFile> m_LogFile;
};
