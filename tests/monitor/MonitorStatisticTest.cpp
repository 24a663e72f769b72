// Statistic actions and trends on a live address world: the values of the
// rows (raw counts, rates over the period, the key filter), merged and
// discrete rows, the snapshots that replies carry (independent of the
// action and of the hosts it saw), periodic and cumulative counting, forced
// resets, element copies and dumps.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "capture/accounting/ActiveDataSet.h"
#include "capture/accounting/Conversation.h"
#include "capture/accounting/Environment.h"
#include "capture/accounting/TuplePool.h"
#include "monitor/MonitorActionMessage.h"
#include "monitor/MonitorActionPool.h"
#include "monitor/MonitorActionSet.h"
#include "monitor/MonitorTrend.h"
#include "tests/capture/AccountingTestSupport.h"
#include "tests/foundation/FakeApplication.h"
#include "tests/monitor/FailingAllocation.h"
#include "tests/monitor/MonitorActionTestSupport.h"
#include "tests/monitor/StationRates.h"

namespace {

using monitor_test::Seconds;
using monitor_test::AtSeconds;
using accounting_test::TestPacket;
using monitor_test::FailAfter;
using monitor_harness::StationMac;

// How a trend is made.
struct TrendFields {
    // Tests name only the fields they change, through designated initializers, which C++ accepts
    // only in the order of declaration. Moving a field here means reordering it in the tests too.
    std::int32_t m_DataType = MonitorData::DATA_PERIODIC;
    std::int32_t m_Scope = 2;
    std::int32_t m_Mode = MonitorDataStatistic::MODE_PACKETS;
    std::int32_t m_Evaluation = MonitorDataStatistic::EVALUATE_RAW;
    // The length of the rate unit in milliseconds. 60'000 gives frames per minute, and 0 gives the
    // same result as frames per second: 10 frames over 5 s are 2 with base 0 and 120 with base
    // 60'000.
    double m_RateBase = 0.0;
    TimeSpan m_Period = Seconds(5);
    std::uint32_t m_Repetitions = 0;
};

// Station frames counted by an address world of the test's own (host
// table, tuple pool, data set) with the monitor's four pools on it.
class StatisticTest : public monitor_test::HostFixture {
protected:
    // The clock stands at 0.3 s until a test moves it, so frames counted without a Set all carry
    // the same time, however many there are.
    StatisticTest()
        : m_Clock(AtSeconds(0.3))
        , m_Environment(false, std::make_unique<TuplePool>(true))
        , m_DataSet(TimeSpan(1, TimeUnitHours), TimeSpan(5, TimeUnitMinutes), TimeSpan(500, TimeUnitMilliseconds),
                    &m_Clock, {}, &m_Environment)
        , m_Pools(&m_Environment)
    {
    }

    // A host with the MAC of test station n (as a display selects a device).
    HostAddress* Station(std::uint8_t n) { return Host(StationMac(n).c_str()); }

    // Counts `count` UDP frames from station `from` to station `to`.
    void Account(std::uint8_t from, std::uint8_t to, int count = 1, std::size_t dataLength = 0)
    {
        for (int i = 0; i < count; ++i) {
            // The frame is stamped with the fixture clock's current time. A test that cares about
            // frame times therefore sets m_Clock before it calls this.
            TestPacket packet(frames::UdpFrame(from, to, 1030, 53, dataLength), m_Clock.Now().GetFileTime());
            // A failed assertion returns from this helper only, not from the test that called it.
            // The test then runs on with fewer frames counted and fails again at its own
            // expectation.
            ASSERT_TRUE(m_DataSet.AddPacket(packet));
            // The actions get the sample's frames when it closes: here at once.
            m_DataSet.DeliverSampleToActions();
        }
    }
    // The length of one such frame as the counters count it.
    static std::int64_t FrameLength(std::size_t dataLength = 0)
    {
        // Measured on a frame built the same way as in Account, so the octet expectations follow
        // the frame builder instead of repeating a number. The data length must be the one passed
        // to Account.
        TestPacket packet(frames::UdpFrame(1, 2, 1030, 53, dataLength));
        return packet.Get().GetFrameLength();
    }

    // A trend with the parameters set as the displays set them, before any
    // selection is turned into rows.
    std::unique_ptr<MonitorTrend> Trend(std::uint64_t identifier, const TrendFields& fields = {})
    {
        auto trend = std::make_unique<MonitorTrend>(identifier, 1, fields.m_Scope, MonitorData::TARGET_CURRENT,
                                                    fields.m_DataType, fields.m_Period, fields.m_Repetitions,
                                                    m_Clock);
        trend->SetStatisticParameters(fields.m_Mode, fields.m_Evaluation, fields.m_RateBase, 0.0);
        return trend;
    }
    // As the install handler does it: parameters again, then the pool.
    MonitorTrend* Install(std::unique_ptr<MonitorTrend> trend)
    {
        trend->PrepareAdapters(nullptr);
        // Ownership passes only on success. If the pool refuses the trend, the unique_ptr still
        // holds it and deletes it on return, and the caller gets null.
        if (!m_Pools.m_TrendPool.Install(trend.get()))
            return nullptr;
        // From here the pool owns the trend and the caller merely borrows the pointer. The tests
        // call Uninstall as their last use of it.
        return trend.release();
    }

    // Gives the live row, not a copy, so its values change with later traffic. It reads the
    // action's own array, which stays empty for a discrete action: there the rows belong to the
    // sub-actions, and this has to be called on one of them.
    static const StatisticElement* Row(const MonitorStatistic& action, std::size_t position = 0)
    {
        return action.GetStatisticArray()->GetAt(position);
    }
    // The row must exist, as the result of Row is used without a null check. An array gives null
    // for a position past its end.
    static std::int64_t Packets(const MonitorStatistic& action, std::size_t position = 0)
    {
        return Row(action, position)->GetStatistic().GetPackets();
    }

    // Members are built in this order and destroyed in reverse. The data set takes the addresses
    // of the clock and the environment, so both must stand before it.
    SettableClock m_Clock;
    Environment m_Environment;
    ActiveDataSet m_DataSet;
    // Last: its actions are detached and deleted while the tuples exist.
    MonitorActionPools m_Pools;
};

// --- rows and their values ---------------------------------------------------

TEST_F(StatisticTest, ARowsValueIsItsStatisticInTheActionsModeAndEvaluationWithThePeriodAsInterval)
{
    const std::int64_t length = FrameLength(100);
    struct Case {
        const char* m_Name;
        TrendFields m_Fields;
        double m_Value; // after 10 frames
    };
    // The expected values all come from the same 10 frames. As a rate over 5 s they give 10 / 5 =
    // 2 per second, or 2 * 60 = 120 per minute; octets over 10 s give 10 * length / 10 = length;
    // the average divides 10 * length by 10 frames.
    const Case cases[] = {
        {"packets, raw", {}, 10.0},
        {"defaults: packets, raw", {.m_Mode = 0, .m_Evaluation = 0}, 10.0},
        {"octets, raw", {.m_Mode = MonitorDataStatistic::MODE_OCTETS}, 10.0 * static_cast<double>(length)},
        {"packets per second over 5 s",
         {.m_Evaluation = MonitorDataStatistic::EVALUATE_RATE, .m_Period = Seconds(5)}, 2.0},
        {"packets per second over 1 s",
         {.m_Evaluation = MonitorDataStatistic::EVALUATE_RATE, .m_Period = Seconds(1)}, 10.0},
        {"packets per minute over 5 s",
         {.m_Evaluation = MonitorDataStatistic::EVALUATE_RATE, .m_RateBase = 60'000.0, .m_Period = Seconds(5)},
         120.0},
        {"octets per second over 10 s",
         {.m_Mode = MonitorDataStatistic::MODE_OCTETS, .m_Evaluation = MonitorDataStatistic::EVALUATE_RATE,
          .m_Period = Seconds(10)},
         static_cast<double>(length)},
        {"average frame size", {.m_Mode = MonitorDataStatistic::MODE_AVERAGE}, static_cast<double>(length)},
    };
    std::uint64_t identifier = 1;
    // Each case installs a trend of its own and uninstalls it before the next, so every row starts
    // at zero and sees exactly its own 10 frames.
    for (const Case& c : cases) {
        auto made = Trend(identifier, c.m_Fields);
        made->AddSelection(Select(Station(1), KEY_Source));
        ASSERT_TRUE(made->SelectMerged()) << c.m_Name;
        MonitorTrend* trend = Install(std::move(made));
        ASSERT_NE(trend, nullptr);
        // All ten frames arrive at the same clock time. The rates can therefore come only from the
        // configured period, not from the time that passed between frames.
        Account(1, 2, 10, 100);
        const StatisticElement* row = Row(*trend);
        EXPECT_DOUBLE_EQ(row->GetValue(), c.m_Value) << c.m_Name;
        EXPECT_EQ(row->GetStatistic().GetInterval(), c.m_Fields.m_Period) << c.m_Name;
        trend->Uninstall();
        ++identifier;
    }
}

TEST_F(StatisticTest, TheKeyFilterOfAMergedRowComparesTheSelectorsField)
{
    HostAddress* one = Station(1);
    auto made = Trend(1);
    made->AddSelection(Select(one, KEY_Source));
    ASSERT_TRUE(made->SelectMerged());
    MonitorTrend* trend = Install(std::move(made));
    ASSERT_NE(trend, nullptr);
    // One merged row with one selection: frames are checked against its
    // source host.
    EXPECT_EQ(trend->GetKey(), static_cast<std::uint32_t>(KEY_Source));
    // Compares the pointer, not the address value: the filter has to refer to the very host entry
    // that the selection was built from.
    EXPECT_EQ(trend->GetElementKey(0).m_Host, one);
    // A position without a row lets every frame through.
    EXPECT_EQ(trend->GetElementKey(5).m_Host, nullptr);

    // Handed to the row directly, a frame of another source is not counted.
    const auto fromOne = Traffic(Station(1), Station(2), 17);
    // Differs from the first tuple in the source alone. Both share destination and protocol, so a
    // filter on any other field could not tell them apart.
    const auto fromThree = Traffic(Station(3), Station(2), 17);
    Conversation conversationOne(fromOne.get());
    Conversation conversationThree(fromThree.get());
    monitor_test::TestFrame frame(100, AtSeconds(1).GetFileTime());
    auto* row = trend->GetStatisticArray()->GetAt(0);
    // The same packet goes in twice and only the conversation changes. This shows that the filter
    // looks at the hosts of the conversation. The trend is passed along because it holds the key
    // to compare.
    row->AccountPacket(frame.m_Packet, &conversationThree, *trend);
    EXPECT_EQ(row->GetStatistic().GetPackets(), 0);
    // A rejected frame must leave no trace at all, so the update time is still null and not merely
    // the count zero.
    EXPECT_TRUE(row->GetLastUpdateTime().IsNull());
    row->AccountPacket(frame.m_Packet, &conversationOne, *trend);
    EXPECT_EQ(row->GetStatistic().GetPackets(), 1);
    // The time is that of the frame, 1 s, and not that of the fixture clock, which still stands at
    // 0.3 s.
    EXPECT_EQ(row->GetLastUpdateTime(), AtSeconds(1));
    trend->Uninstall();
}

TEST_F(StatisticTest, ElementKeysOfNumberedFields)
{
    struct Case {
        const char* m_Name;
        std::uint32_t m_Key;
        int m_Position;
        std::uint32_t m_Value;
    };
    // The trend has one row, at position 0, so positions 1 and -1 lie outside on either side. An
    // open interface reads 0xFFFF, while an open transport reads 0. The row itself also gives 0
    // for the transport, as its selector names only an interface.
    const Case cases[] = {
        {"interface of the row", KEY_Interface, 0, 3},
        {"interface without a row: open", KEY_Interface, 1, 0xFFFF},
        {"transport of the row", KEY_TransportProtocol, 0, 0},
        {"no row: open", KEY_TransportProtocol, -1, 0},
    };
    for (const Case& c : cases) {
        auto trend = Trend(1);
        auto selection = Select(std::uint16_t{3}, KEY_Interface);
        trend->AddSelection(std::move(selection));
        ASSERT_TRUE(trend->SelectMerged());
        // Replaces the key that the selection gave the trend. The row and its selector stay as
        // they are, so the same selector is now asked for a different field.
        trend->SetKey(c.m_Key);
        EXPECT_EQ(trend->GetElementKey(c.m_Position).m_Value, c.m_Value) << c.m_Name;
        EXPECT_EQ(trend->GetElementKey(c.m_Position).m_Host, nullptr) << c.m_Name;
    }
}

TEST_F(StatisticTest, AMergedActionWithThreeSelectionsCountsTheTrafficOfAllThreeInOneRow)
{
    // Scope 1 meets only tuples made after the install; scope 2 also the
    // ones that exist, and on install it keys a single-row action by its
    // selector, which must not shut out the other two selections.
    for (const std::int32_t scope : {1, 2}) {
        auto made = Trend(static_cast<std::uint64_t>(scope), {.m_Scope = scope});
        made->AddSelection(Select(Station(1), KEY_Source));
        made->AddSelection(Select(Station(3), KEY_Source));
        made->AddSelection(Select(Station(4), KEY_Source));
        ASSERT_TRUE(made->SelectMerged());
        MonitorTrend* trend = Install(std::move(made));
        ASSERT_NE(trend, nullptr);
        EXPECT_EQ(trend->GetSelectionType(), MonitorAction::SELECTION_MERGED);
        // Three selections still make a single row in a merged action, so the counts below can
        // only be read as a sum.
        ASSERT_EQ(trend->GetStatisticArray()->GetSize(), 1u);
        // The counts are powers of two, so the total tells which stations were counted: 1 + 2 + 4
        // = 7. A row keyed by its first selector alone would show 1, and one that let every frame
        // through would show 15.
        Account(1, 2, 1);
        Account(3, 2, 2);
        Account(4, 2, 4);
        Account(5, 2, 8); // not selected
        EXPECT_EQ(Packets(*trend), 7) << "scope " << scope;
        trend->Uninstall();
    }
}

TEST_F(StatisticTest, AMergedTrendOfBothDirectionsCountsSentAndReceivedFrames)
{
    // As the alarms of direction "both" are built: the device as source
    // and as destination, merged.
    HostAddress* one = Station(1);
    // One device needs two selections here because each compares a single direction.
    auto made = Trend(1);
    made->AddSelection(Select(one, KEY_Source));
    made->AddSelection(Select(one, KEY_Destination));
    ASSERT_TRUE(made->SelectMerged());
    MonitorTrend* trend = Install(std::move(made));
    ASSERT_NE(trend, nullptr);
    Account(1, 2, 3);
    Account(2, 1, 5);
    // Station 1 takes no part in these 7 frames, so they must not count. The row holds 3 sent + 5
    // received = 8; a filter on the source alone would leave 3.
    Account(2, 3, 7);
    EXPECT_EQ(Packets(*trend), 8);
    trend->Uninstall();
}

TEST_F(StatisticTest, DiscreteSelectionGivesOneRowPerSelectionInOrder)
{
    auto made = Trend(1);
    // The stations are deliberately out of numerical order, so rows that came back sorted by
    // address would fail the comparison below.
    made->AddSelection(Select(Station(4), KEY_Source));
    made->AddSelection(Select(Station(1), KEY_Source));
    made->AddSelection(Select(Station(3), KEY_Destination));
    ASSERT_TRUE(made->SelectDiscrete());
    EXPECT_EQ(made->GetSelectionType(), MonitorAction::SELECTION_DISCRETE);
    ASSERT_EQ(made->GetSubActionCount(), 3u);
    // A discrete action keeps no rows of its own. Each selection becomes a sub-action with one
    // row, and MakeReply gathers these into one array.
    EXPECT_TRUE(made->GetStatisticArray()->IsEmpty());
    MonitorTrend* trend = Install(std::move(made));
    ASSERT_NE(trend, nullptr);
    Account(1, 2, 1);
    Account(4, 2, 2);
    Account(2, 3, 4);
    // These 8 frames match two selections and count in both rows: station 1 as source has 1 + 8 =
    // 9 and station 3 as destination has 4 + 8 = 12. Station 4 keeps its 2.
    Account(1, 3, 8); // station 1 as source and station 3 as destination

    const auto reply = trend->MakeReply(MonitorDataReply::MODE_UPDATE);
    const StatisticArray* rows = reply->GetArray();
    ASSERT_EQ(rows->GetSize(), 3u);
    const struct {
        std::uint8_t m_Station;
        std::uint32_t m_Key;
        std::int64_t m_Packets;
    } expected[] = {{4, KEY_Source, 2}, {1, KEY_Source, 9}, {3, KEY_Destination, 12}};
    for (std::size_t i = 0; i < 3; ++i) {
        const StatisticElement* row = rows->GetAt(i);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->GetStatistic().GetPackets(), expected[i].m_Packets) << i;
        const Tuple* selector = row->GetSelector();
        ASSERT_NE(selector, nullptr);
        EXPECT_EQ(selector->GetKey(), expected[i].m_Key) << i;
        const HostAddress* host = selector->GetKeyHost(expected[i].m_Key);
        ASSERT_NE(host, nullptr);
        ASSERT_TRUE(host->HasMac());
        EXPECT_EQ(host->GetMac()->FormatAddress(), StationMac(expected[i].m_Station)) << i;
    }
    trend->Uninstall();
}

TEST_F(StatisticTest, SelectingWithoutASelectionMakesNoRow)
{
    auto merged = Trend(1);
    // With nothing to select, both calls report false and leave the action as it was: the type
    // stays unset and neither a row nor a sub-action appears.
    EXPECT_FALSE(merged->SelectMerged());
    auto discrete = Trend(2);
    EXPECT_FALSE(discrete->SelectDiscrete());
    for (const MonitorTrend* trend : {merged.get(), discrete.get()}) {
        EXPECT_EQ(trend->GetSelectionType(), MonitorAction::SELECTION_UNSET);
        EXPECT_TRUE(trend->GetStatisticArray()->IsEmpty());
        EXPECT_EQ(trend->GetSubActionCount(), 0u);
    }
}

TEST_F(StatisticTest, ADynamicTrendKeepsOneRowPerSourceAndTheTemplateHasTheParameters)
{
    auto made = Trend(1, {.m_Evaluation = MonitorDataStatistic::EVALUATE_RATE, .m_Period = Seconds(2)});
    // A tuple that names a key but no host makes the trend dynamic. Instead of filtering on one
    // source, it adds a row when a new source is first seen.
    made->AddSelection(std::make_unique<Tuple>(KEY_Source));
    ASSERT_TRUE(made->SelectMerged());
    ASSERT_TRUE(made->IsDynamic());
    // The rows of a dynamic trend do not exist yet at this point, so the parameters have to be in
    // the template already. The rates checked further down show that the later rows use them.
    const auto* templateRow = dynamic_cast<const StatisticElement*>(made->GetTemplateDataElement());
    ASSERT_NE(templateRow, nullptr);
    EXPECT_EQ(templateRow->GetStatistic().GetEvaluate(), MonitorDataStatistic::EVALUATE_RATE);
    EXPECT_EQ(templateRow->GetStatistic().GetInterval(), Seconds(2));
    MonitorTrend* trend = Install(std::move(made));
    ASSERT_NE(trend, nullptr);
    Account(1, 2, 4);
    Account(3, 2, 2);
    Account(1, 3, 2);
    const StatisticArray* rows = trend->GetStatisticArray();
    ASSERT_EQ(rows->GetSize(), 2u);
    // Rows appear in the order in which the sources were first seen. Station 1 has 4 + 2 = 6
    // frames over 2 s, a rate of 3; station 3 has 2 frames, a rate of 1.
    EXPECT_DOUBLE_EQ(rows->GetAt(0)->GetValue(), 3.0); // 6 frames over 2 s
    EXPECT_DOUBLE_EQ(rows->GetAt(1)->GetValue(), 1.0);
    // The key index of a row equals its position in the array, counted from zero.
    EXPECT_EQ(rows->GetAt(1)->GetStatistic().GetKeyIndex(), 1);
    trend->Uninstall();
}

// --- replies -------------------------------------------------------------------

TEST_F(StatisticTest, AReplyOfAMergedTrendHasOneRowWithACopyOfTheSelection)
{
    HostAddress* one = Station(1);
    auto made = Trend(0x5151);
    made->AddSelection(Select(one, KEY_Source));
    ASSERT_TRUE(made->SelectMerged());
    MonitorTrend* trend = Install(std::move(made));
    ASSERT_NE(trend, nullptr);
    Account(1, 2, 3);

    const auto reply = trend->MakeReply(MonitorDataReply::MODE_INITIALIZE);
    EXPECT_EQ(reply->GetIdentifier(), 0x5151u);
    EXPECT_EQ(reply->GetMode(), MonitorDataReply::MODE_INITIALIZE);
    // A trend has no time range to report, so the range in its reply is the invalid one.
    EXPECT_FALSE(reply->GetRange().IsValid());
    const StatisticArray* rows = reply->GetArray();
    ASSERT_EQ(rows->GetSize(), 1u);
    const StatisticElement* row = rows->GetAt(0);
    const StatisticElement* live = Row(*trend);
    EXPECT_NE(row, live);
    EXPECT_EQ(row->GetStatistic().GetPackets(), 3);
    EXPECT_EQ(row->GetStatistic().GetKeyIndex(), 0);
    EXPECT_EQ(row->GetStatistic().GetInterval(), Seconds(5));
    EXPECT_EQ(row->GetLastUpdateTime(), live->GetLastUpdateTime());
    // The selector and its host are the reply's own.
    const Tuple* selector = row->GetSelector();
    ASSERT_NE(selector, nullptr);
    EXPECT_NE(selector, live->GetSelector());
    EXPECT_TRUE(row->OwnsSelector());
    EXPECT_EQ(selector->GetKey(), static_cast<std::uint32_t>(KEY_Source));
    // The reply holds another host object with an equal address. A shared pointer to the live
    // entry would tie the reply to the host table and to the thread that changes it.
    EXPECT_NE(selector->GetSource(), one);
    EXPECT_TRUE(selector->GetSource()->IsEqual(*one));

    // Later traffic changes the action, not the snapshot.
    Account(1, 2, 2);
    EXPECT_EQ(Packets(*trend), 5);
    EXPECT_EQ(row->GetStatistic().GetPackets(), 3);
    trend->Uninstall();
}

TEST(StatisticReplyTest, AReplyStaysReadableAfterTheActionAndTheHostTableAreGone)
{
    // A dynamic trend's rows hold selectors that share the hosts of the
    // address world; the reply must not.
    SettableClock clock(AtSeconds(0.3));
    // The world is held in unique_ptrs instead of the fixture's members, so that the test can take
    // it down while the reply is still in use.
    auto environment = std::make_unique<Environment>(false, std::make_unique<TuplePool>(true));
    auto dataSet = std::make_unique<ActiveDataSet>(TimeSpan(1, TimeUnitHours), TimeSpan(5, TimeUnitMinutes),
                                                   TimeSpan(500, TimeUnitMilliseconds), &clock,
                                                   IntervalSummariesFactory{}, environment.get());
    auto pools = std::make_unique<MonitorActionPools>(environment.get());
    auto made = std::make_unique<MonitorTrend>(7, 1, 2, MonitorData::TARGET_CURRENT, MonitorData::DATA_CUMULATIVE,
                                               Seconds(1), 0, clock);
    made->AddSelection(std::make_unique<Tuple>(KEY_Source));
    ASSERT_TRUE(made->SelectMerged());
    ASSERT_TRUE(pools->m_TrendPool.Install(made.get()));
    // Released only after the install has succeeded; a failed assertion above leaves the trend
    // with its unique_ptr. From now on the pool deletes it.
    MonitorTrend* trend = made.release();
    // Station 1 sends one frame and station 3 two, which gives two rows with 1 and 2 packets. All
    // three frames are added first and then delivered to the actions together.
    for (const std::uint8_t from : {1, 3, 3}) {
        TestPacket packet(frames::UdpFrame(from, 2, 1030, 53), clock.Now().GetFileTime());
        ASSERT_TRUE(dataSet->AddPacket(packet));
    }
    dataSet->DeliverSampleToActions();
    ASSERT_EQ(trend->GetStatisticArray()->GetSize(), 2u);
    std::unique_ptr<MonitorTrendReply> reply = trend->MakeReply(MonitorDataReply::MODE_UPDATE);

    // Taken down from the user to the used: the actions go first, then the data set, and the
    // environment with the host table last, since the other two were built on it.
    pools.reset(); // the trend with it
    dataSet.reset();
    environment.reset(); // the host table and its address entries

    const StatisticArray* rows = reply->GetArray();
    ASSERT_EQ(rows->GetSize(), 2u);
    const struct {
        std::uint8_t m_Station;
        std::int64_t m_Packets;
    } expected[] = {{1, 1}, {3, 2}};
    for (std::size_t i = 0; i < 2; ++i) {
        const StatisticElement* row = rows->GetAt(i);
        EXPECT_EQ(row->GetStatistic().GetPackets(), expected[i].m_Packets);
        // Reads the address through the selector's host. This works only if the reply made deep
        // copies, as the host entry of the live world has been freed by now.
        const HostAddress* host = row->GetSelector()->GetSource();
        ASSERT_NE(host, nullptr);
        ASSERT_TRUE(host->HasMac());
        EXPECT_EQ(host->GetMac()->FormatAddress(), StationMac(expected[i].m_Station));
    }
    EXPECT_NE(reply->FormatDump().find("StatisticElement"), std::string::npos);
}

TEST_F(StatisticTest, ADiscreteTrendWithoutSubActionsRepliesWithAnEmptyArray)
{
    // Never selected (handled as discrete without sub-actions).
    auto unselected = Trend(1);
    // The type is unset, yet MakeReply must still give a reply whose array is present and empty,
    // never null.
    EXPECT_EQ(unselected->GetSelectionType(), MonitorAction::SELECTION_UNSET);
    const auto first = unselected->MakeReply(MonitorDataReply::MODE_UPDATE);
    ASSERT_NE(first->GetArray(), nullptr);
    EXPECT_TRUE(first->GetArray()->IsEmpty());
    EXPECT_EQ(first->GetArray()->GetAt(0), nullptr);

    // Discrete, all sub-actions dropped by its display window.
    auto made = Trend(2);
    made->AddSelection(Select(Station(1), KEY_Source));
    made->AddSelection(Select(Station(3), KEY_Source));
    ASSERT_TRUE(made->SelectDiscrete());
    // Set before the install and applied by hand below, so that the test does not depend on a tick
    // to drop the rows.
    made->SetDisplayWindow(MonitorDataItemDisplay(Seconds(1), 0, -1));
    MonitorTrend* trend = Install(std::move(made));
    ASSERT_NE(trend, nullptr);
    trend->ApplyDisplayWindow(AtSeconds(1)); // no row ever saw a frame
    EXPECT_EQ(trend->GetSubActionCount(), 0u);
    const auto second = trend->MakeReply(MonitorDataReply::MODE_UPDATE);
    ASSERT_NE(second->GetArray(), nullptr);
    EXPECT_EQ(second->GetArray()->GetSize(), 0u);
    trend->Uninstall();

    // Straight from the constructor.
    const MonitorActionSet none(true);
    // The constructor has to accept both a null set and a set without actions, with the same
    // result: an empty array.
    for (const MonitorActionSet* set : {static_cast<const MonitorActionSet*>(nullptr), &none}) {
        const MonitorStatisticReply reply(3, set, MonitorDataReply::MODE_UPDATE, g_EmptyTimeRange);
        ASSERT_NE(reply.GetArray(), nullptr);
        EXPECT_TRUE(reply.GetArray()->IsEmpty());
    }
    // Even with its rows taken away.
    MonitorTrendReply taken(4, &none, MonitorDataReply::MODE_UPDATE, g_EmptyTimeRange);
    // Gives the rows away and leaves the reply without them. GetArray must still return an array,
    // so that a reader can loop over it without a null check.
    taken.TakeArray();
    ASSERT_NE(taken.GetArray(), nullptr);
    EXPECT_TRUE(taken.GetArray()->IsEmpty());
}

TEST_F(StatisticTest, RunningOutOfMemoryWhileARowIsCopiedLeavesNoPartialReply)
{
    auto made = Trend(1);
    made->AddSelection(Select(Station(1), KEY_Source));
    made->AddSelection(Select(Station(3), KEY_Source));
    made->AddSelection(Select(Station(4), KEY_Source));
    ASSERT_TRUE(made->SelectDiscrete());
    MonitorTrend* trend = Install(std::move(made));
    ASSERT_NE(trend, nullptr);
    // Each allocation in turn fails once; LeakSanitizer checks that the
    // copies made so far are freed.
    int failures = 0;
    // `allowed` is the number of allocations that succeed before one fails. It grows by one each
    // round until a whole reply gets through; 200 is just an upper bound on the rounds.
    for (long allowed = 0; allowed < 200; ++allowed) {
        try {
            // Lives only inside the try block, so memory is available again by the time the
            // handler runs and the next round starts.
            FailAfter fail(allowed);
            const auto reply = trend->MakeReply(MonitorDataReply::MODE_UPDATE);
            // A reply that comes back at all must have all three rows. A shorter one would mean
            // that a failed copy had been skipped silently.
            EXPECT_EQ(reply->GetArray()->GetSize(), 3u);
            break;
        } catch (const std::bad_alloc&) {
            ++failures;
        }
    }
    // The reply and its three rows need at least one allocation each, so more than three failures
    // mean that the loop also reached the copying of the rows.
    EXPECT_GT(failures, 3);
    trend->Uninstall();
}

// The trend's replies as the user-interface thread receives them: the
// message number and the packets of each row.
class StatisticReplyThreadTest : public StatisticTest {
protected:
    void SetUp() override
    {
        // Runs during Pump and captures the fixture. The two casts check that the message carries
        // a reply and that the reply is a trend's; a failed assertion ends this handler only.
        m_App.m_Handler = [this](ThreadMessage& message) {
            auto* carrier = dynamic_cast<MonitorActionReplyMessage*>(&message);
            ASSERT_NE(carrier, nullptr);
            const auto* reply = dynamic_cast<const MonitorTrendReply*>(carrier->GetReply());
            ASSERT_NE(reply, nullptr);
            std::vector<std::int64_t> rows;
            for (std::size_t i = 0; i < reply->GetArray()->GetSize(); ++i)
                rows.push_back(reply->GetArray()->GetAt(i)->GetStatistic().GetPackets());
            // Copies the number and the counts out, because the message and the reply it carries
            // are gone after the pump.
            m_Received.emplace_back(message.m_Number, std::move(rows));
        };
    }
    // The handler writes to m_Received, which is destroyed before m_App. Clearing the handler
    // first means that nothing can call it on a member that no longer exists.
    void TearDown() override { m_App.m_Handler = nullptr; }

    // A discrete trend of stations 1, 3 and 4 as sources that replies to
    // the test thread, with 1, 2 and 4 frames counted.
    MonitorTrend* Counted()
    {
        auto made = Trend(1);
        for (const std::uint8_t station : {1, 3, 4})
            made->AddSelection(Select(Station(station), KEY_Source));
        // EXPECT and not ASSERT, because a fatal assertion of GoogleTest needs a function that
        // returns void. For the same reason a failed install comes back as null, and the callers
        // assert on it.
        EXPECT_TRUE(made->SelectDiscrete());
        // Set before the install, so that the trend has its target from the start. The tests then
        // ask for replies by hand and empty the queue with Pump.
        made->SetReplyThread(&m_App);
        MonitorTrend* trend = Install(std::move(made));
        Account(1, 2, 1);
        Account(3, 2, 2);
        Account(4, 2, 4);
        return trend;
    }

    FakeApplication m_App;
    std::vector<std::pair<std::uint32_t, std::vector<std::int64_t>>> m_Received;
};

TEST_F(StatisticReplyThreadTest, AnUpdateThatRunsOutOfMemoryIsLostWholeAndTheNextOneComes)
{
    MonitorTrend* trend = Counted();
    ASSERT_NE(trend, nullptr);
    // The number of live messages before the first send. Each failed update must return to it, or
    // a message was made and then lost.
    const std::size_t messages = g_ThreadMessagePool.GetCount();
    // Each allocation of the update in turn fails once: nothing is posted
    // and no message is left behind.
    int failures = 0;
    for (long allowed = 0; allowed < 200; ++allowed) {
        SCOPED_TRACE(allowed);
        {
            // The inner block ends the failing allocator before the checks below, which may need
            // memory themselves.
            FailAfter fail(allowed);
            // An update keeps the failure to itself: it is lost and no exception reaches the
            // caller, as the next update brings the full counts anyway. SendInitialize behaves
            // differently and passes the exception on.
            EXPECT_NO_THROW(trend->SendUpdate());
        }
        if (m_App.GetQueue().Size() > 0)
            break; // the first update with memory enough
        ++failures;
        EXPECT_EQ(g_ThreadMessagePool.GetCount(), messages);
    }
    ASSERT_EQ(m_App.GetQueue().Size(), 1u);
    EXPECT_GT(failures, 3);
    m_App.Pump();
    ASSERT_EQ(m_Received.size(), 1u) << "only the update that had memory";
    EXPECT_EQ(m_Received[0].first, static_cast<std::uint32_t>(WM_Trend_Update));
    EXPECT_EQ(m_Received[0].second, (std::vector<std::int64_t>{1, 2, 4}));

    // The trend goes on counting and replying.
    Account(3, 2, 1);
    // Sending alone does not clear the rows, even for this periodic trend; that happens in Tick.
    // Station 3 therefore shows 2 + 1 = 3 and the others keep 1 and 4.
    trend->SendUpdate();
    m_App.Pump();
    ASSERT_EQ(m_Received.size(), 2u);
    EXPECT_EQ(m_Received[1].second, (std::vector<std::int64_t>{1, 3, 4}));
    EXPECT_EQ(g_ThreadMessagePool.GetCount(), messages);
    trend->Uninstall();
}

TEST_F(StatisticReplyThreadTest, AnInitialReplyThatRunsOutOfMemoryPassesTheFailureOnAndPostsNothing)
{
    MonitorTrend* trend = Counted();
    ASSERT_NE(trend, nullptr);
    const std::size_t messages = g_ThreadMessagePool.GetCount();
    {
        // With 0 the very first allocation fails, so the call throws before anything could be
        // queued.
        FailAfter fail(0);
        EXPECT_THROW(trend->SendInitialize(), std::bad_alloc);
    }
    EXPECT_EQ(m_App.GetQueue().Size(), 0u);
    EXPECT_EQ(g_ThreadMessagePool.GetCount(), messages);
    // The same call succeeds once memory is back, with all counts in place: the failed attempt
    // changed nothing in the trend.
    trend->SendInitialize();
    m_App.Pump();
    ASSERT_EQ(m_Received.size(), 1u);
    EXPECT_EQ(m_Received[0].first, static_cast<std::uint32_t>(WM_Trend_Initialize));
    EXPECT_EQ(m_Received[0].second, (std::vector<std::int64_t>{1, 2, 4}));
    trend->Uninstall();
}

TEST_F(StatisticReplyThreadTest, WithoutAReplyThreadNothingIsPostedAndNoMessageIsLeft)
{
    MonitorTrend* trend = Counted();
    ASSERT_NE(trend, nullptr);
    // The trend already has counted rows, so the silence that follows is due to the missing thread
    // and not to a lack of data.
    trend->SetReplyThread(static_cast<platform::WinThread*>(nullptr));
    const std::size_t messages = g_ThreadMessagePool.GetCount();
    trend->SendUpdate();
    trend->SendInitialize();
    EXPECT_EQ(m_App.GetQueue().Size(), 0u);
    EXPECT_EQ(g_ThreadMessagePool.GetCount(), messages);
    trend->Uninstall();
}

// --- periods and resets ----------------------------------------------------------

TEST_F(StatisticTest, APeriodicTrendStartsEachPeriodFromZeroAndACumulativeOneKeepsCounting)
{
    struct Case {
        const char* m_Name;
        std::int32_t m_DataType;
        std::vector<std::int64_t> m_AfterEachPeriod; // rows after the period's update
    };
    // The rows are read after the tick that ends the period. A periodic trend has been cleared by
    // then and shows 0 each time; a cumulative one adds up 3, then 3 + 1 = 4, then 4 + 5 = 9.
    const Case cases[] = {
        {"periodic", MonitorData::DATA_PERIODIC, {0, 0, 0}},
        {"cumulative", MonitorData::DATA_CUMULATIVE, {3, 4, 9}},
    };
    const int framesPerPeriod[] = {3, 1, 5};
    std::uint64_t identifier = 1;
    for (const Case& c : cases) {
        // The case before left the clock at 2.5 s. Setting it back lets both trends start from the
        // same time and reach the same period ends.
        m_Clock.Set(AtSeconds(0.3));
        auto made = Trend(identifier++, {.m_DataType = c.m_DataType, .m_Period = Seconds(1)});
        made->AddSelection(Select(Station(1), KEY_Source));
        ASSERT_TRUE(made->SelectMerged());
        MonitorTrend* trend = Install(std::move(made));
        ASSERT_NE(trend, nullptr);
        for (std::size_t period = 0; period < 3; ++period) {
            // Frames fall in the middle of a period, at 0.5, 1.5 and 2.5 s, and the ticks come at
            // its end, at 1, 2 and 3 s. No frame lies on a boundary where its period would be in
            // doubt.
            m_Clock.Set(AtSeconds(static_cast<double>(period) + 0.5));
            Account(1, 2, framesPerPeriod[period]);
            const Timestamp lastFrame = m_Clock.Now();
            trend->Tick(AtSeconds(static_cast<double>(period) + 1.0));
            EXPECT_EQ(Packets(*trend), c.m_AfterEachPeriod[period]) << c.m_Name << " period " << period;
            // Clearing keeps the times of the last frame.
            EXPECT_EQ(Row(*trend)->GetStatistic().GetLastTime(), lastFrame) << c.m_Name;
            EXPECT_EQ(Row(*trend)->GetLastUpdateTime(), lastFrame) << c.m_Name;
        }
        trend->Uninstall();
    }
}

TEST_F(StatisticTest, AForcedResetClearsACumulativeTrendAndAPlainOneDoesNot)
{
    auto made = Trend(1, {.m_DataType = MonitorData::DATA_CUMULATIVE});
    made->AddSelection(Select(Station(1), KEY_Source));
    made->AddSelection(Select(Station(3), KEY_Source));
    ASSERT_TRUE(made->SelectDiscrete());
    MonitorTrend* discrete = Install(std::move(made));
    ASSERT_NE(discrete, nullptr);
    auto merged = Trend(2, {.m_DataType = MonitorData::DATA_CUMULATIVE});
    merged->AddSelection(Select(Station(1), KEY_Source));
    ASSERT_TRUE(merged->SelectMerged());
    MonitorTrend* trend = Install(std::move(merged));
    ASSERT_NE(trend, nullptr);
    Account(1, 2, 2);
    Account(3, 2, 4);

    // Without force, a cumulative trend refuses the reset and reports false, whether its rows are
    // its own or those of sub-actions.
    EXPECT_FALSE(trend->Reset(false));
    EXPECT_FALSE(discrete->Reset(false));
    EXPECT_EQ(Packets(*trend), 2);
    // Sub-action 1 is the second selection, station 3, with 4 frames. The cast is needed to read a
    // statistic from the general action type that GetSubAction returns.
    EXPECT_EQ(Packets(*static_cast<MonitorStatistic*>(discrete->GetSubAction(1))), 4);

    // The monitor's reset forces it on every trend.
    m_Pools.ResetAll();
    EXPECT_EQ(Packets(*trend), 0);
    EXPECT_EQ(Packets(*static_cast<MonitorStatistic*>(discrete->GetSubAction(0))), 0);
    EXPECT_EQ(Packets(*static_cast<MonitorStatistic*>(discrete->GetSubAction(1))), 0);
    // And counting goes on from zero.
    Account(1, 2, 1);
    // One frame from station 1 counts in both trends, in the merged row and in the first
    // sub-action, since each filters on its own.
    EXPECT_EQ(Packets(*trend), 1);
    EXPECT_EQ(Packets(*static_cast<MonitorStatistic*>(discrete->GetSubAction(0))), 1);
    trend->Uninstall();
    discrete->Uninstall();
}

TEST_F(StatisticTest, AStatisticActionPreloadsNothingWhenItIsActivated)
{
    // These frames are in the data set before the action exists. An action that loaded past
    // traffic on activation would show 5 below instead of 0.
    Account(1, 2, 5);
    auto made = std::make_unique<MonitorTrend>(1, 3, 2, MonitorData::TARGET_CURRENT, MonitorData::DATA_CUMULATIVE,
                                               Seconds(1), 0, m_Clock);
    made->AddSelection(Select(Station(1), KEY_Source));
    ASSERT_TRUE(made->SelectMerged());
    MonitorTrend* trend = Install(std::move(made));
    ASSERT_NE(trend, nullptr);
    trend->Activate(&m_DataSet);
    EXPECT_EQ(Packets(*trend), 0);
    Account(1, 2, 1);
    EXPECT_EQ(Packets(*trend), 1);
    trend->Uninstall();
}

// --- elements, arrays, dumps --------------------------------------------------------

TEST_F(StatisticTest, ElementCopiesTakeTheSelectorByCopyModeAndTheirOwnStatistic)
{
    HostAddress* one = Station(1);
    auto selection = Select(one, KEY_Source);
    StatisticElement original(Seconds(5), MonitorDataStatistic::MODE_OCTETS, MonitorDataStatistic::EVALUATE_RATE,
                              60'000.0);
    // A new element points to the shared invalid tuple and does not own it, so its selector can be
    // read before one is set and is never null.
    EXPECT_EQ(original.GetSelector(), &g_InvalidTuple);
    EXPECT_FALSE(original.OwnsSelector());
    // The element only borrows the selection here, so the tuple must outlive it. It does, as it
    // was declared first and is destroyed last.
    original.SetSelector(selection.get(), SafeObject::PointerAssignment);
    original.SetIndex(2);
    original.SetCapacity(1000.0);
    original.GetStatistic().AddFrame(100, AtSeconds(2));
    original.SetLastUpdateTime(AtSeconds(2));

    // Three depths of copy: the first shares the selector, the second owns a new tuple that still
    // points to the same host, and the third owns both. Only the last survives the loss of the
    // host table, which is why replies need it.
    const struct {
        std::int32_t m_CopyMode;
        bool m_OwnsSelector;
        bool m_OwnsHost;
    } cases[] = {
        {SafeObject::PointerAssignment, false, false},
        {SafeObject::ShallowCopy, true, false},
        {SafeObject::DeepCopy, true, true},
    };
    for (const auto& c : cases) {
        const StatisticElement copy(original, c.m_CopyMode);
        EXPECT_EQ(copy.OwnsSelector(), c.m_OwnsSelector) << c.m_CopyMode;
        EXPECT_EQ(copy.GetSelector()->GetSource() != one, c.m_OwnsHost) << c.m_CopyMode;
        EXPECT_EQ(copy.GetLastUpdateTime(), AtSeconds(2));
        const MonitorDataStatistic& statistic = copy.GetStatistic();
        // The statistic is copied by value in every mode, so counting on in the original does not
        // reach the copy. Its settings and the key index 2, set above through SetIndex, come
        // along.
        EXPECT_NE(&statistic, &original.GetStatistic());
        EXPECT_EQ(statistic.GetOctets(), 100);
        EXPECT_EQ(statistic.GetMode(), MonitorDataStatistic::MODE_OCTETS);
        EXPECT_EQ(statistic.GetEvaluate(), MonitorDataStatistic::EVALUATE_RATE);
        EXPECT_EQ(statistic.GetRateBase(), 60'000.0);
        EXPECT_EQ(statistic.GetCapacity(), 1000.0);
        EXPECT_EQ(statistic.GetKeyIndex(), 2);
    }
    // Parameters reach the statistic without the capacity, which the
    // action sets on its own; the rate base alone too.
    original.SetParameters(Seconds(2), 0, 0, 500.0, 77.0);
    EXPECT_EQ(original.GetStatistic().GetMode(), MonitorDataStatistic::MODE_PACKETS);
    EXPECT_EQ(original.GetStatistic().GetEvaluate(), MonitorDataStatistic::EVALUATE_RAW);
    EXPECT_EQ(original.GetStatistic().GetInterval(), Seconds(2));
    EXPECT_EQ(original.GetStatistic().GetCapacity(), 0.0);
    original.SetRateBase(250.0);
    EXPECT_EQ(original.GetStatistic().GetRateBase(), 250.0);
    // Clearing zeroes the counters and keeps the times.
    original.Clear();
    EXPECT_EQ(original.GetStatistic().GetOctets(), 0);
    EXPECT_EQ(original.GetStatistic().GetLastTime(), AtSeconds(2));
}

TEST_F(StatisticTest, AConversationIsTakenOverNotAdded)
{
    const auto tuple = Traffic(Station(1), Station(2), 17);
    Conversation conversation(tuple.get());
    TrafficData traffic;
    traffic.AddFrame(100, AtSeconds(1));
    traffic.AddFrame(200, AtSeconds(2));
    conversation.CopyTraffic(traffic);
    auto trend = Trend(1);
    StatisticElement row(Seconds(1), 0, 0, 0.0);
    // Gives the row a count of its own first, to show that it is replaced. Adding would end at 3
    // packets and 364 octets after one call, and the second call would add the conversation once
    // more.
    row.GetStatistic().AddFrame(64, AtSeconds(0.5));
    row.AccountConversation(conversation, *trend);
    row.AccountConversation(conversation, *trend);
    EXPECT_EQ(row.GetStatistic().GetPackets(), 2);
    EXPECT_EQ(row.GetStatistic().GetOctets(), 300);
    // The update time is that of the conversation's last frame, 2 s, not that of the row's own
    // earlier frame.
    EXPECT_EQ(row.GetLastUpdateTime(), AtSeconds(2));
}

TEST_F(StatisticTest, DumpsNameTheirClassesAndShowTheRows)
{
    auto made = Trend(0x77);
    made->AddSelection(Select(Station(1), KEY_Source));
    ASSERT_TRUE(made->SelectMerged());
    const std::string action = made->FormatDump();
    // rfind with position 0 can match only at the very start, so the dump has to begin with the
    // class name; find, used below, accepts the text anywhere.
    EXPECT_EQ(action.rfind("MonitorTrend\n", 0), 0u) << action;
    EXPECT_NE(action.find("StatisticArray"), std::string::npos) << action;
    EXPECT_NE(action.find("MonitorDataStatistic"), std::string::npos) << action;
    EXPECT_NE(made->FormatMemberHeader().find("Element"), std::string::npos);

    const std::string row = made->GetStatisticArray()->GetAt(0)->FormatDump();
    EXPECT_EQ(row.rfind("StatisticElement\n", 0), 0u) << row;
    EXPECT_NE(made->GetStatisticArray()->GetAt(0)->FormatMemberHeader().find("Stat"), std::string::npos);
    EXPECT_EQ(made->GetStatisticArray()->FormatDump().rfind("StatisticArray (1 elements)", 0), 0u);
    EXPECT_FALSE(made->GetStatisticArray()->FormatElementRow(0).empty());
    // Position 1 is past the only row and gives an empty text, not an error.
    EXPECT_TRUE(made->GetStatisticArray()->FormatElementRow(1).empty());

    const auto reply = made->MakeReply(MonitorDataReply::MODE_UPDATE);
    const std::string text = reply->FormatDump();
    EXPECT_EQ(text.rfind("MonitorTrendReply\n", 0), 0u) << text;
    // The identifier appears in hexadecimal behind a dollar sign, so a reply in a dump can be
    // matched to the trend that made it.
    EXPECT_NE(text.find("$0x77"), std::string::npos) << text;
    EXPECT_NE(text.find("StatisticElement"), std::string::npos) << text;
}

} // namespace
