// korvane-cfgdump as a user runs it: making a database, printing one whose
// network, devices, classes, reports, log groups and events were added with
// sqlite3 (as records and as the explorer tree the program shows), and a file
// it cannot open or that is damaged.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <string>

#include "../config/ConfigTestSupport.h"
#include "config/CCfgArchive.h"
#include "config/CConfig.h"
#include "config/CCfgWardline.h"
#include "resources/StringTable.h"
#include "tests/support/TextFiles.h"

namespace {

using config_test::Quote;
using config_test::RunCommand;
using config_test::Sqlite;

// Runs the built korvane-cfgdump program as a separate process and judges it by its exit status
// and its printed text. A typical test makes a database with --create in the temporary folder,
// adds or spoils rows with Sqlite, runs Tool on the file and searches the output for lines or
// blocks. Rows go in by plain SQL, past the program's own classes, so unreadable values can be
// planted too. Tests of the archive format write their file through CCfgArchive and let the tool
// convert it. Status 0 stands for success, 1 for a file that cannot be made or read and 2 for
// wrong usage.
class CfgDumpTest : public config_test::TempFolderTest {
protected:
    // Standard error is merged into standard output, so one string holds both records and
    // messages; a test that compares the whole output thereby also shows that no message was
    // written. The arguments join the command as they are, so a caller has to pass file paths
    // through Quote.
    config_test::CommandResult Tool(const std::string& arguments)
    {
        return RunCommand(std::string(KORVANE_CFGDUMP_PATH) + " " + arguments + " 2>&1");
    }
};

// The network row fills three columns; what is expected of the others, such as Column5Date=null,
// is what a column left out of the INSERT reads as.
TEST_F(CfgDumpTest, CreatesADatabaseAndPrintsItsRecords)
{
    const std::string file = Path("site.kvt").string();
    ASSERT_EQ(Tool("--create " + Quote(file)).status, 0);
    EXPECT_NE(Sqlite(file, ".tables").output.find("CFGNETWORK"), std::string::npos);
    // The address goes in with capital letters and has to come back in small ones. ReportWord0
    // goes in as 5 and is printed as eight hex digits, 0x00000005.
    ASSERT_EQ(Sqlite(file, "INSERT INTO CFGNETWORK (NETWORKNAME, AdapterAddress, ReportWord0) VALUES ('LAN', "
                           "'00:A0:24:5B:1C:0F', 5)")
                  .status,
              0);
    {
        // The password is set through the settings object because the record keeps a protected
        // form of it, which SetMessagingPassword makes. The block destroys config before the tool
        // opens the same file.
        CConfig config;
        ASSERT_TRUE(config.Open(std::filesystem::path(file)));
        auto settings = config.LoadSystemSettings();
        ASSERT_NE(settings, nullptr);
        ASSERT_TRUE(settings->SetMessagingPassword("HunterTwo-Mail"));
        ASSERT_TRUE(config.SaveSystemSettings(*settings));
    }

    const auto result = Tool(Quote(file));
    EXPECT_EQ(result.status, 0) << result.output;
    // 3654 days after 1899-12-30 is 1910-01-01, and a third of a day is 08:00. Entries that hold
    // several lines also fix the order of those lines, with nothing between them.
    for (const char* line : {"[CFGWARDLINE]\nDBVersion=DBV2.0a\n", "EventClearMinutes=10\n",
                             "ResetTotalsTime=1910-01-01 08:00:00 (3654.333333)\n", "MessagingPassword=(set)\n",
                             "ConfigPassword=(none)\n", "[CFGNETWORK]\nName=LAN\n",
                             "AdapterAddress=00:a0:24:5b:1c:0f\n", "Column5Date=null\n", "ReportWord0=0x00000005\n",
                             "SmtpServer=\nSmtpPort=587\nSmtpSender=\nSmtpTlsMode=1\n"})
        EXPECT_NE(result.output.find(line), std::string::npos) << line << " in\n" << result.output;
    // The output searched here includes standard error, so the password must not appear in a
    // message either.
    EXPECT_EQ(result.output.find("HunterTwo"), std::string::npos);
}

// The tool is given an archive, not a database, and has to convert it before it can print
// anything.
TEST_F(CfgDumpTest, LegacyArchiveIsPrintedFromTheDatabaseItBecomes)
{
    const std::filesystem::path file = Path("old.kvt");
    CCfgWardline settings;
    settings.SetNewDeviceClass("Servers");
    CCfgNet lan;
    lan.SetName("LAN");
    lan.SetAdapterAddress("00:a0:24:5b:1c:0f");
    CCfgNet wan;
    wan.SetName("WAN");
    std::string error;
    ASSERT_TRUE(CCfgArchive::Write(file, settings, {&lan, &wan}, error)) << error;

    const auto result = Tool(Quote(file.string()));
    EXPECT_EQ(result.status, 0) << result.output;
    for (const char* line : {"NewDeviceClass=Servers\n", "Name=LAN\n", "AdapterAddress=00:a0:24:5b:1c:0f\n",
                             "Name=WAN\n"})
        EXPECT_NE(result.output.find(line), std::string::npos) << line << " in\n" << result.output;
    // The archive lives on under .bak, while the old name now answers sqlite3 with a CFGWARDLINE
    // table. Together they show that the file was replaced by a database and not merely read.
    EXPECT_TRUE(std::filesystem::exists(Path("old.kvt.bak")));
    EXPECT_NE(Sqlite(file, ".tables").output.find("CFGWARDLINE"), std::string::npos);
}

TEST_F(CfgDumpTest, PrintsDevicesAndClassesAndStopsAtABadRow)
{
    const std::string file = Path("devices.kvt").string();
    ASSERT_EQ(Tool("--create " + Quote(file)).status, 0);
    // Values at the edge of 32 bits: -2147483648 is the bit pattern 0x80000000, and 2500000000
    // lies above the signed limit of 2147483647, so it would come back negative if it were cut to
    // a signed 32-bit number.
    ASSERT_EQ(Sqlite(file, "INSERT INTO CFGDEVICE (DEVName, ClassName, Address, ReportWord0, MaxBandwidth, "
                           "ActiveTestInterval) VALUES ('Büro \"Drucker\", 2', 'Printers', '10.1.2.3', -2147483648, "
                           "2500000000, 1.5); INSERT INTO CFGCLASS (CLASSNAME, IconName, AccessTestEnabled) VALUES "
                           "('Printers', 'Printer', 1)")
                  .status,
              0);
    const auto result = Tool(Quote(file));
    EXPECT_EQ(result.status, 0) << result.output;
    // AddressType and AccessTestSchedule are not in the INSERT, so their lines show what a column
    // left out reads as. Dates count from 1899-12-30: 1.5 is noon of the next day, and -363 is
    // 1899-01-01.
    for (const char* line : {"\n[CFGDEVICE]\nName=Büro \"Drucker\", 2\n", "ClassName=Printers\n",
                             "Address=10.1.2.3\n", "AddressType=2\n", "ReportWord0=0x80000000\n",
                             "MaxBandwidth=2500000000\n", "ActiveTestInterval=1899-12-31 12:00:00 (1.500000)\n",
                             "\n[CFGCLASS]\nName=Printers\n", "IconName=Printer\n", "AccessTestEnabled=true\n",
                             "AccessTestSchedule=1899-01-01 00:00:00 (-363.000000)\n"})
        EXPECT_NE(result.output.find(line), std::string::npos) << line << " in\n" << result.output;
    // Networks come before devices, devices before classes.
    EXPECT_LT(result.output.find("[CFGDEVICE]"), result.output.find("[CFGCLASS]"));

    // The bad device is added after the good one, which is therefore already loaded when the load
    // stops at AddressType 17.
    ASSERT_EQ(Sqlite(file, "INSERT INTO CFGDEVICE (DEVName, AddressType) VALUES ('broken', 17)").status, 0);
    const auto bad = Tool(Quote(file));
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.output.find("AddressType"), std::string::npos) << bad.output;
    EXPECT_NE(bad.output.find("Name=Büro"), std::string::npos) << bad.output; // the rows before it are printed
}

TEST_F(CfgDumpTest, PrintsReportsAndNamesTheColumnOfABadRow)
{
    const std::string file = Path("site.kvt").string();
    ASSERT_EQ(Tool("--create " + Quote(file)).status, 0);
    // 0.34375 of a day is 8.25 hours, hence 08:15 on day zero, 1899-12-30. The quotes, comma and
    // slash in the name have to come out unchanged.
    ASSERT_EQ(Sqlite(file, "INSERT INTO CFGREPORT (ID, REPORTNAME, DayIndex, ScheduleTime, FrequencyUnit, Frequency, "
                           "SendEmail, EmailAddress, Content) VALUES (3, 'Weekly \"WAN\", 1/2', 6, 0.34375, 1, 2, "
                           "1, 'noc@example.org', 1)")
                  .status,
              0);
    auto result = Tool(Quote(file));
    EXPECT_EQ(result.status, 0) << result.output;
    // This is one unbroken text from ID to Content, so a line added, dropped or moved in
    // PrintReport fails here and the text has to be changed with it.
    EXPECT_NE(result.output.find("[CFGREPORT]\nID=3\nName=Weekly \"WAN\", 1/2\nDayIndex=6\n"
                                 "ScheduleTime=1899-12-30 08:15:00 (0.343750)\nFrequencyUnit=1\nFrequency=2\n"
                                 "PrintToPrinter=false\nPrintToFile=false\nSendEmail=true\n"
                                 "EmailAddress=noc@example.org\nContent=1\n"),
              std::string::npos)
        << result.output;

    // A row out of range: the rows before it are printed, the column is named
    // and the status is 1.
    ASSERT_EQ(Sqlite(file, "INSERT INTO CFGREPORT (ID, REPORTNAME, DayIndex) VALUES (4, 'Broken', 9)").status, 0);
    // DayIndex 9 makes the load fail after report 3 was read; main prints what the load delivered
    // before it looks at the result.
    result = Tool(Quote(file));
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.output.find("Name=Weekly"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("DayIndex"), std::string::npos) << result.output;
    // The refused row must leave no block of its own, or a reader would take it for a valid
    // report.
    EXPECT_EQ(result.output.find("Name=Broken"), std::string::npos) << result.output;
}

TEST_F(CfgDumpTest, PrintsEachLogGroupWithItsLevels)
{
    const std::string file = Path("site.kvt").string();
    ASSERT_EQ(Tool("--create " + Quote(file)).status, 0);
    // The levels are stored interleaved (Ops, Lab, Ops, Gone), so that grouping by owner can be
    // told from plain table order. 'Gone' names no group in CFGLOGGROUP.
    ASSERT_EQ(Sqlite(file, "INSERT INTO CFGLOGGROUP (LOGGROUP_NAME, Description) VALUES ('Ops', 'operations'), "
                           "('Lab', 'test bench');"
                           "INSERT INTO CFGLOGGROUP_LEVEL (LOGGROUPNAME, LevelName, ReportViaEmail, EmailAddress, "
                           "AutoAcknowledgeMinutes, ResetEnabled) VALUES ('Ops', 'Critical', 1, 'noc@example.org', "
                           "45, 1), ('Lab', 'Info', 0, '', 0, 0), ('Ops', 'Info', 0, '', 0, 0), ('Gone', 'Old', 0, "
                           "'', 0, 0)")
                  .status,
              0);

    const auto result = Tool(Quote(file));
    EXPECT_EQ(result.status, 0) << result.output;
    // Blocks in this order: each group, its levels in stored order, then the
    // level whose group is not stored.
    std::size_t at = 0;
    for (const char* block :
         {"[CFGLOGGROUP]\nName=Ops\nDescription=operations\n",
          "[CFGLOGGROUP_LEVEL]\nGroupName=Ops\nLevelName=Critical\n", "ReportViaEmail=true\nEmailAddress=noc@example.org\n",
          "AutoAcknowledgeMinutes=45\n", "ResetEnabled=false\n",
          "[CFGLOGGROUP_LEVEL]\nGroupName=Ops\nLevelName=Info\n", "[CFGLOGGROUP]\nName=Lab\nDescription=test bench\n",
          "[CFGLOGGROUP_LEVEL]\nGroupName=Lab\nLevelName=Info\n", "[CFGLOGGROUP_LEVEL]\nGroupName=Gone\nLevelName=Old\n"}) {
        // The search starts one past the place of the previous match, so a block that is printed
        // too early counts as missing.
        const std::size_t found = result.output.find(block, at);
        // This has to be an ASSERT: after a miss, npos + 1 wraps round to 0 and the next search
        // would start again at the top.
        ASSERT_NE(found, std::string::npos) << block << " after offset " << at << " in\n" << result.output;
        at = found + 1;
    }

    // A level row the store cannot read: what was read is printed, the
    // error goes to standard error and the status is 1.
    ASSERT_EQ(Sqlite(file, "UPDATE CFGLOGGROUP_LEVEL SET DialogType = 'confirm' WHERE LevelName = 'Old'").status, 0);
    // The spoiled level is the last one stored, so the Lab level before it has been read by the
    // time the load fails.
    const auto broken = Tool(Quote(file));
    EXPECT_EQ(broken.status, 1);
    EXPECT_NE(broken.output.find("DialogType"), std::string::npos) << broken.output;
    EXPECT_NE(broken.output.find("GroupName=Lab\nLevelName=Info\n"), std::string::npos) << broken.output;
}

TEST_F(CfgDumpTest, PrintsTheEventsOfEachOwnerKind)
{
    const std::string file = Path("events.kvt").string();
    ASSERT_EQ(Tool("--create " + Quote(file)).status, 0);
    // The doubled quote is SQL for a single one, so the owner is stored as router's. Filter word
    // -1 has all 32 bits set and prints as 0xffffffff; 256 prints as 0x00000100.
    ASSERT_EQ(Sqlite(file, "INSERT INTO CFGCLASSEVENT (CLASSNAME, Kind, Message, FilterWord0) VALUES ('Servers', 3, "
                           "'CPU \"high\", again', -1);"
                           "INSERT INTO CFGDEVICEEVENT (DEVICENAME, Kind, Threshold, SampleTime) VALUES ('router''s', 7, "
                           "80, -363.09375);"
                           "INSERT INTO CFGNETWORKEVENT (NETWORKNAME, Kind, Direction, FilterWord7) VALUES ('LAN', "
                           "1004, 0, 256);")
                  .status,
              0);

    const auto result = Tool(Quote(file));
    EXPECT_EQ(result.status, 0) << result.output;
    // In a negative date the fraction still counts forward from midnight: -363 is 1899-01-01 and
    // 0.09375 of a day is 2.25 hours, so 02:15. None of the rows sets CompareTime; its 7306 days,
    // 1920-01-01, are what a column left out reads as.
    for (const char* block :
         {"[CFGCLASSEVENT]\nOwner=Servers\nKind=3\n", "Message=CPU \"high\", again\n", "FilterWord0=0xffffffff\n",
          "[CFGDEVICEEVENT]\nOwner=router's\nKind=7\n", "Threshold=80\n",
          "SampleTime=1899-01-01 02:15:00 (-363.093750)\n", "[CFGNETWORKEVENT]\nOwner=LAN\nKind=1004\n",
          "Direction=0\n", "FilterWord7=0x00000100\n", "CompareTime=1920-01-01 00:00:00 (7306.000000)\n"})
        EXPECT_NE(result.output.find(block), std::string::npos) << block << " in\n" << result.output;
    // Class, device and network events, in that order, after the settings.
    EXPECT_LT(result.output.find("[CFGWARDLINE]"), result.output.find("[CFGCLASSEVENT]"));
    // The three event tables are loaded and printed one after the other in main, so this order
    // follows from the order of the calls there.
    EXPECT_LT(result.output.find("[CFGCLASSEVENT]"), result.output.find("[CFGDEVICEEVENT]"));
    EXPECT_LT(result.output.find("[CFGDEVICEEVENT]"), result.output.find("[CFGNETWORKEVENT]"));

    // An event row that cannot be read: the tool says why and fails.
    ASSERT_EQ(Sqlite(file, "INSERT INTO CFGDEVICEEVENT (DEVICENAME, Threshold) VALUES ('bad', 'lots')").status, 0);
    // Text in the numeric Threshold column makes the load of the device events fail, and main then
    // stops before the network events.
    const auto bad = Tool(Quote(file));
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.output.find("Threshold"), std::string::npos) << bad.output;
}

// The file at the path is plain text, so its first line, read back at the end, shows whether
// --create wrote over it.
TEST_F(CfgDumpTest, CreateRefusesAnExistingFile)
{
    const std::string file = Path("site.kvt").string();
    { std::ofstream(file) << "keep me"; }
    const auto result = Tool("--create " + Quote(file));
    EXPECT_EQ(result.status, 1);
    // The message is looked up by its number in the string table, so the test holds when the
    // wording there is changed.
    EXPECT_NE(result.output.find(LoadResourceString(334)), std::string::npos) << result.output;
    std::ifstream in(file);
    std::string content;
    std::getline(in, content);
    EXPECT_EQ(content, "keep me");
}

TEST_F(CfgDumpTest, FileThatCannotBeOpenedGivesTheStoresErrorAndStatusOne)
{
    // Two ways for a path to fail: nothing is there, and what is there is not a database. In the
    // first case opening has to fail rather than make a new, empty file; only --create makes one.
    const struct {
        const char* name;
        const char* content; // null: no file
        std::string expected;
    } cases[] = {
        {"missing.kvt", nullptr, "unable to open database file"},
        {"text.db", "just some text, not a configuration", LoadResourceString(558)},
    };
    for (const auto& c : cases) {
        const std::string file = Path(c.name).string();
        // The unnamed stream is destroyed at the end of the statement, which writes the text out
        // before the tool runs.
        if (c.content != nullptr)
            std::ofstream(file) << c.content;
        const auto result = Tool(Quote(file));
        EXPECT_EQ(result.status, 1) << c.name;
        EXPECT_NE(result.output.find(c.expected), std::string::npos) << result.output;
    }
    // A well-formed database is refused as well when its version text is not one the program
    // takes, and with a message of its own.
    const std::string old = Path("old.kvt").string();
    ASSERT_EQ(Tool("--create " + Quote(old)).status, 0);
    Sqlite(old, "UPDATE CFGWARDLINE SET DBVersion = 'DBV1.0'");
    const auto result = Tool(Quote(old));
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.output.find(LoadResourceString(625)), std::string::npos) << result.output;

    // Without arguments main ends in Usage, whose status 2 lets a script tell a wrong call from a
    // file that failed.
    EXPECT_EQ(Tool("").status, 2);
}

TEST_F(CfgDumpTest, TextsWithLineBreaksAndBackslashesStayOnTheirLine)
{
    const std::string file = Path("site.kvt").string();
    ASSERT_EQ(Tool("--create " + Quote(file)).status, 0);
    // char(10), char(13) and char(27) store a real line break, carriage return and escape
    // character. Printed raw, the network's name would look like the start of a device block named
    // fake.
    ASSERT_EQ(Sqlite(file, "INSERT INTO CFGNETWORK (NETWORKNAME, Description) VALUES ('LAN' || char(10) || "
                           "'[CFGDEVICE]' || char(10) || 'Name=fake', 'C:\\dir\\new' || char(13) || char(27) || "
                           "'[2J');"
                           "INSERT INTO CFGDEVICE (DEVName) VALUES ('web' || char(10) || '  Office');")
                  .status,
              0);

    const auto result = Tool(Quote(file));
    EXPECT_EQ(result.status, 0) << result.output;
    // Each text begins and ends with a line break, so it has to fill its lines completely. The \n,
    // \r and \x1B expected within the values are printed characters, not control bytes, and each
    // stored backslash comes back as two.
    for (const char* line : {"\nName=LAN\\n[CFGDEVICE]\\nName=fake\n", "\nDescription=C:\\\\dir\\\\new\\r\\x1B[2J\n",
                             "\n[CFGDEVICE]\nName=web\\n  Office\n"})
        EXPECT_NE(result.output.find(line), std::string::npos) << line << " in\n" << result.output;
    // One device block: the network's name did not make a second one.
    EXPECT_EQ(result.output.find("[CFGDEVICE]\nName=fake"), std::string::npos) << result.output;
    // The first and the last occurrence are the same only when there is at most one, and the loop
    // above has already found one.
    EXPECT_EQ(result.output.find("\n[CFGDEVICE]"), result.output.rfind("\n[CFGDEVICE]")) << result.output;

    const auto tree = Tool("--tree " + Quote(file));
    EXPECT_EQ(tree.status, 0) << tree.output;
    // The whole output is compared: the Log root is printed although it has no groups, and names
    // in the tree are escaped just as in the records.
    EXPECT_EQ(tree.output, "Network\n"
                           "  LAN\\n[CFGDEVICE]\\nName=fake\n"
                           "Device\n"
                           "  web\\n  Office\n"
                           "Log\n");
}

// A path that is no configuration database file, or one without settings:
// the tool says what is wrong, exit status 1, and waits on nothing.
struct Unusable {
    // Also serves as the last part of the test's name, where GoogleTest accepts letters and digits
    // but no blanks or punctuation.
    const char* name;
    // Called from within the test, because the parameters are made when the tests are registered,
    // before a fixture and its folder exist.
    std::function<std::string(const std::filesystem::path& folder)> make; // gives the path to pass
    // A part of the message that has to appear both with and without --tree.
    const char* said;
};

// GoogleTest finds this function by the parameter's type when it prints one; without it a failure
// would show the struct's raw bytes.
void PrintTo(const Unusable& c, std::ostream* out)
{
    *out << c.name;
}

// WithParamInterface is added to the existing fixture because TestWithParam would bring in a
// second ::testing::Test base.
class CfgDumpUnusableTest : public CfgDumpTest, public ::testing::WithParamInterface<Unusable> {};

TEST_P(CfgDumpUnusableTest, IsNamedWithStatusOne)
{
    const std::string path = GetParam().make(m_Folder);
    // Both modes get the same path, one after the other, as they reach the file by different ways:
    // main opens a CConfig itself, while --tree goes through PrintTree and the system document.
    // The first run must therefore not turn the path into something the second accepts.
    for (const std::string mode : {"", "--tree "}) {
        SCOPED_TRACE(mode);
        const auto result = Tool(mode + Quote(path));
        EXPECT_EQ(result.status, 1) << result.output;
        // The tool has to repeat the path as it was given, including a trailing slash, so that the
        // user recognises the argument.
        EXPECT_NE(result.output.find("korvane-cfgdump: " + path + ": "), std::string::npos) << result.output;
        EXPECT_NE(result.output.find(GetParam().said), std::string::npos) << result.output;
        EXPECT_EQ(result.output.find("Internal Error"), std::string::npos) << result.output;
        EXPECT_EQ(result.output.find("\nNetwork\n"), std::string::npos) << result.output;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Paths, CfgDumpUnusableTest,
    ::testing::Values(
        Unusable{"NamedPipe",
                 [](const std::filesystem::path& folder) {
                     // Opening a FIFO for reading normally blocks until a writer comes, so a tool
                     // that opened this path without looking at its type would hang the test.
                     const std::filesystem::path pipe = folder / "pipe.kvt";
                     // EXPECT is needed in these functions: an ASSERT leaves with a plain return,
                     // which does not compile in a function that returns a string.
                     EXPECT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
                     return pipe.string();
                 },
                 "a named pipe (FIFO), not a configuration database file"},
        Unusable{"Folder",
                 [](const std::filesystem::path& folder) {
                     std::filesystem::create_directory(folder / "configs");
                     return (folder / "configs").string();
                 },
                 "a folder"},
        Unusable{"FolderWithTrailingSlash",
                 [](const std::filesystem::path& folder) {
                     // With the slash at its end the path has an empty filename, the case
                     // PrintTree answers with its own text. The expected word is short enough to
                     // fit that text too.
                     std::filesystem::create_directory(folder / "configs");
                     return (folder / "configs").string() + "/";
                 },
                 "folder"},
        Unusable{"DatabaseWithoutSettings",
                 [](const std::filesystem::path& folder) {
                     // The table stays and its rows go, which leaves a well-formed database
                     // without settings to load.
                     const std::filesystem::path file = folder / "bare.kvt";
                     std::string error;
                     EXPECT_TRUE(CConfig::CreateDatabaseFile(file, error)) << error;
                     EXPECT_EQ(Sqlite(file, "DELETE FROM CFGWARDLINE").status, 0);
                     return file.string();
                 },
                 "row ID 1 of table CFGWARDLINE is missing"}),
    [](const ::testing::TestParamInfo<Unusable>& info) { return std::string(info.param.name); });

// Losing a network in the conversion is reported but is no failure, so the status stays 0 and the
// rest is printed.
TEST_F(CfgDumpTest, ArchiveConvertedWithoutItsLastNetworkSaysSoAndPrintsTheRest)
{
    const std::filesystem::path file = Path("old.kvt");
    CCfgNet lan;
    lan.SetName("LAN");
    CCfgNet wan;
    wan.SetName("WAN");
    // Encode gives the archive's bytes in memory so that its end can be cut off. Without its last
    // 4 bytes the final record, WAN, is incomplete while LAN before it is whole.
    auto bytes = CCfgArchive::Encode(CCfgWardline(), {&lan, &wan});
    bytes.resize(bytes.size() - 4);
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    const auto result = Tool(Quote(file.string()));
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_NE(result.output.find("Name=LAN\n"), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("Name=WAN\n"), std::string::npos) << result.output;
    const std::string prefix = "korvane-cfgdump: " + file.string() + ": ";
    const std::size_t notice = result.output.find(prefix);
    ASSERT_NE(notice, std::string::npos) << result.output;
    // Takes the message from its prefix up to the next line break, so that the two checks below
    // have to be met by the same line.
    const std::string line = result.output.substr(notice, result.output.find('\n', notice) - notice);
    EXPECT_NE(line.find("network record 2 is left out"), std::string::npos) << line;
    EXPECT_NE(line.find("kept as " + file.string() + ".bak"), std::string::npos) << line;

    // Converted once: the database prints without a notice.
    const auto again = Tool(Quote(file.string()));
    // The first run left a database under the same name, so there is nothing to convert and
    // nothing to report.
    EXPECT_EQ(again.status, 0) << again.output;
    EXPECT_EQ(again.output.find("korvane-cfgdump:"), std::string::npos) << again.output;
}

TEST_F(CfgDumpTest, TreeOfAnArchiveConvertedWithoutANetworkSaysSo)
{
    const std::filesystem::path file = Path("old.kvt");
    CCfgNet lan;
    lan.SetName("LAN");
    // Here a whole archive gets a fragment added, where the test above cuts a record short. Either
    // way the incomplete network is number 2, counted from 1.
    auto bytes = CCfgArchive::Encode(CCfgWardline(), {&lan});
    bytes.insert(bytes.end(), {0, 0, 0, 0, 1, 0}); // a second network cut after 6 bytes
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // PrintTree prints no conversion notice itself, so this one has to come out of the document's
    // load.
    const auto result = Tool("--tree " + Quote(file.string()));
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_NE(result.output.find("Network\n  LAN\n"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("network record 2 is left out"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("kept as " + file.string() + ".bak"), std::string::npos) << result.output;
}

TEST_F(CfgDumpTest, TreeShowsWhatTheProgramLoads)
{
    const std::string file = Path("site.kvt").string();
    ASSERT_EQ(Tool("--create " + Quote(file)).status, 0);
    // Added in an order other than the tree's: the tree has networks first,
    // then classes with their devices and the devices without a class, then
    // log groups; each kind in the order its rows were added.
    ASSERT_EQ(Sqlite(file, "INSERT INTO CFGLOGGROUP (LOGGROUP_NAME) VALUES ('Operations');"
                           "INSERT INTO CFGDEVICE (DEVName, ClassName) VALUES ('uplink', ''), ('web', 'Servers'),"
                           "  ('lp', 'Printers'), ('mail', 'Servers');"
                           "INSERT INTO CFGCLASS (CLASSNAME) VALUES ('Servers'), ('Printers');"
                           "INSERT INTO CFGNETWORK (NETWORKNAME) VALUES ('Office'), ('Backbone');"
                           "INSERT INTO CFGLOGGROUP (LOGGROUP_NAME) VALUES ('Network');"
                           "INSERT INTO CFGDEVICEEVENT (DEVICENAME, Kind) VALUES ('web', 1);")
                  .status,
              0);
    // Taken before and compared after the run: showing the tree must leave the stored content as
    // it was.
    const std::string before = config_test::Dump(file);

    const auto result = Tool("--tree " + Quote(file));
    EXPECT_EQ(result.status, 0) << result.output;
    // web and mail stand together although lp was added between them, and uplink, without a class,
    // follows the classes although it was added first. The log group called Network shares its
    // name with a root and still has to appear under Log. The event of web adds no line.
    EXPECT_EQ(result.output, "Network\n"
                             "  Office\n"
                             "  Backbone\n"
                             "Device\n"
                             "  Servers\n"
                             "    web\n"
                             "    mail\n"
                             "  Printers\n"
                             "    lp\n"
                             "  uplink\n"
                             "Log\n"
                             "  Operations\n"
                             "  Network\n");
    EXPECT_EQ(config_test::Dump(file), before);
}

TEST_F(CfgDumpTest, TreeReportsWhatItCannotPlace)
{
    const std::string file = Path("site.kvt").string();
    ASSERT_EQ(Tool("--create " + Quote(file)).status, 0);
    // A device whose class is not stored is no reason to fail: it goes straight under Device, the
    // message names the missing class and the status stays 0.
    ASSERT_EQ(Sqlite(file, "INSERT INTO CFGDEVICE (DEVName, ClassName) VALUES ('orphan', 'Gone');").status, 0);
    const auto result = Tool("--tree " + Quote(file));
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_NE(result.output.find("Device\n  orphan\n"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("Gone"), std::string::npos) << result.output;
}

TEST_F(CfgDumpTest, TreeOfACorruptDatabaseFailsAndLeavesItAsItWas)
{
    const std::filesystem::path file = Path("site.kvt");
    ASSERT_EQ(Tool("--create " + Quote(file.string())).status, 0);
    ASSERT_EQ(Sqlite(file, "INSERT INTO CFGNETWORK (NETWORKNAME) VALUES ('Office');").status, 0);
    // Keep the header, damage every page after the first.
    std::string bytes;
    {
        // The block closes the stream before the same file is opened for writing further down.
        std::ifstream in(file, std::ios::binary);
        { const std::string text = ReadStream(in); bytes.assign(text.begin(), text.end()); }
    }
    // Without bytes past the first page the loop below would damage nothing.
    ASSERT_GT(bytes.size(), 4096u);
    for (std::size_t at = 4096; at < bytes.size(); ++at)
        bytes[at] = static_cast<char>(0xA5);
    // An SQLite file starts with a header of 100 bytes, so offset 100 holds the type of the first
    // page's tree, and 0xFF is not a valid type. The file still looks like a database, but its
    // schema cannot be read.
    bytes[100] = static_cast<char>(0xFF); // and the first page's tree header
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << bytes;
    }

    const auto result = Tool("--tree " + Quote(file.string()));
    EXPECT_EQ(result.status, 1) << result.output;
    EXPECT_NE(result.output.find("korvane-cfgdump: " + file.string() + ": "), std::string::npos) << result.output;
    // No part of a tree may be shown: PrintTree writes its first line after LoadConfiguration has
    // succeeded.
    EXPECT_EQ(result.output.find("Network\n"), std::string::npos) << result.output;
    std::string after;
    {
        std::ifstream in(file, std::ios::binary);
        { const std::string text = ReadStream(in); after.assign(text.begin(), text.end()); }
    }
    // EXPECT_EQ would print both binary contents on a failure.
    EXPECT_TRUE(after == bytes) << "the file was changed";
    // SQLite can keep a -journal file beside a database it is writing to, and a conversion leaves
    // a .bak; neither may be there after a failed load.
    EXPECT_FALSE(std::filesystem::exists(file.string() + "-journal"));
    EXPECT_FALSE(std::filesystem::exists(file.string() + ".bak"));
}

} // namespace
