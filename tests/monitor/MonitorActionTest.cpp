// Monitor actions: the first due time on the period grid, sub-actions
// cloned for one selection, the open key field that makes an action
// dynamic, rows made from selections (merged, discrete, dynamic), the
// routing of frames and conversations to the rows, the statistic
// parameters, validity, and the owning or plain list of actions.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "monitor/MonitorAction.h"
#include "monitor/MonitorActionSet.h"
#include "tests/monitor/MonitorActionTestSupport.h"

namespace {

using monitor_test::Seconds;
using monitor_test::Milliseconds;
using monitor_test::AtMilliseconds;
using monitor_test::TestAction;
using monitor_test::TestElement;
using monitor_test::TestFrame;

// Every action made here gets the same identifier, period and clock, so actions can be told apart
// by pointer but not by identifier. The hosts come from the fixture, which owns them and outlives
// the actions, tuples and conversations local to a test.
class ActionTest : public monitor_test::HostFixture {
protected:
    // Only the data type can vary. With the ten-second period and the clock 3.7 s past a multiple
    // of ten seconds, the first update is due at 10'000 ms and not at 13'700 ms.
    std::unique_ptr<TestAction> Action(std::int32_t dataType = MonitorData::DATA_PERIODIC)
    {
        return std::make_unique<TestAction>(0xABC, MonitorData::TARGET_CURRENT, dataType, Seconds(10), m_Clock);
    }

    // Deliberately between two boundaries, so that rounding to the grid and simply adding a period
    // give different due times. A test must not move it between two actions whose times it
    // compares.
    SettableClock m_Clock{AtMilliseconds(3'700)};
};

// The due time is the creation time rounded down to a multiple of the period, plus one period:
// 3'700 ms with 5 s gives 0 + 5'000. The period is raised to at least one second before the
// division, which is why 250 ms yields 4'000 and not 3'750, and an empty period cannot divide by
// zero.
TEST_F(ActionTest, TheFirstUpdateFallsOnTheFirstPeriodBoundaryAfterCreation)
{
    const struct {
        // Counted from the base time of AtMilliseconds. That base is a multiple of ten seconds, so
        // for periods that divide ten seconds the boundaries can be written as plain offsets; a
        // seven-second period does not fit and is checked separately below.
        std::int64_t m_CreatedMs;
        TimeSpan m_Period;
        std::int64_t m_DueMs;
    } cases[] = {
        {3'700, Seconds(5), 5'000},
        {3'700, Seconds(10), 10'000},
        {3'700, Seconds(1), 4'000},
        {0, Seconds(5), 5'000},          // on a boundary: the next one
        {9'999, Seconds(10), 10'000},    // just before a boundary
        {3'700, Milliseconds(250), 4'000}, // raised to one second
        {3'700, TimeSpan(), 4'000},        // no zero divisor
    };
    for (const auto& c : cases) {
        const SettableClock clock(AtMilliseconds(c.m_CreatedMs));
        const TestAction action(1, MonitorData::TARGET_CURRENT, MonitorData::DATA_CUMULATIVE, c.m_Period, clock);
        EXPECT_EQ(action.GetCreateTime(), AtMilliseconds(c.m_CreatedMs));
        EXPECT_EQ(action.GetUpdateTime(), AtMilliseconds(c.m_DueMs)) << c.m_CreatedMs << " " << c.m_Period.GetRaw();
    }
    // Seven seconds on the absolute scale: the due time is a multiple of 7 s.
    const TestAction seven(1, MonitorData::TARGET_CURRENT, MonitorData::DATA_CUMULATIVE, Seconds(7), m_Clock);
    // Both sides are in 100 ns units, so the remainder is taken against 70'000'000.
    EXPECT_EQ(seven.GetUpdateTime().GetFileTime() % Seconds(7).GetRaw(), 0u);
    // Together with the upper bound on the next line this leaves a single answer: exactly one
    // multiple of 7 s lies after the creation time and no more than 7 s later.
    EXPECT_GT(seven.GetUpdateTime(), seven.GetCreateTime());
    EXPECT_LE(SubtractTimestamps(seven.GetUpdateTime(), seven.GetCreateTime()), Seconds(7));
}

// These defaults matter because later steps build on them: a selection type that is unset, no
// template and a wildcard key of zero mean that nothing has been added yet, and such an action is
// not valid.
TEST_F(ActionTest, InitialState)
{
    const auto action = Action();
    EXPECT_EQ(action->GetSelectionType(), MonitorAction::SELECTION_UNSET);
    EXPECT_EQ(action->GetReplyThread(), nullptr);
    EXPECT_EQ(action->GetSubActionCount(), 0u);
    // A position past the end yields null instead of failing, so callers may probe without
    // checking the count first.
    EXPECT_EQ(action->GetSubAction(0), nullptr);
    EXPECT_EQ(action->GetParentAction(), nullptr);
    EXPECT_FALSE(action->IsDynamic());
    EXPECT_EQ(action->GetTemplateDataElement(), nullptr);
    EXPECT_EQ(action->GetWildcardKey(), 0u);
    EXPECT_EQ(action->GetKey(), 0u);
    EXPECT_EQ(action->GetCapacity(), 0.0);
    EXPECT_EQ(action->GetStatisticMode(), 0);
    EXPECT_EQ(action->GetStatisticEvaluation(), 0);
    EXPECT_EQ(action->GetRateBase(), 1000.0);
    EXPECT_FALSE(action->GetDisplayWindow().IsActive());
    EXPECT_FALSE(action->IsValid());
    // TestAction answers from m_ElementKeys, which is empty here, so any position falls through to
    // a default key with no host and the value zero.
    EXPECT_EQ(action->GetElementKey(0).m_Host, nullptr);
    EXPECT_EQ(action->GetElementKey(0).m_Value, 0u);
}

// What counts as open differs by field. A host field is open when the host is missing, has no
// address or stands for a network; an interface is open at 0xFFFF, since 0 is a real interface
// number; a transport is open at 0. Where several fields are in the key, the one reported is the
// one that is still open.
TEST_F(ActionTest, WildcardKeyIsTheFirstOpenFieldOfTheSelectionsKey)
{
    HostAddress* a = Host("00:00:00:00:00:0a");
    HostAddress* noAddress = Host(nullptr);
    HostAddress* network = Host(nullptr, "10.0.0.0");
    auto sourceAndInterface = Select(a, KEY_Source);
    // Widening the key does not fill in the interface. The field keeps the value the tuple was
    // constructed with, which counts as open, so the expected result is KEY_Interface although the
    // source is complete.
    sourceAndInterface->SetKey(KEY_Source | KEY_Interface);
    auto interfaceThenTransport = Select(std::uint16_t{3}, KEY_Interface);
    interfaceThenTransport->SetKey(KEY_Interface | KEY_TransportProtocol);

    const struct {
        const char* m_Name;
        // Holding the tuple by unique_ptr lets each row own its case. The two tuples prepared
        // above are moved in, so their variables are null once the table is built.
        std::unique_ptr<Tuple> m_Tuple;
        std::uint32_t m_Key;
    } cases[] = {
        {"source with an address", Select(a, KEY_Source), 0},
        {"source without a host", std::make_unique<Tuple>(KEY_Source), KEY_Source},
        {"source without an address", Select(noAddress, KEY_Source), KEY_Source},
        {"source that is a network", Select(network, KEY_Source), KEY_Source},
        {"destination without an address", Select(noAddress, KEY_Destination), KEY_Destination},
        {"interface 3", Select(std::uint16_t{3}, KEY_Interface), 0},
        {"interface open", Select(std::uint16_t{0xFFFF}, KEY_Interface), KEY_Interface},
        {"interface 0 is a value", Select(std::uint16_t{0}, KEY_Interface), 0},
        {"transport 6", Select(std::uint16_t{6}, KEY_TransportProtocol), 0},
        {"transport open", Select(std::uint16_t{0}, KEY_TransportProtocol), KEY_TransportProtocol},
        {"reference session open", std::make_unique<Tuple>(KEY_ReferenceSession), KEY_ReferenceSession},
        {"source set, interface open", std::move(sourceAndInterface), KEY_Interface},
        {"interface set, transport open", std::move(interfaceThenTransport), KEY_TransportProtocol},
        {"no key", std::make_unique<Tuple>(KEY_NONE), 0},
        {"invalid key", std::make_unique<Tuple>(KEY_INVALID), 0},
    };
    // The action has no selection of its own; this overload judges the tuple passed to it, so one
    // action serves all the cases.
    const auto action = Action();
    for (const auto& c : cases)
        EXPECT_EQ(action->GetWildcardKey(*c.m_Tuple), c.m_Key) << c.m_Name;
}

// AddSelection recomputes the wildcard key from the tuple just added and does not combine it with
// earlier ones. An open source makes the action dynamic, and a complete source added after it
// makes it static again, so the order of the calls matters.
TEST_F(ActionTest, TheLastSelectionAddedDecidesWhetherTheActionIsDynamic)
{
    HostAddress* a = Host("00:00:00:00:00:0a");
    const auto action = Action();
    // A null selection is refused and leaves the action as it was.
    EXPECT_FALSE(action->AddSelection(nullptr));
    EXPECT_TRUE(action->AddSelection(std::make_unique<Tuple>(KEY_Source)));
    EXPECT_TRUE(action->IsDynamic());
    EXPECT_EQ(action->GetWildcardKey(), static_cast<std::uint32_t>(KEY_Source));
    EXPECT_TRUE(action->AddSelection(Select(a, KEY_Source)));
    EXPECT_FALSE(action->IsDynamic());
    EXPECT_EQ(action->GetWildcardKey(), 0u);
    EXPECT_TRUE(action->AddException(Select(std::uint16_t{6}, KEY_TransportProtocol)));
    // The open selection is still in the set although the action is no longer dynamic, and the
    // exception is held in a set of its own.
    EXPECT_EQ(action->GetCriteria().GetSelections().GetSize(), 2u);
    EXPECT_EQ(action->GetCriteria().GetExceptions().GetSize(), 1u);
    // Matching is that of the criteria.
    EXPECT_TRUE(action->Matches(*Traffic(a, Host("00:00:00:00:00:0b"), 17)));
    // The source matches here as well, but transport 6 is an exception, and an exception outweighs
    // a matching selection.
    EXPECT_FALSE(action->Matches(*Traffic(a, Host("00:00:00:00:00:0b"), 6)));
}

// The number of elements already present picks the selection: element 0 gets selection 0, element
// 1 gets selection 1, and with two selections a third element finds none left and is refused.
TEST_F(ActionTest, AMergedElementTakesTheNextSelectionShared)
{
    HostAddress* a = Host("00:00:00:00:00:0a");
    HostAddress* b = Host("00:00:00:00:00:0b");
    const auto action = Action();
    // No selection: the element is not taken (and deleted: ASan).
    EXPECT_FALSE(action->AddMergedElement(std::make_unique<TestElement>(), -1));
    // A refused element must not change the selection type, or an action without rows would look
    // merged.
    EXPECT_EQ(action->GetSelectionType(), MonitorAction::SELECTION_UNSET);
    EXPECT_TRUE(action->GetData()->IsEmpty());

    action->AddSelection(Select(a, KEY_Source));
    action->AddSelection(Select(b, KEY_Source));
    EXPECT_TRUE(action->AddMergedElement(std::make_unique<TestElement>(), -1));
    EXPECT_TRUE(action->AddMergedElement(std::make_unique<TestElement>(), -1));
    // Every selection has its element: a third is not taken.
    EXPECT_FALSE(action->AddMergedElement(std::make_unique<TestElement>(), -1));
    EXPECT_EQ(action->GetSelectionType(), MonitorAction::SELECTION_MERGED);
    ASSERT_EQ(action->GetData()->GetSize(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        // The row points at the very tuple held in the criteria and does not own it. The
        // selections must therefore stay in place as long as the rows use them.
        EXPECT_EQ(action->GetData()->GetAt(i)->GetSelector(), action->GetCriteria().GetSelections().GetAt(i));
        EXPECT_FALSE(action->GetData()->GetAt(i)->OwnsSelector());
        EXPECT_EQ(action->Element(i)->m_Index, static_cast<int>(i));
    }
    EXPECT_TRUE(action->IsValid());
}

// With two or more selections, each one gets a clone from CloneForSelection and an element from
// CreateElement. The parent keeps no rows and counts as discrete, while each clone is a merged
// action with one row.
TEST_F(ActionTest, SplitSelectionsMakesOneSubActionPerSelection)
{
    HostAddress* hosts[] = {Host("00:00:00:00:00:0a"), Host("00:00:00:00:00:0b"), Host("00:00:00:00:00:0c")};
    const auto action = Action();
    action->SetReplyThread(nullptr);
    // Set before the split on purpose: the clones take these values, and the display window set
    // next, from the parent at the moment they are made.
    action->SetStatisticParameters(MonitorDataStatistic::MODE_OCTETS, MonitorDataStatistic::EVALUATE_RATE, 60000.0,
                                   0.0);
    action->SetDisplayWindow(MonitorDataItemDisplay(Seconds(60), 2, -1));
    // Without any selection there is nothing to split, so the call reports false and the template
    // passed in is used up.
    EXPECT_FALSE(action->SplitSelections(std::make_unique<TestElement>()));
    for (HostAddress* host : hosts)
        action->AddSelection(Select(host, KEY_Source));
    action->AddException(Select(std::uint16_t{6}, KEY_TransportProtocol));
    // Set on the parent so that the check on the clones means something: being installed is not
    // inherited.
    action->SetInstalled(true);

    auto templ = std::make_unique<TestElement>();
    // Four differs from the default of one row, so finding 4 in a sub-action's element proves that
    // it was copied from this template and not freshly constructed.
    templ->m_Rows = 4;
    EXPECT_TRUE(action->SplitSelections(std::move(templ)));
    EXPECT_EQ(action->GetSelectionType(), MonitorAction::SELECTION_DISCRETE);
    EXPECT_TRUE(action->GetData()->IsEmpty());
    EXPECT_TRUE(action->IsValid());
    ASSERT_EQ(action->GetSubActionCount(), 3u);
    EXPECT_TRUE(action->GetSubActionSet()->OwnsContents());
    EXPECT_EQ(action->GetSubAction(3), nullptr);
    for (std::size_t i = 0; i < 3; ++i) {
        const auto* sub = static_cast<const TestAction*>(action->GetSubAction(i));
        EXPECT_EQ(sub->GetParentAction(), action.get());
        EXPECT_EQ(sub->GetSelectionType(), MonitorAction::SELECTION_MERGED);
        EXPECT_FALSE(sub->IsInstalled());
        EXPECT_EQ(sub->GetIdentifier(), action->GetIdentifier());
        EXPECT_EQ(sub->GetUpdateTime(), action->GetUpdateTime());
        EXPECT_EQ(sub->GetStatisticMode(), MonitorDataStatistic::MODE_OCTETS);
        EXPECT_EQ(sub->GetRateBase(), 60000.0);
        EXPECT_EQ(sub->GetDisplayWindow().GetFirst(), 2);
        // Its own copy of selection i, hosts copied, and the exceptions.
        const TupleSet& selections = sub->GetCriteria().GetSelections();
        ASSERT_EQ(selections.GetSize(), 1u);
        // The tuple is a different object and so is its host, yet the host compares equal. A
        // sub-action can thus go on using its selection without relying on the parent's tuples or
        // hosts.
        EXPECT_NE(selections.GetAt(0), action->GetCriteria().GetSelections().GetAt(i));
        EXPECT_NE(selections.GetAt(0)->GetSource(), hosts[i]);
        EXPECT_TRUE(selections.GetAt(0)->GetSource()->IsEqual(*hosts[i]));
        EXPECT_EQ(sub->GetCriteria().GetExceptions().GetSize(), 1u);
        // One element made from the template, pointing at that selection.
        ASSERT_EQ(sub->GetData()->GetSize(), 1u);
        // The row must refer to the clone's own selection. A pointer to the parent's tuple would
        // tie the row to an object the sub-action does not hold.
        EXPECT_EQ(sub->GetData()->GetAt(0)->GetSelector(), selections.GetAt(0));
        EXPECT_EQ(sub->Element(0)->m_Rows, 4);
        EXPECT_TRUE(sub->IsValid());
    }

    // One selection only: a merged element, no sub-actions.
    const auto single = Action();
    single->AddSelection(Select(hosts[0], KEY_Source));
    EXPECT_TRUE(single->SplitSelections(std::make_unique<TestElement>()));
    EXPECT_EQ(single->GetSelectionType(), MonitorAction::SELECTION_MERGED);
    EXPECT_EQ(single->GetSubActionCount(), 0u);
    EXPECT_EQ(single->GetData()->GetSize(), 1u);
}

// CreateElement runs on the parent, since its counter is what triggers the failure; a clone starts
// with a counter of -1. The first element takes the counter from 1 to 0, the second call throws,
// and the one finished sub-action stays in the set.
TEST_F(ActionTest, RunningOutOfMemoryWhileSplittingPassesOnAndKeepsWhatWasComplete)
{
    const auto action = Action();
    for (const char* mac : {"00:00:00:00:00:0a", "00:00:00:00:00:0b", "00:00:00:00:00:0c"})
        action->AddSelection(Select(Host(mac), KEY_Source));
    action->m_ElementsBeforeFailure = 1;
    // The template, the second sub-action and its element are freed (ASan).
    EXPECT_THROW(action->SplitSelections(std::make_unique<TestElement>()), std::bad_alloc);
    EXPECT_EQ(action->GetSubActionCount(), 1u);
}

// Both calls need a new row here and both fail to get it. AccountPacket swallows bad_alloc, so one
// frame goes uncounted, whereas AccountConversation lets it reach the caller.
TEST_F(ActionTest, RunningOutOfMemoryLosesAFrameButNotAConversation)
{
    const auto action = Action();
    action->AddSelection(std::make_unique<Tuple>(KEY_Source));
    action->AddMergedElement(std::make_unique<TestElement>(), -1);
    // Set once the template is in place, so that the first failure comes from making a row out of
    // it.
    action->m_ElementsBeforeFailure = 0;
    const auto tuple = Traffic(Host("00:00:00:00:00:0a"), Host("00:00:00:00:00:0b"));
    Conversation conversation(tuple.get());
    TestFrame frame(64, 5);
    EXPECT_NO_THROW(action->AccountPacket(frame.m_Packet, &conversation));
    EXPECT_TRUE(action->GetData()->IsEmpty());
    EXPECT_THROW(action->AccountConversation(conversation), std::bad_alloc);
    // Memory again: the next frame makes its row.
    action->m_ElementsBeforeFailure = -1;
    action->AccountPacket(frame.m_Packet, &conversation);
    ASSERT_EQ(action->GetData()->GetSize(), 1u);
    // The count is 1 and not 2: the frame lost during the shortage is not made up for later.
    EXPECT_EQ(action->Element(0)->m_Statistic.GetPackets(), 1);
}

TEST_F(ActionTest, ACloneForASelectionOutsideTheSetHasNoSelection)
{
    const auto action = Action();
    action->AddSelection(Select(std::uint16_t{6}, KEY_TransportProtocol));
    // The set holds one selection, so 0 is the sole usable index. The value 1 is the first past
    // the end, and -1 checks that a negative index is not used as a position.
    for (const int index : {-1, 1, 7}) {
        const auto clone = action->CloneForSelection(index);
        EXPECT_TRUE(clone->GetCriteria().GetSelections().IsEmpty()) << index;
        EXPECT_FALSE(clone->IsValid()) << index;
    }
}

// For each conversation the action looks for a row with the same source and copies the template
// when there is none. Fields outside the key play no part in the lookup.
TEST_F(ActionTest, ADynamicActionMakesOneRowPerValueOfTheOpenField)
{
    HostAddress* a = Host("00:00:00:00:00:0a");
    HostAddress* b = Host("00:00:00:00:00:0b");
    HostAddress* c = Host("00:00:00:00:00:0c");
    const auto action = Action();
    action->AddSelection(std::make_unique<Tuple>(KEY_Source));
    ASSERT_TRUE(action->IsDynamic());
    // Nothing to copy yet.
    EXPECT_EQ(action->CreateDynamicElement(*Traffic(a, c)), nullptr);
    // As the action is dynamic, this element is kept as the template and does not become a row,
    // which is why the data is still empty afterwards.
    EXPECT_TRUE(action->AddMergedElement(std::make_unique<TestElement>(), -1));
    EXPECT_NE(action->GetTemplateDataElement(), nullptr);
    EXPECT_EQ(action->GetSelectionType(), MonitorAction::SELECTION_MERGED);
    EXPECT_TRUE(action->GetData()->IsEmpty());

    const auto aToC = Traffic(a, c, 6);
    // Shares the source of aToC but differs in destination and transport, so both must land in one
    // row.
    const auto aToB = Traffic(a, b, 17);
    const auto bToC = Traffic(b, c, 6);
    Conversation conversations[] = {Conversation(aToC.get()), Conversation(aToB.get()), Conversation(bToC.get())};
    TestFrame frame(100, 777);
    for (Conversation& conversation : conversations)
        action->AccountPacket(frame.m_Packet, &conversation);
    // Without a conversation there is no source to look up, so this frame reaches no row: four
    // frames go in, and the rows add up to 2 + 1.
    action->AccountPacket(frame.m_Packet, nullptr);

    ASSERT_EQ(action->GetData()->GetSize(), 2u);
    const struct {
        HostAddress* m_Source;
        std::int64_t m_Packets;
    } rows[] = {{a, 2}, {b, 1}};
    for (std::size_t i = 0; i < 2; ++i) {
        const TestElement* element = action->Element(i);
        const Tuple* selector = element->GetSelector();
        // Unlike the rows of a merged action, a dynamic row owns its selector, because that tuple
        // was made for the row and is not one of the criteria's selections.
        EXPECT_TRUE(element->OwnsSelector());
        EXPECT_EQ(selector->GetKey(), static_cast<std::uint32_t>(KEY_Source));
        EXPECT_TRUE(selector->GetSource()->IsEqual(*rows[i].m_Source));
        EXPECT_EQ(element->m_Statistic.GetPackets(), rows[i].m_Packets);
        EXPECT_EQ(element->m_Index, static_cast<int>(i));
    }
    // Whole conversations go the same way, to the row of their source.
    action->AccountConversation(conversations[2]);
    EXPECT_EQ(action->Element(1)->m_Conversations, 1);
    EXPECT_EQ(action->Element(0)->m_Conversations, 0);
    // The source b already had its row, so accounting the conversation added to it and created
    // nothing.
    EXPECT_EQ(action->GetData()->GetSize(), 2u);
}

// The action does not check the rows' selectors when it hands out traffic. The frame runs from a
// to b, yet the row selected for source b counts it too.
TEST_F(ActionTest, AMergedActionHandsEveryFrameToEveryRow)
{
    HostAddress* a = Host("00:00:00:00:00:0a");
    HostAddress* b = Host("00:00:00:00:00:0b");
    const auto action = Action();
    action->AddSelection(Select(a, KEY_Source));
    action->AddSelection(Select(b, KEY_Source));
    action->AddMergedElement(std::make_unique<TestElement>(), -1);
    action->AddMergedElement(std::make_unique<TestElement>(), -1);
    const auto aToB = Traffic(a, b);
    Conversation conversation(aToB.get());
    TestFrame frame(64, 5);
    action->AccountPacket(frame.m_Packet, &conversation);
    action->AccountConversation(conversation);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(action->Element(i)->m_Statistic.GetPackets(), 1);
        EXPECT_EQ(action->Element(i)->m_Conversations, 1);
    }

    // With a key, each row counts only its own key value's frames.
    action->SetKey(KEY_Source);
    // Entry i belongs to row i, since TestElement::SetIndex passes the row's position on to its
    // statistic. The frame's source is a, so row 0 goes from 1 to 2 and row 1 stays at 1.
    action->m_ElementKeys = {MonitorElementKey{a, 0}, MonitorElementKey{b, 0}};
    action->AccountPacket(frame.m_Packet, &conversation);
    EXPECT_EQ(action->Element(0)->m_Statistic.GetPackets(), 2);
    EXPECT_EQ(action->Element(1)->m_Statistic.GetPackets(), 1);
}

// The parameters are set after the elements were added, so they have to be pushed to what already
// exists: the row of the merged action and the template of the dynamic one, from which later rows
// are copied.
TEST_F(ActionTest, StatisticParametersReachTheTemplateAndEveryRowWithThePeriodAsInterval)
{
    HostAddress* a = Host("00:00:00:00:00:0a");
    const auto merged = Action();
    merged->AddSelection(Select(a, KEY_Source));
    merged->AddMergedElement(std::make_unique<TestElement>(), -1);
    const auto dynamic = Action();
    dynamic->AddSelection(std::make_unique<Tuple>(KEY_Source));
    dynamic->AddMergedElement(std::make_unique<TestElement>(), -1);

    for (TestAction* action : {merged.get(), dynamic.get()}) {
        action->SetStatisticParameters(MonitorDataStatistic::MODE_OCTETS, MonitorDataStatistic::EVALUATE_RATE, 500.0,
                                       77.0);
        EXPECT_EQ(action->GetStatisticMode(), MonitorDataStatistic::MODE_OCTETS);
        EXPECT_EQ(action->GetStatisticEvaluation(), MonitorDataStatistic::EVALUATE_RATE);
        EXPECT_EQ(action->GetRateBase(), 500.0);
        // The last argument, 77.0, does not end up as the capacity.
        EXPECT_EQ(action->GetCapacity(), 0.0);
        // The dynamic action has seen no traffic and has no row yet, so its template is examined
        // in place of row 0.
        const auto* row = static_cast<const TestElement*>(
            action->IsDynamic() ? action->GetTemplateDataElement() : action->GetData()->GetAt(0));
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->m_Statistic.GetMode(), MonitorDataStatistic::MODE_OCTETS);
        EXPECT_EQ(row->m_Statistic.GetEvaluate(), MonitorDataStatistic::EVALUATE_RATE);
        // The interval is not among the arguments; it comes from the action's ten-second period.
        EXPECT_EQ(row->m_Statistic.GetInterval(), Seconds(10));
        EXPECT_EQ(row->m_Statistic.GetRateBase(), 500.0);
    }
}

TEST_F(ActionTest, DumpShowsTheActionMembersAfterThoseOfMonitorData)
{
    const auto action = Action();
    action->AddSelection(Select(std::uint16_t{6}, KEY_TransportProtocol));
    action->AddMergedElement(std::make_unique<TestElement>(), -1);
    const std::string dump = action->FormatDump();
    // A reverse search limited to position 0 succeeds only if the text starts with this line, so
    // it works as a prefix test.
    EXPECT_EQ(dump.rfind("MonitorAction\n", 0), 0u) << dump;
    EXPECT_NE(dump.find("m_Identifier=<$0xabc>"), std::string::npos) << dump;
    EXPECT_NE(dump.find("m_SelectionType=<SELECTION_MERGED>"), std::string::npos) << dump;
    EXPECT_NE(dump.find("m_Selections=<TupleSet (1 elements)"), std::string::npos) << dump;
    // A name that is missing would give npos, the largest value, so this also fails if
    // m_Repetitions is absent. That m_SelectionType is present was checked above.
    EXPECT_LT(dump.find("m_Repetitions"), dump.find("m_SelectionType"));
    EXPECT_EQ(action->FormatMemberHeader(DumpSeparatorBlank),
              "ID Target DataType Period CreateT UpdateT Reps SelType ReplyThr SubAction WildKey Key Capacty "
              "Criteria dynamic? TemplDataEl DataPtr");
    const struct {
        std::int32_t m_Type;
        const char* m_Text;
    } names[] = {{0, "SELECTION_UNSET"}, {1, "SELECTION_MERGED"}, {2, "SELECTION_DISCRETE"}, {3, "selection?"}};
    // The value 3 lies past the last selection type and gets a fallback text, so a dump can show a
    // damaged value without failing.
    for (const auto& n : names)
        EXPECT_STREQ(MonitorAction::GetSelectionTypeName(n.m_Type), n.m_Text);
}

// Both actions carry the same identifier and are still kept side by side, so duplicates are
// recognised by pointer.
TEST_F(ActionTest, AnActionListIsOrderedWithoutDuplicatesAndOwnsOnlyWhenAsked)
{
    auto first = Action();
    auto second = Action();
    {
        MonitorActionSet plain(false);
        EXPECT_EQ(plain.FormatDump().rfind("MonitorActionSet (empty)\n", 0), 0u);
        EXPECT_TRUE(plain.Add(first.get()));
        EXPECT_TRUE(plain.Add(second.get()));
        // Adding an action a second time reports success but leaves the size at 2 and the order
        // unchanged.
        EXPECT_TRUE(plain.Add(first.get()));
        ASSERT_EQ(plain.GetSize(), 2u);
        EXPECT_EQ(plain.GetAt(0), first.get());
        EXPECT_EQ(plain.IndexOf(second.get()), 1);
        EXPECT_EQ(plain.GetAt(2), nullptr);
        const std::string dump = plain.FormatDump();
        EXPECT_EQ(dump.rfind("MonitorActionSet (2 elements)\n", 0), 0u) << dump;
        EXPECT_NE(dump.find("m_OwnsContents=<false>"), std::string::npos) << dump;
        EXPECT_TRUE(plain.Remove(first.get()));
        // The second removal finds nothing and reports false. After the first, the remaining
        // action has moved up to position 0.
        EXPECT_FALSE(plain.Remove(first.get()));
        EXPECT_FALSE(plain.Contains(first.get()));
        EXPECT_EQ(plain.IndexOf(first.get()), -1);
        EXPECT_EQ(plain.GetAt(0), second.get());
    } // the plain list deletes nothing (ASan: no double free below)
    {
        MonitorActionSet owning(true);
        // Releasing the pointer hands the action over to the list. Passing get() here would leave
        // two owners and delete the action twice.
        owning.Add(first.release());
        owning.Add(second.release());
        EXPECT_TRUE(owning.OwnsContents());
    } // the owning list deletes both (ASan: no leak)
}

} // namespace
