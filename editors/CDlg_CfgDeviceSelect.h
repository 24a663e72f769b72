// CDlg_CfgDeviceSelect: "Configure Device": pick a configured device by
// name to open its configuration window, or type a new name to create one.
#pragma once

#include "editors/CfgSelectDialog.h"

class CDlg_CfgDeviceSelect final : public CfgSelectDialog {
    Q_OBJECT
public:
    static constexpr int IDD = 207;
    static constexpr int IDC_NAME = 1079;

    explicit CDlg_CfgDeviceSelect(ConfigSelectHost& host, QWidget* parent = nullptr);

    // A known device opens; any other name goes through "New"; the dialog
    // ends either way.
    void OnOK() override;

protected:
    // A new device of that name, in no class, stored, then its window.
    bool CreateAndOpen(const std::string& name) override;
};
