// The event configuration window's document template and the application's
// side of the event editor.
#include "shell/EventConfigTemplates.h"

#include <memory>

#include "editors/ConfigEventView.h"
#include "editors/EventDoc.h"
#include "editors/EventEditorHost.h"
#include "editors/EventFrm.h"
#include "shell/AdministeredDocument.h"
#include "shell/CWardlineApp.h"
#include "shell/ImageSets.h"

namespace {

// The event document with what view administration asks of it: the event
// and the owner it opens the window with, the title, and the owner it finds
// the window by when the owner closes.
class AdministeredEventDoc final : public EventDoc, public AdministeredDocument {
public:
    void SetEventInfo(EventInfo* event) override { EventDoc::SetEventInfo(event); }
    void SetOwnerView(ui::View* owner) override { EventDoc::SetOwnerView(owner); }
    ui::View* GetOwnerView() const override { return EventDoc::GetOwnerView(); }
    std::string FormatTitle() const override { return EventDoc::FormatTitle(); }
};

class AppEventEditorHost final : public EventEditorHost {
public:
    explicit AppEventEditorHost(CWardlineApp& app) : m_App(app) {}

    bool IsEventEditorOpen() override { return m_App.IsEventEditorOpen(); }
    void SetEventEditorOpen(bool open) override { m_App.SetEventEditorOpen(open); }
    CWardlineSystemDoc& GetSystemDoc() override { return m_App.GetSystemDoc(); }
    const ProtocolRowMap& GetProtocolRowMap() override { return m_App.GetProtocolRowMap(); }
    std::vector<QPixmap> GetProtocolTreeImages() override
    {
        std::vector<QPixmap> images;
        FillImageList(images, 2, 1);
        return images;
    }

private:
    CWardlineApp& m_App;
};

} // namespace

void InstallEventConfigTemplates(CWardlineApp& app)
{
    // The host lives as long as the template's factories, which the
    // application keeps until its windows are gone.
    auto host = std::make_shared<AppEventEditorHost>(app);
    app.SetTemplateFactories(
        CWardlineApp::TEMPLATE_EVENT_CONFIG,
        []() -> std::unique_ptr<ui::Document> { return std::make_unique<AdministeredEventDoc>(); },
        []() -> ui::Frame* { return new EventFrm; },
        [host]() -> ui::View* { return new ConfigEventView(*host); });
}
