// A multiple-document template: how documents of one kind are made, with
// their frames and first views, and the list of its open documents.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ui {

class Document;
class Frame;
class View;

class DocTemplate {
public:
    using DocumentFactory = std::function<std::unique_ptr<Document>()>;
    using FrameFactory = std::function<Frame*()>;
    using ViewFactory = std::function<View*()>;

    DocTemplate(unsigned resourceId, DocumentFactory newDocument, FrameFactory newFrame, ViewFactory newView);
    // Closes every document still open.
    virtual ~DocTemplate();

    DocTemplate(const DocTemplate&) = delete;
    DocTemplate& operator=(const DocTemplate&) = delete;

    unsigned GetResourceId() const { return m_nIDResource; }

    // A new document, listed by the template, with no frame (a view-less
    // document, or the first step of opening one). Null when the factory
    // gives none.
    Document* CreateNewDocument();
    // A new frame with its first view for `document` (may be null: a window
    // without document), added hidden to the main window. Null on failure.
    Frame* CreateNewFrame(Document* document);
    // Runs the views' initial update and shows and activates the frame.
    void InitialUpdateFrame(Frame* frame, Document* document, bool makeVisible = true);

    // A new document (OnNewDocument) in a new, shown frame. Null on failure;
    // then nothing is left behind.
    Document* OpenNewDocument(bool makeVisible = true);
    // The same, opened by name (OnOpenDocument); an empty name is a new document.
    Document* OpenDocumentFile(const std::string& pathName, bool makeVisible = true);
    // Another window of an open document. Null on failure.
    Frame* OpenFrame(Document& document, bool makeVisible = true);

    // The open documents in the order they were made, as a copy: documents
    // may be closed while the caller walks it.
    std::vector<Document*> GetDocuments() const { return m_Documents; }
    std::size_t GetDocumentCount() const { return m_Documents.size(); }
    bool Contains(const Document* document) const;
    // Closes every document (OnCloseDocument).
    void CloseAllDocuments();

    void AddDocument(Document* document);
    void RemoveDocument(Document* document);

private:
    unsigned m_nIDResource;
    DocumentFactory m_NewDocument;
    FrameFactory m_NewFrame;
    ViewFactory m_NewView;
    std::vector<Document*> m_Documents;
};

} // namespace ui
