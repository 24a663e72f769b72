// Conversation accounting: frame sequences through Traffic::AddPacket to the
// conversations of their tuples, copies and merges of traffic sets, a frame
// lost to memory exhaustion, and the allocation-free road of a known frame.
#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <string>
#include <vector>

#include "capture/Environment.h"
#include "capture/Traffic.h"
#include "tests/capture/AccountingTestSupport.h"
#include "tests/support/AllocationCounter.h"

namespace {

using namespace accounting_test;

struct Sent {
    Bytes m_Bytes;
    std::uint64_t m_Time;
};

struct Expected {
    // The stations of the conversation's tuple.
    std::uint8_t m_Source, m_Destination;
    std::int64_t m_Frames, m_Octets;
    std::uint64_t m_First, m_Last;
};

struct SequenceCase {
    const char* m_Name;
    std::vector<Sent> m_Frames;
    // In the order the conversations were created.
    std::vector<Expected> m_Conversations;
};

class TrafficTest : public ::testing::Test {
protected:
    void TearDown() override { EXPECT_TRUE(m_Environment.CheckIntegrity(0, true)); }

    static std::string IpOf(const HostAddress* host)
    {
        return host != nullptr && host->HasIp() ? host->GetIp()->GetAddressText() : std::string("-");
    }

    Environment m_Environment;
};

TEST_F(TrafficTest, FrameSequencesGiveTheirConversations)
{
    // Octets are the captured length plus the 4-byte frame check; frames
    // below the 60-byte minimum are padded to it.
    const std::vector<SequenceCase> cases = {
        {"one frame", {{UdpFrame(1, 2, 1030, 53), 500}}, {{1, 2, 1, 64, 500, 500}}},
        {"a repeated frame counts in one conversation",
         {{UdpFrame(1, 2, 1030, 53, 100), 500}, {UdpFrame(1, 2, 1030, 53, 100), 700},
          {UdpFrame(1, 2, 1030, 53, 100), 900}},
         {{1, 2, 3, 3 * (14 + 20 + 8 + 100 + 4), 500, 900}}},
        {"each direction is a conversation of its own",
         {{UdpFrame(1, 2, 40000, 40001), 10}, {UdpFrame(2, 1, 40001, 40000), 20},
          {UdpFrame(1, 2, 40000, 40001, 1000), 30}},
         {{1, 2, 2, 64 + (14 + 20 + 8 + 1000 + 4), 10, 30}, {2, 1, 1, 64, 20, 20}}},
        {"frames out of time order widen both times",
         {{UdpFrame(3, 4, 1030, 53), 800}, {UdpFrame(3, 4, 1030, 53), 200}},
         {{3, 4, 2, 128, 200, 800}}},
    };
    for (const SequenceCase& c : cases) {
        SCOPED_TRACE(c.m_Name);
        m_Environment.Reset();
        Traffic traffic(&m_Environment);
        for (const Sent& sent : c.m_Frames) {
            TestPacket packet(sent.m_Bytes, sent.m_Time);
            ASSERT_TRUE(traffic.AddPacket(packet));
        }
        ASSERT_EQ(traffic.GetCount(), static_cast<int>(c.m_Conversations.size()));
        for (std::size_t i = 0; i < c.m_Conversations.size(); ++i) {
            const Expected& e = c.m_Conversations[i];
            const Conversation* conversation = traffic.GetConversation(static_cast<int>(i));
            const Tuple* tuple = conversation->GetTuple();
            ASSERT_NE(tuple, nullptr);
            EXPECT_EQ(tuple->GetOwner(), &m_Environment.GetTuplePool());
            EXPECT_EQ(IpOf(tuple->GetSource()), "10.0.0." + std::to_string(e.m_Source));
            EXPECT_EQ(IpOf(tuple->GetDestination()), "10.0.0." + std::to_string(e.m_Destination));
            const TrafficData& counted = conversation->GetTraffic();
            EXPECT_EQ(counted.GetPackets(), e.m_Frames);
            EXPECT_EQ(counted.GetOctets(), e.m_Octets);
            EXPECT_EQ(counted.GetFirstTime(), Timestamp::FromFileTime(e.m_First));
            EXPECT_EQ(counted.GetLastTime(), Timestamp::FromFileTime(e.m_Last));
            // The conversation's own first time is set by its first frame.
            EXPECT_FALSE(conversation->GetFirstTime().IsNull());
            EXPECT_EQ(tuple->GetLastTime(), conversation->GetLastTime());
            EXPECT_EQ(traffic.FindConversation(*tuple), conversation);
        }
        EXPECT_EQ(m_Environment.GetTuplePool().GetCount(), traffic.GetCount());
        EXPECT_TRUE(m_Environment.CheckIntegrity(0, true));
    }
}

TEST_F(TrafficTest, TwoSetsShareTheEnvironmentsTuples)
{
    Traffic live(&m_Environment);
    Traffic other(&m_Environment);
    TestPacket packet(UdpFrame(1, 2, 1030, 53), 5);
    ASSERT_TRUE(live.AddPacket(packet));
    ASSERT_TRUE(other.AddPacket(packet));
    EXPECT_EQ(live.GetConversation(0)->GetTuple(), other.GetConversation(0)->GetTuple());
    EXPECT_NE(live.GetConversation(0), other.GetConversation(0));
    EXPECT_EQ(m_Environment.GetTuplePool().GetCount(), 1);
}

TEST_F(TrafficTest, MergeIntoAnEmptySetCopiesAndMergingAgainDoubles)
{
    Traffic source(&m_Environment);
    for (const Bytes& bytes : MixedFrames(200, 20, 3)) {
        TestPacket packet(bytes, 50);
        ASSERT_TRUE(source.AddPacket(packet));
    }
    Traffic merged(&m_Environment);
    merged.Merge(source);
    ASSERT_EQ(merged.GetCount(), source.GetCount());
    for (int i = 0; i < source.GetCount(); ++i) {
        EXPECT_EQ(merged.GetConversation(i)->GetTuple(), source.GetConversation(i)->GetTuple());
        EXPECT_EQ(merged.GetConversation(i)->GetTraffic().GetOctets(), source.GetConversation(i)->GetTraffic().GetOctets());
    }
    merged.Merge(source);
    ASSERT_EQ(merged.GetCount(), source.GetCount());
    for (int i = 0; i < source.GetCount(); ++i)
        EXPECT_EQ(merged.GetConversation(i)->GetTraffic().GetPackets(),
                  2 * source.GetConversation(i)->GetTraffic().GetPackets());

    Traffic copy(&m_Environment);
    copy.CopyFrom(merged);
    ASSERT_EQ(copy.GetCount(), merged.GetCount());
    EXPECT_EQ(copy.GetConversation(3)->GetTraffic().GetPackets(), merged.GetConversation(3)->GetTraffic().GetPackets());
    EXPECT_EQ(copy.GetConversation(3)->GetTuple(), merged.GetConversation(3)->GetTuple());
    // A frame after the copy counts in the copy's own conversation only.
    Conversation* copied = copy.GetConversation(3);
    const std::int64_t before = merged.GetConversation(3)->GetTraffic().GetPackets();
    copied->AddPacket(TestPacket(UdpFrame(1, 2, 1030, 53), 60));
    EXPECT_EQ(copied->GetTraffic().GetPackets(), before + 1);
    EXPECT_EQ(merged.GetConversation(3)->GetTraffic().GetPackets(), before);
}

TEST_F(TrafficTest, RemoveOfANonMemberDeletesNothing)
{
    Traffic traffic(&m_Environment);
    TestPacket packet(UdpFrame(1, 2, 1030, 53), 5);
    ASSERT_TRUE(traffic.AddPacket(packet));
    Conversation stranger(traffic.GetConversation(0)->GetTuple());
    EXPECT_FALSE(traffic.Remove(&stranger));
    EXPECT_EQ(traffic.GetCount(), 1);
    Conversation* member = traffic.GetConversation(0);
    Tuple* tuple = member->GetTuple();
    EXPECT_TRUE(traffic.Remove(member));
    EXPECT_EQ(traffic.FindConversation(*tuple), nullptr);
    // The next frame of that tuple makes a new conversation.
    ASSERT_TRUE(traffic.AddPacket(packet));
    EXPECT_EQ(traffic.GetCount(), 1);
}

TEST_F(TrafficTest, ConversationCopiesOwnTheirTupleOnlyWhenAsked)
{
    Traffic traffic(&m_Environment);
    TestPacket packet(UdpFrame(1, 2, 1030, 53), 5);
    ASSERT_TRUE(traffic.AddPacket(packet));
    const Conversation& model = *traffic.GetConversation(0);
    Conversation shared(model, SafeObject::PointerAssignment);
    EXPECT_EQ(shared.GetTuple(), model.GetTuple());
    EXPECT_FALSE(shared.OwnsTuple());
    Conversation own(model, SafeObject::ShallowCopy);
    EXPECT_NE(own.GetTuple(), model.GetTuple());
    EXPECT_TRUE(own.OwnsTuple());
    EXPECT_EQ(own.GetTuple()->Compare(*model.GetTuple()), 0);
    EXPECT_EQ(own.GetTraffic().GetPackets(), 1);
    // Assigning a shared tuple releases the own one.
    own.Assign(model, SafeObject::PointerAssignment);
    EXPECT_EQ(own.GetTuple(), model.GetTuple());
    own.SubtractConversation(model);
    EXPECT_EQ(own.GetTraffic().GetPackets(), 0);
}

// Attaches a recording action set to every new tuple it is offered.
class AttachingHook : public NewTupleHook {
public:
    struct Recorder : TupleActionSets {
        explicit Recorder(std::vector<TAO*>& seen) : m_Seen(seen) {}
        void AccountPacket(Packet&, TAO* conversation) override { m_Seen.push_back(conversation); }
        std::vector<TAO*>& m_Seen;
    };
    void OfferNewTuple(Tuple& tuple) override { tuple.SetActions(std::make_unique<Recorder>(m_Seen)); }
    std::vector<TAO*> m_Seen;
};

TEST(TrafficActions, TheFirstFrameOfANewTupleReachesTheActionsItWasOfferedTo)
{
    // A private environment with a pool that offers its new tuples.
    Environment environment(false, std::make_unique<TuplePool>(true));
    AttachingHook hook;
    environment.GetTuplePool().SetNewTupleHook(&hook);
    Traffic traffic(&environment);
    TestPacket packet(UdpFrame(1, 2, 1030, 53), 5);
    ASSERT_TRUE(traffic.AddPacket(packet));
    ASSERT_EQ(hook.m_Seen.size(), 1u);
    EXPECT_EQ(hook.m_Seen[0], traffic.GetConversation(0));
    ASSERT_TRUE(traffic.AddPacket(packet));
    EXPECT_EQ(hook.m_Seen.size(), 2u);
    EXPECT_TRUE(environment.CheckIntegrity(0, true));
}

// Conversations of a set whose next new one cannot be made.
class FailingTraffic : public Traffic {
public:
    using Traffic::Traffic;
    bool m_Fail = false;

protected:
    std::unique_ptr<Conversation> NewConversation(Tuple* tuple) override
    {
        if (m_Fail)
            throw std::bad_alloc();
        return Traffic::NewConversation(tuple);
    }
};

TEST_F(TrafficTest, AFrameLostToMemoryIsCountedNowhere)
{
    FailingTraffic traffic(&m_Environment);
    TestPacket known(UdpFrame(1, 2, 1030, 53), 5);
    ASSERT_TRUE(traffic.AddPacket(known));
    traffic.m_Fail = true;
    TestPacket fresh(UdpFrame(3, 4, 1030, 53), 6);
    EXPECT_FALSE(traffic.AddPacket(fresh));
    EXPECT_EQ(traffic.GetCount(), 1);
    EXPECT_EQ(traffic.GetConversation(0)->GetTraffic().GetPackets(), 1);
    // Known conversations still count.
    EXPECT_TRUE(traffic.AddPacket(known));
    EXPECT_EQ(traffic.GetConversation(0)->GetTraffic().GetPackets(), 2);
}

TEST_F(TrafficTest, AKnownFrameAllocatesNothing)
{
    if (!allocation_counter::Available())
        GTEST_SKIP() << "allocations are counted through the sanitizer runtime; this build has none";
    {
        allocation_counter::Scope counting;
        delete new int(1);
        ASSERT_EQ(counting.Count(), 1);
    }
    Traffic traffic(&m_Environment);
    // A pool of some size, so the known frame is not the only tuple.
    std::vector<Bytes> frames = MixedFrames(500, 60, 11);
    for (const Bytes& bytes : frames) {
        TestPacket packet(bytes, 1);
        ASSERT_TRUE(traffic.AddPacket(packet));
    }
    const int tuples = m_Environment.GetTuplePool().GetCount();
    for (const Bytes& bytes : {frames[0], frames[250], frames[499], TcpFrame(1, 2, 1030, 80, 0x10, 200)}) {
        TestPacket packet(bytes, 2);
        ASSERT_TRUE(traffic.AddPacket(packet)); // the first sight of the last one
        const std::int64_t before = traffic.FindConversation(*m_Environment.GetPacketTuple(packet))->GetTraffic().GetPackets();
        allocation_counter::Scope counting;
        const bool counted = traffic.AddPacket(packet);
        const int allocations = counting.Count();
        EXPECT_TRUE(counted);
        EXPECT_EQ(allocations, 0);
        EXPECT_EQ(traffic.FindConversation(*m_Environment.GetPacketTuple(packet))->GetTraffic().GetPackets(), before + 1);
    }
    EXPECT_EQ(m_Environment.GetTuplePool().GetCount(), tuples + 1);
}

} // namespace
