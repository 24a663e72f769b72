// The configuration store on real SQLite files: new databases, the settings
// row, network rows edited by hand with sqlite3, range checks, saves that
// the database refuses, secrets at rest.
#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ConfigTestSupport.h"
#include "config/CConfig.h"
#include "platform/db/Database.h"
#include "platform/db/Transaction.h"
#include "resources/ConfigSchema.h"
#include "resources/StringTable.h"
#include "tests/support/RunAsNobody.h"

namespace {

namespace fs = std::filesystem;
using config_test::Dump;
using config_test::RunCommand;
using config_test::Sqlite;
using config_test::StoreFileTest;

// The tests work on m_File, a database that exists before the body starts, and open it with
// OpenStore as often as they need. Many close one store and open a second, so that what they check
// comes from the file and not from memory. sqlite3 reads and edits the same file from outside.
class CConfigTest : public StoreFileTest {
protected:
    // Stops nothing when the load fails: the failure is recorded and the networks in the vector
    // are returned, so callers check the size before they use an element.
    std::vector<std::unique_ptr<CCfgNet>> LoadNetworks(CConfig& config)
    {
        std::vector<std::unique_ptr<CCfgNet>> networks;
        EXPECT_TRUE(config.LoadNetworks(networks)) << config.GetErrorText();
        return networks;
    }
};

TEST_F(CConfigTest, NewDatabaseHasTheTenTablesAndItsMarks)
{
    const std::string tables = Sqlite(m_File, ".tables").output;
    // The space after the name keeps a longer name from standing in for a shorter one: without it
    // CFGDEVICE would be found inside CFGDEVICEEVENT, and CFGLOGGROUP inside CFGLOGGROUP_LEVEL.
    for (const char* table : {"CFGWARDLINE", "CFGDEVICE", "CFGCLASS", "CFGCLASSEVENT", "CFGDEVICEEVENT", "CFGNETWORK",
                              "CFGNETWORKEVENT", "CFGLOGGROUP", "CFGLOGGROUP_LEVEL", "CFGREPORT"})
        EXPECT_NE(tables.find(std::string(table) + " "), std::string::npos) << table << " in\n" << tables;
    // The loop above finds missing tables; this count finds an extra one whose name starts with
    // CFG.
    EXPECT_EQ(Sqlite(m_File, "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name LIKE 'CFG%'").output,
              "10\n");
    // SQLite keeps these two numbers in the header of the file and not in a table.
    EXPECT_EQ(Sqlite(m_File, "PRAGMA application_id").output, std::to_string(kConfigApplicationId) + "\n");
    EXPECT_EQ(Sqlite(m_File, "PRAGMA user_version").output, std::to_string(kConfigSchemaVersion) + "\n");
    EXPECT_EQ(Sqlite(m_File, "SELECT ID, DBVersion FROM CFGWARDLINE").output, "1|DBV2.0a\n");

    auto config = OpenStore();
    auto settings = config->LoadSystemSettings();
    ASSERT_NE(settings, nullptr) << config->GetErrorText();
    EXPECT_FALSE(settings->IsNew());
    // A default record with just the version and the new flag set must equal the loaded row. The
    // column defaults in the schema and the defaults in the class therefore have to be changed
    // together.
    CCfgWardline expected;
    expected.SetDBVersion("DBV2.0a");
    expected.SetNew(false);
    EXPECT_TRUE(*settings == expected);
}

TEST_F(CConfigTest, CreateNeverTouchesAnExistingFileAndAddsTheExtension)
{
    const std::string before = Dump(m_File);
    CConfig config;
    // The name passed is that of the database the fixture made, so the creation must refuse and
    // leave the file byte for byte in its dump.
    EXPECT_FALSE(config.CreateDatabase(m_Folder.string(), m_File.filename().string()));
    EXPECT_EQ(config.GetErrorText(), LoadResourceString(334));
    EXPECT_EQ(Dump(m_File), before);

    EXPECT_TRUE(config.CreateDatabase(m_Folder.string(), "second")) << config.GetErrorText();
    EXPECT_TRUE(fs::exists(Path("second.kvt")));
    // Nothing is left behind under a temporary name.
    int entries = 0;
    // A name that starts with a dot counts 100 and others count 1. The store file and second.kvt
    // make 2; one leftover dot file would make it 102.
    for (const auto& entry : fs::directory_iterator(m_Folder))
        entries += entry.path().filename().string()[0] == '.' ? 100 : 1;
    EXPECT_EQ(entries, 2);
}

TEST_F(CConfigTest, OpenRefusesWhatIsNotAConfigurationDatabase)
{
    CConfig config;
    // An empty name fails without an error text, unlike the other refusals in this test.
    EXPECT_FALSE(config.Open("", m_Folder.string()));
    EXPECT_EQ(config.GetErrorText(), "");

    EXPECT_FALSE(config.Open(Path("missing.kvt")));
    EXPECT_NE(config.GetErrorText().find("unable to open"), std::string::npos);

    { std::ofstream(Path("text.db")) << "not a database at all, just text"; }
    // The stream was closed at the end of its block, so the text is in the file by the time it is
    // opened.
    EXPECT_FALSE(config.Open(Path("text.db")));
    EXPECT_EQ(config.GetErrorText(), LoadResourceString(558));

    // This one is a proper SQLite database but lacks the marks of a configuration. It gets the
    // same answer as the text file.
    Sqlite(Path("other.db"), "CREATE TABLE t (x)");
    EXPECT_FALSE(config.Open(Path("other.db")));
    EXPECT_EQ(config.GetErrorText(), LoadResourceString(558));
    EXPECT_FALSE(config.IsOpen());

    // Without an open database every operation fails with a text.
    EXPECT_FALSE(config.SaveSystemSettings(CCfgWardline()));
    EXPECT_EQ(config.GetErrorText(), LoadResourceString(557));
    // The second call comes back empty: reading the error text also clears it. Other tests rely on
    // this to keep the message of one operation apart from that of the next.
    EXPECT_EQ(config.GetErrorText(), "");
}

// A path that names no regular file: the open neither waits on it nor
// hands it to SQLite or the archive conversion, and says what it is.
struct SpecialFile {
    const char* name;
    // Puts the special file at the path it is given. It returns nothing, which is what allows
    // ASSERT inside the lambdas.
    std::function<void(const fs::path&)> make;
    // The part of the error text that names the kind of file found.
    const char* said;
};

// Gives gtest a readable name to print; the struct holds a std::function, which has no useful
// printed form.
void PrintTo(const SpecialFile& c, std::ostream* out)
{
    *out << c.name;
}

class SpecialFileOpenTest : public CConfigTest, public ::testing::WithParamInterface<SpecialFile> {};

// Opening a named pipe for reading normally blocks until somebody opens it for writing. Nobody
// does so here, so a store that opened the path before checking its kind would hang in this test
// instead of failing it.
TEST_P(SpecialFileOpenTest, IsRefusedWithoutWaitingAndNamed)
{
    const fs::path file = Path("special.kvt");
    GetParam().make(file);
    // symlink_status looks at the link itself and not at its target. Compared again after the
    // open, it shows that the pipe, folder or link was not replaced by a regular file.
    const fs::file_type type = fs::symlink_status(file).type();
    CConfig config;
    EXPECT_FALSE(config.Open(file));
    EXPECT_FALSE(config.IsOpen());
    const std::string error = config.GetErrorText();
    EXPECT_NE(error.find(GetParam().said), std::string::npos) << error;
    EXPECT_NE(error.find("not a configuration database file"), std::string::npos) << error;
    EXPECT_EQ(fs::symlink_status(file).type(), type);
    // Nor may a backup copy have been put next to it.
    EXPECT_FALSE(fs::exists(file.string() + ".bak"));
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, SpecialFileOpenTest,
    ::testing::Values(SpecialFile{"NamedPipe", [](const fs::path& file) { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); },
                                  "a named pipe (FIFO)"},
                      SpecialFile{"Folder", [](const fs::path& file) { fs::create_directory(file); }, "a folder"},
                      SpecialFile{"LinkToANamedPipe",
                                  [](const fs::path& file) {
                                      // The path opened is a link and the expected text speaks of
                                      // a pipe, so the store has to judge the target of the link.
                                      const fs::path fifo = file.parent_path() / "pipe";
                                      ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
                                      fs::create_symlink(fifo, file);
                                  },
                                  "a named pipe (FIFO)"}),
    [](const ::testing::TestParamInfo<SpecialFile>& info) { return std::string(info.param.name); });

TEST_F(CConfigTest, NetworkRowInsertedByHandLoadsIsEditedSavedAndReopensUnchanged)
{
    // The row is written with some of its columns only, and the id is left to the database, as
    // somebody editing by hand would do.
    ASSERT_EQ(Sqlite(m_File, "INSERT INTO CFGNETWORK (NETWORKNAME, Description, AdapterAddress, Column4Flag, "
                             "Column5Date, ReportWord0, ReportWord3, CaptureEnabled) VALUES ('LAN', 'office', "
                             "'00:A0:24:5B:1C:0F', 1, 36526.5, -1, 4, 1)")
                  .status,
              0);
    {
        // The store closes at the end of this block, so the checks after it read what the save put
        // into the file.
        auto config = OpenStore();
        auto networks = LoadNetworks(*config);
        ASSERT_EQ(networks.size(), 1u);
        CCfgNet& lan = *networks[0];
        EXPECT_EQ(lan.GetName(), "LAN");
        EXPECT_EQ(lan.GetDescription(), "office");
        // Written in capitals and loaded in lower case.
        EXPECT_EQ(lan.GetAdapterAddress(), "00:a0:24:5b:1c:0f");
        EXPECT_TRUE(lan.IsColumn4Flag());
        // 36526 days after 1899-12-30 is 2000-01-01, and the half day is noon.
        EXPECT_EQ(lan.GetColumn5Date().Format("%Y-%m-%d %H:%M"), "2000-01-01 12:00");
        // The signed -1 and the unsigned 0xFFFFFFFF are the same 32 bits, here meaning membership
        // in reports 1 to 32.
        EXPECT_EQ(lan.GetReportWord(0), 0xFFFFFFFFu);
        EXPECT_EQ(lan.GetReportWord(3), 4u);
        EXPECT_TRUE(lan.IsCaptureEnabled());
        EXPECT_FALSE(lan.IsNew());
        EXPECT_EQ(lan.GetAdapterIndex(), -1);

        lan.SetDescription("office, 2nd floor");
        lan.SetColumn7Text("it's \"quoted\"");
        // Report 34 is word 1, bit 1, because 34 - 1 = 33 = 32 + 1. That word was 0 and has to be
        // 2 after the reopening.
        lan.SetReportMember(34, true);
        lan.SetCaptureEnabled(false);
        ASSERT_TRUE(config->SaveNetwork(lan)) << config->GetErrorText();
    }
    // The save found the row by its name and updated it; a second row would mean that it had
    // inserted one.
    EXPECT_EQ(Sqlite(m_File, "SELECT count(*) FROM CFGNETWORK").output, "1\n");
    auto config = OpenStore();
    auto networks = LoadNetworks(*config);
    ASSERT_EQ(networks.size(), 1u);
    CCfgNet& lan = *networks[0];
    EXPECT_EQ(lan.GetDescription(), "office, 2nd floor");
    EXPECT_EQ(lan.GetColumn7Text(), "it's \"quoted\"");
    EXPECT_EQ(lan.GetReportWord(1), 2u);
    EXPECT_FALSE(lan.IsCaptureEnabled());
    EXPECT_EQ(lan.GetColumn5Date().Format("%Y-%m-%d %H:%M"), "2000-01-01 12:00");

    // Saving what was loaded changes nothing in the file.
    const std::string before = Dump(m_File);
    // This network went through a save already, so its values are in the form the store writes,
    // and writing them again must leave the dump as it was.
    ASSERT_TRUE(config->SaveNetwork(lan));
    EXPECT_EQ(Dump(m_File), before);
}

TEST_F(CConfigTest, NetworksAreKeyedByExactNameAndDeletedByName)
{
    // The two names differ only in case and both contain quotes, so they test the exact comparison
    // and the quoting together.
    auto config = OpenStore();
    CCfgNet a;
    a.SetName("O'Brien's LAN");
    CCfgNet b;
    b.SetName("o'brien's lan");
    b.SetDescription("other");
    ASSERT_TRUE(config->SaveNetwork(a));
    ASSERT_TRUE(config->SaveNetwork(b));
    // The second save of the same name must update its row. The size of 2 below and the
    // description "first" show it.
    a.SetDescription("first");
    ASSERT_TRUE(config->SaveNetwork(a));
    auto networks = LoadNetworks(*config);
    ASSERT_EQ(networks.size(), 2u);
    EXPECT_EQ(networks[0]->GetDescription(), "first");
    EXPECT_EQ(networks[1]->GetDescription(), "other");
    // A new network's null date goes in as NULL and comes back null.
    EXPECT_EQ(networks[0]->GetColumn5Date().GetStatus(), platform::DateTimeStatus::null);
    EXPECT_EQ(Sqlite(m_File, "SELECT count(*) FROM CFGNETWORK WHERE Column5Date IS NULL").output, "2\n");

    ASSERT_TRUE(config->DeleteNetwork("O'Brien's LAN"));
    networks = LoadNetworks(*config);
    ASSERT_EQ(networks.size(), 1u);
    EXPECT_EQ(networks[0]->GetName(), "o'brien's lan");
    // As with reports, deleting a name that is not stored is a success.
    EXPECT_TRUE(config->DeleteNetwork("no such network"));
}

// The settings live in one row with ID 1. A save writes the store's own version text there,
// whatever version the record carries, because a load refuses a row whose version does not match.
TEST_F(CConfigTest, SettingsRowIsIdOneAfterAnySave)
{
    auto config = OpenStore();
    CCfgWardline fromArchive; // version "???", as an archive load leaves it
    fromArchive.SetEventClearMinutes(25);
    ASSERT_TRUE(config->SaveSystemSettings(fromArchive)) << config->GetErrorText();
    EXPECT_EQ(Sqlite(m_File, "SELECT ID, DBVersion, EventClearMinutes FROM CFGWARDLINE").output, "1|DBV2.0a|25\n");

    // The row removed by hand: the next save makes it again, as ID 1.
    Sqlite(m_File, "DELETE FROM CFGWARDLINE");
    fromArchive.SetEventClearMinutes(30);
    ASSERT_TRUE(config->SaveSystemSettings(fromArchive)) << config->GetErrorText();
    // Saved twice on purpose: the first save has to insert the missing row, the second has to
    // update it. One row in the output shows that neither path adds another.
    ASSERT_TRUE(config->SaveSystemSettings(fromArchive)) << config->GetErrorText();
    EXPECT_EQ(Sqlite(m_File, "SELECT ID, DBVersion, EventClearMinutes FROM CFGWARDLINE").output, "1|DBV2.0a|30\n");

    auto settings = config->LoadSystemSettings();
    ASSERT_NE(settings, nullptr) << config->GetErrorText();
    EXPECT_EQ(settings->GetEventClearMinutes(), 30);
    EXPECT_EQ(settings->GetDBVersion(), "DBV2.0a");
}

// One record is filled, saved, and read back through a second store. A column that the save or the
// load leaves out shows as an inequality, provided its value here is not the default. A new
// setting therefore needs a line here with a value other than its default.
TEST_F(CConfigTest, EveryStoredSettingComesBack)
{
    CCfgWardline s;
    s.SetMaxPacketSize(1514);
    // The product is 307200.
    s.SetCaptureFileSize(102400 * 3);
    s.SetFixedLengthCaptureFile(true);
    s.SetCaptureFileFormat(1);
    s.SetPacketCaptureEnabled(true);
    s.SetCsvLoggingEnabled(true);
    s.SetColumn23Flag(true);
    s.SetColumn24Flag(true);
    s.SetColumn25Flag(true);
    s.SetCsvLoggingFrequency(14);
    s.SetUseDefaultMessagingLogon(false);
    s.SetCreateLocalDevices(true);
    s.SetEventMonitorDisabled(true);
    s.SetNewDeviceClass("Servers");
    s.SetSmtpServer("mail.example.net");
    s.SetSmtpPort(465);
    s.SetSmtpSender("korvane@example.net");
    s.SetSmtpTlsMode(CCfgWardline::kSmtpTlsImplicit);
    s.SetMessagingUserName("ops");
    // The password setters can fail, hence the ASSERT; a failure here would otherwise turn up
    // later as a puzzling mismatch.
    ASSERT_TRUE(s.SetMessagingPassword("HunterTwo-Mail"));
    s.SetPasswordProtected(true);
    ASSERT_TRUE(s.SetConfigPassword("Sesame-Config"));
    s.SetActiveTestingDisabled(true);
    s.SetDataMonitorDisabled(true);
    s.SetResetTotalsTime(platform::OleDateTime(1900, 1, 1, 3, 30, 0));
    s.SetAssignNewDevices(true);
    s.SetRoutingErrorEvents(false);
    s.SetUseDefaultLogGroupLevel(true);
    s.SetDefaultLogGroup("Main");
    s.SetDefaultLogLevel("Critical");
    // A negative value must survive as it is, and the entry count below is the largest a 32-bit
    // int can hold.
    s.SetEventClearMinutes(-1);
    s.SetSaveEventStatus(true);
    s.SetEventStatusEntries(2147483647);
    {
        auto config = OpenStore();
        ASSERT_TRUE(config->SaveSystemSettings(s)) << config->GetErrorText();
    }
    auto config = OpenStore();
    auto loaded = config->LoadSystemSettings();
    ASSERT_NE(loaded, nullptr) << config->GetErrorText();
    // The store wrote its own version text, and a loaded record is no longer new. These two are
    // set to match so that the comparison is about the stored settings.
    s.SetDBVersion("DBV2.0a");
    s.SetNew(false);
    EXPECT_TRUE(*loaded == s);
    // The mail password has to come back as text, since it is needed to log on. The configuration
    // password is only tested against a candidate.
    EXPECT_EQ(loaded->GetMessagingPassword(), "HunterTwo-Mail");
    EXPECT_TRUE(loaded->CheckConfigPassword("Sesame-Config"));
}

TEST_F(CConfigTest, VersionOneFileGainsTheMailColumnsAndKeepsEveryOtherRow)
{
    // A version-1 file: the settings table without the mail columns, and
    // rows of its own in the settings and another table.
    ASSERT_EQ(Sqlite(m_File, "ALTER TABLE CFGWARDLINE DROP COLUMN SmtpServer; ALTER TABLE CFGWARDLINE DROP COLUMN "
                             "SmtpPort; ALTER TABLE CFGWARDLINE DROP COLUMN SmtpSender; ALTER TABLE CFGWARDLINE "
                             "DROP COLUMN SmtpTlsMode; PRAGMA user_version = 1; UPDATE CFGWARDLINE SET "
                             "NewDeviceClass = 'Servers', EventClearMinutes = 7; INSERT INTO CFGNETWORK "
                             "(NETWORKNAME, Description) VALUES ('lan', 'the office')")
                  .status,
              0);
    // The settings columns are listed by name. A "SELECT *" on that table would return more
    // columns after the upgrade and could not be compared with the output from before.
    const std::string otherRows = "SELECT * FROM CFGNETWORK; SELECT ID, DBVersion, NewDeviceClass, "
                                  "EventClearMinutes, MessagingPassword, UseDefaultMessagingLogon FROM CFGWARDLINE";
    const std::string before = Sqlite(m_File, otherRows).output;
    ASSERT_EQ(Sqlite(m_File, "PRAGMA user_version").output, "1\n");

    {
        // Opening the store performs the upgrade, so the settings can be loaded straight away.
        auto config = OpenStore();
        auto settings = config->LoadSystemSettings();
        ASSERT_NE(settings, nullptr) << config->GetErrorText();
        EXPECT_EQ(settings->GetNewDeviceClass(), "Servers");
        EXPECT_EQ(settings->GetSmtpServer(), "");
        // The row existed before the column did, so 587 and the STARTTLS mode are values the
        // upgrade supplied.
        EXPECT_EQ(settings->GetSmtpPort(), 587);
        EXPECT_EQ(settings->GetSmtpSender(), "");
        EXPECT_EQ(settings->GetSmtpTlsMode(), CCfgWardline::kSmtpTlsStartTls);
    }
    EXPECT_EQ(Sqlite(m_File, "PRAGMA user_version").output, "2\n");
    // Read as an empty server, port 587, an empty sender and mode 1.
    EXPECT_EQ(Sqlite(m_File, "SELECT SmtpServer, SmtpPort, SmtpSender, SmtpTlsMode FROM CFGWARDLINE").output,
              "|587||1\n");
    EXPECT_EQ(Sqlite(m_File, otherRows).output, before);
    // A second open finds nothing left to do.
    const std::string migrated = Dump(m_File);
    auto again = OpenStore();
    // Closes the store before the dump is taken, so that work done on closing would be seen too.
    again.reset();
    EXPECT_EQ(Dump(m_File), migrated);
}

TEST_F(CConfigTest, VersionOneFileThatCannotBeWrittenIsRefusedAndLeftAsItWas)
{
    // One missing mail column and the version number 1 are enough to make the open attempt an
    // upgrade.
    ASSERT_EQ(Sqlite(m_File, "ALTER TABLE CFGWARDLINE DROP COLUMN SmtpTlsMode; PRAGMA user_version = 1").status, 0);
    const std::string before = Dump(m_File);
    // The file becomes readable by all and writable by none (0444). The folder is set to 0755, so
    // that another user can reach the file but cannot create anything beside it, such as the
    // journal SQLite needs for a write.
    fs::permissions(m_File, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::permissions(m_Folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
    // The result is packed into one string because it may have to come back from a process that
    // runs as another user.
    auto open = [this] {
        CConfig config;
        const bool opened = config.Open(m_File);
        return std::string(opened ? "opened" : "refused") + ": " + config.GetErrorText();
    };
    std::string answer;
    // Root may write a file whatever its mode says, so under root the open has to be tried as
    // "nobody".
    if (::geteuid() == 0) {
        if (::getpwnam("nobody") == nullptr)
            GTEST_SKIP() << "no user nobody to open the read-only file as";
        answer = RunAsNobody(open).value_or("the test could not run as nobody");
    } else {
        answer = open();
    }
    // rfind with position 0 can only match at the start, so this asks whether the answer begins
    // with the text.
    EXPECT_EQ(answer.rfind("refused: The configuration database is of an earlier version", 0), 0u) << answer;
    EXPECT_EQ(Dump(m_File), before);
}

TEST_F(CConfigTest, SecretsAreNeverInTheFileInTheClear)
{
    // An earlier writer left both passwords in the clear.
    ASSERT_EQ(Sqlite(m_File, "UPDATE CFGWARDLINE SET ConfigPassword = 'PlainOldConfig', MessagingPassword = "
                             "'PlainOldMail' WHERE ID = 1")
                  .status,
              0);
    {
        auto config = OpenStore();
        auto settings = config->LoadSystemSettings();
        ASSERT_NE(settings, nullptr) << config->GetErrorText();
        // Passwords stored in the clear are still understood on loading, so such a file keeps
        // working until the next save.
        EXPECT_TRUE(settings->CheckConfigPassword("PlainOldConfig"));
        EXPECT_EQ(settings->GetMessagingPassword(), "PlainOldMail");
        // Nothing was changed yet; this save alone has to replace both clear texts. The new
        // passwords follow in a save of their own.
        ASSERT_TRUE(config->SaveSystemSettings(*settings)) << config->GetErrorText();
        ASSERT_TRUE(settings->SetMessagingPassword("HunterTwo-Mail"));
        ASSERT_TRUE(settings->SetConfigPassword("Sesame-Config"));
        ASSERT_TRUE(config->SaveSystemSettings(*settings)) << config->GetErrorText();
    }
    // strings reads the raw bytes of the file, including pages SQLite has freed but not wiped,
    // where an old value could linger. The dump further down shows just the live rows, in the form
    // a reader of the database would see them.
    const std::string strings = RunCommand("strings -n 4 " + config_test::Quote(m_File.string())).output;
    ASSERT_NE(strings.find("CFGWARDLINE"), std::string::npos); // the tool did read the file
    // The prefixes are the common part: "PlainOld" stands for both of the old passwords.
    for (const char* secret : {"PlainOld", "HunterTwo", "Sesame"})
        EXPECT_EQ(strings.find(secret), std::string::npos) << secret;
    const std::string dump = Dump(m_File);
    for (const char* secret : {"PlainOld", "HunterTwo", "Sesame"})
        EXPECT_EQ(dump.find(secret), std::string::npos) << secret;
}

// The complaint must name the column or the value, so that somebody who edited the file by hand
// can find the mistake. Port 0 and port 65536 are the nearest values outside 1 to 65535, and the
// version with a blank at its end shows that it is compared exactly.
TEST_F(CConfigTest, RowsOutOfRangeAreRefusedWithTheColumnNamed)
{
    const struct {
        const char* sql;
        const char* complaint;
    } cases[] = {
        {"UPDATE CFGWARDLINE SET EventClearMinutes = 5000000000", "EventClearMinutes"},
        {"UPDATE CFGWARDLINE SET EventStatusEntries = 'many'", "EventStatusEntries"},
        {"UPDATE CFGWARDLINE SET ResetTotalsTime = 'soon'", "ResetTotalsTime"},
        {"UPDATE CFGWARDLINE SET NewDeviceClass = x'00ff'", "NewDeviceClass"},
        {"UPDATE CFGWARDLINE SET DBVersion = 'DBV2.0a '", "Database not compatible"},
        {"DELETE FROM CFGWARDLINE", "row ID 1 of table CFGWARDLINE is missing"},
        {"UPDATE CFGWARDLINE SET SmtpPort = 0", "mail server port 0"},
        {"UPDATE CFGWARDLINE SET SmtpPort = 65536", "mail server port 65536"},
        {"UPDATE CFGWARDLINE SET SmtpTlsMode = 3", "mail security mode 3"},
    };
    for (const auto& c : cases) {
        // c is a reference into the array, so the pointer difference is its index: range-0.kvt,
        // range-1.kvt and so on. Each case spoils a new file and cannot disturb the next.
        const fs::path file = Path(std::string("range-") + std::to_string(&c - cases) + ".kvt");
        std::string error;
        ASSERT_TRUE(CConfig::CreateDatabaseFile(file, error)) << error;
        ASSERT_EQ(Sqlite(file, c.sql).status, 0) << c.sql;
        CConfig config;
        // The open succeeds with the bad value in place; it is the load of the settings that
        // checks it.
        ASSERT_TRUE(config.Open(file));
        EXPECT_EQ(config.LoadSystemSettings(), nullptr) << c.sql;
        EXPECT_NE(config.GetErrorText().find(c.complaint), std::string::npos) << c.sql;
    }

    // 4294967296 is 2 to the power of 32, one more than a report word can hold. Cut to 32 bits it
    // would pass as 0, so it has to be refused before it is narrowed.
    Sqlite(m_File, "INSERT INTO CFGNETWORK (NETWORKNAME) VALUES ('one'); INSERT INTO CFGNETWORK (NETWORKNAME, "
                   "ReportWord2) VALUES ('two', 4294967296); INSERT INTO CFGNETWORK (NETWORKNAME) VALUES ('three')");
    auto config = OpenStore();
    std::vector<std::unique_ptr<CCfgNet>> networks;
    EXPECT_FALSE(config->LoadNetworks(networks));
    EXPECT_NE(config->GetErrorText().find("ReportWord2"), std::string::npos);
    ASSERT_EQ(networks.size(), 1u); // the rows before the bad one stay
    EXPECT_EQ(networks[0]->GetName(), "one");
}

// --- Saves the database refuses -------------------------------------------

// What one attempt to save changed settings and a changed network reported.
struct Attempt {
    // The flags start as true, the outcome the test does not want. An attempt that ends early,
    // before a save was tried, therefore fails the test instead of passing as a refusal.
    bool settingsSaved = true;
    std::string settingsError;
    bool networkSaved = true;
    std::string networkError;
    bool deleted = true;
    std::string deleteError;
};

// Tries a settings update, a network update, a network insert and a network delete, and goes on
// after each refusal. It reports through the returned struct and uses no gtest checks, because it
// may run in a child process whose failures gtest would not see.
Attempt TrySaves(const fs::path& file)
{
    Attempt attempt;
    CConfig config;
    // A short wait, so that the case with the lock gives up soon.
    config.SetBusyTimeout(50);
    if (!config.Open(file)) {
        // The prefixes "open:" and "load:" tell a failure on the way to the saves from a refused
        // save.
        attempt.settingsError = "open: " + config.GetErrorText();
        return attempt;
    }
    auto settings = config.LoadSystemSettings();
    std::vector<std::unique_ptr<CCfgNet>> networks;
    // The code below needs a first network to edit and delete, so an empty list ends the attempt
    // as well.
    if (!settings || !config.LoadNetworks(networks) || networks.empty()) {
        attempt.settingsError = "load: " + config.GetErrorText();
        return attempt;
    }
    CCfgWardline edited(*settings);
    edited.SetEventClearMinutes(55);
    edited.SetNewDeviceClass("changed");
    // A second copy from before the save, to find out whether a refused save altered the record it
    // was given.
    const CCfgWardline editedBefore(edited);
    attempt.settingsSaved = config.SaveSystemSettings(edited);
    attempt.settingsError = config.GetErrorText();
    if (!(edited == editedBefore))
        attempt.settingsError += " [record changed]";

    // A copy with the same name, so the save is an update of the stored row; networks[0] keeps its
    // loaded state for the delete.
    CCfgNet network;
    network.CopyAll(*networks[0]);
    network.SetDescription("changed");
    attempt.networkSaved = config.SaveNetwork(network);
    attempt.networkError = config.GetErrorText();
    CCfgNet added;
    added.SetName("added");
    // The insert has no field of its own in Attempt. If it goes through, the mark is added to the
    // network error, where the test looks for it.
    if (config.SaveNetwork(added))
        attempt.networkError += " [added]";
    // Read only to clear the text of the refused insert, so that deleteError can hold nothing but
    // the message of the delete.
    config.GetErrorText();
    attempt.deleted = config.DeleteNetwork(networks[0]->GetName());
    attempt.deleteError = config.GetErrorText();
    return attempt;
}

// Runs TrySaves in a child process under the user "nobody" (root may write
// any file, so a read-only file only stops another user).
Attempt TrySavesAsNobody(const fs::path& file)
{
    // The attempt crosses the process border as four lines: three digits for the flags, then the
    // three error texts. Three refusals start with "000". The order here and in the parsing below
    // must stay the same, and each text has to fit on one line.
    const std::optional<std::string> answer = RunAsNobody([&file] {
        const Attempt a = TrySaves(file);
        return std::string(a.settingsSaved ? "1" : "0") + (a.networkSaved ? "1" : "0") + (a.deleted ? "1" : "0") +
               "\n" + a.settingsError + "\n" + a.networkError + "\n" + a.deleteError + "\n";
    });
    // This text has no line break, so it gives a single line and ends in the "child failed" branch
    // below.
    const std::string text = answer.value_or("the test could not run as nobody");
    Attempt attempt;
    std::vector<std::string> lines;
    std::size_t at = 0;
    // Empty lines are kept, because an operation that succeeds leaves an empty error text: "111"
    // followed by four line breaks still gives four lines. Without a last line break, end is npos,
    // substr takes the rest and the loop ends.
    while (at < text.size()) {
        const std::size_t end = text.find('\n', at);
        lines.push_back(text.substr(at, end - at));
        at = end == std::string::npos ? text.size() : end + 1;
    }
    // Checked before the lines are indexed, so an answer cut short is reported with its text.
    if (lines.size() < 4 || lines[0].size() != 3) {
        attempt.settingsError = "child failed: " + text;
        return attempt;
    }
    attempt.settingsSaved = lines[0][0] == '1';
    attempt.networkSaved = lines[0][1] == '1';
    attempt.deleted = lines[0][2] == '1';
    attempt.settingsError = lines[1];
    attempt.networkError = lines[2];
    attempt.deleteError = lines[3];
    return attempt;
}

struct Blocker {
    // Selects the setup in the test body and, with '-' turned into '_', becomes part of the test's
    // name.
    const char* name;
    const char* expected; // part of every error text
};

void PrintTo(const Blocker& c, std::ostream* out)
{
    *out << c.name;
}

class BlockedSaveTest : public CConfigTest, public ::testing::WithParamInterface<Blocker> {};

// The same attempt meets three obstacles: triggers that refuse, a lock held by another connection,
// and a file that may not be written. In each case the operations must fail with the database's
// own message and leave the file as it was.
TEST_P(BlockedSaveTest, ReportsTheStoresErrorAndChangesNothing)
{
    ASSERT_EQ(Sqlite(m_File, "INSERT INTO CFGNETWORK (NETWORKNAME, Description) VALUES ('LAN', 'office')").status, 0);
    const std::string name = GetParam().name;
    std::unique_ptr<platform::db::Database> holder;
    std::unique_ptr<platform::db::Transaction> lock;
    // The attempt only updates the settings but updates, inserts and deletes networks, so the
    // network table needs a trigger for each kind of change.
    if (name == "trigger") {
        ASSERT_EQ(Sqlite(m_File, RefusingTrigger("UPDATE", "CFGWARDLINE", "the configuration is frozen") +
                                     RefusingEveryChange("CFGNETWORK", "the configuration is frozen"))
                      .status,
                  0);
    } else if (name == "lock") {
        // A second connection in this process holds an open transaction. It keeps writers out but
        // lets readers in, so the attempt gets through its open and loads and is stopped at the
        // saves.
        holder = std::make_unique<platform::db::Database>(m_File, platform::db::Database::OpenMode::ReadWrite);
        lock = std::make_unique<platform::db::Transaction>(*holder);
    }
    // The triggers are part of the dump, so it is taken after the setup.
    const std::string before = Dump(m_File);

    Attempt attempt;
    if (name == "read-only") {
        fs::permissions(m_File, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        if (::geteuid() == 0) {
            // The folder must let "nobody" in to reach the file, without the right to write there.
            fs::permissions(m_Folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                          fs::perms::others_read | fs::perms::others_exec);
            if (::getpwnam("nobody") == nullptr)
                GTEST_SKIP() << "no user nobody to open the read-only file as";
            attempt = TrySavesAsNobody(m_File);
        } else {
            // For an ordinary user the mode of the file is enough, so no child process is needed.
            attempt = TrySaves(m_File);
        }
    } else {
        attempt = TrySaves(m_File);
    }
    // The transaction works on the connection in holder, so it has to end first.
    lock.reset();
    holder.reset();

    const std::string expected = GetParam().expected;
    EXPECT_FALSE(attempt.settingsSaved);
    EXPECT_NE(attempt.settingsError.find(expected), std::string::npos) << attempt.settingsError;
    // The two marks that TrySaves may have added: a record changed by a refused save, and below it
    // an insert that went through.
    EXPECT_EQ(attempt.settingsError.find("[record changed]"), std::string::npos);
    EXPECT_FALSE(attempt.networkSaved);
    EXPECT_NE(attempt.networkError.find(expected), std::string::npos) << attempt.networkError;
    EXPECT_EQ(attempt.networkError.find("[added]"), std::string::npos) << attempt.networkError;
    EXPECT_FALSE(attempt.deleted);
    EXPECT_NE(attempt.deleteError.find(expected), std::string::npos) << attempt.deleteError;
    EXPECT_EQ(Dump(m_File), before);
}

INSTANTIATE_TEST_SUITE_P(Blockers, BlockedSaveTest,
                         ::testing::Values(Blocker{"trigger", "the configuration is frozen"},
                                           Blocker{"lock", "database is locked"},
                                           Blocker{"read-only", "readonly database"}),
                         [](const ::testing::TestParamInfo<Blocker>& info) {
                             std::string name = info.param.name;
                             // gtest accepts only letters, digits and underscores in these names,
                             // so "read-only" becomes "read_only".
                             for (char& c : name)
                                 if (c == '-')
                                     c = '_';
                             return name;
                         });

TEST_F(CConfigTest, TransactionGroupsSavesUntilCommitted)
{
    auto config = OpenStore();
    CCfgNet a;
    a.SetName("A");
    CCfgNet b;
    b.SetName("B");
    ASSERT_TRUE(config->BeginTransaction());
    ASSERT_TRUE(config->SaveNetwork(a));
    ASSERT_TRUE(config->SaveNetwork(b));
    // Both saves reported success inside the transaction, yet the load after the rollback finds
    // neither.
    config->RollbackTransaction();
    EXPECT_EQ(LoadNetworks(*config).size(), 0u);

    ASSERT_TRUE(config->BeginTransaction());
    // Transactions do not nest: a second begin is refused. The first one stays open, as the saves
    // and the commit below show.
    EXPECT_FALSE(config->BeginTransaction());
    // Clears the text of the refused begin so that the message of the commit check cannot show it.
    config->GetErrorText();
    ASSERT_TRUE(config->SaveNetwork(a));
    ASSERT_TRUE(config->SaveNetwork(b));
    // sqlite3 reads over a connection of its own and so sees only committed rows: 0 now, 2 after
    // the commit.
    EXPECT_EQ(Sqlite(m_File, "SELECT count(*) FROM CFGNETWORK").output, "0\n");
    ASSERT_TRUE(config->CommitTransaction()) << config->GetErrorText();
    EXPECT_EQ(Sqlite(m_File, "SELECT count(*) FROM CFGNETWORK").output, "2\n");
}

} // namespace
