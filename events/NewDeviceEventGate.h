// NewDeviceEventGate: keeps a flood of new stations (a sweep, or frames
// from forged addresses) from flooding the event log. The reports of new
// stations are counted per second of a clock: the first few of a second
// raise their events one by one, the rest are held back as a count, and the
// count of a second is raised as one event once that second is over ("N new
// local devices"). A handful of stations that really join together (a few
// machines starting at once) are still told by address; a flood costs the
// log at most kSinglePerSecond + 1 rows a second, whatever its rate.
// User-interface thread only; no Qt.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/Timestamp.h"

class NewDeviceEventGate {
public:
    // New-station reports per second that raise their own events.
    static constexpr std::uint32_t kSinglePerSecond = 5;

    // One new-station report at `now`: true when it raises its own events,
    // false when it is held back in the count of its second.
    bool Admit(const Timestamp& now);
    // The count held back in the seconds that are over by `now` (0 when
    // there is none); it starts again from 0.
    std::uint64_t TakeDue(const Timestamp& now);

    // The text of the event for a count: "N new local devices" ("1 new
    // local device").
    static std::string CountText(std::uint64_t count);

private:
    static std::int64_t SecondOf(const Timestamp& time);

    std::int64_t m_Second = -1;
    std::uint32_t m_Admitted = 0;
    std::uint64_t m_Held = 0; // in the current second
    std::uint64_t m_Due = 0;  // in seconds that are over
};
