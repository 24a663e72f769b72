// The settings window's host as its tests give it: the loaded document's
// settings record and maps, registry settings kept in members, a record that
// saves into the test's database through a store of its own, and the actions
// beyond the window (database creation, closing the main window, a fatal
// error) kept for the test to read.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "capture/source/AdapterSet.h"
#include "config/ApplicationState.h"
#include "config/CCfgWardline.h"
#include "config/CConfig.h"
#include "config/CWardlineSystemDoc.h"
#include "editors/SystemSettingsHost.h"

namespace editors_test {

class SettingsHostFake : public SystemSettingsHost {
public:
    SettingsHostFake(CWardlineSystemDoc& doc, ApplicationState& app, std::filesystem::path file)
        : m_Doc(doc), m_App(app), m_File(std::move(file))
    {
    }

    CCfgWardline& GetSettings() override { return *m_App.GetSystemSettings(); }
    CWardlineSystemDoc& GetSystemDoc() override { return m_Doc; }
    ApplicationState& GetApplicationState() override { return m_App; }

    bool IsUseWorkspace() override { return m_UseWorkspace; }
    void SetUseWorkspace(bool use) override { m_UseWorkspace = use; }
    bool IsMacOnlyReporting() override { return m_MacOnly; }
    void SetMacOnlyReporting(bool on) override { m_MacOnly = on; }
    bool IsMacOnlyReverse() override { return m_Reverse; }
    void SetMacOnlyReverse(bool on) override { m_Reverse = on; }
    int GetMaxMonitorDataHours() override { return m_Hours; }
    void SetMaxMonitorDataHours(int hours) override { m_Hours = hours; }
    bool IsDnsDisabled() override { return m_DnsDisabled; }
    void SetDnsDisabled(bool disabled) override { m_DnsDisabled = disabled; }
    std::string GetDatabaseFolder() override { return m_Doc.GetDatabasePath(); }
    std::string GetHistoryDatabaseName() override { return m_HistoryName; }
    void SetHistoryDatabaseName(const std::string& name) override { m_HistoryName = name; }
    bool IsOpenHistoryOnStartup() override { return m_OpenHistory; }
    void SetOpenHistoryOnStartup(bool open) override { m_OpenHistory = open; }

    void LoadMonitorResetSchedule() override
    {
        m_ScheduleLoads.push_back(GetSettings().GetResetTotalsTimeStored().GetDate());
    }
    const AdapterInfoSet* GetAdapterSnapshot() override { return m_Snapshot ? &*m_Snapshot : nullptr; }
    // True: the application shows the dialog itself after a rescan.
    bool RescanAdaptersForView() override
    {
        ++m_Rescans;
        return m_RescanAnswer;
    }

    bool SaveSystemSettings(std::string& errorText) override
    {
        CConfig store;
        if (!store.Open(m_File) || !store.SaveSystemSettings(GetSettings())) {
            errorText = store.GetErrorText();
            return false;
        }
        return true;
    }
    void WriteArchive() override {}
    bool CreateDatabase(const std::string& folder, const std::string& name) override
    {
        m_Created.emplace_back(folder, name);
        return m_CreateSucceeds;
    }
    void CloseMainWindow() override { ++m_MainWindowCloses; }
    // The real one ends the program; here the call is kept.
    void ExitWithFatalError(int code, const std::string& text) override { m_FatalErrors.emplace_back(code, text); }

    bool m_UseWorkspace = false;
    bool m_MacOnly = false;
    bool m_Reverse = false;
    int m_Hours = 2;
    bool m_DnsDisabled = false;
    std::optional<AdapterInfoSet> m_Snapshot;
    int m_Rescans = 0;
    bool m_RescanAnswer = false;
    bool m_CreateSucceeds = true;
    std::vector<std::pair<std::string, std::string>> m_Created; // (folder, name)
    int m_MainWindowCloses = 0;
    // The record's reset schedule each time the timer was told to follow it.
    std::vector<double> m_ScheduleLoads;
    std::string m_HistoryName;
    bool m_OpenHistory = false;
    std::vector<std::pair<int, std::string>> m_FatalErrors; // (code, text)

private:
    CWardlineSystemDoc& m_Doc;
    ApplicationState& m_App;
    std::filesystem::path m_File;
};

} // namespace editors_test
