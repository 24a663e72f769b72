#include "editors/CDlg_AssignAdapter.h"

CDlg_AssignAdapter::CDlg_AssignAdapter(CWardlineSystemDoc& doc, ApplicationState& app, QWidget* parent)
    : QDialog(parent), m_Doc(doc), m_App(app)
{
}

CDlg_AssignAdapter::~CDlg_AssignAdapter() = default;

bool CDlg_AssignAdapter::SetAdapterList(const AdapterInfoSet& snapshot)
{
    m_AdapterInfoSet = snapshot;
    m_AdapterCount = snapshot.GetCount();
    return false;
}
