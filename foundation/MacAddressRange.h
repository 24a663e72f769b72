// MacAddressRange: a span of hardware addresses (or one address), and the
// program-wide tables that recognise broadcast and well-known multicast
// addresses.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "foundation/MacAddress.h"

class MacAddressRange {
public:
    // A single range with an invalid address.
    MacAddressRange();
    MacAddressRange(const MacAddressRange& other);
    MacAddressRange& operator=(const MacAddressRange& other) = default;
    // Single when `high` is invalid.
    MacAddressRange(const MacAddress& low, const MacAddress& high);
    MacAddressRange(std::string_view lowText, const MacAddress& high);
    // Single when `highText` is null.
    MacAddressRange(const char* lowText, const char* highText);
    virtual ~MacAddressRange() = default;

    // -1 when the address lies below the range, 0 inside it, 1 above it.
    int Compare(const MacAddress& mac) const;
    bool Contains(const MacAddress& mac) const { return Compare(mac) == 0; }

    const MacAddress& GetLow() const { return m_Low; }
    const MacAddress& GetHigh() const { return m_High; }
    bool IsSingle() const { return m_Single; }

private:
    void Own();

    MacAddress m_Low;
    MacAddress m_High;
    bool m_Single = true;
};

using MacAddressRangeTable = std::vector<MacAddressRange>;

// True when any range of the table contains the address. Every range is
// tried, so overlapping ranges in any order are found.
bool MacRangesContain(const MacAddressRangeTable& table, const MacAddress& mac);

// The tables, built on first use (safe from other static initialisers and
// from several threads at once).
const MacAddressRangeTable& GetBroadcastMacRanges();
const MacAddressRangeTable& GetWellKnownMulticastMacRanges();

// ff:ff:ff:ff:ff:ff.
extern const MacAddressRangeTable& g_BroadcastMacRanges;
// The well-known multicast addresses of bridges, DEC, Novell and others.
extern const MacAddressRangeTable& g_WellKnownMulticastMacRanges;

// The broadcast and well-known multicast tables read into sorted, disjoint
// 48-bit spans, to classify raw address bytes: decoding asks for the kind of
// both ends of every frame. An address whose group bit (the lowest bit of
// the first byte) is clear is answered without a search when no span holds
// such an address, as in the program's tables.
class MacKindTable {
public:
    MacKindTable(const MacAddressRangeTable& broadcast, const MacAddressRangeTable& multicast);

    // KindBroadcast when a broadcast range holds the 6 bytes, else
    // KindWellKnownMulticast when a multicast range does, else KindOrdinary:
    // what MacAddress::Classify gives against the same tables.
    std::int32_t Classify(const std::uint8_t* bytes) const;
    // Whether any range holds an address whose group bit is clear.
    bool HoldsIndividualAddresses() const { return m_HoldsIndividual; }

    // 6 address bytes as a number, first byte highest (numbers order as the
    // bytes do).
    static std::uint64_t NumberOf(const std::uint8_t* bytes);

private:
    struct Span {
        std::uint64_t m_Low;
        std::uint64_t m_High;
    };
    static std::vector<Span> SpansOf(const MacAddressRangeTable& table);
    static bool Holds(const std::vector<Span>& spans, std::uint64_t value);
    static bool HoldsIndividual(const std::vector<Span>& spans);

    std::vector<Span> m_Broadcast;
    std::vector<Span> m_Multicast;
    bool m_HoldsIndividual = false;
};

// The table of GetBroadcastMacRanges and GetWellKnownMulticastMacRanges,
// built before main (so that no frame's decoding allocates it), or on first
// use by an earlier static initialiser.
const MacKindTable& GetMacKindTable();

// GetMacKindTable().Classify(bytes).
std::int32_t ClassifyMacBytes(const std::uint8_t* bytes);
// GetMacKindTable().HoldsIndividualAddresses(): when false, every address
// whose group bit is clear is ordinary, which a caller may tell from that
// one bit.
bool MacRangesHoldIndividualAddresses();
