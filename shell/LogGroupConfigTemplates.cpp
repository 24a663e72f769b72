// The log-group configuration window's document template and the
// application's log-group editor host.
#include "shell/LogGroupConfigTemplates.h"

#include <memory>

#include "editors/ConfigFrm.h"
#include "editors/ConfigLogGroupView.h"
#include "editors/LogGroupDoc.h"
#include "shell/AdministeredDocument.h"
#include "shell/AppLogGroupEditorHost.h"
#include "shell/CWardlineApp.h"
#include "shell/ViewAdmin.h"

namespace log_group_config_templates {

// The editor's document as view administration sees it.
class AdministeredLogGroupDoc final : public LogGroupDoc, public AdministeredDocument {
public:
    using LogGroupDoc::LogGroupDoc;

    // View administration and the editor's document use different names for the explorer item;
    // these two overrides join them, so both sides share the one item LogGroupDoc holds.
    ExplorerInfo* GetExplorerItem() override { return GetExplorerInfo(); }
    void SetExplorerItem(ExplorerInfo* item) override { SetExplorerInfo(item); }
    // The qualified name is needed here and in GetLogGroupName: a plain call would find this
    // override again and recurse without end.
    bool LoadLogGroup(const std::string& name) override { return LogGroupDoc::LoadLogGroup(name); }
    std::string GetLogGroupName() const override { return LogGroupDoc::GetLogGroupName(); }
};

} // namespace log_group_config_templates

ApplicationState& AppLogGroupEditorHost::GetApplicationState()
{
    return m_App;
}

CWardlineSystemDoc& AppLogGroupEditorHost::GetSystemDoc()
{
    return m_App.GetSystemDoc();
}

bool AppLogGroupEditorHost::LoadConfigurationIfNeeded()
{
    return m_App.LoadConfigurationIfNeeded();
}

void AppLogGroupEditorHost::SetLogGroupEditorOpen(bool open)
{
    m_App.SetLogGroupEditorOpen(open);
}

void AppLogGroupEditorHost::OpenLogGroupConfiguration(ExplorerInfo& logGroup)
{
    // Opening goes through view administration and not straight to a template, so this host
    // creates no window itself.
    m_App.GetViewAdministration().OpenLogGroupConfiguration(logGroup);
}

void AppLogGroupEditorHost::ShowHelpTopic(unsigned topic)
{
    m_App.ShowHelpTopic(topic);
}

void InstallLogGroupConfigTemplates(CWardlineApp& app)
{
    // The host lives as long as the template's factories (the application's).
    auto host = std::make_shared<AppLogGroupEditorHost>(app);
    // Registers the factories for document, frame and view, in that order. The document and view
    // factories each hold a share of the host, which keeps it alive after this function returns;
    // the frame needs no host.
    app.SetTemplateFactories(
        CWardlineApp::TEMPLATE_LOG_GROUP_CONFIG,
        [host]() -> std::unique_ptr<ui::Document> {
            // The document receives a plain reference, not a share, so it does not extend the
            // host's life.
            return std::make_unique<log_group_config_templates::AdministeredLogGroupDoc>(*host);
        },
        []() -> ui::Frame* { return new ConfigLogGroupFrm; },
        [host]() -> ui::View* { return new ConfigLogGroupView(*host); });
}
