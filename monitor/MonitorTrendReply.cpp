// MonitorTrendReply: the class name of its dumps (no members of its own).
#include "monitor/MonitorTrendReply.h"

std::string MonitorTrendReply::FormatClassName(std::uint32_t flags, int) const
{
    return FormatClassNameOf<MonitorTrendReply>(flags);
}

const MemberDumpTable<MonitorTrendReply> MonitorTrendReply::s_MemberTable{
    {"MonitorTrendReply", "MonitorTrendReply", "MonitorTrendReply"}, {}};
