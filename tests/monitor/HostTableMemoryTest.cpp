// Host learning when memory runs out at any one allocation of a frame: the
// frame is lost, the host table is left as it was before the frame (no
// candidate host left in an index), and the same frame learnt again with
// memory gives the table that never failed. These tests live with the
// monitor tests for their test program's operator new, which fails on
// demand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "capture/decode/Packet.h"
#include "capture/hosts/HostTable.h"
#include "capture/hosts/NameTable.h"
#include "capture/source/Adapter.h"
#include "tests/capture/FrameBuilder.h"
#include "tests/capture/HostTableTestSupport.h"
#include "tests/monitor/FailingAllocation.h"

namespace {

using namespace frames;
using namespace frames::host;
using monitor_test::FailAfter;

struct World {
    bool Learn(const Bytes& frame)
    {
        return host_table_test::LearnFrame(table, frame);
    }

    std::vector<std::string> Hosts() const
    {
        return host_table_test::HostFormats(table);
    }

    // The members of the MAC index's lists, as formats (the stray candidate
    // host of a failed frame side shows as a member the table lacks).
    std::vector<std::string> MacIndexMembers() const
    {
        std::vector<std::string> members;
        const auto add = [&members](const HostAddressList* list) {
            for (const HostAddress* host : list->GetHosts())
                members.push_back(host->Format(false));
        };
        for (const HostIndexElement* base : table.GetMacIndex().GetOrderedElements()) {
            const auto* element = dynamic_cast<const HostIndexElementMAC*>(base);
            if (element == nullptr)
                continue;
            if (const HostAddressList* primary = element->GetPrimaryList())
                add(primary);
            for (const HostAddressMap* map : {static_cast<const HostAddressMap*>(element->GetIpMap()),
                                              static_cast<const HostAddressMap*>(element->GetIpxMap())}) {
                if (map != nullptr)
                    map->ForEachList([&add](std::uint64_t, const HostAddressList* list) { add(list); });
            }
        }
        std::sort(members.begin(), members.end());
        return members;
    }

    MacAddressTable mac;
    IpAddressTable ip{false};
    IpxAddressTable ipx;
    HostTable table{HostNameTables{&mac, &ip, &ipx}};
};

TEST(HostTableMemory, AFrameThatRunsOutOfMemoryAnywhereLeavesTheTableAsItWas)
{
    const struct {
        const char* m_Name;
        std::vector<Bytes> m_Before;
        Bytes m_Frame;
    } cases[] = {
        {"two new stations", {}, IpFrame(1, 1, 2, 2)},
        {"a second IP address of a known MAC", {IpFrame(1, 1, 2, 2)}, IpFrame(1, 3, 2, 2)},
        {"two stations behind the MAC of a known one", {IpFrame(1, 1, 2, 2)}, IpFrame(1, 3, 1, 4)},
        // The broadcast MAC has a host of a broadcast IP address only (no
        // primary host): the unicast address makes its first primary host
        // and the second key of its IP map.
        {"a first unicast address of the broadcast MAC",
         {Ethernet(kBroadcast, Mac(1), 0x0800, Ipv4(Ip(1), Ip(255)))},
         Ethernet(kBroadcast, Mac(3), 0x0800, Ipv4(Ip(3), Ip(7)))},
        // Known IP stations take an IPX address each into their primary
        // host.
        {"IPX addresses of two known IP stations", {IpFrame(1, 1, 2, 2)},
         Ethernet(Mac(2), Mac(1), 0x8137, Ipx(1, Mac(2), 1, Mac(1)))},
        {"an IPX address of a known IP station sent to a new one", {IpFrame(1, 1, 2, 2)},
         Ethernet(Mac(3), Mac(1), 0x8137, Ipx(1, Mac(3), 1, Mac(1)))},
        // The known claimant and the new one both become duplicates.
        {"a second station claiming a known IP address", {IpFrame(1, 1, 2, 2)}, IpFrame(3, 1, 2, 2)},
        {"a second station claiming a known IP address of a known pair",
         {IpFrame(1, 1, 2, 2), IpFrame(3, 3, 2, 2)}, IpFrame(3, 1, 2, 2)},
        // The stations seen with the address before its claim become misrouted.
        {"a claim of an address seen only as a destination", {IpFrame(1, 1, 2, 5), IpFrame(3, 3, 4, 5)},
         IpFrame(5, 5, 1, 1)},
        // A claim that moved known hosts, lost on the frame's other side:
        // they are authoritative or provisional again.
        {"a second station claiming a known IP address sent to a new one", {IpFrame(1, 1, 2, 2)},
         IpFrame(3, 1, 4, 4)},
        {"a second station claiming the IP address of a known pair sent to a new one",
         {IpFrame(1, 1, 2, 2), IpFrame(3, 3, 1, 1)}, IpFrame(5, 1, 6, 6)},
        {"a claim of an address seen only as a destination sent to a new station",
         {IpFrame(1, 1, 2, 5), IpFrame(3, 3, 4, 5)}, IpFrame(5, 5, 6, 6)},
        // A known IPX station takes an IP address that others hold.
        {"a known IPX station claiming an IP address another station claims",
         {Ethernet(Mac(2), Mac(1), 0x8137, Ipx(1, Mac(2), 1, Mac(1))), IpFrame(3, 7, 4, 4)},
         Ethernet(Mac(4), Mac(1), 0x0800, Ipv4(Ip(7), Ip(4)))},
        {"a known IPX station claiming an IP address another station claims sent to a new one",
         {Ethernet(Mac(2), Mac(1), 0x8137, Ipx(1, Mac(2), 1, Mac(1))), IpFrame(3, 7, 4, 4)},
         Ethernet(Mac(6), Mac(1), 0x0800, Ipv4(Ip(7), Ip(6)))},
        {"a known IPX station claiming an IP address seen only as a destination sent to a new one",
         {Ethernet(Mac(2), Mac(1), 0x8137, Ipx(1, Mac(2), 1, Mac(1))), IpFrame(3, 3, 4, 7)},
         Ethernet(Mac(6), Mac(1), 0x0800, Ipv4(Ip(7), Ip(6)))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_Name);
        World reference;
        for (const Bytes& frame : c.m_Before)
            ASSERT_TRUE(reference.Learn(frame));
        const std::vector<std::string> before = reference.Hosts();
        const std::vector<std::string> membersBefore = reference.MacIndexMembers();
        ASSERT_TRUE(reference.Learn(c.m_Frame));
        // Memory runs out at the first allocation of the frame, then at the
        // second, and so on until the frame makes no more. A failure that
        // learning absorbs (the next candidate host, a report) loses nothing
        // of the table.
        bool failed = true;
        for (long allowed = 0; failed && allowed < 1000; ++allowed) {
            SCOPED_TRACE("allocations allowed: " + std::to_string(allowed));
            World world;
            for (const Bytes& frame : c.m_Before)
                ASSERT_TRUE(world.Learn(frame));
            bool learnt = false;
            {
                FailAfter failing(allowed);
                learnt = world.Learn(c.m_Frame);
                failed = monitor_test::GetAllocationsLeft() < 0;
            }
            if (!learnt) {
                EXPECT_EQ(world.Hosts(), before);
                EXPECT_EQ(world.MacIndexMembers(), membersBefore);
                EXPECT_TRUE(world.table.CheckIntegrity(true)) << world.table.GetIntegrityText();
                ASSERT_TRUE(world.Learn(c.m_Frame));
            }
            EXPECT_EQ(world.Hosts(), reference.Hosts());
            EXPECT_EQ(world.MacIndexMembers(), reference.MacIndexMembers());
            EXPECT_TRUE(world.table.CheckIntegrity(true)) << world.table.GetIntegrityText();
        }
        EXPECT_FALSE(failed);
    }
}

} // namespace
