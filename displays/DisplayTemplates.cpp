// The display windows' document templates.
#include "displays/DisplayTemplates.h"

#include <memory>

#include "displays/ClassDoc.h"
#include "displays/DeviceDoc.h"
#include "displays/DeviceFrm.h"
#include "shell/CWardlineApp.h"

void InstallDisplayTemplates(CWardlineApp& app)
{
    // The device and class frames make the views of their tabs themselves:
    // the templates need no view factory.
    app.SetTemplateFactories(
        CWardlineApp::TEMPLATE_DEVICE_DISPLAY, [] { return std::unique_ptr<ui::Document>(std::make_unique<DeviceDoc>()); },
        []() -> ui::Frame* { return new DeviceFrm; }, {});
    app.SetTemplateFactories(
        CWardlineApp::TEMPLATE_CLASS_DISPLAY, [] { return std::unique_ptr<ui::Document>(std::make_unique<ClassDoc>()); },
        []() -> ui::Frame* { return new ClassFrm; }, {});
    // Data logging: documents without frame or view.
    app.SetTemplateFactories(
        CWardlineApp::TEMPLATE_DEVICE_LOGGING, [] { return std::unique_ptr<ui::Document>(std::make_unique<DeviceDoc>()); },
        {}, {});
}
