// OutputWindow: what the main window's "Log" bar holds: a tab window whose
// tabs are log views. Resetting the tabs leaves one tab, "All", with every
// active event including the system events.
// User-interface thread only.
#pragma once

#include <QWidget>

#include "config/LogTabs.h"

class LogDoc;
class LogView;
class QTabWidget;

class OutputWindow : public QWidget, public LogTabs {
    Q_OBJECT

public:
    // `log` is the event log shown; it outlives the window.
    explicit OutputWindow(LogDoc& log, QWidget* parent = nullptr);
    ~OutputWindow() override;

    // Every tab is removed (its view leaves the event log's windows); one
    // tab "All" is made, filled and registered with the event log, and
    // shown.
    void ResetLogTabs() override;

    QTabWidget* GetTabWindow() const { return m_Tabs; }
    // The view of tab `index`, or null.
    LogView* GetLogView(int index) const;

private:
    LogDoc& m_Log;
    QTabWidget* m_Tabs = nullptr;
};
