// MonitorStatistic: element creation, element keys and periods of the
// statistic actions.
#include "monitor/MonitorStatistic.h"

#include "capture/accounting/Tuple.h"
#include "monitor/DumpComposition.h"

// Builds the rows of a statistic action and tells which key a row answers for. A selection makes
// one element with NewElement and hands it to the base class, either whole or to be split per
// selection; CreateElement copies such a template for a further row. Both constructors put an
// empty StatisticArray into m_Data, and GetStatisticArray casts to that type without a check, so
// the two must stay in step. Nothing is loaded from history, and the end of a period is only a
// reset that is not forced.
MonitorStatistic::MonitorStatistic(std::uint64_t identifier, std::int32_t attachMode, std::int32_t scope,
                                   std::int32_t target, std::int32_t dataType, const TimeSpan& period,
                                   std::uint32_t repetitions, const DataSetClock& clock)
    : MonitorAction(identifier, attachMode, scope, target, dataType, period, repetitions, clock)
{
    m_Data = std::make_unique<StatisticArray>();
}

MonitorStatistic::MonitorStatistic(MonitorStatistic& parent, int selectionIndex)
    : MonitorAction(parent, selectionIndex)
{
    m_Data = std::make_unique<StatisticArray>();
}

std::unique_ptr<StatisticElement> MonitorStatistic::NewElement() const
{
    // Period, mode, evaluation and rate base are read at this moment, so they have to be set
    // before a selection is made.
    return std::make_unique<StatisticElement>(m_Period, m_StatisticMode, m_StatisticEvaluation, m_RateBase);
}

bool MonitorStatistic::SelectMerged()
{
    // An element that nothing took is deleted here.
    return AddMergedElement(NewElement(), -1);
}

bool MonitorStatistic::SelectDiscrete()
{
    return SplitSelections(NewElement());
}

std::unique_ptr<MonitorActionElement> MonitorStatistic::CreateElement(const MonitorActionElement& templateElement) const
{
    const auto* statistic = dynamic_cast<const StatisticElement*>(&templateElement);
    if (statistic == nullptr)
        return nullptr;
    return std::make_unique<StatisticElement>(*statistic, SafeObject::ShallowCopy);
}

MonitorElementKey MonitorStatistic::GetElementKey(int position) const
{
    // Runs for every frame an element with a key filter sees.
    MonitorElementKey key;
    // The open value for an interface key is 0xFFFF, not the key's default; it is set first
    // because the early return below hands it out.
    if (m_Key == KEY_Interface)
        key.m_Value = 0xFFFF;
    // A negative position is caught before the cast, which would turn -1 into a huge index.
    const MonitorActionElement* element =
        position >= 0 && m_Data ? m_Data->GetAt(static_cast<std::size_t>(position)) : nullptr;
    const Tuple* selector = element != nullptr ? element->GetSelector() : nullptr;
    if (selector == nullptr)
        return key;
    if (m_Key == KEY_Source || m_Key == KEY_Destination)
        key.m_Host = selector->GetKeyHost(m_Key);
    else
        key.m_Value = selector->GetKeyValue(m_Key);
    return key;
}

void MonitorStatistic::LoadCumulative(ActiveDataSet&, const Traffic&)
{
}

void MonitorStatistic::LoadHistory(ActiveDataSet&)
{
}

void MonitorStatistic::FinishPeriod()
{
    // A forced reset would also wipe the counts of a cumulative action.
    Reset(false);
}

std::string MonitorStatistic::FormatClassName(std::uint32_t flags, int) const
{
    return FormatClassNameOf<MonitorStatistic>(flags);
}

std::string MonitorStatistic::FormatMembers(std::uint32_t flags, int level, bool trailing) const
{
    // The base part is asked for a trailing separator because this class's members follow it; the
    // caller's own wish applies to the last part only.
    return MonitorAction::FormatMembers(flags, level, true)
           + FormatMembersOf<MonitorStatistic>(this, flags, level, trailing);
}

std::string MonitorStatistic::FormatMemberHeader(std::uint32_t flags, int level, bool trailing) const
{
    return MonitorAction::FormatMemberHeader(flags, level, true)
           + FormatMemberHeaderOf<MonitorStatistic>(flags, level, trailing);
}

namespace {

const MemberDumpRow<MonitorStatistic> s_MonitorStatisticRows[] = {
    {"StatisticArray", "Element", 50, nullptr,
     [](const MonitorStatistic& a, const char*, std::uint32_t flags, int level) {
         const StatisticArray* rows = a.GetStatisticArray();
         return rows != nullptr ? rows->FormatDumpWithAddress(flags, level) : std::string();
     }},
};

} // namespace

const MemberDumpTable<MonitorStatistic> MonitorStatistic::s_MemberTable{
    {"MonitorStatistic", "MonitorStatistic", "MonitorStatistic"}, s_MonitorStatisticRows};
