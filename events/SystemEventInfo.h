// SystemEventInfo: a system event on its way to the event log (a monitor
// start, a database problem, a notification that failed). Made on any
// thread and posted to the user-interface thread, which takes ownership.
#pragma once

#include <string>

#include "platform/DateTime.h"

struct SystemEventInfo {
    static constexpr int kKindSystem = 2001;

    int m_Kind = kKindSystem;
    // When it happened (local time); null until set.
    platform::OleDateTime m_Time;
    // Extra text shown after the message.
    std::string m_Text;
    // String number of the message; -1 until set.
    int m_MessageId = -1;
};
