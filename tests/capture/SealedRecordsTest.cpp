// Packed records: every value reads back exactly, from any position, and a
// typical record takes a fraction of its unpacked size.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "capture/accounting/SealedRecords.h"
#include "capture/accounting/TrafficData.h"

namespace {

// Packs hand-made records into a SealedRecords and walks them back with a Reader, comparing each
// tuple address, counter and time with the original. Pack feeds the test's own vector in through a
// callback, and ExpectSame does the comparing after each Next. One test uses values from the ends
// of the 64-bit range, the other a thousand ordinary records read from several positions. A Reader
// is made only once Assign has filled the object.
struct Record {
    Tuple* m_Tuple;
    TrafficData m_Traffic;
};

Tuple* FakeTuple(std::uintptr_t n)
{
    // Never dereferenced: the records keep the address as it is.
    return reinterpret_cast<Tuple*>(n);
}

void ExpectSame(const TrafficData& got, const TrafficData& want, std::size_t position)
{
    for (int counter = TrafficData::CounterOctets; counter <= TrafficData::CounterOver1518; ++counter)
        EXPECT_EQ(got.GetCounter(counter), want.GetCounter(counter)) << position << " counter " << counter;
    EXPECT_EQ(got.GetFirstTime().GetFileTime(), want.GetFirstTime().GetFileTime()) << position;
    EXPECT_EQ(got.GetLastTime().GetFileTime(), want.GetLastTime().GetFileTime()) << position;
}

void Pack(SealedRecords& sealed, const std::vector<Record>& records)
{
    // The tuple goes out through the reference parameter, the traffic as the return value. The
    // return type is spelled out because a deduced one would return a copy, not a reference into
    // records.
    sealed.Assign(records.size(), [&](std::size_t i, Tuple*& tuple) -> const TrafficData& {
        tuple = records[i].m_Tuple;
        return records[i].m_Traffic;
    });
}

TEST(SealedRecords, EveryValueReadsBackExactlyIncludingTheEdgesOfItsRange)
{
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    const Timestamp some = Timestamp::FromFileTime(133'485'408'000'000'000);
    std::vector<Record> records;
    const auto add = [&](std::uintptr_t tuple, std::int64_t octets, std::int64_t packets, std::int64_t sizeClass,
                         const Timestamp& first, const Timestamp& last) {
        Record record{FakeTuple(tuple), {}};
        // Four of the eight size counts take sizeClass and four stay zero, so zero and nonzero
        // counters sit side by side.
        record.m_Traffic.Set(octets, packets, sizeClass, 0, sizeClass, 0, 0, sizeClass, 0, sizeClass, first, last);
        records.push_back(record);
    };
    add(0x1000, 1500, 1, 1, some, some);                                      // one frame
    add(0, 0, 0, 0, g_MaxTime, g_NullTime);                                   // nothing counted, no tuple
    add(~std::uintptr_t{0}, kMax, kMax, kMax, g_NullTime, g_MaxTime);         // the largest values
    add(0x2000, kMin, -1, kMin, g_MaxTime, g_MaxTime);                        // below zero after a subtraction
    add(0x3000, 64, 1, 1, Timestamp::FromFileTime(some.GetFileTime() + 5),    // the last time before the first
        some);
    add(0x4000, 123'456'789'012, 98'765, 17, some, Timestamp::FromFileTime(some.GetFileTime() - 1));
    SealedRecords sealed;
    Pack(sealed, records);
    // Stops here on a wrong count, so the loop never asks the reader for a record that is not
    // there.
    ASSERT_EQ(sealed.GetCount(), records.size());
    SealedRecords::Reader reader(sealed, 0);
    for (std::size_t i = 0; i < records.size(); ++i) {
        TrafficData got;
        EXPECT_EQ(reader.Next(got), records[i].m_Tuple) << i;
        ExpectSame(got, records[i].m_Traffic, i);
    }
}

TEST(SealedRecords, ReadingMayStartAtAnyPositionAndTypicalRecordsPackToAFraction)
{
    // An interval's records: first times that mostly rise, a few frames of
    // a few size classes each.
    std::vector<Record> records;
    std::uint64_t time = 133'485'408'000'000'000;
    for (std::uintptr_t i = 0; i < 1000; ++i) {
        time += i % 7 == 0 ? 3'000'000 : 40'000;
        Record record{FakeTuple(0x10000 + i * 128), {}};
        // Every 13th record starts 2,000,000 ticks back. At i = 13 the clock moved only 40,000, so
        // it starts 1,960,000 before record 12; at i = 91 the 3,000,000 step outweighs it and the
        // start still rises.
        const std::uint64_t start = i % 13 == 0 ? time - 2'000'000 : time;
        // One to nine frames, 60 to 1,420 bytes long and 9,000,000 ticks apart, so the last time
        // is up to 72,000,000 after the first.
        for (std::uint32_t frame = 0; frame < 1 + i % 9; ++frame)
            record.m_Traffic.AddFrame(60 + frame * 170, Timestamp::FromFileTime(start + frame * 9'000'000));
        records.push_back(record);
    }
    SealedRecords sealed;
    Pack(sealed, records);
    EXPECT_LT(sealed.GetByteCount(), records.size() * sizeof(Record) / 3);
    // The first, second and last records, and positions on or right beside multiples of 256.
    for (const std::size_t from : {std::size_t{0}, std::size_t{1}, std::size_t{255}, std::size_t{256},
                                   std::size_t{257}, std::size_t{768}, std::size_t{999}}) {
        SealedRecords::Reader reader(sealed, from);
        for (std::size_t i = from; i < records.size(); ++i) {
            TrafficData got;
            ASSERT_EQ(reader.Next(got), records[i].m_Tuple) << "from " << from << " at " << i;
            ExpectSame(got, records[i].m_Traffic, i);
        }
    }
    // Packing again replaces the records; clearing leaves none.
    Pack(sealed, {records.begin(), records.begin() + 3});
    EXPECT_EQ(sealed.GetCount(), 3u);
    sealed.Clear();
    EXPECT_TRUE(sealed.IsEmpty());
    EXPECT_EQ(sealed.GetByteCount(), 0u);
}

} // namespace
