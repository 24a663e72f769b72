// The trace engine with its echo requests answered by a script: the hop
// records (times, errors, addresses), where the trace ends, callbacks that
// stop it, and a cancel before a hop or during a wait.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "events/CPing.h"
#include "events/CTraceRoute.h"
#include "platform/EventObject.h"

namespace trace_route_test {

using HopReply = CTraceRoute::HopReply;
using Hop = CTraceRoute::Hop;

// The result is in network byte order, as in_addr holds it, and is compared with reply and hop
// addresses without any conversion.
std::uint32_t Address(const char* dotted)
{
    in_addr address{};
    ::inet_pton(AF_INET, dotted, &address);
    return address.s_addr;
}

// The default status is that of a router at which the time-to-live ran out. For the target's own
// answer the tests pass IP_SUCCESS or 0 instead.
HopReply Answer(const char* from, unsigned roundTrip, int status = CPing::IP_TTL_EXPIRED_TRANSIT)
{
    HopReply reply;
    reply.replies = 1;
    reply.status = status;
    reply.address = Address(from);
    reply.roundTrip = roundTrip;
    return reply;
}

// Sets no reply count and no address. PingHop below turns the status of such a reply into the
// route's error code.
HopReply NoAnswer(int status = CPing::IP_REQ_TIMED_OUT)
{
    HopReply reply;
    reply.status = status;
    return reply;
}

// A dotted address, so resolving it needs no name server. In a script it is also the sender of the
// answer that ends the trace.
constexpr const char* kTarget = "10.0.3.9";

// Answers the requests of each time-to-live from a script, in turn; a
// time-to-live without a script (or past its end) times out.
class ScriptedRoute : public CTraceRoute {
public:
    // Keyed by time-to-live, counted from 1. Each entry of a vector answers one request, so a
    // vector may hold fewer or more entries than the trace asks for.
    std::map<int, std::vector<HopReply>> m_Script;
    bool m_IcmpAvailable = true;
    // 0 switches this off, since the first hop has time-to-live 1. The two stop fields below work
    // the same way, as ping numbers start at 1 too.
    int m_SocketFailsAtTtl = 0;
    int m_StopAtHop = 0;  // OnHopReply returns false there
    int m_StopAtPing = 0; // OnPingReply returns false at this ping number
    // Not owned: the event has to outlive the trace. Null means no cancel.
    platform::EventObject* m_CancelDuringTtl = nullptr;
    int m_CancelTtl = 0;

    std::vector<std::pair<int, int>> m_Requests; // time-to-live, timeout
    std::vector<int> m_PayloadSizes;
    std::vector<std::pair<int, Hop>> m_Hops;
    std::vector<int> m_PingNumbers;

    // Takes the place of the real send. True means that the request was made, even if nothing
    // answered; false means that no socket could be had, which makes Trace fail.
    bool PingHop(std::uint32_t address, HopReply& reply, int ttl, int timeoutMs, int payloadSize) override
    {
        EXPECT_EQ(address, Address(kTarget));
        // Comes before the bookkeeping, so a hop whose socket fails leaves no entry in m_Requests.
        if (ttl == m_SocketFailsAtTtl) {
            SetErrorCode(ERROR_INVALID_HANDLE);
            return false;
        }
        m_Requests.emplace_back(ttl, timeoutMs);
        m_PayloadSizes.push_back(payloadSize);
        // The request is still answered after the event is set, so the hop in progress can finish
        // and the cancel shows only before the next one.
        if (m_CancelDuringTtl != nullptr && ttl == m_CancelTtl)
            m_CancelDuringTtl->Set();
        // operator[] makes an empty vector for a time-to-live without a script, so index 0 is
        // already past its end and gives a timeout.
        std::vector<HopReply>& answers = m_Script[ttl];
        // Counted for each time-to-live apart: the second request at 2 takes answers[1], whatever
        // was sent at 1. The counters are not reset, so each trace in these tests gets a new
        // route.
        const std::size_t index = m_Used[ttl]++;
        reply = index < answers.size() ? answers[index] : NoAnswer();
        // This is how the engine learns why a request got no reply: IP_REQ_TIMED_OUT leads to an
        // error hop, ERROR_CANCELLED to the end of the trace.
        if (reply.replies == 0)
            SetErrorCode(reply.status);
        return true;
    }
    bool LoadIcmp() override { return m_IcmpAvailable; }

    int RequestsAt(int ttl) const
    {
        int count = 0;
        for (const auto& [requestTtl, timeout] : m_Requests)
            count += requestTtl == ttl ? 1 : 0;
        return count;
    }

protected:
    // Recorded before the decision, so the ping that stops the trace is in the list as well.
    bool OnPingReply(int pingNumber, const HopReply&) override
    {
        m_PingNumbers.push_back(pingNumber);
        return pingNumber != m_StopAtPing;
    }
    // A refused hop is recorded too. With m_StopAtHop = 2, m_Hops ends up with two entries while
    // the caller's list of hops keeps one.
    bool OnHopReply(int hopNumber, const Hop& hop) override
    {
        m_Hops.emplace_back(hopNumber, hop);
        return hopNumber != m_StopAtHop;
    }
    // One fixed name fails here without any lookup. Every other text goes to the real method, so
    // an empty host tests the engine's own refusal.
    bool ResolveHost(const std::string& host, std::uint32_t& address) override
    {
        if (host == "unknown.host")
            return false;
        return CTraceRoute::ResolveHost(host, address);
    }

private:
    std::map<int, std::size_t> m_Used;
};

// ---- The times of a hop ----------------------------------------------------------

struct TimesCase {
    const char* name;
    // The number of entries is also the number of requests the test asks for per hop.
    std::vector<unsigned> roundTrips;
    unsigned minimum;
    unsigned average;
    unsigned maximum;
};

class TraceHopTimesTest : public ::testing::TestWithParam<TimesCase> {};

TEST_P(TraceHopTimesTest, AreTheMinimumTheMaximumAndTheTruncatedAverage)
{
    const TimesCase& test = GetParam();
    ScriptedRoute route;
    // The target answers at time-to-live 1 already, so the trace has a single hop and its times
    // cover all the round trips.
    for (unsigned roundTrip : test.roundTrips)
        route.m_Script[1].push_back(Answer(kTarget, roundTrip, CPing::IP_SUCCESS));
    std::vector<Hop> hops;
    ASSERT_TRUE(route.Trace(kTarget, hops, 30, 3000, static_cast<int>(test.roundTrips.size())));
    ASSERT_EQ(hops.size(), 1u);
    EXPECT_EQ(hops[0].errorCode, 0);
    EXPECT_EQ(hops[0].minimum, test.minimum);
    EXPECT_EQ(hops[0].average, test.average);
    EXPECT_EQ(hops[0].maximum, test.maximum);
}

// 10 + 20 + 31 is 61, and a third of it is cut to 20; 0 + 0 + 1 gives 0. The long case adds up to
// 8000000000, which does not fit into 32 bits: a wrapped sum would give an average of 1852516352.
INSTANTIATE_TEST_SUITE_P(
    Answers, TraceHopTimesTest,
    ::testing::Values(TimesCase{"ThreeRising", {10, 20, 31}, 10, 20, 31},
                      TimesCase{"ThreeInAnyOrder", {31, 10, 20}, 10, 20, 31},
                      TimesCase{"OneAnswer", {7}, 7, 7, 7},
                      TimesCase{"ZeroMilliseconds", {0, 0, 1}, 0, 0, 1},
                      TimesCase{"LongRoundTrips", {4000000000u, 4000000000u}, 4000000000u, 4000000000u,
                                4000000000u}),
    [](const ::testing::TestParamInfo<TimesCase>& info) { return std::string(info.param.name); });

// ---- The route -------------------------------------------------------------------

TEST(TraceRouteTest, EndsWhenTheTargetAnswersWithEveryHopInOrder)
{
    ScriptedRoute route;
    route.m_Script[1] = {Answer("10.0.1.1", 1), Answer("10.0.1.1", 2), Answer("10.0.1.1", 3)};
    route.m_Script[2] = {Answer("10.0.2.1", 4), Answer("10.0.2.1", 5), Answer("10.0.2.1", 6)};
    // Status 0 from the target ends the trace here, at hop 3, long before the maximum of 30.
    route.m_Script[3] = {Answer(kTarget, 7, 0), Answer(kTarget, 8, 0), Answer(kTarget, 9, 0)};
    std::vector<Hop> hops;
    ASSERT_TRUE(route.Trace(kTarget, hops, 30, 500, 3));
    ASSERT_EQ(hops.size(), 3u);
    EXPECT_EQ(hops[0].address, Address("10.0.1.1"));
    EXPECT_EQ(hops[1].address, Address("10.0.2.1"));
    EXPECT_EQ(hops[2].address, Address(kTarget));
    // Three requests per hop, each with the timeout and 32 bytes; none past the target.
    ASSERT_EQ(route.m_Requests.size(), 9u);
    for (int ttl = 1; ttl <= 3; ++ttl)
        EXPECT_EQ(route.RequestsAt(ttl), 3) << ttl;
    EXPECT_EQ(route.m_Requests.front().second, 500);
    for (int size : route.m_PayloadSizes)
        EXPECT_EQ(size, CTraceRoute::kPayloadSize);
    // Each hop went to OnHopReply with its number, each answer to OnPingReply.
    ASSERT_EQ(route.m_Hops.size(), 3u);
    EXPECT_EQ(route.m_Hops[2].first, 3);
    // The ping numbers start again at 1 with each hop.
    EXPECT_EQ(route.m_PingNumbers, (std::vector<int>{1, 2, 3, 1, 2, 3, 1, 2, 3}));
}

TEST(TraceRouteTest, AHopWithoutAnswerIsAnErrorHopAndTheTraceGoesOn)
{
    ScriptedRoute route;
    route.m_Script[1] = {Answer("10.0.1.1", 1), Answer("10.0.1.1", 1)};
    // Hop 2 answers once, then the next request times out: the hop ends there.
    route.m_Script[2] = {Answer("10.0.2.1", 4), NoAnswer(), Answer("10.0.2.1", 4)};
    route.m_Script[3] = {Answer(kTarget, 7, 0), Answer(kTarget, 9, 0)};
    std::vector<Hop> hops;
    ASSERT_TRUE(route.Trace(kTarget, hops, 30, 300, 2));
    ASSERT_EQ(hops.size(), 3u);
    EXPECT_EQ(hops[1].errorCode, CPing::IP_REQ_TIMED_OUT);
    // The hop's first answer took 4 ms, but a hop that ends in an error keeps none of its times.
    EXPECT_EQ(hops[1].minimum, 0u);
    EXPECT_EQ(hops[1].average, 0u);
    EXPECT_EQ(hops[1].maximum, 0u);
    EXPECT_EQ(hops[1].address, Address("10.0.2.1")) << "the address of the last answer";
    EXPECT_EQ(route.RequestsAt(2), 2);
    EXPECT_EQ(hops[2].errorCode, 0);
    // (7 + 9) / 2 is 8: this hop's average is not touched by the error of the hop before.
    EXPECT_EQ(hops[2].average, 8u);
}

TEST(TraceRouteTest, RoutersReportingTheTargetUnreachableAreHopsToo)
{
    ScriptedRoute route;
    route.m_Script[1] = {Answer("10.0.1.1", 2, CPing::IP_DEST_HOST_UNREACHABLE)};
    std::vector<Hop> hops;
    // Returns true although the target was never reached; only a failure or a stop makes Trace
    // return false.
    ASSERT_TRUE(route.Trace(kTarget, hops, 3, 300, 1));
    // The router's answer never is the target's: every hop is tried.
    ASSERT_EQ(hops.size(), 3u);
    // An unreachable report counts as an answer: the hop has an address and no error code. Hops 2
    // and 3 have no script and time out.
    EXPECT_EQ(hops[0].errorCode, 0);
    EXPECT_EQ(hops[0].address, Address("10.0.1.1"));
    EXPECT_EQ(hops[1].errorCode, CPing::IP_REQ_TIMED_OUT);
    EXPECT_EQ(hops[2].errorCode, CPing::IP_REQ_TIMED_OUT);
}

TEST(TraceRouteTest, StopsAfterTheMaximumHopsWhenTheTargetNeverAnswers)
{
    ScriptedRoute route;
    std::vector<Hop> hops;
    ASSERT_TRUE(route.Trace(kTarget, hops, 4, 300, 3));
    ASSERT_EQ(hops.size(), 4u);
    // A hop stops at its first unanswered request.
    EXPECT_EQ(route.m_Requests.size(), 4u);
    EXPECT_EQ(route.RequestsAt(5), 0);
}

TEST(TraceRouteTest, SendsOneRequestPerHopWhenAskedForNone)
{
    ScriptedRoute route;
    route.m_Script[1] = {Answer(kTarget, 3, 0)};
    std::vector<Hop> hops;
    // A count of 0 is treated as 1, so the hop still has one time to report: 3 ms.
    ASSERT_TRUE(route.Trace(kTarget, hops, 30, 300, 0));
    ASSERT_EQ(hops.size(), 1u);
    EXPECT_EQ(hops[0].average, 3u);
}

// ---- Failures and stops ------------------------------------------------------------

TEST(TraceRouteTest, FailsWithoutSendingWhenNoIcmpSocketOpensOrTheHostIsUnknown)
{
    ScriptedRoute noIcmp;
    noIcmp.m_IcmpAvailable = false;
    std::vector<Hop> hops;
    EXPECT_FALSE(noIcmp.Trace(kTarget, hops, 30, 300, 3));
    EXPECT_EQ(noIcmp.GetErrorCode(), CTraceRoute::ERROR_INVALID_HANDLE);
    EXPECT_TRUE(noIcmp.m_Requests.empty());

    // The first name is refused by ScriptedRoute, the empty one by CTraceRoute itself; both have
    // to end in the same error code.
    for (const char* host : {"unknown.host", ""}) {
        ScriptedRoute unknown;
        EXPECT_FALSE(unknown.Trace(host, hops, 30, 300, 3)) << host;
        EXPECT_EQ(unknown.GetErrorCode(), CTraceRoute::ERROR_BAD_HOST) << host;
        EXPECT_TRUE(unknown.m_Requests.empty()) << host;
    }
    EXPECT_TRUE(hops.empty());
}

TEST(TraceRouteTest, FailsWhenASocketCannotBeOpenedForAHop)
{
    ScriptedRoute route;
    route.m_Script[1] = {Answer("10.0.1.1", 1)};
    route.m_SocketFailsAtTtl = 2;
    std::vector<Hop> hops;
    EXPECT_FALSE(route.Trace(kTarget, hops, 30, 300, 1));
    EXPECT_EQ(route.GetErrorCode(), CTraceRoute::ERROR_INVALID_HANDLE);
    // Hop 1 was finished before the socket failed at hop 2, and it stays in the caller's list
    // although Trace returns false.
    EXPECT_EQ(hops.size(), 1u);
}

TEST(TraceRouteTest, ACallbackReturningFalseStopsTheTraceAsCancelled)
{
    ScriptedRoute byHop;
    byHop.m_Script[1] = {Answer("10.0.1.1", 1)};
    byHop.m_Script[2] = {Answer("10.0.2.1", 1)};
    byHop.m_StopAtHop = 2;
    std::vector<Hop> hops;
    EXPECT_FALSE(byHop.Trace(kTarget, hops, 30, 300, 1));
    EXPECT_EQ(byHop.GetErrorCode(), CTraceRoute::ERROR_CANCELLED);
    EXPECT_EQ(hops.size(), 1u) << "the refused hop is not kept";
    EXPECT_EQ(byHop.RequestsAt(3), 0);

    ScriptedRoute byPing;
    byPing.m_Script[1] = {Answer("10.0.1.1", 1), Answer("10.0.1.1", 1), Answer("10.0.1.1", 1)};
    byPing.m_StopAtPing = 2;
    // Emptied by hand, so that the check at the end speaks of the second trace alone.
    hops.clear();
    EXPECT_FALSE(byPing.Trace(kTarget, hops, 30, 300, 3));
    EXPECT_EQ(byPing.GetErrorCode(), CTraceRoute::ERROR_CANCELLED);
    EXPECT_EQ(byPing.m_Requests.size(), 2u);
    // The stop came at the second of three pings, so the hop was never complete and OnHopReply did
    // not get it.
    EXPECT_TRUE(byPing.m_Hops.empty());
    EXPECT_TRUE(hops.empty());
}

TEST(TraceRouteTest, ACancelStopsTheTraceBeforeItsNextHop)
{
    platform::EventObject cancel;
    ScriptedRoute before;
    before.SetCancelFd(cancel.fd());
    // The event stays set until the Reset below, so the engine finds it at its check before hop 1
    // and sends nothing.
    cancel.Set();
    std::vector<Hop> hops;
    EXPECT_FALSE(before.Trace(kTarget, hops, 30, 300, 3));
    EXPECT_EQ(before.GetErrorCode(), CTraceRoute::ERROR_CANCELLED);
    EXPECT_TRUE(before.m_Requests.empty());

    // Cancelled while hop 1's requests are answered: hop 1 is finished,
    // hop 2 never starts.
    cancel.Reset();
    ScriptedRoute during;
    during.SetCancelFd(cancel.fd());
    during.m_CancelDuringTtl = &cancel;
    during.m_CancelTtl = 1;
    during.m_Script[1] = {Answer("10.0.1.1", 1), Answer("10.0.1.1", 1)};
    EXPECT_FALSE(during.Trace(kTarget, hops, 30, 300, 2));
    EXPECT_EQ(during.GetErrorCode(), CTraceRoute::ERROR_CANCELLED);
    EXPECT_EQ(during.m_Hops.size(), 1u);
    EXPECT_EQ(during.RequestsAt(2), 0);
}

TEST(TraceRouteTest, AWaitEndedByTheCancelStopsTheTraceWithoutAnErrorHop)
{
    ScriptedRoute route;
    route.m_Script[1] = {Answer("10.0.1.1", 1)};
    // No cancel descriptor is set here: the status of the unanswered request alone has to end the
    // trace. With a timeout in its place, hop 2 would be an error hop and the trace would go on.
    route.m_Script[2] = {NoAnswer(CTraceRoute::ERROR_CANCELLED)};
    std::vector<Hop> hops;
    EXPECT_FALSE(route.Trace(kTarget, hops, 30, 300, 1));
    EXPECT_EQ(route.GetErrorCode(), CTraceRoute::ERROR_CANCELLED);
    ASSERT_EQ(route.m_Hops.size(), 1u);
    EXPECT_EQ(hops.size(), 1u);
}

// ---- Host texts --------------------------------------------------------------------

class ResolvingRoute : public CTraceRoute {
public:
    using CTraceRoute::ResolveHost;
};

TEST(TraceRouteTest, TakesADottedAddressAsItStandsAndRefusesAnEmptyHost)
{
    ResolvingRoute route;
    std::uint32_t address = 0;
    ASSERT_TRUE(route.ResolveHost("192.168.1.20", address));
    EXPECT_EQ(address, Address("192.168.1.20"));
    EXPECT_FALSE(route.ResolveHost("", address));
}

} // namespace trace_route_test
