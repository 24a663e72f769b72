// Device and class rows on real SQLite files: rows written by hand with
// sqlite3 load, saved records reload equal, names are keys (renames,
// duplicates, exact comparison), deletes remove exactly their rows, values
// out of range are refused, and one report's bit leaves every device.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ConfigTestSupport.h"
#include "config/CConfig.h"

namespace {

namespace fs = std::filesystem;
using config_test::Dump;
using config_test::Sqlite;
using config_test::StoreFileTest;
using platform::OleDateTime;

// The tests build rows with sqlite3 and read them through the store, or save through the store and
// read the file with sqlite3, so a mistake shared by the store's own load and save cannot hide.
// The two load helpers expect success and add the store's error text to a failure message. A test
// that wants a load to fail therefore calls the store directly. A dump of the whole file taken
// before and after a step is how a test shows that nothing changed.
class CConfigDevicesTest : public StoreFileTest {
protected:
    // Starts from an empty list on each call, so the size it returns is the number of rows read.
    // The error text is fetched only when the expectation fails. That matters because reading it
    // also clears it.
    std::vector<std::unique_ptr<CCfgDevice>> LoadDevices(CConfig& config)
    {
        std::vector<std::unique_ptr<CCfgDevice>> devices;
        EXPECT_TRUE(config.LoadDevices(devices)) << config.GetErrorText();
        return devices;
    }

    // Works as the device helper does, with a list of its own for the class rows.
    std::vector<std::unique_ptr<CCfgClass>> LoadClasses(CConfig& config)
    {
        std::vector<std::unique_ptr<CCfgClass>> classes;
        EXPECT_TRUE(config.LoadClasses(classes)) << config.GetErrorText();
        return classes;
    }

    // One sqlite3 statement that must succeed; its output.
    std::string Sql(const std::string& sql)
    {
        // The status is checked with EXPECT, since the ASSERT macros return without a value and
        // cannot stand in a function that returns a string. A failed statement is reported and the
        // test goes on with whatever output there was.
        const auto result = Sqlite(m_File, sql);
        EXPECT_EQ(result.status, 0) << sql << ": " << result.output;
        return result.output;
    }
};

TEST_F(CConfigDevicesTest, DeviceRowWrittenByHandLoadsIntoEveryField)
{
    // The report words are given in signed form, as the columns hold them: -1 has all 32 bits set
    // and -2147483648 has only the top one. The interval 1.5 is a day number with a fraction,
    // counted from 1899-12-30.
    Sql("INSERT INTO CFGDEVICE (DEVName, Description, ClassName, Column4Flag, DialUpDestination, AddressType, "
        "Address, IconName, ActiveTestEnabled, ActiveTestInterval, ReportWord0, ReportWord1, ReportWord2, "
        "ReportWord3, CsvLogging, MaxBandwidth, IpConversationReporting) VALUES ('gw', 'edge router', 'Routers', 1, "
        "1, 1, '53:45:4e:44:00:00', 'Router', 1, 1.5, -1, 1, 2147483647, -2147483648, 1, 100000000, 1)");
    // Defaults of the table for the other row; an earlier writer's signed
    // form of 2.5 Gb/s.
    Sql("INSERT INTO CFGDEVICE (DEVName, MaxBandwidth) VALUES ('plain', -1794967296)");
    auto config = OpenStore();
    auto devices = LoadDevices(*config);
    ASSERT_EQ(devices.size(), 2u);
    const CCfgDevice& gw = *devices[0];
    EXPECT_EQ(gw.GetName(), "gw");
    EXPECT_EQ(gw.GetDescription(), "edge router");
    EXPECT_EQ(gw.GetDeviceClass(), "Routers");
    EXPECT_TRUE(gw.IsColumn4Flag());
    EXPECT_TRUE(gw.IsDialUpDestination());
    EXPECT_EQ(gw.GetAddressType(), CCfgDevice::kAddressMac);
    EXPECT_EQ(gw.GetAddress(), "53:45:4e:44:00:00");
    EXPECT_EQ(gw.GetIconName(), "Router");
    EXPECT_TRUE(gw.IsActiveTestEnabled());
    // Day 1 after 1899-12-30 is 1899-12-31, and half a day more makes it 12:00.
    EXPECT_EQ(gw.GetActiveTestInterval().Format("%Y-%m-%d %H:%M"), "1899-12-31 12:00");
    // The same 32 bits are read back as an unsigned number, so -1 becomes 0xFFFFFFFF.
    EXPECT_EQ(gw.GetReportWord(0), 0xFFFFFFFFu);
    EXPECT_EQ(gw.GetReportWord(1), 1u);
    EXPECT_EQ(gw.GetReportWord(2), 0x7FFFFFFFu);
    EXPECT_EQ(gw.GetReportWord(3), 0x80000000u);
    // Report 128 is the last id with a bit: 127 / 32 gives word 3 and 127 % 32 gives bit 31. That
    // is the one bit set by -2147483648.
    EXPECT_TRUE(gw.IsReportMember(128));
    EXPECT_TRUE(gw.IsCsvLoggingEnabled());
    EXPECT_EQ(gw.GetMaxBandwidth(), 100'000'000u);
    EXPECT_TRUE(gw.IsIpConversationReporting());
    EXPECT_FALSE(gw.IsNew());

    const CCfgDevice& plain = *devices[1];
    EXPECT_EQ(plain.GetAddressType(), CCfgDevice::kAddressIp);
    // The row left this column out, so the table's default shows here: 1899-01-01 lies 363 days
    // before day zero, a negative day number.
    EXPECT_EQ(plain.GetActiveTestInterval().Format("%Y-%m-%d %H:%M:%S"), "1899-01-01 00:00:00");
    // The negative number is read as its unsigned 32-bit form: 4294967296 - 1794967296 =
    // 2500000000.
    EXPECT_EQ(plain.GetMaxBandwidth(), 2'500'000'000u);
    EXPECT_FALSE(plain.IsNew());
}

TEST_F(CConfigDevicesTest, ClassRowWrittenByHandLoads)
{
    // 36526 is the day number of 2000-01-01, and a quarter of a day is 06:00.
    Sql("INSERT INTO CFGCLASS (CLASSNAME, Description, IconName, AccessTestEnabled, AccessTestSchedule) VALUES "
        "('Servers', 'racks', 'Server', 1, 36526.25)");
    Sql("INSERT INTO CFGCLASS (CLASSNAME) VALUES ('Bare')");
    auto config = OpenStore();
    auto classes = LoadClasses(*config);
    ASSERT_EQ(classes.size(), 2u);
    EXPECT_EQ(classes[0]->GetName(), "Servers");
    EXPECT_EQ(classes[0]->GetDescription(), "racks");
    EXPECT_EQ(classes[0]->GetIconName(), "Server");
    EXPECT_TRUE(classes[0]->IsAccessTestEnabled());
    EXPECT_EQ(classes[0]->GetAccessTestSchedule().Format("%Y-%m-%d %H:%M"), "2000-01-01 06:00");
    EXPECT_FALSE(classes[0]->IsNew());
    // A row with nothing but a name must equal a record with nothing but a name. The defaults of
    // the table and those of the constructor have to agree, so a change to one needs the same
    // change to the other.
    EXPECT_TRUE(*classes[1] == [] {
        CCfgClass bare;
        bare.SetName("Bare");
        return bare;
    }());
}

TEST_F(CConfigDevicesTest, RowsLoadInIdOrderAndAnEmptyTableLeavesTheListAlone)
{
    auto config = OpenStore();
    std::vector<std::unique_ptr<CCfgDevice>> devices;
    // One record is put in beforehand, so a load that cleared the list would show as a size of 0.
    devices.push_back(std::make_unique<CCfgDevice>());
    EXPECT_TRUE(config->LoadDevices(devices));
    EXPECT_EQ(devices.size(), 1u);
    std::vector<std::unique_ptr<CCfgClass>> classes;
    EXPECT_TRUE(config->LoadClasses(classes));
    EXPECT_TRUE(classes.empty());

    // The rows go in as 7, 3, 5, so the order 3, 5, 7 expected below cannot be the order of
    // insertion.
    Sql("INSERT INTO CFGDEVICE (ID, DEVName) VALUES (7, 'seven'); INSERT INTO CFGDEVICE (ID, DEVName) VALUES (3, "
        "'three'); INSERT INTO CFGDEVICE (ID, DEVName) VALUES (5, 'five')");
    Sql("INSERT INTO CFGCLASS (ID, CLASSNAME) VALUES (9, 'nine'); INSERT INTO CFGCLASS (ID, CLASSNAME) VALUES (2, "
        "'two')");
    // The assignment replaces the list and with it the record put in above, which is why three are
    // expected and not four.
    devices = LoadDevices(*config);
    ASSERT_EQ(devices.size(), 3u);
    EXPECT_EQ(devices[0]->GetName(), "three");
    EXPECT_EQ(devices[1]->GetName(), "five");
    EXPECT_EQ(devices[2]->GetName(), "seven");
    classes = LoadClasses(*config);
    ASSERT_EQ(classes.size(), 2u);
    EXPECT_EQ(classes[0]->GetName(), "two");
    EXPECT_EQ(classes[1]->GetName(), "nine");
}

// Names and texts that a statement built from them would break.
const char* const kAwkwardTexts[] = {
    "it's",
    "say \"hi\"",
    "a, b, c",
    "x'); DROP TABLE CFGDEVICE; --",
    "Zürich Büro ✓ 東京",
    "back\\slash %s %d ?1",
    "tab\tand\nnewline",
};

// Each record gets its own mix of flags, numbers and bits, so two columns swapped in the save or
// the load show up as a difference. The comparison by index relies on rows loading in ID order,
// which here is the order of saving.
TEST_F(CConfigDevicesTest, SavedDevicesReloadEqualFieldByField)
{
    std::vector<CCfgDevice> saved;
    int n = 0;
    for (const char* text : kAwkwardTexts) {
        CCfgDevice d;
        // The running number keeps the names apart. The slash in front of it is stored as "-".
        d.SetName(std::string(text) + "/" + std::to_string(n));
        d.SetDescription(std::string(text) + " / desc");
        d.SetDeviceClass(text);
        d.SetAddress(text);
        d.SetIconName(text);
        d.SetColumn4Flag(n % 2 == 0);
        d.SetDialUpDestination(n % 3 == 0);
        // Runs through 0 to 5, the range a load accepts, and starts again at 0 for the seventh
        // record.
        d.SetAddressType(n % 6);
        d.SetActiveTestEnabled(n % 2 == 1);
        // Starts at 1899-01-01 and stays negative. Below zero the fraction still counts forward
        // within the day: for n = 1 the value is -361.75, which is 1899-01-03 at 18:00.
        d.SetActiveTestInterval(OleDateTime(-363.0 + n * 1.25));
        d.SetCsvLoggingEnabled(n % 2 == 1);
        // The first speed is above 2147483647, the largest signed 32-bit number, so it fails if
        // the value passes through a signed type on the way.
        d.SetMaxBandwidth(n == 0 ? 2'500'000'000u : 9'600u * static_cast<std::uint32_t>(n));
        d.SetIpConversationReporting(n % 2 == 0);
        d.SetReportMember(1 + n, true);
        // Gives the ids 32, 48, 64, 80, 96, 112 and 128, which reach all four words. Of these 32,
        // 64, 96 and 128 are the top bits of their words, where the stored number turns negative.
        d.SetReportMember(32 + n * 16, true);
        // Loaded records come back not marked as new, so the expected ones are set the same way.
        d.SetNew(false);
        saved.push_back(std::move(d));
        ++n;
    }
    {
        // This store goes out of scope before the file is read, so the reload below uses one
        // opened afresh and sees what the file holds.
        auto config = OpenStore();
        for (const auto& d : saved)
            ASSERT_TRUE(config->SaveDevice(d)) << d.GetName() << ": " << config->GetErrorText();
    }
    // The unsigned speed is stored as itself, not as a negative number.
    EXPECT_EQ(Sql("SELECT MaxBandwidth FROM CFGDEVICE ORDER BY ID LIMIT 1"), "2500000000\n");
    // The name was set as "it's/0". The quote is kept, and the slash has become "-".
    EXPECT_EQ(Sql("SELECT DEVName FROM CFGDEVICE WHERE ID = 1"), "it's-0\n");

    auto config = OpenStore();
    auto devices = LoadDevices(*config);
    ASSERT_EQ(devices.size(), saved.size());
    for (std::size_t i = 0; i < saved.size(); ++i) {
        EXPECT_TRUE(*devices[i] == saved[i]) << saved[i].GetName();
        EXPECT_EQ(devices[i]->GetDescription(), saved[i].GetDescription());
        EXPECT_EQ(devices[i]->GetAddress(), saved[i].GetAddress());
    }

    // Saving what was loaded changes nothing in the file.
    const std::string before = Dump(m_File);
    // With no old name given, each record is found by its own name and written over its own row.
    // An added row, a new ID or a value written in another form would change the dump.
    for (const auto& d : devices)
        ASSERT_TRUE(config->SaveDevice(*d));
    EXPECT_EQ(Dump(m_File), before);
}

// Saves and loads go through one open store here. The texts serve as names as they are, since they
// differ from one another and hold no slash that would be changed.
TEST_F(CConfigDevicesTest, SavedClassesReloadEqualFieldByField)
{
    std::vector<CCfgClass> saved;
    int n = 0;
    for (const char* text : kAwkwardTexts) {
        CCfgClass k;
        k.SetName(text);
        k.SetDescription(std::string(text) + "/x");
        k.SetIconName(text);
        k.SetAccessTestEnabled(n % 2 == 0);
        // Steps of six hours from 2000-01-01 00:00. The divisor has to be 4.0, because n / 4 in
        // whole numbers would give the first four records the same time.
        k.SetAccessTestSchedule(OleDateTime(36526.0 + n / 4.0));
        saved.push_back(std::move(k));
        ++n;
    }
    auto config = OpenStore();
    for (const auto& k : saved)
        ASSERT_TRUE(config->SaveClass(k)) << k.GetName() << ": " << config->GetErrorText();
    auto classes = LoadClasses(*config);
    ASSERT_EQ(classes.size(), saved.size());
    for (std::size_t i = 0; i < saved.size(); ++i)
        EXPECT_TRUE(*classes[i] == saved[i]) << saved[i].GetName();
}

TEST_F(CConfigDevicesTest, NamesAreComparedExactly)
{
    auto config = OpenStore();
    // The names differ in case, in a trailing space and in an accent. A comparison that ignored
    // one of these would take a later save for an update, and the counts below would be under 4.
    for (const char* name : {"Server", "server", "Server ", "Sérver"}) {
        CCfgDevice d;
        d.SetName(name);
        ASSERT_TRUE(config->SaveDevice(d));
        CCfgClass k;
        k.SetName(name);
        ASSERT_TRUE(config->SaveClass(k));
    }
    EXPECT_EQ(Sql("SELECT count(*) FROM CFGDEVICE"), "4\n");
    EXPECT_EQ(Sql("SELECT count(*) FROM CFGCLASS"), "4\n");

    CCfgDevice again;
    again.SetName("server");
    again.SetDescription("changed");
    ASSERT_TRUE(config->SaveDevice(again));
    // A single line comes back, so the save reached the row "server" and left its three lookalikes
    // alone.
    EXPECT_EQ(Sql("SELECT DEVName FROM CFGDEVICE WHERE Description = 'changed'"), "server\n");
    EXPECT_EQ(Sql("SELECT count(*) FROM CFGDEVICE"), "4\n");
}

TEST_F(CConfigDevicesTest, RenameRewritesTheKeyOfTheSameRow)
{
    Sql("INSERT INTO CFGDEVICE (DEVName, Address) VALUES ('old', '10.0.0.1'); INSERT INTO CFGDEVICE (DEVName) "
        "VALUES ('other')");
    Sql("INSERT INTO CFGCLASS (CLASSNAME, Description) VALUES ('old', 'd'); INSERT INTO CFGCLASS (CLASSNAME) VALUES "
        "('other')");
    auto config = OpenStore();
    auto devices = LoadDevices(*config);
    // The record already carries its new name, so the save needs the old one as a second argument
    // to find the row.
    devices[0]->SetName("new/name");
    ASSERT_TRUE(config->SaveDevice(*devices[0], std::string("old"))) << config->GetErrorText();
    // ID 1 and the address show that the row was updated in place. A delete followed by an insert
    // would have given it another ID and so another place in the load order.
    EXPECT_EQ(Sql("SELECT ID, DEVName, Address FROM CFGDEVICE ORDER BY ID"), "1|new-name|10.0.0.1\n2|other|\n");

    auto classes = LoadClasses(*config);
    classes[0]->SetName("renamed");
    ASSERT_TRUE(config->SaveClass(*classes[0], std::string("old"))) << config->GetErrorText();
    EXPECT_EQ(Sql("SELECT ID, CLASSNAME, Description FROM CFGCLASS ORDER BY ID"), "1|renamed|d\n2|other|\n");

    // An empty old name is no old name: the record's own name is the key.
    devices[1]->SetDescription("kept");
    ASSERT_TRUE(config->SaveDevice(*devices[1], std::string()));
    EXPECT_EQ(Sql("SELECT count(*) FROM CFGDEVICE WHERE DEVName = 'other' AND Description = 'kept'"), "1\n");
}

// A rename must not merge two records. The row is found under its old name, but the new name
// belongs to a different row, so the save has to stop before it writes.
TEST_F(CConfigDevicesTest, RenameOntoATakenNameIsRefusedAndChangesNothing)
{
    Sql("INSERT INTO CFGDEVICE (DEVName) VALUES ('a'); INSERT INTO CFGDEVICE (DEVName) VALUES ('b')");
    Sql("INSERT INTO CFGCLASS (CLASSNAME) VALUES ('a'); INSERT INTO CFGCLASS (CLASSNAME) VALUES ('b')");
    const std::string before = Dump(m_File);
    auto config = OpenStore();

    CCfgDevice d;
    d.SetName("b");
    // If the save did write over "b", this text would appear in the dump and the comparison would
    // fail.
    d.SetDescription("would overwrite b");
    EXPECT_FALSE(config->SaveDevice(d, std::string("a")));
    EXPECT_NE(config->GetErrorText().find("\"b\" already exists"), std::string::npos);
    // Reading the error text clears it, so a second read is empty and an old message cannot be
    // taken for the result of a later call.
    EXPECT_EQ(config->GetErrorText(), "");

    CCfgClass k;
    k.SetName("b");
    EXPECT_FALSE(config->SaveClass(k, std::string("a")));
    EXPECT_NE(config->GetErrorText().find("\"b\" already exists"), std::string::npos);
    // One dump covers both tables, so it checks the refused device and the refused class together.
    EXPECT_EQ(Dump(m_File), before);

    // A new record whose old name is unknown but whose name is taken: the
    // same refusal, no second row.
    EXPECT_FALSE(config->SaveDevice(d, std::string("never stored")));
    EXPECT_EQ(Dump(m_File), before);
}

TEST_F(CConfigDevicesTest, SaveOverDuplicateRowsKeepsOneRowUnderTheName)
{
    // A database where one name ended up in several rows.
    Sql("INSERT INTO CFGDEVICE (DEVName, Description) VALUES ('dup', 'first'), ('x', ''), ('dup', 'second'), "
        "('dup', 'third')");
    Sql("INSERT INTO CFGCLASS (CLASSNAME, Description) VALUES ('dup', 'first'), ('x', ''), ('dup', 'second')");
    auto config = OpenStore();
    CCfgDevice d;
    d.SetName("dup");
    d.SetDescription("saved");
    ASSERT_TRUE(config->SaveDevice(d)) << config->GetErrorText();
    // The duplicates have the IDs 1, 3 and 4. The lowest one keeps its place and takes the new
    // values, the other two go, and row 2 between them is untouched.
    EXPECT_EQ(Sql("SELECT ID, DEVName, Description FROM CFGDEVICE ORDER BY ID"), "1|dup|saved\n2|x|\n");

    CCfgClass k;
    k.SetName("dup");
    k.SetDescription("saved");
    ASSERT_TRUE(config->SaveClass(k)) << config->GetErrorText();
    EXPECT_EQ(Sql("SELECT ID, CLASSNAME, Description FROM CFGCLASS ORDER BY ID"), "1|dup|saved\n2|x|\n");

    // A rename from a duplicated name takes the first row and drops the rest.
    Sql("INSERT INTO CFGDEVICE (DEVName) VALUES ('dup')");
    d.SetName("single");
    ASSERT_TRUE(config->SaveDevice(d, std::string("dup")));
    EXPECT_EQ(Sql("SELECT ID, DEVName FROM CFGDEVICE ORDER BY ID"), "1|single\n2|x\n");
}

TEST_F(CConfigDevicesTest, DeleteRemovesExactlyTheRowsOfThatName)
{
    // In SQL a doubled quote stands for one, so rows 1 and 3 are "it's". The others differ from it
    // by case, by the missing quote and by a trailing space, and must stay.
    Sql("INSERT INTO CFGDEVICE (DEVName) VALUES ('it''s'), ('It''s'), ('it''s'), ('its'), ('it''s ')");
    Sql("INSERT INTO CFGCLASS (CLASSNAME) VALUES ('a,b'), ('a'), ('a,b')");
    Sql("INSERT INTO CFGDEVICEEVENT (DEVICENAME) VALUES ('it''s'); INSERT INTO CFGCLASSEVENT (CLASSNAME) VALUES "
        "('a,b')");
    auto config = OpenStore();
    ASSERT_TRUE(config->DeleteDevice("it's")) << config->GetErrorText();
    EXPECT_EQ(Sql("SELECT DEVName FROM CFGDEVICE ORDER BY ID"), "It's\nits\nit's \n");
    // The comma is part of the name. If it were read as a separator, the row "a" would go too.
    ASSERT_TRUE(config->DeleteClass("a,b")) << config->GetErrorText();
    EXPECT_EQ(Sql("SELECT CLASSNAME FROM CFGCLASS ORDER BY ID"), "a\n");
    // Event rows are deleted by their own operations.
    EXPECT_EQ(Sql("SELECT count(*) FROM CFGDEVICEEVENT"), "1\n");
    EXPECT_EQ(Sql("SELECT count(*) FROM CFGCLASSEVENT"), "1\n");

    // A name with no rows: nothing to do, and no failure.
    const std::string before = Dump(m_File);
    EXPECT_TRUE(config->DeleteDevice("nobody"));
    EXPECT_TRUE(config->DeleteClass("nobody"));
    EXPECT_EQ(Dump(m_File), before);
}

TEST_F(CConfigDevicesTest, RowsOutOfRangeAreRefusedWithTheColumnNamed)
{
    // The first text is the SET part of an UPDATE that spoils one row, the second the column the
    // error must name. The numbers sit just outside their limits: 4294967296 is one above the
    // unsigned 32-bit range, and -2147483649 one below the signed one. The last two put a text in
    // a date column and bytes in a name column, which SQLite accepts since it does not hold these
    // columns to their type.
    const struct {
        const char* row;
        const char* complaint;
    } cases[] = {
        {"AddressType = 6", "AddressType"},
        {"AddressType = -1", "AddressType"},
        {"MaxBandwidth = 4294967296", "MaxBandwidth"},
        {"ReportWord1 = -2147483649", "ReportWord1"},
        {"ActiveTestInterval = 'soon'", "ActiveTestInterval"},
        {"DEVName = x'00ff'", "DEVName"},
    };
    for (const auto& c : cases) {
        // The cases share one file, so the spoiled row of the last turn has to go before three
        // good rows are put in.
        Sql("DELETE FROM CFGDEVICE");
        Sql("INSERT INTO CFGDEVICE (DEVName) VALUES ('one'), ('two'), ('three')");
        // The bad row is the middle one. One record in the list then shows both that the row
        // before it was kept and that the load did not go on to "three".
        Sql(std::string("UPDATE CFGDEVICE SET ") + c.row + " WHERE DEVName = 'two'");
        auto config = OpenStore();
        std::vector<std::unique_ptr<CCfgDevice>> devices;
        EXPECT_FALSE(config->LoadDevices(devices)) << c.row;
        EXPECT_NE(config->GetErrorText().find(c.complaint), std::string::npos) << c.row;
        ASSERT_EQ(devices.size(), 1u) << c.row; // the rows before the bad one stay
        EXPECT_EQ(devices[0]->GetName(), "one");
    }

    // The class table follows the same rule: the good row stays, the text in the date column ends
    // the load.
    Sql("INSERT INTO CFGCLASS (CLASSNAME) VALUES ('ok'); INSERT INTO CFGCLASS (CLASSNAME, AccessTestSchedule) VALUES "
        "('bad', 'never')");
    auto config = OpenStore();
    std::vector<std::unique_ptr<CCfgClass>> classes;
    EXPECT_FALSE(config->LoadClasses(classes));
    EXPECT_NE(config->GetErrorText().find("AccessTestSchedule"), std::string::npos);
    ASSERT_EQ(classes.size(), 1u);
    EXPECT_EQ(classes[0]->GetName(), "ok");
}

TEST_F(CConfigDevicesTest, OneReportLeavesEveryDeviceAndOnlyThatReport)
{
    // Report 32 is the sign bit of word 0, stored negative.
    Sql("INSERT INTO CFGDEVICE (DEVName, ReportWord0, ReportWord1) VALUES ('both', -2147483647, 1), ('r32', "
        "-2147483648, 0), ('r1', 1, 0), ('none', 0, 0)");
    auto config = OpenStore();
    ASSERT_TRUE(config->ClearDeviceReportMember(32)) << config->GetErrorText();
    // Only the top bit was taken from word 0: -2147483647 becomes 1 and -2147483648 becomes 0.
    // Rows without the bit keep their values.
    EXPECT_EQ(Sql("SELECT DEVName, ReportWord0, ReportWord1 FROM CFGDEVICE ORDER BY ID"),
        "both|1|1\nr32|0|0\nr1|1|0\nnone|0|0\n");
    // Report 33 is the lowest bit of word 1, the first id past the word boundary.
    ASSERT_TRUE(config->ClearDeviceReportMember(33));
    auto devices = LoadDevices(*config);
    ASSERT_EQ(devices.size(), 4u);
    EXPECT_TRUE(devices[0]->IsReportMember(1));
    EXPECT_FALSE(devices[0]->IsReportMember(33));
    EXPECT_TRUE(devices[2]->IsReportMember(1));

    // Ids with no bit touch nothing.
    const std::string before = Dump(m_File);
    // These lie just outside 1 to 128. Such an id counts as nothing to do, so the call succeeds.
    for (int id : {0, -1, 129})
        EXPECT_TRUE(config->ClearDeviceReportMember(id)) << id;
    EXPECT_EQ(Dump(m_File), before);
}

TEST_F(CConfigDevicesTest, SavesOfATransactionThatIsRolledBackLeaveNoRow)
{
    auto config = OpenStore();
    const std::string before = Dump(m_File);
    ASSERT_TRUE(config->BeginTransaction());
    CCfgDevice d;
    d.SetName("pending");
    ASSERT_TRUE(config->SaveDevice(d));
    CCfgClass k;
    k.SetName("pending");
    ASSERT_TRUE(config->SaveClass(k));
    // The open transaction sees its own unsaved row. This shows that the save did write something
    // for the rollback to take back.
    EXPECT_EQ(LoadDevices(*config).size(), 1u);
    config->RollbackTransaction();
    EXPECT_EQ(Dump(m_File), before);
}

// Uses no fixture, since the store is never opened and no file is needed.
TEST(CConfigDevicesClosedTest, WithoutADatabaseEveryOperationFailsWithATextGivenOnce)
{
    CConfig config;
    CCfgDevice d;
    d.SetName("x");
    CCfgClass k;
    k.SetName("x");
    std::vector<std::unique_ptr<CCfgDevice>> devices;
    std::vector<std::unique_ptr<CCfgClass>> classes;
    // The calls are kept as functions of one shape so that one loop can check them all. They
    // capture by reference, which holds because the loop runs while the store and the lists still
    // exist.
    const std::function<bool()> operations[] = {
        [&] { return config.LoadDevices(devices); },
        [&] { return config.SaveDevice(d); },
        [&] { return config.DeleteDevice("x"); },
        [&] { return config.ClearDeviceReportMember(1); },
        [&] { return config.LoadClasses(classes); },
        [&] { return config.SaveClass(k); },
        [&] { return config.DeleteClass("x"); },
    };
    for (const auto& operation : operations) {
        EXPECT_FALSE(operation());
        // Each turn takes the text and finds it gone on the second read. The next operation starts
        // with none, so it has to supply its own.
        EXPECT_NE(config.GetErrorText(), "");
        EXPECT_EQ(config.GetErrorText(), "");
    }
}

} // namespace
