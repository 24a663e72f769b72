// CConfig: the configuration store. It opens the configuration database
// (SQLite), reads the records of its tables, writes single records back,
// deletes rows, makes new databases and keeps the text of the last failure
// for its caller. Every write runs in one transaction: it is committed
// whole or not at all, and the records handed in are never changed by it.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "config/CCfgClass.h"
#include "config/CCfgDevice.h"
#include "config/CCfgLogGroup.h"
#include "config/CCfgLogGroupLevel.h"
#include "config/CCfgEvent.h"
#include "config/CCfgNet.h"
#include "config/CCfgReport.h"
#include "config/CCfgWardline.h"

namespace platform::db {
class Database;
class Transaction;
} // namespace platform::db

class CConfig {
public:
    // Table and key-column names: constants, never built from values.
    static constexpr const char* kTableWardline = "CFGWARDLINE";
    static constexpr const char* kTableNetwork = "CFGNETWORK";
    static constexpr const char* kDatabaseExtension = ".kvt";

    CConfig();
    virtual ~CConfig();
    CConfig(const CConfig&) = delete;
    CConfig& operator=(const CConfig&) = delete;

    // Opens the database `name` in the folder `path` (a name that is
    // already absolute ignores the folder). An empty name gives false and
    // no error text. A folder, FIFO, socket or device is refused with a text
    // that names what it is (and is never waited on); a file that is not a
    // configuration database gives string 558; other failures SQLite's
    // message. A ".kvt" configuration archive is first carried into a
    // database at the same path (CCfgArchiveConversion); when networks of it
    // had to be left out, the notice text says which and where the archive
    // is kept.
    bool Open(const std::string& name, const std::string& path);
    bool Open(const std::filesystem::path& file);
    void Close();
    bool IsOpen() const { return m_Database != nullptr; }
    // True when the open database cannot be written (a save will fail).
    bool IsReadOnly() const;
    const std::string& GetPath() const { return m_Path; }
    const std::string& GetName() const { return m_Name; }

    // The last failure's text, handed over once: the call empties it.
    std::string GetErrorText();
    // What the last Open has to tell the user although it succeeded (an
    // archive converted without some of its networks), handed over once;
    // empty when there is nothing to tell.
    std::string GetNoticeText();

    // Makes a new configuration database `name` (".kvt" appended when it has
    // no such ending) in `path`: the ten tables and a settings row with the
    // defaults. An existing file is never touched (string 334). The file
    // appears whole or not at all.
    bool CreateDatabase(const std::string& path, const std::string& name);
    static bool CreateDatabaseFile(const std::filesystem::path& file, std::string& errorText);
    static bool CreateDatabase(const std::filesystem::path& file, std::string& errorText)
    {
        return CreateDatabaseFile(file, errorText);
    }

    // How long a write waits for another program's lock (milliseconds).
    void SetBusyTimeout(int milliseconds);

    // Groups several saves into one transaction: nothing of them is in the
    // file until CommitTransaction; RollbackTransaction (or closing the
    // store) drops them all.
    bool BeginTransaction();
    bool CommitTransaction();
    void RollbackTransaction();

    // Row ID 1 of CFGWARDLINE, or null with the error text set (460 and a
    // sentence naming the missing row when there is none, 625 for another
    // database version, the column's complaint for a value out of range).
    std::unique_ptr<CCfgWardline> LoadSystemSettings();
    // Inserts or updates row ID 1 from the record; the version column is
    // always written "DBV2.0a".
    bool SaveSystemSettings(const CCfgWardline& settings);

    // Appends every row of CFGNETWORK, in ID order. On a failure the records
    // read before stay in the list and the result is false.
    bool LoadNetworks(std::vector<std::unique_ptr<CCfgNet>>& networks);
    // Updates the first row whose name equals the network's name exactly, or
    // adds a row.
    bool SaveNetwork(const CCfgNet& network);
    // Removes every row of that name.
    bool DeleteNetwork(const std::string& name);

    // Devices (CFGDEVICE) and classes (CFGCLASS). A name is the key of its
    // table and is compared exactly; a save leaves exactly one row under the
    // record's name.
    static constexpr const char* kTableDevice = "CFGDEVICE";
    static constexpr const char* kTableClass = "CFGCLASS";
    // Appends every row of CFGDEVICE, in ID order, with the new flag clear.
    // On a failure (a value out of range names its column) the records read
    // before stay in the list and the result is false.
    bool LoadDevices(std::vector<std::unique_ptr<CCfgDevice>>& devices);
    // Writes the device's row, found by `oldName` (the name it was stored
    // under before a rename; none or empty: the device's own name). The first
    // such row is overwritten and any further rows of that name removed; none
    // found adds a row. A rename onto a name another row already holds is
    // refused and changes nothing.
    bool SaveDevice(const CCfgDevice& device, const std::optional<std::string>& oldName = std::nullopt);
    // Removes every row of that name (the device's event rows stay).
    bool DeleteDevice(const std::string& name);
    // Clears report `reportId`'s membership bit in every device row (an id
    // with no bit leaves them all as they are).
    bool ClearDeviceReportMember(int reportId);
    // As the device operations, for CFGCLASS.
    bool LoadClasses(std::vector<std::unique_ptr<CCfgClass>>& classes);
    bool SaveClass(const CCfgClass& deviceClass, const std::optional<std::string>& oldName = std::nullopt);
    bool DeleteClass(const std::string& name);

    // Reports (CFGREPORT). Names are the key, compared exactly.
    // Appends every row in ID order; a row out of range ends the load with
    // false, the records read before staying in the list.
    bool LoadReports(std::vector<std::unique_ptr<CCfgReport>>& reports);
    // Updates the first row named `oldName` (none or empty: the report's own
    // name), or adds a row. A save that would give the report
    // the name of another stored report is refused and changes nothing.
    // An added row takes the lowest id from 1 to 128 that no row holds (its
    // membership bit), or one the database assigns when all are taken.
    // The record's id and new flag are not touched.
    bool SaveReport(const CCfgReport& report, const std::optional<std::string>& oldName = std::nullopt);
    // The ID of the first row of that name; 0 when there is none or the
    // look-up fails.
    int FindReportId(const std::string& name);
    // Removes every row of that name and, in the same transaction, clears
    // the report's membership bit in every device and network row.
    bool DeleteReport(const std::string& name);

    // Log groups (CFGLOGGROUP, one row per name) and their levels
    // (CFGLOGGROUP_LEVEL, each row naming its group). Levels come back in
    // the order they were saved in.
    // Appends every group, in ID order; false on a failure (the groups read
    // before stay in the list).
    bool LoadLogGroups(std::vector<std::unique_ptr<CCfgLogGroup>>& groups);
    // Updates the row of the group's name (exact), or adds one.
    bool SaveLogGroup(const CCfgLogGroup& group);
    // The group row and its levels as one change, committed whole or not at
    // all. With an old name other than the group's name the group is
    // renamed: its row is the old name's row, and no row is left under the
    // old name (a name that another group has already is refused). The
    // group's levels are then exactly `levels`, in list order, under the
    // group's name (an empty list leaves none). The result is the number of
    // levels stored, or -1 with the error text set.
    int SaveLogGroupAndLevels(const CCfgLogGroup& group, const std::vector<const CCfgLogGroupLevel*>& levels,
                              const std::optional<std::string>& oldName = std::nullopt);
    // Removes the group's row and every level of its name.
    bool DeleteLogGroup(const CCfgLogGroup& group);
    // Every class, device and network event row that reports to the group
    // `oldGroup` (primary or secondary) reports to `newGroup` instead, and
    // to the new name of a level of it renamed in `levelRenames` (old name,
    // new name; the renames apply together, so two levels may swap names).
    // False with the error text set.
    bool RenameLogGroupInEvents(const std::string& oldGroup, const std::string& newGroup,
                                const std::vector<std::pair<std::string, std::string>>& levelRenames);
    // Appends every level of every group, in ID order.
    bool LoadLogGroupLevels(std::vector<std::unique_ptr<CCfgLogGroupLevel>>& levels);
    // Adds a row for the level, every time (the rewrite below replaces a
    // group's levels).
    bool SaveLogGroupLevel(const CCfgLogGroupLevel& level);
    // Replaces the levels of `groupName` by `levels` in list order, each
    // stored under that group name, in one transaction; an empty list
    // removes them all. The number stored, or -1 with the error text set
    // (the old levels stay).
    int SaveLogGroupLevels(const std::string& groupName, const std::vector<const CCfgLogGroupLevel*>& levels);
    // Removes every level of that group name.
    bool DeleteLogGroupLevels(const std::string& groupName);

    // Event records of classes, devices and networks (CFGCLASSEVENT,
    // CFGDEVICEEVENT, CFGNETWORKEVENT). The loads append every row in ID
    // order with the new flag cleared; on a failure the records read before
    // stay in the list, the row being read is dropped, and the result is
    // false. A save appends one row. An owner's rewrite replaces all rows of
    // that owner by the list's records in one transaction and returns how
    // many it wrote; on any failure it writes nothing, leaves the old rows
    // and returns 0 with the error text set (so an empty list and a failure
    // both give 0; the error text tells them apart). A delete removes every
    // row of that owner.
    bool LoadClassEvents(std::vector<std::unique_ptr<CCfgClassEvent>>& events);
    bool LoadDeviceEvents(std::vector<std::unique_ptr<CCfgDeviceEvent>>& events);
    bool LoadNetworkEvents(std::vector<std::unique_ptr<CCfgNetworkEvent>>& events);
    bool SaveClassEvent(const CCfgClassEvent& event);
    bool SaveDeviceEvent(const CCfgDeviceEvent& event);
    bool SaveNetworkEvent(const CCfgNetworkEvent& event);
    // Deletes the rows of the class or device named `ownerName`, then
    // appends every record as it is, under its own owner name.
    int SaveClassEvents(const std::vector<const CCfgClassEvent*>& events, const std::string& ownerName);
    int SaveDeviceEvents(const std::vector<const CCfgDeviceEvent*>& events, const std::string& ownerName);
    // Stores every record under the network's name; once that is committed
    // each record's owner name becomes the network's name (a failed save
    // leaves the records as they were).
    int SaveNetworkEvents(const std::vector<CCfgNetworkEvent*>& events, const CCfgNet& network);
    bool DeleteClassEvents(const std::string& ownerName);
    bool DeleteDeviceEvents(const std::string& ownerName);
    bool DeleteNetworkEvents(const std::string& ownerName);

private:
    // Runs `work` as one store operation: a missing database and any
    // database failure become false with the error text set.
    template <class Work>
    bool Guard(Work&& work);

    std::unique_ptr<platform::db::Database> m_Database;
    std::unique_ptr<platform::db::Transaction> m_Transaction;
    std::string m_ErrorText;
    std::string m_NoticeText;
    std::string m_Path;
    std::string m_Name;
    int m_BusyTimeout = 2000;
};
