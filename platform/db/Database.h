// Database: one open SQLite connection (RAII over sqlite3*), with a busy
// timeout, statements prepared on it and plain SQL scripts run on it.
// Every failure throws DatabaseError with SQLite's message.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

struct sqlite3;

namespace platform::db {

class Statement;

class Database {
public:
    enum class OpenMode {
        ReadWrite,       // the file must exist; a file the user may not write opens read-only
        ReadWriteCreate, // made when missing
        ReadOnly,
    };

    // Opens `path`; throws DatabaseError ("Cannot open <path>: <reason>").
    Database(const std::filesystem::path& path, OpenMode mode);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Runs a script of statements without parameters (schema, pragmas,
    // transaction control).
    void Execute(const std::string& sql);
    Statement Prepare(const std::string& sql);

    // How long a statement waits for another connection's lock before it
    // fails with "database is locked".
    void SetBusyTimeout(int milliseconds);
    // True when the connection cannot write (file or folder not writable,
    // or opened read-only).
    bool IsReadOnly() const;
    // True while a transaction is open on this connection.
    bool InTransaction() const;
    std::int64_t LastInsertRowId() const;
    int Changes() const;
    const std::filesystem::path& GetPath() const { return m_Path; }

    // SQLite's message for the connection's last failure.
    std::string ErrorText() const;
    // Throws DatabaseError for the connection's last failure.
    [[noreturn]] void ThrowLastError() const;
    sqlite3* Handle() const { return m_Handle; }

private:
    sqlite3* m_Handle = nullptr;
    std::filesystem::path m_Path;
};

} // namespace platform::db
