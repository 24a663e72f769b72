// The base of every document: data shown by one or more views, each view in
// a frame of the main window's workbook. A document made by a template is
// listed by it; closing the document (or its last frame) closes every frame
// and deletes the document once, after its views are gone.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/CommandTarget.h"

namespace ui {

class DocTemplate;
class Frame;
class View;

class Document : public CommandTarget {
public:
    Document();
    // Takes the document out of its template's list; views still showing it
    // are left without a document.
    ~Document() override;

    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    const std::string& GetTitle() const { return m_strTitle; }
    // Sets the title; frames whose caption was never set show it.
    virtual void SetTitle(const std::string& title);
    const std::string& GetPathName() const { return m_strPathName; }
    void SetPathName(const std::string& pathName) { m_strPathName = pathName; }

    DocTemplate* GetDocTemplate() const { return m_pDocTemplate; }

    // The views in the order they were added.
    const std::vector<View*>& GetViews() const { return m_Views; }
    View* GetFirstView() const { return m_Views.empty() ? nullptr : m_Views.front(); }
    void AddView(View* view);
    // A document that loses its last view closes itself when auto-delete is set.
    void RemoveView(View* view);
    // The distinct frames of the views, in view order (closing frames left out).
    std::vector<Frame*> GetFrames() const;

    // Calls OnUpdate(sender, hint, object) of every view but the sender.
    void UpdateAllViews(View* sender, long hint = 0, void* object = nullptr);

    // A new, empty document; false refuses it (the template deletes it).
    virtual bool OnNewDocument();
    // A document opened by name; the default keeps the name as path and title.
    virtual bool OnOpenDocument(const std::string& pathName);
    // Takes the document out of its template's list and closes every frame
    // of it; with auto-delete set the document deletes itself once its views
    // are gone (at once when it has none), so it may be gone when this
    // returns. Runs once; later calls do nothing.
    virtual void OnCloseDocument();
    bool IsClosing() const { return m_Closing; }

    // Whether losing the last view closes the document.
    bool m_bAutoDelete = true;

protected:
    // Called after a view was added or removed.
    virtual void OnChangedViewList();

private:
    friend class DocTemplate;

    void DeleteIfDone();

    std::string m_strTitle;
    std::string m_strPathName;
    DocTemplate* m_pDocTemplate = nullptr;
    std::vector<View*> m_Views;
    // False once the document is deleted: a view's update may close it.
    std::shared_ptr<bool> m_Alive = std::make_shared<bool>(true);
    bool m_Closing = false;
    bool m_InClose = false;
    bool m_Deleting = false;
};

} // namespace ui
