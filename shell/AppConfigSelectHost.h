// AppConfigSelectHost: the application's side of the configuration
// selection dialogs, the automatic discovery and the password dialog.
#pragma once

#include "editors/ConfigSelectHost.h"

class CWardlineApp;

class AppConfigSelectHost final : public ConfigSelectHost {
public:
    explicit AppConfigSelectHost(CWardlineApp& app) : m_App(app) {}

    CWardlineSystemDoc& GetSystemDoc() override;
    ApplicationState& GetApplicationState() override;
    void OpenDeviceConfiguration(ExplorerInfo& device) override;
    void OpenClassConfiguration(ExplorerInfo& deviceClass) override;
    void OpenNetworkConfiguration(ExplorerInfo& network) override;
    bool IsConfigAccessGranted() const override;
    void SetConfigAccessGranted(bool granted) override;

private:
    CWardlineApp& m_App;
};
