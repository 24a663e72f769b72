// A row that another program inserts with nothing but its key takes the
// table's defaults, and it must load as the record the program makes when it
// creates one: the defaults of the table and of the record are the same.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ConfigTestSupport.h"
#include "config/CCfgDevice.h"
#include "config/CCfgEvent.h"
#include "config/CCfgLogGroupLevel.h"
#include "config/CCfgNet.h"
#include "config/CCfgReport.h"
#include "config/CCfgWardline.h"

namespace config_test {
namespace {

// The single record that `load` reads from the store equals `expected`.
template <class Record>
::testing::AssertionResult LoadsAs(CConfig& store,
                                   bool (CConfig::*load)(std::vector<std::unique_ptr<Record>>&),
                                   const Record& expected)
{
    std::vector<std::unique_ptr<Record>> records;
    // The member pointer lets this one helper call whichever loader the case names. A load that
    // returns false ends here with the store's own error text, before the vector is looked at.
    if (!(store.*load)(records))
        return ::testing::AssertionFailure() << "the load failed: " << store.GetErrorText();
    // The count comes before records[0] is read, because indexing an empty vector is undefined. It
    // also catches a second row in the table, such as one that was there before the insert.
    if (records.size() != 1)
        return ::testing::AssertionFailure() << records.size() << " records loaded";
    // The comparison goes through the record's own operator==, so a differing default shows up
    // only in a field which that operator compares.
    if (!(*records[0] == expected))
        return ::testing::AssertionFailure() << "the loaded record differs from a new one";
    return ::testing::AssertionSuccess();
}

// A new record with its key set, as a loaded record is besides: stored, so
// no longer new. (Built in place: some records' copies leave out the name.)
template <class Record, class SetKey>
::testing::AssertionResult LoadsAsNew(CConfig& store, bool (CConfig::*load)(std::vector<std::unique_ptr<Record>>&),
                                      SetKey setKey)
{
    Record expected;
    // The callback must set the same key values as the case's INSERT. With 'LAN' in the row and
    // another name here, the records would differ even when all the defaults agree.
    setKey(expected);
    expected.SetNew(false);
    return LoadsAs(store, load, expected);
}

// One table under test: the SQL that adds the bare row, and the check to run once the store is
// open. The name ends up in the test's name.
struct KeyOnlyCase {
    const char* name;
    std::string insert;
    // std::function hides the record type, so cases for different records fit in one vector and
    // one test body can run them.
    std::function<::testing::AssertionResult(CConfig&)> loadsAsNew;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of KeyOnlyCase. Without it a failing parameter is printed as raw bytes.
void PrintTo(const KeyOnlyCase& c, std::ostream* out)
{
    *out << c.name;
}

std::vector<KeyOnlyCase> KeyOnlyCases()
{
    return {
        {"Settings", "DELETE FROM CFGWARDLINE; INSERT INTO CFGWARDLINE (ID) VALUES (1);",
         [](CConfig& store) -> ::testing::AssertionResult {
             // The settings come back as one pointer rather than through a vector, so this case
             // can't use LoadsAsNew and repeats its steps. The DELETE in its SQL leaves the
             // inserted row as the only one in the table.
             std::unique_ptr<CCfgWardline> loaded = store.LoadSystemSettings();
             if (!loaded)
                 return ::testing::AssertionFailure() << store.GetErrorText();
             // The version is the one every store writes.
             CCfgWardline expected;
             expected.SetDBVersion("DBV2.0a");
             expected.SetNew(false);
             if (!(*loaded == expected))
                 return ::testing::AssertionFailure() << "the loaded settings differ from new ones";
             return ::testing::AssertionSuccess();
         }},
        {"Network", "INSERT INTO CFGNETWORK (NETWORKNAME) VALUES ('LAN');",
         [](CConfig& store) { return LoadsAsNew(store, &CConfig::LoadNetworks, [](CCfgNet& n) { n.SetName("LAN"); }); }},
        {"Device", "INSERT INTO CFGDEVICE (DEVName) VALUES ('web');",
         [](CConfig& store) {
             return LoadsAsNew(store, &CConfig::LoadDevices, [](CCfgDevice& d) { d.SetName("web"); });
         }},
        {"Class", "INSERT INTO CFGCLASS (CLASSNAME) VALUES ('Servers');",
         [](CConfig& store) {
             return LoadsAsNew(store, &CConfig::LoadClasses, [](CCfgClass& k) { k.SetName("Servers"); });
         }},
        {"Report", "INSERT INTO CFGREPORT (ID, REPORTNAME) VALUES (1, 'Weekly');",
         [](CConfig& store) {
             // The row gives two values, ID and name, so both are set on the expected record.
             return LoadsAsNew(store, &CConfig::LoadReports, [](CCfgReport& r) {
                 r.SetName("Weekly");
                 r.SetId(1);
             });
         }},
        {"LogGroupLevel", "INSERT INTO CFGLOGGROUP_LEVEL (LOGGROUPNAME, LevelName) VALUES ('Main', 'Critical');",
         [](CConfig& store) {
             return LoadsAsNew(store, &CConfig::LoadLogGroupLevels, [](CCfgLogGroupLevel& level) {
                 level.SetGroupName("Main");
                 level.SetLevelName("Critical");
             });
         }},
        {"ClassEvent", "INSERT INTO CFGCLASSEVENT (CLASSNAME) VALUES ('Servers');",
         [](CConfig& store) {
             return LoadsAsNew(store, &CConfig::LoadClassEvents, [](CCfgClassEvent& e) { e.SetOwnerName("Servers"); });
         }},
        {"DeviceEvent", "INSERT INTO CFGDEVICEEVENT (DEVICENAME) VALUES ('web');",
         [](CConfig& store) {
             return LoadsAsNew(store, &CConfig::LoadDeviceEvents, [](CCfgDeviceEvent& e) { e.SetOwnerName("web"); });
         }},
        {"NetworkEvent", "INSERT INTO CFGNETWORKEVENT (NETWORKNAME) VALUES ('LAN');",
         [](CConfig& store) {
             return LoadsAsNew(store, &CConfig::LoadNetworkEvents, [](CCfgNetworkEvent& e) { e.SetOwnerName("LAN"); });
         }},
    };
}

class KeyOnlyRowTest : public StoreFileTest, public ::testing::WithParamInterface<KeyOnlyCase> {};

TEST_P(KeyOnlyRowTest, LoadsAsANewRecord)
{
    // The row is written straight into the file before the store is opened, so the program's own
    // save code never fills in a column.
    const CommandResult inserted = Sqlite(m_File, GetParam().insert);
    // A refused insert stops the test here with the tool's output, instead of showing up later as
    // a wrong record count.
    ASSERT_EQ(inserted.status, 0) << inserted.output;
    std::unique_ptr<CConfig> store = OpenStore();
    // An AssertionResult carries its message into EXPECT_TRUE, so a failure tells which step went
    // wrong.
    EXPECT_TRUE(GetParam().loadsAsNew(*store));
}

// The last argument turns the case name into the test's suffix, as in LoadsAsANewRecord/Device.
// GoogleTest needs these names to be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Tables, KeyOnlyRowTest, ::testing::ValuesIn(KeyOnlyCases()),
                         [](const ::testing::TestParamInfo<KeyOnlyCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace config_test
