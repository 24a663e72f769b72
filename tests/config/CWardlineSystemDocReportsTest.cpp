// Editing operations on reports: the report row and the membership bits it
// gives devices and networks, in memory and in the store, and nothing
// changed when the store refuses.
#include <functional>

#include "SystemDocSnapshot.h"

namespace config_test {
namespace {

// Fixture for the report edits. It starts from two devices and two networks that belong to no
// report, so the words a test expects come only from the reports it saves. The data goes through
// two paths that must agree: MemberRows reads the bits from the database file, MemberRecords reads
// them from the document's records. The helpers are public because the functions in ReportFailures
// work on the fixture from outside, through a reference.
class ReportEditTest : public SystemDocTest {
protected:
    void SetUp() override
    {
        // The base comes first, as Sql and Load below need its database and document. The rows
        // must be in before Load, which fills the maps that Device and Network read.
        SystemDocTest::SetUp();
        Sql("INSERT INTO CFGDEVICE (DEVName) VALUES ('Dev1'), ('Dev2');"
            "INSERT INTO CFGNETWORK (NETWORKNAME) VALUES ('Net1'), ('Net2');");
        ASSERT_TRUE(Load());
    }

public:
    CWardlineSystemDoc& Doc() { return *m_Doc; }
    // A name that was not loaded makes at() throw, which ends the test at once. Items belong to
    // the current load, so tests that make the document again fetch them again.
    ExplorerInfo* Device(const std::string& name) { return App().m_DeviceMap.at(name); }
    ExplorerInfo* Network(const std::string& name) { return App().m_NetworkMap.at(name); }
    std::string Query(const std::string& sql) { return Sqlite(DatabaseFile(), sql).output; }
    // "name:word0" of every device and network row.
    std::string MemberRows()
    {
        // Devices come before networks and each table goes by ID, the same order and line form as
        // MemberRecords, so that the two texts can be compared directly.
        return Query("SELECT DEVName || ':' || ReportWord0 FROM CFGDEVICE ORDER BY ID;"
                     "SELECT NETWORKNAME || ':' || ReportWord0 FROM CFGNETWORK ORDER BY ID;");
    }
    // The same from memory.
    std::string MemberRecords()
    {
        std::string text;
        for (const auto& device : m_Doc->GetDevices())
            text += device->GetName() + ":" + std::to_string(device->GetReportWord(0)) + "\n";
        for (const auto& network : m_Doc->GetNetworks())
            text += network->GetName() + ":" + std::to_string(network->GetReportWord(0)) + "\n";
        return text;
    }
    // An empty item list stands for a report of all data. The caller owns the report until it is
    // moved into SaveNewReport.
    std::unique_ptr<CCfgReport> NewReport(const std::string& name, std::vector<ExplorerInfo*> items)
    {
        auto report = std::make_unique<CCfgReport>();
        report->SetName(name);
        report->SetDayIndex(1);
        // This has to read items before the next line moves them out; afterwards the list would be
        // empty and each report would cover all data.
        report->SetContent(items.empty() ? CCfgReport::CONTENT_ALL_DATA : CCfgReport::CONTENT_ITEMS);
        report->GetItemList() = std::move(items);
        return report;
    }
    std::string Snapshot() { return MemorySnapshot(*m_Doc, *m_Fakes); }

    // Points to a report the document owns. Only the "stored" preparation sets it; it stays null
    // in the cases that save a new report.
    CCfgReport* m_Report = nullptr;
};

TEST_F(ReportEditTest, NewReportOfSelectedItemsGivesThemItsBit)
{
    // The document takes over the report and returns a pointer to the record it keeps, or null
    // when the save is refused.
    CCfgReport* report = m_Doc->SaveNewReport(NewReport("R", {Device("Dev1"), Network("Net2")}));
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(m_Doc->GetReports().size(), 1u);
    EXPECT_EQ(report->GetId(), 1);
    EXPECT_FALSE(report->IsNew());
    EXPECT_EQ(Query("SELECT ID || ':' || REPORTNAME || ':' || Content FROM CFGREPORT"), "1:R:1\n");
    // Report 1 has the lowest bit of word 0, value 1, so the two selected items read 1 and the
    // others 0.
    EXPECT_EQ(MemberRows(), "Dev1:1\nDev2:0\nNet1:0\nNet2:1\n");
    EXPECT_EQ(MemberRecords(), MemberRows());
    EXPECT_TRUE(Messages().m_Texts.empty());

    // The next start finds the same items in the report.
    MakeDocument();
    ASSERT_TRUE(Load());
    ASSERT_EQ(m_Doc->GetReports().size(), 1u);
    std::vector<std::string> names;
    for (const ExplorerInfo* item : m_Doc->GetReports()[0]->GetItemList())
        names.push_back(item->GetName());
    // Sorted because this test is about which items are in the report, not about their order.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Dev1", "Net2"}));
}

TEST_F(ReportEditTest, ChangedSelectionMovesTheBitsAndARenameKeepsTheRow)
{
    CCfgReport* report = m_Doc->SaveNewReport(NewReport("R", {Device("Dev1"), Network("Net2")}));
    ASSERT_NE(report, nullptr);
    // The edit is made on the document's own record; nothing reaches the store or the membership
    // words until SaveReport.
    report->GetItemList() = {Device("Dev2"), Network("Net1")};
    report->SetName("Renamed");
    // The record already bears the new name, so the old one is passed along with it.
    ASSERT_TRUE(m_Doc->SaveReport(*report, std::string("R")));
    EXPECT_EQ(report->GetId(), 1);
    EXPECT_EQ(Query("SELECT ID || ':' || REPORTNAME FROM CFGREPORT"), "1:Renamed\n");
    // The id stays 1, so the same bit value 1 leaves Dev1 and Net2 and appears on Dev2 and Net1.
    EXPECT_EQ(MemberRows(), "Dev1:0\nDev2:1\nNet1:1\nNet2:0\n");
    EXPECT_EQ(MemberRecords(), MemberRows());
}

TEST_F(ReportEditTest, ReportOfAllDataChangesNoMembership)
{
    // Report 1's bit is already set on Dev1 and Net2 (an earlier report of
    // that id); a report of all data leaves every bit as it is.
    Sql("UPDATE CFGDEVICE SET ReportWord0 = 1 WHERE DEVName = 'Dev1';"
        "UPDATE CFGNETWORK SET ReportWord0 = 1 WHERE NETWORKNAME = 'Net2';");
    // The rows were changed behind the loaded document, so it is made and loaded again to get the
    // bits into memory.
    MakeDocument();
    ASSERT_TRUE(Load());
    const std::string devices = Query("SELECT * FROM CFGDEVICE;SELECT * FROM CFGNETWORK;");
    auto report = NewReport("All", {});
    // NewReport has already chosen the content from the empty list, so adding an item here does
    // not turn this into a report of items.
    report->GetItemList() = {Device("Dev2")}; // ignored: the report covers all data
    CCfgReport* saved = m_Doc->SaveNewReport(std::move(report));
    ASSERT_NE(saved, nullptr);
    // No report row exists, so id 1 is given out although its bit is still set on two items.
    EXPECT_EQ(saved->GetId(), 1);
    EXPECT_EQ(Query("SELECT * FROM CFGDEVICE;SELECT * FROM CFGNETWORK;"), devices);
    EXPECT_EQ(MemberRecords(), "Dev1:1\nDev2:0\nNet1:0\nNet2:1\n");
}

TEST_F(ReportEditTest, EmptyAndTakenNamesAreRefused)
{
    CCfgReport* first = m_Doc->SaveNewReport(NewReport("R", {Device("Dev1")}));
    ASSERT_NE(first, nullptr);
    // Taken after the first save, so that any trace of the two refused ones shows as a difference.
    const std::string store = Dump(DatabaseFile());
    const std::string memory = Snapshot();
    for (const std::string name : {"", "R"}) {
        SCOPED_TRACE(name);
        // Cleared in each round, so that the check below sees one message and not those of both
        // names.
        Messages().Clear();
        EXPECT_EQ(m_Doc->SaveNewReport(NewReport(name, {Device("Dev2")})), nullptr);
        EXPECT_EQ(Messages().m_Texts, std::vector<std::string>{"Name is already in use. Enter a new name."});
    }
    EXPECT_EQ(Dump(DatabaseFile()), store);
    EXPECT_EQ(Snapshot(), memory);
}

TEST_F(ReportEditTest, ReportWithoutAMembershipBitIsRefusedRatherThanLosingItsItems)
{
    // Reports 1 to 128 all stored: a new report has no bit left.
    Sql("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 128) "
        "INSERT INTO CFGREPORT (ID, REPORTNAME, DayIndex) SELECT i, 'Report ' || i, 1 FROM n;");
    MakeDocument();
    ASSERT_TRUE(Load());
    const std::string store = Dump(DatabaseFile());
    const std::string memory = Snapshot();
    // Each word holds 32 reports (report 33 opens the second), so ids 1 to 128 fill four words and
    // an item could not record a higher id.
    EXPECT_EQ(m_Doc->SaveNewReport(NewReport("Items", {Device("Dev1")})), nullptr);
    EXPECT_EQ(Messages().m_DatabaseErrorTags, std::vector<std::string>{"SaveReport"});
    EXPECT_EQ(Dump(DatabaseFile()), store);
    EXPECT_EQ(Snapshot(), memory);
    // A report of all data needs no bit.
    EXPECT_NE(m_Doc->SaveNewReport(NewReport("All", {})), nullptr);
}

TEST_F(ReportEditTest, NewReportOfItemsTakesTheBitOfADeletedReport)
{
    // 128 reports were made over time; report 5 was deleted since.
    Sql("INSERT INTO CFGREPORT (ID, REPORTNAME, DayIndex) VALUES (128, 'Last', 1);"
        "INSERT INTO CFGREPORT (ID, REPORTNAME, DayIndex) VALUES (1, 'R1', 1), (2, 'R2', 1), (3, 'R3', 1), "
        "(4, 'R4', 1), (6, 'R6', 1);");
    MakeDocument();
    ASSERT_TRUE(Load());
    CCfgReport* report = m_Doc->SaveNewReport(NewReport("Items", {Device("Dev2"), Network("Net1")}));
    ASSERT_NE(report, nullptr);
    // The ids 5 and 7 to 127 are free below the highest one; the lowest of them is taken.
    EXPECT_EQ(report->GetId(), 5);
    // Report 5 is bit 4 of word 0, and 1 << 4 = 16.
    EXPECT_EQ(MemberRows(), "Dev1:0\nDev2:16\nNet1:16\nNet2:0\n");
    EXPECT_EQ(MemberRecords(), MemberRows());
    EXPECT_TRUE(Messages().m_DatabaseErrorTags.empty());
}

TEST_F(ReportEditTest, DeleteClearsTheReportsBitInMemoryAndStore)
{
    CCfgReport* first = m_Doc->SaveNewReport(NewReport("R1", {Device("Dev1"), Network("Net2")}));
    CCfgReport* second = m_Doc->SaveNewReport(NewReport("R2", {Device("Dev1")}));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Dev1 is in reports 1 and 2: 1 + 2 = 3. Net2 is in report 1 only.
    EXPECT_EQ(MemberRows(), "Dev1:3\nDev2:0\nNet1:0\nNet2:1\n");

    ASSERT_TRUE(m_Doc->DeleteReport(*first));
    EXPECT_EQ(Query("SELECT REPORTNAME FROM CFGREPORT"), "R2\n");
    // Only the value 1 goes: Dev1 falls from 3 to 2 and keeps its place in R2, Net2 falls from 1
    // to 0.
    EXPECT_EQ(MemberRows(), "Dev1:2\nDev2:0\nNet1:0\nNet2:0\n");
    EXPECT_EQ(MemberRecords(), MemberRows());
    ASSERT_EQ(m_Doc->GetReports().size(), 1u);
    // Deleting a report leaves the other records where they are, so pointers to them stay good.
    EXPECT_EQ(m_Doc->GetReports()[0].get(), second);
}

// ---- Store failures ---------------------------------------------------------

struct ReportFailure {
    const char* name;
    // Runs before the trigger exists; null where the operation needs no stored report.
    std::function<void(ReportEditTest&)> prepare;
    std::string trigger;
    // Returns whether the operation went through, so a refused one gives false.
    std::function<bool(ReportEditTest&)> run;
    const char* tag;
};

// One case for each table an operation writes: the report row, the device bits and the network
// bits. A refusal at a later write shows whether the earlier ones are undone.
std::vector<ReportFailure> ReportFailures()
{
    // A stored report of Dev1 and Net2, then given Dev2 and Net1 instead.
    auto stored = [](ReportEditTest& t) {
        t.m_Report = t.Doc().SaveNewReport(t.NewReport("R", {t.Device("Dev1"), t.Network("Net2")}));
        ASSERT_NE(t.m_Report, nullptr);
        // The selection now differs from the stored bits in both tables, so a save has one bit to
        // clear and one to set in each.
        t.m_Report->GetItemList() = {t.Device("Dev2"), t.Network("Net1")};
    };
    auto saveNew = [](ReportEditTest& t) {
        // One device and one network are selected, so that the triggers on both tables are
        // reached.
        return t.Doc().SaveNewReport(t.NewReport("New", {t.Device("Dev1"), t.Network("Net1")})) != nullptr;
    };
    auto save = [](ReportEditTest& t) { return t.Doc().SaveReport(*t.m_Report); };
    auto remove = [](ReportEditTest& t) { return t.Doc().DeleteReport(*t.m_Report); };
    return {
        {"NewReportRow", nullptr, RefusingTrigger("INSERT", "CFGREPORT"), saveNew, "SaveReport"},
        {"NewReportDeviceBits", nullptr, RefusingTrigger("UPDATE", "CFGDEVICE"), saveNew, "SaveReport"},
        {"NewReportNetworkBits", nullptr, RefusingTrigger("UPDATE", "CFGNETWORK"), saveNew, "SaveReport"},
        {"ReportRow", stored, RefusingTrigger("UPDATE", "CFGREPORT"), save, "SaveReport"},
        {"DeviceBits", stored, RefusingTrigger("UPDATE", "CFGDEVICE"), save, "SaveReport"},
        {"NetworkBits", stored, RefusingTrigger("UPDATE", "CFGNETWORK"), save, "SaveReport"},
        {"DeleteRow", stored, RefusingTrigger("DELETE", "CFGREPORT"), remove, "DeleteReport"},
        {"DeleteDeviceBits", stored, RefusingTrigger("UPDATE", "CFGDEVICE"), remove, "DeleteReport"},
        {"DeleteNetworkBits", stored, RefusingTrigger("UPDATE", "CFGNETWORK"), remove, "DeleteReport"},
    };
}

// GoogleTest finds this by argument type and prints the case by name instead of as raw bytes.
void PrintTo(const ReportFailure& c, std::ostream* out)
{
    *out << c.name;
}

class ReportStoreFailure : public ReportEditTest, public ::testing::WithParamInterface<ReportFailure> {};

TEST_P(ReportStoreFailure, LeavesStoreAndMemoryAsTheyWere)
{
    const ReportFailure& c = GetParam();
    // Calling an empty std::function would throw, so the cases without a preparation are passed
    // over.
    if (c.prepare)
        c.prepare(*this);
    // The trigger comes after the preparation, whose own save would otherwise be refused.
    Sql(c.trigger);
    ExpectRefusedOperation(DatabaseFile(), *m_Doc, *m_Fakes, true, [&] { return c.run(*this); }, c.tag);
}

INSTANTIATE_TEST_SUITE_P(Operations, ReportStoreFailure, ::testing::ValuesIn(ReportFailures()),
                         [](const ::testing::TestParamInfo<ReportFailure>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
} // namespace config_test
