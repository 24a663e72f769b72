// CCfgWardlnPSHistory: the history database name and startup flag.
#include "editors/CCfgWardlnPSHistory.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <string>

#include "editors/SystemSettingsHost.h"
#include "platform/ui/MessageBox.h"

namespace {
namespace history_page {

// String 338.
constexpr unsigned kStringChangeDatabase = 338;
// Shown when the string resource gives no text, so the question is not blank.
constexpr const char* kChangeDatabase = "Changing configuration database will stop program.";

constexpr const char* kDefaultExtension = ".mdb";

} // namespace history_page
} // namespace

CCfgWardlnPSHistory::CCfgWardlnPSHistory(SystemSettingsHost& host, QWidget* parent) : QWidget(parent), m_Host(host)
{
    setWindowTitle(QStringLiteral("History"));
    m_Folder = new QLineEdit(this);
    m_Folder->setObjectName(QStringLiteral("1171"));
    m_Folder->setReadOnly(true);
    m_Name = new QLineEdit(this);
    m_Name->setObjectName(QStringLiteral("1172"));
    m_OpenOnStartup = new QCheckBox(QStringLiteral("Open new history database on startup."), this);
    m_OpenOnStartup->setObjectName(QStringLiteral("1288"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("History database path:"), this));
    layout->addWidget(m_Folder);
    layout->addWidget(new QLabel(QStringLiteral("History database name:"), this));
    layout->addWidget(m_Name);
    layout->addWidget(m_OpenOnStartup);
    layout->addStretch(1);
}

// Must run before SaveSettings, which compares the name edit with the host's name and would
// otherwise see an empty edit.
void CCfgWardlnPSHistory::OnInitialUpdate()
{
    m_Folder->setText(QString::fromStdString(m_Host.GetDatabaseFolder()));
    m_Name->setText(QString::fromStdString(m_Host.GetHistoryDatabaseName()));
    m_OpenOnStartup->setChecked(m_Host.IsOpenHistoryOnStartup());
}

bool CCfgWardlnPSHistory::SaveSettings()
{
    using namespace history_page;
    // Stored before the name is looked at, so the flag is kept even when the name is unchanged or
    // the user cancels.
    m_Host.SetOpenHistoryOnStartup(m_OpenOnStartup->isChecked());
    std::string name = m_Name->text().toStdString();
    // The extension is added before the comparison, so typing "plant" while the host holds
    // "plant.mdb" counts as no change and asks nothing. A name with a dot anywhere, such as
    // "plant.old", is taken as typed.
    if (name.find('.') == std::string::npos)
        name += kDefaultExtension;
    if (name == m_Host.GetHistoryDatabaseName())
        return false;
    QString question = ui::LoadString(kStringChangeDatabase);
    if (question.isEmpty())
        question = QString::fromUtf8(kChangeDatabase);
    // On cancel the host keeps its name, while the edit still shows the typed one. False means
    // that the name did not change, not that saving failed.
    if (ui::MessageBox(question, ui::MB_OKCANCEL) != ui::IDOK)
        return false;
    m_Host.SetHistoryDatabaseName(name);
    return true;
}
