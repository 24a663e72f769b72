// The document base: its views, updates, and its one-time close.
#include "platform/ui/Document.h"

#include <algorithm>

#include "platform/ui/DocTemplate.h"
#include "platform/ui/Frame.h"
#include "platform/ui/View.h"

namespace ui {

Document::Document() = default;

Document::~Document()
{
    m_Deleting = true;
    *m_Alive = false;
    if (m_pDocTemplate != nullptr)
        m_pDocTemplate->RemoveDocument(this);
    for (View* view : m_Views)
        view->m_pDocument = nullptr;
    m_Views.clear();
}

void Document::SetTitle(const std::string& title)
{
    m_strTitle = title;
    for (Frame* frame : GetFrames()) {
        if (!frame->HasFixedCaption())
            frame->setWindowTitle(QString::fromStdString(title));
    }
}

void Document::AddView(View* view)
{
    if (view == nullptr || view->m_pDocument == this)
        return;
    if (view->m_pDocument != nullptr)
        view->m_pDocument->RemoveView(view);
    m_Views.push_back(view);
    view->m_pDocument = this;
    OnChangedViewList();
}

void Document::RemoveView(View* view)
{
    const auto found = std::find(m_Views.begin(), m_Views.end(), view);
    if (found == m_Views.end())
        return;
    m_Views.erase(found);
    view->m_pDocument = nullptr;
    if (m_Deleting)
        return;
    if (m_Closing) {
        DeleteIfDone();
        return;
    }
    OnChangedViewList();
}

void Document::OnChangedViewList()
{
    if (m_Views.empty() && m_bAutoDelete)
        OnCloseDocument();
}

std::vector<Frame*> Document::GetFrames() const
{
    std::vector<Frame*> frames;
    for (View* view : m_Views) {
        Frame* frame = view->GetParentFrame();
        if (frame != nullptr && !frame->IsClosing() && std::find(frames.begin(), frames.end(), frame) == frames.end())
            frames.push_back(frame);
    }
    return frames;
}

void Document::UpdateAllViews(View* sender, long hint, void* object)
{
    // A view may close the document or add or remove views while it
    // updates: walk a copy, skip the views that left meanwhile, and stop
    // when the document is gone.
    const std::shared_ptr<bool> alive = m_Alive;
    const std::vector<View*> views = m_Views;
    for (View* view : views) {
        if (!*alive)
            return;
        if (view == sender || std::find(m_Views.begin(), m_Views.end(), view) == m_Views.end())
            continue;
        if (Frame* frame = view->GetParentFrame(); frame != nullptr && frame->IsClosing())
            continue;
        view->OnUpdate(sender, hint, object);
    }
}

bool Document::OnNewDocument()
{
    return true;
}

bool Document::OnOpenDocument(const std::string& pathName)
{
    SetPathName(pathName);
    SetTitle(pathName);
    return true;
}

void Document::OnCloseDocument()
{
    if (m_Closing)
        return;
    m_Closing = true;
    m_InClose = true;
    if (m_pDocTemplate != nullptr)
        m_pDocTemplate->RemoveDocument(this);

    // Views outside any frame belong to whoever made them: they only leave.
    const std::vector<View*> views = m_Views;
    for (View* view : views) {
        if (view->GetParentFrame() == nullptr) {
            m_Views.erase(std::find(m_Views.begin(), m_Views.end(), view));
            view->m_pDocument = nullptr;
        }
    }
    // The frames are deleted on the next turn of the event loop; each view
    // leaves the document as it goes, and the last one deletes it.
    for (Frame* frame : GetFrames())
        frame->CloseFromDocument();

    m_InClose = false;
    DeleteIfDone();
}

void Document::DeleteIfDone()
{
    if (m_Closing && m_bAutoDelete && !m_InClose && !m_Deleting && m_Views.empty())
        delete this;
}

} // namespace ui
