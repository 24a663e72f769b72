// A ConfigSelectHost over a test's system document and name maps: it keeps
// the configuration windows it was asked to open ("device:NAME",
// "class:NAME", "network:NAME") and the configuration-access switch.
#pragma once

#include <string>
#include <vector>

#include "config/ApplicationState.h"
#include "config/CWardlineSystemDoc.h"
#include "config/ExplorerInfo.h"
#include "editors/ConfigSelectHost.h"

namespace editors_test {

class ConfigSelectHostFake final : public ConfigSelectHost {
public:
    ConfigSelectHostFake(CWardlineSystemDoc& doc, ApplicationState& app) : m_Doc(doc), m_App(app) {}

    CWardlineSystemDoc& GetSystemDoc() override { return m_Doc; }
    ApplicationState& GetApplicationState() override { return m_App; }
    void OpenDeviceConfiguration(ExplorerInfo& device) override { m_Opened.push_back("device:" + device.GetName()); }
    void OpenClassConfiguration(ExplorerInfo& deviceClass) override
    {
        m_Opened.push_back("class:" + deviceClass.GetName());
    }
    void OpenNetworkConfiguration(ExplorerInfo& network) override
    {
        m_Opened.push_back("network:" + network.GetName());
    }
    bool IsConfigAccessGranted() const override { return m_Access; }
    void SetConfigAccessGranted(bool granted) override { m_Access = granted; }

    std::vector<std::string> m_Opened;
    bool m_Access = true;

private:
    CWardlineSystemDoc& m_Doc;
    ApplicationState& m_App;
};

} // namespace editors_test
