// CCfgWardlnPSHistory: the history database page of the system settings
// window: the configuration database's folder (read-only), the history
// database name and whether a new history database is opened at startup.
// The values live in the host for the current run.
// User-interface thread only.
#pragma once

#include <QWidget>

class QCheckBox;
class QLineEdit;
class SystemSettingsHost;

class CCfgWardlnPSHistory : public QWidget {
    Q_OBJECT
public:
    static constexpr int IDD = 653;

    explicit CCfgWardlnPSHistory(SystemSettingsHost& host, QWidget* parent = nullptr);

    // Fills the controls from the host.
    void OnInitialUpdate();
    // Stores the startup flag; then the typed name (".mdb" added when it
    // has no dot) when it differs from the host's and the user confirms
    // the change. True when the name was changed.
    bool SaveSettings();

private:
    SystemSettingsHost& m_Host;
    QLineEdit* m_Folder = nullptr;
    QLineEdit* m_Name = nullptr;
    QCheckBox* m_OpenOnStartup = nullptr;
};
