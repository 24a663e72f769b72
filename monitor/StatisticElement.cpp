// StatisticElement: per-frame counting, copies and member dumps.
#include "monitor/StatisticElement.h"

#include "capture/accounting/Conversation.h"
#include "capture/accounting/Tuple.h"
#include "monitor/DumpComposition.h"

// One row of a statistic action: it passes conversations, samples and frames to the statistic it
// holds and takes over the statistic's last time as its own update time. The key index is kept in
// the statistic, where SetIndex writes it, copies carry it along and CountsWithoutTuple reads it.
// Settings such as capacity and rate base are handed straight through.
StatisticElement::StatisticElement(const TimeSpan& interval, std::int32_t statisticMode,
                                   std::int32_t statisticEvaluation, double rateBase)
    : MonitorActionElement(&g_InvalidTuple, SafeObject::PointerAssignment)
    , m_Statistic(interval, statisticMode, statisticEvaluation, rateBase)
{
}

// The copy mode concerns the base part only. The statistic is a member held by value, so the copy
// gets its own in every mode.
StatisticElement::StatisticElement(const StatisticElement& other, std::int32_t copyMode)
    : MonitorActionElement(other, copyMode)
    , m_Statistic(other.m_Statistic)
{
    // A reply's copy tells which element it was.
    m_Statistic.SetKeyIndex(other.m_Statistic.GetKeyIndex());
}

void StatisticElement::SetIndex(int position)
{
    m_Statistic.SetKeyIndex(position);
}

void StatisticElement::AccountConversation(const Conversation& conversation, const MonitorAction&)
{
    m_Statistic.CopyTraffic(conversation);
    // Here the time is taken over as it is, even when it is earlier than the element's; samples
    // and frames only move it forward.
    SetLastUpdateTime(m_Statistic.GetLastTime());
}

void StatisticElement::PrepareUpdate()
{
}

void StatisticElement::Clear()
{
    // The element's own last update time stays, so after a clear a sample or frame changes it only
    // with a later time.
    m_Statistic.Clear();
}

void StatisticElement::SetCapacity(double octets)
{
    m_Statistic.SetCapacity(octets);
}

void StatisticElement::SetParameters(const TimeSpan& interval, std::int32_t statisticMode,
                                     std::int32_t statisticEvaluation, double rateBase, double)
{
    // The last argument is ignored: the statistic gets 0.0 whatever the caller passes.
    m_Statistic.SetParameters(interval, statisticMode, statisticEvaluation, rateBase, 0.0);
}

void StatisticElement::AccountSample(const TrafficData& traffic, TAO* conversation, const MonitorAction& action)
{
    m_Statistic.AccountSample(traffic, conversation, action);
    const Timestamp& last = m_Statistic.GetLastTime();
    // The update time never moves back here: with the element at 10:05, a statistic time of 10:03
    // changes nothing and 10:06 is taken over.
    if (last > GetLastUpdateTime())
        SetLastUpdateTime(last);
}

bool StatisticElement::CountsWithoutTuple(const MonitorAction& action) const
{
    // Either condition is enough: index -1 gives true for every key, and key 0 gives true for
    // every index, while index 2 with a nonzero key gives false.
    return m_Statistic.GetKeyIndex() < 0 || action.GetKey() == 0;
}

void StatisticElement::AccountPacket(const Packet& packet, TAO* conversation, const MonitorAction& action)
{
    m_Statistic.AccountPacket(packet, conversation, action);
    const Timestamp& last = m_Statistic.GetLastTime();
    // A frame with an older or equal time has still been passed to the statistic above; just the
    // update time stays.
    if (last > GetLastUpdateTime())
        SetLastUpdateTime(last);
}

void StatisticElement::SetRateBase(double rateBase)
{
    m_Statistic.SetRateBase(rateBase);
}

std::string StatisticElement::FormatDump(std::uint32_t flags, int level) const
{
    return dump_composition::WithClassLine(FormatClassName(flags, level), FormatDumpWithAddress(flags, level), flags);
}

std::string StatisticElement::FormatDumpWithAddress(std::uint32_t flags, int level) const
{
    return dump_composition::WithAddress(this, FormatMembers(flags, level, false), flags, level);
}

std::string StatisticElement::FormatClassName(std::uint32_t flags, int) const
{
    return FormatClassNameOf<StatisticElement>(flags);
}

std::string StatisticElement::FormatMembers(std::uint32_t flags, int level, bool trailing) const
{
    // The base columns come first, here and in the header, so values and titles line up.
    return MonitorActionElement::FormatMembers(flags, level, true)
           + FormatMembersOf<StatisticElement>(this, flags, level, trailing);
}

std::string StatisticElement::FormatMemberHeader(std::uint32_t flags, int level, bool trailing) const
{
    return MonitorActionElement::FormatMemberHeader(flags, level, true)
           + FormatMemberHeaderOf<StatisticElement>(flags, level, trailing);
}

namespace {

// The single column nests the statistic's own dump, passing on the flags and level it was called
// with.
const MemberDumpRow<StatisticElement> s_StatisticElementRows[] = {
    {"MonitorDataStatistic*", "Stat", 40, nullptr,
     [](const StatisticElement& e, const char*, std::uint32_t flags, int level) {
         return e.GetStatistic().FormatDumpWithAddress(flags, level);
     }},
};

} // namespace

const MemberDumpTable<StatisticElement> StatisticElement::s_MemberTable{
    {"StatisticElement", "StatisticElement", "StatisticElement"}, s_StatisticElementRows};
