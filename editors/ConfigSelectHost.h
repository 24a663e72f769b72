// ConfigSelectHost: what the configuration selection dialogs, the automatic
// discovery and the configuration password dialog ask of the application:
// the configuration and its name maps, the configuration windows they open
// and the configuration-access switch. Tests fake it.
// User-interface thread only.
#pragma once

class ApplicationState;
class CWardlineSystemDoc;
class ExplorerInfo;

class ConfigSelectHost {
public:
    virtual ~ConfigSelectHost() = default;

    // The configuration (its record lists and store).
    virtual CWardlineSystemDoc& GetSystemDoc() = 0;
    // The device, class and network name maps.
    virtual ApplicationState& GetApplicationState() = 0;

    // The configuration window of the device, class or network: activated
    // when open, else opened.
    virtual void OpenDeviceConfiguration(ExplorerInfo& device) = 0;
    virtual void OpenClassConfiguration(ExplorerInfo& deviceClass) = 0;
    virtual void OpenNetworkConfiguration(ExplorerInfo& network) = 0;

    // Whether configuration editing is allowed.
    virtual bool IsConfigAccessGranted() const = 0;
    virtual void SetConfigAccessGranted(bool granted) = 0;
};
