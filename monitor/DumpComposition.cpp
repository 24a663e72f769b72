// Member dumps of the monitor's class hierarchies: the shared layout.
#include "monitor/DumpComposition.h"

#include "foundation/StringPrintf.h"

namespace dump_composition {

// Without the indent flag the members come back unchanged. With it the address line goes first and
// the text ends in a newline plus the indentation of level - 1, so whatever the caller appends
// next starts one level further out.
std::string WithAddress(const void* object, const std::string& members, std::uint32_t flags, int level)
{
    std::string text;
    const bool address = member_dump::IsIndentSet(flags);
    if (address)
        member_dump::AppendAddressLine(text, object, level);
    text += members;
    if (address) {
        text += '\n';
        member_dump::AppendIndentation(text, level - 1);
    }
    return text;
}

std::string WithClassLine(const std::string& classLine, const std::string& withAddress, std::uint32_t flags)
{
    if ((flags & DumpStyleMask) == DumpStyleBare)
        return withAddress;
    return classLine + '\n' + withAddress + '\n';
}

std::string CountSuffix(std::size_t count)
{
    if (count == 0)
        return " (empty)";
    return StringPrintf(" (%zu elements)", count);
}

std::string FormatIdentifier(std::uint64_t identifier)
{
    // The cast makes the argument match %llx whichever type std::uint64_t is on the platform; 255
    // gives "$0xff".
    return StringPrintf("$0x%llx", static_cast<unsigned long long>(identifier));
}

} // namespace dump_composition
