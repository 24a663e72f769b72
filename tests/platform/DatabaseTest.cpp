// The SQLite layer: checked column reads, bound parameters, scoped
// transactions and savepoints, error texts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>

#include "platform/db/Database.h"
#include "platform/db/DatabaseError.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "tests/support/TempHome.h"
#include "tests/support/RefusingTrigger.h"

namespace {

namespace fs = std::filesystem;
using platform::db::Database;
using platform::db::DatabaseError;
using platform::db::Statement;
using platform::db::Transaction;

// Gives each test a fresh database file with one table. Column v has no declared type, so SQLite
// keeps a value in the type it was given.
class DatabaseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_Db = std::make_unique<Database>(m_Folder / "t.db", Database::OpenMode::ReadWriteCreate);
        m_Db->Execute("CREATE TABLE t (id INTEGER PRIMARY KEY, v)");
    }
    // Closes the database before the members are destroyed and the temporary folder goes.
    void TearDown() override { m_Db.reset(); }
    int Count()
    {
        Statement count = m_Db->Prepare("SELECT count(*) FROM t");
        // The result of Step needs no check, as count(*) yields one row even for an empty table.
        count.Step();
        return static_cast<int>(count.ReadInt64(0));
    }
    // Stores the SQL literal and reads it back as the statement's column 0.
    Statement Value(const std::string& literal)
    {
        // The alias matters: error texts name the column, as in "Column v: ...". The literal is
        // selected directly and table t is not involved.
        Statement s = m_Db->Prepare("SELECT " + literal + " AS v");
        EXPECT_TRUE(s.Step());
        return s;
    }

    // Declared first and so destroyed last, after the path and the database that depend on it.
    TempFolder m_Temp{"korvane-db"};
    fs::path m_Folder = m_Temp.Path();
    std::unique_ptr<Database> m_Db;
};

TEST_F(DatabaseTest, ColumnReadsCheckTypeAndRange)
{
    EXPECT_EQ(Value("2147483647").ReadInt32(0), 2147483647);
    EXPECT_EQ(Value("-2147483648").ReadInt32(0), std::numeric_limits<std::int32_t>::min());
    EXPECT_THROW(Value("2147483648").ReadInt32(0), DatabaseError);
    // Both 4294967295 and -1 read as 0xFFFFFFFF, so a value stored as a signed 32-bit number still
    // comes back with the same bits. 4294967296 needs a 33rd bit and is refused.
    EXPECT_EQ(Value("4294967295").ReadUint32(0), 0xFFFFFFFFu);
    EXPECT_EQ(Value("-1").ReadUint32(0), 0xFFFFFFFFu);
    EXPECT_THROW(Value("4294967296").ReadUint32(0), DatabaseError);
    // Numbers are not truncated and texts are not parsed, but NULL reads as 0 and, further down, a
    // number may be read as text.
    EXPECT_THROW(Value("1.5").ReadInt64(0), DatabaseError);
    EXPECT_THROW(Value("'7'").ReadInt64(0), DatabaseError);
    EXPECT_EQ(Value("NULL").ReadInt32(0), 0);
    EXPECT_TRUE(Value("3").ReadBool(0));
    EXPECT_FALSE(Value("0").ReadBool(0));
    EXPECT_EQ(Value("NULL").ReadText(0), "");
    EXPECT_EQ(Value("12").ReadText(0), "12");
    // The embedded zero byte shows that the length comes from the column and not from a
    // terminator.
    EXPECT_EQ(Value("'a' || char(0) || 'b'").ReadText(0), std::string("a\0b", 3));
    EXPECT_THROW(Value("x'00'").ReadText(0), DatabaseError);
    EXPECT_FALSE(Value("NULL").ReadOptionalDouble(0).has_value());
    EXPECT_DOUBLE_EQ(*Value("-363.25").ReadOptionalDouble(0), -363.25);
    EXPECT_DOUBLE_EQ(*Value("2").ReadOptionalDouble(0), 2.0);
    EXPECT_THROW(Value("'tomorrow'").ReadOptionalDouble(0), DatabaseError);
    // SQLite turns 9e999 into infinity, which is refused like a text.
    EXPECT_THROW(Value("9e999").ReadOptionalDouble(0), DatabaseError);
    try {
        Value("5000000000").ReadInt32(0);
        // Reached only when nothing was thrown. The try block is used instead of EXPECT_THROW
        // because the message is checked.
        FAIL();
    } catch (const DatabaseError& error) {
        EXPECT_STREQ(error.what(), "Column v: value 5000000000 does not fit in 32 bits");
    }
}

TEST_F(DatabaseTest, ParametersAreBoundNotPasted)
{
    Statement insert = m_Db->Prepare("INSERT INTO t (v) VALUES (?1)");
    // Pasted into the statement, the quote would end the literal and the rest would run as SQL.
    // Bound, it is plain data and finds its own row again.
    const std::string tricky = "x'); DROP TABLE t; --";
    insert.BindText(1, tricky);
    insert.Run();
    Statement select = m_Db->Prepare("SELECT v FROM t WHERE v = ?1");
    select.BindText(1, tricky);
    ASSERT_TRUE(select.Step());
    EXPECT_EQ(select.ReadText(0), tricky);
    EXPECT_FALSE(select.Step());
}

TEST_F(DatabaseTest, TransactionRollsBackUnlessCommittedAndNestsAsSavepoints)
{
    {
        Transaction outer(*m_Db);
        m_Db->Execute("INSERT INTO t (v) VALUES (1)");
        {
            // A transaction opened inside another one becomes a savepoint, so leaving this block
            // undoes row 2 and keeps row 1.
            Transaction inner(*m_Db);
            m_Db->Execute("INSERT INTO t (v) VALUES (2)");
        } // not committed: only the inner row goes
        EXPECT_EQ(Count(), 1);
        {
            Transaction inner(*m_Db);
            m_Db->Execute("INSERT INTO t (v) VALUES (3)");
            // Commits into the outer transaction only: the count is 2 here and falls to 0 when the
            // outer one rolls back.
            inner.Commit();
        }
        EXPECT_EQ(Count(), 2);
    } // the outer one not committed
    EXPECT_EQ(Count(), 0);
    EXPECT_FALSE(m_Db->InTransaction());

    Transaction done(*m_Db);
    m_Db->Execute("INSERT INTO t (v) VALUES (4)");
    done.Commit();
    EXPECT_EQ(Count(), 1);
}

TEST_F(DatabaseTest, ErrorsCarrySqlitesText)
{
    try {
        // An unknown table is reported when the statement is prepared; the trigger's refusal below
        // comes only when it runs.
        m_Db->Prepare("SELECT v FROM nowhere");
        FAIL();
    } catch (const DatabaseError& error) {
        EXPECT_STREQ(error.what(), "no such table: nowhere");
    }
    m_Db->Execute(RefusingTrigger("INSERT", "t", "refused here"));
    Statement insert = m_Db->Prepare("INSERT INTO t (v) VALUES (1)");
    try {
        insert.Run();
        FAIL();
    } catch (const DatabaseError& error) {
        EXPECT_STREQ(error.what(), "refused here");
    }
    // The folder does not exist, and this mode does not create a database either.
    EXPECT_THROW(Database(m_Folder / "none" / "x.db", Database::OpenMode::ReadWrite), DatabaseError);
}

TEST_F(DatabaseTest, SecondWriterWaitsThenFailsAsLocked)
{
    Database other(m_Folder / "t.db", Database::OpenMode::ReadWrite);
    // A short wait keeps the test quick; the second writer still has to run through it before it
    // fails.
    other.SetBusyTimeout(20);
    Transaction held(*m_Db);
    try {
        // Fails in the constructor, before any write, so a transaction takes the write lock as it
        // begins. No destructor runs for it, hence the check that no transaction stays open.
        Transaction blocked(other);
        FAIL();
    } catch (const DatabaseError& error) {
        EXPECT_STREQ(error.what(), "database is locked");
    }
    EXPECT_FALSE(other.InTransaction());
}

} // namespace
