// ActiveTestManager: slots, the second's due tests and the response events.
#include "events/ActiveTestManager.h"

#include <algorithm>

// Keeps the schedule as a list of tests and a second counter, and turns ping outcomes into
// response events, with no lock, thread or message of its own. OnTick marks due tests as pinging
// and hands out one request for each; the caller must answer each request with one of OnPingDone,
// OnPingSkipped or OnPingNotStarted, which frees a place among the running pings and sets the
// test's next wait. Start empties the list but lets the numbers given by Add run on, so a late
// result cannot match a newer test.
void ActiveTestManager::Start()
{
    m_Tests.clear();
    m_SecondCounter = 1;
    m_SlotCounter = 1;
    m_RunningPings = 0;
}

std::uint64_t ActiveTestManager::Add(ActiveTestInfo test)
{
    test.id = ++m_LastId;
    // From a fresh start the 59th test gets slot 59 and the 60th shares slot 1 with the first;
    // removing a test gives no slot back.
    test.slot = m_SlotCounter;
    // Slots run 1 to 59 and round again; no test has slot 0.
    m_SlotCounter = (m_SlotCounter + 1) % kSlotCount;
    if (m_SlotCounter == 0)
        m_SlotCounter = 1;
    test.intervalMinutes = std::max(test.intervalMinutes, 0);
    test.pinging = false;
    ResetRemaining(test);
    for (ActiveTestEvent& event : test.events) {
        event.state = 1;
        event.consecutive = 0;
    }
    m_Tests.push_back(std::move(test));
    return m_LastId;
}

bool ActiveTestManager::Remove(const std::string& name)
{
    const auto found =
        std::find_if(m_Tests.begin(), m_Tests.end(), [&name](const ActiveTestInfo& test) { return test.name == name; });
    if (found == m_Tests.end())
        return false;
    // A ping of the test still running ends as any other; its result finds
    // no test.
    m_Tests.erase(found);
    return true;
}

ActiveTestManager::ActiveTestInfo* ActiveTestManager::Find(std::uint64_t id)
{
    for (ActiveTestInfo& test : m_Tests)
        if (test.id == id)
            return &test;
    return nullptr;
}

const ActiveTestManager::ActiveTestInfo* ActiveTestManager::FindTest(std::uint64_t id) const
{
    for (const ActiveTestInfo& test : m_Tests)
        if (test.id == id)
            return &test;
    return nullptr;
}

std::vector<ActiveTestManager::PingRequest> ActiveTestManager::OnTick()
{
    std::vector<PingRequest> pings;
    m_SecondCounter = (m_SecondCounter + 1) % kSlotCount;
    for (ActiveTestInfo& test : m_Tests) {
        if (test.slot == m_SecondCounter && test.remainingMinutes <= 0 && !test.pinging) {
            if (m_RunningPings < kMaxRunningPings) {
                ++m_RunningPings;
                test.pinging = true;
                pings.push_back({test.id, test.name, test.address});
            } else {
                // The next second 0 brings this down to 0, so the test tries again at its own slot
                // one minute later.
                test.remainingMinutes = 1;
            }
        }
        // An interval of 5 reaches 0 at the fifth pass of second 0, and the test starts at its
        // slot in that minute. The value may fall below 0 while a ping runs; the ping's end sets
        // it anew.
        if (m_SecondCounter == 0)
            --test.remainingMinutes;
    }
    return pings;
}

void ActiveTestManager::PingEnded()
{
    m_RunningPings = std::max(m_RunningPings - 1, 0);
}

std::vector<std::uint64_t> ActiveTestManager::OnPingDone(std::uint64_t testId, PingOutcome& outcome)
{
    // Comes before the lookup so that the ping of a removed test also gives its place back.
    PingEnded();
    // Raised before the events are counted, so thresholds meet the raised value, and in the
    // caller's own outcome, which carries it back.
    if (outcome.answered && outcome.roundTrip < kMinimumRoundTrip)
        outcome.roundTrip = kMinimumRoundTrip;
    std::vector<std::uint64_t> fired;
    ActiveTestInfo* test = Find(testId);
    if (test == nullptr)
        return fired;
    test->pinging = false;
    for (ActiveTestEvent& event : test->events)
        if (EvaluateResponseEvent(event, outcome))
            fired.push_back(event.eventId);
    ResetRemaining(*test);
    return fired;
}

void ActiveTestManager::OnPingSkipped(std::uint64_t testId)
{
    PingEnded();
    if (ActiveTestInfo* test = Find(testId)) {
        test->pinging = false;
        ResetRemaining(*test);
    }
}

bool ActiveTestManager::EvaluateResponseEvent(ActiveTestEvent& event, const PingOutcome& outcome)
{
    bool condition = false;
    int needed = 1;
    switch (event.kind) {
    case EVENT_SLOW_RESPONSE:
        condition = !outcome.answered || outcome.roundTrip > event.threshold;
        needed = event.count;
        break;
    case EVENT_NOT_RESPONDING:
        condition = !outcome.answered;
        needed = event.threshold;
        break;
    case EVENT_RESPONDING:
        // Answers count once the device has failed; a failure starts over.
        if (!outcome.answered) {
            event.state = 5;
            event.consecutive = 0;
            return false;
        }
        condition = event.state == 5;
        needed = event.threshold;
        break;
    default:
        return false;
    }
    if (!condition) {
        event.consecutive = 0;
        return false;
    }
    // Slow and failed pings keep counting after the event fires: with 3 needed, the third, the
    // fourth and each further one in a row fire.
    ++event.consecutive;
    if (event.consecutive < std::max(needed, 1))
        return false;
    // A device that responds again is told once, until it fails again.
    if (event.kind == EVENT_RESPONDING) {
        event.state = 0;
        event.consecutive = 0;
    }
    return true;
}

void ActiveTestManager::OnPingNotStarted(std::uint64_t testId)
{
    PingEnded();
    if (ActiveTestInfo* test = Find(testId)) {
        test->pinging = false;
        test->remainingMinutes = 1;
    }
}
