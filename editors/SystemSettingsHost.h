// SystemSettingsHost: what the system settings window and its pages ask of
// the application: the settings record and the configuration they edit, the
// settings the application keeps in the registry, the latest adapter
// snapshot, and the few actions that reach beyond the window (saving the
// record, creating a database, ending the program). Tests fake it.
// User-interface thread only.
#pragma once

#include <string>

class AdapterInfoSet;
class ApplicationState;
class CCfgWardline;
class CWardlineSystemDoc;

class SystemSettingsHost {
public:
    virtual ~SystemSettingsHost() = default;

    // The application's system-settings record (the pages edit it in place;
    // OK stores it).
    virtual CCfgWardline& GetSettings() = 0;
    // The configuration: the database's folder and name, classes, log
    // groups, networks.
    virtual CWardlineSystemDoc& GetSystemDoc() = 0;
    // The name maps (the class combo) and what the adapter dialogs need.
    virtual ApplicationState& GetApplicationState() = 0;

    // Settings the application keeps in the registry.
    virtual bool IsUseWorkspace() = 0;
    virtual void SetUseWorkspace(bool use) = 0;
    virtual bool IsMacOnlyReporting() = 0;
    virtual void SetMacOnlyReporting(bool on) = 0;
    virtual bool IsMacOnlyReverse() = 0;
    virtual void SetMacOnlyReverse(bool on) = 0;
    virtual int GetMaxMonitorDataHours() = 0;
    virtual void SetMaxMonitorDataHours(int hours) = 0;
    virtual bool IsDnsDisabled() = 0;
    virtual void SetDnsDisabled(bool disabled) = 0;

    // The folder of the configuration database.
    virtual std::string GetDatabaseFolder() = 0;
    // The history database name and whether to open a new history database
    // at startup; kept for this run only (empty and off at every start).
    virtual std::string GetHistoryDatabaseName() = 0;
    virtual void SetHistoryDatabaseName(const std::string& name) = 0;
    virtual bool IsOpenHistoryOnStartup() = 0;
    virtual void SetOpenHistoryOnStartup(bool open) = 0;

    // The running reset timer follows the record's reset schedule.
    virtual void LoadMonitorResetSchedule() = 0;
    // The adapters the monitor reported last; null before the first report.
    virtual const AdapterInfoSet* GetAdapterSnapshot() = 0;
    // When an adapter came since the monitor opened its adapters, has the
    // monitor open them anew; the application then shows the assignment
    // dialog on the new list itself: true. False when nothing is new.
    virtual bool RescanAdaptersForView() = 0;

    // Stores the record in the configuration database; false with the
    // store's error text.
    virtual bool SaveSystemSettings(std::string& errorText) = 0;
    // Rewrites the archive file when the configuration is kept in one.
    virtual void WriteArchive() = 0;
    // Creates an empty configuration database `name` in `folder`; false
    // (the reason already shown) when it could not be made.
    virtual bool CreateDatabase(const std::string& folder, const std::string& name) = 0;
    // Asks the main window to close: the program ends.
    virtual void CloseMainWindow() = 0;
    // "Fatal Error <code> - <text>", then the program ends with `code`.
    virtual void ExitWithFatalError(int code, const std::string& text) = 0;
};
