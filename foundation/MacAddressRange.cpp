// MacAddressRange: containment by the reversed MAC compare, the tables, and
// the classification of raw bytes against them.
#include "foundation/MacAddressRange.h"

#include <algorithm>

// Tells where an address lies relative to a range and sorts raw address bytes into broadcast,
// well-known multicast or ordinary. A range answers with the byte-wise compare of its two ends,
// while the two range tables are also flattened into spans of 48-bit numbers, which the raw-byte
// functions search. The tables are function-local statics, and building the span table calls both
// range-table functions, so the ranges exist first whichever table is asked for. Range
// constructors end with Own, which ties both ends to the new object.
MacAddressRange::MacAddressRange()
{
    Own();
}

// Runs for each table entry too, because a vector copies the elements of its initialiser list. Own
// then makes the copied ends name this range as their owner.
MacAddressRange::MacAddressRange(const MacAddressRange& other)
    : m_Low(other.m_Low), m_High(other.m_High), m_Single(other.m_Single)
{
    Own();
}

MacAddressRange::MacAddressRange(const MacAddress& low, const MacAddress& high)
    : m_Low(low), m_High(high), m_Single(!high.IsValid())
{
    Own();
}

// The text is parsed with classify false, so building a range asks for no classification and the
// low end keeps kind 0.
MacAddressRange::MacAddressRange(std::string_view lowText, const MacAddress& high)
    : m_Low(lowText, false), m_High(high), m_Single(!high.IsValid())
{
    Own();
}

MacAddressRange::MacAddressRange(const char* lowText, const char* highText)
    : m_Low(lowText, false), m_Single(highText == nullptr)
{
    // With a null highText, m_High stays invalid and Compare never reads it. A highText that does
    // not parse leaves m_High zero but the range still not single, so with a low above zero it
    // contains nothing.
    if (highText != nullptr)
        m_High.SetFromText(highText, false);
    Own();
}

void MacAddressRange::Own()
{
    m_Low.SetOwner(this);
    m_High.SetOwner(this);
}

int MacAddressRange::Compare(const MacAddress& mac) const
{
    // CompareMacAddresses gives 1 when its first argument is the smaller, so a negative result
    // means m_Low is above the address. For 09:00:07:00:00:00 to 09:00:07:00:00:fc, the address
    // 09:00:06:00:00:00 gives -1 here.
    const int low = CompareMacAddresses(m_Low, mac);
    if (low < 0)
        return -1; // low lies above the address
    if (m_Single)
        return low == 0 ? 0 : 1;
    // Both ends belong to the range: an address equal to m_High compares 0 and counts as inside.
    // Only a high end smaller than the address gives 1.
    return CompareMacAddresses(m_High, mac) > 0 ? 1 : 0;
}

bool MacRangesContain(const MacAddressRangeTable& table, const MacAddress& mac)
{
    for (const MacAddressRange& range : table) {
        if (range.Contains(mac))
            return true;
    }
    return false;
}

const MacAddressRangeTable& GetBroadcastMacRanges()
{
    static const MacAddressRangeTable table{
        MacAddressRange("ff:ff:ff:ff:ff:ff", nullptr),
    };
    return table;
}

// Entries may overlap or touch. ab:00:03:00:00:00 lies inside the range that starts at
// ab:00:00:05:00:00, and that range ends just before ab:00:04:00:00:00.
const MacAddressRangeTable& GetWellKnownMulticastMacRanges()
{
    static const MacAddressRangeTable table{
        MacAddressRange("01:80:c2:00:00:00", nullptr),
        MacAddressRange("09:00:02:04:00:01", nullptr),
        MacAddressRange("09:00:02:04:04:02", nullptr),
        MacAddressRange("09:00:07:00:00:00", "09:00:07:00:00:fc"),
        MacAddressRange("09:00:07:ff:ff:ff", nullptr),
        MacAddressRange("09:00:09:00:00:01", nullptr),
        MacAddressRange("09:00:09:00:00:04", nullptr),
        MacAddressRange("09:00:1e:00:00:00", nullptr),
        MacAddressRange("09:00:2b:00:00:00", nullptr),
        MacAddressRange("09:00:2b:00:00:03", nullptr),
        MacAddressRange("09:00:2b:00:00:0f", nullptr),
        MacAddressRange("09:00:2b:01:00:01", nullptr),
        MacAddressRange("09:00:4e:00:00:02", nullptr),
        MacAddressRange("09:00:7c:02:00:05", nullptr),
        MacAddressRange("09:00:7c:05:00:01", nullptr),
        MacAddressRange("0d:1e:15:ba:dd:06", nullptr),
        MacAddressRange("ab:00:00:01:00:00", nullptr),
        MacAddressRange("ab:00:00:02:00:00", nullptr),
        MacAddressRange("ab:00:00:03:00:00", nullptr),
        MacAddressRange("ab:00:00:05:00:00", "ab:00:03:ff:ff:ff"),
        MacAddressRange("ab:00:03:00:00:00", nullptr),
        MacAddressRange("ab:00:04:00:00:00", "ab:00:04:00:ff:ff"),
        MacAddressRange("ab:00:04:01:00:00", "ab:00:04:01:ff:ff"),
        MacAddressRange("ab:00:04:04:00:00", nullptr),
        MacAddressRange("cf:00:00:00:00:00", nullptr),
    };
    return table;
}

// These references are bound during static initialisation, in this order. An initialiser in
// another source file may run earlier, so it must call the functions instead of reading the
// references.
const MacAddressRangeTable& g_BroadcastMacRanges = GetBroadcastMacRanges();
const MacAddressRangeTable& g_WellKnownMulticastMacRanges = GetWellKnownMulticastMacRanges();

// --- classification of raw bytes -----------------------------------------------

namespace {

// The group (multicast) bit: the lowest bit of the first byte.
constexpr std::uint64_t kGroupBit = std::uint64_t{1} << 40;

} // namespace

// The spans are copies of the numbers, so the range tables are not needed after construction.
// m_HoldsIndividual can be set only once both span lists are filled.
MacKindTable::MacKindTable(const MacAddressRangeTable& broadcast, const MacAddressRangeTable& multicast)
    : m_Broadcast(SpansOf(broadcast)), m_Multicast(SpansOf(multicast))
{
    m_HoldsIndividual = HoldsIndividual(m_Broadcast) || HoldsIndividual(m_Multicast);
}

std::uint64_t MacKindTable::NumberOf(const std::uint8_t* bytes)
{
    // The first byte ends up in bits 40 to 47, where kGroupBit looks for it: 01:80:c2:00:00:00
    // becomes 0x0180C2000000. The caller must supply 6 readable bytes; null is not checked.
    std::uint64_t value = 0;
    for (int i = 0; i < MacAddress::Length; ++i)
        value = (value << 8) | bytes[i];
    return value;
}

std::vector<MacKindTable::Span> MacKindTable::SpansOf(const MacAddressRangeTable& table)
{
    std::vector<Span> spans;
    spans.reserve(table.size());
    for (const MacAddressRange& range : table) {
        const std::uint64_t low = NumberOf(range.GetLow().GetBytes().data());
        // A single range takes its low for both ends, since its m_High carries no usable bound.
        const std::uint64_t high = range.IsSingle() ? low : NumberOf(range.GetHigh().GetBytes().data());
        if (high >= low)
            spans.push_back({low, high}); // a range whose high lies below its low holds nothing
    }
    // Sorted and merged where ranges overlap or touch: the same addresses,
    // searched in order.
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.m_Low < b.m_Low; });
    std::vector<Span> merged;
    merged.reserve(spans.size());
    for (const Span& span : spans) {
        // Adding 1 joins spans that merely touch and cannot overflow, as the values have 48 bits.
        // The entries from ab:00:00:05:00:00 to ab:00:04:01:ff:ff become one span this way. The
        // larger high is kept because a span may lie wholly inside the one before it.
        if (!merged.empty() && span.m_Low <= merged.back().m_High + 1)
            merged.back().m_High = std::max(merged.back().m_High, span.m_High);
        else
            merged.push_back(span);
    }
    return merged;
}

// Relies on the ascending, disjoint order made by SpansOf; the early exit would miss addresses in
// an unsorted list.
bool MacKindTable::Holds(const std::vector<Span>& spans, std::uint64_t value)
{
    for (const Span& span : spans) {
        if (value < span.m_Low)
            return false; // no later span starts lower
        if (value <= span.m_High)
            return true;
    }
    return false;
}

bool MacKindTable::HoldsIndividual(const std::vector<Span>& spans)
{
    // A span holds an address with the group bit clear when its low has the
    // bit clear, or when it reaches into a later first byte (the next one is
    // even).
    return std::any_of(spans.begin(), spans.end(), [](const Span& span) {
        // A span from 01:ff:ff:ff:ff:ff to 02:00:00:00:00:00 has the bit set in its low, but its
        // first bytes differ, and it does hold 02:00:00:00:00:00.
        return (span.m_Low & kGroupBit) == 0 || (span.m_Low >> 40) != (span.m_High >> 40);
    });
}

std::int32_t MacKindTable::Classify(const std::uint8_t* bytes) const
{
    const std::uint64_t value = NumberOf(bytes);
    // The shortcut holds only while no span contains an address with the bit clear. Adding a range
    // whose first byte is even turns it off for every address, and each one is then searched.
    if ((value & kGroupBit) == 0 && !m_HoldsIndividual)
        return MacAddress::KindOrdinary;
    // Broadcast is tested first, so an address held by both tables counts as broadcast.
    if (Holds(m_Broadcast, value))
        return MacAddress::KindBroadcast;
    if (Holds(m_Multicast, value))
        return MacAddress::KindWellKnownMulticast;
    return MacAddress::KindOrdinary;
}

const MacKindTable& GetMacKindTable()
{
    static const MacKindTable table(GetBroadcastMacRanges(), GetWellKnownMulticastMacRanges());
    return table;
}

namespace {

// Built with the range tables, before main: decoding a frame never allocates,
// not even the first frame's.
[[maybe_unused]] const MacKindTable& g_MacKindTable = GetMacKindTable();

} // namespace

std::int32_t ClassifyMacBytes(const std::uint8_t* bytes)
{
    return GetMacKindTable().Classify(bytes);
}

bool MacRangesHoldIndividualAddresses()
{
    return GetMacKindTable().HoldsIndividualAddresses();
}
