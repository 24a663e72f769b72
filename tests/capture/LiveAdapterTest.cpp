// A live adapter on one end of a veth pair between two network namespaces
// that the test makes itself: its identity, a ping flood, and pausing.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "capture/WD_Adapter.h"
#include "capture/WD_RecvChannel.h"
#include "tests/capture/CaptureTestSupport.h"

using namespace capture_test;

namespace {

bool RunQuietly(const std::string& command)
{
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

class LiveAdapterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (geteuid() != 0)
            GTEST_SKIP() << "needs root to make network namespaces";
        if (!RunQuietly("ip netns list"))
            GTEST_SKIP() << "ip netns is not available";
        const std::string pid = std::to_string(getpid());
        m_NamespaceA = "kvA" + pid;
        m_NamespaceB = "kvB" + pid;
        m_LinkA = "kva" + pid;
        m_LinkB = "kvb" + pid;
        m_Made = true;
        const std::string a = " -n " + m_NamespaceA + " ";
        const std::string b = " -n " + m_NamespaceB + " ";
        // No IPv6 and static neighbours: only the test's own frames travel.
        const std::string noIpv6 = " sysctl -qw net.ipv6.conf.all.disable_ipv6=1 net.ipv6.conf.default.disable_ipv6=1";
        ASSERT_TRUE(RunQuietly("ip netns add " + m_NamespaceA));
        ASSERT_TRUE(RunQuietly("ip netns add " + m_NamespaceB));
        RunQuietly("ip netns exec " + m_NamespaceA + noIpv6);
        RunQuietly("ip netns exec " + m_NamespaceB + noIpv6);
        ASSERT_TRUE(RunQuietly("ip link add " + m_LinkA + " netns " + m_NamespaceA + " type veth peer name " + m_LinkB +
                        " netns " + m_NamespaceB));
        ASSERT_TRUE(RunQuietly("ip" + a + "addr add 10.77.0.1/24 dev " + m_LinkA));
        ASSERT_TRUE(RunQuietly("ip" + b + "addr add 10.77.0.2/24 dev " + m_LinkB));
        ASSERT_TRUE(RunQuietly("ip" + a + "link set " + m_LinkA + " up"));
        ASSERT_TRUE(RunQuietly("ip" + b + "link set " + m_LinkB + " up"));
        m_MacA = LinkMac(m_NamespaceA, m_LinkA);
        const std::string macB = LinkMac(m_NamespaceB, m_LinkB);
        ASSERT_FALSE(m_MacA.empty());
        ASSERT_TRUE(RunQuietly("ip" + a + "neigh replace 10.77.0.2 lladdr " + macB + " nud permanent dev " + m_LinkA));
        ASSERT_TRUE(RunQuietly("ip" + b + "neigh replace 10.77.0.1 lladdr " + m_MacA + " nud permanent dev " + m_LinkB));
    }

    void TearDown() override
    {
        if (!m_Made)
            return;
        RunQuietly("ip netns del " + m_NamespaceA);
        RunQuietly("ip netns del " + m_NamespaceB);
    }

    static std::string LinkMac(const std::string& space, const std::string& link)
    {
        const std::string text = RunCommand("ip -n " + space + " -o link show " + link);
        const auto at = text.find("link/ether ");
        return at == std::string::npos ? std::string() : text.substr(at + 11, 17);
    }

    // Pings from namespace B to A; true when ping succeeded.
    bool Ping(int count, const char* interval)
    {
        return RunQuietly("ip netns exec " + m_NamespaceB + " ping -q -i " + interval + " -c " + std::to_string(count) +
                   " 10.77.0.1");
    }

    // Runs `body` on a thread of its own inside namespace A, so that this
    // process's own namespace is never touched.
    void InNamespaceA(const std::function<void()>& body)
    {
        std::string failure;
        std::thread worker([&] {
            const int fd = ::open(("/var/run/netns/" + m_NamespaceA).c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0 || setns(fd, CLONE_NEWNET) != 0) {
                failure = "cannot enter the namespace";
                if (fd >= 0)
                    ::close(fd);
                return;
            }
            ::close(fd);
            body();
        });
        worker.join();
        ASSERT_TRUE(failure.empty()) << failure;
    }

    bool m_Made = false;
    std::string m_NamespaceA, m_NamespaceB, m_LinkA, m_LinkB, m_MacA;
};

// Services the adapter while its fd is ready, until it has been quiet for
// `quietMs` and `done` says the traffic is over.
void ServiceUntilQuiet(WD_Adapter& adapter, const std::function<bool()>& done, int quietMs = 300)
{
    auto& channel = static_cast<RecvChannel&>(*adapter.GetChannel());
    int quiet = 0;
    while (quiet < quietMs || !done()) {
        pollfd entry{adapter.GetSelectableFd(), POLLIN, 0};
        if (::poll(&entry, 1, 20) == 1) {
            channel.ServiceBuffers();
            quiet = 0;
        } else {
            quiet += 20;
        }
    }
}

TEST_F(LiveAdapterTest, ReportsItsIdentityAndCountsAPingFlood)
{
    ReportCollector reports;
    InNamespaceA([&] {
        AdapterInfo description;
        description.m_DeviceName = m_LinkA;
        WD_Adapter adapter(nullptr, description);
        std::uint64_t frames = 0;
        adapter.SetFrameSink([&frames](const CapturedFrame&) { ++frames; });
        ASSERT_TRUE(adapter.Open());
        EXPECT_EQ(adapter.GetMedium(), 0);
        EXPECT_EQ(adapter.GetMacAddress().FormatAddress(), m_MacA);
        EXPECT_EQ(adapter.GetInfo().m_MaximumTotalSize, 1514);
        EXPECT_EQ(adapter.GetLinkSpeed(), 10'000'000'000ULL);
        EXPECT_EQ(adapter.GetInfo().GetVendorDescription(), "veth");

        adapter.SetBufferRange(0, 16);
        ASSERT_TRUE(adapter.OpenChannel());
        ASSERT_TRUE(adapter.Start());
        EXPECT_TRUE(adapter.IsPromiscuous());

        std::atomic<bool> pinged{false};
        bool pingOk = false;
        std::thread pinger([&] {
            pingOk = Ping(1000, "0.002");
            pinged = true;
        });
        ServiceUntilQuiet(adapter, [&] { return pinged.load(); });
        pinger.join();
        EXPECT_TRUE(pingOk);
        EXPECT_GE(frames, 2000u);
        EXPECT_EQ(adapter.GetChannel()->GetDropped(), 0u);

        // Paused: nothing is counted, not even the backlog after resuming.
        ASSERT_TRUE(adapter.Pause());
        EXPECT_EQ(adapter.GetPacketFilter(), 0u);
        const std::uint64_t atPause = frames;
        EXPECT_TRUE(Ping(50, "0.01"));
        ASSERT_TRUE(adapter.Resume());
        ServiceUntilQuiet(adapter, [] { return true; });
        EXPECT_EQ(frames, atPause);

        // Running again: frames flow.
        EXPECT_TRUE(Ping(20, "0.01"));
        ServiceUntilQuiet(adapter, [] { return true; });
        EXPECT_GE(frames, atPause + 40);
        EXPECT_TRUE(adapter.Stop());
        EXPECT_TRUE(adapter.Close());
    });
    for (const auto& report : reports.Find(""))
        ADD_FAILURE() << "unexpected report: " << report.m_Text << " " << report.m_Argument;
}

TEST_F(LiveAdapterTest, DirectedFilterPassesOwnAndBroadcastFramesOnly)
{
    ReportCollector reports;
    InNamespaceA([&] {
        AdapterInfo description;
        description.m_DeviceName = m_LinkA;
        WD_Adapter adapter(nullptr, description);
        std::uint64_t frames = 0;
        adapter.SetFrameSink([&frames](const CapturedFrame&) { ++frames; });
        ASSERT_TRUE(adapter.Open());
        adapter.SetBufferRange(0, 4);
        ASSERT_TRUE(adapter.OpenChannel());
        ASSERT_TRUE(adapter.Start());
        ASSERT_TRUE(adapter.SetPacketFilter(platform::kPacketTypeDirected));
        EXPECT_FALSE(adapter.IsPromiscuous());
        EXPECT_TRUE(Ping(10, "0.01"));
        ServiceUntilQuiet(adapter, [] { return true; });
        // The requests reach this adapter; its own replies go out to the
        // other end's address and are not passed on.
        EXPECT_EQ(frames, 10u);
    });
}

TEST(LiveAdapterOpen, UnknownInterfaceIsReported)
{
    ReportCollector reports;
    AdapterInfo description;
    description.m_DeviceName = "kvnosuch0";
    WD_Adapter adapter(nullptr, description);
    EXPECT_FALSE(adapter.Open());
    const auto found = reports.Find("W32N_OpenAdapter:");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].m_Level, 7);
    EXPECT_FALSE(found[0].m_Argument.empty());
}

} // namespace
