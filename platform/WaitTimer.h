// A timer on a timerfd (CLOCK_MONOTONIC) that a thread waits on in its poll:
// the descriptor is readable once the timer has expired, until Acknowledge.
#pragma once

#include <chrono>
#include <cstdint>

namespace platform {

class WaitTimer {
public:
    // The smallest period the timer runs with. A timerfd armed with a zero
    // period would be disarmed instead, so shorter periods, zero included,
    // are raised to this one.
    static constexpr std::chrono::milliseconds kMinimumPeriod{1};

    // Creates a stopped timer. Throws std::system_error when the system has
    // no descriptor left.
    WaitTimer();
    ~WaitTimer();

    WaitTimer(const WaitTimer&) = delete;
    WaitTimer& operator=(const WaitTimer&) = delete;

    // Arms the timer: it first expires one period from now and then, when
    // periodic, every period. Restarting a running timer replaces its period
    // and discards expirations not yet acknowledged. False when the system
    // refuses the setting.
    bool Start(std::chrono::milliseconds period, bool periodic = true);
    // Arms the timer to expire once, at a point of the monotonic clock (at
    // once when it has passed). Discards expirations not yet acknowledged.
    bool StartAt(std::chrono::steady_clock::time_point when);
    // Disarms the timer and discards expirations not yet acknowledged.
    bool Stop();
    // Number of expirations since the last acknowledgement (0 when none);
    // makes the descriptor unreadable again.
    std::uint64_t Acknowledge();
    // The period last started with (zero before the first start).
    std::chrono::milliseconds Period() const { return m_Period; }
    int fd() const { return m_Fd; }

private:
    int m_Fd;
    std::chrono::milliseconds m_Period{0};
};

} // namespace platform
