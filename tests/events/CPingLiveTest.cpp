// CPing on real sockets between two network namespaces that the test
// makes (A 10.77.0.1, B 10.77.0.2 and further addresses): B answers,
// drops, answers late (through a responder of the test's own), or as a
// router reports the target unreachable or the time-to-live spent. Every
// ping stays inside the namespaces. Run for both kinds of ICMP socket;
// needs root, skipped without.
#include <gtest/gtest.h>

#include <chrono>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "events/CPing.h"
#include "events/CPingResults.h"
#include "tests/capture/VethPairTestSupport.h"
#include "tests/support/IcmpResponder.h"

namespace {

using platform::IcmpEcho;
using capture_test::VethPair;

constexpr int kShortTimeoutMs = 300;

// Holds what one ping gave, copied out of its CPing so that it outlives both that object and the
// lambda run inside the namespace.
struct Answer {
    int replies = 0;
    int error = 0;
    CPingResults results;
};

class CPingLiveTest : public ::testing::TestWithParam<IcmpEcho::SocketKind> {
protected:
    // A skip or a failed assertion here keeps the test body from running, so a test can rely on a
    // ready pair and a socket kind that opens.
    void SetUp() override
    {
        const std::string unavailable = capture_test::VethPairUnavailable();
        if (!unavailable.empty())
            GTEST_SKIP() << unavailable;
        // Make reports failure as a text, so an empty string means success. InNamespace and the
        // responder's Start follow the same convention.
        const std::string failed = m_Pair.Make("kping", true);
        ASSERT_EQ(failed, "") << failed;
        // Ping sockets for every group of namespace A.
        ASSERT_TRUE(CommandSucceeds(InA("sysctl -qw net.ipv4.ping_group_range='0 2147483647'")));
        bool opened = false;
        // The probe runs inside namespace A and after the sysctl, because the ping group range
        // belongs to a network namespace and decides whether a ping socket may be opened there.
        ASSERT_EQ(VethPair::InNamespace(m_Pair.m_NamespaceA, [&] { opened = IcmpEcho(GetParam()).IsOpen(); }), "");
        if (!opened)
            GTEST_SKIP() << "this kind of ICMP socket cannot be opened here";
    }

    // The command is appended as it stands, so a caller must quote its own arguments, as the ping
    // group range above does.
    std::string InA(const std::string& command) const { return "ip netns exec " + m_Pair.m_NamespaceA + " " + command; }
    std::string InB(const std::string& command) const { return "ip netns exec " + m_Pair.m_NamespaceB + " " + command; }

    // One ping from namespace A.
    Answer PingFromA(const std::string& host, int ttl = 255, int timeoutMs = CPing::kDefaultTimeoutMs)
    {
        Answer answer;
        // If the namespace cannot be entered, the answer keeps its zeros; an error of 0 then
        // cannot pass for one of the failures the tests expect.
        const std::string failed = VethPair::InNamespace(m_Pair.m_NamespaceA, [&] { answer = Ping(host, ttl, timeoutMs); });
        EXPECT_EQ(failed, "");
        return answer;
    }

    // Must be called from inside namespace A. Each call has a CPing of its own, so several threads
    // may run it at once.
    Answer Ping(const std::string& host, int ttl, int timeoutMs) const
    {
        CPing ping;
        CPing::Options options;
        options.timeoutMs = timeoutMs;
        options.socketKind = GetParam();
        Answer answer;
        answer.replies = ping.Ping(host, &answer.results, ttl, options);
        answer.error = ping.GetErrorCode();
        return answer;
    }

    // B routes 10.88.0.0/24 nowhere (unreachable) and 10.99.0.0/24 back
    // to A; A sends both networks to B.
    void MakeBARouter()
    {
        ASSERT_TRUE(CommandSucceeds(InB("sysctl -qw net.ipv4.ip_forward=1")));
        ASSERT_TRUE(CommandSucceeds(InA("ip route add 10.88.0.0/24 via 10.77.0.2")));
        ASSERT_TRUE(CommandSucceeds(InA("ip route add 10.99.0.0/24 via 10.77.0.2")));
        // An "unreachable" route makes B send a host unreachable message back to the sender,
        // instead of dropping the packet silently.
        ASSERT_TRUE(CommandSucceeds(InB("ip route add unreachable 10.88.0.0/24")));
        // B needs a usable route here: without one it would report the network unreachable before
        // the time-to-live mattered.
        ASSERT_TRUE(CommandSucceeds(InB("ip route add 10.99.0.0/24 via 10.77.0.1")));
    }

    VethPair m_Pair;
};

TEST_P(CPingLiveTest, TheTargetAnswersWithItsAddressAndItsTimeToLive)
{
    const Answer first = PingFromA("10.77.0.2");
    EXPECT_EQ(first.replies, 1);
    EXPECT_EQ(first.results.m_AddressText, "10.77.0.2");
    // 64 is the usual Linux default, and it arrives undiminished because no router lies between A
    // and B. Changing B's default to 128 below shows that the value comes from the reply, not from
    // the 255 sent.
    EXPECT_EQ(first.results.m_TTL, 64);

    ASSERT_TRUE(CommandSucceeds(InB("sysctl -qw net.ipv4.ip_default_ttl=128")));
    const Answer second = PingFromA("10.77.0.2");
    EXPECT_EQ(second.replies, 1);
    EXPECT_EQ(second.results.m_AddressText, "10.77.0.2");
    EXPECT_EQ(second.results.m_TTL, 128);
}

TEST_P(CPingLiveTest, ADroppedRequestTimesOut)
{
    if (!HaveProgram("nft"))
        GTEST_SKIP() << "nft is not installed";
    // Table, chain and rule must be added in this order, as each names the one before. The rule
    // drops the request on B's input hook, so B never answers it.
    ASSERT_TRUE(CommandSucceeds(InB("nft add table ip kping")));
    ASSERT_TRUE(CommandSucceeds(InB("nft \"add chain ip kping in { type filter hook input priority 0 ; }\"")));
    ASSERT_TRUE(CommandSucceeds(InB("nft add rule ip kping in icmp type echo-request drop")));
    const Answer answer = PingFromA("10.77.0.2", 255, kShortTimeoutMs);
    EXPECT_EQ(answer.replies, 0);
    EXPECT_EQ(answer.error, CPing::IP_REQ_TIMED_OUT);
    EXPECT_EQ(CPing::GetErrorText(static_cast<unsigned long>(answer.error)), "IP_REQ_TIMED_OUT: Request timed out");
}

TEST_P(CPingLiveTest, ARoutersUnreachableIsAFailureNotAnAnswer)
{
    MakeBARouter();
    const Answer answer = PingFromA("10.88.0.5");
    EXPECT_EQ(answer.replies, 0);
    EXPECT_EQ(answer.error, CPing::IP_DEST_HOST_UNREACHABLE);
    // The unreachable message comes from B, not from 10.88.0.5. The empty address shows that the
    // router is not taken for the target.
    EXPECT_EQ(answer.results.m_AddressText, "");
}

TEST_P(CPingLiveTest, ARoutersTimeExceededIsAFailureNotAnAnswer)
{
    MakeBARouter();
    // With a time-to-live of 1, B may not forward the packet: lowering it gives 0, so B reports it
    // as expired.
    const Answer answer = PingFromA("10.99.0.5", 1);
    EXPECT_EQ(answer.replies, 0);
    EXPECT_EQ(answer.error, CPing::IP_TTL_EXPIRED_TRANSIT);
    EXPECT_EQ(answer.results.m_AddressText, "");
}

TEST_P(CPingLiveTest, FivePingsAtOnceEachGetTheirOwnAnswer)
{
    const std::string link = " dev " + m_Pair.m_LinkB;
    for (int host = 3; host <= 6; ++host)
        ASSERT_TRUE(CommandSucceeds(InB("ip addr add 10.77.0." + std::to_string(host) + "/24" + link)));
    constexpr int kPings = 5;
    std::vector<Answer> answers(kPings);
    // The count must equal the number of arriving threads, or arrive_and_wait would never return.
    std::latch start(kPings);
    std::vector<std::thread> threads;
    for (int index = 0; index < kPings; ++index) {
        // The index is captured by value because the loop changes it. Each thread writes its own
        // element of a vector that is already full-sized, so no lock is needed.
        threads.emplace_back([&, index] {
            VethPair::InNamespace(m_Pair.m_NamespaceA, [&] {
                // Waiting inside the namespace lets all five pings start together, after the
                // slower work of entering it.
                start.arrive_and_wait();
                answers[index] = Ping("10.77.0." + std::to_string(index + 2), 255, CPing::kDefaultTimeoutMs);
            });
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int index = 0; index < kPings; ++index) {
        EXPECT_EQ(answers[index].replies, 1) << index;
        // Different targets make a mix-up visible: a thread that took another's reply would show
        // the wrong address.
        EXPECT_EQ(answers[index].results.m_AddressText, "10.77.0." + std::to_string(index + 2));
    }
}

TEST_P(CPingLiveTest, ASlowTargetsRoundTripIncludesItsDelay)
{
    constexpr unsigned kDelayMs = 150;
    IcmpResponder responder;
    // The responder must be running before the ping is sent.
    ASSERT_EQ(responder.Start(m_Pair.m_NamespaceB, std::chrono::milliseconds(kDelayMs)), "");
    const Answer answer = PingFromA("10.77.0.2");
    EXPECT_EQ(answer.replies, 1);
    EXPECT_EQ(answer.results.m_AddressText, "10.77.0.2");
    // Just a lower bound is checked, since scheduling and the network add to the 150 ms.
    EXPECT_GE(answer.results.m_RoundTrip, kDelayMs);
}

INSTANTIATE_TEST_SUITE_P(Sockets, CPingLiveTest,
                         ::testing::Values(IcmpEcho::SocketKind::Ping, IcmpEcho::SocketKind::Raw),
                         [](const ::testing::TestParamInfo<IcmpEcho::SocketKind>& info) {
                             // The returned text becomes part of the test's name, so it may hold
                             // no spaces or punctuation.
                             return std::string(info.param == IcmpEcho::SocketKind::Ping ? "PingSocket" : "RawSocket");
                         });

} // namespace
