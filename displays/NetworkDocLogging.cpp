// NetworkDoc: the view-less data-logging mode: three daily comma-separated
// files of the interface's summary, stations and protocols.
#include "displays/NetworkDoc.h"

bool NetworkDoc::StartDataLogging()
{
    return false;
}

void NetworkDoc::PostLoggingRequests(int) {}

void NetworkDoc::StopDataLogging()
{
    m_SummaryLog.reset();
    m_ConversationLog.reset();
    m_ProtocolLog.reset();
}

void NetworkDoc::WriteLogRecord(ui::View*, long) {}

void NetworkDoc::WriteSummaryLine() {}

void NetworkDoc::WriteConversationLines() {}

void NetworkDoc::WriteProtocolLines() {}
