/*
 * Lets a test thread play the main thread. The constructor attaches the calling thread and adds it
 * to g_ThreadPool before publishing it as m_MainThread; the destructor takes it out of the pool
 * before detaching it. Messages then wait in the queue until Pump drains it, including those that
 * handlers add meanwhile. WaitAndPump first blocks on the queue's descriptor and pumps even after
 * a timeout, so it can return 0.
 */
#include "tests/foundation/FakeApplication.h"

#include "foundation/ThreadPool.h"
#include "platform/Poller.h"

FakeApplication::FakeApplication()
{
    AttachCurrentThread();
    g_ThreadPool.AddThread(this);
    g_ThreadPool.m_MainThread.store(this);
}

FakeApplication::~FakeApplication()
{
    g_ThreadPool.RemoveThread(this);
    DetachThread();
}

std::size_t FakeApplication::Pump()
{
    std::size_t taken = 0;
    while (const auto entry = GetQueue().Get()) {
        ++taken;
        if (entry->number == WM_General_Notify) {
            ++m_NotificationsTaken;
            OnGeneralNotify(GetThreadMessage(*entry));
        } else {
            HandleThreadMessage(*entry, [this](ThreadMessage& message) {
                if (m_Handler)
                    m_Handler(message);
            });
        }
    }
    return taken;
}

std::size_t FakeApplication::WaitAndPump(int timeoutMs)
{
    platform::WaitReadable(GetQueue().fd(), timeoutMs);
    return Pump();
}
