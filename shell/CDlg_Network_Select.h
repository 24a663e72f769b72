// CDlg_Network_Select: "Select Network Interface": opens the display window
// of the network interface whose name is picked from the list or typed. A
// name that is no network's leaves the dialog as it is.
#pragma once

#include "shell/SelectionDialog.h"

class CWardlineApp;

class CDlg_Network_Select : public SelectionDialog {
    Q_OBJECT

public:
    explicit CDlg_Network_Select(CWardlineApp& app, QWidget* parent = nullptr);

protected:
    void Fill() override;
    bool OpenSelection() override;

private:
    CWardlineApp& m_App;
};
