// A periodic timer of an engine thread. It runs on a timerfd that the owning
// thread waits on in its poll; each expiry reaches the thread's window as a
// WM_TIMER event with the timer's id, and the thread calls the timer's
// handler. Used only on the owning thread.
#pragma once

#include <chrono>
#include <cstdint>

#include "foundation/TimeSpan.h"
#include "foundation/Timestamp.h"
#include "platform/WaitTimer.h"

class KV_Thread;
class ThreadWindow;

class Timer {
public:
    // The owning thread's operation that an expiry calls with the current time.
    using Handler = void (KV_Thread::*)(const Timestamp& now);

    // The longest period a timer is set to, about 24.8 days: whole
    // milliseconds as a 32-bit count, as a window timer takes them.
    static constexpr std::int64_t kMaximumPeriodMs = 0x7FFFFFFF;

    // Not set, not enabled, not running, zero periods, null start time. The
    // timer joins the wait of the owner window's thread.
    Timer(ThreadWindow* owner, Handler handler);
    // Stops the timer and leaves the owner's wait.
    ~Timer();

    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    std::uint32_t GetId() const { return m_TimerId; }
    bool IsEnabled() const { return m_Enabled; }
    void Enable() { m_Enabled = true; }
    void Disable() { m_Enabled = false; }
    bool IsRunning() const { return m_Running; }
    // Whether the underlying timer is set (it has an id).
    bool IsSet() const { return m_TimerId != 0; }
    const TimeSpan& GetPeriod() const { return m_Period; }
    const TimeSpan& GetDefaultPeriod() const { return m_DefaultPeriod; }
    // The period used when a start names none. A period that is not
    // positive is refused (false): the timer would never stop firing.
    bool SetDefaultPeriod(const TimeSpan& period);
    const Timestamp& GetStartTime() const { return m_StartTime; }

    // Sets the timer (see the .cpp). A zero period on a set timer only marks
    // it running; otherwise a zero period means the default period. False
    // when the timer is not enabled or could not be set.
    bool Start(const TimeSpan& period);
    // Clears the timer: no id, not running, null start time. True.
    bool Stop();
    // Stop; a positive period becomes the period; then Start with it.
    bool Restart(const TimeSpan& period);
    // Time left until the first expiry after the last setting; zero when not
    // enabled or not set, or when that expiry has passed.
    TimeSpan GetRemaining() const;

    // The period the timerfd runs with, in whole milliseconds (zero before
    // the first setting).
    std::chrono::milliseconds GetTimerPeriod() const { return m_WaitTimer.Period(); }
    int GetWaitFd() const { return m_WaitTimer.fd(); }
    // Takes the expirations since the last call; the owning thread's wait
    // does this before it dispatches WM_TIMER.
    std::uint64_t Acknowledge() { return m_WaitTimer.Acknowledge(); }
    // Calls the handler on the owning thread with the time given.
    void CallHandler(const Timestamp& now);

    ThreadWindow* GetOwner() const { return m_Owner; }

private:
    std::uint32_t m_TimerId = 0;
    bool m_Enabled = false;
    bool m_Running = false;
    TimeSpan m_Period;
    ThreadWindow* const m_Owner;
    TimeSpan m_DefaultPeriod;
    // Wall-clock time of the last setting (null when stopped), for dumps.
    Timestamp m_StartTime;
    Handler m_Handler;

    // The same moment on the monotonic clock, which GetRemaining uses so
    // that a change of the wall clock does not move the expiry.
    std::chrono::steady_clock::time_point m_StartClock{};
    platform::WaitTimer m_WaitTimer;
};
