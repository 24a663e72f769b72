// DatabaseError: what every failure of the database layer throws, with the
// text the store shows (SQLite's own message, or the layer's range check).
#pragma once

#include <stdexcept>
#include <string>

namespace platform::db {

class DatabaseError : public std::runtime_error {
public:
    DatabaseError(const std::string& text, int code) : std::runtime_error(text), m_Code(code) {}
    // The SQLite result code (extended where there is one); 0 for a value
    // the layer refused itself.
    int GetCode() const { return m_Code; }

private:
    int m_Code;
};

} // namespace platform::db
