// CDlg_AssignAdapter: the "Network Interface Assignment" dialog. It lists
// the adapters of the monitor's latest adapter snapshot beside the network
// interfaces bound to them and lets the user bind an adapter to an existing
// interface, create an interface for an adapter or release a binding. Every
// change is saved to the configuration store at once.
#pragma once

#include <QDialog>

#include "capture/source/AdapterSet.h"

class ApplicationState;
class CWardlineSystemDoc;

class CDlg_AssignAdapter : public QDialog {
    Q_OBJECT
public:
    CDlg_AssignAdapter(CWardlineSystemDoc& doc, ApplicationState& app, QWidget* parent = nullptr);
    ~CDlg_AssignAdapter() override;

    // Keeps the snapshot. With exactly one adapter the interfaces are made
    // and bound without questions and the result is returned (the caller
    // then need not show the dialog); otherwise false.
    bool SetAdapterList(const AdapterInfoSet& snapshot);

private:
    CWardlineSystemDoc& m_Doc;
    ApplicationState& m_App;
    AdapterInfoSet m_AdapterInfoSet;
    int m_AdapterCount = 0;
};
