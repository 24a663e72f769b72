// AppSystemSettingsHost: the settings window's calls, answered by the
// application.
#include "shell/AppSystemSettingsHost.h"

#include <QMetaObject>

#include "config/CCfgWardline.h"
#include "config/CWardlineSystemDoc.h"
#include "shell/CMainFrame.h"
#include "shell/CWardlineApp.h"
#include "shell/DatabaseMessages.h"

// Answers the settings window by passing its calls on to the application object or to that
// object's system document. The switches and limits, the adapter snapshot and the reset schedule
// go to the application, while the database path, saving and database creation go to the document.
// GetSettings dereferences the application's pointer without a test, so that pointer must be set
// before the first call. Closing the main window is the one request that is queued instead of
// carried out before the call returns.
CCfgWardline& AppSystemSettingsHost::GetSettings()
{
    // The window opens only once the settings are loaded.
    return *m_App.GetSystemSettings();
}

CWardlineSystemDoc& AppSystemSettingsHost::GetSystemDoc()
{
    return m_App.GetSystemDoc();
}

ApplicationState& AppSystemSettingsHost::GetApplicationState()
{
    // The application object is itself the ApplicationState, so the caller gets the live state and
    // not a copy.
    return m_App;
}

bool AppSystemSettingsHost::IsUseWorkspace()
{
    return m_App.IsUseWorkspace();
}

void AppSystemSettingsHost::SetUseWorkspace(bool use)
{
    m_App.SetUseWorkspace(use);
}

bool AppSystemSettingsHost::IsMacOnlyReporting()
{
    return m_App.IsMacOnlyReporting();
}

void AppSystemSettingsHost::SetMacOnlyReporting(bool on)
{
    m_App.SetMacOnlyReporting(on);
}

bool AppSystemSettingsHost::IsMacOnlyReverse()
{
    return m_App.IsMacOnlyReverse();
}

void AppSystemSettingsHost::SetMacOnlyReverse(bool on)
{
    m_App.SetMacOnlyReverse(on);
}

int AppSystemSettingsHost::GetMaxMonitorDataHours()
{
    return m_App.GetMaxMonitorDataHours();
}

void AppSystemSettingsHost::SetMaxMonitorDataHours(int hours)
{
    m_App.SetMaxMonitorDataHours(hours);
}

bool AppSystemSettingsHost::IsDnsDisabled()
{
    return m_App.IsDnsDisabled();
}

void AppSystemSettingsHost::SetDnsDisabled(bool disabled)
{
    m_App.SetDnsDisabled(disabled);
}

std::string AppSystemSettingsHost::GetDatabaseFolder()
{
    return m_App.GetSystemDoc().GetDatabasePath();
}

void AppSystemSettingsHost::LoadMonitorResetSchedule()
{
    m_App.LoadMonitorResetSchedule();
}

const AdapterInfoSet* AppSystemSettingsHost::GetAdapterSnapshot()
{
    return m_App.GetAdapterSnapshot();
}

bool AppSystemSettingsHost::RescanAdaptersForView()
{
    return m_App.RescanAdaptersForView();
}

bool AppSystemSettingsHost::SaveSystemSettings(std::string& errorText)
{
    // The caller's own string is handed on by reference, so whatever the document writes there
    // reaches the window together with the result.
    return m_App.GetSystemDoc().SaveSystemSettings(errorText);
}

void AppSystemSettingsHost::WriteArchive()
{
    // The configuration lives in its database, which every save has written:
    // there is no archive file to rewrite.
}

bool AppSystemSettingsHost::CreateDatabase(const std::string& folder, const std::string& name)
{
    return m_App.GetSystemDoc().CreateDatabaseFromTemplate(folder, name);
}

// Does nothing when there is no main window. The queued call runs from the event loop, and Qt
// drops it if the frame is destroyed before then.
void AppSystemSettingsHost::CloseMainWindow()
{
    // Posted, so that the window that asked has returned first.
    if (QWidget* frame = m_App.GetMainFrame())
        QMetaObject::invokeMethod(frame, "close", Qt::QueuedConnection);
}

// The leading :: is needed: without it the name would find this member first, whose parameters
// come in the other order, and the call would not compile.
void AppSystemSettingsHost::ExitWithFatalError(int code, const std::string& text)
{
    ::ExitWithFatalError(text, code);
}
