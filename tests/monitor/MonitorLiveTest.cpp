// The monitor thread on a live adapter: 1000 UDP datagrams across a veth
// pair between two network namespaces, counted by a cumulative action
// installed by message. Needs root (namespaces); skipped without.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "monitor/MonitorActionMessage.h"
#include "tests/capture/VethPairTestSupport.h"
#include "tests/monitor/MonitorHarness.h"

using namespace monitor_harness;

namespace {

TEST(MonitorLiveTest, ACumulativeActionCountsEveryDatagram)
{
    if (const std::string why = capture_test::VethPairUnavailable(); !why.empty())
        GTEST_SKIP() << why;
    capture_test::VethPair pair;
    const std::string failed = pair.Make("km", true);
    ASSERT_TRUE(failed.empty()) << failed;

    const std::string failure = capture_test::VethPair::InNamespace(pair.m_NamespaceA, [&] {
        // A listener on A, so that no port-unreachable answer travels back.
        const int listener = ::socket(AF_INET, SOCK_DGRAM, 0);
        ASSERT_GE(listener, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(9999);
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        int buffer = 4 << 20;
        ::setsockopt(listener, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);

        MonitorHarness harness({pair.m_LinkA}, std::make_shared<SteadyMonitorClock>());
        ASSERT_TRUE(harness.Start());
        const Received* adapters = harness.WaitForMessage(WM_State_Adapters);
        ASSERT_NE(adapters, nullptr);
        ASSERT_EQ(adapters->m_AdapterCount, 1);
        auto action = std::make_unique<CountingAction>(0x42, TimeSpan(1, TimeUnitSeconds), 0,
                                                       harness.GetMonitorClock(), true);
        ASSERT_TRUE(harness.Send(std::make_unique<MonitorTrendRequestMessage>(std::move(action), false, true)));
        ASSERT_TRUE(harness.SendStart());
        const Received* answer = harness.WaitForMessage(WM_Monitor_Start);
        ASSERT_NE(answer, nullptr);
        ASSERT_EQ(answer->m_Adapters, std::vector<std::uint16_t>{0});
        // Capture runs once the start has been answered. A pause every 20
        // datagrams keeps the receiving link's backlog from overflowing.
        EXPECT_TRUE(capture_test::RunQuietly(
            "ip netns exec " + pair.m_NamespaceB +
            " bash -c 'for i in $(seq 1000); do printf x > /dev/udp/10.77.0.1/9999; "
            "if [ $((i % 20)) -eq 0 ]; then sleep 0.002; fi; done'"));
        // The cumulative count settles at the datagrams sent.
        EXPECT_TRUE(harness.WaitFor(
            [&] {
                const std::vector<std::int64_t> updates = harness.Updates(WM_Trend_Update, 0x42);
                return updates.size() >= 2 && updates.back() == 1000 && updates[updates.size() - 2] == 1000;
            },
            10000));
        const std::vector<std::int64_t> updates = harness.Updates(WM_Trend_Update, 0x42);
        ASSERT_FALSE(updates.empty());
        EXPECT_EQ(updates.back(), 1000);
        ASSERT_FALSE(harness.Ticks().empty());
        EXPECT_EQ(harness.Ticks().back().m_TotalFrames, 1000u);
        EXPECT_EQ(harness.GetMonitor()->GetFramesAccounted(), 1000u);
        harness.Stop();
        ::close(listener);
    });
    EXPECT_TRUE(failure.empty()) << failure;
}

} // namespace
