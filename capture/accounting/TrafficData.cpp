// TrafficData: counting frames by octets, count and size class.
#include "capture/accounting/TrafficData.h"

#include "capture/decode/Packet.h"

namespace {

// Wrapping 64-bit arithmetic on signed counters (no undefined overflow).
std::int64_t WrapAdd(std::int64_t a, std::int64_t b)
{
    // Unsigned addition wraps modulo 2^64, and casting back gives the signed reading: the largest
    // int64 plus 1 becomes the smallest int64. Added directly as signed values, that sum would be
    // undefined behaviour.
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) + static_cast<std::uint64_t>(b));
}

// A result below zero survives the round trip: 3 - 5 is 2^64 - 2 unsigned and reads back as -2,
// which is what HasNegativeCounter looks for after a Subtract.
std::int64_t WrapSubtract(std::int64_t a, std::int64_t b)
{
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) - static_cast<std::uint64_t>(b));
}

// Both marks have to be tested: a default record starts at g_MaxTime, while a caller may hand
// g_NullTime to Set or SetFirstTime. Without the null test, such a time could pass for a real
// first time in Add.
bool IsUnsetFirstTime(const Timestamp& time)
{
    return time.IsMax() || time.IsNull();
}

} // namespace

TrafficData::TrafficData(std::int64_t octets, std::int64_t packets, std::int64_t under64, std::int64_t size64,
                         std::int64_t size65to127, std::int64_t size128to255, std::int64_t size256to511,
                         std::int64_t size512to1023, std::int64_t size1024to1518, std::int64_t over1518,
                         const Timestamp& firstTime, const Timestamp& lastTime)
{
    // Qualified because virtual calls in a constructor do not reach a derived class; a derived Set
    // has to be called by that class itself.
    TrafficData::Set(octets, packets, under64, size64, size65to127, size128to255, size256to511, size512to1023,
                     size1024to1518, over1518, firstTime, lastTime);
}

void TrafficData::Set(std::int64_t octets, std::int64_t packets, std::int64_t under64, std::int64_t size64,
                      std::int64_t size65to127, std::int64_t size128to255, std::int64_t size256to511,
                      std::int64_t size512to1023, std::int64_t size1024to1518, std::int64_t over1518,
                      const Timestamp& firstTime, const Timestamp& lastTime)
{
    m_Octets = octets;
    m_Packets = packets;
    // The order must stay that of enum SizeClass, since AddFrame and GetCounter index this array
    // by those numbers.
    m_SizeClasses = {under64, size64, size65to127, size128to255, size256to511, size512to1023, size1024to1518,
                     over1518};
    m_FirstTime = firstTime;
    m_LastTime = lastTime;
}

void TrafficData::Copy(const TrafficData& other)
{
    m_Octets = other.m_Octets;
    m_Packets = other.m_Packets;
    m_SizeClasses = other.m_SizeClasses;
    m_FirstTime = other.m_FirstTime;
    m_LastTime = other.m_LastTime;
}

// Because the times stay, a record that goes on counting after Clear widens its old time range. A
// caller who wants a new range sets the times too.
void TrafficData::Clear()
{
    m_Octets = 0;
    m_Packets = 0;
    m_SizeClasses.fill(0);
}

void TrafficData::Reset()
{
    Clear();
}

void TrafficData::Add(const TrafficData& other)
{
    // The size classes are added along with the totals, so a record whose classes sum to m_Packets
    // still does so afterwards.
    m_Octets = WrapAdd(m_Octets, other.m_Octets);
    m_Packets = WrapAdd(m_Packets, other.m_Packets);
    for (std::size_t i = 0; i < m_SizeClasses.size(); ++i)
        m_SizeClasses[i] = WrapAdd(m_SizeClasses[i], other.m_SizeClasses[i]);
    // Compare answers 1 when the other time is the earlier one.
    if (!IsUnsetFirstTime(other.m_FirstTime)
        && (IsUnsetFirstTime(m_FirstTime) || other.m_FirstTime.Compare(m_FirstTime) == 1))
        m_FirstTime = other.m_FirstTime;
    // Times within Compare's tolerance do not answer 1, so this record keeps its own; AddFrames
    // uses the exact < instead.
    if (m_LastTime.Compare(other.m_LastTime) == 1)
        m_LastTime = other.m_LastTime;
}

// A time range cannot be narrowed from two records' end points, so only counters change. Taking 12
// packets from 10 leaves -2 and is not clamped.
void TrafficData::Subtract(const TrafficData& other)
{
    m_Octets = WrapSubtract(m_Octets, other.m_Octets);
    m_Packets = WrapSubtract(m_Packets, other.m_Packets);
    for (std::size_t i = 0; i < m_SizeClasses.size(); ++i)
        m_SizeClasses[i] = WrapSubtract(m_SizeClasses[i], other.m_SizeClasses[i]);
}

void TrafficData::AddPacket(const Packet& packet, TAO* /*owner*/)
{
    // GetFrameLength already holds the frame check (4 bytes on Ethernet) and
    // is never below 0; the guard keeps a negative length from becoming a
    // huge unsigned one should that ever change.
    const int length = packet.GetFrameLength();
    // A frame of length 0 still counts as one packet, in the under-64 class.
    AddFrame(length > 0 ? static_cast<std::uint32_t>(length) : 0u, Timestamp::FromFileTime(packet.GetTime()));
}


std::int64_t TrafficData::GetCounter(int index) const
{
    switch (index) {
    case CounterOctets: return m_Octets;
    case CounterPackets: return m_Packets;
    default:
        // Counters 4 to 11 run parallel to the size classes: index 7 gives 7 - 4 = 3, which is
        // Size128to255. A new class needs its place in both lists.
        if (index >= CounterUnder64 && index <= CounterOver1518)
            return m_SizeClasses[static_cast<std::size_t>(index - CounterUnder64)];
        return 0;
    }
}

bool TrafficData::HasNegativeCounter() const
{
    if (m_Octets < 0 || m_Packets < 0)
        return true;
    for (const std::int64_t count : m_SizeClasses) {
        if (count < 0)
            return true;
    }
    return false;
}

namespace {

// The counter number is a template argument so that each row can hold a plain function pointer.
// The cast to long long matches "%lld" where int64_t is a long.
template <int Index>
std::string FormatCounter(const TrafficData& data, const char* format, std::uint32_t, int)
{
    return FormatValue(static_cast<long long>(data.GetCounter(Index)), format);
}

// The rows read through GetCounter by number, so their order is free of the member layout; number
// 3 has no row.
const MemberDumpRow<TrafficData> s_TrafficDataRows[] = {
    {"m_Octets", "Octets", 8, "%lld", FormatCounter<TrafficData::CounterOctets>},
    {"m_Packets", "Packets", 8, "%lld", FormatCounter<TrafficData::CounterPackets>},
    {"under64", "<64", 8, "%lld", FormatCounter<TrafficData::CounterUnder64>},
    {"64", "64", 8, "%lld", FormatCounter<TrafficData::Counter64>},
    {"65to127", "65-127", 8, "%lld", FormatCounter<TrafficData::Counter65to127>},
    {"128to255", "128-255", 8, "%lld", FormatCounter<TrafficData::Counter128to255>},
    {"256to511", "256-511", 8, "%lld", FormatCounter<TrafficData::Counter256to511>},
    {"512to1023", "512-1023", 8, "%lld", FormatCounter<TrafficData::Counter512to1023>},
    {"1024to1518", "1024-1518", 8, "%lld", FormatCounter<TrafficData::Counter1024to1518>},
    {"over1518", ">1518", 8, "%lld", FormatCounter<TrafficData::CounterOver1518>},
};

} // namespace

const MemberDumpTable<TrafficData> TrafficData::s_MemberTable{{"TrafficData", "TrafficData", "TrafficData"},
                                                              s_TrafficDataRows};
