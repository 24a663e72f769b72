// The store's report rows (CFGREPORT): load, save keyed by name, id look-up
// and delete, which also withdraws the report's membership bit from every
// device and network row.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "config/CConfig.h"
#include "config/CConfigGuard.h"
#include "config/ReportMembership.h"
#include "platform/db/Database.h"
#include "platform/db/DatabaseError.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "resources/StringTable.h"

using platform::db::Database;
using platform::db::DatabaseError;
using platform::db::Statement;
using platform::db::Transaction;

namespace {

// Columns 1 to 10 of CFGREPORT, in their stored order.
constexpr const char* kReportColumns = "REPORTNAME, DayIndex, ScheduleTime, FrequencyUnit, Frequency, "
                                       "PrintToPrinter, PrintToFile, SendEmail, EmailAddress, Content";
constexpr const char* kReportAssignments =
    "REPORTNAME = ?1, DayIndex = ?2, ScheduleTime = ?3, FrequencyUnit = ?4, Frequency = ?5, "
    "PrintToPrinter = ?6, PrintToFile = ?7, SendEmail = ?8, EmailAddress = ?9, Content = ?10";
constexpr int kReportColumnCount = 10;

// The membership words of the network rows, word 0 first.
constexpr std::array<const char*, ReportMembership::kWordCount> kNetworkReportWordColumns = {
    "ReportWord0", "ReportWord1", "ReportWord2", "ReportWord3"};

[[noreturn]] void RefuseColumn(const char* column, const std::string& what)
{
    throw DatabaseError(std::string("Column ") + column + ": " + what, 0);
}

int ReadRange(const Statement& row, int column, const char* name, int low, int high, const char* meaning)
{
    const std::int32_t value = row.ReadInt32(column);
    if (value < low || value > high)
        RefuseColumn(name, "value " + std::to_string(value) + " is not " + meaning);
    return value;
}

platform::OleDateTime ReadTime(const Statement& row, int column)
{
    const std::optional<double> value = row.ReadOptionalDouble(column);
    platform::OleDateTime time;
    if (!value) {
        time.SetStatus(platform::DateTimeStatus::null);
        return time;
    }
    time = platform::OleDateTime(*value);
    if (!time.IsValid())
        RefuseColumn("ScheduleTime", "value " + std::to_string(*value) + " is not a date");
    return time;
}

void ReadReport(const Statement& row, CCfgReport& r)
{
    r.SetId(row.ReadInt32(0));
    r.SetName(row.ReadText(1));
    r.SetDayIndex(ReadRange(row, 2, "DayIndex", 0, 6, "a day 0 (Sunday) to 6 (Saturday)"));
    r.SetScheduleTime(ReadTime(row, 3));
    r.SetFrequencyUnit(ReadRange(row, 4, "FrequencyUnit", 0, 1, "0 (hours) or 1 (days)"));
    r.SetFrequency(ReadRange(row, 5, "Frequency", 0, INT32_MAX, "a count of 0 or more"));
    r.SetPrintToPrinter(row.ReadBool(6));
    r.SetPrintToFile(row.ReadBool(7));
    r.SetSendEmail(row.ReadBool(8));
    r.SetEmailAddress(row.ReadText(9));
    r.SetContent(ReadRange(row, 10, "Content", 0, 1, "0 (all data) or 1 (selected items)"));
    r.SetNew(false);
}

void BindReport(Statement& statement, const CCfgReport& r)
{
    // A day outside Sunday ... Saturday is stored as Sunday, as the record's
    // own day index reads it.
    const int day = r.GetDay();
    int i = 1;
    statement.BindText(i++, r.GetName());
    statement.BindInt32(i++, day >= 1 && day <= 7 ? day - 1 : 0);
    const platform::OleDateTime time = r.GetScheduleTime();
    if (time.GetStatus() == platform::DateTimeStatus::null)
        statement.BindNull(i++);
    else
        statement.BindDouble(i++, time.GetDate());
    statement.BindInt32(i++, r.GetFrequencyUnit());
    statement.BindInt32(i++, r.GetFrequency());
    statement.BindBool(i++, r.IsPrintToPrinter());
    statement.BindBool(i++, r.IsPrintToFile());
    statement.BindBool(i++, r.IsSendEmail());
    statement.BindText(i++, r.GetEmailAddress());
    statement.BindInt32(i++, r.GetContent());
}

// The ID of the first row of that name, or 0.
std::int64_t FindRow(Database& database, const std::string& name)
{
    Statement find = database.Prepare("SELECT ID FROM CFGREPORT WHERE REPORTNAME = ?1 ORDER BY ID LIMIT 1");
    find.BindText(1, name);
    return find.Step() ? find.ReadInt64(0) : 0;
}

// The lowest report id with a membership bit that no row holds, or 0 when
// every one is taken.
std::int64_t LowestFreeId(Database& database)
{
    Statement taken = database.Prepare("SELECT ID FROM CFGREPORT WHERE ID BETWEEN 1 AND ?1 ORDER BY ID");
    taken.BindInt64(1, ReportMembership::kMaxReportId);
    std::int64_t next = 1;
    while (taken.Step() && taken.ReadInt64(0) == next)
        ++next;
    return next <= ReportMembership::kMaxReportId ? next : 0;
}

} // namespace

bool CConfig::LoadReports(std::vector<std::unique_ptr<CCfgReport>>& reports)
{
    return Guard([&](Database& database) {
        Statement select =
            database.Prepare(std::string("SELECT ID, ") + kReportColumns + " FROM CFGREPORT ORDER BY ID");
        while (select.Step()) {
            auto report = std::make_unique<CCfgReport>();
            ReadReport(select, *report);
            reports.push_back(std::move(report));
        }
    });
}

bool CConfig::SaveReport(const CCfgReport& report, const std::optional<std::string>& oldName)
{
    const std::string& name = report.GetName();
    const std::string key = oldName && !oldName->empty() ? *oldName : name;
    return Guard([&](Database& database) {
        Transaction transaction(database);
        const std::int64_t id = FindRow(database, key);
        if (key != name || id == 0) {
            // The report takes a name: no other row may hold it.
            Statement other = database.Prepare("SELECT count(*) FROM CFGREPORT WHERE REPORTNAME = ?1 AND ID != ?2");
            other.BindText(1, name);
            other.BindInt64(2, id);
            if (other.Step() && other.ReadInt64(0) > 0)
                throw DatabaseError("A report named \"" + name + "\" already exists", 0);
        }
        if (id != 0) {
            Statement update = database.Prepare(std::string("UPDATE CFGREPORT SET ") + kReportAssignments +
                                                " WHERE ID = ?" + std::to_string(kReportColumnCount + 1));
            BindReport(update, report);
            update.BindInt64(kReportColumnCount + 1, id);
            update.Run();
        } else {
            // The id is the report's membership bit: a new report takes the
            // lowest id from 1 to 128 that no report holds, so that ids freed
            // by deletes are used again; only when all 128 are taken does the
            // database assign one (a report without a bit, which can cover
            // all data but list no items).
            const std::int64_t freeId = LowestFreeId(database);
            Statement insert = database.Prepare(std::string("INSERT INTO CFGREPORT (ID, ") + kReportColumns +
                                                ") VALUES (?11, ?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)");
            BindReport(insert, report);
            if (freeId != 0)
                insert.BindInt64(kReportColumnCount + 1, freeId);
            else
                insert.BindNull(kReportColumnCount + 1);
            insert.Run();
        }
        transaction.Commit();
    });
}

int CConfig::FindReportId(const std::string& name)
{
    std::int64_t id = 0;
    const bool found = Guard([&](Database& database) { id = FindRow(database, name); });
    if (!found || id < 0 || id > INT32_MAX)
        return 0;
    return static_cast<int>(id);
}

bool CConfig::DeleteReport(const std::string& name)
{
    return Guard([&](Database& database) {
        Transaction transaction(database);
        std::vector<std::int64_t> ids;
        {
            Statement select = database.Prepare("SELECT ID FROM CFGREPORT WHERE REPORTNAME = ?1");
            select.BindText(1, name);
            while (select.Step())
                ids.push_back(select.ReadInt64(0));
        }
        for (const std::int64_t id : ids) {
            if (id < 1 || id > ReportMembership::kMaxReportId || !ReportMembership::IsValidId(static_cast<int>(id)))
                continue;
            const int reportId = static_cast<int>(id);
            // Devices: inside this transaction, so a failure later on takes
            // the cleared bits back too.
            if (!ClearDeviceReportMember(reportId))
                throw DatabaseError(GetErrorText(), 0);
            // Networks: words are stored either as their signed or their
            // unsigned reading; AND with the sign-extended complement keeps
            // each in the form it had.
            const std::uint32_t mask = ReportMembership::MaskOf(reportId);
            const std::int64_t keep = ~static_cast<std::int64_t>(static_cast<std::int32_t>(mask));
            const std::string column =
                kNetworkReportWordColumns[static_cast<std::size_t>(ReportMembership::WordOf(reportId))];
            Statement clear = database.Prepare("UPDATE CFGNETWORK SET " + column + " = " + column + " & ?1 WHERE " +
                                               column + " & ?2 != 0");
            clear.BindInt64(1, keep);
            clear.BindInt64(2, static_cast<std::int32_t>(mask));
            clear.Run();
        }
        Statement remove = database.Prepare("DELETE FROM CFGREPORT WHERE REPORTNAME = ?1");
        remove.BindText(1, name);
        remove.Run();
        transaction.Commit();
    });
}
