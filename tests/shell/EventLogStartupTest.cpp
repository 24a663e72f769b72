// The daily event file made at start-up: beside the configuration database,
// in a folder named after it, with the header and the system events of the
// start, its path kept in the program settings.
#include <filesystem>
#include <string>
#include <vector>

#include "events/LogDoc.h"
#include "platform/DateTime.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/DialogScript.h"
#include "tests/support/ScopedWorkingFolder.h"
#include "tests/support/SystemEvents.h"

namespace {

using namespace shelltest;

// Title of the dialog that opens during InitInstance; a test has to announce it to its
// DialogScript before the start.
const QString kInitialization = QStringLiteral("Korvane Initialization");

// Adds nothing to ShellTest; it gives the suite its name and is the base of the parameterized
// fixture below.
class EventLogStartupTest : public ShellTest {};

TEST_F(EventLogStartupTest, WithFileLoggingOnStartUpMakesTheEventFileOfTheDayAndKeepsItsPath)
{
    const std::string database = MakeDatabase(m_Root / "Nets" / "Office.kvt");
    // The switch is written straight into the database file, before the application opens it, so
    // the start-up reads it as a stored setting.
    ASSERT_EQ(Sqlite(database, "UPDATE CFGWARDLINE SET CsvLoggingEnabled = 1 WHERE ID = 1;").status, 0);
    // The folder takes the database's name without its extension: Office.kvt gives Office_log.
    const std::filesystem::path folder = m_Root / "Nets" / "Office_log";

    DialogScript script;
    script.Expect(kInitialization, PressContinue);
    // The day as the start-up saw it (either side of a midnight).
    std::vector<std::string> days{platform::OleDateTime::GetCurrentTime().Format("Event_%Y_%m_%d.txt")};
    {
        // The block ends the application before the folder, the event file and the profile are
        // read.
        TestApp app;
        app.SetCommandLine(Root() + "/Nets/Office");
        ASSERT_TRUE(app.InitInstance());
        // The day is taken a second time after the start. If midnight passed in between, the two
        // names differ and the file may carry either.
        days.push_back(platform::OleDateTime::GetCurrentTime().Format("Event_%Y_%m_%d.txt"));
        ASSERT_TRUE(app.GetLogDoc()->GetLogFile().IsOpen());
        app.ExitInstance();
    }
    ASSERT_TRUE(std::filesystem::is_directory(folder));
    const std::vector<std::string> entries = FolderEntries(folder);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_TRUE(entries[0] == days[0] || entries[0] == days[1]) << entries[0];
    const std::filesystem::path file = folder / entries[0];

    const std::string text = ReadFile(file);
    const std::string header = "Date,Time,Object,Event,Action,Message\r\n";
    EXPECT_EQ(text.substr(0, header.size()), header);
    // The start-up dialog logged that the test's monitor never started.
    EXPECT_NE(text.find(",\"System\",\""), std::string::npos) << text;

    AppProfile profile = Profile();
    EXPECT_EQ(profile.GetProfileString("Configuration", "EventLog"), file.string());
}

// A plain file already has the name the log folder needs, so the folder cannot be made.
TEST_F(EventLogStartupTest, ALogFolderTakenByAPlainFileSwitchesLoggingOffWithOneSystemEvent)
{
    const std::string database = MakeDatabase(m_Root / "Nets" / "Office.kvt");
    // SaveEventStatus is switched on too, so that finding it off after the start shows that the
    // start-up changed it.
    ASSERT_EQ(Sqlite(database, "UPDATE CFGWARDLINE SET CsvLoggingEnabled = 1, SaveEventStatus = 1 WHERE ID = 1;")
                  .status,
              0);
    MakeTextFile(m_Root / "Nets" / "Office_log", "mine");
    DialogScript script;
    script.Expect(kInitialization, PressContinue);
    TestApp app;
    app.SetCommandLine(Root() + "/Nets/Office");
    ASSERT_TRUE(app.InitInstance());
    // The events are counted, not just searched for, because a second report of the same failure
    // would be wrong as well.
    int disabled = 0;
    for (const auto& event : SystemEventsOf(*app.GetLogDoc()))
        disabled += event.id == LogDoc::kStringLoggingDisabled ? 1 : 0;
    EXPECT_EQ(disabled, 1);
    ASSERT_NE(app.GetSystemSettings(), nullptr);
    EXPECT_FALSE(app.GetSystemSettings()->IsSaveEventStatus());
    app.ExitInstance();
    // The file in the way is neither replaced nor written to.
    EXPECT_EQ(ReadFile(m_Root / "Nets" / "Office_log"), "mine");
}

// No setting is changed here: the test relies on MakeDatabase leaving file logging off.
TEST_F(EventLogStartupTest, WithFileLoggingOffStartUpMakesNoLogFolder)
{
    MakeDatabase(m_Root / "Nets" / "Office.kvt");
    DialogScript script;
    script.Expect(kInitialization, PressContinue);
    {
        TestApp app;
        app.SetCommandLine(Root() + "/Nets/Office");
        ASSERT_TRUE(app.InitInstance());
        EXPECT_FALSE(app.GetLogDoc()->GetLogFile().IsOpen());
        app.ExitInstance();
    }
    // The whole listing is compared, so a log folder or any other file left beside the database
    // fails the test.
    EXPECT_EQ(FolderEntries(m_Root / "Nets"), std::vector<std::string>{"Office.kvt"});
}

// The database named on the command line relative to the working folder:
// its folder is made absolute first, so the event file goes beside it and
// the settings keep a path that holds wherever the next start runs.
struct RelativeNameCase {
    const char* name;
    const char* workingFolder; // below the test's root
    // The command line exactly as given, with or without the extension.
    const char* word;
};

// GoogleTest finds this by the parameter's type and prints the word in failure messages instead of
// the struct's raw bytes.
void PrintTo(const RelativeNameCase& c, std::ostream* out)
{
    *out << c.word;
}

class RelativeDatabaseNameTest : public EventLogStartupTest,
                                 public ::testing::WithParamInterface<RelativeNameCase> {};

TEST_P(RelativeDatabaseNameTest, LogsBesideTheDatabaseAndKeepsItsAbsoluteFolder)
{
    const RelativeNameCase& c = GetParam();
    const std::string database = MakeDatabase(m_Root / "Nets" / "Office.kvt");
    ASSERT_EQ(Sqlite(database, "UPDATE CFGWARDLINE SET CsvLoggingEnabled = 1 WHERE ID = 1;").status, 0);
    // "Other" does not exist yet, "Nets" already does, which create_directories accepts, and an
    // empty name stands for the root itself.
    std::filesystem::create_directories(m_Root / c.workingFolder);
    DialogScript script;
    script.Expect(kInitialization, PressContinue);
    std::string folder;
    {
        // Declared before the application and so destroyed after it: the working folder stays in
        // force for the application's whole life.
        ScopedWorkingFolder working(m_Root / c.workingFolder);
        TestApp app;
        app.SetCommandLine(c.word);
        ASSERT_TRUE(app.InitInstance());
        // Copied out, as the application is gone when the path is checked.
        folder = app.GetSystemDoc().GetDatabasePath();
        EXPECT_TRUE(app.GetLogDoc()->GetLogFile().IsOpen());
        for (const auto& event : SystemEventsOf(*app.GetLogDoc()))
            EXPECT_NE(event.id, LogDoc::kStringLoggingDisabled);
        app.ExitInstance();
    }
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.front(), '/') << folder;
    // equivalent compares the folders themselves and not their spelling, so an absolute path that
    // still holds ".." would pass too.
    EXPECT_TRUE(std::filesystem::equivalent(folder, m_Root / "Nets")) << folder;
    const std::vector<std::string> entries = FolderEntries(m_Root / "Nets" / "Office_log");
    ASSERT_EQ(entries.size(), 1u);
    // rfind from position 0 matches only at the start of the name. The date is left unchecked, so
    // midnight does not matter here.
    EXPECT_EQ(entries[0].rfind("Event_", 0), 0u) << entries[0];
    EXPECT_EQ(Profile().GetProfileString("Configuration", "Path"), folder);
}

// In the last case the working folder is Other and the word "../Nets/Office", which has to lead to
// Nets/Office.kvt.
INSTANTIATE_TEST_SUITE_P(
    Words, RelativeDatabaseNameTest,
    ::testing::Values(RelativeNameCase{"NameAlone", "Nets", "Office.kvt"},
                      RelativeNameCase{"NameInTheWorkingFolder", "Nets", "./Office.kvt"},
                      RelativeNameCase{"NameBelowTheWorkingFolder", "", "Nets/Office.kvt"},
                      RelativeNameCase{"NameBesideTheWorkingFolder", "Other", "../Nets/Office"}),
    [](const ::testing::TestParamInfo<RelativeNameCase>& info) { return std::string(info.param.name); });

} // namespace
