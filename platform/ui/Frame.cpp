// Document frames: their views, activation and closing.
#include "platform/ui/Frame.h"

#include <QAction>
#include <QCloseEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMdiArea>

#include <algorithm>

#include "platform/ui/Document.h"
#include "platform/ui/MainWindowBase.h"
#include "platform/ui/View.h"

namespace ui {

Frame::Frame(QWidget* parent) : QMdiSubWindow(parent)
{
    setAttribute(Qt::WA_DeleteOnClose);
    // Ctrl+F4 is the main window's "close the active window", wherever the
    // focus is; the window's own menu keeping it too would make the key
    // ambiguous (and then it does nothing) while the focus is inside.
    if (QMenu* menu = systemMenu()) {
        const QKeySequence closeKey(Qt::CTRL | Qt::Key_F4);
        for (QAction* action : menu->actions()) {
            QList<QKeySequence> keys = action->shortcuts();
            if (keys.removeAll(closeKey) > 0)
                action->setShortcuts(keys);
        }
    }
}

Frame::~Frame() = default;

View* Frame::GetActiveView() const
{
    if (m_pActiveView)
        return m_pActiveView.data();
    const std::vector<View*> views = GetViews();
    return views.empty() ? nullptr : views.front();
}

void Frame::SetActiveView(View* view)
{
    m_pActiveView = view;
}

Document* Frame::GetActiveDocument() const
{
    View* view = GetActiveView();
    return view != nullptr ? view->GetDocument() : nullptr;
}

std::vector<View*> Frame::GetViews() const
{
    std::vector<View*> views;
    for (View* view : findChildren<View*>()) {
        if (view->GetParentFrame() == this)
            views.push_back(view);
    }
    return views;
}

bool Frame::OnCreateClient(CreateContext& context)
{
    View* view = CreateView(context, this);
    if (view == nullptr)
        return false;
    setWidget(view);
    return true;
}

View* Frame::CreateView(CreateContext& context, QWidget* parent)
{
    if (!context.m_NewView)
        return nullptr;
    View* view = context.m_NewView();
    if (view == nullptr)
        return nullptr;
    view->setParent(parent != nullptr ? parent : this);
    if (context.m_pCurrentDoc != nullptr)
        context.m_pCurrentDoc->AddView(view);
    if (!m_pActiveView)
        m_pActiveView = view;
    return view;
}

void Frame::InitialUpdateFrame(Document* document, bool makeVisible)
{
    if (!m_FixedCaption && document != nullptr)
        setWindowTitle(QString::fromStdString(document->GetTitle()));
    for (View* view : GetViews())
        view->OnInitialUpdate();
    if (makeVisible)
        ActivateFrame();
}

void Frame::ActivateFrame()
{
    QMdiArea* area = mdiArea();
    // A workbook shows one sheet at a time, filling the area.
    if (area != nullptr && area->viewMode() == QMdiArea::TabbedView)
        showMaximized();
    else
        show();
    if (area != nullptr)
        area->setActiveSubWindow(this);
}

void Frame::SetCaption(const QString& caption)
{
    m_FixedCaption = true;
    setWindowTitle(caption);
}

void Frame::CloseFromDocument()
{
    if (m_Closing)
        return;
    m_Closing = true;
    if (!close()) {
        // A view refused: the document goes all the same, and so does the frame.
        hide();
        deleteLater();
    }
}

void Frame::closeEvent(QCloseEvent* event)
{
    const bool closingAlready = m_Closing;
    QMdiSubWindow::closeEvent(event);
    if (!event->isAccepted())
        return;
    m_Closing = true;
    if (closingAlready)
        return; // the document closes this frame itself

    // The documents of this frame's views that have no other open frame close.
    std::vector<Document*> documents;
    for (View* view : GetViews()) {
        Document* document = view->GetDocument();
        if (document != nullptr && std::find(documents.begin(), documents.end(), document) == documents.end())
            documents.push_back(document);
    }
    for (Document* document : documents) {
        if (!document->IsClosing() && document->GetFrames().empty())
            document->OnCloseDocument();
    }
}

} // namespace ui
