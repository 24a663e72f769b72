// Host learning on real traffic: two namespaces joined by a veth pair
// exchange ARP, pings and a TCP transfer while tcpdump writes the capture
// in namespace A. The capture is replayed through the host table; the (MAC,
// IP) pairs learnt as authoritative must be exactly those whose first
// appearance in the capture is on the source side, as read by tshark.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "capture/hosts/HostTable.h"
#include "tests/capture/CaptureTestSupport.h"
#include "tests/capture/LiveTrafficTestSupport.h"
#include "tests/capture/VethPairTestSupport.h"
#include "tools/replay/CaptureReplay.h"
#include "tools/replay/HostReplay.h"

namespace {

using namespace capture_test;
using Pair = std::pair<std::string, std::string>; // MAC text, IP text

constexpr long kClientBytes = 100000;
constexpr long kServerBytes = 20000;

class HostLearningLiveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const std::string why = VethPairUnavailable(); !why.empty())
            GTEST_SKIP() << why;
        for (const char* program : {"tcpdump", "tshark", "ethtool", "ping"})
            if (!HaveProgram(program))
                GTEST_SKIP() << program << " is not installed (scripts/setup installs it)";
        // Without static neighbours: the ARP exchange is part of the capture.
        const std::string failed = m_Pair.Make("kh", false);
        ASSERT_TRUE(failed.empty()) << failed;
        for (const auto& [space, link] : {std::pair{m_Pair.m_NamespaceA, m_Pair.m_LinkA},
                                          std::pair{m_Pair.m_NamespaceB, m_Pair.m_LinkB}})
            ASSERT_TRUE(CommandSucceeds("ip netns exec " + space + " ethtool -K " + link + " gro off tso off gso off"));
    }

    void TearDown() override { m_Pair.Remove(); }

    bool Ping(const std::string& from, const char* to, int count)
    {
        return CommandSucceeds("ip netns exec " + from + " ping -q -i 0.05 -c " + std::to_string(count) + " " + to);
    }

    VethPair m_Pair;
    TempFolder m_Folder;
};

// The (MAC, IP) pairs of a capture by first appearance, read from tshark's
// fields: for each frame its source side, then its destination side, as the
// host table learns them. The IP of a side is the IPv4 address, else the ARP
// protocol address; 0.0.0.0 is no address.
struct PairAppearances {
    std::set<Pair> m_All;
    std::set<Pair> m_FirstAsSource;
};

PairAppearances ReadPairs(const std::string& fields)
{
    PairAppearances pairs;
    for (const std::string& line : SplitLines(fields)) {
        const std::vector<std::string> f = SplitCsv(line);
        if (f.size() != 6)
            continue;
        const auto side = [&](const std::string& mac, const std::string& ip, const std::string& arp, bool source) {
            const std::string address = !ip.empty() ? ip : arp;
            if (mac.empty() || address.empty() || address == "0.0.0.0")
                return;
            if (pairs.m_All.insert({mac, address}).second && source)
                pairs.m_FirstAsSource.insert({mac, address});
        };
        side(f[0], f[1], f[2], true);
        side(f[3], f[4], f[5], false);
    }
    return pairs;
}

TEST_F(HostLearningLiveTest, AuthoritativePairsAreThoseFirstSeenAsSource)
{
    const std::string file = m_Folder.Path("live.pcap");
    {
        Tcpdump tcpdump;
        const std::string started = tcpdump.Start(m_Pair.m_NamespaceA, m_Pair.m_LinkA, file, m_Folder.Path("tcpdump.log"));
        ASSERT_TRUE(started.empty()) << started;
        // B resolves A and pings it; then A pings B (its neighbour entry for
        // B comes from B's request); then the TCP transfer.
        EXPECT_TRUE(Ping(m_Pair.m_NamespaceB, "10.77.0.1", 3));
        EXPECT_TRUE(Ping(m_Pair.m_NamespaceA, "10.77.0.2", 2));
        TcpExchange(m_Pair, kClientBytes, kServerBytes);
        ASSERT_TRUE(tcpdump.Stop()) << ReadFile(m_Folder.Path("tcpdump.log"));
    }

    const std::string fields = CommandOutput(
        "tshark -r " + file +
        " -T fields -E separator=, -E occurrence=f -e eth.src -e ip.src -e arp.src.proto_ipv4 -e eth.dst -e ip.dst"
        " -e arp.dst.proto_ipv4 2>/dev/null");
    const PairAppearances expected = ReadPairs(fields);
    // The traffic itself: ARP and IPv4 in both directions.
    ASSERT_TRUE(expected.m_FirstAsSource.count({m_Pair.m_MacA, "10.77.0.1"})) << fields;
    ASSERT_TRUE(expected.m_FirstAsSource.count({m_Pair.m_MacB, "10.77.0.2"})) << fields;
    ASSERT_TRUE(expected.m_All.count({"ff:ff:ff:ff:ff:ff", "10.77.0.1"})) << fields;

    replay::HostReplay hosts;
    std::string error;
    std::uint64_t frames = 0;
    ASSERT_TRUE(replay::ReplayCapturePackets(
        file,
        [&](const Packet& packet) {
            ++frames;
            hosts.Learn(packet);
        },
        error))
        << error;
    EXPECT_EQ(frames, SplitLines(fields).size());
    EXPECT_TRUE(hosts.GetTable().CheckIntegrity(true))
        << hosts.GetTable().FormatAll(false);

    std::ostringstream csv;
    hosts.WriteCsv(csv);
    std::set<Pair> learnt, authoritative;
    const std::vector<std::string> rows = SplitLines(csv.str());
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0], replay::kHostsHeader);
    for (std::size_t i = 1; i < rows.size(); ++i) {
        const std::vector<std::string> f = SplitCsv(rows[i]);
        ASSERT_EQ(f.size(), 10u) << rows[i];
        if (f[0].empty() || f[1].empty())
            continue;
        learnt.insert({f[0], f[1]});
        if (f[4] == "AUTH")
            authoritative.insert({f[0], f[1]});
    }
    EXPECT_EQ(learnt, expected.m_All) << csv.str();
    EXPECT_EQ(authoritative, expected.m_FirstAsSource) << csv.str();
}

} // namespace
