// ViewAdministrationStandIn: stands in for view administration until its
// windows exist: there are no configuration or log windows to open or
// close, so every request does nothing.
#pragma once

#include "config/ViewAdministration.h"

class ViewAdministrationStandIn : public ViewAdministration {
public:
    void OpenDeviceConfiguration(ExplorerInfo&) override {}
    void OpenNetworkConfiguration(ExplorerInfo&) override {}
    void OpenLogGroupConfiguration(ExplorerInfo&) override {}
    void CloseLogWindows(ExplorerInfo&) override {}
};
