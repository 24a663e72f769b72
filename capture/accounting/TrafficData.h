// TrafficData: the one record in which traffic is counted: octets, frames,
// frames by size class, and the first and last time of what was counted.
// Every conversation holds one; the monitor's statistics derive from it.
// AddPacket runs for every accounted frame: no allocation, no text.
#pragma once

#include <array>
#include <cstdint>

#include "foundation/MemberDump.h"
#include "foundation/Timestamp.h"

class Packet;
class TAO;

class TrafficData : public MemberDump<TrafficData> {
public:
    // Counter numbers of GetCounter (and of the statistic modes).
    static constexpr int CounterOctets = 1;
    static constexpr int CounterPackets = 2;
    static constexpr int CounterUnused = 3; // always reads 0
    static constexpr int CounterUnder64 = 4;
    static constexpr int Counter64 = 5;
    static constexpr int Counter65to127 = 6;
    static constexpr int Counter128to255 = 7;
    static constexpr int Counter256to511 = 8;
    static constexpr int Counter512to1023 = 9;
    static constexpr int Counter1024to1518 = 10;
    static constexpr int CounterOver1518 = 11;

    // The frame size classes, in counter order.
    enum SizeClass : int {
        SizeUnder64 = 0,
        Size64,
        Size65to127,
        Size128to255,
        Size256to511,
        Size512to1023,
        Size1024to1518,
        SizeOver1518,
        SizeClassCount,
    };

    // Every counter 0, first time g_MaxTime (nothing counted yet), last time
    // g_NullTime.
    TrafficData() = default;
    TrafficData(const TrafficData& other) : MemberDump<TrafficData>() { TrafficData::Copy(other); }
    TrafficData& operator=(const TrafficData& other)
    {
        if (this != &other)
            Copy(other);
        return *this;
    }
    // The ten counters in dump order, then the two times.
    TrafficData(std::int64_t octets, std::int64_t packets, std::int64_t under64, std::int64_t size64,
                std::int64_t size65to127, std::int64_t size128to255, std::int64_t size256to511,
                std::int64_t size512to1023, std::int64_t size1024to1518, std::int64_t over1518,
                const Timestamp& firstTime, const Timestamp& lastTime);
    virtual ~TrafficData() = default;

    virtual void Set(std::int64_t octets, std::int64_t packets, std::int64_t under64, std::int64_t size64,
                     std::int64_t size65to127, std::int64_t size128to255, std::int64_t size256to511,
                     std::int64_t size512to1023, std::int64_t size1024to1518, std::int64_t over1518,
                     const Timestamp& firstTime, const Timestamp& lastTime);
    // The other's ten counters and both times.
    virtual void Copy(const TrafficData& other);
    // The ten counters to 0; the times stay.
    virtual void Clear();
    // Clear through the virtual table, so that a derived Clear runs.
    virtual void Reset();
    // Adds each counter (64-bit, wrapping); the first time becomes the
    // earlier and the last time the later of the two records' times. A
    // first time that was never set (g_MaxTime or g_NullTime) gives way to
    // the other's.
    virtual void Add(const TrafficData& other);
    // Subtracts each counter (wrapping); the times stay.
    virtual void Subtract(const TrafficData& other);
    // Counts one frame of Packet::GetFrameLength bytes (the captured length
    // with the data link's frame check already in it). `owner` is the record
    // holding this one (the conversation); not used here.
    virtual void AddPacket(const Packet& packet, TAO* owner);
    // The same for a frame of that length received at that time (the
    // counting step of AddPacket).
    void AddFrame(std::uint32_t frameLength, const Timestamp& time);
    // Adds frames counted elsewhere with AddFrame, with the same result as
    // if each of them had been added here by AddFrame (times compared
    // exactly, not within the compare tolerance of Add).
    void AddFrames(const TrafficData& frames);

    // The counter of a number 1 to 11; 0 for 3 and any other number.
    std::int64_t GetCounter(int index) const;
    double GetCounterAsDouble(int index) const { return static_cast<double>(GetCounter(index)); }
    // True when any of the ten counters is below zero (after a Subtract).
    bool HasNegativeCounter() const;

    // The size class of a frame length.
    static SizeClass GetSizeClass(std::uint32_t frameLength);
    // Asks for the cache line of the last of the fields every frame updates
    // (the times and the two totals).
    void PrefetchTotals() const { __builtin_prefetch(&m_Packets, 1); }
    // Asks for the cache line of the counter of that frame length's class.
    void PrefetchSizeClass(std::uint32_t frameLength) const
    {
        __builtin_prefetch(&m_SizeClasses[static_cast<std::size_t>(GetSizeClass(frameLength))], 1);
    }

    std::int64_t GetOctets() const { return m_Octets; }
    std::int64_t GetPackets() const { return m_Packets; }
    std::int64_t GetSizeClassCount(SizeClass sizeClass) const
    {
        return sizeClass >= 0 && sizeClass < SizeClassCount ? m_SizeClasses[static_cast<std::size_t>(sizeClass)] : 0;
    }
    const Timestamp& GetFirstTime() const { return m_FirstTime; }
    const Timestamp& GetLastTime() const { return m_LastTime; }
    void SetFirstTime(const Timestamp& time) { m_FirstTime = time; }
    void SetLastTime(const Timestamp& time) { m_LastTime = time; }
    // Whether the first time holds a time (not g_MaxTime, not g_NullTime).
    bool HasFirstTime() const { return !m_FirstTime.IsMax() && !m_FirstTime.IsNull(); }

    // Ten rows, "m_Octets" ... "over1518", each 8 wide; the times are not
    // dumped.
    static const MemberDumpTable<TrafficData> s_MemberTable;

protected:
    // The times and the two totals first: every frame reads and writes them,
    // and only one of the size classes after them.
    Timestamp m_FirstTime = g_MaxTime;
    Timestamp m_LastTime = g_NullTime;
    std::int64_t m_Octets = 0;
    std::int64_t m_Packets = 0;
    std::array<std::int64_t, SizeClassCount> m_SizeClasses{};
};

// Inline: every counted frame comes through here, once per conversation and
// once more per monitor action that sees it.

inline void TrafficData::AddFrames(const TrafficData& frames)
{
    if (frames.m_Packets == 0)
        return;
    const Timestamp& first = frames.m_FirstTime;
    if (m_FirstTime.IsMax() || m_FirstTime.IsNull() || first < m_FirstTime)
        m_FirstTime = first;
    if (m_LastTime < frames.m_LastTime)
        m_LastTime = frames.m_LastTime;
    m_Octets = static_cast<std::int64_t>(static_cast<std::uint64_t>(m_Octets) + static_cast<std::uint64_t>(frames.m_Octets));
    m_Packets = static_cast<std::int64_t>(static_cast<std::uint64_t>(m_Packets) + static_cast<std::uint64_t>(frames.m_Packets));
    for (std::size_t i = 0; i < m_SizeClasses.size(); ++i)
        m_SizeClasses[i] = static_cast<std::int64_t>(static_cast<std::uint64_t>(m_SizeClasses[i])
                                                     + static_cast<std::uint64_t>(frames.m_SizeClasses[i]));
}

inline TrafficData::SizeClass TrafficData::GetSizeClass(std::uint32_t n)
{
    if (n < 64)
        return SizeUnder64;
    if (n == 64)
        return Size64;
    if (n < 128)
        return Size65to127;
    if (n < 256)
        return Size128to255;
    if (n < 512)
        return Size256to511;
    if (n < 1024)
        return Size512to1023;
    if (n <= 1518)
        return Size1024to1518;
    return SizeOver1518;
}

inline void TrafficData::AddFrame(std::uint32_t frameLength, const Timestamp& time)
{
    // The first frame sets the first time; frames from several adapters may
    // arrive slightly out of order, so both times only ever widen. The
    // counters wrap (unsigned arithmetic: no undefined overflow).
    if (m_FirstTime.IsMax() || m_FirstTime.IsNull() || time < m_FirstTime)
        m_FirstTime = time;
    if (m_LastTime < time)
        m_LastTime = time;
    m_Octets = static_cast<std::int64_t>(static_cast<std::uint64_t>(m_Octets) + frameLength);
    m_Packets = static_cast<std::int64_t>(static_cast<std::uint64_t>(m_Packets) + 1u);
    ++m_SizeClasses[GetSizeClass(frameLength)];
}
