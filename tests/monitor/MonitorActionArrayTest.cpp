// Action rows and their arrays: selector copy modes and ownership (ASan
// reports leaks and double frees), finding a row by its selector, partial
// removal that loses nothing, the broadcasts, and display-window trimming
// with the elements as rows or with rows of their own.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "monitor/MonitorActionArray.h"
#include "monitor/MonitorDataItemDisplay.h"
#include "tests/monitor/MonitorActionTestSupport.h"

namespace {

using monitor_test::TestAction;
using monitor_test::TestElement;

// Short form for the window spans and row ages of these tests. Negative values occur too: one case
// gives a window a span of -1 minute.
TimeSpan Minutes(std::int64_t n)
{
    return TimeSpan(n, TimeUnitMinutes);
}

// A fixed "now" and times before it.
const Timestamp kNow = Timestamp::FromCTime(1'700'000'000);

// Ages are counted back from the fixed kNow, which is also the time handed to
// ApplyDisplayWindow(). A row can therefore be exactly as old as the span, with no drift from a
// real clock.
Timestamp MinutesAgo(std::int64_t n)
{
    return SubtractFromTimestamp(kNow, Minutes(n));
}

// Fixture for arrays of TestElement rows. Rows() marks each element with its starting position,
// and Survivors() reads those marks back after a removal, so an expected list such as {3, 4} names
// the rows that were kept, whatever their positions are now.
class ActionArrayTest : public monitor_test::HostFixture {
protected:
    // An array of elements with these last-update times (a null Timestamp
    // for a row that never saw traffic); each element's number is its
    // starting position, kept in m_Rows for identification.
    static std::unique_ptr<MonitorActionArray> Rows(const std::vector<Timestamp>& times)
    {
        auto array = std::make_unique<MonitorActionArray>();
        for (std::size_t i = 0; i < times.size(); ++i) {
            auto element = std::make_unique<TestElement>();
            element->SetLastUpdateTime(times[i]);
            element->m_Conversations = static_cast<int>(i); // its starting position
            // The invalid tuple is one object for the whole program, so it is assigned as a
            // pointer and no row takes ownership of it. The index of -1 is replaced: the array
            // numbers the rows itself.
            array->AddElement(std::move(element), &g_InvalidTuple, -1, SafeObject::PointerAssignment);
        }
        return array;
    }
    // Returns the starting positions of the rows still there and, along the way, checks that each
    // row's index equals its present position. Each use thus also tests the renumbering.
    static std::vector<int> Survivors(const MonitorActionArray& array)
    {
        std::vector<int> survivors;
        for (std::size_t i = 0; i < array.GetSize(); ++i) {
            const auto* element = static_cast<const TestElement*>(array.GetAt(i));
            survivors.push_back(element->m_Conversations);
            EXPECT_EQ(element->m_Index, static_cast<int>(i)) << "element " << element->m_Conversations;
        }
        return survivors;
    }
    // The upper end is excluded: Range(15, 25) is 15 to 24, the ten rows left of 25.
    static std::vector<int> Range(int from, int to)
    {
        std::vector<int> v;
        for (int i = from; i < to; ++i)
            v.push_back(i);
        return v;
    }
};

// A pointer assignment shares the tuple and leaves ownership where it was. A shallow copy makes a
// tuple of the element's own that still points at the same host, and a deep copy has its own host
// as well. In all three modes the host compares equal by value.
TEST_F(ActionArrayTest, SelectorCopyModesAndOwnership)
{
    HostAddress* a = Host("00:00:00:00:00:0a");
    auto selection = Select(a, KEY_Source);
    const struct {
        std::int32_t m_CopyMode;
        bool m_Shared;
        bool m_HostShared;
    } cases[] = {
        {SafeObject::PointerAssignment, true, true},
        {SafeObject::ShallowCopy, false, true},
        {SafeObject::DeepCopy, false, false},
    };
    for (const auto& c : cases) {
        auto element = std::make_unique<TestElement>(selection.get(), c.m_CopyMode);
        element->SetLastUpdateTime(kNow);
        EXPECT_EQ(element->GetSelector() == selection.get(), c.m_Shared) << c.m_CopyMode;
        EXPECT_EQ(element->OwnsSelector(), !c.m_Shared) << c.m_CopyMode;
        EXPECT_EQ(element->GetSelector()->GetSource() == a, c.m_HostShared) << c.m_CopyMode;
        EXPECT_TRUE(element->GetSelector()->GetSource()->IsEqual(*a));

        // The copy constructor takes the other's selector with its own mode
        // and the last-update time.
        for (const auto& d : cases) {
            // Each way of making the original is combined with each way of copying it, nine pairs
            // in all. Ownership follows the copy's own mode: a pointer assignment from an element
            // that owns its selector gives a copy that does not. Such a copy must not outlive the
            // original, which holds here because it ends with the loop body.
            const TestElement copy(*element, d.m_CopyMode);
            EXPECT_EQ(copy.GetSelector() == element->GetSelector(), d.m_Shared);
            EXPECT_EQ(copy.OwnsSelector(), !d.m_Shared);
            EXPECT_EQ(copy.GetLastUpdateTime(), kNow);
        }
    }
    // An element without a tuple has no selector whatever the mode.
    const TestElement none(nullptr, SafeObject::DeepCopy);
    // Even a deep copy of a null tuple gives a null selector, and the last-update time is the null
    // Timestamp, as for a row that never saw traffic.
    EXPECT_EQ(none.GetSelector(), nullptr);
    EXPECT_EQ(none.GetLastUpdateTime(), Timestamp());
    // A template row points at the program-wide invalid tuple.
    const TestElement templ;
    // The default constructor sets a real pointer instead of null, so code that reads the selector
    // of a template row has a tuple to look at.
    EXPECT_EQ(templ.GetSelector(), &g_InvalidTuple);
}

// SetSelector() has to work when its argument is the very tuple the element owns, and has to leave
// tuples alone that it merely points at.
TEST_F(ActionArrayTest, SetSelectorReplacesAndDeletesOnlyWhatItOwns)
{
    auto first = Select(6, KEY_TransportProtocol);
    auto second = Select(17, KEY_TransportProtocol);
    TestElement element(first.get(), SafeObject::DeepCopy);
    // Kept for comparing addresses only; the tuple is deleted by the next SetSelector().
    const Tuple* ownCopy = element.GetSelector();
    // Copying the element's own selector onto itself: the new copy is made
    // before the old one goes.
    element.SetSelector(element.GetSelector(), SafeObject::DeepCopy);
    // Comparing with the old address is meaningful because both copies exist for a moment.
    // Deleting first would read the source after its end and could also hand out the same address
    // again.
    EXPECT_NE(element.GetSelector(), ownCopy);
    EXPECT_EQ(element.GetSelector()->GetTransport(), 6);
    EXPECT_TRUE(element.OwnsSelector());
    // Pointing at a shared tuple deletes the owned copy (ASan: no leak).
    element.SetSelector(second.get(), SafeObject::PointerAssignment);
    EXPECT_EQ(element.GetSelector(), second.get());
    EXPECT_FALSE(element.OwnsSelector());
    // The same shared tuple again: nothing changes; another shared tuple:
    // the first is left alone (ASan: no double free at the end).
    element.SetSelector(second.get(), SafeObject::PointerAssignment);
    element.SetSelector(first.get(), SafeObject::PointerAssignment);
    EXPECT_EQ(element.GetSelector(), first.get());
    // Still readable after the element has turned to another tuple, so the shared one was not
    // deleted.
    EXPECT_EQ(second->GetTransport(), 17);
}

TEST_F(ActionArrayTest, AddElementNumbersTheRowsAndFindBySelectorUsesTheSelectorsKey)
{
    HostAddress* a = Host("00:00:00:00:00:0a");
    HostAddress* b = Host("00:00:00:00:00:0b");
    auto bySource = Select(a, KEY_Source);
    auto byTransport = Select(17, KEY_TransportProtocol);
    MonitorActionArray array;
    EXPECT_EQ(array.GetMode(), MonitorActionArray::MODE_UNSET);
    // The index 99 is passed on purpose: the array must ignore it and number the rows 0 and 1 by
    // position. The first row shares its selector and the second owns a copy.
    EXPECT_TRUE(array.AddElement(std::make_unique<TestElement>(), bySource.get(), 99, SafeObject::PointerAssignment));
    EXPECT_TRUE(array.AddElement(std::make_unique<TestElement>(), byTransport.get(), 99, SafeObject::DeepCopy));
    ASSERT_EQ(array.GetSize(), 2u);
    EXPECT_EQ(static_cast<TestElement*>(array.GetAt(0))->m_Index, 0);
    EXPECT_EQ(static_cast<TestElement*>(array.GetAt(1))->m_Index, 1);
    EXPECT_EQ(array.GetAt(0)->GetSelector(), bySource.get());
    EXPECT_TRUE(array.GetAt(1)->OwnsSelector());
    // A position past the end gives null instead of failing.
    EXPECT_EQ(array.GetAt(2), nullptr);

    // The two rows are keyed by different fields, so each is compared on its own key. Traffic from
    // a over UDP fits both rows, and row 0 wins by position. Traffic from b over TCP fits neither.
    const struct {
        const char* m_Name;
        std::unique_ptr<Tuple> m_Tuple;
        int m_Found; // position, -1 = none
    } cases[] = {
        {"from a over TCP", Traffic(a, b, 6), 0},
        {"from a over UDP: the first match wins", Traffic(a, b, 17), 0},
        {"from b over UDP", Traffic(b, a, 17), 1},
        {"from b over TCP", Traffic(b, a, 6), -1},
    };
    for (const auto& c : cases) {
        MonitorActionElement* found = array.FindBySelector(*c.m_Tuple);
        EXPECT_EQ(found, c.m_Found < 0 ? nullptr : array.GetAt(static_cast<std::size_t>(c.m_Found))) << c.m_Name;
    }
}

// The element FindBySelector must give: the first whose selector matches
// on the selector's own key bits, by a walk over every row.
const MonitorActionElement* FirstMatchByWalk(const MonitorActionArray& array, const Tuple& tuple)
{
    // The plain definition of the right answer, without an index: rows are tried in order, and a
    // row without a selector is passed over. FindBySelector() may take a shorter way but has to
    // give the same row.
    for (std::size_t i = 0; i < array.GetSize(); ++i) {
        const Tuple* selector = array.GetAt(i)->GetSelector();
        if (selector != nullptr && Tuple::Matches(*selector, tuple, selector->GetKey()))
            return array.GetAt(i);
    }
    return nullptr;
}

// Writes the low three bytes of n into the end of the address, so different stations get different
// addresses: 3000 is 0x0BB8 and gives 02:00:00:00:0b:b8.
std::string StationMac(int n)
{
    char text[32];
    std::snprintf(text, sizeof text, "02:00:00:%02x:%02x:%02x", (n >> 16) & 0xFF, (n >> 8) & 0xFF, n & 0xFF);
    return text;
}

TEST_F(ActionArrayTest, FindBySelectorTestsAsManySelectorsWithOneRowPerStationAsWithAFew)
{
    // A dynamic action keeps one row per station seen; a frame of any
    // station finds its row, or learns that there is none, without
    // comparing its host with the other stations' hosts.
    for (const TupleKey side : {KEY_Source, KEY_Destination}) {
        // Holds the number of selector comparisons for 8 stations and for 3000, to be compared
        // once both are known.
        std::vector<std::uint64_t> tests;
        for (const int stations : {8, 3000}) {
            MonitorActionArray array;
            std::vector<HostAddress*> hosts;
            for (int n = 0; n < stations; ++n) {
                // The last two parts of the IP address come from n / 250 and n % 250 + 1, which
                // keeps the last one between 1 and 250. Station 2999 gets 10.1.11.250.
                hosts.push_back(Host(StationMac(n).c_str(), ("10.1." + std::to_string(n / 250) + "." +
                                                             std::to_string(n % 250 + 1)).c_str()));
                auto keyed = Select(hosts.back(), side);
                // The tuple ends with this loop pass, so the row needs a copy of its own; a
                // pointer assignment would leave it dangling. The copy may share the host, which
                // outlives the pass.
                array.AddElement(std::make_unique<TestElement>(), keyed.get(), -1, SafeObject::ShallowCopy);
            }
            HostAddress* stranger = Host("02:ff:00:00:00:01", "10.9.9.9");
            // The counter belongs to the class and runs on across arrays and tests, so the cost is
            // taken as a difference.
            const std::uint64_t before = MonitorActionArray::GetSelectorTests();
            // The first, middle and last rows: a walk would need more and more comparisons for
            // them as the array grows.
            for (const int n : {0, stations / 2, stations - 1}) {
                // The station stands on the side the rows are keyed by and the stranger on the
                // other, so the host of that side alone decides the match.
                auto frame = side == KEY_Source ? Traffic(hosts[static_cast<std::size_t>(n)], stranger)
                                                : Traffic(stranger, hosts[static_cast<std::size_t>(n)]);
                EXPECT_EQ(array.FindBySelector(*frame), array.GetAt(static_cast<std::size_t>(n)))
                    << stations << " stations, station " << n;
            }
            auto unknown = Traffic(stranger, stranger);
            EXPECT_EQ(array.FindBySelector(*unknown), nullptr) << stations << " stations";
            tests.push_back(MonitorActionArray::GetSelectorTests() - before);
        }
        // Equal counts for 8 and 3000 rows show that the cost does not grow with the number of
        // stations.
        EXPECT_EQ(tests[0], tests[1]) << GetTupleKeyName(side);
        // Four look-ups with at most three comparisons leave room for one per station found and
        // none for the stranger.
        EXPECT_LE(tests[1], 3u) << GetTupleKeyName(side);
    }
}

// Checks the indexed search against FirstMatchByWalk() after each change to the array. The rows
// mix selectors that an index by MAC address can hold with others it cannot, because the earliest
// match may come from either group.
TEST_F(ActionArrayTest, FindBySelectorFindsTheRowAWalkOverTheRowsFinds)
{
    HostAddress* a = Host("00:00:00:00:00:0a", "10.0.0.1");
    HostAddress* aOther = Host("00:00:00:00:00:0a", "10.0.0.7");
    HostAddress* aNoIp = Host("00:00:00:00:00:0a");
    HostAddress* b = Host("00:00:00:00:00:0b", "10.0.0.2");
    HostAddress* ipOnly = Host(nullptr, "10.0.0.3");
    HostAddress* network = Host("00:00:00:00:00:0c", "10.0.0.0");
    HostAddress* inNetwork = Host("00:00:00:00:00:0c", "10.0.0.99");
    HostAddress* c = Host("00:00:00:00:00:0c", "10.0.0.3");
    HostAddress* stranger = Host("00:00:00:00:00:0f", "10.0.0.15");

    // Rows keyed by source host (indexed by MAC address), rows a look-up
    // by MAC address cannot find (a host without one, an open host) and
    // rows of another key, in an order that makes the first match count.
    auto openSource = std::make_unique<Tuple>(KEY_Source);
    // The tuple returned by Traffic() lives until the end of this statement, so a copy is kept.
    // Its key is then changed, which makes the row match by session instead of by host.
    auto sessionOverTcp = std::make_unique<Tuple>(*Traffic(b, b, 6, 1, 53), SafeObject::ShallowCopy);
    sessionOverTcp->SetKey(KEY_SessionProtocol);
    std::vector<std::unique_ptr<Tuple>> selectors;
    // The order matters: the row of aOther comes before that of a, so a frame from a first meets a
    // row with its MAC address but another IP address and has to go on to the row at position 3.
    selectors.push_back(Select(aOther, KEY_Source));
    selectors.push_back(Select(ipOnly, KEY_Source));
    selectors.push_back(Select(b, KEY_Source));
    selectors.push_back(Select(a, KEY_Source));
    selectors.push_back(Select(network, KEY_Source));
    selectors.push_back(std::move(sessionOverTcp));
    selectors.push_back(Select(17, KEY_TransportProtocol));
    selectors.push_back(std::move(openSource));

    std::vector<std::pair<const char*, std::unique_ptr<Tuple>>> frames;
    frames.emplace_back("a: its own row after a row of the same MAC with another IP", Traffic(a, b));
    frames.emplace_back("a without IP: the first row of its MAC", Traffic(aNoIp, b));
    frames.emplace_back("b", Traffic(b, a));
    frames.emplace_back("host without MAC: the row of its IP", Traffic(ipOnly, b));
    frames.emplace_back("c: the IP-only row before the rows by MAC", Traffic(c, b));
    frames.emplace_back("a station of a network's row", Traffic(inNetwork, b));
    frames.emplace_back("a stranger over TCP, session 53", Traffic(stranger, b, 6, 1, 53));
    frames.emplace_back("a stranger over UDP, session 53", Traffic(stranger, b, 17, 1, 53));
    frames.emplace_back("a stranger over ICMP", Traffic(stranger, b, 1, 1, 0));
    frames.emplace_back("no source host", Traffic(nullptr, b, 1, 1, 0));

    // Runs the whole list of frames against the array as it stands; the stage in the message tells
    // which change led to a difference.
    const auto check = [&](const MonitorActionArray& array, const char* stage) {
        for (const auto& [name, frame] : frames)
            EXPECT_EQ(array.FindBySelector(*frame), FirstMatchByWalk(array, *frame)) << stage << ": " << name;
    };
    MonitorActionArray array;
    for (std::size_t i = 0; i < selectors.size(); ++i) {
        array.AddElement(std::make_unique<TestElement>(), selectors[i].get(), -1, SafeObject::PointerAssignment);
        // Looked up between additions: the index follows the new rows.
        check(array, ("with " + std::to_string(i + 1) + " rows").c_str());
    }
    // Rows gone: the positions of the rest have moved.
    array.RemoveAll(1);
    // Removing positions 0 and 1 moves the remaining six rows down by two. Positions remembered
    // from before would now point at the wrong rows.
    check(array, "without the first two rows");
    // A count of 3 with no spared rows cuts the six rows to the last three: the session row, the
    // UDP row and the open source row.
    const MonitorDataItemDisplay window(0, 3);
    array.ApplyDisplayWindow(window, true, kNow);
    ASSERT_EQ(array.GetSize(), 3u);
    check(array, "trimmed to three rows, the first of them by session");
    // The first selector returns as the last row, so the search has to take up a new row after
    // both kinds of removal.
    array.AddElement(std::make_unique<TestElement>(), selectors[0].get(), -1, SafeObject::PointerAssignment);
    check(array, "with a row added after the trim");
}

// The argument is the last position to go, not a count: 2 removes positions 0 to 2 and leaves {3,
// 4}. Both -1 and a position past the end, such as 9 of 5 rows, empty the array.
TEST_F(ActionArrayTest, RemoveAllDeletesUpToTheLastPositionAndKeepsTheRest)
{
    const struct {
        int m_Last;
        std::vector<int> m_Left;
    } cases[] = {
        {-1, {}}, {0, {1, 2, 3, 4}}, {2, {3, 4}}, {4, {}}, {9, {}},
    };
    for (const auto& c : cases) {
        auto array = Rows(std::vector<Timestamp>(5, kNow));
        array->RemoveAll(c.m_Last);
        EXPECT_EQ(Survivors(*array), c.m_Left) << c.m_Last;
    }
}

// One call on the array has to reach each element once, which the counter m_Prepared shows, and
// the parameters have to arrive in each element's own statistic.
TEST_F(ActionArrayTest, BroadcastsReachEveryElementInOrder)
{
    auto array = Rows(std::vector<Timestamp>(3, kNow));
    array->PrepareUpdate();
    array->SetParameters(TimeSpan(5, TimeUnitSeconds), MonitorDataStatistic::MODE_OCTETS,
                         MonitorDataStatistic::EVALUATE_RATE, 250.0, 9.0);
    array->SetCapacity(1234.0);
    for (std::size_t i = 0; i < array->GetSize(); ++i) {
        const auto* element = static_cast<const TestElement*>(array->GetAt(i));
        EXPECT_EQ(element->m_Prepared, 1);
        EXPECT_EQ(element->m_Statistic.GetMode(), MonitorDataStatistic::MODE_OCTETS);
        EXPECT_EQ(element->m_Statistic.GetRateBase(), 250.0);
        EXPECT_EQ(element->m_Statistic.GetCapacity(), 1234.0);
    }
    EXPECT_EQ(array->GetRowCount(), 3);
}

// Rows go from the front, the oldest position first, when they are too old or too many. At least
// "first" rows are spared, which sets a limit on the removals: 25 rows with first 10 can lose 15,
// even though 20 are stale. Rows that never saw traffic go as well, but neither the limit nor the
// returned number includes them.
TEST_F(ActionArrayTest, DisplayWindowOverElementsAsRows)
{
    const Timestamp never;
    // The first 20 are 61 minutes old and so just outside a span of 60; the last 5 are well inside
    // it.
    std::vector<Timestamp> staleAndRecent(25, MinutesAgo(1));
    for (int i = 0; i < 20; ++i)
        staleAndRecent[static_cast<std::size_t>(i)] = MinutesAgo(61);
    std::vector<Timestamp> withNever(6, MinutesAgo(1));
    withNever[1] = never;
    withNever[4] = never;
    // Six rows with first 5 allow one counted removal, which takes row 0. The last row, without
    // traffic, goes on top of that, so four rows are left, fewer than first.
    std::vector<Timestamp> staleWithNever(6, MinutesAgo(90));
    staleWithNever[5] = never;

    const struct {
        const char* m_Name;
        std::vector<Timestamp> m_Times;
        MonitorDataItemDisplay m_Window;
        int m_Removed;
        std::vector<int> m_Left;
    } cases[] = {
        {"60 minutes, first 10, of 25 with 20 stale: limit 15", staleAndRecent,
         MonitorDataItemDisplay(Minutes(60), 10, -1), 15, Range(15, 25)},
        {"count 3 over 8: the oldest 5 go", std::vector<Timestamp>(8, kNow), MonitorDataItemDisplay(0, 3), 5,
         Range(5, 8)},
        {"count 3, first 6 over 8: limit 2", std::vector<Timestamp>(8, kNow), MonitorDataItemDisplay(6, 3), 2,
         Range(2, 8)},
        {"inactive window", std::vector<Timestamp>(8, MinutesAgo(600)), MonitorDataItemDisplay(0, -1), 0, Range(0, 8)},
        {"negative span is no span", std::vector<Timestamp>(4, MinutesAgo(600)),
         MonitorDataItemDisplay(Minutes(-1), 0, -1), 0, Range(0, 4)},
        {"first covers every row", std::vector<Timestamp>(4, MinutesAgo(600)),
         MonitorDataItemDisplay(Minutes(1), 4, -1), 0, Range(0, 4)},
        {"a row exactly as old as the span goes", std::vector<Timestamp>(2, MinutesAgo(60)),
         MonitorDataItemDisplay(Minutes(60), 0, -1), 2, {}},
        {"rows that never saw traffic go uncounted", withNever, MonitorDataItemDisplay(Minutes(60), 0, -1), 0,
         {0, 2, 3, 5}},
        {"rows that never saw traffic go even below first", staleWithNever, MonitorDataItemDisplay(Minutes(60), 5, -1),
         1, {1, 2, 3, 4}},
        {"span and count together", std::vector<Timestamp>{MinutesAgo(90), kNow, kNow, kNow, kNow},
         MonitorDataItemDisplay(Minutes(60), 0, 2), 3, {3, 4}},
        {"a count below -1 stops at the limit", std::vector<Timestamp>(4, kNow), MonitorDataItemDisplay(1, -5), 3,
         {3}},
        {"rows that never saw traffic, then a count below -1", std::vector<Timestamp>(4, Timestamp()),
         MonitorDataItemDisplay(Minutes(60), 0, -5), 0, {}},
        {"empty array", {}, MonitorDataItemDisplay(Minutes(1), 0, 1), 0, {}},
    };
    for (const auto& c : cases) {
        auto array = Rows(c.m_Times);
        // The second argument, true, says that the elements themselves are the rows, so the window
        // removes whole elements.
        EXPECT_EQ(array->ApplyDisplayWindow(c.m_Window, true, kNow), c.m_Removed) << c.m_Name;
        EXPECT_EQ(Survivors(*array), c.m_Left) << c.m_Name;
    }
}

TEST_F(ActionArrayTest, RowsThatNeverSawTrafficLeaveTheOthersRenumbered)
{
    // Only uncounted removals: the indexes still follow the positions (the
    // statistic's key index reads its element's key by position).
    std::vector<Timestamp> times(4, kNow);
    // A row without traffic at the front moves all the others when it goes, although the returned
    // number of removals is 0. Renumbering must not depend on that number.
    times[0] = Timestamp();
    auto array = Rows(times);
    EXPECT_EQ(array->ApplyDisplayWindow(MonitorDataItemDisplay(Minutes(60), 0, -1), true, kNow), 0);
    EXPECT_EQ(Survivors(*array), (std::vector<int>{1, 2, 3}));
    // The statistic holds an index of its own beside the element's, and it has to follow the new
    // position too.
    for (std::size_t i = 0; i < array->GetSize(); ++i)
        EXPECT_EQ(static_cast<const TestElement*>(array->GetAt(i))->m_Statistic.GetKeyIndex(), static_cast<int>(i));
}

// Here the elements stay and the window cuts the rows inside each. What is left of "first" passes
// from element to element, less the rows of those before: with 7 over {5, 5, 5} the elements are
// given 7, 2 and 0. They keep 5, 2 and 1 rows, the last because of count 1, so 3 + 4 = 7 rows go.
TEST_F(ActionArrayTest, DisplayWindowOverElementsWithRowsOfTheirOwn)
{
    const struct {
        const char* m_Name;
        std::vector<int> m_Rows;
        MonitorDataItemDisplay m_Window;
        int m_Removed;
        std::vector<int> m_RowsLeft;
        std::vector<int> m_FirstSeen; // the first-element number each element was given
    } cases[] = {
        {"count 2, first 0: each keeps 2", {5, 5}, MonitorDataItemDisplay(0, 2), 6, {2, 2}, {0, 0}},
        {"first 7 spares the first element's rows and 2 of the next", {5, 5, 5}, MonitorDataItemDisplay(7, 1), 7,
         {5, 2, 1}, {7, 2, 0}},
        {"first 12 spares the first 12 rows in order", {5, 5, 5}, MonitorDataItemDisplay(12, 1), 3, {5, 5, 2},
         {12, 7, 2}},
        {"first covers every row", {2, 2}, MonitorDataItemDisplay(4, 1), 0, {2, 2}, {}},
        {"inactive", {3, 3}, MonitorDataItemDisplay(0, -1), 0, {3, 3}, {}},
    };
    for (const auto& c : cases) {
        MonitorActionArray array;
        for (const int rows : c.m_Rows) {
            auto element = std::make_unique<TestElement>();
            // Sets the number of rows the element claims to have, so the array can be tested
            // without real rows.
            element->m_Rows = rows;
            array.AddElement(std::move(element), &g_InvalidTuple, -1, SafeObject::PointerAssignment);
        }
        EXPECT_EQ(array.ApplyDisplayWindow(c.m_Window, false, kNow), c.m_Removed) << c.m_Name;
        // No element may disappear in this mode, even when rows are cut from it.
        ASSERT_EQ(array.GetSize(), c.m_Rows.size()) << c.m_Name;
        std::vector<int> rowsLeft;
        std::vector<int> firstSeen;
        for (std::size_t i = 0; i < array.GetSize(); ++i) {
            const auto* element = static_cast<const TestElement*>(array.GetAt(i));
            rowsLeft.push_back(element->m_Rows);
            // Collects the values in element order. An empty list means that no element was asked
            // to trim, as expected when the window is inactive or first covers all rows; a second
            // call to an element would show up as an extra value.
            firstSeen.insert(firstSeen.end(), element->m_SeenFirst.begin(), element->m_SeenFirst.end());
        }
        EXPECT_EQ(rowsLeft, c.m_RowsLeft) << c.m_Name;
        EXPECT_EQ(firstSeen, c.m_FirstSeen) << c.m_Name;
    }
}

// Adding an element changes the count in the heading but sets neither mode nor key, so the dump
// still shows MODE_UNSET and KEY_INVALID.
TEST_F(ActionArrayTest, DumpNamesTheModeAndCountsTheElements)
{
    MonitorActionArray array;
    EXPECT_EQ(array.FormatDump().rfind("MonitorActionArray (empty)\n", 0), 0u) << array.FormatDump();
    array.AddElement(std::make_unique<TestElement>(), &g_InvalidTuple, -1, SafeObject::PointerAssignment);
    const std::string dump = array.FormatDump();
    EXPECT_EQ(dump.rfind("MonitorActionArray (1 elements)\n", 0), 0u) << dump;
    EXPECT_NE(dump.find("m_Mode=<MODE_UNSET>"), std::string::npos) << dump;
    EXPECT_NE(dump.find("m_Key=<KEY_INVALID>"), std::string::npos) << dump;
    // The value 3 lies past the named modes and must give the fallback text "mode?" instead of
    // reading beyond the names.
    const struct {
        std::int32_t m_Mode;
        const char* m_Text;
    } names[] = {{0, "MODE_UNSET"}, {1, "MODE_FIXED"}, {2, "MODE_VARIABLE"}, {3, "mode?"}};
    for (const auto& n : names)
        EXPECT_STREQ(MonitorActionArray::GetModeName(n.m_Mode), n.m_Text);
}

} // namespace
