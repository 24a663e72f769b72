// The display windows' document templates.
#include "displays/DisplayTemplates.h"

#include <memory>

#include "displays/ClassDoc.h"
#include "displays/DeviceDoc.h"
#include "displays/DeviceFrm.h"
#include "displays/NetworkDoc.h"
#include "displays/NetworkFrm.h"
#include "shell/CWardlineApp.h"

namespace {

std::unique_ptr<ui::Document> NewDeviceDoc()
{
    return std::make_unique<DeviceDoc>();
}

std::unique_ptr<ui::Document> NewNetworkDoc()
{
    return std::make_unique<NetworkDoc>();
}

std::unique_ptr<ui::Document> NewClassDoc()
{
    return std::make_unique<ClassDoc>();
}

} // namespace

void InstallDisplayTemplates(CWardlineApp& app)
{
    // The device, class and network frames make the views of their tabs
    // themselves: the templates need no view factory.
    app.SetTemplateFactories(CWardlineApp::TEMPLATE_DEVICE_DISPLAY, NewDeviceDoc,
                             []() -> ui::Frame* { return new DeviceFrm; }, {});
    app.SetTemplateFactories(CWardlineApp::TEMPLATE_CLASS_DISPLAY, NewClassDoc,
                             []() -> ui::Frame* { return new ClassFrm; }, {});
    app.SetTemplateFactories(CWardlineApp::TEMPLATE_NETWORK_DISPLAY, NewNetworkDoc,
                             []() -> ui::Frame* { return new NetworkFrm; }, {});
    // Data logging: documents without frame or view.
    app.SetTemplateFactories(CWardlineApp::TEMPLATE_DEVICE_LOGGING, NewDeviceDoc, {}, {});
    app.SetTemplateFactories(CWardlineApp::TEMPLATE_NETWORK_LOGGING, NewNetworkDoc, {}, {});
}
