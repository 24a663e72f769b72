// MonitorClock: the real clock on the wall clock and CLOCK_MONOTONIC.
#include "monitor/MonitorClock.h"

#include <ctime>

RealMonitorClock::RealMonitorClock()
{
    // The two readings are taken back to back: the monotonic elapsed time
    // is added to the wall-clock start from here on.
    m_MonotonicStart = MonotonicTicks();
    m_WallStart = GetCurrentTimestamp();
}

std::int64_t RealMonitorClock::MonotonicTicks()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 10'000'000 + now.tv_nsec / 100;
}

Timestamp RealMonitorClock::Now() const
{
    Timestamp now = m_WallStart;
    now.AddRaw(static_cast<std::uint64_t>(MonotonicTicks() - m_MonotonicStart));
    return now;
}

const RealMonitorClock& RealMonitorClock::Instance()
{
    static const RealMonitorClock clock;
    return clock;
}

const MonitorClock& GetDefaultMonitorClock()
{
    return RealMonitorClock::Instance();
}
