// CMainFrame: the program's main window: the workbook of document windows
// (tabs), a menu bar, the "User Interface" toolbar, a status bar showing the
// configuration database and the monitor's state, and three docking bars
// ("Shortcuts", "Korvane Explorer", "Log"). Its creation loads the
// configuration. Two timers drive the periodic work of the user-interface
// thread; the frame takes the commands that belong to no document (the bar
// toggles, the window arrangement, a new or another database, the reset of
// monitor data); closing it stops the monitor.
//
// User-interface thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include <QList>

#include "platform/ui/MainWindowBase.h"
#include "shell/WardlineWorkspaceManager.h"

class CWardlineApp;
class ExplorerWindow;
class OutputWindow;
class QAction;
class QDialog;
class QDockWidget;
class QLabel;
class QMenu;
class QTimer;
class QToolBar;
class ShortcutWindow;
class ViewAdmin;

class CMainFrame : public ui::MainWindowBase, public WorkspaceHost {
    Q_OBJECT

public:
    // ---- Command ids the frame takes --------------------------------------------
    static constexpr unsigned ID_VIEW_STATUS_BAR = 59393;
    static constexpr unsigned ID_VIEW_TOOLBARS = 32858;
    static constexpr unsigned ID_VIEW_EXPLORER = 32771;
    static constexpr unsigned ID_VIEW_SHORTCUTS = 32772;
    static constexpr unsigned ID_VIEW_LOG = 32775;
    static constexpr unsigned ID_FILE_PRINT = 57607;
    static constexpr unsigned ID_FILE_PRINT_PREVIEW = 57609;
    static constexpr unsigned ID_VIEW_NETWORK = 32800;
    static constexpr unsigned ID_VIEW_DEVICE_SUMMARY = 32840;
    static constexpr unsigned ID_WINDOW_ARRANGE = 57649;
    static constexpr unsigned ID_WINDOW_CASCADE = 57650;
    static constexpr unsigned ID_WINDOW_TILE_HORZ = 57651;
    static constexpr unsigned ID_WINDOW_TILE_VERT = 57652;
    static constexpr unsigned ID_LOG_ACTIVITY = 32972;
    static constexpr unsigned ID_DATABASE_NEW = 32976;
    static constexpr unsigned ID_DATABASE_OPEN = 32977;
    static constexpr unsigned ID_RESET_DATA = 33008;
    static constexpr unsigned ID_SYSTEM_SETTINGS = 32855;
    static constexpr unsigned ID_ACTIVE_TEST_STATUS = 32965;
    static constexpr unsigned ID_LOG_CLEAR = 32911;
    // The class library's own: ending the program, closing the active window.
    static constexpr unsigned ID_APP_EXIT = 57665;
    static constexpr unsigned ID_FILE_CLOSE = 57602;
    // The "User Interface" toolbar's commands, in their order (0 is not one).
    static constexpr unsigned kUserInterfaceCommands[12] = {
        ID_VIEW_STATUS_BAR, ID_VIEW_TOOLBARS,   ID_VIEW_LOG,         ID_FILE_PRINT,
        ID_FILE_PRINT_PREVIEW, 32941,           ID_VIEW_NETWORK,     ID_WINDOW_ARRANGE,
        ID_WINDOW_TILE_VERT, ID_WINDOW_TILE_HORZ, ID_WINDOW_CASCADE, ID_LOG_ACTIVITY};

    // Timer ids and periods.
    static constexpr int kReportTimer = 257;
    static constexpr int kReportTimerMs = 20000;
    static constexpr int kTickTimer = 7;
    static constexpr int kTickTimerMs = 1000;

    // The periodic work of other parts of the program that the timers run.
    // Each may be empty (nothing runs); tests set their own to count calls.
    struct PeriodicWork {
        // While active testing runs, every second: the tick of the
        // active-test manager thread.
        std::function<void()> activeTestTick;
        // Every minute while the alarms are registered: re-arming the
        // events scheduled by interval (by default
        // CEventHandler::RearmDueEvents).
        std::function<void()> rearmDueEvents;
        // Every report tick: starting the reports that are due.
        std::function<void()> postDueReport;
        // Every third report tick: the event log's minute tick (by default
        // LogDoc::TickActiveEvents).
        std::function<void()> tickActiveEvents;
    };

    explicit CMainFrame(CWardlineApp& app, QWidget* parent = nullptr);
    ~CMainFrame() override;

    // Makes the menu bar, the toolbar, the status bar and the docking bars,
    // loads the configuration when it is not loaded yet (a failed load is
    // left to the application, which asks for another database) and starts
    // the timers. False when the window cannot be made.
    bool Create();

    // After the start-up dialog: the last workspace when workspaces are used
    // and it was saved with this database, else the default windows; then
    // the active tests when the monitor runs.
    void RestoreLayout(bool useWorkspace);
    // A display window of every network bound to an adapter; when exactly one
    // opened, its summary is activated and maximised. The number opened.
    int OpenDefaultWindows();

    // The status-bar panes: the database name, the monitor state.
    void UpdateDatabasePane();
    void UpdateMonitorStatePane();
    QLabel* DatabasePane() const { return m_DatabasePane; }
    QLabel* MonitorStatePane() const { return m_MonitorStatePane; }

    // The two timers' work, one tick per call.
    // Every 20 s: due reports; every third tick the event log's minute tick.
    void OnReportTimer();
    // Every second: the active-test tick, the minute work (re-arming,
    // automatic reset) and the state pane.
    void OnTickTimer();
    void SetPeriodicWork(PeriodicWork work) { m_Work = std::move(work); }
    PeriodicWork& GetPeriodicWork() { return m_Work; }

    // ---- Commands -------------------------------------------------------------------
    bool OnCommand(unsigned id) override;
    bool OnUpdateCommand(ui::CmdUI& ui) override;
    // Brings the toolbar's buttons up to date with the command route.
    void UpdateToolBar();

    // ---- Bars -------------------------------------------------------------------------
    QDockWidget* ShortcutBar() const { return m_ShortcutBar; }
    ShortcutWindow* GetShortcutWindow() const { return m_ShortcutWindow; }
    WardlineWorkspaceManager& GetWorkspaceManager() { return *m_WorkspaceManager; }
    QDockWidget* ExplorerBar() const { return m_ExplorerBar; }
    QDockWidget* LogBar() const { return m_LogBar; }
    ExplorerWindow* GetExplorerWindow() const { return m_ExplorerWindow; }
    // The "Log" bar's tabs (null without an event log).
    OutputWindow* GetOutputWindow() const { return m_OutputWindow; }
    QToolBar* UserInterfaceBar() const { return m_UserInterfaceBar; }
    // The "&Window" menu; below its commands it lists the open windows.
    QMenu* WindowMenu() const { return m_WindowMenu; }
    bool IsReportTimerActive() const;

    // The log entry last chosen in a log view (its id; 0 for none).
    void SetSelectedEvent(std::uint64_t id) { m_SelectedEvent = id; }
    std::uint64_t GetSelectedEvent() const { return m_SelectedEvent; }
    bool IsSaveWorkspaceOnClose() const { return m_SaveWorkspaceOnClose; }

    // ---- WorkspaceHost ------------------------------------------------------------------
    std::string GetDatabasePath() const override;
    std::string GetDatabaseName() const override;
    std::optional<ShortcutSetupMain> GetShortcutSetup() const override;
    void SetShortcutSetup(std::unique_ptr<ShortcutSetupMain> setup) override;
    // The main window's geometry and bars, the workbook's mode and the
    // display windows and log views with their object, tab and place.
    void SaveWindowLayout(platform::PersistentTreeNode& workspace) override;
    // The same, restored; a window whose object is gone is left out.
    void RestoreWindowLayout(const platform::PersistentTreeNode& workspace) override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void CreateMenus();
    void CreateToolBar();
    void CreateStatusBar();
    void CreateDockingBars();
    // A new (`another` false) or another configuration database for the
    // next start; the program ends when the user agrees.
    void ChangeDatabase(bool another);
    void ArrangeFrames(unsigned id);
    // The list of open windows at the foot of the "&Window" menu, made anew
    // each time the menu opens: numbered, the active one checked.
    void FillWindowList();
    // The keyboard's "close the active window" follows the workbook.
    void UpdateCloseCommand();
    // Shows the state the monitor is in when it changed.
    void CheckMonitorState();
    ViewAdmin& Views();

    CWardlineApp& m_App;
    PeriodicWork m_Work;
    QTimer* m_ReportTimer = nullptr;
    QTimer* m_TickTimer = nullptr;
    int m_ReportTickCounter = 0;
    int m_SecondCounter = 0;
    int m_ShownMonitorState = 0;
    bool m_ShownActiveTesting = false;
    bool m_SaveWorkspaceOnClose = true;
    std::uint64_t m_SelectedEvent = 0;
    QLabel* m_DatabasePane = nullptr;
    QLabel* m_MonitorStatePane = nullptr;
    QToolBar* m_UserInterfaceBar = nullptr;
    QMenu* m_WindowMenu = nullptr;
    QAction* m_CloseWindowAction = nullptr;
    QList<QAction*> m_WindowListActions;
    QDockWidget* m_ShortcutBar = nullptr;
    QDockWidget* m_ExplorerBar = nullptr;
    QDockWidget* m_LogBar = nullptr;
    ExplorerWindow* m_ExplorerWindow = nullptr;
    OutputWindow* m_OutputWindow = nullptr;
    ShortcutWindow* m_ShortcutWindow = nullptr;
    std::unique_ptr<WardlineWorkspaceManager> m_WorkspaceManager;
};
