// Events, timers and the one wait over several descriptors.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "platform/EventObject.h"
#include "platform/Poller.h"
#include "platform/ThreadQueue.h"
#include "platform/WaitTimer.h"

using namespace std::chrono_literals;
using platform::EventObject;
using platform::Poller;
using platform::WaitTimer;

namespace {

// Long enough never to be reached on a working system; the waits below end
// as soon as the descriptor is ready.
constexpr int kPatience = 10000;

TEST(EventObject, StaysSetUntilReset)
{
    EventObject event;
    EXPECT_FALSE(event.Wait(0));
    event.Set();
    // Setting twice counts as once: the single Reset below clears it.
    event.Set();
    EXPECT_TRUE(event.Wait(0));
    EXPECT_TRUE(event.Wait(0)); // waiting does not reset it
    event.Reset();
    EXPECT_FALSE(event.Wait(0));
    event.Reset(); // resetting a reset event is harmless
    EXPECT_FALSE(event.Wait(0));
}

TEST(EventObject, SetOnAnotherThreadWakesAWaiter)
{
    EventObject event;
    std::thread setter([&] { event.Set(); });
    // Passes whichever thread runs first: if Set comes before the wait, the event is still set and
    // the wait returns at once.
    EXPECT_TRUE(event.Wait(-1));
    setter.join();
}

TEST(WaitTimer, ZeroPeriodRunsAtTheSmallestPeriodInsteadOfStopping)
{
    WaitTimer timer;
    ASSERT_TRUE(timer.Start(0ms));
    EXPECT_EQ(timer.Period(), WaitTimer::kMinimumPeriod);
    ASSERT_TRUE(platform::WaitReadable(timer.fd(), kPatience));
    // At least one, not exactly one, because a periodic timer may expire several times before it
    // is acknowledged.
    EXPECT_GE(timer.Acknowledge(), 1u);
    // Periodic: it keeps expiring.
    ASSERT_TRUE(platform::WaitReadable(timer.fd(), kPatience));
    EXPECT_GE(timer.Acknowledge(), 1u);

    // A negative period is raised to the minimum as well, here for a one-shot start on a timer
    // that is already running.
    ASSERT_TRUE(timer.Start(-5ms, false));
    EXPECT_EQ(timer.Period(), WaitTimer::kMinimumPeriod);
    EXPECT_TRUE(platform::WaitReadable(timer.fd(), kPatience));
}

TEST(WaitTimer, AcknowledgeClearsTheExpirationsAndNeverBlocks)
{
    WaitTimer timer;
    EXPECT_EQ(timer.Acknowledge(), 0u); // never started
    ASSERT_TRUE(timer.Start(1ms, false));
    ASSERT_TRUE(platform::WaitReadable(timer.fd(), kPatience));
    // Exactly one, since a one-shot timer cannot expire again before it is acknowledged.
    EXPECT_EQ(timer.Acknowledge(), 1u);
    EXPECT_FALSE(platform::WaitReadable(timer.fd(), 0));
    EXPECT_EQ(timer.Acknowledge(), 0u);
}

TEST(WaitTimer, OneShotAndStoppedTimersStayQuiet)
{
    WaitTimer oneShot;
    ASSERT_TRUE(oneShot.Start(1ms, false));
    ASSERT_TRUE(platform::WaitReadable(oneShot.fd(), kPatience));
    // The first expiration has to be acknowledged here, or the descriptor would still be readable
    // in the quiet check below.
    EXPECT_EQ(oneShot.Acknowledge(), 1u);

    WaitTimer stopped;
    ASSERT_TRUE(stopped.Start(1ms, true));
    EXPECT_TRUE(stopped.Stop());

    // A periodic 1 ms timer would have expired many times over by now.
    EXPECT_FALSE(platform::WaitReadable(oneShot.fd(), 50));
    // No further waiting is needed: the 50 ms spent on the other timer would have let this one
    // expire too, had Stop not worked.
    EXPECT_FALSE(platform::WaitReadable(stopped.fd(), 0));
    EXPECT_EQ(stopped.Acknowledge(), 0u);
}

TEST(WaitTimer, RestartDropsPendingExpirations)
{
    WaitTimer timer;
    ASSERT_TRUE(timer.Start(1ms, false));
    // Waits for the expiration but leaves it unacknowledged, so that it is pending when the timer
    // is started again.
    ASSERT_TRUE(platform::WaitReadable(timer.fd(), kPatience));
    // An hour will not pass during the test, so a readable descriptor could only come from the
    // earlier expiration.
    ASSERT_TRUE(timer.Start(1h, false));
    EXPECT_FALSE(platform::WaitReadable(timer.fd(), 0));
    EXPECT_EQ(timer.Period(), 1h);
}

TEST(Poller, ReportsWhichDescriptorsAreReady)
{
    EventObject stop;
    EventObject adapterA;
    EventObject adapterB;
    platform::ThreadQueue queue;
    WaitTimer timer;

    Poller poller;
    poller.Add(queue.fd());
    poller.Add(timer.fd());
    poller.Add(stop.fd());
    poller.Add(adapterA.fd());
    poller.Add(adapterB.fd());
    poller.Add(adapterB.fd()); // kept once
    EXPECT_EQ(poller.Size(), 5u);

    EXPECT_EQ(poller.Wait(0), 0);
    EXPECT_TRUE(poller.ReadyFds().empty());

    adapterB.Set();
    ASSERT_TRUE(queue.Post(1, 0, nullptr));
    EXPECT_EQ(poller.Wait(kPatience), 2);
    // The ready list follows the order of adding, not of signalling: adapterB was set first, yet
    // the queue, added first, leads.
    EXPECT_EQ(poller.ReadyFds(), (std::vector<int>{queue.fd(), adapterB.fd()}));
    EXPECT_TRUE(poller.IsReady(adapterB.fd()));
    EXPECT_FALSE(poller.IsReady(adapterA.fd()));
    EXPECT_FALSE(poller.IsReady(stop.fd()));

    // An adapter taken out of the wait is not reported any more.
    EXPECT_TRUE(poller.Remove(adapterB.fd()));
    EXPECT_FALSE(poller.Remove(adapterB.fd()));
    // The queue has to be emptied, or it would be reported again. adapterB is still set, so the
    // result 0 below shows that the removal took effect.
    ASSERT_TRUE(queue.Get());
    EXPECT_EQ(poller.Wait(0), 0);

    ASSERT_TRUE(timer.Start(1ms, false));
    EXPECT_EQ(poller.Wait(kPatience), 1);
    EXPECT_TRUE(poller.IsReady(timer.fd()));
}

TEST(Poller, WaitEndsWhenAnotherThreadSignals)
{
    EventObject stop;
    Poller poller;
    poller.Add(stop.fd());
    std::thread stopper([&] { stop.Set(); });
    // Waits without limit, so only the stop event can end it; an event set before the wait begins
    // counts as well.
    EXPECT_EQ(poller.Wait(-1), 1);
    EXPECT_TRUE(poller.IsReady(stop.fd()));
    stopper.join();
}

} // namespace
