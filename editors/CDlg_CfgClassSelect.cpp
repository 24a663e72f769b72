// CDlg_CfgClassSelect: the class names of the configuration, "Edit" and
// "New".
#include "editors/CDlg_CfgClassSelect.h"

#include "config/ApplicationState.h"
#include "config/CCfgClass.h"
#include "config/CWardlineSystemDoc.h"
#include "config/ExplorerInfo.h"
#include "editors/ConfigSelectHost.h"
#include "platform/ui/MessageBox.h"

namespace {

// Collected once, when the dialog is built, so classes added later do not show up in this list.
std::vector<std::string> ClassSelectNames(CWardlineSystemDoc& doc)
{
    std::vector<std::string> names;
    for (const auto& deviceClass : doc.GetClasses())
        names.push_back(deviceClass->GetName());
    return names;
}

} // namespace

CDlg_CfgClassSelect::CDlg_CfgClassSelect(ConfigSelectHost& host, QWidget* parent)
    : CfgSelectDialog(host, QStringLiteral("Configure Class"), QStringLiteral("Class"), IDC_NAME,
                      ClassSelectNames(host.GetSystemDoc()), parent)
{
}

void CDlg_CfgClassSelect::OnOK()
{
    // Looked up when OK is pressed, and by kind as well as name, so only a class item leads to the
    // class window.
    if (ExplorerInfo* item = FindLive(GetName(), ExplorerInfo::KIND_CLASS))
        m_Host.OpenClassConfiguration(*item);
    else
        NewRecord();
    End();
}

bool CDlg_CfgClassSelect::CreateAndOpen(const std::string& name)
{
    // Checked before anything is created, so a taken name leaves the configuration unchanged.
    if (m_Host.GetApplicationState().GetClassMap().count(name) != 0) {
        ShowNameInUse(name, ui::MB_ICONERROR);
        return false;
    }
    CWardlineSystemDoc& doc = m_Host.GetSystemDoc();
    // A refused store shows the database-error box itself.
    ExplorerInfo* item = doc.CreateNewClass(name);
    // The order matters: AddClass needs the created item, and the window opens only when both
    // steps have succeeded.
    if (item == nullptr || !doc.AddClass(*item))
        return false;
    m_Host.OpenClassConfiguration(*item);
    return true;
}
