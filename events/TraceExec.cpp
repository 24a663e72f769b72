// TraceExec: the thread of one trace route, and the program's traces.
#include "events/TraceExec.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>
#include <exception>
#include <utility>
#include <vector>

#include "foundation/StartThread.h"
#include "platform/ThreadQueue.h"

// ---- CMyTraceRoute ---------------------------------------------------------------

bool CMyTraceRoute::OnPingReply(int, const HopReply&)
{
    // Single answers post nothing; results are made per hop in OnHopReply.
    return true;
}

bool CMyTraceRoute::OnHopReply(int hopNumber, const Hop& hop)
{
    std::unique_ptr<TraceResult> result = m_Exec.MakeResult();
    result->hops = hopNumber;
    if (hop.errorCode != 0) {
        result->text = kTraceErrorText;
        result->ok = false;
        m_Exec.PostErrorResult(std::move(result));
        return true;
    }
    // A cancelled trace drops its results: no look-up for them either.
    if (m_Exec.IsCancelled())
        return true;
    result->ok = true;
    result->minimum = static_cast<int>(hop.minimum);
    result->average = static_cast<int>(hop.average);
    result->maximum = static_cast<int>(hop.maximum);
    // The bytes are copied unchanged, so the address stays in network byte order, as LookUpName
    // also takes it.
    std::memcpy(result->address.data(), &hop.address, result->address.size());
    // This look-up can block for a while. A cancel that arrives meanwhile is caught by the second
    // check in PostHopResult, which drops the result.
    result->hopName = LookUpName(hop.address);
    m_Exec.PostHopResult(std::move(result));
    return true;
}

std::string CMyTraceRoute::LookUpName(std::uint32_t address)
{
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = address;
    char name[NI_MAXHOST] = {};
    // NI_NAMEREQD makes the call fail when the address has no name; without it the numeric address
    // would come back as if it were one.
    if (::getnameinfo(reinterpret_cast<const sockaddr*>(&at), sizeof at, name, sizeof name, nullptr, 0,
                      NI_NAMEREQD) != 0)
        return std::string();
    return name;
}

// ---- TraceExec -------------------------------------------------------------------

TraceExec::TraceExec(std::unique_ptr<TraceResult> request, PostFunction post, RouteFactory factory)
    : m_Request(std::move(request))
    , m_Post(std::move(post))
    , m_Factory(std::move(factory))
{
}

TraceExec::~TraceExec()
{
    // Cancelling first keeps the join from waiting for the whole trace. The thread uses this
    // object's members, so it must have ended before they are destroyed.
    Cancel();
    Join();
}

bool TraceExec::Start()
{
    // The thread is tested first, so m_Request is not read while a running thread may be moving it
    // away. Run gives the request up, so an object that has run cannot be started again, even
    // after Join.
    if (m_Thread.joinable() || m_Request == nullptr)
        return false;
    return StartThread(m_Thread, [this] { Run(); });
}

void TraceExec::Cancel()
{
    // The flag is set before the event, so a trace woken by the event already finds itself
    // cancelled.
    m_Cancelled.store(true);
    m_CancelEvent.Set();
}

void TraceExec::Join()
{
    if (m_Thread.joinable())
        m_Thread.join();
}

std::unique_ptr<TraceResult> TraceExec::MakeResult() const
{
    // Copies from m_Request, so it must be called before Run hands the request over.
    auto result = std::make_unique<TraceResult>();
    result->owner = m_Request->owner;
    result->target = m_Request->target;
    result->deviceText = m_Request->deviceText;
    return result;
}

bool TraceExec::PostHopResult(std::unique_ptr<TraceResult> result)
{
    return PostUnlessCancelled(WM_Trace_Hop, std::move(result));
}

bool TraceExec::PostErrorResult(std::unique_ptr<TraceResult> result)
{
    return PostUnlessCancelled(WM_Trace_Error, std::move(result));
}

bool TraceExec::PostUnlessCancelled(std::uint32_t number, std::unique_ptr<TraceResult> result)
{
    if (m_Cancelled.load())
        return false;
    return m_Post(number, std::move(result));
}

void TraceExec::Run()
{
    // An exception leaving the thread function would end the program; a standard one is caught
    // here and reported as a failed start.
    bool traced = false;
    try {
        std::unique_ptr<CMyTraceRoute> route = m_Factory ? m_Factory(*this) : std::make_unique<CMyTraceRoute>(*this);
        route->SetCancelFd(m_CancelEvent.fd());
        std::vector<CTraceRoute::Hop> hops;
        // Only the low byte of the hop limit is used: 30 stays 30, and 286 also gives 30. The hops
        // list is dropped afterwards, since OnHopReply has already posted each result.
        traced = route->Trace(m_Request->target, hops, m_Request->hops & 0xFF, m_Request->timeout,
                              m_Request->retries);
    } catch (const std::exception&) {
        traced = false;
    }
    // One end message, whatever happened: a cancel wins over how the trace
    // itself ended.
    if (m_Cancelled.load()) {
        // End messages call m_Post directly, because PostUnlessCancelled would swallow this one.
        // They come from the same thread as the hop results, so they are posted after them.
        m_Post(WM_Trace_Cancelled, std::move(m_Request));
    } else if (traced) {
        m_Post(WM_Trace_Done, std::move(m_Request));
    } else {
        // Built before the reset below, since MakeResult reads the request.
        std::unique_ptr<TraceResult> failure = MakeResult();
        failure->text = kTraceInitFailedText;
        failure->ok = false;
        m_Request.reset();
        m_Post(WM_Trace_InitFailed, std::move(failure));
    }
    // Set last, so that JoinFinished, which picks traces by this flag, joins a thread with nothing
    // left to post.
    m_Finished.store(true);
}

TraceExec::PostFunction TraceExec::PostToQueue(platform::ThreadQueue& queue)
{
    return [&queue](std::uint32_t number, std::unique_ptr<TraceResult> result) {
        // Ownership passes only once the post has succeeded; on failure the unique_ptr still frees
        // the result. The queue is captured by reference and must outlive the returned function.
        if (!queue.Post(number, reinterpret_cast<std::uintptr_t>(result.get()), nullptr))
            return false;
        result.release();
        return true;
    };
}

// ---- TraceThreads ----------------------------------------------------------------

TraceThreads::TraceThreads(TraceExec::PostFunction post, TraceExec::RouteFactory factory)
    : m_Post(std::move(post))
    , m_Factory(std::move(factory))
{
}

TraceThreads::~TraceThreads()
{
    // Every trace is told first, so that they all stop together.
    for (auto& [handle, trace] : m_Traces)
        trace->Cancel();
    // Destroying each trace joins its thread.
    m_Traces.clear();
}

std::uint64_t TraceThreads::StartTrace(std::unique_ptr<TraceResult> request)
{
    JoinFinished();
    auto trace = std::make_unique<TraceExec>(std::move(request), m_Post, m_Factory);
    // On failure the local trace is destroyed together with its request. Handles start at 1, which
    // leaves 0 free to mean failure.
    if (!trace->Start())
        return 0;
    const std::uint64_t handle = ++m_LastTrace;
    m_Traces.emplace(handle, std::move(trace));
    return handle;
}

void TraceThreads::CancelTrace(std::uint64_t handle)
{
    if (auto found = m_Traces.find(handle); found != m_Traces.end())
        found->second->Cancel();
    // The trace just cancelled may still be running; it then stays in the map until a later call
    // finds it finished.
    JoinFinished();
}

void TraceThreads::JoinFinished()
{
    // Erasing destroys the trace, which joins its thread, and returns the next valid position for
    // the loop.
    for (auto at = m_Traces.begin(); at != m_Traces.end();) {
        if (at->second->IsFinished())
            at = m_Traces.erase(at);
        else
            ++at;
    }
}

// ---- Delivery --------------------------------------------------------------------

bool DeliverTraceResult(RequestRegistry& registry, std::uint32_t number, std::unique_ptr<TraceResult> result)
{
    if (result == nullptr)
        return false;
    // The owner is looked up by id at delivery, so a result whose dialog has gone in the meantime
    // is dropped instead of reaching a dead object.
    const RequestRegistry::Entry* entry = registry.Find(result->owner);
    auto* target = entry != nullptr ? dynamic_cast<TraceResultTarget*>(entry->owner) : nullptr;
    if (target == nullptr)
        return false;
    switch (number) {
    case WM_Trace_Hop:
        // The result is freed when this function returns, so a handler must copy whatever it wants
        // to keep.
        target->OnHopResult(*result);
        return true;
    case WM_Trace_Done:
        target->OnTraceDone(*result);
        return true;
    case WM_Trace_InitFailed:
        target->OnTraceInitFailed(*result);
        return true;
    case WM_Trace_Error:
        target->OnTraceError(*result);
        return true;
    case WM_Trace_Cancelled:
        target->OnTraceCancelled(*result);
        return true;
    default:
        return false;
    }
}
