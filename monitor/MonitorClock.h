// MonitorClock: where the monitor's standing queries read "now". The real
// clock reads the wall-clock file time once and then moves on with
// CLOCK_MONOTONIC, so that periods and due times never jump when the system
// time is set; the settable clock is for tests and replays, which decide
// what time it is.
#pragma once

#include <cstdint>

#include "foundation/TimeSpan.h"
#include "foundation/Timestamp.h"

class MonitorClock {
public:
    virtual ~MonitorClock() = default;
    // The current time as a file time (100-ns units since 1601, UTC).
    virtual Timestamp Now() const = 0;
};

class RealMonitorClock final : public MonitorClock {
public:
    // Reads the wall clock and the monotonic clock once, now.
    RealMonitorClock();
    // The wall-clock time of construction plus the monotonic time elapsed
    // since then.
    Timestamp Now() const override;

    // The program's clock, made on first use (thread-safe; it holds only
    // constants after construction).
    static const RealMonitorClock& Instance();

private:
    static std::int64_t MonotonicTicks();

    Timestamp m_WallStart;
    std::int64_t m_MonotonicStart = 0;
};

class SettableMonitorClock final : public MonitorClock {
public:
    explicit SettableMonitorClock(const Timestamp& now = Timestamp()) : m_Now(now) {}
    Timestamp Now() const override { return m_Now; }
    void Set(const Timestamp& now) { m_Now = now; }
    void Advance(const TimeSpan& span) { m_Now.Add(span); }

private:
    Timestamp m_Now;
};

// The clock the monitor's objects use unless they are given another one.
const MonitorClock& GetDefaultMonitorClock();
