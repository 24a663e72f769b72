// CCfgWardlinePSConfig: the "Configuration" page of the system settings window.
#include "editors/CCfgWardlinePSConfig.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <filesystem>
#include <system_error>

#include "config/CCfgWardline.h"
#include "config/CConfig.h"
#include "config/CWardlineSystemDoc.h"
#include "editors/SystemSettingsHost.h"
#include "platform/ui/MessageBox.h"

namespace {

// Values pass through three stages here: the widgets, a set of plain members, and the settings
// record, system document and host behind them. OnInitialUpdate has to run first, since it fills
// the members, pushes them into the widgets and keeps the path that SaveSettings later compares
// against. SaveSettings and OnNewDatabase both begin by reading the widgets back and take the path
// apart with SplitDatabasePath. The first writes the record and may then name another database;
// the second has a database created, names it and closes the main window.
constexpr unsigned kStringDatabaseExists = 334;
// String 337.
const char* const kTextNewDatabaseStops = "System must stop to change configuration database.";
// String 338.
const char* const kTextChangeDatabaseStops = "Changing configuration database will stop program.";
const char* const kTextPasswordNeeded =
    "Type a password to protect the configuration with, or clear \"Protect Configuration with password\".";
const char* const kTextPasswordNotStored = "The configuration password could not be stored.";

// An object name is the control number as decimal text, so 1202 becomes "1202". The Log page uses
// some of the same numbers (1202, 1203, 1204), so a lookup by name has to start at the page, not
// at a parent of both.
QString ConfigControlId(int id)
{
    return QString::number(id);
}

} // namespace

CCfgWardlinePSConfig::CCfgWardlinePSConfig(SystemSettingsHost& host, QWidget* parent) : QWidget(parent), m_Host(host)
{
    m_PathEdit = new QLineEdit(this);
    m_PathEdit->setObjectName(ConfigControlId(1202));
    m_BrowseButton = new QPushButton(QStringLiteral("..."), this);
    m_BrowseButton->setObjectName(QStringLiteral("browse1202"));
    // Inside a QDialog a push button is auto-default unless told otherwise, and Enter in the path
    // edit could then press it.
    m_BrowseButton->setAutoDefault(false);
    connect(m_BrowseButton, &QPushButton::clicked, this, &CCfgWardlinePSConfig::OnBrowse);
    m_NewDatabaseButton = new QPushButton(QStringLiteral("New Database"), this);
    m_NewDatabaseButton->setObjectName(ConfigControlId(1208));
    m_NewDatabaseButton->setAutoDefault(false);
    connect(m_NewDatabaseButton, &QPushButton::clicked, this, &CCfgWardlinePSConfig::OnNewDatabase);

    m_ProtectCheck = new QCheckBox(QStringLiteral("Protect Configuration with password"), this);
    m_ProtectCheck->setObjectName(ConfigControlId(1203));
    m_PasswordEdit = new QLineEdit(this);
    m_PasswordEdit->setObjectName(ConfigControlId(1204));
    m_PasswordEdit->setEchoMode(QLineEdit::Password);
    m_ActiveTestingCheck = new QCheckBox(QStringLiteral("Disable Active Testing"), this);
    m_ActiveTestingCheck->setObjectName(ConfigControlId(1224));
    m_WorkspaceCheck = new QCheckBox(QStringLiteral("Use Workspaces to save user settings"), this);
    m_WorkspaceCheck->setObjectName(ConfigControlId(1046));

    auto* database = new QGroupBox(QStringLiteral("Configuration Database"), this);
    auto* pathRow = new QHBoxLayout;
    pathRow->addWidget(m_PathEdit, 1);
    pathRow->addWidget(m_BrowseButton);
    auto* databaseLayout = new QVBoxLayout(database);
    // Adding the row to the group box's layout makes the box the Qt parent of the edit and the
    // button, although both were created with the page as parent.
    databaseLayout->addLayout(pathRow);
    auto* newRow = new QHBoxLayout;
    newRow->addStretch(1);
    newRow->addWidget(m_NewDatabaseButton);
    databaseLayout->addLayout(newRow);

    auto* password = new QGridLayout;
    password->addWidget(m_ProtectCheck, 0, 0, 1, 2);
    password->addWidget(new QLabel(QStringLiteral("Password"), this), 1, 0);
    password->addWidget(m_PasswordEdit, 1, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(database);
    layout->addLayout(password);
    layout->addWidget(m_ActiveTestingCheck);
    layout->addWidget(m_WorkspaceCheck);
    layout->addStretch(1);
}

// Folder "/data/cfg" and name "main" give "/data/cfg/main.kvt"; folder "/data/cfg/" gives the
// same, and name "main.old" stays as it is because any dot counts as an extension. An empty folder
// gets the slash too.
QString CCfgWardlinePSConfig::MakeDatabasePath(const std::string& folder, const std::string& name)
{
    std::string path = folder;
    if (path.empty() || path.back() != '/')
        path += '/';
    path += name;
    if (name.find('.') == std::string::npos)
        path += CConfig::kDatabaseExtension;
    return QString::fromStdString(path);
}

// "/data/cfg/main.kvt" gives "/data/cfg/" and "main.kvt". The slash stays with the folder, so
// folder + name is the path again and MakeDatabasePath adds no second one. A path that ends in a
// slash gives an empty name.
void CCfgWardlinePSConfig::SplitDatabasePath(const QString& path, std::string& folder, std::string& name)
{
    const std::string text = path.toStdString();
    const std::size_t slash = text.rfind('/');
    if (slash == std::string::npos) {
        folder.clear();
        name = text;
        return;
    }
    folder = text.substr(0, slash + 1);
    name = text.substr(slash + 1);
}

// With save the widgets are copied into the members, without it the members into the widgets.
// Neither direction touches the record, the document or the host, so a new control needs a line in
// both halves and one each in OnInitialUpdate and SaveSettings.
void CCfgWardlinePSConfig::UpdateData(bool save)
{
    if (save) {
        m_Path = m_PathEdit->text();
        m_PasswordProtected = m_ProtectCheck->isChecked();
        m_Password = m_PasswordEdit->text();
        m_ActiveTestingDisabled = m_ActiveTestingCheck->isChecked();
        m_UseWorkspace = m_WorkspaceCheck->isChecked();
        return;
    }
    m_PathEdit->setText(m_Path);
    m_ProtectCheck->setChecked(m_PasswordProtected);
    m_PasswordEdit->setText(m_Password);
    m_ActiveTestingCheck->setChecked(m_ActiveTestingDisabled);
    m_WorkspaceCheck->setChecked(m_UseWorkspace);
}

// The opening path is built by MakeDatabasePath, extension included, and the edit starts with the
// same text; an untouched edit therefore compares equal in SaveSettings and raises no question.
void CCfgWardlinePSConfig::OnInitialUpdate()
{
    CWardlineSystemDoc& doc = m_Host.GetSystemDoc();
    CCfgWardline& settings = m_Host.GetSettings();
    m_OpeningPath = MakeDatabasePath(doc.GetDatabasePath(), doc.GetDatabaseName());
    m_Path = m_OpeningPath;
    m_PasswordProtected = settings.IsPasswordProtected();
    // The stored password is a hash: there is nothing to show back.
    m_Password.clear();
    m_ActiveTestingDisabled = settings.IsActiveTestingDisabled();
    m_UseWorkspace = m_Host.IsUseWorkspace();
    UpdateData(false);
}

// Runs in two parts: the password steps, which can refuse, and then the plain setters. A new check
// that can refuse belongs before the first write. An empty edit is accepted with protection on as
// long as the record already holds a password.
CCfgWardlinePSConfig::SaveResult CCfgWardlinePSConfig::SaveSettings()
{
    UpdateData(true);
    CCfgWardline& settings = m_Host.GetSettings();
    // The checks and the hashing come first, so that a refusal leaves the
    // record as it was.
    if (m_PasswordProtected && m_Password.isEmpty() && settings.GetConfigPassword().empty()) {
        ui::MessageBox(kTextPasswordNeeded, ui::MB_OK, ui::MB_ICONWARNING);
        m_PasswordEdit->setFocus();
        return SaveResult::Refused;
    }
    // A typed password is stored whether or not protection is checked. This is the last step that
    // can refuse, so the setters below run only once it has succeeded or was not needed.
    if (!m_Password.isEmpty() && !settings.SetConfigPassword(m_Password.toStdString())) {
        ui::MessageBox(kTextPasswordNotStored, ui::MB_OK, ui::MB_ICONERROR);
        return SaveResult::Refused;
    }
    settings.SetActiveTestingDisabled(m_ActiveTestingDisabled);
    settings.SetPasswordProtected(m_PasswordProtected);
    m_Host.SetUseWorkspace(m_UseWorkspace);

    // The comparison is by text, so another spelling of the same file counts as a change.
    if (m_Path == m_OpeningPath)
        return SaveResult::Saved;
    // Cancel still returns Saved, because the settings above are already in the record; only the
    // database names stay as they were.
    if (ui::MessageBox(kTextChangeDatabaseStops, ui::MB_OKCANCEL, ui::MB_ICONQUESTION) != ui::IDOK)
        return SaveResult::Saved;
    std::string folder;
    std::string name;
    SplitDatabasePath(m_Path, folder, name);
    CWardlineSystemDoc& doc = m_Host.GetSystemDoc();
    doc.SetDatabasePath(folder);
    doc.SetDatabaseName(name);
    return SaveResult::DatabaseChanged;
}

// Only the path is used from what UpdateData reads; the page's other settings are not written to
// the record here. The steps run from harmless to final: look for the file, ask, create, name the
// new database in the document, close the window.
void CCfgWardlinePSConfig::OnNewDatabase()
{
    UpdateData(true);
    std::string folder;
    std::string name;
    SplitDatabasePath(m_Path, folder, name);
    // The extension has to be added before the existence test, or "main" would be looked up
    // instead of "main.kvt".
    if (name.find('.') == std::string::npos)
        name += CConfig::kDatabaseExtension;
    std::error_code error;
    // The overload with an error code reports a failed lookup through it instead of throwing into
    // the button's slot.
    if (std::filesystem::exists(std::filesystem::path(folder + name), error)) {
        ui::MessageBox(kStringDatabaseExists, ui::MB_OK);
        return;
    }
    if (ui::MessageBox(kTextNewDatabaseStops, ui::MB_OKCANCEL, ui::MB_ICONQUESTION) != ui::IDOK)
        return;
    // A database that could not be made leaves the program on the one it has.
    if (!m_Host.CreateDatabase(folder, name))
        return;
    CWardlineSystemDoc& doc = m_Host.GetSystemDoc();
    doc.SetDatabasePath(folder);
    doc.SetDatabaseName(name);
    m_Host.CloseMainWindow();
}

// Only the text of the edit changes here; the member and the document follow when SaveSettings or
// OnNewDatabase reads the widgets.
void CCfgWardlinePSConfig::OnBrowse()
{
    QFileDialog dialog(this, QStringLiteral("Configuration Database"), m_PathEdit->text());
    dialog.setNameFilter(QStringLiteral("*.kvt"));
    // A name not yet taken may be typed, for "New Database".
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.selectFile(m_PathEdit->text());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    m_PathEdit->setText(dialog.selectedFiles().constFirst());
}
