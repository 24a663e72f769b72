// ActiveTestExec: one scheduled ping on a thread of its own.
#include "events/ActiveTestExec.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "events/ActiveTestResult.h"
#include "foundation/StartThread.h"
#include "platform/ThreadQueue.h"

// Runs one ping on a worker thread and reports to the scheduler through its queue. Launch moves
// the job into the thread, where OnPing posts a skip at once or pings, fills an ActiveTestResult
// and posts that. PingWithCPing does the pinging when no ping function was given. The owner must
// call Join before destroying the object, because destroying a joinable std::thread ends the
// program.
ActiveTestPingResult ActiveTestExec::PingWithCPing(const std::string& host, int ttl, const CPing::Options& options)
{
    CPing ping;
    ActiveTestPingResult result;
    result.replies = ping.Ping(host, &result.results, ttl, options);
    result.errorCode = result.replies > 0 ? 0 : ping.GetErrorCode();
    return result;
}

// The thread has its own job, ping and clock, but refers to the caller's queue, which must outlive
// it.
bool ActiveTestExec::Launch(std::uint64_t number, Job job, platform::ThreadQueue& manager, const PingFunction& ping,
                            const Clock& clock, int cancelFd)
{
    return StartThread(m_Thread, [number, job = std::move(job), &manager, ping, clock, cancelFd] {
        OnPing(number, job, manager, ping, clock, cancelFd);
    });
}

void ActiveTestExec::Join()
{
    if (m_Thread.joinable())
        m_Thread.join();
}

void ActiveTestExec::OnPing(std::uint64_t number, const Job& job, platform::ThreadQueue& manager,
                            const PingFunction& ping, const Clock& clock, int cancelFd)
{
    if (job.address.empty()) {
        // The pointer argument carries the test's number itself, so the receiver must not
        // dereference or free it.
        manager.Post(WM_ActiveTest_PingSkipped, static_cast<std::uintptr_t>(number),
                     reinterpret_cast<void*>(static_cast<std::uintptr_t>(job.testId)));
        return;
    }
    auto result = std::make_unique<ActiveTestResult>();
    result->deviceName = job.name;
    result->testId = job.testId;
    CPing::Options options;
    options.cancelFd = cancelFd;
    const ActiveTestPingResult answer = ping ? ping(job.address, kTimeToLive, options)
                                             : PingWithCPing(job.address, kTimeToLive, options);
    result->testTime = clock ? clock() : platform::OleDateTime::GetCurrentTime();
    if (answer.replies > 0) {
        // A 2 ms reply is reported as 5 in both the text and the number; only the number is also
        // capped to fit an int.
        const unsigned long roundTrip =
            std::max<unsigned long>(answer.results.m_RoundTrip, static_cast<unsigned long>(kMinimumRoundTrip));
        result->roundTrip = static_cast<int>(std::min<unsigned long>(roundTrip, 0x7fffffffUL));
        char text[160];
        std::snprintf(text, sizeof text, " %s Round Trip %lums TTL: %d", answer.results.m_AddressText.c_str(),
                      roundTrip, static_cast<int>(answer.results.m_TTL));
        result->text = text;
        result->status = ActiveTestResult::kStatusAnswered;
    } else {
        result->status = ActiveTestResult::kStatusFailed;
        result->text = "Ping Error: " + CPing::GetErrorText(static_cast<unsigned long>(answer.errorCode));
    }
    // Ownership passes to the queue only when the post succeeds.
    if (manager.Post(WM_ActiveTest_PingDone, static_cast<std::uintptr_t>(number), result.get()))
        result.release();
}
