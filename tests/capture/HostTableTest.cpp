// Host learning through the host table: sequences of hand-built frames,
// decoded through Packet, against the expected table (host formats in list
// order), the address-state reports and the self-check; plus MAC-only
// reporting, the in-use guard of Remove, the dumps, that a frame between
// known stations allocates nothing, and frames lost for lack of memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "capture/source/Adapter.h"
#include "capture/hosts/HostTable.h"
#include "capture/hosts/NameTable.h"
#include "capture/decode/Packet.h"
#include "foundation/RunFlags.h"
#include "foundation/StringPrintf.h"
#include "tests/capture/CaptureFakes.h"
#include "tests/capture/FrameBuilder.h"
#include "tests/capture/HostTableTestSupport.h"
#include "tests/support/AllocationCounter.h"


namespace {

using namespace frames;
using namespace frames::host;

std::string M(std::uint8_t last)
{
    char text[32];
    std::snprintf(text, sizeof text, "02:4b:56:00:00:%02x", last);
    return text;
}
std::string I(std::uint8_t last)
{
    return "10.0.0." + std::to_string(last);
}

struct Report {
    std::uint32_t m_Mask;
    std::string m_Host;
    bool operator==(const Report&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Report& report)
{
    return out << report.m_Mask << " " << report.m_Host;
}

// The reports recorded, as (code, host) pairs.
std::vector<Report> Reports(const capture_fakes::AddressStateRecorder& recorder)
{
    std::vector<Report> reports;
    for (const capture_fakes::AddressStateReport& report : recorder.m_Reports)
        reports.push_back({report.m_Code, report.m_Host});
    return reports;
}

class HostTableTest : public ::testing::Test {
protected:
    HostTableTest() : m_Ip(false), m_Table(HostNameTables{&m_Mac, &m_Ip, &m_Ipx})
    {
        m_Table.SetAddressStateSink(&m_Sink);
    }
    ~HostTableTest() override { g_RunFlags.m_MacOnlyReporting = false; }

    void Learn(const Bytes& frame)
    {
        Packet packet(frame.data(), static_cast<int>(frame.size()), Adapter::Medium802_3);
        packet.Decode();
        m_Table.LearnSource(packet);
        m_Table.LearnDestination(packet);
    }

    std::vector<std::string> Hosts() const
    {
        return host_table_test::HostFormats(m_Table);
    }

    HostAddress* FindHost(const std::string& format) const
    {
        for (int i = 0; i < m_Table.GetCount(); ++i)
            if (m_Table.GetAt(i)->Format(false) == format)
                return m_Table.GetAt(i);
        return nullptr;
    }

    MacAddressTable m_Mac;
    IpAddressTable m_Ip;
    IpxAddressTable m_Ipx;
    capture_fakes::AddressStateRecorder m_Sink;
    HostTable m_Table;
};

struct LearningCase {
    const char* m_Name;
    std::vector<Bytes> m_Frames;
    std::vector<std::string> m_Hosts;
    std::vector<Report> m_Reports;
};

std::string Host(std::uint8_t mac, const char* macState, int ip, const char* ipState)
{
    std::string text = "MAC=" + M(mac) + " (" + macState + ")";
    if (ip >= 0)
        text += ", IP=" + I(static_cast<std::uint8_t>(ip)) + " (" + ipState + ")";
    return text;
}

TEST_F(HostTableTest, LearningCases)
{
    const std::string nodeX = "00000001,024b56000001";
    const std::vector<LearningCase> cases = {
        {"first frame between two new stations",
         {IpFrame(1, 1, 2, 2)},
         {Host(1, "AUTH", 1, "AUTH"), Host(2, "PROV", 2, "PROV")},
         {{HostTable::MacAuthoritative | HostTable::IpAuthoritative, Host(1, "AUTH", 1, "AUTH")}}},
        {"a reply changes no state and reports nothing",
         {IpFrame(1, 1, 2, 2), IpFrame(2, 2, 1, 1), IpFrame(2, 2, 1, 1)},
         {Host(1, "AUTH", 1, "AUTH"), Host(2, "PROV", 2, "PROV")},
         {{HostTable::MacAuthoritative | HostTable::IpAuthoritative, Host(1, "AUTH", 1, "AUTH")}}},
        {"a second IP behind a known MAC is a second host",
         {IpFrame(1, 1, 2, 2), IpFrame(1, 3, 2, 2)},
         {Host(1, "AUTH", 1, "AUTH"), Host(2, "PROV", 2, "PROV"), Host(1, "AUTH", 3, "AUTH")},
         {{HostTable::MacAuthoritative | HostTable::IpAuthoritative, Host(1, "AUTH", 1, "AUTH")},
          {HostTable::MacAuthoritative | HostTable::IpAuthoritative, Host(1, "AUTH", 3, "AUTH")}}},
        {"an IPX address joins the primary host of a known MAC",
         {IpFrame(1, 1, 2, 2), Ethernet(Mac(2), Mac(1), 0x8137, Ipx(1, Mac(2), 1, Mac(1)))},
         {Host(1, "AUTH", 1, "AUTH") + ", IPX=" + nodeX + " (AUTH)",
          Host(2, "PROV", 2, "PROV") + ", IPX=00000001,024b56000002 (PROV)"},
         {{HostTable::MacAuthoritative | HostTable::IpAuthoritative, Host(1, "AUTH", 1, "AUTH")},
          {HostTable::IpxAuthoritative, Host(1, "AUTH", 1, "AUTH") + ", IPX=" + nodeX + " (AUTH)"}}},
        {"a broadcast destination IP",
         {Ethernet(kBroadcast, Mac(1), 0x0800, Ipv4(Ip(1), Ip(255)))},
         {Host(1, "AUTH", 1, "AUTH"), "MAC=ff:ff:ff:ff:ff:ff (PROV), IP=10.0.0.255 (PROV)"},
         {{HostTable::MacAuthoritative | HostTable::IpAuthoritative, Host(1, "AUTH", 1, "AUTH")}}},
        {"a frame without network layer learns by MAC",
         {Ethernet(Mac(2), Mac(1), 0x88b5, Bytes(20, 0))},
         {Host(1, "AUTH", -1, ""), Host(2, "PROV", -1, "")},
         {{HostTable::MacAuthoritative, Host(1, "AUTH", -1, "")}}},
        {"source 0.0.0.0 gives no IP address",
         {Ethernet(kBroadcast, Mac(1), 0x0800, Ipv4({0, 0, 0, 0}, {255, 255, 255, 255}))},
         {Host(1, "AUTH", -1, ""), "MAC=ff:ff:ff:ff:ff:ff (PROV), IP=255.255.255.255 (PROV)"},
         {{HostTable::MacAuthoritative, Host(1, "AUTH", -1, "")}}},
        {"a second MAC claiming a known IP makes both duplicates",
         {IpFrame(1, 1, 3, 3), IpFrame(2, 1, 3, 3)},
         {Host(1, "AUTH", 1, "DUPLICATE"), Host(3, "PROV", 3, "PROV"), Host(2, "AUTH", 1, "DUPLICATE")},
         {{HostTable::MacAuthoritative | HostTable::IpAuthoritative, Host(1, "AUTH", 1, "AUTH")},
          {HostTable::MacAuthoritative | HostTable::IpDuplicate, Host(2, "AUTH", 1, "DUPLICATE")},
          {HostTable::IpDuplicate, Host(1, "AUTH", 1, "DUPLICATE")}}},
        {"a known IP sent to through another MAC is misrouted",
         {IpFrame(1, 1, 3, 3), IpFrame(3, 3, 2, 1)},
         {Host(1, "AUTH", 1, "AUTH"), Host(3, "PROV", 3, "PROV"), Host(2, "PROV", 1, "MISROUTED")},
         {{HostTable::MacAuthoritative | HostTable::IpAuthoritative, Host(1, "AUTH", 1, "AUTH")},
          {HostTable::IpMisrouted, Host(2, "PROV", 1, "MISROUTED")}}},
        {"a provisional binding through another MAC turns misrouted when the owner speaks",
         {IpFrame(1, 1, 9, 2), IpFrame(2, 2, 1, 1)},
         {Host(1, "AUTH", 1, "AUTH"), Host(9, "PROV", 2, "MISROUTED"), Host(2, "AUTH", 2, "AUTH")},
         {{HostTable::MacAuthoritative | HostTable::IpAuthoritative, Host(1, "AUTH", 1, "AUTH")},
          {HostTable::MacAuthoritative | HostTable::IpAuthoritative, Host(2, "AUTH", 2, "AUTH")},
          {HostTable::IpMisrouted, Host(9, "PROV", 2, "MISROUTED")}}},
        {"ARP request, reply and a second request",
         {Ethernet(kBroadcast, Mac(1), 0x0806, Arp(1, Mac(1), Ip(1), Bytes(6, 0), Ip(2))),
          Ethernet(Mac(1), Mac(2), 0x0806, Arp(2, Mac(2), Ip(2), Mac(1), Ip(1))),
          Ethernet(kBroadcast, Mac(1), 0x0806, Arp(1, Mac(1), Ip(1), Bytes(6, 0), Ip(2)))},
         {Host(1, "AUTH", 1, "AUTH"), "MAC=ff:ff:ff:ff:ff:ff (PROV), IP=10.0.0.2 (PROV)",
          Host(2, "AUTH", 2, "AUTH")},
         {{HostTable::MacAuthoritative | HostTable::IpAuthoritative, Host(1, "AUTH", 1, "AUTH")},
          {HostTable::MacAuthoritative | HostTable::IpAuthoritative, Host(2, "AUTH", 2, "AUTH")}}},
    };
    for (const LearningCase& c : cases) {
        SCOPED_TRACE(c.m_Name);
        m_Table.Clear();
        m_Sink.m_Reports.clear();
        for (const Bytes& frame : c.m_Frames) {
            Learn(frame);
            ASSERT_TRUE(m_Table.CheckIntegrity(true)) << m_Table.GetIntegrityText() << m_Table.FormatAll(false);
        }
        EXPECT_EQ(Hosts(), c.m_Hosts);
        EXPECT_EQ(Reports(m_Sink), c.m_Reports);
    }
}

TEST_F(HostTableTest, BroadcastDestinationNeverBecomesAPrimaryHost)
{
    Learn(Ethernet(kBroadcast, Mac(1), 0x0800, Ipv4(Ip(1), Ip(255))));
    Learn(Ethernet(kBroadcast, Mac(2), 0x0800, Ipv4(Ip(2), Ip(255))));
    HostAddress* broadcast = FindHost("MAC=ff:ff:ff:ff:ff:ff (PROV), IP=10.0.0.255 (PROV)");
    ASSERT_NE(broadcast, nullptr);
    const auto* element = dynamic_cast<const HostIndexElementMAC*>(m_Table.GetMacIndex().Find(*broadcast));
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->GetPrimaryList(), nullptr);
    EXPECT_EQ(m_Table.GetCount(), 3);
}

TEST_F(HostTableTest, LearningReturnsTheKnownHost)
{
    const Bytes frame = IpFrame(1, 1, 2, 2);
    Packet packet(frame.data(), static_cast<int>(frame.size()), Adapter::Medium802_3);
    packet.Decode();
    HostAddress* source = m_Table.LearnSource(packet);
    HostAddress* destination = m_Table.LearnDestination(packet);
    EXPECT_NE(source, destination);
    EXPECT_EQ(m_Table.LearnSource(packet), source);
    EXPECT_EQ(m_Table.LearnDestination(packet), destination);
    // The hosts point to the shared name-table entries.
    EXPECT_EQ(source->GetMac(), m_Mac.FindByBytes(Mac(1).data()));
    EXPECT_EQ(source->GetIp(), m_Ip.FindByBytes(Ip(1).data()));
    EXPECT_FALSE(source->GetAdded().IsNull());
}

TEST_F(HostTableTest, RepeatedFrameAllocatesNothing)
{
    if (!allocation_counter::Available())
        GTEST_SKIP() << "allocation counting needs the sanitizer runtime";
    const std::vector<Bytes> frames = {IpFrame(1, 1, 2, 2), IpFrame(2, 2, 1, 1),
                                       Ethernet(kBroadcast, Mac(1), 0x0806, Arp(1, Mac(1), Ip(1), Bytes(6, 0), Ip(2))),
                                       Ethernet(Mac(2), Mac(1), 0x8137, Ipx(1, Mac(2), 1, Mac(1))),
                                       IpFrame(3, 1, 4, 4)};
    std::vector<std::unique_ptr<Packet>> packets;
    for (const Bytes& frame : frames) {
        packets.push_back(std::make_unique<Packet>(frame.data(), static_cast<int>(frame.size()), Adapter::Medium802_3));
        packets.back()->Decode();
        m_Table.LearnSource(*packets.back());
        m_Table.LearnDestination(*packets.back());
    }
    const int hosts = m_Table.GetCount();
    const std::size_t reports = m_Sink.m_Reports.size();
    {
        allocation_counter::Scope counting;
        for (int round = 0; round < 3; ++round) {
            for (const auto& packet : packets) {
                m_Table.LearnSource(*packet);
                m_Table.LearnDestination(*packet);
            }
        }
        EXPECT_EQ(counting.Count(), 0);
    }
    EXPECT_EQ(m_Table.GetCount(), hosts);
    EXPECT_EQ(m_Sink.m_Reports.size(), reports);
    EXPECT_TRUE(m_Table.CheckIntegrity(true)) << m_Table.GetIntegrityText();
}

// New stations keep moving the learning epoch on, so each remembered side of
// a known station is stale by the next frame, and the side cache fills with
// stale slots: making room for the next side reuses the cache's own slots.
TEST_F(HostTableTest, ALaterFrameOfAKnownHostAllocatesNothingWhileNewStationsCome)
{
    if (!allocation_counter::Available())
        GTEST_SKIP() << "allocation counting needs the sanitizer runtime";
    const auto pair = [](int first) {
        const auto a = static_cast<std::uint8_t>(first);
        const auto b = static_cast<std::uint8_t>(first + 1);
        return IpFrame(a, a, b, b);
    };
    constexpr int knownPairs = 60;
    std::vector<Bytes> frames;
    frames.reserve(knownPairs);
    std::vector<std::unique_ptr<Packet>> known;
    for (int i = 0; i < knownPairs; ++i) {
        const Bytes& frame = frames.emplace_back(pair(1 + 2 * i));
        known.push_back(std::make_unique<Packet>(frame.data(), static_cast<int>(frame.size()), Adapter::Medium802_3));
        known.back()->Decode();
        m_Table.LearnSource(*known.back());
        m_Table.LearnDestination(*known.back());
    }
    // The first pair learnt again is remembered: the cache has its slots.
    m_Table.LearnSource(*known[0]);
    m_Table.LearnDestination(*known[0]);
    ASSERT_GT(m_Table.GetSideCache().GetCapacity(), 0u);
    const std::size_t capacity = m_Table.GetSideCache().GetCapacity();
    std::size_t mostUsed = 0;
    int allocations = 0;
    for (int i = 1; i < knownPairs; ++i) {
        Learn(pair(1 + 2 * knownPairs + 2 * i));
        allocation_counter::Scope counting;
        m_Table.LearnSource(*known[static_cast<std::size_t>(i)]);
        m_Table.LearnDestination(*known[static_cast<std::size_t>(i)]);
        allocations += counting.Count();
        mostUsed = std::max(mostUsed, m_Table.GetSideCache().GetUsed());
    }
    EXPECT_EQ(allocations, 0);
    // The stale slots were dropped in place.
    EXPECT_EQ(mostUsed * 2, capacity);
    EXPECT_LT(m_Table.GetSideCache().GetUsed(), mostUsed);
    EXPECT_EQ(m_Table.GetSideCache().GetCapacity(), capacity);
    EXPECT_TRUE(m_Table.CheckIntegrity(true)) << m_Table.GetIntegrityText();
}

TEST_F(HostTableTest, ManyStationsStayConsistent)
{
    for (int i = 1; i < 200; ++i)
        Learn(IpFrame(static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i),
                      static_cast<std::uint8_t>((i * 7) % 199 + 1), static_cast<std::uint8_t>((i * 7) % 199 + 1)));
    EXPECT_EQ(m_Table.GetCount(), 199);
    EXPECT_TRUE(m_Table.CheckIntegrity(true)) << m_Table.GetIntegrityText();
}

TEST_F(HostTableTest, MacOnlyReportingLearnsUnlistedStationsOnceAndUnindexed)
{
    g_RunFlags.m_MacOnlyReporting = true;
    m_Table.SetMacOnlyAddresses({GetMacKey(Mac(1))}, false);
    const Bytes frame = IpFrame(1, 1, 2, 2);
    for (int i = 0; i < 5; ++i)
        Learn(frame);
    // The listed source is learnt in full; the unlisted destination by MAC
    // only, outside the indexes, once.
    EXPECT_EQ(Hosts(), (std::vector<std::string>{Host(1, "AUTH", 1, "AUTH")}));
    EXPECT_EQ(m_Table.GetUnindexedCount(), 1);
    EXPECT_TRUE(m_Table.CheckIntegrity(true)) << m_Table.GetIntegrityText();

    // Reversed, the destination's MAC decides for the source side.
    m_Table.Clear();
    m_Table.SetMacOnlyAddresses({GetMacKey(Mac(1))}, true);
    Learn(frame);
    EXPECT_EQ(Hosts(), (std::vector<std::string>{Host(2, "PROV", 2, "PROV")}));

    // With the switch off every side is learnt in full.
    g_RunFlags.m_MacOnlyReporting = false;
    m_Table.Clear();
    Learn(frame);
    EXPECT_EQ(m_Table.GetCount(), 2);
    EXPECT_EQ(m_Table.GetUnindexedCount(), 0);
}

// Which side of a frame MAC-only reporting lets the table learn in full:
// every side while the switch is off; else the side whose MAC (the other
// side's when reversed) is in the set. A frame without hardware addresses
// has no side to report.
struct MacReportedCase {
    const char* m_Name;
    bool m_MacOnly;
    bool m_Reverse;
    bool m_SourceSide;
    std::int32_t m_Medium;
    bool m_Reported;
};

void PrintTo(const MacReportedCase& c, std::ostream* out)
{
    *out << c.m_Name;
}

class MacReportedTest : public HostTableTest, public ::testing::WithParamInterface<MacReportedCase> {};

TEST_P(MacReportedTest, TheSideIsReportedAsTheSetAndSwitchesSay)
{
    const MacReportedCase& c = GetParam();
    g_RunFlags.m_MacOnlyReporting = c.m_MacOnly;
    m_Table.SetMacOnlyAddresses({GetMacKey(Mac(1))}, c.m_Reverse);
    const Bytes frame = IpFrame(1, 1, 2, 2);
    Packet packet(frame.data(), static_cast<int>(frame.size()), c.m_Medium);
    packet.Decode();
    EXPECT_EQ(m_Table.IsPacketMacReported(packet, c.m_SourceSide), c.m_Reported);
}

const MacReportedCase kMacReportedCases[] = {
    {"SwitchOffReportsTheUnlistedDestination", false, false, false, Adapter::Medium802_3, true},
    {"SwitchOffReportsTheListedSource", false, false, true, Adapter::Medium802_3, true},
    {"ListedSourceIsReported", true, false, true, Adapter::Medium802_3, true},
    {"UnlistedDestinationIsNotReported", true, false, false, Adapter::Medium802_3, false},
    {"ReversedSourceSideTakesTheUnlistedDestination", true, true, true, Adapter::Medium802_3, false},
    {"ReversedDestinationSideTakesTheListedSource", true, true, false, Adapter::Medium802_3, true},
    {"FrameWithoutHardwareAddressesIsNotReported", true, false, true, Adapter::MediumLocalTalk, false},
    {"SwitchOffReportsAFrameWithoutHardwareAddresses", false, false, true, Adapter::MediumLocalTalk, true},
};

INSTANTIATE_TEST_SUITE_P(Cases, MacReportedTest, ::testing::ValuesIn(kMacReportedCases),
                         [](const ::testing::TestParamInfo<MacReportedCase>& info) { return info.param.m_Name; });

TEST_F(HostTableTest, RemoveSparesHostsInUse)
{
    Learn(IpFrame(1, 1, 2, 2));
    HostAddress* host = m_Table.GetAt(0);
    host->AddUse();
    EXPECT_FALSE(m_Table.Remove(host));
    EXPECT_EQ(m_Table.GetCount(), 2);
    host->ReleaseUse();
    ASSERT_TRUE(m_Table.Remove(host));
    std::unique_ptr<HostAddress> removed(host);
    EXPECT_EQ(m_Table.GetCount(), 1);
    EXPECT_EQ(m_Table.GetMacIndex().Find(*removed), nullptr);
    EXPECT_EQ(m_Table.GetIpIndex().Find(*removed), nullptr);
    EXPECT_FALSE(m_Table.Remove(removed.get()));
    EXPECT_TRUE(m_Table.CheckIntegrity(true)) << m_Table.GetIntegrityText();
    // Learning the station again makes a new host.
    Learn(IpFrame(1, 1, 2, 2));
    EXPECT_EQ(m_Table.GetCount(), 2);
    EXPECT_TRUE(m_Table.CheckIntegrity(true)) << m_Table.GetIntegrityText();
}

// The hosts a MAC index element holds (primary list and both maps) that are
// not hosts of the table.
int StrayMacIndexMembers(const HostTable& table)
{
    std::vector<const HostAddress*> hosts;
    for (int i = 0; i < table.GetCount(); ++i)
        hosts.push_back(table.GetAt(i));
    const auto stray = [&hosts](const HostAddressList* list) {
        int count = 0;
        for (const HostAddress* member : list->GetHosts())
            count += std::find(hosts.begin(), hosts.end(), member) == hosts.end() ? 1 : 0;
        return count;
    };
    int count = 0;
    for (const HostIndexElement* base : table.GetMacIndex().GetOrderedElements()) {
        const auto* element = dynamic_cast<const HostIndexElementMAC*>(base);
        if (element == nullptr)
            continue;
        if (const HostAddressList* primary = element->GetPrimaryList())
            count += stray(primary);
        for (const HostAddressMap* map : {static_cast<const HostAddressMap*>(element->GetIpMap()),
                                          static_cast<const HostAddressMap*>(element->GetIpxMap())}) {
            if (map != nullptr)
                map->ForEachList([&](std::uint64_t, const HostAddressList* list) { count += stray(list); });
        }
    }
    return count;
}

// Taking a station's primary host out of the table while further hosts of
// that MAC address stay: learning goes on as if the removed host had never
// been learnt, as far as the remaining hosts allow. The first remaining host
// with an address of its own takes the primary's place, so a later frame of
// that MAC reaches a host of the table and its candidate host is never left
// in an index.
TEST_F(HostTableTest, RemovingAPrimaryHostLeavesLearningOnTheRemainingHosts)
{
    const Bytes plainFrom1 = Ethernet(Mac(2), Mac(1), 0x88b5, Bytes(20, 0));
    const auto ipxFrom1 = [](std::uint8_t net) {
        return Ethernet(Mac(2), Mac(1), 0x8137, Ipx(1, Mac(2), net, Mac(1)));
    };
    const auto ipx = [](std::uint8_t net, const char* state) {
        return StringPrintf(", IPX=%08x,024b56000001 (%s)", net, state);
    };
    const std::string m1 = "MAC=" + M(1) + " (AUTH)";
    const struct {
        const char* m_Name;
        std::vector<Bytes> m_Before;
        // The host taken out (its Format).
        std::string m_Removed;
        std::vector<Bytes> m_After;
        std::vector<std::string> m_Hosts;
    } cases[] = {
        {"a second IP address of the MAC stays",
         {IpFrame(1, 1, 2, 2), IpFrame(1, 3, 2, 2)},
         Host(1, "AUTH", 1, "AUTH"),
         {IpFrame(1, 3, 2, 2), plainFrom1, IpFrame(1, 5, 2, 2), IpFrame(1, 3, 2, 2)},
         // The frame without network layer joins the host of IP 3, now the
         // station's primary host; IP 5 is a host of its own.
         {Host(2, "PROV", 2, "PROV"), Host(1, "AUTH", 3, "AUTH"), Host(1, "AUTH", 5, "AUTH")}},
        {"a second IPX address of the MAC stays",
         {ipxFrom1(1), ipxFrom1(3)},
         m1 + ipx(1, "AUTH"),
         {ipxFrom1(3), plainFrom1, IpFrame(1, 5, 2, 2), ipxFrom1(3)},
         // The host of IPX network 3 is the primary host now: it takes the
         // first IP address seen.
         {Host(2, "PROV", 2, "PROV") + ", IPX=00000001,024b56000002 (PROV)",
          m1 + ", IP=10.0.0.5 (AUTH)" + ipx(3, "AUTH")}},
        {"further IP and IPX hosts stay; the earlier one becomes primary",
         {IpFrame(1, 1, 2, 2), ipxFrom1(1), ipxFrom1(3), IpFrame(1, 3, 2, 2)},
         Host(1, "AUTH", 1, "AUTH") + ipx(1, "AUTH"),
         // IP 3 has a host of its own: it stays there and is not taken by
         // the new primary host (the host of IPX network 3).
         {IpFrame(1, 3, 2, 2), ipxFrom1(3), plainFrom1, IpFrame(1, 3, 2, 2)},
         {Host(2, "PROV", 2, "PROV") + ", IPX=00000001,024b56000002 (PROV)", m1 + ipx(3, "AUTH"),
          Host(1, "AUTH", 3, "AUTH")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_Name);
        m_Table.Clear();
        for (const Bytes& frame : c.m_Before)
            Learn(frame);
        HostAddress* removed = FindHost(c.m_Removed);
        ASSERT_NE(removed, nullptr) << testing::PrintToString(Hosts());
        ASSERT_TRUE(m_Table.Remove(removed));
        const std::unique_ptr<HostAddress> owned(removed);
        ASSERT_TRUE(m_Table.CheckIntegrity(true)) << m_Table.GetIntegrityText() << m_Table.FormatAll(false);
        for (const Bytes& frame : c.m_After) {
            Learn(frame);
            EXPECT_EQ(StrayMacIndexMembers(m_Table), 0) << m_Table.FormatAll(false);
            ASSERT_TRUE(m_Table.CheckIntegrity(true)) << m_Table.GetIntegrityText() << m_Table.FormatAll(false);
        }
        EXPECT_EQ(Hosts(), c.m_Hosts);
    }
}

// The self-check finds the states that learning never leaves and that a
// removed primary host used to leave behind: an index list holding a host
// the table does not hold (a frame side's candidate host left there), and a
// MAC element whose primary host went while further hosts of addresses it
// would have taken stay. The states are made by hand through the elements.
TEST_F(HostTableTest, IntegrityCheckFindsHostsAndElementsLearningNeverLeaves)
{
    const auto macElement = [this](const HostAddress& host) {
        return dynamic_cast<HostIndexElementMAC*>(m_Table.GetMacIndex().Find(host));
    };
    const auto position = [](const HostIndex& index, const HostIndexElement* element) {
        const std::vector<HostIndexElement*> ordered = index.GetOrderedElements();
        return static_cast<int>(std::find(ordered.begin(), ordered.end(), element) - ordered.begin());
    };
    const struct {
        const char* m_Name;
        // Breaks the table of IpFrame(1, 1, 2, 2), IpFrame(1, 3, 2, 2)
        // (hosts m1/IP1, m2/IP2, m1/IP3) with the stray host (m1/IP9, or
        // m9/IP3 for the IP index); returns the expected text.
        std::function<std::string(HostAddress& primary, HostAddress& second, HostAddress& strayByMac,
                                  HostAddress& strayByIp)>
            m_Break;
        HostTable::IntegrityCode m_Code;
    } cases[] = {
        {"a MAC element's IP map holds a host the table does not",
         [&](HostAddress& primary, HostAddress&, HostAddress& stray, HostAddress&) {
             HostIndexElementMAC* element = macElement(primary);
             element->GetIpMap()->Add(&stray);
             return StringPrintf("_BAD_MAC_LIST_ITEM index %d item 0",
                                 position(m_Table.GetMacIndex(), element));
         },
         HostTable::IntegrityBadMacListItem},
        {"a MAC element's primary list holds a host the table does not",
         [&](HostAddress& primary, HostAddress&, HostAddress& stray, HostAddress&) {
             HostIndexElementMAC* element = macElement(primary);
             element->GetPrimaryList()->Remove(&primary);
             element->GetPrimaryList()->AddOrMerge(&stray);
             return StringPrintf("_BAD_MAC_LIST_ITEM index %d item 0",
                                 position(m_Table.GetMacIndex(), element));
         },
         HostTable::IntegrityBadMacListItem},
        {"a MAC element lost its primary host while its IP hosts stay",
         [&](HostAddress& primary, HostAddress&, HostAddress&, HostAddress&) {
             HostIndexElementMAC* element = macElement(primary);
             element->Remove(&primary);
             element->GetIpMap()->Add(&primary);
             return StringPrintf("_BAD_MAC_ELEMENT %d", position(m_Table.GetMacIndex(), element));
         },
         HostTable::IntegrityBadMacElement},
        {"an IP element's list holds a host the table does not",
         [&](HostAddress&, HostAddress& second, HostAddress&, HostAddress& stray) {
             auto* element = dynamic_cast<HostIndexElementNetwork*>(m_Table.GetIpIndex().Find(second));
             element->GetList(HostIndexElementNetwork::ListAuthoritative)->AddOrMerge(&stray);
             return StringPrintf("_BAD_IP_LIST_ITEM index %d item 1", position(m_Table.GetIpIndex(), element));
         },
         HostTable::IntegrityBadIpListItem},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_Name);
        m_Table.Clear();
        Learn(IpFrame(1, 1, 2, 2));
        Learn(IpFrame(1, 3, 2, 2));
        ASSERT_TRUE(m_Table.CheckIntegrity(true)) << m_Table.GetIntegrityText();
        HostAddress* primary = FindHost(Host(1, "AUTH", 1, "AUTH"));
        HostAddress* second = FindHost(Host(1, "AUTH", 3, "AUTH"));
        ASSERT_NE(primary, nullptr);
        ASSERT_NE(second, nullptr);
        HostAddress strayByMac(m_Mac.GetOrCreate(Mac(1).data(), false), HostAddressAuthoritative, false);
        strayByMac.SetIp(m_Ip.GetOrCreate(Ip(9).data(), false), HostAddressAuthoritative);
        HostAddress strayByIp(m_Mac.GetOrCreate(Mac(9).data(), false), HostAddressAuthoritative, false);
        strayByIp.SetIp(m_Ip.GetOrCreate(Ip(3).data(), false), HostAddressAuthoritative);
        const std::string text = c.m_Break(*primary, *second, strayByMac, strayByIp);
        EXPECT_FALSE(m_Table.CheckIntegrity(true)) << m_Table.FormatAll(false);
        EXPECT_EQ(m_Table.GetIntegrityCode(), c.m_Code);
        EXPECT_EQ(m_Table.GetIntegrityText(), text + "\n\n");
        // The stray hosts go before they do.
        m_Table.Clear();
    }
}

// However a MAC element came to lack its primary host while further hosts of
// that MAC stay (here the element drops it by hand), a frame of an address
// such a host holds reaches that host, and its candidate host stays out of
// the index.
TEST_F(HostTableTest, AFrameOfAnAddressAFurtherHostHoldsNeverJoinsAMissingPrimary)
{
    Learn(IpFrame(1, 1, 2, 2));
    Learn(IpFrame(1, 3, 2, 2));
    HostAddress* primary = FindHost(Host(1, "AUTH", 1, "AUTH"));
    HostAddress* second = FindHost(Host(1, "AUTH", 3, "AUTH"));
    ASSERT_NE(primary, nullptr);
    ASSERT_NE(second, nullptr);
    auto* element = dynamic_cast<HostIndexElementMAC*>(m_Table.GetMacIndex().Find(*primary));
    ASSERT_NE(element, nullptr);
    element->Remove(primary);
    ASSERT_EQ(element->GetPrimaryList(), nullptr);

    const Bytes frame = IpFrame(1, 3, 2, 2);
    Packet packet(frame.data(), static_cast<int>(frame.size()), Adapter::Medium802_3);
    packet.Decode();
    EXPECT_EQ(m_Table.LearnSource(packet), second);
    EXPECT_EQ(element->GetPrimaryList(), nullptr);
    EXPECT_EQ(StrayMacIndexMembers(m_Table), 0) << m_Table.FormatAll(false);
    EXPECT_EQ(m_Table.GetCount(), 3);
}

TEST_F(HostTableTest, AddHostAndFind)
{
    auto host = std::make_unique<HostAddress>(m_Mac.GetOrCreate(Mac(7).data(), false), HostAddressAuthoritative, false);
    host->SetIp(m_Ip.GetOrCreate(Ip(7).data(), false), HostAddressAuthoritative);
    host->SetIpxState(HostAddressAuthoritative);
    HostAddress* raw = host.release();
    EXPECT_TRUE(m_Table.AddHost(raw));
    EXPECT_TRUE(raw->IsOwnedBy(&m_Table));
    EXPECT_TRUE(m_Table.CheckIntegrity(true)) << m_Table.GetIntegrityText();

    HostAddress probe(m_Ip.GetOrCreate(Ip(7).data(), false), HostAddressAuthoritative, false);
    EXPECT_EQ(m_Table.FindEqual(probe), raw);
    EXPECT_EQ(m_Table.FindIdentical(probe), nullptr);
    // A frame of that station finds the added host.
    Learn(IpFrame(7, 7, 2, 2));
    EXPECT_EQ(m_Table.GetCount(), 2);
    EXPECT_EQ(m_Table.GetAt(0), raw);
}

// A host added with an IP and an IPX address goes into its own lists of its
// MAC only: the primary host of that MAC, a station of another IP address,
// absorbs nothing and keeps its primary list to itself.
TEST_F(HostTableTest, AHostAddedWithIpAndIpxStaysOutOfThePrimaryListOfAnotherIpAddress)
{
    Learn(IpFrame(1, 1, 2, 2));
    HostAddress* primary = m_Table.GetAt(0);
    const std::string primaryBefore = primary->Format(false);

    auto host = std::make_unique<HostAddress>(m_Mac.GetOrCreate(Mac(1).data(), false), HostAddressAuthoritative, false);
    host->SetIp(m_Ip.GetOrCreate(Ip(5).data(), false), HostAddressAuthoritative);
    const std::uint8_t ipx[10] = {0, 0, 0, 9, 2, 0x4b, 0x56, 0, 0, 1};
    host->SetIpx(m_Ipx.GetOrCreate(ipx, false), HostAddressAuthoritative);
    HostAddress* added = host.release();
    ASSERT_TRUE(m_Table.AddHost(added));

    EXPECT_TRUE(m_Table.CheckIntegrity(true)) << m_Table.GetIntegrityText() << m_Table.FormatAll(false);
    EXPECT_EQ(primary->Format(false), primaryBefore);
    const auto* element = dynamic_cast<const HostIndexElementMAC*>(m_Table.GetMacIndex().Find(*added));
    ASSERT_NE(element, nullptr);
    ASSERT_NE(element->GetPrimaryList(), nullptr);
    EXPECT_EQ(element->GetPrimaryList()->GetCount(), 1);
    EXPECT_FALSE(element->GetPrimaryList()->Contains(added));
    ASSERT_NE(element->GetIpMap(), nullptr);
    EXPECT_TRUE(element->GetIpMap()->Contains(added));
    ASSERT_NE(element->GetIpxMap(), nullptr);
    EXPECT_TRUE(element->GetIpxMap()->Contains(added));
}

TEST_F(HostTableTest, IntegrityCheckRunsOnlyWhenForcedOrSwitchedOn)
{
    EXPECT_TRUE(m_Table.CheckIntegrity(true));
    Learn(IpFrame(1, 1, 2, 2));
    EXPECT_TRUE(m_Table.CheckIntegrity(false));
    EXPECT_EQ(HostTable::FormatIntegrityError(24, 3, 0), "_BAD_IP_ELEMENT 3");
    EXPECT_EQ(HostTable::FormatIntegrityError(19, 1, 2), "_ITEM_MAC_SET index 1 item 2");
    EXPECT_EQ(HostTable::FormatIntegrityError(99, 1, 2), "unexpected error, index=1 list_index=2");
}

TEST_F(HostTableTest, EachTableKeepsItsOwnIntegrityText)
{
    // One table holds a host without any address, another a host whose IP
    // state was never set; a third is intact. Checking one leaves the
    // others' findings alone.
    HostTable noAddress(HostNameTables{&m_Mac, &m_Ip, &m_Ipx});
    HostTable noIpState(HostNameTables{&m_Mac, &m_Ip, &m_Ipx});
    noAddress.AddHost(std::make_unique<HostAddress>().release());
    noIpState.AddHost(
        std::make_unique<HostAddress>(m_Mac.GetOrCreate(Mac(7).data(), false), HostAddressAuthoritative, false)
            .release());
    Learn(IpFrame(1, 1, 2, 2));

    EXPECT_FALSE(noAddress.CheckIntegrity(true));
    EXPECT_FALSE(noIpState.CheckIntegrity(true));
    EXPECT_TRUE(m_Table.CheckIntegrity(true));

    EXPECT_EQ(noAddress.GetIntegrityCode(), HostTable::IntegrityBadAddress);
    EXPECT_EQ(noAddress.GetIntegrityText(), "_BAD_ADDRESS for item 0 (no valid addressing)\n\n");
    EXPECT_EQ(noIpState.GetIntegrityCode(), HostTable::IntegrityBadIpState);
    EXPECT_EQ(noIpState.GetIntegrityText(), "_BAD_IP_STATE for item 0 (state=0)\n\n");
    EXPECT_EQ(m_Table.GetIntegrityCode(), HostTable::IntegrityIntact);
    EXPECT_EQ(m_Table.GetIntegrityText(), "");
}

TEST(HostTableIntegrityTexts, NameTheIndexOrListChecked)
{
    const struct {
        HostTable::IntegrityCode m_Code;
        int m_First, m_Second;
        const char* m_Text;
    } cases[] = {
        {HostTable::IntegrityMacError, 1, 2, "_MAC_ERROR unexpected error in MAC index, index=1, list_index=2"},
        {HostTable::IntegrityIpError, 1, 2, "_IP_ERROR unexpected error in IP index, index=1, list_index=2"},
        {HostTable::IntegrityIpxError, 1, 2, "_IPX_ERROR unexpected error in IPX index, index=1, list_index=2"},
        {HostTable::IntegrityBadMacList, 3, 0, "_BAD_MAC_LIST index 3 (a map value is not a host list)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HostTable::FormatIntegrityError(c.m_Code, c.m_First, c.m_Second), c.m_Text) << c.m_Code;
}

TEST_F(HostTableTest, DumpsListHostsAndIndexes)
{
    Learn(IpFrame(1, 1, 2, 2));
    ASSERT_TRUE(m_Table.CheckIntegrity(true));
    const std::string all = m_Table.FormatAll(false);
    EXPECT_EQ(all.rfind("HostTable (size 2)\n\nindex\tMAC\tIP\tIPX\taddress\t\tvalue(s)\n0\t\t", 0), 0u) << all;
    EXPECT_NE(all.find(Host(1, "AUTH", 1, "AUTH") + "\n"), std::string::npos);
    EXPECT_NE(all.find("HostTable::m_MacIndex (size 2)\n\nindex\tsize\tlist...\n"), std::string::npos);
    EXPECT_NE(all.find("HostTable::m_IpIndex (size 2)\n\nindex\titems...\n"), std::string::npos);
    EXPECT_NE(all.find("AUTH[1]="), std::string::npos);
    EXPECT_NE(all.find("PROV[1]="), std::string::npos);
    EXPECT_NE(all.find("HostTable::m_IpxIndex (size 0)\n\nindex\titems...\n\n"), std::string::npos);
}

// A host table on an address table that can run out of memory.
struct FailingWorld {
    FailingWorld() { table.SetAddressStateSink(&sink); }

    bool Learn(const Bytes& frame)
    {
        return host_table_test::LearnFrame(table, frame);
    }
    std::vector<std::string> Hosts() const
    {
        return host_table_test::HostFormats(table);
    }

    capture_fakes::FailingMacTable mac;
    IpAddressTable ip{false};
    IpxAddressTable ipx;
    capture_fakes::AddressStateRecorder sink;
    HostTable table{HostNameTables{&mac, &ip, &ipx}};
};

// A frame whose learning runs out of memory is lost and counted once; a
// host its source side had added goes with it, a known host stays; learnt
// again with memory, the frame leaves the table a table that never failed
// would have.
TEST(HostTableMemory, AFrameLostForMemoryIsCountedAndItsNewSourceGoes)
{
    struct Case {
        const char* m_Name;
        std::vector<Bytes> m_Before;
        // Address entries built before memory runs out.
        int m_Builds;
        Bytes m_Frame;
        bool m_Learnt;
        // Hosts in the table after the frame (known hosts only, unless learnt).
        int m_Hosts;
    };
    const Case cases[] = {
        {"two new stations, the destination's address fails", {}, 1, IpFrame(1, 1, 2, 2), false, 0},
        {"two new stations, the source's address fails", {}, 0, IpFrame(1, 1, 2, 2), false, 0},
        {"a known source, a new destination", {IpFrame(1, 1, 3, 3)}, 0, IpFrame(1, 1, 2, 2), false, 2},
        {"a new source, a known destination", {IpFrame(3, 3, 2, 2)}, 0, IpFrame(1, 1, 2, 2), false, 2},
        {"two known stations need no memory", {IpFrame(1, 1, 2, 2)}, 0, IpFrame(2, 2, 1, 1), true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_Name);
        FailingWorld world;
        FailingWorld reference;
        for (const Bytes& frame : c.m_Before) {
            ASSERT_TRUE(world.Learn(frame));
            ASSERT_TRUE(reference.Learn(frame));
        }
        world.mac.m_BuildsLeft = c.m_Builds;
        EXPECT_EQ(world.Learn(c.m_Frame), c.m_Learnt);
        EXPECT_EQ(world.table.GetFramesLostForMemory(), c.m_Learnt ? 0u : 1u);
        EXPECT_EQ(world.table.GetCount(), c.m_Hosts);
        EXPECT_EQ(world.table.GetUnindexedCount(), 0);
        EXPECT_TRUE(world.table.CheckIntegrity(true)) << world.table.GetIntegrityText();
        if (c.m_Learnt)
            continue;
        // Lost again while memory stays short: counted again.
        EXPECT_FALSE(world.Learn(c.m_Frame));
        EXPECT_EQ(world.table.GetFramesLostForMemory(), 2u);

        world.mac.m_BuildsLeft = -1;
        EXPECT_TRUE(world.Learn(c.m_Frame));
        EXPECT_EQ(world.table.GetFramesLostForMemory(), 2u);
        ASSERT_TRUE(reference.Learn(c.m_Frame));
        if (c.m_Before.empty()) {
            EXPECT_EQ(world.Hosts(), reference.Hosts());
        } else {
            EXPECT_EQ(world.table.GetCount(), reference.table.GetCount());
        }
        EXPECT_TRUE(world.table.CheckIntegrity(true)) << world.table.GetIntegrityText();
    }
}

} // namespace
