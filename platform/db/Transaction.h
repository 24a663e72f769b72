// Transaction: a scoped write transaction. The first level begins with
// BEGIN IMMEDIATE, so that the write lock is taken before anything is read
// and a busy database fails at the start, not half-way; a level inside an
// open transaction is a savepoint. Leaving the scope without Commit rolls
// the level back.
#pragma once

#include <string>

namespace platform::db {

class Database;

class Transaction {
public:
    explicit Transaction(Database& database);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void Commit();

private:
    Database& m_Database;
    bool m_Nested = false;
    bool m_Done = false;
    std::string m_Savepoint;
};

} // namespace platform::db
