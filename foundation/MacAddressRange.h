// MacAddressRange: a span of hardware addresses (or one address), and the
// program-wide tables that recognise broadcast and well-known multicast
// addresses.
#pragma once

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
