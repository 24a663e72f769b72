// The active-test scheduler on its own thread: due tests pinged by workers,
// results, response events and monitor-dialog rows posted to the receiving
// queue, a test removed while its ping runs, and a stop that cancels the
// pings still waiting. Pings are a fake; the seconds are ticks the test
// posts. Waits on the receiving queue are only limits that catch a hung
// scheduler.
#include <poll.h>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "events/ActiveTestManager.h"
#include "events/ActiveTestResult.h"
#include "platform/ThreadQueue.h"

namespace {

using Manager = ActiveTestManager;
using Info = ActiveTestManager::ActiveTestInfo;

constexpr int kHungLimitMs = 20000;

const platform::OleDateTime kTestTime(2026, 12, 17, 10, 20, 0);

// One message the scheduler posted, its payload taken over.
struct Posted {
    std::uint32_t number = 0;
    std::uint64_t dialog = 0;
    std::unique_ptr<Info> test;
    std::unique_ptr<ActiveTestResult> result;
    std::unique_ptr<Manager::RaisedEvent> raised;
};

// The user-interface thread's side: what the scheduler posts.
class Receiver {
public:
    platform::ThreadQueue m_Queue;

    ~Receiver()
    {
        while (const auto entry = m_Queue.Get())
            Take(*entry);
    }

    // The messages up to and including the first of `number`; fails the
    // test when none comes within the limit.
    std::vector<Posted> Until(std::uint32_t number)
    {
        std::vector<Posted> seen;
        for (;;) {
            while (const auto entry = m_Queue.Get()) {
                seen.push_back(Take(*entry));
                if (seen.back().number == number)
                    return seen;
            }
            pollfd wait{m_Queue.fd(), POLLIN, 0};
            if (::poll(&wait, 1, kHungLimitMs) <= 0) {
                ADD_FAILURE() << "no message " << number << " came";
                return seen;
            }
        }
    }

    // What is queued now.
    std::vector<Posted> Queued()
    {
        std::vector<Posted> seen;
        while (const auto entry = m_Queue.Get())
            seen.push_back(Take(*entry));
        return seen;
    }

private:
    static Posted Take(const platform::QueueEntry& entry)
    {
        Posted posted;
        posted.number = entry.number;
        posted.dialog = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(entry.lParam));
        switch (entry.number) {
        case Manager::WM_ActiveTest_Result:
        case Manager::WM_ActiveTest_Tested:
            posted.result.reset(reinterpret_cast<ActiveTestResult*>(entry.wParam));
            break;
        case Manager::WM_ActiveTest_EventRaised:
            posted.raised.reset(reinterpret_cast<Manager::RaisedEvent*>(entry.wParam));
            break;
        case Manager::WM_ActiveTest_Added:
        case Manager::WM_ActiveTest_Removed:
        case Manager::WM_ActiveTest_Open:
            posted.test.reset(reinterpret_cast<Info*>(entry.wParam));
            break;
        default:
            break;
        }
        return posted;
    }
};

std::vector<std::uint32_t> Numbers(const std::vector<Posted>& posted)
{
    std::vector<std::uint32_t> numbers;
    for (const Posted& message : posted)
        numbers.push_back(message.number);
    return numbers;
}

// A ping that answers after `roundTrip` ms with TTL 64, or fails with a
// time-out when `roundTrip` is negative; optionally held until released.
class FakePing {
public:
    std::atomic<int> m_RoundTrip{2};
    std::atomic<int> m_Calls{0};

    ActiveTestExec::PingFunction Function()
    {
        return [this](const std::string& host, int ttl, const CPing::Options& options) {
            ++m_Calls;
            {
                std::unique_lock<std::mutex> lock(m_Lock);
                m_Started = true;
                m_Changed.notify_all();
                m_Changed.wait(lock, [this] { return !m_Holding; });
            }
            if (m_WaitForCancel) {
                pollfd wait{options.cancelFd, POLLIN, 0};
                ::poll(&wait, 1, kHungLimitMs);
            }
            ActiveTestPingResult result;
            m_LastTtl = ttl;
            if (m_RoundTrip < 0) {
                result.errorCode = CPing::IP_REQ_TIMED_OUT;
                return result;
            }
            result.replies = 1;
            result.results.m_AddressText = host;
            result.results.m_RoundTrip = static_cast<std::uint32_t>(m_RoundTrip.load());
            result.results.m_TTL = 64;
            return result;
        };
    }

    void Hold()
    {
        const std::lock_guard<std::mutex> lock(m_Lock);
        m_Holding = true;
        m_Started = false;
    }
    void WaitStarted()
    {
        std::unique_lock<std::mutex> lock(m_Lock);
        m_Changed.wait(lock, [this] { return m_Started; });
    }
    void Release()
    {
        const std::lock_guard<std::mutex> lock(m_Lock);
        m_Holding = false;
        m_Changed.notify_all();
    }

    bool m_WaitForCancel = false;
    std::atomic<int> m_LastTtl{0};

private:
    std::mutex m_Lock;
    std::condition_variable m_Changed;
    bool m_Holding = false;
    bool m_Started = false;
};

class ActiveTestSchedulerThreadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_Manager = std::make_unique<Manager>(m_Receiver.m_Queue, m_Ping.Function(), [] { return kTestTime; });
        ASSERT_TRUE(m_Manager->Launch());
        Post(Manager::WM_ActiveTest_Start);
    }
    void TearDown() override { m_Manager->StopAndJoin(); }

    void Post(std::uint32_t number, std::uintptr_t wParam = 0)
    {
        ASSERT_TRUE(m_Manager->GetQueue().Post(number, wParam, nullptr));
    }
    void Add(const std::string& name, int intervalMinutes, std::vector<Manager::ActiveTestEvent> events = {})
    {
        auto test = std::make_unique<Info>();
        test->name = name;
        test->address = "10.77.0.2";
        test->intervalMinutes = intervalMinutes;
        test->events = std::move(events);
        Post(Manager::WM_ActiveTest_Add, reinterpret_cast<std::uintptr_t>(test.release()));
    }
    void Remove(const std::string& name)
    {
        auto request = std::make_unique<Info>();
        request->name = name;
        Post(Manager::WM_ActiveTest_Remove, reinterpret_cast<std::uintptr_t>(request.release()));
    }
    // One minute of seconds: the first added test (slot 1) falls due once.
    void RunMinute()
    {
        for (int second = 0; second < 60; ++second)
            Post(Manager::WM_ActiveTest_Tick);
    }

    Receiver m_Receiver;
    FakePing m_Ping;
    std::unique_ptr<Manager> m_Manager;
};

TEST_F(ActiveTestSchedulerThreadTest, ADueTestIsPingedOnceAndItsResultGoesToTheReceiver)
{
    Add("web-srv", 0);
    RunMinute();
    const std::vector<Posted> posted = m_Receiver.Until(Manager::WM_ActiveTest_Result);
    ASSERT_FALSE(posted.empty());
    const ActiveTestResult* result = posted.back().result.get();
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->deviceName, "web-srv");
    EXPECT_EQ(result->status, ActiveTestResult::kStatusAnswered);
    // 2 ms is reported as 5, in the number and in the text.
    EXPECT_EQ(result->roundTrip, 5);
    EXPECT_EQ(result->text, " 10.77.0.2 Round Trip 5ms TTL: 64");
    EXPECT_EQ(result->testTime.GetDate(), kTestTime.GetDate());
    EXPECT_EQ(m_Ping.m_LastTtl, 255);
    EXPECT_EQ(m_Ping.m_Calls, 1);
}

TEST_F(ActiveTestSchedulerThreadTest, AFailedPingGivesTheErrorText)
{
    m_Ping.m_RoundTrip = -1;
    Add("web-srv", 0);
    RunMinute();
    const std::vector<Posted> posted = m_Receiver.Until(Manager::WM_ActiveTest_Result);
    ASSERT_NE(posted.back().result, nullptr);
    EXPECT_EQ(posted.back().result->status, ActiveTestResult::kStatusFailed);
    EXPECT_EQ(posted.back().result->text, "Ping Error: IP_REQ_TIMED_OUT: Request timed out");
}

TEST_F(ActiveTestSchedulerThreadTest, ADeviceThatStopsAnsweringRaisesItsEventAtTheThirdFailureByPlaceAndKind)
{
    m_Ping.m_RoundTrip = -1;
    Manager::ActiveTestEvent notResponding;
    notResponding.eventId = 4;
    notResponding.kind = Manager::EVENT_NOT_RESPONDING;
    notResponding.threshold = 3;
    Add("gateway", 0, {notResponding});
    for (int minute = 1; minute <= 2; ++minute) {
        RunMinute();
        const std::vector<Posted> posted = m_Receiver.Until(Manager::WM_ActiveTest_Result);
        EXPECT_EQ(Numbers(posted), std::vector<std::uint32_t>{Manager::WM_ActiveTest_Result}) << minute;
    }
    RunMinute();
    const std::vector<Posted> posted = m_Receiver.Until(Manager::WM_ActiveTest_Result);
    ASSERT_EQ(Numbers(posted),
              (std::vector<std::uint32_t>{Manager::WM_ActiveTest_EventRaised, Manager::WM_ActiveTest_Result}));
    EXPECT_EQ(posted[0].dialog, static_cast<std::uint64_t>(Manager::kRaiseValue));
    ASSERT_NE(posted[0].raised, nullptr);
    EXPECT_EQ(posted[0].raised->deviceName, "gateway");
    EXPECT_EQ(posted[0].raised->eventIndex, 4);
    EXPECT_EQ(posted[0].raised->kind, Manager::EVENT_NOT_RESPONDING);
}

TEST_F(ActiveTestSchedulerThreadTest, TheAttachedDialogGetsItsRowsAndTheResultsUntilItDetaches)
{
    constexpr std::uint64_t kDialog = 7;
    Add("web-srv", 3);
    Post(Manager::WM_ActiveTest_Attach, kDialog);
    std::vector<Posted> posted = m_Receiver.Until(Manager::WM_ActiveTest_Added);
    ASSERT_EQ(Numbers(posted), (std::vector<std::uint32_t>{Manager::WM_ActiveTest_Cleared, Manager::WM_ActiveTest_Added}));
    EXPECT_EQ(posted[0].dialog, kDialog);
    EXPECT_EQ(posted[1].dialog, kDialog);
    ASSERT_NE(posted[1].test, nullptr);
    EXPECT_EQ(posted[1].test->name, "web-srv");
    EXPECT_EQ(posted[1].test->intervalMinutes, 3);
    EXPECT_EQ(posted[1].test->remainingMinutes, 3);

    // A new test is a new row; a late detach of another dialog changes
    // nothing.
    Add("gateway", 0);
    Post(Manager::WM_ActiveTest_Detach, 99);
    posted = m_Receiver.Until(Manager::WM_ActiveTest_Added);
    ASSERT_NE(posted.back().test, nullptr);
    EXPECT_EQ(posted.back().test->name, "gateway");

    // gateway (slot 2, due at once) is pinged at the next second; its row
    // hears of it with the next test's time.
    Post(Manager::WM_ActiveTest_Tick);
    posted = m_Receiver.Until(Manager::WM_ActiveTest_Tested);
    ASSERT_EQ(Numbers(posted), (std::vector<std::uint32_t>{Manager::WM_ActiveTest_Result, Manager::WM_ActiveTest_Tested}));
    ASSERT_NE(posted[1].result, nullptr);
    EXPECT_EQ(posted[1].dialog, kDialog);
    EXPECT_EQ(posted[1].result->deviceName, "gateway");
    EXPECT_EQ(posted[1].result->nextTime.GetDate(), kTestTime.GetDate());

    Remove("nobody");
    posted = m_Receiver.Until(Manager::WM_ActiveTest_Removed);
    ASSERT_NE(posted.back().test, nullptr);
    EXPECT_EQ(posted.back().test->name, "nobody");

    Post(Manager::WM_ActiveTest_Detach, kDialog);
    Remove("web-srv");
    // A marker: the dialog attached again hears of the tests that are left.
    Post(Manager::WM_ActiveTest_Attach, 8);
    posted = m_Receiver.Until(Manager::WM_ActiveTest_Added);
    ASSERT_EQ(Numbers(posted), (std::vector<std::uint32_t>{Manager::WM_ActiveTest_Cleared, Manager::WM_ActiveTest_Added}));
    EXPECT_EQ(posted[1].test->name, "gateway");
}

TEST_F(ActiveTestSchedulerThreadTest, AResultOfATestRemovedWhileItsPingRanIsDropped)
{
    // Counts the posts to the scheduler: the worker's result is the one
    // after the test's own.
    std::atomic<int> posts{0};
    m_Ping.Hold();
    Add("web-srv", 0);
    RunMinute();
    m_Ping.WaitStarted();
    Remove("web-srv");
    m_Manager->GetQueue().SetWakeHook([&posts] { ++posts; });
    m_Ping.Release();
    // The hook runs on the worker's post (the result) and nothing else.
    while (posts.load() == 0)
        std::this_thread::yield();
    m_Manager->GetQueue().SetWakeHook({});
    // The stop is handled after the result.
    m_Manager->StopAndJoin();
    for (const Posted& message : m_Receiver.Queued())
        EXPECT_NE(message.number, Manager::WM_ActiveTest_Result);
}

TEST_F(ActiveTestSchedulerThreadTest, AStopCancelsThePingsStillWaiting)
{
    m_Ping.m_WaitForCancel = true;
    m_Ping.m_RoundTrip = -1;
    Add("web-srv", 0);
    RunMinute();
    m_Ping.WaitStarted();
    // Returns once the worker has ended; its late result is freed.
    m_Manager->StopAndJoin();
    EXPECT_FALSE(m_Manager->IsRunning());
    EXPECT_EQ(m_Ping.m_Calls, 1);
}

TEST_F(ActiveTestSchedulerThreadTest, ARequestToOpenTheDialogGoesOnToTheReceiver)
{
    auto request = std::make_unique<Info>();
    request->name = "web-srv";
    Post(Manager::WM_ActiveTest_Open, reinterpret_cast<std::uintptr_t>(request.release()));
    const std::vector<Posted> posted = m_Receiver.Until(Manager::WM_ActiveTest_Open);
    ASSERT_NE(posted.back().test, nullptr);
    EXPECT_EQ(posted.back().test->name, "web-srv");
}

} // namespace
