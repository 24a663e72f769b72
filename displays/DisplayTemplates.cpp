// The display windows' document templates.
#include "displays/DisplayTemplates.h"

#include <memory>

#include "displays/ClassDoc.h"
#include "displays/DeviceDoc.h"
#include "displays/DeviceFrm.h"
#include "displays/DocumentTemplates.h"
#include "displays/NetworkDoc.h"
#include "displays/NetworkFrm.h"
#include "displays/ReportDoc.h"

void InstallDisplayTemplates(DocumentTemplateRegistry& templates, DisplayHost& host)
{
    const auto newDeviceDoc = [&host]() -> std::unique_ptr<ui::Document> { return std::make_unique<DeviceDoc>(&host); };
    const auto newNetworkDoc = [&host]() -> std::unique_ptr<ui::Document> {
        return std::make_unique<NetworkDoc>(&host);
    };
    const auto newClassDoc = [&host]() -> std::unique_ptr<ui::Document> { return std::make_unique<ClassDoc>(&host); };
    // The device, class and network frames make the views of their tabs
    // themselves: the templates need no view factory.
    templates.SetTemplateFactories(TEMPLATE_DEVICE_DISPLAY, newDeviceDoc, []() -> ui::Frame* { return new DeviceFrm; },
                                   {});
    templates.SetTemplateFactories(TEMPLATE_CLASS_DISPLAY, newClassDoc, []() -> ui::Frame* { return new ClassFrm; }, {});
    templates.SetTemplateFactories(TEMPLATE_NETWORK_DISPLAY, newNetworkDoc,
                                   []() -> ui::Frame* { return new NetworkFrm; }, {});
    // Data logging: documents without frame or view.
    templates.SetTemplateFactories(TEMPLATE_DEVICE_LOGGING, newDeviceDoc, {}, {});
    templates.SetTemplateFactories(TEMPLATE_NETWORK_LOGGING, newNetworkDoc, {}, {});
    // The report runner: a document without frame or view.
    templates.SetReportRunnerFactory(
        [&host]() -> std::unique_ptr<ReportRunner> { return std::make_unique<ReportDoc>(&host); });
}
