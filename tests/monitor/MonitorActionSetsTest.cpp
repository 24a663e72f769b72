// A tuple's action sets: the one array a frame walks (current, then total,
// then latest, each in attachment order), actions detached and attached by
// an action while a frame walks it, the tuple's sets outliving a walk that
// detaches their last action, memory running out while attaching, and a
// known tuple's frame reaching its actions without allocating.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <vector>

#include "capture/accounting/ActiveDataSet.h"
#include "capture/accounting/Environment.h"
#include "capture/accounting/TuplePool.h"
#include "monitor/MonitorActionPool.h"
#include "monitor/MonitorActionSets.h"
#include "tests/capture/AccountingTestSupport.h"
#include "tests/capture/CaptureFakes.h"
#include "tests/monitor/FailingAllocation.h"
#include "tests/monitor/MonitorActionTestSupport.h"
#include "tests/support/AllocationCounter.h"

namespace {

using accounting_test::TestPacket;
using monitor_test::FailAfter;
using monitor_test::TestAction;
using monitor_test::TestElement;

constexpr std::int32_t kCurrent = MonitorData::TARGET_CURRENT;
constexpr std::int32_t kTotal = MonitorData::TARGET_TOTAL;
constexpr std::int32_t kLatest = MonitorData::TARGET_LATEST;

// An action that logs each frame it sees and then runs a hook (which may
// change the sets the frame is walking).
class HookAction final : public TestAction {
public:
    HookAction(std::uint64_t identifier, std::int32_t target, std::vector<std::uint64_t>& log)
        : TestAction(identifier, target, DATA_PERIODIC, TimeSpan(1, TimeUnitSeconds))
    {
        m_PacketLog = &log;
        AddSelection(std::make_unique<Tuple>());
        SplitSelections(std::make_unique<TestElement>());
    }
    void AccountPacket(const Packet& packet, TAO* conversation) override
    {
        TestAction::AccountPacket(packet, conversation);
        if (m_Hook) {
            // Once: a later frame walks the settled array.
            auto hook = std::move(m_Hook);
            m_Hook = nullptr;
            hook();
        }
    }
    std::int64_t Frames() const { return static_cast<TestElement*>(GetData()->GetAt(0))->m_Statistic.GetPackets(); }

    std::function<void()> m_Hook;
};

class ActionSetsTest : public ::testing::Test {
public:
    ActionSetsTest() : m_Packet(frames::UdpFrame(1, 2, 1030, 53), 133'000'000'000'000'000ULL) {}

    HookAction& Make(std::uint64_t identifier, std::int32_t target)
    {
        m_Actions.push_back(std::make_unique<HookAction>(identifier, target, m_Log));
        return *m_Actions.back();
    }
    // One frame through the sets; the identifiers in the order reached.
    std::vector<std::uint64_t> Walk()
    {
        m_Log.clear();
        m_Sets->AccountPacket(m_Packet, nullptr);
        return m_Log;
    }
    static std::vector<std::uint64_t> IdsOf(const MonitorActionSets::TargetList& list)
    {
        std::vector<std::uint64_t> ids;
        for (std::size_t i = 0; i < list.GetSize(); ++i)
            ids.push_back(list.GetAt(i)->GetIdentifier());
        return ids;
    }

    // The sets under test, made anew for each case of a table.
    struct Sets {
        std::unique_ptr<MonitorActionSets> m_Sets = std::make_unique<MonitorActionSets>();
        MonitorActionSets* operator->() const { return m_Sets.get(); }
        void Renew() { m_Sets = std::make_unique<MonitorActionSets>(); }
    };

    std::vector<std::uint64_t> m_Log;
    std::vector<std::unique_ptr<HookAction>> m_Actions;
    TestPacket m_Packet;
    Sets m_Sets;
};

using Ids = std::vector<std::uint64_t>;

TEST_F(ActionSetsTest, FramesReachCurrentThenTotalThenLatestInAttachmentOrder)
{
    struct Step {
        std::uint64_t m_Id;
        std::int32_t m_Target;
    };
    const Step steps[] = {{1, kTotal}, {2, kLatest}, {3, kCurrent}, {4, kTotal}, {5, kCurrent}, {6, kLatest}};
    for (const Step& step : steps)
        EXPECT_TRUE(m_Sets->AddAction(&Make(step.m_Id, step.m_Target)));
    EXPECT_TRUE(m_Sets->AddAction(m_Actions[0].get())) << "listed already: nothing changes";

    EXPECT_EQ(m_Sets->GetCount(), 6u);
    EXPECT_EQ(m_Sets->GetTargetVector(), 7);
    EXPECT_EQ(IdsOf(m_Sets->GetCurrent()), (Ids{3, 5}));
    EXPECT_EQ(IdsOf(m_Sets->GetTotal()), (Ids{1, 4}));
    EXPECT_EQ(IdsOf(m_Sets->GetLatest()), (Ids{2, 6}));
    EXPECT_EQ(Walk(), (Ids{3, 5, 1, 4, 2, 6}));

    // A target's last action takes its bit along; the rest keep their order.
    m_Sets->RemoveAction(m_Actions[0].get());
    m_Sets->RemoveAction(m_Actions[3].get());
    EXPECT_EQ(m_Sets->GetTargetVector(), kCurrent | kLatest);
    EXPECT_FALSE(m_Sets->HasAction(m_Actions[0].get()));
    EXPECT_EQ(Walk(), (Ids{3, 5, 2, 6}));
    // Attached again: at the end of its target's actions.
    EXPECT_TRUE(m_Sets->AddAction(m_Actions[2].get()));
    m_Sets->RemoveAction(m_Actions[2].get());
    m_Sets->AddAction(m_Actions[2].get());
    EXPECT_EQ(Walk(), (Ids{5, 3, 2, 6}));

    // Another target is not listed.
    HookAction& none = Make(9, MonitorData::TARGET_NONE);
    EXPECT_FALSE(m_Sets->AddAction(&none));
    EXPECT_FALSE(m_Sets->HasAction(&none));
}

// Each case: the hook of the action named runs after it saw the frame and
// changes the sets; then the actions the frame still reached, and the order
// of the next frame.
TEST_F(ActionSetsTest, ActionsChangedWhileAFrameWalksTheSets)
{
    struct Case {
        const char* m_Name;
        std::function<void(ActionSetsTest&)> m_Change;
        Ids m_ThisFrame;
        Ids m_NextFrame;
        std::int32_t m_TargetsAfter;
    };
    // Actions 1, 2 current; 3, 4 total; 5 latest. Action 2's hook changes.
    auto at = [](ActionSetsTest& t, std::size_t i) { return t.m_Actions[i].get(); };
    const Case cases[] = {
        {"one not reached yet is detached", [&](ActionSetsTest& t) { t.m_Sets->RemoveAction(at(t, 3)); },
         Ids{1, 2, 3, 5}, Ids{1, 2, 3, 5}, 7},
        {"the walking action detaches itself", [&](ActionSetsTest& t) { t.m_Sets->RemoveAction(at(t, 1)); },
         Ids{1, 2, 3, 4, 5}, Ids{1, 3, 4, 5}, 7},
        {"one already reached is detached", [&](ActionSetsTest& t) { t.m_Sets->RemoveAction(at(t, 0)); },
         Ids{1, 2, 3, 4, 5}, Ids{2, 3, 4, 5}, 7},
        {"a whole target is detached",
         [&](ActionSetsTest& t) {
             t.m_Sets->RemoveAction(at(t, 2));
             t.m_Sets->RemoveAction(at(t, 3));
         },
         Ids{1, 2, 5}, Ids{1, 2, 5}, kCurrent | kLatest},
        {"one attached meanwhile waits for the next frame",
         [&](ActionSetsTest& t) {
             t.m_Sets->AddAction(at(t, 5)); // current
             t.m_Sets->AddAction(at(t, 6)); // latest
         },
         Ids{1, 2, 3, 4, 5}, Ids{1, 2, 6, 3, 4, 5, 7}, 7},
        {"detached and attached again: reached from the next frame, last of its target",
         [&](ActionSetsTest& t) {
             t.m_Sets->RemoveAction(at(t, 2));
             t.m_Sets->AddAction(at(t, 2));
         },
         Ids{1, 2, 4, 5}, Ids{1, 2, 4, 3, 5}, 7},
        {"attached meanwhile and detached again",
         [&](ActionSetsTest& t) {
             t.m_Sets->AddAction(at(t, 5));
             EXPECT_TRUE(t.m_Sets->HasAction(at(t, 5)));
             t.m_Sets->RemoveAction(at(t, 5));
             EXPECT_FALSE(t.m_Sets->HasAction(at(t, 5)));
         },
         Ids{1, 2, 3, 4, 5}, Ids{1, 2, 3, 4, 5}, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_Name);
        m_Sets.Renew();
        m_Actions.clear();
        m_Sets->AddAction(&Make(1, kCurrent));
        m_Sets->AddAction(&Make(2, kCurrent));
        m_Sets->AddAction(&Make(3, kTotal));
        m_Sets->AddAction(&Make(4, kTotal));
        m_Sets->AddAction(&Make(5, kLatest));
        Make(6, kCurrent);
        Make(7, kLatest);
        m_Actions[1]->m_Hook = [&] { c.m_Change(*this); };
        EXPECT_EQ(Walk(), c.m_ThisFrame);
        EXPECT_EQ(Walk(), c.m_NextFrame);
        EXPECT_EQ(m_Sets->GetTargetVector(), c.m_TargetsAfter);
        EXPECT_EQ(m_Sets->GetCount(), c.m_NextFrame.size());
        EXPECT_EQ(m_Sets->GetCurrent().GetSize() + m_Sets->GetTotal().GetSize() + m_Sets->GetLatest().GetSize(),
                  c.m_NextFrame.size());
    }
}

TEST_F(ActionSetsTest, TuplesAttachedAlikeShareOneListAndEachChangesOnlyItsOwn)
{
    HookAction& a = Make(1, kCurrent);
    HookAction& b = Make(2, kTotal);
    HookAction& c = Make(3, kCurrent);
    MonitorActionSets first;
    MonitorActionSets second;
    MonitorActionSets third;
    for (MonitorActionSets* sets : {&first, &second, &third})
        for (HookAction* action : {&a, &b, &c})
            EXPECT_TRUE(sets->AddNewAction(action));
    EXPECT_TRUE(first.SharesLayout(second));
    EXPECT_TRUE(first.SharesLayout(third));
    EXPECT_EQ(IdsOf(second.GetCurrent()), (Ids{1, 3}));
    EXPECT_EQ(IdsOf(second.GetTotal()), (Ids{2}));

    // Taking an action out of two of them moves both to one list without
    // it; the third keeps all three.
    first.RemoveAction(&a);
    second.RemoveAction(&a);
    EXPECT_TRUE(first.SharesLayout(second));
    EXPECT_FALSE(first.SharesLayout(third));
    EXPECT_EQ(IdsOf(first.GetCurrent()), (Ids{3}));
    EXPECT_EQ(IdsOf(third.GetCurrent()), (Ids{1, 3}));
    EXPECT_TRUE(third.HasAction(&a));
    EXPECT_FALSE(second.HasAction(&a));

    // An action that leaves during a frame of one tuple leaves that tuple
    // only: the frame of the other still reaches it.
    c.m_Hook = [&] { first.RemoveAction(&b); };
    m_Log.clear();
    first.AccountPacket(m_Packet, nullptr);
    EXPECT_EQ(m_Log, (Ids{3}));
    EXPECT_EQ(IdsOf(first.GetTotal()), Ids{});
    m_Log.clear();
    second.AccountPacket(m_Packet, nullptr);
    EXPECT_EQ(m_Log, (Ids{3, 2}));
    m_Log.clear();
    third.AccountPacket(m_Packet, nullptr);
    EXPECT_EQ(m_Log, (Ids{1, 3, 2}));
}

TEST_F(ActionSetsTest, AnActionMadeWhereALeavingOneWasGetsAListOfItsOwnTarget)
{
    // Tuples that meet the same actions in the same order take the lists
    // kept for the steps before them; when an action leaves, a new one may
    // be made at its address, and no kept step may stand for it.
    HookAction& a = Make(1, kCurrent);
    {
        MonitorActionSets first;
        MonitorActionSets second;
        EXPECT_TRUE(first.AddNewAction(&a));
        EXPECT_TRUE(second.AddNewAction(&a));
        EXPECT_TRUE(first.SharesLayout(second));
        first.RemoveAction(&a);
        second.RemoveAction(&a);
    }
    HookAction* slot = &a;
    slot->~HookAction();
    new (slot) HookAction(1, kTotal, m_Log);

    for (int i = 0; i < 2; ++i) {
        MonitorActionSets later;
        EXPECT_TRUE(later.AddNewAction(slot));
        EXPECT_EQ(IdsOf(later.GetCurrent()), Ids{});
        EXPECT_EQ(IdsOf(later.GetTotal()), (Ids{1}));
        EXPECT_EQ(later.GetTargetVector(), kTotal);
    }
}

TEST_F(ActionSetsTest, TuplesTakingTheSameRunOfActionsShareItsListUntilTheActionsLeave)
{
    // New tuples meet the actions in one order and take them as a run; a
    // run made of actions at the addresses of ones that left lists the new
    // actions with their own targets.
    HookAction& a = Make(1, kCurrent);
    HookAction& b = Make(2, kTotal);
    HookAction& c = Make(3, kCurrent);
    MonitorAction* const run[] = {&a, &b, &c};
    {
        MonitorActionSets first;
        MonitorActionSets second;
        MonitorActionSets partly;
        first.AddNewActions(run, 3);
        second.AddNewActions(run, 3);
        partly.AddNewActions(run, 2);
        EXPECT_TRUE(first.SharesLayout(second));
        EXPECT_FALSE(first.SharesLayout(partly));
        EXPECT_EQ(IdsOf(second.GetCurrent()), (Ids{1, 3}));
        EXPECT_EQ(IdsOf(second.GetTotal()), (Ids{2}));
        EXPECT_EQ(IdsOf(partly.GetCurrent()), (Ids{1}));
        MonitorActionSets again;
        again.AddNewActions(run, 3);
        EXPECT_TRUE(again.SharesLayout(first)) << "a shorter run between does not lose the longer one";
    }
    for (HookAction* leaving : {&a, &c}) {
        const std::uint64_t identifier = leaving->GetIdentifier();
        leaving->~HookAction();
        new (leaving) HookAction(identifier, kLatest, m_Log);
    }
    MonitorActionSets later;
    later.AddNewActions(run, 3);
    EXPECT_EQ(IdsOf(later.GetCurrent()), Ids{});
    EXPECT_EQ(IdsOf(later.GetTotal()), (Ids{2}));
    EXPECT_EQ(IdsOf(later.GetLatest()), (Ids{1, 3}));
    EXPECT_EQ(later.GetTargetVector(), kTotal | kLatest);
}

TEST_F(ActionSetsTest, MemoryRunningOutWhileAttachingListsNothing)
{
    // The array has room for 16; the 17th needs more.
    for (std::uint64_t id = 1; id <= 16; ++id)
        ASSERT_TRUE(m_Sets->AddAction(&Make(id, id % 2 == 0 ? kTotal : kCurrent)));
    const Ids before = Walk();
    HookAction& extra = Make(17, kCurrent);
    {
        FailAfter fail(0);
        EXPECT_THROW(m_Sets->AddAction(&extra), std::bad_alloc);
    }
    EXPECT_FALSE(m_Sets->HasAction(&extra));
    EXPECT_EQ(m_Sets->GetCount(), 16u);
    EXPECT_EQ(Walk(), before);

    // The same while a frame walks: the walk goes on, nothing is listed.
    m_Actions[0]->m_Hook = [&] {
        FailAfter fail(0);
        EXPECT_THROW(m_Sets->AddAction(&extra), std::bad_alloc);
    };
    EXPECT_EQ(Walk(), before);
    EXPECT_EQ(Walk(), before);
    EXPECT_TRUE(m_Sets->AddAction(&extra));
    EXPECT_EQ(Walk().size(), 17u);
}

// Through a tuple: a frame whose action detaches every action from the tuple
// keeps the tuple's sets until the walk is over; the tuple lets them go then.
TEST(ActionSetsTupleTest, TheLastActionDetachedDuringAFrameLeavesTheTupleAfterIt)
{
    std::vector<std::uint64_t> log;
    HookAction first(1, kCurrent, log);
    HookAction second(2, kTotal, log);
    HookAction third(3, kLatest, log);
    Tuple tuple;
    const TupleActionBinder& binder = MonitorActionSets::GetBinder();
    for (HookAction* action : {&first, &second, &third})
        ASSERT_TRUE(tuple.AttachAction(action, binder));
    first.m_Hook = [&] {
        for (HookAction* action : {&first, &second, &third})
            tuple.DetachAction(action);
        EXPECT_NE(tuple.GetActions(), nullptr) << "the walk is still in the sets";
        EXPECT_FALSE(tuple.HasAction(&second));
    };
    TestPacket packet(frames::UdpFrame(1, 2, 1030, 53), 133'000'000'000'000'000ULL);
    tuple.StampFromPacket(packet, nullptr);
    EXPECT_EQ(log, (std::vector<std::uint64_t>{1}));
    EXPECT_EQ(tuple.GetActions(), nullptr);
    EXPECT_EQ(first.Frames(), 1);
    EXPECT_EQ(second.Frames(), 0);

    // Attached again, they see the next frame as before.
    for (HookAction* action : {&third, &second, &first})
        ASSERT_TRUE(tuple.AttachAction(action, binder));
    log.clear();
    tuple.StampFromPacket(packet, nullptr);
    EXPECT_EQ(log, (std::vector<std::uint64_t>{1, 2, 3}));
}

// A live data set of its own, with the monitor's pools on its tuples.
class ActionSetsFrameTest : public ::testing::Test {
protected:
    SettableClock clock{Timestamp::FromFileTime(133'000'000'000'000'000ULL)};
    Environment environment{false, std::make_unique<TuplePool>(true)};
    ActiveDataSet dataSet{TimeSpan(1, TimeUnitHours), TimeSpan(5, TimeUnitMinutes),
                          TimeSpan(500, TimeUnitMilliseconds), &clock, {}, &environment};
    MonitorActionPools pools{&environment};
};

// A frame of a known tuple and conversation, with installed actions of every
// target attached, allocates nothing.
TEST_F(ActionSetsFrameTest, AKnownTuplesFrameReachesItsActionsWithoutAllocating)
{
    if (!allocation_counter::Available())
        GTEST_SKIP() << "allocations are counted only under a sanitizer";
    std::vector<std::uint64_t> log;
    std::vector<HookAction*> actions;
    const std::int32_t targets[] = {kTotal, kCurrent, kLatest, kCurrent};
    for (std::size_t i = 0; i < 4; ++i) {
        auto action = std::make_unique<HookAction>(i + 1, targets[i], log);
        ASSERT_TRUE(pools.m_TrendPool.Install(action.get()));
        actions.push_back(action.release());
    }
    // The first frames make the tuple and conversation and warm the host
    // table's caches.
    for (int i = 0; i < 3; ++i) {
        TestPacket first(frames::UdpFrame(1, 2, 1030, 53), clock.Now().GetFileTime());
        ASSERT_TRUE(dataSet.AddPacket(first));
    }
    log.clear();
    TestPacket second(frames::UdpFrame(1, 2, 1030, 53), clock.Now().GetFileTime());
    int allocations = 0;
    {
        allocation_counter::Scope scope;
        ASSERT_TRUE(dataSet.AddPacket(second));
        allocations = scope.Count();
    }
    EXPECT_EQ(allocations, 0);
    // The actions get the sample's frames (four frames of one tuple) at once
    // when it closes, in the same order as one frame.
    dataSet.DeliverSampleToActions();
    EXPECT_EQ(log, (std::vector<std::uint64_t>{2, 4, 1, 3}));
    EXPECT_EQ(actions[0]->Frames(), 4);
}


// A row that counts any tuple's frames alike, so its action gathers them.
class GatheringElement final : public TestElement {
public:
    bool CountsWithoutTuple(const MonitorAction&) const override { return true; }
};

// An action of one such row on every tuple.
class GatheringAction final : public TestAction {
public:
    GatheringAction(std::uint64_t identifier, std::vector<std::uint64_t>& log)
        : TestAction(identifier, kCurrent, DATA_PERIODIC, TimeSpan(1, TimeUnitSeconds))
    {
        m_PacketLog = &log;
        AddSelection(std::make_unique<Tuple>());
        AddMergedElement(std::make_unique<GatheringElement>(), -1);
    }
    std::int64_t Frames() const { return static_cast<TestElement*>(GetData()->GetAt(0))->m_Statistic.GetPackets(); }
};

// Tuples sharing a list of actions of which some gather: those get the
// tuples' sum once per delivery, the others each tuple's sample, and no
// frame is counted twice or lost, delivery after delivery.
TEST_F(ActionSetsFrameTest, SharedActionsThatGatherTakeTheSumAndTheOthersEachTuplesSample)
{
    std::vector<std::uint64_t> log;
    auto* first = new GatheringAction(1, log);
    auto* each = new HookAction(2, kCurrent, log);
    auto* second = new GatheringAction(3, log);
    for (MonitorAction* action : std::initializer_list<MonitorAction*>{first, each, second})
        ASSERT_TRUE(pools.m_TrendPool.Install(action));
    ASSERT_TRUE(first->GathersSamples());
    ASSERT_FALSE(each->GathersSamples());

    // Three tuples: from station 1 to stations 2, 3 and 4.
    const auto frames = [&](int destination, int count) {
        for (int i = 0; i < count; ++i) {
            TestPacket packet(frames::UdpFrame(1, destination, 1030, 53), clock.Now().GetFileTime());
            ASSERT_TRUE(dataSet.AddPacket(packet));
        }
    };
    frames(2, 3);
    frames(3, 2);
    frames(4, 1);
    dataSet.DeliverSampleToActions();
    // Only the action that does not gather is reached tuple by tuple.
    EXPECT_EQ(log, (std::vector<std::uint64_t>{2, 2, 2}));
    EXPECT_EQ(first->Frames(), 6);
    EXPECT_EQ(each->Frames(), 6);
    EXPECT_EQ(second->Frames(), 6);

    log.clear();
    frames(3, 4);
    frames(2, 1);
    dataSet.DeliverSampleToActions();
    EXPECT_EQ(log, (std::vector<std::uint64_t>{2, 2}));
    EXPECT_EQ(first->Frames(), 11);
    EXPECT_EQ(each->Frames(), 11);
    EXPECT_EQ(second->Frames(), 11);

    // An action leaving with a sum still to deliver takes nothing more; the
    // others count on.
    frames(4, 2);
    ASSERT_TRUE(pools.m_TrendPool.Remove(second));
    delete second;
    dataSet.DeliverSampleToActions();
    EXPECT_EQ(first->Frames(), 13);
    EXPECT_EQ(each->Frames(), 13);
}

} // namespace
