// Per-thread queues: order, bounds, closing, the wake hook, and reaching a
// queue by thread id.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include <unistd.h>

#include "platform/EventObject.h"
#include "platform/Poller.h"
#include "platform/ThreadQueue.h"
#include "platform/WinThread.h"

using platform::ThreadQueue;

namespace {

// Asks the descriptor with a timeout of 0, so it reports the present state without waiting. The
// tests use it to hold the descriptor against what the queue contains.
bool Readable(const ThreadQueue& queue)
{
    return platform::WaitReadable(queue.fd(), 0);
}

TEST(ThreadQueue, GivesEntriesInOrderAndIsReadableOnlyWhileNotEmpty)
{
    ThreadQueue queue;
    EXPECT_EQ(queue.Capacity(), ThreadQueue::kDefaultCapacity);
    EXPECT_FALSE(Readable(queue));
    // On an empty queue Get returns an empty result at once instead of waiting for a post.
    EXPECT_FALSE(queue.Get());

    // Only the address matters: lParam has to come back as the very same pointer.
    int payload = 0;
    ASSERT_TRUE(queue.Post(0x8001, 7, &payload));
    ASSERT_TRUE(queue.Post(0x8002, 8, nullptr));
    EXPECT_TRUE(Readable(queue));
    EXPECT_EQ(queue.Size(), 2u);

    const auto first = queue.Get();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->number, 0x8001u);
    EXPECT_EQ(first->wParam, 7u);
    EXPECT_EQ(first->lParam, &payload);
    // One of two entries is left, so the descriptor has to stay readable; a consumer that takes
    // one entry per wait would otherwise miss the second.
    EXPECT_TRUE(Readable(queue));

    const auto second = queue.Get();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->number, 0x8002u);
    EXPECT_FALSE(Readable(queue));
    EXPECT_FALSE(queue.Get());

    ASSERT_TRUE(queue.Post(0x8003, 0, nullptr)); // readable again after draining
    EXPECT_TRUE(Readable(queue));
}

TEST(ThreadQueue, FullQueueRefusesUntilItDrains)
{
    ThreadQueue queue(3);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(queue.Post(1, static_cast<std::uintptr_t>(i), nullptr));
    // The refused entry 99 is dropped, not kept for later: it is missing from the drained list
    // below.
    EXPECT_FALSE(queue.Post(1, 99, nullptr));
    EXPECT_EQ(queue.Size(), 3u);
    // Taking entry 0 frees one place, so entry 3 fits and the queue then holds 1, 2, 3.
    ASSERT_TRUE(queue.Get());
    EXPECT_TRUE(queue.Post(1, 3, nullptr));

    // A capacity below the present size keeps what is queued.
    queue.SetCapacity(1);
    // Three entries stand against a capacity of 1, so posts are refused until the size falls below
    // 1.
    EXPECT_FALSE(queue.Post(1, 4, nullptr));
    std::vector<std::uintptr_t> drained;
    while (const auto entry = queue.Get())
        drained.push_back(entry->wParam);
    EXPECT_EQ(drained, (std::vector<std::uintptr_t>{1, 2, 3}));
    // After draining, size 0 is below capacity 1 and a post is accepted again.
    EXPECT_TRUE(queue.Post(1, 5, nullptr));
}

TEST(ThreadQueue, ClosedQueueRefusesPostsButCanBeDrained)
{
    ThreadQueue queue;
    ASSERT_TRUE(queue.Post(1, 1, nullptr));
    queue.Close();
    EXPECT_TRUE(queue.IsClosed());
    EXPECT_FALSE(queue.Post(1, 2, nullptr));
    // Closing leaves the descriptor readable while entries remain, so a consumer that waits on it
    // still finds them.
    EXPECT_TRUE(Readable(queue));
    const auto left = queue.Get();
    ASSERT_TRUE(left);
    EXPECT_EQ(left->wParam, 1u);
    EXPECT_FALSE(queue.Get());
}

TEST(ThreadQueue, WakeHookRunsAfterEverySuccessfulPostOnly)
{
    ThreadQueue queue(2);
    int wakes = 0;
    queue.SetWakeHook([&] { ++wakes; });
    ASSERT_TRUE(queue.Post(1, 0, nullptr));
    ASSERT_TRUE(queue.Post(1, 0, nullptr));
    EXPECT_FALSE(queue.Post(1, 0, nullptr)); // full
    // Two entries fit in capacity 2 and the third is refused, so the hook ran twice, not three
    // times.
    EXPECT_EQ(wakes, 2);
    queue.Close();
    EXPECT_FALSE(queue.Post(1, 0, nullptr));
    EXPECT_EQ(wakes, 2);

    ThreadQueue other;
    int otherWakes = 0;
    other.SetWakeHook([&] { ++otherWakes; });
    // An empty function takes the hook away, and later posts succeed without calling anything.
    other.SetWakeHook({});
    ASSERT_TRUE(other.Post(1, 0, nullptr));
    EXPECT_EQ(otherWakes, 0);
}

TEST(ThreadQueue, FailingWakeHookDoesNotUndoThePost)
{
    ThreadQueue queue;
    // Throws an int rather than a std::exception, so a handler for standard exceptions alone would
    // let it out of Post.
    queue.SetWakeHook([] { throw 1; });
    EXPECT_TRUE(queue.Post(1, 0, nullptr));
    EXPECT_EQ(queue.Size(), 1u);
}

TEST(ThreadQueue, PostingManyAppendsInOrderWithOneWakeUpAndStopsWhereTheQueueIsFull)
{
    // The middle values 10, 20 and 30 become wParam and identify the entries when they are
    // drained.
    const std::vector<platform::QueueEntry> entries = {{1, 10, nullptr}, {2, 20, nullptr}, {3, 30, nullptr}};
    // m_Posted is the count PostMany has to return, m_Wakes how often the hook has to run for the
    // whole call.
    struct Case {
        const char* m_What;
        std::size_t m_Capacity;
        bool m_Closed;
        std::size_t m_Posted;
        int m_Wakes;
    };
    const Case cases[] = {
        {"room for all", 10, false, 3, 1},
        {"room for two: the first two", 2, false, 2, 1},
        {"full: none and no wake-up", 0, false, 0, 0},
        {"closed: none", 10, true, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_What);
        ThreadQueue queue(c.m_Capacity);
        int wakes = 0;
        queue.SetWakeHook([&] { ++wakes; });
        if (c.m_Closed)
            queue.Close();
        // The result is the length of the accepted prefix: with capacity 2 it is 2, entries 10 and
        // 20 are queued and 30 is left out.
        EXPECT_EQ(queue.PostMany(entries.data(), entries.size()), c.m_Posted);
        EXPECT_EQ(wakes, c.m_Wakes);
        EXPECT_EQ(Readable(queue), c.m_Posted > 0);
        std::vector<std::uintptr_t> drained;
        while (const auto entry = queue.Get())
            drained.push_back(entry->wParam);
        std::vector<std::uintptr_t> expected = {10, 20, 30};
        // Cuts the list to the accepted prefix, so 2 posted gives 10, 20 and 0 posted gives an
        // empty list.
        expected.resize(c.m_Posted);
        EXPECT_EQ(drained, expected);
        EXPECT_FALSE(Readable(queue)) << "drained";
    }
}

TEST(ThreadId, IsTheSystemThreadIdAndDiffersBetweenThreads)
{
    const std::uint32_t here = platform::GetCurrentThreadId();
    EXPECT_EQ(here, static_cast<std::uint32_t>(::gettid()));
    EXPECT_NE(here, 0u);
    std::uint32_t there = 0;
    std::thread other([&] { there = platform::GetCurrentThreadId(); });
    other.join();
    // This thread runs throughout, so its id cannot have been reused for the other one, even
    // though that has already ended.
    EXPECT_NE(there, here);
}

TEST(PostThreadMessage, ReachesTheQueueRegisteredForTheThreadOnly)
{
    std::uint32_t id = 0;
    // The two events form a handshake: "registered" says that the id is written and the queue
    // reachable, "release" keeps the owner thread registered while this thread posts.
    platform::EventObject registered;
    platform::EventObject release;
    ThreadQueue queue;
    std::thread owner([&] {
        EXPECT_TRUE(queue.RegisterCurrentThread());
        EXPECT_FALSE(queue.RegisterCurrentThread()); // once
        ThreadQueue second;
        EXPECT_FALSE(second.RegisterCurrentThread()); // one queue per thread
        // A plain integer is enough here: it is written before Set and read by the main thread
        // only after its Wait has returned.
        id = platform::GetCurrentThreadId();
        registered.Set();
        release.Wait(-1);
        queue.Unregister();
    });
    registered.Wait(-1);
    registered.Reset();

    EXPECT_EQ(queue.RegisteredThreadId(), id);
    int payload = 0;
    EXPECT_TRUE(platform::PostThreadMessage(id, 0x8004, 0, &payload));
    // The calling thread registered no queue, so its id is refused, and so is id 0.
    EXPECT_FALSE(platform::PostThreadMessage(platform::GetCurrentThreadId(), 0x8004, 0, &payload));
    EXPECT_FALSE(platform::PostThreadMessage(0, 0x8004, 0, &payload));
    // The main thread takes the entry although another thread registered the queue: registration
    // decides where posts go, not who may call Get.
    const auto entry = queue.Get();
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->lParam, &payload);

    // Has to come before the join, since the owner waits without limit for this event.
    release.Set();
    owner.join();
    EXPECT_EQ(queue.RegisteredThreadId(), 0u);
    EXPECT_FALSE(platform::PostThreadMessage(id, 0x8004, 0, &payload));
}

TEST(PostThreadMessage, QueueThatGoesAwayIsNoLongerReachable)
{
    std::uint32_t id = 0;
    {
        // The inner block ends the queue's life without a call to Unregister, so its destructor
        // has to drop the registration, even with an entry still queued.
        ThreadQueue queue;
        ASSERT_TRUE(queue.RegisterCurrentThread());
        id = platform::GetCurrentThreadId();
        EXPECT_TRUE(platform::PostThreadMessage(id, 1, 0, nullptr));
    }
    EXPECT_FALSE(platform::PostThreadMessage(id, 1, 0, nullptr));
}

TEST(WinThread, AttachBindsIdAndQueueDetachEndsBoth)
{
    platform::WinThread thread;
    EXPECT_EQ(thread.m_nThreadID.load(), 0u);
    ASSERT_TRUE(thread.AttachCurrentThread());
    // A second attach is refused and leaves the first binding as it was, as the id check below
    // shows.
    EXPECT_FALSE(thread.AttachCurrentThread());
    EXPECT_EQ(thread.m_nThreadID.load(), platform::GetCurrentThreadId());
    EXPECT_FALSE(thread.IsClosing());
    EXPECT_TRUE(platform::PostThreadMessage(thread.m_nThreadID, 1, 0, nullptr));
    EXPECT_EQ(thread.GetQueue().Size(), 1u);

    // Kept aside because DetachThread sets m_nThreadID back to 0, and the old id is needed to show
    // that it no longer reaches the queue.
    const std::uint32_t id = thread.m_nThreadID;
    thread.DetachThread();
    EXPECT_EQ(thread.m_nThreadID.load(), 0u);
    EXPECT_FALSE(platform::PostThreadMessage(id, 1, 0, nullptr));
    EXPECT_TRUE(thread.GetQueue().Get()); // what was queued can still be drained
}

// One producer per consumer thread, each consumer waiting in its poll: every
// entry arrives once and in the order it was posted.
TEST(PostThreadMessage, ProducersAndPollingConsumersLoseNothing)
{
    constexpr int kCount = 20000;
    struct Consumer {
        ThreadQueue queue;
        platform::EventObject ready;
        std::atomic<std::uint32_t> id{0};
        std::vector<std::uintptr_t> received;
        std::thread thread;
    };
    Consumer consumers[2];
    for (Consumer& c : consumers) {
        c.thread = std::thread([&c] {
            // Registration comes before the id is published and ready is set, so a producer never
            // posts to an id that has no queue yet.
            c.queue.RegisterCurrentThread();
            c.id = platform::GetCurrentThreadId();
            c.ready.Set();
            platform::Poller poller;
            poller.Add(c.queue.fd());
            while (static_cast<int>(c.received.size()) < kCount) {
                poller.Wait(-1);
                // Empties the queue before the next wait. The count is checked only between such
                // rounds, and the thread ends once all 20000 entries are in.
                while (const auto entry = c.queue.Get())
                    c.received.push_back(entry->wParam);
            }
            c.queue.Unregister();
        });
        // Without this wait the producer loop below could read an id that is still 0.
        c.ready.Wait(-1);
    }

    std::vector<std::thread> producers;
    for (Consumer& c : consumers) {
        const std::uint32_t target = c.id;
        producers.emplace_back([target] {
            // The same value is offered again until it is accepted, so a full queue delays an
            // entry but neither drops nor reorders it.
            for (int i = 0; i < kCount; ++i)
                while (!platform::PostThreadMessage(target, 1, static_cast<std::uintptr_t>(i), nullptr))
                    std::this_thread::yield(); // full: let the consumer catch up
        });
    }
    for (std::thread& p : producers)
        p.join();
    for (Consumer& c : consumers) {
        c.thread.join();
        // Checked before the loop, so that the index below stays within the received entries.
        ASSERT_EQ(c.received.size(), static_cast<std::size_t>(kCount));
        for (int i = 0; i < kCount; ++i)
            ASSERT_EQ(c.received[i], static_cast<std::uintptr_t>(i));
    }
}

} // namespace
