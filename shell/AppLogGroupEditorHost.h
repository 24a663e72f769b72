// AppLogGroupEditorHost: the log-group editor's and the "Configure Log
// Group" dialog's view of the application.
#pragma once

#include "editors/LogGroupEditorHost.h"

class CWardlineApp;

class AppLogGroupEditorHost final : public LogGroupEditorHost {
public:
    explicit AppLogGroupEditorHost(CWardlineApp& app) : m_App(app) {}

    ApplicationState& GetApplicationState() override;
    CWardlineSystemDoc& GetSystemDoc() override;
    bool LoadConfigurationIfNeeded() override;
    void SetLogGroupEditorOpen(bool open) override;
    void OpenLogGroupConfiguration(ExplorerInfo& logGroup) override;
    void ShowHelpTopic(unsigned topic) override;

private:
    CWardlineApp& m_App;
};
