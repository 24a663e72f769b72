// "Select Log View": the all-events log view or a log group's.
#include "shell/CDlg_LogSelect.h"

#include <QComboBox>

#include "config/CCfgLogGroup.h"
#include "config/CWardlineSystemDoc.h"
#include "platform/ui/MessageBox.h"
#include "shell/CWardlineApp.h"
#include "shell/ViewAdmin.h"

namespace {

// "All": the entry of the view of all events.
constexpr unsigned kStringAllEvents = 259;

} // namespace

CDlg_LogSelect::CDlg_LogSelect(CWardlineApp& app, QWidget* parent)
    : SelectionDialog(QStringLiteral("Select Log View"), QStringLiteral("Group"), false, parent), m_App(app)
{
}

void CDlg_LogSelect::Fill()
{
    // The "All" entry is told apart by its data, not its text: a log group
    // may be called "All" too.
    std::vector<Entry> entries;
    entries.emplace_back(ui::LoadString(kStringAllEvents), QVariant(true));
    for (const auto& group : m_App.GetSystemDoc().GetLogGroups())
        entries.emplace_back(QString::fromStdString(group->GetName()), QVariant(false));
    SetEntries(std::move(entries));
}

bool CDlg_LogSelect::OpenSelection()
{
    const int index = Combo()->currentIndex();
    if (index >= 0) {
        const bool all = Combo()->itemData(index).toBool();
        m_App.GetViewAdministration().OpenLogView(all ? std::string() : Combo()->itemText(index).toStdString());
    }
    return true;
}
