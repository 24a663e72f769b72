// "Select Network Interface": a network interface's display window.
#include "shell/CDlg_Network_Select.h"

#include <QComboBox>

#include "config/ExplorerInfo.h"
#include "shell/CWardlineApp.h"
#include "shell/ViewAdmin.h"

// Offers the names in the application's network map and opens the display window of the one
// confirmed. Fill hands the names to the base dialog, and OpenSelection looks the combo box's text
// up in the same map.
CDlg_Network_Select::CDlg_Network_Select(CWardlineApp& app, QWidget* parent)
    : SelectionDialog(QStringLiteral("Select Network Interface"), QStringLiteral("Name"), true, parent), m_App(app)
{
}

void CDlg_Network_Select::Fill()
{
    // Each entry carries an empty QVariant: OpenSelection goes by the name alone.
    std::vector<Entry> entries;
    for (const auto& entry : m_App.GetNetworkMap())
        entries.emplace_back(QString::fromStdString(entry.first), QVariant());
    SetEntries(std::move(entries));
}

bool CDlg_Network_Select::OpenSelection()
{
    // The text as it stands, picked or typed; names compare exactly.
    const ApplicationState::NameMap& networks = m_App.GetNetworkMap();
    const auto found = networks.find(Combo()->currentText().toStdString());
    // A name can be mapped to a null item, which is refused like an unknown name.
    if (found == networks.end() || found->second == nullptr)
        return false;
    m_App.GetViewAdministration().OpenNetworkView(*found->second);
    return true;
}
