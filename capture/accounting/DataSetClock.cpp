// DataSetClock: the steady wall clock.
#include "capture/accounting/DataSetClock.h"

#include <time.h>

namespace {

std::int64_t MonotonicNow()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // One second is 10,000,000 units of 100 ns, so 2 s and 500 ns give 20,000,005; anything below
    // 100 ns is dropped.
    return static_cast<std::int64_t>(ts.tv_sec) * 10'000'000 + ts.tv_nsec / 100;
}

} // namespace

SteadyWallClock::SteadyWallClock() : m_WallAtStart(GetCurrentTimestamp()), m_MonotonicAtStart(MonotonicNow()) {}

Timestamp SteadyWallClock::Now() const
{
    return Timestamp(m_WallAtStart, TimeSpan(MonotonicNow() - m_MonotonicAtStart, TimeUnitRaw));
}

const DataSetClock& GetSteadyWallClock()
{
    // Built on the first call, which is when the wall time is read.
    static const SteadyWallClock clock;
    return clock;
}
