// CCfgWardlinePSConfig: the "Configuration" page of the system settings
// window: the configuration database file (another one, or a new one, both
// ending the program), the configuration password, active testing and the
// use of workspaces.
//
// The configuration password is never shown: the edit opens empty, an empty
// edit keeps the stored hash and a typed text replaces it.
#pragma once

#include <QString>
#include <QWidget>

#include <string>

class QCheckBox;
class QLineEdit;
class QPushButton;
class SystemSettingsHost;

class CCfgWardlinePSConfig : public QWidget {
    Q_OBJECT
public:
    static constexpr int IDD = 267;

    // What SaveSettings did.
    enum class SaveResult {
        Saved,           // the page's settings are in the record; the database stays
        DatabaseChanged, // as Saved, and the next start opens another database
        Refused,         // nothing of the page changed (the user was told why)
    };

    explicit CCfgWardlinePSConfig(SystemSettingsHost& host, QWidget* parent = nullptr);

    // Loads the controls from the record, the system document and the host.
    void OnInitialUpdate();
    // Puts the controls into the record and the host; asks before naming
    // another database for the next start.
    SaveResult SaveSettings();
    // Button "New Database": creates the database named by the path edit
    // and ends the program, after asking.
    void OnNewDatabase();
    // Button "...": a file dialog for the path edit.
    void OnBrowse();

    // The path as shown when the page opened.
    const QString& GetOpeningPath() const { return m_OpeningPath; }

    // The database path shown for a folder and a file name: "/" between
    // them unless the folder ends with one, ".kvt" added when the file name
    // has no dot.
    static QString MakeDatabasePath(const std::string& folder, const std::string& name);
    // Folder (up to and including the last "/") and file name of a path; a
    // path without "/" is all name.
    static void SplitDatabasePath(const QString& path, std::string& folder, std::string& name);

private:
    void UpdateData(bool save);

    SystemSettingsHost& m_Host;
    QString m_OpeningPath;
    // Members the controls are filled from and read into.
    QString m_Path;
    bool m_PasswordProtected = false;
    QString m_Password;
    bool m_ActiveTestingDisabled = false;
    bool m_UseWorkspace = false;

    QLineEdit* m_PathEdit = nullptr;
    QPushButton* m_BrowseButton = nullptr;
    QPushButton* m_NewDatabaseButton = nullptr;
    QCheckBox* m_ProtectCheck = nullptr;
    QLineEdit* m_PasswordEdit = nullptr;
    QCheckBox* m_ActiveTestingCheck = nullptr;
    QCheckBox* m_WorkspaceCheck = nullptr;
};
