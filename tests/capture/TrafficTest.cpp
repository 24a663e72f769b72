// Conversation accounting: frame sequences through Traffic::AddPacket to the
// conversations of their tuples, copies and merges of traffic sets,
// conversations coming and going in mixed order, a frame lost to memory
// exhaustion, and the allocation-free road of a known frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <initializer_list>
#include <memory>
#include <new>
#include <ostream>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "capture/accounting/Environment.h"
#include "capture/accounting/Traffic.h"
#include "capture/accounting/TupleCounter.h"
#include "tests/capture/AccountingTestSupport.h"
#include "tests/capture/CaptureFakes.h"
#include "tests/capture/NameTableTestSupport.h"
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

// Merging a set into itself doubles every conversation's counts, also of
// a second conversation of one tuple and of one without tuple; nothing is
// added.
TEST_F(TrafficTest, MergingASetIntoItselfDoublesEveryConversation)
{
    Traffic traffic(&m_Environment);
    for (const Bytes& bytes : MixedFrames(40, 6, 2)) {
        TestPacket packet(bytes, 50);
        ASSERT_TRUE(traffic.AddPacket(packet));
    }
    Tuple* shared = traffic.GetConversation(0)->GetTuple();
    for (Tuple* tuple : {shared, static_cast<Tuple*>(nullptr)}) {
        auto extra = std::make_unique<Conversation>(tuple);
        TestPacket packet(UdpFrame(7, 8, 1030, 53), 70);
        extra->AddPacket(packet);
        extra->AddPacket(packet);
        extra->AddPacket(packet);
        ASSERT_TRUE(traffic.Add(std::move(extra)));
    }
    std::vector<std::int64_t> packets;
    std::vector<std::int64_t> octets;
    for (int i = 0; i < traffic.GetCount(); ++i) {
        packets.push_back(traffic.GetConversation(i)->GetTraffic().GetPackets());
        octets.push_back(traffic.GetConversation(i)->GetTraffic().GetOctets());
    }
    const int count = traffic.GetCount();
    traffic.Merge(traffic);
    ASSERT_EQ(traffic.GetCount(), count);
    EXPECT_EQ(traffic.GetLastMergeAdded(), 0u);
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(traffic.GetConversation(i)->GetTraffic().GetPackets(), 2 * packets[static_cast<std::size_t>(i)])
            << "conversation " << i;
        EXPECT_EQ(traffic.GetConversation(i)->GetTraffic().GetOctets(), 2 * octets[static_cast<std::size_t>(i)])
            << "conversation " << i;
    }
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

// An action set that records the conversations it is asked to account.
struct RecordingActions : TupleActionSets {
    explicit RecordingActions(std::vector<TAO*>& seen) : m_Seen(seen) {}
    void AccountPacket(Packet&, TAO* conversation) override { m_Seen.push_back(conversation); }
    bool HasAction(const MonitorAction*) const override { return false; }
    bool AddAction(MonitorAction*) override { return false; }
    void RemoveAction(MonitorAction*) override {}
    std::size_t GetCount() const override { return 1; }
    std::vector<TAO*>& m_Seen;
};

TEST(TrafficActions, TheFirstFrameOfANewTupleReachesTheActionsItWasOfferedTo)
{
    // A private environment with a pool that offers its new tuples.
    Environment environment(false, std::make_unique<TuplePool>(true));
    // Every new tuple offered gets a recording action set.
    std::vector<TAO*> seen;
    capture_fakes::NewTupleRecorder hook;
    hook.m_OnOffer = [&seen](Tuple& tuple) { tuple.SetActions(std::make_unique<RecordingActions>(seen)); };
    environment.GetTuplePool().SetNewTupleHook(&hook);
    Traffic traffic(&environment);
    TestPacket packet(UdpFrame(1, 2, 1030, 53), 5);
    ASSERT_TRUE(traffic.AddPacket(packet));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], traffic.GetConversation(0));
    ASSERT_TRUE(traffic.AddPacket(packet));
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_EQ(hook.m_Offered.size(), 1u);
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

// Wherever on a frame's road memory runs out (its tuple, its conversation),
// the set counts the frame as lost, once per frame, and only such frames:
// what was counted and what was lost add up to every frame offered.
TEST(TrafficMemory, EveryFrameLostForMemoryIsCountedOnce)
{
    struct Case {
        const char* m_Name;
        bool m_TupleFails;
        bool m_ConversationFails;
    };
    const Case cases[] = {
        {"its tuple cannot be made", true, false},
        {"its conversation cannot be made", false, true},
        {"neither can be made", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_Name);
        auto pool = std::make_unique<capture_fakes::FailingTuplePool>();
        capture_fakes::FailingTuplePool& tuples = *pool;
        Environment environment(false, std::move(pool));
        FailingTraffic traffic(&environment);
        TestPacket known(UdpFrame(1, 2, 1030, 53), 5);
        ASSERT_TRUE(traffic.AddPacket(known));
        EXPECT_EQ(traffic.GetFramesLostForMemory(), 0u);

        tuples.m_Fail = c.m_TupleFails;
        traffic.m_Fail = c.m_ConversationFails;
        std::int64_t offered = 1;
        std::uint64_t lost = 0;
        for (const Bytes& bytes : {UdpFrame(3, 4, 1030, 53), UdpFrame(2, 1, 53, 1030), UdpFrame(3, 4, 1030, 53)}) {
            TestPacket fresh(bytes, 6);
            EXPECT_FALSE(traffic.AddPacket(fresh));
            ++offered;
            EXPECT_EQ(traffic.GetFramesLostForMemory(), ++lost);
            // A known frame needs no memory: counted, not lost.
            EXPECT_TRUE(traffic.AddPacket(known));
            ++offered;
            EXPECT_EQ(traffic.GetFramesLostForMemory(), lost);
        }
        EXPECT_EQ(traffic.GetCount(), 1);
        EXPECT_EQ(traffic.GetConversation(0)->GetTraffic().GetPackets() +
                      static_cast<std::int64_t>(traffic.GetFramesLostForMemory()),
                  offered);

        // With memory back the frames count again; the lost ones stay lost,
        // also once the set is emptied.
        tuples.m_Fail = false;
        traffic.m_Fail = false;
        TestPacket fresh(UdpFrame(3, 4, 1030, 53), 7);
        EXPECT_TRUE(traffic.AddPacket(fresh));
        EXPECT_EQ(traffic.GetCount(), 2);
        traffic.RemoveAll();
        EXPECT_EQ(traffic.GetFramesLostForMemory(), lost);
        EXPECT_TRUE(environment.CheckIntegrity(0, true));
    }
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

// The link a set keeps from a known tuple to its conversation must never
// outlive the conversation or the set's emptying: after each change between
// two frames of one tuple, the second frame counts where a fresh look-up
// says.
TEST_F(TrafficTest, LinksToConversationsFollowRemovalsAndResets)
{
    struct Case {
        const char* m_Name;
        void (*m_Change)(Traffic& traffic, Traffic& other);
        // After the second frame: conversations in the set, frames in the
        // conversation of the tuple.
        int m_Conversations;
        std::int64_t m_Frames;
    };
    const Case cases[] = {
        {"nothing", [](Traffic&, Traffic&) {}, 2, 3},
        {"its conversation removed", [](Traffic& t, Traffic&) { ASSERT_TRUE(t.Remove(t.GetConversation(0))); }, 2,
         1},
        {"another conversation removed", [](Traffic& t, Traffic&) { ASSERT_TRUE(t.Remove(t.GetConversation(1))); },
         1, 3},
        {"the set emptied", [](Traffic& t, Traffic&) { t.RemoveAll(); }, 1, 1},
        {"the set copied from another", [](Traffic& t, Traffic& o) { t.CopyFrom(o); }, 1, 4},
        {"another set counting the same frames", [](Traffic&, Traffic& o) {
             TestPacket packet(UdpFrame(1, 2, 1030, 53), 7);
             ASSERT_TRUE(o.AddPacket(packet));
         },
         2, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_Name);
        Environment environment;
        Traffic traffic(&environment);
        Traffic other(&environment);
        TestPacket first(UdpFrame(1, 2, 1030, 53), 5);
        TestPacket second(UdpFrame(3, 4, 1030, 53), 5);
        // The other set holds the first tuple with three frames.
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(other.AddPacket(first));
        // Twice each, so that the first tuple's link is in place.
        ASSERT_TRUE(traffic.AddPacket(first));
        ASSERT_TRUE(traffic.AddPacket(second));
        ASSERT_TRUE(traffic.AddPacket(first));
        ASSERT_EQ(traffic.GetCount(), 2);
        c.m_Change(traffic, other);
        ASSERT_TRUE(traffic.AddPacket(first));
        const Tuple* tuple = environment.GetPacketTuple(first);
        EXPECT_EQ(traffic.GetCount(), c.m_Conversations);
        const Conversation* conversation = traffic.FindConversation(*tuple);
        ASSERT_NE(conversation, nullptr);
        EXPECT_EQ(conversation->GetTraffic().GetPackets(), c.m_Frames);
        EXPECT_GE(traffic.IndexOf(conversation), 0);
        // The other set's count is its own.
        EXPECT_EQ(other.FindConversation(*tuple)->GetTraffic().GetPackets(),
                  std::string(c.m_Name) == "another set counting the same frames" ? 4 : 3);
    }
}

// A frame of a tuple new to the set counts in the first conversation whose
// tuple matches it on every field, as the walk of the session index finds
// it: here one whose tuple leaves the destination open. The set's shape
// lists give that answer, and after a pooled tuple was changed the walk
// itself does.
TEST_F(TrafficTest, ANewTupleCountsInTheFirstMatchingConversation)
{
    Traffic traffic(&m_Environment);
    TestPacket known(UdpFrame(1, 2, 1030, 53), 5);
    ASSERT_TRUE(traffic.AddPacket(known));
    const Tuple* model = traffic.GetConversation(0)->GetTuple();

    // The same source host and numbers, no destination.
    auto openTuple = std::make_unique<Tuple>(*model, SafeObject::ShallowCopy);
    openTuple->ReleaseHost(Tuple::SideDestination, true);
    auto added = std::make_unique<Conversation>(openTuple.get());
    openTuple->SetOwner(added.get());
    Tuple* open = openTuple.release();
    Conversation* openConversation = added.get();
    ASSERT_TRUE(traffic.Add(std::move(added)));

    struct Case {
        const char* m_Name;
        std::uint8_t m_Destination;
        bool m_ChangeATupleFirst;
    };
    const Case cases[] = {{"through the shapes", 3, false}, {"after a tuple changed", 4, true}};
    std::int64_t frames = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_Name);
        if (c.m_ChangeATupleFirst)
            open->SetKeyValue(open->GetApplication(), KEY_ApplicationProtocol); // same value, still a change
        TestPacket packet(UdpFrame(1, c.m_Destination, 1030, 53), 9);
        Tuple* tuple = m_Environment.GetPacketTuple(packet);
        ASSERT_NE(tuple, nullptr);
        EXPECT_EQ(traffic.Find(*tuple), openConversation);
        ASSERT_TRUE(traffic.AddPacket(packet));
        EXPECT_EQ(traffic.GetCount(), 2);
        EXPECT_EQ(openConversation->GetTraffic().GetPackets(), ++frames);
    }
    // A different session matches nothing: a conversation of its own.
    TestPacket other(UdpFrame(1, 5, 1030, 54), 9);
    ASSERT_TRUE(traffic.AddPacket(other));
    EXPECT_EQ(traffic.GetCount(), 3);
    EXPECT_EQ(openConversation->GetTraffic().GetPackets(), frames);

    // Without its tuple the open conversation matches nothing any more.
    openConversation->ReleaseTuple();
    TestPacket after(UdpFrame(1, 6, 1030, 53), 9);
    ASSERT_TRUE(traffic.AddPacket(after));
    EXPECT_EQ(traffic.GetCount(), 4);
    EXPECT_EQ(openConversation->GetTraffic().GetPackets(), frames);
    EXPECT_EQ(traffic.GetConversation(3)->GetTraffic().GetPackets(), 1);
}

// A member that let its tuple go matches no new tuple, in a set that has
// counted nothing else since.
TEST_F(TrafficTest, AConversationWithoutTupleMatchesNoNewTuple)
{
    Traffic traffic(&m_Environment);
    TestPacket known(UdpFrame(1, 2, 1030, 53), 5);
    ASSERT_TRUE(traffic.AddPacket(known));
    auto openTuple = std::make_unique<Tuple>(*traffic.GetConversation(0)->GetTuple(), SafeObject::ShallowCopy);
    openTuple->ReleaseHost(Tuple::SideDestination, true);
    auto added = std::make_unique<Conversation>(openTuple.get());
    openTuple->SetOwner(added.get());
    openTuple.release();
    Conversation* open = added.get();
    ASSERT_TRUE(traffic.Add(std::move(added)));
    open->ReleaseTuple();
    TestPacket packet(UdpFrame(1, 3, 1030, 53), 9);
    ASSERT_TRUE(traffic.AddPacket(packet));
    EXPECT_EQ(traffic.GetCount(), 3);
    EXPECT_EQ(open->GetTraffic().GetPackets(), 0);
}

// A conversation that let go of the environment's tuple no longer counts
// that tuple's frames: neither the tuple pool's link nor the tuple map may
// lead a later frame there, and removing it leaves no entry behind.
TEST_F(TrafficTest, AConversationThatLetItsTupleGoCountsNoMoreOfItsFrames)
{
    Traffic traffic(&m_Environment);
    TestPacket first(UdpFrame(1, 2, 1030, 53), 5);
    ASSERT_TRUE(traffic.AddPacket(first));
    ASSERT_TRUE(traffic.AddPacket(first)); // counted through the link
    Conversation* released = traffic.GetConversation(0);
    const Tuple* tuple = released->GetTuple();
    ASSERT_NE(tuple, nullptr);
    EXPECT_EQ(released->GetTraffic().GetPackets(), 2);

    released->ReleaseTuple();
    TestPacket again(UdpFrame(1, 2, 1030, 53), 9);
    ASSERT_TRUE(traffic.AddPacket(again));
    EXPECT_EQ(released->GetTraffic().GetPackets(), 2);
    ASSERT_EQ(traffic.GetCount(), 2);
    Conversation* successor = traffic.GetConversation(1);
    EXPECT_EQ(successor->GetTuple(), tuple);
    EXPECT_EQ(successor->GetTraffic().GetPackets(), 1);
    EXPECT_EQ(traffic.FindConversation(*tuple), successor);

    // Gone from the set, the released conversation is found by nothing.
    ASSERT_TRUE(traffic.Remove(released)); // deletes it
    ASSERT_TRUE(traffic.AddPacket(again));
    EXPECT_EQ(traffic.GetCount(), 1);
    EXPECT_EQ(successor->GetTraffic().GetPackets(), 2);
    EXPECT_EQ(traffic.FindConversation(*tuple), successor);
    // A new tuple of the same source and session walks the indexes, which
    // hold the removed conversation no more.
    TestPacket other(UdpFrame(1, 7, 1030, 53), 9);
    ASSERT_TRUE(traffic.AddPacket(other));
    EXPECT_EQ(traffic.GetCount(), 2);
}

// Conversations come and go in mixed order while frames are counted, some of
// them second conversations of a tuple. Each frame still counts where a walk
// of the remaining members says (the first holding that very tuple, else the
// first of its shape that matches), the members keep the order they came
// in, and the source index lists every member once, in that order.
TEST_F(TrafficTest, ChurnKeepsOrderAndLookUps)
{
    Traffic traffic(&m_Environment);
    std::vector<Conversation*> members; // the expected members, in order
    std::mt19937 random(3);
    auto expectedFor = [&](const Tuple* tuple) -> Conversation* {
        for (Conversation* member : members) {
            if (member->GetTuple() == tuple)
                return member;
        }
        for (Conversation* member : members) {
            const Tuple* listed = member->GetTuple();
            if (listed->GetSource() == tuple->GetSource() && listed->GetSession() == tuple->GetSession()
                && Tuple::Matches(*tuple, *listed, KEY_ALL))
                return member;
        }
        return nullptr;
    };
    int frame = 0;
    for (const Bytes& bytes : MixedFrames(4000, 40, 9)) {
        SCOPED_TRACE(frame);
        TestPacket packet(bytes, 1000u + static_cast<std::uint64_t>(frame));
        Tuple* tuple = m_Environment.GetPacketTuple(packet);
        ASSERT_NE(tuple, nullptr);
        Conversation* expected = expectedFor(tuple);
        const std::int64_t before = expected != nullptr ? expected->GetTraffic().GetPackets() : 0;
        ASSERT_TRUE(traffic.AddPacket(packet));
        if (expected != nullptr) {
            ASSERT_EQ(expected->GetTraffic().GetPackets(), before + 1);
        } else {
            Conversation* created = traffic.FindConversation(*tuple);
            ASSERT_NE(created, nullptr);
            ASSERT_EQ(created->GetTraffic().GetPackets(), 1);
            members.push_back(created);
        }
        const unsigned roll = random() % 8;
        if (roll == 0) {
            // A second conversation of the tuple: it takes the tuple over
            // once the first one goes.
            auto twin = std::make_unique<Conversation>(tuple);
            members.push_back(twin.get());
            ASSERT_TRUE(traffic.Add(std::move(twin)));
        } else if (roll <= 2 && !members.empty()) {
            const std::size_t at = random() % members.size();
            ASSERT_TRUE(traffic.Remove(members[at]));
            members.erase(members.begin() + static_cast<std::ptrdiff_t>(at));
        }
        ASSERT_EQ(traffic.GetCount(), static_cast<int>(members.size()));
        ++frame;
    }

    // Every member is found under its tuple, and listed once in the source
    // index, in member order.
    std::vector<const TAO*> listed;
    for (const auto& [host, element] : traffic.GetSourceIndex().GetElementsInOrder()) {
        for (const auto& [session, list] : element->GetListsInOrder()) {
            std::size_t last = 0;
            for (const TAO* member : list->GetMembers()) {
                const auto at = static_cast<std::size_t>(
                    std::find(members.begin(), members.end(), member) - members.begin());
                ASSERT_LT(at, members.size());
                if (last != 0) {
                    EXPECT_GT(at + 1, last) << "list order";
                }
                last = at + 1;
                listed.push_back(member);
            }
        }
    }
    EXPECT_EQ(listed.size(), members.size());
    for (Conversation* member : members)
        EXPECT_EQ(traffic.FindConversation(*member->GetTuple()), expectedFor(member->GetTuple()));
    for (std::size_t i = 0; i < members.size(); ++i)
        ASSERT_EQ(traffic.GetConversation(static_cast<int>(i)), members[i]) << i;
}

// On generated traffic, every frame counts in the conversation a linear
// walk of the members gives: the first holding that very tuple, else the
// first of the same source host pointer and session whose tuple matches on
// every field (the order of the session index's list), else a new one.
TEST_F(TrafficTest, EveryFrameCountsWhereTheLinearSearchSays)
{
    Traffic traffic(&m_Environment);
    int frame = 0;
    for (const Bytes& bytes : MixedFrames(3000, 200, 5)) {
        TestPacket packet(bytes, 1000u + static_cast<std::uint64_t>(frame));
        const Tuple* tuple = m_Environment.GetPacketTuple(packet);
        ASSERT_NE(tuple, nullptr);
        const Conversation* expected = nullptr;
        for (int i = 0; i < traffic.GetCount() && expected == nullptr; ++i) {
            if (traffic.GetConversation(i)->GetTuple() == tuple)
                expected = traffic.GetConversation(i);
        }
        for (int i = 0; i < traffic.GetCount() && expected == nullptr; ++i) {
            const Tuple* listed = traffic.GetConversation(i)->GetTuple();
            if (listed->GetSource() == tuple->GetSource() && listed->GetSession() == tuple->GetSession()
                && Tuple::Matches(*tuple, *listed, KEY_ALL))
                expected = traffic.GetConversation(i);
        }
        const int count = traffic.GetCount();
        const std::int64_t before = expected != nullptr ? expected->GetTraffic().GetPackets() : 0;
        ASSERT_TRUE(traffic.AddPacket(packet));
        if (expected != nullptr) {
            EXPECT_EQ(traffic.GetCount(), count) << "frame " << frame;
            EXPECT_EQ(expected->GetTraffic().GetPackets(), before + 1) << "frame " << frame;
        } else {
            ASSERT_EQ(traffic.GetCount(), count + 1) << "frame " << frame;
            EXPECT_EQ(traffic.GetConversation(count)->GetTuple(), tuple) << "frame " << frame;
        }
        ++frame;
    }
    std::int64_t total = 0;
    for (int i = 0; i < traffic.GetCount(); ++i)
        total += traffic.GetConversation(i)->GetTraffic().GetPackets();
    EXPECT_EQ(total, frame);
}

// A frame counts with the conversation of its destination station, never
// with that of a network address of the station's class: a scan that
// starts at 93.0.0.0 gives each scanned station a conversation of its own,
// whether its frames are looked up through the shapes or, once a pooled
// tuple changed, through the session index.
TEST_F(TrafficTest, AFrameToANetworksStationIsNotCountedWithTheNetworkAddress)
{
    const auto frameTo = [](std::uint8_t last, std::uint8_t destinationMac) {
        return Padded(Ethernet2(Mac(destinationMac), Mac(1), 0x0800,
                                Ipv4(Ip(1), Bytes{93, 0, 0, last}, 6, Tcp(40000, 80, tcp::kSyn))));
    };
    struct Case {
        const char* m_Name;
        bool m_ThroughTheIndex;
        // The stations' frames go to their own MACs, or all to one router.
        bool m_OneRouter;
    };
    const Case cases[] = {
        {"through the shapes", false, false},
        {"through the shapes, behind a router", false, true},
        {"through the session index", true, false},
        {"through the session index, behind a router", true, true},
    };
    // The last byte of each frame's destination, and per station (in the
    // order of their first frame) the frames it received.
    const std::uint8_t sent[] = {0, 5, 6, 0, 7, 5, 5};
    const std::pair<std::uint8_t, std::int64_t> expected[] = {{0, 2}, {5, 3}, {6, 1}, {7, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_Name);
        Environment environment;
        Traffic traffic(&environment);
        std::uint64_t time = 100;
        for (const std::uint8_t last : sent) {
            if (c.m_ThroughTheIndex && time == 101)
                Tuple::CountFieldChange(); // the shapes are not trusted from here on
            TestPacket packet(frameTo(last, c.m_OneRouter ? 200 : static_cast<std::uint8_t>(100 + last)), time++);
            ASSERT_TRUE(traffic.AddPacket(packet));
        }
        ASSERT_EQ(traffic.GetCount(), static_cast<int>(std::size(expected)));
        for (std::size_t i = 0; i < std::size(expected); ++i) {
            const Conversation* conversation = traffic.GetConversation(static_cast<int>(i));
            EXPECT_EQ(IpOf(conversation->GetTuple()->GetDestination()),
                      "93.0.0." + std::to_string(expected[i].first));
            EXPECT_EQ(conversation->GetTraffic().GetPackets(), expected[i].second) << "93.0.0." << int{expected[i].first};
        }
    }
}

// Merging samples into an interval keeps the conversations the frames
// made: each sample conversation joins the one of its own tuple, so a
// station's traffic never goes to the conversation of a network address of
// its class that an earlier sample left in the interval.
TEST_F(TrafficTest, MergedSamplesKeepEachStationsConversation)
{
    // Behind one router: every station's frames go to the router's MAC.
    const auto frameTo = [](std::uint8_t last) {
        return Padded(Ethernet2(Mac(200), Mac(1), 0x0800,
                                Ipv4(Ip(1), Bytes{93, 0, 0, last}, 6, Tcp(40000, 80, tcp::kSyn))));
    };
    // Three samples, merged one after the other.
    const std::vector<std::vector<std::uint8_t>> samples = {{0, 0}, {5, 6, 5}, {0, 7, 6}};
    const std::pair<std::uint8_t, std::int64_t> expected[] = {{0, 3}, {5, 2}, {6, 2}, {7, 1}};
    Environment environment;
    Traffic sample(&environment);
    Traffic interval(&environment);
    std::uint64_t time = 100;
    for (const std::vector<std::uint8_t>& frames : samples) {
        sample.RemoveAll();
        for (const std::uint8_t last : frames) {
            TestPacket packet(frameTo(last), time++);
            ASSERT_TRUE(sample.AddPacket(packet));
        }
        interval.Merge(sample);
    }
    ASSERT_EQ(interval.GetCount(), static_cast<int>(std::size(expected)));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const Conversation* conversation = interval.GetConversation(static_cast<int>(i));
        EXPECT_EQ(IpOf(conversation->GetTuple()->GetDestination()), "93.0.0." + std::to_string(expected[i].first));
        EXPECT_EQ(conversation->GetTraffic().GetPackets(), expected[i].second) << "93.0.0." << int{expected[i].first};
    }
}

// The hosts, tuples and conversations of the randomised look-up test, made
// by hand: destinations of every kind set, null and addressless ones,
// distinct hosts with the same addresses (shared name-table entries or
// copies of their own), network addresses (IP 93.0.0.0, an IPX node of
// zeros) and addresses they would cover under the network wildcard.
class TrafficShapeTest : public ::testing::Test, protected TestNameTables {
protected:
    // The conversations read from a set counted flat are those merged into
    // the reference, in order, with the same counts and last time.
    static void ExpectSameConversations(const Traffic& read, const Traffic& reference)
    {
        read.Materialize();
        ASSERT_EQ(read.GetCount(), reference.GetCount());
        for (int i = 0; i < reference.GetCount(); ++i) {
            const Conversation* want = reference.GetConversation(i);
            const Conversation* got = read.GetConversation(i);
            ASSERT_EQ(got->GetTuple(), want->GetTuple()) << i;
            ASSERT_EQ(got->GetTraffic().GetPackets(), want->GetTraffic().GetPackets()) << i;
            ASSERT_EQ(got->GetTraffic().GetOctets(), want->GetTraffic().GetOctets()) << i;
            ASSERT_EQ(got->GetLastTime(), want->GetLastTime()) << i;
        }
    }
    // The pool's tuple of a frame from the source to the destination in the
    // session, found or added.
    static Tuple* PoolTuple(TuplePool& pool, HostAddress* source, HostAddress* destination, std::uint16_t session)
    {
        TupleFields fields;
        fields.m_Source = source;
        fields.m_Destination = destination;
        fields.m_Session = session;
        return pool.FindOrAddTuple(fields);
    }
    // One letter per tuple: `yes` where the question answers true, '-'
    // where it answers false.
    template <class Question>
    static std::string Answers(std::initializer_list<const Tuple*> tuples, Question question, char yes)
    {
        std::string answers;
        for (const Tuple* tuple : tuples)
            answers += question(*tuple) ? yes : '-';
        return answers;
    }
    // What the sealing cases count with: two stations, the sample their
    // sessions are counted in and a reference set that takes every sample.
    struct Sessions {
        explicit Sessions(TrafficShapeTest& test)
            : m_Source(test.Host(9, 1, -1, false))
            , m_Destination(test.Host(1, 2, -1, false))
        {
        }
        // One frame of each session 1..count in the sample, from the source
        // to destination(session) (null: none), of length(session) octets,
        // each 1 µs after the one before.
        template <class Destination, class Length>
        void Count(int count, Destination destination, Length length)
        {
            for (int session = 1; session <= count; ++session) {
                Tuple* tuple = PoolTuple(m_Environment.GetTuplePool(), m_Source, destination(session),
                                         static_cast<std::uint16_t>(session));
                ASSERT_TRUE(m_Sample.CountTupleInSample(*tuple, length(session),
                                                        Timestamp::FromFileTime(m_Time += 1'000)));
            }
        }

        HostAddress* m_Source;
        HostAddress* m_Destination;
        Environment m_Environment;
        Traffic m_Sample{&m_Environment};
        Traffic m_Reference{&m_Environment};
        std::uint64_t m_Time = 133'485'408'000'000'000;
    };
    HostAddress* NewHost()
    {
        auto host = std::make_unique<HostAddress>();
        host->SetOwner(this);
        m_Hosts.push_back(std::move(host));
        return m_Hosts.back().get();
    }
    // A host with the addresses whose numbers are given (-1: none): MAC
    // 02:4b:56:00:00:m, IP 93.0.0.i, IPX network 0x2A with node 00..00:n.
    // copies: the host owns copies of its addresses.
    HostAddress* Host(int mac, int ip, int ipx, bool copies)
    {
        HostAddress* host = NewHost();
        if (mac >= 0) {
            if (copies)
                host->SetMacCopy(MacAddress(MacBytes(mac), true), HostAddressAuthoritative);
            else
                host->SetMac(MacEntry(mac), HostAddressAuthoritative);
        }
        if (ip >= 0) {
            if (copies)
                host->SetIpCopy(IpAddress(IpText(ip).c_str(), true), HostAddressAuthoritative);
            else
                host->SetIp(IpEntry(ip), HostAddressAuthoritative);
        }
        if (ipx >= 0) {
            if (copies)
                host->SetIpxCopy(IpxValue(ipx), HostAddressAuthoritative);
            else
                host->SetIpx(IpxEntry(ipx), HostAddressAuthoritative);
        }
        return host;
    }
    static std::array<std::uint8_t, 6> MacBytes(int mac)
    {
        return {0x02, 0x4b, 0x56, 0, 0, static_cast<std::uint8_t>(mac)};
    }
    static std::string IpText(int ip) { return "93.0.0." + std::to_string(ip); }
    static IpxAddress IpxValue(int ipx)
    {
        const std::array<std::uint8_t, 6> node = {0, 0, 0, 0, 0, static_cast<std::uint8_t>(ipx)};
        return IpxAddress(0x0000002Au, std::span<const std::uint8_t, 6>(node), true);
    }
    // The name tables' shared entries of those address numbers, as the host
    // table gives them to its hosts.
    MacAddress* MacEntry(int mac) { return m_MacTable.GetOrCreate(MacBytes(mac).data(), false); }
    IpAddress* IpEntry(int ip) { return Ip(IpText(ip).c_str()); }
    IpxAddress* IpxEntry(int ipx)
    {
        const IpxAddress address = IpxValue(ipx);
        std::array<std::uint8_t, 10> record{};
        std::copy_n(address.GetAddressBytes(), record.size(), record.begin());
        return m_IpxTable.GetOrCreate(record.data(), false);
    }
    Tuple* Make(HostAddress* source, HostAddress* destination, std::uint16_t session)
    {
        TupleFields fields;
        fields.m_Source = source;
        fields.m_Destination = destination;
        fields.m_Interface = 1;
        fields.m_DataLink = 1;
        fields.m_Network = 0x0800;
        fields.m_Transport = 6;
        fields.m_Session = session;
        m_Tuples.push_back(std::make_unique<Tuple>(fields));
        return m_Tuples.back().get();
    }

    // The linear reference: the first member (in order) of the tuple's
    // source host and numbers whose destination is the same host, a null
    // one on either side, or has the same addresses of every kind both have.
    static Conversation* FirstExactMatch(const std::vector<Conversation*>& members, const Tuple& tuple)
    {
        for (Conversation* member : members) {
            const Tuple* held = member->GetTuple();
            if (held->GetSource() != tuple.GetSource() || held->GetSession() != tuple.GetSession())
                continue;
            const HostAddress* a = tuple.GetDestination();
            const HostAddress* b = held->GetDestination();
            if (a == b || a == nullptr || b == nullptr || a->IsEqualExact(*b))
                return member;
        }
        return nullptr;
    }

    std::vector<std::unique_ptr<HostAddress>> m_Hosts;
    std::vector<std::unique_ptr<Tuple>> m_Tuples;
};

// One shape whose members' destinations are of several kinds: as the kind of
// its first members leaves (or comes back), another kind's members take the
// lead, and every destination still finds the first exact match.
TEST_F(TrafficShapeTest, TheShapeOutlivesTheKindOfItsFirstMembers)
{
    HostAddress* source = Host(9, 1, -1, false);
    const std::vector<HostAddress*> destinations = {
        nullptr,          NewHost(),         Host(-1, 5, -1, false), Host(-1, 6, -1, false),
        Host(3, -1, -1, false), Host(3, 5, -1, false), Host(4, 6, -1, true), Host(-1, 5, -1, true),
        Host(-1, -1, 1, false),
    };
    std::vector<Tuple*> tuples;
    for (HostAddress* destination : destinations)
        tuples.push_back(Make(source, destination, 80));

    Traffic traffic;
    std::vector<Conversation*> members;
    const auto add = [&](std::size_t destination) {
        auto conversation = std::make_unique<Conversation>(tuples[destination]);
        members.push_back(conversation.get());
        ASSERT_TRUE(traffic.Add(std::move(conversation)));
    };
    const auto removeAt = [&](std::size_t at) {
        ASSERT_TRUE(traffic.Remove(members[at]));
        members.erase(members.begin() + static_cast<std::ptrdiff_t>(at));
    };
    // Steps: a destination to add (>= 0), or -1 - the position of a member
    // to remove.
    const int steps[] = {2, 4, 5, 8, 3, 0, -1, -1, 2, -1, -2, 6, -1, -1, 7, 1, -2, -1, -1, 4, -1, -1};
    for (const int step : steps) {
        SCOPED_TRACE(step);
        if (step >= 0)
            add(static_cast<std::size_t>(step));
        else
            removeAt(static_cast<std::size_t>(-1 - step));
        for (const Tuple* tuple : tuples)
            ASSERT_EQ(traffic.FindForNewTuple(*tuple), FirstExactMatch(members, *tuple)) << tuple->Format(false);
    }
    EXPECT_TRUE(members.empty());
}

// Conversations of four shapes come and go at random; after every step the
// conversation a new tuple counts in, for every shape and destination,
// is the one a linear walk of the members in order gives: the first of the
// tuple's source host and numbers whose destination is the same host, a
// null one on either side, or has the same addresses of every kind both
// have (compared exactly), an addressless destination matching all. Now
// and then a destination host changes an address in place (the answers
// follow its addresses of now), and now and then the shapes are made
// untrusted, and the session index's road must give the same answers.
TEST_F(TrafficShapeTest, ANewTuplesConversationIsTheFirstExactMatchInMemberOrder)
{
    std::vector<HostAddress*> destinations = {nullptr, NewHost()}; // null and addressless
    std::mt19937 random(11);
    const auto pick = [&](int choices) { return static_cast<int>(random() % static_cast<unsigned>(choices)); };
    // Addresses from small sets, so that kinds and addresses meet often;
    // IP 0 is the network 93.0.0.0, IPX node 0 the network 0x2A.
    for (int i = 0; i < 40; ++i) {
        const int kinds = 1 + pick(7);
        const int mac = (kinds & 1) != 0 ? 1 + pick(3) : -1;
        const int ip = (kinds & 2) != 0 ? pick(3) : -1;
        const int ipx = (kinds & 4) != 0 ? pick(2) : -1;
        destinations.push_back(Host(mac, ip, ipx, pick(2) == 0));
    }
    // Distinct hosts with the very addresses of others.
    for (int i = 0; i < 6; ++i) {
        const HostAddress* model = destinations[2 + static_cast<std::size_t>(pick(40))];
        auto twin = std::make_unique<HostAddress>(*model, SafeObject::DeepCopy);
        twin->SetOwner(this);
        m_Hosts.push_back(std::move(twin));
        destinations.push_back(m_Hosts.back().get());
    }
    HostAddress* sources[] = {Host(9, 1, -1, false), Host(10, 2, -1, false)};
    const std::uint16_t sessions[] = {80, 443};
    // Every tuple a step may add or ask for, by shape and destination.
    std::vector<Tuple*> tuples;
    for (HostAddress* source : sources) {
        for (const std::uint16_t session : sessions) {
            for (HostAddress* destination : destinations)
                tuples.push_back(Make(source, destination, session));
        }
    }

    Traffic traffic;
    std::vector<Conversation*> members; // in member order
    const auto expectedFor = [&](const Tuple& tuple) { return FirstExactMatch(members, tuple); };
    const auto checkAll = [&](const char* road) {
        for (const Tuple* tuple : tuples) {
            ASSERT_EQ(traffic.FindForNewTuple(*tuple), expectedFor(*tuple))
                << road << ": " << tuple->Format(false) << " among " << members.size();
        }
    };
    for (int step = 0; step < 400; ++step) {
        SCOPED_TRACE(step);
        const int roll = pick(10);
        if (roll < 6 || members.size() < 3) {
            auto conversation = std::make_unique<Conversation>(tuples[static_cast<std::size_t>(pick(
                static_cast<int>(tuples.size())))]);
            members.push_back(conversation.get());
            ASSERT_TRUE(traffic.Add(std::move(conversation)));
        } else if (roll < 9) {
            // Oldest, newest or any.
            const std::size_t at = roll == 6 ? 0 : roll == 7 ? members.size() - 1 : static_cast<std::size_t>(pick(static_cast<int>(members.size())));
            ASSERT_TRUE(traffic.Remove(members[at]));
            members.erase(members.begin() + static_cast<std::ptrdiff_t>(at));
        } else if (pick(8) == 0) {
            traffic.RemoveAll();
            members.clear();
        } else {
            // A destination host changes one address in place: another
            // one of the same kind, or none.
            const int at = 1 + pick(static_cast<int>(destinations.size()) - 1);
            HostAddress* host = destinations[static_cast<std::size_t>(at)];
            const int kind = pick(3);
            const bool removed = pick(4) == 0;
            if (kind == 0)
                host->SetMac(removed ? nullptr : MacEntry(1 + pick(3)), HostAddressAuthoritative);
            else if (kind == 1)
                host->SetIp(removed ? nullptr : IpEntry(pick(3)), HostAddressAuthoritative);
            else
                host->SetIpx(removed ? nullptr : IpxEntry(pick(2)), HostAddressAuthoritative);
        }
        checkAll("shapes");
        if (step % 50 == 49) {
            // Untrusted shapes until the set is emptied: the other road.
            Tuple::CountFieldChange();
            checkAll("session index");
            traffic.RemoveAll();
            members.clear();
        }
    }
    traffic.RemoveAll();
}

// Samples merged flat by tuple number (TupleCounter) give the conversations
// that merging them into a set of conversations gives: the same tuples in
// the same order with the same counts, after every merge. The tuples are
// of four shapes with destinations of every kind (null, addressless,
// distinct hosts with the same addresses), so that a tuple met for the
// first time is often counted in an earlier tuple's conversation. Now and
// then a destination host changes an address, the sets are emptied, or a
// pooled tuple changes a field (the flat set then hands over to its
// conversations).
TEST_F(TrafficShapeTest, SamplesMergedFlatGiveTheConversationsOfMergingThemOneByOne)
{
    std::vector<HostAddress*> destinations = {nullptr, NewHost()};
    std::mt19937 random(5);
    const auto pick = [&](int choices) { return static_cast<int>(random() % static_cast<unsigned>(choices)); };
    for (int i = 0; i < 30; ++i) {
        const int kinds = 1 + pick(7);
        destinations.push_back(Host((kinds & 1) != 0 ? 1 + pick(3) : -1, (kinds & 2) != 0 ? pick(3) : -1,
                                    (kinds & 4) != 0 ? pick(2) : -1, pick(2) == 0));
    }
    for (int i = 0; i < 4; ++i) {
        auto twin = std::make_unique<HostAddress>(*destinations[2 + static_cast<std::size_t>(pick(30))],
                                                  SafeObject::DeepCopy);
        twin->SetOwner(this);
        m_Hosts.push_back(std::move(twin));
        destinations.push_back(m_Hosts.back().get());
    }
    HostAddress* sources[] = {Host(9, 1, -1, false), Host(10, 2, -1, false)};

    Environment environment;
    TuplePool& pool = environment.GetTuplePool();
    std::vector<TupleFields> fields;
    for (HostAddress* source : sources) {
        for (const std::uint16_t session : {80, 443}) {
            for (HostAddress* destination : destinations) {
                TupleFields f;
                f.m_Source = source;
                f.m_Destination = destination;
                f.m_Session = session;
                fields.push_back(f);
            }
        }
    }
    Traffic sample(&environment);
    Traffic flat(&environment);
    Traffic reference(&environment);
    TupleCounter counter;
    std::uint64_t time = 1;
    bool flatExpected = true;
    for (int step = 0; step < 300; ++step) {
        SCOPED_TRACE(step);
        const int roll = pick(20);
        if (roll == 0) {
            flat.RemoveAll();
            reference.RemoveAll();
            flatExpected = true;
        } else if (roll < 3) {
            HostAddress* host = destinations[1 + static_cast<std::size_t>(pick(static_cast<int>(destinations.size()) - 1))];
            const bool removed = pick(4) == 0;
            if (pick(2) == 0)
                host->SetMac(removed ? nullptr : MacEntry(1 + pick(3)), HostAddressAuthoritative);
            else
                host->SetIp(removed ? nullptr : IpEntry(pick(3)), HostAddressAuthoritative);
        }
        if (step == 250) {
            Tuple::CountFieldChange();
            flatExpected = false;
        }
        // A sample of a few frames; new tuples come as the steps go on.
        const int known = std::min(static_cast<int>(fields.size()), 8 + step);
        for (int frame = 0, frames = 1 + pick(6); frame < frames; ++frame) {
            Tuple* tuple = pool.FindOrAddTuple(fields[static_cast<std::size_t>(pick(known))]);
            ASSERT_TRUE(sample.CountTupleInSample(*tuple, 60 + static_cast<std::uint32_t>(pick(1400)),
                                                  Timestamp::FromFileTime(time++)));
        }
        counter.MergeSample(flat, sample);
        reference.MergeSample(sample);
        sample.ClearSample();

        EXPECT_EQ(flat.IsFlat(), flatExpected) << "flat until a tuple changes a field, again once emptied";
        ExpectSameConversations(flat, reference);
        if (HasFatalFailure())
            return;
    }
    EXPECT_GT(counter.GetShapeLookups(), 0u);
    flat.RemoveAll();
    reference.RemoveAll();
}

// The pool's answer to whether a tuple can only be counted in a
// conversation of its own, as tuples of one shape come: alone while every
// destination of the shape has its kinds of address and none has its
// addresses; a tuple whose destination gained an address (no change the
// table is made anew for) is not taken for alone, but a shape of one stays
// alone.
TEST_F(TrafficShapeTest, ATupleIsAloneInItsShapeOnlyWhileNoOtherCouldShareItsConversation)
{
    HostAddress* source = Host(9, 1, -1, false);
    Environment environment;
    TuplePool& pool = environment.GetTuplePool();
    const auto add = [&](HostAddress* destination, std::uint16_t session) {
        return PoolTuple(pool, source, destination, session);
    };
    const auto alone = [&](std::initializer_list<const Tuple*> tuples) {
        return Answers(tuples, [&](const Tuple& tuple) { return pool.IsShapeAlone(tuple); }, 'A');
    };
    ASSERT_TRUE(pool.HasShapeTable());
    const std::uint64_t changes = GetHostAddressChanges();

    Tuple* a = add(Host(1, 1, -1, false), 80);
    EXPECT_EQ(alone({a}), "A");
    Tuple* b = add(Host(2, 2, -1, false), 80);
    EXPECT_EQ(alone({a, b}), "AA");
    Tuple* c = add(Host(1, 1, -1, true), 80); // a's addresses, a host of its own
    EXPECT_EQ(alone({a, b, c}), "-A-");
    Tuple* d = add(Host(3, -1, -1, false), 80); // another kind
    EXPECT_EQ(alone({a, b, c, d}), "----");
    Tuple* e = add(nullptr, 81);
    EXPECT_EQ(alone({e}), "-") << "a null destination matches every one";

    // A shape of one whose destination gains an address stays alone; a
    // second tuple then finds it under its addresses of now.
    HostAddress* gaining = Host(4, -1, -1, false);
    Tuple* f = add(gaining, 82);
    gaining->SetIp(IpEntry(4), HostAddressAuthoritative);
    EXPECT_EQ(alone({f}), "A");
    Tuple* g = add(Host(5, 5, -1, false), 82);
    EXPECT_EQ(alone({f, g}), "AA") << "both have MAC and IP addresses now";
    Tuple* h = add(Host(6, -1, -1, false), 82);
    EXPECT_EQ(alone({f, g, h}), "---");

    // In a shape of several, a destination that gains an address is no
    // longer taken for alone; the others are.
    HostAddress* later = Host(7, -1, -1, false);
    Tuple* i = add(later, 83);
    Tuple* j = add(Host(8, -1, -1, false), 83);
    EXPECT_EQ(alone({i, j}), "AA");
    later->SetIp(IpEntry(7), HostAddressAuthoritative);
    EXPECT_EQ(alone({i, j}), "-A");
    ASSERT_EQ(GetHostAddressChanges(), changes) << "gaining an address is no change the table is made anew for";
}

// The pool's answer to whether no other tuple of a shape has a destination
// that matches a tuple's. It is kept between questions, so the cases ask
// again after each event that must end it: a tuple of the shape that comes
// with a matching destination, and a destination that gains or changes an
// address.
TEST_F(TrafficShapeTest, ATupleIsMatchlessOnlyWhileNoDestinationOfItsShapeMatchesItsOwn)
{
    HostAddress* source = Host(9, 1, -1, false);
    Environment environment;
    TuplePool& pool = environment.GetTuplePool();
    const auto add = [&](HostAddress* destination) { return PoolTuple(pool, source, destination, 80); };
    const auto matchless = [&](std::initializer_list<const Tuple*> tuples) {
        return Answers(tuples, [&](const Tuple& tuple) { return pool.IsShapeMatchless(tuple); }, 'M');
    };
    ASSERT_TRUE(pool.HasShapeTable());

    Tuple* a = add(Host(1, 1, -1, false));
    HostAddress* other = Host(3, -1, -1, false);
    Tuple* b = add(other); // another kind, another MAC address
    HostAddress* sameMac = Host(1, -1, -1, false); // made before the questions: no address moves after them
    EXPECT_EQ(matchless({a, b}), "MM");
    EXPECT_EQ(matchless({a, b}), "MM") << "asked again, the kept answers";
    ASSERT_FALSE(pool.IsShapeAlone(*a)) << "the case the answer is for: two kinds in one shape";

    Tuple* c = add(sameMac); // a's MAC address alone
    EXPECT_EQ(matchless({a, b, c}), "-M-") << "a tuple of the shape came whose destination matches a's";

    other->SetMac(MacEntry(1), HostAddressAuthoritative);
    EXPECT_EQ(matchless({b}), "-") << "b's destination took the MAC address of a and c";
    other->SetMac(MacEntry(4), HostAddressAuthoritative);
    EXPECT_EQ(matchless({b}), "M");

    HostAddress* gaining = Host(-1, 2, -1, false);
    Tuple* d = add(gaining);
    EXPECT_EQ(matchless({d}), "M");
    gaining->SetMac(MacEntry(4), HostAddressAuthoritative);
    EXPECT_EQ(matchless({b, d}), "--") << "d's destination gained b's MAC address";

    Tuple* e = add(nullptr);
    EXPECT_EQ(matchless({a, e}), "--") << "a null destination matches every one";
}

// A set of a few thousand conversations counted flat: the records run over
// several blocks, tuples of one shape come first alone and then in company
// (a second destination of the same shape, a null one), and the set
// emptied counts anew in the blocks it gave back. It reads as merging the
// samples into conversations does.
TEST_F(TrafficShapeTest, ManyConversationsCountFlatAcrossRecordBlocksAndAgainOnceEmptied)
{
    HostAddress* source = Host(9, 1, -1, false);
    HostAddress* first = Host(1, 2, -1, false);
    HostAddress* second = Host(2, 3, -1, false);
    Environment environment;
    TuplePool& pool = environment.GetTuplePool();
    std::vector<TupleFields> fields;
    const auto add = [&](HostAddress* destination, int sessions) {
        for (int session = 1; session <= sessions; ++session) {
            TupleFields f;
            f.m_Source = source;
            f.m_Destination = destination;
            f.m_Session = static_cast<std::uint16_t>(session);
            fields.push_back(f);
        }
    };
    add(first, 3000);
    add(second, 1500);
    add(nullptr, 100);
    Traffic sample(&environment);
    Traffic flat(&environment);
    Traffic reference(&environment);
    TupleCounter counter;
    std::uint64_t time = 1;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        for (std::size_t start = 0; start < fields.size(); start += 700) {
            // This chunk's tuples, and one frame more of every tuple before.
            const std::size_t end = std::min(fields.size(), start + 700);
            for (std::size_t i = round == 0 ? start : 0; i < end; ++i) {
                Tuple* tuple = pool.FindOrAddTuple(fields[i]);
                ASSERT_TRUE(sample.CountTupleInSample(*tuple, 60 + static_cast<std::uint32_t>(i % 1400),
                                                      Timestamp::FromFileTime(time++)));
            }
            counter.MergeSample(flat, sample);
            reference.MergeSample(sample);
            sample.ClearSample();
        }
        ASSERT_TRUE(flat.IsFlat());
        ExpectSameConversations(flat, reference);
        if (HasFatalFailure())
            return;
        ASSERT_GT(reference.GetCount(), 4096);
        std::int64_t octets = 0;
        for (int i = 0; i < reference.GetCount(); ++i)
            octets += reference.GetConversation(i)->GetTraffic().GetOctets();
        EXPECT_EQ(flat.SumFlat().GetOctets(), octets);
        flat.RemoveAll();
        reference.RemoveAll();
    }
}

// A set counted flat and then sealed, as an interval that has closed. It
// reads as it did: the same conversations with every counter and both
// times, whether they were made before sealing or after, and the same sum.
// A sample merged into it later counts in its conversations; emptied, it
// counts flat again.
TEST_F(TrafficShapeTest, ASealedSetReadsAsItsRecordsDidAndTakesLaterSamplesAsConversations)
{
    Sessions sessions(*this);
    Environment& environment = sessions.m_Environment;
    Traffic& sample = sessions.m_Sample;
    Traffic& reference = sessions.m_Reference;
    const auto count = [&](int last, std::uint32_t length) {
        sessions.Count(
            last, [&](int session) { return session % 50 == 0 ? nullptr : sessions.m_Destination; },
            [&](int session) { return length + static_cast<std::uint32_t>(session % 7) * 200; });
    };
    const auto expectSame = [](const Traffic& read, const Traffic& want) {
        read.Materialize();
        ASSERT_EQ(read.GetCount(), want.GetCount());
        for (int i = 0; i < want.GetCount(); ++i) {
            ASSERT_EQ(read.GetConversation(i)->GetTuple(), want.GetConversation(i)->GetTuple()) << i;
            const TrafficData& got = read.GetConversation(i)->GetTraffic();
            const TrafficData& expected = want.GetConversation(i)->GetTraffic();
            for (int c = TrafficData::CounterOctets; c <= TrafficData::CounterOver1518; ++c)
                ASSERT_EQ(got.GetCounter(c), expected.GetCounter(c)) << i << " counter " << c;
            ASSERT_EQ(got.GetFirstTime(), expected.GetFirstTime()) << i;
            ASSERT_EQ(got.GetLastTime(), expected.GetLastTime()) << i;
        }
    };
    // Two sets with the same samples, each with its own counter: one read
    // before it is sealed, one not. A third counter fills both in turn.
    Traffic readFirst(&environment);
    Traffic sealedUnread(&environment);
    TupleCounter counter;
    TupleCounter other;
    TupleCounter shared;
    Traffic sharedFirst(&environment);
    Traffic sharedSecond(&environment);
    for (const std::uint32_t length : {40u, 64u, 300u}) {
        count(2600, length);
        if (HasFatalFailure())
            return;
        counter.MergeSample(readFirst, sample);
        other.MergeSample(sealedUnread, sample);
        shared.MergeSample(sharedFirst, sample);
        shared.MergeSample(sharedSecond, sample);
        reference.MergeSample(sample);
        sample.ClearSample();
    }
    // The set it turned away from counts on in its conversations.
    EXPECT_FALSE(sharedFirst.IsFlat());
    expectSame(sharedFirst, reference);
    expectSame(sharedSecond, reference);
    readFirst.Materialize();
    for (Traffic* set : {&readFirst, &sealedUnread}) {
        SCOPED_TRACE(set == &readFirst ? "read before sealing" : "sealed unread");
        ASSERT_TRUE(set->IsFlat());
        set->SealFlat();
        EXPECT_TRUE(set->IsSealed());
        EXPECT_TRUE(set->IsFlat());
        EXPECT_EQ(set->GetFlatCount(), static_cast<std::size_t>(reference.GetCount()));
        TrafficData sum;
        for (int i = 0; i < reference.GetCount(); ++i)
            sum.Add(reference.GetConversation(i)->GetTraffic());
        const TrafficData flatSum = set->SumFlat();
        for (int c = TrafficData::CounterOctets; c <= TrafficData::CounterOver1518; ++c)
            EXPECT_EQ(flatSum.GetCounter(c), sum.GetCounter(c)) << "counter " << c;
        expectSame(*set, reference);
        if (HasFatalFailure())
            return;
    }

    // A later sample: the sealed set leaves flat counting and counts it in
    // its conversations.
    count(300, 1200);
    other.MergeSample(sealedUnread, sample);
    reference.MergeSample(sample);
    sample.ClearSample();
    EXPECT_FALSE(sealedUnread.IsSealed());
    EXPECT_FALSE(sealedUnread.IsFlat());
    expectSame(sealedUnread, reference);

    // Emptied, both count flat again.
    readFirst.RemoveAll();
    EXPECT_FALSE(readFirst.IsSealed());
    count(10, 100);
    counter.MergeSample(readFirst, sample);
    EXPECT_TRUE(readFirst.IsFlat());
    EXPECT_EQ(readFirst.GetFlatCount(), 10u);
    sealedUnread.RemoveAll();
    sharedFirst.RemoveAll();
    sharedSecond.RemoveAll();
    reference.RemoveAll();
}

// A set packed a slice at a time reads as its records at every step; once
// its counter counts into it again, what was packed goes, so the set packed
// afterwards has the later counts too.
TEST_F(TrafficShapeTest, ASetSealedASliceAtATimeReadsAsItsRecordsThroughoutAndRepacksAfterACount)
{
    Sessions sessions(*this);
    Environment& environment = sessions.m_Environment;
    Traffic& sample = sessions.m_Sample;
    Traffic& reference = sessions.m_Reference;
    const auto count = [&](std::uint32_t length) {
        sessions.Count(
            1000, [&](int) { return sessions.m_Destination; }, [&](int) { return length; });
    };
    Traffic set(&environment);
    TupleCounter counter;
    count(64);
    counter.MergeSample(set, sample);
    reference.MergeSample(sample);
    sample.ClearSample();

    // 1000 records in slices of 256: three partial steps, then the last.
    int steps = 1;
    for (; !set.SealSome(256); ++steps) {
        EXPECT_TRUE(set.IsSealing());
        EXPECT_FALSE(set.IsSealed());
        ExpectSameConversations(set, reference);
        if (HasFatalFailure())
            return;
    }
    EXPECT_EQ(steps, 4);
    EXPECT_TRUE(set.IsSealed());
    ExpectSameConversations(set, reference);

    // Another set, counted into again after its first slice.
    Traffic again(&environment);
    TupleCounter againCounter;
    count(64);
    againCounter.MergeSample(again, sample);
    Traffic againReference(&environment);
    againReference.MergeSample(sample);
    sample.ClearSample();
    EXPECT_FALSE(again.SealSome(256));
    EXPECT_TRUE(again.IsSealing());
    count(300);
    againCounter.MergeSample(again, sample);
    againReference.MergeSample(sample);
    sample.ClearSample();
    EXPECT_FALSE(again.IsSealing());
    EXPECT_TRUE(again.IsFlat());
    again.SealFlat();
    EXPECT_TRUE(again.IsSealed());
    ExpectSameConversations(again, againReference);

    set.RemoveAll();
    again.RemoveAll();
    reference.RemoveAll();
    againReference.RemoveAll();
}

// A destination host whose addresses change in place, as a host table's
// host does when a station takes another address. The set holds three
// conversations of one shape, to the changed host (first: MAC 3, IP
// 93.0.0.5), to another station (MAC 4, IP 93.0.0.6) and to a distinct host
// with MAC 3 and IP 93.0.0.7; then the changed host's addresses change and a
// station is looked up.
enum class AddressChange { ReplaceIp, ReplaceMac, RemoveIp, AddIpx };

struct AddressChangeCase {
    const char* m_Name;
    AddressChange m_Change;
    // The station looked up (-1: no address of that kind).
    int m_Mac, m_Ip, m_Ipx;
    // The conversation it counts in (0 changed, 1 other, 2 twin), -1 none.
    int m_Expected;
};

void PrintTo(const AddressChangeCase& c, std::ostream* out)
{
    *out << c.m_Name;
}

class TrafficAddressChangeTest : public TrafficShapeTest, public ::testing::WithParamInterface<AddressChangeCase> {};

TEST_P(TrafficAddressChangeTest, TheStationCountsWhereItsCurrentAddressesSay)
{
    const AddressChangeCase& c = GetParam();
    HostAddress* source = Host(9, 1, -1, false);
    HostAddress* changed = Host(3, 5, -1, false);
    HostAddress* const destinations[] = {changed, Host(4, 6, -1, false), Host(3, 7, -1, false)};
    Traffic traffic;
    std::vector<Conversation*> members;
    for (HostAddress* destination : destinations) {
        auto conversation = std::make_unique<Conversation>(Make(source, destination, 80));
        members.push_back(conversation.get());
        ASSERT_TRUE(traffic.Add(std::move(conversation)));
    }
    const Tuple* known = Make(source, changed, 80);
    ASSERT_EQ(traffic.FindForNewTuple(*known), members[0]);

    switch (c.m_Change) {
    case AddressChange::ReplaceIp: changed->SetIp(IpEntry(7), HostAddressAuthoritative); break;
    case AddressChange::ReplaceMac: changed->SetMac(MacEntry(8), HostAddressAuthoritative); break;
    case AddressChange::RemoveIp: changed->SetIp(nullptr, HostAddressUnknown); break;
    case AddressChange::AddIpx: changed->SetIpx(IpxEntry(1), HostAddressAuthoritative); break;
    }
    const Tuple* station = Make(source, Host(c.m_Mac, c.m_Ip, c.m_Ipx, false), 80);
    const Conversation* expected = c.m_Expected >= 0 ? members[static_cast<std::size_t>(c.m_Expected)] : nullptr;
    ASSERT_EQ(FirstExactMatch(members, *station), expected) << "the linear reference";
    EXPECT_EQ(traffic.FindForNewTuple(*station), expected) << "through the shapes";
    EXPECT_EQ(traffic.FindForNewTuple(*known), members[0]) << "the changed host itself, through the shapes";

    // A conversation entered after the change is chained under the
    // addresses of now.
    auto later = std::make_unique<Conversation>(Make(source, Host(3, 9, -1, false), 80));
    members.push_back(later.get());
    ASSERT_TRUE(traffic.Add(std::move(later)));
    const Tuple* latecomer = Make(source, Host(3, 9, -1, false), 80);
    EXPECT_EQ(traffic.FindForNewTuple(*station), expected) << "through the shapes, one member later";
    EXPECT_EQ(traffic.FindForNewTuple(*latecomer), FirstExactMatch(members, *latecomer)) << "the latecomer";

    Tuple::CountFieldChange(); // untrusted shapes: the session index answers
    EXPECT_EQ(traffic.FindForNewTuple(*station), expected) << "through the session index";
    EXPECT_EQ(traffic.FindForNewTuple(*latecomer), FirstExactMatch(members, *latecomer))
        << "the latecomer, through the session index";
}

const AddressChangeCase kAddressChanges[] = {
    {"AStationWithTheReplacedIpCountsWithTheChangedHostBeforeALaterTwin", AddressChange::ReplaceIp, 3, 7, -1, 0},
    {"AStationWithOnlyTheReplacedIpCountsWithTheChangedHost", AddressChange::ReplaceIp, -1, 7, -1, 0},
    {"AStationWithTheFormerIpCountsNowhere", AddressChange::ReplaceIp, 3, 5, -1, -1},
    {"AStationWithOnlyTheUnchangedMacCountsWithTheChangedHost", AddressChange::ReplaceIp, 3, -1, -1, 0},
    {"AStationWithTheReplacedMacCountsWithTheChangedHost", AddressChange::ReplaceMac, 8, 5, -1, 0},
    {"AStationWithTheFormerMacCountsNowhere", AddressChange::ReplaceMac, 3, 5, -1, -1},
    {"AStationWithOnlyTheReplacedMacCountsWithTheChangedHost", AddressChange::ReplaceMac, 8, -1, -1, 0},
    {"AStationWithTheMacOfAHostThatLostItsIpCountsWithItWhateverItsIp", AddressChange::RemoveIp, 3, 9, -1, 0},
    {"AHostThatLostItsIpComesBeforeALaterTwinOfAnotherIp", AddressChange::RemoveIp, 3, 7, -1, 0},
    {"AStationWithTheFormerAddressesOfAHostThatLostItsIpCountsWithIt", AddressChange::RemoveIp, 3, 5, -1, 0},
    {"AStationWithTheAddedIpxCountsWithTheChangedHost", AddressChange::AddIpx, 3, 5, 1, 0},
    {"AStationWithAnotherIpxCountsNowhere", AddressChange::AddIpx, 3, 5, 2, -1},
    {"AnAddedIpxLeavesTheTwinItsStation", AddressChange::AddIpx, 3, 7, -1, 2},
};
INSTANTIATE_TEST_SUITE_P(AddressesChangedInPlace, TrafficAddressChangeTest, ::testing::ValuesIn(kAddressChanges),
                         [](const auto& info) { return std::string(info.param.m_Name); });

} // namespace

namespace {

// Counts the frames of every conversation by tuple.
std::vector<std::int64_t> PacketsByPosition(const Traffic& traffic)
{
    std::vector<std::int64_t> packets;
    for (int i = 0; i < traffic.GetCount(); ++i)
        packets.push_back(traffic.GetConversation(i)->GetTraffic().GetPackets());
    return packets;
}

} // namespace

// Samples emptied and filled again every tick, and merged into a set that
// grows its look-up tables ahead of need: the same conversations and counts
// as without, and never growth ahead without a forecast.
TEST_F(TrafficTest, SamplesEmptiedAndMergedWithGrowthAheadGiveTheSameConversations)
{
    Traffic sample(&m_Environment);
    Traffic grown(&m_Environment);
    Traffic plain(&m_Environment);
    int grewAhead = 0;
    std::uint8_t from = 1;
    // Rounds of 600 new conversations (one source station each round to
    // 60 destinations, ten services), then a round of known ones only.
    for (int round = 0; round < 14; ++round) {
        const bool fresh = round < 13;
        for (std::uint8_t to = 100; to < 160; ++to) {
            for (std::uint16_t service = 0; service < 10; ++service) {
                const std::uint8_t source = fresh ? from : 1;
                TestPacket packet(UdpFrame(source, to, 1030, static_cast<std::uint16_t>(2000 + service)),
                                  static_cast<std::uint64_t>(round + 1));
                ASSERT_TRUE(sample.AddPacket(packet));
            }
        }
        ++from;
        grown.Merge(sample);
        plain.Merge(sample);
        EXPECT_EQ(grown.GetLastMergeAdded(), fresh ? 600u : 0u) << round;
        if (grown.GrowAhead(16))
            ++grewAhead;
        if (!fresh) {
            EXPECT_FALSE(grown.GrowAhead(16)) << "nothing added by the last merge: no forecast";
        }
        // The sample is emptied as a tick does, keeping its tables, and
        // finds nothing of its former conversations.
        sample.RemoveAll();
        EXPECT_EQ(sample.GetCount(), 0);
        TestPacket known(UdpFrame(1, 100, 1030, 2000), 99);
        EXPECT_EQ(sample.FindConversation(*m_Environment.GetPacketTuple(known)), nullptr);
    }
    EXPECT_GT(grewAhead, 0) << "the tables reached the size where they grow ahead";
    ASSERT_EQ(grown.GetCount(), 13 * 600);
    EXPECT_EQ(PacketsByPosition(grown), PacketsByPosition(plain));
    EXPECT_EQ(grown.GetConversation(0)->GetTraffic().GetPackets(), 2) << "merged twice: once fresh, once known";
    // Every conversation is found by its tuple after the growth.
    for (int i = 0; i < grown.GetCount(); ++i) {
        const Conversation* conversation = grown.GetConversation(i);
        ASSERT_EQ(grown.FindConversation(*conversation->GetTuple()), conversation) << i;
    }
}
