// The active tests of the application on real pings: the application's
// pings leave from network namespace A (10.77.0.1) to the device "web-srv"
// in namespace B (10.77.0.2), which answers, answers late (a responder of
// the test's own) or drops the requests (nft). Its response events reach
// the event log; the main window closes while a ping waits. The seconds
// are ticks the test sends. Needs root (namespaces); skipped without.
#include <atomic>
#include <chrono>
#include <map>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

#include "tests/capture/VethPairTestSupport.h"
#include "tests/shell/ActiveTestAppSupport.h"
#include "tests/support/IcmpResponder.h"

namespace shelltest {
namespace {

using capture_test::VethPair;

constexpr const char* kDevice = "web-srv";
constexpr const char* kDeviceAddress = "10.77.0.2";
constexpr int kShortTimeoutMs = 300;

// CPing from namespace A, with the scheduler's cancel and a time-out of the
// test's choosing; the last ping's end is kept.
class NamespacePing {
public:
    explicit NamespacePing(std::string space) : m_Space(std::move(space)) {}

    std::atomic<int> m_TimeoutMs{kShortTimeoutMs};

    ActiveTestExec::PingFunction Function()
    {
        return [this](const std::string& host, int ttl, const CPing::Options& given) {
            {
                std::lock_guard<std::mutex> lock(m_Lock);
                ++m_Started;
            }
            m_Changed.notify_all();
            CPing::Options options = given;
            options.timeoutMs = m_TimeoutMs;
            ActiveTestPingResult result;
            const std::string failed = VethPair::InNamespace(
                m_Space, [&] { result = ActiveTestExec::PingWithCPing(host, ttl, options); });
            if (!failed.empty())
                result.errorCode = CPing::IP_GENERAL_FAILURE;
            std::lock_guard<std::mutex> lock(m_Lock);
            m_LastError = result.errorCode;
            ++m_Ended;
            return result;
        };
    }

    // Until the `count`th ping has started; false past the limit.
    bool WaitForStart(int count)
    {
        std::unique_lock<std::mutex> lock(m_Lock);
        return m_Changed.wait_for(lock, std::chrono::milliseconds(kActiveTestHangLimitMs),
                                  [&] { return m_Started >= count; });
    }
    int Ended()
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_Ended;
    }
    int LastError()
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_LastError;
    }

private:
    std::string m_Space;
    std::mutex m_Lock;
    std::condition_variable m_Changed;
    int m_Started = 0;
    int m_Ended = 0;
    int m_LastError = 0;
};

class ActiveTestLiveTest : public ActiveTestAppTest {
protected:
    void SetUp() override
    {
        if (const std::string why = capture_test::VethPairUnavailable(); !why.empty())
            GTEST_SKIP() << why;
        const std::string failed = m_Pair.Make("katl", true);
        ASSERT_EQ(failed, "") << failed;
        ASSERT_TRUE(CommandSucceeds(InA("sysctl -qw net.ipv4.ping_group_range='0 2147483647'")));
        m_Ping = std::make_shared<NamespacePing>(m_Pair.m_NamespaceA);
        // "Slow Response" above 100 ms at once, "Device does not respond" at
        // the third failure, "Device responds" at the first answer after.
        StartTesting(MakeTestDatabase({{kDevice, CCfgDevice::kAddressIp, kDeviceAddress}},
                                      {{kDevice, ActiveTestManager::EVENT_SLOW_RESPONSE, 100, 1},
                                       {kDevice, ActiveTestManager::EVENT_NOT_RESPONDING, 3, 0},
                                       {kDevice, ActiveTestManager::EVENT_RESPONDING, 1, 0}}),
                     m_Ping->Function());
        ASSERT_TRUE(m_App->IsActiveTesting());
    }

    std::string InA(const std::string& command) const { return "ip netns exec " + m_Pair.m_NamespaceA + " " + command; }
    std::string InB(const std::string& command) const { return "ip netns exec " + m_Pair.m_NamespaceB + " " + command; }

    // B drops every echo request it is sent.
    void DropEchoRequests()
    {
        if (!HaveProgram("nft"))
            GTEST_SKIP() << "nft is not installed";
        ASSERT_TRUE(CommandSucceeds(InB("nft add table ip katl")));
        ASSERT_TRUE(CommandSucceeds(InB("nft \"add chain ip katl in { type filter hook input priority 0 ; }\"")));
        ASSERT_TRUE(CommandSucceeds(InB("nft add rule ip katl in icmp type echo-request drop")));
    }
    void AnswerEchoRequests() { ASSERT_TRUE(CommandSucceeds(InB("nft delete table ip katl"))); }

    ExplorerInfo& Device() { return *Item(kDevice); }

    VethPair m_Pair;
    std::shared_ptr<NamespacePing> m_Ping;
};

TEST_F(ActiveTestLiveTest, AnAnsweringDeviceGetsItsRoundTripAndTimeToLive)
{
    ASSERT_TRUE(RunMinute(kDevice));
    EXPECT_EQ(Device().GetLastTestStatus(), ActiveTestResult::kStatusAnswered);
    EXPECT_TRUE(std::regex_match(Device().GetLastTestText(), std::regex(R"( 10\.77\.0\.2 Round Trip \d+ms TTL: 64)")))
        << Device().GetLastTestText();
    EXPECT_GE(Device().GetLastRoundTrip(), ActiveTestManager::kMinimumRoundTrip);
    EXPECT_TRUE(Device().GetLastTestTime().IsValid());
    EXPECT_TRUE(m_Raised.empty());
    EXPECT_TRUE(LoggedEvents(kDevice).empty());
}

TEST_F(ActiveTestLiveTest, ALateAnswerRaisesSlowResponse)
{
    IcmpResponder responder;
    ASSERT_EQ(responder.Start(m_Pair.m_NamespaceB, std::chrono::milliseconds(150)), "");
    ASSERT_TRUE(RunMinute(kDevice));
    EXPECT_EQ(Device().GetLastTestStatus(), ActiveTestResult::kStatusAnswered);
    EXPECT_GE(Device().GetLastRoundTrip(), 150);
    EXPECT_EQ(m_Raised, (std::map<int, int>{{ActiveTestManager::EVENT_SLOW_RESPONSE, 1}}));
    EXPECT_EQ(LoggedEvents(kDevice), (std::vector<std::string>{"Slow Response"}));
}

TEST_F(ActiveTestLiveTest, ADeviceThatStopsAnsweringIsReportedAtTheThirdFailureAndOnceWhenItAnswersAgain)
{
    DropEchoRequests();
    if (IsSkipped() || HasFatalFailure())
        return;
    for (int failure = 1; failure <= 2; ++failure) {
        ASSERT_TRUE(RunMinute(kDevice));
        EXPECT_EQ(Device().GetLastTestStatus(), ActiveTestResult::kStatusFailed) << failure;
        EXPECT_EQ(Device().GetLastTestText(), "Ping Error: IP_REQ_TIMED_OUT: Request timed out") << failure;
        EXPECT_EQ(m_Raised[ActiveTestManager::EVENT_NOT_RESPONDING], 0) << failure;
    }
    ASSERT_TRUE(RunMinute(kDevice));
    EXPECT_EQ(m_Raised[ActiveTestManager::EVENT_NOT_RESPONDING], 1);
    // A failure is a slow response too.
    EXPECT_EQ(LoggedEvents(kDevice), (std::vector<std::string>{"Slow Response", "Device does not respond"}));

    AnswerEchoRequests();
    ASSERT_TRUE(RunMinute(kDevice));
    EXPECT_EQ(Device().GetLastTestStatus(), ActiveTestResult::kStatusAnswered);
    EXPECT_EQ(m_Raised[ActiveTestManager::EVENT_RESPONDING], 1);
    EXPECT_EQ(LoggedEvents(kDevice),
              (std::vector<std::string>{"Slow Response", "Device does not respond", "Device responds"}));
    // The next answer is no news.
    ASSERT_TRUE(RunMinute(kDevice));
    EXPECT_EQ(Device().GetLastTestStatus(), ActiveTestResult::kStatusAnswered);
    EXPECT_EQ(m_Raised[ActiveTestManager::EVENT_RESPONDING], 1);
    EXPECT_EQ(m_Raised[ActiveTestManager::EVENT_NOT_RESPONDING], 1);
}

TEST_F(ActiveTestLiveTest, ClosingTheMainWindowWhileAPingWaitsEndsThePingAtOnce)
{
    DropEchoRequests();
    if (IsSkipped() || HasFatalFailure())
        return;
    // Only the cancel can end this ping before the limit.
    m_Ping->m_TimeoutMs = 2 * kActiveTestHangLimitMs;
    for (int second = 0; second < kTicksPerMinute; ++second)
        m_App->TickActiveTests();
    ASSERT_TRUE(m_Ping->WaitForStart(1));

    EXPECT_TRUE(m_App->GetMainFrame()->close());
    EXPECT_FALSE(m_App->IsActiveTesting());
    EXPECT_EQ(m_App->GetActiveTestManager(), nullptr);
    EXPECT_EQ(m_Ping->Ended(), 1);
    EXPECT_NE(m_Ping->LastError(), CPing::IP_REQ_TIMED_OUT);
    Drain();
    EXPECT_EQ(m_Results[kDevice], 0);
    EXPECT_TRUE(m_Raised.empty());
}

} // namespace
} // namespace shelltest
