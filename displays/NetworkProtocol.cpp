// NetworkProtocol: the network window's protocol tab.
#include "displays/NetworkProtocol.h"

#include "displays/ProtocolValues.h"

namespace {

// Gives the protocol table its column titles, cell texts and sort keys. TrafficOf reduces a table
// row to four numbers of one traffic type, while the cell and sort methods read a ProtocolLine and
// leave the name column without a value here.
const char* const kColumnTitles[NetworkProtocol::COLUMN_COUNT] = {"Protocol", "Current", "Total"};

} // namespace

NetworkProtocol::NetworkProtocol(QWidget* parent) : ProtocolView(false, parent) {}

NetworkProtocol::~NetworkProtocol()
{
    // Called here because the object is still a NetworkProtocol, so virtual calls reach this
    // class's overrides; in the base destructor they no longer would.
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

QString NetworkProtocol::ProtocolCellText(const ProtocolLine& line, int column) const
{
    switch (column) {
    case COLUMN_CURRENT:
        return FormatValue(line.m_PlottedCurrent, line.m_CurrentSum, line.m_Percent);
    case COLUMN_TOTAL:
        return FormatValue(line.m_PlottedTotal, line.m_TotalSum, line.m_Percent);
    default:
        return QString();
    }
}

double NetworkProtocol::ProtocolSortValue(const ProtocolLine& line, int column) const
{
    // Sorts on the plotted number, not the cell text, so 9 comes before 10.
    switch (column) {
    case COLUMN_CURRENT:
        return line.m_PlottedCurrent;
    case COLUMN_TOTAL:
        return line.m_PlottedTotal;
    default:
        return 0;
    }
}
