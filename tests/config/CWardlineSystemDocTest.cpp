// The system document: loading a configuration made with the sqlite3 tool
// into lists, maps and the explorer tree; refusing an unreadable database
// without writing to it; the access word; look-ups and the icon table.
#include "SystemDocFakes.h"

#include <fstream>
#include <iterator>

#include "config/CCfgArchive.h"
#include "config/CCfgWardline.h"
#include "resources/StringTable.h"
#include "tests/support/TextFiles.h"

#include <cctype>

namespace config_test {
namespace {

// Keeps the order of the items, so a comparison with the result checks order as well as content.
// Null entries are not allowed.
std::vector<std::string> Names(const std::vector<ExplorerInfo*>& items)
{
    std::vector<std::string> names;
    for (const ExplorerInfo* item : items)
        names.push_back(item->GetName());
    return names;
}

// A configuration with every kind of record, as a user would add it.
constexpr const char* kSiteSql =
    "INSERT INTO CFGNETWORK (NETWORKNAME, AdapterAddress, ReportWord0) VALUES "
    "  ('Backbone', '00:a0:24:5b:1c:0f', 0), ('Office', '', 2);"
    "INSERT INTO CFGCLASS (CLASSNAME, IconName) VALUES ('Servers', 'Server'), ('Printers', 'Printer');"
    "INSERT INTO CFGDEVICE (DEVName, ClassName, IconName, AddressType, Address, ReportWord0, "
    "  IpConversationReporting) VALUES "
    "  ('web', 'Servers', 'Server', 2, '10.0.0.5', 1, 0),"
    "  ('lp', 'Printers', 'Printer', 1, '00:11:22:33:44:55', 3, 1),"
    "  ('uplink', '', 'WAN', 2, '10.0.0.1', 0, 0),"
    "  ('mail', 'Servers', 'Server', 2, '10.0.0.6', 0, 0);"
    "INSERT INTO CFGLOGGROUP (LOGGROUP_NAME) VALUES ('Operations'), ('Network');"
    "INSERT INTO CFGLOGGROUP_LEVEL (LOGGROUPNAME, LevelName) VALUES "
    "  ('Operations', 'Low'), ('Network', 'Only'), ('Operations', 'High');"
    "INSERT INTO CFGREPORT (ID, REPORTNAME, DayIndex, Content) VALUES (1, 'Daily', 1, 1), (2, 'Weekly', 2, 1);"
    "INSERT INTO CFGCLASSEVENT (CLASSNAME, Kind) VALUES ('Servers', 3);"
    "INSERT INTO CFGDEVICEEVENT (DEVICENAME, Kind, ResetWhenNormal) VALUES ('web', 1, 1), ('web', 2, 0);"
    "INSERT INTO CFGNETWORKEVENT (NETWORKNAME, Kind) VALUES ('Office', 1001);";

// The tree that kSiteSql gives, with each node's picture number in brackets. Devices stand under
// their class in table order, so mail follows web although lp and uplink lie between them in the
// table. A device without a class comes after the classes, directly under the root. Reports, log
// group levels and events have no node.
constexpr const char* kSiteTree = "Network [1]\n"
                                  "  Backbone [10]\n"
                                  "  Office [10]\n"
                                  "Device [0]\n"
                                  "  Servers [7]\n"
                                  "    web [7]\n"
                                  "    mail [7]\n"
                                  "  Printers [15]\n"
                                  "    lp [15]\n"
                                  "  uplink [19]\n"
                                  "Log [2]\n"
                                  "  Operations [2]\n"
                                  "  Network [2]\n";

TEST_F(SystemDocTest, LoadShowsEveryKindOfRecordInTheTree)
{
    Sql(kSiteSql);
    ASSERT_TRUE(Load());
    EXPECT_TRUE(m_Doc->IsDatabaseOpen());
    // Comparing the tree as one text catches a wrong parent, order or picture as well as a node
    // too many.
    EXPECT_EQ(Tree().Dump(), kSiteTree);
    EXPECT_TRUE(Messages().m_Texts.empty());

    EXPECT_EQ(m_Doc->GetNetworks().size(), 2u);
    EXPECT_EQ(m_Doc->GetClasses().size(), 2u);
    EXPECT_EQ(m_Doc->GetDevices().size(), 4u);
    EXPECT_EQ(m_Doc->GetLogGroups().size(), 2u);
    // Levels are one list for the whole document: two of Operations and one of Network.
    EXPECT_EQ(m_Doc->GetLogGroupLevelList().size(), 3u);
    EXPECT_EQ(m_Doc->GetReports().size(), 2u);
    EXPECT_EQ(m_Doc->GetClassEvents().size(), 1u);
    EXPECT_EQ(m_Doc->GetDeviceEvents().size(), 2u);
    EXPECT_EQ(m_Doc->GetNetworkEvents().size(), 1u);

    // Each map entry is the item that shows the record of that name, with
    // the kind values the tree and the shortcut bars read.
    struct MapCase {
        // A pointer, since the table picks one of four maps that the application state owns.
        ApplicationState::NameMap* map;
        const char* name;
        int kind;
        int secondKind;
    };
    const MapCase cases[] = {
        {&App().m_NetworkMap, "Office", ExplorerInfo::KIND_NETWORK, 1},
        {&App().m_ClassMap, "Printers", ExplorerInfo::KIND_CLASS, 2},
        {&App().m_DeviceMap, "uplink", ExplorerInfo::KIND_DEVICE, 1},
        {&App().m_LogGroupMap, "Network", ExplorerInfo::KIND_LOG_GROUP, 4},
    };
    for (const MapCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Asserted first, because at() would throw on an absent name and stop the remaining
        // checks.
        ASSERT_TRUE(c.map->contains(c.name));
        const ExplorerInfo* item = c.map->at(c.name);
        EXPECT_EQ(item->GetName(), c.name);
        EXPECT_EQ(item->GetKind(), c.kind);
        EXPECT_EQ(item->GetSecondKind(), c.secondKind);
        EXPECT_TRUE(item->IsLive());
        // Checks the link both ways: the item knows its tree handle, and the node under that
        // handle leads back to the same item.
        const FakeExplorerTree::Node* node = Tree().Find(item->GetTreeItem());
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->item, item);
    }
    EXPECT_EQ(App().m_DeviceMap.at("web")->GetDevice()->GetName(), "web");
    EXPECT_EQ(App().m_NetworkMap.at("Backbone")->GetNetwork()->GetAdapterAddress(), "00:a0:24:5b:1c:0f");
    EXPECT_EQ(App().m_LogGroupMap.at("Operations")->GetLogGroup()->GetName(), "Operations");
    // The tree must have each root registered under its kind as the very item the document holds.
    EXPECT_EQ(Tree().Root(ExplorerInfo::KIND_DEVICE), m_Doc->GetDeviceRoot()->GetTreeItem());
    EXPECT_EQ(Tree().Root(ExplorerInfo::KIND_NETWORK), m_Doc->GetNetworkRoot()->GetTreeItem());
    EXPECT_EQ(Tree().Root(ExplorerInfo::KIND_LOG_GROUP), m_Doc->GetLogRoot()->GetTreeItem());
}

TEST_F(SystemDocTest, LoadedEventsHangOnTheirOwners)
{
    Sql(kSiteSql);
    ASSERT_TRUE(Load());

    ExplorerInfo* web = App().m_DeviceMap.at("web");
    // Asserted because GetEvent gives null beyond the count, and the loop below uses its result
    // unchecked.
    ASSERT_EQ(web->GetEventCount(), 2);
    EXPECT_TRUE(web->HasEvents());
    // Of web's two events only the first has ResetWhenNormal set; one such event is enough to mark
    // the device.
    EXPECT_TRUE(web->IsResetWhenNormal());
    for (int i = 0; i < 2; ++i) {
        const EventInfo* entry = web->GetEvent(i);
        EXPECT_EQ(entry->GetOwner(), web);
        EXPECT_EQ(entry->GetObjectType(), EventInfo::kObjectDevice);
        // The rows of web were inserted with kinds 1 and 2, in that order, so entry i has kind i +
        // 1.
        EXPECT_EQ(entry->GetKind(), i + 1);
        // The entry refers to the document's own record. The two indexes agree here because web
        // owns every device event in the configuration.
        EXPECT_EQ(entry->GetEventRecord(), m_Doc->GetDeviceEvents()[static_cast<std::size_t>(i)].get());
        // The configuration object is a variant; std::get throws if it holds another type than the
        // one asked for.
        EXPECT_EQ(std::get<CCfgDevice*>(entry->GetConfigObject()), web->GetDevice());
    }

    ExplorerInfo* servers = App().m_ClassMap.at("Servers");
    ASSERT_EQ(servers->GetEventCount(), 1);
    EXPECT_EQ(servers->GetEvent(0)->GetObjectType(), EventInfo::kObjectClass);
    EXPECT_EQ(std::get<CCfgClass*>(servers->GetEvent(0)->GetConfigObject()), servers->GetClass());
    // A class's entries do not mark the class as having events.
    EXPECT_FALSE(servers->HasEvents());

    ExplorerInfo* office = App().m_NetworkMap.at("Office");
    ASSERT_EQ(office->GetEventCount(), 1);
    EXPECT_EQ(office->GetEvent(0)->GetKind(), 1001);
    EXPECT_EQ(std::get<CCfgNet*>(office->GetEvent(0)->GetConfigObject()), office->GetNetwork());
    // The network event names Office only, so the other network must stay without entries.
    EXPECT_EQ(App().m_NetworkMap.at("Backbone")->GetEventCount(), 0);
}

TEST_F(SystemDocTest, EventsOfMissingOwnersAreReportedAndKeptOnlyAsRecords)
{
    Sql("INSERT INTO CFGDEVICE (DEVName) VALUES ('web');"
        "INSERT INTO CFGCLASSEVENT (CLASSNAME, Kind) VALUES ('Gone', 3);"
        "INSERT INTO CFGDEVICEEVENT (DEVICENAME, Kind) VALUES ('ghost', 1), ('', 2), ('web', 4);"
        "INSERT INTO CFGNETWORKEVENT (NETWORKNAME, Kind) VALUES ('Lost', 1001);");
    ASSERT_TRUE(Load());
    const std::vector<std::string> expected = {
        "Class lookup for Gone failed - cannot load event.",
        "Device ghost missing. Event not loaded.",
        "Network Lost missing. Event not loaded.",
    };
    // The order shows that class events are attached first, then device events, then network
    // events. The device event with an empty owner name is passed over without a message.
    EXPECT_EQ(Messages().m_Texts, expected);
    EXPECT_EQ(m_Doc->GetClassEvents().size(), 1u);
    // All three device records stay in the list, the ones for ghost and for the empty name too,
    // although only that of web hangs on an item.
    EXPECT_EQ(m_Doc->GetDeviceEvents().size(), 3u);
    EXPECT_EQ(m_Doc->GetNetworkEvents().size(), 1u);
    ASSERT_EQ(App().m_DeviceMap.at("web")->GetEventCount(), 1);
    EXPECT_EQ(App().m_DeviceMap.at("web")->GetEvent(0)->GetKind(), 4);
}

// Names holding "/" written by another tool: the owners read them with "-"
// in its place, and so do their events, which therefore find them.
TEST_F(SystemDocTest, EventsOfOwnersNamedWithASlashFindThemUnderTheNameAsRead)
{
    // Owners and events are written with the same slash, so they match only if both are read in
    // the same way.
    Sql("INSERT INTO CFGCLASS (CLASSNAME) VALUES ('lab/kit');"
        "INSERT INTO CFGDEVICE (DEVName) VALUES ('lab/printer');"
        "INSERT INTO CFGNETWORK (NETWORKNAME) VALUES ('site/2');"
        "INSERT INTO CFGCLASSEVENT (CLASSNAME, Kind) VALUES ('lab/kit', 3);"
        "INSERT INTO CFGDEVICEEVENT (DEVICENAME, Kind) VALUES ('lab/printer', 1);"
        "INSERT INTO CFGNETWORKEVENT (NETWORKNAME, Kind) VALUES ('site/2', 1001);");
    ASSERT_TRUE(Load());
    EXPECT_EQ(Messages().m_Texts, std::vector<std::string>{});
    struct Owner {
        const ApplicationState::NameMap& map;
        const char* name;
        std::string eventOwner;
    };
    // Built after the load, since it copies the owner names out of the loaded events. The at()
    // calls throw when a list is empty instead of reading beyond its end.
    const Owner owners[] = {
        {App().m_ClassMap, "lab-kit", m_Doc->GetClassEvents().at(0)->GetOwnerName()},
        {App().m_DeviceMap, "lab-printer", m_Doc->GetDeviceEvents().at(0)->GetOwnerName()},
        {App().m_NetworkMap, "site-2", m_Doc->GetNetworkEvents().at(0)->GetOwnerName()},
    };
    for (const Owner& owner : owners) {
        SCOPED_TRACE(owner.name);
        // The event record itself holds the name with the dash, so the look-up needs no second
        // conversion.
        EXPECT_EQ(owner.eventOwner, owner.name);
        ASSERT_EQ(owner.map.count(owner.name), 1u);
        EXPECT_EQ(owner.map.at(owner.name)->GetEventCount(), 1);
    }
}

TEST_F(SystemDocTest, ReportItemListsComeFromTheMembershipBits)
{
    // Report 33 is the first bit of the second membership word.
    Sql(std::string(kSiteSql)
        + "INSERT INTO CFGREPORT (ID, REPORTNAME, DayIndex, Content) VALUES (33, 'Monthly', 1, 1);"
          "UPDATE CFGDEVICE SET ReportWord1 = 1 WHERE DEVName = 'uplink';"
          "UPDATE CFGNETWORK SET ReportWord1 = 1 WHERE NETWORKNAME = 'Backbone';");
    ASSERT_TRUE(Load());
    struct ReportCase {
        const char* name;
        std::vector<std::string> items;
    };
    // Report n is bit (n - 1) % 32 of word (n - 1) / 32. So web with 1 is in Daily, lp with 3 = 1
    // + 2 in Daily and Weekly, and Office with 2 in Weekly. Report 33 gives word 1, bit 0, which
    // is value 1 in ReportWord1.
    const ReportCase cases[] = {
        {"Daily", {"web", "lp"}},
        {"Weekly", {"lp", "Office"}},
        {"Monthly", {"uplink", "Backbone"}},
    };
    for (const ReportCase& c : cases) {
        SCOPED_TRACE(c.name);
        CCfgReport* report = m_Doc->FindReport(c.name);
        ASSERT_NE(report, nullptr);
        // The order counts too: a report lists its devices before its networks.
        EXPECT_EQ(Names(report->GetItemList()), c.items);
    }
}

TEST_F(SystemDocTest, DevicesSetTheMacOnlyAddresses)
{
    // This is web's address, entered beforehand so that its absence after the load shows a removal
    // and not just that nothing was added.
    App().m_MacOnly.insert("10.0.0.5");
    Sql(kSiteSql);
    ASSERT_TRUE(Load());
    // lp reports IP conversations: its address is entered; web does not: its
    // address leaves the set.
    EXPECT_EQ(App().m_MacOnly, std::set<std::string>({"00:11:22:33:44:55"}));
}

TEST_F(SystemDocTest, DeviceOfAnUnknownClassGoesUnderTheDeviceRoot)
{
    Sql("INSERT INTO CFGDEVICE (DEVName, ClassName) VALUES ('orphan', 'Gone');");
    // Taken before the load, to show below that putting the device elsewhere writes nothing back.
    const std::string before = Dump(DatabaseFile());
    ASSERT_TRUE(Load());
    EXPECT_EQ(Tree().Dump(), "Network [1]\nDevice [0]\n  orphan [0]\nLog [2]\n");
    ASSERT_EQ(Messages().m_Texts.size(), 1u);
    // Only the two names are looked for, the parts a user needs to find the row; the rest of the
    // wording is left open.
    EXPECT_NE(Messages().m_Texts[0].find("Gone"), std::string::npos) << Messages().m_Texts[0];
    EXPECT_NE(Messages().m_Texts[0].find("orphan"), std::string::npos) << Messages().m_Texts[0];
    // The unknown class name is emptied in the record, so memory agrees with the place the device
    // has in the tree.
    EXPECT_EQ(App().m_DeviceMap.at("orphan")->GetDevice()->GetDeviceClass(), "");
    // Only the record in memory changes; the store is left as it is.
    EXPECT_EQ(Dump(DatabaseFile()), before);
}

TEST_F(SystemDocTest, ClassDefinedTwiceKeepsTheFirstDefinition)
{
    // The two definitions differ in their icon, so the picture in the tree tells which one was
    // used.
    Sql("INSERT INTO CFGCLASS (CLASSNAME, IconName) VALUES ('Servers', 'Server'), ('Servers', 'Router');"
        "INSERT INTO CFGDEVICE (DEVName, ClassName) VALUES ('web', 'Servers');");
    ASSERT_TRUE(Load());
    EXPECT_EQ(Messages().m_Texts,
              std::vector<std::string>({"Class Servers has been defined more than once. First definition will be used."}));
    // The class shows 7, the picture of Server from the first row. The device has no icon of its
    // own and shows 0; it does not take over the picture of its class.
    EXPECT_EQ(Tree().Dump(), "Network [1]\nDevice [0]\n  Servers [7]\n    web [0]\nLog [2]\n");
    // Both the tree and the map must use the first record, or devices would be tied to a class
    // that is not shown.
    EXPECT_EQ(App().m_ClassMap.at("Servers")->GetClass(), m_Doc->GetClasses()[0].get());
}

TEST_F(SystemDocTest, ApplicationMapsAreRebuiltAtLoad)
{
    Sql("UPDATE CFGWARDLINE SET DataMonitorDisabled = 1;");
    App().m_RowMap[12345] = 7; // left over from an earlier load
    ASSERT_TRUE(Load());
    ProtocolRowMap rows;
    ProtocolBitMap bits;
    // The expected maps come from the function that builds the protocol tables. Comparing whole
    // maps proves that the old entry 12345 is gone, not merely that the right rows were added.
    BuildProtocolTableMaps(rows, bits);
    EXPECT_EQ(App().m_RowMap, rows);
    EXPECT_EQ(App().m_BitMap, bits);
    // The stored setting must reach both the flag in the application state and the settings object
    // behind it.
    EXPECT_TRUE(App().m_DataMonitorDisabled);
    ASSERT_NE(App().GetSystemSettings(), nullptr);
    EXPECT_TRUE(App().GetSystemSettings()->IsDataMonitorDisabled());
}

TEST_F(SystemDocTest, SecondLoadReplacesTheFirst)
{
    Sql(kSiteSql);
    ASSERT_TRUE(Load());
    // Added to the store while the same document stays loaded, so only a second load can bring it
    // in.
    Sql("INSERT INTO CFGNETWORK (NETWORKNAME) VALUES ('Lab');");
    ASSERT_TRUE(Load());
    // Replacing zero characters inserts the text, here in front of the device root, so Lab follows
    // Office as the last network.
    EXPECT_EQ(Tree().Dump(), std::string(kSiteTree).replace(std::string(kSiteTree).find("Device [0]"), 0,
                                                             "  Lab [10]\n"));
    // Three and not five: the second load starts from empty lists instead of adding to those of
    // the first.
    EXPECT_EQ(m_Doc->GetNetworks().size(), 3u);
    EXPECT_EQ(m_Doc->GetDevices().size(), 4u);
    EXPECT_EQ(App().m_DeviceMap.size(), 4u);
    // The tree was built anew, so each map entry must be an item of this load. One left over from
    // the first would not be found under its handle.
    for (const auto& [name, item] : App().m_DeviceMap)
        EXPECT_EQ(Tree().Find(item->GetTreeItem())->item, item) << name;
}

TEST_F(SystemDocTest, LoadOpensTheDatabaseThatIsNamedNow)
{
    std::string error;
    ASSERT_TRUE(CConfig::CreateDatabaseFile(Path("other.kvt"), error)) << error;
    ASSERT_EQ(Sqlite(Path("other.kvt"), "INSERT INTO CFGNETWORK (NETWORKNAME) VALUES ('Elsewhere');").status, 0);
    // The first database is loaded on purpose: the document then has one open and must change to
    // the other.
    ASSERT_TRUE(Load());
    m_Doc->SetDatabaseName("other.kvt");
    ASSERT_TRUE(Load());
    EXPECT_EQ(Tree().Dump(), "Network [1]\n  Elsewhere [10]\nDevice [0]\nLog [2]\n");
}

TEST_F(SystemDocTest, FailedLoadCanBeRetriedWithAnotherDatabase)
{
    // The name is set without a check; the failure comes only with the load.
    m_Doc->SetDatabaseName("missing.kvt");
    EXPECT_FALSE(m_Doc->LoadConfiguration());
    EXPECT_FALSE(m_Doc->IsDatabaseOpen());
    // A failed load clears the name, so a caller has to set one again before it retries.
    EXPECT_EQ(m_Doc->GetDatabaseName(), "");
    // SQLite can create a file that it is asked to open; a load must not do that.
    EXPECT_FALSE(std::filesystem::exists(Path("missing.kvt")));
    Sql(kSiteSql);
    m_Doc->SetDatabaseName("config.kvt");
    // The same document is used again, so the failed attempt must have left nothing in the way of
    // this one.
    ASSERT_TRUE(Load());
    EXPECT_TRUE(m_Doc->IsDatabaseOpen());
    EXPECT_EQ(Tree().Dump(), kSiteTree);
}

TEST_F(SystemDocTest, ArchiveConvertedWithoutANetworkLoadsTheRestAndSaysSo)
{
    CCfgNet lan;
    lan.SetName("LAN");
    CCfgNet wan;
    wan.SetName("WAN");
    const auto bytes = CCfgArchive::Encode(CCfgWardline(), {&lan, &wan});
    {
        // The archive takes the place of the database under the same path. The inner block closes
        // the stream, so that all bytes are in the file before Load reads it.
        std::ofstream out(DatabaseFile(), std::ios::binary | std::ios::trunc);
        // The last three bytes are cut off. They belong to the second network, so LAN is still
        // whole and WAN is incomplete.
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size() - 3));
    }
    ASSERT_TRUE(Load());
    EXPECT_EQ(Tree().Dump(), "Network [1]\n  LAN [10]\nDevice [0]\nLog [2]\n");
    ASSERT_EQ(Messages().m_Texts.size(), 1u);
    const std::string& text = Messages().m_Texts[0];
    // Searching backwards from position 0 can only match at the start, so this tests that the
    // message begins with the path.
    EXPECT_EQ(text.rfind(DatabaseFile().string() + ": ", 0), 0u) << text;
    // Records are counted from 1 in the message, so WAN is number 2.
    EXPECT_NE(text.find("network record 2 is left out"), std::string::npos) << text;
    // The message must also name the copy, since the converted database no longer holds the
    // left-out record.
    EXPECT_NE(text.find("kept as " + DatabaseFile().string() + ".bak"), std::string::npos) << text;

    // The database it became loads without a word.
    MakeDocument();
    ASSERT_TRUE(Load());
    EXPECT_TRUE(Messages().m_Texts.empty());
}

TEST_F(SystemDocTest, DatabaseFromTheTemplateIsNewOrNothing)
{
    // The ending .kvt is added to a name that lacks it.
    EXPECT_TRUE(m_Doc->CreateDatabaseFromTemplate(m_Folder.string(), "fresh"));
    EXPECT_TRUE(std::filesystem::exists(Path("fresh.kvt")));
    const std::string before = Dump(DatabaseFile());
    // A name that has the ending already is used as it is. With a second ending it would be a new
    // file and the call would succeed; here it meets the existing database and must leave it
    // alone.
    EXPECT_FALSE(m_Doc->CreateDatabaseFromTemplate(m_Folder.string(), "config.kvt"));
    EXPECT_EQ(Dump(DatabaseFile()), before);
    m_Doc->SetDatabaseName("fresh.kvt");
    ASSERT_TRUE(Load());
    // A database from the template loads as it stands, with the three roots and no records.
    EXPECT_EQ(Tree().Dump(), "Network [1]\nDevice [0]\nLog [2]\n");
}

// Files the document must refuse, each written before the document is made.
struct UnreadableCase {
    const char* label;
    // With config.kvt the case alters the fixture's own database in place; any other name means a
    // file beside it.
    const char* fileName;
    // Writes the file (or nothing) in the folder; the database made by the
    // fixture stays beside it.
    void (*make)(const std::filesystem::path& database, const std::filesystem::path& file);
    const char* reason; // part of the box's text
};

// Lets GoogleTest print the label of a case instead of its bytes.
void PrintTo(const UnreadableCase& c, std::ostream* out)
{
    *out << c.label;
}

class UnreadableDatabaseTest : public SystemDocTest, public ::testing::WithParamInterface<UnreadableCase> {};

TEST_P(UnreadableDatabaseTest, IsRefusedWithAClearErrorAndLeftUnchanged)
{
    const UnreadableCase& c = GetParam();
    const std::filesystem::path file = Path(c.fileName);
    // The file must be in its refused state before anything is noted below, or the case's own
    // change would count as one made by the document.
    c.make(DatabaseFile(), file);
    // One case writes no file at all; then there are no bytes to compare, only the fact that none
    // appears.
    const bool existed = std::filesystem::exists(file);
    const std::string bytes = existed ? ReadFile(file) : std::string();
    // The list of entries also catches what a comparison of the one file cannot: a journal, a
    // backup or a new file left in the folder.
    const std::vector<std::string> entries = FolderEntries(m_Folder);

    m_Doc->SetDatabaseName(c.fileName);
    EXPECT_FALSE(m_Doc->LoadConfiguration());

    // The refused name does not stay in the document, just as after a load of a file that is not
    // there.
    EXPECT_EQ(m_Doc->GetDatabaseName(), "");
    ASSERT_EQ(Messages().m_Texts.size(), 1u);
    const std::string& text = Messages().m_Texts[0];
    EXPECT_NE(text.find(file.string()), std::string::npos) << text;
    EXPECT_NE(text.find(c.reason), std::string::npos) << text;
    // The document goes before the file is compared, so that whatever it might write on closing is
    // seen as well.
    m_Doc.reset();
    EXPECT_EQ(std::filesystem::exists(file), existed);
    if (existed) {
        EXPECT_EQ(ReadFile(file), bytes);
    }
    EXPECT_EQ(FolderEntries(m_Folder), entries);
}

INSTANTIATE_TEST_SUITE_P(
    Files, UnreadableDatabaseTest,
    ::testing::Values(
        UnreadableCase{"Garbage", "garbage.kvt",
                       [](const std::filesystem::path&, const std::filesystem::path& f) {
                           // 300 equal bytes and a little text: neither an SQLite header nor an
                           // archive.
                           WriteFile(f, std::string(300, '\x7f') + "not a configuration");
                       },
                       "cannot be read"},
        UnreadableCase{"DamagedDatabase", "damaged.kvt",
                       [](const std::filesystem::path&, const std::filesystem::path& f) {
                           // The length 16 keeps the zero byte that ends SQLite's header string;
                           // without it the text would stop one short. With 4080 more bytes the
                           // file has 4096, a correct beginning and nothing valid after it.
                           WriteFile(f, std::string("SQLite format 3\0", 16) + std::string(4080, '\xee'));
                       },
                       "file is not a database"},
        UnreadableCase{"TruncatedDatabase", "cut.kvt",
                       [](const std::filesystem::path& db, const std::filesystem::path& f) {
                           std::string whole = ReadFile(db);
                           // The first 100 bytes are SQLite's database header alone, so the file
                           // is recognised as a database but lacks even its first page.
                           WriteFile(f, whole.substr(0, 100));
                       },
                       "malformed"},
        UnreadableCase{"AnotherProgramsDatabase", "other.kvt",
                       [](const std::filesystem::path&, const std::filesystem::path& f) {
                           // A sound SQLite database without the tables of a configuration: SQLite
                           // opens it, so the refusal has to come from the check of its type.
                           ASSERT_EQ(Sqlite(f, "CREATE TABLE notes (x TEXT);").status, 0);
                       },
                       "Invalid Korvane database type."},
        UnreadableCase{"NoSettingsRow", "config.kvt",
                       [](const std::filesystem::path& db, const std::filesystem::path&) {
                           // All tables are there, but the single settings row a configuration
                           // needs is not.
                           ASSERT_EQ(Sqlite(db, "DELETE FROM CFGWARDLINE;").status, 0);
                       },
                       "ADO Database access error."},
        UnreadableCase{"NetworkRowOutOfRange", "config.kvt",
                       [](const std::filesystem::path& db, const std::filesystem::path&) {
                           // SQLite stores integers of up to 64 bits and takes the value. It is
                           // beyond 32 bits (at most 4294967295), so the refusal comes when the
                           // row is read, and the message names the column.
                           Sqlite(db, "INSERT INTO CFGNETWORK (NETWORKNAME, ReportWord0) VALUES ('Bad', 99999999999);");
                       },
                       "ReportWord0"},
        UnreadableCase{"DeviceRowOutOfRange", "config.kvt",
                       [](const std::filesystem::path& db, const std::filesystem::path&) {
                           // The same for a device column, to show that a row out of range stops
                           // the load in this table too.
                           Sqlite(db, "INSERT INTO CFGDEVICE (DEVName, AddressType) VALUES ('Bad', 99999999999);");
                       },
                       "AddressType"},
        UnreadableCase{"MissingFile", "missing.kvt",
                       [](const std::filesystem::path&, const std::filesystem::path&) {}, "unable to open"}),
    [](const ::testing::TestParamInfo<UnreadableCase>& info) { return std::string(info.param.label); });

// ---- The access word -------------------------------------------------------------

TEST_F(SystemDocTest, AccessWordIsCheckedAgainstTheStoredHash)
{
    {
        // A store of its own writes the word, and the block closes it before the document opens
        // the same file.
        CConfig store;
        ASSERT_TRUE(store.Open(DatabaseFile()));
        // The whole settings row is loaded, changed and saved again, so the other settings keep
        // their values.
        auto settings = store.LoadSystemSettings();
        ASSERT_NE(settings, nullptr);
        ASSERT_TRUE(settings->SetConfigPassword("Harbour"));
        settings->SetPasswordProtected(true);
        ASSERT_TRUE(store.SaveSystemSettings(*settings));
    }
    // The word is in the store by now, but the document checks only what it has loaded.
    EXPECT_FALSE(m_Doc->CheckConfigPassword("Harbour")) << "nothing loaded yet";
    ASSERT_TRUE(Load());
    struct Case {
        const char* typed;
        bool granted;
    };
    // Another case, a blank before or after, a letter less or more: each is refused, so the typed
    // text is neither trimmed, folded nor cut before the check.
    const Case cases[] = {
        {"Harbour", true}, {"harbour", false}, {"HARBOUR", false}, {"Harbour ", false},
        {" Harbour", false}, {"", false},       {"Harbou", false},   {"Harbours", false},
    };
    // The quotes in the failure text make leading and trailing blanks visible.
    for (const Case& c : cases)
        EXPECT_EQ(m_Doc->CheckConfigPassword(c.typed), c.granted) << '"' << c.typed << '"';
    // The hash is what is stored, never the word.
    EXPECT_EQ(Sqlite(DatabaseFile(), "SELECT count(*) FROM CFGWARDLINE WHERE ConfigPassword LIKE '%Harbour%';").output,
              "0\n");
}

TEST_F(SystemDocTest, NewAccessWordIsStoredBeforeItCounts)
{
    ASSERT_TRUE(Load());
    // No word stored: no word opens the configuration.
    EXPECT_FALSE(m_Doc->CheckConfigPassword("Lantern"));
    // Unlike the test above, this goes through the document, which must write the word to the
    // store and then use it at once, without a new load.
    ASSERT_TRUE(m_Doc->SetConfigPassword("Lantern"));
    EXPECT_TRUE(m_Doc->CheckConfigPassword("Lantern"));
    MakeDocument();
    ASSERT_TRUE(Load());
    // A new document knows the word only from the store, so this proves that it was written.
    EXPECT_TRUE(m_Doc->CheckConfigPassword("Lantern"));
    EXPECT_FALSE(m_Doc->CheckConfigPassword("lantern"));

    // A store that refuses the change keeps the old word in force.
    Sql(RefusingTrigger("UPDATE", "CFGWARDLINE", "settings locked"));
    // The trigger refuses the update, and the document must not take the new word into memory
    // either. Otherwise the word in force would differ from the stored one until the next start.
    EXPECT_FALSE(m_Doc->SetConfigPassword("Beacon"));
    EXPECT_TRUE(m_Doc->CheckConfigPassword("Lantern"));
    EXPECT_FALSE(m_Doc->CheckConfigPassword("Beacon"));
    ASSERT_EQ(Messages().m_Texts.size(), 1u);
    // The reason given by the store must reach the user in the message.
    EXPECT_NE(Messages().m_Texts[0].find("settings locked"), std::string::npos) << Messages().m_Texts[0];
}

// ---- Look-ups ------------------------------------------------------------------

TEST_F(SystemDocTest, LookUpsFindExactNamesOnly)
{
    // The extra device has an empty name, to tell a look-up that refuses an empty name from one
    // that merely finds no entry.
    Sql(std::string(kSiteSql) + "INSERT INTO CFGDEVICE (DEVName) VALUES ('');");
    ASSERT_TRUE(Load());
    EXPECT_EQ(m_Doc->FindDeviceInfo("web"), App().m_DeviceMap.at("web"));
    EXPECT_EQ(m_Doc->FindDeviceInfo("Web"), nullptr);
    // A device with an empty name is in the map, but an empty name finds none.
    EXPECT_TRUE(App().m_DeviceMap.contains(""));
    EXPECT_EQ(m_Doc->FindDeviceInfo(""), nullptr);
    EXPECT_EQ(m_Doc->FindClassInfo("Servers"), App().m_ClassMap.at("Servers"));
    EXPECT_EQ(m_Doc->FindClassInfo("servers"), nullptr);
    EXPECT_EQ(m_Doc->FindClassInfo(""), nullptr);
    // The answer is the name itself when the class exists and an empty text when it does not; a
    // part of a name is not enough.
    EXPECT_EQ(m_Doc->ValidateClassName("Printers"), "Printers");
    EXPECT_EQ(m_Doc->ValidateClassName("Printer"), "");

    // Address type and text must both match. The lines below try the right text under the other
    // type, then a longer and a shorter text.
    EXPECT_TRUE(m_Doc->HasDeviceAddress(2, "10.0.0.5"));
    EXPECT_FALSE(m_Doc->HasDeviceAddress(1, "10.0.0.5"));
    EXPECT_FALSE(m_Doc->HasDeviceAddress(2, "10.0.0.50"));
    EXPECT_TRUE(m_Doc->HasDeviceAddress(1, "00:11:22:33:44:55"));
    EXPECT_FALSE(m_Doc->HasDeviceAddress(1, "00:11:22:33:44:5"));

    EXPECT_TRUE(m_Doc->IsAdapterAssigned("00:a0:24:5b:1c:0f"));
    EXPECT_FALSE(m_Doc->IsAdapterAssigned("00:a0:24:5b:1c:0e"));
    // Office has no adapter: an empty text is assigned to it.
    EXPECT_TRUE(m_Doc->IsAdapterAssigned(""));

    // Weekly is the second report inserted, hence index 1.
    EXPECT_EQ(m_Doc->FindReport("Weekly"), m_Doc->GetReports()[1].get());
    EXPECT_EQ(m_Doc->FindReport("weekly"), nullptr);
    // Compares addresses: both functions give the same list, not a copy of it.
    EXPECT_EQ(&m_Doc->GetReportList(), &m_Doc->GetReports());

    const CCfgLogGroupLevel* high = m_Doc->FindLogGroupLevel("Operations", "High");
    ASSERT_NE(high, nullptr);
    EXPECT_EQ(high->GetLevelName(), "High");
    EXPECT_EQ(high->GetGroupName(), "Operations");
    // The level High exists, but in the other group. Group and level are matched together, so a
    // level name may occur in several groups.
    EXPECT_EQ(m_Doc->FindLogGroupLevel("Network", "High"), nullptr);
    EXPECT_EQ(m_Doc->FindLogGroupLevel("Operations", "high"), nullptr);
}

TEST_F(SystemDocTest, LogGroupLevelsComeInListOrder)
{
    Sql(std::string(kSiteSql) + "INSERT INTO CFGLOGGROUP (LOGGROUP_NAME) VALUES ('Quiet');");
    ASSERT_TRUE(Load());
    // Starts with a null entry, so that a size of two below proves the call empties the vector
    // before it fills it.
    std::vector<CCfgLogGroupLevel*> levels{nullptr};
    ASSERT_TRUE(m_Doc->GetLogGroupLevels("Operations", levels));
    ASSERT_EQ(levels.size(), 2u);
    // Low was stored before High, with a level of the other group in between; the order of the
    // list is kept, not that of the alphabet.
    EXPECT_EQ(levels[0]->GetLevelName(), "Low");
    EXPECT_EQ(levels[1]->GetLevelName(), "High");
    // A group without levels, while others have some: true and nothing.
    EXPECT_TRUE(m_Doc->GetLogGroupLevels("Quiet", levels));
    // The two levels of the call before must be gone, or a caller using one vector for several
    // groups would show them under the wrong one.
    EXPECT_TRUE(levels.empty());
}

TEST_F(SystemDocTest, LogGroupLevelsOfADocumentWithoutLevels)
{
    Sql("INSERT INTO CFGLOGGROUP (LOGGROUP_NAME) VALUES ('Quiet');");
    ASSERT_TRUE(Load());
    std::vector<CCfgLogGroupLevel*> levels{nullptr};
    // False means that the document has no levels of any group, which differs from the true for an
    // empty group above. The vector is emptied in both cases.
    EXPECT_FALSE(m_Doc->GetLogGroupLevels("Quiet", levels));
    EXPECT_TRUE(levels.empty());
}

// A stored icon name is shown as a picture of its own in the tree, and the
// editors, turning that picture back into a name, store the same name again.
// Names the program does not know show the default picture and come back
// as "Default".
struct StoredIcon {
    const char* stored;
    // The name expected from the picture: the stored one if the program knows it, otherwise
    // "Default".
    const char* back;
};

class StoredIconTest : public SystemDocTest, public ::testing::WithParamInterface<StoredIcon> {};

TEST_P(StoredIconTest, ShowsInTheTreeAndComesBackFromItsPicture)
{
    const std::string icon = GetParam().stored;
    // The icon name is set into the SQL as it is, so names in the table must not hold a single
    // quote.
    Sql("INSERT INTO CFGCLASS (CLASSNAME, IconName) VALUES ('kind', '" + icon + "');"
        "INSERT INTO CFGDEVICE (DEVName, ClassName, IconName) VALUES ('box', 'kind', '" + icon + "');");
    ASSERT_TRUE(Load());
    // A class and a device with the same icon, as both record types have to turn the name into the
    // same picture.
    for (ExplorerInfo* item : {App().m_ClassMap.at("kind"), App().m_DeviceMap.at("box")}) {
        const auto* node = Tree().Find(item->GetTreeItem());
        ASSERT_NE(node, nullptr);
        // The tree must show the picture the item holds; an editor starting from either then gets
        // the same name.
        EXPECT_EQ(node->image, item->GetImage()) << item->GetName();
        EXPECT_EQ(CWardlineSystemDoc::GetIconNameForImage(node->image), GetParam().back) << item->GetName();
    }
}

// The first twelve are the known names and come back unchanged. The last four show that case
// counts, that a trailing blank counts, and that an empty and an unknown name both fall back.
constexpr StoredIcon kStoredIcons[] = {
    {"Default", "Default"}, {"Server", "Server"},   {"Router", "Router"},     {"Workstation", "Workstation"},
    {"Portable", "Portable"}, {"Gateway", "Gateway"}, {"Switch", "Switch"},   {"Printer", "Printer"},
    {"LANDisk", "LANDisk"}, {"PDA", "PDA"},         {"Wireless", "Wireless"}, {"WAN", "WAN"},
    {"server", "Default"},  {"WAN ", "Default"},    {"", "Default"},          {"Hub", "Default"},
};

INSTANTIATE_TEST_SUITE_P(Names, StoredIconTest, ::testing::ValuesIn(kStoredIcons),
                         [](const ::testing::TestParamInfo<StoredIcon>& info) {
                             std::string name;
                             // Test names may hold only letters, digits and underscores, so "WAN "
                             // becomes "WAN_". The cast is needed because isalnum is undefined for
                             // negative char values.
                             for (const char c : std::string(info.param.stored))
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             // A known name serves as the test's name. The others would be hard to
                             // tell apart, so they also get their index: "server" is number 12 and
                             // becomes "Unknown12_server", the empty one "Unknown14_empty".
                             if (info.param.back == name)
                                 return name;
                             return "Unknown" + std::to_string(info.index) + "_" + (name.empty() ? "empty" : name);
                         });

// Every picture an icon name can stand for is of one name only, and any
// other picture reads as the default.
TEST(SystemDocIcons, EachPictureHasOneNameAndOthersReadAsDefault)
{
    int named = 0;
    // Starts below zero and runs well past the highest named picture, 19 for WAN, to include
    // numbers that belong to no icon name.
    for (int image = -1; image < 64; ++image) {
        const std::string name = CWardlineSystemDoc::GetIconNameForImage(image);
        if (name == "Default") {
            // Many pictures read as "Default" but the name leads only to 0, so the way back is not
            // compared with image here.
            EXPECT_EQ(CWardlineSystemDoc::GetIconImageIndex(name), 0);
            continue;
        }
        ++named;
        // Going back from the name must give the same number. If two pictures shared a name, one
        // of them would fail here.
        EXPECT_EQ(CWardlineSystemDoc::GetIconImageIndex(name), image) << name;
    }
    // The twelve known names without "Default", which the loop leaves uncounted.
    EXPECT_EQ(named, 11);
    EXPECT_EQ(CWardlineSystemDoc::GetIconImageIndex("WAN"), 19);
    // Picture 10 is the one networks show in the tree; it is in use, but no icon name stands for
    // it.
    EXPECT_EQ(CWardlineSystemDoc::GetIconNameForImage(10), "Default");
}

TEST_F(SystemDocTest, DocumentLeavesNoMapEntriesBehind)
{
    Sql(kSiteSql);
    ASSERT_TRUE(Load());
    ExplorerInfo foreign;
    // An entry the document did not make. On its end the document must take out its own entries
    // only, not clear the shared map.
    App().m_DeviceMap["kept"] = &foreign;
    m_Doc.reset();
    // The four devices of the configuration are gone and the foreign entry remains.
    EXPECT_EQ(App().m_DeviceMap.size(), 1u);
    EXPECT_TRUE(App().m_ClassMap.empty());
    EXPECT_TRUE(App().m_NetworkMap.empty());
    EXPECT_TRUE(App().m_LogGroupMap.empty());
}

// ---- Items, entries and the database-error box -----------------------------------------

TEST(ExplorerInfoEvents, EntriesAreOwnedAndCounted)
{
    // The records are declared before the items and so outlive them; entries point to their
    // records without owning them.
    CCfgDeviceEvent resetting;
    resetting.SetResetWhenNormal(true);
    CCfgDeviceEvent plain;

    ExplorerInfo device;
    // The kind decides whether entries mark the item as having events; the class at the end of
    // this test shows the other outcome.
    device.SetKind(ExplorerInfo::KIND_DEVICE);
    auto first = std::make_unique<EventInfo>();
    first->SetObjectType(EventInfo::kObjectDevice);
    first->SetEventRecord(&plain);
    // Noted before the move, which hands the entry to the item; afterwards only this pointer can
    // name it.
    EventInfo* firstEntry = first.get();
    EXPECT_TRUE(device.AddEvent(std::move(first)));
    EXPECT_TRUE(device.HasEvents());
    EXPECT_FALSE(device.IsResetWhenNormal());
    auto second = std::make_unique<EventInfo>();
    second->SetObjectType(EventInfo::kObjectDevice);
    second->SetEventRecord(&resetting);
    EventInfo* secondEntry = second.get();
    device.AddEvent(std::move(second));
    // One entry that resets is enough, even beside one that does not.
    EXPECT_TRUE(device.IsResetWhenNormal());
    EXPECT_EQ(device.GetEventCount(), 2);
    EXPECT_EQ(device.GetEvent(0), firstEntry);
    EXPECT_EQ(device.GetEvent(1), secondEntry);
    // An index beyond either end gives null, so callers can ask without checking the count first.
    EXPECT_EQ(device.GetEvent(2), nullptr);
    EXPECT_EQ(device.GetEvent(-1), nullptr);
    EXPECT_EQ(firstEntry->GetOwner(), &device);

    // Taking an entry out hands its ownership back and clears its owner, while removing one
    // reports only whether it was attached.
    std::unique_ptr<EventInfo> taken = device.TakeEvent(firstEntry);
    ASSERT_EQ(taken.get(), firstEntry);
    EXPECT_EQ(taken->GetOwner(), nullptr);
    EXPECT_EQ(taken->GetEventRecord(), &plain); // the record is the document's
    EXPECT_EQ(device.GetEventCount(), 1);
    // An entry that is not attached is not removed, whether or not the item
    // has entries.
    EXPECT_FALSE(device.RemoveEvent(firstEntry));
    EXPECT_TRUE(device.RemoveEvent(secondEntry));
    EXPECT_FALSE(device.RemoveEvent(secondEntry));
    EXPECT_EQ(device.GetEventCount(), 0);

    ExplorerInfo deviceClass;
    deviceClass.SetKind(ExplorerInfo::KIND_CLASS);
    // The record is the resetting one used above, so the two results below differ from the
    // device's only because of the item's kind.
    auto classEntry = std::make_unique<EventInfo>();
    classEntry->SetEventRecord(&resetting);
    deviceClass.AddEvent(std::move(classEntry));
    EXPECT_FALSE(deviceClass.HasEvents());
    EXPECT_FALSE(deviceClass.IsResetWhenNormal());
}

TEST(EventInfoCopies, CopiesKeepWhatThePartsSay)
{
    EventInfo fresh;
    EXPECT_EQ(fresh.GetOwner(), nullptr);
    EXPECT_EQ(fresh.GetEventRecord(), nullptr);
    // A new entry has this fixed date as its schedule, together with a countdown of zero.
    EXPECT_EQ(fresh.GetScheduleDate().Format("%Y-%m-%d %H:%M"), "1910-01-01 00:00");
    EXPECT_EQ(fresh.GetCountdown(), 0);

    ExplorerInfo owner;
    CCfgClass deviceClass;
    CCfgClassEvent record;
    EventInfo classEntry;
    classEntry.SetOwner(&owner);
    classEntry.SetEventRecord(&record);
    classEntry.SetConfigObject(&deviceClass);
    classEntry.SetObjectType(EventInfo::kObjectClass);
    classEntry.SetKind(5);
    // The time part 00:09 gives a countdown of 9. It is set so that the two ways of copying below
    // can be told apart.
    StartScheduleCountdown(classEntry, platform::OleDateTime(1899, 1, 1, 0, 9, 0));
    ASSERT_EQ(classEntry.GetCountdown(), 9);

    // A plain copy takes over everything, and its pointers lead to the same owner, record and
    // configuration object.
    const EventInfo copy(classEntry);
    EXPECT_EQ(copy.GetOwner(), &owner);
    EXPECT_EQ(copy.GetEventRecord(), &record);
    EXPECT_EQ(std::get<CCfgClass*>(copy.GetConfigObject()), &deviceClass);
    EXPECT_EQ(copy.GetObjectType(), EventInfo::kObjectClass);
    EXPECT_EQ(copy.GetKind(), 5);
    // The copy keeps the countdown and its schedule.
    EXPECT_EQ(copy.GetCountdown(), 9);
    EXPECT_EQ(copy.GetScheduleDate().Format("%Y-%m-%d %H:%M"), "1899-01-01 00:09");

    ExplorerInfo deviceItem;
    CCfgDevice device;
    CCfgDeviceEvent deviceRecord;
    // Makes a device's entry from a class's entry. Only the kind comes from the class entry;
    // device, record and owner are those passed in, and the object type becomes that of a device.
    const EventInfo forDevice(classEntry, &device, &deviceRecord, &deviceItem);
    EXPECT_EQ(forDevice.GetOwner(), &deviceItem);
    EXPECT_EQ(forDevice.GetEventRecord(), &deviceRecord);
    EXPECT_EQ(std::get<CCfgDevice*>(forDevice.GetConfigObject()), &device);
    EXPECT_EQ(forDevice.GetObjectType(), EventInfo::kObjectDevice);
    EXPECT_EQ(forDevice.GetKind(), 5);
    // The countdown is not carried over: the device's entry starts like a new one, with the
    // default date as well.
    EXPECT_EQ(forDevice.GetCountdown(), 0);
    EXPECT_EQ(forDevice.GetScheduleDate().Format("%Y-%m-%d %H:%M"), "1910-01-01 00:00");
}

TEST(DatabaseErrorBox, Wording)
{
    struct Case {
        int id;
        const char* detail;
        const char* tag;
        const char* text;
    };
    // With id 579 the general text comes first, then the tag, then a colon and the detail if there
    // is one. With id 0 a detail follows the tag directly. With 0 or -4 and no detail the error is
    // called unspecified. A blank follows the tag in each form, even at the end of the text.
    const Case cases[] = {
        {579, "disk I/O error", "DeleteDevice", "Database access error. DeleteDevice  : disk I/O error"},
        {579, "", "AddClass(1)", "Database access error. AddClass(1) "},
        {0, "no such table", "LoadReports", "LoadReports no such table"},
        {0, "", "LoadReports", "Action not completed due to unspecified error. LoadReports "},
        {-4, "", "X", "Action not completed due to unspecified error. X "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MessageBoxes::FormatDatabaseError(c.id, c.detail, c.tag), c.text) << c.tag;
}

} // namespace
} // namespace config_test
