// The monitor's clocks: the steady wall clock with a monotonic wake, and the
// clock that follows the accounted frames.
#include "monitor/MonitorClock.h"

#include <chrono>

void SteadyMonitorClock::WakeAt(const Timestamp& deadline)
{
    const std::int64_t left = Now().SpanTo(deadline).GetRaw(); // 100-ns units
    const auto when = std::chrono::steady_clock::now() + std::chrono::nanoseconds(left > 0 ? left * 100 : 0);
    m_Timer.StartAt(when);
}

FrameMonitorClock::FrameMonitorClock(const Timestamp& start)
    : m_Now(start.GetFileTime())
{
}

void FrameMonitorClock::MoveTo(const Timestamp& time)
{
    std::uint64_t current = m_Now.load();
    while (time.GetFileTime() > current && !m_Now.compare_exchange_weak(current, time.GetFileTime())) {
    }
}

void FrameMonitorClock::AdvanceTo(const Timestamp& time)
{
    MoveTo(time);
    m_Wake.Set();
}

void FrameMonitorClock::Advance(const TimeSpan& span)
{
    std::uint64_t current = m_Now.load();
    while (!m_Now.compare_exchange_weak(current, current + static_cast<std::uint64_t>(span.GetRaw()))) {
    }
    m_Wake.Set();
}
