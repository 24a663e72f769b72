// LogDoc: the event log's system events.
#include "events/LogDoc.h"

#include <utility>

void LogDoc::Initialize()
{
    m_Initialized = true;
}

void LogDoc::AddSystemEvent(int id, const std::string& text)
{
    SystemEvent entry;
    entry.id = id;
    entry.time = GetCurrentTimestamp();
    entry.text = text;
    m_SystemEvents.push_back(std::move(entry));
}

void LogDoc::TickActiveEvents() {}
