// CMainFrame: the program's main window: the workbook of document windows
// (tabs), a menu bar and a status bar showing the configuration database and
// the monitor's state. Its creation loads the configuration; closing it
// stops the monitor.
#pragma once

#include "platform/ui/MainWindowBase.h"

class CWardlineApp;
class QLabel;
class QTimer;

class CMainFrame : public ui::MainWindowBase {
    Q_OBJECT

public:
    explicit CMainFrame(CWardlineApp& app, QWidget* parent = nullptr);
    ~CMainFrame() override;

    // Makes the menu and status bars and loads the configuration when it is
    // not loaded yet (a failed load is left to the application, which asks
    // for another database). False when the window cannot be made.
    bool Create();

    // The status-bar panes: the database name, the monitor state.
    void UpdateDatabasePane();
    void UpdateMonitorStatePane();
    QLabel* DatabasePane() const { return m_DatabasePane; }
    QLabel* MonitorStatePane() const { return m_MonitorStatePane; }

    // The one-second tick: the application's periodic work, and the state
    // pane redrawn when the monitor's state changed.
    void OnTickTimer();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    CWardlineApp& m_App;
    QTimer* m_TickTimer = nullptr;
    int m_ShownMonitorState = 0;
    QLabel* m_DatabasePane = nullptr;
    QLabel* m_MonitorStatePane = nullptr;
};
