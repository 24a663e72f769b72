// The program settings in the registry, the command-line words, and the
// setting services of the application (MAC-only set, data-log interval,
// reset schedule, profile values).
#include <linux/capability.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

#include "config/CCfgWardline.h"
#include "config/CWardlineSystemDoc.h"
#include "foundation/RunFlags.h"
#include "tests/support/DialogScript.h"
#include "tests/support/ScopedCapabilityDrop.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/TextFiles.h"

namespace {

using namespace shelltest;

// The destructor clears a process-wide flag that outlives the application object. Turning MAC-only
// reporting on, by a stored value, a command-line word or the setter, also sets g_RunFlags, so
// without this reset a later test in the same process would start with the mode already on.
class SettingsTest : public ShellTest {
protected:
    ~SettingsTest() override { g_RunFlags.m_MacOnlyReporting.store(false); }
};

// The expected path is "Software", then the two strings the fixture's Profile() passes to
// SetRegistryKey, then the section name, joined by backslashes. Tests that read or write values
// through Profile() reach the application's own values because both build this same path.
TEST_F(SettingsTest, RegistryKeyIsTheProfileOfTheProgram)
{
    MakeDatabase(m_Home / "KorvaneConfig.kvt");
    TestApp app;
    std::string folder, name;
    ASSERT_TRUE(app.LoadSettings("", folder, name));
    EXPECT_EQ(app.GetProfile().SectionKey("Configuration").path,
              "Software\\Korvane Software\\Korvane\\Workspace\\v2.01dQuillmark\\Korvane\\Configuration");
}

// Nothing is written to the registry first, so each expectation here is a built-in default: the
// settings folder, KorvaneConfig.kvt, 8 hours of monitor data and all options off.
TEST_F(SettingsTest, DefaultsWithoutRegistryValues)
{
    MakeDatabase(m_Home / "KorvaneConfig.kvt");
    TestApp app;
    std::string folder, name;
    ASSERT_TRUE(app.LoadSettings("", folder, name));
    EXPECT_EQ(folder, Home());
    EXPECT_EQ(name, "KorvaneConfig.kvt");
    EXPECT_FALSE(app.IsUseWorkspace());
    EXPECT_EQ(app.GetWorkspaceName(), "");
    EXPECT_FALSE(app.IsMacOnlyReporting());
    EXPECT_FALSE(app.IsMacOnlyReverse());
    EXPECT_EQ(app.GetMaxMonitorDataHours(), 8);
    EXPECT_FALSE(app.IsDnsDisabled());
}

// A round trip: values are stored through a separate profile object, loaded by an application,
// changed there, written by ExitInstance and read back through the first profile.
TEST_F(SettingsTest, ValuesAreReadAndWrittenBack)
{
    const std::string file = MakeDatabase(m_Root / "Stored" / "Net.kvt");
    AppProfile profile = Profile();
    // The stored path has no closing slash and the stored name no extension. The folder comes back
    // unchanged, while the name comes back as Net.kvt and is also saved in that longer form at
    // exit.
    profile.WriteProfileString("Configuration", "Path", Root() + "/Stored");
    profile.WriteProfileString("Configuration", "Name", "Net");
    profile.WriteProfileInt("Configuration", "Use Workspace", 1);
    profile.WriteProfileString("Configuration", "Workspace", "Office");
    profile.WriteProfileString("Configuration", "Workspace Path", "/ws");
    profile.WriteProfileInt("Configuration", "CheckMACOnlyReporting", 1);
    // Value names compare without regard to case.
    profile.WriteProfileInt("Configuration", "checkmaconlyreportingrev", 1);
    profile.WriteProfileInt("Configuration", "MaxMonitorData", 12);
    profile.WriteProfileInt("Configuration", "DisableDNS", 1);

    {
        // The inner scope destroys the application before the registry is read back, so the checks
        // below see what was stored and not what a living object still holds.
        TestApp app;
        std::string folder, name;
        ASSERT_TRUE(app.LoadSettings("", folder, name));
        EXPECT_EQ(folder, Root() + "/Stored");
        EXPECT_EQ(name, "Net.kvt"); // the extension is added
        EXPECT_TRUE(app.IsUseWorkspace());
        EXPECT_EQ(app.GetWorkspaceName(), "Office");
        EXPECT_EQ(app.GetWorkspacePath(), "/ws");
        EXPECT_TRUE(app.IsMacOnlyReporting());
        EXPECT_TRUE(g_RunFlags.m_MacOnlyReporting.load());
        EXPECT_TRUE(app.IsMacOnlyReverse());
        EXPECT_EQ(app.GetMaxMonitorDataHours(), 12);
        EXPECT_TRUE(app.IsDnsDisabled());

        // Changed settings and the database in use (once its configuration
        // loaded) are written at exit.
        app.SetMaxMonitorDataHours(24);
        app.SetDnsDisabled(false);
        app.SetMacOnlyReverse(false);
        // The document must know the folder and file before LoadConfigurationIfNeeded, which opens
        // the database they name.
        app.GetSystemDoc().SetDatabasePath(folder);
        app.GetSystemDoc().SetDatabaseName(name);
        ASSERT_TRUE(app.LoadConfigurationIfNeeded());
        // Exit code 0 means that the settings were saved; the cases further down expect
        // kExitSettingsNotSaved when they were not.
        EXPECT_EQ(app.ExitInstance(), 0);
    }
    EXPECT_EQ(profile.GetProfileString("Configuration", "Path"), Root() + "/Stored");
    EXPECT_EQ(profile.GetProfileString("Configuration", "Name"), "Net.kvt");
    // The default of -1 tells a missing value from a stored 0, which matters for the options that
    // are switched off below.
    EXPECT_EQ(profile.GetProfileInt("Configuration", "Use Workspace", -1), 1);
    EXPECT_EQ(profile.GetProfileString("Configuration", "Workspace"), "Office");
    EXPECT_EQ(profile.GetProfileInt("Configuration", "MaxMonitorData", -1), 24);
    EXPECT_EQ(profile.GetProfileInt("Configuration", "DisableDNS", -1), 0);
    EXPECT_EQ(profile.GetProfileInt("Configuration", "CheckMACOnlyReporting", -1), 1);
    EXPECT_EQ(profile.GetProfileInt("Configuration", "CheckMACOnlyReportingREV", -1), 0);

    // One value, not two: the name keeps the case it was made with.
    std::vector<platform::RegNamedValue> values;
    // Reading by name cannot reveal a duplicate, since either spelling would match. Listing the
    // section and counting the names without regard to case can: the setup wrote the name in lower
    // case and the exit wrote it again, yet one value remains.
    ASSERT_TRUE(profile.Store().ListValues(profile.SectionKey("Configuration"), &values));
    int reverseValues = 0;
    for (const auto& value : values)
        if (QString::fromStdString(value.name).compare(QStringLiteral("CheckMACOnlyReportingRev"),
                                                       Qt::CaseInsensitive) == 0)
            ++reverseValues;
    EXPECT_EQ(reverseValues, 1);
}

// With the workspace off, the exit still writes the flag as 0 and the unchanged 8 hours, but
// leaves the workspace name out. The default "none" shows that the value is absent, where an empty
// default could not be told from a stored empty string.
TEST_F(SettingsTest, WorkspaceOffIsWrittenAsZeroWithoutItsNames)
{
    MakeDatabase(m_Home / "KorvaneConfig.kvt");
    {
        TestApp app;
        std::string folder, name;
        ASSERT_TRUE(app.LoadSettings("", folder, name));
        app.ExitInstance();
    }
    AppProfile profile = Profile();
    EXPECT_EQ(profile.GetProfileInt("Configuration", "Use Workspace", -1), 0);
    EXPECT_EQ(profile.GetProfileString("Configuration", "Workspace", "none"), "none");
    EXPECT_EQ(profile.GetProfileInt("Configuration", "MaxMonitorData", -1), 8);
}

// These words stand where a database path could stand, so the test also checks that folder and
// name stay at their defaults. MACONLYREV turns on both reporting and its reverse; MACONLY leaves
// the reverse off. Upper and lower case make no difference.
TEST_F(SettingsTest, MacOnlyWordsSetTheOptionsAndNameNoDatabase)
{
    MakeDatabase(m_Home / "KorvaneConfig.kvt");
    struct Case {
        const char* word;
        bool reverse;
    };
    const Case cases[] = {{"MACONLY", false}, {"maconly", false}, {"MACONLYREV", true}, {"MacOnlyRev", true}};
    for (const Case& c : cases) {
        // A new application for each word keeps the reverse option of one case from carrying over
        // into the next.
        TestApp app;
        std::string folder, name;
        ASSERT_TRUE(app.LoadSettings(c.word, folder, name)) << c.word;
        EXPECT_TRUE(app.IsMacOnlyReporting()) << c.word;
        EXPECT_EQ(app.IsMacOnlyReverse(), c.reverse) << c.word;
        EXPECT_TRUE(g_RunFlags.m_MacOnlyReporting.load()) << c.word;
        EXPECT_EQ(folder, Home()) << c.word;
        EXPECT_EQ(name, "KorvaneConfig.kvt") << c.word;
    }
}

// The argument is split after its last slash: ROOT/Mixed/Case gives the folder ROOT/Mixed/ and the
// name Case, which then gets .kvt. The folder keeps its closing slash here, unlike one read from
// the registry, so code that joins folder and name has to accept both forms.
TEST_F(SettingsTest, CommandLinePathKeepsItsCaseAndGetsTheExtension)
{
    MakeDatabase(m_Root / "Mixed" / "Case.kvt");
    TestApp app;
    std::string folder, name;
    ASSERT_TRUE(app.LoadSettings(Root() + "/Mixed/Case", folder, name));
    EXPECT_EQ(folder, Root() + "/Mixed/");
    EXPECT_EQ(name, "Case.kvt");
}

TEST_F(SettingsTest, CsvLoggingIntervalByFrequencyIndex)
{
    // TestApp overrides this getter, but its m_CsvInterval is 0 here, so the call passes through
    // to the application's own table.
    TestApp app;
    EXPECT_EQ(app.GetCsvLoggingInterval(), 300); // no settings yet
    app.SetSystemSettings(std::make_unique<CCfgWardline>());
    // Index 5 really selects 300 seconds. The indexes 15, -1 and 100 lie outside the table and
    // fall back to the same 300, as does an application without settings.
    const std::pair<int, int> cases[] = {{0, 1},     {1, 5},      {4, 60},   {5, 300},  {9, 3600},
                                         {14, 43200}, {15, 300},  {-1, 300}, {100, 300}};
    for (const auto& [index, seconds] : cases) {
        // The interval follows the settings object on the next call; no reload is needed between
        // changing the index and asking again.
        app.GetSystemSettings()->SetCsvLoggingFrequency(index);
        EXPECT_EQ(app.GetCsvLoggingInterval(), seconds) << index;
    }
    app.GetSystemSettings()->SetCsvLoggingEnabled(true);
    EXPECT_TRUE(app.IsCsvLoggingEnabled());
}

// The year of the stored date selects the kind of schedule and the time supplies its details. With
// 1899 the time is a period, so 2:30 gives 2 * 60 + 30 = 150 minutes. With 1900 the schedule is
// active but the period stays 0, although the time is 6:15. With 1910 it is off.
TEST_F(SettingsTest, ResetScheduleFromTheSettings)
{
    struct Case {
        int year, hour, minute;
        bool active;
        double periodMinutes;
    };
    // Every 00:00 would reset the totals each minute: that schedule is off.
    const Case cases[] = {
        {1899, 2, 30, true, 150.0}, {1899, 0, 0, false, 0.0}, {1900, 6, 15, true, 0.0}, {1910, 6, 15, false, 0.0},
    };
    TestApp app;
    // Without a settings object there is no date to read: the result is 0 instead of a year, and
    // the schedule stays off.
    EXPECT_EQ(app.LoadMonitorResetSchedule(), 0);
    EXPECT_FALSE(app.IsResetScheduleActive());
    app.SetSystemSettings(std::make_unique<CCfgWardline>());
    for (const Case& c : cases) {
        app.GetSystemSettings()->SetResetTotalsTime(platform::OleDateTime(c.year, 1, 1, c.hour, c.minute, 0));
        // The schedule is worked out when this is called, so it has to be called again after each
        // change of the reset time. It returns the year it found, even when the schedule turns out
        // to be off.
        EXPECT_EQ(app.LoadMonitorResetSchedule(), c.year);
        EXPECT_EQ(app.IsResetScheduleActive(), c.active) << c.year;
        // The interval is checked for active schedules alone; the 0.0 in the inactive rows is a
        // filler that is not compared.
        if (c.active) {
            EXPECT_NEAR(app.GetResetInterval().GetTotalSeconds() / 60.0, c.periodMinutes, 1e-6) << c.year;
        }
    }
}

TEST_F(SettingsTest, EventLogAndProfileValues)
{
    TestApp app;
    std::string folder, name;
    MakeDatabase(m_Home / "KorvaneConfig.kvt");
    ASSERT_TRUE(app.LoadSettings("", folder, name));
    // The event log's path is stored at once: a fresh profile object sees it on the next line,
    // without ExitInstance.
    app.WriteEventLogSetting("/var/log/Event_2026_12_15.txt");
    EXPECT_EQ(Profile().GetProfileString("Configuration", "EventLog"), "/var/log/Event_2026_12_15.txt");
    // The third argument is returned while the value does not exist. After 0 has been written, 0
    // comes back and not 7, so a stored zero does not count as missing.
    EXPECT_EQ(app.GetProfileValue("Device Office", "Trend View Enabled", 7), 7);
    app.WriteProfileValue("Device Office", "Trend View Enabled", 0);
    EXPECT_EQ(app.GetProfileValue("Device Office", "Trend View Enabled", 7), 0);
}

// ---- A settings folder or file that cannot be used ---------------------------------

enum class Damage { HomeIsAFile, HomeIsReadOnly, SettingsFileIsAFolder, SettingsFileIsRandomBytes };

// One way of spoiling the settings folder, with what the user must then be told. The texts are
// compared as beginnings of the real messages, so a row can stop before a part that varies.
struct SettingsFileCase {
    const char* name;
    Damage damage;
    // What the box at start and the box at exit say ("{home}" stands for the
    // settings folder); null: no box then.
    const char* startText;
    const char* exitText;
    int exitCode;
};

// GoogleTest finds this function through the namespace of its argument, so it must stay beside the
// struct. Without it, failure output would show the raw bytes of the case.
void PrintTo(const SettingsFileCase& c, std::ostream* out)
{
    *out << c.name;
}

class UnusableSettingsTest : public ShellTest, public ::testing::WithParamInterface<SettingsFileCase> {
protected:
    // This body runs before the base class destroys its temporary folder, which could not be
    // emptied while it is read-only. The error_code overload keeps a failure from throwing out of
    // a destructor.
    ~UnusableSettingsTest() override
    {
        std::error_code ignored;
        std::filesystem::permissions(m_Home, std::filesystem::perms::owner_all, ignored);
    }
    std::string Expand(const char* text) const
    {
        QString expanded = QString::fromUtf8(text);
        // All occurrences are replaced; the text for a folder that is a file contains the
        // placeholder twice.
        expanded.replace(QStringLiteral("{home}"), QString::fromStdString(Home()));
        return expanded.toStdString();
    }
};

// A fixed seed makes the bytes the same in each run, so the kept copy can be compared exactly. The
// unsigned arithmetic wraps at 32 bits by definition. Each byte is taken from bits 16 to 23 of the
// state: the first state is 3554416254, which gives 0xDC.
const std::string kRandomBytes = [] {
    std::string bytes(4096, '\0');
    std::uint32_t state = 12345;
    for (char& byte : bytes) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<char>(state >> 16);
    }
    return bytes;
}();

// Spoils the settings folder in one way, then runs the application from InitInstance to
// ExitInstance. Start-up must succeed and load the database in each case; the damage may show in
// the message boxes, on stderr and in the exit code.
TEST_P(UnusableSettingsTest, IsReportedInAMessageBoxAndOnStderr)
{
    const SettingsFileCase& c = GetParam();
    // The database lies outside the settings folder, so it stays usable whatever is done to that
    // folder.
    const std::string database = MakeDatabase(m_Root / "Db" / "Net.kvt");
    const std::filesystem::path hive = m_Home / "HKCU.reg";
    // Declared outside the switch so that the capability stays dropped while the application runs,
    // and not just until the case ends.
    std::unique_ptr<ScopedCapabilityDrop> drop;
    switch (c.damage) {
    case Damage::HomeIsAFile:
        // A regular file takes the path of the settings folder, so no folder can be created there.
        MakeTextFile(m_Home, "not a folder\n");
        break;
    case Damage::HomeIsReadOnly:
        std::filesystem::create_directories(m_Home);
        // Read and execute still allow listing and entering the folder; creating a file in it
        // needs the missing write permission.
        std::filesystem::permissions(m_Home, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
        // Root writes into a read-only folder unless it gives up that right.
        drop = std::make_unique<ScopedCapabilityDrop>(std::initializer_list<int>{CAP_DAC_OVERRIDE});
        // If the right could not be given up, root would still write into the folder and the
        // expected failure would not occur.
        if (!drop->Active())
            GTEST_SKIP() << "the test cannot change its own capabilities";
        break;
    case Damage::SettingsFileIsAFolder:
        std::filesystem::create_directories(hive);
        break;
    case Damage::SettingsFileIsRandomBytes:
        std::filesystem::create_directories(m_Home);
        // The temporary stream is closed at the end of this statement, so the bytes are on file
        // before the application opens it.
        std::ofstream(hive, std::ios::binary) << kRandomBytes;
        break;
    }

    std::vector<QString> boxes;
    // The text is copied before OK is pressed, because pressing it closes the box.
    auto keepText = [&](QWidget* box) {
        boxes.push_back(qobject_cast<QMessageBox*>(box)->text());
        PressOk(box);
    };
    int exitCode = -1;
    testing::internal::CaptureStderr();
    {
        // The script is declared before the application and so outlives it. Its steps are queued
        // in the order the dialogs appear: the box about reading the settings, the initialization
        // dialog, then the box about saving them.
        DialogScript script;
        if (c.startText != nullptr)
            script.ExpectBox(keepText);
        script.Expect(QStringLiteral("Korvane Initialization"), PressContinue);
        if (c.exitText != nullptr)
            script.ExpectBox(keepText);
        TestApp app;
        // The database is named on the command line because the damaged settings cannot supply its
        // path.
        app.SetCommandLine(database);
        EXPECT_TRUE(app.InitInstance());
        EXPECT_TRUE(app.IsConfigurationLoaded());
        exitCode = app.ExitInstance();
    }
    // Taken after the inner block has closed, so output written while the application is destroyed
    // is captured too.
    const std::string errors = testing::internal::GetCapturedStderr();
    drop.reset();

    EXPECT_EQ(exitCode, c.exitCode);
    // Counts the boxes matched so far and moves on only for texts that are not null. For the
    // read-only folder the start text is null, so the exit text is compared with boxes[0].
    std::size_t next = 0;
    for (const char* expected : {c.startText, c.exitText}) {
        if (expected == nullptr)
            continue;
        const std::string text = Expand(expected);
        // Has to be an ASSERT: with a box missing, the next line would index past the end of the
        // vector.
        ASSERT_LT(next, boxes.size()) << text;
        EXPECT_EQ(boxes[next].toStdString().substr(0, text.size()), text);
        EXPECT_NE(errors.find("korvane: " + text), std::string::npos) << errors;
        ++next;
    }
    // Catches boxes that no row announced, such as a second warning about the same damage.
    EXPECT_EQ(boxes.size(), next);

    if (c.damage == Damage::SettingsFileIsRandomBytes) {
        // The damaged file is kept aside and the settings start afresh.
        std::ifstream kept(m_Home / "HKCU.reg.corrupt", std::ios::binary);
        const std::string keptBytes = ReadStream(kept);
        EXPECT_EQ(keptBytes, kRandomBytes);
        // The name comes from the command line and was saved at exit, which shows that the new
        // settings file can be written and read.
        EXPECT_EQ(Profile().GetProfileString("Configuration", "Name"), "Net.kvt");
    }
    if (c.damage == Damage::SettingsFileIsAFolder) {
        // The application must leave a folder found in the file's place alone, neither deleting
        // nor replacing it.
        EXPECT_TRUE(std::filesystem::is_directory(hive));
    }
}

// An empty read-only folder gives no box at start, because trouble arises first when saving.
// Random bytes are the opposite: the damage is reported at start, and once the file is set aside
// saving works, so there is no exit box and the code is 0.
const SettingsFileCase kSettingsFileCases[] = {
    {"SettingsFolderThatIsAFile", Damage::HomeIsAFile,
     "Korvane cannot keep its settings: cannot create folder {home}: {home} exists and is not a folder. It starts "
     "with its default settings, and changes to them will not be saved.",
     "Korvane could not save its settings: the change to HKEY_CURRENT_USER could not be saved: ",
     CWardlineApp::kExitSettingsNotSaved},
    {"ReadOnlySettingsFolder", Damage::HomeIsReadOnly, nullptr,
     "Korvane could not save its settings: the change to HKEY_CURRENT_USER could not be saved: cannot create a "
     "file in {home} (Permission denied). The settings of this session are lost.",
     CWardlineApp::kExitSettingsNotSaved},
    {"SettingsFileThatIsAFolder", Damage::SettingsFileIsAFolder,
     "Korvane cannot read its settings: the registry file {home}/HKCU.reg cannot be read: it is a folder, not a "
     "regular file; remove or rename it",
     "Korvane could not save its settings: the change to HKEY_CURRENT_USER could not be saved: the registry file "
     "{home}/HKCU.reg cannot be read: it is a folder",
     CWardlineApp::kExitSettingsNotSaved},
    {"SettingsFileOfRandomBytes", Damage::SettingsFileIsRandomBytes,
     "Korvane cannot read its settings: the registry file {home}/HKCU.reg is damaged (", nullptr, 0},
};

// The names become part of the test names, so they must be unique and consist of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, UnusableSettingsTest, ::testing::ValuesIn(kSettingsFileCases),
                         [](const ::testing::TestParamInfo<SettingsFileCase>& info) { return info.param.name; });

TEST_F(SettingsTest, MacOnlySetDecidesWhatIsReported)
{
    TestApp app;
    // Off: everything is reported and nothing enters the set.
    app.AddMacOnlyAddress("00:00:00:00:00:01");
    EXPECT_TRUE(app.GetMacOnlySet().empty());
    EXPECT_TRUE(app.IsMacReported("00:00:00:00:00:09"));

    // The setter updates the process-wide flag together with the application's own option. The
    // address added before this call was ignored, so it has to be added again.
    app.SetMacOnlyReporting(true);
    EXPECT_TRUE(g_RunFlags.m_MacOnlyReporting.load());
    app.AddMacOnlyAddress("00:00:00:00:00:01");
    EXPECT_TRUE(app.IsMacReported("00:00:00:00:00:01"));
    EXPECT_FALSE(app.IsMacReported("00:00:00:00:00:02"));

    app.RemoveMacOnlyAddress("00:00:00:00:00:01");
    app.RemoveMacOnlyAddress("00:00:00:00:00:07"); // not in the set: nothing
    EXPECT_TRUE(app.GetMacOnlySet().empty());
}

} // namespace
