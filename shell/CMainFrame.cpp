// CMainFrame: the main window.
#include "shell/CMainFrame.h"

#include <QAction>
#include <QCloseEvent>
#include <QLabel>
#include <QMenuBar>
#include <QStatusBar>
#include <QTimer>

#include "config/CWardlineSystemDoc.h"
#include "platform/ui/CommandTarget.h"
#include "platform/ui/MessageBox.h"
#include "shell/CWardlineApp.h"

CMainFrame::CMainFrame(CWardlineApp& app, QWidget* parent) : ui::MainWindowBase(parent), m_App(app)
{
    setWindowTitle(ui::ApplicationTitle());
    SetApplicationTarget(&m_App);
}

CMainFrame::~CMainFrame() = default;

bool CMainFrame::Create()
{
    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    QAction* about = help->addAction(QStringLiteral("&About Korvane..."));
    ui::SetCommandId(*about, ui::ID_APP_ABOUT);
    connect(about, &QAction::triggered, this, [] { ui::RouteCommand(ui::ID_APP_ABOUT); });

    m_DatabasePane = new QLabel(this);
    m_MonitorStatePane = new QLabel(this);
    statusBar()->addWidget(m_DatabasePane, 1);
    statusBar()->addPermanentWidget(m_MonitorStatePane);
    resize(1000, 700);

    m_App.LoadConfigurationIfNeeded();
    m_TickTimer = new QTimer(this);
    connect(m_TickTimer, &QTimer::timeout, this, &CMainFrame::OnTickTimer);
    m_TickTimer->start(1000);
    UpdateDatabasePane();
    UpdateMonitorStatePane();
    return true;
}

void CMainFrame::UpdateDatabasePane()
{
    if (m_DatabasePane != nullptr)
        m_DatabasePane->setText(QString::fromStdString(m_App.GetSystemDoc().GetDatabaseName()));
}

void CMainFrame::UpdateMonitorStatePane()
{
    if (m_MonitorStatePane != nullptr)
        m_MonitorStatePane->setText(m_App.GetMonitorState() == 1 ? QStringLiteral("Monitor running")
                                                                  : QStringLiteral("Monitor not running"));
}

void CMainFrame::OnTickTimer()
{
    m_App.OnSecondTick();
    if (m_App.GetMonitorState() != m_ShownMonitorState) {
        m_ShownMonitorState = m_App.GetMonitorState();
        UpdateMonitorStatePane();
    }
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    // No message is sent or received once the window closes; then the
    // monitor thread ends.
    if (m_TickTimer != nullptr)
        m_TickTimer->stop();
    m_App.SetClosing(true);
    m_App.StopMonitor();
    event->accept();
}
