// The report configuration window's document template.
#include "displays/ReportConfigTemplates.h"

#include <memory>

#include "displays/DocumentTemplates.h"
#include "displays/ReportDoc.h"
#include "editors/ConfigFrm.h"
#include "editors/ConfigReportView.h"

// Registers one factory each for document, frame and view under TEMPLATE_REPORT_CONFIG; the
// document factory keeps `host` by reference, so the host must outlive the use of the templates.
void InstallReportConfigTemplates(DocumentTemplateRegistry& templates, DisplayHost& host)
{
    templates.SetTemplateFactories(
        TEMPLATE_REPORT_CONFIG, [&host]() -> std::unique_ptr<ui::Document> { return std::make_unique<ReportDoc>(&host); },
        []() -> ui::Frame* { return new ConfigFrm; }, []() -> ui::View* { return new ConfigReportView; });
}
