// The configuration store's device and class rows: load in ID order, save
// keyed by name (a rename rewrites the key; duplicate rows of one name are
// folded into one), delete by name, and the clearing of one report's
// membership bit in every device. Every value is a bound parameter.
#include <string>
#include <utility>
#include <vector>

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

// Columns 1 to 17 of CFGDEVICE and 1 to 5 of CFGCLASS, in column order.
constexpr const char* kDeviceColumns =
    "DEVName, Description, ClassName, Column4Flag, DialUpDestination, AddressType, Address, IconName, "
    "ActiveTestEnabled, ActiveTestInterval, ReportWord0, ReportWord1, ReportWord2, ReportWord3, CsvLogging, "
    "MaxBandwidth, IpConversationReporting";
// The column list, these assignments, the placeholders and BindDevice share one order: ?11 to ?14
// are the report words in all of them. A column added or moved in one must change in the others,
// and in ReadDevice.
constexpr const char* kDeviceAssignments =
    "DEVName = ?1, Description = ?2, ClassName = ?3, Column4Flag = ?4, DialUpDestination = ?5, AddressType = ?6, "
    "Address = ?7, IconName = ?8, ActiveTestEnabled = ?9, ActiveTestInterval = ?10, ReportWord0 = ?11, "
    "ReportWord1 = ?12, ReportWord2 = ?13, ReportWord3 = ?14, CsvLogging = ?15, MaxBandwidth = ?16, "
    "IpConversationReporting = ?17";
constexpr const char* kDevicePlaceholders =
    "?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17";
// Must equal the highest parameter number in the assignments, because SaveKeyedRow numbers the row
// ID one past it: 17 columns put the ID at ?18.
constexpr int kDeviceColumnCount = 17;
// Indexed by report word number. A column name cannot be a bound parameter, so
// ClearDeviceReportMember takes it from this fixed list and joins it into the SQL text.
constexpr const char* kDeviceReportWordColumns[CCfgDevice::kReportWordCount] = {
    "ReportWord0", "ReportWord1", "ReportWord2", "ReportWord3"};

constexpr const char* kClassColumns = "CLASSNAME, Description, IconName, AccessTestEnabled, AccessTestSchedule";
constexpr const char* kClassAssignments =
    "CLASSNAME = ?1, Description = ?2, IconName = ?3, AccessTestEnabled = ?4, AccessTestSchedule = ?5";
constexpr const char* kClassPlaceholders = "?1, ?2, ?3, ?4, ?5";
constexpr int kClassColumnCount = 5;

// Fills ?1 to ?17 for both the INSERT and the UPDATE of SaveKeyedRow; the UPDATE's extra ID
// parameter is left to the caller.
void BindDevice(Statement& statement, const CCfgDevice& d)
{
    int i = 1;
    statement.BindText(i++, d.GetName());
    statement.BindText(i++, d.GetDescription());
    statement.BindText(i++, d.GetDeviceClass());
    statement.BindBool(i++, d.IsColumn4Flag());
    statement.BindBool(i++, d.IsDialUpDestination());
    statement.BindInt32(i++, d.GetAddressType());
    statement.BindText(i++, d.GetAddress());
    statement.BindText(i++, d.GetIconName());
    statement.BindBool(i++, d.IsActiveTestEnabled());
    // A date whose status is null is stored as NULL; other dates go in as their day count.
    statement.BindOptionalDouble(i++, DateToColumn(d.GetActiveTestInterval()));
    // A report word is kept as the signed 32-bit number with the same bits.
    for (int word = 0; word < CCfgDevice::kReportWordCount; ++word)
        statement.BindInt32(i++, static_cast<std::int32_t>(d.GetReportWord(word)));
    statement.BindBool(i++, d.IsCsvLoggingEnabled());
    // The speed as the unsigned number it is: 2.5 Gb/s stays positive.
    statement.BindInt64(i++, d.GetMaxBandwidth());
    statement.BindBool(i++, d.IsIpConversationReporting());
}

// Expects a row selected with kDeviceColumns, since values are taken by position alone. Columns
// count from 0 here, while the parameters in BindDevice count from 1.
void ReadDevice(const Statement& row, CCfgDevice& d)
{
    int c = 0;
    d.SetName(row.ReadText(c++));
    d.SetDescription(row.ReadText(c++));
    d.SetDeviceClass(row.ReadText(c++));
    d.SetColumn4Flag(row.ReadBool(c++));
    d.SetDialUpDestination(row.ReadBool(c++));
    // The index is not advanced yet, because the error text below still needs this column's name.
    // The range is checked before the value reaches the record, so a bad row ends the load with a
    // message that names column and value.
    const std::int32_t addressType = row.ReadInt32(c);
    if (addressType < 0 || addressType > CCfgDevice::kMaxAddressType)
        throw DatabaseError("Column " + row.ColumnName(c) + ": value " + std::to_string(addressType) +
                                " is not an address type (0 to " + std::to_string(CCfgDevice::kMaxAddressType) + ")",
            0);
    ++c;
    d.PutAddressType(addressType);
    d.SetAddress(row.ReadText(c++));
    d.SetIconName(row.ReadText(c++));
    d.SetActiveTestEnabled(row.ReadBool(c++));
    d.SetActiveTestInterval(DateFromColumn(row.ReadOptionalDouble(c++)));
    // ReadUint32 undoes the signed storage: a word of 0x80000000 is kept as -2147483648 and comes
    // back with the same bits.
    for (int word = 0; word < CCfgDevice::kReportWordCount; ++word)
        d.SetReportWord(row.ReadUint32(c++), word);
    d.SetCsvLoggingEnabled(row.ReadBool(c++));
    // Either reading of the 32 bits (an earlier writer stored them signed).
    d.SetMaxBandwidth(row.ReadUint32(c++));
    d.SetIpConversationReporting(row.ReadBool(c++));
    // Reached only when every column was read, so a record that failed halfway is not marked as
    // stored.
    d.SetNew(false);
}

void BindClass(Statement& statement, const CCfgClass& k)
{
    int i = 1;
    statement.BindText(i++, k.GetName());
    statement.BindText(i++, k.GetDescription());
    statement.BindText(i++, k.GetIconName());
    statement.BindBool(i++, k.IsAccessTestEnabled());
    statement.BindOptionalDouble(i++, DateToColumn(k.GetAccessTestSchedule()));
}

// Same contract as ReadDevice: the row must come from kClassColumns, and the order of reads is the
// order of that list.
void ReadClass(const Statement& row, CCfgClass& k)
{
    int c = 0;
    k.SetName(row.ReadText(c++));
    k.SetDescription(row.ReadText(c++));
    k.SetIconName(row.ReadText(c++));
    k.SetAccessTestEnabled(row.ReadBool(c++));
    k.SetAccessTestSchedule(DateFromColumn(row.ReadOptionalDouble(c++)));
    k.SetNew(false);
}

// What one keyed save needs of its table; all of it constant text.
struct KeyedTable {
    const char* table;
    // The column searched for the old name. It is also ?1 of the assignments, which is how one
    // UPDATE both finds a row by ID and renames it.
    const char* keyColumn;
    const char* columns;
    const char* assignments;
    const char* placeholders;
    int columnCount;
    const char* recordKind; // for the refusal of a taken name
};

constexpr KeyedTable kDeviceTable = {
    "CFGDEVICE", "DEVName", kDeviceColumns, kDeviceAssignments, kDevicePlaceholders, kDeviceColumnCount, "device"};
constexpr KeyedTable kClassTable = {
    "CFGCLASS", "CLASSNAME", kClassColumns, kClassAssignments, kClassPlaceholders, kClassColumnCount, "class"};

// Writes one record's row inside its own transaction (a savepoint when one
// is open). The row is the first (lowest ID) whose key equals `key`; further
// rows of that key are removed, so that a name keeps one row; none found adds
// a row. A new name that another row already holds is refused.
template <class Record, class Bind>
void SaveKeyedRow(Database& database, const KeyedTable& t, const Record& record, const std::string& key, Bind bind)
{
    // Held as strings so that the SQL below can be joined with +, which two plain character
    // pointers do not allow.
    const std::string table = t.table;
    const std::string keyColumn = t.keyColumn;
    Transaction transaction(database);
    const std::string name = record.GetName();
    // Only a changed name is checked. Without this condition, saving a record under its present
    // name would find its own row and be refused.
    if (name != key) {
        Statement taken = database.Prepare("SELECT count(*) FROM " + table + " WHERE " + keyColumn + " = ?1");
        taken.BindText(1, name);
        if (taken.Step() && taken.ReadInt64(0) > 0)
            throw DatabaseError(std::string("A ") + t.recordKind + " named \"" + name + "\" already exists", 0);
    }
    // The key is the name the row is stored under now, not necessarily the one it will get. With
    // rows 4 and 9 both named "A", row 4 is chosen and row 9 goes.
    Statement find = database.Prepare("SELECT ID FROM " + table + " WHERE " + keyColumn + " = ?1 ORDER BY ID LIMIT 1");
    find.BindText(1, key);
    if (find.Step()) {
        const std::int64_t id = find.ReadInt64(0);
        find.Reset(); // nothing reads the table while it is written
        // Built from the column count: ?18 for a device and ?6 for a class, the first number the
        // assignments leave free.
        const std::string idParameter = "?" + std::to_string(t.columnCount + 1);
        // Runs before the update, while the kept row and its duplicates still share the old key.
        // The ID condition spares the kept row.
        Statement remove = database.Prepare("DELETE FROM " + table + " WHERE " + keyColumn + " = ?1 AND ID <> ?2");
        remove.BindText(1, key);
        remove.BindInt64(2, id);
        remove.Run();
        // Addressed by ID, so the row keeps its place in the load order even when its name
        // changes.
        Statement update = database.Prepare("UPDATE " + table + " SET " + t.assignments + " WHERE ID = " + idParameter);
        bind(update, record);
        update.BindInt64(t.columnCount + 1, id);
        update.Run();
    } else {
        // Also taken when an old name was given but no row has it; the record is then added under
        // its new name.
        Statement insert =
            database.Prepare("INSERT INTO " + table + " (" + t.columns + ") VALUES (" + t.placeholders + ")");
        bind(insert, record);
        insert.Run();
    }
    // The refusal above and any database failure leave by exception before this point, so no
    // partial save is committed.
    transaction.Commit();
}

// Removes every row of the name, duplicates included. A name with no row is not an error: nothing
// is deleted and the call succeeds.
void DeleteKeyedRows(Database& database, const KeyedTable& t, const std::string& name)
{
    Transaction transaction(database);
    Statement remove = database.Prepare(std::string("DELETE FROM ") + t.table + " WHERE " + t.keyColumn + " = ?1");
    remove.BindText(1, name);
    remove.Run();
    transaction.Commit();
}

// Picks the key SaveKeyedRow searches for. No old name, or an empty one, means the record is not
// being renamed: name "B" with old name "" gives "B", with old name "A" gives "A".
std::string KeyOf(const std::string& name, const std::optional<std::string>& oldName)
{
    return oldName && !oldName->empty() ? *oldName : name;
}

} // namespace

// Appends to the list without clearing it. If a row fails to read, the result is false and the
// devices read before it stay in the list.
bool CConfig::LoadDevices(std::vector<std::unique_ptr<CCfgDevice>>& devices)
{
    return Guard([&](Database& database) {
        Statement select = database.Prepare(std::string("SELECT ") + kDeviceColumns + " FROM CFGDEVICE ORDER BY ID");
        while (select.Step()) {
            auto device = std::make_unique<CCfgDevice>();
            ReadDevice(select, *device);
            devices.push_back(std::move(device));
        }
    });
}

// The stored rows decide between insert and update; the record's new flag is neither consulted nor
// changed. Events are keyed by owner name in their own table and are not rewritten by a rename
// here.
bool CConfig::SaveDevice(const CCfgDevice& device, const std::optional<std::string>& oldName)
{
    return Guard([&](Database& database) {
        SaveKeyedRow(database, kDeviceTable, device, KeyOf(device.GetName(), oldName), BindDevice);
    });
}

// Touches only CFGDEVICE; the device's event rows are removed through DeleteDeviceEvents.
bool CConfig::DeleteDevice(const std::string& name)
{
    return Guard([&](Database& database) { DeleteKeyedRows(database, kDeviceTable, name); });
}

bool CConfig::ClearDeviceReportMember(int reportId)
{
    return Guard([&](Database& database) {
        // Returning from the lambda counts as success, so an ID out of range changes nothing and
        // yields true. The check must come first, as the ID selects an array element below.
        if (!ReportMembership::IsValidId(reportId))
            return;
        const std::string column = kDeviceReportWordColumns[ReportMembership::WordOf(reportId)];
        const std::uint32_t mask = ReportMembership::MaskOf(reportId);
        Transaction transaction(database);
        // The rows to change are collected first: none is written while the
        // table is still being read.
        std::vector<std::pair<std::int64_t, std::uint32_t>> changes;
        Statement select = database.Prepare("SELECT ID, " + column + " FROM CFGDEVICE ORDER BY ID");
        while (select.Step()) {
            const std::uint32_t word = select.ReadUint32(1);
            // Rows without the bit are left unwritten. With mask 0x4, a word of 0xF is collected
            // as 0xB, while a word of 0x3 is skipped.
            if ((word & mask) != 0)
                changes.emplace_back(select.ReadInt64(0), word & ~mask);
        }
        for (const auto& [id, word] : changes) {
            Statement update = database.Prepare("UPDATE CFGDEVICE SET " + column + " = ?1 WHERE ID = ?2");
            // Stored in the signed form BindDevice uses, so both writers leave the same value for
            // the same bits.
            update.BindInt32(1, static_cast<std::int32_t>(word));
            update.BindInt64(2, id);
            update.Run();
        }
        transaction.Commit();
    });
}

bool CConfig::LoadClasses(std::vector<std::unique_ptr<CCfgClass>>& classes)
{
    return Guard([&](Database& database) {
        Statement select = database.Prepare(std::string("SELECT ") + kClassColumns + " FROM CFGCLASS ORDER BY ID");
        while (select.Step()) {
            auto deviceClass = std::make_unique<CCfgClass>();
            ReadClass(select, *deviceClass);
            classes.push_back(std::move(deviceClass));
        }
    });
}

// Follows the same path as SaveDevice. A rename changes only CFGCLASS: the class name held in
// device rows and the owner name in class events stay as they were.
bool CConfig::SaveClass(const CCfgClass& deviceClass, const std::optional<std::string>& oldName)
{
    return Guard([&](Database& database) {
        SaveKeyedRow(database, kClassTable, deviceClass, KeyOf(deviceClass.GetName(), oldName), BindClass);
    });
}

bool CConfig::DeleteClass(const std::string& name)
{
    return Guard([&](Database& database) { DeleteKeyedRows(database, kClassTable, name); });
}
