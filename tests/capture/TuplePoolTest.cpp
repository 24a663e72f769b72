// The tuple pool: members and indexes, the exact-field look-up against the
// linear FindEquivalent, members coming and going in mixed order, offers of
// new tuples, failure under memory exhaustion and the self-check.
#include <gtest/gtest.h>

#include <cstddef>
#include <map>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "capture/accounting/Environment.h"
#include "capture/hosts/HostAddress.h"
#include "capture/accounting/Traffic.h"
#include "capture/accounting/TuplePool.h"
#include "tests/capture/AccountingTestSupport.h"
#include "tests/capture/CaptureFakes.h"

namespace {

using namespace accounting_test;

// Exposes the indexes so a test can damage them.
class OpenTuplePool : public TuplePool {
public:
    using TuplePool::TuplePool;
    SessionProtocolIndex& SessionIndex()
    {
        CatchUp();
        return m_SessionProtocolIndex;
    }
    bool m_FailCreate = false;
    bool m_FailNewTuple = false;

    std::unique_ptr<TAO> CreateMember(const TAO& model) override
    {
        if (m_FailCreate)
            throw std::bad_alloc();
        return TuplePool::CreateMember(model);
    }

protected:
    std::unique_ptr<Tuple> NewTuple(const TupleFields& fields) override
    {
        if (m_FailNewTuple)
            throw std::bad_alloc();
        return TuplePool::NewTuple(fields);
    }
};

TupleFields Fields(std::uint16_t session, std::uint16_t refSession = 0)
{
    TupleFields fields;
    fields.m_Source = &g_NullHostAddress;
    fields.m_Destination = &g_NullHostAddress;
    fields.m_DataLink = 1;
    fields.m_Network = 2;
    fields.m_Transport = 3;
    fields.m_Session = session;
    fields.m_RefSession = refSession;
    return fields;
}

TEST(TuplePool, KnownFieldsGiveTheSameTupleAndNewFieldsANewOne)
{
    TuplePool pool;
    Tuple* a = pool.FindOrAddTuple(Fields(10));
    Tuple* b = pool.FindOrAddTuple(Fields(11));
    // Reference sessions alone also make tuples distinct.
    Tuple* c = pool.FindOrAddTuple(Fields(10, 80));
    EXPECT_NE(a, b);
    EXPECT_NE(a, c);
    EXPECT_EQ(pool.FindOrAddTuple(Fields(10)), a);
    EXPECT_EQ(pool.GetCount(), 3);
    EXPECT_EQ(a->GetOwner(), &pool);
    EXPECT_EQ(pool.Find(*c), c);
    EXPECT_TRUE(pool.CheckIntegrity(true)) << pool.GetIntegrityText();
}

TEST(TuplePool, RemoveTakesOnlyMembersAndHandsTheExactEntryOn)
{
    TuplePool pool;
    Tuple* first = pool.FindOrAddTuple(Fields(10));
    // A second tuple of the same fields, added without the duplicate test.
    auto twin = std::make_unique<Tuple>(Fields(10));
    Tuple* second = twin.get();
    ASSERT_TRUE(pool.Add(std::move(twin)));
    EXPECT_EQ(pool.FindExact(Fields(10)), first);

    Tuple stranger(Fields(10));
    EXPECT_FALSE(pool.Remove(&stranger));
    EXPECT_EQ(pool.GetCount(), 2);

    EXPECT_TRUE(pool.Remove(first));
    EXPECT_EQ(pool.FindExact(Fields(10)), second);
    EXPECT_EQ(pool.FindOrAddTuple(Fields(10)), second);
    EXPECT_TRUE(pool.CheckIntegrity(true)) << pool.GetIntegrityText();
    pool.RemoveAll();
    EXPECT_EQ(pool.GetCount(), 0);
    EXPECT_EQ(pool.FindExact(Fields(10)), nullptr);
}

// A tuple pool takes tuples only; a conversation set takes conversations
// only. Refused members are not entered and are deleted with the pointer.
// Tuple numbers are dense from 0; a removed tuple's number waits until no
// counter can refer to it any more, then a new tuple takes it again.
TEST(TuplePool, NumbersAreDenseAndReusedOnlyOnceReleased)
{
    TuplePool pool;
    Tuple* a = pool.FindOrAddTuple(Fields(10));
    Tuple* b = pool.FindOrAddTuple(Fields(11));
    Tuple* c = pool.FindOrAddTuple(Fields(12));
    EXPECT_EQ(a->GetNumber(), 0u);
    EXPECT_EQ(b->GetNumber(), 1u);
    EXPECT_EQ(c->GetNumber(), 2u);
    EXPECT_EQ(pool.GetByNumber(1), b);

    ASSERT_TRUE(pool.Remove(b));
    EXPECT_EQ(pool.GetByNumber(1), nullptr);
    EXPECT_EQ(pool.FindOrAddTuple(Fields(13))->GetNumber(), 3u) << "held back while counters may name it";
    pool.ReleaseHeldNumbers();
    Tuple* e = pool.FindOrAddTuple(Fields(14));
    EXPECT_EQ(e->GetNumber(), 1u);
    EXPECT_EQ(pool.GetByNumber(1), e);
    EXPECT_EQ(pool.GetNumberLimit(), 4u);

    pool.RemoveAll();
    EXPECT_EQ(pool.FindOrAddTuple(Fields(10))->GetNumber(), 0u);
}

// A new tuple's entry link comes back with it, the one a later look-up of
// the tuple gives, so that a frame of a new tuple needs no second look-up.
TEST(TuplePool, ANewTupleHandsBackItsEntryLink)
{
    TuplePool pool;
    ConversationLink* link = nullptr;
    bool created = false;
    Tuple* a = pool.FindOrAddTuple(Fields(10), &link, &created);
    EXPECT_TRUE(created);
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link, pool.FindLink(*a));

    ConversationLink* again = nullptr;
    EXPECT_EQ(pool.FindOrAddTuple(Fields(10), &again, &created), a);
    EXPECT_FALSE(created);
    EXPECT_EQ(again, pool.FindLink(*a));
}

TEST(TuplePool, EachPoolRefusesTheOtherKindOfMember)
{
    TuplePool pool;
    Tuple* shared = pool.FindOrAddTuple(Fields(10));
    EXPECT_FALSE(pool.Add(std::make_unique<Conversation>(shared)));
    EXPECT_FALSE(pool.Add(nullptr));
    EXPECT_EQ(pool.GetCount(), 1);
    EXPECT_TRUE(pool.CheckIntegrity(true)) << pool.GetIntegrityText();

    Traffic traffic;
    EXPECT_FALSE(traffic.Add(std::make_unique<Tuple>(Fields(11))));
    EXPECT_FALSE(traffic.Add(nullptr));
    EXPECT_EQ(traffic.GetCount(), 0);
    EXPECT_TRUE(traffic.Add(std::make_unique<Conversation>(shared)));
    EXPECT_EQ(traffic.FindConversation(*shared), traffic.GetConversation(0));
}

TEST(TuplePool, FindOrAddWithoutMemoryGivesNullAndLeavesThePoolAsItWas)
{
    OpenTuplePool pool;
    Tuple* known = pool.FindOrAddTuple(Fields(10));
    Tuple model(Fields(12));
    pool.m_FailCreate = true;
    bool created = true;
    EXPECT_EQ(pool.FindOrAdd(model, &created), nullptr);
    EXPECT_FALSE(created);
    EXPECT_EQ(pool.GetCount(), 1);
    // A known member is still found.
    EXPECT_EQ(pool.FindOrAdd(*known, &created), known);
    EXPECT_FALSE(created);
    EXPECT_TRUE(pool.CheckIntegrity(true)) << pool.GetIntegrityText();
}

TEST(TuplePool, NewTupleWithoutMemoryPassesOnAndAddsNothing)
{
    OpenTuplePool pool(true);
    capture_fakes::NewTupleRecorder hook;
    pool.SetNewTupleHook(&hook);
    pool.m_FailNewTuple = true;
    EXPECT_THROW(pool.FindOrAddTuple(Fields(10)), std::bad_alloc);
    EXPECT_EQ(pool.GetCount(), 0);
    EXPECT_TRUE(hook.m_Offered.empty());
    EXPECT_TRUE(pool.CheckIntegrity(true)) << pool.GetIntegrityText();
}

TEST(TuplePool, OnlyTheLivePoolOffersNewTuplesOnce)
{
    capture_fakes::NewTupleRecorder hook;
    TuplePool live(true);
    live.SetNewTupleHook(&hook);
    Tuple* a = live.FindOrAddTuple(Fields(10));
    live.FindOrAddTuple(Fields(10));
    ASSERT_EQ(hook.m_Offered.size(), 1u);
    EXPECT_EQ(hook.m_Offered[0], a);

    // An offer that runs out of memory keeps the tuple.
    hook.m_Throw = true;
    Tuple* b = live.FindOrAddTuple(Fields(11));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(live.GetCount(), 2);

    capture_fakes::NewTupleRecorder privateHook;
    TuplePool other(false);
    other.SetNewTupleHook(&privateHook);
    other.FindOrAddTuple(Fields(10));
    EXPECT_TRUE(privateHook.m_Offered.empty());
}

TEST(TuplePoolIntegrity, ATupleListedTwiceFailsWithTheElementSetText)
{
    OpenTuplePool pool;
    pool.FindOrAddTuple(Fields(10));
    Tuple* b = pool.FindOrAddTuple(Fields(10, 7));
    ASSERT_TRUE(pool.CheckIntegrity(true)) << pool.GetIntegrityText();

    ASSERT_TRUE(pool.SessionIndex().Add(b, true));
    // Without force and with the switch off nothing is looked at.
    EXPECT_TRUE(pool.CheckIntegrity(false));
    EXPECT_FALSE(pool.CheckIntegrity(true));
    EXPECT_EQ(pool.GetIntegrityCode(), 22 + 6);
    EXPECT_EQ(pool.GetIntegrityText(), "_ELEMENT_SESSION_SET index 0 item 2\n\n");
}

TEST(TuplePoolIntegrity, AMemberMissingFromAnIndexFailsWithTheSizeText)
{
    OpenTuplePool pool;
    Tuple* a = pool.FindOrAddTuple(Fields(10));
    pool.FindOrAddTuple(Fields(11));
    ASSERT_TRUE(pool.SessionIndex().Remove(a));
    EXPECT_FALSE(pool.CheckIntegrity(true));
    EXPECT_EQ(pool.GetIntegrityText(), "_BAD_SIZE_SESSION 1 SessionProtocol items but 2 matrix elements\n\n");
}

TEST(TuplePoolIntegrity, FailureTexts)
{
    const struct {
        int m_Code, m_First, m_Second;
        const char* m_Text;
    } cases[] = {
        {1, 4, 0, "_BAD_ELEMENT 4\n\n"},
        {2, 3, 5, "_BAD_SIZE_SOURCE 3 Source items but 5 matrix elements\n\n"},
        {11, 1, 2, "_BAD_SIZE_REF_SESSION 1 ReferenceSession items but 2 matrix elements\n\n"},
        {15, 7, 0, "_ELEMENT_DATALINK_MISSING 7\n\n"},
        {23, 1, 2, "_ELEMENT_DESTINATION_SET index 1 item 2\n\n"},
        {36, 9, 0, "_BAD_NETWORK_ELEMENT 9\n\n"},
        {50, 2, 3, "_BAD_APPLICATION_LIST_ELEMENT index 2 item 3\n\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TuplePool::FormatIntegrityError(c.m_Code, c.m_First, c.m_Second), c.m_Text) << c.m_Code;
}

TEST(TuplePool, FormatListsEveryMemberAndTheIndexes)
{
    TuplePool pool;
    pool.FindOrAddTuple(Fields(10));
    ASSERT_TRUE(pool.CheckIntegrity(true));
    const std::string text = pool.Format(false);
    EXPECT_EQ(text.rfind("TuplePool (size 1)\n\nindex\tsrc\tdst\tif\tdata\tnetw\ttran\tsess\tpres\tappl\trefs\taddress"
                         "\t\tvalue\n0\t\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t",
                         0),
              0u)
        << text;
    EXPECT_NE(text.find("key=KEY_NONE"), std::string::npos);
    EXPECT_NE(text.find("m_ReferenceSessionIndex"), std::string::npos);
}

// On generated traffic between hundreds of stations, every tuple the hash gives
// is the first equivalent tuple of the pool in list order, as the linear
// search defines it.
// Tuples come and go in mixed order, some of them twins of a member (added
// without the duplicate test). Throughout, the members keep the order they
// came in, every remaining tuple is found (the exact look-up and the index
// walk give the first member of its fields), a removed one is found no more,
// and every index lists each member once.
TEST(TuplePool, ChurnKeepsOrderLookUpsAndIndexes)
{
    TuplePool pool;
    std::vector<Tuple*> members; // the expected members, in order
    std::vector<TupleFields> gone;
    std::mt19937 random(5);
    auto firstOf = [&](const TupleFields& fields) -> Tuple* {
        for (Tuple* member : members) {
            if (member->GetFields() == fields)
                return member;
        }
        return nullptr;
    };
    auto check = [&](int step) {
        SCOPED_TRACE(step);
        ASSERT_EQ(pool.GetCount(), static_cast<int>(members.size()));
        for (Tuple* member : members) {
            ASSERT_TRUE(pool.Contains(member));
            ASSERT_EQ(pool.FindExact(member->GetFields()), firstOf(member->GetFields()));
            ASSERT_EQ(pool.Find(*member), firstOf(member->GetFields()));
        }
        for (const TupleFields& fields : gone)
            ASSERT_EQ(pool.FindExact(fields), firstOf(fields));
        ASSERT_TRUE(pool.CheckIntegrity(true)) << pool.GetIntegrityText();
    };
    // Sessions repeat every 37 tuples, so the index lists grow long and
    // removals leave holes inside them.
    for (int step = 0; step < 3000; ++step) {
        const unsigned roll = random() % 10;
        if (roll < 6 || members.empty()) {
            const TupleFields fields = Fields(static_cast<std::uint16_t>(1 + step % 37),
                                              static_cast<std::uint16_t>(1 + step));
            members.push_back(pool.FindOrAddTuple(fields));
        } else if (roll < 7) {
            auto twin = std::make_unique<Tuple>(members[random() % members.size()]->GetFields());
            members.push_back(twin.get());
            ASSERT_TRUE(pool.Add(std::move(twin)));
        } else {
            const std::size_t at = random() % members.size();
            gone.push_back(members[at]->GetFields());
            ASSERT_TRUE(pool.Remove(members[at]));
            members.erase(members.begin() + static_cast<std::ptrdiff_t>(at));
        }
        if (step % 500 == 499)
            check(step);
    }
    check(3000);
    // Positions, asked for with holes between the members.
    for (std::size_t i = 0; i < members.size(); ++i) {
        ASSERT_EQ(pool.GetAt(static_cast<int>(i)), members[i]) << i;
        ASSERT_EQ(pool.IndexOf(members[i]), static_cast<int>(i)) << i;
    }
    // Emptied from both ends and the middle.
    while (!members.empty()) {
        const std::size_t at = members.size() % 3 == 0 ? 0 : members.size() % 3 == 1 ? members.size() - 1
                                                                                     : members.size() / 2;
        ASSERT_TRUE(pool.Remove(members[at]));
        members.erase(members.begin() + static_cast<std::ptrdiff_t>(at));
        if (!members.empty()) {
            ASSERT_EQ(pool.GetAt(0), members.front());
        }
    }
    EXPECT_TRUE(pool.IsEmpty());
    EXPECT_TRUE(pool.CheckIntegrity(true)) << pool.GetIntegrityText();
}

// The indexes are brought up to date only when read. Whenever they are read
// (often or seldom), their lists must be those that entering each member on
// arrival gives: each member under the fields it came with (a pooled tuple
// that changes a field stays where it was entered), in member order, and a
// removed member in none.
TEST(TuplePool, IndexesListEachMemberUnderItsArrivalFieldsInMemberOrder)
{
    struct Case {
        const char* m_Name;
        int m_ReadEvery; // read an index after this many steps (1: every step)
    };
    const Case cases[] = {{"read after every step", 1}, {"read seldom", 97}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_Name);
        std::vector<std::unique_ptr<HostAddress>> hosts;
        for (int i = 0; i < 5; ++i) {
            hosts.push_back(std::make_unique<HostAddress>());
            hosts.back()->SetOwner(&hosts);
        }
        TuplePool pool;
        struct Arrival {
            Tuple* m_Tuple;
            TupleFields m_Fields;
        };
        std::vector<Arrival> members; // in member order
        std::mt19937 random(11);
        using ListKey = std::pair<const void*, std::uint32_t>;
        using Lists = std::map<ListKey, std::vector<const TAO*>>;
        auto expected = [&](auto key) {
            Lists lists;
            for (const Arrival& member : members)
                lists[key(member.m_Fields)].push_back(member.m_Tuple);
            return lists;
        };
        auto actualOfHostIndex = [](const auto& index) {
            Lists lists;
            for (const auto& [host, element] : index.GetElementsInOrder()) {
                for (const auto& [session, list] : element->GetListsInOrder()) {
                    for (const TAO* member : list->GetMembers())
                        lists[{host, session}].push_back(member);
                }
            }
            return lists;
        };
        auto check = [&](int step) {
            SCOPED_TRACE(step);
            Lists bySession;
            for (const auto& [session, element] : pool.GetSessionProtocolIndex().GetElementsInOrder()) {
                for (const auto& [source, list] : element->GetListsInOrder()) {
                    for (const TAO* member : list->GetMembers())
                        bySession[{source, session}].push_back(member);
                }
            }
            ASSERT_EQ(bySession, expected([](const TupleFields& f) { return ListKey{f.m_Source, f.m_Session}; }));
            ASSERT_EQ(actualOfHostIndex(pool.GetSourceIndex()),
                      expected([](const TupleFields& f) { return ListKey{f.m_Source, f.m_Session}; }));
            ASSERT_EQ(actualOfHostIndex(pool.GetDestinationIndex()),
                      expected([](const TupleFields& f) { return ListKey{f.m_Destination, f.m_Session}; }));
            ASSERT_TRUE(pool.CheckIntegrity(true)) << pool.GetIntegrityText();
        };
        for (int step = 0; step < 1500; ++step) {
            const unsigned roll = random() % 10;
            if (roll < 6 || members.empty()) {
                TupleFields fields = Fields(static_cast<std::uint16_t>(1 + random() % 9),
                                            static_cast<std::uint16_t>(1 + step));
                fields.m_Source = hosts[random() % hosts.size()].get();
                fields.m_Destination = hosts[random() % hosts.size()].get();
                members.push_back({pool.FindOrAddTuple(fields), fields});
            } else if (roll < 8) {
                const std::size_t at = random() % members.size();
                ASSERT_TRUE(pool.Remove(members[at].m_Tuple));
                members.erase(members.begin() + static_cast<std::ptrdiff_t>(at));
            } else {
                // A pooled tuple changes its session number.
                members[random() % members.size()].m_Tuple->SetKeyValue(1 + random() % 9, KEY_SessionProtocol);
            }
            if (step % c.m_ReadEvery == c.m_ReadEvery - 1)
                check(step);
        }
        check(1500);
        // Emptied: the indexes empty too.
        for (const Arrival& member : members)
            ASSERT_TRUE(pool.Remove(member.m_Tuple));
        members.clear();
        check(1501);
    }
}

// A pooled tuple that changes a field stays the answer for the fields it
// came with; once it leaves, no look-up gives it any more, under whichever
// fields it was entered (also when it had taken over a second entry).
TEST(TuplePool, ATupleThatChangedFieldsLeavesNoEntryBehind)
{
    TuplePool pool;
    const TupleFields f = Fields(10);
    const TupleFields g = Fields(11);
    Tuple* other = pool.FindOrAddTuple(g);
    Tuple* changed = pool.FindOrAddTuple(f);
    changed->SetKeyValue(11, KEY_SessionProtocol); // now has the fields g
    EXPECT_EQ(pool.FindExact(f), changed);
    EXPECT_EQ(pool.FindOrAddTuple(f), changed);
    EXPECT_EQ(pool.FindExact(g), other);

    // The tuple of g leaves: the changed tuple, which has g now, takes its
    // entry over and so holds two.
    ASSERT_TRUE(pool.Remove(other));
    EXPECT_EQ(pool.FindExact(g), changed);
    EXPECT_EQ(pool.FindExact(f), changed);

    ASSERT_TRUE(pool.Remove(changed));
    EXPECT_EQ(pool.FindExact(f), nullptr);
    EXPECT_EQ(pool.FindExact(g), nullptr);
    Tuple* fresh = pool.FindOrAddTuple(f);
    EXPECT_EQ(fresh->GetFields(), f);
    EXPECT_EQ(pool.GetCount(), 1);
    EXPECT_TRUE(pool.CheckIntegrity(true)) << pool.GetIntegrityText();
}

TEST(TuplePool, ExactLookUpAgreesWithTheLinearSearchOnGeneratedTraffic)
{
    Environment environment;
    int frames = 0;
    for (const Bytes& bytes : MixedFrames(4000, 250, 7)) {
        TestPacket packet(bytes, 1000u + static_cast<std::uint64_t>(frames));
        Tuple* tuple = environment.GetPacketTuple(packet);
        ASSERT_NE(tuple, nullptr);
        Tuple probe(tuple->GetFields());
        ASSERT_EQ(environment.GetTuplePool().FindEquivalent(probe, true), tuple) << "frame " << frames;
        ++frames;
    }
    EXPECT_GT(environment.GetTuplePool().GetCount(), 1000);
    EXPECT_TRUE(environment.CheckIntegrity(0, true));
}

} // namespace
