// LogViewRow: what a log view shows of one active entry of the event log:
// the entry's id, the keys its columns sort by (acknowledged or not, a
// system entry or not, its time) and the texts of its columns. Rows are
// made from the entry when it is shown; only the status changes afterwards.
#pragma once

#include <cstdint>
#include <string>

class EventActive;
struct SystemEventInfo;

struct LogViewRow {
    // The columns of a log view, left to right.
    enum Column : int {
        COLUMN_STATUS = 0,
        COLUMN_OBJECT,
        COLUMN_EVENT,
        COLUMN_GROUP,
        COLUMN_TIME,
        COLUMN_MESSAGE,
        COLUMN_COUNT
    };
    // Strings of the rows.
    static constexpr unsigned kStringStatusActive = 268;
    static constexpr unsigned kStringStatusAck = 269;
    static constexpr unsigned kStringTimeFormat = 267;
    static constexpr unsigned kStringSystemObject = 345;

    // A configured entry (its event info must be set). The fourth column
    // shows the entry's primary group when `groupColumn`, else the name of
    // the level `levelStage` (1 primary, 2 secondary) of its event.
    static LogViewRow FromEvent(const EventActive& entry, int levelStage, bool groupColumn);
    // A system entry whose information is `info`: the object "System", the
    // event its message, no fourth column.
    static LogViewRow FromSystem(const EventActive& entry, const SystemEventInfo& info);

    // The text of a column; "" for a column out of range.
    std::string GetText(int column) const;

    std::uint64_t m_EntryId = 0;
    bool m_System = false;
    // The status shows "Ack" (else "Active").
    bool m_Acked = false;
    // The entry's time (OLE date): the time column sorts by it.
    double m_Time = 0.0;
    // The picture of the entry's object (an item image index).
    int m_ImageIndex = 0;
    std::string m_Object;
    std::string m_Event;
    std::string m_Group;
    std::string m_TimeText;
    std::string m_Message;
};
