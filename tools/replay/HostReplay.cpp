// HostReplay: learning and the CSV of korvane-replay --hosts.
#include "tools/replay/HostReplay.h"

#include "capture/Packet.h"
#include "tools/replay/ReplayMode.h"

namespace replay {

std::string FormatHostRow(const HostAddress& host)
{
    std::string row;
    row += host.HasMac() ? CsvField(host.GetMac()->FormatAddress()) : std::string();
    row += ',';
    row += host.HasIp() ? CsvField(host.GetIp()->FormatAddress()) : std::string();
    row += ',';
    row += host.HasIpx() ? CsvField(host.GetIpx()->FormatAddress()) : std::string();
    row += ',';
    row += GetHostAddressStateName(host.GetMacState());
    row += ',';
    row += GetHostAddressStateName(host.GetIpState());
    row += ',';
    row += GetHostAddressStateName(host.GetIpxState());
    return row;
}

HostReplay::HostReplay() : m_Table(HostNameTables{&m_MacNames, &m_IpNames, &m_IpxNames}) {}

HostReplay::~HostReplay() { m_Table.Clear(); }

void HostReplay::Learn(const Packet& packet)
{
    m_Table.LearnSource(packet);
    m_Table.LearnDestination(packet);
}

void HostReplay::WriteCsv(std::ostream& out) const
{
    out << kHostsHeader << '\n';
    for (int i = 0; i < m_Table.GetCount(); ++i)
        out << FormatHostRow(*m_Table.GetAt(i)) << '\n';
}

} // namespace replay
