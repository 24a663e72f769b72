// Interval summaries: the record of a summary action in one interval (its
// parameters, its key), the set of an interval (finding and removing the
// records of merged and discrete actions, cleared copies, also when memory
// runs out), and the records as the history ring makes, copies and drops
// them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "capture/accounting/ActiveDataSet.h"
#include "capture/accounting/Conversation.h"
#include "capture/accounting/HistoryBuffer.h"
#include "capture/accounting/IntervalData.h"
#include "monitor/IntervalSummarySet.h"
#include "capture/accounting/DataSetClock.h"
#include "tests/monitor/FailingAllocation.h"
#include "tests/monitor/MonitorActionTestSupport.h"

namespace {

using monitor_test::HostFixture;
using monitor_test::TestAction;
using monitor_test::TestElement;
using monitor_test::FailAfter;

// Short form for the spans in these tests; 300'000 ms is the five-minute interval that
// SummaryAction and the IntervalData below both use.
TimeSpan Ms(std::int64_t ms)
{
    return TimeSpan(ms, TimeUnitMilliseconds);
}

// 2026-12-14 15:05:00 UTC, on the 5-minute grid.
const Timestamp kGridStart = Timestamp::FromCTime(1797260700);

// A summary kind whose capacity the test sets.
class SummaryAction : public TestAction {
public:
    // The interval is fixed at 300'000 ms, and a record made for this action must report the same
    // value as its statistic's interval.
    SummaryAction(std::uint64_t identifier, const DataSetClock& clock)
        : TestAction(identifier, MonitorData::TARGET_CURRENT, MonitorData::DATA_PERIODIC, Ms(300'000), clock)
    {
    }
    // A record takes the capacity from its action when it is constructed, so a test sets it before
    // making the record.
    void SetCapacity(double capacity) { m_Capacity = capacity; }
};

// The action sets of a tuple, reduced to the question which actions are
// attached.
class AttachedActions : public TupleActionSets {
public:
    // The pointers are borrowed: this class compares them but never dereferences or deletes them.
    // The tests keep the owning unique_ptrs.
    explicit AttachedActions(std::vector<const MonitorAction*> actions) : m_Actions(std::move(actions)) {}
    void AccountPacket(Packet&, TAO*) override {}
    bool HasAction(const MonitorAction* action) const override
    {
        // Compares addresses, so another action with the same parameters does not count as
        // attached.
        return std::find(m_Actions.begin(), m_Actions.end(), action) != m_Actions.end();
    }
    bool AddAction(MonitorAction* action) override
    {
        // There is no check for duplicates: an action added twice is stored and counted twice, and
        // one RemoveAction() drops both entries because std::erase removes every equal pointer.
        m_Actions.push_back(action);
        return true;
    }
    void RemoveAction(MonitorAction* action) override { std::erase(m_Actions, action); }
    std::size_t GetCount() const override { return m_Actions.size(); }

private:
    std::vector<const MonitorAction*> m_Actions;
};

// Fixture that builds real split actions and hand-filled records. Merged() and Discrete() return
// the owner of an action, Counted() makes a record for it, and Packets() reads a set back as a
// list of packet counts. The tests give each record its own count, so a count in an expected
// result identifies the record it came from.
class IntervalSummaryTest : public HostFixture {
protected:
    std::unique_ptr<SummaryAction> Merged()
    {
        // The identifier is raised before use, so the first action of a test gets 0x5001 and no
        // two actions of one fixture share an identifier.
        auto action = std::make_unique<SummaryAction>(++m_NextId, m_Clock);
        action->AddSelection(Select(Host("00:00:00:00:00:01"), KEY_Source));
        // Splitting decides the selection type. With a single selection the action must come out
        // as merged, which the next check confirms before a test relies on it.
        EXPECT_TRUE(action->SplitSelections(std::make_unique<TestElement>()));
        EXPECT_EQ(action->GetSelectionType(), MonitorAction::SELECTION_MERGED);
        return action;
    }
    // A discrete action with `count` sub-actions (one per selection).
    std::unique_ptr<SummaryAction> Discrete(int count)
    {
        auto action = std::make_unique<SummaryAction>(++m_NextId, m_Clock);
        // The selections differ in their interface number: Discrete(3) uses 100, 101 and 102.
        // Splitting must then give one sub-action for each, in the count checked below.
        for (int i = 0; i < count; ++i)
            action->AddSelection(Select(static_cast<std::uint16_t>(100 + i), KEY_Interface));
        EXPECT_TRUE(action->SplitSelections(std::make_unique<TestElement>()));
        EXPECT_EQ(action->GetSelectionType(), MonitorAction::SELECTION_DISCRETE);
        EXPECT_EQ(action->GetSubActionCount(), static_cast<std::size_t>(count));
        return action;
    }
    // A record of the action with some counts.
    static std::unique_ptr<IntervalSummary> Counted(MonitorAction* action, std::int64_t packets)
    {
        // The constructor takes the parameters from the action; Set() then fills in the traffic.
        // Its first argument is octets and its second packets, so a count of 3 goes with 300
        // octets.
        auto record = std::make_unique<IntervalSummary>(action);
        record->GetStatistic().Set(packets * 100, packets, 0, 0, 0, 0, 0, 0, 0, 0, Timestamp(), Timestamp());
        return record;
    }
    // Lists the packet counts in the order of the set, so one comparison checks which records are
    // there, their order and whether they were cleared.
    static std::vector<std::int64_t> Packets(const IntervalSummarySet& set)
    {
        std::vector<std::int64_t> packets;
        std::size_t position = 0;
        // GetNext() moves the position forward itself and returns null after the last record,
        // which ends the loop; an empty set gives an empty list.
        while (const IntervalSummary* record = set.GetNext(position))
            packets.push_back(record->GetStatistic().GetPackets());
        return packets;
    }

    // Starts on the interval grid and moves only when a test says so, which keeps creation times
    // predictable.
    SettableClock m_Clock{kGridStart};
    std::uint64_t m_NextId = 0x5000;
};

// Checks three ways of making a record: from an action, as a copy of another record, and with no
// action at all.
TEST_F(IntervalSummaryTest, ARecordTakesItsActionsParameters)
{
    auto action = Merged();
    // Mode, evaluation and rate base are given values here so that the checks below can tell
    // parameters that were taken over from ones that were not.
    action->SetStatisticParameters(MonitorDataStatistic::MODE_OCTETS, MonitorDataStatistic::EVALUATE_RATE, 60'000, 0);
    action->SetCapacity(1.25e6);
    IntervalSummary record(action.get());
    EXPECT_EQ(record.GetAction(), action.get());
    const SummaryStatistic& statistic = record.GetStatistic();
    EXPECT_EQ(statistic.GetInterval(), Ms(300'000));
    EXPECT_EQ(statistic.GetMode(), MonitorDataStatistic::MODE_OCTETS);
    EXPECT_EQ(statistic.GetEvaluate(), MonitorDataStatistic::EVALUATE_RATE);
    EXPECT_EQ(statistic.GetRateBase(), 60'000);
    EXPECT_EQ(statistic.GetCapacity(), 1.25e6);
    EXPECT_EQ(statistic.GetPackets(), 0);

    // Counts are put in before copying, because a copy must carry both the parameters and the
    // traffic. AddClearedCopies() differs in that it keeps the parameters alone.
    record.GetStatistic().Set(700, 7, 0, 0, 0, 0, 0, 0, 0, 0, Timestamp(), Timestamp());
    const IntervalSummary copy(record);
    EXPECT_EQ(copy.GetAction(), action.get());
    EXPECT_EQ(copy.GetStatistic().GetPackets(), 7);
    EXPECT_EQ(copy.GetStatistic().GetMode(), MonitorDataStatistic::MODE_OCTETS);
    EXPECT_EQ(copy.GetStatistic().GetCapacity(), 1.25e6);
    EXPECT_TRUE(copy.IsFor(*action));

    // A record without an action must answer IsFor() with false for a real action instead of
    // matching it.
    const IntervalSummary none;
    EXPECT_EQ(none.GetAction(), nullptr);
    EXPECT_FALSE(none.IsFor(*action));
}

// The records are added out of sub-action order on purpose. For the discrete action, the record of
// sub-action 2 (count 4) stands before that of sub-action 1 (count 5), yet 5 must be found: the
// search goes through the sub-actions in their order, not through the records.
TEST_F(IntervalSummaryTest, FindAction)
{
    auto merged = Merged();
    auto other = Merged();
    auto discrete = Discrete(3);
    IntervalSummarySet set;
    set.Add(Counted(other.get(), 1));
    set.Add(Counted(merged.get(), 2));
    set.Add(Counted(merged.get(), 3)); // a second record: the first is found
    set.Add(Counted(discrete->GetSubAction(2), 4));
    set.Add(Counted(discrete->GetSubAction(1), 5));

    struct Case {
        const char* m_What;
        const MonitorAction* m_Action;
        std::int64_t m_Packets; // -1: no record
    };
    // Neither of these two gets a record, so looking them up has to give null even though the set
    // holds records of other merged and discrete actions.
    auto lonely = Merged();
    auto bare = Discrete(2);
    const Case cases[] = {
        {"merged: its first record", merged.get(), 2},
        {"another merged action", other.get(), 1},
        {"an action without a record", lonely.get(), -1},
        {"discrete whose first sub-action has none: the next in sub-action order", discrete.get(), 5},
        {"a sub-action itself", discrete->GetSubAction(2), 4},
        {"a sub-action without a record", discrete->GetSubAction(0), -1},
        {"discrete without any record", bare.get(), -1},
        {"no action", nullptr, -1},
    };
    for (const Case& c : cases) {
        const IntervalSummary* found = set.FindAction(c.m_Action);
        // Maps a null result to -1, which no record here has as a count, so hits and misses fit in
        // one comparison.
        const std::int64_t packets = found != nullptr ? found->GetStatistic().GetPackets() : -1;
        EXPECT_EQ(packets, c.m_Packets) << c.m_What;
    }

    // Once the first record of an action goes, its second one is found.
    ASSERT_TRUE(set.RemoveAction(merged.get()));
    // Stops the test here if nothing is found, since the next line dereferences the result.
    ASSERT_NE(set.FindAction(merged.get()), nullptr);
    EXPECT_EQ(set.FindAction(merged.get())->GetStatistic().GetPackets(), 3);
    ASSERT_TRUE(set.RemoveAction(merged.get()));
    EXPECT_EQ(set.FindAction(merged.get()), nullptr);
    EXPECT_EQ(set.FindAction(other.get())->GetStatistic().GetPackets(), 1);
}

// Removing a discrete action drops the records of its sub-actions, but returns true only if each
// of them had one. With records for 0 and 2 the result is false, and both records are gone all the
// same: just the bystander's 9 is left. A false result therefore does not mean that the set is
// unchanged.
TEST_F(IntervalSummaryTest, RemoveAction)
{
    struct Case {
        const char* m_What;
        std::vector<int> m_SubsWithRecords; // for the discrete action (three sub-actions)
        bool m_MergedHasRecord;
        bool m_RemovedDiscrete, m_RemovedMerged;
        std::vector<std::int64_t> m_Left;
    };
    const Case cases[] = {
        {"every sub-action has a record", {0, 1, 2}, true, true, true, {9}},
        {"one sub-action has none", {0, 2}, true, false, true, {9}},
        {"none has one", {}, false, false, false, {9}},
    };
    for (const Case& c : cases) {
        auto discrete = Discrete(3);
        auto merged = Merged();
        auto bystander = Merged();
        IntervalSummarySet set;
        set.Add(Counted(bystander.get(), 9));
        // Sub-action i gets the count 10 + i, so a record wrongly left behind can be identified in
        // the failure message.
        for (int sub : c.m_SubsWithRecords)
            set.Add(Counted(discrete->GetSubAction(static_cast<std::size_t>(sub)), 10 + sub));
        if (c.m_MergedHasRecord)
            set.Add(Counted(merged.get(), 20));
        EXPECT_EQ(set.RemoveAction(discrete.get()), c.m_RemovedDiscrete) << c.m_What;
        EXPECT_EQ(set.RemoveAction(merged.get()), c.m_RemovedMerged) << c.m_What;
        EXPECT_EQ(Packets(set), c.m_Left) << c.m_What;
        EXPECT_FALSE(set.RemoveAction(merged.get())) << c.m_What << ": nothing left to remove";
    }
}

// A cleared copy keeps the action and the statistic's parameters and starts with zero counts.
// Copies go after the records already in the target, in the order of the source: {8} plus {3, 4}
// gives {8, 0, 0}.
TEST_F(IntervalSummaryTest, AddClearedCopies)
{
    auto first = Merged();
    auto second = Merged();
    first->SetStatisticParameters(MonitorDataStatistic::MODE_OCTETS, MonitorDataStatistic::EVALUATE_RATE, 1000, 0);
    IntervalSummarySet source;
    source.Add(Counted(first.get(), 3));
    source.Add(Counted(second.get(), 4));

    IntervalSummarySet empty;
    IntervalSummarySet target;
    target.Add(Counted(second.get(), 8));
    target.AddClearedCopies(empty);
    EXPECT_EQ(Packets(target), (std::vector<std::int64_t>{8})) << "an empty set adds nothing";

    target.AddClearedCopies(source);
    EXPECT_EQ(Packets(target), (std::vector<std::int64_t>{8, 0, 0}));
    EXPECT_EQ(target.GetAt(1)->GetAction(), first.get());
    EXPECT_EQ(target.GetAt(2)->GetAction(), second.get());
    EXPECT_EQ(target.GetAt(1)->GetStatistic().GetMode(), MonitorDataStatistic::MODE_OCTETS);
    EXPECT_EQ(target.GetAt(1)->GetStatistic().GetEvaluate(), MonitorDataStatistic::EVALUATE_RATE);
    EXPECT_EQ(Packets(source), (std::vector<std::int64_t>{3, 4})) << "the source keeps its counts";

    // Copies of itself: each record once more, cleared.
    source.AddClearedCopies(source);
    // Two records become four and no more: the records appended during the copying must not be
    // copied in their turn.
    EXPECT_EQ(Packets(source), (std::vector<std::int64_t>{3, 4, 0, 0}));

    // A set that keeps no records copies nothing from one that does not.
    NoIntervalSummaries nothing;
    target.AddClearedCopies(nothing);
    EXPECT_EQ(target.GetCount(), 3);
}

// Wherever memory runs out while copying, the set ends up empty and the
// exception passes on; where it does not, every copy is there.
TEST_F(IntervalSummaryTest, AddClearedCopiesRunningOutOfMemoryEmptiesTheSet)
{
    // The actions, the source and the target's first record are made outside the limit, so the
    // failure can strike only inside AddClearedCopies().
    auto first = Merged();
    auto second = Merged();
    IntervalSummarySet source;
    source.Add(Counted(first.get(), 3));
    source.Add(Counted(second.get(), 4));
    source.Add(Counted(first.get(), 5));
    bool completed = false;
    // Allows one more allocation on each round until the copying succeeds, so each allocation it
    // makes fails once. The bound of 100 keeps the loop finite if it never succeeds.
    for (long allowed = 0; !completed && allowed < 100; ++allowed) {
        IntervalSummarySet target;
        target.Add(Counted(second.get(), 8));
        bool failed = false;
        try {
            // Declared inside the try block, so unwinding lifts the limit before the handler runs
            // and the checks after it can allocate again.
            FailAfter fail(allowed);
            target.AddClearedCopies(source);
        } catch (const std::bad_alloc&) {
            failed = true;
        }
        if (failed) {
            // The record with count 8 was there before the call and must be gone too: the result
            // is an empty set, not the former content.
            EXPECT_EQ(target.GetCount(), 0) << "failing after " << allowed << " allocations";
        } else {
            completed = true;
            EXPECT_EQ(Packets(target), (std::vector<std::int64_t>{8, 0, 0, 0})) << allowed;
        }
    }
    // Tells a loop that ended by succeeding from one that ran into the bound of 100.
    EXPECT_TRUE(completed);
}

// A record left behind by a deleted action is not found for a new action
// built at the same address.
TEST_F(IntervalSummaryTest, RecordsAreFoundByKeyNotByAddress)
{
    // Raw storage lets two actions live at the same address one after the other, which separate
    // heap allocations could not guarantee. Placement new also means that both destructors have to
    // be called by hand.
    alignas(SummaryAction) unsigned char storage[sizeof(SummaryAction)];
    auto* before = new (storage) SummaryAction(0x1111, m_Clock);
    IntervalSummarySet set;
    set.Add(Counted(before, 6));
    ASSERT_NE(set.FindAction(before), nullptr);
    before->~SummaryAction();

    // Moves the clock so that the second action differs from the first in creation time as well as
    // in identifier.
    m_Clock.Advance(Ms(1000));
    auto* after = new (storage) SummaryAction(0x2222, m_Clock);
    // Without equal addresses the checks below would prove nothing, so the test stops here if they
    // differ.
    ASSERT_EQ(static_cast<void*>(after), static_cast<void*>(storage));
    EXPECT_EQ(set.FindAction(after), nullptr);
    EXPECT_FALSE(set.RemoveAction(after));
    // The record of the destroyed action stays in the set; neither looking up nor removing the new
    // action may touch it.
    EXPECT_EQ(set.GetCount(), 1);
    after->~SummaryAction();

    // The sub-actions of one discrete action share its id and creation
    // time; their places tell them apart.
    auto discrete = Discrete(2);
    set.Add(Counted(discrete->GetSubAction(1), 7));
    EXPECT_EQ(set.FindAction(discrete->GetSubAction(0)), nullptr);
    EXPECT_NE(set.FindAction(discrete->GetSubAction(1)), nullptr);
}

// ClearAll() zeroes the counts and leaves the records with their actions in place, while
// DeleteAll() empties the set.
TEST_F(IntervalSummaryTest, ClearAllKeepsTheRecordsDeleteAllDropsThem)
{
    auto action = Merged();
    IntervalSummarySet set;
    set.Add(Counted(action.get(), 3));
    set.Add(Counted(action.get(), 4));
    set.ClearAll();
    EXPECT_EQ(Packets(set), (std::vector<std::int64_t>{0, 0}));
    EXPECT_EQ(set.GetAt(0)->GetAction(), action.get());
    set.DeleteAll();
    EXPECT_EQ(set.GetCount(), 0);

    set.Add(Counted(action.get(), 5));
    const IntervalSummarySet copy(set);
    EXPECT_EQ(Packets(copy), (std::vector<std::int64_t>{5}));
    // Copying a set makes records of its own, so each set can delete its records without affecting
    // the other.
    EXPECT_NE(copy.GetAt(0), set.GetAt(0));
}

// rfind(text, 0) can match only at the start of the string, so a result of 0 means that the dump
// begins with the text. The dump itself is streamed as the failure message.
TEST_F(IntervalSummaryTest, Dumps)
{
    auto action = Merged();
    IntervalSummarySet set;
    EXPECT_EQ(set.FormatDump(0, 0).rfind("IntervalSummarySet (empty)", 0), 0u) << set.FormatDump(0, 0);
    set.Add(Counted(action.get(), 3));
    EXPECT_EQ(set.FormatDump(0, 0).rfind("IntervalSummarySet (1 elements)", 0), 0u) << set.FormatDump(0, 0);
    EXPECT_EQ(set.FormatElementIndex(0), "0 ");
    EXPECT_EQ(set.FormatElementRow(0), "");
    const std::string elements = set.FormatElements(0, 0);
    EXPECT_NE(elements.find("IntervalSummary"), std::string::npos) << elements;
    EXPECT_NE(elements.find("m_Statistic=<"), std::string::npos) << elements;
    EXPECT_EQ(set.GetAt(0)->GetStatistic().FormatClassName(), "SummaryStatistic");
    EXPECT_EQ(set.GetAt(0)->GetStatistic().FormatDump(0, 0).rfind("SummaryStatistic\n", 0), 0u);
}

// An interval's record of an action starts with the traffic of the
// interval's conversations whose tuples carry the action.
TEST_F(IntervalSummaryTest, CreateSummaryCountsTheConversationsThatCarryTheAction)
{
    // The counts 2, 30 and 400 share no decimal place, so a sum shows which conversations went
    // into it: 32 is 2 + 30 for the first action, 430 is 30 + 400 for the other.
    auto action = Merged();
    auto other = Merged();
    HostAddress* a = Host("00:00:00:00:00:01", "10.0.0.1");
    HostAddress* b = Host("00:00:00:00:00:02", "10.0.0.2");
    std::vector<std::unique_ptr<Tuple>> tuples;
    tuples.push_back(Traffic(a, b, 6, 1, 80));
    tuples.push_back(Traffic(a, b, 17, 1, 53));
    tuples.push_back(Traffic(b, a, 6, 1, 80));
    tuples[0]->SetActions(std::make_unique<AttachedActions>(std::vector<const MonitorAction*>{action.get()}));
    tuples[1]->SetActions(
        std::make_unique<AttachedActions>(std::vector<const MonitorAction*>{other.get(), action.get()}));
    tuples[2]->SetActions(std::make_unique<AttachedActions>(std::vector<const MonitorAction*>{other.get()}));

    // Declared after the tuples and so destroyed before them, since its conversations are built
    // from raw pointers to those tuples.
    IntervalData interval(Ms(300'000), IntervalSummarySet::MakeFactory());
    const std::int64_t packets[] = {2, 30, 400};
    for (std::size_t i = 0; i < tuples.size(); ++i) {
        auto conversation = std::make_unique<Conversation>(tuples[i].get());
        conversation->AddTraffic(TrafficData(packets[i] * 64, packets[i], 0, packets[i], 0, 0, 0, 0, 0, 0,
                                             kGridStart, kGridStart));
        ASSERT_TRUE(interval.GetTraffic().Add(std::move(conversation)));
    }
    // The interval owns the record; the returned pointer serves below to check that later look-ups
    // give this same record.
    IntervalSummary* record = interval.CreateSummary(action.get());
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->GetStatistic().GetPackets(), 32);
    EXPECT_EQ(record->GetStatistic().GetOctets(), 32 * 64);
    EXPECT_EQ(interval.FindSummary(action.get()), record);
    EXPECT_EQ(interval.FindOrCreateSummary(action.get()), record) << "found, not made again";
    IntervalSummary* second = interval.FindOrCreateSummary(other.get());
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->GetStatistic().GetPackets(), 430);
    EXPECT_EQ(interval.GetSummaries().GetCount(), 2);

    // Running out of memory while making a record adds nothing.
    auto third = Merged();
    {
        // With no allocation allowed, the first one made by CreateSummary() throws. The count must
        // still be 2 afterwards, so no half-made record stays behind.
        FailAfter fail(0);
        EXPECT_THROW(interval.CreateSummary(third.get()), std::bad_alloc);
    }
    EXPECT_EQ(interval.GetSummaries().GetCount(), 2);

    // Clear keeps the records (cleared), Reset deletes them.
    interval.Clear();
    EXPECT_EQ(interval.GetSummaries().GetCount(), 2);
    // The pointer is still valid here because Clear() keeps the record objects. Reset() deletes
    // them, so it must not be used after that call.
    EXPECT_EQ(record->GetStatistic().GetPackets(), 0);
    interval.Reset();
    EXPECT_EQ(interval.GetSummaries().GetCount(), 0);
}

// The monitor's data set with summary records: each advance gives the new
// interval a cleared copy of every record, all the way round the ring; an
// uninstalled action's records leave every interval.
TEST_F(IntervalSummaryTest, RecordsFollowTheRingAcrossItsWrap)
{
    SettableClock clock(kGridStart);
    ActiveDataSet set(Ms(28'800'000), TimeSpan(), TimeSpan(), &clock, IntervalSummarySet::MakeFactory());
    auto kept = Merged();
    auto dropped = Discrete(2);
    IntervalData* first = set.GetCurrentInterval();
    first->CreateSummary(kept.get());
    first->CreateSummary(dropped->GetSubAction(0));
    first->CreateSummary(dropped->GetSubAction(1));
    // The factory given to the data set makes IntervalSummarySet objects, which is what allows the
    // downcast from the general type. The one frame counted here must not show up in any later
    // copy.
    static_cast<IntervalSummarySet&>(first->GetSummaries()).GetAt(0)->GetStatistic().AddFrame(100, kGridStart);

    for (int i = 0; i < 100; ++i)
        set.AdvanceInterval();
    HistoryBuffer& ring = set.GetHistory();
    // A hundred advances end at index 4, so the ring has gone round and its oldest entries have
    // been used again. That is why even the entry that counted the frame reads zero below.
    ASSERT_EQ(ring.GetCurrentIndex(), 4); // wrapped
    for (int i = 0; i < ring.GetEntryCount(); ++i) {
        const auto& summaries = static_cast<const IntervalSummarySet&>(ring.GetEntry(i)->GetSummaries());
        ASSERT_EQ(summaries.GetCount(), 3) << "entry " << i;
        EXPECT_EQ(summaries.GetAt(0)->GetAction(), kept.get());
        EXPECT_EQ(summaries.GetAt(0)->GetStatistic().GetPackets(), 0) << "entry " << i;
        EXPECT_NE(summaries.FindAction(dropped.get()), nullptr) << "entry " << i;
    }

    // The discrete action has two records in each interval, so the count per entry falls from 3 to
    // 1 and the merged action's record remains.
    EXPECT_TRUE(ring.RemoveSummary(dropped.get()));
    for (int i = 0; i < ring.GetEntryCount(); ++i) {
        EXPECT_EQ(ring.GetEntry(i)->FindSummary(dropped.get()), nullptr) << "entry " << i;
        EXPECT_NE(ring.GetEntry(i)->FindSummary(kept.get()), nullptr) << "entry " << i;
        EXPECT_EQ(ring.GetEntry(i)->GetSummaries().GetCount(), 1) << "entry " << i;
    }
}

// When the copies for a new interval cannot be made, the ring still moves
// on; the action finds no record in the new current interval and makes it
// again there. The same after a restart of the ring.
TEST_F(IntervalSummaryTest, TheCurrentRecordIsMadeAgainWhenMissing)
{
    SettableClock clock(kGridStart);
    ActiveDataSet set(Ms(28'800'000), TimeSpan(), TimeSpan(), &clock, IntervalSummarySet::MakeFactory());
    auto action = Merged();
    set.GetCurrentInterval()->CreateSummary(action.get());
    {
        // The first allocation of the advance fails. The exception reaches the caller, yet the
        // ring has already moved, so the caller must not advance a second time to make up for it.
        FailAfter fail(0);
        EXPECT_THROW(set.AdvanceInterval(), std::bad_alloc);
    }
    EXPECT_EQ(set.GetHistory().GetCurrentIndex(), 2);
    // Two intervals of 300'000 ms after the start: the end time has moved on together with the
    // index.
    EXPECT_EQ(set.GetHistory().GetIntervalEnd(), Timestamp(kGridStart, Ms(600'000)));
    EXPECT_EQ(set.GetCurrentInterval()->FindSummary(action.get()), nullptr);
    IntervalSummary* remade = set.GetCurrentInterval()->FindOrCreateSummary(action.get());
    ASSERT_NE(remade, nullptr);
    EXPECT_EQ(remade->GetAction(), action.get());
    // The next advance copies from the interval that holds the remade record, so one
    // FindOrCreateSummary() is enough to bring the action back for later intervals.
    set.AdvanceInterval();
    EXPECT_NE(set.GetCurrentInterval()->FindSummary(action.get()), nullptr) << "copied on from then on";

    // Restarting with ResetHistory leaves no record in the current interval, so the action has to
    // make its record again just as after the failed copy.
    clock.Set(Timestamp(kGridStart, Ms(700'000)));
    set.Restart(ActiveDataSet::ResetHistory);
    EXPECT_EQ(set.GetCurrentInterval()->FindSummary(action.get()), nullptr);
    EXPECT_NE(set.GetCurrentInterval()->FindOrCreateSummary(action.get()), nullptr);
}

} // namespace
