// LogDoc: the event log's system events and its daily event file.
#include "events/LogDoc.h"

#include <iterator>
#include <utility>

#include "config/CCfgWardline.h"
#include "events/EventLogHost.h"
#include "foundation/Schedule.h"
#include "resources/StringTable.h"

namespace {

// The action names, by action code; any other code is "Other".
constexpr unsigned kActionStrings[] = {268, 269, 270, 490, 329, 330};
constexpr unsigned kStringOtherAction = 331;

std::string ActionName(int action)
{
    if (action >= 0 && action < static_cast<int>(std::size(kActionStrings)))
        return LoadResourceString(kActionStrings[action]);
    return LoadResourceString(kStringOtherAction);
}

std::string Quoted(const std::string& field)
{
    return "\"" + CleanLogField(field) + "\"";
}

} // namespace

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
    std::string event;
    switch (transaction.m_ObjectType) {
    case LogTransaction::OBJECT_DEVICE:
    case LogTransaction::OBJECT_NETWORK:
        object = transaction.m_ObjectName;
        event = GetEventKindName(transaction.m_Kind);
        break;
    case LogTransaction::OBJECT_SYSTEM:
        object = LoadResourceString(kStringSystemObject);
        event = transaction.m_MessageId > 0 ? LoadResourceString(static_cast<unsigned>(transaction.m_MessageId))
                                            : std::string();
        if (!transaction.m_MessageText.empty())
            event += " " + transaction.m_MessageText;
        break;
    default:
        break;
    }
    return FormatLogDateTime(transaction.m_Time) + Quoted(object) + "," + Quoted(event) + "," +
           Quoted(ActionName(transaction.m_Action)) + "," + Quoted(transaction.m_MessageText);
}

void LogDoc::CLogFile::WriteTransaction(const LogTransaction& transaction)
{
    WriteLine(FormatTransaction(transaction));
    CloseAfterWrite();
}

// ---- The event log -------------------------------------------------------------

LogDoc::LogDoc() : m_LogFile(std::make_unique<CLogFile>()) {}

LogDoc::~LogDoc() = default;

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

void LogDoc::AddSystemEvent(int id, const std::string& text)
{
    SystemEvent entry;
    entry.id = id;
    entry.time = GetCurrentTimestamp();
    entry.text = text;
    m_SystemEvents.push_back(std::move(entry));
    AddTransaction(LoadResourceString(kStringSystemName), LogTransaction::KIND_SYSTEM,
                   LogTransaction::OBJECT_SYSTEM, LogTransaction::ACTION_ACTIVE, id, text);
}

void LogDoc::AddTransaction(const std::string& objectName, int kind, int objectType, int action, int messageId,
                            const std::string& messageText)
{
    LogTransaction transaction;
    transaction.m_MessageId = messageId;
    if (messageId != 0)
        transaction.m_MessageText = messageText;
    transaction.m_Action = action;
    transaction.m_Time = platform::OleDateTime::GetCurrentTime();
    transaction.m_ObjectName = objectName;
    transaction.m_ObjectType = objectType;
    transaction.m_Kind = kind;
    WriteTransaction(transaction);
}

void LogDoc::WriteTransaction(const LogTransaction& transaction)
{
    if (!m_LogFile->IsOpen())
        return;
    m_LogFile->WriteTransaction(transaction);
    // The line was lost and the file is closed for good: said once, since
    // nothing is written to a closed file again.
    if (!m_LogFile->IsOpen())
        DisableLogging();
}

void LogDoc::TickActiveEvents() {}
