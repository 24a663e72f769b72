// CDlg_ClassSelect: "Select Class": picks a configured class by name and
// opens its summary window. The list is the application's class names, each
// entry carrying the class's explorer item; a class deleted since the list
// was filled is not opened.
#pragma once

#include "shell/SelectionDialog.h"

class CWardlineApp;
class ExplorerInfo;

class CDlg_ClassSelect : public SelectionDialog {
    Q_OBJECT

public:
    explicit CDlg_ClassSelect(CWardlineApp& app, QWidget* parent = nullptr);

protected:
    void Fill() override;
    bool OpenSelection() override;

private:
    CWardlineApp& m_App;
};
