// The device configuration window's document template.
#include "displays/ConfigTemplates.h"

#include <memory>

#include "displays/DeviceDoc.h"
#include "displays/DocumentTemplates.h"
#include "editors/ConfigDeviceView.h"
#include "editors/ConfigFrm.h"

// Registers how a device configuration window gets its document, frame and view. The lambdas run
// later and hold `host` and `editors` by reference, so both must outlive the registered factories.
void InstallDeviceConfigTemplate(DocumentTemplateRegistry& templates, DisplayHost& host, ConfigEditorHost& editors)
{
    templates.SetTemplateFactories(
        TEMPLATE_DEVICE_CONFIG, [&host]() -> std::unique_ptr<ui::Document> { return std::make_unique<DeviceDoc>(&host); },
        []() -> ui::Frame* { return new ConfigFrm; },
        [&editors]() -> ui::View* { return new ConfigDeviceView(editors); });
}
