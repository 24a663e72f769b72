// Member dumps of the monitor's class hierarchies: a derived class prints
// its base's members and then its own, and lists print a class line with
// their element count. These helpers put such pieces into the layout of
// FormatDumpOf / FormatDumpWithAddressOf (foundation/MemberDump.h).
#pragma once

#include <cstdint>
#include <string>

#include "foundation/MemberDump.h"

namespace dump_composition {

// The dump with the address line around the given member text.
std::string WithAddress(const void* object, const std::string& members, std::uint32_t flags, int level);
// The class line (unless the style is bare), then the text with address.
std::string WithClassLine(const std::string& classLine, const std::string& withAddress, std::uint32_t flags);
// " (empty)" or " (%d elements)".
std::string CountSuffix(std::size_t count);
// A 64-bit identifier in the column of an address: "$0x<hex>".
std::string FormatIdentifier(std::uint64_t identifier);

} // namespace dump_composition
