// AppConfigEditorHost: the application's side of the configuration views.
#include "shell/AppConfigEditorHost.h"

#include "config/ExplorerInfo.h"
#include "shell/CWardlineApp.h"
#include "shell/ViewAdmin.h"

// Passes the requests of the configuration views on to the application or its view administration
// and keeps no state besides the application reference; only the item search has logic of its own.
ApplicationState& AppConfigEditorHost::GetApplicationState()
{
    return m_App;
}

CWardlineSystemDoc& AppConfigEditorHost::GetSystemDoc()
{
    return m_App.GetSystemDoc();
}

// The first match wins, so a name shared by a device and a network yields the device. Returns null
// when none of the four kinds has it.
ExplorerInfo* AppConfigEditorHost::FindItemInfo(const std::string& name)
{
    // Devices first, then classes, networks and log groups.
    for (const int kind : {0, 2, 1, 3})
        if (ExplorerInfo* item = m_App.FindItem(kind, name))
            return item;
    return nullptr;
}

void AppConfigEditorHost::OpenEventConfiguration(EventInfo& event, ui::View* owner)
{
    m_App.GetViewAdministration().OpenEventConfiguration(event, owner);
}

void AppConfigEditorHost::CloseEventConfiguration(const ui::View* owner)
{
    m_App.GetViewAdministration().CloseEventConfiguration(owner);
}

bool AppConfigEditorHost::StartDeviceLogging(ExplorerInfo& device)
{
    return m_App.GetViewAdministration().StartDeviceLogging(device);
}
