// CSummaryTreeCtrl: the summary tab's tree of values.
#include "displays/CSummaryTreeCtrl.h"

#include "platform/ui/View.h"

CSummaryTreeCtrl::CSummaryTreeCtrl(QWidget* parent) : QTreeWidget(parent) {}

CSummaryTreeCtrl::~CSummaryTreeCtrl() = default;

void CSummaryTreeCtrl::SetView(ui::View*) {}
void CSummaryTreeCtrl::Place(int, int) {}
void CSummaryTreeCtrl::SetupColumns() {}
void CSummaryTreeCtrl::BuildTree() {}
bool CSummaryTreeCtrl::IsBuilt() const { return false; }
int CSummaryTreeCtrl::GetMode() const { return MODE_DEVICE; }
void CSummaryTreeCtrl::SetRootTitle(const QString&) {}
void CSummaryTreeCtrl::SetCurrentSampleCaption(const QString&) {}
void CSummaryTreeCtrl::UpdateCurrentSample() {}
void CSummaryTreeCtrl::UpdateIntervals() {}
void CSummaryTreeCtrl::UpdateTopHosts() {}
void CSummaryTreeCtrl::UpdateTopProtocols() {}
void CSummaryTreeCtrl::AddDeviceRow(SummaryRow&) {}
void CSummaryTreeCtrl::UpdateClassRows(const SummaryRowList&) {}
void CSummaryTreeCtrl::Refresh() {}
QString CSummaryTreeCtrl::GetItemText(int, int) const { return QString(); }
int CSummaryTreeCtrl::GetVisibleRowCount() const { return 0; }
void CSummaryTreeCtrl::PrepareForPrint() {}
