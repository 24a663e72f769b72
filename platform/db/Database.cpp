// The SQLite connection: open with the mode asked for, busy timeout, scripts.
#include "platform/db/Database.h"

#include <sqlite3.h>

#include "platform/db/DatabaseError.h"
#include "platform/db/Statement.h"

namespace platform::db {

Database::Database(const std::filesystem::path& path, OpenMode mode) : m_Path(path)
{
    int flags = SQLITE_OPEN_NOMUTEX;
    switch (mode) {
    case OpenMode::ReadWrite:
        flags |= SQLITE_OPEN_READWRITE;
        break;
    case OpenMode::ReadWriteCreate:
        flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
        break;
    case OpenMode::ReadOnly:
        flags |= SQLITE_OPEN_READONLY;
        break;
    }
    const int result = sqlite3_open_v2(path.c_str(), &m_Handle, flags, nullptr);
    if (result != SQLITE_OK) {
        const std::string reason = m_Handle != nullptr ? sqlite3_errmsg(m_Handle) : sqlite3_errstr(result);
        sqlite3_close(m_Handle);
        m_Handle = nullptr;
        throw DatabaseError("Cannot open " + path.string() + ": " + reason, result);
    }
    sqlite3_extended_result_codes(m_Handle, 1);
    // Pages freed or rewritten are overwritten with zeros, so that a value
    // replaced in the file (an old password form) does not linger in it.
    Execute("PRAGMA secure_delete = ON");
    SetBusyTimeout(2000);
}

Database::~Database()
{
    // Every statement is finalised by its owner first; close_v2 copes with
    // any that is not.
    sqlite3_close_v2(m_Handle);
}

void Database::Execute(const std::string& sql)
{
    char* message = nullptr;
    const int result = sqlite3_exec(m_Handle, sql.c_str(), nullptr, nullptr, &message);
    if (result != SQLITE_OK) {
        std::string text = message != nullptr ? message : sqlite3_errstr(result);
        sqlite3_free(message);
        throw DatabaseError(text, result);
    }
}

Statement Database::Prepare(const std::string& sql)
{
    return Statement(*this, sql);
}

void Database::SetBusyTimeout(int milliseconds)
{
    sqlite3_busy_timeout(m_Handle, milliseconds < 0 ? 0 : milliseconds);
}

bool Database::IsReadOnly() const
{
    return sqlite3_db_readonly(m_Handle, "main") == 1;
}

bool Database::InTransaction() const
{
    return sqlite3_get_autocommit(m_Handle) == 0;
}

std::int64_t Database::LastInsertRowId() const
{
    return sqlite3_last_insert_rowid(m_Handle);
}

int Database::Changes() const
{
    return sqlite3_changes(m_Handle);
}

std::string Database::ErrorText() const
{
    return sqlite3_errmsg(m_Handle);
}

void Database::ThrowLastError() const
{
    throw DatabaseError(ErrorText(), sqlite3_extended_errcode(m_Handle));
}

} // namespace platform::db
