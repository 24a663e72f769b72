// The program-wide registry of thread objects, searched by thread id when a
// message must reach a thread known only by its id, and the user-interface
// thread that receives notifications and state messages.
//
// The list has no lock: threads are added and removed on the user-interface
// thread while no other thread searches it (before an engine thread starts
// sending and after it has stopped). The main-thread pointer is read by
// every send, so it is atomic.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/WinThread.h"

class ThreadPool {
public:
    constexpr ThreadPool() = default;

    // Appends a thread object; false when memory runs out or it is null.
    bool AddThread(platform::WinThread* thread);
    // Takes a thread object out of the registry (and clears m_MainThread when
    // it is the main thread), so that no stale object is found after the
    // thread has gone. False when it was not registered.
    bool RemoveThread(platform::WinThread* thread);
    // The first registered thread bound to this id, or null (also for 0).
    platform::WinThread* FindThread(std::uint32_t threadId) const;
    std::size_t GetCount() const { return m_Threads.size(); }

    std::string FormatDump() const;
    bool Dump(int kind) const;

    // The user-interface thread object; null until the application registers.
    std::atomic<platform::WinThread*> m_MainThread{nullptr};

private:
    std::vector<platform::WinThread*> m_Threads;
};

extern constinit ThreadPool g_ThreadPool;
