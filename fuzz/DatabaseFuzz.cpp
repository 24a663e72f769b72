// libFuzzer target over the configuration store's row readers: the input is
// the content of a configuration database file (SQLite). It is written to a
// scratch file, opened as the program opens a configuration, and every table
// is read through the store. A damaged file or row must give false with a
// text, never a crash, a leak or undefined behaviour.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "config/CConfig.h"
#include "fuzz/FuzzSupport.h"
#include "platform/DateTime.h"
#include "platform/db/Database.h"
#include "platform/db/DatabaseError.h"
#include "platform/db/Statement.h"

namespace {

using fuzz_support::Fail;

// The scratch database and the files SQLite may leave beside it.
void RemoveDatabase(const std::filesystem::path& file)
{
    std::error_code ignored;
    for (const char* suffix : {"", "-journal", "-wal", "-shm"})
        std::filesystem::remove(file.string() + suffix, ignored);
}

// One load: false must come with a text, and what was handed back must be
// whole records.
template <class Record>
void Load(CConfig& config, bool (CConfig::*load)(std::vector<std::unique_ptr<Record>>&), const char* table)
{
    std::vector<std::unique_ptr<Record>> records;
    const bool loaded = (config.*load)(records);
    const std::string error = config.GetErrorText();
    if (!loaded && error.empty())
        Fail(std::string("a failed load of ") + table + " gives no reason");
    for (const auto& record : records)
        if (!record)
            Fail(std::string("a load of ") + table + " hands back an empty slot");
}

bool MakeSeeds(const std::filesystem::path& dir)
{
    const std::filesystem::path file = fuzz_support::ScratchFolder() / "seed.kvt";
    RemoveDatabase(file);
    std::string error;
    if (!CConfig::CreateDatabaseFile(file, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return false;
    }
    // The new database as it is made: the settings row alone.
    if (!fuzz_support::WriteBytes(dir / "new.kvt", fuzz_support::ReadBytes(file)))
        return false;
    {
        CConfig config;
        if (!config.Open(file))
            return false;
        CCfgNet network;
        network.SetName("Office");
        network.SetDescription("Second floor");
        network.SetAdapterAddress("02:4b:56:00:00:01");
        network.SetColumn5Date(platform::OleDateTime(2024, 1, 2, 3, 4, 5));
        network.SetReportMember(3, true);
        CCfgClass deviceClass;
        deviceClass.SetName("Servers");
        deviceClass.SetDescription("Racked");
        CCfgDevice device;
        device.SetName("fileserver");
        device.SetDeviceClass("Servers");
        device.SetAddress("10.0.0.2");
        CCfgReport report;
        report.SetName("Daily");
        report.SetEmailAddress("ops@example.org");
        CCfgLogGroup group;
        group.SetName("Default");
        group.SetDescription("Everything");
        CCfgLogGroupLevel level;
        level.SetGroupName("Default");
        level.SetLevelName("Warning");
        level.SetEmailAddress("ops@example.org");
        CCfgClassEvent classEvent;
        classEvent.SetOwnerName("Servers");
        classEvent.SetPrimaryGroup("Default");
        classEvent.SetThreshold(80);
        CCfgDeviceEvent deviceEvent;
        deviceEvent.SetOwnerName("fileserver");
        deviceEvent.SetMessageText("disk \"full\"");
        CCfgNetworkEvent networkEvent;
        networkEvent.SetOwnerName("Office");
        std::unique_ptr<CCfgWardline> settings = config.LoadSystemSettings();
        if (!settings)
            return false;
        settings->SetNewDeviceClass("Servers");
        settings->SetDefaultLogGroup("Default");
        settings->SetResetTotalsTime(platform::OleDateTime(2024, 5, 6, 0, 0, 0));
        const bool saved = config.SaveSystemSettings(*settings) && config.SaveNetwork(network) &&
                           config.SaveClass(deviceClass) && config.SaveDevice(device) && config.SaveReport(report) &&
                           config.SaveLogGroup(group) && config.SaveLogGroupLevel(level) &&
                           config.SaveClassEvent(classEvent) && config.SaveDeviceEvent(deviceEvent) &&
                           config.SaveNetworkEvent(networkEvent);
        if (!saved) {
            std::fprintf(stderr, "%s\n", config.GetErrorText().c_str());
            return false;
        }
    }
    bool written = fuzz_support::WriteBytes(dir / "every-table.kvt", fuzz_support::ReadBytes(file));
    // The same in the smallest pages SQLite has: a smaller file whose pages,
    // cells and overflow chains a mutation reaches more often.
    try {
        platform::db::Database database(file, platform::db::Database::OpenMode::ReadWrite);
        database.Execute("PRAGMA page_size = 512; VACUUM;");
    } catch (const platform::db::DatabaseError& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return false;
    }
    written = written && fuzz_support::WriteBytes(dir / "small-pages.kvt", fuzz_support::ReadBytes(file));
    const fuzz_support::Bytes small = fuzz_support::ReadBytes(file);
    // Then copies of it whose every value is of one odd kind, as another
    // program or a hand edit could leave them: what the schema lets through
    // of each reaches the readers' range checks and type refusals.
    const struct {
        const char* name;
        const char* value;
    } kinds[] = {
        {"nulls", "NULL"},          {"wide-numbers", "4294967296"}, {"negative", "-2147483649"},
        {"fractions", "1.5"},       {"huge-real", "1e300"},         {"texts", "'12abc'"},
        {"blobs", "x'00ff10'"},     {"empty-texts", "''"},
    };
    for (const auto& kind : kinds) {
        RemoveDatabase(file);
        if (!fuzz_support::WriteBytes(file, small))
            return false;
        try {
            platform::db::Database database(file, platform::db::Database::OpenMode::ReadWrite);
            std::vector<std::pair<std::string, std::string>> columns;
            {
                platform::db::Statement tables = database.Prepare(
                    "SELECT m.name, p.name FROM sqlite_master AS m, pragma_table_info(m.name) AS p "
                    "WHERE m.type = 'table' AND m.name NOT LIKE 'sqlite%' AND p.pk = 0");
                while (tables.Step())
                    columns.emplace_back(tables.ReadText(0), tables.ReadText(1));
            }
            for (const auto& [table, column] : columns) {
                try {
                    database.Execute("UPDATE \"" + table + "\" SET \"" + column + "\" = " + kind.value);
                } catch (const platform::db::DatabaseError&) {
                    // The schema refuses this kind in this column.
                }
            }
            database.Execute("VACUUM");
        } catch (const platform::db::DatabaseError& error) {
            std::fprintf(stderr, "%s\n", error.what());
            return false;
        }
        written = written && fuzz_support::WriteBytes(dir / (std::string(kind.name) + ".kvt"), fuzz_support::ReadBytes(file));
    }
    RemoveDatabase(file);
    return written;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz_support::UseScratchHome();
    fuzz_support::HandleMakeSeeds(argc, argv, MakeSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Not ".kvt": a file that is no database is refused, not taken for an
    // archive and converted.
    const std::filesystem::path file = fuzz_support::ScratchFolder() / "fuzz.db";
    RemoveDatabase(file);
    if (!fuzz_support::WriteBytes(file, data, size))
        Fail("cannot write the scratch database");
    {
        CConfig config;
        if (!config.Open(file)) {
            if (config.GetErrorText().empty())
                Fail("a database that does not open gives no reason");
        } else {
            std::unique_ptr<CCfgWardline> settings = config.LoadSystemSettings();
            if (!settings && config.GetErrorText().empty())
                Fail("settings that cannot be loaded give no reason");
            Load(config, &CConfig::LoadNetworks, "CFGNETWORK");
            Load(config, &CConfig::LoadDevices, "CFGDEVICE");
            Load(config, &CConfig::LoadClasses, "CFGCLASS");
            Load(config, &CConfig::LoadReports, "CFGREPORT");
            Load(config, &CConfig::LoadLogGroups, "CFGLOGGROUP");
            Load(config, &CConfig::LoadLogGroupLevels, "CFGLOGGROUP_LEVEL");
            Load(config, &CConfig::LoadClassEvents, "CFGCLASSEVENT");
            Load(config, &CConfig::LoadDeviceEvents, "CFGDEVICEEVENT");
            Load(config, &CConfig::LoadNetworkEvents, "CFGNETWORKEVENT");
        }
    }
    RemoveDatabase(file);
    return 0;
}
