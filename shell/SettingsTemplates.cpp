// The system settings window's document template.
#include "shell/SettingsTemplates.h"

#include <memory>

#include "editors/WardlineConfigView.h"
#include "shell/CWardlineApp.h"

// Registers the factories that make the system settings window's document, frame and view; the
// view factory keeps a reference to app and asks it for the settings host when a view is made.
void InstallSettingsTemplates(CWardlineApp& app)
{
    app.SetTemplateFactories(
        CWardlineApp::TEMPLATE_SYSTEM_SETTINGS,
        []() -> std::unique_ptr<ui::Document> { return std::make_unique<WardlineConfigDoc>(); },
        []() -> ui::Frame* { return new WardlineConfigFrm; },
        [&app]() -> ui::View* { return new WardlineConfigView(app.GetSystemSettingsHost()); });
}
