// The main window's workbook and the command route through it.
#include "platform/ui/MainWindowBase.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTabWidget>

#include <algorithm>

#include "platform/ui/Document.h"
#include "platform/ui/Frame.h"
#include "platform/ui/View.h"

namespace ui {

namespace {
MainWindowBase* g_MainWindow = nullptr;
}

MainWindowBase::MainWindowBase(QWidget* parent) : QMainWindow(parent), m_Workbook(new QMdiArea(this))
{
    m_Workbook->setViewMode(QMdiArea::TabbedView);
    m_Workbook->setDocumentMode(true);
    m_Workbook->setTabsClosable(true);
    m_Workbook->setTabsMovable(true);
    m_Workbook->setTabPosition(QTabWidget::South);
    setCentralWidget(m_Workbook);
    if (g_MainWindow == nullptr)
        g_MainWindow = this;
}

MainWindowBase::~MainWindowBase()
{
    if (g_MainWindow == this)
        g_MainWindow = nullptr;
    // The frames go before the window's own members: their views leave
    // their documents, which may close.
    for (Frame* frame : Frames())
        delete frame;
}

MainWindowBase* MainWindowBase::Instance()
{
    return g_MainWindow;
}

void MainWindowBase::AddFrame(Frame* frame)
{
    if (frame == nullptr)
        return;
    m_Workbook->addSubWindow(frame);
    frame->hide();
    // Windows set side by side (cascaded or tiled) go back behind their
    // tabs as soon as one of them is maximised.
    connect(frame, &QMdiSubWindow::windowStateChanged, this,
            [this](Qt::WindowStates before, Qt::WindowStates now) {
                if ((now & Qt::WindowMaximized) && !(before & Qt::WindowMaximized) &&
                    m_Workbook->viewMode() == QMdiArea::SubWindowView)
                    m_Workbook->setViewMode(QMdiArea::TabbedView);
            });
}

Frame* MainWindowBase::ActiveFrame() const
{
    // The current sub-window stays known while the main window itself is
    // not the active window (a dialog or another program has the focus).
    QMdiSubWindow* current = m_Workbook->currentSubWindow();
    auto* frame = qobject_cast<Frame*>(current);
    return frame != nullptr && !frame->IsClosing() ? frame : nullptr;
}

void MainWindowBase::ActivateFrame(Frame* frame)
{
    if (frame != nullptr && frame->mdiArea() == m_Workbook)
        frame->ActivateFrame();
}

std::vector<Frame*> MainWindowBase::Frames() const
{
    std::vector<Frame*> frames;
    for (QMdiSubWindow* window : m_Workbook->subWindowList(QMdiArea::CreationOrder)) {
        if (auto* frame = qobject_cast<Frame*>(window))
            frames.push_back(frame);
    }
    return frames;
}

void MainWindowBase::closeEvent(QCloseEvent* event)
{
    event->accept();
    // This window is closing already and is passed over.
    QApplication::closeAllWindows();
    // Nothing happens here while no event loop runs.
    QCoreApplication::quit();
}

std::vector<CommandTarget*> MainWindowBase::CommandRoute() const
{
    std::vector<CommandTarget*> route;
    auto add = [&route](CommandTarget* target) {
        if (target != nullptr && std::find(route.begin(), route.end(), target) == route.end())
            route.push_back(target);
    };
    if (Frame* frame = ActiveFrame()) {
        if (View* view = frame->GetActiveView()) {
            add(view);
            add(view->GetDocument());
        }
        add(frame);
    }
    add(const_cast<MainWindowBase*>(this));
    add(m_pApplicationTarget);
    return route;
}

} // namespace ui
