// AppConfigSelectHost: the configuration, the view administration and the
// access switch of the application.
#include "shell/AppConfigSelectHost.h"

#include "shell/CWardlineApp.h"
#include "shell/ViewAdmin.h"

// Forwards what the selection dialogs ask for: documents, state and the access switch go to the
// application, the opening of configuration windows to its view administration.
CWardlineSystemDoc& AppConfigSelectHost::GetSystemDoc()
{
    return m_App.GetSystemDoc();
}

ApplicationState& AppConfigSelectHost::GetApplicationState()
{
    return m_App;
}

void AppConfigSelectHost::OpenDeviceConfiguration(ExplorerInfo& device)
{
    m_App.GetViewAdministration().OpenDeviceConfiguration(device);
}

void AppConfigSelectHost::OpenClassConfiguration(ExplorerInfo& deviceClass)
{
    m_App.GetViewAdministration().OpenClassConfiguration(deviceClass);
}

void AppConfigSelectHost::OpenNetworkConfiguration(ExplorerInfo& network)
{
    m_App.GetViewAdministration().OpenNetworkConfiguration(network);
}

// Asks the application on each call and keeps no copy, so a change made through
// SetConfigAccessGranted, by this or another host, shows at once.
bool AppConfigSelectHost::IsConfigAccessGranted() const
{
    return m_App.IsConfigAccessGranted();
}

void AppConfigSelectHost::SetConfigAccessGranted(bool granted)
{
    m_App.SetConfigAccessGranted(granted);
}
