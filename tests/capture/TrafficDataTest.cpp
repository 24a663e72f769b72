// Traffic counters: the size classes at their boundaries, octets from real
// frames (the frame check counted once), the first and last time, adding,
// subtracting and the negative-counter test, counter numbers and wrapping.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "capture/decode/Packet.h"
#include "capture/accounting/TrafficData.h"

namespace {

// Small whole numbers stand in for real times in these tests, since the checks depend only on
// which time is earlier or later.
Timestamp At(std::uint64_t time)
{
    return Timestamp::FromFileTime(time);
}

TEST(TrafficData, StartsEmptyWithNoFirstTime)
{
    const TrafficData data;
    // The loop runs past the ten stored counters on purpose: 0, 3 and 12 name no counter and must
    // read as zero too.
    for (int index = 0; index <= 12; ++index)
        EXPECT_EQ(data.GetCounter(index), 0) << index;
    // An empty record holds an inverted range, first time at the maximum and last time at null, so
    // a real time lies below the one and above the other.
    EXPECT_TRUE(data.GetFirstTime().IsMax());
    EXPECT_TRUE(data.GetLastTime().IsNull());
    EXPECT_FALSE(data.HasFirstTime());
    EXPECT_FALSE(data.HasNegativeCounter());
}

TEST(TrafficData, EachFrameLengthFallsIntoExactlyOneSizeClass)
{
    struct Case {
        std::uint32_t m_Length;
        int m_Counter;
    };
    // Both edges of each class are listed, so a bound that is off by one moves a frame into the
    // neighbouring class. The largest 32-bit length must come out as 4294967295 octets and not as
    // -1 in the signed 64-bit counter.
    const Case cases[] = {
        {0, TrafficData::CounterUnder64},        {63, TrafficData::CounterUnder64},
        {64, TrafficData::Counter64},            {65, TrafficData::Counter65to127},
        {127, TrafficData::Counter65to127},      {128, TrafficData::Counter128to255},
        {255, TrafficData::Counter128to255},     {256, TrafficData::Counter256to511},
        {511, TrafficData::Counter256to511},     {512, TrafficData::Counter512to1023},
        {1023, TrafficData::Counter512to1023},   {1024, TrafficData::Counter1024to1518},
        {1518, TrafficData::Counter1024to1518},  {1519, TrafficData::CounterOver1518},
        {65535, TrafficData::CounterOver1518},   {0xFFFFFFFFu, TrafficData::CounterOver1518},
    };
    for (const Case& c : cases) {
        // A new record per case keeps each expected counter at 0 or 1.
        TrafficData data;
        data.AddFrame(c.m_Length, At(100));
        EXPECT_EQ(data.GetOctets(), static_cast<std::int64_t>(c.m_Length)) << c.m_Length;
        EXPECT_EQ(data.GetPackets(), 1) << c.m_Length;
        // All eight classes are checked, not only the expected one, so a frame counted in two
        // classes fails as well.
        for (int counter = TrafficData::CounterUnder64; counter <= TrafficData::CounterOver1518; ++counter)
            EXPECT_EQ(data.GetCounter(counter), counter == c.m_Counter ? 1 : 0) << c.m_Length << " " << counter;
    }
}

// A decoded frame of `length` captured bytes (an IPv4 Ethertype, padding).
struct Frame {
    Frame(std::size_t length, std::int32_t medium, std::uint64_t time)
        : m_Bytes(length, 0), m_Packet(m_Bytes.data(), static_cast<int>(length), medium, 0, time)
    {
        // The Ethertype occupies bytes 12 and 13 of the 14-byte Ethernet header. A shorter frame
        // has no complete header, and with a length of 0 the writes would fall outside the vector.
        if (length >= 14) {
            m_Bytes[12] = 0x08;
            m_Bytes[13] = 0x00;
        }
        m_Packet.Decode();
    }
    // This must stay declared before m_Packet: members are built in declaration order, and the
    // packet's constructor is given this vector's data pointer.
    std::vector<std::uint8_t> m_Bytes;
    Packet m_Packet;
};

TEST(TrafficData, AddPacketCountsTheFrameLengthWithItsFrameCheckOnce)
{
    struct Case {
        std::size_t m_Captured;
        std::int32_t m_Medium;
        std::int64_t m_Octets;
        int m_Counter;
    };
    // Ethernet (medium 0) adds its 4-byte frame check; an unknown medium has
    // none.
    const Case cases[] = {
        {60, 0, 64, TrafficData::Counter64},
        {59, 0, 63, TrafficData::CounterUnder64},
        {1514, 0, 1518, TrafficData::Counter1024to1518},
        {1515, 0, 1519, TrafficData::CounterOver1518},
        {64, 99, 64, TrafficData::Counter64},
        {0, 99, 0, TrafficData::CounterUnder64},
    };
    // With 60 captured bytes the frame check gives 60 + 4 = 64 octets, the class of exactly 64.
    // Added twice it would give 68 and land in 65 to 127; left out, 60 would count as under 64.
    for (const Case& c : cases) {
        Frame frame(c.m_Captured, c.m_Medium, 1000);
        TrafficData data;
        data.AddPacket(frame.m_Packet, nullptr);
        EXPECT_EQ(data.GetOctets(), c.m_Octets) << c.m_Captured;
        EXPECT_EQ(data.GetPackets(), 1);
        EXPECT_EQ(data.GetCounter(c.m_Counter), 1) << c.m_Captured;
        EXPECT_FALSE(data.HasNegativeCounter());
    }
}

TEST(TrafficData, FirstFrameSetsTheFirstTimeAndTimesOnlyWiden)
{
    TrafficData data;
    data.AddFrame(100, At(5000));
    EXPECT_EQ(data.GetFirstTime(), At(5000));
    EXPECT_EQ(data.GetLastTime(), At(5000));

    data.AddFrame(100, At(7000));
    EXPECT_EQ(data.GetFirstTime(), At(5000));
    EXPECT_EQ(data.GetLastTime(), At(7000));

    // A frame of another adapter that arrives a little late.
    data.AddFrame(100, At(4000));
    // The late frame moves the first time back to 4000 but leaves the last time at 7000.
    EXPECT_EQ(data.GetFirstTime(), At(4000));
    EXPECT_EQ(data.GetLastTime(), At(7000));

    // A record set with a zero first time takes the first frame's time too.
    TrafficData zero(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, g_NullTime, g_NullTime);
    Frame frame(60, 0, 9000);
    zero.AddPacket(frame.m_Packet, nullptr);
    // A plain minimum would keep the null first time, because it lies before 9000. Null therefore
    // has to count as unset here, just like the maximum.
    EXPECT_EQ(zero.GetFirstTime(), At(9000));
    EXPECT_EQ(zero.GetLastTime(), At(9000));
}

TEST(TrafficData, AddSumsCountersAndWidensTheTimes)
{
    struct Case {
        const char* m_Name;
        Timestamp m_MyFirst, m_MyLast, m_OtherFirst, m_OtherLast;
        Timestamp m_First, m_Last;
    };
    // The first time is unset in two ways, as the maximum or as null, and neither may displace a
    // real one. In the first case the other record's last time of 150 also loses to 200.
    const Case cases[] = {
        {"other unset first keeps mine", At(100), At(200), g_MaxTime, At(150), At(100), At(200)},
        {"fresh record takes the other's", g_MaxTime, g_NullTime, At(100), At(200), At(100), At(200)},
        {"zero first takes the other's", g_NullTime, g_NullTime, At(100), At(200), At(100), At(200)},
        {"earlier and later win", At(100), At(200), At(50), At(300), At(50), At(300)},
        {"inside keeps mine", At(100), At(400), At(150), At(300), At(100), At(400)},
    };
    for (const Case& c : cases) {
        // The arguments are octets, packets, then the size classes from the smallest up, then the
        // two times. This record has its one frame in 65 to 127, the other has one each in the top
        // two classes, so the sums show counters from both sides.
        TrafficData mine(10, 1, 0, 0, 1, 0, 0, 0, 0, 0, c.m_MyFirst, c.m_MyLast);
        const TrafficData other(1500, 2, 0, 0, 0, 0, 0, 0, 1, 1, c.m_OtherFirst, c.m_OtherLast);
        mine.Add(other);
        EXPECT_EQ(mine.GetOctets(), 1510) << c.m_Name;
        EXPECT_EQ(mine.GetPackets(), 3) << c.m_Name;
        EXPECT_EQ(mine.GetCounter(TrafficData::Counter65to127), 1) << c.m_Name;
        EXPECT_EQ(mine.GetCounter(TrafficData::Counter1024to1518), 1) << c.m_Name;
        EXPECT_EQ(mine.GetCounter(TrafficData::CounterOver1518), 1) << c.m_Name;
        EXPECT_EQ(mine.GetFirstTime(), c.m_First) << c.m_Name;
        EXPECT_EQ(mine.GetLastTime(), c.m_Last) << c.m_Name;
    }
}

TEST(TrafficData, SubtractOfALargerRecordGoesNegativeInThatCounter)
{
    for (int index = TrafficData::CounterOctets; index <= TrafficData::CounterOver1518; ++index) {
        // This number has no constructor argument behind it, so no record could be made larger in
        // it.
        if (index == TrafficData::CounterUnused)
            continue;
        // The array is rebuilt in each round, so that just one slot differs from 5 later on.
        std::int64_t counters[10] = {5, 5, 5, 5, 5, 5, 5, 5, 5, 5};
        const TrafficData mine(counters[0], counters[1], counters[2], counters[3], counters[4], counters[5],
                               counters[6], counters[7], counters[8], counters[9], At(1), At(2));
        TrafficData result = mine;
        result.Subtract(mine);
        // Equal records leave zeros, and zero must not pass for negative.
        EXPECT_FALSE(result.HasNegativeCounter()) << index;
        for (int i = 1; i <= 11; ++i)
            EXPECT_EQ(result.GetCounter(i), 0) << index << " " << i;

        // One counter of the other is larger.
        const int slot = index <= 2 ? index - 1 : index - 2;
        // The slot is the constructor position of the counter: number 2 is slot 1, but number 4 is
        // slot 2 because the unused number 3 is skipped. Here 5 - 6 gives the -1 expected below.
        counters[slot] = 6;
        // Times far from those of the first record make it visible if Subtract took them over.
        const TrafficData larger(counters[0], counters[1], counters[2], counters[3], counters[4], counters[5],
                                 counters[6], counters[7], counters[8], counters[9], At(50), At(60));
        // The first subtraction left zeros in the result, so it starts again from the fives.
        result = mine;
        result.Subtract(larger);
        EXPECT_TRUE(result.HasNegativeCounter()) << index;
        EXPECT_EQ(result.GetCounter(index), -1) << index;
        // The times are untouched by Subtract.
        EXPECT_EQ(result.GetFirstTime(), At(1));
        EXPECT_EQ(result.GetLastTime(), At(2));

        // What the displays do then: Clear, which keeps the times.
        result.Clear();
        EXPECT_FALSE(result.HasNegativeCounter());
        EXPECT_EQ(result.GetFirstTime(), At(1));
        EXPECT_EQ(result.GetLastTime(), At(2));
    }
}

TEST(TrafficData, CounterNumbersFollowTheConstructorOrder)
{
    const TrafficData data(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, At(1), At(2));
    // Ten different values reveal any two counters that are swapped. The zeros at 0, 3 and 12 are
    // the numbers without a counter.
    const std::int64_t expected[] = {0, 1, 2, 0, 3, 4, 5, 6, 7, 8, 9, 10, 0};
    for (int index = 0; index <= 12; ++index) {
        EXPECT_EQ(data.GetCounter(index), expected[index]) << index;
        EXPECT_EQ(data.GetCounterAsDouble(index), static_cast<double>(expected[index])) << index;
    }
    // Numbers far outside the range give zero instead of reading beyond the counters.
    EXPECT_EQ(data.GetCounter(-1), 0);
    EXPECT_EQ(data.GetCounter(1000), 0);
}

TEST(TrafficData, ArithmeticWrapsInsteadOfOverflowing)
{
    const std::int64_t max = std::numeric_limits<std::int64_t>::max();
    TrafficData data(max, max, 0, 0, 0, 0, 0, 0, 0, 0, At(1), At(1));
    data.Add(TrafficData(1, 1, 0, 0, 0, 0, 0, 0, 0, 0, At(1), At(1)));
    // One more than the largest 64-bit value wraps to the smallest. Plain signed addition would be
    // undefined behaviour in C++ at this point.
    EXPECT_EQ(data.GetOctets(), std::numeric_limits<std::int64_t>::min());
    // A wrapped counter looks the same as one that was subtracted below zero.
    EXPECT_TRUE(data.HasNegativeCounter());
    data.Subtract(TrafficData(1, 1, 0, 0, 0, 0, 0, 0, 0, 0, At(1), At(1)));
    // Subtracting the same record wraps back, so Subtract undoes Add exactly even across the
    // limit.
    EXPECT_EQ(data.GetOctets(), max);
}

// Reset must reach a derived record's Clear.
class CountingTraffic : public TrafficData {
public:
    void Clear() override
    {
        // The count proves the override ran; the base call after it still does the actual zeroing.
        ++m_Clears;
        TrafficData::Clear();
    }
    int m_Clears = 0;
};

TEST(TrafficData, ResetRunsTheDerivedClear)
{
    CountingTraffic data;
    data.AddFrame(64, At(10));
    // Calling through the base type means the count rises only if Reset calls Clear virtually.
    TrafficData& base = data;
    base.Reset();
    EXPECT_EQ(data.m_Clears, 1);
    EXPECT_EQ(data.GetPackets(), 0);
    // Reset empties the counters but keeps the first time, as Clear does.
    EXPECT_EQ(data.GetFirstTime(), At(10));
}

TEST(TrafficData, DumpListsTheTenCounters)
{
    const TrafficData data(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, At(1), At(2));
    // Names and values must stay in the same order, as a reader pairs them by position. The unused
    // number has no column in either.
    EXPECT_EQ(data.FormatMemberHeader(DumpSeparatorBlank),
              "Octets Packets <64 64 65-127 128-255 256-511 512-1023 1024-1518 >1518");
    EXPECT_EQ(data.FormatMembers(DumpStyleBare | DumpSeparatorBlank), "1 2 3 4 5 6 7 8 9 10");
}

} // namespace
