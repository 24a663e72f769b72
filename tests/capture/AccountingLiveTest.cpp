// The accounting on a live adapter: two namespaces joined by a veth pair
// (offloads off, so that every frame on the link is one frame on the wire)
// exchange ARP, pings and a TCP transfer while the engine counts the frames
// of link A through its live adapter and tcpdump writes the same link to a
// file. The engine's totals must be the file's: the same frames, and its
// bytes plus the 4-byte frame check sequence of each.
#include <gtest/gtest.h>


#include <atomic>
#include <cstdint>
#include <regex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "capture/source/Channel.h"
#include "capture/source/WD_Adapter.h"
#include "tests/capture/CaptureTestSupport.h"
#include "tests/capture/LiveTrafficTestSupport.h"
#include "tests/capture/VethPairTestSupport.h"
#include "tools/replay/CaptureReplay.h"
#include "tools/replay/HostReplay.h"

namespace {

using namespace capture_test;

class AccountingLiveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const std::string why = VethPairUnavailable(); !why.empty())
            GTEST_SKIP() << why;
        for (const char* program : {"tcpdump", "capinfos", "ethtool", "ping"})
            if (!HaveProgram(program))
                GTEST_SKIP() << program << " is not installed (scripts/setup installs it)";
        // Without static neighbours: ARP is counted too.
        const std::string failed = m_Pair.Make("kt", false);
        ASSERT_TRUE(failed.empty()) << failed;
        for (const auto& [space, link] : {std::pair{m_Pair.m_NamespaceA, m_Pair.m_LinkA},
                                          std::pair{m_Pair.m_NamespaceB, m_Pair.m_LinkB}})
            ASSERT_TRUE(CommandSucceeds("ip netns exec " + space + " ethtool -K " + link + " gro off tso off gso off"));
    }

    void TearDown() override { m_Pair.Remove(); }

    VethPair m_Pair;
    TempFolder m_Folder;
};

TEST_F(AccountingLiveTest, TotalsOnTheLiveAdapterEqualTheCapturedFile)
{
    const std::string file = m_Folder.Path("live.pcap");
    replay::HostReplay accounting;
    std::uint64_t lost = 0;
    std::uint32_t dropped = 0;
    Tcpdump tcpdump;
    const std::string started = tcpdump.Start(m_Pair.m_NamespaceA, m_Pair.m_LinkA, file, m_Folder.Path("tcpdump.log"));
    ASSERT_TRUE(started.empty()) << started;

    // The adapter is opened inside namespace A and serviced there, as the
    // monitor services its adapters, while the traffic runs on a thread.
    const std::string entered = VethPair::InNamespace(m_Pair.m_NamespaceA, [&] {
        AdapterInfo description;
        description.m_DeviceName = m_Pair.m_LinkA;
        WD_Adapter adapter(nullptr, description);
        adapter.SetFrameSink(replay::MakePacketSink([&](Packet& packet) {
            if (!accounting.Account(packet))
                ++lost;
        }));
        ASSERT_TRUE(adapter.Open());
        adapter.SetBufferRange(0, 64);
        ASSERT_TRUE(adapter.OpenChannel());
        ASSERT_TRUE(adapter.Start());

        std::atomic<bool> done{false};
        std::thread traffic([&] {
            EXPECT_TRUE(CommandSucceeds("ip netns exec " + m_Pair.m_NamespaceB + " ping -q -i 0.02 -c 20 10.77.0.1"));
            EXPECT_TRUE(CommandSucceeds("ip netns exec " + m_Pair.m_NamespaceA + " ping -q -i 0.02 -s 1400 -c 10 10.77.0.2"));
            TcpExchange(m_Pair, 300000, 50000);
            done = true;
        });
        ServiceUntilQuiet(adapter, [&] { return done.load(); }, 500);
        traffic.join();
        dropped = static_cast<std::uint32_t>(adapter.GetChannel()->GetDropped());
        EXPECT_TRUE(adapter.Stop());
        EXPECT_TRUE(adapter.Close());
    });
    ASSERT_TRUE(entered.empty()) << entered;
    // The file has every frame that the adapter saw (it may have more).
    ASSERT_TRUE(tcpdump.Stop(static_cast<std::uint64_t>(accounting.GetTotals().m_Frames)))
        << ReadFile(m_Folder.Path("tcpdump.log"));
    EXPECT_EQ(dropped, 0u);
    EXPECT_EQ(lost, 0u);

    // capinfos: "<file>\t<frames>\t<data bytes>".
    const std::string info = CommandOutput("capinfos -M -T -r -c -d " + file);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(info, m, std::regex(R"(\t(\d+)\t(\d+))"))) << info;
    const std::int64_t frames = std::stoll(m[1]);
    const std::int64_t bytes = std::stoll(m[2]);
    // Pings, the transfer (more than 200 full-size segments) and ARP.
    EXPECT_GT(frames, 250);

    const replay::TrafficSum totals = accounting.GetTotals();
    EXPECT_EQ(totals.m_Frames, frames);
    EXPECT_EQ(totals.m_Octets, bytes + 4 * frames);
    EXPECT_TRUE(accounting.GetEnvironment().CheckIntegrity(0, true))
        << accounting.GetEnvironment().Format(0, 0);
}

} // namespace
