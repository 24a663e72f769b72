// SealedRecords: packing and reading the records.
#include "capture/accounting/SealedRecords.h"

#include <cstring>

#include "foundation/SlabStore.h"

namespace {

// Seven bits a byte, low bits first; the high bit says more follow.
std::uint8_t* PutNumber(std::uint8_t* out, std::uint64_t value)
{
    while (value >= 0x80) {
        *out++ = static_cast<std::uint8_t>(value | 0x80);
        value >>= 7;
    }
    *out++ = static_cast<std::uint8_t>(value);
    return out;
}

std::uint64_t GetNumber(const std::uint8_t*& in)
{
    std::uint64_t value = 0;
    unsigned shift = 0;
    for (;;) {
        const std::uint8_t byte = *in++;
        value |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
        if ((byte & 0x80) == 0)
            return value;
        shift += 7;
    }
}

// A difference of two 64-bit values (wrapping), small either way round:
// 0, -1, 1, -2, ... as 0, 1, 2, 3, ...
std::uint64_t Fold(std::uint64_t difference)
{
    return (difference << 1) ^ (0 - (difference >> 63));
}

std::uint64_t Unfold(std::uint64_t folded)
{
    return (folded >> 1) ^ (0 - (folded & 1));
}

std::uint64_t Bits(std::int64_t counter)
{
    return static_cast<std::uint64_t>(counter);
}

std::int64_t Counter(std::uint64_t bits)
{
    return static_cast<std::int64_t>(bits);
}

} // namespace

// A record: the tuple's address (8 bytes as they lie in memory), a byte
// with a bit for each size class that is not 0, the first time (less the
// first time of the record before), the last time less the first, the
// octets, the frames, then the size classes of the byte's bits.
std::uint8_t* SealedRecords::Put(std::uint8_t* out, const Tuple* tuple, const TrafficData& traffic,
                                 std::uint64_t& firstTime)
{
    std::memcpy(out, &tuple, sizeof tuple);
    out += sizeof tuple;
    std::uint8_t* const present = out++;
    const std::uint64_t first = traffic.GetFirstTime().GetFileTime();
    out = PutNumber(out, Fold(first - firstTime));
    out = PutNumber(out, Fold(traffic.GetLastTime().GetFileTime() - first));
    out = PutNumber(out, Bits(traffic.GetOctets()));
    out = PutNumber(out, Bits(traffic.GetPackets()));
    unsigned bits = 0;
    for (int c = 0; c < TrafficData::SizeClassCount; ++c) {
        const std::int64_t n = traffic.GetSizeClassCount(static_cast<TrafficData::SizeClass>(c));
        if (n != 0) {
            bits |= 1u << c;
            out = PutNumber(out, Bits(n));
        }
    }
    *present = static_cast<std::uint8_t>(bits);
    firstTime = first;
    return out;
}

std::uint8_t* SealedRecords::TakePage()
{
#ifdef KORVANE_PLAIN_HEAP
    return static_cast<std::uint8_t*>(::operator new(kPageBytes));
#else
    return static_cast<std::uint8_t*>(SlabStore<kPageBytes>::Allocate());
#endif
}

void SealedRecords::GivePage(std::uint8_t* page) noexcept
{
#ifdef KORVANE_PLAIN_HEAP
    ::operator delete(page);
#else
    SlabStore<kPageBytes>::Free(page);
#endif
}

void SealedRecords::AddGroup(const std::uint8_t* bytes, std::size_t size)
{
    if (m_Pages.empty() || kPageBytes - m_PageUsed < size) {
        m_Pages.reserve(m_Pages.size() + 1);
        m_Pages.push_back(TakePage());
        m_PageUsed = 0;
    }
    std::uint8_t* group = m_Pages.back() + m_PageUsed;
    std::memcpy(group, bytes, size);
    m_PageUsed += size;
    m_Groups.push_back(group); // room reserved by Append
    m_ByteCount += size;
}

void SealedRecords::Clear() noexcept
{
    for (std::uint8_t* page : m_Pages)
        GivePage(page);
    std::vector<std::uint8_t*>().swap(m_Pages);
    std::vector<const std::uint8_t*>().swap(m_Groups);
    m_PageUsed = 0;
    m_ByteCount = 0;
    m_Count = 0;
}

SealedRecords::Reader::Reader(const SealedRecords& records, std::size_t from)
    : m_Records(records), m_Position(from - from % kGroup)
{
    TrafficData skipped;
    while (m_Position < from)
        Next(skipped);
}

Tuple* SealedRecords::Reader::Next(TrafficData& traffic)
{
    if (m_Position % kGroup == 0) {
        m_Next = m_Records.m_Groups[m_Position / kGroup];
        m_FirstTime = 0;
    }
    ++m_Position;
    Tuple* tuple = nullptr;
    std::memcpy(&tuple, m_Next, sizeof tuple);
    const std::uint8_t present = m_Next[sizeof tuple];
    m_Next += sizeof tuple + 1;
    const std::uint64_t first = m_FirstTime + Unfold(GetNumber(m_Next));
    const std::uint64_t last = first + Unfold(GetNumber(m_Next));
    m_FirstTime = first;
    const std::int64_t octets = Counter(GetNumber(m_Next));
    const std::int64_t packets = Counter(GetNumber(m_Next));
    std::int64_t sizes[TrafficData::SizeClassCount] = {};
    for (int c = 0; c < TrafficData::SizeClassCount; ++c) {
        if (present & (1u << c))
            sizes[c] = Counter(GetNumber(m_Next));
    }
    traffic.TrafficData::Set(octets, packets, sizes[0], sizes[1], sizes[2], sizes[3], sizes[4], sizes[5], sizes[6],
                             sizes[7], Timestamp::FromFileTime(first), Timestamp::FromFileTime(last));
    return tuple;
}
