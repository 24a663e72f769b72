// MonitorActionPool and MonitorActionPools: installing, removing, ticking
// and offering new tuples to the monitor's actions.
#include "monitor/MonitorActionPool.h"

#include <iterator>
#include <new>
#include <vector>

#include "capture/accounting/Environment.h"
#include "foundation/StringPrintf.h"
#include "monitor/DumpComposition.h"
#include "monitor/MonitorAction.h"
#include "monitor/MonitorSummary.h"

MonitorActionPool::MonitorActionPool(Environment* environment, MonitorActionPools* owner)
    : m_Environment(environment)
    , m_Owner(owner)
{
}

MonitorActionPool::~MonitorActionPool()
{
    DeleteAll();
}

Environment& MonitorActionPool::GetEnvironment() const
{
    return m_Environment != nullptr ? *m_Environment : g_Environment;
}

bool MonitorActionPool::Install(MonitorAction* action)
{
    if (action == nullptr)
        return false;
    action->SetInstalled(false);
    // Due times are aligned to the period and the capacity is taken per
    // whole second: a shorter period is never served.
    if (action->GetPeriod() < MonitorData::kMinimumPeriod)
        return false;
    // One action per identifier: a second one would be ticked, found and
    // deleted in place of the first, which would stay attached to its
    // tuples for ever.
    if (m_Actions.count(action->GetIdentifier()) != 0)
        return false;
    if (m_Owner != nullptr)
        m_Owner->Connect();
    const auto entry = m_Actions.emplace(action->GetIdentifier(), action).first;
    action->SetPool(this);
    try {
        action->AttachToEnvironment(GetEnvironment());
    } catch (...) {
        // The action undid its own registration.
        m_Actions.erase(entry);
        action->SetPool(nullptr);
        throw;
    }
    action->SetInstalled(true);
    return true;
}

bool MonitorActionPool::Remove(MonitorAction* action)
{
    if (action == nullptr)
        return false;
    const auto entry = m_Actions.find(action->GetIdentifier());
    // Only this very action: another one under the same identifier stays.
    if (entry == m_Actions.end() || entry->second != action)
        return false;
    m_Actions.erase(entry);
    action->SetPool(nullptr);
    return action->DetachFromEnvironment(GetEnvironment()) > 0;
}

bool MonitorActionPool::Tick(const Timestamp& now)
{
    // The next identifier is looked up after each action ran, so an action
    // that removes itself or others never leaves the walk on a stale entry.
    Position position = GetStartPosition();
    while (MonitorAction* action = GetNext(position))
        action->Tick(now);
    return true;
}

MonitorAction* MonitorActionPool::Find(std::uint64_t identifier) const
{
    const auto entry = m_Actions.find(identifier);
    return entry == m_Actions.end() ? nullptr : entry->second;
}

MonitorActionPool::Position MonitorActionPool::GetStartPosition() const
{
    if (m_Actions.empty())
        return Position{};
    return Position{m_Actions.begin()->first, false};
}

MonitorAction* MonitorActionPool::GetNext(Position& position) const
{
    if (position.m_AtEnd)
        return nullptr;
    const auto entry = m_Actions.lower_bound(position.m_Next);
    if (entry == m_Actions.end()) {
        position = Position{};
        return nullptr;
    }
    const auto next = std::next(entry);
    position = next == m_Actions.end() ? Position{} : Position{next->first, false};
    return entry->second;
}

void MonitorActionPool::AttachAllToTuple(Tuple& tuple)
{
    std::size_t visited = 0;
    try {
        for (const auto& [identifier, action] : m_Actions) {
            action->AttachToTuple(tuple);
            ++visited;
        }
    } catch (const std::bad_alloc&) {
        // The failing action undid its own part.
        std::size_t undone = 0;
        for (const auto& [identifier, action] : m_Actions) {
            if (undone++ == visited)
                break;
            action->DetachFromTuple(tuple);
        }
        throw;
    }
}

bool MonitorActionPool::ResetAll()
{
    for (const auto& [identifier, action] : m_Actions)
        action->Reset(true);
    return true;
}

void MonitorActionPool::DeleteAll()
{
    Environment& environment = GetEnvironment();
    while (!m_Actions.empty()) {
        const auto entry = m_Actions.begin();
        MonitorAction* action = entry->second;
        m_Actions.erase(entry);
        // A summary's records in the history go with it, as on Uninstall
        // (found through this pool's data set while it is still the pool).
        if (auto* summary = dynamic_cast<MonitorSummary*>(action))
            summary->RemoveRecords();
        action->SetPool(nullptr);
        action->DetachFromEnvironment(environment);
        delete action;
    }
}

std::string MonitorActionPool::FormatDump(std::uint32_t flags, int level) const
{
    return dump_composition::WithClassLine(FormatClassName(flags, level) + dump_composition::CountSuffix(GetCount()),
                                           dump_composition::WithAddress(this, FormatMembers(flags, level, false),
                                                                         flags, level),
                                           flags);
}

std::string MonitorActionPool::FormatElements(std::uint32_t flags, int level) const
{
    std::string text;
    for (const auto& [identifier, action] : m_Actions) {
        text += FormatElementIndex(identifier);
        text += action->FormatDump(flags, level + 1);
    }
    return text;
}

std::string MonitorActionPool::FormatElementIndex(std::uint64_t identifier) const
{
    return dump_composition::FormatIdentifier(identifier) + " ";
}

std::string MonitorActionPool::FormatElementRow(std::uint64_t, std::uint32_t, int) const
{
    return std::string();
}

const MemberDumpTable<MonitorActionPool> MonitorActionPool::s_MemberTable{
    {"MonitorActionPool", "MonitorActionPool", "MonitorActionPool"}, {}};

// ---------------------------------------------------------------------------
// MonitorActionPools

MonitorActionPools::MonitorActionPools(Environment* environment)
    : m_AlarmPool(environment, this)
    , m_TrendPool(environment, this)
    , m_ConversationPool(environment, this)
    , m_SummaryPool(environment, this)
    , m_Environment(environment)
{
}

MonitorActionPools::~MonitorActionPools()
{
    DeleteAll();
    if (m_Hooked != nullptr && m_Hooked->GetNewTupleHook() == this)
        m_Hooked->SetNewTupleHook(nullptr);
}

Environment& MonitorActionPools::GetEnvironment() const
{
    return m_Environment != nullptr ? *m_Environment : g_Environment;
}

void MonitorActionPools::Connect()
{
    TuplePool& pool = GetEnvironment().GetTuplePool();
    if (m_Hooked == &pool && pool.GetNewTupleHook() == this)
        return;
    pool.SetNewTupleHook(this);
    m_Hooked = &pool;
}

void MonitorActionPools::OfferNewTuple(Tuple& tuple)
{
    // Each installed action meets the new tuple once: attaching it needs no
    // search of the actions attached before it.
    struct Offer {
        const Tuple* m_Before = t_TupleOffered;
        explicit Offer(const Tuple& tuple) { t_TupleOffered = &tuple; }
        ~Offer() { t_TupleOffered = m_Before; }
    } offer{tuple};
    m_AlarmPool.AttachAllToTuple(tuple);
    m_TrendPool.AttachAllToTuple(tuple);
    m_ConversationPool.AttachAllToTuple(tuple);
    m_SummaryPool.AttachAllToTuple(tuple);
}

void MonitorActionPools::Tick(const Timestamp& now)
{
    m_AlarmPool.Tick(now);
    m_TrendPool.Tick(now);
    m_ConversationPool.Tick(now);
    m_SummaryPool.Tick(now);
}

void MonitorActionPools::ResetAll()
{
    m_TrendPool.ResetAll();
    m_ConversationPool.ResetAll();
    m_SummaryPool.ResetAll();
}

void MonitorActionPools::DeleteAll()
{
    m_AlarmPool.DeleteAll();
    m_TrendPool.DeleteAll();
    m_ConversationPool.DeleteAll();
    m_SummaryPool.DeleteAll();
}

void MonitorActionPools::SetDataSet(ActiveDataSet* dataSet)
{
    m_AlarmPool.SetDataSet(dataSet);
    m_TrendPool.SetDataSet(dataSet);
    m_ConversationPool.SetDataSet(dataSet);
    m_SummaryPool.SetDataSet(dataSet);
}

MonitorActionPools& GetMonitorActionPools()
{
    static MonitorActionPools pools;
    return pools;
}

MonitorActionPool& g_AlarmPool = GetMonitorActionPools().m_AlarmPool;
MonitorActionPool& g_TrendPool = GetMonitorActionPools().m_TrendPool;
MonitorActionPool& g_ConversationPool = GetMonitorActionPools().m_ConversationPool;
MonitorActionPool& g_SummaryPool = GetMonitorActionPools().m_SummaryPool;
