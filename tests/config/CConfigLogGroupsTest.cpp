// Log groups and their levels in the store, on real SQLite files: rows
// written with sqlite3, round trips, unique names, renames, level order,
// rewrites the database refuses part-way, exact deletes, awkward texts.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ConfigTestSupport.h"
#include "config/CConfig.h"
#include "resources/StringTable.h"

namespace {

namespace fs = std::filesystem;
using config_test::Dump;
using config_test::Sqlite;
using config_test::TempFolderTest;

using Groups = std::vector<std::unique_ptr<CCfgLogGroup>>;
using Levels = std::vector<std::unique_ptr<CCfgLogGroupLevel>>;

// Makes a record as an editor would, with only name and description set. Anything compared with a
// loaded row still needs SetNew(false), because loaded records answer IsNew() with false.
CCfgLogGroup Group(const std::string& name, const std::string& description = {})
{
    CCfgLogGroup group;
    group.SetName(name);
    group.SetDescription(description);
    return group;
}

// Sets only the two names and leaves every other field at the record's default. The heap object
// keeps its address while a Levels vector grows, so pointers and references to it stay valid.
std::unique_ptr<CCfgLogGroupLevel> Level(const std::string& group, const std::string& name)
{
    auto level = std::make_unique<CCfgLogGroupLevel>();
    level->SetGroupName(group);
    level->SetLevelName(name);
    return level;
}

// Borrowed pointers in list order, which is also the order the store must keep. The Levels passed
// in still owns the records and has to outlive the returned list.
std::vector<const CCfgLogGroupLevel*> Pointers(const Levels& levels)
{
    std::vector<const CCfgLogGroupLevel*> list;
    for (const auto& level : levels)
        list.push_back(level.get());
    return list;
}

class CConfigLogGroupsTest : public TempFolderTest {
protected:
    // A fatal failure in here makes GoogleTest skip the test body, so no test runs against a
    // database that was not created or opened.
    void SetUp() override
    {
        TempFolderTest::SetUp();
        m_File = Path("groups.kvt");
        std::string error;
        ASSERT_TRUE(CConfig::CreateDatabaseFile(m_File, error)) << error;
        ASSERT_TRUE(m_Config.Open(m_File)) << m_Config.GetErrorText();
    }

    // Uses EXPECT because an ASSERT macro needs a function returning void. After a failed load the
    // test is marked as failed but goes on with whatever was read.
    Groups LoadGroups()
    {
        Groups groups;
        EXPECT_TRUE(m_Config.LoadLogGroups(groups)) << m_Config.GetErrorText();
        return groups;
    }

    Levels LoadLevels()
    {
        Levels levels;
        EXPECT_TRUE(m_Config.LoadLogGroupLevels(levels)) << m_Config.GetErrorText();
        return levels;
    }

    // "group:level" of every level, in load order.
    std::vector<std::string> LevelKeys()
    {
        std::vector<std::string> keys;
        // The temporary list lives until the loop ends, as the range binds to the returned value
        // itself.
        for (const auto& level : LoadLevels())
            keys.push_back(level->GetGroupName() + ":" + level->GetLevelName());
        return keys;
    }

    // Looks at the file from outside m_Config, so only committed data shows. Columns are joined by
    // '|' and each row ends in a newline, as in "Ops|second\n". The exit status is dropped; a
    // failing statement shows up only as unexpected output.
    std::string Query(const std::string& sql) { return Sqlite(m_File, sql).output; }

    // Kept next to the open m_Config so that sqlite3 or a second CConfig can work on the same file
    // during a test.
    fs::path m_File;
    CConfig m_Config;
};

TEST_F(CConfigLogGroupsTest, RowsWrittenWithSqliteLoadColumnByColumn)
{
    // The 'Critical' row is inserted without a column list, so its 21 values also pin the column
    // order of the table. The minutes 45, 30 and 15 differ, so a mix-up between those columns
    // would be noticed.
    ASSERT_EQ(Sqlite(m_File, "INSERT INTO CFGLOGGROUP (LOGGROUP_NAME, Description) VALUES ('Ops', 'operations');"
                             "INSERT INTO CFGLOGGROUP (LOGGROUP_NAME) VALUES ('Lab');"
                             "INSERT INTO CFGLOGGROUP_LEVEL VALUES (NULL, 'Ops', 'Critical', 'pager', 1, "
                             "'noc@example.org', 'down', 1, 'Check it', 1, 1, 'alarm.wav', 1, 'notify', '-v', 1, "
                             "45, 1, 30, 1, 15);"
                             "INSERT INTO CFGLOGGROUP_LEVEL (LOGGROUPNAME, LevelName) VALUES ('Lab', 'Info');")
                  .status,
              0);

    const Groups groups = LoadGroups();
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0]->GetName(), "Ops");
    EXPECT_EQ(groups[0]->GetDescription(), "operations");
    EXPECT_FALSE(groups[0]->IsNew());
    EXPECT_EQ(groups[1]->GetName(), "Lab");
    // The Lab row was inserted without a Description, and that has to load as an empty text, not
    // as a failure.
    EXPECT_EQ(groups[1]->GetDescription(), "");

    const Levels levels = LoadLevels();
    ASSERT_EQ(levels.size(), 2u);
    // Built through the setters with the same values as the SQL row, so one comparison covers the
    // whole record.
    CCfgLogGroupLevel expected;
    expected.SetGroupName("Ops");
    expected.SetLevelName("Critical");
    expected.SetDescription("pager");
    expected.SetReportViaEmail(true);
    expected.SetEmailAddress("noc@example.org");
    expected.SetEmailText("down");
    expected.SetReportViaDialog(true);
    expected.SetDialogMessage("Check it");
    expected.SetDialogType(1);
    expected.SetReportViaMultimedia(true);
    expected.SetMultimediaClip("alarm.wav");
    expected.SetReportViaProgram(true);
    expected.SetProgramName("notify");
    expected.SetProgramParameters("-v");
    expected.SetAcknowledgeRequired(true);
    expected.SetAutoAcknowledgeMinutes(45);
    expected.SetTimedOptionEnabled(true);
    expected.SetTimedOptionMinutes(30);
    expected.SetResetEnabled(true);
    expected.SetResetMinutes(15);
    expected.SetNew(false);
    EXPECT_TRUE(*levels[0] == expected);
    // The unused switches were loaded, but answer off ...
    EXPECT_FALSE(levels[0]->IsTimedOptionEnabled());
    // The row holds 30, yet the getter answers 0, just as the switch answers off.
    EXPECT_EQ(levels[0]->GetTimedOptionMinutes(), 0);
    EXPECT_FALSE(levels[0]->IsResetEnabled());
    EXPECT_EQ(levels[1]->GetGroupName(), "Lab");
    EXPECT_EQ(levels[1]->GetLevelName(), "Info");
    EXPECT_FALSE(levels[1]->IsNew());

    // ... and are written off again.
    ASSERT_EQ(m_Config.SaveLogGroupLevels("Ops", {levels[0].get()}), 1) << m_Config.GetErrorText();
    // Read in column order: the timed option loses both its switch and its 30 minutes, and reset
    // loses only its switch. The 15 reset minutes and the 45 acknowledge minutes survive the save.
    EXPECT_EQ(Query("SELECT TimedOptionEnabled, TimedOptionMinutes, ResetEnabled, ResetMinutes, "
                    "AutoAcknowledgeMinutes FROM CFGLOGGROUP_LEVEL WHERE LOGGROUPNAME = 'Ops'"),
              "0|0|0|15|45\n");
}

TEST_F(CConfigLogGroupsTest, SavedGroupAndLevelsComeBackFieldByField)
{
    const CCfgLogGroup group = Group("Ops", "operations");
    Levels levels;
    levels.push_back(Level("Ops", "Critical"));
    // Stays valid across the later push_back: growing the vector moves the unique_ptrs, not the
    // records they point to.
    CCfgLogGroupLevel& critical = *levels.back();
    critical.SetDescription("pager");
    critical.SetReportViaEmail(true);
    critical.SetEmailAddress("noc@example.org");
    // The percent sequences here and in the program parameters must come back as plain characters;
    // the store does not expand them.
    critical.SetEmailText("%d is down");
    critical.SetReportViaDialog(true);
    critical.SetDialogMessage("Check the link");
    critical.SetDialogType(CCfgLogGroupLevel::kDialogConfirm);
    critical.SetReportViaMultimedia(true);
    critical.SetMultimediaClip("alarm.wav");
    critical.SetReportViaProgram(true);
    critical.SetProgramName("notify");
    critical.SetProgramParameters("--host %h");
    critical.SetAcknowledgeRequired(true);
    critical.SetAutoAcknowledgeMinutes(60);
    // A negative number of minutes is stored as it is, even with the reset switch left off.
    critical.SetResetMinutes(-1);
    levels.push_back(Level("Ops", "Info"));
    // The largest 32-bit signed value must survive. The load test further down covers a number
    // that is too big.
    levels.back()->SetAutoAcknowledgeMinutes(2147483647);

    // The result counts the levels written and leaves out the group row, so it is 2 here and not
    // 3.
    ASSERT_EQ(m_Config.SaveLogGroupAndLevels(group, Pointers(levels)), 2) << m_Config.GetErrorText();

    // Reading through a second connection shows that the values come from the file and not from
    // anything m_Config still holds.
    CConfig reopened;
    ASSERT_TRUE(reopened.Open(m_File));
    Groups groups;
    ASSERT_TRUE(reopened.LoadLogGroups(groups));
    ASSERT_EQ(groups.size(), 1u);
    CCfgLogGroup expectedGroup = Group("Ops", "operations");
    expectedGroup.SetNew(false);
    EXPECT_TRUE(*groups[0] == expectedGroup);

    Levels loaded;
    ASSERT_TRUE(reopened.LoadLogGroupLevels(loaded));
    // Must be fatal, since the loop below indexes both lists by the same position.
    ASSERT_EQ(loaded.size(), levels.size());
    for (std::size_t i = 0; i < levels.size(); ++i) {
        levels[i]->SetNew(false);
        EXPECT_TRUE(*loaded[i] == *levels[i]) << levels[i]->GetLevelName();
    }
}

TEST_F(CConfigLogGroupsTest, AGroupNameHasOneRow)
{
    ASSERT_TRUE(m_Config.SaveLogGroup(Group("Ops", "first")));
    // Saving a known name updates its row, so "second" replaces "first" and no row is added.
    ASSERT_TRUE(m_Config.SaveLogGroup(Group("Ops", "second")));
    // Names are exact: another case is another group.
    ASSERT_TRUE(m_Config.SaveLogGroup(Group("ops", "lower")));
    EXPECT_EQ(Query("SELECT LOGGROUP_NAME, Description FROM CFGLOGGROUP ORDER BY ID"), "Ops|second\nops|lower\n");

    // The database itself refuses a second row of a name ...
    const auto refused = Sqlite(m_File, "INSERT INTO CFGLOGGROUP (LOGGROUP_NAME) VALUES ('Ops')");
    // sqlite3 has to exit with an error here, which shows that the rule lives in the schema and
    // not just in the save code.
    EXPECT_NE(refused.status, 0);
    EXPECT_NE(refused.output.find("UNIQUE"), std::string::npos) << refused.output;

    // ... and a database that holds duplicates all the same (made before
    // names were unique) is left with one row by the next save.
    ASSERT_EQ(Sqlite(m_File, "DROP INDEX CFGLOGGROUP_UNIQUE_NAME; INSERT INTO CFGLOGGROUP (LOGGROUP_NAME, "
                             "Description) VALUES ('Ops', 'ghost'), ('Ops', 'ghost 2')")
                  .status,
              0);
    // With the index dropped, nothing but the save itself can bring the name back to one row. Both
    // ghosts go, while the first row keeps ID 1 and takes the new description.
    ASSERT_TRUE(m_Config.SaveLogGroup(Group("Ops", "third")));
    EXPECT_EQ(Query("SELECT ID, LOGGROUP_NAME, Description FROM CFGLOGGROUP ORDER BY ID"),
              "1|Ops|third\n2|ops|lower\n");
}

TEST_F(CConfigLogGroupsTest, RenameMovesTheRowAndItsLevelsAndLeavesNoGhosts)
{
    Levels ops;
    ops.push_back(Level("Ops", "Critical"));
    ops.push_back(Level("Ops", "Info"));
    Levels lab;
    lab.push_back(Level("Lab", "Info"));
    ASSERT_EQ(m_Config.SaveLogGroupAndLevels(Group("Ops", "operations"), Pointers(ops)), 2);
    ASSERT_EQ(m_Config.SaveLogGroupAndLevels(Group("Lab"), Pointers(lab)), 1);
    // Kept as raw query output, newline included, because it is only compared with the output of
    // another query.
    const std::string opsId = Query("SELECT ID FROM CFGLOGGROUP WHERE LOGGROUP_NAME = 'Ops'");

    // The editor renames the group; its level records still carry the old
    // group name.
    EXPECT_EQ(m_Config.SaveLogGroupAndLevels(Group("Operations", "renamed"), Pointers(ops), std::string("Ops")), 2)
        << m_Config.GetErrorText();
    // The same ID means the rename updated the existing row; a delete followed by an insert could
    // have given it a new one.
    EXPECT_EQ(Query("SELECT ID FROM CFGLOGGROUP WHERE LOGGROUP_NAME = 'Operations'"), opsId);
    EXPECT_EQ(Query("SELECT LOGGROUP_NAME, Description FROM CFGLOGGROUP ORDER BY ID"),
              "Operations|renamed\nLab|\n");
    // Lab now comes first although Ops was saved before it: the rename writes the group's levels
    // anew, behind the rows already there. Their group name comes from the group being saved, not
    // from the level records.
    EXPECT_EQ(LevelKeys(), (std::vector<std::string>{"Lab:Info", "Operations:Critical", "Operations:Info"}));
    EXPECT_EQ(Query("SELECT count(*) FROM CFGLOGGROUP_LEVEL WHERE LOGGROUPNAME = 'Ops'"), "0\n");
    // The records handed in are not changed by the store.
    EXPECT_EQ(ops[0]->GetGroupName(), "Ops");

    // A rename onto another group's name would merge two groups: refused,
    // nothing changed.
    const std::string before = Dump(m_File);
    // Had this gone through, Lab would have lost its own level to the two from Operations. The
    // full dump below also shows that no half of the rename was left behind.
    EXPECT_EQ(m_Config.SaveLogGroupAndLevels(Group("Lab"), Pointers(ops), std::string("Operations")), -1);
    EXPECT_NE(m_Config.GetErrorText().find("\"Lab\" already exists"), std::string::npos);
    EXPECT_EQ(Dump(m_File), before);

    // An old name equal to the name, or one never stored, is a plain save.
    EXPECT_EQ(m_Config.SaveLogGroupAndLevels(Group("Lab", "x"), Pointers(lab), std::string("Lab")), 1);
    // The 0 is a success with no levels to write. The group row is still created, as the "New|"
    // line in the next query shows.
    EXPECT_EQ(m_Config.SaveLogGroupAndLevels(Group("New"), {}, std::string("Never stored")), 0);
    EXPECT_EQ(Query("SELECT LOGGROUP_NAME, Description FROM CFGLOGGROUP ORDER BY ID"),
              "Operations|renamed\nLab|x\nNew|\n");
}

TEST_F(CConfigLogGroupsTest, LevelListIsStoredExactlyInItsOrder)
{
    Levels other;
    other.push_back(Level("Lab", "Info"));
    // Levels can be stored for a group that has no row of its own; Lab has none in CFGLOGGROUP at
    // this point.
    ASSERT_EQ(m_Config.SaveLogGroupLevels("Lab", Pointers(other)), 1);

    Levels levels;
    // Deliberately not alphabetical, so a load that sorted by name would give Critical, Info,
    // Warning and fail.
    for (const char* name : {"Warning", "Critical", "Info"})
        levels.push_back(Level("Ops", name));
    ASSERT_EQ(m_Config.SaveLogGroupLevels("Ops", Pointers(levels)), 3);
    EXPECT_EQ(LevelKeys(), (std::vector<std::string>{"Lab:Info", "Ops:Warning", "Ops:Critical", "Ops:Info"}));

    // Reordered and saved again: the new order comes back, the other group's
    // levels stay where they were.
    std::swap(levels[0], levels[2]);
    ASSERT_EQ(m_Config.SaveLogGroupLevels("Ops", Pointers(levels)), 3);
    EXPECT_EQ(LevelKeys(), (std::vector<std::string>{"Lab:Info", "Ops:Info", "Ops:Critical", "Ops:Warning"}));

    // An empty list leaves the group without levels (and is no failure).
    EXPECT_EQ(m_Config.SaveLogGroupLevels("Ops", {}), 0);
    // The empty error text tells this 0 apart from a failure, which returns -1 and sets a text.
    EXPECT_EQ(m_Config.GetErrorText(), "");
    EXPECT_EQ(LevelKeys(), (std::vector<std::string>{"Lab:Info"}));
    // The same rule through the combined save: an empty list clears Lab's remaining level while
    // the group row is written.
    ASSERT_EQ(m_Config.SaveLogGroupAndLevels(Group("Lab"), {}), 0);
    EXPECT_TRUE(LoadLevels().empty());
}

TEST_F(CConfigLogGroupsTest, SingleLevelSaveAppendsUnderItsOwnGroupName)
{
    const auto level = Level("Ops", "Info");
    ASSERT_TRUE(m_Config.SaveLogGroupLevel(*level));
    ASSERT_TRUE(m_Config.SaveLogGroupLevel(*level));
    // The single save never looks for an existing level, and the table accepts two rows with the
    // same group and level name. Calling it twice therefore stores the level twice.
    EXPECT_EQ(LevelKeys(), (std::vector<std::string>{"Ops:Info", "Ops:Info"}));
    // The rewrite replaces both.
    ASSERT_EQ(m_Config.SaveLogGroupLevels("Ops", {level.get()}), 1);
    EXPECT_EQ(LevelKeys(), (std::vector<std::string>{"Ops:Info"}));
}

TEST_F(CConfigLogGroupsTest, DeleteRemovesExactlyTheGroupsRows)
{
    // The names differ from "Ops" only in case or by a trailing space, so a comparison that
    // ignores either would delete too much.
    for (const char* name : {"Ops", "ops", "Ops ", "Lab"}) {
        Levels levels;
        levels.push_back(Level(name, "Info"));
        levels.push_back(Level(name, "Critical"));
        ASSERT_EQ(m_Config.SaveLogGroupAndLevels(Group(name), Pointers(levels)), 2) << name;
    }
    ASSERT_TRUE(m_Config.DeleteLogGroup(Group("Ops")));
    EXPECT_EQ(Query("SELECT LOGGROUP_NAME FROM CFGLOGGROUP ORDER BY ID"), "ops\nOps \nLab\n");
    EXPECT_EQ(LevelKeys(), (std::vector<std::string>{"ops:Info", "ops:Critical", "Ops :Info", "Ops :Critical",
                                                     "Lab:Info", "Lab:Critical"}));

    // Removes only the levels: the query below still lists Lab as a group.
    ASSERT_TRUE(m_Config.DeleteLogGroupLevels("Lab"));
    EXPECT_EQ(Query("SELECT LOGGROUP_NAME FROM CFGLOGGROUP ORDER BY ID"), "ops\nOps \nLab\n");
    EXPECT_EQ(LevelKeys(),
              (std::vector<std::string>{"ops:Info", "ops:Critical", "Ops :Info", "Ops :Critical"}));

    // Deleting what is not there succeeds and changes nothing.
    const std::string before = Dump(m_File);
    EXPECT_TRUE(m_Config.DeleteLogGroup(Group("Nowhere")));
    EXPECT_TRUE(m_Config.DeleteLogGroupLevels("Nowhere"));
    EXPECT_EQ(Dump(m_File), before);
}

// Names and texts that would break a statement built from them.
TEST_F(CConfigLogGroupsTest, AwkwardNamesAndTextsStoreUnchanged)
{
    // Covers quotes, separators, text beyond ASCII, SQL text, placeholder look-alikes, control
    // characters and the empty name, which is a valid key like the others.
    const char* const names[] = {
        "O'Brien's \"group\"",
        "a,b;c",
        "WAN/Core\\Edge",
        "Störungen – Ώρα 警报 🚨",
        "x'); DROP TABLE CFGLOGGROUP; --",
        "%s %d ?1 :name @v $v",
        "line\nbreak\ttab",
        "",
    };
    for (const char* name : names) {
        SCOPED_TRACE(name);
        Levels levels;
        // The same text goes into every text field of the level, so the comparison after loading
        // checks each of those columns.
        levels.push_back(Level(name, name));
        CCfgLogGroupLevel& level = *levels.back();
        level.SetDescription(name);
        level.SetEmailAddress(name);
        level.SetEmailText(name);
        level.SetDialogMessage(name);
        level.SetMultimediaClip(name);
        level.SetProgramName(name);
        level.SetProgramParameters(name);
        ASSERT_EQ(m_Config.SaveLogGroupAndLevels(Group(name, name), Pointers(levels)), 1) << m_Config.GetErrorText();

        const Groups groups = LoadGroups();
        // Holds in every round because the round before deleted its rows; a leftover from one name
        // would show up here under the next.
        ASSERT_EQ(groups.size(), 1u);
        EXPECT_EQ(groups[0]->GetName(), name);
        EXPECT_EQ(groups[0]->GetDescription(), name);
        const Levels loaded = LoadLevels();
        ASSERT_EQ(loaded.size(), 1u);
        level.SetNew(false);
        EXPECT_TRUE(*loaded[0] == level);

        // Found again by its name, then deleted by it.
        ASSERT_TRUE(m_Config.SaveLogGroup(Group(name, "again")));
        // One row with the new description means the save matched the stored name. A failed match
        // would have added a second row and made the count 2.
        EXPECT_EQ(Query("SELECT count(*), max(Description) FROM CFGLOGGROUP"), "1|again\n");
        ASSERT_TRUE(m_Config.DeleteLogGroup(Group(name)));
        // Adding both counts gives 0 only if the group row and its level are both gone.
        EXPECT_EQ(Query("SELECT (SELECT count(*) FROM CFGLOGGROUP) + (SELECT count(*) FROM CFGLOGGROUP_LEVEL)"),
                  "0\n");
    }
    // The name containing DROP TABLE was handled as data, so the table still exists after all
    // rounds.
    EXPECT_EQ(Query("SELECT count(*) FROM sqlite_master WHERE name = 'CFGLOGGROUP'"), "1\n");
}

// A save refused by the database part-way (a trigger, as another program
// or a constraint would) leaves every old row.
struct Refusal {
    // Becomes the last part of the test name, so it may hold only letters, digits and underscores.
    const char* name;
    // The kind of statement the trigger refuses: INSERT, UPDATE or DELETE.
    const char* change;
    const char* table;
    // Narrows the trigger to certain rows, such as the level named 'Bad'; empty means every such
    // change to the table is refused.
    const char* condition;
    bool levelsAlone; // also refuses a rewrite of the levels alone
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Refusal. Without it, a failure would print the parameter as raw bytes.
void PrintTo(const Refusal& c, std::ostream* out)
{
    *out << c.name;
}

// Adds the parameter to the existing fixture, so each refusal starts with its own fresh database
// file.
class RefusedGroupSaveTest : public CConfigLogGroupsTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(RefusedGroupSaveTest, LeavesTheOldRows)
{
    Levels old;
    old.push_back(Level("Ops", "Critical"));
    old.push_back(Level("Ops", "Info"));
    // These rows must be in place before the trigger is created, as they are what the refused
    // saves have to leave alone.
    ASSERT_EQ(m_Config.SaveLogGroupAndLevels(Group("Ops", "operations"), Pointers(old)), 2);
    ASSERT_EQ(Sqlite(m_File, RefusingTrigger(GetParam().change, GetParam().table, "refused by the site",
                                             GetParam().condition))
                  .status,
              0);
    // Taken after the trigger is installed, so nothing but the refused saves lies between this
    // dump and the later ones.
    const std::string before = Dump(m_File);

    Levels levels;
    // "Bad" sits in the middle on purpose. With the insert trigger, "Warning" is already written
    // when the refusal comes, so the save has real work to undo.
    for (const char* name : {"Warning", "Bad", "Info"})
        levels.push_back(Level("Ops", name));
    EXPECT_EQ(m_Config.SaveLogGroupAndLevels(Group("Ops", "changed"), Pointers(levels)), -1);
    EXPECT_NE(m_Config.GetErrorText().find("refused by the site"), std::string::npos);
    EXPECT_EQ(Dump(m_File), before);

    // The same refusal during a rename: besides the levels, the group must also keep its old name
    // and description.
    EXPECT_EQ(m_Config.SaveLogGroupAndLevels(Group("Renamed"), Pointers(levels), std::string("Ops")), -1);
    EXPECT_NE(m_Config.GetErrorText().find("refused by the site"), std::string::npos);
    EXPECT_EQ(Dump(m_File), before);

    // A levels-only save does not update CFGLOGGROUP, so the group_row trigger would not stop it;
    // that case has the flag off.
    if (GetParam().levelsAlone) {
        EXPECT_EQ(m_Config.SaveLogGroupLevels("Ops", Pointers(levels)), -1);
        EXPECT_NE(m_Config.GetErrorText().find("refused by the site"), std::string::npos);
        EXPECT_EQ(Dump(m_File), before);
    }
}

// One case for each kind of change in a group save: inserting levels, deleting levels and updating
// the group row. The lambda gives names such as
// Triggers/RefusedGroupSaveTest.LeavesTheOldRows/level_delete.
INSTANTIATE_TEST_SUITE_P(
    Triggers, RefusedGroupSaveTest,
    ::testing::Values(Refusal{"second_level_insert", "INSERT", "CFGLOGGROUP_LEVEL", "NEW.LevelName = 'Bad'", true},
                      Refusal{"level_delete", "DELETE", "CFGLOGGROUP_LEVEL", "", true},
                      Refusal{"group_row", "UPDATE", "CFGLOGGROUP", "", false}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

TEST_F(CConfigLogGroupsTest, DeleteIsWholeOrNothing)
{
    Levels levels;
    levels.push_back(Level("Ops", "Info"));
    ASSERT_EQ(m_Config.SaveLogGroupAndLevels(Group("Ops"), Pointers(levels)), 1);
    // Only the group row is guarded, so deleting the levels by itself would be allowed. The delete
    // has to keep them anyway once the group row is refused.
    ASSERT_EQ(Sqlite(m_File, RefusingTrigger("DELETE", "CFGLOGGROUP", "kept"))
                  .status,
              0);
    const std::string before = Dump(m_File);
    EXPECT_FALSE(m_Config.DeleteLogGroup(Group("Ops")));
    // The trigger's message arrives unaltered as the error text, with nothing added around it.
    EXPECT_EQ(m_Config.GetErrorText(), "kept");
    EXPECT_EQ(Dump(m_File), before);
}

TEST_F(CConfigLogGroupsTest, FailuresAreReportedWithTheirText)
{
    // Never opened, so every call on it must fail with the same resource text, and the calls that
    // return a count must give -1.
    CConfig closed;
    Groups groups;
    Levels levels;
    EXPECT_FALSE(closed.LoadLogGroups(groups));
    EXPECT_EQ(closed.GetErrorText(), LoadResourceString(557));
    EXPECT_FALSE(closed.LoadLogGroupLevels(levels));
    EXPECT_FALSE(closed.SaveLogGroup(Group("Ops")));
    EXPECT_FALSE(closed.SaveLogGroupLevel(CCfgLogGroupLevel()));
    EXPECT_EQ(closed.SaveLogGroupAndLevels(Group("Ops"), {}), -1);
    // Even with nothing to write, a closed store answers -1; a 0 would look like a successful
    // clearing of the group.
    EXPECT_EQ(closed.SaveLogGroupLevels("Ops", {}), -1);
    EXPECT_FALSE(closed.DeleteLogGroup(Group("Ops")));
    EXPECT_FALSE(closed.DeleteLogGroupLevels("Ops"));
    EXPECT_EQ(closed.GetErrorText(), LoadResourceString(557));

    // A row edited by hand into something the record cannot hold stops the
    // load there: the levels read before stay, the error names the column.
    ASSERT_EQ(Sqlite(m_File, "INSERT INTO CFGLOGGROUP_LEVEL (LOGGROUPNAME, LevelName) VALUES ('Ops', 'Info');"
                             "INSERT INTO CFGLOGGROUP_LEVEL (LOGGROUPNAME, LevelName, DialogType) VALUES ('Ops', "
                             "'Bad', 'confirm');"
                             "INSERT INTO CFGLOGGROUP_LEVEL (LOGGROUPNAME, LevelName) VALUES ('Ops', 'After');"
                             "INSERT INTO CFGLOGGROUP (LOGGROUP_NAME, Description) VALUES ('Ops', x'00ff')")
                  .status,
              0);
    EXPECT_FALSE(m_Config.LoadLogGroupLevels(levels));
    // Rows are read in the order Info, Bad, After. The load stops at Bad, so Info is kept and
    // After is never reached.
    ASSERT_EQ(levels.size(), 1u);
    EXPECT_EQ(levels[0]->GetLevelName(), "Info");
    EXPECT_NE(m_Config.GetErrorText().find("DialogType"), std::string::npos);

    // 4294967296 is 2 to the power of 32, one more than 32 bits can hold. Cut down to 32 bits it
    // would become 0 and load without complaint, so the load has to refuse it instead.
    ASSERT_EQ(Sqlite(m_File, "UPDATE CFGLOGGROUP_LEVEL SET DialogType = 4294967296 WHERE LevelName = 'Bad'").status,
              0);
    // Emptied so that the count below comes from this load alone.
    levels.clear();
    EXPECT_FALSE(m_Config.LoadLogGroupLevels(levels));
    EXPECT_EQ(levels.size(), 1u);
    EXPECT_NE(m_Config.GetErrorText().find("DialogType"), std::string::npos);

    EXPECT_FALSE(m_Config.LoadLogGroups(groups));
    // The group with the binary Description is the only row, so nothing was read before the load
    // stopped.
    EXPECT_TRUE(groups.empty());
    EXPECT_NE(m_Config.GetErrorText().find("Description"), std::string::npos);
}

TEST_F(CConfigLogGroupsTest, GroupSaveJoinsAnOpenTransaction)
{
    // The group save must work inside a transaction its caller has begun and leave the commit or
    // rollback to that caller.
    ASSERT_TRUE(m_Config.BeginTransaction());
    Levels levels;
    levels.push_back(Level("Ops", "Info"));
    ASSERT_EQ(m_Config.SaveLogGroupAndLevels(Group("Ops"), Pointers(levels)), 1);
    // sqlite3 reads the file from outside and sees no group yet; a save that committed on its own
    // would give 1.
    EXPECT_EQ(Query("SELECT count(*) FROM CFGLOGGROUP"), "0\n");
    // Takes back the group row and the level together, although the save itself had already
    // reported success.
    m_Config.RollbackTransaction();
    EXPECT_TRUE(LoadGroups().empty());
    EXPECT_TRUE(LoadLevels().empty());
}

} // namespace
