// What the shell's tests share: a settings folder of their own for each
// test, the application object with a monitor the test chooses, database
// files, the registry values of the program settings, and the buttons the
// tests press.
#pragma once

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "config/CConfig.h"
#include "monitor/Monitor.h"
#include "shell/CDlg_DBPathName.h"
#include "shell/CWardlineApp.h"
#include "tests/config/ConfigTestSupport.h"
#include "tests/support/ButtonPress.h"
#include "tests/support/CommandRunner.h"
#include "tests/support/TempHome.h"
#include "tests/support/TextFiles.h"

namespace shelltest {

// The application object whose monitor is the test's: none by default (so
// that no test captures on the machine's interfaces), or one reading the
// adapters named, on the application's monitor clock (the program's steady
// one unless the test sets its own with SetMonitorClock before start-up,
// which the display documents' and the event handler's actions then run on
// too) and set up further by m_ConfigureMonitor before its thread starts. The
// adapter-assignment dialog is the test's too (by default it is cancelled),
// and with m_KeepPosts the control messages meant for the monitor are kept
// for the test to read instead of being posted.
class TestApp : public CWardlineApp {
public:
    bool m_RealMonitor = false;
    std::vector<std::string> m_MonitorDevices;
    std::function<void(Monitor&)> m_ConfigureMonitor;
    // The assignment dialog: what it does and whether it ends settled.
    std::function<bool(const AdapterInfoSet&)> m_AssignAdapters = [](const AdapterInfoSet&) { return false; };
    int m_AssignmentRuns = 0;
    bool m_KeepPosts = false;
    bool m_PostsSucceed = true;
    std::vector<std::unique_ptr<ThreadMessage>> m_Posted;
    // Seconds between data-log records when above 0 (the settings offer
    // 1, 5, 15, 30 ... s); else the settings' interval.
    int m_CsvInterval = 0;

    using CWardlineApp::SetActiveTesting;
    using CWardlineApp::SetMonitorClock;

    // The active tests' pings go nowhere unless a test gives its own: a
    // device of a test database may name any address.
    TestApp()
    {
        SetActiveTestPinging(
            [](const std::string&, int, const CPing::Options&) {
                ActiveTestPingResult result;
                result.errorCode = CPing::IP_REQ_TIMED_OUT;
                return result;
            },
            {});
    }

    int GetCsvLoggingInterval() override
    {
        return m_CsvInterval > 0 ? m_CsvInterval : CWardlineApp::GetCsvLoggingInterval();
    }

    // The kept messages of a class, in the order they were posted.
    template <class Message>
    std::vector<Message*> Posted() const
    {
        std::vector<Message*> found;
        for (const auto& message : m_Posted)
            if (auto* typed = dynamic_cast<Message*>(message.get()))
                found.push_back(typed);
        return found;
    }

protected:
    bool RunAdapterAssignment(const AdapterInfoSet& snapshot) override
    {
        ++m_AssignmentRuns;
        return m_AssignAdapters(snapshot);
    }
    bool PostToMonitor(std::unique_ptr<ThreadMessage> message) override
    {
        if (!m_KeepPosts)
            return CWardlineApp::PostToMonitor(std::move(message));
        if (!m_PostsSucceed)
            return false;
        m_Posted.push_back(std::move(message));
        return true;
    }

    std::unique_ptr<Monitor> CreateMonitor() override
    {
        if (!m_RealMonitor)
            return nullptr;
        std::unique_ptr<Monitor> monitor = CWardlineApp::CreateMonitor();
        monitor->SetDeviceNames(m_MonitorDevices);
        if (m_ConfigureMonitor)
            m_ConfigureMonitor(*monitor);
        return monitor;
    }
};

// A fresh settings folder ($KORVANE_HOME) for each test, removed afterwards.
class ShellTest : public ::testing::Test {
protected:
    std::string Home() const { return m_Home.string(); }
    std::string Root() const { return m_Root.string(); }

    // A new configuration database; its full path.
    std::string MakeDatabase(const std::filesystem::path& file)
    {
        std::filesystem::create_directories(file.parent_path());
        std::string error;
        EXPECT_TRUE(CConfig::CreateDatabaseFile(file, error)) << error;
        return file.string();
    }
    std::string MakeTextFile(const std::filesystem::path& file, const std::string& text)
    {
        WriteFile(file, text);
        return file.string();
    }

    // The program settings' registry section, as the application lays it out.
    static AppProfile Profile()
    {
        AppProfile profile;
        profile.SetRegistryKey("Korvane Software\\Korvane\\Workspace\\v2.01dQuillmark", "Korvane");
        return profile;
    }

    TempHome m_Temp{"korvane-shell"};
    std::filesystem::path m_Root = m_Temp.Path();
    std::filesystem::path m_Home = m_Temp.Home();
};

// The lines "sqlite3 FILE .tables" prints, as one text.
inline std::string SqliteTables(const std::string& file)
{
    return SqliteOutput(file, ".tables");
}

// The status a parent process sees of a child that ended with `code`: the
// system keeps its low eight bits (778 arrives as 10).
constexpr int ExitStatus(int code)
{
    return code & 0xFF;
}

// ---- Pressing buttons -------------------------------------------------------------

using modal::PressEscape;
using modal::PressNo;
using modal::PressOk;
using modal::PressYes;

inline void PressContinue(QWidget* root)
{
    modal::PressButton(root, QStringLiteral("Continue"));
}

// The database dialog: its path field set to `path`, then OK.
inline void ChoosePath(QWidget* root, const std::string& path)
{
    auto* dialog = qobject_cast<CDlg_DBPathName*>(root);
    ASSERT_NE(dialog, nullptr);
    dialog->PathEdit()->setText(QString::fromStdString(path));
    PressOk(dialog);
}

inline QString DialogPath(QWidget* root)
{
    auto* dialog = qobject_cast<CDlg_DBPathName*>(root);
    return dialog != nullptr ? dialog->PathEdit()->text() : QString();
}

} // namespace shelltest
