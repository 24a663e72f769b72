// The active tests' schedule: slots in turn, a test pinged at its second
// once its interval has run, at most five pings at once, round trips below
// 5 ms, and the three response events counted against their numbers.
#include "events/ActiveTestManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Manager = ActiveTestManager;
using Event = ActiveTestManager::ActiveTestEvent;
using Outcome = ActiveTestManager::PingOutcome;

// Describes a test to hand to Add. No ping is sent in these tests: they play the pinger
// themselves, taking requests from OnTick, one call per second, and handing outcomes back through
// OnPingDone. The address is therefore the same for every test, and the name tells them apart.
Manager::ActiveTestInfo MakeTest(const std::string& name, int intervalMinutes, std::vector<Event> events = {})
{
    Manager::ActiveTestInfo test;
    test.name = name;
    test.address = "10.77.0.2";
    test.intervalMinutes = intervalMinutes;
    test.events = std::move(events);
    return test;
}

// The names the ticks of `seconds` seconds start, tick by tick.
std::vector<std::string> RunSeconds(Manager& manager, int seconds)
{
    // Nothing is reported as done here, so the pings started stay running until the caller passes
    // their outcomes to OnPingDone.
    std::vector<std::string> names;
    for (int i = 0; i < seconds; ++i)
        for (const Manager::PingRequest& ping : manager.OnTick())
            names.push_back(ping.name);
    return names;
}

TEST(ActiveTestManagerTest, SlotsRunFromOneToFiftyNineAndRoundAgain)
{
    Manager manager;
    manager.Start();
    // Sixty tests are one more than there are slots: indexes 0 to 58 take slots 1 to 59, and index
    // 59 starts again at 1. Slot 0 is not handed out.
    for (int i = 0; i < 60; ++i)
        manager.Add(MakeTest("d" + std::to_string(i), 5));
    EXPECT_EQ(manager.GetTests()[0].slot, 1);
    EXPECT_EQ(manager.GetTests()[58].slot, 59);
    EXPECT_EQ(manager.GetTests()[59].slot, 1);
}

TEST(ActiveTestManagerTest, AnIntervalOfNoMinutesPingsAtItsSlotEveryMinute)
{
    Manager manager;
    manager.Start();
    const std::uint64_t id = manager.Add(MakeTest("srv", 0));
    // Its slot is second 1; the counter stands at 1, so the first minute's
    // second 1 comes after 60 ticks.
    std::vector<std::string> pinged = RunSeconds(manager, 60);
    ASSERT_EQ(pinged, std::vector<std::string>{"srv"});
    // A named variable, because OnPingDone may change the outcome it is given. With no events on
    // the test, the list it returns is empty.
    Outcome answered{true, 12};
    EXPECT_TRUE(manager.OnPingDone(id, answered).empty());
    // The slot comes round 60 ticks after the last ping, so 59 ticks start nothing and the next
    // one does.
    EXPECT_EQ(RunSeconds(manager, 59), std::vector<std::string>{});
    EXPECT_EQ(RunSeconds(manager, 1), std::vector<std::string>{"srv"});
}

TEST(ActiveTestManagerTest, ATestIsDueOneIntervalAfterItWasAdded)
{
    Manager manager;
    manager.Start();
    manager.Add(MakeTest("srv", 2));
    // Slot 1 already comes round at tick 60, but only one of the two minutes has run by then. It
    // comes round again at tick 120, the first tick of the next call.
    EXPECT_TRUE(RunSeconds(manager, 119).empty());
    EXPECT_TRUE(RunSeconds(manager, 60).size() == 1);
}

TEST(ActiveTestManagerTest, ASixthDueTestWhileFivePingsRunWaitsAMinute)
{
    Manager manager;
    manager.Start();
    for (int i = 0; i < 6; ++i)
        manager.Add(MakeTest("d" + std::to_string(i), 0));
    // Slots 1-6 in the first minute: five start and none ends, so the
    // sixth waits.
    EXPECT_EQ(RunSeconds(manager, 66).size(), 5u);
    // All five places are still taken, since RunSeconds ends no ping.
    EXPECT_EQ(manager.GetRunningPings(), 5);
    // The test that had to wait is not pinging and has no outcome to report, so it is passed over.
    for (const auto& test : manager.GetTests()) {
        if (!test.pinging)
            continue;
        Outcome answered{true, 20};
        manager.OnPingDone(test.id, answered);
    }
    // The next minute every ping ends at once: the sixth is pinged at its
    // slot, a minute later than it was due.
    std::vector<std::string> pinged;
    for (int i = 0; i < 60; ++i)
        for (const Manager::PingRequest& ping : manager.OnTick()) {
            pinged.push_back(ping.name);
            // Ending each ping within its own tick keeps a place free for the next slot. After the
            // 66 ticks above, slots 1 to 6 fall on ticks 120 to 125, which gives the order d0 to
            // d5.
            Outcome answered{true, 20};
            manager.OnPingDone(ping.testId, answered);
        }
    EXPECT_EQ(pinged, (std::vector<std::string>{"d0", "d1", "d2", "d3", "d4", "d5"}));
}

TEST(ActiveTestManagerTest, ARoundTripBelowFiveMillisecondsIsReportedAsFive)
{
    Manager manager;
    manager.Start();
    const std::uint64_t id = manager.Add(MakeTest("srv", 0));
    RunSeconds(manager, 60);
    // The outcome is corrected in place: 2 goes in, and the same variable holds 5 after the call.
    Outcome outcome{true, 2};
    manager.OnPingDone(id, outcome);
    EXPECT_EQ(outcome.roundTrip, 5);
}

TEST(ActiveTestManagerTest, AResultOfATestRemovedMidPingFindsNothing)
{
    Manager manager;
    manager.Start();
    // The event fires at the first failure, so an empty answer to the failed ping below shows that
    // the removed test was not found, not that its number was still to be reached.
    const std::uint64_t id =
        manager.Add(MakeTest("srv", 0, {Event{7, Manager::EVENT_NOT_RESPONDING, 1, 0}}));
    ASSERT_EQ(RunSeconds(manager, 60).size(), 1u);
    EXPECT_TRUE(manager.Remove("srv"));
    EXPECT_FALSE(manager.Remove("srv"));
    Outcome failed{false, -1};
    EXPECT_TRUE(manager.OnPingDone(id, failed).empty());
    EXPECT_EQ(manager.GetRunningPings(), 0);
}

// One event's results and whether each fires.
struct EvaluateCase {
    // Becomes the last part of the test's name, so it must be unique and hold just letters, digits
    // and underscores.
    const char* name;
    // For a slow response the third value is the threshold in milliseconds and the fourth the
    // number to reach; for the other two kinds the third is the number and the fourth stays 0.
    Event event;
    std::vector<Outcome> results;
    // One entry per result, in the same order; a different length fails the comparison.
    std::vector<bool> fires;
};

class EvaluateResponseEventTest : public ::testing::TestWithParam<EvaluateCase> {};

TEST_P(EvaluateResponseEventTest, FiresWhenItsNumberIsReached)
{
    // A local copy that can be changed, as GetParam gives a const reference. The same copy takes
    // all the results, so each is judged in the light of those before it.
    Event event = GetParam().event;
    std::vector<bool> fires;
    for (const Outcome& result : GetParam().results)
        fires.push_back(Manager::EvaluateResponseEvent(event, result));
    EXPECT_EQ(fires, GetParam().fires);
}

// A failed ping counts as slow although its -1 is below any threshold, so the success flag has to
// be looked at before the time.
constexpr Outcome kFailed{false, -1};
Outcome Answered(int roundTrip)
{
    return Outcome{true, roundTrip};
}

// With threshold 100 and number 2, the times 150, 20, 150, 150, 150 count 1, 0, 1, 2 and on, so
// the fourth and fifth fire: a good answer starts the count again, and firing does not. A response
// event with number 2 ignores answers until a failure has been seen, fires at the second answer
// after it, and then stays quiet until the next failure.
INSTANTIATE_TEST_SUITE_P(
    Cases, EvaluateResponseEventTest,
    ::testing::Values(
        EvaluateCase{"SlowResponseIgnoresTheThresholdItselfAndCountsOneMillisecondMore",
                     Event{1, Manager::EVENT_SLOW_RESPONSE, 100, 1},
                     {Answered(100), Answered(101), Answered(50), kFailed},
                     {false, true, false, true}},
        EvaluateCase{"SlowResponseCountsToItsNumberOfFailures", Event{1, Manager::EVENT_SLOW_RESPONSE, 100, 2},
                     {Answered(150), Answered(20), Answered(150), Answered(150), Answered(150)},
                     {false, false, false, true, true}},
        EvaluateCase{"NoResponseWithThreeFiresAtTheThirdFailureAndAgainAtTheFourth",
                     Event{1, Manager::EVENT_NOT_RESPONDING, 3, 0},
                     {kFailed, kFailed, kFailed, kFailed, Answered(10), kFailed},
                     {false, false, true, true, false, false}},
        EvaluateCase{"NoResponseWithNoNumberFiresAtEveryFailure", Event{1, Manager::EVENT_NOT_RESPONDING, 0, 0},
                     {kFailed, kFailed},
                     {true, true}},
        EvaluateCase{"RespondsCountsOnlyAfterAFailureAndFiresOnce", Event{1, Manager::EVENT_RESPONDING, 2, 0},
                     {Answered(10), Answered(10), kFailed, Answered(10), Answered(10), Answered(10), kFailed, Answered(9),
                      Answered(9)},
                     {false, false, false, false, true, false, false, false, true}}),
    [](const ::testing::TestParamInfo<EvaluateCase>& info) { return std::string(info.param.name); });

} // namespace
