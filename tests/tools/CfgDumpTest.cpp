// korvane-cfgdump as a user runs it: making a database, printing one whose
// network and events were added with sqlite3, and a file it cannot open.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "../config/ConfigTestSupport.h"
#include "config/CCfgArchive.h"
#include "config/CConfig.h"
#include "config/CCfgWardline.h"
#include "resources/StringTable.h"

namespace {

using config_test::Quote;
using config_test::RunCommand;
using config_test::Sqlite;

class CfgDumpTest : public config_test::TempFolderTest {
protected:
    config_test::CommandResult Tool(const std::string& arguments)
    {
        return RunCommand(std::string(KORVANE_CFGDUMP_PATH) + " " + arguments);
    }
};

TEST_F(CfgDumpTest, CreatesADatabaseAndPrintsItsRecords)
{
    const std::string file = Path("site.kvt").string();
    ASSERT_EQ(Tool("--create " + Quote(file)).status, 0);
    EXPECT_NE(Sqlite(file, ".tables").output.find("CFGNETWORK"), std::string::npos);
    ASSERT_EQ(Sqlite(file, "INSERT INTO CFGNETWORK (NETWORKNAME, AdapterAddress, ReportWord0) VALUES ('LAN', "
                           "'00:A0:24:5B:1C:0F', 5)")
                  .status,
              0);
    {
        CConfig config;
        ASSERT_TRUE(config.Open(std::filesystem::path(file)));
        auto settings = config.LoadSystemSettings();
        ASSERT_NE(settings, nullptr);
        ASSERT_TRUE(settings->SetMessagingPassword("HunterTwo-Mail"));
        ASSERT_TRUE(config.SaveSystemSettings(*settings));
    }

    const auto result = Tool(Quote(file));
    EXPECT_EQ(result.status, 0) << result.output;
    for (const char* line : {"[CFGWARDLINE]\nDBVersion=DBV2.0a\n", "EventClearMinutes=10\n",
                             "ResetTotalsTime=1910-01-01 08:00:00 (3654.333333)\n", "MessagingPassword=(set)\n",
                             "ConfigPassword=(none)\n", "[CFGNETWORK]\nName=LAN\n",
                             "AdapterAddress=00:a0:24:5b:1c:0f\n", "Column5Date=null\n", "ReportWord0=0x00000005\n"})
        EXPECT_NE(result.output.find(line), std::string::npos) << line << " in\n" << result.output;
    EXPECT_EQ(result.output.find("HunterTwo"), std::string::npos);
}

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
    EXPECT_TRUE(std::filesystem::exists(Path("old.kvt.bak")));
    EXPECT_NE(Sqlite(file, ".tables").output.find("CFGWARDLINE"), std::string::npos);
}

TEST_F(CfgDumpTest, PrintsTheEventsOfEachOwnerKind)
{
    const std::string file = Path("events.kvt").string();
    ASSERT_EQ(Tool("--create " + Quote(file)).status, 0);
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
    for (const char* block :
         {"[CFGCLASSEVENT]\nOwner=Servers\nKind=3\n", "Message=CPU \"high\", again\n", "FilterWord0=0xffffffff\n",
          "[CFGDEVICEEVENT]\nOwner=router's\nKind=7\n", "Threshold=80\n",
          "SampleTime=1899-01-01 02:15:00 (-363.093750)\n", "[CFGNETWORKEVENT]\nOwner=LAN\nKind=1004\n",
          "Direction=0\n", "FilterWord7=0x00000100\n", "CompareTime=1920-01-01 00:00:00 (7306.000000)\n"})
        EXPECT_NE(result.output.find(block), std::string::npos) << block << " in\n" << result.output;
    // Class, device and network events, in that order, after the settings.
    EXPECT_LT(result.output.find("[CFGWARDLINE]"), result.output.find("[CFGCLASSEVENT]"));
    EXPECT_LT(result.output.find("[CFGCLASSEVENT]"), result.output.find("[CFGDEVICEEVENT]"));
    EXPECT_LT(result.output.find("[CFGDEVICEEVENT]"), result.output.find("[CFGNETWORKEVENT]"));

    // An event row that cannot be read: the tool says why and fails.
    ASSERT_EQ(Sqlite(file, "INSERT INTO CFGDEVICEEVENT (DEVICENAME, Threshold) VALUES ('bad', 'lots')").status, 0);
    const auto bad = Tool(Quote(file));
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.output.find("Threshold"), std::string::npos) << bad.output;
}

TEST_F(CfgDumpTest, CreateRefusesAnExistingFile)
{
    const std::string file = Path("site.kvt").string();
    { std::ofstream(file) << "keep me"; }
    const auto result = Tool("--create " + Quote(file));
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.output.find(LoadResourceString(334)), std::string::npos) << result.output;
    std::ifstream in(file);
    std::string content;
    std::getline(in, content);
    EXPECT_EQ(content, "keep me");
}

TEST_F(CfgDumpTest, FileThatCannotBeOpenedGivesTheStoresErrorAndStatusOne)
{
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
        if (c.content != nullptr)
            std::ofstream(file) << c.content;
        const auto result = Tool(Quote(file));
        EXPECT_EQ(result.status, 1) << c.name;
        EXPECT_NE(result.output.find(c.expected), std::string::npos) << result.output;
    }
    const std::string old = Path("old.kvt").string();
    ASSERT_EQ(Tool("--create " + Quote(old)).status, 0);
    Sqlite(old, "UPDATE CFGWARDLINE SET DBVersion = 'DBV1.0'");
    const auto result = Tool(Quote(old));
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.output.find(LoadResourceString(625)), std::string::npos) << result.output;

    EXPECT_EQ(Tool("").status, 2);
}

} // namespace
