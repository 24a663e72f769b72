// ActiveTestManager: the schedule of the active tests. Each test pings one
// configured device at its own interval, at its own second of the minute
// (slots 1 to 59, given in turn), and turns the answers into the device's
// response events: "Slow Response" (kind 13), "Device does not respond"
// (14) and "Device responds" (15). At most five pings run at once; a test
// that falls due while five run waits a minute.
//
// A test is a copy of what it needs of the configuration (the device's
// name and address, its interval, its response events' kinds, thresholds
// and counts, each event named by an id), known by a number of its own: the
// pings and the schedule read no object of the user interface, and the
// result of a test removed meanwhile finds nothing.
//
// The events are counted here alone, each against its own number (at least
// 1): a "Slow Response" counts slow or failed pings against its count
// ("Number of failures"), "Device does not respond" failed pings against its
// threshold, "Device responds" the answers of a device that had failed
// against its threshold; an event fires each time its count is reached and
// counting goes on ("Device responds" once, until the device fails again).
//
// One thread only (the scheduler's): the caller runs the pings and hands
// their outcomes back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class ActiveTestManager {
public:
    static constexpr int kMaxRunningPings = 5;
    static constexpr int kSlotCount = 60;
    // Round trips below this many milliseconds are reported as this.
    static constexpr int kMinimumRoundTrip = 5;

    enum EventKind : int {
        EVENT_SLOW_RESPONSE = 13,
        EVENT_NOT_RESPONDING = 14,
        EVENT_RESPONDING = 15,
    };

    // One watched response event.
    struct ActiveTestEvent {
        std::uint64_t eventId = 0;
        int kind = 0;
        // Milliseconds for a slow response; the number of results for the
        // other kinds.
        int threshold = 0;
        // The number of slow or failed results of a slow response.
        int count = 0;
        // 1 when made, 5 while the device is failing (kind 15), 0 else.
        int state = 1;
        int consecutive = 0;
    };

    // One scheduled test.
    struct ActiveTestInfo {
        std::uint64_t id = 0;
        std::string name;
        std::string address;
        // Minutes between tests (the hour and minute of the device's interval).
        int intervalMinutes = 0;
        int slot = 0;
        // Minutes until the test is due.
        int remainingMinutes = 0;
        bool pinging = false;
        std::vector<ActiveTestEvent> events;
    };

    // What one ping found.
    struct PingOutcome {
        bool answered = false;
        int roundTrip = -1;
    };

    // A ping to start: the test's number, the device's name and address.
    struct PingRequest {
        std::uint64_t testId = 0;
        std::string name;
        std::string address;
    };

    // Counters as a new scheduler has them: second 1, slot 1, no test.
    void Start();

    // Schedules the test (its id, slot and remaining minutes are set here);
    // the test's number.
    std::uint64_t Add(ActiveTestInfo test);
    // Removes the first test of that name (case kept); false for none.
    bool Remove(const std::string& name);
    const std::vector<ActiveTestInfo>& GetTests() const { return m_Tests; }
    const ActiveTestInfo* FindTest(std::uint64_t id) const;
    int GetRunningPings() const { return m_RunningPings; }

    // One second: the tests whose slot is this second and that are due, up
    // to the free pings (the others wait a minute); at second 0 every test
    // is a minute nearer.
    std::vector<PingRequest> OnTick();
    // A ping's end: the round trip raised to the minimum, the test's events
    // counted and its next test one interval away. The events that fire
    // (their ids); none for a test removed meanwhile.
    std::vector<std::uint64_t> OnPingDone(std::uint64_t testId, PingOutcome& outcome);
    // A ping that was not made: the next one interval away.
    void OnPingSkipped(std::uint64_t testId);

    // Counts the result for the event; true when it fires.
    static bool EvaluateResponseEvent(ActiveTestEvent& event, const PingOutcome& outcome);

private:
    ActiveTestInfo* Find(std::uint64_t id);
    void ResetRemaining(ActiveTestInfo& test) { test.remainingMinutes = test.intervalMinutes; }
    // One ping fewer running (never below 0).
    void PingEnded();

    std::vector<ActiveTestInfo> m_Tests;
    int m_SlotCounter = 1;
    int m_SecondCounter = 1;
    int m_RunningPings = 0;
    std::uint64_t m_LastId = 0;
};
