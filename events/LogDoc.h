// LogDoc: the event log of the running system. It keeps the active events
// (raised configured events and system events), moves each through its
// stages (reported, acknowledged, cleared) on a minute countdown, records
// every raise, acknowledgement and system event as a transaction in a list
// capped at the settings' "Entries" and in the daily event file
// "<database folder>/<database name>_log/Event_YYYY_MM_DD.txt" (opened once
// at start-up with that day's date when the settings ask for file logging),
// tells the log views and registered windows about every change, and runs
// the notifications of the event's log-group level (popup, mail, sound,
// program). When the folder or the file cannot be used, file logging is
// switched off with one system event saying so.
//
// User-interface thread only, except PostSystemEvent.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QPointer>

#include "events/CLogBaseFile.h"
#include "events/EventActive.h"
#include "events/LogTransaction.h"
#include "events/SystemEventInfo.h"
#include "platform/DateTime.h"

class CCfgLogGroupLevel;
class EventInfo;
class ExplorerInfo;
class QObject;
class EventLogHost;
class LogActivityTarget;

class LogDoc {
public:
    // String numbers used by the event log.
    static constexpr int kStringLoggingDisabled = 594;
    static constexpr int kStringEventHeader = 595;
    static constexpr int kStringSystemObject = 345;
    static constexpr int kStringSystemName = 346;

    // The view hints: the object is the row id (EntryIdOf).
    static constexpr int kHintEventReported = 256;
    static constexpr int kHintEventAcknowledged = 512;
    static constexpr int kHintEventRemoved = 768;
    static constexpr int kHintSystemAdded = 1024;
    static constexpr int kHintSystemRemoved = 1280;
    // The user-interface thread's message of a posted system event (wParam:
    // the SystemEventInfo, whose ownership passes with it).
    static constexpr std::uint32_t WM_Log_SystemEvent = 0x404;
    // Minutes a system row stays, and a configured row without a level.
    static constexpr int kDefaultClearMinutes = 10;
    // The most "Entries" the settings page accepts; a stored value beyond
    // it (or below 0) is taken as the nearest end.
    static constexpr int kMaximumEntriesLimit = 1000;
    // String numbers of the notifications.
    static constexpr int kStringEventTimeFormat = 267;
    static constexpr int kStringDeviceWord = 109;
    static constexpr int kStringNetworkWord = 110;
    static constexpr int kStringMailLogonFailed = 277;
    static constexpr int kStringMailRecipientNotValid = 278;
    static constexpr int kStringMailNotSent = 279;
    static constexpr int kStringProgramNotStarted = 3287;
    // A line of a daily log file could not be written (a full disk); the
    // text names the file, the object it logs and the reason.
    static constexpr int kStringLogLineNotWritten = 3289;

    // The row id a hint's object carries, and back.
    static void* ObjectOfEntryId(std::uint64_t id) { return reinterpret_cast<void*>(static_cast<std::uintptr_t>(id)); }
    static std::uint64_t EntryIdOf(const void* object) { return reinterpret_cast<std::uintptr_t>(object); }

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
    // The text of system event 3289 for a log file: its path, the object it
    // logs when there is one ("Device lab-printer"), and the reason.
    static std::string LogLineNotWrittenText(const std::string& path, const std::string& object,
                                             const std::string& reason);

    // ---- Configured events --------------------------------------------------
    // One raise of a configured event at `time`: its row is made at the
    // first raise; it is reported (views, transaction, notifications, the
    // owner's status count) once the raises exceed "Report after". Kinds
    // 13-15 are counted by the active-test scheduler already and report at
    // their first raise here.
    void RaiseEvent(EventInfo& event, const platform::OleDateTime& time);
    // The monitor found the normal condition again: a reported row of an
    // event that resets when normal is cleared; otherwise nothing.
    void ClearEvent(EventInfo& event);
    // The event is withdrawn for good (its device, network or the event
    // itself is deleted or cut): its row, reported or not, leaves the list
    // with hint 768 and nothing logged.
    void WithdrawEvent(EventInfo& event);
    // The next actions; also the log views' "Acknowledge" and "Reset".
    void AcknowledgeEvent(EventActive& entry);
    void ClearActiveEvent(EventActive& entry);
    // Takes a row out of the list (and a configured row's owner's status
    // count down) and deletes it.
    void RemoveActiveEvent(EventActive& entry);
    // Every configured row of the item: hint 768, stage 0, removed.
    void RemoveEventsOfObject(const ExplorerInfo& item);
    // Configured rows of the item (system rows not counted).
    int CountActiveEvents(const ExplorerInfo& item) const;

    // The minute tick: every row with a countdown above 0 counts down one
    // minute; at 0 it is removed, acknowledged or cleared by its next action.
    void TickActiveEvents();

    // ---- System events ---------------------------------------------------------
    // Posts a system event with the current time to the user-interface
    // thread (message 0x404); callable from any thread. False when it could
    // not be posted (nothing is leaked).
    bool PostSystemEvent(int messageId, const std::string& text = std::string());
    // The user-interface half: a system row (reported, stage 1, cleared
    // after the system clear minutes), hint 1024 and the transaction.
    void AddSystemEvent(std::unique_ptr<SystemEventInfo> info);
    // The same with the current time.
    void AddSystemEvent(int messageId, const std::string& text);
    // A system event's display text: its message, then a blank and the text
    // when there is one.
    static std::string SystemEventText(const SystemEventInfo& info);

    // ---- Transactions ------------------------------------------------------------
    // Logs a happening at the current local time: added at the head of the
    // list (the oldest dropped beyond "Entries"; with "Entries" 0 none is
    // kept) and written to the event file when it is open.
    void AddTransaction(const std::string& objectName, int kind, int objectType, int action, int messageId,
                        const std::string& messageText);
    // Writes a transaction to the event file when it is open; a write that
    // fails leaves the file closed and switches logging off.
    void WriteTransaction(const LogTransaction& transaction);
    // The name of an action code ("Active", "Ack", ..., "Other").
    static std::string ActionName(int action);
    // The event of a transaction: the kind's name for a device or network,
    // the message (then a blank and the text when there is one) for the
    // system, else nothing.
    static std::string TransactionEventText(const LogTransaction& transaction);
    // Newest first.
    const std::deque<LogTransaction>& GetTransactions() const { return m_Transactions; }
    // The most transactions kept: the settings' "Entries" (100 before the
    // settings are loaded), within 0 to kMaximumEntriesLimit.
    int GetMaximumEntries() const;

    // ---- The "Log Activity" window ---------------------------------------------------
    // The open window hears of every transaction added and dropped from now
    // on; at most one is kept (a second replaces the first).
    void SetActivityDialog(LogActivityTarget* dialog);
    // Forgets the window, when it is the one kept.
    void ClearActivityDialog(const LogActivityTarget* dialog);
    LogActivityTarget* GetActivityDialog() const { return m_ActivityDialog; }

    // ---- Views and windows -------------------------------------------------------
    // Every log view document gets the hint at once; every registered window
    // gets it posted, with the row id; a window deleted before the post
    // arrives gets nothing.
    void NotifyViews(int hint, std::uint64_t entryId);
    // `onHint` runs on the user-interface thread for every later hint while
    // the window lives and is registered.
    void RegisterWindow(QObject* window, std::function<void(int hint, std::uint64_t entryId)> onHint);
    void UnregisterWindow(QObject* window);

    // ---- Notifications (LogDocNotifications.cpp) ------------------------------------
    // Once, when a row becomes reported: the level of the event's primary
    // group and primary report level, and in this order each switched on:
    // popup, mail, sound, program.
    void RunNotifications(EventActive& entry);
    void ShowPopup(EventActive& entry, const CCfgLogGroupLevel& level);
    bool SendMailNotice(EventActive& entry, const CCfgLogGroupLevel& level);
    void PlaySoundFile(EventActive& entry, const CCfgLogGroupLevel& level);
    void RunProgram(EventActive& entry, const CCfgLogGroupLevel& level);
    // A popup that closes tells its row (nothing when the row has gone).
    void OnPopupClosed(std::uint64_t entryId);

    // ---- Rows ----------------------------------------------------------------------
    // In order of creation.
    const std::map<std::uint64_t, std::unique_ptr<EventActive>>& GetActiveEvents() const { return m_Active; }
    // The row of an id; nullptr once it has gone.
    EventActive* FindActiveEvent(std::uint64_t id) const;
    // The level record of a configured row's primary group and level, or
    // nullptr; the system clear minutes (the setting, default 10).
    CCfgLogGroupLevel* FindLevel(const EventActive& entry) const;
    int GetSystemClearMinutes() const;
    EventLogHost* GetHost() const { return m_Host; }

    const CLogFile& GetLogFile() const { return *m_LogFile; }

private:
    EventActive& AddRow(std::unique_ptr<EventActive> row);

    EventLogHost* m_Host = nullptr;
    std::uint64_t m_LastEntryId = 0;
    std::map<std::uint64_t, std::unique_ptr<EventActive>> m_Active;
    std::deque<LogTransaction> m_Transactions;
    std::uint64_t m_LastTransactionId = 0;
    LogActivityTarget* m_ActivityDialog = nullptr;
    struct Window {
        QPointer<QObject> window;
        std::function<void(int, std::uint64_t)> onHint;
    };
    std::vector<Window> m_Windows;
    std::unique_ptr<CLogFile> m_LogFile;
};
