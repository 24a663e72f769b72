// The event tables of the configuration store: loading the class, device and
// network events, appending one, rewriting an owner's events in one
// transaction and deleting an owner's events. The three tables share one
// column layout after the owner's name.
#include <optional>

#include "config/CCfgClass.h"
#include "config/CCfgDevice.h"
#include "config/CCfgNet.h"
#include "config/CConfig.h"
#include "config/CConfigGuard.h"
#include "platform/db/Database.h"
#include "platform/db/DatabaseError.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "resources/StringTable.h"

using config_store::DateFromColumn;
using config_store::DateToColumn;
using platform::db::Database;
using platform::db::DatabaseError;
using platform::db::Statement;
using platform::db::Transaction;

namespace {

// The columns after the owner's name, in stored order. Table and column
// names are fixed here; every value is a bound parameter.
constexpr const char* kEventColumns =
    "Kind, PrimaryGroup, PrimaryLevel, SecondaryGroup, SecondaryLevel, SampleTime, Measure, Frequency, Threshold, "
    "Count, FilterOption, Direction, StatusUpdate, SpareValue15, CompareTime, UtilizationBasis, SpareValue18, "
    "BaselineMode, BaselineTime, Message, ResetWhenNormal, FilterWord0, FilterWord1, FilterWord2, FilterWord3, "
    "FilterWord4, FilterWord5, FilterWord6, FilterWord7";
// Used to build the INSERT's placeholders, so it must match the list above and the calls in
// WriteEventColumns: 21 single columns and 8 filter words make 29.
constexpr int kEventColumnCount = 29;

// The owner column is named differently in each table, so it travels with the table name. Both are
// joined into SQL text and must stay constants.
struct EventTable {
    const char* table;
    const char* ownerColumn;
};

constexpr EventTable kClassEventTable{"CFGCLASSEVENT", "CLASSNAME"};
constexpr EventTable kDeviceEventTable{"CFGDEVICEEVENT", "DEVICENAME"};
constexpr EventTable kNetworkEventTable{"CFGNETWORKEVENT", "NETWORKNAME"};

// Reads the event columns, from `first` on, into the record and clears its
// new flag. Throws, naming the column, on a value of the wrong type or range.
void ReadEventColumns(CCfgEvent& e, const Statement& row, int first)
{
    // Result columns count from 0. LoadRows selects the owner's name as column 0 and therefore
    // passes 1. Each statement advances the index once, so the order of the statements is the
    // column order.
    int c = first;
    e.SetKind(row.ReadInt32(c++));
    e.SetPrimaryGroup(row.ReadText(c++));
    e.SetPrimaryLevel(row.ReadText(c++));
    e.SetSecondaryGroup(row.ReadText(c++));
    e.SetSecondaryLevel(row.ReadText(c++));
    // NULL becomes a date with null status, not day zero, so a time that was never set survives a
    // save and a load.
    e.SetSampleTime(DateFromColumn(row.ReadOptionalDouble(c++)));
    e.SetMeasure(row.ReadInt32(c++));
    e.SetFrequency(DateFromColumn(row.ReadOptionalDouble(c++)));
    e.SetThreshold(row.ReadInt32(c++));
    e.SetCount(row.ReadInt32(c++));
    e.SetFilterOption(row.ReadInt32(c++));
    e.SetDirection(row.ReadInt32(c++));
    e.SetStatusUpdate(row.ReadInt32(c++));
    e.SetSpareValue15(row.ReadInt32(c++));
    e.SetCompareTime(DateFromColumn(row.ReadOptionalDouble(c++)));
    e.SetUtilizationBasis(row.ReadInt32(c++));
    e.SetSpareValue18(row.ReadInt32(c++));
    e.SetBaselineMode(row.ReadInt32(c++));
    e.SetBaselineTime(DateFromColumn(row.ReadOptionalDouble(c++)));
    e.SetMessageText(row.ReadText(c++));
    e.SetResetWhenNormal(row.ReadBool(c++));
    // The words are stored signed and read back as unsigned patterns: -1 in the column is a mask
    // of 0xFFFFFFFF.
    for (int word = 0; word < CCfgEvent::kFilterWordCount; ++word)
        e.SetFilterMask(word, row.ReadUint32(c++));
    // Comes last, so a record whose columns could not all be read keeps its flag.
    e.SetNew(false);
}

// Binds the event columns from parameter `first` on.
void WriteEventColumns(const CCfgEvent& e, Statement& statement, int first)
{
    // Parameters count from 1 and the owner's name takes ?1, so the insert passes 2 and the event
    // values fill ?2 to ?30.
    int i = first;
    statement.BindInt32(i++, e.GetKind());
    statement.BindText(i++, e.GetPrimaryGroup());
    statement.BindText(i++, e.GetPrimaryLevel());
    statement.BindText(i++, e.GetSecondaryGroup());
    statement.BindText(i++, e.GetSecondaryLevel());
    statement.BindOptionalDouble(i++, DateToColumn(e.GetSampleTime()));
    statement.BindInt32(i++, e.GetMeasure());
    statement.BindOptionalDouble(i++, DateToColumn(e.GetFrequency()));
    statement.BindInt32(i++, e.GetThreshold());
    statement.BindInt32(i++, e.GetCount());
    statement.BindInt32(i++, e.GetFilterOption());
    statement.BindInt32(i++, e.GetDirection());
    statement.BindInt32(i++, e.GetStatusUpdate());
    statement.BindInt32(i++, e.GetSpareValue15());
    statement.BindOptionalDouble(i++, DateToColumn(e.GetCompareTime()));
    statement.BindInt32(i++, e.GetUtilizationBasis());
    statement.BindInt32(i++, e.GetSpareValue18());
    statement.BindInt32(i++, e.GetBaselineMode());
    statement.BindOptionalDouble(i++, DateToColumn(e.GetBaselineTime()));
    statement.BindText(i++, e.GetMessageText());
    statement.BindBool(i++, e.IsResetWhenNormal());
    // The words are 32-bit patterns; they are stored in their signed reading.
    for (int word = 0; word < CCfgEvent::kFilterWordCount; ++word)
        statement.BindInt32(i++, static_cast<std::int32_t>(e.GetFilterMask(word)));
}

// The owner's name as its own record reads it from the store ("/" becomes
// "-"), so that an event written by another tool still finds its owner.
template <class Owner>
std::string OwnerNameAsRead(std::string name)
{
    Owner owner;
    owner.SetName(std::move(name));
    return owner.GetName();
}

// Owner cannot be deduced and is named by the caller; it serves only to normalise the owner's
// name. Event follows from the list. Records are appended in ID order, and those read before a
// failing row remain in the list.
template <class Owner, class Event>
void LoadRows(Database& database, const EventTable& table, std::vector<std::unique_ptr<Event>>& events)
{
    Statement select = database.Prepare(std::string("SELECT ") + table.ownerColumn + ", " + kEventColumns +
                                        " FROM " + table.table + " ORDER BY ID");
    while (select.Step()) {
        auto event = std::make_unique<Event>();
        // Set apart from the other columns because the owner's name is the one column whose name
        // differs between the tables.
        event->SetOwnerName(OwnerNameAsRead<Owner>(select.ReadText(0)));
        ReadEventColumns(*event, select, 1);
        events.push_back(std::move(event));
    }
}

// Prepared once per save or rewrite and run once per record.
class EventInsert {
public:
    // The text holds ?1 for the owner followed by ", ?2" to ", ?30" for the event columns. Only
    // the table and owner column vary between instances.
    EventInsert(Database& database, const EventTable& table)
        : m_Statement(database.Prepare(std::string("INSERT INTO ") + table.table + " (" + table.ownerColumn + ", " +
                                       kEventColumns + ") VALUES (?1" + Placeholders(kEventColumnCount, 2) + ")"))
    {
    }

    void Run(const std::string& ownerName, const CCfgEvent& event)
    {
        // The same statement serves every record, so it is returned to its start before new values
        // are bound. All 30 parameters are bound again each time, and nothing carries over from
        // the record before.
        m_Statement.Reset();
        m_Statement.BindText(1, ownerName);
        WriteEventColumns(event, m_Statement, 2);
        m_Statement.Run();
    }

private:
    // Each number is preceded by a comma because the text is appended after ?1: a count of 3 from
    // 2 gives ", ?2, ?3, ?4".
    static std::string Placeholders(int count, int first)
    {
        std::string text;
        for (int i = 0; i < count; ++i)
            text += ", ?" + std::to_string(first + i);
        return text;
    }

    Statement m_Statement;
};

// Opens no transaction of its own; the callers do, so that RewriteOwner can join the deletion and
// the inserts into one unit. An owner with no rows is not an error.
void DeleteRows(Database& database, const EventTable& table, const std::string& ownerName)
{
    Statement remove =
        database.Prepare(std::string("DELETE FROM ") + table.table + " WHERE " + table.ownerColumn + " = ?1");
    remove.BindText(1, ownerName);
    remove.Run();
}

// Replaces the owner's rows by the records, all or nothing. Each record is
// stored under `storedOwner` when given, else under its own owner name.
// Null entries of the list are skipped. Returns the rows written.
template <class Event>
int RewriteOwner(Database& database, const EventTable& table, const std::string& ownerName,
                 const std::vector<Event*>& events, const std::string* storedOwner)
{
    // Covers the deletion as well as the inserts. If an insert throws, Commit is not reached and
    // the owner's earlier rows are not lost.
    Transaction transaction(database);
    // Must precede the inserts: afterwards it would also delete the new rows stored under the same
    // owner name.
    DeleteRows(database, table, ownerName);
    EventInsert insert(database, table);
    int written = 0;
    for (const Event* event : events) {
        if (event == nullptr)
            continue;
        // The owner's name is passed apart from the event, so a row can be stored under a name the
        // record does not carry yet.
        insert.Run(storedOwner != nullptr ? *storedOwner : event->GetOwnerName(), *event);
        ++written;
    }
    transaction.Commit();
    return written;
}

} // namespace

bool CConfig::LoadClassEvents(std::vector<std::unique_ptr<CCfgClassEvent>>& events)
{
    return Guard([&](Database& database) { LoadRows<CCfgClass>(database, kClassEventTable, events); });
}

bool CConfig::LoadDeviceEvents(std::vector<std::unique_ptr<CCfgDeviceEvent>>& events)
{
    return Guard([&](Database& database) { LoadRows<CCfgDevice>(database, kDeviceEventTable, events); });
}

bool CConfig::LoadNetworkEvents(std::vector<std::unique_ptr<CCfgNetworkEvent>>& events)
{
    return Guard([&](Database& database) { LoadRows<CCfgNet>(database, kNetworkEventTable, events); });
}

// Adds a row on each call and replaces none; saving the same event twice stores it twice.
// SaveClassEvents is the call that replaces.
bool CConfig::SaveClassEvent(const CCfgClassEvent& event)
{
    return Guard([&](Database& database) {
        Transaction transaction(database);
        // The temporary insert ends with this statement, so its prepared statement is gone before
        // the commit.
        EventInsert(database, kClassEventTable).Run(event.GetOwnerName(), event);
        transaction.Commit();
    });
}

bool CConfig::SaveDeviceEvent(const CCfgDeviceEvent& event)
{
    return Guard([&](Database& database) {
        Transaction transaction(database);
        EventInsert(database, kDeviceEventTable).Run(event.GetOwnerName(), event);
        transaction.Commit();
    });
}

bool CConfig::SaveNetworkEvent(const CCfgNetworkEvent& event)
{
    return Guard([&](Database& database) {
        Transaction transaction(database);
        EventInsert(database, kNetworkEventTable).Run(event.GetOwnerName(), event);
        transaction.Commit();
    });
}

// The given name selects the rows to remove, while each new row takes the owner name in its
// record. After a class is renamed from "A" to "B", passing "A" with records that say "B" moves
// its events. Returns the rows written; 0 stands for a failure and also for a list with nothing to
// write.
int CConfig::SaveClassEvents(const std::vector<const CCfgClassEvent*>& events, const std::string& ownerName)
{
    int written = 0;
    const bool saved = Guard([&](Database& database) {
        // Assigned only once RewriteOwner has committed, so a failure leaves the count at 0.
        written = RewriteOwner(database, kClassEventTable, ownerName, events, nullptr);
    });
    return saved ? written : 0;
}

// Works as SaveClassEvents does, on the device table: the name given is what gets deleted, the
// records say where the new rows belong.
int CConfig::SaveDeviceEvents(const std::vector<const CCfgDeviceEvent*>& events, const std::string& ownerName)
{
    int written = 0;
    const bool saved = Guard([&](Database& database) {
        written = RewriteOwner(database, kDeviceEventTable, ownerName, events, nullptr);
    });
    return saved ? written : 0;
}

// Unlike the class and device forms, this one stores all records under the network's present name,
// whatever owner they carry. That is why it takes the list with writable records.
int CConfig::SaveNetworkEvents(const std::vector<CCfgNetworkEvent*>& events, const CCfgNet& network)
{
    const std::string name = network.GetName();
    int written = 0;
    const bool saved = Guard([&](Database& database) {
        written = RewriteOwner(database, kNetworkEventTable, name, events, &name);
    });
    // The records are changed only after the commit. On failure they keep their old owner name, in
    // step with the rows still in the store.
    if (!saved)
        return 0;
    for (CCfgNetworkEvent* event : events)
        if (event != nullptr)
            event->SetOwnerName(name);
    return written;
}

// Removes all of the owner's events and leaves the class row alone. True is also the answer when
// there were none.
bool CConfig::DeleteClassEvents(const std::string& ownerName)
{
    return Guard([&](Database& database) {
        Transaction transaction(database);
        DeleteRows(database, kClassEventTable, ownerName);
        transaction.Commit();
    });
}

bool CConfig::DeleteDeviceEvents(const std::string& ownerName)
{
    return Guard([&](Database& database) {
        Transaction transaction(database);
        DeleteRows(database, kDeviceEventTable, ownerName);
        transaction.Commit();
    });
}

// Matches the network's name as given; rows of other networks are not touched.
bool CConfig::DeleteNetworkEvents(const std::string& ownerName)
{
    return Guard([&](Database& database) {
        Transaction transaction(database);
        DeleteRows(database, kNetworkEventTable, ownerName);
        transaction.Commit();
    });
}
