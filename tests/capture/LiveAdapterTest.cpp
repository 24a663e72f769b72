// A live adapter on one end of a veth pair between two network namespaces
// that the test makes itself: its identity, a ping flood, pausing, and the
// frames the kernel loses in a burst.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>

#include "capture/source/WD_Adapter.h"
#include "capture/source/WD_RecvChannel.h"
#include "platform/PacketDriver.h"
#include "tests/capture/CaptureTestSupport.h"
#include "tests/capture/VethPairTestSupport.h"

using namespace capture_test;

namespace {

class LiveAdapterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const std::string why = VethPairUnavailable(); !why.empty())
            GTEST_SKIP() << why;
        const std::string failed = m_Pair.Make("kv", true);
        ASSERT_TRUE(failed.empty()) << failed;
        m_NamespaceA = m_Pair.m_NamespaceA;
        m_NamespaceB = m_Pair.m_NamespaceB;
        m_LinkA = m_Pair.m_LinkA;
        m_LinkB = m_Pair.m_LinkB;
        m_MacA = m_Pair.m_MacA;
    }

    void TearDown() override { m_Pair.Remove(); }

    // Pings from namespace B to A; true when ping succeeded.
    bool Ping(int count, const char* interval)
    {
        return CommandSucceeds("ip netns exec " + m_NamespaceB + " ping -q -i " + interval + " -c " + std::to_string(count) +
                   " 10.77.0.1");
    }

    // Runs `body` on a thread of its own inside namespace A.
    void InNamespaceA(const std::function<void()>& body)
    {
        const std::string failure = VethPair::InNamespace(m_NamespaceA, body);
        ASSERT_TRUE(failure.empty()) << failure;
    }

    AdapterInfo LinkA() const
    {
        AdapterInfo description;
        description.m_DeviceName = m_LinkA;
        return description;
    }

    // Opens and starts the adapter with that many receive buffers, counting
    // the frames it passes on in `frames`.
    static ::testing::AssertionResult StartCounting(WD_Adapter& adapter, std::uint64_t& frames, unsigned buffers)
    {
        adapter.SetFrameSink([&frames](const CapturedFrame&) { ++frames; });
        if (!adapter.Open())
            return ::testing::AssertionFailure() << "the adapter did not open";
        adapter.SetBufferRange(0, buffers);
        if (!adapter.OpenChannel())
            return ::testing::AssertionFailure() << "the receive channel did not open";
        if (!adapter.Start())
            return ::testing::AssertionFailure() << "the adapter did not start";
        return ::testing::AssertionSuccess();
    }

    VethPair m_Pair;
    std::string m_NamespaceA, m_NamespaceB, m_LinkA, m_LinkB, m_MacA;
};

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
        WD_Adapter adapter(nullptr, LinkA());
        std::uint64_t frames = 0;
        ASSERT_TRUE(StartCounting(adapter, frames, 4));
        ASSERT_TRUE(adapter.SetPacketFilter(platform::kPacketTypeDirected));
        EXPECT_FALSE(adapter.IsPromiscuous());
        EXPECT_TRUE(Ping(10, "0.01"));
        ServiceUntilQuiet(adapter, [] { return true; });
        // The requests reach this adapter; its own replies go out to the
        // other end's address and are not passed on.
        EXPECT_EQ(frames, 10u);
    });
}

// How the kernel hands frames over: each at once, or packed into blocks.
struct Delivery {
    const char* m_Name;
    int m_BlockTimeout;
};

void PrintTo(const Delivery& delivery, std::ostream* out)
{
    *out << delivery.m_Name;
}

class LiveBurstTest : public LiveAdapterTest, public ::testing::WithParamInterface<Delivery> {
protected:
    void TearDown() override
    {
        platform::SetPacketDriverBufferSize(platform::kPacketDriverBufferSize);
        platform::SetPacketDriverBlockTimeout(platform::kPacketDriverBlockTimeout);
        LiveAdapterTest::TearDown();
    }
};

// B sends a burst while nothing reads the adapter, so that a small kernel
// buffer overflows; then the adapter is read. Every frame sent is either
// passed on or counted as lost, the frames lost before the first one read
// included.
TEST_P(LiveBurstTest, FramesTheKernelLostWhileNobodyReadCountAsDropped)
{
    constexpr long kSent = 20000;
    constexpr std::uint16_t kPort = 5009;
    platform::SetPacketDriverBufferSize(512 * 1024);
    platform::SetPacketDriverBlockTimeout(GetParam().m_BlockTimeout);
    ReportCollector reports;
    InNamespaceA([&] {
        WD_Adapter adapter(nullptr, LinkA());
        std::uint64_t frames = 0;
        ASSERT_TRUE(StartCounting(adapter, frames, 16));
        // Takes the datagrams, so that A answers none of them.
        const int sink = BindUdpSink("10.77.0.1", kPort);
        ASSERT_GE(sink, 0);

        long sent = 0;
        const std::string entered = VethPair::InNamespace(
            m_NamespaceB, [&] { sent = SendUdpBurst("10.77.0.1", kPort, kSent); });
        ASSERT_TRUE(entered.empty()) << entered;
        ServiceUntilQuiet(adapter, [] { return true; });
        ::close(sink);

        const std::uint32_t dropped = adapter.GetChannel()->GetDropped();
        EXPECT_EQ(sent, kSent);
        EXPECT_GT(dropped, 0u);
        EXPECT_GT(frames, 0u);
        EXPECT_EQ(frames + dropped, static_cast<std::uint64_t>(sent))
            << frames << " frames passed on, " << dropped << " counted as lost";
        EXPECT_TRUE(adapter.Stop());
        EXPECT_TRUE(adapter.Close());
    });
    for (const auto& report : reports.Find(""))
        ADD_FAILURE() << "unexpected report: " << report.m_Text << " " << report.m_Argument;
}

const Delivery kDeliveries[] = {{"FramesHandedOverOneByOne", 0},
                                {"FramesHandedOverInBlocks", platform::kPacketDriverBlockTimeout}};
INSTANTIATE_TEST_SUITE_P(KernelDelivery, LiveBurstTest, ::testing::ValuesIn(kDeliveries),
                         [](const auto& info) { return std::string(info.param.m_Name); });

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
