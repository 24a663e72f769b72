// AppConfigEditorHost: the configuration views' view of the application.
#pragma once

#include "editors/ConfigEditorHost.h"

// Gives the configuration views access to the application through the ConfigEditorHost interface.
// The forward declaration is enough because only a reference is kept.
class CWardlineApp;

class AppConfigEditorHost final : public ConfigEditorHost {
public:
    explicit AppConfigEditorHost(CWardlineApp& app) : m_App(app) {}

    ApplicationState& GetApplicationState() override;
    CWardlineSystemDoc& GetSystemDoc() override;
    ExplorerInfo* FindItemInfo(const std::string& name) override;
    void OpenEventConfiguration(EventInfo& event, ui::View* owner) override;
    void CloseEventConfiguration(const ui::View* owner) override;
    bool StartDeviceLogging(ExplorerInfo& device) override;

private:
    // Not owned: the application must outlive this host.
    CWardlineApp& m_App;
};
