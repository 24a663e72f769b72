// CDlg_CfgNetworkSelect: the network interface names of the configuration,
// "Edit" and "New".
#include "editors/CDlg_CfgNetworkSelect.h"

#include "config/ApplicationState.h"
#include "config/CCfgNet.h"
#include "config/CWardlineSystemDoc.h"
#include "config/ExplorerInfo.h"
#include "editors/ConfigSelectHost.h"
#include "platform/ui/MessageBox.h"

namespace {

// Returns plain copies of the names, so the list given to the base class does not depend on the
// network objects staying alive.
std::vector<std::string> NetworkSelectNames(CWardlineSystemDoc& doc)
{
    std::vector<std::string> names;
    for (const auto& network : doc.GetNetworks())
        names.push_back(network->GetName());
    return names;
}

} // namespace

CDlg_CfgNetworkSelect::CDlg_CfgNetworkSelect(ConfigSelectHost& host, QWidget* parent)
    : CfgSelectDialog(host, QStringLiteral("Configure Network I/F"), QStringLiteral("Network"), IDC_NAME,
                      NetworkSelectNames(host.GetSystemDoc()), parent)
{
}

void CDlg_CfgNetworkSelect::OnOK()
{
    const std::string name = GetName();
    // One copy of the name serves the lookup. A null result, for an unknown name or one of another
    // kind, sends control to NewRecord.
    if (ExplorerInfo* item = FindLive(name, ExplorerInfo::KIND_NETWORK))
        m_Host.OpenNetworkConfiguration(*item);
    else
        NewRecord();
    End();
}

bool CDlg_CfgNetworkSelect::CreateAndOpen(const std::string& name)
{
    // The duplicate test comes first so that a null from the creation call below can be treated as
    // a refused store, without a second message. The name-in-use box has no icon here.
    if (m_Host.GetApplicationState().GetNetworkMap().count(name) != 0) {
        ShowNameInUse(name, ui::MB_ICONNONE);
        return false;
    }
    // A refused store shows the database-error box itself.
    ExplorerInfo* item = m_Host.GetSystemDoc().CreateNewNetworkQuiet(name);
    if (item == nullptr)
        return false;
    m_Host.OpenNetworkConfiguration(*item);
    return true;
}
