// MonitorClock: where the monitor thread reads "now" and how its wait learns
// that the next tick is due. The ticks lie on a fixed grid (every sample
// span from the clock's origin); the monitor asks the clock to wake its wait
// at the next grid point and ticks once "now" has reached it.
//
// SteadyMonitorClock is the program's: the steady wall clock (wall-clock
// file times advanced by the monotonic clock) and a monotonic one-shot timer.
// FrameMonitorClock follows the time stamps of the frames the monitor
// accounts (a replayed capture runs on its own time) and can be moved on by
// another thread (tests, tools); it has no time of its own until the first
// frame or move.
#pragma once

#include <atomic>
#include <cstdint>

#include "capture/accounting/DataSetClock.h"
#include "platform/EventObject.h"
#include "platform/WaitTimer.h"

class MonitorClock : public DataSetClock {
public:
    // A descriptor the monitor's wait watches: readable once a WakeAt time
    // may have been reached (or the clock was moved on).
    virtual int GetWaitFd() const = 0;
    // Arranges the wake for `deadline` (monitor thread).
    virtual void WakeAt(const Timestamp& deadline) = 0;
    // Makes the descriptor unreadable until the next wake (monitor thread).
    virtual void Acknowledge() = 0;
    // Whether the time is the accounted frames' own: the monitor hands each
    // frame's time to OnFrameTime before it accounts the frame.
    virtual bool IsFrameTimed() const { return false; }
    virtual void OnFrameTime(const Timestamp& /*time*/) {}
};

class SteadyMonitorClock final : public MonitorClock {
public:
    Timestamp Now() const override { return GetSteadyWallClock().Now(); }
    int GetWaitFd() const override { return m_Timer.fd(); }
    void WakeAt(const Timestamp& deadline) override;
    void Acknowledge() override { m_Timer.Acknowledge(); }

private:
    platform::WaitTimer m_Timer;
};

class FrameMonitorClock final : public MonitorClock {
public:
    // Null until the first frame, unless a start is given.
    explicit FrameMonitorClock(const Timestamp& start = Timestamp());

    Timestamp Now() const override { return Timestamp::FromFileTime(m_Now.load()); }
    int GetWaitFd() const override { return m_Wake.fd(); }
    // Nothing to arm: the clock moves only with frames and AdvanceTo.
    void WakeAt(const Timestamp& /*deadline*/) override {}
    void Acknowledge() override { m_Wake.Reset(); }
    bool IsFrameTimed() const override { return true; }
    // The frame's time becomes now unless now is later already.
    void OnFrameTime(const Timestamp& time) override { MoveTo(time); }

    // Any thread: now becomes `time` unless it is later already, and the
    // monitor's wait wakes to tick up to it.
    void AdvanceTo(const Timestamp& time);
    void Advance(const TimeSpan& span);

private:
    void MoveTo(const Timestamp& time);

    std::atomic<std::uint64_t> m_Now;
    platform::EventObject m_Wake;
};
