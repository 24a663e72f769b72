// HostIndex: filing hosts under their MAC, IP and IPX keys and moving them
// between the learning-state lists of a network address.
#include "capture/hosts/HostIndex.h"

#include <algorithm>

#include "foundation/StringPrintf.h"

namespace {

// A broadcast or group MAC address names no single station, so a network
// address seen with it binds to nothing.
bool HasGroupMac(const HostAddress& host)
{
    // The lowest bit of the first octet is the group bit: 01:00:5E:… and FF:FF:… give 1, a station
    // address such as 00:1B:… gives 0. A host without a MAC counts as no group.
    return host.HasMac() && (host.GetMac()->GetAddressBytes()[0] & 0x01) != 0;
}

} // namespace

// ---------------------------------------------------------------------------
// HostIndexList

const NameEntry* HostIndexListIP::GetAddress(const HostAddress& host) const
{
    return host.HasIp() ? host.GetIp() : nullptr;
}

int HostIndexListIP::CompareAddress(const HostAddress& host, const NameEntry& entry) const
{
    // The -1 for an entry of another address kind, or for a host without an IP address, only means
    // "no match"; it tells nothing about order.
    const auto* ip = dynamic_cast<const IpAddress*>(&entry);
    return ip != nullptr && host.HasIp() ? CompareIpAddresses(*host.GetIp(), *ip, true) : -1;
}

const NameEntry* HostIndexListIPX::GetAddress(const HostAddress& host) const
{
    return host.HasIpx() ? host.GetIpx() : nullptr;
}

int HostIndexListIPX::CompareAddress(const HostAddress& host, const NameEntry& entry) const
{
    const auto* ipx = dynamic_cast<const IpxAddress*>(&entry);
    return ipx != nullptr && host.HasIpx() ? CompareIpxAddresses(*host.GetIpx(), *ipx, true) : -1;
}

// ---------------------------------------------------------------------------
// HostIndexElementMAC

HostAddress* HostIndexElementMAC::Learn(HostAddress* host, bool lookupOnly)
{
    // A look-up ends here with null and changes nothing. Otherwise the IP address leads: a host
    // that also has an IPX address is filed under both by AddByIp. A broadcast address is passed
    // as otherDone, which together with PrimaryTakes keeps the host out of the primary list and
    // files it in the one map only.
    if (lookupOnly)
        return nullptr;
    HostAddress* result;
    if (host->HasIp())
        result = AddByIp(host, host->GetIp()->GetKind() == IpAddress::KindBroadcast);
    else if (host->HasIpx())
        result = AddByIpx(host, host->GetIpx()->GetKind() == IpxAddress::KindBroadcast);
    else
        result = AddPrimary(host);
    // Only a host that is itself filed leaves its initial state. When it was merged into a known
    // host, that one is returned and the given host keeps HostAddressInitDst or
    // HostAddressInitSrc.
    if (result == host) {
        if (host->GetMacState() == HostAddressInitDst)
            host->SetMacState(HostAddressProvisional);
        else if (host->GetMacState() == HostAddressInitSrc)
            host->SetMacState(HostAddressAuthoritative);
    }
    return result;
}

HostAddress* HostIndexElementMAC::AddPrimary(HostAddress* host)
{
    // Remembers whether the list was made by this call, so that a failed AddOrMerge takes away
    // only a list that is still empty and never one that held hosts before.
    bool created = false;
    if (!m_Primary) {
        m_Primary.emplace();
        created = true;
        AdvanceHostLearningEpoch();
    }
    try {
        return m_Primary->AddOrMerge(host);
    } catch (...) {
        if (created)
            m_Primary.reset();
        throw;
    }
}

HostAddress* HostIndexElementMAC::JoinPrimary(HostAddress* host, bool& joined)
{
    // Membership has to be read before AddPrimary, since afterwards the host is a member either
    // way. With joined set only for a real append, a later rollback cannot throw out a host that
    // was in the list all along.
    const bool member = m_Primary && m_Primary->Contains(host);
    HostAddress* result = AddPrimary(host);
    joined = result == host && !member;
    return result;
}

void HostIndexElementMAC::LeavePrimary(const HostAddress* host) noexcept
{
    if (m_Primary && m_Primary->Remove(host) && m_Primary->IsEmpty()) {
        m_Primary.reset();
        AdvanceHostLearningEpoch();
    }
}

// With both addresses, a call with otherDone false first runs AddByIpx with otherDone true. That
// inner call does the primary step and the IPX entry, and the host it returns, possibly another
// one, is then filed by IP. The true flag ends the recursion after one level. A host without an
// IPX address does the primary step here.
HostAddress* HostIndexElementMAC::AddByIp(HostAddress* host, bool otherDone)
{
    // A host that joined the primary list here leaves it again when memory
    // runs out for its map entry: nothing of a failed frame side stays.
    HostAddress* const given = host;
    bool joined = false;
    if (!otherDone && host->HasIpx())
        host = AddByIpx(host, true);
    else if (PrimaryTakes(*host))
        host = JoinPrimary(host, joined);
    bool created = false;
    if (!m_IpMap) {
        m_IpMap.emplace();
        created = true;
        AdvanceHostLearningEpoch();
    }
    try {
        return m_IpMap->Add(host);
    } catch (...) {
        if (created)
            m_IpMap.reset();
        if (joined)
            LeavePrimary(given);
        throw;
    }
}

// Mirror of AddByIp. Learn comes here first only for hosts without an IP address; for a host with
// both, AddByIp makes the call and sets otherDone.
HostAddress* HostIndexElementMAC::AddByIpx(HostAddress* host, bool otherDone)
{
    HostAddress* const given = host;
    bool joined = false;
    if (!otherDone && host->HasIp())
        host = AddByIp(host, true);
    else if (PrimaryTakes(*host))
        host = JoinPrimary(host, joined);
    bool created = false;
    try {
        // The map is allocated inside the try block because that step can fail too, and a host
        // that has just joined the primary list must then leave it again.
        if (!m_IpxMap) {
            m_IpxMap = std::make_unique<HostAddressIpxMap>();
            created = true;
            AdvanceHostLearningEpoch();
        }
        return m_IpxMap->Add(host);
    } catch (...) {
        if (created)
            m_IpxMap.reset();
        if (joined)
            LeavePrimary(given);
        throw;
    }
}

bool HostIndexElementMAC::PrimaryTakesIp(const IpAddress& ip) const
{
    if (ip.GetKind() == IpAddress::KindBroadcast)
        return false;
    const HostAddress* primary = m_Primary ? m_Primary->GetFirst() : nullptr;
    if (primary != nullptr && primary->GetIp()->IsValid())
        return false;
    // An address that a further host of this MAC already holds stays with
    // that host: a new primary host would be left in the primary list while
    // the map hands back the further host, and a primary host taking it too
    // would give two hosts of the same addresses. (Only after a primary host
    // was removed does an element hold such a host while it has no primary
    // host, or one that lacks the address.)
    return !m_IpMap || m_IpMap->FindList(GetIpKey(ip)) == nullptr;
}

bool HostIndexElementMAC::PrimaryTakesIpx(const IpxAddress& ipx) const
{
    if (ipx.GetKind() == IpxAddress::KindBroadcast)
        return false;
    const HostAddress* primary = m_Primary ? m_Primary->GetFirst() : nullptr;
    if (primary != nullptr && primary->GetIpx()->IsValid())
        return false;
    return !m_IpxMap || m_IpxMap->FindList(GetIpxKey(ipx)) == nullptr;
}

bool HostIndexElementMAC::PrimaryTakes(const HostAddress& host) const
{
    // A host with an IP and an IPX address joins only a primary host that
    // takes both: one holding another IP address keeps its list to itself.
    return (!host.HasIp() || PrimaryTakesIp(*host.GetIp())) && (!host.HasIpx() || PrimaryTakesIpx(*host.GetIpx()));
}

bool HostIndexElementMAC::IsPrimaryMissing() const
{
    if (m_Primary)
        return false;
    // The walk over the lists collects into one flag. Hosts under a broadcast address don't count,
    // as PrimaryTakes refuses them and an element holding nothing else rightly has no primary
    // host.
    bool missing = false;
    if (m_IpMap) {
        m_IpMap->ForEachList([&missing](std::uint64_t, const HostAddressList* list) {
            for (const HostAddress* host : list->GetHosts())
                missing = missing || host->GetIp()->GetKind() != IpAddress::KindBroadcast;
        });
    }
    if (m_IpxMap) {
        m_IpxMap->ForEachList([&missing](std::uint64_t, const HostAddressList* list) {
            for (const HostAddress* host : list->GetHosts())
                missing = missing || host->GetIpx()->GetKind() != IpxAddress::KindBroadcast;
        });
    }
    return missing;
}

// The epoch advances on every call, even when the host was in neither map. The element itself
// stays, though it may now be empty: erasing it is up to the index.
void HostIndexElementMAC::LeaveMaps(const HostAddress* host, bool ip, bool ipx) noexcept
{
    if (ip && m_IpMap) {
        m_IpMap->Remove(host);
        if (m_IpMap->IsEmpty())
            m_IpMap.reset();
    }
    if (ipx && m_IpxMap) {
        m_IpxMap->Remove(host);
        if (m_IpxMap->IsEmpty())
            m_IpxMap.reset();
    }
    AdvanceHostLearningEpoch();
}

// The emplace discards a primary list that already exists together with its entries, which is why
// the element must have none. The maps are left as they are, so the host stays filed there as
// well.
void HostIndexElementMAC::SetPrimary(HostAddress* host) noexcept
{
    // The first member of a list is kept in place: nothing is allocated.
    m_Primary.emplace();
    m_Primary->AddOrMerge(host);
    AdvanceHostLearningEpoch();
}

void HostIndexElementMAC::Clear()
{
    AdvanceHostLearningEpoch();
    m_Primary.reset();
    m_IpMap.reset();
    m_IpxMap.reset();
}

int HostIndexElementMAC::Count() const
{
    // This counts entries, not distinct hosts: one host in the primary list and in a map adds to
    // both parts. HostIndex relies only on zero meaning that the element holds nothing.
    return (m_Primary ? m_Primary->GetCount() : 0) + (m_IpMap ? m_IpMap->GetCount() : 0) +
           (m_IpxMap ? m_IpxMap->GetCount() : 0);
}

bool HostIndexElementMAC::Contains(const HostAddress* host) const
{
    return (m_Primary && m_Primary->Contains(host)) || (m_IpMap && m_IpMap->Contains(host)) ||
           (m_IpxMap && m_IpxMap->Contains(host));
}

// The result tells that some part of the element emptied and was dropped, not that the host was
// found. HostIndex::Remove therefore ignores it and asks Count instead.
bool HostIndexElementMAC::Remove(const HostAddress* host)
{
    AdvanceHostLearningEpoch();
    bool deleted = false;
    if (m_Primary) {
        m_Primary->Remove(host);
        if (m_Primary->IsEmpty()) {
            m_Primary.reset();
            deleted = true;
        }
    }
    if (m_IpMap) {
        // A map is searched only when the host has an address of its kind, so the host must still
        // carry the address it was filed under.
        if (host->HasIp())
            m_IpMap->Remove(host);
        if (m_IpMap->IsEmpty()) {
            m_IpMap.reset();
            deleted = true;
        }
    }
    if (m_IpxMap) {
        if (host->HasIpx())
            m_IpxMap->Remove(host);
        if (m_IpxMap->IsEmpty()) {
            m_IpxMap.reset();
            deleted = true;
        }
    }
    return deleted;
}

// ---------------------------------------------------------------------------
// HostIndexElementNetwork

HostIndexElementNetwork::~HostIndexElementNetwork()
{
    // The lists go back to the slab they came from, so a slab given to the element must outlive
    // it.
    for (int kind = 0; kind < ListKindCount; ++kind)
        DeleteList(static_cast<ListKind>(kind));
}

// The slot must be empty on entry, since a list already there would be overwritten and lost. It is
// set only after construction succeeded; on a throw the raw block goes back to the slab or the
// heap and the slot stays null.
void HostIndexElementNetwork::MakeList(ListKind kind)
{
    if (m_ListSlab == nullptr) {
        void* place = ::operator new(GetListSize());
        try {
            m_Lists[kind] = ConstructList(place);
        } catch (...) {
            ::operator delete(place);
            throw;
        }
        return;
    }
    void* place = m_ListSlab->Allocate();
    try {
        m_Lists[kind] = ConstructList(place);
    } catch (...) {
        m_ListSlab->Deallocate(place);
        throw;
    }
}

void HostIndexElementNetwork::DeleteList(ListKind kind) noexcept
{
    HostIndexList* list = m_Lists[kind];
    if (list == nullptr)
        return;
    // The slot is cleared first, so the element never points at a destroyed list. The destructor
    // is called by hand because the list was built in place in a raw block, which then returns to
    // where MakeList got it.
    m_Lists[kind] = nullptr;
    list->~HostIndexList();
    if (m_ListSlab != nullptr)
        m_ListSlab->Deallocate(list);
    else
        ::operator delete(list);
}

HostAddress* HostIndexElementNetwork::AddTo(ListKind kind, HostAddressState state, HostAddress* host)
{
    // The state is written before the list is touched. It therefore stays written when the host is
    // merged into another member or when making the list or the entry throws.
    SetState(*host, state);
    return WithList(kind, [&](HostIndexList& list) { return list.AddOrMerge(host); });
}

HostAddress* HostIndexElementNetwork::AddAuthoritative(HostAddress* host)
{
    return AddTo(ListAuthoritative, HostAddressAuthoritative, host);
}

HostAddress* HostIndexElementNetwork::AddProvisional(HostAddress* host)
{
    return AddTo(ListProvisional, HostAddressProvisional, host);
}

HostAddress* HostIndexElementNetwork::AddMisrouted(HostAddress* host)
{
    return AddTo(ListMisrouted, HostAddressMisrouted, host);
}

HostAddress* HostIndexElementNetwork::AddDuplicate(HostAddress* host)
{
    return AddTo(ListDuplicate, HostAddressDuplicate, host);
}

void HostIndexElementNetwork::DropIfEmpty(ListKind kind)
{
    // A null slot means "no such list" throughout this class. LearnSighting, for one, takes a mere
    // non-null slot as proof that the address is bound, so an empty list left behind would change
    // how later hosts are filed.
    if (m_Lists[kind] && m_Lists[kind]->IsEmpty()) {
        DeleteList(kind);
        AdvanceHostLearningEpoch();
    }
}

HostAddress* HostIndexElementNetwork::Insert(HostAddress* host, bool)
{
    // The first host of an address has nobody to conflict with, so its own state picks the list
    // and no other host moves. For a state not named here the element stays empty and
    // HostIndex::Add erases it again.
    switch (GetState(*host)) {
    case HostAddressInitDst:
    case HostAddressProvisional: return AddProvisional(host);
    case HostAddressInitSrc:
    case HostAddressAuthoritative: return AddAuthoritative(host);
    case HostAddressMisrouted: return AddMisrouted(host);
    case HostAddressDuplicate: return AddDuplicate(host);
    default: return nullptr;
    }
}

HostAddress* HostIndexElementNetwork::Learn(HostAddress* host, bool)
{
    HostAddress* result = nullptr;
    switch (GetState(*host)) {
    case HostAddressInitSrc:
    case HostAddressAuthoritative: result = LearnClaim(host); break;
    case HostAddressMisrouted:
    case HostAddressDuplicate: {
        // Hosts already marked misrouted or duplicate join only a list that exists; none is made
        // for them. The host is returned only when this call appended it: a merge into another
        // member, or a host that was a member before, gives null.
        const ListKind kind = GetState(*host) == HostAddressMisrouted ? ListMisrouted : ListDuplicate;
        if (m_Lists[kind]) {
            const bool member = m_Lists[kind]->Contains(host);
            HostAddress* merged = m_Lists[kind]->AddOrMerge(host);
            result = merged == host && !member ? host : nullptr;
        }
        break;
    }
    case HostAddressInitDst:
    case HostAddressProvisional: result = LearnSighting(host); break;
    default: return nullptr;
    }
    // FindBound or AddOrMerge may hand back a host listed earlier; only then is the new one merged
    // into it. A null result, as for a group MAC on a bound address, merges nothing.
    if (result != nullptr && result != host)
        result->MergeMissing(*host);
    return result;
}

HostAddress* HostIndexElementNetwork::LearnClaim(HostAddress* host)
{
    // Room is made in every list that takes other members before any of
    // them changes: when memory runs out, nothing but the host's own entry
    // has changed (the host table puts that back).
    HostIndexList* authoritative = m_Lists[ListAuthoritative];
    if (authoritative != nullptr && authoritative->FindMatch(host) == nullptr) {
        // A second station claims the address: every claimant becomes a
        // duplicate (the authoritative list gives way to the duplicate one).
        // (An authoritative list has no provisional one beside it.)
        MakeRoom(ListDuplicate, static_cast<std::size_t>(authoritative->GetCount()) + 1);
        // The claimant goes in first, and UndoClaim depends on that. With A authoritative and B
        // claiming, room is made for 1 + 1 = 2, the duplicate list becomes B, A and the
        // authoritative list goes. A third claimant C finds no authoritative list but a duplicate
        // one, and is appended: B, A, C.
        HostAddress* result = AddDuplicate(host);
        for (HostAddress* member : authoritative->GetHosts()) {
            SetState(*member, HostAddressDuplicate);
            m_Lists[ListDuplicate]->AddOrMerge(member);
        }
        DeleteList(ListAuthoritative);
        AdvanceHostLearningEpoch();
        return result;
    }
    // Once an address is in dispute, a further claim never makes one station authoritative again;
    // it only adds a duplicate.
    if (authoritative == nullptr && m_Lists[ListDuplicate])
        return AddDuplicate(host);
    HostIndexList* provisional = m_Lists[ListProvisional];
    // Room is made for all provisional members, although the claimant, its matches and group MACs
    // won't move. The misrouted list may thus be made and stay empty, hence the DropIfEmpty calls
    // on both ways out.
    if (provisional != nullptr)
        MakeRoom(ListMisrouted, static_cast<std::size_t>(provisional->GetCount()));
    HostAddress* result;
    try {
        // This must come before the walk below, which looks up each provisional member in the
        // authoritative list and needs that list to exist.
        result = AddAuthoritative(host);
    } catch (...) {
        DropIfEmpty(ListMisrouted);
        throw;
    }
    if (provisional != nullptr) {
        // The claimant may itself have been seen as a destination earlier. It is taken out first
        // so that it doesn't end up misrouted at the address it has just claimed.
        provisional->Remove(host);
        // The address is bound now: a station it was only seen with as a
        // destination is misrouted; a group MAC binds nothing and leaves the
        // index.
        for (HostAddress* member : provisional->GetHosts()) {
            // Example: P, Q and a group host G are provisional and P claims the address. P has
            // left the list, Q becomes misrouted, G is passed over and so is no longer held by
            // this element.
            if (m_Lists[ListAuthoritative]->FindMatch(member) != nullptr || HasGroupMac(*member))
                continue;
            AddMisrouted(member);
        }
        DeleteList(ListProvisional);
        AdvanceHostLearningEpoch();
        DropIfEmpty(ListMisrouted);
    }
    return result;
}

// Has to be asked before the claim is learned, as the claim changes the lists it reads, and must
// be kept in step with LearnClaim. With A authoritative, a claim by B gives ListAuthoritative,
// while a claim matching A gives ListKindCount.
HostIndexElementNetwork::ListKind HostIndexElementNetwork::GetListMovedByClaim(const HostAddress& host) const
{
    // As LearnClaim decides.
    const HostIndexList* authoritative = m_Lists[ListAuthoritative];
    if (authoritative != nullptr)
        return authoritative->FindMatch(&host) == nullptr ? ListAuthoritative : ListKindCount;
    if (m_Lists[ListDuplicate] == nullptr && m_Lists[ListProvisional] != nullptr)
        return ListProvisional;
    return ListKindCount;
}

bool HostIndexElementNetwork::UndoClaim(ListKind moved, std::span<HostAddress* const> members) noexcept
{
    // Once the claimant has left, its authoritative list has gone with it, and the claim deleted
    // the provisional one. If either exists, the element has changed since and is left alone. What
    // follows restores lists only; the states the claim wrote into the hosts are not touched here.
    if (members.empty() || m_Lists[ListAuthoritative] != nullptr || m_Lists[ListProvisional] != nullptr)
        return false;
    if (moved == ListAuthoritative) {
        // The claim made the authoritative list the duplicate one (the
        // claimant first): without the claimant it is the same list.
        HostIndexList* duplicate = m_Lists[ListDuplicate];
        // After the claim of B against A the list was B, A; without B it is A, which must equal
        // the members exactly, order included. Then handing the pointer to the other slot is
        // enough, and nothing is allocated.
        if (duplicate == nullptr || !std::ranges::equal(duplicate->GetHosts(), members))
            return false;
        m_Lists[ListAuthoritative] = duplicate;
        m_Lists[ListDuplicate] = nullptr;
        AdvanceHostLearningEpoch();
        return true;
    }
    if (moved != ListProvisional || m_Lists[ListDuplicate] != nullptr)
        return false;
    // The claim moved the provisional members that stayed (in their order)
    // to a new misrouted list, which had room made for all of them.
    HostIndexList* misrouted = m_Lists[ListMisrouted];
    if (misrouted != nullptr) {
        const std::span<HostAddress* const> listed = misrouted->GetHosts();
        // Checks that the misrouted hosts are a subsequence of the members, as the claim may have
        // skipped some. For members P, Q, R the list P, R passes: P is found first, R further on.
        // R, P fails, because after R nothing is left to search, so the list has another origin.
        auto member = members.begin();
        for (HostAddress* host : listed) {
            member = std::find(member, members.end(), host);
            if (member == members.end())
                return false;
            ++member;
        }
    }
    try {
        if (misrouted == nullptr) {
            MakeList(ListProvisional);
        } else {
            // The misrouted list object is reused as the provisional one. The swap is undone below
            // if Reserve throws, so a false result leaves both slots as they were.
            m_Lists[ListProvisional] = misrouted;
            m_Lists[ListMisrouted] = nullptr;
        }
        m_Lists[ListProvisional]->Reserve(members.size());
    } catch (...) {
        if (misrouted == nullptr) {
            DeleteList(ListProvisional);
        } else {
            m_Lists[ListMisrouted] = misrouted;
            m_Lists[ListProvisional] = nullptr;
        }
        return false;
    }
    HostIndexList* provisional = m_Lists[ListProvisional];
    // The list is emptied and refilled instead of extended, so members the claim had skipped
    // return to their old places: P, R becomes P, Q, R again. Reserve ran before this point
    // because from here on there is no way back.
    while (!provisional->IsEmpty())
        provisional->Remove(provisional->GetFirst());
    for (HostAddress* host : members)
        provisional->AddOrMerge(host);
    AdvanceHostLearningEpoch();
    return true;
}

void HostIndexElementNetwork::MakeRoom(ListKind kind, std::size_t more)
{
    // Reserve is given the total, not the increase: a list of 3 with 2 more to come asks for 5. A
    // list made just for this is destroyed by WithList when Reserve throws.
    WithList(kind, [&](HostIndexList& list) { list.Reserve(static_cast<std::size_t>(list.GetCount()) + more); });
}

HostAddress* HostIndexElementNetwork::FindBound(const HostAddress* host) const
{
    // The provisional list is left out: its hosts were only seen as destinations and bind nothing.
    // A match there is found by AddOrMerge when LearnSighting adds the host to that list.
    for (const ListKind kind : {ListAuthoritative, ListDuplicate, ListMisrouted}) {
        if (m_Lists[kind]) {
            if (HostAddress* match = m_Lists[kind]->FindMatch(host))
                return match;
        }
    }
    return nullptr;
}

// While nothing is bound, each sighting is provisional, group MACs included. Once A is
// authoritative, a frame sent to the address with MAC B files B as misrouted, and one with a group
// MAC files nothing and gives null.
HostAddress* HostIndexElementNetwork::LearnSighting(HostAddress* host)
{
    if (HostAddress* match = FindBound(host))
        return match;
    const bool bound = m_Lists[ListAuthoritative] || m_Lists[ListDuplicate] || m_Lists[ListMisrouted];
    if (!bound)
        return AddProvisional(host);
    // Seen with another MAC than the station(s) that claim it.
    if (HasGroupMac(*host))
        return nullptr;
    return AddMisrouted(host);
}

void HostIndexElementNetwork::Clear()
{
    AdvanceHostLearningEpoch();
    for (int kind = 0; kind < ListKindCount; ++kind)
        DeleteList(static_cast<ListKind>(kind));
}

int HostIndexElementNetwork::Count() const
{
    int count = 0;
    for (const auto& list : m_Lists)
        count += list ? list->GetCount() : 0;
    return count;
}

bool HostIndexElementNetwork::Contains(const HostAddress* host) const
{
    for (const auto& list : m_Lists) {
        if (list && list->Contains(host))
            return true;
    }
    return false;
}

bool HostIndexElementNetwork::Remove(const HostAddress* host)
{
    AdvanceHostLearningEpoch();
    bool found = false;
    // All four lists are tried without stopping at the first hit, so the host is gone from the
    // element whichever state it has now.
    for (int kind = 0; kind < ListKindCount; ++kind) {
        if (m_Lists[kind] && m_Lists[kind]->Remove(host)) {
            found = true;
            // An empty list would fail the self-check: it goes too.
            DropIfEmpty(static_cast<ListKind>(kind));
        }
    }
    return found;
}

// ---------------------------------------------------------------------------
// HostIndex

HostIndex::HostIndex(std::size_t elementSize, std::size_t listSize)
    : m_ElementSlab(elementSize, alignof(std::uint64_t)), m_ListSlab(listSize, alignof(std::uint64_t))
{
}

HostIndex::~HostIndex()
{
    // Runs in the body, while the slabs and the map still exist: the element destructors hand
    // their lists back to the list slab.
    DeleteElements();
}

HostIndexElement* HostIndex::NewElement()
{
    void* place = m_ElementSlab.Allocate();
    try {
        return ConstructElement(place, &m_ListSlab);
    } catch (...) {
        m_ElementSlab.Deallocate(place);
        throw;
    }
}

// The element's destructor may return lists to the list slab before the element's own block is
// freed. The pointer is dead afterwards, so callers must read Count and the result first.
void HostIndex::EraseElement(std::uint64_t key, HostIndexElement* element) noexcept
{
    m_Elements.Erase(key);
    element->~HostIndexElement();
    m_ElementSlab.Deallocate(element);
}

void HostIndex::DeleteElements() noexcept
{
    // One walk over the slots; the slabs then give their blocks back whole.
    m_Elements.ForEach([](std::uint64_t, HostIndexElement* element) { element->~HostIndexElement(); });
    // The map still holds pointers to destroyed elements at this point and has to be cleared. The
    // slabs come last, because destroying a network element still uses the list slab.
    m_Elements.Clear();
    m_ElementSlab.ReleaseAll();
    m_ListSlab.ReleaseAll();
}

HostAddress* HostIndex::Add(HostAddress* host, bool lookupOnly)
{
    // The switch is made before GetKey, so this call already uses the new key: with lookupOnly the
    // IP and IPX indexes key by MAC, otherwise by their own address. The MAC index keys the same
    // way in both cases.
    if (m_KeyByMac != lookupOnly) {
        // Find and Remove key by the other address from now on.
        m_KeyByMac = lookupOnly;
        AdvanceHostLearningEpoch();
    }
    const std::uint64_t key = GetKey(*host);
    if (key == NoKey)
        return nullptr;
    if (HostIndexElement* const* found = m_Elements.Find(key)) {
        HostIndexElement* existing = *found;
        // lookupOnly matters only for a missing element. An existing one learns the host in either
        // case.
        HostAddress* result = existing->Learn(host, false);
        if (existing->Count() == 0) {
            EraseElement(key, existing);
            AdvanceHostLearningEpoch();
        }
        return result;
    }
    if (lookupOnly)
        return host;
    // The slot is secured before the element exists, so that running out of memory while the map
    // grows leaves no element without an owner.
    m_Elements.ReserveForOneMore();
    HostIndexElement* element = NewElement();
    element->m_Sequence = m_NextSequence++;
    HostIndexElement* stored = element;
    m_Elements.InsertAbsent(key, std::move(stored));
    AdvanceHostLearningEpoch();
    try {
        // Insert may refuse the host and leave the element empty, or throw. Both ways erase the
        // new element again, so no key stays in the map without hosts.
        HostAddress* result = element->Insert(host, false);
        if (element->Count() == 0)
            EraseElement(key, element);
        return result;
    } catch (...) {
        EraseElement(key, element);
        throw;
    }
}

bool HostIndex::Remove(const HostAddress* host)
{
    // The key is computed from the host's present addresses, so a host must be removed before its
    // address changes; otherwise another element, or none, is found. False also covers a host that
    // was removed while others remain under the key.
    const std::uint64_t key = GetKey(*host);
    if (key == NoKey)
        return false;
    HostIndexElement* const* found = m_Elements.Find(key);
    if (found == nullptr)
        return false;
    HostIndexElement* element = *found;
    element->Remove(host);
    if (element->Count() != 0)
        return false;
    EraseElement(key, element);
    AdvanceHostLearningEpoch();
    return true;
}

// The match is by key alone: the element returned need not contain this very host. The pointer
// holds until the element is erased or the index is emptied.
HostIndexElement* HostIndex::Find(const HostAddress& host) const
{
    const std::uint64_t key = GetKey(host);
    if (key == NoKey)
        return nullptr;
    HostIndexElement* const* found = m_Elements.Find(key);
    return found == nullptr ? nullptr : *found;
}

std::vector<HostIndexElement*> HostIndex::GetOrderedElements() const
{
    std::vector<std::pair<std::uint64_t, HostIndexElement*>> entries;
    entries.reserve(m_Elements.Size());
    m_Elements.ForEach(
        [&entries](std::uint64_t key, HostIndexElement* element) { entries.emplace_back(key, element); });
    // Slot order in the map means nothing, so the order is built here. Sequence numbers are unique
    // within the index, which leaves no ties: elements 0 and 5 in bucket 3 and element 2 in bucket
    // 1 come out as 2, 5, 0.
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        const unsigned bucketA = HostAddressMap::GetBucket(a.first);
        const unsigned bucketB = HostAddressMap::GetBucket(b.first);
        if (bucketA != bucketB)
            return bucketA < bucketB;
        return a.second->m_Sequence > b.second->m_Sequence;
    });
    std::vector<HostIndexElement*> ordered;
    ordered.reserve(entries.size());
    for (const auto& entry : entries)
        ordered.push_back(entry.second);
    return ordered;
}

std::uint64_t HostIndexMAC::GetKey(const HostAddress& host) const
{
    return host.HasMac() ? GetMacKey(*host.GetMac()) : NoKey;
}

std::uint64_t HostIndexIP::GetKey(const HostAddress& host) const
{
    // The flag is the one set by the latest Add, so Find and Remove look under the same kind of
    // key as that call did.
    if (m_KeyByMac)
        return host.HasMac() ? GetMacKey(*host.GetMac()) : NoKey;
    return host.HasIp() ? GetIpKey(*host.GetIp()) : NoKey;
}

std::uint64_t HostIndexIPX::GetKey(const HostAddress& host) const
{
    if (m_KeyByMac)
        return host.HasMac() ? GetMacKey(*host.GetMac()) : NoKey;
    return host.HasIpx() ? GetIpxKey(*host.GetIpx()) : NoKey;
}

std::string HostIndexMAC::Format() const
{
    std::string text = "index\tsize\tlist...\n";
    int position = 0;
    for (const HostIndexElement* base : GetOrderedElements()) {
        const auto* element = dynamic_cast<const HostIndexElementMAC*>(base);
        if (element == nullptr) {
            text += StringPrintf("%d\t\tINVALID ELEMENT\n", position++);
            continue;
        }
        // The size is the sum from Count, so a host filed as primary and by IP gives 2 and appears
        // twice with the same pointer: PRIMARY=…; IP=….
        text += StringPrintf("%d\t%d\t", position++, element->Count());
        std::string parts;
        if (const HostAddressList* primary = element->GetPrimaryList())
            for (const HostAddress* host : primary->GetHosts())
                parts += StringPrintf("%sPRIMARY=%p", parts.empty() ? "" : "; ", static_cast<const void*>(host));
        auto appendMap = [&](const char* label, const HostAddressMap* map) {
            if (map == nullptr)
                return;
            map->ForEachList([&](std::uint64_t, const HostAddressList* list) {
                for (const HostAddress* host : list->GetHosts())
                    parts += StringPrintf("%s%s=%p", parts.empty() ? "" : "; ", label, static_cast<const void*>(host));
            });
        };
        appendMap("IP", element->GetIpMap());
        appendMap("IPX", element->GetIpxMap());
        text += parts;
        text += '\n';
    }
    text += '\n';
    return text;
}

std::string HostIndexNetwork::Format() const
{
    // The labels are indexed by ListKind and must keep its order. A new kind without a label would
    // leave a null pointer here.
    static const char* const labels[HostIndexElementNetwork::ListKindCount] = {"AUTH", "PROV", "MISR", "DUPL"};
    std::string text = "index\titems...\n";
    int position = 0;
    for (const HostIndexElement* base : GetOrderedElements()) {
        const auto* element = dynamic_cast<const HostIndexElementNetwork*>(base);
        if (element == nullptr) {
            text += StringPrintf("%d\t\tINVALID ELEMENT\n", position++);
            continue;
        }
        text += StringPrintf("%d\t\t", position++);
        bool first = true;
        for (int kind = 0; kind < HostIndexElementNetwork::ListKindCount; ++kind) {
            // Missing lists are skipped, so a line reads like AUTH[1]=p; MISR[2]=p, p, with "; "
            // between lists and ", " between members.
            const HostIndexList* list = element->GetList(static_cast<HostIndexElementNetwork::ListKind>(kind));
            if (list == nullptr)
                continue;
            if (!first)
                text += "; ";
            first = false;
            text += labels[kind];
            text += StringPrintf("[%d]=", list->GetCount());
            bool firstMember = true;
            for (const HostAddress* host : list->GetHosts()) {
                if (!firstMember)
                    text += ", ";
                firstMember = false;
                text += StringPrintf("%p", static_cast<const void*>(host));
            }
        }
        text += '\n';
    }
    text += '\n';
    return text;
}
