// Stand-in documents, frames and views for the application's document
// templates, whose real windows are not all there: a document that records
// what view administration asked of it, a view that can claim to be another
// template's first view, and an installer that puts them on a template.
#pragma once

#include <string>
#include <vector>

#include "config/ExplorerInfo.h"
#include "platform/ui/DocTemplate.h"
#include "platform/ui/Document.h"
#include "platform/ui/Frame.h"
#include "platform/ui/View.h"
#include "shell/AdministeredDocument.h"
#include "shell/CWardlineApp.h"

namespace shelltest {

class TestWindowDocument : public ui::Document, public AdministeredDocument {
public:
    // Every live document, in the order they were made.
    static std::vector<TestWindowDocument*>& Live()
    {
        static std::vector<TestWindowDocument*> live;
        return live;
    }

    // The items whose temporary device a document discarded.
    static std::vector<ExplorerInfo*>& Discarded()
    {
        static std::vector<ExplorerInfo*> discarded;
        return discarded;
    }

    TestWindowDocument() { Live().push_back(this); }
    ~TestWindowDocument() override { std::erase(Live(), this); }

    bool OnOpenDocument(const std::string& pathName) override
    {
        m_OpenedWith = pathName;
        m_OpenedByName = true;
        m_LogKind = pathName.empty() ? LOG_KIND_ALL_EVENTS : LOG_KIND_GROUP;
        return ui::Document::OnOpenDocument(pathName);
    }

    ExplorerInfo* GetExplorerItem() override { return m_Item; }
    void SetExplorerItem(ExplorerInfo* item) override { m_Item = item; }
    void BeginEdit() override { ++m_BeginEdits; }
    bool StartDataLogging() override { return m_LoggingStarts; }
    void DiscardTemporaryDevice() override { Discarded().push_back(m_Item); }
    int GetLogKind() const override { return m_LogKind; }
    std::string GetFilterName() const override { return m_OpenedWith; }
    bool IsAdministered() const override { return m_Administered; }
    void SetAdministered(bool administered) override { m_Administered = administered; }
    void SetEventInfo(EventInfo* event) override { m_Event = event; }
    bool LoadLogGroup(const std::string& name) override
    {
        m_LogGroupName = name;
        return true;
    }
    std::string GetLogGroupName() const override { return m_LogGroupName; }

    ExplorerInfo* m_Item = nullptr;
    std::string m_OpenedWith;
    bool m_OpenedByName = false;
    int m_LogKind = 0;
    // As a log document made by another part of the program starts.
    bool m_Administered = true;
    bool m_LoggingStarts = true;
    int m_BeginEdits = 0;
    EventInfo* m_Event = nullptr;
    std::string m_LogGroupName;
};

class TestWindowView : public ui::View, public AdministeredView {
public:
    // -1: the view answers for its own template.
    explicit TestWindowView(int viewTemplate = -1) : m_ViewTemplate(viewTemplate) {}
    int GetViewTemplate() const override
    {
        if (m_ViewTemplate >= 0)
            return m_ViewTemplate;
        const ui::Document* document = GetDocument();
        CWardlineApp* app = CWardlineApp::Instance();
        for (int index = 0; document != nullptr && app != nullptr && index < CWardlineApp::TEMPLATE_COUNT; ++index)
            if (app->GetTemplate(index) == document->GetDocTemplate())
                return index;
        return -1;
    }

private:
    int m_ViewTemplate;
};

// Puts the stand-ins on template `index`. `withFrame` false: the template
// makes documents only (a view-less data-logging template).
inline void InstallTestWindows(CWardlineApp& app, int index, bool withFrame = true, int viewTemplate = -1)
{
    app.SetTemplateFactories(
        index, [] { return std::unique_ptr<ui::Document>(std::make_unique<TestWindowDocument>()); },
        [withFrame]() -> ui::Frame* { return withFrame ? new ui::Frame : nullptr; },
        [viewTemplate]() -> ui::View* { return new TestWindowView(viewTemplate); });
}

// The live test documents listed by template `index`.
inline std::vector<TestWindowDocument*> TestDocumentsOf(CWardlineApp& app, int index)
{
    std::vector<TestWindowDocument*> found;
    for (ui::Document* document : app.GetTemplate(index)->GetDocuments())
        if (auto* test = dynamic_cast<TestWindowDocument*>(document))
            found.push_back(test);
    return found;
}

} // namespace shelltest
