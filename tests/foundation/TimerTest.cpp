// Timers of an engine thread: enabling, periods (zero, default, clamping),
// ids, stop and restart, the time remaining, and the thread's dispatch of
// timer events (its own timers and an unknown id).

#include <gtest/gtest.h>

#include <sys/timerfd.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "foundation/KV_Thread.h"
#include "foundation/ThreadMessage.h"
#include "foundation/Timer.h"
#include "platform/Poller.h"
#include "tests/foundation/FakeApplication.h"
#include "tests/foundation/KV_ThreadTestSupport.h"

namespace {

// The count is signed so that tests can also ask for negative periods, which a timer has to
// refuse.
TimeSpan Ms(std::int64_t ms)
{
    return TimeSpan(ms, TimeUnitMilliseconds);
}

// An engine thread that is never started: its window and timers are used on
// the test thread, which is the thread that owns them here.
class TimerHost : public KV_Thread {
public:
    TimerHost()
        : KV_Thread("TimerHost")
    {
        InstallFakeMemory(*this);
        // Creates m_Window, whose pointer the fixtures pass to their timers, so it has to exist
        // once the constructor is done.
        CreateThreadWindow();
    }

    using KV_Thread::CreateHousekeepingTimer;
    using KV_Thread::CreateMemoryTimer;

    // Records the call instead of doing any housekeeping, which lets a test see that OnTimer
    // reached the handler and which time it passed.
    void OnHousekeepingTimer(const Timestamp& now) override
    {
        ++m_HousekeepingCalls;
        m_LastNow = now;
    }

    int m_HousekeepingCalls = 0;
    Timestamp m_LastNow;
};

class TimerTest : public ::testing::Test {
protected:
    // The host is declared before the timer because the timer's initializer takes the host's
    // window. Members are destroyed in reverse order, so the timer also goes before the window it
    // was given.
    TimerHost m_Host;
    Timer m_Timer{m_Host.m_Window.get(), &KV_Thread::OnMemoryTimer};
};

TEST_F(TimerTest, NewTimerIsIdle)
{
    EXPECT_FALSE(m_Timer.IsEnabled());
    EXPECT_FALSE(m_Timer.IsRunning());
    EXPECT_FALSE(m_Timer.IsSet());
    // Id 0 stands for a timer that is not set; the dispatch tests further down depend on this.
    EXPECT_EQ(m_Timer.GetId(), 0u);
    EXPECT_EQ(m_Timer.GetPeriod(), TimeSpan());
    EXPECT_EQ(m_Timer.GetDefaultPeriod(), TimeSpan());
    EXPECT_TRUE(m_Timer.GetStartTime().IsNull());
}

TEST_F(TimerTest, StartOnATimerThatIsNotEnabledDoesNothing)
{
    // With a valid default and a valid period at hand, the missing Enable is the only reason left
    // for the refusal.
    m_Timer.SetDefaultPeriod(Ms(100));
    EXPECT_FALSE(m_Timer.Start(Ms(100)));
    EXPECT_FALSE(m_Timer.Start(TimeSpan()));
    EXPECT_FALSE(m_Timer.IsSet());
    EXPECT_FALSE(m_Timer.IsRunning());
    EXPECT_EQ(m_Timer.GetId(), 0u);
    EXPECT_EQ(m_Timer.GetTimerPeriod(), std::chrono::milliseconds(0));
}

TEST_F(TimerTest, ZeroPeriodOnAStoppedTimerUsesTheDefault)
{
    ASSERT_TRUE(m_Timer.SetDefaultPeriod(Ms(250)));
    m_Timer.Enable();
    // An empty TimeSpan means that no period is given, not a period of zero, so the default of 250
    // ms steps in.
    ASSERT_TRUE(m_Timer.Start(TimeSpan()));
    EXPECT_TRUE(m_Timer.IsSet());
    EXPECT_TRUE(m_Timer.IsRunning());
    EXPECT_EQ(m_Timer.GetPeriod(), Ms(250));
    EXPECT_EQ(m_Timer.GetTimerPeriod(), std::chrono::milliseconds(250));
    EXPECT_FALSE(m_Timer.GetStartTime().IsNull());
}

TEST_F(TimerTest, ZeroPeriodOnARunningTimerKeepsItsPeriodAndId)
{
    m_Timer.SetDefaultPeriod(Ms(250));
    m_Timer.Enable();
    // The period differs from the default, so a fall back to 250 ms in the next Start would show.
    ASSERT_TRUE(m_Timer.Start(Ms(5000)));
    const std::uint32_t id = m_Timer.GetId();
    const Timestamp started = m_Timer.GetStartTime();

    ASSERT_TRUE(m_Timer.Start(TimeSpan()));
    EXPECT_EQ(m_Timer.GetId(), id);
    EXPECT_EQ(m_Timer.GetPeriod(), Ms(5000));
    EXPECT_EQ(m_Timer.GetTimerPeriod(), std::chrono::milliseconds(5000));
    // The unchanged start time shows that the call did not begin the period anew.
    EXPECT_EQ(m_Timer.GetStartTime(), started);

    // A new period re-arms the timer under the same id.
    ASSERT_TRUE(m_Timer.Start(Ms(700)));
    EXPECT_EQ(m_Timer.GetId(), id);
    EXPECT_EQ(m_Timer.GetTimerPeriod(), std::chrono::milliseconds(700));
}

TEST_F(TimerTest, NoPeriodAndNoDefaultIsRefusedNotSetToZero)
{
    EXPECT_FALSE(m_Timer.SetDefaultPeriod(TimeSpan()));
    EXPECT_FALSE(m_Timer.SetDefaultPeriod(Ms(-5)));
    EXPECT_EQ(m_Timer.GetDefaultPeriod(), TimeSpan());
    m_Timer.Enable();
    // On a timerfd a zero first expiration disarms the timer. A zero period let through would
    // leave a timer that counts as set but does not fire, so Start returns false instead.
    EXPECT_FALSE(m_Timer.Start(TimeSpan()));
    EXPECT_FALSE(m_Timer.Start(Ms(-1000)));
    EXPECT_FALSE(m_Timer.IsSet());
    EXPECT_FALSE(m_Timer.IsRunning());

    // A refused default leaves the one set before.
    ASSERT_TRUE(m_Timer.SetDefaultPeriod(Ms(40)));
    EXPECT_FALSE(m_Timer.SetDefaultPeriod(TimeSpan()));
    EXPECT_EQ(m_Timer.GetDefaultPeriod(), Ms(40));
}

// The name becomes the suffix of the test's name, so it must be unique and hold only letters,
// digits and underscores.
struct PeriodCase {
    const char* name;
    TimeSpan period;
    std::int64_t expectedMs;
};

// GoogleTest finds this by argument-dependent lookup; without it a failing case would be shown as
// the bytes of the struct.
void PrintTo(const PeriodCase& c, std::ostream* out)
{
    *out << c.name;
}

class TimerPeriod : public TimerTest, public ::testing::WithParamInterface<PeriodCase> {};

TEST_P(TimerPeriod, IsSetInWholeMillisecondsAndAtLeastOne)
{
    m_Timer.Enable();
    ASSERT_TRUE(m_Timer.Start(GetParam().period));
    EXPECT_EQ(m_Timer.GetTimerPeriod(), std::chrono::milliseconds(GetParam().expectedMs));
    // GetPeriod gives back the period as adjusted, not as requested: a timer started with 1.5 ms
    // reports 1 ms.
    EXPECT_EQ(m_Timer.GetPeriod(), Ms(GetParam().expectedMs));
}

// With 10,000 ticks to a millisecond, 15,000 ticks are 1.5 ms and truncate to 1. 5,000 ticks and a
// single tick truncate to 0 and are raised to 1, since 0 would mean no period. Thirty days are
// 2,592,000,000 ms and are cut to the maximum.
INSTANTIATE_TEST_SUITE_P(
    Periods, TimerPeriod,
    ::testing::Values(PeriodCase{"HalfSecond", TimeSpan(5'000'000, TimeUnitRaw), 500},
                      PeriodCase{"OneAndAHalfMs", TimeSpan(15'000, TimeUnitRaw), 1},
                      PeriodCase{"HalfMs", TimeSpan(5'000, TimeUnitRaw), 1},
                      PeriodCase{"OneTick", TimeSpan(1, TimeUnitRaw), 1},
                      PeriodCase{"TwoMinutes", TimeSpan(2, TimeUnitMinutes), 120'000},
                      PeriodCase{"ThirtyDays", TimeSpan(30, TimeUnitDays), Timer::kMaximumPeriodMs}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TimerTest, IdsComeFromOneCounterAndAreNeverZeroOrOne)
{
    Timer other(m_Host.m_Window.get(), &KV_Thread::OnMemoryTimer);
    m_Timer.Enable();
    other.Enable();
    ASSERT_TRUE(m_Timer.Start(Ms(1000)));
    ASSERT_TRUE(other.Start(Ms(1000)));
    EXPECT_GE(m_Timer.GetId(), 2u);
    // Consecutive ids show that both timers draw on the same counter. This holds only while
    // nothing else in the process sets a timer in between.
    EXPECT_EQ(other.GetId(), m_Timer.GetId() + 1);

    // A stopped timer takes a fresh id when it is set again.
    const std::uint32_t first = m_Timer.GetId();
    m_Timer.Stop();
    ASSERT_TRUE(m_Timer.Start(Ms(1000)));
    // Stopping does not hand an id back: with first as n and the other timer at n + 1, the
    // restarted timer gets n + 2. An event still under way for the old id therefore cannot be
    // taken for the new run.
    EXPECT_EQ(m_Timer.GetId(), other.GetId() + 1);
    EXPECT_NE(m_Timer.GetId(), first);
}

TEST_F(TimerTest, StopClearsAndRestartKeepsOrReplacesThePeriod)
{
    m_Timer.SetDefaultPeriod(Ms(100));
    m_Timer.Enable();
    ASSERT_TRUE(m_Timer.Start(Ms(3000)));
    EXPECT_TRUE(m_Timer.Stop());
    EXPECT_FALSE(m_Timer.IsSet());
    EXPECT_FALSE(m_Timer.IsRunning());
    EXPECT_EQ(m_Timer.GetId(), 0u);
    EXPECT_TRUE(m_Timer.GetStartTime().IsNull());
    EXPECT_TRUE(m_Timer.Stop()); // stopping twice is harmless

    // Restart without a period uses the one last set, not the default.
    ASSERT_TRUE(m_Timer.Restart(TimeSpan()));
    // Stop clears the id and the start time but keeps the period, so Restart finds 3000 ms and not
    // the default of 100.
    EXPECT_EQ(m_Timer.GetTimerPeriod(), std::chrono::milliseconds(3000));
    ASSERT_TRUE(m_Timer.Restart(Ms(2000)));
    EXPECT_EQ(m_Timer.GetPeriod(), Ms(2000));
    EXPECT_EQ(m_Timer.GetTimerPeriod(), std::chrono::milliseconds(2000));
}

TEST_F(TimerTest, RemainingIsZeroUnlessEnabledAndSet)
{
    EXPECT_EQ(m_Timer.GetRemaining(), TimeSpan());
    m_Timer.Enable();
    EXPECT_EQ(m_Timer.GetRemaining(), TimeSpan()); // enabled, not set

    ASSERT_TRUE(m_Timer.Start(Ms(10'000)));
    const TimeSpan left = m_Timer.GetRemaining();
    // Some time passes between Start and the reading, so only a range can be checked. Ten seconds
    // leave ample room on a slow machine.
    EXPECT_GT(left, TimeSpan());
    EXPECT_LE(left, Ms(10'000));

    m_Timer.Disable();
    EXPECT_EQ(m_Timer.GetRemaining(), TimeSpan());
    // Enabled again and then stopped, the timer lacks only the set state, and that alone must
    // bring the remainder to zero.
    m_Timer.Enable();
    m_Timer.Stop();
    EXPECT_EQ(m_Timer.GetRemaining(), TimeSpan());
}

TEST_F(TimerTest, ASetTimerBecomesReadyInTheThreadsWaitAndAStoppedOneDoesNot)
{
    m_Timer.Enable();
    ASSERT_TRUE(m_Timer.Start(Ms(20)));
    // The timer is due after 20 ms; the limit of 5000 only bounds the wait if it does not fire.
    EXPECT_TRUE(platform::WaitReadable(m_Timer.GetWaitFd(), 5000));
    // A timerfd counts the expirations since it was last read, so a delayed test thread may see
    // more than one.
    EXPECT_GE(m_Timer.Acknowledge(), 1u);
    m_Timer.Stop();
    // Stopped, the timer is disarmed: nothing is pending and nothing is due.
    itimerspec left{};
    ASSERT_EQ(::timerfd_gettime(m_Timer.GetWaitFd(), &left), 0);
    EXPECT_EQ(left.it_value.tv_sec, 0);
    EXPECT_EQ(left.it_value.tv_nsec, 0);
    // A timeout of 0 polls once without waiting.
    EXPECT_FALSE(platform::WaitReadable(m_Timer.GetWaitFd(), 0));
}

TEST_F(TimerTest, HousekeepingEventCallsTheHandlerAndKeepsTheTimerAtItsPeriod)
{
    // The timer is made by the host itself, because OnTimer looks up ids among the timers of its
    // own thread.
    Timer* timer = m_Host.CreateHousekeepingTimer();
    timer->SetDefaultPeriod(Ms(500));
    timer->Enable();
    // 320 ms differs from the default of 500, so a handler that restarted the timer with its
    // default would be noticed.
    ASSERT_TRUE(timer->Start(Ms(320)));
    const std::uint32_t id = timer->GetId();

    // The event is delivered by a direct call, so the test need not wait for the period to pass.
    m_Host.OnTimer(id);
    EXPECT_EQ(m_Host.m_HousekeepingCalls, 1);
    EXPECT_FALSE(m_Host.m_LastNow.IsNull());
    EXPECT_TRUE(timer->IsRunning());
    EXPECT_EQ(timer->GetId(), id);
    EXPECT_EQ(timer->GetTimerPeriod(), std::chrono::milliseconds(320)); // not the default
}

// The main thread receives the report of an id no timer of the thread has.
class UnknownTimerTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Lets the application handle what is still queued before counting. The pool is global, so
        // a message left in it would also upset the count of later tests.
        m_App.Pump();
        EXPECT_EQ(g_ThreadMessagePool.GetCount(), 0u) << g_ThreadMessagePool.FormatDump();
    }

    // Declared first, so the application that receives the host's reports is destroyed after the
    // host.
    FakeApplication m_App;
    TimerHost m_Host;
};

TEST_F(UnknownTimerTest, UnknownIdIsReportedAtLevelThree)
{
    m_Host.OnTimer(9999);
    NotificationThreadMessage* report = AsNotification(TakeAppMessage(m_App, 1000));
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(report->m_Level, 3);
    EXPECT_EQ(report->m_Text, "unexpected timer event nIDEvent == 9999 [TimerHost]");
    EXPECT_EQ(report->m_ClassName, "KV_Thread");
    EXPECT_EQ(report->m_MethodName, "OnTimer");
    // The report was taken out of the queue by hand and is passed on to the application here, as
    // TearDown expects an empty pool.
    m_App.OnGeneralNotify(report);
}

TEST_F(UnknownTimerTest, IdZeroNeverMatchesATimerThatIsNotSet)
{
    // Both timers exist but are not set: their id is 0.
    m_Host.CreateHousekeepingTimer();
    m_Host.CreateMemoryTimer();
    // Event id 0 equals the id of both idle timers. If the lookup compared ids alone, the
    // housekeeping handler would run; the event must be reported as unknown instead.
    m_Host.OnTimer(0);
    EXPECT_EQ(m_Host.m_HousekeepingCalls, 0);
    NotificationThreadMessage* report = AsNotification(TakeAppMessage(m_App, 1000));
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(report->m_Text, "unexpected timer event nIDEvent == 0 [TimerHost]");
    m_App.OnGeneralNotify(report);
}

} // namespace
