// The system events an event log has logged, oldest first, as read from its
// transactions (the list the log keeps, capped at "Entries").
#pragma once

#include <string>
#include <vector>

#include "events/LogDoc.h"

struct LoggedSystemEvent {
    int id = 0;
    std::string text;
};

inline std::vector<LoggedSystemEvent> SystemEventsOf(const LogDoc& log)
{
    std::vector<LoggedSystemEvent> events;
    const auto& transactions = log.GetTransactions();
    for (auto it = transactions.rbegin(); it != transactions.rend(); ++it)
        if (it->m_ObjectType == LogTransaction::OBJECT_SYSTEM)
            events.push_back(LoggedSystemEvent{it->m_MessageId, it->m_MessageText});
    return events;
}
