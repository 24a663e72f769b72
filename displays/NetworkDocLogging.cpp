// NetworkDoc: the view-less data-logging mode: three daily comma-separated
// files of the interface's traffic, its stations and its protocols.
#include "displays/NetworkDoc.h"

#include "config/CWardlineSystemDoc.h"
#include "config/ExplorerInfo.h"
#include "displays/DataLogFields.h"
#include "displays/DisplayStrings.h"
#include "events/LogDoc.h"
#include "resources/StringTable.h"
#include "displays/DisplayHost.h"
#include "displays/DocumentTemplates.h"

namespace {

// Column titles for the protocol file; the titles of the other two files come from the string
// resources.
constexpr const char* kProtocolHeader = "Date,Time,Protocol,Bytes,Packets,% Bandwidth";

} // namespace

// The order matters: the files are opened first, then m_Logging is set, and only then are the
// requests posted. RequestSummary needs both the flag and the summary log to ask for the one
// logging window instead of its three usual ones.
bool NetworkDoc::StartDataLogging()
{
    DisplayHost* host = m_Host;
    if (host == nullptr || m_Item == nullptr || !m_Open)
        return false;
    const int interval = host->GetCsvLoggingInterval();
    // An interval below one second means no logging, and no file is created.
    if (interval < 1)
        return false;
    if (!OpenDataLogs(interval))
        return false;
    m_Logging = true;
    PostLoggingRequests(interval);
    return true;
}

bool NetworkDoc::ReopenDataLogs()
{
    // The requests keep running; only the files change.
    if (!m_SummaryLog)
        return false;
    // The interval is passed by value, so it survives although OpenDataLogs replaces the very log
    // object it is read from.
    return OpenDataLogs(m_SummaryLog->m_Interval);
}

bool NetworkDoc::OpenDataLogs(int interval)
{
    DisplayHost* host = m_Host;
    if (host == nullptr || m_Item == nullptr)
        return false;
    // Assigning the new objects destroys any earlier ones, which is how a rename lets go of the
    // files under the old name.
    m_SummaryLog = std::make_unique<CNetLogFile>(interval);
    m_ConversationLog = std::make_unique<CNetLogFile>(interval);
    m_ProtocolLog = std::make_unique<CNetLogFile>(interval);

    const CWardlineSystemDoc& systemDoc = host->GetSystemDoc();
    const std::string folder = LogFolderPath(systemDoc.GetDatabasePath(), systemDoc.GetDatabaseName());
    // The three lists run in parallel: the first log takes the first name prefix and the first
    // header, and so on. The set only borrows the log objects, which the document keeps.
    const data_log::LogSet logs{
        {m_SummaryLog.get(), m_ConversationLog.get(), m_ProtocolLog.get()},
        {"NetSum_", "NetConv_", "NetProt_"},
        {LoadResourceString(kStringSummaryHeader), LoadResourceString(kStringConversationHeader), kProtocolHeader},
        data_log::ReportFailureAsSystemEvent(host->GetLogDoc(), LogDoc::kStringNetworkWord, m_Item->GetName())};
    // All or nothing: if the set cannot be opened, all three logs are dropped, so the document
    // does not go on with only part of its files.
    if (!data_log::OpenLogSet(folder, m_Item->GetName(), logs)) {
        StopDataLogging();
        return false;
    }
    return true;
}

void NetworkDoc::PostLoggingRequests(int interval)
{
    PostDataLoggingRequests(interval);
}

void NetworkDoc::StopDataLogging()
{
    // m_Logging is not changed here. GetLoggingInterval and the write methods test the log
    // pointers themselves, so after this they report -1 and write nothing.
    m_SummaryLog.reset();
    m_ConversationLog.reset();
    m_ProtocolLog.reset();
}

int NetworkDoc::GetLoggingInterval() const
{
    // -1 stands for no logging interval; a real one is at least 1, as StartDataLogging checks.
    return m_Logging && m_SummaryLog ? m_SummaryLog->m_Interval : -1;
}

void NetworkDoc::WriteSummaryLine()
{
    // Updates can still arrive after the logs were dropped, since stopping does not cancel the
    // requests.
    if (!m_SummaryLog)
        return;
    // The interface's traffic of the last period. A network has no
    // bandwidth of its own: the share is that of the adapter's link speed,
    // as the monitor measures it.
    m_SummaryLog->WriteLine(data_log::LineStart() +
                            data_log::FormatSummaryFields(SumCurrentTrendTraffic(), m_SummaryLog->m_Interval, 0.0));
    m_SummaryLog->CloseAfterWrite();
}

void NetworkDoc::WriteConversationLines()
{
    // Takes the station rows that the conversation request keeps up to date, the same table a
    // window would show.
    if (m_ConversationLog)
        data_log::WriteConversationLines(*m_ConversationLog, m_Hosts.m_Rows);
}

void NetworkDoc::WriteProtocolLines()
{
    // Works from the rows of the layer chosen in RequestProtocolConversations, so the file lists
    // protocols of that layer only.
    if (m_ProtocolLog)
        data_log::WriteProtocolLines(*m_ProtocolLog, m_Protocols.m_ProtocolRows);
}
