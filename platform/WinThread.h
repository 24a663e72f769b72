// The thread object that message routing knows: a thread id and the
// thread's message queue. Engine threads and the application object derive
// from it.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/ThreadQueue.h"

namespace platform {

class WinThread {
public:
    WinThread() = default;
    // Detaches the thread (its queue is closed and unregistered).
    virtual ~WinThread();

    WinThread(const WinThread&) = delete;
    WinThread& operator=(const WinThread&) = delete;

    // Binds the object to the calling thread: its id becomes m_nThreadID and
    // its queue receives what is posted to that id. Called on the thread
    // itself when it starts. False when the object or the thread is bound
    // already.
    bool AttachCurrentThread();
    // Ends the binding: later posts to the thread fail. What is still queued
    // stays in the queue for the owner to drain.
    void DetachThread();

    ThreadQueue& GetQueue() { return m_Queue; }
    const ThreadQueue& GetQueue() const { return m_Queue; }

    // Whether the thread is closing down; the application object answers
    // with its closing flag.
    virtual bool IsClosing() const { return false; }

    // The id of the bound thread, 0 when none. Read by other threads.
    std::atomic<std::uint32_t> m_nThreadID{0};
    // The bound thread's pthread handle, 0 when none (for dumps).
    std::atomic<std::uintptr_t> m_hThread{0};

private:
    ThreadQueue m_Queue;
};

} // namespace platform
