// CConfig: the configuration store. It opens the configuration database
// (SQLite), reads the records of its tables, writes single records back,
// deletes rows, makes new databases and keeps the text of the last failure
// for its caller. Every write runs in one transaction: it is committed
// whole or not at all, and the records handed in are never changed by it.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "config/CCfgEvent.h"
#include "config/CCfgNet.h"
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
    // no error text. A file that is not a configuration database gives
    // string 558; other failures SQLite's message.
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

    // Row ID 1 of CFGWARDLINE, or null with the error text set (460 when the
    // row is missing, 625 for another database version, the column's
    // complaint for a value out of range).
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
    std::string m_Path;
    std::string m_Name;
    int m_BusyTimeout = 2000;
};
