// The statistic of a row: the value of every mode, raw and as a rate (a
// rate over less than a millisecond is 0, never a division by zero), the
// parameter defaults, Add taking over the other's parameters, copies, and
// the key filter that decides which frames a row counts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>

#include "monitor/MonitorDataStatistic.h"
#include "tests/monitor/MonitorActionTestSupport.h"

namespace {

using monitor_test::Seconds;
using monitor_test::HostFixture;
using monitor_test::TestAction;
using monitor_test::TestFrame;

// Spans finer than a millisecond, needed to test how rates treat a fraction of one.
TimeSpan Microseconds(std::int64_t n)
{
    return TimeSpan(n, TimeUnitMicroseconds);
}

// Octets 6400, packets 100, size classes 1..8 (under64 = 1 ... over1518 = 8).
MonitorDataStatistic Counted(const TimeSpan& interval, std::int32_t mode, std::int32_t evaluation, double rateBase)
{
    // Every counter gets a different value, so a getter that reads its neighbour's counter shows
    // up. The classes add up to 36 and not to the 100 packets; the tests rely on each counter
    // being stored as given.
    MonitorDataStatistic statistic(interval, mode, evaluation, rateBase);
    statistic.Set(6400, 100, 1, 2, 3, 4, 5, 6, 7, 8, Timestamp(), Timestamp());
    return statistic;
}

TEST(MonitorDataStatistic, ValueOfEveryModeRaw)
{
    MonitorDataStatistic statistic = Counted(Seconds(1), MonitorDataStatistic::MODE_OCTETS,
                                             MonitorDataStatistic::EVALUATE_RAW, 1000.0);
    // Bandwidth use needs a capacity: 6400 octets in the one-second interval against 12800 gives
    // the 0.5 expected for mode 13.
    statistic.SetCapacity(12800.0);
    // Modes 4 to 11 read the eight size classes in order, and mode 12 is 6400 / 100 = 64. Modes 3,
    // 14 and -1 name no value and read 0.
    const struct {
        std::int32_t m_Mode;
        double m_Value;
    } cases[] = {
        {0, 6400.0}, // the statistic's own mode (octets)
        {1, 6400.0}, {2, 100.0}, {3, 0.0},  {4, 1.0},   {5, 2.0},  {6, 3.0}, {7, 4.0},
        {8, 5.0},    {9, 6.0},   {10, 7.0}, {11, 8.0},  {12, 64.0}, {13, 0.5}, {14, 0.0}, {-1, 0.0},
    };
    // Evaluation 0 falls back to the statistic's own, here raw, so the rate base given to the
    // constructor has no effect on these values.
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(statistic.GetValue(c.m_Mode, 0, 0.0), c.m_Value) << c.m_Mode;
}

TEST(MonitorDataStatistic, AverageAndBandwidthIgnoreTheEvaluationAndNeverDivideByZero)
{
    MonitorDataStatistic statistic(Seconds(1), MonitorDataStatistic::MODE_AVERAGE,
                                   MonitorDataStatistic::EVALUATE_RATE, 1000.0);
    // No frame has been counted yet, so the average would be 0 / 0; it has to come out as 0.
    EXPECT_EQ(statistic.GetValue(MonitorDataStatistic::MODE_AVERAGE, 0, 0.0), 0.0);
    EXPECT_EQ(statistic.GetValue(MonitorDataStatistic::MODE_BANDWIDTH, 0, 0.0), 0.0);
    // Ten frames of 64 octets make 640 octets in 10 packets. All carry the same time, which does
    // not matter since the interval is a parameter and is not taken from the frames.
    for (int i = 0; i < 10; ++i)
        statistic.AddFrame(64, Timestamp::FromFileTime(1000));
    // Asking for a rate with a rate base of 5 changes nothing: 640 / 10 is 64 either way.
    EXPECT_DOUBLE_EQ(statistic.GetValue(MonitorDataStatistic::MODE_AVERAGE, MonitorDataStatistic::EVALUATE_RATE, 5.0),
                     64.0);
    EXPECT_DOUBLE_EQ(statistic.GetAverageSize(), 64.0);
    // No capacity: no share of the link.
    EXPECT_EQ(statistic.GetBandwidthUse(), 0.0);
    // A negative capacity counts as none, so the share stays 0 and does not turn negative.
    statistic.SetCapacity(-5.0);
    EXPECT_EQ(statistic.GetBandwidthUse(), 0.0);
    // 640 octets over one second against a capacity of 1280 is one half.
    statistic.SetCapacity(1280.0);
    EXPECT_DOUBLE_EQ(statistic.GetValue(MonitorDataStatistic::MODE_BANDWIDTH, 0, 0.0), 0.5);
}

TEST(MonitorDataStatistic, RatesOverTheInterval)
{
    // A rate is count * rate base / whole milliseconds of the interval. With 500 packets and a
    // base of 60000, ten seconds give 500 * 60000 / 10000 = 3000. A given base of 0 means the
    // statistic's own, and if that is 0 too, 1000 is used. Fractions of a millisecond are dropped
    // before dividing: 1500 us becomes 1 ms and gives 500000, while 999 us becomes 0 and gives no
    // rate.
    const struct {
        const char* m_Name;
        TimeSpan m_Interval;
        double m_OwnRateBase;
        double m_GivenRateBase;
        double m_Packets;
    } cases[] = {
        {"per second over one second", Seconds(1), 1000.0, 0.0, 500.0},
        {"no rate base anywhere: per second", Seconds(1), 0.0, 0.0, 500.0},
        {"the given rate base wins", Seconds(1), 1000.0, 60000.0, 30000.0},
        {"the own rate base without a given one", Seconds(10), 60000.0, 0.0, 3000.0},
        {"per second over five minutes", Seconds(300), 1000.0, 0.0, 500.0 / 300.0},
        {"1500 us counts as 1 ms", Microseconds(1500), 1000.0, 0.0, 500000.0},
        {"999 us: no whole millisecond, no rate", Microseconds(999), 1000.0, 0.0, 0.0},
        {"zero interval: no rate", TimeSpan(), 1000.0, 0.0, 0.0},
        {"negative interval: no rate", Seconds(-1), 1000.0, 0.0, 0.0},
    };
    for (const auto& c : cases) {
        // Mode and evaluation are set here so that the zeros passed to GetValue below resolve to
        // packets as a rate.
        MonitorDataStatistic statistic(c.m_Interval, MonitorDataStatistic::MODE_PACKETS,
                                       MonitorDataStatistic::EVALUATE_RATE, c.m_OwnRateBase);
        statistic.Set(0, 500, 0, 0, 0, 0, 0, 0, 0, 0, Timestamp(), Timestamp());
        const double value = statistic.GetValue(0, 0, c.m_GivenRateBase);
        // Checked apart from the value so that an infinity or NaN from a zero divisor is reported
        // as such.
        EXPECT_TRUE(std::isfinite(value)) << c.m_Name;
        EXPECT_DOUBLE_EQ(value, c.m_Packets) << c.m_Name;
        // The named getter has to agree with GetValue in packet mode for the same evaluation and
        // rate base.
        EXPECT_DOUBLE_EQ(statistic.GetPackets(0, c.m_GivenRateBase), c.m_Packets) << c.m_Name;
        // The raw count whatever the interval.
        EXPECT_DOUBLE_EQ(statistic.GetValue(0, MonitorDataStatistic::EVALUATE_RAW, 0.0), 500.0) << c.m_Name;
    }
}

TEST(MonitorDataStatistic, EachGetterReadsItsCounterThroughTheEvaluation)
{
    // Two seconds, per second: every counter halved.
    const MonitorDataStatistic s = Counted(Seconds(2), MonitorDataStatistic::MODE_PACKETS,
                                           MonitorDataStatistic::EVALUATE_RATE, 1000.0);
    // An evaluation of 0 takes the statistic's own rate setting, so octets read 6400 * 1000 / 2000
    // = 3200. The last two rows ask for raw explicitly, which overrides it and returns the full
    // counts.
    const struct {
        double m_Value;
        double m_Expected;
    } cases[] = {
        {s.GetOctets(0, 0.0), 3200.0},        {s.GetPackets(0, 0.0), 50.0},
        {s.GetSizeUnder64(0, 0.0), 0.5},      {s.GetSize64(0, 0.0), 1.0},
        {s.GetSize65To127(0, 0.0), 1.5},      {s.GetSize128To255(0, 0.0), 2.0},
        {s.GetSize256To511(0, 0.0), 2.5},     {s.GetSize512To1023(0, 0.0), 3.0},
        {s.GetSize1024To1518(0, 0.0), 3.5},   {s.GetSizeOver1518(0, 0.0), 4.0},
        {s.GetOctets(MonitorDataStatistic::EVALUATE_RAW, 0.0), 6400.0},
        {s.GetSizeOver1518(MonitorDataStatistic::EVALUATE_RAW, 0.0), 8.0},
    };
    // The rows carry no names, so a failure prints the row's index.
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_DOUBLE_EQ(cases[i].m_Value, cases[i].m_Expected) << i;
    // The integer counters stay reachable.
    EXPECT_EQ(s.GetOctets(), 6400);
    // The overload without arguments ignores the rate setting: 100 here, against 50 from
    // GetPackets(0, 0.0) above.
    EXPECT_EQ(s.GetPackets(), 100);
}

TEST(MonitorDataStatistic, ConstructorsAndSetParametersDefaults)
{
    const MonitorDataStatistic plain;
    EXPECT_EQ(plain.GetMode(), MonitorDataStatistic::MODE_PACKETS);
    EXPECT_EQ(plain.GetEvaluate(), MonitorDataStatistic::EVALUATE_RAW);
    EXPECT_EQ(plain.GetInterval(), Seconds(1));
    EXPECT_EQ(plain.GetRateBase(), 1000.0);
    EXPECT_EQ(plain.GetCapacity(), 0.0);
    // -1 stands for "no element key"; the key filter then lets every frame through.
    EXPECT_EQ(plain.GetKeyIndex(), -1);

    // The short form takes only interval and rate base; mode and evaluation end up as in the
    // default constructor.
    const MonitorDataStatistic short_(Seconds(5), 250.0);
    EXPECT_EQ(short_.GetMode(), MonitorDataStatistic::MODE_PACKETS);
    EXPECT_EQ(short_.GetEvaluate(), MonitorDataStatistic::EVALUATE_RAW);
    EXPECT_EQ(short_.GetRateBase(), 250.0);

    MonitorDataStatistic set;
    // Zero for mode and evaluation ends up as packets and raw, whereas the interval and the
    // capacity are taken as given.
    set.SetParameters(Seconds(7), 0, 0, 0.0, 3.0);
    EXPECT_EQ(set.GetMode(), MonitorDataStatistic::MODE_PACKETS);
    EXPECT_EQ(set.GetEvaluate(), MonitorDataStatistic::EVALUATE_RAW);
    EXPECT_EQ(set.GetInterval(), Seconds(7));
    EXPECT_EQ(set.GetCapacity(), 3.0);
    // Unknown values are kept as they are (and read 0 / unchanged).
    set.SetParameters(Seconds(7), 3, 9, 0.0, 0.0);
    // Only 0 is treated specially. 3 and 9 match no mode or evaluation but are stored unchanged,
    // so a caller gets back what it set.
    EXPECT_EQ(set.GetMode(), 3);
    EXPECT_EQ(set.GetEvaluate(), 9);

    // From a traffic record: its counters, every parameter 0, so the own
    // mode reads nothing.
    const TrafficData traffic(6400, 100, 0, 100, 0, 0, 0, 0, 0, 0, Timestamp::FromFileTime(5),
                              Timestamp::FromFileTime(9));
    // Unlike SetParameters, this constructor leaves the zeros in place and does not turn them into
    // packets and raw.
    const MonitorDataStatistic fromTraffic(traffic);
    EXPECT_EQ(fromTraffic.GetMode(), 0);
    EXPECT_EQ(fromTraffic.GetEvaluate(), 0);
    // Mode 0 refers to the statistic's own mode, which is itself 0 here, so no counter is chosen.
    // Naming the mode, as the next check does, reaches the octets.
    EXPECT_EQ(fromTraffic.GetValue(0, 0, 0.0), 0.0);
    EXPECT_EQ(fromTraffic.GetValue(MonitorDataStatistic::MODE_OCTETS, MonitorDataStatistic::EVALUATE_RAW, 0.0),
              6400.0);
    EXPECT_EQ(fromTraffic.GetFirstTime(), Timestamp::FromFileTime(5));
    EXPECT_EQ(fromTraffic.GetLastTime(), Timestamp::FromFileTime(9));
}

TEST(MonitorDataStatistic, AddTakesTheOthersParametersButNotItsModeWhenWithoutCapacity)
{
    // Evaluation, interval, rate base and capacity all differ from those of both targets below, so
    // each parameter taken over can be told from one that was kept.
    MonitorDataStatistic other = Counted(Seconds(300), MonitorDataStatistic::MODE_OCTETS,
                                         MonitorDataStatistic::EVALUATE_RATE, 60000.0);
    other.SetCapacity(99.0);

    MonitorDataStatistic empty(Seconds(1), MonitorDataStatistic::MODE_PACKETS, MonitorDataStatistic::EVALUATE_RAW,
                               1000.0);
    // The target has a capacity of 0, which is what lets Add take over the other's evaluation,
    // interval, rate base and capacity. The mode is the exception and stays packets.
    empty.Add(other);
    EXPECT_EQ(empty.GetMode(), MonitorDataStatistic::MODE_PACKETS);
    EXPECT_EQ(empty.GetEvaluate(), MonitorDataStatistic::EVALUATE_RATE);
    EXPECT_EQ(empty.GetInterval(), Seconds(300));
    EXPECT_EQ(empty.GetRateBase(), 60000.0);
    EXPECT_EQ(empty.GetCapacity(), 99.0);
    EXPECT_EQ(empty.GetPackets(), 100);

    MonitorDataStatistic withCapacity(Seconds(1), MonitorDataStatistic::MODE_PACKETS,
                                      MonitorDataStatistic::EVALUATE_RAW, 1000.0);
    // A capacity of its own makes the statistic keep its parameters through Add; only the counters
    // grow.
    withCapacity.SetCapacity(5.0);
    withCapacity.Add(other);
    // The second Add shows that counters accumulate, 2 * 6400 = 12800, and that the parameters
    // still hold after repeated calls.
    withCapacity.Add(other);
    EXPECT_EQ(withCapacity.GetEvaluate(), MonitorDataStatistic::EVALUATE_RAW);
    EXPECT_EQ(withCapacity.GetInterval(), Seconds(1));
    EXPECT_EQ(withCapacity.GetCapacity(), 5.0);
    EXPECT_EQ(withCapacity.GetOctets(), 12800);

    // Subtract undoes one of the two additions: 12800 - 6400 = 6400.
    withCapacity.Subtract(other);
    EXPECT_EQ(withCapacity.GetOctets(), 6400);
}

TEST(MonitorDataStatistic, CopiesTakeParametersOnlyWhenAskedAndNeverTheKeyIndex)
{
    MonitorDataStatistic source = Counted(Seconds(60), MonitorDataStatistic::MODE_OCTETS,
                                          MonitorDataStatistic::EVALUATE_RATE, 500.0);
    source.SetCapacity(7.0);
    // 4 differs from the default of -1 and from the 2 set on the target below, so a key index
    // copied by mistake could not go unnoticed.
    source.SetKeyIndex(4);

    // The copy constructor takes counters and parameters, but the key index starts again at -1: it
    // ties a statistic to its own element key and has to be set anew on the copy.
    const MonitorDataStatistic copy(source);
    EXPECT_EQ(copy.GetOctets(), 6400);
    EXPECT_EQ(copy.GetMode(), MonitorDataStatistic::MODE_OCTETS);
    EXPECT_EQ(copy.GetInterval(), Seconds(60));
    EXPECT_EQ(copy.GetCapacity(), 7.0);
    EXPECT_EQ(copy.GetKeyIndex(), -1);

    // The counters are copied in both rounds. The flag decides only whether mode, interval and
    // capacity follow or the target keeps its defaults.
    for (const bool withParameters : {false, true}) {
        MonitorDataStatistic target;
        target.SetKeyIndex(2);
        target.Copy(source, withParameters);
        EXPECT_EQ(target.GetOctets(), 6400);
        EXPECT_EQ(target.GetMode(), withParameters ? MonitorDataStatistic::MODE_OCTETS
                                                   : MonitorDataStatistic::MODE_PACKETS);
        EXPECT_EQ(target.GetInterval(), withParameters ? Seconds(60) : Seconds(1));
        EXPECT_EQ(target.GetCapacity(), withParameters ? 7.0 : 0.0);
        // Copying into an existing statistic leaves its key index alone, whereas the copy
        // constructor starts at -1.
        EXPECT_EQ(target.GetKeyIndex(), 2);
    }
}

TEST(MonitorDataStatistic, NamesOfModesAndEvaluations)
{
    // Both name functions share one signature, so a function pointer in each row lets one loop
    // cover them. Numbers that name nothing, such as mode 3 in the gap between packets and the
    // size classes, give a placeholder text and not null.
    const struct {
        const char* (*m_Name)(std::int32_t);
        std::int32_t m_Value;
        const char* m_Text;
    } cases[] = {
        {MonitorDataStatistic::GetModeName, 0, "MODE_DEFAULT"},
        {MonitorDataStatistic::GetModeName, 1, "MODE_OCTETS"},
        {MonitorDataStatistic::GetModeName, 2, "MODE_PACKETS"},
        {MonitorDataStatistic::GetModeName, 3, "mode?"},
        {MonitorDataStatistic::GetModeName, 4, "MODE_SIZE_UNDER64"},
        {MonitorDataStatistic::GetModeName, 11, "MODE_SIZE_OVER1518"},
        {MonitorDataStatistic::GetModeName, 12, "MODE_AVERAGE"},
        {MonitorDataStatistic::GetModeName, 13, "MODE_BANDWIDTH"},
        {MonitorDataStatistic::GetModeName, 14, "mode?"},
        {MonitorDataStatistic::GetEvaluationName, 0, "EVALUATE_DEFAULT"},
        {MonitorDataStatistic::GetEvaluationName, 1, "EVALUATE_RAW"},
        {MonitorDataStatistic::GetEvaluationName, 2, "EVALUATE_RATE"},
        {MonitorDataStatistic::GetEvaluationName, 3, "eval?"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(c.m_Name(c.m_Value), c.m_Text) << c.m_Value;

    const MonitorDataStatistic statistic(Seconds(1), MonitorDataStatistic::MODE_OCTETS,
                                         MonitorDataStatistic::EVALUATE_RATE, 1000.0);
    // Blank separators put neighbouring columns one space apart, so finding both names in one
    // string also checks their order.
    const std::string row = statistic.FormatMembers(DumpStyleBare | DumpSeparatorBlank);
    EXPECT_NE(row.find("MODE_OCTETS EVALUATE_RATE"), std::string::npos) << row;
    EXPECT_NE(statistic.FormatMemberHeader(DumpSeparatorBlank).find(">1518 Mode Evaluate Intrval RateBas Capacty"),
              std::string::npos);
}

// A fixture under a name of its own, because GoogleTest does not allow TEST and TEST_F to share a
// suite name.
class KeyFilterTest : public HostFixture {};

TEST_F(KeyFilterTest, TheElementKeyDecidesWhichTuplesCount)
{
    HostAddress* a = Host("00:00:00:00:00:0a");
    HostAddress* b = Host("00:00:00:00:00:0b");
    HostAddress* noAddress = Host(nullptr);
    // The two tuples differ in direction, protocol (6 and 17) and interface (3 and 1), so a filter
    // on any of these can accept one and refuse the other.
    const auto aToB = Traffic(a, b, 6, 3);
    const auto bToA = Traffic(b, a, 17, 1);

    // Each element key holds a host and a number, and the key says which of them is compared. The
    // open value depends on the field: 0xFFFF for the interface but 0 for the transport protocol.
    // Interface 0 is therefore compared like any other number and matches neither 3 nor 1. For a
    // host field, no host or one without an address is open.
    const struct {
        const char* m_Name;
        std::uint32_t m_Key;
        int m_KeyIndex;
        MonitorElementKey m_Value;
        bool m_AToB;
        bool m_BToA;
    } cases[] = {
        {"no key: every frame", 0, 0, {nullptr, 3}, true, true},
        {"no key index: every frame", KEY_Interface, -1, {nullptr, 3}, true, true},
        {"interface open value", KEY_Interface, 0, {nullptr, 0xFFFF}, true, true},
        {"interface 3", KEY_Interface, 0, {nullptr, 3}, true, false},
        {"interface 0 is a value, not open", KEY_Interface, 0, {nullptr, 0}, false, false},
        {"transport open value", KEY_TransportProtocol, 0, {nullptr, 0}, true, true},
        {"transport 17", KEY_TransportProtocol, 0, {nullptr, 17}, false, true},
        {"source a", KEY_Source, 0, {a, 0}, true, false},
        {"destination a", KEY_Destination, 0, {a, 0}, false, true},
        {"source host without an address", KEY_Source, 0, {noAddress, 0}, true, true},
        {"source without a host", KEY_Source, 0, {nullptr, 0}, true, true},
    };
    for (const auto& c : cases) {
        TestAction action(1, MonitorData::TARGET_CURRENT, MonitorData::DATA_CUMULATIVE, Seconds(1));
        action.SetKey(c.m_Key);
        // The action has a single element key, so 0 is the only index that selects one; -1 turns
        // the filter off even though the action has a key.
        action.m_ElementKeys = {c.m_Value};
        MonitorDataStatistic statistic;
        statistic.SetKeyIndex(c.m_KeyIndex);
        EXPECT_EQ(statistic.PassesKeyFilter(aToB.get(), action), c.m_AToB) << c.m_Name;
        EXPECT_EQ(statistic.PassesKeyFilter(bToA.get(), action), c.m_BToA) << c.m_Name;
    }
}

TEST_F(KeyFilterTest, AccountPacketCountsOnlyTheFramesTheFilterLetsThrough)
{
    const auto onThree = Traffic(Host("00:00:00:00:00:0a"), Host("00:00:00:00:00:0b"), 6, 3);
    const auto onFour = Traffic(Host("00:00:00:00:00:0c"), Host("00:00:00:00:00:0d"), 6, 4);
    // The tuples are declared before the conversations that receive their raw pointers, so they
    // are destroyed after them.
    Conversation three(onThree.get());
    Conversation four(onFour.get());
    TestAction action(1, MonitorData::TARGET_CURRENT, MonitorData::DATA_CUMULATIVE, Seconds(1));
    action.SetKey(KEY_Interface);
    // The statistic's key index picks its entry from this list. Index 1, set below, selects the
    // second one, interface 3; the first only makes the position matter.
    action.m_ElementKeys = {MonitorElementKey{}, MonitorElementKey{nullptr, 3}};
    MonitorDataStatistic statistic;
    statistic.SetKeyIndex(1);
    TestFrame frame(100, 12345);
    // Three, four, three: the frame on interface 4 comes between two accepted ones and must leave
    // no trace, which makes two packets.
    statistic.AccountPacket(frame.m_Packet, &three, action);
    statistic.AccountPacket(frame.m_Packet, &four, action);
    statistic.AccountPacket(frame.m_Packet, &three, action);
    EXPECT_EQ(statistic.GetPackets(), 2);
    // The expected size comes from the packet itself, so the check does not depend on how the test
    // frame derives its length from the 100 given above.
    EXPECT_EQ(statistic.GetOctets(), 2 * frame.m_Packet.GetFrameLength());
}

} // namespace
