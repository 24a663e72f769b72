// The environment: a frame's tuple with the hosts and entries it learns,
// the undo of a frame that runs out of memory, look-up switches and
// replies, reset, the self-check and merges into a private environment.
#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <vector>

#include "capture/accounting/Environment.h"
#include "capture/hosts/HostAddress.h"
#include "capture/accounting/Traffic.h"
#include "tests/capture/AccountingTestSupport.h"
#include "tests/capture/CaptureFakes.h"

namespace {

using namespace accounting_test;

using capture_fakes::FailingTuplePool;

class EnvironmentTest : public ::testing::Test {
protected:
    void TearDown() override { EXPECT_TRUE(m_Environment.CheckIntegrity(0, true)); }

    Tuple* Account(const Bytes& bytes)
    {
        TestPacket packet(bytes);
        return m_Environment.GetPacketTuple(packet);
    }

    Environment m_Environment;
};

TEST_F(EnvironmentTest, FirstFrameLearnsTwoHostsAndOneTupleAndARepeatNothing)
{
    Tuple* tuple = Account(UdpFrame(1, 2, 1030, 53));
    ASSERT_NE(tuple, nullptr);
    EXPECT_EQ(m_Environment.GetHostTable().GetCount(), 2);
    EXPECT_EQ(m_Environment.GetTuplePool().GetCount(), 1);
    EXPECT_EQ(m_Environment.GetMacTable().GetCount(), 2u);
    EXPECT_EQ(m_Environment.GetIpTable().GetCount(), 2u);
    ASSERT_TRUE(tuple->GetSource()->HasIp());
    EXPECT_EQ(tuple->GetSource()->GetIp()->GetAddressText(), "10.0.0.1");
    EXPECT_EQ(tuple->GetDestination()->GetIp()->GetAddressText(), "10.0.0.2");
    EXPECT_EQ(tuple->GetRefSession(), 53);
    EXPECT_EQ(tuple->GetInterface(), InterfaceInfo::kNoInterface);
    EXPECT_NE(tuple->GetNetwork(), 0);
    EXPECT_NE(tuple->GetTransport(), 0);
    // The tuple holds both hosts: they can no longer be taken out.
    EXPECT_TRUE(tuple->GetSource()->IsInUse());

    EXPECT_EQ(Account(UdpFrame(1, 2, 1030, 53)), tuple);
    EXPECT_EQ(m_Environment.GetHostTable().GetCount(), 2);
    EXPECT_EQ(m_Environment.GetTuplePool().GetCount(), 1);

    // The answer is a tuple of its own, with the same reference session.
    Tuple* answer = Account(UdpFrame(2, 1, 53, 1030));
    EXPECT_NE(answer, tuple);
    EXPECT_EQ(answer->GetSource(), tuple->GetDestination());
    EXPECT_EQ(answer->GetRefSession(), 53);
}

TEST_F(EnvironmentTest, ZeroSourceAddressGivesAHostWithoutIp)
{
    Tuple* tuple = Account(Padded(Ethernet2(Mac(2), Mac(1), 0x0800, Ipv4({0, 0, 0, 0}, Ip(2), 17, Udp(68, 67)))));
    ASSERT_NE(tuple, nullptr);
    EXPECT_FALSE(tuple->GetSource()->HasIp());
    EXPECT_TRUE(tuple->GetSource()->HasMac());
    EXPECT_EQ(m_Environment.GetIpTable().GetCount(), 1u);
    const std::uint8_t zero[4] = {};
    EXPECT_EQ(m_Environment.GetOrCreateIp(zero, false), nullptr);
}

TEST_F(EnvironmentTest, GetOrCreateReturnsTheSharedEntry)
{
    const std::uint8_t mac[6] = {2, 0x4b, 0, 0, 0, 9};
    MacAddress* entry = m_Environment.GetOrCreateMac(mac, false);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(m_Environment.GetOrCreateMac(mac, false), entry);
    EXPECT_EQ(m_Environment.GetMacTable().GetCount(), 1u);
}

TEST(EnvironmentMemory, AFrameThatRunsOutOfMemoryLeavesTheTablesAsTheyWere)
{
    auto pool = std::make_unique<FailingTuplePool>();
    FailingTuplePool* failing = pool.get();
    Environment environment(false, std::move(pool));
    TestPacket first(UdpFrame(1, 2, 1030, 53));
    Tuple* known = environment.GetPacketTuple(first);
    ASSERT_NE(known, nullptr);

    failing->m_Fail = true;
    // Two new stations: both hosts go again.
    TestPacket strangers(UdpFrame(3, 4, 1030, 53));
    EXPECT_THROW(environment.GetPacketTuple(strangers), std::bad_alloc);
    EXPECT_EQ(environment.GetHostTable().GetCount(), 2);
    EXPECT_EQ(environment.GetTuplePool().GetCount(), 1);

    // A known station with a new one: the known host, which a tuple uses,
    // stays; the new one goes.
    TestPacket mixed(UdpFrame(1, 5, 1030, 53));
    EXPECT_THROW(environment.GetPacketTuple(mixed), std::bad_alloc);
    EXPECT_EQ(environment.GetHostTable().GetCount(), 2);
    EXPECT_EQ(known->GetSource()->GetIp()->GetAddressText(), "10.0.0.1");
    EXPECT_TRUE(environment.CheckIntegrity(0, true));

    // The first IPX frame between the known stations: their hosts take an
    // IPX address each while learning, and give it back with the frame.
    TestPacket ipx(frames::host::Ethernet(Mac(2), Mac(1), 0x8137, frames::host::Ipx(1, Mac(2), 1, Mac(1))));
    EXPECT_THROW(environment.GetPacketTuple(ipx), std::bad_alloc);
    EXPECT_EQ(environment.GetHostTable().GetCount(), 2);
    EXPECT_FALSE(known->GetSource()->HasIpx());
    EXPECT_FALSE(known->GetDestination()->HasIpx());
    EXPECT_EQ(environment.GetHostTable().GetIpxIndex().GetCount(), 0);
    EXPECT_TRUE(environment.CheckIntegrity(0, true));

    // New stations claim the known source's IP address (it would become a
    // duplicate) and the address the destination was only seen with (it
    // would become misrouted): the claims go with their frames, and the
    // known hosts keep their states.
    for (const Bytes& claim : {frames::IpFrame(5, 1, 2, 2), frames::IpFrame(6, 2, 1, 1)}) {
        TestPacket frame(claim);
        EXPECT_THROW(environment.GetPacketTuple(frame), std::bad_alloc);
        EXPECT_EQ(environment.GetHostTable().GetCount(), 2);
        EXPECT_EQ(known->GetSource()->GetIpState(), HostAddressAuthoritative);
        EXPECT_EQ(known->GetSource()->GetPreviousIpState(), HostAddressAuthoritative);
        EXPECT_EQ(known->GetDestination()->GetIpState(), HostAddressProvisional);
        EXPECT_TRUE(environment.CheckIntegrity(0, true));
    }

    // A known tuple needs no new memory and is still found.
    EXPECT_EQ(environment.GetPacketTuple(first), known);

    failing->m_Fail = false;
    EXPECT_NE(environment.GetPacketTuple(strangers), nullptr);
    EXPECT_EQ(environment.GetHostTable().GetCount(), 4);
    EXPECT_TRUE(environment.CheckIntegrity(0, true));

    // Known IPX stations take IP addresses that other stations hold: one
    // claims the known source's (both would become duplicates), the other
    // is seen with the known destination's. Each gives its address back
    // with the frame, and the holders keep their states.
    TestPacket ipxPair(frames::host::Ethernet(Mac(8), Mac(7), 0x8137, frames::host::Ipx(1, Mac(8), 1, Mac(7))));
    ASSERT_NE(environment.GetPacketTuple(ipxPair), nullptr);
    HostAddress* ipxSource = environment.GetHostTable().GetAt(4);
    HostAddress* ipxDestination = environment.GetHostTable().GetAt(5);
    failing->m_Fail = true;
    for (const Bytes& taking : {frames::host::Ethernet(Mac(2), Mac(7), 0x0800, frames::host::Ipv4(Ip(1), Ip(2))),
                                frames::host::Ethernet(Mac(8), Mac(1), 0x0800, frames::host::Ipv4(Ip(1), Ip(2)))}) {
        TestPacket frame(taking);
        EXPECT_THROW(environment.GetPacketTuple(frame), std::bad_alloc);
        EXPECT_EQ(environment.GetHostTable().GetCount(), 6);
        EXPECT_FALSE(ipxSource->HasIp());
        EXPECT_FALSE(ipxDestination->HasIp());
        EXPECT_EQ(known->GetSource()->GetIpState(), HostAddressAuthoritative);
        EXPECT_EQ(known->GetDestination()->GetIpState(), HostAddressProvisional);
        EXPECT_TRUE(environment.CheckIntegrity(0, true));
    }
}

TEST_F(EnvironmentTest, SetNameLookupSwitchesByMask)
{
    const struct {
        int m_Mask;
        bool m_On;
        int m_Result;
        bool m_Mac, m_Ip, m_Ipx; // the switches after the call, all starting on
    } cases[] = {
        {7, false, 6, false, false, false},
        {4, false, 4, false, true, true},
        {5, false, 4, false, false, true},
        {6, false, 6, false, true, false},
        {1, false, 0, true, true, true},
        {2, false, 2, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_Mask);
        m_Environment.SetNameLookupAll(true);
        EXPECT_EQ(m_Environment.SetNameLookup(c.m_Mask, c.m_On), c.m_Result);
        EXPECT_EQ(m_Environment.GetMacTable().IsLookupOn(), c.m_Mac);
        EXPECT_EQ(m_Environment.GetIpTable().IsLookupOn(), c.m_Ip);
        EXPECT_EQ(m_Environment.GetIpxTable().IsLookupOn(), c.m_Ipx);
    }
    m_Environment.SetNameLookupAll(false);
    EXPECT_EQ(m_Environment.SetNameLookup(4, true), 4);
    EXPECT_TRUE(m_Environment.GetMacTable().IsLookupOn());
    EXPECT_FALSE(m_Environment.GetIpTable().IsLookupOn());
    EXPECT_EQ(m_Environment.SetNameLookup(1, true), 0);
    EXPECT_FALSE(m_Environment.GetIpTable().IsLookupOn());
}

TEST_F(EnvironmentTest, NameRepliesGoOnlyToATableWithRequests)
{
    // A private environment's IP table has no request table.
    EXPECT_FALSE(m_Environment.OnNameReply(Environment::ReplyIp, 1, 0));
    EXPECT_FALSE(m_Environment.OnNameReply(Environment::ReplyIpx, 1, 0));
    EXPECT_FALSE(m_Environment.OnNameReply(7, 1, 0));
    // The live kind has one; an unknown id finds nothing.
    Environment live(true);
    ASSERT_NE(live.GetIpTable().GetRequestTable(), nullptr);
    EXPECT_FALSE(live.OnNameReply(Environment::ReplyIp, 12345, 0));
    EXPECT_FALSE(live.OnNameReply(Environment::ReplyIpx, 12345, 0));
}

TEST_F(EnvironmentTest, CheckIntegrityByPart)
{
    Account(UdpFrame(1, 2, 1030, 53));
    for (int part : {0, 1, 2, 3, 5, 6})
        EXPECT_TRUE(m_Environment.CheckIntegrity(part, true)) << part;
    for (int part : {4, 7, -1})
        EXPECT_FALSE(m_Environment.CheckIntegrity(part, true)) << part;
    EXPECT_EQ(m_Environment.Format(4, 0), "");
    EXPECT_EQ(m_Environment.Format(1, 0).rfind("TuplePool (size 1)", 0), 0u);
    const std::string all = m_Environment.Format(0, 0);
    EXPECT_NE(all.find("TuplePool (size 1)"), std::string::npos);
    EXPECT_NE(all.find("InterfaceTable"), std::string::npos);
}

TEST_F(EnvironmentTest, ResetEmptiesEverythingLearnt)
{
    // A SYN between two client ports records its peer as the server.
    Tuple* before = Account(TcpFrame(1, 2, 40000, 40001, 0x02));
    ASSERT_NE(before, nullptr);
    EXPECT_GT(m_Environment.GetReferenceSessions().GetCount(), 0u);
    m_Environment.Reset();
    EXPECT_EQ(m_Environment.GetTuplePool().GetCount(), 0);
    EXPECT_EQ(m_Environment.GetHostTable().GetCount(), 0);
    EXPECT_EQ(m_Environment.GetMacTable().GetCount(), 0u);
    EXPECT_EQ(m_Environment.GetIpTable().GetCount(), 0u);
    EXPECT_EQ(m_Environment.GetInterfaceTable().GetCount(), 0);
    EXPECT_EQ(m_Environment.GetReferenceSessions().GetCount(), 0u);
    // Learning starts again from nothing.
    EXPECT_NE(Account(TcpFrame(1, 2, 1030, 80, 0x02)), nullptr);
    EXPECT_EQ(m_Environment.GetHostTable().GetCount(), 2);
}

// The conversation sets counting under the environment are emptied before
// its tuples go: none keeps a conversation or a look-up entry of a tuple
// that is gone, and the next frame counts in a new conversation.
TEST_F(EnvironmentTest, ResetFirstEmptiesTheTrafficSetsCountingUnderIt)
{
    Traffic first(&m_Environment);
    Traffic second(&m_Environment);
    TestPacket packet(UdpFrame(1, 2, 1030, 53), 5);
    ASSERT_TRUE(first.AddPacket(packet));
    ASSERT_TRUE(second.AddPacket(packet));
    ASSERT_TRUE(second.AddPacket(packet));
    m_Environment.Reset();
    EXPECT_EQ(first.GetCount(), 0);
    EXPECT_EQ(second.GetCount(), 0);
    for (Traffic* traffic : {&first, &second}) {
        TestPacket again(UdpFrame(1, 2, 1030, 53), 6);
        ASSERT_TRUE(traffic->AddPacket(again));
        ASSERT_EQ(traffic->GetCount(), 1);
        EXPECT_EQ(traffic->GetConversation(0)->GetTuple(), m_Environment.GetTuplePool().GetAt(0));
        EXPECT_EQ(traffic->GetConversation(0)->GetTraffic().GetPackets(), 1);
    }
}

// A set that goes before the environment is no longer emptied by it, and one
// that moves to another environment is emptied only by that one's reset.
TEST_F(EnvironmentTest, ResetEmptiesOnlyTheSetsStillCountingUnderIt)
{
    Environment other;
    Traffic moved(&m_Environment);
    moved.SetEnvironment(&other);
    TestPacket packet(UdpFrame(1, 2, 1030, 53), 5);
    ASSERT_TRUE(moved.AddPacket(packet));
    {
        Traffic gone(&m_Environment);
        ASSERT_TRUE(gone.AddPacket(packet));
    }
    m_Environment.Reset();
    EXPECT_EQ(moved.GetCount(), 1);
    other.Reset();
    EXPECT_EQ(moved.GetCount(), 0);
}

TEST_F(EnvironmentTest, PrivateEnvironmentsKeepTheirOwnReferenceSessions)
{
    const std::size_t global = g_ReferenceSessionMap.GetCount();
    Account(TcpFrame(1, 2, 40000, 40001, 0x02));
    EXPECT_EQ(m_Environment.GetReferenceSessions().GetCount(), 2u); // the server end and the client end
    EXPECT_EQ(g_ReferenceSessionMap.GetCount(), global);
}

TEST_F(EnvironmentTest, MergingSharesOneInstancePerAddress)
{
    Tuple* a = Account(UdpFrame(1, 2, 1030, 53));
    Tuple* b = Account(UdpFrame(2, 1, 53, 1030));

    Environment copy(std::vector<const Tuple*>{a, b, a});
    EXPECT_TRUE(copy.CheckIntegrity(0, true));
    ASSERT_EQ(copy.GetTuplePool().GetCount(), 2);
    EXPECT_EQ(copy.GetHostTable().GetCount(), 2);
    EXPECT_EQ(copy.GetMacTable().GetCount(), 2u);
    auto* ownA = static_cast<Tuple*>(copy.GetTuplePool().GetAt(0));
    auto* ownB = static_cast<Tuple*>(copy.GetTuplePool().GetAt(1));
    EXPECT_NE(ownA->GetSource(), a->GetSource());
    EXPECT_EQ(ownA->GetSource(), ownB->GetDestination());
    EXPECT_EQ(ownA->Compare(*a), 0);
    EXPECT_EQ(ownB->Compare(*b), 0);

    // The same foreign host twice in one merge gives the same own host.
    copy.BeginMerge();
    bool created = true;
    HostAddress* first = copy.MergeHost(*a->GetDestination(), &created);
    EXPECT_FALSE(created);
    EXPECT_EQ(copy.MergeHost(*a->GetDestination()), first);
    EXPECT_EQ(copy.MergeHost(g_NullHostAddress), &g_NullHostAddress);
    copy.EndMerge();
    EXPECT_FALSE(copy.IsMerging());
}

TEST_F(EnvironmentTest, MergingATrafficSetAddsItsConversationsToTheTarget)
{
    Traffic traffic(&m_Environment);
    TestPacket one(UdpFrame(1, 2, 1030, 53, 10), 100);
    TestPacket two(UdpFrame(2, 1, 53, 1030, 20), 200);
    ASSERT_TRUE(traffic.AddPacket(one));
    ASSERT_TRUE(traffic.AddPacket(two));
    ASSERT_TRUE(traffic.AddPacket(one));

    Traffic target;
    Environment copy(traffic, target);
    ASSERT_EQ(target.GetCount(), 2);
    EXPECT_EQ(copy.GetTuplePool().GetCount(), 2);
    EXPECT_EQ(target.GetConversation(0)->GetTraffic().GetPackets(), 2);
    EXPECT_EQ(target.GetConversation(1)->GetTraffic().GetPackets(), 1);
    EXPECT_EQ(target.GetConversation(0)->GetTuple(), copy.GetTuplePool().GetAt(0));
    target.RemoveAll(); // before the environment whose tuples it shares
}

} // namespace
