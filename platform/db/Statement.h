// Statement: one prepared SQLite statement (RAII over sqlite3_stmt*), with
// bound parameters and typed column reads that check the stored value's type
// and range, so that a row edited by hand is refused with a clear text
// instead of being read as something else.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3_stmt;

namespace platform::db {

class Database;

class Statement {
public:
    Statement(const Database& database, const std::string& sql);
    ~Statement();
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&&) = delete;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Parameters count from 1.
    void BindNull(int index);
    void BindInt64(int index, std::int64_t value);
    void BindInt32(int index, std::int32_t value) { BindInt64(index, value); }
    void BindBool(int index, bool value) { BindInt64(index, value ? 1 : 0); }
    void BindDouble(int index, double value);
    void BindText(int index, std::string_view value);
    // A value, or NULL for nullopt.
    void BindOptionalDouble(int index, const std::optional<double>& value);

    // Runs one step: true with a row to read, false when done. Throws on failure.
    bool Step();
    // Runs a statement that returns no rows to its end.
    void Run();
    // Back to the start, parameters cleared.
    void Reset();

    int ColumnCount() const;
    std::string ColumnName(int column) const;
    bool IsNull(int column) const;

    // Columns count from 0. Each throws DatabaseError naming the column when
    // the stored value has the wrong type or does not fit.
    // Text: NULL gives an empty text; numbers give their text; a blob is refused.
    std::string ReadText(int column) const;
    // Integers: NULL gives 0; a real or text value is refused.
    std::int64_t ReadInt64(int column) const;
    // Must fit in a signed 32-bit value.
    std::int32_t ReadInt32(int column) const;
    // A 32-bit word: either its signed or its unsigned reading.
    std::uint32_t ReadUint32(int column) const;
    // Non-zero is true.
    bool ReadBool(int column) const;
    // NULL gives nullopt; an integer or real gives its value; a non-finite
    // value or text is refused.
    std::optional<double> ReadOptionalDouble(int column) const;

private:
    [[noreturn]] void ThrowColumnError(int column, const std::string& what) const;
    // The stored value as a short text for an error message.
    std::string ReadTextForMessage(int column) const;
    void CheckBind(int result) const;

    sqlite3_stmt* m_Handle = nullptr;
    const Database* m_Database = nullptr;
};

} // namespace platform::db
