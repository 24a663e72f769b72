// Scoped write transactions and savepoints.
#include "platform/db/Transaction.h"

#include <atomic>

#include "platform/db/Database.h"

namespace platform::db {

namespace {
std::atomic<unsigned> g_SavepointNumber{0};
}

Transaction::Transaction(Database& database) : m_Database(database)
{
    m_Nested = database.InTransaction();
    if (m_Nested) {
        m_Savepoint = "kv_save_" + std::to_string(++g_SavepointNumber);
        database.Execute("SAVEPOINT " + m_Savepoint);
    } else {
        database.Execute("BEGIN IMMEDIATE");
    }
}

Transaction::~Transaction()
{
    if (m_Done)
        return;
    try {
        if (m_Nested)
            m_Database.Execute("ROLLBACK TO " + m_Savepoint + "; RELEASE " + m_Savepoint);
        else if (m_Database.InTransaction())
            m_Database.Execute("ROLLBACK");
    } catch (...) {
        // A failed rollback leaves SQLite to roll back itself (a statement
        // error inside a transaction has already undone that statement).
    }
}

void Transaction::Commit()
{
    if (m_Nested)
        m_Database.Execute("RELEASE " + m_Savepoint);
    else
        m_Database.Execute("COMMIT");
    m_Done = true;
}

} // namespace platform::db
