/*
 * Keeps raw pointers to thread objects in one list, which AddThread appends to, RemoveThread
 * erases from, and FindThread and FormatDump walk from the front. Erasing an entry does not delete
 * the object, so it must be taken out here before it is destroyed. The main-thread pointer stands
 * apart from the list: in this code only removal changes it, and it does so even for a thread that
 * was not listed.
 */
#include "foundation/ThreadPool.h"

#include <algorithm>
#include <cstdio>
#include <new>

constinit ThreadPool g_ThreadPool;

bool ThreadPool::AddThread(platform::WinThread* thread)
{
    if (thread == nullptr)
        return false;
    try {
        m_Threads.push_back(thread);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

bool ThreadPool::RemoveThread(platform::WinThread* thread)
{
    // A failed exchange overwrites expected with the stored pointer, so it works on a copy and
    // thread stays intact for the search below.
    platform::WinThread* expected = thread;
    m_MainThread.compare_exchange_strong(expected, nullptr);
    const auto found = std::find(m_Threads.begin(), m_Threads.end(), thread);
    if (found == m_Threads.end())
        return false;
    m_Threads.erase(found);
    return true;
}

platform::WinThread* ThreadPool::FindThread(std::uint32_t threadId) const
{
    if (threadId == 0)
        return nullptr;
    for (platform::WinThread* thread : m_Threads)
        if (thread != nullptr && thread->m_nThreadID.load() == threadId)
            return thread;
    return nullptr;
}

std::string ThreadPool::FormatDump() const
{
    char line[256];
    std::snprintf(line, sizeof line, "ThreadPool (size %d)\n\n", static_cast<int>(m_Threads.size()));
    std::string text = line;
    text += "CWinThread*\tthread id\tthread HANDLE\tmain window\n";
    for (const platform::WinThread* thread : m_Threads) {
        if (thread == nullptr) {
            text += "INVALID\n";
            continue;
        }
        // A thread object has no window of its own here.
        std::snprintf(line, sizeof line, "$%p\t%d\t\t\t$%p\t\t$%p\n", static_cast<const void*>(thread),
                      static_cast<int>(thread->m_nThreadID.load()),
                      reinterpret_cast<void*>(thread->m_hThread.load()), static_cast<void*>(nullptr));
        text += line;
    }
    text += "\n";
    return text;
}

bool ThreadPool::Dump(int /*kind*/) const
{
    return true;
}
