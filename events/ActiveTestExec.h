// ActiveTestExec: the worker of one scheduled ping. On a thread of its own
// it pings the test's address once (time-to-live 255) and posts what came
// back to the scheduler's queue: WM_ActiveTest_PingDone with its own number
// and the result, or WM_ActiveTest_PingSkipped for a test without an
// address. The worker reads nothing but the copy of the test it was given.
// A post the scheduler's queue refuses (it has closed) frees the result.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <thread>

#include "events/CPing.h"
#include "events/CPingResults.h"
#include "platform/DateTime.h"

namespace platform {
class ThreadQueue;
}

// What one ping brings back.
struct ActiveTestPingResult {
    int replies = 0;    // CPing::Ping's result
    int errorCode = 0;  // its status code when there was no reply
    CPingResults results;
};

class ActiveTestExec {
public:
    static constexpr std::uint32_t WM_ActiveTest_PingDone = 0x47E;
    static constexpr std::uint32_t WM_ActiveTest_PingSkipped = 0x47F;
    static constexpr int kTimeToLive = 255;
    // Round trips below this many milliseconds are reported as this.
    static constexpr int kMinimumRoundTrip = 5;

    // Pings a host (host text, time-to-live, options).
    using PingFunction = std::function<ActiveTestPingResult(const std::string&, int, const CPing::Options&)>;
    // The time a ping was made; called on the worker.
    using Clock = std::function<platform::OleDateTime()>;

    // What the worker pings: the test's number, the device's name and address.
    struct Job {
        std::uint64_t testId = 0;
        std::string name;
        std::string address;
    };

    // A ping through CPing.
    static ActiveTestPingResult PingWithCPing(const std::string& host, int ttl, const CPing::Options& options);

    // Starts the thread; false (nothing runs) when it cannot be made.
    bool Launch(std::uint64_t number, Job job, platform::ThreadQueue& manager, const PingFunction& ping,
                const Clock& clock, int cancelFd);
    // Waits for the thread's end.
    void Join();

private:
    static void OnPing(std::uint64_t number, const Job& job, platform::ThreadQueue& manager,
                       const PingFunction& ping, const Clock& clock, int cancelFd);

    std::thread m_Thread;
};
