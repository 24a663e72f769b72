// LogDoc: the event log's rows, transactions, hints and daily event file.
#include "events/LogDoc.h"

#include <QMetaObject>
#include <QObject>

#include <algorithm>
#include <iterator>
#include <utility>

#include "config/CCfgEvent.h"
#include "config/CCfgLogGroupLevel.h"
#include "config/CCfgWardline.h"
#include "config/EventInfo.h"
#include "config/ExplorerInfo.h"
#include "events/EventLogHost.h"
#include "events/LogActivityTarget.h"
#include "foundation/Schedule.h"
#include "resources/StringTable.h"

namespace {

// The action names, by action code; any other code is "Other".
constexpr unsigned kActionStrings[] = {268, 269, 270, 490, 329, 330};
constexpr unsigned kStringOtherAction = 331;

std::string Quoted(const std::string& field)
{
    return "\"" + CleanLogField(field) + "\"";
}

} // namespace

std::string LogDoc::ActionName(int action)
{
    if (action >= 0 && action < static_cast<int>(std::size(kActionStrings)))
        return LoadResourceString(kActionStrings[action]);
    return LoadResourceString(kStringOtherAction);
}

namespace {

// A system event as shown: its message, then its text after one blank.
std::string MessageWithText(int messageId, const std::string& text)
{
    std::string shown = messageId > 0 ? LoadResourceString(static_cast<unsigned>(messageId)) : std::string();
    if (text.empty())
        return shown;
    // One blank between message and text: several messages end in one
    // already ("New Local Device ").
    if (!shown.empty() && shown.back() != ' ')
        shown += ' ';
    return shown + text;
}

} // namespace

std::string LogDoc::TransactionEventText(const LogTransaction& transaction)
{
    switch (transaction.m_ObjectType) {
    case LogTransaction::OBJECT_DEVICE:
    case LogTransaction::OBJECT_NETWORK:
        return GetEventKindName(transaction.m_Kind);
    case LogTransaction::OBJECT_SYSTEM:
        return MessageWithText(transaction.m_MessageId, transaction.m_MessageText);
    default:
        return std::string();
    }
}

// ---- The event file ----------------------------------------------------------

bool LogDoc::CLogFile::OpenDaily(const std::string& folder, const platform::OleDateTime& day)
{
    if (!CLogBaseFile::OpenDaily(folder + "/Event", day))
        return false;
    WriteHeaderIfEmpty(LoadResourceString(kStringEventHeader));
    return IsOpen();
}

std::string LogDoc::CLogFile::FormatTransaction(const LogTransaction& transaction)
{
    std::string object;
    switch (transaction.m_ObjectType) {
    case LogTransaction::OBJECT_DEVICE:
    case LogTransaction::OBJECT_NETWORK:
        object = transaction.m_ObjectName;
        break;
    case LogTransaction::OBJECT_SYSTEM:
        object = LoadResourceString(kStringSystemObject);
        break;
    default:
        break;
    }
    const std::string event = TransactionEventText(transaction);
    return FormatLogDateTime(transaction.m_Time) + Quoted(object) + "," + Quoted(event) + "," +
           Quoted(ActionName(transaction.m_Action)) + "," + Quoted(transaction.m_MessageText);
}

void LogDoc::CLogFile::WriteTransaction(const LogTransaction& transaction)
{
    WriteLine(FormatTransaction(transaction));
    CloseAfterWrite();
}

// ---- The event log -------------------------------------------------------------

LogDoc::LogDoc() : m_LogFile(std::make_unique<CLogFile>())
{
    // Said once; the file is tried again at the next transaction. Posted,
    // not added here: the event's own transaction goes to this file.
    m_LogFile->SetFailureHandler([this](const std::string& path, const std::string& reason) {
        PostSystemEvent(kStringLogLineNotWritten, LogLineNotWrittenText(path, std::string(), reason));
    });
}

std::string LogDoc::LogLineNotWrittenText(const std::string& path, const std::string& object,
                                          const std::string& reason)
{
    return path + (object.empty() ? std::string() : " (" + object + ")") + ": " + reason;
}

LogDoc::~LogDoc()
{
    if (LogActivityTarget* dialog = std::exchange(m_ActivityDialog, nullptr))
        dialog->DetachFromLog();
    // Popups close while every row is still there to hear of it.
    for (const auto& [id, row] : m_Active)
        row->CloseNotifications();
    m_Active.clear();
}

void LogDoc::Initialize(EventLogHost& host, const platform::OleDateTime& day)
{
    m_Host = &host;
    OpenLogFiles(day);
}

bool LogDoc::OpenLogFiles(const platform::OleDateTime& day)
{
    if (m_Host == nullptr)
        return false;
    const CCfgWardline* settings = m_Host->GetEventLogSettings();
    if (settings == nullptr || !settings->IsCsvLoggingEnabled() || settings->GetEventStatusEntries() == 0)
        return false;
    const std::string folder =
        LogFolderPath(m_Host->GetEventLogDatabaseFolder(), m_Host->GetEventLogDatabaseName());
    if (!PrepareLogFolder(folder) || !m_LogFile->OpenDaily(folder, day)) {
        DisableLogging();
        return false;
    }
    m_Host->WriteEventLogSetting(m_LogFile->GetPath());
    return true;
}

void LogDoc::DisableLogging()
{
    if (m_Host == nullptr)
        return;
    if (CCfgWardline* settings = m_Host->GetEventLogSettings())
        settings->SetSaveEventStatus(false);
    m_Host->RaiseEventLogSystemEvent(kStringLoggingDisabled);
}

// ---- Rows ---------------------------------------------------------------------------

EventActive* LogDoc::FindActiveEvent(std::uint64_t id) const
{
    const auto found = m_Active.find(id);
    return found != m_Active.end() ? found->second.get() : nullptr;
}

CCfgLogGroupLevel* LogDoc::FindLevel(const EventActive& entry) const
{
    const EventInfo* event = entry.GetEventInfo();
    if (m_Host == nullptr || event == nullptr)
        return nullptr;
    return m_Host->FindEventLogLevel(entry.m_PrimaryGroup, event->GetLevelName(1));
}

int LogDoc::GetSystemClearMinutes() const
{
    const CCfgWardline* settings = m_Host != nullptr ? m_Host->GetEventLogSettings() : nullptr;
    return settings != nullptr ? settings->GetEventClearMinutes() : kDefaultClearMinutes;
}

EventActive& LogDoc::AddRow(std::unique_ptr<EventActive> row)
{
    EventActive& added = *row;
    m_Active.emplace(row->GetId(), std::move(row));
    return added;
}

namespace {

int StatusOf(const EventInfo& event)
{
    const CCfgEvent* record = event.GetEventRecord();
    return record != nullptr ? CCfgEvent::StatusUpdateToItemStatus(record->GetStatusUpdate()) : 0;
}

} // namespace

// ---- Configured events ------------------------------------------------------------------

void LogDoc::RaiseEvent(EventInfo& event, const platform::OleDateTime& time)
{
    EventActive* entry = event.GetActive();
    if (entry == nullptr)
        entry = &AddRow(std::make_unique<EventActive>(*this, ++m_LastEntryId, event, time));
    if (entry->m_Reported)
        return;
    entry->CountRaise();
    if (!entry->m_Reported)
        return;
    const std::uint64_t id = entry->GetId();
    NotifyViews(kHintEventReported, id);
    AddTransaction(event.GetObjectName(), event.GetKind(), event.GetObjectType(), LogTransaction::ACTION_ACTIVE, 0,
                   std::string());
    // The owner's status counts the row once, however often it is reported.
    if (!entry->m_StatusCounted) {
        if (ExplorerInfo* owner = event.GetOwner()) {
            owner->IncrementStatusCount(StatusOf(event));
            entry->m_StatusCounted = true;
        }
    }
    RunNotifications(*entry);
}

void LogDoc::ClearEvent(EventInfo& event)
{
    EventActive* entry = event.GetActive();
    if (entry == nullptr || !entry->m_Reported)
        return;
    if (!entry->CheckResetWhenNormal())
        return;
    entry->m_NextAction = EventActive::kNextClear;
    ClearActiveEvent(*entry);
}

void LogDoc::WithdrawEvent(EventInfo& event)
{
    EventActive* entry = event.GetActive();
    if (entry == nullptr)
        return;
    NotifyViews(kHintEventRemoved, entry->GetId());
    entry->m_Stage = EventActive::kStageWithdrawn;
    RemoveActiveEvent(*entry);
}

void LogDoc::AcknowledgeEvent(EventActive& entry)
{
    if (entry.GetKind() != EventActive::kKindConfigured || entry.GetEventInfo() == nullptr)
        return;
    entry.CloseNotifications();
    entry.m_Stage = entry.m_NextAction;
    entry.m_NextAction = entry.ComputeNextAction(entry.m_Stage);
    const EventInfo& event = *entry.GetEventInfo();
    NotifyViews(kHintEventAcknowledged, entry.GetId());
    AddTransaction(event.GetObjectName(), event.GetKind(), event.GetObjectType(), LogTransaction::ACTION_ACK, 0,
                   std::string());
}

void LogDoc::ClearActiveEvent(EventActive& entry)
{
    if (entry.GetKind() == EventActive::kKindSystem) {
        NotifyViews(kHintSystemRemoved, entry.GetId());
        RemoveActiveEvent(entry);
        return;
    }
    entry.m_Stage = entry.m_NextAction;
    entry.m_NextAction = entry.ComputeNextAction(entry.m_Stage);
    entry.CloseNotifications();
    NotifyViews(kHintEventRemoved, entry.GetId());
    RemoveActiveEvent(entry);
}

void LogDoc::RemoveActiveEvent(EventActive& entry)
{
    const auto found = m_Active.find(entry.GetId());
    if (found == m_Active.end())
        return;
    // Out of the list before it is deleted: what its deletion sets off (a
    // popup closing) finds it gone.
    std::unique_ptr<EventActive> row = std::move(found->second);
    m_Active.erase(found);
    EventInfo* event = row->GetEventInfo();
    if (event != nullptr && row->m_StatusCounted) {
        if (ExplorerInfo* owner = event->GetOwner())
            owner->DecrementStatusCount(StatusOf(*event));
    }
}

void LogDoc::RemoveEventsOfObject(const ExplorerInfo& item)
{
    std::vector<EventActive*> rows;
    for (const auto& [id, row] : m_Active)
        if (row->GetEventInfo() != nullptr && row->GetEventInfo()->GetOwner() == &item)
            rows.push_back(row.get());
    for (EventActive* row : rows) {
        NotifyViews(kHintEventRemoved, row->GetId());
        row->m_Stage = EventActive::kStageWithdrawn;
        RemoveActiveEvent(*row);
    }
}

int LogDoc::CountActiveEvents(const ExplorerInfo& item) const
{
    int count = 0;
    for (const auto& [id, row] : m_Active)
        if (row->GetEventInfo() != nullptr && row->GetEventInfo()->GetOwner() == &item)
            ++count;
    return count;
}

void LogDoc::TickActiveEvents()
{
    // Ids of the rows as the tick starts: an action may remove other rows
    // (a popup closing) and adds none that should count down this minute.
    std::vector<std::uint64_t> ids;
    ids.reserve(m_Active.size());
    for (const auto& [id, row] : m_Active)
        ids.push_back(id);
    for (const std::uint64_t id : ids) {
        EventActive* entry = FindActiveEvent(id);
        if (entry == nullptr || entry->m_Countdown <= 0)
            continue;
        if (--entry->m_Countdown > 0)
            continue;
        if (entry->m_Stage == EventActive::kStageWithdrawn || entry->m_NextAction == EventActive::kNextNone) {
            RemoveActiveEvent(*entry);
        } else if (entry->m_NextAction == EventActive::kNextAcknowledge) {
            // A row that was never reported was never shown or logged: it
            // leaves quietly instead of being acknowledged.
            if (entry->m_Reported || entry->m_StatusCounted)
                AcknowledgeEvent(*entry);
            else
                RemoveActiveEvent(*entry);
        } else if (entry->m_NextAction == EventActive::kNextClear) {
            ClearActiveEvent(*entry);
        }
    }
}

// ---- System events ---------------------------------------------------------------------

bool LogDoc::PostSystemEvent(int messageId, const std::string& text)
{
    EventLogHost* host = m_Host;
    if (host == nullptr)
        return false;
    auto info = std::make_unique<SystemEventInfo>();
    info->m_MessageId = messageId;
    info->m_Time = platform::OleDateTime::GetCurrentTime();
    info->m_Text = text;
    if (!host->PostEventLogMessage(WM_Log_SystemEvent, reinterpret_cast<std::uintptr_t>(info.get())))
        return false;
    info.release(); // the receiving thread owns it now
    return true;
}

std::string LogDoc::SystemEventText(const SystemEventInfo& info)
{
    return MessageWithText(info.m_MessageId, info.m_Text);
}

void LogDoc::AddSystemEvent(int messageId, const std::string& text)
{
    auto info = std::make_unique<SystemEventInfo>();
    info->m_MessageId = messageId;
    info->m_Time = platform::OleDateTime::GetCurrentTime();
    info->m_Text = text;
    AddSystemEvent(std::move(info));
}

void LogDoc::AddSystemEvent(std::unique_ptr<SystemEventInfo> info)
{
    if (info == nullptr)
        return;
    const int messageId = info->m_MessageId;
    const std::string text = info->m_Text;
    const platform::OleDateTime time = info->m_Time;
    EventActive& row = AddRow(std::make_unique<EventActive>(*this, ++m_LastEntryId, std::move(info), time));
    NotifyViews(kHintSystemAdded, row.GetId());
    AddTransaction(LoadResourceString(kStringSystemName), LogTransaction::KIND_SYSTEM, LogTransaction::OBJECT_SYSTEM,
                   LogTransaction::ACTION_ACTIVE, messageId, text);
}

// ---- Transactions ------------------------------------------------------------------------

void LogDoc::AddTransaction(const std::string& objectName, int kind, int objectType, int action, int messageId,
                            const std::string& messageText)
{
    LogTransaction transaction;
    transaction.m_Id = ++m_LastTransactionId;
    transaction.m_MessageId = messageId;
    if (messageId != 0)
        transaction.m_MessageText = messageText;
    transaction.m_Action = action;
    transaction.m_Time = platform::OleDateTime::GetCurrentTime();
    transaction.m_ObjectName = objectName;
    transaction.m_ObjectType = objectType;
    transaction.m_Kind = kind;
    const std::size_t entries = static_cast<std::size_t>(GetMaximumEntries());
    // The window is told by id as each transaction goes: what it hears
    // never points into the list, which moves as it changes.
    while (!m_Transactions.empty() && m_Transactions.size() >= std::max<std::size_t>(entries, 1)) {
        const std::uint64_t dropped = m_Transactions.back().m_Id;
        m_Transactions.pop_back();
        if (m_ActivityDialog != nullptr)
            m_ActivityDialog->RemoveTransactionRow(dropped);
    }
    if (entries > 0) {
        m_Transactions.push_front(transaction);
        // The window takes the row whether or not it is still filling its
        // list: it holds the row back until the fill is done. Nothing here
        // waits for it.
        if (m_ActivityDialog != nullptr)
            m_ActivityDialog->AddTransactionRow(transaction);
    }
    WriteTransaction(transaction);
}

int LogDoc::GetMaximumEntries() const
{
    const CCfgWardline* settings = m_Host != nullptr ? m_Host->GetEventLogSettings() : nullptr;
    return settings != nullptr ? std::clamp(settings->GetEventStatusEntries(), 0, kMaximumEntriesLimit) : 100;
}

void LogDoc::SetActivityDialog(LogActivityTarget* dialog)
{
    m_ActivityDialog = dialog;
}

void LogDoc::ClearActivityDialog(const LogActivityTarget* dialog)
{
    if (m_ActivityDialog == dialog)
        m_ActivityDialog = nullptr;
}

void LogDoc::WriteTransaction(const LogTransaction& transaction)
{
    if (!m_LogFile->IsOpen())
        return;
    m_LogFile->WriteTransaction(transaction);
    // The file could not be opened again (its path was taken by a folder or
    // a link) and is closed for good: said once, since nothing is written
    // to a closed file again. A failed write keeps it open for the next
    // line and is said by the file's failure handler.
    if (!m_LogFile->IsOpen())
        DisableLogging();
}

// ---- Views and windows -------------------------------------------------------------------

void LogDoc::NotifyViews(int hint, std::uint64_t entryId)
{
    if (m_Host != nullptr)
        m_Host->UpdateEventLogViews(hint, entryId);
    // Windows that went since they registered are forgotten.
    std::erase_if(m_Windows, [](const Window& window) { return window.window.isNull(); });
    for (const Window& window : m_Windows) {
        // Queued with the window as context: a window deleted before the
        // call runs gets nothing.
        QMetaObject::invokeMethod(
            window.window.data(), [onHint = window.onHint, hint, entryId] { onHint(hint, entryId); },
            Qt::QueuedConnection);
    }
}

void LogDoc::RegisterWindow(QObject* window, std::function<void(int hint, std::uint64_t entryId)> onHint)
{
    if (window == nullptr || !onHint)
        return;
    UnregisterWindow(window);
    m_Windows.push_back(Window{QPointer<QObject>(window), std::move(onHint)});
}

void LogDoc::UnregisterWindow(QObject* window)
{
    std::erase_if(m_Windows, [window](const Window& entry) { return entry.window.data() == window; });
}
