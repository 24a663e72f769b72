// An engine thread for tests. It binds itself to a thread of its own, is
// registered in g_ThreadPool while it lives, and runs what a test hands it
// with Run. With a handler it also pumps its queue on its own, handling each
// message through HandleThreadMessage.
//
// Create every test thread before messages start to flow and destroy them
// after: g_ThreadPool is not locked.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include "foundation/ThreadMessage.h"
#include "platform/EventObject.h"
#include "platform/WinThread.h"

class TestThread : public platform::WinThread {
public:
    using Handler = std::function<void(ThreadMessage&)>;

    explicit TestThread(Handler handler = {});
    ~TestThread() override;

    // Runs work on this thread and waits until it has run.
    void Run(const std::function<void()>& work);
    // Handles what is queued now through the handler (on the thread itself).
    void PumpQueued();

    std::uint32_t Id() const { return m_nThreadID.load(); }
    // Messages the pump loop has taken from the queue.
    std::atomic<std::size_t> m_Taken{0};

private:
    void Main();

    Handler m_Handler;
    platform::EventObject m_Wake;
    platform::EventObject m_Done;
    std::mutex m_WorkLock;
    const std::function<void()>* m_Work = nullptr;
    std::atomic<bool> m_Stop{false};
    std::thread m_Thread;
};
