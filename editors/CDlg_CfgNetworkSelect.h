// CDlg_CfgNetworkSelect: "Configure Network I/F": pick a configured network
// interface by name to open its configuration window, or type a new name to
// create one.
#pragma once

#include "editors/CfgSelectDialog.h"

class CDlg_CfgNetworkSelect final : public CfgSelectDialog {
    Q_OBJECT
public:
    static constexpr int IDD = 230;
    static constexpr int IDC_NAME = 1156;

    explicit CDlg_CfgNetworkSelect(ConfigSelectHost& host, QWidget* parent = nullptr);

    // A known network opens; an empty name goes through "New" (which asks
    // for one); an unknown name is created and opened. The dialog ends.
    void OnOK() override;

protected:
    // A new network of that name, stored, then its window.
    bool CreateAndOpen(const std::string& name) override;
};
