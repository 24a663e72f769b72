// HostTable: learning hosts from frames through the MAC, IP and IPX indexes.
#include "capture/hosts/HostTable.h"
#include "foundation/StringPrintf.h"
#include "foundation/ReserveForOneMore.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <new>

#include "capture/decode/DataLinkPackets.h"
#include "capture/decode/NetworkPackets.h"
#include "capture/decode/Packet.h"
#include "foundation/RunFlags.h"

namespace {

// A broadcast or group MAC address names no single station, so a network
// address seen with it binds to nothing.
bool HasGroupMac(const HostAddress& host)
{
    return host.HasMac() && (host.GetMac()->GetAddressBytes()[0] & 0x01) != 0;
}

bool IsNetworkProtocolIp(std::uint16_t protocol)
{
    return protocol == ProtocolNumber::NetworkIp || protocol == ProtocolNumber::NetworkArp;
}

bool IsNetworkProtocolIpx(std::uint16_t protocol)
{
    return protocol == ProtocolNumber::NetworkIpx || protocol == ProtocolNumber::NetworkIpx2;
}

// What HostIndexElementNetwork::Learn does to a known host (with the state
// of the element's address) when it changes no list: 1 when it sets the
// state again, 0 when it leaves the host alone; -1 when it would do more
// (merge into another member, move a list, change a state) or the element
// is missing.
int GetKnownNetworkEffect(const HostIndexElement* base, const HostAddress& host, HostAddressState state)
{
    const auto* element = dynamic_cast<const HostIndexElementNetwork*>(base);
    if (element == nullptr || element->Count() == 0)
        return -1;
    using Kind = HostIndexElementNetwork::ListKind;
    const HostIndexList* authoritative = element->GetList(Kind::ListAuthoritative);
    const HostIndexList* provisional = element->GetList(Kind::ListProvisional);
    const HostIndexList* misrouted = element->GetList(Kind::ListMisrouted);
    const HostIndexList* duplicate = element->GetList(Kind::ListDuplicate);
    switch (state) {
    case HostAddressAuthoritative:
        // LearnClaim: no provisional list, the host is the first match of
        // the authoritative list and is added to it again.
        if (provisional != nullptr || authoritative == nullptr || authoritative->FindMatch(&host) != &host)
            return -1;
        return 1;
    case HostAddressProvisional:
        // LearnSighting: nothing bound, the host first match of the
        // provisional list.
        if (authoritative != nullptr || duplicate != nullptr || misrouted != nullptr || provisional == nullptr ||
            provisional->FindMatch(&host) != &host)
            return -1;
        return 1;
    case HostAddressMisrouted:
    case HostAddressDuplicate: {
        // A member merged into its own list again: nothing.
        const HostIndexList* list = state == HostAddressMisrouted ? misrouted : duplicate;
        if (list != nullptr && list->FindMatch(&host) != &host)
            return -1;
        return 0;
    }
    case HostAddressInitDst:
    case HostAddressInitSrc: return -1;
    default: return 0;
    }
}

// Whether PostStateChanges has anything to report for the host.
bool HasStateToReport(const HostAddress& host)
{
    return (host.GetMacState() == HostAddressAuthoritative && host.GetPreviousMacState() != HostAddressAuthoritative) ||
           host.GetIpState() != host.GetPreviousIpState() || host.GetIpxState() != host.GetPreviousIpxState();
}

// Whether the host's address of the frame's network protocol has newly
// become authoritative, misrouted or duplicate (its neighbours are reported
// too).
bool IsNetworkStateChanged(const HostAddress& host, std::uint16_t protocol)
{
    if (IsNetworkProtocolIp(protocol))
        return host.HasIp() && host.GetIpState() >= HostAddressAuthoritative &&
               host.GetIpState() != host.GetPreviousIpState();
    if (IsNetworkProtocolIpx(protocol))
        return host.HasIpx() && host.GetIpxState() >= HostAddressAuthoritative &&
               host.GetIpxState() != host.GetPreviousIpxState();
    return false;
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
    if (lookupOnly)
        return nullptr;
    HostAddress* result;
    if (host->HasIp())
        result = AddByIp(host, host->GetIp()->GetKind() == IpAddress::KindBroadcast);
    else if (host->HasIpx())
        result = AddByIpx(host, host->GetIpx()->GetKind() == IpxAddress::KindBroadcast);
    else
        result = AddPrimary(host);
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
    bool created = false;
    if (!m_Primary) {
        m_Primary = std::make_unique<HostAddressList>();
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

HostAddress* HostIndexElementMAC::AddByIp(HostAddress* host, bool otherDone)
{
    if (!otherDone && host->HasIpx())
        host = AddByIpx(host, true);
    else if (PrimaryTakesIp(*host->GetIp()))
        host = AddPrimary(host);
    bool created = false;
    if (!m_IpMap) {
        m_IpMap = std::make_unique<HostAddressIpMap>();
        created = true;
        AdvanceHostLearningEpoch();
    }
    try {
        return m_IpMap->Add(host);
    } catch (...) {
        if (created)
            m_IpMap.reset();
        throw;
    }
}

HostAddress* HostIndexElementMAC::AddByIpx(HostAddress* host, bool otherDone)
{
    if (!otherDone && host->HasIp())
        host = AddByIp(host, true);
    else if (PrimaryTakesIpx(*host->GetIpx()))
        host = AddPrimary(host);
    bool created = false;
    if (!m_IpxMap) {
        m_IpxMap = std::make_unique<HostAddressIpxMap>();
        created = true;
        AdvanceHostLearningEpoch();
    }
    try {
        return m_IpxMap->Add(host);
    } catch (...) {
        if (created)
            m_IpxMap.reset();
        throw;
    }
}

bool HostIndexElementMAC::PrimaryTakesIp(const IpAddress& ip) const
{
    if (ip.GetKind() == IpAddress::KindBroadcast)
        return false;
    const HostAddress* primary = m_Primary ? m_Primary->GetFirst() : nullptr;
    return primary == nullptr || !primary->GetIp()->IsValid();
}

bool HostIndexElementMAC::PrimaryTakesIpx(const IpxAddress& ipx) const
{
    if (ipx.GetKind() == IpxAddress::KindBroadcast)
        return false;
    const HostAddress* primary = m_Primary ? m_Primary->GetFirst() : nullptr;
    return primary == nullptr || !primary->GetIpx()->IsValid();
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
    return (m_Primary ? m_Primary->GetCount() : 0) + (m_IpMap ? m_IpMap->GetCount() : 0) +
           (m_IpxMap ? m_IpxMap->GetCount() : 0);
}

bool HostIndexElementMAC::Contains(const HostAddress* host) const
{
    return (m_Primary && m_Primary->Contains(host)) || (m_IpMap && m_IpMap->Contains(host)) ||
           (m_IpxMap && m_IpxMap->Contains(host));
}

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

HostAddress* HostIndexElementNetwork::AddTo(ListKind kind, HostAddressState state, HostAddress* host)
{
    SetState(*host, state);
    bool created = false;
    if (!m_Lists[kind]) {
        m_Lists[kind] = CreateList();
        created = true;
        AdvanceHostLearningEpoch();
    }
    try {
        return m_Lists[kind]->AddOrMerge(host);
    } catch (...) {
        if (created)
            m_Lists[kind].reset();
        throw;
    }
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
    if (m_Lists[kind] && m_Lists[kind]->IsEmpty()) {
        m_Lists[kind].reset();
        AdvanceHostLearningEpoch();
    }
}

HostAddress* HostIndexElementNetwork::Insert(HostAddress* host, bool)
{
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
    if (result != nullptr && result != host)
        result->MergeMissing(*host);
    return result;
}

HostAddress* HostIndexElementNetwork::LearnClaim(HostAddress* host)
{
    if (m_Lists[ListProvisional]) {
        m_Lists[ListProvisional]->Remove(host);
        DropIfEmpty(ListProvisional);
    }
    HostIndexList* authoritative = m_Lists[ListAuthoritative].get();
    if (authoritative != nullptr && authoritative->FindMatch(host) == nullptr) {
        // A second station claims the address: every claimant becomes a
        // duplicate (the authoritative list gives way to the duplicate one).
        HostAddress* result = AddDuplicate(host);
        for (HostAddress* member : authoritative->GetHosts()) {
            SetState(*member, HostAddressDuplicate);
            m_Lists[ListDuplicate]->AddOrMerge(member);
        }
        m_Lists[ListAuthoritative].reset();
        AdvanceHostLearningEpoch();
        return result;
    }
    if (authoritative == nullptr && m_Lists[ListDuplicate])
        return AddDuplicate(host);
    HostAddress* result = AddAuthoritative(host);
    if (m_Lists[ListProvisional]) {
        // The address is bound now: a station it was only seen with as a
        // destination is misrouted; a group MAC binds nothing and leaves the
        // index.
        const std::vector<HostAddress*> provisional = m_Lists[ListProvisional]->GetHosts();
        m_Lists[ListProvisional].reset();
        AdvanceHostLearningEpoch();
        for (HostAddress* member : provisional) {
            if (m_Lists[ListAuthoritative]->FindMatch(member) != nullptr || HasGroupMac(*member))
                continue;
            AddMisrouted(member);
        }
    }
    return result;
}

HostAddress* HostIndexElementNetwork::FindBound(const HostAddress* host) const
{
    for (const ListKind kind : {ListAuthoritative, ListDuplicate, ListMisrouted}) {
        if (m_Lists[kind]) {
            if (HostAddress* match = m_Lists[kind]->FindMatch(host))
                return match;
        }
    }
    return nullptr;
}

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
    for (auto& list : m_Lists)
        list.reset();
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
    for (int kind = 0; kind < 4; ++kind) {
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

HostAddress* HostIndex::Add(HostAddress* host, bool lookupOnly)
{
    if (m_KeyByMac != lookupOnly) {
        // Find and Remove key by the other address from now on.
        m_KeyByMac = lookupOnly;
        AdvanceHostLearningEpoch();
    }
    const std::uint64_t key = GetKey(*host);
    if (key == NoKey)
        return nullptr;
    const auto it = m_Elements.find(key);
    if (it != m_Elements.end()) {
        HostAddress* result = it->second->Learn(host, false);
        if (it->second->Count() == 0) {
            m_Elements.erase(it);
            AdvanceHostLearningEpoch();
        }
        return result;
    }
    if (lookupOnly)
        return host;
    std::unique_ptr<HostIndexElement> created = CreateElement();
    created->m_Sequence = m_NextSequence++;
    HostIndexElement* element = created.get();
    const auto inserted = m_Elements.emplace(key, std::move(created)).first;
    AdvanceHostLearningEpoch();
    try {
        HostAddress* result = element->Insert(host, false);
        if (element->Count() == 0)
            m_Elements.erase(inserted);
        return result;
    } catch (...) {
        m_Elements.erase(inserted);
        throw;
    }
}

bool HostIndex::Remove(const HostAddress* host)
{
    const std::uint64_t key = GetKey(*host);
    if (key == NoKey)
        return false;
    const auto it = m_Elements.find(key);
    if (it == m_Elements.end())
        return false;
    it->second->Remove(host);
    if (it->second->Count() != 0)
        return false;
    m_Elements.erase(it);
    AdvanceHostLearningEpoch();
    return true;
}

HostIndexElement* HostIndex::Find(const HostAddress& host) const
{
    const std::uint64_t key = GetKey(host);
    if (key == NoKey)
        return nullptr;
    const auto it = m_Elements.find(key);
    return it == m_Elements.end() ? nullptr : it->second.get();
}

std::vector<HostIndexElement*> HostIndex::GetOrderedElements() const
{
    std::vector<std::pair<std::uint64_t, HostIndexElement*>> entries;
    entries.reserve(m_Elements.size());
    for (const auto& [key, element] : m_Elements)
        entries.emplace_back(key, element.get());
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
        text += StringPrintf("%d\t%d\t", position++, element->Count());
        std::string parts;
        if (const HostAddressList* primary = element->GetPrimaryList())
            for (const HostAddress* host : primary->GetHosts())
                parts += StringPrintf("%sPRIMARY=%p", parts.empty() ? "" : "; ", static_cast<const void*>(host));
        auto appendMap = [&](const char* label, const HostAddressMap* map) {
            if (map == nullptr)
                return;
            for (const auto& [key, list] : map->GetLists())
                for (const HostAddress* host : list->GetHosts())
                    parts += StringPrintf("%s%s=%p", parts.empty() ? "" : "; ", label, static_cast<const void*>(host));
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
    static const char* const labels[4] = {"AUTH", "PROV", "MISR", "DUPL"};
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
        for (int kind = 0; kind < 4; ++kind) {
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

// ---------------------------------------------------------------------------
// HostSideCache

void HostSideCache::Store(const HostSideKey& key, std::uint64_t epoch, HostAddress* host, std::uint32_t effect)
{
    if ((m_Used + 1) * 2 > m_Slots.size())
        Rebuild(epoch);
    epoch &= EpochMask;
    const Entry stored{key.m_Station, key.m_Network, host, (epoch << 8) | ((key.m_Form & 0xF) << 4) | (effect & 0x7)};
    const std::size_t mask = m_Slots.size() - 1;
    std::size_t reusable = m_Slots.size();
    std::size_t slot = Hash(key) >> m_Shift;
    for (;; slot = (slot + 1) & mask) {
        Entry& entry = m_Slots[slot];
        if (entry.m_Stamp == 0)
            break;
        // The key's own slot is renewed in place.
        if (entry.HasKey(key)) {
            entry = stored;
            return;
        }
        if (reusable == m_Slots.size() && entry.GetEpoch() != epoch)
            reusable = slot;
    }
    if (reusable != m_Slots.size()) {
        // The key is not on its path: the first stale entry gives way.
        m_Slots[reusable] = stored;
        return;
    }
    m_Slots[slot] = stored;
    ++m_Used;
}

void HostSideCache::Rebuild(std::uint64_t epoch)
{
    epoch &= EpochMask;
    std::size_t live = 0;
    for (const Entry& entry : m_Slots)
        live += entry.m_Stamp != 0 && entry.GetEpoch() == epoch ? 1 : 0;
    std::size_t capacity = 64;
    unsigned bits = 6;
    while (capacity < (live + 1) * 3) {
        capacity *= 2;
        ++bits;
    }
    std::vector<Entry> slots(capacity);
    std::swap(slots, m_Slots);
    m_Shift = 64 - bits;
    m_Used = 0;
    const std::size_t mask = capacity - 1;
    for (const Entry& entry : slots) {
        if (entry.m_Stamp == 0 || entry.GetEpoch() != epoch)
            continue;
        const HostSideKey key{entry.m_Station, entry.m_Network, entry.GetForm()};
        std::size_t slot = Hash(key) >> m_Shift;
        while (m_Slots[slot].m_Stamp != 0)
            slot = (slot + 1) & mask;
        m_Slots[slot] = entry;
        ++m_Used;
    }
}

void HostSideCache::Clear()
{
    m_Slots.clear();
    m_Slots.shrink_to_fit();
    m_Used = 0;
    m_Shift = 64;
}

// ---------------------------------------------------------------------------
// HostTable

std::string HostTable::s_IntegrityText;
int HostTable::s_IntegrityCode = 0;

HostTable::HostTable(const HostNameTables& tables) : m_Tables(tables) {}

HostTable::~HostTable()
{
    Clear();
}

void HostTable::SetMacOnlyAddresses(MacAddressKeySet addresses, bool reverse)
{
    m_MacOnlyAddresses = std::move(addresses);
    m_MacOnlyReverse = reverse;
    AdvanceHostLearningEpoch();
}

bool HostTable::IsPacketMacReported(const Packet& frame, bool sourceSide) const
{
    if (!g_RunFlags.m_MacOnlyReporting.load(std::memory_order_relaxed))
        return true;
    const DataLinkPacket* dataLink = frame.GetDataLink();
    if (dataLink == nullptr)
        return false;
    const bool useSource = sourceSide != m_MacOnlyReverse;
    const std::span<const std::uint8_t> bytes =
        useSource ? dataLink->GetSourceAddressBytes() : dataLink->GetDestinationAddressBytes();
    if (bytes.size() != MacAddress::Length)
        return false;
    return m_MacOnlyAddresses.count(GetMacKey(bytes)) != 0;
}

void HostTable::PrepareCandidate()
{
    // The next frame side's candidate is made now, while a new host is
    // being kept anyway, so that learning a known station never allocates.
    // Without memory it is made when next needed.
    try {
        m_Candidate = std::make_unique<HostAddress>();
        m_Candidate->SetInHostTable(true);
    } catch (const std::bad_alloc&) {
    }
}

HostAddress* HostTable::KeepUnindexed(std::uint32_t kind, std::uint64_t key)
{
    const UnindexedKey unindexedKey{kind, key};
    const auto it = m_Unindexed.find(unindexedKey);
    if (it != m_Unindexed.end())
        return it->second.get();
    HostAddress* host = m_Candidate.get();
    m_Unindexed.emplace(unindexedKey, std::move(m_Candidate));
    PrepareCandidate();
    host->SetAdded(host->GetCreated());
    return host;
}

void HostTable::NetworkAdd(HostAddress* known, std::uint16_t protocol, bool macOnly)
{
    if (IsNetworkProtocolIp(protocol))
        m_IpIndex.Add(known, macOnly);
    else if (IsNetworkProtocolIpx(protocol))
        m_IpxIndex.Add(known, macOnly);
}

bool HostTable::MakeSideKey(const Packet& frame, bool sourceSide, HostSideKey& key)
{
    const DataLinkPacket* dataLink = frame.GetDataLink();
    if (dataLink == nullptr)
        return false;
    const std::span<const std::uint8_t> mac =
        sourceSide ? dataLink->GetSourceAddressBytes() : dataLink->GetDestinationAddressBytes();
    if (mac.size() != MacAddress::Length)
        return false;
    // GetMacKey of the bytes, unrolled.
    std::uint64_t station = 0;
    for (std::size_t i = 0; i < MacAddress::Length; ++i)
        station = (station << 8) | mac[i];
    key.m_Station = station;
    key.m_Network = 0;
    key.m_Form = HostSideKey::FormNone;
    const NetworkPacket* network = frame.GetNetwork();
    const std::uint16_t protocol = network != nullptr ? network->GetProtocol() : 0;
    if (IsNetworkProtocolIp(protocol)) {
        const std::span<const std::uint8_t> bytes =
            sourceSide ? network->GetSourceAddress() : network->GetDestinationAddress();
        key.m_Form = HostSideKey::FormIpShort;
        if (bytes.size() == static_cast<std::size_t>(IpAddress::Length)) {
            key.m_Form = HostSideKey::FormIp;
            for (std::size_t i = 0; i < static_cast<std::size_t>(IpAddress::Length); ++i)
                key.m_Network = (key.m_Network << 8) | bytes[i];
        }
    } else if (IsNetworkProtocolIpx(protocol)) {
        const std::span<const std::uint8_t> bytes =
            sourceSide ? network->GetSourceAddress() : network->GetDestinationAddress();
        key.m_Form = HostSideKey::FormIpxShort;
        if (bytes.size() >= static_cast<std::size_t>(IpxAddress::Length)) {
            key.m_Form = HostSideKey::FormIpx;
            key.m_Station |= static_cast<std::uint64_t>((bytes[0] << 8) | bytes[1]) << 48;
            for (int i = 2; i < IpxAddress::Length; ++i)
                key.m_Network = (key.m_Network << 8) | bytes[static_cast<std::size_t>(i)];
        }
    }
    return true;
}

Timestamp HostTable::TakeFrameSide(const Packet& frame, unsigned side)
{
    LearntFrame& learnt = m_Frame;
    if ((learnt.m_Sides & side) == 0 && learnt.m_Frame == &frame && learnt.m_Data == frame.GetData() &&
        learnt.m_CaptureTime == frame.GetTime() && learnt.m_Sequence == frame.GetSequence() &&
        learnt.m_Adapter == frame.GetAdapter() && learnt.m_Length == frame.GetLength()) {
        learnt.m_Sides |= side;
        return learnt.m_Now;
    }
    learnt.m_Frame = &frame;
    learnt.m_Data = frame.GetData();
    learnt.m_Adapter = frame.GetAdapter();
    learnt.m_CaptureTime = frame.GetTime();
    learnt.m_Sequence = frame.GetSequence();
    learnt.m_Length = frame.GetLength();
    learnt.m_Sides = side;
    if (m_Clock != nullptr)
        learnt.m_Now = m_Clock();
    else
        learnt.m_Now.SetNow();
    return learnt.m_Now;
}

HostAddress* HostTable::LearnHost(const Packet& frame, bool sourceSide)
{
    const Timestamp now = TakeFrameSide(frame, sourceSide ? SideSource : SideDestination);
    // With MAC-only reporting every side goes through its candidate.
    if (!m_SideCacheOn || g_RunFlags.m_MacOnlyReporting.load(std::memory_order_relaxed))
        return LearnCandidate(frame, sourceSide, nullptr, 0, now);
    HostSideKey key;
    if (!MakeSideKey(frame, sourceSide, key))
        return LearnCandidate(frame, sourceSide, nullptr, 0, now);
    const std::uint64_t epoch = GetHostLearningEpoch();
    if (const HostSideCache::Entry* entry = m_SideCache.Find(key, epoch)) {
        // A settled side only takes the time: the known host is written,
        // not read.
        if (entry->IsSettled()) {
            entry->m_Host->SetChanged(now);
            return entry->m_Host;
        }
        return LearnKnownSide(*entry, now);
    }
    return LearnCandidate(frame, sourceSide, &key, epoch, now);
}

HostAddress* HostTable::LearnKnownSide(const HostSideCache::Entry& entry, const Timestamp& now)
{
    // What the candidate's way does for this side: the known host takes the
    // candidate's creation time (the frame's time) when it absorbs the
    // candidate (which adds nothing), its network element sets its state
    // again or leaves it, and its changes are reported.
    HostAddress* known = entry.m_Host;
    const std::uint32_t effect = entry.GetEffect();
    // Once learnt this way the side is settled for the rest of the epoch:
    // its state is set again and its changes reported now, and the states
    // cannot move away from that without moving the epoch on. (Marked
    // first: the entry is not touched after the reports.)
    if (effect != HostSideCache::EffectNetworkLearn)
        m_SideCache.Settle(entry);
    known->SetChanged(now);
    // The form stands for the frame's network protocol.
    const std::uint32_t form = entry.GetForm();
    const std::uint16_t protocol = form == HostSideKey::FormIp || form == HostSideKey::FormIpShort
                                       ? ProtocolNumber::NetworkIp
                                       : form == HostSideKey::FormIpx || form == HostSideKey::FormIpxShort
                                             ? ProtocolNumber::NetworkIpx
                                             : 0;
    // The state set again: the previous state becomes the current one (the
    // state itself, and so the epoch, stays).
    if (effect == HostSideCache::EffectIpStateKept)
        known->SetPreviousIpState(known->GetIpState());
    else if (effect == HostSideCache::EffectIpxStateKept)
        known->SetPreviousIpxState(known->GetIpxState());
    else if (effect == HostSideCache::EffectNetworkLearn)
        NetworkAdd(known, protocol, false);
    const bool neighbours = IsNetworkStateChanged(*known, protocol);
    if (HasStateToReport(*known))
        PostStateChanges(known, now);
    if (neighbours)
        PostNetworkNeighbours(known, protocol, now);
    return known;
}

void HostTable::RememberSide(const HostSideKey& key, std::uint64_t epoch, const HostAddress& candidate,
                             HostAddress* known, std::uint16_t protocol)
{
    // Learning this side changed no index, address or state: the next side
    // with the same key reaches the same host through the same list member
    // as long as the epoch lasts.
    if (known == nullptr || known == &candidate || GetHostLearningEpoch() != epoch)
        return;
    const auto* element = dynamic_cast<const HostIndexElementMAC*>(m_MacIndex.Find(candidate));
    if (element == nullptr)
        return;
    // The list HostIndexElementMAC::Learn merges the candidate into, when
    // the primary host takes no address of it.
    const HostAddressList* list = nullptr;
    if (candidate.HasIp() && candidate.HasIpx())
        return;
    if (candidate.HasIp()) {
        if (element->PrimaryTakesIp(*candidate.GetIp()) || element->GetIpMap() == nullptr)
            return;
        list = element->GetIpMap()->Lookup(candidate);
    } else if (candidate.HasIpx()) {
        if (element->PrimaryTakesIpx(*candidate.GetIpx()) || element->GetIpxMap() == nullptr)
            return;
        list = element->GetIpxMap()->Lookup(candidate);
    } else {
        list = element->GetPrimaryList();
    }
    if (list == nullptr || list->FindMatch(&candidate) != known)
        return;
    // What NetworkAdd's element does to the known host: a state set again
    // or nothing in the common cases, else the element learns it again.
    std::uint32_t effect = HostSideCache::EffectNone;
    if (IsNetworkProtocolIp(protocol) && known->HasIp()) {
        const int kept = GetKnownNetworkEffect(m_IpIndex.Find(*known), *known, known->GetIpState());
        effect = kept < 0 ? HostSideCache::EffectNetworkLearn
                          : kept > 0 ? HostSideCache::EffectIpStateKept : HostSideCache::EffectNone;
    } else if (IsNetworkProtocolIpx(protocol) && known->HasIpx()) {
        const int kept = GetKnownNetworkEffect(m_IpxIndex.Find(*known), *known, known->GetIpxState());
        effect = kept < 0 ? HostSideCache::EffectNetworkLearn
                          : kept > 0 ? HostSideCache::EffectIpxStateKept : HostSideCache::EffectNone;
    }
    try {
        m_SideCache.Store(key, epoch, known, effect);
    } catch (const std::bad_alloc&) {
        // Without memory the side is simply not remembered.
    }
}

HostAddress* HostTable::LearnCandidate(const Packet& frame, bool sourceSide, const HostSideKey* key,
                                       std::uint64_t epoch, const Timestamp& now)
{
    const bool macOnly =
        g_RunFlags.m_MacOnlyReporting.load(std::memory_order_relaxed) && !IsPacketMacReported(frame, sourceSide);
    if (!m_Candidate) {
        m_Candidate = std::make_unique<HostAddress>();
        m_Candidate->SetInHostTable(true);
    }
    HostAddress* candidate = m_Candidate.get();
    // The candidate never keeps pointers into the name tables once this
    // frame side is done (they may be cleared before the next frame).
    struct CandidateReset {
        HostTable& m_Table;
        ~CandidateReset()
        {
            if (m_Table.m_Candidate)
                m_Table.m_Candidate->ResetAddresses();
        }
    } reset{*this};
    candidate->SetFromFrame(frame, sourceSide, macOnly, m_Tables, now);
    candidate->SetOwner(this);

    // A side without a hardware address has no key in the MAC index: it is
    // kept once per network address, outside the indexes.
    if (!candidate->HasMac()) {
        if (candidate->HasIp())
            return KeepUnindexed(1, GetIpKey(*candidate->GetIp()));
        if (candidate->HasIpx())
            return KeepUnindexed(2, GetIpxKey(*candidate->GetIpx()));
        return KeepUnindexed(3, 0);
    }
    // A side learnt by MAC only whose MAC no index holds stays outside the
    // indexes, once per MAC address.
    if (macOnly && m_MacIndex.Find(*candidate) == nullptr)
        return KeepUnindexed(0, GetMacKey(*candidate->GetMac()));

    HostAddress* known = m_MacIndex.Add(candidate, macOnly);
    const NetworkPacket* network = frame.GetNetwork();
    const std::uint16_t protocol = network != nullptr ? network->GetProtocol() : 0;
    try {
        // A side learnt by MAC only carries no network address to index.
        if (!macOnly)
            NetworkAdd(known, protocol, false);
        if (known == candidate)
            ReserveForOneMore(m_Hosts);
    } catch (...) {
        if (known == candidate) {
            m_IpIndex.Remove(candidate);
            m_IpxIndex.Remove(candidate);
            m_MacIndex.Remove(candidate);
        }
        throw;
    }

    const bool neighbours = !macOnly && IsNetworkStateChanged(*known, protocol);

    if (known == candidate) {
        m_Hosts.push_back(std::move(m_Candidate));
        PrepareCandidate();
        known->SetAdded(now);
        PostStateChanges(known, known->GetCreated());
    } else {
        PostStateChanges(known, now);
    }
    if (neighbours)
        PostNetworkNeighbours(known, protocol, now);
    if (key != nullptr && !macOnly)
        RememberSide(*key, epoch, *candidate, known, protocol);
    return known;
}

void HostTable::PostNetworkNeighbours(HostAddress* known, std::uint16_t protocol, const Timestamp& now)
{
    // Hosts of the same network address whose state this frame moved (to
    // misrouted or duplicate) are reported as well.
    const HostIndex& index = IsNetworkProtocolIp(protocol) ? static_cast<const HostIndex&>(m_IpIndex) : m_IpxIndex;
    const auto* element = dynamic_cast<const HostIndexElementNetwork*>(index.Find(*known));
    if (element == nullptr)
        return;
    for (const auto kind : {HostIndexElementNetwork::ListDuplicate, HostIndexElementNetwork::ListMisrouted}) {
        if (const HostIndexList* list = element->GetList(kind)) {
            const std::vector<HostAddress*> members = list->GetHosts();
            for (HostAddress* member : members) {
                if (member != known)
                    PostStateChanges(member, now);
            }
        }
    }
}

bool HostTable::AddHost(HostAddress* host)
{
    host->TakeOwnership(this);
    host->SetInHostTable(true);
    AdvanceHostLearningEpoch();
    m_MacIndex.Add(host, false);
    bool inIp = false;
    bool inIpx = false;
    try {
        if (host->HasIp()) {
            m_IpIndex.Add(host, false);
            inIp = true;
        }
        if (host->HasIpx()) {
            m_IpxIndex.Add(host, false);
            inIpx = true;
        }
        m_Hosts.emplace_back(host);
    } catch (...) {
        if (inIp)
            m_IpIndex.Remove(host);
        if (inIpx)
            m_IpxIndex.Remove(host);
        m_MacIndex.Remove(host);
        throw;
    }
    return true;
}

bool HostTable::Remove(HostAddress* host)
{
    if (host == nullptr || host->IsInUse())
        return false;
    const auto it = std::find_if(m_Hosts.begin(), m_Hosts.end(), [host](const auto& p) { return p.get() == host; });
    if (it == m_Hosts.end()) {
        for (auto u = m_Unindexed.begin(); u != m_Unindexed.end(); ++u) {
            if (u->second.get() == host) {
                host->SetInHostTable(false);
                u->second.release();
                m_Unindexed.erase(u);
                return true;
            }
        }
        return false;
    }
    m_MacIndex.Remove(host);
    m_IpIndex.Remove(host);
    m_IpxIndex.Remove(host);
    host->SetInHostTable(false);
    AdvanceHostLearningEpoch();
    it->release();
    m_Hosts.erase(it);
    return true;
}

HostAddress* HostTable::FindEqual(const HostAddress& host) const
{
    for (const auto& member : m_Hosts) {
        if (member->IsEqual(host))
            return member.get();
    }
    return nullptr;
}

HostAddress* HostTable::FindIdentical(const HostAddress& host) const
{
    for (const auto& member : m_Hosts) {
        if (member->IsIdentical(host))
            return member.get();
    }
    return nullptr;
}

void HostTable::Clear()
{
    m_MacIndex.RemoveAll();
    m_IpIndex.RemoveAll();
    m_IpxIndex.RemoveAll();
    m_Hosts.clear();
    m_Unindexed.clear();
    m_SideCache.Clear();
    AdvanceHostLearningEpoch();
}

void HostTable::PostStateChanges(HostAddress* host, const Timestamp& time)
{
    std::uint32_t mask = 0;
    if (host->GetMacState() == HostAddressAuthoritative && host->GetMacState() != host->GetPreviousMacState()) {
        mask |= MacAuthoritative;
        host->SetPreviousMacState(host->GetMacState());
    }
    const auto network = [&mask](HostAddressState current, HostAddressState previous, std::uint32_t misrouted,
                                 std::uint32_t duplicate) {
        if (current == previous)
            return false;
        if (current == HostAddressAuthoritative)
            mask |= misrouted | duplicate;
        else if (current == HostAddressMisrouted)
            mask |= misrouted;
        else if (current == HostAddressDuplicate)
            mask |= duplicate;
        else
            return false;
        return true;
    };
    if (network(host->GetIpState(), host->GetPreviousIpState(), IpMisrouted, IpDuplicate))
        host->SetPreviousIpState(host->GetIpState());
    if (network(host->GetIpxState(), host->GetPreviousIpxState(), IpxMisrouted, IpxDuplicate))
        host->SetPreviousIpxState(host->GetIpxState());
    if (mask == 0)
        return;
    if (time.IsNull())
        host->SetChangedNow();
    else
        host->SetChanged(time);
    if (m_Sink == nullptr)
        return;
    try {
        auto copy = std::make_unique<HostAddress>(*host, SafeObject::DeepCopy);
        m_Sink->OnAddressState(mask, std::move(copy));
    } catch (const std::bad_alloc&) {
        // Without memory this one report is lost.
    }
}

std::string HostTable::Format(bool useNames) const
{
    std::string text = StringPrintf("HostTable (size %d)\n\n", GetCount());
    text += "index\tMAC\tIP\tIPX\taddress\t\tvalue(s)\n";
    int position = 0;
    for (const auto& host : m_Hosts) {
        text += StringPrintf("%d\t\t%d\t%d\t%d\t%p\t", position++, host->m_MacIndexMarker, host->m_IpIndexMarker,
                       host->m_IpxIndexMarker, static_cast<const void*>(host.get()));
        text += host->Format(useNames);
        text += '\n';
    }
    text += '\n';
    return text;
}

std::string HostTable::FormatAll(bool useNames) const
{
    std::string text = Format(useNames);
    text += StringPrintf("HostTable::m_MacIndex (size %d)\n\n", m_MacIndex.GetCount());
    text += m_MacIndex.Format();
    text += StringPrintf("HostTable::m_IpIndex (size %d)\n\n", m_IpIndex.GetCount());
    text += m_IpIndex.Format();
    text += StringPrintf("HostTable::m_IpxIndex (size %d)\n\n", m_IpxIndex.GetCount());
    text += m_IpxIndex.Format();
    return text;
}

std::string HostTable::FormatIntegrityError(int code, int first, int second)
{
    switch (code) {
    case 1: return StringPrintf("_BAD_ITEM %d", first);
    case 2: return StringPrintf("_BAD_ADDRESS for item %d (no valid addressing)", first);
    case 3: return StringPrintf("_MAC_ERROR unexpected error in MAC index, index=%d, list_index=%d", first, second);
    case 4: return StringPrintf("_IP_ERROR unexpected error in IP index, index=%d, list_index=%d", first, second);
    case 5: return StringPrintf("_IPX_ERROR unexpected error in IP index, index=%d, list_index=%d", first, second);
    case 8: return StringPrintf("_BAD_IP_STATE for item %d (state=%d)", first, second);
    case 9: return StringPrintf("_BAD_IPX_STATE for item %d (state=%d)", first, second);
    case 11: return StringPrintf("_BAD_SIZE_MAC %d MAC items but %d matrix elements", first, second);
    case 12: return StringPrintf("_BAD_SIZE_IP %d IP items but %d matrix elements", first, second);
    case 13: return StringPrintf("_BAD_SIZE_IPX %d IPX items but %d matrix elements", first, second);
    case 15: return StringPrintf("_ITEM_MAC_MISSING %d", first);
    case 16: return StringPrintf("_ITEM_IP_MISSING %d", first);
    case 17: return StringPrintf("_ITEM_IPX_MISSING %d", first);
    case 19: return StringPrintf("_ITEM_MAC_SET index %d item %d", first, second);
    case 20: return StringPrintf("_ITEM_IP_SET index %d item %d", first, second);
    case 21: return StringPrintf("_ITEM_IPX_SET index %d item %d", first, second);
    case 23: return StringPrintf("_BAD_MAC_ELEMENT %d", first);
    case 24: return StringPrintf("_BAD_IP_ELEMENT %d", first);
    case 25: return StringPrintf("_BAD_IPX_ELEMENT %d", first);
    case 27: return StringPrintf("_MAC_LIST_SIZE index %d, %d list items", first, second);
    case 28: return StringPrintf("_IP_LIST_SIZE index %d, %d list items", first, second);
    case 29: return StringPrintf("_IPX_LIST_SIZE index %d, %d list items", first, second);
    case 35: return StringPrintf("_BAD_MAC_LIST_ITEM index %d item %d", first, second);
    case 36: return StringPrintf("_BAD_IP_LIST_ITEM index %d item %d", first, second);
    case 37: return StringPrintf("_BAD_IPX_LIST_ITEM index %d item %d", first, second);
    default: return StringPrintf("unexpected error, index=%d list_index=%d", first, second);
    }
}

bool HostTable::Fail(int code, int first, int second)
{
    s_IntegrityCode = code;
    s_IntegrityText = FormatIntegrityError(code, first, second) + "\n\n";
    return false;
}

bool HostTable::CheckIntegrity(bool force)
{
    if (!force && !g_RunFlags.m_IntegrityCheck[0].load(std::memory_order_relaxed))
        return true;
    s_IntegrityCode = 0;
    s_IntegrityText.clear();

    // 1. The hosts.
    for (std::size_t i = 0; i < m_Hosts.size(); ++i) {
        HostAddress* host = m_Hosts[i].get();
        const int item = static_cast<int>(i);
        if (host == nullptr)
            return Fail(1, item, 0);
        if (!host->HasAnyAddress())
            return Fail(2, item, 0);
        if (!IsValidHostAddressState(host->GetIpState()))
            return Fail(8, item, host->GetIpState());
        if (!IsValidHostAddressState(host->GetIpxState()))
            return Fail(9, item, host->GetIpxState());
        host->m_MacIndexMarker = host->m_IpIndexMarker = host->m_IpxIndexMarker = -1;
    }

    // 2. The MAC index.
    int index = 0;
    for (HostIndexElement* base : m_MacIndex.GetOrderedElements()) {
        const auto* element = dynamic_cast<const HostIndexElementMAC*>(base);
        if (element == nullptr)
            return Fail(23, index, 0);
        std::vector<const HostAddressList*> lists;
        for (const HostAddressMap* map :
             {static_cast<const HostAddressMap*>(element->GetIpMap()),
              static_cast<const HostAddressMap*>(element->GetIpxMap())}) {
            if (map == nullptr)
                continue;
            if (map->IsEmpty())
                return Fail(23, index, 0);
            for (const auto& [key, list] : map->GetLists()) {
                if (list == nullptr)
                    return Fail(31, index, 0);
                lists.push_back(list.get());
            }
        }
        if (const HostAddressList* primary = element->GetPrimaryList()) {
            if (primary->GetCount() != 1)
                return Fail(23, index, 0);
            lists.push_back(primary);
        }
        for (const HostAddressList* list : lists) {
            int position = 0;
            for (HostAddress* host : list->GetHosts()) {
                if (host == nullptr)
                    return Fail(35, index, position);
                if (host->m_MacIndexMarker != -1 && host->m_MacIndexMarker != index)
                    return Fail(19, index, position);
                host->m_MacIndexMarker = index;
                ++position;
            }
        }
        ++index;
    }

    // 3. Every host is in the MAC index.
    for (std::size_t i = 0; i < m_Hosts.size(); ++i) {
        if (m_Hosts[i]->m_MacIndexMarker == -1)
            return Fail(15, static_cast<int>(i), 0);
    }

    // 4. and 5. The network indexes.
    const auto checkNetwork = [this](const HostIndex& networkIndex, bool ip) {
        const int elementCode = ip ? 24 : 25;
        const int itemCode = ip ? 36 : 37;
        const int setCode = ip ? 20 : 21;
        int position = 0;
        for (HostIndexElement* base : networkIndex.GetOrderedElements()) {
            const auto* element = dynamic_cast<const HostIndexElementNetwork*>(base);
            const bool rightClass = ip ? dynamic_cast<const HostIndexElementIP*>(base) != nullptr
                                       : dynamic_cast<const HostIndexElementIPX*>(base) != nullptr;
            if (element == nullptr || !rightClass)
                return Fail(elementCode, position, 0);
            using Kind = HostIndexElementNetwork::ListKind;
            const HostIndexList* authoritative = element->GetList(Kind::ListAuthoritative);
            const HostIndexList* provisional = element->GetList(Kind::ListProvisional);
            const HostIndexList* misrouted = element->GetList(Kind::ListMisrouted);
            const HostIndexList* duplicate = element->GetList(Kind::ListDuplicate);
            if ((authoritative && provisional) || (misrouted && provisional) ||
                (duplicate && (authoritative || provisional)))
                return Fail(elementCode, position, 0);
            for (const HostIndexList* list : {authoritative, provisional, misrouted, duplicate}) {
                if (list == nullptr)
                    continue;
                const bool listClass = ip ? dynamic_cast<const HostIndexListIP*>(list) != nullptr
                                          : dynamic_cast<const HostIndexListIPX*>(list) != nullptr;
                if (!listClass || list->IsEmpty())
                    return Fail(elementCode, position, 0);
                int item = 0;
                for (HostAddress* host : list->GetHosts()) {
                    if (host == nullptr)
                        return Fail(itemCode, position, item);
                    std::int32_t& marker = ip ? host->m_IpIndexMarker : host->m_IpxIndexMarker;
                    if (marker != -1)
                        return Fail(setCode, position, item);
                    marker = position;
                    ++item;
                }
            }
            ++position;
        }
        return true;
    };
    if (!checkNetwork(m_IpIndex, true))
        return false;
    return checkNetwork(m_IpxIndex, false);
}
