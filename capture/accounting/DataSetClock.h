// DataSetClock: where the data sets read "now". The monitor thread gives the
// steady wall clock; a replay gives the capture's own time and tests a
// settable one, so that interval boundaries and sample closes can be driven
// exactly.
#pragma once

#include <cstdint>

#include "foundation/Timestamp.h"

class DataSetClock {
public:
    virtual ~DataSetClock() = default;
    // The current time as a UTC file time.
    virtual Timestamp Now() const = 0;
};

// The wall-clock time read once, at construction, and advanced from then on
// by the monotonic clock: interval ends computed from it never move when the
// system clock is stepped, while the times shown stay wall-clock times.
class SteadyWallClock final : public DataSetClock {
public:
    SteadyWallClock();
    Timestamp Now() const override;

private:
    Timestamp m_WallAtStart;
    std::int64_t m_MonotonicAtStart; // 100-ns units
};

// A clock that shows what it was last set to.
class SettableClock final : public DataSetClock {
public:
    explicit SettableClock(const Timestamp& now = Timestamp()) : m_Now(now) {}
    Timestamp Now() const override { return m_Now; }
    void Set(const Timestamp& now) { m_Now = now; }
    void Advance(const TimeSpan& span) { m_Now.Add(span); }

private:
    Timestamp m_Now;
};

// The program's steady wall clock (one for the whole program).
const DataSetClock& GetSteadyWallClock();
