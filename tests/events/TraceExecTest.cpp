// The trace thread with a scripted trace engine: the results it posts (one
// per hop, then exactly one end message: done, init failed or cancelled),
// cancels before a hop and during a wait, the program's traces going away
// while one waits, posting to a thread queue, and delivery to the dialog
// named by the result's owner id.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <poll.h>

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "events/CPing.h"
#include "events/TraceExec.h"
#include "platform/ThreadQueue.h"

namespace trace_exec_test {

using HopReply = CTraceRoute::HopReply;

// The result is in network byte order, as in_addr keeps it. The scripted replies and the keys of
// RouteScript::names are both made here, so an address from a reply finds its name without any
// conversion.
std::uint32_t Address(const char* dotted)
{
    in_addr address{};
    ::inet_pton(AF_INET, dotted, &address);
    return address.s_addr;
}

// What the trace thread posted, in order.
class PostedResults {
public:
    // The function keeps a pointer to this object, so the object must outlive every trace that
    // posts through it. It takes over each result and accepts it by returning true.
    TraceExec::PostFunction Function()
    {
        return [this](std::uint32_t number, std::unique_ptr<TraceResult> result) {
            // The trace thread appends here while the test thread may be counting or reading, so
            // each access to m_Posted takes this lock.
            const std::lock_guard<std::mutex> lock(m_Mutex);
            m_Posted.emplace_back(number, std::move(result));
            m_Changed.notify_all();
            return true;
        };
    }
    // Returns a copy, so a test can compare the numbers without holding the lock.
    std::vector<std::uint32_t> Numbers()
    {
        const std::lock_guard<std::mutex> lock(m_Mutex);
        std::vector<std::uint32_t> numbers;
        for (const auto& [number, result] : m_Posted)
            numbers.push_back(number);
        return numbers;
    }
    // The lock covers only the lookup. The reference stays good after it because each result lies
    // on the heap behind its own pointer, which does not move when the vector grows. An index past
    // the end throws and so fails the test.
    const TraceResult& At(std::size_t index)
    {
        const std::lock_guard<std::mutex> lock(m_Mutex);
        return *m_Posted.at(index).second;
    }
    // Returns at once when enough results are already there. There is no time limit: a count that
    // the trace never reaches blocks the test for good, so ask only for messages that are sure to
    // come.
    void WaitFor(std::size_t count)
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        m_Changed.wait(lock, [&] { return m_Posted.size() >= count; });
    }

private:
    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    std::vector<std::pair<std::uint32_t, std::unique_ptr<TraceResult>>> m_Posted;
};

// How the scripted engine answers.
struct RouteScript {
    // The settings from here to waitForCancelAtTtl are read by the trace thread without the lock,
    // so a test sets them before it starts a trace and leaves them alone while one runs.
    std::map<int, HopReply> answers; // by time-to-live; others time out
    // Keyed by the address in network byte order, as Address() returns it.
    std::map<std::uint32_t, std::string> names;
    bool icmpAvailable = true;
    // In this and the two settings below, 0 means never, because a trace asks its first hop with a
    // time-to-live of 1.
    int socketFailsAtTtl = 0;
    int cancelAtTtl = 0;      // the trace is cancelled while this hop is answered
    int waitForCancelAtTtl = 0; // this hop's request waits until the trace is cancelled

    // Seen by the test.
    std::mutex mutex;
    std::condition_variable changed;
    // Set under the mutex before the notice is sent, so a test that starts to wait late still sees
    // that the hop was reached.
    bool waiting = false;
    std::vector<std::string> requests; // "ttl/timeout"
};

// Replaces the steps that would touch the network (echo, socket check, name lookups) with answers
// from the script. Walking the hops, repeating requests and posting results are left to the
// classes under test.
class ScriptedRoute : public CMyTraceRoute {
public:
    ScriptedRoute(TraceExec& exec, RouteScript& script)
        : CMyTraceRoute(exec)
        , m_Script(script)
    {
    }

    // False means that no request could be sent at all, which ends the whole trace as an init
    // failure. A hop that merely stays silent returns true with a timed-out status, and the trace
    // goes on to the next one.
    bool PingHop(std::uint32_t, HopReply& reply, int ttl, int timeoutMs, int) override
    {
        // Checked before the request is noted, so a hop without a socket leaves no entry in
        // requests.
        if (ttl == m_Script.socketFailsAtTtl)
            return false;
        {
            const std::lock_guard<std::mutex> lock(m_Script.mutex);
            m_Script.requests.push_back(std::to_string(ttl) + "/" + std::to_string(timeoutMs));
        }
        // The cancel comes from the trace thread itself, in the middle of a hop. The answer is
        // still filled in below, which lets a test show that a good answer is dropped once the
        // trace is cancelled.
        if (ttl == m_Script.cancelAtTtl)
            m_Exec.Cancel();
        if (ttl == m_Script.waitForCancelAtTtl) {
            {
                // The notice goes out before the wait begins, so the test may cancel in between.
                // That is harmless: poll looks at the present state of the descriptor, so an event
                // already set ends the wait at once.
                const std::lock_guard<std::mutex> lock(m_Script.mutex);
                m_Script.waiting = true;
                m_Script.changed.notify_all();
            }
            // As the echo's wait: it ends when the cancel event is set.
            pollfd entry{GetCancelFd(), POLLIN, 0};
            ::poll(&entry, 1, -1);
            reply = HopReply{};
            reply.status = ERROR_CANCELLED;
            return true;
        }
        const auto found = m_Script.answers.find(ttl);
        if (found != m_Script.answers.end()) {
            reply = found->second;
        } else {
            // A hop missing from the script gives an empty reply with the timed-out status, which
            // the trace reports as WM_Trace_Error.
            reply = HopReply{};
            reply.status = CPing::IP_REQ_TIMED_OUT;
        }
        return true;
    }
    bool LoadIcmp() override { return m_Script.icmpAvailable; }

protected:
    // One fixed name fails without asking a name server. The rest goes to CTraceRoute, and the
    // qualified call is not virtual, so it cannot come back here.
    bool ResolveHost(const std::string& host, std::uint32_t& address) override
    {
        if (host == "unknown.host")
            return false;
        return CTraceRoute::ResolveHost(host, address);
    }
    // An address missing from the script gives an empty name, which is a normal result and not a
    // failure.
    std::string LookUpName(std::uint32_t address) override
    {
        const auto found = m_Script.names.find(address);
        return found != m_Script.names.end() ? found->second : std::string();
    }

private:
    RouteScript& m_Script;
};

// One reply from the given address. Each repeat of a hop gets the same round trip, so minimum,
// average and maximum come out equal: 10 gives 10, 10 and 10.
HopReply Answer(const char* from, unsigned roundTrip)
{
    HopReply reply;
    reply.replies = 1;
    reply.address = Address(from);
    reply.roundTrip = roundTrip;
    return reply;
}

// An answer from this address ends the trace, however many hops are still allowed.
constexpr const char* kTarget = "10.0.3.9";

// The values differ from one another and from zero, so a test can tell that each one was carried
// through to the results. Two retries mean two requests to a hop that answers.
std::unique_ptr<TraceResult> Request(const std::string& target, int hops = 30)
{
    auto request = std::make_unique<TraceResult>();
    request->owner = 77;
    request->target = target;
    request->deviceText = "Core switch";
    request->timeout = 400;
    request->retries = 2;
    request->hops = hops;
    return request;
}

// The script and the posted results are shared by reference with the trace threads. Traces are
// locals of a test or of Run, so they are gone before these members are.
class TraceExecTest : public ::testing::Test {
protected:
    // Each call makes a new route, but all of them read the same script and add to the same list
    // of requests.
    TraceExec::RouteFactory Factory()
    {
        return [this](TraceExec& exec) { return std::make_unique<ScriptedRoute>(exec, m_Script); };
    }
    // Runs a trace of the request to its end.
    void Run(std::unique_ptr<TraceResult> request)
    {
        // After Join the thread no longer touches the script or the results, so the tests read
        // both freely once Run returns. A failed ASSERT here leaves only Run, not the test that
        // called it.
        TraceExec exec(std::move(request), m_Posted.Function(), Factory());
        ASSERT_TRUE(exec.Start());
        exec.Join();
        EXPECT_TRUE(exec.IsFinished());
    }
    // WM_Trace_Hop and WM_Trace_Error are the other two results; they report a hop and do not end
    // the trace.
    static bool IsEnd(std::uint32_t number)
    {
        return number == WM_Trace_Done || number == WM_Trace_InitFailed || number == WM_Trace_Cancelled;
    }
    // Exactly one end message, and it is the last.
    void ExpectOneEndLast()
    {
        const std::vector<std::uint32_t> numbers = m_Posted.Numbers();
        // Stops here when nothing was posted, because back() below needs at least one entry.
        ASSERT_FALSE(numbers.empty());
        int ends = 0;
        for (std::uint32_t number : numbers)
            ends += IsEnd(number) ? 1 : 0;
        EXPECT_EQ(ends, 1);
        EXPECT_TRUE(IsEnd(numbers.back()));
    }

    RouteScript m_Script;
    PostedResults m_Posted;
};

TEST_F(TraceExecTest, PostsEachHopThenDoneWithTheRequest)
{
    // Hop 2 has no answer and so times out. Hop 3 answers from the target, which ends the trace
    // well before the 30 hops allowed.
    m_Script.answers[1] = Answer("192.168.1.1", 10);
    m_Script.answers[3] = Answer(kTarget, 31);
    m_Script.names[Address("192.168.1.1")] = "gateway.lan";
    Run(Request(kTarget));

    // An ASSERT, because the lines below read the results by index and need all four.
    ASSERT_EQ(m_Posted.Numbers(), (std::vector<std::uint32_t>{WM_Trace_Hop, WM_Trace_Error, WM_Trace_Hop, WM_Trace_Done}));
    ExpectOneEndLast();
    const TraceResult& first = m_Posted.At(0);
    EXPECT_TRUE(first.ok);
    EXPECT_EQ(first.hops, 1);
    EXPECT_EQ(first.hopName, "gateway.lan");
    EXPECT_EQ(first.address, (std::array<std::uint8_t, 4>{192, 168, 1, 1}));
    EXPECT_EQ(first.minimum, 10);
    EXPECT_EQ(first.average, 10);
    EXPECT_EQ(first.maximum, 10);
    EXPECT_EQ(first.owner, 77u);
    EXPECT_EQ(first.target, kTarget);
    EXPECT_EQ(first.deviceText, "Core switch");

    const TraceResult& error = m_Posted.At(1);
    EXPECT_FALSE(error.ok);
    EXPECT_EQ(error.text, "Error");
    EXPECT_EQ(error.hops, 2);
    EXPECT_EQ(error.owner, 77u);

    const TraceResult& last = m_Posted.At(2);
    EXPECT_EQ(last.hops, 3);
    EXPECT_EQ(last.hopName, "") << "an address without a name";
    EXPECT_EQ(last.address, (std::array<std::uint8_t, 4>{10, 0, 3, 9}));

    const TraceResult& done = m_Posted.At(3);
    EXPECT_EQ(done.owner, 77u);
    // In a hop result, hops is the number of that hop (1, 2, 3 above). The end message is the
    // request itself, so here it is still the maximum asked for.
    EXPECT_EQ(done.hops, 30);
    EXPECT_EQ(done.retries, 2);
    EXPECT_EQ(done.timeout, 400);
    // The request's retries and timeout went to the requests: hop 1 twice,
    // hop 2 once (it did not answer), hop 3 twice.
    EXPECT_EQ(m_Script.requests, (std::vector<std::string>{"1/400", "1/400", "2/400", "3/400", "3/400"}));
}

TEST_F(TraceExecTest, TakesTheLowByteOfTheMaximumHops)
{
    // 258 is 0x102, and its low byte is 2. No answers are scripted, so hops 1 and 2 both time out,
    // and running out of hops still ends as done.
    Run(Request(kTarget, 256 + 2));
    EXPECT_EQ(m_Posted.Numbers(), (std::vector<std::uint32_t>{WM_Trace_Error, WM_Trace_Error, WM_Trace_Done}));
}

// The name becomes part of the test's name, so it holds only letters and digits. The last of the
// numbers is the failure itself.
struct InitFailureCase {
    const char* name;
    const char* host;
    bool icmpAvailable;
    int socketFailsAtTtl;
    std::vector<std::uint32_t> numbers;
};

// Takes the parameter through WithParamInterface, because TestWithParam would bring in a second
// ::testing::Test beside the fixture's own.
class TraceExecInitFailureTest : public TraceExecTest, public ::testing::WithParamInterface<InitFailureCase> {};

TEST_P(TraceExecInitFailureTest, EndsWithOneFailureResult)
{
    const InitFailureCase& test = GetParam();
    m_Script.icmpAvailable = test.icmpAvailable;
    m_Script.socketFailsAtTtl = test.socketFailsAtTtl;
    // Hop 1 answers from an address other than the target, so the trace goes on to hop 2, where
    // the last case fails.
    m_Script.answers[1] = Answer("192.168.1.1", 1);
    Run(Request(test.host));
    ASSERT_EQ(m_Posted.Numbers(), test.numbers);
    ExpectOneEndLast();
    const TraceResult& failure = m_Posted.At(test.numbers.size() - 1);
    EXPECT_EQ(failure.text, "Error initializing trace function.");
    EXPECT_FALSE(failure.ok);
    EXPECT_EQ(failure.owner, 77u);
    EXPECT_EQ(failure.target, test.host);
    EXPECT_EQ(failure.deviceText, "Core switch");
}

// In the third case hop 1 is already posted when hop 2 finds no socket. The trace still ends as an
// init failure, not with a WM_Trace_Error for that hop.
INSTANTIATE_TEST_SUITE_P(
    Failures, TraceExecInitFailureTest,
    ::testing::Values(InitFailureCase{"AnUnknownHost", "unknown.host", true, 0, {WM_Trace_InitFailed}},
                      InitFailureCase{"NoIcmpSocket", kTarget, false, 0, {WM_Trace_InitFailed}},
                      InitFailureCase{"NoSocketForALaterHop", kTarget, true, 2, {WM_Trace_Hop, WM_Trace_InitFailed}}),
    [](const ::testing::TestParamInfo<InitFailureCase>& info) { return std::string(info.param.name); });

TEST_F(TraceExecTest, ACancelDuringAWaitEndsTheTraceWithTheCancelledRequestOnly)
{
    m_Script.answers[1] = Answer("192.168.1.1", 1);
    m_Script.waitForCancelAtTtl = 2;
    TraceExec exec(Request(kTarget), m_Posted.Function(), Factory());
    ASSERT_TRUE(exec.Start());
    {
        // Cancelling only after hop 2 reports that it is waiting makes the result certain: hop 1
        // has been posted by then, and hop 2 has not.
        std::unique_lock<std::mutex> lock(m_Script.mutex);
        m_Script.changed.wait(lock, [&] { return m_Script.waiting; });
    }
    exec.Cancel();
    exec.Join();
    EXPECT_EQ(m_Posted.Numbers(), (std::vector<std::uint32_t>{WM_Trace_Hop, WM_Trace_Cancelled}));
    EXPECT_EQ(m_Posted.At(1).owner, 77u);
    EXPECT_EQ(m_Posted.At(1).retries, 2) << "the request itself";
    EXPECT_EQ(m_Script.requests.size(), 3u) << "hop 1 twice, then the wait of hop 2";
}

TEST_F(TraceExecTest, ACancelWhileAHopIsAnsweredDropsItsResultAndStopsBeforeTheNext)
{
    m_Script.answers[1] = Answer("192.168.1.1", 1);
    m_Script.answers[2] = Answer("192.168.2.1", 1);
    m_Script.cancelAtTtl = 1;
    Run(Request(kTarget));
    // The first request of hop 1 sets the cancel and its repeat is still sent, but the hop is not
    // posted. Hop 2 has an answer ready, yet it is never asked.
    EXPECT_EQ(m_Posted.Numbers(), (std::vector<std::uint32_t>{WM_Trace_Cancelled}));
    EXPECT_EQ(m_Script.requests, (std::vector<std::string>{"1/400", "1/400"}));
}

TEST_F(TraceExecTest, ACancelAfterTheEndPostsNothingMore)
{
    m_Script.answers[1] = Answer(kTarget, 1);
    TraceExec exec(Request(kTarget), m_Posted.Function(), Factory());
    ASSERT_TRUE(exec.Start());
    // Joined first, so the cancel below surely meets a finished trace.
    exec.Join();
    exec.Cancel();
    EXPECT_EQ(m_Posted.Numbers(), (std::vector<std::uint32_t>{WM_Trace_Hop, WM_Trace_Done}));
}

TEST_F(TraceExecTest, TheProgramsTracesCancelAndJoinEveryTraceWhenTheyGo)
{
    // Hop 1 waits without a time limit, so leaving the inner block works only if the destructor
    // cancels the trace before it joins the thread.
    m_Script.waitForCancelAtTtl = 1;
    {
        TraceThreads threads(m_Posted.Function(), Factory());
        const std::uint64_t first = threads.StartTrace(Request(kTarget));
        ASSERT_NE(first, 0u);
        {
            std::unique_lock<std::mutex> lock(m_Script.mutex);
            m_Script.changed.wait(lock, [&] { return m_Script.waiting; });
        }
        EXPECT_EQ(threads.GetCount(), 1u);
    }
    EXPECT_EQ(m_Posted.Numbers(), (std::vector<std::uint32_t>{WM_Trace_Cancelled}));
}

TEST_F(TraceExecTest, TheProgramsTracesRunOneAfterTheOtherAndACancelAfterTheEndChangesNothing)
{
    m_Script.answers[1] = Answer(kTarget, 1);
    TraceThreads threads(m_Posted.Function(), Factory());
    const std::uint64_t first = threads.StartTrace(Request(kTarget));
    ASSERT_NE(first, 0u);
    // Two results make a whole trace here: the hop that reaches the target, then done.
    m_Posted.WaitFor(2);
    // The end message is posted just before the thread ends: a cancel now
    // changes nothing.
    threads.CancelTrace(first);
    const std::uint64_t second = threads.StartTrace(Request(kTarget));
    EXPECT_NE(second, first);
    m_Posted.WaitFor(4);
    threads.CancelTrace(second);
    // An id that was never handed out is ignored.
    threads.CancelTrace(12345);
    EXPECT_EQ(m_Posted.Numbers(),
              (std::vector<std::uint32_t>{WM_Trace_Hop, WM_Trace_Done, WM_Trace_Hop, WM_Trace_Done}));
}

TEST(TraceExecQueueTest, PostsTheResultsAddressAndHandsItBackWhenTheQueueRefuses)
{
    platform::ThreadQueue queue;
    const TraceExec::PostFunction post = TraceExec::PostToQueue(queue);
    auto result = std::make_unique<TraceResult>();
    // Kept before the move, to compare with the address that travels through the queue as a plain
    // number.
    TraceResult* posted = result.get();
    ASSERT_TRUE(post(WM_Trace_Hop, std::move(result)));
    const auto entry = queue.Get();
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->number, WM_Trace_Hop);
    EXPECT_EQ(entry->wParam, reinterpret_cast<std::uintptr_t>(posted));
    delete posted; // the receiver owns it

    // A closed queue takes no more entries. The post returns false so that the caller learns of
    // it, and the empty Get shows that nothing was queued.
    queue.Close();
    EXPECT_FALSE(post(WM_Trace_Done, std::make_unique<TraceResult>()));
    EXPECT_FALSE(queue.Get().has_value());
}

// ---- Delivery ----------------------------------------------------------------------

class RecordingTarget : public TraceResultTarget {
public:
    // Each handler writes its own word before the text, so a result that reaches the wrong handler
    // shows up in the comparison.
    std::vector<std::string> m_Calls;
    void OnHopResult(const TraceResult& result) override { m_Calls.push_back("hop " + result.text); }
    void OnTraceDone(const TraceResult& result) override { m_Calls.push_back("done " + result.text); }
    void OnTraceInitFailed(const TraceResult& result) override { m_Calls.push_back("failed " + result.text); }
    void OnTraceError(const TraceResult& result) override { m_Calls.push_back("error " + result.text); }
    void OnTraceCancelled(const TraceResult& result) override { m_Calls.push_back("cancelled " + result.text); }
};

// An owner that can be registered but takes no trace results. Delivery has to check the kind of
// the owner, not only that its id is known.
class OtherOwner : public RequestOwner {};

std::unique_ptr<TraceResult> Result(std::uint64_t owner, const std::string& text)
{
    auto result = std::make_unique<TraceResult>();
    result->owner = owner;
    result->text = text;
    return result;
}

TEST(DeliverTraceResultTest, CallsTheHandlerOfEachNumberAtTheOwnerItNames)
{
    RequestRegistry registry;
    RecordingTarget target;
    RecordingTarget other;
    const std::uint64_t id = registry.Register(target, 0);
    registry.Register(other, 0);
    // Counts through the five result numbers, which must stay consecutive from WM_Trace_Hop to
    // WM_Trace_Cancelled. The text of each result is its own number, so the list below also fixes
    // which handler belongs to which number.
    for (std::uint32_t number = WM_Trace_Hop; number <= WM_Trace_Cancelled; ++number)
        EXPECT_TRUE(DeliverTraceResult(registry, number, Result(id, std::to_string(number))));
    EXPECT_EQ(target.m_Calls, (std::vector<std::string>{"hop 1156", "done 1157", "failed 1158", "error 1159",
                                                        "cancelled 1160"}));
    EXPECT_TRUE(other.m_Calls.empty());
    // WM_Trace_Start is not the number of a result, so it is refused even for a known owner, and
    // no handler runs.
    EXPECT_FALSE(DeliverTraceResult(registry, WM_Trace_Start, Result(id, "start")));
    EXPECT_EQ(target.m_Calls.size(), 5u);
}

TEST(DeliverTraceResultTest, DropsResultsForAGoneOrForeignOwner)
{
    RequestRegistry registry;
    RecordingTarget target;
    OtherOwner foreign;
    const std::uint64_t gone = registry.Register(target, 0);
    // The target itself still exists, so a wrong delivery would be recorded in m_Calls and
    // noticed.
    registry.Unregister(gone);
    const std::uint64_t foreignId = registry.Register(foreign, 0);
    EXPECT_FALSE(DeliverTraceResult(registry, WM_Trace_Hop, Result(gone, "late")));
    EXPECT_FALSE(DeliverTraceResult(registry, WM_Trace_Done, Result(foreignId, "foreign")));
    EXPECT_FALSE(DeliverTraceResult(registry, WM_Trace_Hop, nullptr));
    EXPECT_TRUE(target.m_Calls.empty());
}

} // namespace trace_exec_test
