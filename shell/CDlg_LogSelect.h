// CDlg_LogSelect: "Select Log View": opens the log view of all events
// ("All") or of one log group of the configuration. "OK" always closes.
#pragma once

#include "shell/SelectionDialog.h"

class CWardlineApp;

class CDlg_LogSelect : public SelectionDialog {
    Q_OBJECT

public:
    explicit CDlg_LogSelect(CWardlineApp& app, QWidget* parent = nullptr);

protected:
    void Fill() override;
    bool OpenSelection() override;

private:
    CWardlineApp& m_App;
};
