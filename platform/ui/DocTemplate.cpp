// Document templates: making documents, frames and views, and the list of
// open documents.
#include "platform/ui/DocTemplate.h"

#include <algorithm>

#include "platform/ui/Document.h"
#include "platform/ui/Frame.h"
#include "platform/ui/MainWindowBase.h"

namespace ui {

DocTemplate::DocTemplate(unsigned resourceId, DocumentFactory newDocument, FrameFactory newFrame, ViewFactory newView)
    : m_nIDResource(resourceId),
      m_NewDocument(std::move(newDocument)),
      m_NewFrame(std::move(newFrame)),
      m_NewView(std::move(newView))
{
}

DocTemplate::~DocTemplate()
{
    CloseAllDocuments();
    // Documents that outlive their close (no auto-delete) forget the template.
    for (Document* document : m_Documents)
        document->m_pDocTemplate = nullptr;
    m_Documents.clear();
}

Document* DocTemplate::CreateNewDocument()
{
    if (!m_NewDocument)
        return nullptr;
    std::unique_ptr<Document> document = m_NewDocument();
    if (!document)
        return nullptr;
    Document* made = document.release(); // listed here; deletes itself when closed
    AddDocument(made);
    return made;
}

Frame* DocTemplate::CreateNewFrame(Document* document)
{
    MainWindowBase* main = MainWindowBase::Instance();
    if (main == nullptr || !m_NewFrame)
        return nullptr;
    Frame* frame = m_NewFrame();
    if (frame == nullptr)
        return nullptr;
    main->AddFrame(frame);
    CreateContext context;
    context.m_pCurrentDoc = document;
    context.m_pNewDocTemplate = this;
    context.m_NewView = m_NewView;
    if (!frame->OnCreateClient(context)) {
        // Views made so far leave the document with the frame; a document
        // that loses its only view that way is not closed by it.
        const bool autoDelete = document != nullptr && document->m_bAutoDelete;
        if (document != nullptr)
            document->m_bAutoDelete = false;
        delete frame;
        if (document != nullptr)
            document->m_bAutoDelete = autoDelete;
        return nullptr;
    }
    return frame;
}

void DocTemplate::InitialUpdateFrame(Frame* frame, Document* document, bool makeVisible)
{
    if (frame != nullptr)
        frame->InitialUpdateFrame(document, makeVisible);
}

Document* DocTemplate::OpenNewDocument(bool makeVisible)
{
    return OpenDocumentFile(std::string(), makeVisible);
}

Document* DocTemplate::OpenDocumentFile(const std::string& pathName, bool makeVisible)
{
    Document* document = CreateNewDocument();
    if (document == nullptr)
        return nullptr;
    Frame* frame = CreateNewFrame(document);
    if (frame == nullptr) {
        RemoveDocument(document);
        delete document;
        return nullptr;
    }
    const bool opened = pathName.empty() ? document->OnNewDocument() : document->OnOpenDocument(pathName);
    if (!opened) {
        // The frame goes with the document; the document must not close
        // itself when the frame's view leaves.
        RemoveDocument(document);
        delete document; // detaches the frame's view
        delete frame;
        return nullptr;
    }
    InitialUpdateFrame(frame, document, makeVisible);
    return document;
}

Frame* DocTemplate::OpenFrame(Document& document, bool makeVisible)
{
    Frame* frame = CreateNewFrame(&document);
    if (frame == nullptr)
        return nullptr;
    InitialUpdateFrame(frame, &document, makeVisible);
    return frame;
}

bool DocTemplate::Contains(const Document* document) const
{
    return std::find(m_Documents.begin(), m_Documents.end(), document) != m_Documents.end();
}

void DocTemplate::CloseAllDocuments()
{
    for (Document* document : GetDocuments()) {
        if (Contains(document)) // an earlier close may have taken it along
            document->OnCloseDocument();
    }
}

void DocTemplate::AddDocument(Document* document)
{
    if (document == nullptr || Contains(document))
        return;
    if (document->m_pDocTemplate != nullptr && document->m_pDocTemplate != this)
        document->m_pDocTemplate->RemoveDocument(document);
    m_Documents.push_back(document);
    document->m_pDocTemplate = this;
}

void DocTemplate::RemoveDocument(Document* document)
{
    const auto found = std::find(m_Documents.begin(), m_Documents.end(), document);
    if (found == m_Documents.end())
        return;
    m_Documents.erase(found);
    document->m_pDocTemplate = nullptr;
}

} // namespace ui
