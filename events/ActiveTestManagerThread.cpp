// ActiveTestManager: the scheduler's thread, its messages and its workers.
#include <poll.h>

#include <cerrno>
#include <memory>
#include <utility>

#include "events/ActiveTestManager.h"
#include "events/ActiveTestResult.h"
#include "foundation/StartThread.h"
#include "platform/DateTime.h"

namespace {

// Runs the schedule on its own thread: Run waits on the queue, Dispatch hands each message to its
// handler, and the handlers call the schedule's operations and post what follows to the receiver.
// A tick starts one worker for each due test; the worker's end comes back as a message with its
// number, and EndWorker joins it before the result is counted. Because the tests, the workers and
// the attached dialog's id are touched only from this thread while it runs, they need no lock.
// Payloads travel as raw pointers inside messages, and a handler takes ownership first.
void* AsParameter(std::uint64_t value)
{
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(value));
}

// Undoes AsParameter. The pointer only carries a number and must never be dereferenced or deleted.
std::uint64_t FromParameter(void* parameter)
{
    return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(parameter));
}

} // namespace

ActiveTestManager::ActiveTestManager(platform::ThreadQueue& receiver, ActiveTestExec::PingFunction ping,
                                     ActiveTestExec::Clock clock)
    : m_Receiver(&receiver), m_Ping(std::move(ping)), m_Clock(std::move(clock))
{
}

ActiveTestManager::~ActiveTestManager()
{
    // The thread has to end before the members go: destroying a std::thread that is still joinable
    // terminates the program.
    StopAndJoin();
    // Without a thread (never launched) the queue may still hold requests.
    GetQueue().Close();
    while (const auto entry = GetQueue().Get())
        FreePayload(*entry);
}

bool ActiveTestManager::Launch()
{
    if (m_Thread.joinable() || m_Receiver == nullptr)
        return false;
    return StartThread(m_Thread, [this] { Run(); });
}

void ActiveTestManager::StopAndJoin()
{
    // Makes a second call harmless, such as the destructor's after an explicit stop. Call it from
    // another thread, as the scheduler's thread cannot join itself.
    if (!m_Thread.joinable())
        return;
    // The queue closes before the pings are cancelled: a cancelled ping's
    // end then finds it closed and is never taken for a failed test. The
    // cancel ends the pings at once even when the queue is full.
    GetQueue().Post(WM_ActiveTest_Stop, 0, nullptr);
    GetQueue().Close();
    m_Cancel.Set();
    m_Thread.join();
}

void ActiveTestManager::Run()
{
    AttachCurrentThread();
    platform::ThreadQueue& queue = GetQueue();
    bool running = true;
    while (running) {
        pollfd wait{queue.fd(), POLLIN, 0};
        // Waits without a time limit. An interrupted wait goes on to the inner loop, finds the
        // queue empty and waits again; another error ends the thread through the same cleanup as a
        // stop.
        if (::poll(&wait, 1, -1) < 0 && errno != EINTR)
            break;
        while (running) {
            const auto entry = queue.Get();
            if (!entry) {
                // A closed, drained queue gets nothing more.
                if (queue.IsClosed())
                    running = false;
                break;
            }
            running = Dispatch(*entry);
        }
    }
    // Every test goes; the pings still waiting end at once and their
    // workers with them. What they post after the close is theirs to free.
    m_Tests.clear();
    m_Dialog = 0;
    m_Cancel.Set();
    queue.Close();
    // The order matters: the cancel lets waiting pings end, the joins make sure no worker can post
    // or use the queue any longer, and only then is the rest of the queue freed.
    for (auto& [number, worker] : m_Workers)
        worker.Join();
    m_Workers.clear();
    m_RunningPings = 0;
    while (const auto entry = queue.Get())
        FreePayload(*entry);
    DetachThread();
}

bool ActiveTestManager::Dispatch(const platform::QueueEntry& entry)
{
    switch (entry.number) {
    case WM_ActiveTest_Stop:
        return false;
    case WM_ActiveTest_Start:
        Start();
        break;
    case WM_ActiveTest_Open:
    case WM_ActiveTest_OpenInteractive:
        // Windows are made on the user-interface thread: the request goes on
        // to it.
        PostToReceiver(WM_ActiveTest_Open, reinterpret_cast<ActiveTestInfo*>(entry.wParam), 0);
        break;
    case WM_ActiveTest_Add:
        OnAddMessage(reinterpret_cast<ActiveTestInfo*>(entry.wParam));
        break;
    case WM_ActiveTest_Tick:
        OnTickMessage();
        break;
    case WM_ActiveTest_Remove:
        OnRemoveMessage(reinterpret_cast<ActiveTestInfo*>(entry.wParam));
        break;
    case WM_ActiveTest_Attach:
        OnAttach(static_cast<std::uint64_t>(entry.wParam));
        break;
    case WM_ActiveTest_Detach:
        // Only the attached dialog detaches itself: a late detach of a
        // dialog closed before leaves a newer one attached.
        if (entry.wParam == 0 || static_cast<std::uint64_t>(entry.wParam) == m_Dialog)
            m_Dialog = 0;
        break;
    case WM_ActiveTest_PingDone:
        OnPingDoneMessage(static_cast<std::uint64_t>(entry.wParam), static_cast<ActiveTestResult*>(entry.lParam));
        break;
    // Here lParam holds the test's number itself, whereas a finished ping's lParam points to a
    // result.
    case WM_ActiveTest_PingSkipped:
        OnPingSkippedMessage(static_cast<std::uint64_t>(entry.wParam), FromParameter(entry.lParam));
        break;
    default:
        break;
    }
    return true;
}

template <class Payload>
void ActiveTestManager::PostToReceiver(std::uint32_t number, Payload* payload, std::uint64_t dialog)
{
    // Owns the payload until the post succeeds, so a refused post or a missing receiver frees it.
    // After a success the receiver may already have deleted it, so callers must not touch the
    // payload after this call.
    std::unique_ptr<Payload> owned(payload);
    if (m_Receiver != nullptr && m_Receiver->Post(number, reinterpret_cast<std::uintptr_t>(owned.get()), AsParameter(dialog)))
        owned.release();
}

ActiveTestManager::ActiveTestInfo* ActiveTestManager::RowOf(const ActiveTestInfo& test)
{
    auto* row = new ActiveTestInfo;
    row->id = test.id;
    row->name = test.name;
    row->address = test.address;
    row->intervalMinutes = test.intervalMinutes;
    row->slot = test.slot;
    row->remainingMinutes = test.remainingMinutes;
    return row;
}

void ActiveTestManager::OnAddMessage(ActiveTestInfo* request)
{
    std::unique_ptr<ActiveTestInfo> owned(request);
    if (owned == nullptr)
        return;
    // Add sets the number, slot and remaining minutes on its stored test, and the request has been
    // moved from, so the dialog's row is made from the stored test.
    const std::uint64_t id = Add(std::move(*owned));
    if (m_Dialog != 0)
        if (const ActiveTestInfo* test = FindTest(id))
            PostToReceiver(WM_ActiveTest_Added, RowOf(*test), m_Dialog);
}

void ActiveTestManager::OnRemoveMessage(ActiveTestInfo* request)
{
    std::unique_ptr<ActiveTestInfo> owned(request);
    if (owned == nullptr)
        return;
    Remove(owned->name);
    // The dialog hears of it even when no test had the name.
    if (m_Dialog != 0) {
        // The request itself becomes the dialog's message; like the rows from RowOf, it carries no
        // events.
        owned->events.clear();
        PostToReceiver(WM_ActiveTest_Removed, owned.release(), m_Dialog);
    }
}

void ActiveTestManager::OnAttach(std::uint64_t dialog)
{
    m_Dialog = dialog;
    if (m_Dialog == 0)
        return;
    // The clearing message goes first so that the rows that follow replace the dialog's list
    // instead of adding to it. If it is refused no rows are sent, yet the dialog stays attached
    // for later changes.
    if (m_Receiver == nullptr || !m_Receiver->Post(WM_ActiveTest_Cleared, 0, AsParameter(m_Dialog)))
        return;
    for (const ActiveTestInfo& test : m_Tests)
        PostToReceiver(WM_ActiveTest_Added, RowOf(test), m_Dialog);
}

void ActiveTestManager::OnTickMessage()
{
    for (PingRequest& request : OnTick()) {
        // Copied out because the request is moved into the worker, and a failed launch still needs
        // the test's number.
        const std::uint64_t testId = request.testId;
        const std::uint64_t number = ++m_LastWorker;
        ActiveTestExec& worker = m_Workers[number];
        if (!worker.Launch(number, std::move(request), GetQueue(), m_Ping, m_Clock, m_Cancel.fd())) {
            // A worker that never started sends no end message, so its entry is dropped here and
            // the test's place is given back at once.
            m_Workers.erase(number);
            OnPingNotStarted(testId);
        }
    }
}

bool ActiveTestManager::EndWorker(std::uint64_t worker)
{
    const auto found = m_Workers.find(worker);
    // An unknown number makes the callers drop the message, so one worker's end cannot lower the
    // running count twice.
    if (found == m_Workers.end())
        return false;
    // The worker posted its result as its last step: it has ended or is
    // ending.
    found->second.Join();
    m_Workers.erase(found);
    return true;
}

void ActiveTestManager::OnPingDoneMessage(std::uint64_t worker, ActiveTestResult* result)
{
    std::unique_ptr<ActiveTestResult> owned(result);
    if (owned == nullptr || !EndWorker(worker))
        return;
    const bool listed = FindTest(owned->testId) != nullptr;
    PingOutcome outcome;
    outcome.answered = owned->status == ActiveTestResult::kStatusAnswered;
    outcome.roundTrip = owned->roundTrip;
    // Also called for a removed test, since the count of running pings must fall either way.
    const std::vector<std::uint64_t> fired = OnPingDone(owned->testId, outcome);
    // A test removed while its ping ran: the result goes nowhere.
    const ActiveTestInfo* test = FindTest(owned->testId);
    if (!listed || test == nullptr)
        return;
    // Takes back the round trip as OnPingDone may have raised it, so that the device and the
    // dialog show the value the events were judged by.
    owned->roundTrip = outcome.roundTrip;
    for (const std::uint64_t eventId : fired) {
        auto raised = std::make_unique<RaisedEvent>();
        raised->deviceName = test->name;
        raised->eventIndex = static_cast<int>(eventId);
        for (const ActiveTestEvent& event : test->events)
            if (event.eventId == eventId)
                raised->kind = event.kind;
        if (m_Receiver != nullptr &&
            m_Receiver->Post(WM_ActiveTest_EventRaised, reinterpret_cast<std::uintptr_t>(raised.get()),
                             reinterpret_cast<void*>(static_cast<std::intptr_t>(kRaiseValue))))
            raised.release();
    }
    std::unique_ptr<ActiveTestResult> copy;
    // Made before the original is posted, because from then on the original belongs to the
    // receiver. The device's item and the dialog each get a result of their own.
    if (m_Dialog != 0) {
        copy = std::make_unique<ActiveTestResult>(*owned);
        // OnPingDone has just set the remaining minutes to the interval: a test made at 10:20 with
        // an interval of 5 gives 10:25.
        copy->nextTime = owned->testTime + platform::OleDateTimeSpan(0, 0, test->remainingMinutes, 0);
    }
    PostToReceiver(WM_ActiveTest_Result, owned.release(), 0);
    if (copy)
        PostToReceiver(WM_ActiveTest_Tested, copy.release(), m_Dialog);
}

void ActiveTestManager::OnPingSkippedMessage(std::uint64_t worker, std::uint64_t testId)
{
    if (EndWorker(worker))
        OnPingSkipped(testId);
}

void ActiveTestManager::FreePayload(const platform::QueueEntry& entry)
{
    // Must agree with the casts in Dispatch: a new message that carries an owned pointer needs a
    // case here too, or it leaks when the queue is emptied at the end. The messages left to the
    // default carry plain numbers or nothing.
    switch (entry.number) {
    case WM_ActiveTest_Open:
    case WM_ActiveTest_OpenInteractive:
    case WM_ActiveTest_Add:
    case WM_ActiveTest_Remove:
        delete reinterpret_cast<ActiveTestInfo*>(entry.wParam);
        break;
    case WM_ActiveTest_PingDone:
        delete static_cast<ActiveTestResult*>(entry.lParam);
        break;
    default:
        break;
    }
}
