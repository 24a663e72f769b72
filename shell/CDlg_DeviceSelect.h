// CDlg_DeviceSelect: "Select Device ": picks a configured device by name and
// opens its display window ("OK", "Apply"), its active test ("Test") or a
// trace route to it ("Trace Route"). The list is the application's device
// names, each entry carrying the device's explorer item; a device deleted
// since the list was filled is not opened.
#pragma once

#include "shell/SelectionDialog.h"

class CWardlineApp;
class ExplorerInfo;

class CDlg_DeviceSelect : public SelectionDialog {
    Q_OBJECT

public:
    explicit CDlg_DeviceSelect(CWardlineApp& app, QWidget* parent = nullptr);

    // The device of the selected entry while it is live and a device, else
    // null.
    ExplorerInfo* SelectedDevice() const;

protected:
    void Fill() override;
    bool OpenSelection() override;

private:
    void Test();
    void TraceRoute();

    CWardlineApp& m_App;
};
