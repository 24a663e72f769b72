// TraceExec: one trace route on a thread of its own. The thread runs the
// trace engine (CMyTraceRoute) for its request and posts one result per
// hop, then exactly one end message: done after the last hop, "init
// failed" when the trace could not start (no ICMP socket, an unknown
// host), or cancelled when a cancel came first. Results reach the
// user-interface thread through a post function; the receiver owns each
// posted result, and a result that could not be posted is freed.
//
// A cancel sets the trace's cancel event: a running trace stops before its
// next hop, and a wait for an answer ends at once. Hop results are freed
// instead of posted once the trace is cancelled.
//
// TraceThreads owns the traces of the program and joins their threads; it
// lives on the user-interface thread. DeliverTraceResult hands a posted
// result to the dialog whose request id it carries.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "events/CTraceRoute.h"
#include "events/TraceResult.h"
#include "foundation/RequestRegistry.h"
#include "platform/EventObject.h"

namespace platform {
class ThreadQueue;
}

// The messages of a trace. Start and cancel are calls on the trace here;
// the others carry a TraceResult to the user-interface thread.
enum TraceMessageNumber : std::uint32_t {
    WM_Trace_Start = 0x482,
    WM_Trace_Cancel = 0x483,
    WM_Trace_Hop = 0x484,        // a hop that answered
    WM_Trace_Done = 0x485,       // the request, after the last hop
    WM_Trace_InitFailed = 0x486, // a failure result: the trace could not start
    WM_Trace_Error = 0x487,      // a hop that did not answer
    WM_Trace_Cancelled = 0x488,  // the request, after a cancel
};

// The texts of failure and error results.
inline constexpr const char* kTraceInitFailedText = "Error initializing trace function.";
inline constexpr const char* kTraceErrorText = "Error";

class TraceExec;

// The trace engine of a TraceExec: every hop becomes a result for the
// dialog that asked.
class CMyTraceRoute : public CTraceRoute {
public:
    explicit CMyTraceRoute(TraceExec& exec)
        : m_Exec(exec)
    {
    }

protected:
    bool OnPingReply(int pingNumber, const HopReply& reply) override;
    // An error hop becomes an "Error" result; an answered hop a hop result
    // with its times, address and name.
    bool OnHopReply(int hopNumber, const Hop& hop) override;
    // The name of an IPv4 address (network byte order) by reverse look-up;
    // empty when it has none.
    virtual std::string LookUpName(std::uint32_t address);

    TraceExec& m_Exec;
};

class TraceExec {
public:
    // Posts a result to the user-interface thread; false when it could not
    // (the result is freed then).
    using PostFunction = std::function<bool(std::uint32_t number, std::unique_ptr<TraceResult> result)>;
    // Makes the trace engine of a trace (a test's own); without one it is
    // a CMyTraceRoute.
    using RouteFactory = std::function<std::unique_ptr<CMyTraceRoute>(TraceExec&)>;

    TraceExec(std::unique_ptr<TraceResult> request, PostFunction post, RouteFactory factory = {});
    // Cancels a trace still running and joins its thread.
    ~TraceExec();
    TraceExec(const TraceExec&) = delete;
    TraceExec& operator=(const TraceExec&) = delete;

    // Starts the thread that runs the trace; false when none could be made.
    bool Start();
    // Stops the trace before its next hop (and out of a wait for an
    // answer); it ends with the cancelled message unless it has ended
    // already. Any thread.
    void Cancel();
    bool IsCancelled() const { return m_Cancelled.load(); }
    // Whether the thread has posted its end message.
    bool IsFinished() const { return m_Finished.load(); }
    void Join();

    // A result for the request's dialog: its owner, target and device text.
    // The trace thread's.
    std::unique_ptr<TraceResult> MakeResult() const;
    // Post the result unless the trace is cancelled (then it is freed).
    bool PostHopResult(std::unique_ptr<TraceResult> result);
    bool PostErrorResult(std::unique_ptr<TraceResult> result);

    // A post function to a thread's queue: the result's address is the
    // first parameter.
    static PostFunction PostToQueue(platform::ThreadQueue& queue);

private:
    void Run();
    bool PostUnlessCancelled(std::uint32_t number, std::unique_ptr<TraceResult> result);

    std::unique_ptr<TraceResult> m_Request;
    PostFunction m_Post;
    RouteFactory m_Factory;
    std::atomic<bool> m_Cancelled{false};
    std::atomic<bool> m_Finished{false};
    platform::EventObject m_CancelEvent;
    std::thread m_Thread;
};

// Starting and cancelling traces, as a trace dialog sees it.
class TraceStarter {
public:
    virtual ~TraceStarter() = default;
    // Starts a trace of the request; its handle, 0 when no thread could be
    // made (the request is freed then).
    virtual std::uint64_t StartTrace(std::unique_ptr<TraceResult> request) = 0;
    // Cancels the trace of the handle; nothing for one that has ended.
    virtual void CancelTrace(std::uint64_t trace) = 0;
};

// The program's traces. Finished threads are joined when the next trace
// starts or one is cancelled; going away, it cancels every trace still
// running and joins all threads (a trace waits at most for a name look-up
// under way).
class TraceThreads : public TraceStarter {
public:
    explicit TraceThreads(TraceExec::PostFunction post, TraceExec::RouteFactory factory = {});
    ~TraceThreads() override;
    TraceThreads(const TraceThreads&) = delete;
    TraceThreads& operator=(const TraceThreads&) = delete;

    std::uint64_t StartTrace(std::unique_ptr<TraceResult> request) override;
    void CancelTrace(std::uint64_t trace) override;
    // Traces whose threads have not been joined yet.
    std::size_t GetCount() const { return m_Traces.size(); }
    void JoinFinished();

private:
    TraceExec::PostFunction m_Post;
    TraceExec::RouteFactory m_Factory;
    std::map<std::uint64_t, std::unique_ptr<TraceExec>> m_Traces;
    std::uint64_t m_LastTrace = 0;
};

// The receiver of a trace's results (the trace dialog). Each handler gets
// the result for the time of the call.
class TraceResultTarget : public RequestOwner {
public:
    virtual void OnHopResult(const TraceResult& result) = 0;
    virtual void OnTraceDone(const TraceResult& request) = 0;
    virtual void OnTraceInitFailed(const TraceResult& result) = 0;
    virtual void OnTraceError(const TraceResult& result) = 0;
    virtual void OnTraceCancelled(const TraceResult& request) = 0;
};

// Hands a posted result to the handler of its number at the target its
// owner id names; false (the result freed unread) when the id names no
// live target or the number is no trace result.
bool DeliverTraceResult(RequestRegistry& registry, std::uint32_t number, std::unique_ptr<TraceResult> result);
