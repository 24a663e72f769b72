// HostReplay: the host learning of the monitor, fed from a replayed capture.
// It owns the name tables (without name look-ups) and a host table, learns
// both sides of every packet the way the monitor's environment does, and
// writes the learnt hosts as CSV for korvane-replay --hosts.
#pragma once

#include <ostream>
#include <string>

#include "capture/HostTable.h"
#include "capture/NameTable.h"

class Packet;

namespace replay {

// The header of the host rows.
inline constexpr const char* kHostsHeader = "mac,ip,ipx,mac_state,ip_state,ipx_state";

// One host as a CSV row without line break: the address texts (empty when the
// host has no such address), then the three state names.
std::string FormatHostRow(const HostAddress& host);

class HostReplay {
public:
    HostReplay();
    ~HostReplay();
    HostReplay(const HostReplay&) = delete;
    HostReplay& operator=(const HostReplay&) = delete;

    // Learns the source side, then the destination side of the packet.
    void Learn(const Packet& packet);

    HostTable& GetTable() { return m_Table; }
    const HostTable& GetTable() const { return m_Table; }

    // The header, then one row per host in the host table's order (the
    // order in which the hosts joined it).
    void WriteCsv(std::ostream& out) const;

private:
    MacAddressTable m_MacNames;
    IpAddressTable m_IpNames{false};
    IpxAddressTable m_IpxNames;
    HostTable m_Table;
};

} // namespace replay
