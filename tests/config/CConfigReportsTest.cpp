// The store's report rows on real SQLite files: rows written by hand with
// sqlite3, saves keyed by name and renames, unique names, texts stored as
// they are, the id look-up, and deletes that take the report's membership
// bit out of every device and network row in the same transaction.
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "ConfigTestSupport.h"
#include "config/CConfig.h"
#include "resources/StringTable.h"

namespace {

namespace fs = std::filesystem;
using config_test::Dump;
using config_test::Sqlite;
using config_test::TempFolderTest;
using platform::DateTimeStatus;
using platform::OleDateTime;

// Each test starts with a new database file and a CConfig that has it open. The tests reach that
// file from two sides: through m_Config, and through sqlite3 by way of Run, Query and Dump. Rows
// written on one side are checked on the other, so a mistake shared by the store's save and load
// cannot hide itself.
class CConfigReportsTest : public TempFolderTest {
protected:
    // A failed ASSERT in SetUp makes gtest skip the test body, so the bodies can use m_Config
    // without checking it.
    void SetUp() override
    {
        TempFolderTest::SetUp();
        m_File = Path("reports.kvt");
        std::string error;
        // No CConfig exists yet at this point, so the creation reports its failure through the
        // string passed in rather than through GetErrorText.
        ASSERT_TRUE(CConfig::CreateDatabaseFile(m_File, error)) << error;
        m_Config = std::make_unique<CConfig>();
        ASSERT_TRUE(m_Config->Open(m_File)) << m_Config->GetErrorText();
    }

    // Uses EXPECT because ASSERT needs a function that returns void. After a failed load the
    // vector still comes back with whatever it holds, so callers check its size before they index
    // into it.
    std::vector<std::unique_ptr<CCfgReport>> Load()
    {
        std::vector<std::unique_ptr<CCfgReport>> reports;
        EXPECT_TRUE(m_Config->LoadReports(reports)) << m_Config->GetErrorText();
        return reports;
    }

    // The ASSERT leaves only this helper. The calling test is marked as failed but carries on with
    // its next line.
    void Run(const std::string& sql)
    {
        const auto result = Sqlite(m_File, sql);
        ASSERT_EQ(result.status, 0) << sql << "\n" << result.output;
    }

    // Gives back sqlite3's raw output: columns parted by '|' and a line break after each row,
    // which is why expected values end in "\n". The exit status is not looked at here.
    std::string Query(const std::string& sql) { return Sqlite(m_File, sql).output; }

    fs::path m_File;
    std::unique_ptr<CConfig> m_Config;
};

TEST_F(CConfigReportsTest, RowsWrittenBySqliteLoadInIdOrder)
{
    // Id 9 goes in before id 4, so finding 4 in reports[0] shows that the load sorts by id and not
    // by order of insertion.
    Run("INSERT INTO CFGREPORT (ID, REPORTNAME, DayIndex, ScheduleTime, FrequencyUnit, Frequency, PrintToPrinter, "
        "PrintToFile, SendEmail, EmailAddress, Content) VALUES "
        "(9, 'Nightly', 0, 0.0, 0, 0, 0, 0, 0, '', 0), "
        "(4, 'Weekly ''WAN'', \"core\" 1/2 – Zürich', 6, 46083.34375, 1, 3, 1, 1, 1, 'noc@example.org', 1)");
    const auto reports = Load();
    ASSERT_EQ(reports.size(), 2u);
    CCfgReport& weekly = *reports[0];
    EXPECT_EQ(weekly.GetId(), 4);
    EXPECT_EQ(weekly.GetName(), "Weekly 'WAN', \"core\" 1/2 – Zürich");
    // GetDay counts from 1 and GetDayIndex from 0: the stored DayIndex 6 gives day 7, and the 0 of
    // the other row gives day 1.
    EXPECT_EQ(weekly.GetDay(), 7);
    EXPECT_EQ(weekly.GetDayIndex(), 6);
    // The time is stored as OLE days counted from 1899-12-30. 46083 is 2026-03-02, and .34375 of a
    // day is 8.25 hours, hence 08:15. The fraction is 11/32, which a double holds exactly.
    EXPECT_EQ(weekly.GetScheduleTime().Format("%Y-%m-%d %H:%M"), "2026-03-02 08:15");
    EXPECT_EQ(weekly.GetFrequencyUnit(), CCfgReport::UNIT_DAYS);
    EXPECT_EQ(weekly.GetFrequency(), 3);
    EXPECT_TRUE(weekly.IsPrintToPrinter());
    EXPECT_TRUE(weekly.IsPrintToFile());
    EXPECT_TRUE(weekly.IsSendEmail());
    EXPECT_EQ(weekly.GetEmailAddress(), "noc@example.org");
    EXPECT_EQ(weekly.GetContent(), CCfgReport::CONTENT_ITEMS);
    EXPECT_FALSE(weekly.IsNew());

    CCfgReport& nightly = *reports[1];
    EXPECT_EQ(nightly.GetId(), 9);
    EXPECT_EQ(nightly.GetDay(), 1);
    // A stored 0.0 is a real date value. It is not the same as a missing time, which is stored as
    // NULL.
    EXPECT_EQ(nightly.GetScheduleTime().GetDate(), 0.0);
    EXPECT_FALSE(nightly.IsPrintToPrinter());
    EXPECT_FALSE(nightly.IsNew());

    // Saving what was loaded changes nothing in the file.
    const std::string before = Dump(m_File);
    // With one argument SaveReport finds the row by the report's own name, so both saves land on
    // the rows they came from.
    for (const auto& report : reports)
        ASSERT_TRUE(m_Config->SaveReport(*report)) << m_Config->GetErrorText();
    EXPECT_EQ(Dump(m_File), before);
}

TEST_F(CConfigReportsTest, SavedReportComesBackFieldForField)
{
    // The names and addresses carry quotes, SQL and non-ASCII letters that must come back byte for
    // byte. In the OLE form a negative value still has its fraction read as time of day, so
    // -363.09375 is 1899-01-01 02:15.
    const struct {
        const char* name;
        const char* address;
        double time; // days; NaN for no time
        int dayIndex;
    } cases[] = {
        {"O'Brien's \"weekly\", part 1/2", "o'brien@example.org", 46083.34375, 2},
        {"Zürich – 週報 ✓", "zürich@example.ch", 0.5, 0},
        {"'); DROP TABLE CFGREPORT; --", "a,b;c\"d", 0.0, 6},
        {"Before 1900", "", -363.09375, 5},
        {"No time", "", std::numeric_limits<double>::quiet_NaN(), 1},
        {"", "", 0.25, 3},
    };
    std::vector<CCfgReport> saved;
    for (const auto& c : cases) {
        CCfgReport r;
        r.SetName(c.name);
        r.SetEmailAddress(c.address);
        OleDateTime time(c.time);
        // NaN is the one value that differs from itself, so this picks out the "No time" case and
        // turns its time into a null one.
        if (c.time != c.time)
            time.SetStatus(DateTimeStatus::null);
        r.SetScheduleTime(time);
        // The remaining fields are derived from dayIndex so that they vary between the cases.
        // Index 5, for instance, gives frequency 10, no printer, print to file and content 1.
        r.SetDayIndex(c.dayIndex);
        r.SetFrequencyUnit(CCfgReport::UNIT_DAYS);
        r.SetFrequency(c.dayIndex * 2);
        r.SetPrintToPrinter(c.dayIndex % 2 == 0);
        r.SetPrintToFile(c.dayIndex % 2 == 1);
        r.SetSendEmail(true);
        r.SetContent(c.dayIndex % 2);
        ASSERT_TRUE(m_Config->SaveReport(r)) << c.name << ": " << m_Config->GetErrorText();
        // The save touches neither the id nor the new flag; the id comes
        // from the look-up.
        EXPECT_EQ(r.GetId(), 0);
        EXPECT_TRUE(r.IsNew());
        // The id and the new flag are set by hand to what a loaded report has; without that the
        // comparison with the loaded row further down would fail.
        r.SetId(m_Config->FindReportId(c.name));
        EXPECT_GT(r.GetId(), 0) << c.name;
        r.SetNew(false);
        saved.push_back(r);
    }
    EXPECT_EQ(Query("SELECT count(*) FROM CFGREPORT"), std::to_string(std::size(cases)) + "\n");
    // Just the NaN case may end up as NULL. The 0.0 of another case must stay a number.
    EXPECT_EQ(Query("SELECT count(*) FROM CFGREPORT WHERE ScheduleTime IS NULL"), "1\n");
    const auto loaded = Load();
    ASSERT_EQ(loaded.size(), saved.size());
    // Pairing by index works because the saves into an empty table took ids 1 to 6 in turn and the
    // load sorts by id. The checks after == show which field differs when the comparison fails.
    for (std::size_t i = 0; i < saved.size(); ++i) {
        EXPECT_TRUE(*loaded[i] == saved[i]) << saved[i].GetName();
        EXPECT_EQ(loaded[i]->GetName(), saved[i].GetName());
        EXPECT_EQ(loaded[i]->GetEmailAddress(), saved[i].GetEmailAddress());
        EXPECT_EQ(loaded[i]->GetScheduleTime().GetStatus(), saved[i].GetScheduleTime().GetStatus());
    }
    // One of the saved names contains a DROP TABLE statement. The table is still there because the
    // name was stored as text and not run.
    EXPECT_NE(Query(".tables").find("CFGREPORT"), std::string::npos);
}

// The name is the key of a save, not the id in the record: r keeps id 0 and its new flag
// throughout, yet later saves reach the row that the first one made.
TEST_F(CConfigReportsTest, SaveUpdatesByNameAndRenamesKeepingTheRow)
{
    CCfgReport r;
    r.SetName("Weekly");
    ASSERT_TRUE(m_Config->SaveReport(r));
    const int id = m_Config->FindReportId("Weekly");
    ASSERT_GT(id, 0);
    CCfgReport other;
    other.SetName("weekly"); // names are compared exactly
    ASSERT_TRUE(m_Config->SaveReport(other));
    EXPECT_NE(m_Config->FindReportId("weekly"), id);

    // "Weekly" is stored by now, so this save updates that row. The count stays at 2 and the
    // frequency is found under the old id.
    r.SetFrequency(4);
    ASSERT_TRUE(m_Config->SaveReport(r));
    EXPECT_EQ(Query("SELECT count(*) FROM CFGREPORT"), "2\n");
    EXPECT_EQ(Query("SELECT Frequency FROM CFGREPORT WHERE ID = " + std::to_string(id)), "4\n");

    r.SetName("Weekly WAN");
    // The second argument is the name the row has now. The row is looked up by it and receives the
    // new name, so the id stays, and with it the membership bits that devices and networks hold
    // for that id.
    ASSERT_TRUE(m_Config->SaveReport(r, "Weekly")) << m_Config->GetErrorText();
    EXPECT_EQ(m_Config->FindReportId("Weekly WAN"), id);
    EXPECT_EQ(m_Config->FindReportId("Weekly"), 0);
    EXPECT_EQ(Query("SELECT count(*) FROM CFGREPORT"), "2\n");
}

TEST_F(CConfigReportsTest, SaveNeverGivesTwoReportsOneName)
{
    CCfgReport a;
    a.SetName("Daily");
    CCfgReport b;
    b.SetName("Weekly");
    ASSERT_TRUE(m_Config->SaveReport(a));
    ASSERT_TRUE(m_Config->SaveReport(b));
    // Taken after both reports are stored, so each refused save below can be checked against the
    // whole file.
    const std::string before = Dump(m_File);

    const struct {
        const char* newName;
        const char* oldName;
    } cases[] = {
        {"Daily", "Weekly"},       // a rename onto another report
        {"Daily", "Not stored"},   // an old name that is gone, onto another report
    };
    for (const auto& c : cases) {
        CCfgReport r;
        r.SetName(c.newName);
        // A frequency that neither stored report has makes a stray write show up in the dump, even
        // one that leaves the names alone.
        r.SetFrequency(9);
        // In the second case the old name finds no row, which would otherwise lead to an insert.
        // The new name must be checked on that path too.
        EXPECT_FALSE(m_Config->SaveReport(r, c.oldName)) << c.oldName;
        EXPECT_NE(m_Config->GetErrorText().find("already exists"), std::string::npos) << c.oldName;
        EXPECT_EQ(Dump(m_File), before) << c.oldName;
    }
    // An old name that is gone and a new name that is free: a new row.
    CCfgReport fresh;
    fresh.SetName("Monthly");
    ASSERT_TRUE(m_Config->SaveReport(fresh, "Not stored"));
    EXPECT_EQ(Query("SELECT count(*) FROM CFGREPORT WHERE REPORTNAME = 'Monthly'"), "1\n");
}

TEST_F(CConfigReportsTest, FindReportIdGivesTheFirstRowOfTheNameOrZero)
{
    // Rows written by hand can share a name, since the table itself does not forbid it. The
    // look-up then has to settle on one: id 3, the lowest, although 7 went in first.
    Run("INSERT INTO CFGREPORT (ID, REPORTNAME) VALUES (7, 'Twice'), (3, 'Twice'), (5, 'Once')");
    EXPECT_EQ(m_Config->FindReportId("Twice"), 3);
    EXPECT_EQ(m_Config->FindReportId("Once"), 5);
    EXPECT_EQ(m_Config->FindReportId("once"), 0);
    EXPECT_EQ(m_Config->FindReportId("Not stored"), 0);
    // Pasted into a statement, this text would match each row. As a bound or quoted value it is
    // just a name that nobody has.
    EXPECT_EQ(m_Config->FindReportId("' OR '1'='1"), 0);
}

// The ids rows hold before a new report is saved, and the id it gets.
struct NewReportId {
    const char* name;
    std::vector<int> taken;
    int expected;
};

// Both ends are included. The default of 0 for except leaves nothing out, because the lists here
// start at 1. IdsFromTo(1, 128, 77) gives 127 ids.
std::vector<int> IdsFromTo(int first, int last, int except = 0)
{
    std::vector<int> ids;
    for (int id = first; id <= last; ++id)
        if (id != except)
            ids.push_back(id);
    return ids;
}

// gtest finds this function by the argument's type and prints the case name in its messages
// instead of the bytes of the struct.
void PrintTo(const NewReportId& c, std::ostream* out)
{
    *out << c.name;
}

class NewReportIdTest : public CConfigReportsTest, public ::testing::WithParamInterface<NewReportId> {};

// Ids 1 to 128 each have a membership bit in the device and network rows, so a new report takes
// the lowest free one of these. Ids 2 and 5 taken gives 1; 129 and 300 have no bit and do not
// count, so 1 again. Once all 128 are in use the database picks the id, here 129.
TEST_P(NewReportIdTest, TakesTheLowestIdThatHasAFreeMembershipBit)
{
    std::string sql;
    for (const int id : GetParam().taken)
        sql += "INSERT INTO CFGREPORT (ID, REPORTNAME) VALUES (" + std::to_string(id) + ", 'R" + std::to_string(id) +
               "');";
    if (!sql.empty())
        Run(sql);
    CCfgReport report;
    report.SetName("New");
    ASSERT_TRUE(m_Config->SaveReport(report)) << m_Config->GetErrorText();
    EXPECT_EQ(m_Config->FindReportId("New"), GetParam().expected);
    // One row more than before: the save added a report and did not overwrite one of those already
    // there.
    EXPECT_EQ(Query("SELECT count(*) FROM CFGREPORT"), std::to_string(GetParam().taken.size() + 1) + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Ids, NewReportIdTest,
    ::testing::Values(NewReportId{"NoReportYet", {}, 1}, NewReportId{"AfterThreeInARow", {1, 2, 3}, 4},
                      NewReportId{"IntoTheFirstGap", {1, 3, 4}, 2}, NewReportId{"BeforeTheFirstRow", {2, 5}, 1},
                      NewReportId{"AfterReport128WasMade", {128}, 1},
                      NewReportId{"IntoTheOnlyFreeBit", IdsFromTo(1, 128, 77), 77},
                      NewReportId{"PastRowsWithoutABit", {129, 300}, 1},
                      NewReportId{"FromTheDatabaseWhenAll128AreTaken", IdsFromTo(1, 128), 129}),
    [](const ::testing::TestParamInfo<NewReportId>& info) { return std::string(info.param.name); });

// The three reports get ids 1, 2 and 3, so deleting "Two" frees 2 for "Four". Taking an id again
// relies on the delete clearing its membership bit; otherwise the new report would start with the
// old one's devices and networks.
TEST_F(CConfigReportsTest, ADeletedReportsIdIsTakenByTheNextNewReport)
{
    for (const char* name : {"One", "Two", "Three"}) {
        CCfgReport report;
        report.SetName(name);
        ASSERT_TRUE(m_Config->SaveReport(report)) << m_Config->GetErrorText();
    }
    ASSERT_TRUE(m_Config->DeleteReport("Two"));
    CCfgReport next;
    next.SetName("Four");
    ASSERT_TRUE(m_Config->SaveReport(next)) << m_Config->GetErrorText();
    EXPECT_EQ(Query("SELECT ID || ':' || REPORTNAME FROM CFGREPORT ORDER BY ID"), "1:One\n2:Four\n3:Three\n");
}

// Devices and networks that belong to reports 1, 33 and 40 (and one word
// written in its unsigned form); report 33 is deleted.
constexpr const char* kMembers =
    "INSERT INTO CFGREPORT (ID, REPORTNAME) VALUES (1, 'First'), (33, 'Thirty-three'), (40, 'Forty'), "
    "(200, 'Thirty-three');"
    "INSERT INTO CFGDEVICE (ID, DEVName, ReportWord0, ReportWord1, ReportWord2) VALUES "
    "(1, 'router', 1, 129, 1), (2, 'printer', -1, -1, -1), (3, 'server', 4294967295, 4294967295, 0);"
    "INSERT INTO CFGNETWORK (ID, NETWORKNAME, ReportWord0, ReportWord1) VALUES "
    "(1, 'LAN', 1, 1), (2, 'WAN', 0, 128);";

// Reports 33 and 200 share the deleted name, so both rows go. Only 33 has a bit to clear, since
// 200 lies beyond the 128 ids that have one.
TEST_F(CConfigReportsTest, DeleteRemovesItsRowsAndItsBitInEveryDeviceAndNetwork)
{
    Run(kMembers);
    ASSERT_TRUE(m_Config->DeleteReport("Thirty-three")) << m_Config->GetErrorText();

    EXPECT_EQ(Query("SELECT ID, REPORTNAME FROM CFGREPORT ORDER BY ID"), "1|First\n40|Forty\n");
    // Bit 0 of word 1 goes; report 1 (word 0, bit 0) and report 40 (word 1,
    // bit 7) keep theirs.
    std::vector<std::unique_ptr<CCfgDevice>> devices;
    ASSERT_TRUE(m_Config->LoadDevices(devices)) << m_Config->GetErrorText();
    ASSERT_EQ(devices.size(), 3u);
    // Report 33 is word 1, bit 0, because (33 - 1) / 32 is 1 with remainder 0. The router's 129 is
    // 128 + 1 and becomes 128. Both -1 and 4294967295 load as 0xFFFFFFFF and become 0xFFFFFFFE.
    const std::uint32_t words[3][3] = {
        {1, 128, 1}, {0xFFFFFFFFu, 0xFFFFFFFEu, 0xFFFFFFFFu}, {0xFFFFFFFFu, 0xFFFFFFFEu, 0}};
    for (std::size_t d = 0; d < devices.size(); ++d) {
        for (int w = 0; w < 3; ++w)
            EXPECT_EQ(devices[d]->GetReportWord(w), words[d][w]) << devices[d]->GetName() << " word " << w;
        EXPECT_FALSE(devices[d]->IsReportMember(33)) << devices[d]->GetName();
    }
    // Network words keep the form they were written in.
    EXPECT_EQ(Query("SELECT ID, ReportWord0, ReportWord1 FROM CFGNETWORK ORDER BY ID"), "1|1|0\n2|0|128\n");

    // The networks load with the bits the store left.
    std::vector<std::unique_ptr<CCfgNet>> networks;
    ASSERT_TRUE(m_Config->LoadNetworks(networks));
    ASSERT_EQ(networks.size(), 2u);
    EXPECT_TRUE(networks[0]->IsReportMember(1));
    EXPECT_FALSE(networks[0]->IsReportMember(33));
    EXPECT_TRUE(networks[1]->IsReportMember(40));

    // A name that is not stored deletes nothing and clears nothing.
    const std::string before = Dump(m_File);
    // Names are compared exactly here too. Deleting a name that is not stored counts as success.
    EXPECT_TRUE(m_Config->DeleteReport("thirty-three"));
    EXPECT_EQ(Dump(m_File), before);
}

// Report 32 is bit 31 of word 0, the sign bit of a 32-bit value. SQLite integers have 64 bits, so
// taking just that bit from -1 would leave -2147483649. The expected 2147483647 shows that the
// bits above the word go as well.
TEST_F(CConfigReportsTest, DeletingReportThirtyTwoClearsTheTopBitOfEitherWordForm)
{
    Run("INSERT INTO CFGREPORT (ID, REPORTNAME) VALUES (32, 'Top');"
        "INSERT INTO CFGNETWORK (ID, NETWORKNAME, ReportWord0) VALUES (1, 'signed', -1), (2, 'unsigned', 4294967295), "
        "(3, 'only', -2147483648), (4, 'only unsigned', 2147483648), (5, 'none', 5)");
    ASSERT_TRUE(m_Config->DeleteReport("Top")) << m_Config->GetErrorText();
    EXPECT_EQ(Query("SELECT ReportWord0 FROM CFGNETWORK ORDER BY ID"), "2147483647\n2147483647\n0\n0\n5\n");
    std::vector<std::unique_ptr<CCfgNet>> networks;
    ASSERT_TRUE(m_Config->LoadNetworks(networks)) << m_Config->GetErrorText();
    ASSERT_EQ(networks.size(), 5u);
    for (const auto& network : networks)
        EXPECT_FALSE(network->IsReportMember(32)) << network->GetName();
    EXPECT_EQ(networks[0]->GetReportWord(0), 0x7FFFFFFFu);
}

// The delete touches three tables, and a trigger refuses one of them at a time. Whichever step
// fails, the work of the others must be undone. kMembers sets the bit of report 33 in both devices
// and networks, so there is something to change in each.
TEST_F(CConfigReportsTest, DeleteThatFailsLeavesRowsAndBitsAsTheyWere)
{
    Run(kMembers);
    const struct {
        const char* name;
        const char* change;
        const char* table;
    } cases[] = {
        {"report row", "DELETE", "CFGREPORT"},
        {"network bits", "UPDATE", "CFGNETWORK"},
        {"device bits", "UPDATE", "CFGDEVICE"},
    };
    for (const auto& c : cases) {
        Run(RefusingTrigger(c.change, c.table, "kept"));
        // Taken after the trigger is added, because the dump contains the schema as well as the
        // rows.
        const std::string before = Dump(m_File);
        EXPECT_FALSE(m_Config->DeleteReport("Thirty-three")) << c.name;
        EXPECT_NE(m_Config->GetErrorText().find("kept"), std::string::npos) << c.name;
        EXPECT_EQ(Dump(m_File), before) << c.name;
        // Dropped again so that in the next case just one table refuses.
        Run("DROP TRIGGER " + RefusingTriggerName(c.change, c.table));
    }
}

TEST_F(CConfigReportsTest, RowOutOfRangeEndsTheLoadNamingItsColumn)
{
    const struct {
        const char* values; // the bad row's columns after its name
        const char* column;
    } cases[] = {
        {"DayIndex = 7", "DayIndex"},
        {"DayIndex = -1", "DayIndex"},
        {"FrequencyUnit = 2", "FrequencyUnit"},
        {"Frequency = -1", "Frequency"},
        {"Frequency = 4294967296", "Frequency"},
        {"Content = 2", "Content"},
        {"ScheduleTime = 'eight'", "ScheduleTime"},
        {"ScheduleTime = 1e9", "ScheduleTime"},
        {"EmailAddress = x'00ff'", "EmailAddress"},
    };
    // The bad row sits between two good ones, which shows that the load stops there: "Good" is
    // kept and "After" is never reached.
    Run("INSERT INTO CFGREPORT (ID, REPORTNAME) VALUES (1, 'Good'), (2, 'Bad'), (3, 'After')");
    const std::string clean = Dump(m_File);
    for (const auto& c : cases) {
        Run(std::string("UPDATE CFGREPORT SET ") + c.values + " WHERE ID = 2");
        std::vector<std::unique_ptr<CCfgReport>> reports;
        EXPECT_FALSE(m_Config->LoadReports(reports)) << c.values;
        // Kept in a string because GetErrorText clears the text as it hands it out, and it is
        // needed twice below.
        const std::string error = m_Config->GetErrorText();
        EXPECT_NE(error.find(c.column), std::string::npos) << c.values << ": " << error;
        ASSERT_EQ(reports.size(), 1u) << c.values;
        EXPECT_EQ(reports[0]->GetName(), "Good");
        // Puts the columns back to their defaults so that each case has one bad column. The dump
        // comparison after it fails if a column was forgotten here.
        Run("UPDATE CFGREPORT SET DayIndex = 0, FrequencyUnit = 0, Frequency = 0, Content = 0, ScheduleTime = 0.0, "
            "EmailAddress = '' WHERE ID = 2");
        EXPECT_EQ(Dump(m_File), clean);
    }
}

// Each GetErrorText call empties the text, so the next operation has to set the message itself.
// FindReportId has no failure value of its own and gives 0, the same as for an unknown name.
TEST_F(CConfigReportsTest, WithoutADatabaseEveryOperationFails)
{
    CConfig closed;
    CCfgReport r;
    r.SetName("Weekly");
    std::vector<std::unique_ptr<CCfgReport>> reports;
    EXPECT_FALSE(closed.LoadReports(reports));
    EXPECT_EQ(closed.GetErrorText(), LoadResourceString(557));
    EXPECT_FALSE(closed.SaveReport(r));
    EXPECT_EQ(closed.GetErrorText(), LoadResourceString(557));
    EXPECT_FALSE(closed.DeleteReport("Weekly"));
    EXPECT_EQ(closed.GetErrorText(), LoadResourceString(557));
    EXPECT_EQ(closed.FindReportId("Weekly"), 0);
}

} // namespace
