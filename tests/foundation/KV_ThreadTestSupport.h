// Helpers for the engine-thread tests: a memory source that a test sets, and
// taking the next message off the application's queue to look at it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

#include "foundation/MemorySource.h"
#include "foundation/ThreadMessage.h"
#include "platform/Poller.h"
#include "tests/foundation/FakeApplication.h"

// Reports what the test sets; any thread may set it.
class FakeMemorySource : public MemorySource {
public:
    explicit FakeMemorySource(std::uint64_t available = 64ull << 20)
        : m_Available(available)
    {
    }

    std::optional<std::uint64_t> GetAvailable() override
    {
        ++m_Reads;
        if (m_Fail.load())
            return std::nullopt;
        return m_Available.load();
    }

    std::atomic<std::uint64_t> m_Available;
    std::atomic<bool> m_Fail{false};
    std::atomic<int> m_Reads{0};
};

// Installs a FakeMemorySource in the thread and returns it (owned by the thread).
template <class Thread>
FakeMemorySource* InstallFakeMemory(Thread& thread, std::uint64_t available = 64ull << 20)
{
    auto source = std::make_unique<FakeMemorySource>(available);
    FakeMemorySource* raw = source.get();
    thread.SetMemorySource(std::move(source));
    return raw;
}

// The next message queued for the application (waiting at most timeoutMs),
// or null. The caller finishes it (FakeApplication::OnGeneralNotify for a
// notification).
inline ThreadMessage* TakeAppMessage(FakeApplication& app, int timeoutMs = 10000)
{
    platform::WaitReadable(app.GetQueue().fd(), timeoutMs);
    const std::optional<platform::QueueEntry> entry = app.GetQueue().Get();
    return entry ? GetThreadMessage(*entry) : nullptr;
}

inline NotificationThreadMessage* AsNotification(ThreadMessage* message)
{
    return message != nullptr && message->m_Number == WM_General_Notify
               ? static_cast<NotificationThreadMessage*>(message)
               : nullptr;
}
