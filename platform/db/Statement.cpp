// Prepared statements: binding, stepping and checked column reads.
#include "platform/db/Statement.h"

#include <sqlite3.h>

#include <cmath>
#include <limits>

#include "platform/db/Database.h"
#include "platform/db/DatabaseError.h"

namespace platform::db {

Statement::Statement(const Database& database, const std::string& sql) : m_Database(&database)
{
    // On failure SQLite leaves the handle null, so nothing has to be finalised when the
    // constructor throws.
    if (sqlite3_prepare_v2(database.Handle(), sql.c_str(), static_cast<int>(sql.size()), &m_Handle, nullptr) !=
        SQLITE_OK)
        database.ThrowLastError();
}

Statement::~Statement()
{
    // Finalising a null handle does nothing, which makes destroying a moved-from statement
    // harmless.
    sqlite3_finalize(m_Handle);
}

Statement::Statement(Statement&& other) noexcept : m_Handle(other.m_Handle), m_Database(other.m_Database)
{
    // Leaves one owner of the handle; otherwise both destructors would finalise it.
    other.m_Handle = nullptr;
}

// Turns a failed bind into a DatabaseError, for instance when the index is outside the statement's
// parameters. Parameter indexes start at 1, column indexes at 0.
void Statement::CheckBind(int result) const
{
    if (result != SQLITE_OK)
        m_Database->ThrowLastError();
}

void Statement::BindNull(int index)
{
    CheckBind(sqlite3_bind_null(m_Handle, index));
}

void Statement::BindInt64(int index, std::int64_t value)
{
    CheckBind(sqlite3_bind_int64(m_Handle, index, value));
}

void Statement::BindDouble(int index, double value)
{
    CheckBind(sqlite3_bind_double(m_Handle, index, value));
}

void Statement::BindText(int index, std::string_view value)
{
    // SQLITE_TRANSIENT makes SQLite copy the bytes before returning, so the view may end right
    // after the call. The length is passed along, so no terminating zero is needed.
    CheckBind(sqlite3_bind_text64(m_Handle, index, value.data(), value.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
}

void Statement::BindOptionalDouble(int index, const std::optional<double>& value)
{
    if (value)
        BindDouble(index, *value);
    else
        BindNull(index);
}

bool Statement::Step()
{
    const int result = sqlite3_step(m_Handle);
    if (result == SQLITE_ROW)
        return true;
    if (result == SQLITE_DONE)
        return false;
    // The statement's own message (a trigger's RAISE text, "database is
    // locked") is the connection's last error.
    const std::string text = sqlite3_errmsg(m_Database->Handle());
    const int code = sqlite3_extended_errcode(m_Database->Handle());
    // Ends the failed run so that the statement does not stay active; its bindings are kept. Text
    // and code were taken beforehand, as later calls on the connection can replace them.
    sqlite3_reset(m_Handle);
    throw DatabaseError(text, code);
}

void Statement::Run()
{
    while (Step()) {
    }
}

void Statement::Reset()
{
    sqlite3_reset(m_Handle);
    // sqlite3_reset keeps the bound values. Clearing them makes a parameter that is not bound
    // again NULL instead of a leftover from the last run.
    sqlite3_clear_bindings(m_Handle);
}

int Statement::ColumnCount() const
{
    return sqlite3_column_count(m_Handle);
}

std::string Statement::ColumnName(int column) const
{
    const char* name = sqlite3_column_name(m_Handle, column);
    return name != nullptr ? name : std::string();
}

bool Statement::IsNull(int column) const
{
    return sqlite3_column_type(m_Handle, column) == SQLITE_NULL;
}

// Code 0 tells a value refused here from an error reported by SQLite.
void Statement::ThrowColumnError(int column, const std::string& what) const
{
    throw DatabaseError("Column " + ColumnName(column) + ": " + what, 0);
}

std::string Statement::ReadTextForMessage(int column) const
{
    if (sqlite3_column_type(m_Handle, column) == SQLITE_BLOB)
        return "binary data";
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_Handle, column));
    std::string shown = text != nullptr ? text : "";
    // Limits what a long value adds to an error text: 50 bytes are shown as the first 40 and three
    // dots.
    if (shown.size() > 40)
        shown = shown.substr(0, 40) + "...";
    return shown;
}

// NULL reads as an empty text and a number as its text form, 42 as "42"; binary data throws.
std::string Statement::ReadText(int column) const
{
    switch (sqlite3_column_type(m_Handle, column)) {
    case SQLITE_NULL:
        return {};
    case SQLITE_BLOB:
        ThrowColumnError(column, "holds binary data where a text is expected");
    default:
        break;
    }
    // The text is asked for before its length, because this call may convert the value and the
    // length must be that of the converted form. Taking the length from SQLite also keeps zero
    // bytes inside the text.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_Handle, column));
    const int length = sqlite3_column_bytes(m_Handle, column);
    // NULL was handled above, so a null pointer here means the conversion ran out of memory.
    if (text == nullptr)
        throw std::bad_alloc();
    return std::string(text, static_cast<std::size_t>(length));
}

// Goes by the type of the stored value and converts nothing: a text "12" or a real 3.5 throws.
// NULL reads as 0, so a caller that must tell the two apart asks IsNull.
std::int64_t Statement::ReadInt64(int column) const
{
    switch (sqlite3_column_type(m_Handle, column)) {
    case SQLITE_NULL:
        return 0;
    case SQLITE_INTEGER:
        return sqlite3_column_int64(m_Handle, column);
    default:
        ThrowColumnError(column, "holds \"" + ReadTextForMessage(column) + "\" where a whole number is expected");
    }
}

std::int32_t Statement::ReadInt32(int column) const
{
    const std::int64_t value = ReadInt64(column);
    // Without this check the cast would turn 3000000000 into -1294967296.
    if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
        ThrowColumnError(column, "value " + std::to_string(value) + " does not fit in 32 bits");
    return static_cast<std::int32_t>(value);
}

std::uint32_t Statement::ReadUint32(int column) const
{
    const std::int64_t value = ReadInt64(column);
    // Accepts -2147483648 to 4294967295, so a 32-bit value stored as signed also reads back with
    // the same bits: -1 becomes 4294967295.
    if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::uint32_t>::max())
        ThrowColumnError(column, "value " + std::to_string(value) + " does not fit in 32 bits");
    return static_cast<std::uint32_t>(value);
}

bool Statement::ReadBool(int column) const
{
    return ReadInt64(column) != 0;
}

std::optional<double> Statement::ReadOptionalDouble(int column) const
{
    double value = 0.0;
    switch (sqlite3_column_type(m_Handle, column)) {
    case SQLITE_NULL:
        return std::nullopt;
    // A whole number is accepted too and converted, so 45000 reads as 45000.0.
    case SQLITE_INTEGER:
    case SQLITE_FLOAT:
        value = sqlite3_column_double(m_Handle, column);
        break;
    default:
        ThrowColumnError(column, "holds \"" + ReadTextForMessage(column) + "\" where a date is expected");
    }
    // Stops infinities, which SQLite can store as a real.
    if (!std::isfinite(value))
        ThrowColumnError(column, "holds a date that is not a number");
    return value;
}

} // namespace platform::db
