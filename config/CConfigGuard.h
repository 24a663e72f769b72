// What the source files of the configuration store share: the wrapper that
// turns one store operation's failure into a false result with the error
// text set, and the conversion of dates to and from their column form (a
// day count, NULL for a date with no value). Included only by the store's
// own source files.
#pragma once

#include <optional>
#include <string>

#include "config/CConfig.h"
#include "platform/DateTime.h"
#include "platform/db/Database.h"
#include "platform/db/DatabaseError.h"
#include "resources/StringTable.h"

// A missing database gives string 557; a database failure its own text, or
// string 460 when it has none.
template <class Work>
bool CConfig::Guard(Work&& work)
{
    if (!m_Database) {
        m_ErrorText = LoadResourceString(557);
        return false;
    }
    try {
        work(*m_Database);
        return true;
    } catch (const platform::db::DatabaseError& error) {
        m_ErrorText = error.what();
        if (m_ErrorText.empty())
            m_ErrorText = LoadResourceString(460);
        return false;
    }
}

namespace config_store {

inline std::optional<double> DateToColumn(const platform::OleDateTime& date)
{
    if (date.GetStatus() == platform::DateTimeStatus::null)
        return std::nullopt;
    return date.GetDate();
}

inline platform::OleDateTime DateFromColumn(const std::optional<double>& value)
{
    if (!value) {
        platform::OleDateTime date;
        date.SetStatus(platform::DateTimeStatus::null);
        return date;
    }
    return platform::OleDateTime(*value);
}

} // namespace config_store
