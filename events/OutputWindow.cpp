// OutputWindow: the tabs of the "Log" bar.
#include "events/OutputWindow.h"

#include <QTabWidget>
#include <QVBoxLayout>

#include "events/LogDoc.h"
#include "events/LogView.h"
#include "platform/ui/MessageBox.h"

// Hosts the log views as pages of a tab widget that fills the window, with the tabs along the
// bottom. The constructor leaves it empty; ResetLogTabs creates the page and connects it to the
// log.
OutputWindow::OutputWindow(LogDoc& log, QWidget* parent) : QWidget(parent), m_Log(log)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_Tabs = new QTabWidget(this);
    m_Tabs->setTabPosition(QTabWidget::South);
    layout->addWidget(m_Tabs);
}

OutputWindow::~OutputWindow() = default;

void OutputWindow::ResetLogTabs()
{
    while (m_Tabs->count() > 0) {
        QWidget* page = m_Tabs->widget(0);
        // removeTab does not delete the page, so it is deleted below, after a log view has left
        // the event log.
        m_Tabs->removeTab(0);
        if (auto* view = qobject_cast<LogView*>(page))
            view->UnregisterFromEventLog();
        delete page;
    }
    auto* view = new LogView(m_Log);
    view->Configure(LogView::KIND_ALL_EVENTS);
    view->SetLogGroupName(std::string());
    m_Tabs->addTab(view, ui::LoadString(LogView::kStringTabAll));
    view->OnInitialUpdate();
    view->RegisterWithEventLog();
    m_Tabs->setCurrentIndex(0);
}

LogView* OutputWindow::GetLogView(int index) const
{
    // An index out of range or a page of another type gives null.
    return qobject_cast<LogView*>(m_Tabs->widget(index));
}
