// MonitorActionSets: a tuple's actions by target, and the binder through
// which tuples attach them.
#include "monitor/MonitorActionSets.h"

#include "monitor/MonitorAction.h"

MonitorActionSet* MonitorActionSets::ListOf(std::int32_t target)
{
    return const_cast<MonitorActionSet*>(static_cast<const MonitorActionSets*>(this)->ListOf(target));
}

const MonitorActionSet* MonitorActionSets::ListOf(std::int32_t target) const
{
    switch (target) {
    case MonitorData::TARGET_TOTAL: return &m_Total;
    case MonitorData::TARGET_CURRENT: return &m_Current;
    case MonitorData::TARGET_LATEST: return &m_Latest;
    default: return nullptr;
    }
}

bool MonitorActionSets::AddAction(MonitorAction* action)
{
    if (action == nullptr)
        return false;
    MonitorActionSet* list = ListOf(action->GetTarget());
    if (list == nullptr)
        return false;
    list->Add(action);
    m_TargetVector |= action->GetTarget();
    return true;
}

void MonitorActionSets::RemoveAction(MonitorAction* action)
{
    if (action == nullptr)
        return;
    MonitorActionSet* list = ListOf(action->GetTarget());
    if (list == nullptr)
        return;
    list->Remove(action);
    if (list->IsEmpty())
        m_TargetVector &= ~action->GetTarget();
}

bool MonitorActionSets::HasAction(const MonitorAction* action) const
{
    if (action == nullptr || (m_TargetVector & action->GetTarget()) == 0)
        return false;
    const MonitorActionSet* list = ListOf(action->GetTarget());
    return list != nullptr && list->Contains(action);
}

void MonitorActionSets::AccountPacket(Packet& packet, TAO* conversation)
{
    if (m_TargetVector & MonitorData::TARGET_CURRENT)
        m_Current.AccountPacket(packet, conversation);
    if (m_TargetVector & MonitorData::TARGET_TOTAL)
        m_Total.AccountPacket(packet, conversation);
    if (m_TargetVector & MonitorData::TARGET_LATEST)
        m_Latest.AccountPacket(packet, conversation);
}

std::size_t MonitorActionSets::GetCount() const
{
    return m_Total.GetSize() + m_Current.GetSize() + m_Latest.GetSize();
}

namespace {

class MonitorActionBinder final : public TupleActionBinder {
public:
    bool Accepts(const MonitorAction& action, const Tuple& tuple) const override
    {
        return action.GetTarget() != MonitorData::TARGET_NONE && action.Matches(tuple);
    }
    std::unique_ptr<TupleActionSets> CreateSets() const override { return std::make_unique<MonitorActionSets>(); }
};

const MemberDumpRow<MonitorActionSets> s_SetsRows[] = {
    {"m_TargetVector", "Target", 10, nullptr,
     [](const MonitorActionSets& s, const char*, std::uint32_t, int) {
         return std::string(MonitorData::GetTargetName(s.GetTargetVector()));
     }},
    {"m_Total", "Total", 20, nullptr,
     [](const MonitorActionSets& s, const char*, std::uint32_t flags, int level) {
         return s.GetTotal().FormatDump(flags, level);
     }},
    {"m_Current", "Current", 20, nullptr,
     [](const MonitorActionSets& s, const char*, std::uint32_t flags, int level) {
         return s.GetCurrent().FormatDump(flags, level);
     }},
    {"m_Latest", "Latest", 20, nullptr,
     [](const MonitorActionSets& s, const char*, std::uint32_t flags, int level) {
         return s.GetLatest().FormatDump(flags, level);
     }},
};

} // namespace

const TupleActionBinder& MonitorActionSets::GetBinder()
{
    static const MonitorActionBinder binder;
    return binder;
}

const MemberDumpTable<MonitorActionSets> MonitorActionSets::s_MemberTable{
    {"MonitorActionSets", "MonitorActionSets", "MonitorActionSets"}, s_SetsRows};
