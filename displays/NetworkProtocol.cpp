// NetworkProtocol: the network window's protocol tab.
#include "displays/NetworkProtocol.h"

#include <QTreeWidgetItem>

#include "displays/ProtocolValues.h"

namespace {

const char* const kColumnTitles[NetworkProtocol::COLUMN_COUNT] = {"Protocol", "Current", "Total"};

} // namespace

NetworkProtocol::NetworkProtocol(QWidget* parent) : ProtocolView(false, parent) {}

NetworkProtocol::~NetworkProtocol()
{
    Destroy();
}

QString NetworkProtocol::GetColumnTitle(int index) const
{
    return index >= 0 && index < COLUMN_COUNT ? QString::fromLatin1(kColumnTitles[index]) : QString();
}

ProtocolView::Traffic NetworkProtocol::TrafficOf(const PROT_VALUES& row, int trafficType) const
{
    Traffic traffic;
    traffic.m_CurrentOut = CounterValue(row.m_FirstCurrent, trafficType);
    traffic.m_TotalOut = CounterValue(row.m_FirstTotal, trafficType);
    traffic.m_CurrentIn = CounterValue(row.m_SecondCurrent, trafficType);
    traffic.m_TotalIn = CounterValue(row.m_SecondTotal, trafficType);
    return traffic;
}

void NetworkProtocol::WriteProtocolCells(QTreeWidgetItem& item, const Traffic&, double plottedCurrent,
                                         double plottedTotal, double currentSum, double totalSum, bool percent)
{
    SetCellText(item, COLUMN_CURRENT, FormatValue(plottedCurrent, currentSum, percent));
    SetCellText(item, COLUMN_TOTAL, FormatValue(plottedTotal, totalSum, percent));
    SetSortValue(item, COLUMN_CURRENT, plottedCurrent);
    SetSortValue(item, COLUMN_TOTAL, plottedTotal);
}
