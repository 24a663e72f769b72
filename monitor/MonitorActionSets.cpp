// MonitorActionSets: a tuple's actions in walk order, and the binder
// through which tuples attach them.
#include "monitor/MonitorActionSets.h"

#include <algorithm>

#include "foundation/ReserveForOneMore.h"
#include "monitor/MonitorAction.h"

bool MonitorActionSets::TargetList::Contains(const MonitorAction* action) const
{
    return action != nullptr && std::find(m_First, m_First + m_Size, action) != m_First + m_Size;
}

std::string MonitorActionSets::TargetList::FormatDump(std::uint32_t flags, int level) const
{
    MonitorActionSet set(false);
    for (std::size_t i = 0; i < m_Size; ++i)
        set.Add(m_First[i]);
    return set.FormatDump(flags, level);
}

bool MonitorActionSets::BoundsOf(std::int32_t target, std::size_t& first, std::size_t& end) const
{
    switch (target) {
    case MonitorData::TARGET_CURRENT:
        first = 0;
        end = m_CurrentEnd;
        return true;
    case MonitorData::TARGET_TOTAL:
        first = m_CurrentEnd;
        end = m_TotalEnd;
        return true;
    case MonitorData::TARGET_LATEST:
        first = m_TotalEnd;
        end = m_LatestEnd;
        return true;
    default: return false;
    }
}

std::ptrdiff_t MonitorActionSets::Find(const MonitorAction* action) const
{
    std::size_t first = 0;
    std::size_t end = 0;
    if (action == nullptr || !BoundsOf(action->GetTarget(), first, end))
        return -1;
    const auto begin = m_Actions.begin();
    auto found = std::find(begin + static_cast<std::ptrdiff_t>(first), begin + static_cast<std::ptrdiff_t>(end), action);
    if (found != begin + static_cast<std::ptrdiff_t>(end))
        return found - begin;
    // Attached during the walk under way.
    found = std::find(begin + static_cast<std::ptrdiff_t>(m_LatestEnd), m_Actions.end(), action);
    return found != m_Actions.end() ? found - begin : -1;
}

bool MonitorActionSets::AddAction(MonitorAction* action)
{
    std::size_t first = 0;
    std::size_t end = 0;
    if (action == nullptr || !BoundsOf(action->GetTarget(), first, end))
        return false;
    if (Find(action) >= 0)
        return true;
    Insert(action, end);
    return true;
}

bool MonitorActionSets::AddNewAction(MonitorAction* action)
{
    std::size_t first = 0;
    std::size_t end = 0;
    if (action == nullptr || !BoundsOf(action->GetTarget(), first, end))
        return false;
    Insert(action, end);
    return true;
}

void MonitorActionSets::Insert(MonitorAction* action, std::size_t end)
{
    ReserveForOneMore(m_Actions); // may throw: nothing changed yet
    if (m_Walking) {
        // Beyond the walk's end; it takes its place when the walk is over.
        m_Actions.push_back(action);
    } else {
        m_Actions.insert(m_Actions.begin() + static_cast<std::ptrdiff_t>(end), action);
        if (action->GetTarget() == MonitorData::TARGET_CURRENT)
            ++m_CurrentEnd;
        if (action->GetTarget() != MonitorData::TARGET_LATEST)
            ++m_TotalEnd;
        ++m_LatestEnd;
    }
    m_TargetVector |= action->GetTarget();
}

void MonitorActionSets::RemoveAction(MonitorAction* action)
{
    const std::ptrdiff_t position = Find(action);
    if (position < 0)
        return;
    const auto at = static_cast<std::size_t>(position);
    if (at >= m_LatestEnd) {
        // Attached during this walk: never reached by it.
        m_Actions.erase(m_Actions.begin() + position);
        return;
    }
    if (m_Walking) {
        // The walk reads the slots by position: the slot empties and the
        // array closes up after the walk.
        m_Actions[at] = nullptr;
        ++m_Emptied;
        return;
    }
    m_Actions.erase(m_Actions.begin() + position);
    if (at < m_CurrentEnd)
        --m_CurrentEnd;
    if (at < m_TotalEnd)
        --m_TotalEnd;
    --m_LatestEnd;
    UpdateTargetVector();
}

bool MonitorActionSets::HasAction(const MonitorAction* action) const
{
    if (action == nullptr || (m_TargetVector & action->GetTarget()) == 0)
        return false;
    return Find(action) >= 0;
}

MonitorActionSets::MonitorActionSets()
{
    // Sets exist once actions attach: from then on the samples' frames that
    // actions gather are settled after each delivery.
    g_SampleDeliveryDone = &MonitorAction::DeliverGatheredSamples;
}

template <class Account>
void MonitorActionSets::Walk(Account&& account)
{
    if (m_Walking) {
        // A frame within a frame: the outer walk settles the array.
        for (std::size_t i = 0; i < m_LatestEnd; ++i)
            if (MonitorAction* action = m_Actions[i])
                account(*action);
        return;
    }
    m_Walking = true;
    struct Settle {
        MonitorActionSets& sets;
        ~Settle()
        {
            sets.m_Walking = false;
            if (sets.m_Emptied != 0 || sets.m_Actions.size() != sets.m_LatestEnd)
                sets.SettleAfterWalk();
        }
    } settle{*this};
    // By position, reading the array again each time: an action may change
    // it (see the class comment). The end is fixed for the walk.
    const std::size_t end = m_LatestEnd;
    for (std::size_t i = 0; i < end; ++i)
        if (MonitorAction* action = m_Actions[i])
            account(*action);
}

void MonitorActionSets::AccountPacket(Packet& packet, TAO* conversation)
{
    Walk([&](MonitorAction& action) { action.AccountPacket(packet, conversation); });
}

void MonitorActionSets::AccountSample(const TrafficData& traffic, TAO* conversation)
{
    Walk([&](MonitorAction& action) { action.AccountSample(traffic, conversation); });
}

void MonitorActionSets::SettleAfterWalk()
{
    // The emptied slots of the walked part go; the bounds move with them.
    const std::size_t walked = m_LatestEnd;
    std::size_t kept = 0;
    std::size_t currentEnd = m_CurrentEnd;
    std::size_t totalEnd = m_TotalEnd;
    for (std::size_t i = 0; i < walked; ++i) {
        if (m_Actions[i] != nullptr) {
            m_Actions[kept++] = m_Actions[i];
            continue;
        }
        if (i < m_CurrentEnd)
            --currentEnd;
        if (i < m_TotalEnd)
            --totalEnd;
    }
    const auto begin = m_Actions.begin();
    const auto attached = std::move(begin + static_cast<std::ptrdiff_t>(walked), m_Actions.end(),
                                    begin + static_cast<std::ptrdiff_t>(kept));
    m_Actions.erase(attached, m_Actions.end());
    m_CurrentEnd = currentEnd;
    m_TotalEnd = totalEnd;
    m_LatestEnd = kept;
    m_Emptied = 0;
    // Each action attached during the walk moves, in the order attached, to
    // the end of its target's actions (no allocation: within the array).
    for (std::size_t at = m_LatestEnd; at < m_Actions.size(); ++at) {
        const std::int32_t target = m_Actions[at]->GetTarget();
        std::size_t first = 0;
        std::size_t end = 0;
        BoundsOf(target, first, end);
        std::rotate(m_Actions.begin() + static_cast<std::ptrdiff_t>(end),
                    m_Actions.begin() + static_cast<std::ptrdiff_t>(at),
                    m_Actions.begin() + static_cast<std::ptrdiff_t>(at) + 1);
        if (target == MonitorData::TARGET_CURRENT)
            ++m_CurrentEnd;
        if (target != MonitorData::TARGET_LATEST)
            ++m_TotalEnd;
        ++m_LatestEnd;
    }
    UpdateTargetVector();
}

void MonitorActionSets::UpdateTargetVector()
{
    m_TargetVector = (m_CurrentEnd > 0 ? MonitorData::TARGET_CURRENT : 0)
                     | (m_TotalEnd > m_CurrentEnd ? MonitorData::TARGET_TOTAL : 0)
                     | (m_LatestEnd > m_TotalEnd ? MonitorData::TARGET_LATEST : 0);
}

std::size_t MonitorActionSets::GetCount() const
{
    // Outside a walk no slot is empty.
    return m_Actions.size();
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
