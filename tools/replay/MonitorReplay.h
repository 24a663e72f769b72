// MonitorReplay: a capture file run through the monitor thread itself, the
// calling thread playing the user interface: the monitor opens the file as
// its one adapter, announces it, is started by message and accounts the
// frames on their own clock, ticking every 500 ms of capture time. Used by
// korvane-replay --monitor (one CSV row per sample tick) and by the monitor
// benchmark (actions installed by message, no rows). The capture may be a
// pipe or the standard input ("-"): the bytes read to learn its first
// frame's time are handed to the monitor again, before the rest.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "capture/accounting/DataSetClock.h"
#include "foundation/Timestamp.h"
#include "foundation/ThreadMessage.h"
#include "foundation/TimeSpan.h"

class ActiveDataSet;

namespace replay {

inline constexpr const char* kMonitorRowsHeader = "time,frames,octets";

struct MonitorReplayOptions {
    std::string m_Path;
    // The monitor's memory budget in bytes; 0: its default.
    std::uint64_t m_MemoryBudget = 0;
    // Requests (install messages) to send before the start; the clock
    // stands at the capture's first frame when they are made.
    std::function<std::vector<std::unique_ptr<ThreadMessage>>(const DataSetClock& clock)> m_MakeRequests;
    // Called on the calling thread with every action reply (initialize or
    // update message) before the message is freed; it may take the reply.
    std::function<void(ThreadMessage&)> m_OnReply;
    // Called on the monitor thread at the end of every tick, with the tick's
    // time and the data set (what the monitor owns may be read there).
    std::function<void(const Timestamp& now, const ActiveDataSet& data)> m_OnTick;
    // Whether the monitor looks up the stations' names (the machine's
    // resolver); off, what it prints depends on the file alone.
    bool m_NameLookups = false;
    // Where the adapters message, the start answer and the rows go; null:
    // nowhere.
    std::ostream* m_Out = nullptr;
    // How far the clock is moved on after the last frame (at least to the
    // next tick, which closes the last partial sample).
    TimeSpan m_AdvanceAfterEnd{500, TimeUnitMilliseconds};
};

struct MonitorReplayResult {
    std::string m_Error;
    std::uint64_t m_Frames = 0;
    std::uint64_t m_Ticks = 0;
    // Replies the calling thread received from the actions.
    std::uint64_t m_Replies = 0;
    // Wall-clock seconds from the start message to the last frame accounted.
    double m_Seconds = 0.0;
    // The monitor's longest tick and longest interval close, nanoseconds.
    std::uint64_t m_LongestTickNs = 0;
    std::uint64_t m_LongestIntervalCloseNs = 0;
};

// False with m_Error when the file cannot be replayed.
bool RunMonitorReplay(const MonitorReplayOptions& options, MonitorReplayResult& result);

// A file time as ISO 8601 UTC to the millisecond ("2026-12-14T15:05:00.500Z").
std::string FormatIsoUtcMilliseconds(const Timestamp& time);

} // namespace replay
