#include "platform/WaitTimer.h"

#include <cerrno>
#include <system_error>

#include <sys/timerfd.h>
#include <unistd.h>

namespace platform {

namespace {

timespec ToTimespec(std::chrono::milliseconds period)
{
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(period.count() / 1000);
    ts.tv_nsec = static_cast<long>((period.count() % 1000) * 1000000);
    return ts;
}

} // namespace

WaitTimer::WaitTimer()
    : m_Fd(::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK))
{
    if (m_Fd < 0)
        throw std::system_error(errno, std::generic_category(), "timerfd_create");
}

WaitTimer::~WaitTimer()
{
    ::close(m_Fd);
}

bool WaitTimer::Start(std::chrono::milliseconds period, bool periodic)
{
    if (period < kMinimumPeriod)
        period = kMinimumPeriod;
    itimerspec setting{};
    setting.it_value = ToTimespec(period);
    if (periodic)
        setting.it_interval = setting.it_value;
    // Re-arming does not clear the expiration count: drop what is pending so
    // that a restart starts from nothing.
    Acknowledge();
    if (::timerfd_settime(m_Fd, 0, &setting, nullptr) != 0)
        return false;
    m_Period = period;
    return true;
}

bool WaitTimer::StartAt(std::chrono::steady_clock::time_point when)
{
    // std::chrono::steady_clock is CLOCK_MONOTONIC.
    const auto sinceEpoch = std::chrono::duration_cast<std::chrono::nanoseconds>(when.time_since_epoch()).count();
    itimerspec setting{};
    // A zero expiry would disarm the timer: a point at or before the clock's
    // origin expires one nanosecond after it, i.e. at once.
    const long long ns = sinceEpoch > 0 ? sinceEpoch : 1;
    setting.it_value.tv_sec = static_cast<time_t>(ns / 1'000'000'000LL);
    setting.it_value.tv_nsec = static_cast<long>(ns % 1'000'000'000LL);
    Acknowledge();
    if (::timerfd_settime(m_Fd, TFD_TIMER_ABSTIME, &setting, nullptr) != 0)
        return false;
    m_Period = std::chrono::milliseconds(0);
    return true;
}

bool WaitTimer::Stop()
{
    const itimerspec off{};
    const bool ok = ::timerfd_settime(m_Fd, 0, &off, nullptr) == 0;
    Acknowledge();
    return ok;
}

std::uint64_t WaitTimer::Acknowledge()
{
    std::uint64_t expirations = 0;
    ssize_t got;
    do {
        got = ::read(m_Fd, &expirations, sizeof expirations);
    } while (got < 0 && errno == EINTR);
    return got == static_cast<ssize_t>(sizeof expirations) ? expirations : 0;
}

} // namespace platform
