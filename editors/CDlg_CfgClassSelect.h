// CDlg_CfgClassSelect: "Configure Class": pick a configured device class by
// name to open its configuration window, or type a new name to create one.
#pragma once

#include "editors/CfgSelectDialog.h"

class CDlg_CfgClassSelect final : public CfgSelectDialog {
    Q_OBJECT
public:
    static constexpr int IDD = 219;
    static constexpr int IDC_NAME = 1107;

    explicit CDlg_CfgClassSelect(ConfigSelectHost& host, QWidget* parent = nullptr);

    // A known class opens; any other name goes through "New"; the dialog
    // ends either way.
    void OnOK() override;

protected:
    // A new class of that name, stored, entered in the explorer, then its
    // window.
    bool CreateAndOpen(const std::string& name) override;
};
