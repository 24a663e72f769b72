// LogActivityRow: a row of the "Log Activity" list: the transaction it
// shows (whose id, name, kind, time and action it sorts by) and the texts
// of its columns, made once when the row is made.
#pragma once

#include <array>
#include <string>

#include "events/LogTransaction.h"

struct LogActivityRow {
    // The columns, left to right.
    enum Column { COLUMN_OBJECT_NAME, COLUMN_EVENT, COLUMN_TIME, COLUMN_ACTION, COLUMN_COUNT };
    using Texts = std::array<std::string, COLUMN_COUNT>;
    // The columns' titles (string numbers).
    static constexpr std::array<unsigned, COLUMN_COUNT> kColumnTitles = {326, 328, 327, 325};

    // The object's name, the event (a system event's message and its text),
    // the time as the log shows it and the action's name.
    static Texts TextsOf(const LogTransaction& transaction);

    explicit LogActivityRow(const LogTransaction& transaction)
        : m_Transaction(transaction), m_Texts(TextsOf(transaction))
    {
    }

    LogTransaction m_Transaction;
    Texts m_Texts;
};
