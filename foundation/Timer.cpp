// Timers of an engine thread on timerfds, with program-wide timer ids.
#include "foundation/Timer.h"

#include <algorithm>
#include <atomic>

#include "foundation/KV_Thread.h"
#include "foundation/ThreadWindow.h"

namespace {

// Timer ids: the counter starts at 1 and is advanced before use, so the
// first id issued is 2. 0 means "not set" and is skipped on wrap-around.
std::atomic<std::uint32_t> s_LastTimerId{1};

std::uint32_t NextTimerId()
{
    std::uint32_t id;
    do {
        id = s_LastTimerId.fetch_add(1) + 1;
    } while (id == 0);
    return id;
}

// A period as the whole milliseconds the timer is set to: at least 1 ms (a
// zero period would disarm a timerfd), at most kMaximumPeriodMs.
std::chrono::milliseconds ToTimerPeriod(const TimeSpan& period)
{
    const std::int64_t ms = period.GetRaw() / GetTimeUnitLength(TimeUnitMilliseconds);
    return std::chrono::milliseconds(std::clamp<std::int64_t>(ms, 1, Timer::kMaximumPeriodMs));
}

KV_Thread* OwnerThread(ThreadWindow* window)
{
    return window != nullptr ? window->GetOwner() : nullptr;
}

} // namespace

Timer::Timer(ThreadWindow* owner, Handler handler)
    : m_Owner(owner)
    , m_Handler(handler)
{
    if (KV_Thread* thread = OwnerThread(m_Owner))
        thread->AttachTimer(this);
}

Timer::~Timer()
{
    Stop();
    if (KV_Thread* thread = OwnerThread(m_Owner))
        thread->DetachTimer(this);
}

bool Timer::SetDefaultPeriod(const TimeSpan& period)
{
    if (period.GetRaw() <= 0)
        return false;
    m_DefaultPeriod = period;
    return true;
}

bool Timer::Start(const TimeSpan& requested)
{
    if (!m_Enabled)
        return false;

    // A period that is not positive names none.
    const bool zero = requested.GetRaw() <= 0;
    if (IsSet() && zero) {
        // The set timer keeps running at the period it was last set to.
        m_Running = true;
        return true;
    }

    const TimeSpan period = zero ? m_DefaultPeriod : requested;
    if (period.GetRaw() <= 0) {
        // No period and no default: refused rather than set to fire at once
        // and for ever.
        return IsSet();
    }

    const std::uint32_t id = IsSet() ? m_TimerId : NextTimerId();
    const std::chrono::milliseconds timerPeriod = ToTimerPeriod(period);
    if (!m_WaitTimer.Start(timerPeriod)) {
        m_WaitTimer.Stop();
        m_TimerId = 0;
        m_Running = false;
        return false;
    }
    // The period the timer runs with, in whole milliseconds.
    m_Period = TimeSpan(timerPeriod.count(), TimeUnitMilliseconds);
    m_TimerId = id;
    m_StartTime = GetCurrentTimestamp();
    m_StartClock = std::chrono::steady_clock::now();
    m_Running = true;
    return IsSet();
}

bool Timer::Stop()
{
    if (IsSet())
        m_WaitTimer.Stop();
    m_TimerId = 0;
    m_Running = false;
    m_StartTime = Timestamp();
    return true;
}

bool Timer::Restart(const TimeSpan& period)
{
    Stop();
    if (period.GetRaw() > 0)
        m_Period = period;
    return Start(m_Period);
}

TimeSpan Timer::GetRemaining() const
{
    if (!m_Enabled || !IsSet())
        return TimeSpan();
    using Ticks = std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>; // 100 ns
    const std::int64_t elapsedTicks =
        std::chrono::duration_cast<Ticks>(std::chrono::steady_clock::now() - m_StartClock).count();
    const std::int64_t left = m_Period.GetRaw() - elapsedTicks;
    return left > 0 ? TimeSpan(left, TimeUnitRaw) : TimeSpan();
}

void Timer::CallHandler(const Timestamp& now)
{
    KV_Thread* thread = OwnerThread(m_Owner);
    if (thread != nullptr && m_Handler != nullptr)
        (thread->*m_Handler)(now);
}
