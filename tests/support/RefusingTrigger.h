// SQL for a trigger that makes a database refuse one kind of change to a
// table, as a site's own rule or another program would, so that a test can
// make a store operation fail at a chosen step. The statement aborts with
// `message`; with a `condition` (SQL over NEW/OLD) only the rows where it
// holds are refused. Run it with any connection (the sqlite3 tool, a
// Database).
#pragma once

#include <string>

// "INSERT", "UPDATE" or "DELETE".
inline std::string RefusingTriggerName(const std::string& change, const std::string& table)
{
    return "refuse_" + change + "_" + table;
}

inline std::string RefusingTrigger(const std::string& change, const std::string& table,
                                   const std::string& message = "refused by the test",
                                   const std::string& condition = "")
{
    return "CREATE TRIGGER " + RefusingTriggerName(change, table) + " BEFORE " + change + " ON " + table +
           (condition.empty() ? "" : " WHEN " + condition) + " BEGIN SELECT RAISE(ABORT, '" + message + "'); END;";
}

// Every insert, update and delete of the table refused.
inline std::string RefusingEveryChange(const std::string& table, const std::string& message = "refused by the test")
{
    return RefusingTrigger("INSERT", table, message) + RefusingTrigger("UPDATE", table, message) +
           RefusingTrigger("DELETE", table, message);
}
