// CMainFrame: the main window, its bars, timers, default windows and close.
#include "shell/CMainFrame.h"

#include <QAction>
#include <QCloseEvent>
#include <QDockWidget>
#include <QKeySequence>
#include <QLabel>
#include <QMdiArea>
#include <QMenuBar>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>

#include "config/CCfgNet.h"
#include "config/CWardlineSystemDoc.h"
#include "config/ExplorerInfo.h"
#include "events/LogDoc.h"
#include "events/OutputWindow.h"
#include "platform/ui/CommandMenu.h"
#include "platform/ui/CommandTarget.h"
#include "platform/ui/Frame.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Pictures.h"
#include "platform/ui/PrintPage.h"
#include "shell/CWardlineApp.h"
#include "shell/ExplorerWindow.h"
#include "shell/ShortcutWindow.h"
#include "shell/ViewAdmin.h"

namespace {

// The commands of the "&Configure" menu.
constexpr unsigned kMenuModifyDevice = 32952;
constexpr unsigned kMenuModifyClass = 32951;
constexpr unsigned kMenuModifyLogGroup = 32949;
constexpr unsigned kMenuReportSelect = 33051;
constexpr unsigned kMenuAutoDiscovery = 1254;
constexpr unsigned kMenuConfigPassword = 32925;


// Titles of the bars.
constexpr unsigned kStringShortcuts = 104;
constexpr unsigned kStringExplorer = 105;
constexpr unsigned kStringLog = 106;
constexpr unsigned kStringUserInterface = 130;
constexpr int kLogBarHeight = 140;
constexpr unsigned kStringTitle = 128;

// The toolbar's commands with the texts their buttons show (as tool tips)
// beside their pictures. 32941 is among the toolbar's commands but has no
// name and nothing handles it, so it gets no button.
struct ToolButton {
    unsigned id;
    const char* text; // null: no button
};
constexpr ToolButton kToolButtons[] = {
    {CMainFrame::ID_VIEW_STATUS_BAR, "Status Bar"},
    {CMainFrame::ID_VIEW_TOOLBARS, "Toolbars"},
    {CMainFrame::ID_VIEW_LOG, "Log"},
    {CMainFrame::ID_FILE_PRINT, "Print"},
    {CMainFrame::ID_FILE_PRINT_PREVIEW, "Print Preview"},
    {32941, nullptr},
    {CMainFrame::ID_VIEW_NETWORK, "Network"},
    {CMainFrame::ID_WINDOW_ARRANGE, "Arrange Icons"},
    {CMainFrame::ID_WINDOW_TILE_VERT, "Tile Vertically"},
    {CMainFrame::ID_WINDOW_TILE_HORZ, "Tile Horizontally"},
    {CMainFrame::ID_WINDOW_CASCADE, "Cascade"},
    {CMainFrame::ID_LOG_ACTIVITY, "Log Activity"},
};
// Compares the number of rows only: a command added to the header's list needs a row here, if only
// one with null text, but a wrong id would still compile.
static_assert(std::size(kToolButtons) == std::size(CMainFrame::kUserInterfaceCommands));

} // namespace

CMainFrame::CMainFrame(CWardlineApp& app, QWidget* parent) : ui::MainWindowBase(parent), m_App(app)
{
    // The title bar shows the application's title only, not a document's.
    setWindowTitle(ui::ApplicationTitle());
    SetApplicationTarget(&m_App);
    // The timers do their work through these hooks and test each one before calling it. The report
    // runner and the event log are looked up at every call rather than kept, so either may be
    // absent at a given tick, which then does nothing for it.
    m_Work.postDueReport = [this] {
        if (ReportRunner* runner = m_App.GetReportRunner())
            runner->PostDueReport();
    };
    m_Work.tickActiveEvents = [this] {
        if (LogDoc* log = m_App.GetLogDoc())
            log->TickActiveEvents();
    };
    m_Work.rearmDueEvents = [this] { m_App.GetEventHandler().RearmDueEvents(); };
    m_Work.activeTestTick = [this] { m_App.TickActiveTests(); };
    m_WorkspaceManager = std::make_unique<WardlineWorkspaceManager>(*this, platform::RegistryStore::Shared());
}

CMainFrame::~CMainFrame()
{
    // The frames close after this part of the window is gone: the workbook
    // no longer reports to it.
    if (QMdiArea* workbook = Workbook())
        disconnect(workbook, nullptr, this, nullptr);
}

// Builds the window in a fixed order. The menus, panes and bars exist before the configuration is
// loaded, the timers start after it, so no tick runs against a configuration not yet loaded, and
// the panes and toolbar are brought up to date last, when the database name is known.
bool CMainFrame::Create()
{
    resize(1000, 700);
    CreateMenus();
    CreateStatusBar();
    CreateToolBar();
    CreateDockingBars();

    m_App.LoadConfigurationIfNeeded();

    // Both counters restart with their timers, so the first minute is counted in full.
    m_ReportTickCounter = 0;
    m_SecondCounter = 0;
    m_ReportTimer = new QTimer(this);
    connect(m_ReportTimer, &QTimer::timeout, this, &CMainFrame::OnReportTimer);
    m_ReportTimer->start(kReportTimerMs);
    m_TickTimer = new QTimer(this);
    connect(m_TickTimer, &QTimer::timeout, this, &CMainFrame::OnTickTimer);
    m_TickTimer->start(kTickTimerMs);

    UpdateDatabasePane();
    UpdateMonitorStatePane();
    UpdateToolBar();
    return true;
}

void CMainFrame::CreateMenus()
{
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    ui::AddCommand(*file, QStringLiteral("&New"), ID_DATABASE_NEW)->setStatusTip(ui::LoadString(341));
    ui::AddCommand(*file, QStringLiteral("&Open..."), ID_DATABASE_OPEN)->setStatusTip(ui::LoadString(342));
    file->addSeparator();
    ui::AddCommand(*file, QStringLiteral("&Reset Korvane data"), ID_RESET_DATA);
    ui::AddCommand(*file, QStringLiteral("&System Settings"), ID_SYSTEM_SETTINGS);
    file->addSeparator();
    ui::AddCommand(*file, QStringLiteral("E&xit"), ID_APP_EXIT)->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    ui::UpdateBeforeShowing(*file);

    QMenu* view = menuBar()->addMenu(QStringLiteral("&View"));
    ui::AddCommand(*view, QStringLiteral("&Explorer"), ID_VIEW_EXPLORER);
    ui::AddCommand(*view, QStringLiteral("S&hortcut"), ID_VIEW_SHORTCUTS);
    ui::AddCommand(*view, QStringLiteral("&Log"), ID_VIEW_LOG);
    ui::AddCommand(*view, QStringLiteral("T&oolbar"), ID_VIEW_TOOLBARS);
    ui::AddCommand(*view, QStringLiteral("&Status Bar"), ID_VIEW_STATUS_BAR);
    view->addSeparator();
    ui::AddCommand(*view, QStringLiteral("&Network"), ID_VIEW_NETWORK);
    ui::AddCommand(*view, QStringLiteral("&Summary"), ID_VIEW_DEVICE_SUMMARY)
        ->setStatusTip(QStringLiteral("Display Device view dialog with 'All Devices' selected"));
    ui::AddCommand(*view, QStringLiteral("&Active Test Status"), ID_ACTIVE_TEST_STATUS);
    ui::AddCommand(*view, QStringLiteral("&Log Activity"), ID_LOG_ACTIVITY);
    ui::UpdateBeforeShowing(*view);

    // The configuration dialogs; those that change the configuration wait
    // for configuration access, which the password dialog gives.
    QMenu* configure = menuBar()->addMenu(QStringLiteral("&Configure"));
    ui::AddCommand(*configure, QStringLiteral("Modify &Device"), kMenuModifyDevice);
    ui::AddCommand(*configure, QStringLiteral("Modify &Class"), kMenuModifyClass);
    ui::AddCommand(*configure, QStringLiteral("&Log Group"), kMenuModifyLogGroup);
    ui::AddCommand(*configure, QStringLiteral("&Report"), kMenuReportSelect)
        ->setStatusTip(QStringLiteral("Launch Report configuration"));
    ui::AddCommand(*configure, QStringLiteral("Auto &Discovery"), kMenuAutoDiscovery);
    configure->addSeparator();
    QAction* password = ui::AddCommand(*configure, QStringLiteral("Configuration &Password"), kMenuConfigPassword);
    password->setStatusTip(QStringLiteral("Launch Korvane configuration password dialog"));
    // Checkable so that the menu can show a state beside the command, not just launch it.
    password->setCheckable(true);
    ui::UpdateBeforeShowing(*configure);

    QMenu* window = menuBar()->addMenu(QStringLiteral("&Window"));
    ui::AddCommand(*window, QStringLiteral("&Cascade"), ID_WINDOW_CASCADE);
    ui::AddCommand(*window, QStringLiteral("Tile &Horizontally"), ID_WINDOW_TILE_HORZ);
    ui::AddCommand(*window, QStringLiteral("&Tile Vertically"), ID_WINDOW_TILE_VERT);
    ui::AddCommand(*window, QStringLiteral("&Arrange Icons"), ID_WINDOW_ARRANGE);
    ui::UpdateBeforeShowing(*window);
    m_WindowMenu = window;
    m_CloseWindowAction = ui::AddCommand(*window, QStringLiteral("Cl&ose"), ID_FILE_CLOSE);
    m_CloseWindowAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F4));
    // The key works without the menu being opened first: its state follows
    // the active window.
    connect(Workbook(), &QMdiArea::subWindowActivated, this, &CMainFrame::UpdateCloseCommand);
    // The signal comes only when the active window changes, so the state for the start is set here
    // once.
    UpdateCloseCommand();
    // The list of windows is filled each time the menu opens, as windows come and go in between.
    connect(window, &QMenu::aboutToShow, this, &CMainFrame::FillWindowList);

    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    ui::AddCommand(*help, QStringLiteral("&About Korvane..."), ui::ID_APP_ABOUT);
    ui::UpdateBeforeShowing(*help);
}

void CMainFrame::CreateStatusBar()
{
    // The message pane is the status bar's own; then the database name and
    // the monitor state.
    m_DatabasePane = new QLabel(this);
    m_MonitorStatePane = new QLabel(this);
    // Permanent widgets stand at the right end and are not covered by the temporary messages that
    // status tips show on the left.
    statusBar()->addPermanentWidget(m_DatabasePane);
    statusBar()->addPermanentWidget(m_MonitorStatePane);
}

void CMainFrame::CreateToolBar()
{
    m_UserInterfaceBar = new QToolBar(ui::LoadString(kStringUserInterface), this);
    // QMainWindow tells toolbars and docks apart by object name when it saves and restores its
    // state. The names set here and in CreateDockingBars must therefore stay unique and unchanged
    // between runs.
    m_UserInterfaceBar->setObjectName(QStringLiteral("UserInterface"));
    m_UserInterfaceBar->setAllowedAreas(Qt::AllToolBarAreas);
    m_UserInterfaceBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_UserInterfaceBar->setIconSize(QSize(22, 22));
    for (const ToolButton& button : kToolButtons) {
        // A command needs both a text and a picture to get a button; one that lacks either is left
        // out without notice.
        const std::optional<ui::Picture> picture = ui::CommandPicture(button.id);
        if (button.text == nullptr || !picture)
            continue;
        QAction* action = m_UserInterfaceBar->addAction(ui::PictureIcon(*picture), QString::fromUtf8(button.text));
        ui::SetCommandId(*action, button.id);
        // Buttons start disabled, and UpdateToolBar, called at the end of Create and on each tick,
        // brings them to their real state.
        action->setEnabled(false);
        // Copied into a local so that the lambda, which runs long after the loop has ended, holds
        // its own value.
        const unsigned id = button.id;
        connect(action, &QAction::triggered, this, [this, id] {
            ui::RouteCommand(id);
            // The command may have changed what is checked or enabled; without this call the
            // buttons would show it only at the next timer tick.
            UpdateToolBar();
        });
    }
    addToolBar(Qt::TopToolBarArea, m_UserInterfaceBar);
}

void CMainFrame::CreateDockingBars()
{
    // Read after Create has resized the window, since the widths of the left docks are worked out
    // from it.
    const int w = width();

    m_ShortcutBar = new QDockWidget(ui::LoadString(kStringShortcuts), this);
    m_ShortcutBar->setObjectName(QStringLiteral("Shortcuts"));
    m_ShortcutBar->setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
    m_ShortcutWindow = new ShortcutWindow(m_App.GetShortcutBars(), m_App.GetShortcutHost(), m_ShortcutBar);
    m_ShortcutBar->setWidget(m_ShortcutWindow);
    addDockWidget(Qt::LeftDockWidgetArea, m_ShortcutBar);

    // The explorer stands in the second column of the left side.
    m_ExplorerBar = new QDockWidget(ui::LoadString(kStringExplorer), this);
    m_ExplorerBar->setObjectName(QStringLiteral("KorvaneExplorer"));
    m_ExplorerBar->setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
    m_ExplorerWindow = new ExplorerWindow(m_App, m_ExplorerBar);
    m_ExplorerBar->setWidget(m_ExplorerWindow);
    addDockWidget(Qt::LeftDockWidgetArea, m_ExplorerBar);
    splitDockWidget(m_ShortcutBar, m_ExplorerBar, Qt::Horizontal);
    m_ExplorerWindow->CreateTree();

    // The log views come with their own window.
    m_LogBar = new QDockWidget(ui::LoadString(kStringLog), this);
    m_LogBar->setObjectName(QStringLiteral("Log"));
    m_LogBar->setAllowedAreas(Qt::AllDockWidgetAreas);
    // Without an event log the bar still gets an empty widget, so the dock exists and can be
    // placed and sized like the others.
    if (LogDoc* log = m_App.GetLogDoc()) {
        m_OutputWindow = new OutputWindow(*log, m_LogBar);
        m_LogBar->setWidget(m_OutputWindow);
    } else {
        m_LogBar->setWidget(new QWidget(m_LogBar));
    }
    addDockWidget(Qt::BottomDockWidgetArea, m_LogBar);

    // The shortcuts take a tenth of the width and the explorer two tenths: 100 and 200 pixels for
    // the 1000 set in Create. Qt treats these as wishes and keeps to the widgets' size limits.
    resizeDocks({m_ShortcutBar, m_ExplorerBar}, {w / 10, 2 * w / 10}, Qt::Horizontal);
    resizeDocks({m_LogBar}, {kLogBarHeight}, Qt::Vertical);
}

// ---- Layout at start --------------------------------------------------------------

void CMainFrame::RestoreLayout(bool useWorkspace)
{
    // The default windows open when the workspace is not wanted or could not be opened. The
    // manager is not asked at all in the first case.
    if (!useWorkspace || !m_WorkspaceManager->OpenLastWorkspace(m_App.GetWorkspaceName()))
        OpenDefaultWindows();
    // Active tests start only after the windows have been opened, and only with a running monitor.
    if (m_App.GetMonitorState() == 1)
        m_App.StartActiveTests();
}

int CMainFrame::OpenDefaultWindows()
{
    int opened = 0;
    // Opens a window for each mapped network that has an adapter and returns how many opened. Null
    // items, items without a network and networks with adapter index -1 are passed over, and a
    // view that fails to open is not counted.
    for (const auto& [name, item] : m_App.GetNetworkMap()) {
        if (item == nullptr)
            continue;
        const CCfgNet* network = item->GetNetwork();
        if (network == nullptr || network->GetAdapterIndex() == -1)
            continue;
        if (Views().OpenNetworkView(*item))
            ++opened;
    }
    // A single window gets the whole work area. With two or more, none is maximized, so that they
    // can be seen side by side.
    if (opened == 1) {
        if (ui::Frame* frame = Views().ActivateNetworkSummary())
            frame->showMaximized();
    }
    return opened;
}

// ---- Status bar -------------------------------------------------------------------

void CMainFrame::UpdateDatabasePane()
{
    // The pane is tested because it exists only once CreateStatusBar has run; the output folder
    // below is set either way.
    if (m_DatabasePane != nullptr)
        m_DatabasePane->setText(QString::fromStdString(m_App.GetSystemDoc().GetDatabaseName()));
    // Printed files go beside the database by default.
    print_page::SetOutputFolder(QString::fromStdString(m_App.GetSystemDoc().GetDatabasePath()));
}

void CMainFrame::UpdateMonitorStatePane()
{
    if (m_MonitorStatePane != nullptr)
        m_MonitorStatePane->setText(m_App.GetMonitorState() == 1 ? QStringLiteral("Monitor running")
                                                                  : QStringLiteral("Monitor not running"));
}

void CMainFrame::CheckMonitorState()
{
    // Both timers call this, so the label is rewritten only when the state differs from the one
    // last shown.
    if (m_App.GetMonitorState() != m_ShownMonitorState) {
        m_ShownMonitorState = m_App.GetMonitorState();
        UpdateMonitorStatePane();
    }
}

// ---- Timers -----------------------------------------------------------------------

void CMainFrame::OnReportTimer()
{
    // The event log's tick comes on every third report tick: once a minute.
    if (++m_ReportTickCounter > 2) {
        m_ReportTickCounter = 0;
        if (m_Work.tickActiveEvents)
            m_Work.tickActiveEvents();
    }
    // Due reports are looked for on every tick, not only on the third.
    if (m_Work.postDueReport)
        m_Work.postDueReport();
    CheckMonitorState();
}

void CMainFrame::OnTickTimer()
{
    // Asked once per tick and kept, so that the test below and the remembered state agree.
    m_ShownActiveTesting = m_App.IsActiveTesting();
    if (m_ShownActiveTesting && m_Work.activeTestTick)
        m_Work.activeTestTick();
    // The sixtieth tick raises the counter from 59 to 60 and starts it over. It starts over even
    // when no alarms are registered, so the minute beat does not depend on them.
    if (++m_SecondCounter >= 60) {
        m_SecondCounter = 0;
        if (m_App.IsAlarmsRegistered() && m_Work.rearmDueEvents)
            m_Work.rearmDueEvents();
    }
    // The automatic reset of monitor data keeps its own minute count.
    m_App.OnSecondTick();
    // This timer checks the state as well, so a change shows without waiting for the slower report
    // timer.
    CheckMonitorState();
    UpdateToolBar();
}

bool CMainFrame::IsReportTimerActive() const
{
    // The timer does not exist before Create, which counts as not active.
    return m_ReportTimer != nullptr && m_ReportTimer->isActive();
}

// ---- Close ------------------------------------------------------------------------

void CMainFrame::closeEvent(QCloseEvent* event)
{
    // The order matters: active tests stop first, while the monitor still runs, and the temporary
    // displays and configuration windows close before the workspace is saved, so they are no
    // longer open when the arrangement is recorded.
    m_App.StopActiveTests();
    Views().CloseTemporaryDeviceDisplays();
    Views().CloseAllConfigurationWindows();
    // The arrangement is kept for the next start with this database (not
    // when another database opens next).
    if (m_SaveWorkspaceOnClose && m_App.IsUseWorkspace()) {
        setWindowTitle(ui::LoadString(kStringTitle));
        // The name and path are taken over only after a successful save; otherwise the application
        // keeps its previous ones. RestoreLayout passes the name to OpenLastWorkspace.
        if (m_WorkspaceManager->SaveWorkspace()) {
            m_App.SetWorkspaceName(m_WorkspaceManager->GetCurrentWorkspace());
            m_App.SetWorkspacePath(WardlineWorkspaceManager::BaseKey().path);
        }
    }
    // The timers are null when the window closes without Create having run.
    if (m_ReportTimer != nullptr)
        m_ReportTimer->stop();
    // No message is sent or received once the window closes; then the
    // monitor thread ends.
    if (m_TickTimer != nullptr)
        m_TickTimer->stop();
    // The closing flag is set before the monitor is stopped, so that code running during the stop
    // can already see it.
    m_App.SetClosing(true);
    m_App.StopMonitor();
    // Every other window closes and the program ends.
    ui::MainWindowBase::closeEvent(event);
}

ViewAdmin& CMainFrame::Views()
{
    return m_App.GetViewAdministration();
}
