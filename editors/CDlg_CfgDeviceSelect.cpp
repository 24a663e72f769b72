// CDlg_CfgDeviceSelect: the device names of the configuration, "Edit" and
// "New".
#include "editors/CDlg_CfgDeviceSelect.h"

#include "config/CCfgDevice.h"
#include "config/CWardlineSystemDoc.h"
#include "config/ExplorerInfo.h"
#include "editors/ConfigSelectHost.h"
#include "platform/ui/MessageBox.h"

namespace {

// Gathers the names in the order the document holds its devices, and runs while the base class is
// being constructed, so it uses nothing of the dialog itself.
std::vector<std::string> DeviceSelectNames(CWardlineSystemDoc& doc)
{
    std::vector<std::string> names;
    for (const auto& device : doc.GetDevices())
        names.push_back(device->GetName());
    return names;
}

} // namespace

CDlg_CfgDeviceSelect::CDlg_CfgDeviceSelect(ConfigSelectHost& host, QWidget* parent)
    : CfgSelectDialog(host, QStringLiteral("Configure Device"), QStringLiteral("Device"), IDC_NAME,
                      DeviceSelectNames(host.GetSystemDoc()), parent)
{
}

void CDlg_CfgDeviceSelect::OnOK()
{
    // Restricting the lookup to device items keeps an equal name of another kind from opening the
    // device window.
    if (ExplorerInfo* item = FindLive(GetName(), ExplorerInfo::KIND_DEVICE))
        m_Host.OpenDeviceConfiguration(*item);
    else
        NewRecord();
    End();
}

bool CDlg_CfgDeviceSelect::CreateAndOpen(const std::string& name)
{
    bool storeRefused = false;
    // There is no name check beforehand: the call reports a taken name by returning null with
    // storeRefused still false. The flag must start as false for that to work. No source device is
    // passed, so there are no settings to copy.
    ExplorerInfo* item = m_Host.GetSystemDoc().CreateNewDeviceQuiet(name, std::string(), nullptr, &storeRefused);
    if (item == nullptr) {
        // A refused store has shown its own box: the name is not the cause.
        if (!storeRefused)
            ShowNameInUse(name, ui::MB_ICONERROR);
        return false;
    }
    m_Host.OpenDeviceConfiguration(*item);
    return true;
}
