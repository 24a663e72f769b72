// WardlineConfigView: the system settings window. Its tabs hold the pages
// "Configuration", "Monitor", "Log" and "Packet Capture"; OK saves every
// page into the settings record, stores the record and closes the window
// (and the program, when another database was chosen for the next start);
// Cancel closes it and saves nothing. A page that refuses its values (the
// user is told why) leaves the record, the registry settings and the
// database choice as they were, and the window open.
// User-interface thread only.
#pragma once

#include "platform/ui/Document.h"
#include "platform/ui/Frame.h"
#include "platform/ui/View.h"

class CCfgWardlinePSConfig;
class CCfgWardlinePSLog;
class CCfgWardlinePSMonitor;
class CCfgWardlinePSPacket;
class CCfgWardlnPSHistory;
class QPushButton;
class QTabWidget;
class SystemSettingsHost;

// The window's document: it holds nothing.
class WardlineConfigDoc : public ui::Document {};

// The window's frame: it adds nothing to its base.
class WardlineConfigFrm : public ui::Frame {
    Q_OBJECT
};

class WardlineConfigView : public ui::View {
    Q_OBJECT

public:
    static constexpr int IDD = 312;
    static constexpr int ID_OK = 1;
    static constexpr int ID_CANCEL = 2;
    // The code the program ends with when the settings cannot be stored.
    static constexpr int kSaveFailedExitCode = 801;

    explicit WardlineConfigView(SystemSettingsHost& host, QWidget* parent = nullptr);
    ~WardlineConfigView() override;

    // Builds the tabs and loads every page.
    void OnInitialUpdate() override;
    // Saves every page, stores the record and closes the window. False when
    // a page refused (nothing changed, the window stays).
    bool OnOK();
    // Closes the window; nothing is saved.
    void OnCancel();

    QTabWidget* GetTabs() const { return m_Tabs; }
    CCfgWardlinePSConfig* GetConfigPage() const { return m_Config; }
    CCfgWardlinePSMonitor* GetMonitorPage() const { return m_Monitor; }
    CCfgWardlinePSLog* GetLogPage() const { return m_Log; }
    CCfgWardlinePSPacket* GetPacketPage() const { return m_Packet; }

private:
    void CloseWindow();

    SystemSettingsHost& m_Host;
    // In the order the window keeps them; the history page is never made.
    CCfgWardlinePSLog* m_Log = nullptr;
    CCfgWardlinePSMonitor* m_Monitor = nullptr;
    CCfgWardlinePSConfig* m_Config = nullptr;
    CCfgWardlinePSPacket* m_Packet = nullptr;
    CCfgWardlnPSHistory* m_History = nullptr;
    QTabWidget* m_Tabs = nullptr;
    bool m_Built = false;
};
