// SummaryStatistic: its dumps.
#include "monitor/SummaryStatistic.h"

#include "monitor/DumpComposition.h"

// Builds the dump in layers: FormatMembers gives the inherited columns, FormatDumpWithAddress
// wraps them with the object's address, and FormatDump puts the class name in front.
std::string SummaryStatistic::FormatDump(std::uint32_t flags, int level) const
{
    return dump_composition::WithClassLine(FormatClassName(flags, level), FormatDumpWithAddress(flags, level), flags);
}

std::string SummaryStatistic::FormatDumpWithAddress(std::uint32_t flags, int level) const
{
    return dump_composition::WithAddress(this, FormatMembers(flags, level, false), flags, level);
}

std::string SummaryStatistic::FormatClassName(std::uint32_t, int) const
{
    return "SummaryStatistic";
}
