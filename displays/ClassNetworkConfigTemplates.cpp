// The class and network configuration windows' document templates.
#include "displays/ClassNetworkConfigTemplates.h"

#include <memory>

#include "displays/ClassDoc.h"
#include "displays/DocumentTemplates.h"
#include "displays/NetworkDoc.h"
#include "editors/ConfigClassView.h"
#include "editors/ConfigFrm.h"
#include "editors/ConfigNetworkView.h"

// Registers with the template registry how the class and network configuration windows are put
// together: a document, a frame and a view for each. Nothing is built here; the lambdas hold
// `host` and `editors` by reference, so both must outlive every use of the factories.
void InstallClassNetworkConfigTemplates(DocumentTemplateRegistry& templates, DisplayHost& host,
                                        ConfigEditorHost& editors)
{
    templates.SetTemplateFactories(
        TEMPLATE_CLASS_CONFIG, [&host]() -> std::unique_ptr<ui::Document> { return std::make_unique<ClassDoc>(&host); },
        []() -> ui::Frame* { return new ConfigFrm; }, [&editors]() -> ui::View* { return new ConfigClassView(editors); });
    // Differs from the class entry in document and view only.
    templates.SetTemplateFactories(
        TEMPLATE_NETWORK_CONFIG,
        [&host]() -> std::unique_ptr<ui::Document> { return std::make_unique<NetworkDoc>(&host); },
        []() -> ui::Frame* { return new ConfigFrm; },
        [&editors]() -> ui::View* { return new ConfigNetworkView(editors); });
}
