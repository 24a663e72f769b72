// DeviceProtocol: the device window's protocol tab.
#include "displays/DeviceProtocol.h"

#include "displays/CDisplayDoc.h"
#include "displays/ProtocolValues.h"

namespace {

// Supplies the protocol tab's column titles, cell texts and sort values on top of ProtocolView. A
// row's counters pass through TrafficOf, which picks one traffic type and sorts them into in and
// out; ProtocolCellText and ProtocolSortValue then read the finished line. These titles, the
// Column enum and both switches are tied by column number, so a new column has to be added to all
// of them.
const char* const kColumnTitles[DeviceProtocol::COLUMN_COUNT] = {
    "Protocol", "Data In", "Data Out", "Total In", "Total Out",
};

} // namespace

DeviceProtocol::DeviceProtocol(QWidget* parent) : ProtocolView(true, parent) {}

DeviceProtocol::~DeviceProtocol()
{
    // Called while the object is still a DeviceProtocol: a virtual call made during the teardown
    // reaches this class's overrides, which it no longer would from the base destructor.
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
        // The second flag is folded into the first and nothing is cleared, so a row with neither
        // flag stays unmarked and a repeated call changes nothing.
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

QString DeviceProtocol::ProtocolCellText(const ProtocolLine& line, int column) const
{
    const Traffic& traffic = line.m_Traffic;
    switch (column) {
    case COLUMN_DATA_IN:
        // Data In and Data Out are given the same sum, and the two total columns share the other
        // one, so the in and out figures of a pair are measured against one base.
        return FormatValue(traffic.m_CurrentIn, line.m_CurrentSum, line.m_Percent);
    case COLUMN_DATA_OUT:
        return FormatValue(traffic.m_CurrentOut, line.m_CurrentSum, line.m_Percent);
    case COLUMN_TOTAL_IN:
        return FormatValue(traffic.m_TotalIn, line.m_TotalSum, line.m_Percent);
    case COLUMN_TOTAL_OUT:
        return FormatValue(traffic.m_TotalOut, line.m_TotalSum, line.m_Percent);
    default:
        return QString();
    }
}

double DeviceProtocol::ProtocolSortValue(const ProtocolLine& line, int column) const
{
    switch (column) {
    case COLUMN_DATA_IN:
        return line.m_Traffic.m_CurrentIn;
    case COLUMN_DATA_OUT:
        return line.m_Traffic.m_CurrentOut;
    case COLUMN_TOTAL_IN:
        return line.m_Traffic.m_TotalIn;
    case COLUMN_TOTAL_OUT:
        return line.m_Traffic.m_TotalOut;
    default:
        // The name column also ends here; the 0 gives no order among names.
        return 0;
    }
}
