// NewDeviceEventGate: per-second admission of new-station events.
#include "events/NewDeviceEventGate.h"

#include <utility>

// Admit and TakeDue share counters that belong to one whole second of the clock. Of eight reports
// in a second, five are admitted and three held; the first call in a different second moves the
// three to the due count, which TakeDue returns and clears.
std::int64_t NewDeviceEventGate::SecondOf(const Timestamp& time)
{
    constexpr std::uint64_t kTicksPerSecond = 10'000'000; // 100-ns units
    return static_cast<std::int64_t>(time.GetFileTime() / kTicksPerSecond);
}

bool NewDeviceEventGate::Admit(const Timestamp& now)
{
    const std::int64_t second = SecondOf(now);
    if (second != m_Second) {
        // What the second before held back waits for TakeDue.
        m_Due += m_Held;
        m_Held = 0;
        m_Second = second;
        m_Admitted = 0;
    }
    if (m_Admitted < kSinglePerSecond) {
        ++m_Admitted;
        return true;
    }
    ++m_Held;
    return false;
}

std::uint64_t NewDeviceEventGate::TakeDue(const Timestamp& now)
{
    // m_Second stays as it is; the cleared m_Held keeps a repeated call from counting twice.
    if (SecondOf(now) != m_Second) {
        m_Due += m_Held;
        m_Held = 0;
    }
    return std::exchange(m_Due, 0);
}

std::string NewDeviceEventGate::CountText(std::uint64_t count)
{
    return std::to_string(count) + (count == 1 ? " new local device" : " new local devices");
}
