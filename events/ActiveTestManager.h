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
// The scheduler runs on a thread of its own (Launch) and is reached only by
// the messages of its queue: tests added and removed by the user-interface
// thread, the main frame's second tick, the monitor dialog's attach and
// detach, and the workers' results. Each due test is pinged by a worker
// (ActiveTestExec). What the scheduler tells the user-interface thread goes
// to that thread's queue: the results (which the device's item keeps), the
// response events to raise, and the rows of the attached "Active Test
// Monitor" dialog, named by the dialog's request id so that a dialog closed
// meanwhile is not found. A pointer handed over with a message belongs to
// the receiver; a post that fails leaves it with the sender.
//
// The schedule's operations (Add, OnTick, OnPingDone and the rest) belong
// to the thread that runs the scheduler; tests call them directly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "events/ActiveTestExec.h"
#include "platform/EventObject.h"
#include "platform/WinThread.h"

struct ActiveTestResult;

class ActiveTestManager : public platform::WinThread {
public:
    // Messages of the scheduler's queue and of the user-interface thread's.
    static constexpr std::uint32_t WM_ActiveTest_Open = 0x464;
    static constexpr std::uint32_t WM_ActiveTest_Stop = 0x465;
    static constexpr std::uint32_t WM_ActiveTest_Start = 0x466;
    static constexpr std::uint32_t WM_ActiveTest_Add = 0x467;
    static constexpr std::uint32_t WM_ActiveTest_Result = 0x468;
    static constexpr std::uint32_t WM_ActiveTest_Tick = 0x469;
    static constexpr std::uint32_t WM_ActiveTest_Remove = 0x46B;
    static constexpr std::uint32_t WM_ActiveTest_Attach = 0x46C;
    static constexpr std::uint32_t WM_ActiveTest_Detach = 0x46D;
    static constexpr std::uint32_t WM_ActiveTest_EventRaised = 0x46E;
    static constexpr std::uint32_t WM_ActiveTest_Added = 0x46F;
    static constexpr std::uint32_t WM_ActiveTest_Tested = 0x470;
    static constexpr std::uint32_t WM_ActiveTest_Cleared = 0x471;
    static constexpr std::uint32_t WM_ActiveTest_Removed = 0x472;
    static constexpr std::uint32_t WM_ActiveTest_OpenInteractive = 0x481;
    static constexpr std::uint32_t WM_ActiveTest_PingDone = ActiveTestExec::WM_ActiveTest_PingDone;
    static constexpr std::uint32_t WM_ActiveTest_PingSkipped = ActiveTestExec::WM_ActiveTest_PingSkipped;
    // The value a raised response event is evaluated with.
    static constexpr int kRaiseValue = 256;

    static constexpr int kMaxRunningPings = 5;
    static constexpr int kSlotCount = 60;
    // Round trips below this many milliseconds are reported as this.
    static constexpr int kMinimumRoundTrip = ActiveTestExec::kMinimumRoundTrip;

    enum EventKind : int {
        EVENT_SLOW_RESPONSE = 13,
        EVENT_NOT_RESPONDING = 14,
        EVENT_RESPONDING = 15,
    };

    // One watched response event.
    struct ActiveTestEvent {
        // The event's place among its device's events.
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
    using PingRequest = ActiveTestExec::Job;

    // The payload of WM_ActiveTest_EventRaised: the device's event at that
    // place of its list, of that kind.
    struct RaisedEvent {
        std::string deviceName;
        int eventIndex = 0;
        int kind = 0;
    };

    // A schedule alone: nothing is posted anywhere (tests drive it).
    ActiveTestManager() = default;
    // A scheduler whose results and dialog rows go to `receiver` (the
    // user-interface thread's queue), pinging with `ping` (CPing when
    // empty) and timing the pings with `clock` (the local time when empty).
    explicit ActiveTestManager(platform::ThreadQueue& receiver, ActiveTestExec::PingFunction ping = {},
                               ActiveTestExec::Clock clock = {});
    // Ends the thread (as WM_ActiveTest_Stop does) when it still runs.
    ~ActiveTestManager() override;

    // Starts the scheduler's thread; false when it cannot be made.
    bool Launch();
    // Posts WM_ActiveTest_Stop and waits for the thread's end: every ping
    // still running is cancelled and its worker ended first.
    void StopAndJoin();
    bool IsRunning() const { return m_Thread.joinable(); }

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
    // A due ping whose worker could not be started: tried again a minute
    // later.
    void OnPingNotStarted(std::uint64_t testId);

    // Counts the result for the event; true when it fires.
    static bool EvaluateResponseEvent(ActiveTestEvent& event, const PingOutcome& outcome);

private:
    // The thread's body: messages until WM_ActiveTest_Stop.
    void Run();
    // One message; false for the stop.
    bool Dispatch(const platform::QueueEntry& entry);
    void OnAddMessage(ActiveTestInfo* request);
    void OnTickMessage();
    void OnRemoveMessage(ActiveTestInfo* request);
    void OnAttach(std::uint64_t dialog);
    void OnPingDoneMessage(std::uint64_t worker, ActiveTestResult* result);
    void OnPingSkippedMessage(std::uint64_t worker, std::uint64_t testId);
    // Ends (joins) a listed worker; false when it is not listed.
    bool EndWorker(std::uint64_t worker);
    // Posts to the user-interface thread; a refused post frees the payload.
    template <class Payload>
    void PostToReceiver(std::uint32_t number, Payload* payload, std::uint64_t dialog);
    // The dialog's row of a test: a copy without its events.
    static ActiveTestInfo* RowOf(const ActiveTestInfo& test);
    // Frees what a message left in the queue carries.
    static void FreePayload(const platform::QueueEntry& entry);

    ActiveTestInfo* Find(std::uint64_t id);
    void ResetRemaining(ActiveTestInfo& test) { test.remainingMinutes = test.intervalMinutes; }
    // One ping fewer running (never below 0).
    void PingEnded();

    std::vector<ActiveTestInfo> m_Tests;
    int m_SlotCounter = 1;
    int m_SecondCounter = 1;
    int m_RunningPings = 0;
    std::uint64_t m_LastId = 0;

    // The thread's side.
    platform::ThreadQueue* m_Receiver = nullptr;
    ActiveTestExec::PingFunction m_Ping;
    ActiveTestExec::Clock m_Clock;
    // Set when the scheduler stops: pings still waiting end at once.
    platform::EventObject m_Cancel;
    std::map<std::uint64_t, ActiveTestExec> m_Workers;
    std::uint64_t m_LastWorker = 0;
    // The request id of the attached monitor dialog, 0 when none.
    std::uint64_t m_Dialog = 0;
    std::thread m_Thread;
};
