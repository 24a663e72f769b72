// The event tables of the store on real SQLite files: rows written by hand
// with sqlite3, records saved and read back, deletes by owner, an owner's
// rewrite that the database refuses half-way, rows that cannot be read.
#include <gtest/gtest.h>

#include <algorithm>

#include <memory>
#include <string>
#include <vector>

#include "ConfigTestSupport.h"
#include "EventTestSupport.h"
#include "config/CConfig.h"
#include "resources/StringTable.h"

namespace {

namespace fs = std::filesystem;
using config_test::Dump;
using config_test::Sqlite;
using config_test::TempFolderTest;
using platform::DateTimeStatus;
using platform::OleDateTime;

// What the tests need of each owner kind, so that one test body covers the
// three tables.
template <class Event>
struct Table;

// The general template has no body, so an owner kind without a specialization like this one does
// not compile. The functions only pass the call on to the store's method for this kind, and the
// table and column names go into the SQL that the tests build.
template <>
struct Table<CCfgClassEvent> {
    static constexpr const char* kName = "CFGCLASSEVENT";
    static constexpr const char* kOwner = "CLASSNAME";
    static bool Load(CConfig& c, std::vector<std::unique_ptr<CCfgClassEvent>>& l) { return c.LoadClassEvents(l); }
    static bool Save(CConfig& c, const CCfgClassEvent& e) { return c.SaveClassEvent(e); }
    static bool Delete(CConfig& c, const std::string& owner) { return c.DeleteClassEvents(owner); }
    // Takes pointers to changeable records so that the call looks the same for all three kinds.
    // The class save wants pointers to const, and since one vector type does not convert to the
    // other, the pointers are copied into a new vector.
    static int Rewrite(CConfig& c, const std::vector<CCfgClassEvent*>& list, const std::string& owner)
    {
        return c.SaveClassEvents(std::vector<const CCfgClassEvent*>(list.begin(), list.end()), owner);
    }
};

// The same set of functions for device events, whose owner column is DEVICENAME.
template <>
struct Table<CCfgDeviceEvent> {
    static constexpr const char* kName = "CFGDEVICEEVENT";
    static constexpr const char* kOwner = "DEVICENAME";
    static bool Load(CConfig& c, std::vector<std::unique_ptr<CCfgDeviceEvent>>& l) { return c.LoadDeviceEvents(l); }
    static bool Save(CConfig& c, const CCfgDeviceEvent& e) { return c.SaveDeviceEvent(e); }
    static bool Delete(CConfig& c, const std::string& owner) { return c.DeleteDeviceEvents(owner); }
    static int Rewrite(CConfig& c, const std::vector<CCfgDeviceEvent*>& list, const std::string& owner)
    {
        return c.SaveDeviceEvents(std::vector<const CCfgDeviceEvent*>(list.begin(), list.end()), owner);
    }
};

// Network events differ from the other two in their rewrite, which takes the network itself and
// can change the records it is given.
template <>
struct Table<CCfgNetworkEvent> {
    static constexpr const char* kName = "CFGNETWORKEVENT";
    static constexpr const char* kOwner = "NETWORKNAME";
    static bool Load(CConfig& c, std::vector<std::unique_ptr<CCfgNetworkEvent>>& l)
    {
        return c.LoadNetworkEvents(l);
    }
    static bool Save(CConfig& c, const CCfgNetworkEvent& e) { return c.SaveNetworkEvent(e); }
    static bool Delete(CConfig& c, const std::string& owner) { return c.DeleteNetworkEvents(owner); }
    static int Rewrite(CConfig& c, const std::vector<CCfgNetworkEvent*>& list, const std::string& owner)
    {
        // The save takes a network where the others take a name, so one is made here with nothing
        // but its name set.
        CCfgNet network;
        network.SetName(owner);
        return c.SaveNetworkEvents(list, network);
    }
};

// Every test body written on this fixture runs once for each owner kind, on a new file of its own.
// T leads to the store's methods for that kind, and Rows and Owners read the file with sqlite3,
// apart from the store. Because the base class depends on the type parameter, the tests reach its
// members through "this->" and its types through TestFixture.
template <class Event>
class EventStoreTest : public TempFolderTest {
protected:
    using T = Table<Event>;
    using List = std::vector<std::unique_ptr<Event>>;

    // The file has to be created before the store can open it. Both steps use ASSERT, and a fatal
    // failure in SetUp keeps the test body from running against a store that is not open.
    void SetUp() override
    {
        TempFolderTest::SetUp();
        m_File = Path("events.kvt");
        std::string error;
        ASSERT_TRUE(CConfig::CreateDatabaseFile(m_File, error)) << error;
        ASSERT_TRUE(m_Config.Open(m_File)) << m_Config.GetErrorText();
    }

    // For loads that should succeed. Tests of a failing load call T::Load with a list of their
    // own.
    List Load()
    {
        List events;
        EXPECT_TRUE(T::Load(m_Config, events)) << m_Config.GetErrorText();
        return events;
    }

    // The owner is set after the fill, so the name passed in is the one that counts. Different
    // seeds give records that the tests can tell apart.
    Event Filled(int seed, const std::string& owner)
    {
        Event e;
        event_test::FillEvent(e, seed);
        e.SetOwnerName(owner);
        return e;
    }

    // The rows of this table as sqlite3 prints them, in ID order.
    std::string Rows() { return Sqlite(m_File, std::string("SELECT * FROM ") + T::kName + " ORDER BY ID").output; }

    // Gives one name per line in ID order, duplicates included, so a single comparison checks
    // which rows are left and in what order.
    std::string Owners()
    {
        return Sqlite(m_File, std::string("SELECT ") + T::kOwner + " FROM " + T::kName + " ORDER BY ID").output;
    }

    fs::path m_File;
    // Stays open for the whole test while sqlite3 works on the same file. A save made outside a
    // transaction must therefore be complete in the file when the call returns, or Rows and Owners
    // would not see it.
    CConfig m_Config;
};

using EventKinds = ::testing::Types<CCfgClassEvent, CCfgDeviceEvent, CCfgNetworkEvent>;
// Makes three test suites out of each body, one for every type in the list.
TYPED_TEST_SUITE(EventStoreTest, EventKinds);

TYPED_TEST(EventStoreTest, RowsInsertedBySqliteLoadInTableOrder)
{
    using T = typename TestFixture::T;
    // Every column given, awkward values included: a filter word written
    // as its unsigned and as its signed reading, a sample time before
    // 1899-12-30 (1899-01-01 02:15), a null date and a text with quotes.
    const std::string insert =
        std::string("INSERT INTO ") + T::kName + " (" + T::kOwner +
        ", Kind, PrimaryGroup, PrimaryLevel, SecondaryGroup, SecondaryLevel, SampleTime, Measure, Frequency, "
        "Threshold, Count, FilterOption, Direction, StatusUpdate, SpareValue15, CompareTime, UtilizationBasis, "
        "SpareValue18, BaselineMode, BaselineTime, Message, ResetWhenNormal, FilterWord0, FilterWord1, "
        "FilterWord2, FilterWord3, FilterWord4, FilterWord5, FilterWord6, FilterWord7) VALUES "
        "('core''s', 1004, 'Ops', 'Critical', 'Mail', 'Info', -363.09375, 1, 365.3125, 80, 3, 7, 0, 3, 15, "
        "5480.5, 1, 18, 1, 2.25, 'Link \"down\", again', 5, 4294967295, -1, 0, 1, 2147483648, 16, 0, 256);"
        "INSERT INTO " +
        T::kName + " (" + T::kOwner + ", Kind, SampleTime) VALUES ('edge', 2, NULL);";
    // One script inserts both rows. ASSERT is used because everything below depends on them.
    ASSERT_EQ(Sqlite(this->m_File, insert).status, 0);

    const auto events = this->Load();
    ASSERT_EQ(events.size(), 2u);
    const auto& e = *events[0];
    EXPECT_EQ(e.GetOwnerName(), "core's");
    EXPECT_EQ(e.GetKind(), 1004);
    EXPECT_EQ(e.GetPrimaryGroup(), "Ops");
    EXPECT_EQ(e.GetPrimaryLevel(), "Critical");
    EXPECT_EQ(e.GetSecondaryGroup(), "Mail");
    EXPECT_EQ(e.GetSecondaryLevel(), "Info");
    // The whole part, -363, is 1899-01-01. The fraction counts forward from there even though the
    // number is negative: 0.09375 of a day is 2.25 hours, hence 02:15.
    EXPECT_EQ(e.GetSampleTime().Format("%Y-%m-%d %H:%M:%S"), "1899-01-01 02:15:00");
    EXPECT_EQ(e.GetMeasure(), 1);
    // Day 365 after 1899-12-30 is 1900-12-30, and 0.3125 of a day is 7.5 hours.
    EXPECT_EQ(e.GetFrequency().Format("%Y-%m-%d %H:%M:%S"), "1900-12-30 07:30:00");
    EXPECT_EQ(e.GetThreshold(), 80);
    EXPECT_EQ(e.GetCount(), 3);
    EXPECT_EQ(e.GetFilterOption(), 7);
    EXPECT_EQ(e.GetDirection(), 0);
    EXPECT_EQ(e.GetStatusUpdate(), 3);
    EXPECT_EQ(e.GetSpareValue15(), 15);
    // Day 5480 is 1915-01-01, and the half day makes it noon.
    EXPECT_EQ(e.GetCompareTime().Format("%Y-%m-%d %H:%M:%S"), "1915-01-01 12:00:00");
    EXPECT_EQ(e.GetUtilizationBasis(), 1);
    EXPECT_EQ(e.GetSpareValue18(), 18);
    EXPECT_EQ(e.GetBaselineMode(), 1);
    EXPECT_EQ(e.GetBaselineTime().Format("%Y-%m-%d %H:%M:%S"), "1900-01-01 06:00:00");
    EXPECT_EQ(e.GetMessageText(), "Link \"down\", again");
    // The column held 5, so a number other than 1 also reads as true.
    EXPECT_TRUE(e.IsResetWhenNormal());
    // The first two entries are the same although the columns held 4294967295 and -1, because both
    // readings of a word are accepted. 2147483648 in the fifth comes back as the top bit alone.
    const std::uint32_t words[] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0, 1, 0x80000000u, 16, 0, 256};
    for (int word = 0; word < CCfgEvent::kFilterWordCount; ++word)
        EXPECT_EQ(e.GetFilterMask(word), words[word]) << word;
    EXPECT_FALSE(e.IsNew());

    // The second row: the columns' defaults, and a null date kept null.
    const auto& edge = *events[1];
    EXPECT_EQ(edge.GetOwnerName(), "edge");
    EXPECT_EQ(edge.GetKind(), 2);
    EXPECT_EQ(edge.GetSampleTime().GetStatus(), DateTimeStatus::null);
    // Built from the constructor's defaults plus the values the row gave, so the column defaults
    // of the table must match those of the record. The null date has to be set by hand, as it was
    // given in the row.
    TypeParam expected;
    expected.SetOwnerName("edge");
    expected.SetKind(2);
    OleDateTime null;
    null.SetStatus(DateTimeStatus::null);
    expected.SetSampleTime(null);
    expected.SetNew(false);
    EXPECT_TRUE(edge == expected);
}

TYPED_TEST(EventStoreTest, SavedRecordsReadBackEqualFieldByField)
{
    using T = typename TestFixture::T;
    std::vector<TypeParam> saved;
    // Owner names and texts with quotes, separators, SQL and non-ASCII
    // characters are stored as they are; an owner name is read back as its
    // owner reads its own name, with "-" for "/".
    int seed = 1;
    // The seed runs 2, 3, 4, 5, 6, 1 and round again, so it stays within 1 to 6 however many texts
    // there are.
    for (const std::string& owner : event_test::kAwkwardTexts)
        saved.push_back(this->Filled(seed++ % 6 + 1, owner));
    saved.push_back(TypeParam()); // the defaults, owner ""
    OleDateTime null;
    null.SetStatus(DateTimeStatus::null);
    // Puts a null date through the save as well. The rows written by hand test only the reading of
    // one.
    saved.back().SetFrequency(null);
    for (const auto& event : saved)
        ASSERT_TRUE(T::Save(this->m_Config, event)) << this->m_Config.GetErrorText();
    EXPECT_TRUE(saved.back().IsNew()); // the save leaves the record alone

    // Nothing else was touched, and the tables still exist.
    EXPECT_EQ(Sqlite(this->m_File, "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name LIKE 'CFG%'")
                  .output,
              "10\n");

    // A second store on the same file, so the records come from the file and not from anything the
    // first one holds.
    CConfig reopened;
    ASSERT_TRUE(reopened.Open(this->m_File)) << reopened.GetErrorText();
    typename TestFixture::List loaded;
    ASSERT_TRUE(T::Load(reopened, loaded)) << reopened.GetErrorText();
    ASSERT_EQ(loaded.size(), saved.size());
    for (std::size_t i = 0; i < saved.size(); ++i) {
        // The expected record is brought to the form a load gives: not new, and with the slashes
        // of the owner name turned into "-". Without these two changes the comparison below would
        // fail for a correct load.
        saved[i].SetNew(false);
        std::string owner = saved[i].GetOwnerName();
        std::replace(owner.begin(), owner.end(), '/', '-');
        saved[i].SetOwnerName(owner);
        EXPECT_TRUE(*loaded[i] == saved[i]) << i << ": " << saved[i].GetOwnerName();
        EXPECT_EQ(loaded[i]->GetOwnerName(), saved[i].GetOwnerName());
        EXPECT_EQ(loaded[i]->GetMessageText(), saved[i].GetMessageText());
    }
    // The filter words keep their order in the columns.
    EXPECT_EQ(Sqlite(this->m_File, std::string("SELECT FilterWord0, FilterWord1, FilterWord7 FROM ") + T::kName +
                                        " ORDER BY ID LIMIT 1")
                  .output,
              std::to_string(static_cast<std::int32_t>(saved[0].GetFilterMask(0))) + "|" +
                  std::to_string(static_cast<std::int32_t>(saved[0].GetFilterMask(1))) + "|" +
                  std::to_string(static_cast<std::int32_t>(saved[0].GetFilterMask(7))) + "\n");
}

TYPED_TEST(EventStoreTest, DeleteRemovesExactlyTheOwnersRows)
{
    using T = typename TestFixture::T;
    // Two of the seven rows belong to "core". The rest are close to it in case, in a trailing
    // space, in a quote or as a pattern.
    for (const char* owner : {"core", "Core", "core ", "core's", "core", "edge", "co%"})
        ASSERT_TRUE(T::Save(this->m_Config, this->Filled(1, owner))) << this->m_Config.GetErrorText();
    // Another table's rows of the same owner stay.
    ASSERT_EQ(Sqlite(this->m_File, "INSERT INTO CFGCLASSEVENT (CLASSNAME) VALUES ('core');"
                                   "INSERT INTO CFGDEVICEEVENT (DEVICENAME) VALUES ('core');"
                                   "INSERT INTO CFGNETWORKEVENT (NETWORKNAME) VALUES ('core')")
                  .status,
              0);
    // Counts the rows of all three tables together, so the check works the same whichever table is
    // being tested: seven saved and three written by hand make ten.
    const std::string others = Sqlite(this->m_File, "SELECT (SELECT count(*) FROM CFGCLASSEVENT) + (SELECT count(*) "
                                                    "FROM CFGDEVICEEVENT) + (SELECT count(*) FROM CFGNETWORKEVENT)")
                                   .output;

    ASSERT_TRUE(T::Delete(this->m_Config, "core")) << this->m_Config.GetErrorText();
    EXPECT_EQ(this->Owners(), "Core\ncore \ncore's\nedge\nco%\n");
    // Three rows go, the two saved ones and the one written by hand into the same table. The total
    // drops from 10 to 7, and the "core" rows of the other two tables are still there.
    EXPECT_EQ(Sqlite(this->m_File, "SELECT (SELECT count(*) FROM CFGCLASSEVENT) + (SELECT count(*) FROM "
                                   "CFGDEVICEEVENT) + (SELECT count(*) FROM CFGNETWORKEVENT)")
                  .output,
              std::to_string(std::stoi(others) - 3) + "\n");

    ASSERT_TRUE(T::Delete(this->m_Config, "core's"));
    // Read as a pattern, "co_" would match "co%", which has to be in the list below.
    ASSERT_TRUE(T::Delete(this->m_Config, "co_"));       // no pattern matching
    ASSERT_TRUE(T::Delete(this->m_Config, "no such one")); // nothing to delete is no failure
    EXPECT_EQ(this->Owners(), "Core\ncore \nedge\nco%\n");
}

TYPED_TEST(EventStoreTest, RewriteReplacesTheOwnersRowsInListOrder)
{
    using T = typename TestFixture::T;
    // The other owner's row is saved between the two that will be replaced, so it also has to
    // survive a delete on both sides of it.
    auto old1 = this->Filled(1, "core");
    auto keep = this->Filled(2, "edge");
    auto old2 = this->Filled(3, "core");
    for (const auto* e : {&old1, &keep, &old2})
        ASSERT_TRUE(T::Save(this->m_Config, *e));

    auto first = this->Filled(4, "core");
    auto second = this->Filled(5, "core");
    auto third = this->Filled(6, "core");
    // The list is in neither seed order nor reverse, so the order read back can only be that of
    // the list. The result is the number of records stored.
    EXPECT_EQ(T::Rewrite(this->m_Config, {&third, &first, &second}, "core"), 3) << this->m_Config.GetErrorText();
    EXPECT_EQ(this->m_Config.GetErrorText(), "");
    auto loaded = this->Load();
    ASSERT_EQ(loaded.size(), 4u);
    // The row of "edge" was not touched and keeps its ID. The new rows come after it, although
    // "core" had the first row before.
    EXPECT_TRUE(*loaded[0] == keep);
    EXPECT_TRUE(*loaded[1] == third);
    EXPECT_TRUE(*loaded[2] == first);
    EXPECT_TRUE(*loaded[3] == second);

    // An empty list leaves the owner with no rows, and is no failure.
    EXPECT_EQ(T::Rewrite(this->m_Config, {}, "core"), 0);
    // A refused rewrite also returns 0, so the empty error text is what tells this success from a
    // failure.
    EXPECT_EQ(this->m_Config.GetErrorText(), "");
    EXPECT_EQ(this->Owners(), "edge\n");
}

// An owner's rewrite that the database refuses part-way (a trigger aborts
// the second insert) leaves the old rows: the table dumps the same before
// and after, and the result is 0 with the database's reason.
TYPED_TEST(EventStoreTest, RefusedRewriteLeavesTheOldRows)
{
    using T = typename TestFixture::T;
    auto old1 = this->Filled(1, "core");
    auto old2 = this->Filled(2, "core");
    auto other = this->Filled(3, "edge");
    for (const auto* e : {&old1, &old2, &other})
        ASSERT_TRUE(T::Save(this->m_Config, *e));
    // The trigger goes in after the old rows are saved and acts only on a message of "blocked", so
    // it stops one chosen insert and no other.
    ASSERT_EQ(Sqlite(this->m_File,
                     RefusingTrigger("INSERT", T::kName, "event refused by policy", "NEW.Message = 'blocked'"))
                  .status,
              0);
    // Taken with the trigger already in place, so a difference between the two dumps can only come
    // from the rewrite.
    const std::string before = Dump(this->m_File);
    const std::string rowsBefore = this->Rows();

    auto fine = this->Filled(4, "core");
    auto blocked = this->Filled(5, "core");
    blocked.SetMessageText("blocked");
    // By the time the second insert is refused, the old rows have been deleted and "fine" has been
    // inserted. Both steps have to be undone, or the owner would be left with half of its new
    // list.
    EXPECT_EQ(T::Rewrite(this->m_Config, {&fine, &blocked}, "core"), 0);
    EXPECT_NE(this->m_Config.GetErrorText().find("event refused by policy"), std::string::npos);
    EXPECT_EQ(this->Rows(), rowsBefore);
    EXPECT_EQ(Dump(this->m_File), before);
    // The records handed in are as they were.
    EXPECT_EQ(fine.GetOwnerName(), "core");
    // This matters most for networks, whose save puts the network's name into the records: a
    // refused one must not leave them changed.
    EXPECT_EQ(blocked.GetOwnerName(), "core");

    // The store is usable afterwards, and the old rows load.
    auto loaded = this->Load();
    ASSERT_EQ(loaded.size(), 3u);
    EXPECT_TRUE(*loaded[0] == old1);
    EXPECT_TRUE(*loaded[1] == old2);
    // The same record is accepted now that the blocked one is not with it, which shows that the
    // refusal left nothing behind that stops a later rewrite.
    EXPECT_EQ(T::Rewrite(this->m_Config, {&fine}, "core"), 1) << this->m_Config.GetErrorText();
}

// A row that cannot be read ends the load with the column named; the rows
// read before stay in the list and the bad row is not in it.
TYPED_TEST(EventStoreTest, UnreadableRowEndsTheLoadWithTheRowsBefore)
{
    using T = typename TestFixture::T;
    // A plain number must fit in 32 bits, and 5000000000 does not. A filter word may be written
    // signed or unsigned, so its cases lie beyond both: 8589934592 is 2 to the power 33, and
    // -2147483649 is one below the lowest signed value.
    const struct {
        const char* column;
        const char* value;
    } bad[] = {
        {"Threshold", "5000000000"},   {"Kind", "'often'"},          {"FilterWord3", "8589934592"},
        {"FilterWord0", "-2147483649"}, {"SampleTime", "'yesterday'"}, {"Message", "x'00ff'"},
    };
    for (const auto& b : bad) {
        // Clears the rows of the last turn and puts the bad row between two good ones, so the load
        // has something to keep and something it must not reach.
        ASSERT_EQ(Sqlite(this->m_File, std::string("DELETE FROM ") + T::kName + "; INSERT INTO " + T::kName + " (" +
                                           T::kOwner + ") VALUES ('good'); INSERT INTO " + T::kName + " (" +
                                           T::kOwner + ", " + b.column + ") VALUES ('bad', " + b.value +
                                           "); INSERT INTO " + T::kName + " (" + T::kOwner + ") VALUES ('after')")
                      .status,
                  0)
            << b.column;
        typename TestFixture::List events;
        EXPECT_FALSE(T::Load(this->m_Config, events)) << b.column;
        // Kept in a variable because reading the text clears it, and it is needed both for the
        // search and for the failure message.
        const std::string error = this->m_Config.GetErrorText();
        EXPECT_NE(error.find(b.column), std::string::npos) << error;
        // A size of 1 leaves out both the bad row and "after", which was never read. ASSERT guards
        // the access to the first element below.
        ASSERT_EQ(events.size(), 1u) << b.column;
        EXPECT_EQ(events[0]->GetOwnerName(), "good");
    }
}

TYPED_TEST(EventStoreTest, WithoutADatabaseEveryOperationFailsWithAText)
{
    using T = typename TestFixture::T;
    // A store that was never opened. The fixture's own store is open but takes no part here.
    CConfig closed;
    typename TestFixture::List events;
    TypeParam event = this->Filled(1, "core");
    EXPECT_FALSE(T::Load(closed, events));
    // Each operation has to give this same text. It is read after every call, so what one call
    // left cannot pass for the answer of the next.
    EXPECT_EQ(closed.GetErrorText(), LoadResourceString(557));
    EXPECT_FALSE(T::Save(closed, event));
    EXPECT_EQ(closed.GetErrorText(), LoadResourceString(557));
    // A rewrite has no true or false to return. Its failure is the count 0 together with an error
    // text.
    EXPECT_EQ(T::Rewrite(closed, {&event}, "core"), 0);
    EXPECT_EQ(closed.GetErrorText(), LoadResourceString(557));
    EXPECT_EQ(event.GetOwnerName(), "core");
    EXPECT_FALSE(T::Delete(closed, "core"));
    EXPECT_EQ(closed.GetErrorText(), LoadResourceString(557));
    EXPECT_TRUE(events.empty());
}

// Fixes the owner kind, for the rules that hold only for networks. With the type known, the tests
// can be plain TEST_F bodies and use the members without "this->".
class NetworkEventStoreTest : public EventStoreTest<CCfgNetworkEvent> {};

TEST_F(NetworkEventStoreTest, RewriteStoresEveryRecordUnderTheNetworksName)
{
    auto lan = Filled(1, "LAN");
    ASSERT_TRUE(m_Config.SaveNetworkEvent(lan));
    auto wan = Filled(2, "WAN");
    ASSERT_TRUE(m_Config.SaveNetworkEvent(wan));

    // Records that named other owners, or none, are stored under the
    // network's name, and carry it once the save is done.
    auto moved = Filled(3, "WAN");
    auto unnamed = Filled(4, "");
    CCfgNet network;
    network.SetName("LAN");
    // The null entry is skipped and not counted, so three pointers give 2.
    EXPECT_EQ(m_Config.SaveNetworkEvents({&moved, &unnamed, nullptr}, network), 2) << m_Config.GetErrorText();
    EXPECT_EQ(moved.GetOwnerName(), "LAN");
    EXPECT_EQ(unnamed.GetOwnerName(), "LAN");
    // The old "LAN" row is gone. The "WAN" row stays even though one of the records named that
    // owner, since the rows to replace are chosen by the network and not by the records.
    EXPECT_EQ(Owners(), "WAN\nLAN\nLAN\n");

    auto loaded = Load();
    ASSERT_EQ(loaded.size(), 3u);
    EXPECT_TRUE(*loaded[0] == wan);
    // The equality holds because the record in memory took the network's name too. The file and
    // the caller's records agree after a save.
    EXPECT_TRUE(*loaded[1] == moved);
    EXPECT_TRUE(*loaded[2] == unnamed);
}

// A rewrite inside a transaction that the caller opened may undo its own steps only. If it rolled
// back the whole transaction, the network saved just before would be lost with it.
TEST_F(NetworkEventStoreTest, RefusedRewriteInsideAnOpenTransactionKeepsTheOtherSaves)
{
    auto old = Filled(1, "LAN");
    ASSERT_TRUE(m_Config.SaveNetworkEvent(old));
    ASSERT_EQ(Sqlite(m_File, RefusingTrigger("INSERT", "CFGNETWORKEVENT", "event refused", "NEW.Message = 'blocked'"))
                  .status,
              0);
    CCfgNet network;
    network.SetName("LAN");
    auto blocked = Filled(2, "elsewhere");
    blocked.SetMessageText("blocked");

    ASSERT_TRUE(m_Config.BeginTransaction()) << m_Config.GetErrorText();
    ASSERT_TRUE(m_Config.SaveNetwork(network)) << m_Config.GetErrorText();
    EXPECT_EQ(m_Config.SaveNetworkEvents({&blocked}, network), 0);
    EXPECT_NE(m_Config.GetErrorText().find("event refused"), std::string::npos);
    // Stays as it was, because the records take the network's name only when the save succeeds.
    EXPECT_EQ(blocked.GetOwnerName(), "elsewhere");
    // The commit must still find the transaction open after the refusal.
    ASSERT_TRUE(m_Config.CommitTransaction()) << m_Config.GetErrorText();

    EXPECT_EQ(Sqlite(m_File, "SELECT NETWORKNAME FROM CFGNETWORK").output, "LAN\n");
    auto loaded = Load();
    // The old event is back, so the delete inside the refused rewrite was undone while the save of
    // the network was kept.
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_TRUE(*loaded[0] == old);
}

} // namespace
