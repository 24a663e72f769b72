// IntervalSummary: the record of one summary action in one interval.
#include "monitor/IntervalSummary.h"

#include "monitor/MonitorAction.h"

SummaryActionKey SummaryActionKey::Of(const MonitorAction& action)
{
    SummaryActionKey key;
    key.m_Identifier = action.GetIdentifier();
    key.m_CreateTime = action.GetCreateTime().GetFileTime();
    // The place is found by address, so the action must still be in its parent's list to get one.
    // Index 0 becomes 1, which keeps 0 free for an action without a parent; the third sub-action
    // gets 3.
    if (const MonitorAction* parent = action.GetParentAction()) {
        for (std::size_t i = 0; i < parent->GetSubActionCount(); ++i) {
            if (parent->GetSubAction(i) == &action) {
                key.m_SubAction = i + 1;
                break;
            }
        }
    }
    return key;
}

// The key is worked out once, while the action is certain to exist, and IsFor later compares this
// stored copy without reading through m_Action. A null action gives the same record as the default
// constructor.
IntervalSummary::IntervalSummary(MonitorAction* action)
    : m_Action(action),
      m_Key(action != nullptr ? SummaryActionKey::Of(*action) : SummaryActionKey()),
      m_Statistic(action != nullptr ? SummaryStatistic(action->GetPeriod(), action->GetStatisticMode(),
                                                       action->GetStatisticEvaluation(), action->GetRateBase())
                                    : SummaryStatistic())
{
    if (action != nullptr)
        m_Statistic.SetCapacity(action->GetCapacity());
}

namespace {

const MemberDumpRow<IntervalSummary> s_SummaryRows[] = {
    {"m_Statistic", "Statistic", 40, nullptr,
     [](const IntervalSummary& s, const char*, std::uint32_t flags, int level) {
         return s.GetStatistic().FormatMembers(flags, level);
     }},
};

} // namespace

const MemberDumpTable<IntervalSummary> IntervalSummary::s_MemberTable{
    {"IntervalSummary", "IntervalSummary", "IntervalSummary"}, s_SummaryRows};
