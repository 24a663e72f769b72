// MonitorActionPool and MonitorActionPools: installing, removing, ticking
// and offering new tuples to the monitor's actions.
#include "monitor/MonitorActionPool.h"

#include <iterator>
#include <new>
#include <vector>

#include "capture/accounting/Environment.h"
#include "capture/accounting/Tuple.h"
#include "capture/hosts/HostAddress.h"
#include "foundation/StringPrintf.h"
#include "monitor/DumpComposition.h"
#include "monitor/MonitorAction.h"
#include "monitor/MonitorActionSets.h"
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
    m_StationsIndexed = false;
    action->SetPool(this);
    try {
        action->AttachToEnvironment(GetEnvironment());
    } catch (...) {
        // The action undid its own registration.
        m_Actions.erase(entry);
        m_StationsIndexed = false;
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
    m_StationsIndexed = false;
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

namespace {

constexpr std::uint64_t kMacKey = 1ULL << 56;
constexpr std::uint64_t kIpKey = 2ULL << 56;

std::uint64_t AddressKey(std::uint64_t kind, const std::uint8_t* bytes, int length)
{
    std::uint64_t key = 0;
    for (int i = 0; i < length; ++i)
        key = (key << 8) | bytes[i];
    return kind | key;
}

// The keys of a host's station addresses (its MAC and IPv4 addresses);
// the count.
int StationKeys(const HostAddress& host, std::uint64_t (&keys)[2])
{
    int count = 0;
    if (host.HasMac())
        keys[count++] = AddressKey(kMacKey, host.GetMac()->GetAddressBytes(), host.GetMac()->GetAddressLength());
    if (host.HasIp())
        keys[count++] = AddressKey(kIpKey, host.GetIp()->GetAddressBytes(), host.GetIp()->GetAddressLength());
    return count;
}

// A selection's host that only a tuple host with one of the same station
// addresses can match: addresses of its own (a host of the host table may
// learn more), at least one, none of them a network (which matches its
// members) and no IPX address (compared with wildcards).
bool IsStation(const HostAddress* host)
{
    return host != nullptr && !host->IsInHostTable() && host->HasAnyAddress() && !host->HasIpx()
           && !host->IsNetworkAddress();
}

// The station of a selection: its source when that is one, else its
// destination; null when it names neither side by a station. A tuple can
// only match the selection when one of its hosts shares an address with
// that station (a reversed selection trades the sides: the key holds for
// either side).
const HostAddress* SelectedStation(const Tuple& selection)
{
    const std::uint32_t defined = selection.GetDefinedKeys();
    if ((defined & KEY_Source) != 0 && IsStation(selection.GetSource()))
        return selection.GetSource();
    if ((defined & KEY_Destination) != 0 && IsStation(selection.GetDestination()))
        return selection.GetDestination();
    return nullptr;
}

} // namespace

void MonitorActionPool::IndexStations()
{
    m_ByStation.clear();
    m_OpenActions.clear();
    m_AllActions.clear();
    m_StationsIndexed = false;
    // Identifier order: every list of the index keeps it.
    for (const auto& [identifier, action] : m_Actions) {
        m_AllActions.push_back(action);
        action->LearnCriteria();
        // A split action's parts each take one of its selections.
        const TupleSet& selections = action->GetCriteria().GetSelections();
        bool stations = !selections.IsEmpty();
        for (std::size_t i = 0; stations && i < selections.GetSize(); ++i)
            stations = SelectedStation(*selections.GetAt(i)) != nullptr;
        if (!stations) {
            m_OpenActions.push_back(action);
            continue;
        }
        for (std::size_t i = 0; i < selections.GetSize(); ++i) {
            std::uint64_t keys[2];
            const int count = StationKeys(*SelectedStation(*selections.GetAt(i)), keys);
            for (int k = 0; k < count; ++k) {
                std::vector<MonitorAction*>& listed = m_ByStation[keys[k]];
                if (listed.empty() || listed.back() != action)
                    listed.push_back(action);
            }
        }
    }
    m_StationsIndexed = true;
}

const std::vector<MonitorAction*>& MonitorActionPool::GatherOffered(const Tuple& tuple)
{
    if (!m_StationsIndexed)
        IndexStations();
    if (m_OpenActions.size() == m_Actions.size())
        return m_OpenActions;
    m_Offered.clear();
    // An open host matches any selection, a network any of its members.
    const HostAddress* hosts[2] = {tuple.GetSource(), tuple.GetDestination()};
    const std::vector<MonitorAction*>* lists[5];
    int count = 0;
    lists[count++] = &m_OpenActions;
    for (const HostAddress* host : hosts) {
        if (host == nullptr || host->IsNetworkAddress())
            return m_AllActions;
        std::uint64_t keys[2];
        const int keyCount = StationKeys(*host, keys);
        for (int k = 0; k < keyCount; ++k)
            if (const auto found = m_ByStation.find(keys[k]); found != m_ByStation.end())
                lists[count++] = &found->second;
    }
    // The lists merged in identifier order, each action once.
    std::size_t at[5] = {};
    for (;;) {
        MonitorAction* next = nullptr;
        for (int i = 0; i < count; ++i) {
            if (at[i] < lists[i]->size()) {
                MonitorAction* candidate = (*lists[i])[at[i]];
                if (next == nullptr || candidate->GetIdentifier() < next->GetIdentifier())
                    next = candidate;
            }
        }
        if (next == nullptr)
            return m_Offered;
        for (int i = 0; i < count; ++i)
            if (at[i] < lists[i]->size() && (*lists[i])[at[i]] == next)
                ++at[i];
        m_Offered.push_back(next);
    }
}

void MonitorActionPool::AttachAllToTuple(Tuple& tuple)
{
    if (m_Actions.empty())
        return;
    const std::vector<MonitorAction*>& offered = GatherOffered(tuple);
    // The merged actions that take the tuple are attached in runs, each run
    // in one go; a discrete action attaches its own sub-actions.
    const TupleActionBinder& binder = MonitorActionSets::GetBinder();
    m_Accepted.clear();
    std::size_t reached = 0;
    try {
        for (; reached < offered.size(); ++reached) {
            MonitorAction* action = offered[reached];
            if (action->GetSelectionType() == MonitorAction::SELECTION_MERGED) {
                if (binder.Accepts(*action, tuple))
                    m_Accepted.push_back(action);
                continue;
            }
            tuple.AttachAccepted(m_Accepted.data(), m_Accepted.size(), binder);
            m_Accepted.clear();
            action->AttachToTuple(tuple);
        }
        tuple.AttachAccepted(m_Accepted.data(), m_Accepted.size(), binder);
        m_Accepted.clear();
    } catch (const std::bad_alloc&) {
        m_Accepted.clear();
        for (std::size_t i = 0; i < offered.size() && i <= reached; ++i)
            offered[i]->DetachFromTuple(tuple);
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
    if (m_Actions.empty())
        return;
    m_StationsIndexed = false;
    for (const auto& [identifier, action] : m_Actions) {
        // A summary's records in the history go with it, as on Uninstall
        // (found through this pool's data set while it is still the pool).
        if (auto* summary = dynamic_cast<MonitorSummary*>(action))
            summary->RemoveRecords();
        action->SetPool(nullptr);
    }
    // One walk over the tuples detaches them all: a tuple without actions
    // is passed at once, so the teardown costs the attachments, not the
    // actions times the tuples.
    GetEnvironment().GetTuplePool().ForEachMember([&](TAO* member) {
        auto& tuple = *static_cast<Tuple*>(member);
        for (const auto& [identifier, action] : m_Actions) {
            if (tuple.GetActions() == nullptr)
                break;
            action->DetachFromTuple(tuple);
        }
    });
    auto leaving = std::move(m_Actions);
    m_Actions.clear();
    for (const auto& [identifier, action] : leaving)
        delete action;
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
