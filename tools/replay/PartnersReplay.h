// PartnersReplay: korvane-replay --partners ADDRESS FILE. A conversation
// query on one station, installed in the monitor thread as the device
// display installs it (total, cumulative, both directions, the station as
// source, one row, a one-second period), the capture replayed through the
// monitor, and the partners of the last reply printed as CSV: one row per
// partner in the order first seen, "out" being station -> partner. A partner
// is shown by its IPv4 address, else its MAC, else its IPX address; partners
// that share that text add their next address: "10.0.0.2 (02:4b:56:00:00:02)".
#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

#include "monitor/MonitorConversation.h"
#include "monitor/MonitorConversationReply.h"
#include "tools/replay/MonitorReplay.h"
#include "tools/replay/StationSelection.h"

namespace replay {

inline constexpr const char* kPartnersHeader = "partner,frames_out,octets_out,frames_in,octets_in";

// The conversation query of the device display on the station under the
// identifier, its replies timed by `clock`. Null when the selection stands
// for no single station.
// With `deltas` its updates carry only the partners that changed.
std::unique_ptr<MonitorConversation> MakePartnersQuery(std::unique_ptr<Tuple> station, const DataSetClock& clock,
                                                       std::uint64_t identifier = 1, bool deltas = false);

// The CSV of a reply: the header, then one row per partner of each row.
void WritePartners(const MonitorConversationReply* reply, std::ostream& out);

struct PartnersReplayResult {
    MonitorReplayResult m_Replay;
    // The last reply of the query with every partner the query had then
    // (null when none came).
    std::unique_ptr<MonitorConversationReply> m_LastReply;
};

// Replays the file with the query on the station installed before the
// start, and keeps its last reply. False with m_Replay.m_Error when the file
// cannot be replayed.
bool RunPartnersReplay(const std::string& path, std::unique_ptr<Tuple> station, PartnersReplayResult& result);

} // namespace replay
