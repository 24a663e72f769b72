// LogTransaction: one logged happening of the event log (a raise, an
// acknowledgement or a system event), as kept in memory and written to the
// daily event file.
#pragma once

#include <cstdint>
#include <string>

#include "platform/DateTime.h"

struct LogTransaction {
    // The action codes.
    static constexpr int ACTION_ACTIVE = 0;
    static constexpr int ACTION_ACK = 1;
    static constexpr int ACTION_CLEAR = 2;
    static constexpr int ACTION_RESET = 3;
    static constexpr int ACTION_SYSTEM_STARTED = 4;
    static constexpr int ACTION_SYSTEM_STOPPED = 5;
    // The object types.
    static constexpr int OBJECT_DEVICE = 1;
    static constexpr int OBJECT_NETWORK = 3;
    static constexpr int OBJECT_SYSTEM = 4;
    // The kind of a system event.
    static constexpr int KIND_SYSTEM = 2001;

    // Given by the event log, unique for its lifetime: a transaction is
    // found again by it (the list it sits in moves as it grows).
    std::uint64_t m_Id = 0;
    // String number of a system event's message; 0 for configured events.
    int m_MessageId = 0;
    // Extra text of a system event (kept only with a message id).
    std::string m_MessageText;
    int m_Action = ACTION_ACTIVE;
    platform::OleDateTime m_Time;
    // Device or network name, or "System".
    std::string m_ObjectName;
    int m_ObjectType = 0;
    // Event kind code; KIND_SYSTEM for system events.
    int m_Kind = 0;
};
