// The application's document templates by index, and the registry the
// display windows' templates are installed in. The application makes and
// owns the templates; the display documents name them to find the other
// documents of their object.
#pragma once

#include <functional>
#include <memory>

class ReportRunner;

namespace ui {
class Document;
class Frame;
class View;
} // namespace ui

// The fourteen document templates, in the order they are made.
enum TemplateIndex : int {
    TEMPLATE_DEVICE_DISPLAY = 0,
    TEMPLATE_CLASS_DISPLAY,
    TEMPLATE_LOG_VIEW,
    TEMPLATE_DEVICE_CONFIG,
    TEMPLATE_CLASS_CONFIG,
    TEMPLATE_NETWORK_CONFIG,
    TEMPLATE_EVENT_CONFIG,
    TEMPLATE_LOG_GROUP_CONFIG,
    TEMPLATE_REPORT_CONFIG,
    TEMPLATE_NETWORK_DISPLAY,
    TEMPLATE_SYSTEM_SETTINGS,
    TEMPLATE_WEB,
    TEMPLATE_NETWORK_LOGGING,
    TEMPLATE_DEVICE_LOGGING,
    TEMPLATE_COUNT
};

class DocumentTemplateRegistry {
public:
    virtual ~DocumentTemplateRegistry() = default;

    // How the report runner is made when the monitor first starts.
    virtual void SetReportRunnerFactory(std::function<std::unique_ptr<ReportRunner>()> newRunner) = 0;

    // Template `index` makes its documents, frames and views with the given
    // factories (an empty frame or view factory: none).
    virtual void SetTemplateFactories(int index, std::function<std::unique_ptr<ui::Document>()> newDocument,
                                      std::function<ui::Frame*()> newFrame, std::function<ui::View*()> newView) = 0;
};
