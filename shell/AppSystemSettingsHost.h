// AppSystemSettingsHost: the system settings window's view of the
// application: its settings record, configuration and registry settings,
// the latest adapter snapshot, and the actions that reach beyond the window.
#pragma once

#include <string>

#include "editors/SystemSettingsHost.h"

// Declares a host whose state has two parts: a reference to the application, which answers most of
// the calls, and two history values kept in the object itself. The forwarding methods are defined
// in the source file, where the application's full type is known, so a forward declaration is
// enough here. The history setters and getters work on the object's own members and never touch
// the application.
class CWardlineApp;

class AppSystemSettingsHost final : public SystemSettingsHost {
public:
    // The application must outlive this host, which keeps only a reference to it.
    explicit AppSystemSettingsHost(CWardlineApp& app) : m_App(app) {}

    CCfgWardline& GetSettings() override;
    CWardlineSystemDoc& GetSystemDoc() override;
    ApplicationState& GetApplicationState() override;

    bool IsUseWorkspace() override;
    void SetUseWorkspace(bool use) override;
    bool IsMacOnlyReporting() override;
    void SetMacOnlyReporting(bool on) override;
    bool IsMacOnlyReverse() override;
    void SetMacOnlyReverse(bool on) override;
    int GetMaxMonitorDataHours() override;
    void SetMaxMonitorDataHours(int hours) override;
    bool IsDnsDisabled() override;
    void SetDnsDisabled(bool disabled) override;

    std::string GetDatabaseFolder() override;
    std::string GetHistoryDatabaseName() override { return m_HistoryDatabaseName; }
    void SetHistoryDatabaseName(const std::string& name) override { m_HistoryDatabaseName = name; }
    bool IsOpenHistoryOnStartup() override { return m_OpenHistoryOnStartup; }
    void SetOpenHistoryOnStartup(bool open) override { m_OpenHistoryOnStartup = open; }

    void LoadMonitorResetSchedule() override;
    const AdapterInfoSet* GetAdapterSnapshot() override;
    bool RescanAdaptersForView() override;

    bool SaveSystemSettings(std::string& errorText) override;
    void WriteArchive() override;
    bool CreateDatabase(const std::string& folder, const std::string& name) override;
    void CloseMainWindow() override;
    void ExitWithFatalError(int code, const std::string& text) override;

private:
    CWardlineApp& m_App;
    // For this run only: nothing reads them.
    std::string m_HistoryDatabaseName;
    // Starts false, as the name above starts empty, so a new host knows nothing of the values set
    // in an earlier one.
    bool m_OpenHistoryOnStartup = false;
};
