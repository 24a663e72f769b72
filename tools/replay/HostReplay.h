// HostReplay: the accounting of the monitor, fed from a replayed capture. It
// owns a private environment (name tables without look-ups, host table,
// interface table, tuple pool) and one conversation pool on it, and writes
// what they hold as CSV for korvane-replay: --hosts (the learnt hosts with
// what each sent and received), --conversations (one row per tuple) and
// --totals. Every figure is read from the conversations, the way the
// monitoring windows read them; nothing is counted beside the engine.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include "capture/accounting/Environment.h"
#include "capture/hosts/HostTable.h"
#include "capture/accounting/Traffic.h"

class Packet;

namespace replay {

// The header of the host rows: the addresses and their states, then the
// host's traffic as source and as destination.
inline constexpr const char* kHostsHeader =
    "mac,ip,ipx,mac_state,ip_state,ipx_state,frames_sent,octets_sent,frames_received,octets_received";
// The header of the conversation rows and of the totals row.
inline constexpr const char* kConversationsHeader =
    "source,destination,interface,link,network,transport,session,presentation,reference_session,frames,octets";
inline constexpr const char* kTotalsHeader = "frames,octets";

// The address part of a host row without line break: the address texts
// (empty when the host has no such address), then the three state names.
std::string FormatHostRow(const HostAddress& host);
// A host as the conversation rows name it: its IP text, else its MAC text,
// else nothing.
std::string FormatHostName(const HostAddress* host);

// Frames and octets summed over conversations.
struct TrafficSum {
    std::int64_t m_Frames = 0;
    std::int64_t m_Octets = 0;
};

class HostReplay {
public:
    HostReplay();
    ~HostReplay();
    HostReplay(const HostReplay&) = delete;
    HostReplay& operator=(const HostReplay&) = delete;

    // Learns the source side, then the destination side of the packet (host
    // learning alone, nothing counted). False when the frame was lost for
    // lack of memory.
    bool Learn(const Packet& packet);
    // The whole road of a frame: its hosts, interface and tuple in the
    // environment, and its count in the conversation of that tuple. False
    // when the frame was lost for lack of memory.
    bool Account(Packet& packet);
    // The frames Learn and Account lost for lack of memory, as the engine
    // counted them (the host table's and the conversations' own counts).
    std::uint64_t GetFramesLostForMemory() const;

    HostTable& GetTable() { return m_Environment.GetHostTable(); }
    const HostTable& GetTable() const { return const_cast<Environment&>(m_Environment).GetHostTable(); }
    Environment& GetEnvironment() { return m_Environment; }
    Traffic& GetTraffic() { return m_Traffic; }
    const Traffic& GetTraffic() const { return m_Traffic; }

    // What a host sent (its conversations through the source index) and
    // received (through the destination index).
    TrafficSum GetSent(const HostAddress& host) const;
    TrafficSum GetReceived(const HostAddress& host) const;
    // Every conversation together.
    TrafficSum GetTotals() const;

    // The header, then one row per host in the host table's order (the
    // order in which the hosts joined it).
    void WriteCsv(std::ostream& out) const;
    // The header, then one row per conversation in the order its tuple was
    // first counted.
    void WriteConversationsCsv(std::ostream& out) const;
    // The header and the one row of the totals.
    void WriteTotalsCsv(std::ostream& out) const;

private:
    Environment m_Environment;
    Traffic m_Traffic;
};

} // namespace replay
