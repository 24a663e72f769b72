// The user-interface thread's queue on the Qt loop: posts from several
// threads are dispatched once each, in order, on the Qt thread.
#include "platform/ui/QueueDispatcher.h"
#include "platform/WinThread.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace {

// Turns the Qt loop until `done` holds; false when a generous deadline
// passes first (a hung dispatcher fails the test instead of hanging it).
[[nodiscard]] bool RunLoopUntil(const std::function<bool()>& done, int timeoutMs = 30000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

TEST(QueueDispatcher, MessagesFromManyThreadsAreDispatchedOnceInOrderOnTheQtThread)
{
    constexpr int kThreads = 4;
    constexpr int kPerThread = 5000;
    platform::ThreadQueue queue(kThreads * kPerThread);

    std::vector<platform::QueueEntry> seen;
    std::atomic<bool> offThread{false};
    const QThread* qtThread = QThread::currentThread();
    ui::QueueDispatcher dispatcher(queue, [&](const platform::QueueEntry& entry) {
        if (QThread::currentThread() != qtThread)
            offThread = true;
        seen.push_back(entry);
    });

    std::vector<std::thread> posters;
    std::atomic<int> failedPosts{0};
    for (int t = 0; t < kThreads; ++t) {
        posters.emplace_back([&queue, &failedPosts, t] {
            for (int i = 0; i < kPerThread; ++i) {
                if (!queue.Post(0x400 + static_cast<std::uint32_t>(t), static_cast<std::uintptr_t>(i), nullptr))
                    ++failedPosts;
            }
        });
    }
    const bool drained = RunLoopUntil(
        [&] { return seen.size() == static_cast<std::size_t>(kThreads * kPerThread) || failedPosts > 0; });
    for (std::thread& poster : posters)
        poster.join();
    QCoreApplication::processEvents();

    EXPECT_TRUE(drained);
    EXPECT_EQ(failedPosts.load(), 0);
    EXPECT_FALSE(offThread.load());
    ASSERT_EQ(seen.size(), static_cast<std::size_t>(kThreads * kPerThread));
    // Each thread's messages arrive once each and in the order it posted them.
    std::map<std::uint32_t, std::uintptr_t> next;
    for (const platform::QueueEntry& entry : seen) {
        std::uintptr_t& expected = next[entry.number];
        EXPECT_EQ(entry.wParam, expected) << "thread " << entry.number - 0x400;
        expected = entry.wParam + 1;
    }
    EXPECT_EQ(next.size(), static_cast<std::size_t>(kThreads));
    EXPECT_EQ(queue.Size(), 0u);
}

TEST(QueueDispatcher, ThreadMessagesToTheUserInterfaceThreadReachTheDispatchFunction)
{
    // The user-interface thread's object bound to the Qt thread, as the
    // application binds itself: other threads post to its thread id.
    platform::WinThread uiThread;
    ASSERT_TRUE(uiThread.AttachCurrentThread());
    const std::uint32_t id = uiThread.m_nThreadID.load();
    std::vector<platform::QueueEntry> seen;
    ui::QueueDispatcher dispatcher(uiThread.GetQueue(), [&](const platform::QueueEntry& entry) { seen.push_back(entry); });

    int payload = 7;
    std::thread worker([id, &payload] {
        EXPECT_TRUE(platform::PostThreadMessage(id, 0x404, 0, &payload));
        EXPECT_TRUE(platform::PostThreadMessage(id, 0x405, 1, nullptr));
    });
    worker.join();
    const bool arrived = RunLoopUntil([&] { return seen.size() == 2; });
    uiThread.DetachThread();
    ASSERT_TRUE(arrived);
    EXPECT_EQ(seen[0].number, 0x404u);
    EXPECT_EQ(seen[0].lParam, &payload);
    EXPECT_EQ(seen[1].number, 0x405u);
    EXPECT_EQ(seen[1].wParam, 1u);
}

TEST(QueueDispatcher, ManyPostsWakeTheLoopOnceUntilItDrains)
{
    platform::ThreadQueue queue;
    int dispatched = 0;
    ui::QueueDispatcher dispatcher(queue, [&](const platform::QueueEntry&) { ++dispatched; });
    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE(queue.Post(0x401, 0, nullptr));
    // One queued call for a hundred posts: one turn of the loop takes them all.
    QCoreApplication::sendPostedEvents(&dispatcher, QEvent::MetaCall);
    EXPECT_EQ(dispatched, 100);
    QCoreApplication::sendPostedEvents(&dispatcher, QEvent::MetaCall);
    EXPECT_EQ(dispatched, 100);
    // A later post wakes it again.
    ASSERT_TRUE(queue.Post(0x401, 0, nullptr));
    QCoreApplication::sendPostedEvents(&dispatcher, QEvent::MetaCall);
    EXPECT_EQ(dispatched, 101);
}

TEST(QueueDispatcher, DrainsWhatWasQueuedBeforeItAndLeavesTheQueueAloneAfter)
{
    platform::ThreadQueue queue;
    ASSERT_TRUE(queue.Post(0x402, 1, nullptr));
    ASSERT_TRUE(queue.Post(0x402, 2, nullptr));
    std::vector<std::uintptr_t> seen;
    {
        ui::QueueDispatcher dispatcher(queue, [&](const platform::QueueEntry& entry) { seen.push_back(entry.wParam); });
        QCoreApplication::processEvents();
        EXPECT_EQ(seen, (std::vector<std::uintptr_t>{1, 2}));
    }
    // Without a dispatcher a post wakes nobody and the message waits.
    ASSERT_TRUE(queue.Post(0x402, 3, nullptr));
    QCoreApplication::processEvents();
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_EQ(queue.Size(), 1u);
}

TEST(QueueDispatcher, DispatchThatPostsAgainIsServedOnALaterTurn)
{
    platform::ThreadQueue queue;
    std::vector<std::uintptr_t> seen;
    ui::QueueDispatcher dispatcher(queue, [&](const platform::QueueEntry& entry) {
        seen.push_back(entry.wParam);
        if (entry.wParam < 3)
            queue.Post(0x403, entry.wParam + 1, nullptr);
    });
    ASSERT_TRUE(queue.Post(0x403, 0, nullptr));
    ASSERT_TRUE(RunLoopUntil([&] { return seen.size() == 4; }));
    EXPECT_EQ(seen, (std::vector<std::uintptr_t>{0, 1, 2, 3}));
}

TEST(QueueDispatcher, DestroyedWhilePostersRunLeavesNoHookBehind)
{
    // Each round's dispatcher lives through one turn of the loop while
    // another thread keeps posting. Just before its end the test posts a
    // marker of the round, so that a drain is pending when it goes: that
    // drain must not run, a post after its end wakes nothing, and what is
    // queued stays for the next round's dispatcher. Every message is
    // dispatched once, none is lost.
    constexpr std::uint32_t kStream = 0x404;
    constexpr std::uint32_t kMarker = 0x405;
    constexpr int kRounds = 20;
    platform::ThreadQueue queue(1000000);
    std::atomic<bool> stop{false};
    std::atomic<std::uint64_t> streamPosted{0};
    std::thread poster([&] {
        while (!stop) {
            // Well below the capacity, so that the markers always find room.
            if (queue.Size() >= 100000) {
                std::this_thread::yield();
                continue;
            }
            if (queue.Post(kStream, 0, nullptr))
                ++streamPosted;
        }
    });
    std::uint64_t streamDispatched = 0;
    // The round whose dispatcher took each round's marker (-1: none yet).
    std::vector<int> markerTakenIn(kRounds, -1);
    int markersTaken = 0;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        auto dispatcher = std::make_unique<ui::QueueDispatcher>(queue, [&, round](const platform::QueueEntry& entry) {
            if (entry.number == kStream) {
                ++streamDispatched;
                return;
            }
            ++markersTaken;
            markerTakenIn[entry.wParam] = round;
        });
        QCoreApplication::processEvents();
        ASSERT_TRUE(queue.Post(kMarker, static_cast<std::uintptr_t>(round), nullptr));
        dispatcher.reset();
        // A post now finds no hook to call.
        ASSERT_TRUE(queue.Post(kStream, 0, nullptr));
        ++streamPosted;
        const std::uint64_t dispatchedAtTheEnd = streamDispatched;
        const int markersAtTheEnd = markersTaken;
        QCoreApplication::processEvents(); // a drain scheduled before the end must not run
        EXPECT_EQ(streamDispatched, dispatchedAtTheEnd);
        EXPECT_EQ(markersTaken, markersAtTheEnd);
        EXPECT_EQ(markerTakenIn[static_cast<std::size_t>(round)], -1) << "taken by the dispatcher that had gone";
    }
    stop = true;
    poster.join();

    // What the last round left is still queued: nothing woke a dispatcher
    // that was gone, and every message is there once.
    std::uint64_t streamLeft = 0;
    int markersLeft = 0;
    while (const std::optional<platform::QueueEntry> entry = queue.Get()) {
        if (entry->number == kStream) {
            ++streamLeft;
        } else {
            ++markersLeft;
            EXPECT_EQ(markerTakenIn[entry->wParam], -1) << "marker " << entry->wParam << " twice";
        }
    }
    EXPECT_EQ(streamDispatched + streamLeft, streamPosted.load());
    EXPECT_EQ(markersTaken + markersLeft, kRounds);
    for (int round = 0; round + 1 < kRounds; ++round)
        EXPECT_GT(markerTakenIn[static_cast<std::size_t>(round)], round) << "marker " << round;
}

} // namespace
