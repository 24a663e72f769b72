/*
 * Ties a thread's id and pthread handle to its message queue; attaching registers the queue before
 * publishing the id, and detaching closes it before unregistering.
 */
#include "platform/WinThread.h"

#include <pthread.h>

namespace platform {

WinThread::~WinThread()
{
    DetachThread();
}

bool WinThread::AttachCurrentThread()
{
    if (m_nThreadID.load() != 0 || !m_Queue.RegisterCurrentThread())
        return false;
    m_hThread.store(static_cast<std::uintptr_t>(::pthread_self()));
    m_nThreadID.store(GetCurrentThreadId());
    return true;
}

void WinThread::DetachThread()
{
    m_Queue.Close();
    m_Queue.Unregister();
    m_nThreadID.store(0);
    m_hThread.store(0);
}

} // namespace platform
