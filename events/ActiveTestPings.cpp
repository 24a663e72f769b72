// ActiveTestPings: the pings of the "Active Test" dialogs on worker threads.
#include "events/ActiveTestPings.h"

#include <utility>

#include "foundation/StartThread.h"

// Gives each ping a thread of its own and hands the result back through the event loop. Start
// files the worker in m_Workers under a serial; the worker posts a queued Deliver, which joins
// that thread and then looks up the target by request id. The Gate, shared with the workers, tells
// them whether there is still an object to post to.
ActiveTestPings::ActiveTestPings(QObject* parent, PingFunction ping)
    : QObject(parent)
    , m_Ping(ping ? std::move(ping) : PingFunction(&ActiveTestExec::PingWithCPing))
    , m_Gate(std::make_shared<Gate>())
{
    m_Gate->receiver = this;
}

ActiveTestPings::~ActiveTestPings()
{
    {
        // Waits for a worker that is just posting, so the receiver cannot vanish between its null
        // check and invokeMethod.
        const std::lock_guard<std::mutex> lock(m_Gate->mutex);
        m_Gate->receiver = nullptr;
    }
    // Results already posted go with this object's pending events.
    m_Cancel.Set();
    // The lock is released by now: a worker needs it to finish, so joining under it would
    // deadlock.
    for (auto& [serial, worker] : m_Workers)
        worker.join();
}

std::uint64_t ActiveTestPings::Register(ActiveTestPingTarget& target)
{
    return m_Registry.Register(target, 0);
}

void ActiveTestPings::Unregister(std::uint64_t id)
{
    m_Registry.Unregister(id);
}

bool ActiveTestPings::Start(std::uint64_t id, const std::string& host, int ttl, int timeoutMs)
{
    CPing::Options options;
    options.timeoutMs = timeoutMs;
    // Stays valid while workers run, because the destructor joins them before m_Cancel is
    // destroyed.
    options.cancelFd = m_Cancel.fd();
    const std::uint64_t serial = ++m_LastWorker;
    std::thread worker;
    const bool started = StartThread(worker, [gate = m_Gate, ping = m_Ping, id, serial, host, ttl, options] {
        const ActiveTestPingResult result = ping(host, ttl, options);
        const std::lock_guard<std::mutex> lock(gate->mutex);
        ActiveTestPings* receiver = gate->receiver;
        if (receiver == nullptr)
            return;
        QMetaObject::invokeMethod(
            receiver, [receiver, id, serial, result] { receiver->Deliver(id, serial, result); },
            Qt::QueuedConnection);
    });
    // Even an instant ping finds its entry here, since the queued Deliver cannot run before Start
    // returns.
    if (started)
        m_Workers.emplace(serial, std::move(worker));
    return started;
}

void ActiveTestPings::Deliver(std::uint64_t id, std::uint64_t worker, const ActiveTestPingResult& result)
{
    // The worker posted this as its last step: it has ended or is ending.
    if (auto found = m_Workers.find(worker); found != m_Workers.end()) {
        // Erasing a thread that is still joinable would terminate the program.
        found->second.join();
        m_Workers.erase(found);
    }
    const RequestRegistry::Entry* entry = m_Registry.Find(id);
    auto* target = entry != nullptr ? dynamic_cast<ActiveTestPingTarget*>(entry->owner) : nullptr;
    if (target != nullptr)
        target->OnPingResult(result);
}
