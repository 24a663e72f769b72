// The log groups and their levels in the configuration store: loading,
// saving a group with its levels (renames included) as one transaction,
// and deleting. Every name is a bound parameter.
#include "config/CConfig.h"
#include "config/CConfigGuard.h"

#include <cstdint>
#include <optional>

#include "platform/db/Database.h"
#include "platform/db/DatabaseError.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "resources/StringTable.h"

using platform::db::Database;
using platform::db::DatabaseError;
using platform::db::Statement;
using platform::db::Transaction;

namespace {

// The INSERT in WriteGroupRow binds its two values in this order, and ReadGroup reads them back by
// the same positions.
constexpr const char* kGroupColumns = "LOGGROUP_NAME, Description";

// In the order of the record's columns 1 to 20.
constexpr const char* kLevelColumns =
    "LOGGROUPNAME, LevelName, Description, ReportViaEmail, EmailAddress, EmailText, ReportViaDialog, "
    "DialogMessage, DialogType, ReportViaMultimedia, MultimediaClip, ReportViaProgram, ProgramName, "
    "ProgramParameters, AcknowledgeRequired, AutoAcknowledgeMinutes, TimedOptionEnabled, TimedOptionMinutes, "
    "ResetEnabled, ResetMinutes";

// The positions are those of kGroupColumns; a SELECT with another order would swap name and
// description without an error.
void ReadGroup(const Statement& row, CCfgLogGroup& group)
{
    group.SetName(row.ReadText(0));
    group.SetDescription(row.ReadText(1));
    group.SetNew(false);
}

// Takes the 20 values by position, so the calls must stay in the order of kLevelColumns. A value
// that cannot be read throws before the new flag is cleared.
void ReadLevel(const Statement& row, CCfgLogGroupLevel& level)
{
    int c = 0;
    level.SetGroupName(row.ReadText(c++));
    level.SetLevelName(row.ReadText(c++));
    level.SetDescription(row.ReadText(c++));
    level.SetReportViaEmail(row.ReadBool(c++));
    level.SetEmailAddress(row.ReadText(c++));
    level.SetEmailText(row.ReadText(c++));
    level.SetReportViaDialog(row.ReadBool(c++));
    level.SetDialogMessage(row.ReadText(c++));
    level.SetDialogType(row.ReadInt32(c++));
    level.SetReportViaMultimedia(row.ReadBool(c++));
    level.SetMultimediaClip(row.ReadText(c++));
    level.SetReportViaProgram(row.ReadBool(c++));
    level.SetProgramName(row.ReadText(c++));
    level.SetProgramParameters(row.ReadText(c++));
    level.SetAcknowledgeRequired(row.ReadBool(c++));
    level.SetAutoAcknowledgeMinutes(row.ReadInt32(c++));
    level.SetTimedOptionEnabled(row.ReadBool(c++));
    level.SetTimedOptionMinutes(row.ReadInt32(c++));
    level.SetResetEnabled(row.ReadBool(c++));
    level.SetResetMinutes(row.ReadInt32(c++));
    level.SetNew(false);
}

// One new level row under `groupName`, the rest from the level's queries
// (so the unused switches are written false, 0, false).
void AppendLevel(Database& database, const std::string& groupName, const CCfgLogGroupLevel& level)
{
    Statement insert = database.Prepare(std::string("INSERT INTO CFGLOGGROUP_LEVEL (") + kLevelColumns +
                                        ") VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, "
                                        "?15, ?16, ?17, ?18, ?19, ?20)");
    int i = 1;
    // The group name comes from the argument, not from the level. During a rename the level
    // records may still carry the old group name, and their rows must go under the new one.
    insert.BindText(i++, groupName);
    insert.BindText(i++, level.GetLevelName());
    insert.BindText(i++, level.GetDescription());
    insert.BindBool(i++, level.IsReportViaEmail());
    insert.BindText(i++, level.GetEmailAddress());
    insert.BindText(i++, level.GetEmailText());
    insert.BindBool(i++, level.IsReportViaDialog());
    insert.BindText(i++, level.GetDialogMessage());
    insert.BindInt32(i++, level.GetDialogType());
    insert.BindBool(i++, level.IsReportViaMultimedia());
    insert.BindText(i++, level.GetMultimediaClip());
    insert.BindBool(i++, level.IsReportViaProgram());
    insert.BindText(i++, level.GetProgramName());
    insert.BindText(i++, level.GetProgramParameters());
    insert.BindBool(i++, level.IsAcknowledgeRequired());
    insert.BindInt32(i++, level.GetAutoAcknowledgeMinutes());
    insert.BindBool(i++, level.IsTimedOptionEnabled());
    insert.BindInt32(i++, level.GetTimedOptionMinutes());
    insert.BindBool(i++, level.IsResetEnabled());
    insert.BindInt32(i++, level.GetResetMinutes());
    insert.Run();
}

// Opens no transaction; each caller already holds one. A group without levels is no error.
void RemoveLevels(Database& database, const std::string& groupName)
{
    Statement remove = database.Prepare("DELETE FROM CFGLOGGROUP_LEVEL WHERE LOGGROUPNAME = ?1");
    remove.BindText(1, groupName);
    remove.Run();
}

// The group's levels become `levels`, in list order, under `groupName`.
void RewriteLevels(Database& database, const std::string& groupName,
                   const std::vector<const CCfgLogGroupLevel*>& levels)
{
    // First, because the new rows get the same group name and would be deleted too if this ran
    // after them.
    RemoveLevels(database, groupName);
    for (const CCfgLogGroupLevel* level : levels) {
        // Null entries are skipped here and left out by Count as well, so the number reported
        // equals the rows written.
        if (level != nullptr)
            AppendLevel(database, groupName, *level);
    }
}

// The first row of that name, keeping it the only one: a database edited
// by hand (or made before names were unique) may hold more.
std::optional<std::int64_t> FindSoleGroupRow(Database& database, const std::string& name)
{
    Statement find = database.Prepare("SELECT ID FROM CFGLOGGROUP WHERE LOGGROUP_NAME = ?1 ORDER BY ID LIMIT 1");
    find.BindText(1, name);
    // No row of the name: nothing is deleted, and the empty result makes WriteGroupRow insert
    // instead of update.
    if (!find.Step())
        return std::nullopt;
    const std::int64_t id = find.ReadInt64(0);
    // With rows 3 and 8 both named "A", row 3 is returned and row 8 is deleted. This is a write,
    // so the callers open their transaction before calling.
    Statement others = database.Prepare("DELETE FROM CFGLOGGROUP WHERE LOGGROUP_NAME = ?1 AND ID <> ?2");
    others.BindText(1, name);
    others.BindInt64(2, id);
    others.Run();
    return id;
}

// An ID updates that row, which also carries out a rename because the name is among the columns
// set; the row keeps its place in the ID order. No ID adds a row.
void WriteGroupRow(Database& database, const CCfgLogGroup& group, std::optional<std::int64_t> id)
{
    if (id) {
        Statement update =
            database.Prepare("UPDATE CFGLOGGROUP SET LOGGROUP_NAME = ?1, Description = ?2 WHERE ID = ?3");
        update.BindText(1, group.GetName());
        update.BindText(2, group.GetDescription());
        update.BindInt64(3, *id);
        update.Run();
    } else {
        Statement insert =
            database.Prepare(std::string("INSERT INTO CFGLOGGROUP (") + kGroupColumns + ") VALUES (?1, ?2)");
        insert.BindText(1, group.GetName());
        insert.BindText(2, group.GetDescription());
        insert.Run();
    }
}

// Counts the entries that are not null, which are the ones RewriteLevels stores.
int Count(const std::vector<const CCfgLogGroupLevel*>& levels)
{
    int count = 0;
    for (const CCfgLogGroupLevel* level : levels)
        count += level != nullptr ? 1 : 0;
    return count;
}

} // namespace

// Loads the groups alone; their levels come from LoadLogGroupLevels and are tied to them by group
// name. The list is appended to, not cleared.
bool CConfig::LoadLogGroups(std::vector<std::unique_ptr<CCfgLogGroup>>& groups)
{
    return Guard([&](Database& database) {
        Statement select =
            database.Prepare(std::string("SELECT ") + kGroupColumns + " FROM CFGLOGGROUP ORDER BY ID");
        while (select.Step()) {
            auto group = std::make_unique<CCfgLogGroup>();
            ReadGroup(select, *group);
            groups.push_back(std::move(group));
        }
    });
}

// Saves under the group's present name and knows no old one, so a renamed group would be added as
// a second row. Renames go through SaveLogGroupAndLevels.
bool CConfig::SaveLogGroup(const CCfgLogGroup& group)
{
    return Guard([&](Database& database) {
        Transaction transaction(database);
        WriteGroupRow(database, group, FindSoleGroupRow(database, group.GetName()));
        transaction.Commit();
    });
}

// Stores the group and exactly the given levels, or changes nothing. Returns the number of levels
// written, with -1 for failure, so that 0 can mean a group saved without levels. Events that
// mention the group are not changed; RenameLogGroupInEvents does that.
int CConfig::SaveLogGroupAndLevels(const CCfgLogGroup& group, const std::vector<const CCfgLogGroupLevel*>& levels,
                                   const std::optional<std::string>& oldName)
{
    const std::string name = group.GetName();
    // An old name equal to the present one is treated as a plain save; otherwise the row found
    // under that name would be refused as already taken.
    const bool renamed = oldName && *oldName != name;
    const bool saved = Guard([&](Database& database) {
        Transaction transaction(database);
        // For a plain save this is the row to update. For a rename it only tells whether the new
        // name is taken.
        std::optional<std::int64_t> row = FindSoleGroupRow(database, name);
        if (renamed) {
            if (row)
                throw DatabaseError("A log group named \"" + name + "\" already exists", 0);
            // From "A" to "B" with "A" in row 7: no row is found for "B", row 7 is found here, and
            // the write below turns it into "B". If "A" has no row either, the group is added as
            // new.
            row = FindSoleGroupRow(database, *oldName);
            // RewriteLevels clears only the new name, so the levels under the old name must be
            // removed here or they would remain without a group.
            RemoveLevels(database, *oldName);
        }
        WriteGroupRow(database, group, row);
        RewriteLevels(database, name, levels);
        transaction.Commit();
    });
    return saved ? Count(levels) : -1;
}

// Only the group's name is used. The levels and every row of that name go in one transaction, so
// neither is left without the other. Events that name the group keep it.
bool CConfig::DeleteLogGroup(const CCfgLogGroup& group)
{
    return Guard([&](Database& database) {
        Transaction transaction(database);
        RemoveLevels(database, group.GetName());
        Statement remove = database.Prepare("DELETE FROM CFGLOGGROUP WHERE LOGGROUP_NAME = ?1");
        remove.BindText(1, group.GetName());
        remove.Run();
        transaction.Commit();
    });
}

// Returns the levels of all groups in one list, in ID order; the caller sorts them by their group
// name.
bool CConfig::LoadLogGroupLevels(std::vector<std::unique_ptr<CCfgLogGroupLevel>>& levels)
{
    return Guard([&](Database& database) {
        Statement select =
            database.Prepare(std::string("SELECT ") + kLevelColumns + " FROM CFGLOGGROUP_LEVEL ORDER BY ID");
        while (select.Step()) {
            auto level = std::make_unique<CCfgLogGroupLevel>();
            ReadLevel(select, *level);
            levels.push_back(std::move(level));
        }
    });
}

// Adds one row under the level's own group name. Whether that group exists is not checked here.
bool CConfig::SaveLogGroupLevel(const CCfgLogGroupLevel& level)
{
    return Guard([&](Database& database) {
        Transaction transaction(database);
        AppendLevel(database, level.GetGroupName(), level);
        transaction.Commit();
    });
}

// Replaces all levels of the group and leaves the group's row alone. An empty list removes them
// all and returns 0; a failure returns -1.
int CConfig::SaveLogGroupLevels(const std::string& groupName, const std::vector<const CCfgLogGroupLevel*>& levels)
{
    const bool saved = Guard([&](Database& database) {
        Transaction transaction(database);
        RewriteLevels(database, groupName, levels);
        transaction.Commit();
    });
    return saved ? Count(levels) : -1;
}

bool CConfig::DeleteLogGroupLevels(const std::string& groupName)
{
    return Guard([&](Database& database) {
        Transaction transaction(database);
        RemoveLevels(database, groupName);
        transaction.Commit();
    });
}

// Carries a group rename, and the level renames that go with it, into the three event tables.
// Events refer to groups by name, so without this they would keep pointing at the old one. The six
// updates share one transaction.
bool CConfig::RenameLogGroupInEvents(const std::string& oldGroup, const std::string& newGroup,
                                     const std::vector<std::pair<std::string, std::string>>& levelRenames)
{
    return Guard([&](Database& database) {
        Transaction transaction(database);
        for (const char* table : {"CFGCLASSEVENT", "CFGDEVICEEVENT", "CFGNETWORKEVENT"}) {
            // An event can name the group in both stages. Each pass tests and sets only its own
            // column pair, so the first does not hide the row from the second.
            for (const char* stage : {"Primary", "Secondary"}) {
                const std::string group = std::string(stage) + "Group";
                const std::string level = std::string(stage) + "Level";
                // One statement per column pair: every WHEN reads the row's
                // old level name, so renames that swap names stay apart.
                std::string sql = std::string("UPDATE ") + table + " SET " + group + " = ?2";
                // With no level renames the CASE is left out, since a CASE needs at least one
                // WHEN; only the group name is then changed.
                if (!levelRenames.empty()) {
                    sql += ", " + level + " = CASE " + level;
                    // The pairs follow ?1 and ?2: the first rename uses ?3 and ?4, the second ?5
                    // and ?6. If an old level name is listed twice, the first match wins.
                    for (std::size_t i = 0; i < levelRenames.size(); ++i)
                        sql += " WHEN ?" + std::to_string(3 + 2 * i) + " THEN ?" + std::to_string(4 + 2 * i);
                    // Keeps levels that are not renamed. Without the ELSE, a CASE with no match
                    // gives NULL and would wipe their names.
                    sql += " ELSE " + level + " END";
                }
                // Limits the level renames to this group, as another group may have a level of the
                // same name. The condition tests the row's old group name, although the same
                // statement sets the new one.
                sql += " WHERE " + group + " = ?1";
                Statement update = database.Prepare(sql);
                update.BindText(1, oldGroup);
                update.BindText(2, newGroup);
                // Must step through the pairs just as the text was built, two numbers for each
                // rename starting at 3.
                int i = 3;
                for (const auto& [from, to] : levelRenames) {
                    update.BindText(i++, from);
                    update.BindText(i++, to);
                }
                update.Run();
            }
        }
        transaction.Commit();
    });
}
