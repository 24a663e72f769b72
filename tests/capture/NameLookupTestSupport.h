// Helpers for the name look-up tests: a resolver whose answers and timing
// the test controls, and a stand-in for the monitor thread on the test
// thread itself, which receives the look-up replies and the reports.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "capture/hosts/NameRequest.h"
#include "foundation/ThreadMessage.h"
#include "foundation/ThreadPool.h"
#include "foundation/ThreadWindow.h"
#include "platform/Poller.h"
#include "platform/WinThread.h"

// Answers look-ups from a table of addresses. While held, each call waits
// for a permit that the test gives with Allow.
class FakeResolver {
public:
    struct Answer {
        int error = WSAHOST_NOT_FOUND;
        HostNames names;
    };

    FakeResolver()
        : m_State(std::make_shared<State>())
    {
    }

    static std::string Key(std::span<const std::uint8_t> address)
    {
        return std::string(address.begin(), address.end());
    }

    void SetAnswer(std::vector<std::uint8_t> address, Answer answer)
    {
        std::lock_guard lock(m_State->lock);
        m_State->answers[Key(address)] = std::move(answer);
    }

    // The answer for every address without one of its own (at first: no
    // such name).
    void SetDefault(Answer answer)
    {
        std::lock_guard lock(m_State->lock);
        m_State->fallback = std::move(answer);
    }

    void Hold()
    {
        std::lock_guard lock(m_State->lock);
        m_State->held = true;
    }
    void Allow(int permits)
    {
        std::lock_guard lock(m_State->lock);
        m_State->permits += permits;
        m_State->changed.notify_all();
    }
    void ReleaseAll()
    {
        std::lock_guard lock(m_State->lock);
        m_State->held = false;
        m_State->changed.notify_all();
    }

    int Calls() const
    {
        std::lock_guard lock(m_State->lock);
        return static_cast<int>(m_State->calls.size());
    }
    std::vector<std::string> CallOrder() const
    {
        std::lock_guard lock(m_State->lock);
        return m_State->calls;
    }
    // Waits until at least n calls have begun.
    bool WaitForCalls(int n) const
    {
        std::unique_lock lock(m_State->lock);
        return m_State->changed.wait_for(lock, std::chrono::seconds(10),
                                         [&] { return static_cast<int>(m_State->calls.size()) >= n; });
    }

    HostResolver Function() const
    {
        std::shared_ptr<State> state = m_State;
        return [state](std::span<const std::uint8_t> address, int /*family*/, HostNames& names) {
            std::unique_lock lock(state->lock);
            state->calls.push_back(Key(address));
            state->changed.notify_all();
            state->changed.wait(lock, [&] { return !state->held || state->permits > 0; });
            if (state->held)
                --state->permits;
            const auto found = state->answers.find(Key(address));
            const Answer answer = found != state->answers.end() ? found->second : state->fallback;
            names = answer.names;
            return answer.error;
        };
    }

private:
    struct State {
        mutable std::mutex lock;
        std::condition_variable changed;
        std::map<std::string, Answer> answers;
        Answer fallback;
        std::vector<std::string> calls;
        bool held = false;
        int permits = 0;
    };
    std::shared_ptr<State> m_State;
};

// The resolver of the test processes (OfflineResolver.cpp): no name exists.
inline HostResolver OfflineResolver()
{
    return [](std::span<const std::uint8_t>, int, HostNames& names) {
        names = HostNames{};
        return WSAHOST_NOT_FOUND;
    };
}

// Waits until every look-up worker has ended (abandoned ones included), so
// that no worker outlives the test.
inline bool WaitForWorkersToEnd()
{
    for (int i = 0; i < 2000 && WinSockIf::GetActiveWorkers() != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return WinSockIf::GetActiveWorkers() == 0;
}

// The test thread as the monitor thread: its queue receives the look-up
// replies (its id is the window handle) and, as the registered main thread,
// the reports.
class TestMonitorThread : public platform::WinThread {
public:
    TestMonitorThread()
    {
        AttachCurrentThread();
        g_ThreadPool.AddThread(this);
        g_ThreadPool.m_MainThread.store(this);
    }
    ~TestMonitorThread() override
    {
        Drain(nullptr);
        g_ThreadPool.RemoveThread(this);
        DetachThread();
    }

    ThreadWindowHandle Window() const { return ThreadWindowHandle{m_nThreadID.load()}; }

    // Handles replies (given to the table, or dropped when it is null) and
    // reports until `replies` replies have been handled; false when they
    // did not come within 10 seconds.
    bool PumpReplies(NameRequestTable* table, int replies)
    {
        int handled = 0;
        while (handled < replies) {
            if (!platform::WaitReadable(GetQueue().fd(), 10000))
                return false;
            handled += Drain(table);
        }
        return true;
    }

    // Handles what is queued now; returns the number of replies.
    int Drain(NameRequestTable* table)
    {
        int replies = 0;
        while (const auto entry = GetQueue().Get()) {
            if (entry->number == WM_NameTable_IpNameReply) {
                ++replies;
                NameEntry* found = nullptr;
                if (table != nullptr)
                    found = table->OnReply(static_cast<std::uint32_t>(entry->wParam),
                                           static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(entry->lParam)));
                if (found == nullptr)
                    ++m_DroppedReplies;
                continue;
            }
            HandleThreadMessage(*entry, [this](ThreadMessage& message) {
                if (message.m_Number == WM_General_Notify)
                    m_Reports.push_back(static_cast<NotificationThreadMessage&>(message).m_Text);
            });
        }
        return replies;
    }

    std::vector<std::string> m_Reports;
    int m_DroppedReplies = 0;
};

// Resets the program-wide socket interface around a test: the fake
// resolver in, nothing running or queued, and after the test no worker
// left behind and the offline resolver back.
class ScopedSocketInterface {
public:
    explicit ScopedSocketInterface(FakeResolver& resolver)
        : m_Resolver(resolver)
    {
        g_WinSockIf.CancelAll(true);
        g_WinSockIf.Attach(ThreadWindowHandle{}, WinSockIf::kDefaultMaximum, WinSockIf::kDefaultMessage,
                           WinSockIf::kDefaultFamily);
        g_WinSockIf.SetResolver(resolver.Function());
    }
    ~ScopedSocketInterface()
    {
        m_Resolver.ReleaseAll();
        WaitForWorkersToEnd();
        g_WinSockIf.CancelAll(true);
        g_WinSockIf.SetResolver(OfflineResolver());
    }

private:
    FakeResolver& m_Resolver;
};
