// MonitorAlarmReply: the copies of the fired thresholds and the dumps.
#include "monitor/MonitorAlarmReply.h"

#include <memory>

#include "monitor/DumpComposition.h"

// Freezes an alarm's rows and fired thresholds into an object the receiver can read on its own.
// Both constructors let the statistic base take the rows, from one array or from a sub-action set,
// and then pass the given list through CopyFiredThresholds, the one place where thresholds enter.
// The dumps nest: FormatDump wraps FormatDumpWithAddress, which wraps FormatMembers, and the
// member table at the end supplies this class's own column.
MonitorAlarmReply::MonitorAlarmReply(std::uint64_t identifier, const StatisticArray& array,
                                     const AlarmThresholds& thresholds, std::int32_t mode, const TimeRange& range)
    : MonitorStatisticReply(identifier, array, mode, range)
{
    CopyFiredThresholds(thresholds);
}

MonitorAlarmReply::MonitorAlarmReply(std::uint64_t identifier, const MonitorActionSet* subActions,
                                     const AlarmThresholds& thresholds, std::int32_t mode, const TimeRange& range)
    : MonitorStatisticReply(identifier, subActions, mode, range)
{
    CopyFiredThresholds(thresholds);
}

// Appends without clearing, so further lists can be added to a finished reply. If entries 0 and 2
// of a three-entry list fired, their copies get indexes 0 and 1, and a fired entry of a second
// list then gets 2.
void MonitorAlarmReply::CopyFiredThresholds(const AlarmThresholds& thresholds)
{
    for (std::size_t i = 0; i < thresholds.GetSize(); ++i) {
        const AlarmThreshold* threshold = thresholds.GetAt(i);
        if (threshold->IsFired())
            m_Thresholds.Add(std::make_unique<AlarmThreshold>(*threshold));
    }
}

std::string MonitorAlarmReply::FormatDump(std::uint32_t flags, int level) const
{
    return dump_composition::WithClassLine(FormatClassName(flags, level), FormatDumpWithAddress(flags, level), flags);
}

std::string MonitorAlarmReply::FormatDumpWithAddress(std::uint32_t flags, int level) const
{
    return dump_composition::WithAddress(this, FormatMembers(flags, level, false), flags, level);
}

std::string MonitorAlarmReply::FormatClassName(std::uint32_t flags, int) const
{
    return FormatClassNameOf<MonitorAlarmReply>(flags);
}

std::string MonitorAlarmReply::FormatMembers(std::uint32_t flags, int level, bool trailing) const
{
    // The base part is told that more follows (true), and the caller's own trailing flag goes to
    // the last part; FormatMemberHeader does the same, which keeps titles and values aligned.
    return MonitorStatisticReply::FormatMembers(flags, level, true)
           + FormatMembersOf<MonitorAlarmReply>(this, flags, level, trailing);
}

std::string MonitorAlarmReply::FormatMemberHeader(std::uint32_t flags, int level, bool trailing) const
{
    return MonitorStatisticReply::FormatMemberHeader(flags, level, true)
           + FormatMemberHeaderOf<MonitorAlarmReply>(flags, level, trailing);
}

namespace {

const MemberDumpRow<MonitorAlarmReply> s_AlarmReplyRows[] = {
    {"AlarmThresholds", "Thresholds", 50, nullptr,
     [](const MonitorAlarmReply& r, const char*, std::uint32_t flags, int level) {
         return r.GetThresholds().FormatDump(flags, level);
     }},
};

} // namespace

const MemberDumpTable<MonitorAlarmReply> MonitorAlarmReply::s_MemberTable{
    {"MonitorAlarmReply", "MonitorAlarmReply", "MonitorAlarmReply"}, s_AlarmReplyRows};
