// The message queue of one thread, and the way other threads reach it by
// thread id (PostThreadMessage). A queue is bounded like a system thread
// queue: a post to a full or closed queue fails and the sender keeps what it
// tried to hand over.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>

namespace platform {

// One queued message: its number and two parameters. Thread messages travel
// as the object's address in lParam with wParam 0.
struct QueueEntry {
    std::uint32_t number = 0;
    std::uintptr_t wParam = 0;
    void* lParam = nullptr;
};

class ThreadQueue {
public:
    static constexpr std::size_t kDefaultCapacity = 10000;

    // Throws std::system_error when the system has no descriptor left.
    explicit ThreadQueue(std::size_t capacity = kDefaultCapacity);
    // Closes the queue and takes it out of the thread registry. Entries still
    // queued are dropped; the queue does not own what they point to.
    ~ThreadQueue();

    ThreadQueue(const ThreadQueue&) = delete;
    ThreadQueue& operator=(const ThreadQueue&) = delete;

    // Appends an entry. False when the queue is full or closed (or memory
    // runs out); then nothing was queued. After a successful post the wake hook is called.
    bool Post(std::uint32_t number, std::uintptr_t wParam, void* lParam);
    // Appends the entries in order under one lock, with one wake-up: the
    // number appended. A full or closed queue (or memory running out) takes
    // only the first ones; the senders of the rest keep what they carry.
    std::size_t PostMany(const QueueEntry* entries, std::size_t count);
    // Takes the oldest entry without waiting; none when the queue is empty.
    // A closed queue still gives what it holds.
    std::optional<QueueEntry> Get();

    // Readable while the queue holds at least one entry.
    int fd() const { return m_EventFd; }

    // Refuses every later post; what is queued can still be taken.
    void Close();
    bool IsClosed() const;

    std::size_t Size() const;
    std::size_t Capacity() const;
    // A smaller capacity than the present size keeps the entries; posts fail
    // until the queue has drained below it.
    void SetCapacity(std::size_t capacity);

    // Called on the posting thread after each successful post, with the
    // queue locked: it may only wake the owner (a user-interface thread
    // wakes its event loop with it) and must not post, take, close or
    // register. An empty function removes the hook.
    void SetWakeHook(std::function<void()> hook);

    // Makes this the queue of the calling thread, reachable through
    // PostThreadMessage with that thread's id. False when the thread already
    // has a registered queue or this queue is registered already.
    bool RegisterCurrentThread();
    // Takes the queue out of the registry (when it is in it).
    void Unregister();
    // The thread id the queue is registered under, 0 when none.
    std::uint32_t RegisteredThreadId() const;

private:
    void SignalLocked();
    void ClearSignalLocked();

    mutable std::mutex m_Lock;
    std::deque<QueueEntry> m_Entries;
    std::size_t m_Capacity;
    bool m_Closed = false;
    std::function<void()> m_WakeHook;
    int m_EventFd;
    std::uint32_t m_RegisteredId = 0; // guarded by the registry's lock
};

// The calling thread's system thread id (gettid), as the 32-bit id that
// messages carry. Never 0.
std::uint32_t GetCurrentThreadId();

// Posts an entry to the queue registered for threadId. False when no queue
// is registered for it or the post fails (full or closed); the sender then
// keeps ownership of lParam.
bool PostThreadMessage(std::uint32_t threadId, std::uint32_t number, std::uintptr_t wParam, void* lParam);
// Posts entries in order to the queue registered for threadId (PostMany):
// the number posted, 0 when no queue is registered for it.
std::size_t PostThreadMessages(std::uint32_t threadId, const QueueEntry* entries, std::size_t count);

} // namespace platform
