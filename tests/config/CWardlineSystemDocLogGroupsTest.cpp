// Editing operations on log groups and their levels: the group and its
// levels in memory, store and tree after each operation, and nothing changed
// when the store refuses.
#include <functional>

#include "SystemDocSnapshot.h"

namespace config_test {
namespace {

// Starts each test with G1 and Other in the store and loaded into memory. The helpers are public
// because the failure table further down calls them from lambdas that are not members and get the
// fixture by reference.
class LogGroupEditTest : public SystemDocTest {
protected:
    void SetUp() override
    {
        SystemDocTest::SetUp();
        // The rows have to be in the store before Load() reads them. The level of Other is
        // inserted between the two of G1, so code that took neighbouring rows instead of matching
        // the group name would give a wrong list or a wrong copy.
        Sql("INSERT INTO CFGLOGGROUP (LOGGROUP_NAME, Description) VALUES ('G1', 'group one'), ('Other', '');"
            "INSERT INTO CFGLOGGROUP_LEVEL (LOGGROUPNAME, LevelName, Description, ReportViaEmail, EmailAddress, "
            "DialogMessage, AutoAcknowledgeMinutes) VALUES "
            "('G1', 'L1', 'first level', 1, 'ops@example.org', '', 5), "
            "('Other', 'X', 'not copied', 0, '', '', 0), "
            "('G1', 'L2', 'second level', 0, '', 'look', 0);");
        ASSERT_TRUE(Load());
        // Group() dereferences what Item() returns, so a group that did not load stops the test
        // here instead of crashing it later.
        ASSERT_NE(Item("G1"), nullptr);
    }

public:
    CWardlineSystemDoc& Doc() { return *m_Doc; }
    ExplorerInfo* Item(const std::string& name)
    {
        auto it = App().m_LogGroupMap.find(name);
        return it == App().m_LogGroupMap.end() ? nullptr : it->second;
    }
    // The name must be a key of the map, since Item() gives null for an unknown one. The key is
    // not the record's name: after Group("G1").SetName("New") the record is still reached with
    // "G1" until a save moves the entry.
    CCfgLogGroup& Group(const std::string& name) { return *Item(name)->GetLogGroup(); }
    std::string Query(const std::string& sql) { return Sqlite(DatabaseFile(), sql).output; }
    std::string GroupRows() { return Query("SELECT LOGGROUP_NAME || ':' || Description FROM CFGLOGGROUP ORDER BY ID"); }
    // One line per level in ID order. In SQL a NULL operand of || makes the whole result NULL, so
    // a level stored with NULL in place of an empty text or a 0 fails the comparison.
    std::string LevelRows()
    {
        return Query("SELECT LOGGROUPNAME || '/' || LevelName || ':' || Description || ':' || ReportViaEmail || ':' || "
                     "EmailAddress || ':' || DialogMessage || ':' || AutoAcknowledgeMinutes "
                     "FROM CFGLOGGROUP_LEVEL ORDER BY ID");
    }
    // An entry is the node's text with its image number in brackets, such as "G1 [2]", so one
    // comparison covers names, images and order.
    std::vector<std::string> LogNodes()
    {
        std::vector<std::string> texts;
        for (const auto* node : Tree().Children(Tree().Root(ExplorerInfo::KIND_LOG_GROUP)))
            texts.push_back(node->text + " [" + std::to_string(node->image) + "]");
        return texts;
    }
    std::vector<std::string> LevelsInMemory(const std::string& group)
    {
        std::vector<CCfgLogGroupLevel*> levels;
        m_Doc->GetLogGroupLevels(group, levels);
        std::vector<std::string> texts;
        for (const CCfgLogGroupLevel* level : levels)
            texts.push_back(level->GetGroupName() + "/" + level->GetLevelName() + ":" + level->GetDescription());
        return texts;
    }
    // SaveLogGroup is given pointers to const levels, and a vector of plain pointers does not
    // convert to that, so the list is rebuilt from its iterators. The levels themselves are not
    // copied.
    std::vector<const CCfgLogGroupLevel*> Levels(const std::string& group)
    {
        std::vector<CCfgLogGroupLevel*> levels;
        m_Doc->GetLogGroupLevels(group, levels);
        return {levels.begin(), levels.end()};
    }
    std::string Snapshot() { return MemorySnapshot(*m_Doc, *m_Fakes); }
};

TEST_F(LogGroupEditTest, NewGroupHasOneDefaultLevelInStoreMemoryAndTree)
{
    ExplorerInfo* item = m_Doc->CreateLogGroup("G2");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->GetName(), "G2");
    EXPECT_EQ(item->GetKind(), ExplorerInfo::KIND_LOG_GROUP);
    EXPECT_EQ(item->GetSecondKind(), 4);
    EXPECT_EQ(item->GetImage(), 2);
    ASSERT_NE(item->GetLogGroup(), nullptr);
    EXPECT_EQ(item->GetLogGroup()->GetName(), "G2");
    EXPECT_EQ(Item("G2"), item);
    EXPECT_EQ(LogNodes(), (std::vector<std::string>{"G1 [2]", "Other [2]", "G2 [2]"}));
    // A group made without a source still gets one level, called default, with nothing after the
    // colon because its description is empty.
    EXPECT_EQ(LevelsInMemory("G2"), std::vector<std::string>{"G2/default:"});
    EXPECT_EQ(GroupRows(), "G1:group one\nOther:\nG2:\n");
    EXPECT_EQ(Query("SELECT LevelName FROM CFGLOGGROUP_LEVEL WHERE LOGGROUPNAME = 'G2'"), "default\n");
    EXPECT_TRUE(Messages().m_Texts.empty());
}

TEST_F(LogGroupEditTest, CopiedGroupGetsTheSourceLevelsUnderItsNameWithEmptyDescriptions)
{
    ExplorerInfo* item = m_Doc->CreateLogGroup("Copy", &Group("G1"));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->GetLogGroup()->GetDescription(), "group one");
    EXPECT_EQ(LevelsInMemory("Copy"), (std::vector<std::string>{"Copy/L1:", "Copy/L2:"}));
    // In the Copy/L1 line the two colons after L1 enclose the emptied description. The e-mail
    // flag, address, dialog text and minutes are carried over from G1.
    EXPECT_EQ(LevelRows(), "G1/L1:first level:1:ops@example.org::5\n"
                           "Other/X:not copied:0:::0\n"
                           "G1/L2:second level:0::look:0\n"
                           "Copy/L1::1:ops@example.org::5\n"
                           "Copy/L2::0::look:0\n");
    // The source is untouched.
    EXPECT_EQ(LevelsInMemory("G1"), (std::vector<std::string>{"G1/L1:first level", "G1/L2:second level"}));
}

TEST_F(LogGroupEditTest, CreationRefusesEmptyAndTakenNames)
{
    // Both states are taken once before the loop and compared after it, so a trace left by one of
    // the four calls would show.
    const std::string store = Dump(DatabaseFile());
    const std::string memory = Snapshot();
    for (const std::string name : {"", "G1"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(m_Doc->CreateLogGroup(name), nullptr);
        EXPECT_FALSE(m_Doc->CreateNewLogGroup(name));
    }
    EXPECT_EQ(Dump(DatabaseFile()), store);
    EXPECT_EQ(Snapshot(), memory);
    EXPECT_EQ(m_Fakes->logTabs.m_Resets, 0);
    EXPECT_TRUE(m_Fakes->views.m_Opened.empty());
}

TEST_F(LogGroupEditTest, CreateNewLogGroupResetsTheLogTabsAndOpensTheConfiguration)
{
    ASSERT_TRUE(m_Doc->CreateNewLogGroup("G2"));
    EXPECT_EQ(m_Fakes->logTabs.m_Resets, 1);
    EXPECT_EQ(m_Fakes->views.m_Opened, std::vector<std::string>{"loggroup:G2"});
}

TEST_F(LogGroupEditTest, CreateLogGroupLevelJoinsTheListOnly)
{
    // The dump must be the same at the end: a new level is held in the document's list and reaches
    // the store with a later SaveLogGroup.
    const std::string store = Dump(DatabaseFile());
    const CCfgLogGroupLevel* source = m_Doc->FindLogGroupLevel("G1", "L1");
    ASSERT_NE(source, nullptr);
    CCfgLogGroupLevel* level = m_Doc->CreateLogGroupLevel("G1", "L3", source);
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->GetGroupName(), "G1");
    EXPECT_EQ(level->GetLevelName(), "L3");
    EXPECT_EQ(level->GetDescription(), "");
    EXPECT_EQ(level->GetEmailAddress(), "ops@example.org");
    EXPECT_EQ(m_Doc->FindLogGroupLevel("G1", "L3"), level);
    EXPECT_EQ(Dump(DatabaseFile()), store);
}

TEST_F(LogGroupEditTest, SaveWithLevelsRewritesTheGroupsLevels)
{
    CCfgLogGroupLevel* added = m_Doc->CreateLogGroupLevel("G1", "L3");
    std::vector<const CCfgLogGroupLevel*> levels = Levels("G1");
    ASSERT_EQ(levels.size(), 3u);
    Group("G1").SetDescription("changed");
    // The result equals the number of levels passed, here L1, L2 and the added L3. No old name is
    // given, so this is no rename and no log window is closed.
    EXPECT_EQ(m_Doc->SaveLogGroup(Group("G1"), levels), 3);
    EXPECT_EQ(GroupRows(), "G1:changed\nOther:\n");
    EXPECT_EQ(Query("SELECT LevelName FROM CFGLOGGROUP_LEVEL WHERE LOGGROUPNAME = 'G1' ORDER BY ID"), "L1\nL2\nL3\n");
    EXPECT_FALSE(added->IsNew());
    EXPECT_TRUE(m_Fakes->views.m_ClosedLogWindows.empty());
}

TEST_F(LogGroupEditTest, RenameMovesStoreTreeMapAndLevelsToTheNewName)
{
    ExplorerInfo* item = Item("G1");
    const std::vector<const CCfgLogGroupLevel*> levels = Levels("G1");
    Group("G1").SetName("Renamed");
    // The record already carries the new name, so the old one is passed along to identify what is
    // still kept under G1. The result is 2, for the two levels.
    ASSERT_EQ(m_Doc->SaveLogGroup(*item->GetLogGroup(), levels, std::string("G1")), 2);

    // The group still comes before Other in ID order, so its row was updated in place and not
    // deleted and inserted again.
    EXPECT_EQ(GroupRows(), "Renamed:group one\nOther:\n");
    EXPECT_EQ(Query("SELECT count(*) FROM CFGLOGGROUP_LEVEL WHERE LOGGROUPNAME = 'G1'"), "0\n");
    EXPECT_EQ(Query("SELECT LevelName FROM CFGLOGGROUP_LEVEL WHERE LOGGROUPNAME = 'Renamed' ORDER BY ID"), "L1\nL2\n");
    EXPECT_EQ(LogNodes(), (std::vector<std::string>{"Renamed [2]", "Other [2]"}));
    EXPECT_EQ(Item("G1"), nullptr);
    // The same item moves to the new key, so pointers to it taken before the rename stay usable.
    EXPECT_EQ(Item("Renamed"), item);
    EXPECT_EQ(item->GetName(), "Renamed");
    EXPECT_EQ(m_Fakes->views.m_ClosedLogWindows, std::vector<std::string>{"G1"});
    EXPECT_EQ(LevelsInMemory("Renamed"),
              (std::vector<std::string>{"Renamed/L1:first level", "Renamed/L2:second level"}));
    EXPECT_TRUE(LevelsInMemory("G1").empty());

    // The renamed group can be deleted: its item is found under its new name.
    ASSERT_TRUE(m_Doc->DeleteLogGroup(*item->GetLogGroup()));
    EXPECT_EQ(LogNodes(), std::vector<std::string>{"Other [2]"});
}

TEST_F(LogGroupEditTest, RenameOntoATakenNameIsRefused)
{
    ExplorerInfo* item = Item("G1");
    const std::vector<const CCfgLogGroupLevel*> levels = Levels("G1");
    Group("G1").SetName("Other");
    // Taken after SetName, so the comparison covers what the refused save does and not the edit
    // made before it.
    const std::string store = Dump(DatabaseFile());
    const std::string memory = Snapshot();
    EXPECT_EQ(m_Doc->SaveLogGroup(*item->GetLogGroup(), levels, std::string("G1")), -1);
    EXPECT_EQ(Dump(DatabaseFile()), store);
    EXPECT_EQ(Snapshot(), memory);
}

TEST_F(LogGroupEditTest, DeleteRemovesGroupLevelsItemAndWindows)
{
    // Fetched first because the map loses G1. The item outlives the deletion, no longer live and
    // without its record.
    ExplorerInfo* item = Item("G1");
    ASSERT_TRUE(m_Doc->DeleteLogGroup(Group("G1")));
    EXPECT_EQ(GroupRows(), "Other:\n");
    EXPECT_EQ(Query("SELECT LOGGROUPNAME || '/' || LevelName FROM CFGLOGGROUP_LEVEL"), "Other/X\n");
    EXPECT_EQ(Item("G1"), nullptr);
    EXPECT_FALSE(item->IsLive());
    EXPECT_EQ(item->GetLogGroup(), nullptr);
    EXPECT_EQ(LogNodes(), std::vector<std::string>{"Other [2]"});
    EXPECT_EQ(m_Doc->GetLogGroups().size(), 1u);
    EXPECT_TRUE(LevelsInMemory("G1").empty());
    EXPECT_EQ(LevelsInMemory("Other").size(), 1u);
    EXPECT_EQ(m_Fakes->logTabs.m_Resets, 1);
    EXPECT_EQ(m_Fakes->views.m_ClosedLogWindows, std::vector<std::string>{"G1"});
}

// ---- Store failures ---------------------------------------------------------

struct LogGroupFailure {
    // Also becomes the end of the test's name, so it must be unique and made of letters, digits or
    // underscores.
    const char* name;
    // Work done before the store is made to fail (may be empty).
    std::function<void(LogGroupEditTest&)> prepare;
    std::string trigger;
    // Gives true when the operation went through. The cases turn a pointer, a bool or a count into
    // that one answer.
    std::function<bool(LogGroupEditTest&)> run;
    // Empty: the operation fails without a box.
    std::string tag;
};

// Built without a fixture at hand, which is why the operations take the test as a parameter. Each
// case makes the store refuse one kind of statement on one table. In CreateLevelRows the group's
// own row is accepted and its level rows are not, so the group row must be undone as well.
std::vector<LogGroupFailure> LogGroupFailures()
{
    auto create = [](LogGroupEditTest& t) { return t.Doc().CreateLogGroup("G2") != nullptr; };
    auto copy = [](LogGroupEditTest& t) { return t.Doc().CreateLogGroup("G2", &t.Group("G1")) != nullptr; };
    auto remove = [](LogGroupEditTest& t) { return t.Doc().DeleteLogGroup(t.Group("G1")); };
    // The editor has given the record its new name before it saves.
    auto newName = [](LogGroupEditTest& t) { t.Group("G1").SetName("New"); };
    // The levels are still looked up as G1 although the record is called New by now: SetName
    // changed the group record alone. A refused save gives -1, and 0 or more counts as success.
    auto rename = [](LogGroupEditTest& t) {
        ExplorerInfo* item = t.Item("G1");
        return t.Doc().SaveLogGroup(*item->GetLogGroup(), t.Levels("G1"), std::string("G1")) >= 0;
    };
    return {
        {"CreateGroupRow", nullptr, RefusingTrigger("INSERT", "CFGLOGGROUP"), create, "CreateLogGroup"},
        {"CreateLevelRows", nullptr, RefusingTrigger("INSERT", "CFGLOGGROUP_LEVEL"), create, "CreateLogGroup"},
        {"CopyLevelRows", nullptr, RefusingTrigger("INSERT", "CFGLOGGROUP_LEVEL"), copy, "CreateLogGroup"},
        {"DeleteLevelRows", nullptr, RefusingTrigger("DELETE", "CFGLOGGROUP_LEVEL"), remove, "DeleteLogGroup(1)"},
        {"DeleteGroupRow", nullptr, RefusingTrigger("DELETE", "CFGLOGGROUP"), remove, "DeleteLogGroup(2)"},
        {"RenameGroupRow", newName, RefusingTrigger("UPDATE", "CFGLOGGROUP"), rename, ""},
        {"RenameLevelRows", newName, RefusingTrigger("INSERT", "CFGLOGGROUP_LEVEL"), rename, ""},
    };
}

// GoogleTest finds this function through the argument's namespace and prints the case by name.
// Without it a failure would show the struct as raw bytes.
void PrintTo(const LogGroupFailure& c, std::ostream* out)
{
    *out << c.name;
}

class LogGroupStoreFailure : public LogGroupEditTest, public ::testing::WithParamInterface<LogGroupFailure> {};

TEST_P(LogGroupStoreFailure, LeavesStoreMemoryAndTreeAsTheyWere)
{
    const LogGroupFailure& c = GetParam();
    if (c.prepare)
        c.prepare(*this);
    // Installed after the preparation, so that the statement refused belongs to the operation
    // under test.
    Sql(c.trigger);
    ExpectRefusedOperation(DatabaseFile(), *m_Doc, *m_Fakes, false, [&] { return c.run(*this); }, c.tag);
    EXPECT_EQ(m_Fakes->logTabs.m_Resets, 0);
    EXPECT_TRUE(m_Fakes->views.m_ClosedLogWindows.empty());
}

INSTANTIATE_TEST_SUITE_P(Operations, LogGroupStoreFailure, ::testing::ValuesIn(LogGroupFailures()),
                         [](const ::testing::TestParamInfo<LogGroupFailure>& info) {
                             // Names the test after its case, such as CreateGroupRow, in place of
                             // GoogleTest's default index.
                             return std::string(info.param.name);
                         });

} // namespace
} // namespace config_test
