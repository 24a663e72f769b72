// ViewAdministrationStandIn: stands in for view administration until its
// windows exist: there are no configuration, log or data-logging windows to
// open or close, so every request does nothing (the devices whose data
// logging was asked for are remembered).
#pragma once

#include <vector>

#include "config/ViewAdministration.h"

class ViewAdministrationStandIn : public ViewAdministration {
public:
    void OpenDeviceConfiguration(ExplorerInfo&) override {}
    void OpenNetworkConfiguration(ExplorerInfo&) override {}
    void OpenLogGroupConfiguration(ExplorerInfo&) override {}
    void CloseLogWindows(ExplorerInfo&) override {}
    // Starts the device's view-less data logging.
    void StartDeviceLogging(ExplorerInfo& item) { m_LoggingStarted.push_back(&item); }

    const std::vector<ExplorerInfo*>& GetLoggingStarted() const { return m_LoggingStarted; }

private:
    std::vector<ExplorerInfo*> m_LoggingStarted;
};
