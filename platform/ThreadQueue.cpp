/*
 * Hands small messages from posting threads to the one thread that owns a queue. A posting thread
 * finds the queue by thread id in a process-wide registry and appends under the queue's own lock;
 * the owner watches an eventfd and takes entries out with Get. The eventfd works as a flag, raised
 * when the queue stops being empty and lowered when the last entry leaves. Where both locks are
 * needed, the registry's is taken first and the queue's second.
 */
#include "platform/ThreadQueue.h"

#include <cerrno>
#include <new>
#include <system_error>
#include <unordered_map>

#include <sys/eventfd.h>
#include <unistd.h>

namespace platform {

namespace {

// Thread id -> queue. It stands for the system's own table of thread queues.
// A post runs under its lock, so a queue that unregisters (its destructor
// does) is never posted to while it goes away.
struct QueueRegistry {
    std::mutex lock;
    std::unordered_map<std::uint32_t, ThreadQueue*> queues;
};

QueueRegistry& Registry()
{
    // Never destroyed: queues owned by objects with static storage may
    // unregister during exit, after function-local statics are gone.
    static QueueRegistry* const registry = new QueueRegistry;
    return *registry;
}

} // namespace

ThreadQueue::ThreadQueue(std::size_t capacity)
    : m_Capacity(capacity)
    , m_EventFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    // When this throws, the destructor does not run, and there is no descriptor to close.
    if (m_EventFd < 0)
        throw std::system_error(errno, std::generic_category(), "eventfd");
}

ThreadQueue::~ThreadQueue()
{
    // Unregistering first waits for a post that is running through the registry and keeps later
    // ones from finding the queue. The descriptor must outlast them, because a post writes to it.
    Unregister();
    Close();
    ::close(m_EventFd);
}

bool ThreadQueue::Post(std::uint32_t number, std::uintptr_t wParam, void* lParam)
{
    std::lock_guard guard(m_Lock);
    if (m_Closed || m_Entries.size() >= m_Capacity)
        return false;
    try {
        m_Entries.push_back(QueueEntry{number, wParam, lParam});
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Only the step from empty to one entry writes to the eventfd. Three posts in a row leave its
    // counter at 1, and the descriptor stays readable until Get takes the third entry.
    if (m_Entries.size() == 1)
        SignalLocked();
    if (m_WakeHook) {
        // The entry is queued and the post has succeeded whatever the hook
        // does: a failing wake-up must not make the sender free it too.
        try {
            m_WakeHook();
        } catch (...) {
        }
    }
    return true;
}

std::size_t ThreadQueue::PostMany(const QueueEntry* entries, std::size_t count)
{
    std::lock_guard guard(m_Lock);
    if (m_Closed)
        return 0;
    // Noted before the loop, since the size afterwards does not tell: three entries put into an
    // empty queue leave 3, not 1.
    const bool wasEmpty = m_Entries.empty();
    std::size_t posted = 0;
    try {
        // With capacity 5, 3 entries queued and count 4, two are appended and 2 is returned; the
        // caller still owns entries[2] and entries[3].
        for (; posted < count && m_Entries.size() < m_Capacity; ++posted)
            m_Entries.push_back(entries[posted]);
    } catch (const std::bad_alloc&) {
        // The ones appended stay posted.
    }
    if (posted == 0)
        return 0;
    if (wasEmpty)
        SignalLocked();
    if (m_WakeHook) {
        try {
            m_WakeHook();
        } catch (...) {
        }
    }
    return posted;
}

std::optional<QueueEntry> ThreadQueue::Get()
{
    std::lock_guard guard(m_Lock);
    if (m_Entries.empty())
        return std::nullopt;
    const QueueEntry entry = m_Entries.front();
    m_Entries.pop_front();
    // The signal is cleared under the same lock as the removal, so a post cannot slip in between
    // and lose its wake-up.
    if (m_Entries.empty())
        ClearSignalLocked();
    return entry;
}

void ThreadQueue::Close()
{
    std::lock_guard guard(m_Lock);
    m_Closed = true;
}

bool ThreadQueue::IsClosed() const
{
    std::lock_guard guard(m_Lock);
    return m_Closed;
}

std::size_t ThreadQueue::Size() const
{
    std::lock_guard guard(m_Lock);
    return m_Entries.size();
}

std::size_t ThreadQueue::Capacity() const
{
    std::lock_guard guard(m_Lock);
    return m_Capacity;
}

void ThreadQueue::SetCapacity(std::size_t capacity)
{
    std::lock_guard guard(m_Lock);
    m_Capacity = capacity;
}

void ThreadQueue::SetWakeHook(std::function<void()> hook)
{
    std::lock_guard guard(m_Lock);
    m_WakeHook = std::move(hook);
}

void ThreadQueue::SignalLocked()
{
    const std::uint64_t one = 1;
    ssize_t written;
    do {
        written = ::write(m_EventFd, &one, sizeof one);
    } while (written < 0 && errno == EINTR);
}

void ThreadQueue::ClearSignalLocked()
{
    std::uint64_t value;
    ssize_t got;
    do {
        // One read returns the counter and sets it back to zero; the value itself is not needed.
        got = ::read(m_EventFd, &value, sizeof value);
    } while (got < 0 && errno == EINTR);
}

bool ThreadQueue::RegisterCurrentThread()
{
    const std::uint32_t id = GetCurrentThreadId();
    QueueRegistry& registry = Registry();
    std::lock_guard guard(registry.lock);
    if (m_RegisteredId != 0)
        return false;
    // emplace leaves an existing entry alone, so a second queue on the same thread is refused and
    // the first stays reachable.
    if (!registry.queues.emplace(id, this).second)
        return false;
    m_RegisteredId = id;
    return true;
}

void ThreadQueue::Unregister()
{
    QueueRegistry& registry = Registry();
    std::lock_guard guard(registry.lock);
    if (m_RegisteredId == 0)
        return;
    const auto found = registry.queues.find(m_RegisteredId);
    if (found != registry.queues.end() && found->second == this)
        registry.queues.erase(found);
    m_RegisteredId = 0;
}

std::uint32_t ThreadQueue::RegisteredThreadId() const
{
    QueueRegistry& registry = Registry();
    std::lock_guard guard(registry.lock);
    return m_RegisteredId;
}

std::uint32_t GetCurrentThreadId()
{
    // The id is fetched once per thread and then kept, which saves a system call on later calls.
    thread_local const std::uint32_t id = static_cast<std::uint32_t>(::gettid());
    return id;
}

bool PostThreadMessage(std::uint32_t threadId, std::uint32_t number, std::uintptr_t wParam, void* lParam)
{
    QueueRegistry& registry = Registry();
    // Held until Post returns, so the queue cannot be destroyed meanwhile. The wake hook therefore
    // runs under both locks here, and a hook that registers or unregisters a queue would deadlock.
    std::lock_guard guard(registry.lock);
    const auto found = registry.queues.find(threadId);
    if (found == registry.queues.end())
        return false;
    return found->second->Post(number, wParam, lParam);
}

std::size_t PostThreadMessages(std::uint32_t threadId, const QueueEntry* entries, std::size_t count)
{
    QueueRegistry& registry = Registry();
    std::lock_guard guard(registry.lock);
    const auto found = registry.queues.find(threadId);
    if (found == registry.queues.end())
        return 0;
    return found->second->PostMany(entries, count);
}

} // namespace platform
