// SummaryReplay: korvane-replay --summary ADDRESS FILE. The monitor thread
// runs on the capture (the --monitor path) with a summary of one station
// installed the way the displays ask for it (the station's address as
// source and as destination, windows of 5 minutes, 1 hour and 8 hours,
// discrete, one update per interval end); the last reply is printed as CSV,
// one row per element and window: direction ("sent" for the even elements,
// "received" for the odd ones), the window's length in milliseconds, and
// its frames and octets, empty for a window that is not ready (as the
// displays show it).
#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

#include "capture/accounting/DataSetClock.h"
#include "capture/accounting/Tuple.h"
#include "tools/replay/StationSelection.h"

class MonitorSummary;
class MonitorSummaryReply;

namespace replay {

inline constexpr const char* kSummaryRowsHeader = "direction,window_ms,frames,octets";

// The summary a display asks for on the station: attach mode 3, scope 2,
// period 300,000 ms, no repetition limit, the address as source and as
// destination, windows of 300,000, 3,600,000 and 28,800,000 ms, selected
// discrete. Null for an address MakeStationSelection (StationSelection.h)
// refuses.
std::unique_ptr<MonitorSummary> MakeStationSummary(const std::string& address, std::uint64_t identifier,
                                                   const DataSetClock& clock);
// The reply's rows under kSummaryRowsHeader.
std::string FormatSummaryRows(const MonitorSummaryReply& reply);

struct SummaryReplayResult {
    std::string m_Error;
    std::uint64_t m_Frames = 0;
    // Initial and update replies received.
    std::uint64_t m_Replies = 0;
};

// Replays the file with the station's summary and writes the last reply's
// rows to `out`. False with m_Error when the address is refused (nothing
// runs) or the file cannot be replayed.
bool RunSummaryReplay(const std::string& address, const std::string& path, std::ostream& out,
                      SummaryReplayResult& result);

} // namespace replay
