// ViewAdministration: the windows the configuration opens and closes
// (configuration windows of devices, networks and log groups, log views).
#pragma once

class ExplorerInfo;

class ViewAdministration {
public:
    virtual ~ViewAdministration() = default;

    // Activates the device's configuration window, or closes its display
    // windows and opens one titled "Configure: " + name.
    virtual void OpenDeviceConfiguration(ExplorerInfo& item) = 0;
    // The same for a network (display, logging and configuration windows).
    virtual void OpenNetworkConfiguration(ExplorerInfo& item) = 0;
    // Opens the log group's configuration window unless one is open.
    virtual void OpenLogGroupConfiguration(ExplorerInfo& item) = 0;
    // Closes the log views whose filter name is the log group's name.
    virtual void CloseLogWindows(ExplorerInfo& item) = 0;
};
