// DeviceProtocol: the device window's protocol tab.
#include "displays/DeviceProtocol.h"

#include <QTreeWidgetItem>

#include "displays/CDisplayDoc.h"
#include "displays/ProtocolValues.h"

namespace {

const char* const kColumnTitles[DeviceProtocol::COLUMN_COUNT] = {
    "Protocol", "Data In", "Data Out", "Total In", "Total Out",
};

} // namespace

DeviceProtocol::DeviceProtocol(QWidget* parent) : ProtocolView(true, parent) {}

DeviceProtocol::~DeviceProtocol()
{
    Destroy();
}

QString DeviceProtocol::GetColumnTitle(int index) const
{
    return index >= 0 && index < COLUMN_COUNT ? QString::fromLatin1(kColumnTitles[index]) : QString();
}

void DeviceProtocol::MarkShownRows(DisplayTable& table)
{
    ProtocolValueTable& rows = table.m_ProtocolRows;
    for (std::size_t index = 0; index < rows.GetSize(); ++index) {
        PROT_VALUES* row = rows.GetAt(index);
        if (row->m_SecondFlag)
            row->m_FirstFlag = true;
    }
}

ProtocolView::Traffic DeviceProtocol::TrafficOf(const PROT_VALUES& row, int trafficType) const
{
    // The document keeps what the device received in the first pair (the
    // protocols-received reply) and what it sent in the second (the
    // protocols-sent reply).
    Traffic traffic;
    traffic.m_CurrentIn = CounterValue(row.m_FirstCurrent, trafficType);
    traffic.m_TotalIn = CounterValue(row.m_FirstTotal, trafficType);
    traffic.m_CurrentOut = CounterValue(row.m_SecondCurrent, trafficType);
    traffic.m_TotalOut = CounterValue(row.m_SecondTotal, trafficType);
    return traffic;
}

void DeviceProtocol::WriteProtocolCells(QTreeWidgetItem& item, const Traffic& traffic, double, double,
                                        double currentSum, double totalSum, bool percent)
{
    SetCellText(item, COLUMN_DATA_IN, FormatValue(traffic.m_CurrentIn, currentSum, percent));
    SetCellText(item, COLUMN_DATA_OUT, FormatValue(traffic.m_CurrentOut, currentSum, percent));
    SetCellText(item, COLUMN_TOTAL_IN, FormatValue(traffic.m_TotalIn, totalSum, percent));
    SetCellText(item, COLUMN_TOTAL_OUT, FormatValue(traffic.m_TotalOut, totalSum, percent));
    SetSortValue(item, COLUMN_DATA_IN, traffic.m_CurrentIn);
    SetSortValue(item, COLUMN_DATA_OUT, traffic.m_CurrentOut);
    SetSortValue(item, COLUMN_TOTAL_IN, traffic.m_TotalIn);
    SetSortValue(item, COLUMN_TOTAL_OUT, traffic.m_TotalOut);
}
