// The monitor's actions on a live address world: registration on the tuples
// of real frames (scope, targets, new tuples offered in pool order), the
// order in which a tuple's actions see its frames, activation on the data
// set, ticks and repetitions, link capacity, display windows of discrete
// actions, resets, and the pools' own rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "capture/accounting/ActiveDataSet.h"
#include "capture/accounting/Environment.h"
#include "capture/accounting/TuplePool.h"
#include "capture/hosts/HostAddress.h"
#include "capture/source/RegistryNdis.h"
#include "foundation/IpAddress.h"
#include "foundation/MacAddress.h"
#include "foundation/RunFlags.h"
#include "monitor/MonitorActionPool.h"
#include "monitor/MonitorActionSets.h"
#include "tests/capture/AccountingTestSupport.h"
#include "tests/capture/CaptureFakes.h"
#include "tests/monitor/FailingAllocation.h"
#include "tests/monitor/MonitorActionTestSupport.h"

namespace {

using monitor_test::Seconds;
using monitor_test::AtSeconds;
using accounting_test::TestPacket;
using monitor_test::FailAfter;
using monitor_test::TestAction;
using monitor_test::TestElement;

// What an action is made with.
struct ActionFields {
    std::int32_t m_Target = MonitorData::TARGET_CURRENT;
    // With scope 2 an install also attaches the action to tuples that already exist. Tests that
    // want an action to meet only tuples made later, or want to attach it by hand, set 1 instead.
    std::int32_t m_Scope = 2;
    // With mode 1, Activate without a data set neither initializes nor preloads anything, so a
    // test that needs the initial reply sets another mode or passes the data set itself.
    std::int32_t m_AttachMode = 1;
    // Zero means no limit: such an action stays installed however many updates it sends. A value n
    // makes it leave, and be deleted, with its n-th update.
    std::uint32_t m_Repetitions = 0;
    std::int32_t m_DataType = MonitorData::DATA_PERIODIC;
    TimeSpan m_Period = Seconds(10);
};

// The frames of three services from station 1 to station 2, each its own
// tuple (reference session = the service port).
const std::uint16_t kDns = 53;
const std::uint16_t kNtp = 123;
const std::uint16_t kSnmp = 161;

// The fixture wires a settable clock, a private environment, a data set and the four pools
// together. A frame given to Account is counted in the data set, creates its tuple if needed
// (which the pools are then offered), and is delivered to the attached actions, which write their
// identifiers to m_Log. Time moves only when a test sets the clock or passes a time to Tick.
class ActionPoolTest : public ::testing::Test {
protected:
    // 3.7 s is deliberately off the period grid: a ten-second action made now is first due at 10
    // s, whereas counting from its creation would give 13.7 s, so the two rules can be told apart.
    ActionPoolTest()
        : m_Clock(AtSeconds(3.7))
        , m_Environment(false, std::make_unique<TuplePool>(true))
        , m_DataSet(TimeSpan(1, TimeUnitHours), TimeSpan(5, TimeUnitMinutes), TimeSpan(500, TimeUnitMilliseconds),
                    &m_Clock, {}, &m_Environment)
        , m_Pools(&m_Environment)
    {
    }

    // Counts a frame of the service from station `from` to station 2 and
    // gives its tuple.
    Tuple* Account(std::uint16_t service, std::uint8_t from = 1)
    {
        // The source port is fixed at 1030, so sender and service alone decide the tuple: the same
        // pair gives the same tuple again, while another sender or service makes a new one.
        TestPacket packet(frames::UdpFrame(from, 2, 1030, service), m_Clock.Now().GetFileTime());
        EXPECT_TRUE(m_DataSet.AddPacket(packet));
        // The actions get the sample's frames when it closes: here at once.
        m_DataSet.DeliverSampleToActions();
        return m_Environment.GetPacketTuple(packet);
    }

    // A merged action selecting the service's reference session (several
    // services: a discrete action, one sub-action each).
    std::unique_ptr<TestAction> Make(std::uint64_t identifier, std::vector<std::uint16_t> services, ActionFields fields = {})
    {
        // The constructor takes attach mode, scope and target in another order than ActionFields
        // lists them. They share one integer type, so swapped arguments would compile without a
        // word.
        auto action = std::make_unique<TestAction>(identifier, fields.m_AttachMode, fields.m_Scope, fields.m_Target,
                                                   fields.m_DataType, fields.m_Period, fields.m_Repetitions, m_Clock);
        // Set before the install, because an attached action may be handed frames from then on.
        // Sub-actions write to the same log under their parent's identifier.
        action->m_PacketLog = &m_Log;
        for (std::uint16_t service : services)
            action->AddSelection(std::make_unique<Tuple>(service, KEY_ReferenceSession));
        // The split comes after the last AddSelection, as it depends on how many selections there
        // are: one leaves the action itself with the element, several give one sub-action each, in
        // the order of the selections.
        EXPECT_TRUE(action->SplitSelections(std::make_unique<TestElement>()));
        return action;
    }

    // The same with selections of any kind (several: a discrete action).
    std::unique_ptr<TestAction> MakeSelecting(std::uint64_t identifier, std::vector<std::unique_ptr<Tuple>> selections,
                                              ActionFields fields = {})
    {
        auto action = std::make_unique<TestAction>(identifier, fields.m_AttachMode, fields.m_Scope, fields.m_Target,
                                                   fields.m_DataType, fields.m_Period, fields.m_Repetitions, m_Clock);
        action->m_PacketLog = &m_Log;
        for (auto& selection : selections)
            action->AddSelection(std::move(selection));
        EXPECT_TRUE(action->SplitSelections(std::make_unique<TestElement>()));
        return action;
    }

    // A selection of a station on one side by its IPv4 address (dotted) or
    // its MAC address; the selection owns its host.
    static std::unique_ptr<Tuple> SelectStation(const std::string& address, TupleKey side)
    {
        std::unique_ptr<HostAddress> host;
        // A colon occurs in a MAC address but not in a dotted IPv4 address, so it is enough to
        // tell the two kinds apart.
        if (address.find(':') == std::string::npos) {
            IpAddress ip(address, true);
            host = std::make_unique<HostAddress>(&ip, HostAddressAuthoritative, true);
        } else {
            MacAddress mac;
            EXPECT_TRUE(mac.SetFromText(address, true));
            host = std::make_unique<HostAddress>(&mac, HostAddressAuthoritative, true);
        }
        auto selection = std::make_unique<Tuple>(host.get(), side);
        // Ownership passes only once the tuple exists. Releasing the host before that would leak
        // it if making the tuple threw.
        host.release();
        return selection;
    }

    // Counts a frame of the service between two stations and gives its tuple.
    Tuple* AccountBetween(std::uint8_t from, std::uint8_t to, std::uint16_t service)
    {
        TestPacket packet(frames::UdpFrame(from, to, 1030, service), m_Clock.Now().GetFileTime());
        EXPECT_TRUE(m_DataSet.AddPacket(packet));
        m_DataSet.DeliverSampleToActions();
        return m_Environment.GetPacketTuple(packet);
    }

    // Installs the action in the pool, which takes it; null when refused.
    TestAction* Install(MonitorActionPool& pool, std::unique_ptr<TestAction> action)
    {
        // The pool owns the action only after Install returns true. Until then the unique_ptr
        // keeps it, so a refusal or an exception deletes it here, and releasing any earlier would
        // leak it.
        if (!pool.Install(action.get()))
            return nullptr;
        return action.release();
    }

    // The cast holds because the actions of these tests are built with TestElement only. The
    // position must exist: a discrete action's rows are in its sub-actions, and a dynamic action
    // has no row before its first frame.
    static TestElement* ElementOf(const MonitorAction* action, std::size_t position = 0)
    {
        return static_cast<TestElement*>(action->GetData()->GetAt(position));
    }

    // The tuples that have action sets.
    int TuplesWithSets() const
    {
        // A tuple drops its action sets together with its last action, so a count of zero proves
        // that nothing is attached anywhere, not merely that some lists are empty.
        int count = 0;
        m_Environment.GetTuplePool().ForEachMember(
            [&](TAO* member) { count += static_cast<Tuple*>(member)->GetActions() != nullptr ? 1 : 0; });
        return count;
    }

    // The clock and the environment stand before the data set and the pools, which are given
    // pointers to them: members are made in this order and destroyed in reverse, so the pointers
    // stay valid throughout.
    SettableClock m_Clock;
    Environment m_Environment;
    ActiveDataSet m_DataSet;
    // Last: its actions are detached and deleted while the tuples exist.
    MonitorActionPools m_Pools;
    // One identifier for each hand-over of a tuple's frames to an action, in the order it
    // happened. Two frames of one tuple delivered together leave one entry, not two.
    std::vector<std::uint64_t> m_Log;
};

// --- registration -------------------------------------------------------------

TEST_F(ActionPoolTest, ScopeTwoAttachesToExistingTuplesAndEveryScopeToNewOnes)
{
    struct Case {
        const char* m_Name;
        std::int32_t m_Scope;
        bool m_ExistingAttached;
    };
    const Case cases[] = {
        {"scope 1: only tuples made later", 1, false},
        {"scope 2: the existing ones too", 2, true},
    };
    // Each Account with station++ comes from a sender not used before and so makes a new tuple.
    // The first case uses stations 3, 4 and 5, the second 6, 7 and 8, so no tuple of one case is
    // an existing one in the other.
    std::uint8_t station = 3;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_Name);
        Tuple* existing = Account(kDns, station++);
        ActionFields fields;
        fields.m_Scope = c.m_Scope;
        TestAction* action = Install(m_Pools.m_TrendPool, Make(7, {kDns}, fields));
        ASSERT_NE(action, nullptr);
        EXPECT_TRUE(action->IsInstalled());
        EXPECT_EQ(existing->HasAction(action), c.m_ExistingAttached);

        // Frames of the existing tuple reach the action only when attached.
        m_Log.clear();
        // station has already moved on by one, so station - 1 is the sender of the existing tuple:
        // 3 in the first case, 6 in the second. No new tuple is made here.
        Account(kDns, station - 1);
        EXPECT_EQ(m_Log.size(), c.m_ExistingAttached ? 1u : 0u);

        // A tuple made after the install is offered and attached either way.
        Tuple* later = Account(kDns, station++);
        EXPECT_TRUE(later->HasAction(action));
        Tuple* other = Account(kNtp, station++);
        EXPECT_FALSE(other->HasAction(action)) << "a tuple the selection does not match";

        // Uninstall also deletes the action, so the pointer must not be used after this line. It
        // frees identifier 7 as well, which the next case installs again.
        action->Uninstall();
        EXPECT_EQ(TuplesWithSets(), 0) << "uninstalling detaches from every tuple";
        EXPECT_EQ(m_Pools.m_TrendPool.Find(7), nullptr);
    }
}

TEST_F(ActionPoolTest, ASampleReachesItsActionsOnceAndOnlyWithTheFramesAfterTheyJoined)
{
    // Frames are counted per tuple and handed to the attached actions in
    // one piece; what an action that joins part-way sees, and what a reset
    // part-way clears, must be what it would have seen frame by frame.
    const auto frame = [&](std::uint8_t from) {
        // Unlike Account, this only counts the frame and leaves the delivery to the test, so that
        // several frames can gather in one sample before any action sees them.
        TestPacket packet(frames::UdpFrame(from, 2, 1030, kDns), m_Clock.Now().GetFileTime());
        EXPECT_TRUE(m_DataSet.AddPacket(packet));
    };
    TestAction* first = Install(m_Pools.m_TrendPool, Make(1, {kDns}));
    ASSERT_NE(first, nullptr);
    // Stations 1, 1 and 3 make three frames but only two tuples, which is why the delivery below
    // gives three packets in two log entries.
    frame(1);
    frame(1);
    frame(3);
    EXPECT_EQ(ElementOf(first)->m_Statistic.GetPackets(), 0) << "nothing before the delivery";
    // The monitor delivers before it installs another action.
    m_DataSet.DeliverSampleToActions();
    EXPECT_EQ(ElementOf(first)->m_Statistic.GetPackets(), 3);
    EXPECT_EQ(m_Log, (std::vector<std::uint64_t>{1, 1})) << "once per tuple, not per frame";
    TestAction* second = Install(m_Pools.m_TrendPool, Make(2, {kDns}));
    ASSERT_NE(second, nullptr);
    frame(1);
    frame(4);
    m_Clock.Set(AtSeconds(4.0));
    // Closing the sample delivers what is still outstanding. The first action goes from 3 to 3 + 2
    // = 5 packets, while the second, installed after the earlier delivery, gets only the last two
    // frames.
    m_DataSet.CloseSample(m_Clock.Now());
    EXPECT_EQ(ElementOf(first)->m_Statistic.GetPackets(), 5);
    EXPECT_EQ(ElementOf(second)->m_Statistic.GetPackets(), 2) << "only the frames after it joined";
    // The closed sample was handed over: the next delivery gives nothing again.
    m_DataSet.DeliverSampleToActions();
    EXPECT_EQ(ElementOf(first)->m_Statistic.GetPackets(), 5);
    // The data set counted every frame.
    EXPECT_EQ(m_DataSet.GetTotal().GetTotalTraffic().GetPackets(), 5);
    // The part-way delivery did not empty the sample: it still holds all five frames, three from
    // before the second action and two from after. What was handed over is tracked apart from what
    // was counted.
    EXPECT_EQ(m_DataSet.GetLatestSample().GetTotalTraffic().GetPackets(), 5);
}

TEST_F(ActionPoolTest, OnlyAMergedActionOfOneSelectionFiltersFramesByItsKey)
{
    // One selection: its key filters the frames of the one element.
    TestAction* single = Install(m_Pools.m_AlarmPool, Make(1, {kDns}));
    ASSERT_NE(single, nullptr);
    EXPECT_EQ(single->GetKey(), static_cast<std::uint32_t>(KEY_ReferenceSession));

    // Two selections in one merged element: the element counts the frames
    // of both, so the first selection's key must not filter them.
    auto both = std::make_unique<TestAction>(2, 1, 2, MonitorData::TARGET_CURRENT, MonitorData::DATA_PERIODIC,
                                             Seconds(10), 0, m_Clock);
    both->AddSelection(std::make_unique<Tuple>(kDns, KEY_ReferenceSession));
    both->AddSelection(std::make_unique<Tuple>(kNtp, KEY_ReferenceSession));
    // AddMergedElement keeps both selections on one element. SplitSelections would turn the same
    // two selections into two sub-actions, each with a key of its own, and the case under test
    // would not arise.
    ASSERT_TRUE(both->AddMergedElement(std::make_unique<TestElement>(), -1));
    ASSERT_EQ(both->GetSelectionType(), MonitorAction::SELECTION_MERGED);
    ASSERT_EQ(both->GetData()->GetSize(), 1u);
    TestAction* merged = Install(m_Pools.m_AlarmPool, std::move(both));
    ASSERT_NE(merged, nullptr);
    // A key of zero filters nothing. With the reference session key of the first selection, NTP
    // frames would fail the filter and be missing from the merged element.
    EXPECT_EQ(merged->GetKey(), 0u);
}

TEST_F(ActionPoolTest, NewTuplesGoToThePoolsInOrderAndFramesToTheActionsByTarget)
{
    ActionFields latest, total, current;
    latest.m_Target = MonitorData::TARGET_LATEST;
    total.m_Target = MonitorData::TARGET_TOTAL;
    current.m_Target = MonitorData::TARGET_CURRENT;
    // Scope 1 leaves all the attaching to the offer of the new tuple. The installs below run from
    // the last pool to the first, and 21 before 20, so the order found afterwards cannot come from
    // the order of installing.
    latest.m_Scope = total.m_Scope = current.m_Scope = 1;
    Install(m_Pools.m_SummaryPool, Make(40, {kDns}, total));
    Install(m_Pools.m_ConversationPool, Make(30, {kDns}, current));
    Install(m_Pools.m_TrendPool, Make(21, {kDns}, current));
    Install(m_Pools.m_TrendPool, Make(20, {kDns}, total));
    Install(m_Pools.m_AlarmPool, Make(10, {kDns}, latest));

    m_Log.clear();
    Tuple* tuple = Account(kDns);
    const auto* sets = dynamic_cast<const MonitorActionSets*>(tuple->GetActions());
    ASSERT_NE(sets, nullptr);
    EXPECT_EQ(sets->GetCount(), 5u);
    // The vector joins one bit for each target that has an action here. The three targets are
    // separate bits, so together they make 7.
    EXPECT_EQ(sets->GetTargetVector(), 7);
    // Attached in pool order (alarm, trend, conversation, summary), within a
    // pool in identifier order.
    ASSERT_EQ(sets->GetCurrent().GetSize(), 2u);
    EXPECT_EQ(sets->GetCurrent().GetAt(0)->GetIdentifier(), 21u);
    EXPECT_EQ(sets->GetCurrent().GetAt(1)->GetIdentifier(), 30u);
    ASSERT_EQ(sets->GetTotal().GetSize(), 2u);
    EXPECT_EQ(sets->GetTotal().GetAt(0)->GetIdentifier(), 20u);
    EXPECT_EQ(sets->GetTotal().GetAt(1)->GetIdentifier(), 40u);
    // The frame: current, then total, then latest.
    EXPECT_EQ(m_Log, (std::vector<std::uint64_t>{21, 30, 20, 40, 10}));

    // The trend of the total leaves: the others keep their order.
    m_Pools.m_TrendPool.Find(20)->Uninstall();
    m_Log.clear();
    Account(kDns);
    EXPECT_EQ(m_Log, (std::vector<std::uint64_t>{21, 30, 40, 10}));
}

TEST_F(ActionPoolTest, NewTuplesTakeTheMergedActionsAroundADiscreteOneInOrderAndShareOneLayout)
{
    // Merged actions on both sides of a discrete one, under every target,
    // and one whose criteria do not take the tuples.
    ActionFields current, total, latest;
    current.m_Scope = total.m_Scope = latest.m_Scope = 1;
    total.m_Target = MonitorData::TARGET_TOTAL;
    latest.m_Target = MonitorData::TARGET_LATEST;
    Install(m_Pools.m_TrendPool, Make(1, {kDns}, total));
    Install(m_Pools.m_TrendPool, Make(2, {kDns}, current));
    // NTP is selected first and DNS second, so the DNS tuples belong to sub-action 1, not 0. The
    // check on the current list below relies on this order.
    TestAction* discrete = Install(m_Pools.m_TrendPool, Make(3, {kNtp, kDns}, current));
    ASSERT_NE(discrete, nullptr);
    Install(m_Pools.m_TrendPool, Make(4, {kNtp}, current));
    Install(m_Pools.m_TrendPool, Make(5, {kDns}, latest));
    Install(m_Pools.m_TrendPool, Make(6, {kDns}, current));

    auto setsOf = [](const Tuple* tuple) { return dynamic_cast<const MonitorActionSets*>(tuple->GetActions()); };
    const MonitorActionSets* before = nullptr;
    // Each pass uses another sender and so makes a new tuple, which takes the same actions through
    // a fresh offer.
    for (std::uint8_t from = 1; from <= 6; ++from) {
        SCOPED_TRACE(int(from));
        if (from == 4) {
            // The kept steps are forgotten (as when an action leaves): the
            // next tuple makes its layout again, the one after shares it.
            MonitorActionSets::ForgetSharedLayouts();
            // The tuples from station 4 on get a layout made anew, so comparing station 4 with
            // station 3 would fail. The comparison starts again with stations 5 and 4.
            before = nullptr;
        }
        m_Log.clear();
        const Tuple* tuple = Account(kDns, from);
        const MonitorActionSets* sets = setsOf(tuple);
        ASSERT_NE(sets, nullptr);
        // Six actions are installed, but number 4 selects only NTP and stays off. Of the five
        // attached, 2, 3 and 6 look at the current target, 1 at the total and 5 at the latest,
        // which gives the order of the log.
        ASSERT_EQ(sets->GetCount(), 5u);
        EXPECT_TRUE(sets->GetCurrent().Contains(discrete->GetSubAction(1)));
        EXPECT_EQ(m_Log, (std::vector<std::uint64_t>{2, 3, 6, 1, 5})) << "current, total, latest; each in order";
        if (before != nullptr) {
            // Tuples that took the same actions in the same order use one layout in common instead
            // of a copy each.
            EXPECT_TRUE(sets->SharesLayout(*before));
        }
        before = sets;
    }
}

TEST_F(ActionPoolTest, RunningOutOfMemoryWhileOfferingANewTupleLeavesItWithoutActions)
{
    // The tuple is made before the installs, and the actions have scope 1, so nothing is attached
    // yet. The test can then repeat the offer by hand on one and the same tuple.
    Tuple* tuple = Account(kDns);
    ActionFields current, total;
    current.m_Scope = total.m_Scope = 1;
    total.m_Target = MonitorData::TARGET_TOTAL;
    TestAction* actions[] = {
        Install(m_Pools.m_TrendPool, Make(1, {kDns}, current)),
        Install(m_Pools.m_TrendPool, Make(2, {kNtp, kDns}, total)),
        Install(m_Pools.m_TrendPool, Make(3, {kDns}, total)),
    };
    // Every allocation of the offer fails in turn, until one offer makes
    // all of its allocations.
    bool whole = false;
    // The budget grows by one allocation per pass, so the failure moves through the offer step by
    // step. The bound of 200 only keeps the loop from running forever if no offer ever succeeds.
    for (long allowed = 0; allowed < 200 && !whole; ++allowed) {
        SCOPED_TRACE(allowed);
        // An offer may have succeeded although an allocation failed inside it, leaving the three
        // actions attached. They are taken off so that each pass starts from a bare tuple.
        for (TestAction* action : actions)
            action->DetachFromTuple(*tuple);
        ASSERT_EQ(tuple->GetActions(), nullptr);
        MonitorActionSets::ForgetSharedLayouts(); // each offer makes its layouts anew
        try {
            // The failure object lives only within the try block and is gone before the handler
            // runs, so the checks there do not draw on its budget.
            FailAfter failure(allowed);
            m_Pools.OfferNewTuple(*tuple);
            // Not throwing is no proof that the budget sufficed, since the attaching can absorb a
            // failure. Only a count that has not fallen below zero shows that each allocation was
            // granted, and it has to be read while the failure object still exists.
            whole = monitor_test::GetAllocationsLeft() >= 0;
        } catch (const std::bad_alloc&) {
            // An offer that throws must take back what it had already attached: after the first or
            // second of the three actions, the tuple still ends up with no sets at all.
            EXPECT_EQ(tuple->GetActions(), nullptr);
            continue;
        }
        // A failure the attaching absorbed (a step left unkept) loses no
        // action.
        ASSERT_NE(tuple->GetActions(), nullptr);
        EXPECT_EQ(tuple->GetActions()->GetCount(), 3u);
    }
    EXPECT_TRUE(whole);
}

// Neither way of attaching may take an action whose target is not one of the three listed values.
// Scope 2 tries the existing tuples at install, and the frame from station 9 covers the offer. A
// value such as 3, which joins two target bits, does not count as either.
TEST_F(ActionPoolTest, ActionsWithoutAListedTargetAreNeverAttached)
{
    for (std::int32_t target : {0, 3, 8, -1}) {
        SCOPED_TRACE(target);
        Account(kDns);
        ActionFields fields;
        fields.m_Target = target;
        TestAction* action = Install(m_Pools.m_TrendPool, Make(1, {kDns}, fields));
        ASSERT_NE(action, nullptr);
        // A tuple without any key selects everything, so only the target can keep this second
        // action off.
        std::vector<std::unique_ptr<Tuple>> open;
        open.push_back(std::make_unique<Tuple>());
        TestAction* everyTuple = Install(m_Pools.m_TrendPool, MakeSelecting(2, std::move(open), fields));
        ASSERT_NE(everyTuple, nullptr);
        Account(kDns, 9); // a new tuple
        EXPECT_EQ(TuplesWithSets(), 0) << "no sets are left on any tuple";
        action->Uninstall();
        everyTuple->Uninstall();
    }
}

TEST_F(ActionPoolTest, DiscreteActionsAttachEachSubActionToItsOwnTuples)
{
    // Both tuples exist before the install, so with the default scope 2 the sub-actions are
    // attached by the install itself, not by an offer.
    Tuple* dns = Account(kDns);
    Tuple* ntp = Account(kNtp);
    TestAction* action = Install(m_Pools.m_TrendPool, Make(1, {kDns, kNtp}));
    ASSERT_NE(action, nullptr);
    ASSERT_EQ(action->GetSubActionCount(), 2u);
    EXPECT_FALSE(dns->HasAction(action)) << "the parent itself is never attached";
    EXPECT_TRUE(dns->HasAction(action->GetSubAction(0)));
    EXPECT_FALSE(dns->HasAction(action->GetSubAction(1)));
    EXPECT_TRUE(ntp->HasAction(action->GetSubAction(1)));

    m_Pools.m_TrendPool.DeleteAll();
    EXPECT_EQ(TuplesWithSets(), 0);
}

// A lookup by station address must not change the outcome compared with asking each action in
// turn. The test therefore computes the matches itself from the criteria and compares them with a
// table written by hand and with what the tuple really got.
TEST_F(ActionPoolTest, ANewTupleMeetsTheActionsOfItsStationsAndThoseWithOpenCriteriaInIdentifierOrder)
{
    // Actions on stations are found by the new tuple's station addresses;
    // the others are walked. Either way a tuple ends up with exactly the
    // actions whose criteria match it, in identifier order.
    ActionFields later;
    later.m_Scope = 1;
    std::vector<TestAction*> actions;
    // The ASSERT leaves only this lambda, not the test. The pointers are collected because the
    // loop below asks each action's criteria directly.
    auto install = [&](std::unique_ptr<TestAction> action) {
        actions.push_back(Install(m_Pools.m_TrendPool, std::move(action)));
        ASSERT_NE(actions.back(), nullptr);
    };
    // An initializer list would copy its elements, which unique_ptr does not allow, so the fold
    // moves them into the vector one by one.
    auto selections = [](auto... tuples) {
        std::vector<std::unique_ptr<Tuple>> list;
        (list.push_back(std::move(tuples)), ...);
        return list;
    };
    // The identifiers are installed out of order (9, 2, 3, 4 and so on). An offer that followed
    // the order of installing, or took the stations' actions before the open ones, would give
    // another list than the sorted one.
    install(MakeSelecting(9, selections(SelectStation("10.0.0.1", KEY_Source)), later));
    install(MakeSelecting(2, selections(SelectStation("02:4b:56:00:00:02", KEY_Destination)), later));
    install(Make(3, {kDns}, later)); // open: a service
    install(MakeSelecting(4, selections(SelectStation("10.0.0.3", KEY_Source),
                                        SelectStation("02:4b:56:00:00:04", KEY_Destination)), later));
    install(MakeSelecting(5, selections(SelectStation("10.0.0.0", KEY_Source)), later)); // a network
    // One discrete action with a station in one sub-action and a service in the other: it has to
    // be found through the station address and through the walk alike.
    install(MakeSelecting(6, selections(SelectStation("10.0.0.5", KEY_Destination), std::make_unique<Tuple>(kNtp, KEY_ReferenceSession)), later));
    install(MakeSelecting(7, selections(SelectStation("10.0.0.99", KEY_Source)), later)); // never seen
    install(MakeSelecting(1, selections(std::make_unique<Tuple>()), later)); // every tuple
    {
        // Every tuple but NTP's.
        auto open = MakeSelecting(8, selections(std::make_unique<Tuple>()), later);
        ASSERT_TRUE(open->AddException(std::make_unique<Tuple>(kNtp, KEY_ReferenceSession)));
        install(std::move(open));
    }

    struct Frame {
        std::uint8_t m_From, m_To;
        std::uint16_t m_Service;
        std::vector<std::uint64_t> m_Expected; // identifiers of the actions the tuple gets
    };
    // Station n sends with the address 10.0.0.n and a MAC address ending in n. For the first
    // frame, 9 matches by its source address, 2 by its destination MAC, 5 by its network, 6 by NTP
    // and 1 without condition. Action 3 wants DNS, and 8 excepts NTP.
    const Frame frames[] = {
        {1, 2, kNtp, {1, 2, 5, 6, 9}},
        {2, 1, kNtp, {1, 5, 6}},
        {3, 5, kSnmp, {1, 4, 5, 6, 8}},
        {6, 4, kDns, {1, 3, 4, 5, 8}},
        {5, 6, kSnmp, {1, 5, 8}},
        {7, 8, kNtp, {1, 5, 6}},
    };
    for (const Frame& frame : frames) {
        SCOPED_TRACE(testing::Message() << "frame " << int(frame.m_From) << " -> " << int(frame.m_To));
        Tuple* tuple = AccountBetween(frame.m_From, frame.m_To, frame.m_Service);
        ASSERT_NE(tuple, nullptr);
        std::vector<std::uint64_t> expected;
        for (TestAction* action : actions) {
            // What walking every action would have attached.
            bool matches = false;
            // A discrete action attaches through its sub-actions, so it counts as matching when at
            // least one of them does. Only an action without sub-actions is asked itself.
            if (action->GetSubActionCount() == 0)
                matches = action->Matches(*tuple);
            for (std::size_t i = 0; i < action->GetSubActionCount(); ++i)
                matches = matches || action->GetSubAction(i)->Matches(*tuple);
            if (matches)
                expected.push_back(action->GetIdentifier());
        }
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(expected, frame.m_Expected) << "the table agrees with the criteria";
        std::vector<std::uint64_t> attached;
        // Reading the current list alone is enough, since the actions here keep the default
        // target. A tuple without sets leaves the list empty and would fail the comparison.
        if (const auto* sets = dynamic_cast<const MonitorActionSets*>(tuple->GetActions()))
            for (std::size_t i = 0; i < sets->GetCurrent().GetSize(); ++i)
                attached.push_back(sets->GetCurrent().GetAt(i)->GetIdentifier());
        EXPECT_EQ(attached, expected);
    }
}

// --- pool rules -------------------------------------------------------------

TEST_F(ActionPoolTest, ASecondActionUnderAnInstalledIdentifierIsRefused)
{
    Tuple* tuple = Account(kDns);
    bool firstDeleted = false;
    auto made = Make(5, {kDns});
    made->m_Deleted = &firstDeleted;
    TestAction* first = Install(m_Pools.m_TrendPool, std::move(made));
    ASSERT_NE(first, nullptr);

    auto second = Make(5, {kDns});
    // The pool is given the bare pointer while the unique_ptr keeps the action, because a refused
    // action still belongs to the caller.
    EXPECT_FALSE(m_Pools.m_TrendPool.Install(second.get()));
    EXPECT_FALSE(second->IsInstalled());
    EXPECT_FALSE(tuple->HasAction(second.get())) << "the refused action is not registered";
    EXPECT_EQ(m_Pools.m_TrendPool.Find(5), first);
    EXPECT_TRUE(tuple->HasAction(first));

    // Removing the stranger leaves the installed action where it is.
    EXPECT_FALSE(m_Pools.m_TrendPool.Remove(second.get()));
    // Remove looks for the very object, not for its identifier. Going by identifier 5 alone, it
    // would have thrown out the first action here.
    EXPECT_EQ(m_Pools.m_TrendPool.Find(5), first);
    EXPECT_TRUE(tuple->HasAction(first));
    // Uninstall deletes the action, so the unique_ptr has to let go first, or the object would be
    // deleted twice.
    second.release()->Uninstall(); // not in a pool: only deleted
    EXPECT_FALSE(firstDeleted);
    EXPECT_TRUE(tuple->HasAction(first));

    // Remove detaches the action and takes it out of the pool but does not delete it. The pointer
    // therefore stays usable for the second Remove, and the test deletes the action itself at the
    // end.
    EXPECT_TRUE(m_Pools.m_TrendPool.Remove(first));
    EXPECT_FALSE(tuple->HasAction(first));
    EXPECT_FALSE(m_Pools.m_TrendPool.Remove(first)) << "no longer in the pool";
    delete first;
}

// The constructor raises a period that is too short, but SetPeriod does not. Install checks again,
// and that second check is what keeps a period of half a second or of minus two seconds out of the
// ticks.
TEST_F(ActionPoolTest, PeriodsBelowOneSecondAreNeverServed)
{
    struct Case {
        const char* m_Name;
        TimeSpan m_Requested;
        // Set after construction, as a kind could; zero: none.
        TimeSpan m_SetLater;
        bool m_Installed;
    };
    const Case cases[] = {
        {"zero requested: raised to one second", TimeSpan(), TimeSpan(), true},
        {"half a second requested: raised", Seconds(0.5), TimeSpan(), true},
        {"one second", Seconds(1), TimeSpan(), true},
        {"set to half a second later: refused", Seconds(10), Seconds(0.5), false},
        {"set below zero later: refused", Seconds(10), Seconds(-2), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_Name);
        ActionFields fields;
        fields.m_Period = c.m_Requested;
        auto action = Make(1, {kDns}, fields);
        if (c.m_SetLater != TimeSpan())
            action->SetPeriod(c.m_SetLater);
        if (c.m_Installed) {
            EXPECT_GE(action->GetPeriod(), MonitorData::kMinimumPeriod);
        }
        EXPECT_EQ(m_Pools.m_TrendPool.Install(action.get()), c.m_Installed);
        EXPECT_EQ(action->IsInstalled(), c.m_Installed);
        // Taking the action out without deleting it leaves the unique_ptr as sole owner again. If
        // it stayed in the pool, both would delete it.
        if (c.m_Installed)
            m_Pools.m_TrendPool.Remove(action.get());
        EXPECT_EQ(m_Pools.m_TrendPool.Find(1), nullptr);
    }
}

TEST_F(ActionPoolTest, DeletingActionsDetachesThemFromEveryTupleFirst)
{
    Tuple* dns = Account(kDns);
    Tuple* ntp = Account(kNtp);
    TestAction* alarm = Install(m_Pools.m_AlarmPool, Make(1, {kDns}));
    // One sub-action goes to each tuple, so both tuples carry actions of two pools: DNS with the
    // alarm, NTP with the summary. Deleting the trends must leave one action on each.
    Install(m_Pools.m_TrendPool, Make(2, {kDns, kNtp}));
    TestAction* summary = Install(m_Pools.m_SummaryPool, Make(3, {kNtp}));
    ASSERT_NE(dns->GetActions(), nullptr);
    ASSERT_NE(ntp->GetActions(), nullptr);

    // One pool's actions go; the other pools' stay on the same tuples.
    m_Pools.m_TrendPool.DeleteAll();
    EXPECT_EQ(dns->GetActions()->GetCount(), 1u);
    EXPECT_TRUE(dns->HasAction(alarm));
    EXPECT_EQ(ntp->GetActions()->GetCount(), 1u);
    EXPECT_TRUE(ntp->HasAction(summary));

    m_Pools.DeleteAll();
    // The last action takes the sets with it. An empty set left behind would make this pointer
    // non-null.
    EXPECT_EQ(dns->GetActions(), nullptr);
    EXPECT_EQ(ntp->GetActions(), nullptr);
    // Frames of those tuples reach nothing that was deleted.
    m_Log.clear();
    Account(kDns);
    Account(kNtp);
    EXPECT_TRUE(m_Log.empty());

    // A pool owner that goes (program exit) does the same.
    {
        MonitorActionPools exiting(&m_Environment);
        // A second owner on the same environment holds the action, and its destructor at the end
        // of the block has to detach it. The fixture's own pools are empty by now, so whatever
        // sets the tuple has come from this one.
        ASSERT_TRUE(exiting.m_ConversationPool.Install(Make(4, {kDns}).release()));
        ASSERT_NE(dns->GetActions(), nullptr);
    }
    EXPECT_EQ(dns->GetActions(), nullptr);
    // If the tuple still pointed at the deleted action, this frame would be delivered to freed
    // memory.
    Account(kDns);
}

TEST_F(ActionPoolTest, AnInstalledActionDeletedDirectlyLeavesItsPoolAndTuples)
{
    Tuple* tuple = Account(kDns);
    TestAction* action = Install(m_Pools.m_ConversationPool, Make(8, {kDns, kNtp}));
    ASSERT_NE(tuple->GetActions(), nullptr);
    // The destructor itself signs the action off from its pool and its tuples, sub-actions
    // included, so a plain delete needs no Uninstall or Remove before it.
    delete action;
    EXPECT_EQ(m_Pools.m_ConversationPool.Find(8), nullptr);
    EXPECT_EQ(tuple->GetActions(), nullptr);
    Account(kDns);
}

TEST(MonitorActionPools, TheProgramsPoolsAreTheFourOfOneOwner)
{
    // The global pool names refer to members of this one owner. Comparing addresses proves that
    // they are not separate pools holding actions of their own.
    MonitorActionPools& pools = GetMonitorActionPools();
    EXPECT_EQ(&g_AlarmPool, &pools.m_AlarmPool);
    EXPECT_EQ(&g_TrendPool, &pools.m_TrendPool);
    EXPECT_EQ(&g_ConversationPool, &pools.m_ConversationPool);
    EXPECT_EQ(&g_SummaryPool, &pools.m_SummaryPool);
    EXPECT_EQ(&g_TrendPool.GetEnvironment(), &g_Environment);
    EXPECT_TRUE(g_AlarmPool.IsEmpty());
}

TEST_F(ActionPoolTest, ResetAllSparesTheAlarms)
{
    TestAction* alarm = Install(m_Pools.m_AlarmPool, Make(1, {kDns}));
    TestAction* trend = Install(m_Pools.m_TrendPool, Make(2, {kDns}));
    ActionFields cumulative;
    // An unforced reset would spare a cumulative action. Its count going from 2 to 0 shows that
    // ResetAll forces the reset, while the alarm keeps its 2 because its pool is left out.
    cumulative.m_DataType = MonitorData::DATA_CUMULATIVE;
    TestAction* summary = Install(m_Pools.m_SummaryPool, Make(3, {kDns}, cumulative));
    Account(kDns);
    Account(kDns);
    for (const TestAction* action : {alarm, trend, summary})
        ASSERT_EQ(ElementOf(action)->m_Statistic.GetPackets(), 2);

    m_Pools.ResetAll();
    EXPECT_EQ(ElementOf(alarm)->m_Statistic.GetPackets(), 2);
    EXPECT_EQ(ElementOf(trend)->m_Statistic.GetPackets(), 0);
    EXPECT_EQ(ElementOf(summary)->m_Statistic.GetPackets(), 0) << "a monitor reset is forced";
}

// --- memory running out -----------------------------------------------------

TEST_F(ActionPoolTest, RunningOutOfMemoryWhileInstallingLeavesNothingRegistered)
{
    // Four existing tuples, so that a failure can also strike after the action has joined some of
    // them but not all. The install must then leave those again.
    for (std::uint8_t station = 1; station <= 4; ++station)
        Account(kDns, station);
    bool installed = false;
    for (long allowed = 0; allowed < 200 && !installed; ++allowed) {
        SCOPED_TRACE(allowed);
        // Made before the failure is armed, so that the budget is spent on the install alone. A
        // new action is made for each pass, as the unique_ptr deletes the one whose install threw.
        auto action = Make(1, {kDns});
        try {
            FailAfter failure(allowed);
            installed = m_Pools.m_TrendPool.Install(action.get());
        } catch (const std::bad_alloc&) {
            EXPECT_FALSE(action->IsInstalled());
            EXPECT_EQ(m_Pools.m_TrendPool.Find(1), nullptr);
            EXPECT_EQ(TuplesWithSets(), 0);
            continue;
        }
        ASSERT_TRUE(installed);
        EXPECT_EQ(TuplesWithSets(), 4);
        // Only now does the pool own the action, so the unique_ptr gives it up. After a throw it
        // keeps the action, because the pool has not taken it.
        action.release();
    }
    EXPECT_TRUE(installed);
}

TEST_F(ActionPoolTest, RunningOutOfMemoryWhileOfferingATupleDetachesThePoolsActions)
{
    Tuple* tuple = Account(kDns);
    // Each action joins a list of its own, so each attach needs memory.
    ActionFields later;
    later.m_Scope = 1;
    later.m_Target = MonitorData::TARGET_CURRENT;
    Install(m_Pools.m_TrendPool, Make(1, {kDns}, later));
    later.m_Target = MonitorData::TARGET_TOTAL;
    Install(m_Pools.m_TrendPool, Make(2, {kDns}, later));
    later.m_Target = MonitorData::TARGET_LATEST;
    Install(m_Pools.m_TrendPool, Make(3, {kDns, kNtp}, later));
    ASSERT_EQ(tuple->GetActions(), nullptr);
    bool attached = false;
    for (long allowed = 0; allowed < 200 && !attached; ++allowed) {
        SCOPED_TRACE(allowed);
        try {
            FailAfter failure(allowed);
            // The tuple is older than these scope 1 actions, so they are attached by hand. Nothing
            // is detached between passes: a failed call must itself leave the tuple bare, and the
            // next pass starts from that.
            m_Pools.m_TrendPool.AttachAllToTuple(*tuple);
            attached = true;
        } catch (const std::bad_alloc&) {
            EXPECT_EQ(tuple->GetActions(), nullptr);
        }
    }
    ASSERT_TRUE(attached);
    EXPECT_EQ(tuple->GetActions()->GetCount(), 3u);
}

TEST_F(ActionPoolTest, RunningOutOfMemoryWhileAttachingADiscreteActionDetachesItsSubActions)
{
    Tuple* tuple = Account(kDns);
    // More sub-actions on one tuple than its list holds without growing.
    ActionFields later;
    later.m_Scope = 1;
    // The same service forty times gives forty sub-actions that all match one tuple. The list has
    // to grow part-way, so an allocation can fail after some sub-actions are already attached.
    TestAction* action = Install(m_Pools.m_TrendPool, Make(1, std::vector<std::uint16_t>(40, kDns), later));
    ASSERT_NE(action, nullptr);
    ASSERT_EQ(action->GetSubActionCount(), 40u);
    bool attached = false;
    for (long allowed = 0; allowed < 200 && !attached; ++allowed) {
        SCOPED_TRACE(allowed);
        try {
            FailAfter failure(allowed);
            attached = action->AttachToTuple(*tuple);
        } catch (const std::bad_alloc&) {
            EXPECT_EQ(tuple->GetActions(), nullptr);
        }
    }
    ASSERT_TRUE(attached);
    EXPECT_EQ(tuple->GetActions()->GetCount(), 40u);
}

// --- activation -------------------------------------------------------------

TEST_F(ActionPoolTest, ActivationPreloadsCumulativeTrafficAndSendsTheInitialReply)
{
    // The expected number of initial replies and the packets preloaded are listed apart, because
    // an action may send its reply with nothing preloaded, as the periodic and the scope 1 cases
    // do.
    struct Case {
        const char* m_Name;
        std::int32_t m_AttachMode;
        std::int32_t m_Target;
        std::int32_t m_DataType;
        std::int32_t m_Scope;
        int m_Initializes;
        std::int64_t m_Preloaded;
    };
    using D = MonitorData;
    const Case cases[] = {
        {"live only", 1, D::TARGET_CURRENT, D::DATA_CUMULATIVE, 2, 0, 0},
        {"other attach mode", 4, D::TARGET_CURRENT, D::DATA_CUMULATIVE, 2, 0, 0},
        {"cumulative current", 2, D::TARGET_CURRENT, D::DATA_CUMULATIVE, 2, 1, 3},
        {"cumulative total with history", 3, D::TARGET_TOTAL, D::DATA_CUMULATIVE, 2, 1, 3},
        {"periodic: nothing to preload", 2, D::TARGET_TOTAL, D::DATA_PERIODIC, 2, 1, 0},
        {"scope 1: attached to nothing yet", 2, D::TARGET_CURRENT, D::DATA_CUMULATIVE, 1, 1, 0},
        {"no target", 2, D::TARGET_NONE, D::DATA_CUMULATIVE, 2, 0, 0},
    };
    // Three frames of the service, closed into the total; another service.
    for (int i = 0; i < 3; ++i)
        Account(kDns);
    // This frame must not show up in a preload: the expected 3 would become 4 if the traffic of
    // unselected tuples were taken too.
    Account(kNtp);
    m_DataSet.CloseSample(m_Clock.Now());
    // Activate is called with nullptr below, which leaves the pools' own data set as the one to
    // preload from.
    m_Pools.SetDataSet(&m_DataSet);

    std::uint64_t identifier = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_Name);
        ActionFields fields;
        fields.m_AttachMode = c.m_AttachMode;
        fields.m_Target = c.m_Target;
        fields.m_DataType = c.m_DataType;
        fields.m_Scope = c.m_Scope;
        TestAction* action = Install(m_Pools.m_TrendPool, Make(++identifier, {kDns}, fields));
        ASSERT_NE(action, nullptr);
        EXPECT_TRUE(action->Activate(nullptr));
        EXPECT_EQ(action->m_Initializes, c.m_Initializes);
        EXPECT_EQ(ElementOf(action)->m_Statistic.GetPackets(), c.m_Preloaded);
        action->Uninstall();
    }
}

// Frames of the service closed into the interval that was current before
// the ring moved on, and into the current one; a cumulative action of the
// latest interval is preloaded with the current interval's frames alone.
struct LatestCase {
    // Also serves as the name of the parameterized test, where googletest allows neither spaces
    // nor duplicates.
    const char* m_Name;
    int m_FramesBefore;
    bool m_NewInterval; // the ring moves on after the first frames
    int m_FramesAfter;
    std::int64_t m_Preloaded;
};

// googletest finds this function by the argument's type and uses it in its messages. Without it, a
// failing case would be shown as raw bytes.
void PrintTo(const LatestCase& c, std::ostream* out)
{
    *out << c.m_Name;
}

class LatestActionPoolTest : public ActionPoolTest, public ::testing::WithParamInterface<LatestCase> {};

// In the last case two frames are closed into the old interval, the ring moves on, and one frame
// follows: the preload is 1, not 3. The tuple's earlier traffic still exists but belongs to an
// interval that is no longer current.
TEST_P(LatestActionPoolTest, ALatestActionIsPreloadedWithTheCurrentIntervalOnly)
{
    const LatestCase& c = GetParam();
    ActionFields fields;
    fields.m_AttachMode = 2;
    fields.m_Target = MonitorData::TARGET_LATEST;
    fields.m_DataType = MonitorData::DATA_CUMULATIVE;
    for (int i = 0; i < c.m_FramesBefore; ++i)
        Account(kDns);
    m_DataSet.CloseSample(m_Clock.Now());
    if (c.m_NewInterval)
        m_DataSet.AdvanceInterval();
    for (int i = 0; i < c.m_FramesAfter; ++i)
        Account(kDns);
    Account(kNtp); // another service's frame: never preloaded
    m_DataSet.CloseSample(m_Clock.Now());
    ASSERT_NE(m_DataSet.GetCurrentInterval(), nullptr);

    TestAction* action = Install(m_Pools.m_TrendPool, Make(1, {kDns}, fields));
    ASSERT_NE(action, nullptr);
    // With a data set given, the attach mode is not asked.
    EXPECT_TRUE(action->Activate(&m_DataSet));
    EXPECT_EQ(action->m_Initializes, 1);
    EXPECT_EQ(ElementOf(action)->m_Statistic.GetPackets(), c.m_Preloaded);
}

INSTANTIATE_TEST_SUITE_P(
    Intervals, LatestActionPoolTest,
    ::testing::Values(LatestCase{"OneIntervalHoldsEveryFrame", 2, false, 1, 3},
                      LatestCase{"ANewIntervalStartsEmpty", 2, true, 0, 0},
                      LatestCase{"FramesOfThePreviousIntervalAreLeftOut", 2, true, 1, 1}),
    [](const auto& info) { return std::string(info.param.m_Name); });

// --- periods ----------------------------------------------------------------

TEST_F(ActionPoolTest, TheFirstUpdateFallsOnThePeriodGrid)
{
    // Made at 3.7 s past a grid point with a 10-second period.
    TestAction* action = Install(m_Pools.m_TrendPool, Make(1, {kDns}));
    EXPECT_EQ(action->GetUpdateTime(), AtSeconds(10));
    // A ten-millionth of a second before the due time, nothing may be sent yet, while the tick
    // exactly at 10 s already counts as due.
    m_Pools.Tick(AtSeconds(9.9999999));
    EXPECT_EQ(action->m_Updates, 0);
    m_Pools.Tick(AtSeconds(10));
    ASSERT_EQ(action->m_Updates, 1);
    m_Pools.Tick(AtSeconds(19.5));
    EXPECT_EQ(action->m_Updates, 1);
    // The tick comes at 20.2 s, yet the update is recorded for 20 s: an update carries its time on
    // the grid, so late ticks do not shift the ones that follow.
    m_Pools.Tick(AtSeconds(20.2));
    EXPECT_EQ(action->m_UpdatesDue, (std::vector<Timestamp>{AtSeconds(10), AtSeconds(20)}));
}

TEST_F(ActionPoolTest, RepetitionsSendThatManyUpdatesAndTheActionThenLeaves)
{
    for (std::uint32_t repetitions : {1u, 3u}) {
        SCOPED_TRACE(repetitions);
        Tuple* tuple = Account(kDns);
        ActionFields fields;
        fields.m_Repetitions = repetitions;
        auto made = Make(1, {kDns}, fields);
        bool deleted = false;
        made->m_Deleted = &deleted;
        // Counted outside the action, since the last repetition deletes it and its own counter
        // could no longer be read.
        int updates = 0;
        made->m_OnUpdate = [&updates](TestAction&) { ++updates; };
        TestAction* action = Install(m_Pools.m_TrendPool, std::move(made));
        ASSERT_TRUE(tuple->HasAction(action));
        // Five periods are more than either number of repetitions, so the ticks at the end also
        // show that a finished action is no longer served.
        for (int period = 1; period <= 5; ++period)
            m_Pools.Tick(AtSeconds(10.0 * period));
        EXPECT_EQ(updates, static_cast<int>(repetitions));
        EXPECT_TRUE(deleted);
        EXPECT_EQ(m_Pools.m_TrendPool.Find(1), nullptr) << "a later cancel finds nothing";
        EXPECT_EQ(TuplesWithSets(), 0);
        Account(kDns);
    }
}

TEST_F(ActionPoolTest, LateTicksCatchUpOnePeriodEach)
{
    TestAction* action = Install(m_Pools.m_TrendPool, Make(1, {kDns}));
    // No tick for three and a half periods.
    const Timestamp late = AtSeconds(45);
    // At 45 s the updates for 10, 20, 30 and 40 s are overdue. Each tick sends one and moves the
    // due time by one period, so four ticks catch up and the fifth finds 50 s, which is still
    // ahead.
    for (int tick = 1; tick <= 4; ++tick) {
        m_Pools.Tick(late);
        EXPECT_EQ(action->m_Updates, tick) << "one update per tick";
    }
    m_Pools.Tick(late);
    EXPECT_EQ(action->m_Updates, 4) << "caught up: the next due time is ahead";
    EXPECT_EQ(action->m_UpdatesDue, (std::vector<Timestamp>{AtSeconds(10), AtSeconds(20), AtSeconds(30), AtSeconds(40)}));
    EXPECT_EQ(action->GetUpdateTime(), AtSeconds(50));
}

// An update may delete the action being served or any other one in the pool. The walk must go on
// from there without touching a deleted action, skipping one or serving one twice.
TEST_F(ActionPoolTest, ATickWalksOnWhateverTheActionsRemove)
{
    struct Case {
        const char* m_Name;
        // The action (1 to 3) whose update does something, and what.
        std::uint64_t m_Actor;
        // 0: it is on its last repetition; otherwise the action it cancels.
        std::uint64_t m_Cancels;
        std::vector<std::uint64_t> m_Updated;
        std::vector<std::uint64_t> m_Left;
    };
    const Case cases[] = {
        {"the first ends with its last repetition", 1, 0, {1, 2, 3}, {2, 3}},
        {"the middle one ends with its last repetition", 2, 0, {1, 2, 3}, {1, 3}},
        {"the first cancels the next", 1, 2, {1, 3}, {1, 3}},
        {"the first cancels the last", 1, 3, {1, 2}, {1, 2}},
        {"the last cancels the first", 3, 1, {1, 2, 3}, {2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_Name);
        std::vector<std::uint64_t> updated;
        for (std::uint64_t identifier = 1; identifier <= 3; ++identifier) {
            ActionFields fields;
            // Without an action to cancel, the actor gets a single repetition and so removes
            // itself within this very tick. The others have no limit.
            fields.m_Repetitions = identifier == c.m_Actor && c.m_Cancels == 0 ? 1 : 0;
            auto action = Make(identifier, {kDns}, fields);
            const std::uint64_t cancels = identifier == c.m_Actor ? c.m_Cancels : 0;
            // The callback holds a reference to updated, so the actions must be gone before that
            // vector is. DeleteAll at the end of each pass sees to it.
            action->m_OnUpdate = [this, &updated, cancels](TestAction& self) {
                updated.push_back(self.GetIdentifier());
                if (cancels != 0)
                    m_Pools.m_TrendPool.Find(cancels)->Uninstall();
            };
            ASSERT_NE(Install(m_Pools.m_TrendPool, std::move(action)), nullptr);
        }
        m_Pools.m_TrendPool.Tick(AtSeconds(10));
        // A cancelled action misses its update only if its turn had not come: when 1 cancels 2,
        // only 1 and 3 are updated, but when 3 cancels 1, all three have been.
        EXPECT_EQ(updated, c.m_Updated);
        std::vector<std::uint64_t> left;
        MonitorActionPool::Position position = m_Pools.m_TrendPool.GetStartPosition();
        while (MonitorAction* action = m_Pools.m_TrendPool.GetNext(position))
            left.push_back(action->GetIdentifier());
        EXPECT_EQ(left, c.m_Left);
        m_Pools.m_TrendPool.DeleteAll();
    }
}

// --- capacity ---------------------------------------------------------------

TEST_F(ActionPoolTest, CapacityIsTheSelectedAdaptersOctetsPerPeriod)
{
    g_RunFlags.m_CaptureActive.store(false);
    capture_fakes::FakeAdapterSet adapters(48);
    adapters.m_Devices["slow"].m_LinkSpeed = 10'000'000;
    adapters.m_Devices["fast"].m_LinkSpeed = 100'000'000;
    // The order of the names gives the interface numbers used in the cases: slow is 0 and fast is
    // 1.
    RegistryNdisList enumerator(&adapters, {"slow", "fast"});
    ASSERT_TRUE(adapters.Initialise(enumerator));
    ASSERT_EQ(adapters.GetCount(), 2);

    struct Case {
        const char* m_Name;
        std::vector<std::uint16_t> m_Interfaces; // 0xFFFF: a selection naming none
        double m_PeriodSeconds;
        bool m_WithAdapters;
        double m_Capacity;
        std::vector<double> m_SubCapacities;
    };
    // Capacity is the sum of the link speeds in bits per second, times the whole seconds of the
    // period, divided by 8. Both adapters over 10 s give 110,000,000 * 10 / 8 = 137,500,000
    // octets, and the fast one over 2.5 s counts 2 s and gives 25,000,000.
    const Case cases[] = {
        {"no interface named: every adapter", {0xFFFF}, 10, true, 110e6 * 10 / 8, {}},
        {"the fast one", {1}, 10, true, 100e6 * 10 / 8, {}},
        {"whole seconds of the period only", {1}, 2.5, true, 100e6 * 2 / 8, {}},
        {"an interface beyond the set adds nothing", {0, 7}, 10, true, 10e6 * 10 / 8, {10e6 * 10 / 8, 0}},
        {"no adapters", {0xFFFF}, 10, false, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_Name);
        auto action = std::make_unique<TestAction>(1, 2, 2, MonitorData::TARGET_CURRENT, MonitorData::DATA_PERIODIC,
                                                   Seconds(c.m_PeriodSeconds), 0, m_Clock);
        for (std::uint16_t interfaceNumber : c.m_Interfaces) {
            if (interfaceNumber == 0xFFFF)
                action->AddSelection(std::make_unique<Tuple>(kDns, KEY_ReferenceSession));
            else
                action->AddSelection(std::make_unique<Tuple>(interfaceNumber, KEY_Interface));
        }
        ASSERT_TRUE(action->SplitSelections(std::make_unique<TestElement>()));
        action->PrepareAdapters(c.m_WithAdapters ? &adapters : nullptr);
        EXPECT_DOUBLE_EQ(action->GetCapacity(), c.m_Capacity);
        // No list of sub-capacities stands for a merged action, whose own element holds the
        // capacity. Otherwise each sub-action has the capacity of its own interface, and its
        // element the same value.
        if (c.m_SubCapacities.empty()) {
            EXPECT_DOUBLE_EQ(ElementOf(action.get())->m_Statistic.GetCapacity(), c.m_Capacity);
        } else {
            ASSERT_EQ(action->GetSubActionCount(), c.m_SubCapacities.size());
            for (std::size_t i = 0; i < c.m_SubCapacities.size(); ++i) {
                EXPECT_DOUBLE_EQ(action->GetSubAction(i)->GetCapacity(), c.m_SubCapacities[i]);
                EXPECT_DOUBLE_EQ(ElementOf(action->GetSubAction(i))->m_Statistic.GetCapacity(),
                                 c.m_SubCapacities[i]);
            }
        }
    }
}

// --- display windows and resets ---------------------------------------------

TEST_F(ActionPoolTest, DiscreteDisplayWindowsDropWholeSubActions)
{
    struct Case {
        const char* m_Name;
        MonitorDataItemDisplay m_Window;
        // Seconds before the update of each sub-action's last traffic.
        std::vector<double> m_Ages;
        std::vector<std::uint16_t> m_Left;
    };
    // A span drops what is older than 60 s, then a count drops from the front until the limit is
    // met. In the last case DNS goes by its age of 120 s, and of the two left NTP goes so that one
    // remains. A spared first one counts towards the limit, so sparing 1 with a limit of 1 leaves
    // DNS alone.
    const Case cases[] = {
        {"inactive window", MonitorDataItemDisplay(), {100, 100, 100}, {kDns, kNtp, kSnmp}},
        {"span: the stale one goes", MonitorDataItemDisplay(Seconds(60), 0, -1), {5, 120, 10}, {kDns, kSnmp}},
        {"span sparing the first", MonitorDataItemDisplay(Seconds(60), 1, -1), {120, 120, 10}, {kDns, kSnmp}},
        {"count: the oldest go", MonitorDataItemDisplay(0, 2), {5, 5, 5}, {kNtp, kSnmp}},
        {"count sparing the first", MonitorDataItemDisplay(1, 1), {5, 5, 5}, {kDns}},
        {"span and count", MonitorDataItemDisplay(Seconds(60), 0, 1), {120, 5, 5}, {kSnmp}},
    };
    std::uint64_t identifier = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_Name);
        Tuple* tuples[] = {Account(kDns), Account(kNtp), Account(kSnmp)};
        auto made = Make(++identifier, {kDns, kNtp, kSnmp});
        made->SetDisplayWindow(c.m_Window);
        TestAction* action = Install(m_Pools.m_TrendPool, std::move(made));
        ASSERT_NE(action, nullptr);
        const Timestamp now = AtSeconds(10);
        for (std::size_t i = 0; i < 3; ++i)
            ElementOf(action->GetSubAction(i))->SetLastUpdateTime(SubtractFromTimestamp(now, Seconds(c.m_Ages[i])));

        m_Pools.m_TrendPool.Tick(now);
        EXPECT_EQ(action->m_Updates, 1);
        EXPECT_EQ(m_Pools.m_TrendPool.Find(identifier), action) << "the action stays installed";
        std::vector<std::uint16_t> left;
        for (std::size_t i = 0; i < action->GetSubActionCount(); ++i) {
            // The service is read from the criteria because positions shift when a sub-action is
            // dropped: after NTP goes, SNMP stands at position 1.
            left.push_back(action->GetSubAction(i)->GetCriteria().GetSelections().GetAt(0)->GetRefSession());
            EXPECT_EQ(ElementOf(action->GetSubAction(i))->m_Prepared, 1);
        }
        EXPECT_EQ(left, c.m_Left);
        // A dropped sub-action is off its tuple; the others stay on theirs.
        for (std::size_t i = 0; i < 3; ++i) {
            const std::uint16_t service = tuples[i]->GetRefSession();
            const bool kept = std::find(left.begin(), left.end(), service) != left.end();
            // No other action is installed on these tuples, so having sets at all is the same as
            // the sub-action having been kept.
            EXPECT_EQ(tuples[i]->GetActions() != nullptr, kept) << service;
            // One more frame for each tuple, dropped ones included, shows that none still leads to
            // a deleted sub-action.
            Account(service);
        }
        action->Uninstall();
    }
}

TEST_F(ActionPoolTest, ResetClearsRowsButSparesCumulativeOnesUnlessForced)
{
    // m_Result is what Reset returns: false tells the caller that the rows were left as they were,
    // here with both packets still counted.
    struct Case {
        const char* m_Name;
        std::int32_t m_DataType;
        bool m_Force;
        bool m_Result;
        std::int64_t m_PacketsAfter;
    };
    const Case cases[] = {
        {"periodic", MonitorData::DATA_PERIODIC, false, true, 0},
        {"cumulative kept", MonitorData::DATA_CUMULATIVE, false, false, 2},
        {"cumulative forced", MonitorData::DATA_CUMULATIVE, true, true, 0},
    };
    std::uint64_t identifier = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_Name);
        for (bool discrete : {false, true}) {
            SCOPED_TRACE(discrete ? "discrete" : "merged");
            ActionFields fields;
            fields.m_DataType = c.m_DataType;
            TestAction* action = Install(m_Pools.m_TrendPool,
                                         discrete ? Make(++identifier, {kDns, kNtp}, fields)
                                                  : Make(++identifier, {kDns}, fields));
            Account(kDns);
            Account(kDns);
            // A discrete action keeps its rows in the sub-actions, and DNS is the first selection,
            // so its frames are counted in sub-action 0.
            const MonitorAction* rows = discrete ? action->GetSubAction(0) : action;
            ASSERT_EQ(ElementOf(rows)->m_Statistic.GetPackets(), 2);
            EXPECT_EQ(action->Reset(c.m_Force), c.m_Result);
            EXPECT_EQ(ElementOf(rows)->m_Statistic.GetPackets(), c.m_PacketsAfter);
            action->Uninstall();
        }
    }
}

TEST_F(ActionPoolTest, ResetDropsTheRowsOfADynamicAction)
{
    auto action = std::make_unique<TestAction>(1, 1, 2, MonitorData::TARGET_CURRENT, MonitorData::DATA_PERIODIC,
                                               Seconds(10), 0, m_Clock);
    // Every source host: one row per host.
    action->AddSelection(std::make_unique<Tuple>(KEY_Source));
    ASSERT_TRUE(action->IsDynamic());
    ASSERT_TRUE(action->SplitSelections(std::make_unique<TestElement>()));
    TestAction* installed = Install(m_Pools.m_TrendPool, std::move(action));
    ASSERT_NE(installed, nullptr);
    Account(kDns, 1);
    Account(kDns, 3);
    // Stations 1 and 3 have each sent a frame, so there are two rows, although a single selection
    // was given.
    ASSERT_EQ(installed->GetData()->GetSize(), 2u);
    EXPECT_TRUE(installed->Reset(false));
    // The rows themselves are removed, not just set to zero as for fixed selections, because the
    // set of hosts is built up anew from the traffic that follows.
    EXPECT_EQ(installed->GetData()->GetSize(), 0u);
    Account(kDns, 1);
    // Only station 1 has sent since the reset, so the row of station 3 stays away until that host
    // is seen again.
    EXPECT_EQ(installed->GetData()->GetSize(), 1u) << "rows come back with the next frames";
}

} // namespace
