/*
 * Runs one thread around a poll loop driven by two events: m_Wake carries work or the stop
 * request, m_Done answers the constructor and Run. The constructor registers the object after the
 * new thread has attached itself, and the destructor joins that thread before unregistering. The
 * loop watches the message queue only when a handler was given.
 */
#include "tests/foundation/TestThread.h"

#include "foundation/ThreadPool.h"
#include "platform/Poller.h"

TestThread::TestThread(Handler handler)
    : m_Handler(std::move(handler))
{
    m_Thread = std::thread([this] { Main(); });
    m_Done.Wait(-1); // bound to its thread
    m_Done.Reset();
    g_ThreadPool.AddThread(this);
}

TestThread::~TestThread()
{
    m_Stop.store(true);
    m_Wake.Set();
    m_Thread.join();
    g_ThreadPool.RemoveThread(this);
}

void TestThread::Run(const std::function<void()>& work)
{
    std::lock_guard guard(m_WorkLock);
    m_Work = &work;
    m_Wake.Set();
    m_Done.Wait(-1);
    m_Done.Reset();
}

void TestThread::PumpQueued()
{
    while (const auto entry = GetQueue().Get()) {
        ++m_Taken;
        HandleThreadMessage(*entry, [this](ThreadMessage& message) {
            if (m_Handler)
                m_Handler(message);
        });
    }
}

void TestThread::Main()
{
    AttachCurrentThread();
    m_Done.Set();

    platform::Poller poller;
    poller.Add(m_Wake.fd());
    if (m_Handler)
        poller.Add(GetQueue().fd());
    while (!m_Stop.load()) {
        poller.Wait(-1);
        if (poller.IsReady(m_Wake.fd())) {
            m_Wake.Reset();
            if (m_Work != nullptr) {
                (*m_Work)();
                // Cleared before m_Done is set: Run may then return at once, and the next caller
                // stores its own pointer.
                m_Work = nullptr;
                m_Done.Set();
            }
        }
        if (m_Handler && poller.IsReady(GetQueue().fd()))
            PumpQueued();
    }
    DetachThread();
}
