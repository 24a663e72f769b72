// ConfigEditorHost: what the device, class and network configuration views
// ask of the application: the configuration they edit, the explorer's
// items, the event editor and data logging. Tests fake it.
// User-interface thread only.
#pragma once

#include <string>

class ApplicationState;
class CWardlineSystemDoc;
class EventInfo;
class ExplorerInfo;

namespace ui {
class View;
}

class ConfigEditorHost {
public:
    virtual ~ConfigEditorHost() = default;

    // The name maps (devices, classes, networks, log groups) and settings.
    virtual ApplicationState& GetApplicationState() = 0;
    // The configuration and its store.
    virtual CWardlineSystemDoc& GetSystemDoc() = 0;

    // The main window explorer's item of that name (devices first, then
    // classes, networks and log groups); null when there is none.
    virtual ExplorerInfo* FindItemInfo(const std::string& name) = 0;
    // Opens the event editor on `event` for `owner`, which is told (EventEditorOwner)
    // when the editor closes through OK or Cancel.
    // Nothing while another event editor is open.
    virtual void OpenEventConfiguration(EventInfo& event, ui::View* owner) = 0;
    // Closes the event editor opened for `owner` at once, writing nothing
    // (the owner's OK and Cancel call it before the edit copy goes).
    virtual void CloseEventConfiguration(const ui::View* owner) = 0;
    // Starts the device's data logging (when its record asks for it).
    virtual bool StartDeviceLogging(ExplorerInfo& device) = 0;
};
