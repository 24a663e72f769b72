// Environment: name tables, hosts, interfaces and tuples of the monitor's
// address world; the per-frame tuple, look-up routing, reset, self-check
// and the merges that build a private environment.
#include "capture/accounting/Environment.h"

#include <cassert>
#include <cstring>
#include <new>

#include "capture/source/Adapter.h"
#include "capture/accounting/Conversation.h"
#include "capture/decode/Packet.h"
#include "capture/accounting/Traffic.h"

// Built once and never destroyed: at program end its name look-ups would
// otherwise be torn down after the look-up service they use.
Environment& g_Environment = *new Environment(true);

namespace {

// Takes the addresses of the three name tables for m_Hosts. The tables are declared before m_Hosts
// in the class, so they are built before it and destroyed after it; that order has to stay.
HostNameTables MakeTables(MacAddressTable& mac, IpAddressTable& ip, IpxAddressTable& ipx)
{
    HostNameTables tables;
    tables.m_Mac = &mac;
    tables.m_Ip = &ip;
    tables.m_Ipx = &ipx;
    return tables;
}

// An entry that no table holds: unowned, or owned by the host itself.
bool IsUnclaimed(const NameEntry& entry, const HostAddress* host)
{
    // AddKnownHost wraps such an entry in a unique_ptr for a table, so an entry with another owner
    // has to be refused here, or two owners would delete it. Constant entries are refused whoever
    // owns them.
    return !entry.IsConstant() && (entry.GetOwner() == nullptr || entry.GetOwner() == host);
}

} // namespace

// Ends the merge however the merging constructor is left.
class Environment::MergeScope {
public:
    // The merging constructors delegate to the plain one, so the object already counts as built
    // when their bodies run. If a body throws, this scope drops the maps first, and then
    // ~Environment runs and empties the tables.
    explicit MergeScope(Environment& environment) : m_Environment(environment) { m_Environment.BeginMerge(); }
    ~MergeScope() { m_Environment.EndMerge(); }
    MergeScope(const MergeScope&) = delete;
    MergeScope& operator=(const MergeScope&) = delete;

private:
    Environment& m_Environment;
};

// m_OwnReferences is declared before m_References, which reads it here. A live environment points
// at the program-wide map and owns none; a private one points at its own, so its Clear leaves the
// live sessions alone.
Environment::Environment(bool live, std::unique_ptr<TuplePool> pool)
    : m_Live(live),
      m_IpTable(live),
      m_Hosts(MakeTables(m_MacTable, m_IpTable, m_IpxTable)),
      m_Tuples(pool != nullptr ? std::move(pool) : std::make_unique<TuplePool>(live)),
      m_OwnReferences(live ? nullptr : std::make_unique<ReferenceSessionMap>()),
      m_References(live ? static_cast<ReferenceProtocolMap*>(&g_ReferenceSessionMap) : m_OwnReferences.get())
{
}

Environment::Environment(const std::vector<const Tuple*>& tuples) : Environment(false)
{
    MergeScope merge(*this);
    for (const Tuple* tuple : tuples) {
        if (tuple != nullptr)
            MergeTuple(*tuple, KEY_Source);
    }
}

Environment::Environment(const std::vector<const Conversation*>& conversations) : Environment(false)
{
    MergeScope merge(*this);
    for (const Conversation* conversation : conversations) {
        if (conversation != nullptr && conversation->GetTuple() != nullptr)
            MergeTuple(*conversation->GetTuple(), KEY_Source);
    }
}

// Each tuple is merged into this environment, then a temporary conversation on the merged tuple
// carries a copy of the traffic to `target`. What is added there refers to this environment's
// tuples, not to the foreign ones.
Environment::Environment(const Traffic& traffic, Traffic& target) : Environment(false)
{
    MergeScope merge(*this);
    for (int i = 0; i < traffic.GetCount(); ++i) {
        const Conversation* conversation = traffic.GetConversation(i);
        if (conversation->GetTuple() == nullptr)
            continue;
        Tuple* own = MergeTuple(*conversation->GetTuple(), KEY_Source);
        Conversation temporary(own);
        temporary.CopyTraffic(conversation->GetTraffic());
        bool created = false;
        Conversation* found = target.FindOrAddConversation(temporary, &created);
        // A new entry already came with the copied traffic, so adding it again would count it
        // twice. With 100 bytes in one conversation and 50 in another that merges to the same
        // tuple, the first creates the entry with 100 and the second brings it to 150.
        if (found != nullptr && !created)
            found->AddConversation(temporary);
    }
}

Environment::~Environment()
{
    // The same order as Clear; the program-wide reference-session map may
    // be gone already at program end, so it is not touched here.
    EndMerge();
    // The sets are not deleted, only emptied and detached, so one that outlives this environment
    // no longer refers to it. The name tables go last, as members, after the hosts that point at
    // their entries.
    EmptyTrafficSets(true);
    m_Tuples->RemoveAll();
    m_Interfaces.DeleteAll();
    m_Hosts.Clear();
}

// Puts the set at the head of a doubly linked list whose links lie in the sets themselves. The old
// links are overwritten without a look, so a set listed in another environment has to be unlisted
// there first.
void Environment::ListTrafficSet(Traffic& set)
{
    const std::lock_guard<std::mutex> lock(m_TrafficSetsLock);
    set.m_ListedIn = this;
    set.m_PreviousListed = nullptr;
    set.m_NextListed = m_TrafficSets;
    if (m_TrafficSets != nullptr)
        m_TrafficSets->m_PreviousListed = &set;
    m_TrafficSets = &set;
}

void Environment::UnlistTrafficSet(Traffic& set)
{
    const std::lock_guard<std::mutex> lock(m_TrafficSetsLock);
    // Read under the lock because the environment clears m_ListedIn under it when it goes. A set
    // that is not in this list is left alone, so a second call does nothing.
    if (set.m_ListedIn != this)
        return;
    if (set.m_PreviousListed != nullptr)
        set.m_PreviousListed->m_NextListed = set.m_NextListed;
    else
        m_TrafficSets = set.m_NextListed;
    if (set.m_NextListed != nullptr)
        set.m_NextListed->m_PreviousListed = set.m_PreviousListed;
    set.m_ListedIn = nullptr;
    set.m_PreviousListed = nullptr;
    set.m_NextListed = nullptr;
}

// RemoveAll runs with the lock held, and one thread cannot take a std::mutex twice, so emptying a
// set must not list or unlist a set of this environment. The lock also keeps sets from leaving the
// list during the walk.
void Environment::EmptyTrafficSets(bool unlist)
{
    const std::lock_guard<std::mutex> lock(m_TrafficSetsLock);
    for (Traffic* set = m_TrafficSets; set != nullptr;) {
        // Read before the links are cleared below, or the walk would stop after the first set.
        Traffic* next = set->m_NextListed;
        set->RemoveAll();
        if (unlist) {
            set->m_ListedIn = nullptr;
            set->m_PreviousListed = nullptr;
            set->m_NextListed = nullptr;
        }
        set = next;
    }
    if (unlist)
        m_TrafficSets = nullptr;
    // No counter refers to a removed tuple's number any more.
    if (m_Tuples)
        m_Tuples->ReleaseHeldNumbers();
}

void Environment::Initialize(const AdapterSet* adapters, ThreadWindowHandle window)
{
    m_MacTable.AttachLookups(window);
    m_IpTable.AttachLookups(window);
    m_IpxTable.AttachLookups(window);
    m_Adapters = adapters;
    m_Interfaces.Build(adapters);
}

void Environment::ReplaceAdapters(const AdapterSet* adapters)
{
    Clear(false);
    m_Adapters = adapters;
    m_Interfaces.Build(adapters);
}

// ---------------------------------------------------------------------------
// Per frame

Tuple* Environment::GetPacketTuple(Packet& frame, ConversationLink** link, bool* created)
{
    // Both counts mark where the entries made by this frame begin: with 10 hosts before and 12 at
    // the failure, only those at 10 and 11 can be taken out again. This relies on new entries
    // being placed at the end.
    const int hostsBefore = m_Hosts.GetCount();
    const int interfacesBefore = m_Interfaces.GetCount();
    HostAddress* source = nullptr;
    HostAddress* destination = nullptr;
    InterfaceInfo* interfaceInfo = nullptr;
    assert(frame.IsDecoded());
    // The first outgoing IP frame of an adapter without an address teaches
    // it the address here, before the frame's hosts are learnt; every frame
    // decoded after it sees the address.
    if (const std::uint32_t address = frame.GetAdapterAddressToLearn(); address != 0)
        frame.GetAdapter()->LearnIpAddress(address);
    try {
        source = m_Hosts.LearnSource(frame);
        destination = m_Hosts.LearnDestination(frame);
        if (const Adapter* adapter = frame.GetAdapter())
            interfaceInfo = m_Interfaces.FindOrAdd(static_cast<std::uint16_t>(adapter->GetInterfaceNumber()));
        // For a side without a host the pool gets the shared null host, not a null pointer. The
        // interface may be null, as for a frame without an adapter.
        return m_Tuples->FindOrAddTuple(frame, source != nullptr ? source : &g_NullHostAddress,
                                        destination != nullptr ? destination : &g_NullHostAddress, interfaceInfo,
                                        *m_References, link, created);
    } catch (const std::bad_alloc&) {
        // Only what this frame created goes again: an entry the table had
        // before, or a host known before, stays.
        if (interfaceInfo != nullptr && m_Interfaces.IndexOf(interfaceInfo) >= interfacesBefore)
            m_Interfaces.Remove(interfaceInfo);
        UndoNewHost(destination, hostsBefore);
        // When both sides are the same host, the call above may already have deleted it, so it
        // must not be passed on a second time.
        if (source != destination)
            UndoNewHost(source, hostsBefore);
        m_Hosts.UndoLostFrame();
        throw;
    }
}

void Environment::UndoNewHost(HostAddress* host, int hostsBefore)
{
    // The shared null host is not this frame's to delete, and a host in use is still pointed at by
    // a tuple or interface, so both stay. Past this check a host is deleted only if the table gave
    // it up.
    if (host == nullptr || host == &g_NullHostAddress || host->IsInUse())
        return;
    for (int i = hostsBefore; i < m_Hosts.GetCount(); ++i) {
        if (m_Hosts.GetAt(i) == host) {
            if (m_Hosts.Remove(host))
                delete host;
            return;
        }
    }
}

// ---------------------------------------------------------------------------
// Look-ups

bool Environment::OnNameReply(int kind, std::uint32_t wParam, std::uint32_t lParam)
{
    NameRequestTable* requests = nullptr;
    if (kind == ReplyIp)
        requests = m_IpTable.GetRequestTable();
    else if (kind == ReplyIpx)
        requests = m_IpxTable.GetRequestTable();
    if (requests == nullptr)
        return false;
    return requests->OnReply(wParam, lParam) != nullptr;
}

void Environment::ExpireNameRequests(const Timestamp& now)
{
    m_MacTable.ExpireRequests(now);
    m_IpTable.ExpireRequests(now);
    m_IpxTable.ExpireRequests(now);
}

void Environment::SetNameLookupClock(const NameRequestTable::Clock& clock)
{
    m_MacTable.SetLookupClock(clock);
    m_IpTable.SetLookupClock(clock);
    m_IpxTable.SetLookupClock(clock);
}

int Environment::SetNameLookup(int mask, bool on)
{
    // Mask 3 changes no switch, as bit 4 is missing. Mask 5 sets the MAC and IP switches and
    // returns 4, since the IP bit is not part of the result.
    if ((mask & LookupOn) != 0) {
        m_MacTable.SetLookupOn(on);
        if ((mask & LookupIp) != 0)
            m_IpTable.SetLookupOn(on);
        if ((mask & LookupIpx) != 0)
            m_IpxTable.SetLookupOn(on);
    }
    return mask & (LookupIpx | LookupOn);
}

// ---------------------------------------------------------------------------
// Reset, self-check, dumps

void Environment::Clear(bool rebuild)
{
    // The merge maps hold plain pointers to objects freed below, so they go first.
    EndMerge();
    // The conversations go before the tuples they point to (a set's look-up
    // of a tuple would otherwise meet a freed tuple, or a new one made at a
    // freed tuple's address), and the tuples before the hosts they point to.
    EmptyTrafficSets(false);
    m_Tuples->RemoveAll();
    // Interface entries point at hosts and hosts at name entries, so each table is emptied before
    // the one it points into.
    m_Interfaces.DeleteAll();
    m_Hosts.Clear();
    m_MacTable.Clear(rebuild);
    m_IpTable.Clear(rebuild);
    m_IpxTable.Clear(rebuild);
    // Endpoints learnt before the restart say nothing about the traffic
    // after it.
    m_References->RemoveAll();
    if (rebuild)
        m_Interfaces.Build(m_Adapters);
}

bool Environment::CheckIntegrity(int part, bool force)
{
    switch (part) {
    case 0:
        return m_Tuples->CheckIntegrity(force) && m_Interfaces.CheckIntegrity() && m_Hosts.CheckIntegrity(force)
               && m_IpTable.CheckIntegrity() && m_IpxTable.CheckIntegrity();
    case 1:
        return m_Tuples->CheckIntegrity(force);
    case 2:
        return m_Interfaces.CheckIntegrity();
    case 3:
        return m_Hosts.CheckIntegrity(force);
    case 5:
        return m_IpTable.CheckIntegrity();
    case 6:
        return m_IpxTable.CheckIntegrity();
    default:
        return false;
    }
}

std::string Environment::Format(int part, std::uint32_t flags) const
{
    const bool useNames = (flags & 1) != 0;
    switch (part) {
    case 0:
        return m_Tuples->Format(useNames) + m_Interfaces.Format() + m_Hosts.FormatAll(useNames) + m_IpTable.Format()
               + m_IpxTable.Format();
    case 1:
        return m_Tuples->Format(useNames);
    case 2:
        return m_Interfaces.Format();
    case 3:
        return m_Hosts.FormatAll(useNames);
    case 5:
        return m_IpTable.Format();
    case 6:
        return m_IpxTable.Format();
    default:
        return std::string();
    }
}

// ---------------------------------------------------------------------------
// Entries

MacAddress* Environment::GetOrCreateMac(const std::uint8_t* bytes, bool startLookup)
{
    return m_MacTable.GetOrCreate(bytes, startLookup);
}

IpAddress* Environment::GetOrCreateIp(const std::uint8_t* bytes, bool startLookup)
{
    static const std::uint8_t kZero[IpAddress::Length] = {};
    // A null pointer is treated like the zero address, so a caller has to check the result before
    // using it. The MAC and IPX versions pass the bytes on as they are.
    if (bytes == nullptr || std::memcmp(bytes, kZero, sizeof kZero) == 0)
        return nullptr;
    return m_IpTable.GetOrCreate(bytes, startLookup);
}

IpxAddress* Environment::GetOrCreateIpx(const std::uint8_t* bytes, bool startLookup)
{
    return m_IpxTable.GetOrCreate(bytes, startLookup);
}

// ---------------------------------------------------------------------------
// Private environments

bool Environment::AddTuple(std::unique_ptr<Tuple> tuple, bool withHosts)
{
    if (tuple == nullptr)
        return false;
    Tuple* raw = tuple.get();
    if (!m_Tuples->Add(std::move(tuple)))
        return false;
    if (withHosts) {
        AddKnownHost(raw->GetSource(), false);
        if (raw->GetDestination() != raw->GetSource())
            AddKnownHost(raw->GetDestination(), false);
    }
    return true;
}

InterfaceInfo* Environment::AddInterface(std::unique_ptr<InterfaceInfo> entry, bool withHost)
{
    if (entry == nullptr)
        return nullptr;
    HostAddress* host = entry->GetHost();
    InterfaceInfo* placed = m_Interfaces.Place(std::move(entry));
    if (withHost && placed != nullptr)
        AddKnownHost(host, false);
    return placed;
}

bool Environment::AddKnownHost(HostAddress* host, bool withEntries)
{
    // TakeOwnership stands last because it changes the host: a null or constant host is turned
    // away before it. A host it refuses is not added.
    if (host == nullptr || host->IsConstant() || !host->TakeOwnership(&m_Hosts))
        return false;
    if (withEntries) {
        // An entry nobody owns yet goes to its table, unless the table has
        // one of that address already.
        if (host->HasMac() && IsUnclaimed(*host->GetMac(), host) && !m_MacTable.FindEntry(*host->GetMac()))
            m_MacTable.Insert(std::unique_ptr<MacAddress>(host->GetMac()), false);
        if (host->HasIp() && IsUnclaimed(*host->GetIp(), host) && !m_IpTable.FindEntry(*host->GetIp()))
            m_IpTable.Insert(std::unique_ptr<IpAddress>(host->GetIp()), false);
        if (host->HasIpx() && IsUnclaimed(*host->GetIpx(), host) && !m_IpxTable.FindEntry(*host->GetIpx()))
            m_IpxTable.Insert(std::unique_ptr<IpxAddress>(host->GetIpx()), false);
    }
    return m_Hosts.AddHost(host);
}

void Environment::BeginMerge()
{
    m_Maps = std::make_unique<MergeMaps>();
    m_Merging = true;
}

void Environment::EndMerge()
{
    m_Maps.reset();
    m_Merging = false;
}

// Looks in the map of this merge, then in the pool for an equivalent tuple, and only then makes a
// copy whose hosts and interface are merged in turn. Outside a merge the map step falls away. The
// map is keyed by the foreign object's address, so that object must stay alive until EndMerge.
Tuple* Environment::MergeTuple(const Tuple& foreign, std::uint32_t /*keyFlags*/, bool* created)
{
    if (created != nullptr)
        *created = false;
    if (m_Maps != nullptr) {
        const auto it = m_Maps->m_Tuples.find(&foreign);
        if (it != m_Maps->m_Tuples.end())
            return it->second;
    }
    auto* own = static_cast<Tuple*>(m_Tuples->FindEquivalent(foreign, true));
    if (own == nullptr) {
        // No hosts from the copy: the own hosts are set below.
        auto tuple = std::make_unique<Tuple>(foreign, SafeObject::NullCopy);
        tuple->SetHost(foreign.GetSource() != nullptr ? MergeHost(*foreign.GetSource()) : &g_NullHostAddress,
                       Tuple::SideSource);
        tuple->SetHost(foreign.GetDestination() != nullptr ? MergeHost(*foreign.GetDestination())
                                                           : &g_NullHostAddress,
                       Tuple::SideDestination);
        if (foreign.GetInterface() != InterfaceInfo::kNoInterface) {
            const InterfaceInfo bare(foreign.GetInterface());
            if (InterfaceInfo* entry = MergeInterface(bare))
                tuple->SetKeyValue(entry->GetNumber(), KEY_Interface);
        }
        own = tuple.get();
        m_Tuples->Add(std::move(tuple));
        if (created != nullptr)
            *created = true;
    }
    if (m_Maps != nullptr)
        m_Maps->m_Tuples.emplace(&foreign, own);
    return own;
}

InterfaceInfo* Environment::MergeInterface(const InterfaceInfo& foreign, bool* created)
{
    if (created != nullptr)
        *created = false;
    if (m_Maps != nullptr) {
        // Keyed by number, not by address as the other maps are: MergeTuple passes a local object,
        // and a later one may lie at the same address. The first entry of a number wins; a later
        // one that brings a host does not change it.
        const auto it = m_Maps->m_Interfaces.find(foreign.GetNumber());
        if (it != m_Maps->m_Interfaces.end())
            return it->second;
    }
    InterfaceInfo* own = m_Interfaces.Find(foreign);
    if (own == nullptr) {
        auto copy = std::make_unique<InterfaceInfo>(foreign, SafeObject::NullCopy);
        if (foreign.GetHost() != nullptr)
            copy->SetHost(MergeHost(*foreign.GetHost()));
        own = m_Interfaces.Place(std::move(copy));
        if (created != nullptr)
            *created = true;
    }
    if (m_Maps != nullptr && own != nullptr)
        m_Maps->m_Interfaces.emplace(foreign.GetNumber(), own);
    return own;
}

HostAddress* Environment::MergeHost(const HostAddress& foreign, bool* created)
{
    if (created != nullptr)
        *created = false;
    if (!foreign.HasAnyAddress())
        return &g_NullHostAddress;
    if (m_Maps != nullptr) {
        const auto it = m_Maps->m_Hosts.find(&foreign);
        if (it != m_Maps->m_Hosts.end())
            return it->second;
    }
    HostAddress* own = m_Hosts.FindEqual(foreign);
    if (own != nullptr) {
        // Only gaps are filled: if the host found has just an IP address and the foreign one has a
        // MAC and an IP address, the MAC is added and the IP stays as it was.
        if (foreign.HasMac() && !own->HasMac())
            own->SetMac(MergeMac(*foreign.GetMac()), foreign.GetMacState());
        if (foreign.HasIp() && !own->HasIp())
            own->SetIp(MergeIp(*foreign.GetIp()), foreign.GetIpState());
        if (foreign.HasIpx() && !own->HasIpx())
            own->SetIpx(MergeIpx(*foreign.GetIpx()), foreign.GetIpxState());
    } else {
        // The new host must not refer to entries of the other environment, so each address is set
        // to its counterpart from this environment's tables, along with the foreign state.
        auto host = std::make_unique<HostAddress>(foreign, SafeObject::NullCopy);
        if (foreign.HasMac())
            host->SetMac(MergeMac(*foreign.GetMac()), foreign.GetMacState());
        if (foreign.HasIp())
            host->SetIp(MergeIp(*foreign.GetIp()), foreign.GetIpState());
        if (foreign.HasIpx())
            host->SetIpx(MergeIpx(*foreign.GetIpx()), foreign.GetIpxState());
        // The unique_ptr holds the host until AddHost has accepted it. On refusal the host is
        // deleted at the return and the null host stands in, without being noted in the map.
        host->SetOwner(&m_Hosts);
        if (!m_Hosts.AddHost(host.get()))
            return &g_NullHostAddress;
        own = host.release();
        if (created != nullptr)
            *created = true;
    }
    if (m_Maps != nullptr)
        m_Maps->m_Hosts.emplace(&foreign, own);
    return own;
}

namespace {

// Serves the three address kinds, which differ in table, map and null entry. Input that is not
// valid and an entry the table refuses both give the null entry, not a null pointer, so callers
// can store the result unchecked.
template <class Entry, class Table, class Map>
Entry* MergeEntry(const Entry& foreign, Entry& nullEntry, Table& table, Map* map, bool* created)
{
    if (created != nullptr)
        *created = false;
    if (!foreign.IsValid() || &foreign == &nullEntry)
        return &nullEntry;
    if (map != nullptr) {
        const auto it = map->find(&foreign);
        if (it != map->end())
            return it->second;
    }
    Entry* own = table.FindEntry(foreign);
    if (own == nullptr) {
        auto copy = std::make_unique<Entry>(foreign);
        own = copy.get();
        if (!table.Insert(std::move(copy), false))
            return &nullEntry;
        if (created != nullptr)
            *created = true;
    }
    if (map != nullptr)
        map->emplace(&foreign, own);
    return own;
}

} // namespace

MacAddress* Environment::MergeMac(const MacAddress& foreign, bool* created)
{
    // Outside a merge there are no maps, so a null map goes in and MergeEntry relies on the table
    // alone.
    return MergeEntry(foreign, g_NullMacAddress, m_MacTable, m_Maps ? &m_Maps->m_Mac : nullptr, created);
}

IpAddress* Environment::MergeIp(const IpAddress& foreign, bool* created)
{
    return MergeEntry(foreign, g_NullIpAddress, m_IpTable, m_Maps ? &m_Maps->m_Ip : nullptr, created);
}

IpxAddress* Environment::MergeIpx(const IpxAddress& foreign, bool* created)
{
    return MergeEntry(foreign, g_NullIpxAddress, m_IpxTable, m_Maps ? &m_Maps->m_Ipx : nullptr, created);
}
