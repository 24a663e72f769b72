// ActiveTestPings: runs the pings of the "Active Test" dialogs on worker
// threads and brings each result back to the user-interface thread. A
// dialog registers here and hands its request id to every ping it starts;
// the result finds the dialog through that id, so a result for a dialog
// closed meanwhile finds nothing and is dropped. Going away, it ends the
// pings still waiting at once and joins their threads.
//
// Lives on the user-interface thread; only the workers run elsewhere.
#pragma once

#include <QObject>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "events/ActiveTestExec.h"
#include "events/CPing.h"
#include "events/CPingResults.h"
#include "foundation/RequestRegistry.h"
#include "platform/EventObject.h"

// The receiver of ping results (a dialog).
class ActiveTestPingTarget : public RequestOwner {
public:
    virtual void OnPingResult(const ActiveTestPingResult& result) = 0;
};

class ActiveTestPings : public QObject {
    Q_OBJECT

public:
    // Pings a host (host text, time-to-live, options); runs on a worker.
    using PingFunction = std::function<ActiveTestPingResult(const std::string&, int, const CPing::Options&)>;

    // Without a function the pings are CPing's.
    explicit ActiveTestPings(QObject* parent = nullptr, PingFunction ping = {});
    ~ActiveTestPings() override;

    std::uint64_t Register(ActiveTestPingTarget& target);
    void Unregister(std::uint64_t id);

    // Starts a ping of `host` for the request `id`; false when no worker
    // thread could be started.
    bool Start(std::uint64_t id, const std::string& host, int ttl, int timeoutMs = CPing::kDefaultTimeoutMs);
    // Pings whose results have not yet come back.
    std::size_t GetRunningCount() const { return m_Workers.size(); }

private:
    // Handed to the workers: cleared (under the lock) when this object
    // goes, so that no result is posted to it afterwards.
    struct Gate {
        std::mutex mutex;
        ActiveTestPings* receiver = nullptr;
    };

    void Deliver(std::uint64_t id, std::uint64_t worker, const ActiveTestPingResult& result);

    PingFunction m_Ping;
    std::shared_ptr<Gate> m_Gate;
    platform::EventObject m_Cancel;
    RequestRegistry m_Registry;
    std::map<std::uint64_t, std::thread> m_Workers;
    std::uint64_t m_LastWorker = 0;
};
