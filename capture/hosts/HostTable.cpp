// HostTable: learning hosts from frames through the MAC, IP and IPX indexes.
#include "capture/hosts/HostTable.h"

#include <algorithm>
#include <iterator>
#include <new>

#include "capture/decode/DataLinkPackets.h"
#include "capture/decode/NetworkPackets.h"
#include "capture/decode/Packet.h"
#include "foundation/ReserveForOneMore.h"
#include "foundation/RunFlags.h"
#include "foundation/StringPrintf.h"

namespace {

bool IsNetworkProtocolIp(std::uint16_t protocol)
{
    return protocol == ProtocolNumber::NetworkIp || protocol == ProtocolNumber::NetworkArp;
}

bool IsNetworkProtocolIpx(std::uint16_t protocol)
{
    return protocol == ProtocolNumber::NetworkIpx || protocol == ProtocolNumber::NetworkIpx2;
}

// What HostIndexElementNetwork::Learn does to a known host when it changes
// no list.
enum class KnownNetworkEffect {
    // It would do more (merge into another member, move a list, change a
    // state), or the element is missing: the host must be learnt again.
    Relearn,
    // It leaves the host alone.
    Untouched,
    // It sets the host's state again.
    StateSetAgain,
};

// The effect of learning a known host again (with the state of the
// element's address).
KnownNetworkEffect GetKnownNetworkEffect(const HostIndexElement* base, const HostAddress& host,
                                         HostAddressState state)
{
    const auto* element = dynamic_cast<const HostIndexElementNetwork*>(base);
    if (element == nullptr || element->Count() == 0)
        return KnownNetworkEffect::Relearn;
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
            return KnownNetworkEffect::Relearn;
        return KnownNetworkEffect::StateSetAgain;
    case HostAddressProvisional:
        // LearnSighting: nothing bound, the host first match of the
        // provisional list.
        if (authoritative != nullptr || duplicate != nullptr || misrouted != nullptr || provisional == nullptr ||
            provisional->FindMatch(&host) != &host)
            return KnownNetworkEffect::Relearn;
        return KnownNetworkEffect::StateSetAgain;
    case HostAddressMisrouted:
    case HostAddressDuplicate: {
        // A member merged into its own list again: nothing.
        const HostIndexList* list = state == HostAddressMisrouted ? misrouted : duplicate;
        if (list != nullptr && list->FindMatch(&host) != &host)
            return KnownNetworkEffect::Relearn;
        return KnownNetworkEffect::Untouched;
    }
    case HostAddressInitDst:
    case HostAddressInitSrc: return KnownNetworkEffect::Relearn;
    default: return KnownNetworkEffect::Untouched;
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

HostAddress* HostTable::KeepUnindexed(UnindexedKind kind, std::uint64_t key)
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
    m_Taken[0].m_Host = nullptr;
    m_Taken[1].m_Host = nullptr;
    m_Claims[0].m_Index = nullptr;
    m_Claims[1].m_Index = nullptr;
    learnt.m_Frame = &frame;
    learnt.m_Data = frame.GetData();
    learnt.m_Adapter = frame.GetAdapter();
    learnt.m_CaptureTime = frame.GetTime();
    learnt.m_Sequence = frame.GetSequence();
    learnt.m_Length = frame.GetLength();
    learnt.m_Sides = side;
    if (m_InBatch)
        learnt.m_Now = m_BatchTime;
    else if (m_Clock != nullptr)
        learnt.m_Now = m_Clock();
    else
        learnt.m_Now.SetNow();
    return learnt.m_Now;
}

void HostTable::BeginBatch()
{
    if (m_Clock != nullptr)
        m_BatchTime = m_Clock();
    else
        m_BatchTime.SetNow();
    m_InBatch = true;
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

bool HostTable::LearnFrame(const Packet& frame)
{
    const std::size_t hostsBefore = m_Hosts.size();
    HostAddress* source = nullptr;
    try {
        source = LearnSource(frame);
        LearnDestination(frame);
        return true;
    } catch (const std::bad_alloc&) {
        // The destination side failed after the source side had added a
        // host of its own: that host goes with the frame. A known host, or
        // one that something already uses, stays.
        if (source != nullptr && !source->IsInUse() &&
            std::any_of(m_Hosts.begin() + static_cast<std::ptrdiff_t>(hostsBefore), m_Hosts.end(),
                        [source](const auto& host) { return host.get() == source; }) &&
            Remove(source))
            delete source;
        UndoLostFrame();
        ++m_FramesLostForMemory;
        return false;
    }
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
        switch (GetKnownNetworkEffect(m_IpIndex.Find(*known), *known, known->GetIpState())) {
        case KnownNetworkEffect::Relearn: effect = HostSideCache::EffectNetworkLearn; break;
        case KnownNetworkEffect::Untouched: effect = HostSideCache::EffectNone; break;
        case KnownNetworkEffect::StateSetAgain: effect = HostSideCache::EffectIpStateKept; break;
        }
    } else if (IsNetworkProtocolIpx(protocol) && known->HasIpx()) {
        switch (GetKnownNetworkEffect(m_IpxIndex.Find(*known), *known, known->GetIpxState())) {
        case KnownNetworkEffect::Relearn: effect = HostSideCache::EffectNetworkLearn; break;
        case KnownNetworkEffect::Untouched: effect = HostSideCache::EffectNone; break;
        case KnownNetworkEffect::StateSetAgain: effect = HostSideCache::EffectIpxStateKept; break;
        }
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
            return KeepUnindexed(UnindexedKind::Ip, GetIpKey(*candidate->GetIp()));
        if (candidate->HasIpx())
            return KeepUnindexed(UnindexedKind::Ipx, GetIpxKey(*candidate->GetIpx()));
        return KeepUnindexed(UnindexedKind::NoAddress, 0);
    }
    // A side learnt by MAC only whose MAC no index holds stays outside the
    // indexes, once per MAC address.
    if (macOnly && m_MacIndex.Find(*candidate) == nullptr)
        return KeepUnindexed(UnindexedKind::Mac, GetMacKey(*candidate->GetMac()));

    // The primary host of the MAC may take the candidate's network address
    // (and its state in that address's index): as it is now, it is put back
    // when this side runs out of memory.
    HostAddress* primary = nullptr;
    HostAddress::Snapshot primaryBefore;
    if (candidate->HasIp() || candidate->HasIpx()) {
        if (const auto* element = static_cast<const HostIndexElementMAC*>(m_MacIndex.Find(*candidate))) {
            if (const HostAddressList* list = element->GetPrimaryList()) {
                primary = list->GetFirst();
                primaryBefore = primary->TakeSnapshot();
            }
        }
    }
    const NetworkPacket* network = frame.GetNetwork();
    const std::uint16_t protocol = network != nullptr ? network->GetProtocol() : 0;
    HostAddress* known = nullptr;
    try {
        known = m_MacIndex.Add(candidate, macOnly);
        // A side learnt by MAC only carries no network address to index.
        if (!macOnly) {
            RecordClaim(m_Claims[sourceSide ? 0 : 1], known, protocol);
            NetworkAdd(known, protocol, false);
        }
        if (known == candidate)
            ReserveForOneMore(m_Hosts);
    } catch (...) {
        if (known == candidate) {
            m_IpIndex.Remove(candidate);
            m_IpxIndex.Remove(candidate);
            m_MacIndex.Remove(candidate);
        }
        if (primary != nullptr)
            PutBack(*primary, primaryBefore);
        UndoClaim(m_Claims[sourceSide ? 0 : 1]);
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
    // A known host that took an address here gives it back if the frame is
    // lost after all (the other side, or the frame's tuple, runs out of
    // memory).
    if (known == primary && primary->GetValidVector() != primaryBefore.m_ValidVector)
        m_Taken[sourceSide ? 0 : 1] = {primary, primaryBefore};
    if (neighbours)
        PostNetworkNeighbours(known, protocol, now);
    if (key != nullptr && !macOnly)
        RememberSide(*key, epoch, *candidate, known, protocol);
    return known;
}

void HostTable::UndoLostFrame()
{
    // The later side first: each side is put back to how the side before
    // it left the table.
    for (int side = 1; side >= 0; --side) {
        TakenAddress& taken = m_Taken[side];
        if (HostAddress* host = taken.m_Host) {
            taken.m_Host = nullptr;
            PutBack(*host, taken.m_Before);
        }
        UndoClaim(m_Claims[side]);
    }
}

void HostTable::RecordClaim(ClaimMade& claim, HostAddress* host, std::uint16_t protocol)
{
    claim.m_Index = nullptr;
    // Only a host new to the address claims it; a known claimant is
    // already in its list.
    HostIndex* index = nullptr;
    if (IsNetworkProtocolIp(protocol) && host->HasIp() && host->GetIpState() == HostAddressInitSrc)
        index = &m_IpIndex;
    else if (IsNetworkProtocolIpx(protocol) && host->HasIpx() && host->GetIpxState() == HostAddressInitSrc)
        index = &m_IpxIndex;
    if (index == nullptr)
        return;
    auto* element = dynamic_cast<HostIndexElementNetwork*>(index->Find(*host));
    if (element == nullptr)
        return;
    const HostIndexElementNetwork::ListKind moved = element->GetListMovedByClaim(*host);
    if (moved == HostIndexElementNetwork::ListKindCount)
        return;
    const std::span<HostAddress* const> members = element->GetList(moved)->GetHosts();
    claim.m_Members.assign(members.begin(), members.end());
    claim.m_Before.resize(members.size());
    for (std::size_t i = 0; i < members.size(); ++i)
        claim.m_Before[i] = members[i]->TakeSnapshot();
    claim.m_Index = index;
    claim.m_Element = element;
    claim.m_Claimant = host;
    claim.m_Moved = moved;
}

void HostTable::UndoClaim(ClaimMade& claim) noexcept
{
    HostIndex* index = claim.m_Index;
    claim.m_Index = nullptr;
    if (index == nullptr || claim.m_Members.empty())
        return;
    // The claimant stays (something holds it): so does its claim.
    HostIndexElementNetwork* element = claim.m_Element;
    if (index->Find(*claim.m_Members.front()) != element || element->Contains(claim.m_Claimant))
        return;
    if (!element->UndoClaim(claim.m_Moved, claim.m_Members))
        return;
    for (std::size_t i = 0; i < claim.m_Members.size(); ++i)
        claim.m_Members[i]->Restore(claim.m_Before[i]);
}

void HostTable::PutBack(HostAddress& host, const HostAddress::Snapshot& before)
{
    // An address the host took on the failed side leaves the indexes it
    // was filed in for it: its MAC's map and that address's index.
    const auto gained = static_cast<std::uint8_t>(host.GetValidVector() & ~before.m_ValidVector);
    const bool ip = (gained & HostAddress::ValidIp) != 0;
    const bool ipx = (gained & HostAddress::ValidIpx) != 0;
    if (ip || ipx) {
        if (auto* element = static_cast<HostIndexElementMAC*>(m_MacIndex.Find(host)))
            element->LeaveMaps(&host, ip, ipx);
        if (ip)
            m_IpIndex.Remove(&host);
        if (ipx)
            m_IpxIndex.Remove(&host);
    }
    host.Restore(before);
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
        // Reporting changes no list: the members are read in place (no
        // copy to allocate once the side has been learnt).
        if (const HostIndexList* list = element->GetList(kind)) {
            for (HostAddress* member : list->GetHosts()) {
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
    // From the newest host back: the undo of a failed frame takes out the
    // host that frame has just added.
    const auto newest =
        std::find_if(m_Hosts.rbegin(), m_Hosts.rend(), [host](const auto& p) { return p.get() == host; });
    if (newest == m_Hosts.rend()) {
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
    for (TakenAddress& taken : m_Taken) {
        if (taken.m_Host == host)
            taken.m_Host = nullptr;
    }
    // A claim whose moved hosts change otherwise is not undone.
    for (ClaimMade& claim : m_Claims) {
        if (claim.m_Index != nullptr &&
            std::find(claim.m_Members.begin(), claim.m_Members.end(), host) != claim.m_Members.end())
            claim.m_Index = nullptr;
    }
    const auto it = std::next(newest).base();
    it->release();
    m_Hosts.erase(it);
    // The host was its MAC's primary host and further hosts of that MAC
    // stay: the earliest of them that learning would have made the primary
    // host, had the removed one never come, takes its place.
    if (auto* element = dynamic_cast<HostIndexElementMAC*>(m_MacIndex.Find(*host));
        element != nullptr && element->IsPrimaryMissing())
        ReplacePrimary(*element, GetMacKey(*host->GetMac()));
    return true;
}

void HostTable::ReplacePrimary(HostIndexElementMAC& element, std::uint64_t macKey)
{
    // The table lists its hosts in the order they were learnt: the first
    // host of this MAC filed under an address that is no broadcast one.
    for (const auto& entry : m_Hosts) {
        HostAddress* host = entry.get();
        if (!host->HasMac() || GetMacKey(*host->GetMac()) != macKey)
            continue;
        const bool byIp = host->HasIp() && host->GetIp()->GetKind() != IpAddress::KindBroadcast &&
                          element.GetIpMap() != nullptr && element.GetIpMap()->Contains(host);
        const bool byIpx = host->HasIpx() && host->GetIpx()->GetKind() != IpxAddress::KindBroadcast &&
                           element.GetIpxMap() != nullptr && element.GetIpxMap()->Contains(host);
        if (byIp || byIpx) {
            element.SetPrimary(host);
            return;
        }
    }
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
    m_Taken[0].m_Host = nullptr;
    m_Taken[1].m_Host = nullptr;
    m_Claims[0].m_Index = nullptr;
    m_Claims[1].m_Index = nullptr;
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
    case IntegrityBadItem: return StringPrintf("_BAD_ITEM %d", first);
    case IntegrityBadAddress: return StringPrintf("_BAD_ADDRESS for item %d (no valid addressing)", first);
    case IntegrityMacError:
        return StringPrintf("_MAC_ERROR unexpected error in MAC index, index=%d, list_index=%d", first, second);
    case IntegrityIpError:
        return StringPrintf("_IP_ERROR unexpected error in IP index, index=%d, list_index=%d", first, second);
    case IntegrityIpxError:
        return StringPrintf("_IPX_ERROR unexpected error in IPX index, index=%d, list_index=%d", first, second);
    case IntegrityBadIpState: return StringPrintf("_BAD_IP_STATE for item %d (state=%d)", first, second);
    case IntegrityBadIpxState: return StringPrintf("_BAD_IPX_STATE for item %d (state=%d)", first, second);
    case IntegrityBadSizeMac: return StringPrintf("_BAD_SIZE_MAC %d MAC items but %d matrix elements", first, second);
    case IntegrityBadSizeIp: return StringPrintf("_BAD_SIZE_IP %d IP items but %d matrix elements", first, second);
    case IntegrityBadSizeIpx: return StringPrintf("_BAD_SIZE_IPX %d IPX items but %d matrix elements", first, second);
    case IntegrityItemMacMissing: return StringPrintf("_ITEM_MAC_MISSING %d", first);
    case IntegrityItemIpMissing: return StringPrintf("_ITEM_IP_MISSING %d", first);
    case IntegrityItemIpxMissing: return StringPrintf("_ITEM_IPX_MISSING %d", first);
    case IntegrityItemMacSet: return StringPrintf("_ITEM_MAC_SET index %d item %d", first, second);
    case IntegrityItemIpSet: return StringPrintf("_ITEM_IP_SET index %d item %d", first, second);
    case IntegrityItemIpxSet: return StringPrintf("_ITEM_IPX_SET index %d item %d", first, second);
    case IntegrityBadMacElement: return StringPrintf("_BAD_MAC_ELEMENT %d", first);
    case IntegrityBadIpElement: return StringPrintf("_BAD_IP_ELEMENT %d", first);
    case IntegrityBadIpxElement: return StringPrintf("_BAD_IPX_ELEMENT %d", first);
    case IntegrityMacListSize: return StringPrintf("_MAC_LIST_SIZE index %d, %d list items", first, second);
    case IntegrityIpListSize: return StringPrintf("_IP_LIST_SIZE index %d, %d list items", first, second);
    case IntegrityIpxListSize: return StringPrintf("_IPX_LIST_SIZE index %d, %d list items", first, second);
    case IntegrityBadMacList: return StringPrintf("_BAD_MAC_LIST index %d (a map value is not a host list)", first);
    case IntegrityBadMacListItem: return StringPrintf("_BAD_MAC_LIST_ITEM index %d item %d", first, second);
    case IntegrityBadIpListItem: return StringPrintf("_BAD_IP_LIST_ITEM index %d item %d", first, second);
    case IntegrityBadIpxListItem: return StringPrintf("_BAD_IPX_LIST_ITEM index %d item %d", first, second);
    default: return StringPrintf("unexpected error, index=%d list_index=%d", first, second);
    }
}

bool HostTable::Fail(IntegrityCode code, int first, int second)
{
    m_IntegrityCode = code;
    m_IntegrityText = FormatIntegrityError(code, first, second) + "\n\n";
    return false;
}

bool HostTable::CheckIntegrity(bool force)
{
    if (!force && !g_RunFlags.m_IntegrityCheck[0].load(std::memory_order_relaxed))
        return true;
    m_IntegrityCode = IntegrityIntact;
    m_IntegrityText.clear();
    // The indexes hold hosts of the table only: anything else (a frame
    // side's candidate host, a host already removed) is a bad list item.
    std::unordered_set<const HostAddress*> tableHosts;
    bool knowsHosts = true;
    try {
        tableHosts.reserve(m_Hosts.size());
        for (const auto& host : m_Hosts)
            tableHosts.insert(host.get());
    } catch (const std::bad_alloc&) {
        // Without memory that one test is left out.
        knowsHosts = false;
    }
    const auto isForeign = [&tableHosts, knowsHosts](const HostAddress* host) {
        return knowsHosts && tableHosts.count(host) == 0;
    };

    // 1. The hosts.
    for (std::size_t i = 0; i < m_Hosts.size(); ++i) {
        HostAddress* host = m_Hosts[i].get();
        const int item = static_cast<int>(i);
        if (host == nullptr)
            return Fail(IntegrityBadItem, item, 0);
        if (!host->HasAnyAddress())
            return Fail(IntegrityBadAddress, item, 0);
        if (!IsValidHostAddressState(host->GetIpState()))
            return Fail(IntegrityBadIpState, item, host->GetIpState());
        if (!IsValidHostAddressState(host->GetIpxState()))
            return Fail(IntegrityBadIpxState, item, host->GetIpxState());
        host->m_MacIndexMarker = host->m_IpIndexMarker = host->m_IpxIndexMarker = -1;
    }

    // 2. The MAC index.
    int index = 0;
    for (HostIndexElement* base : m_MacIndex.GetOrderedElements()) {
        const auto* element = dynamic_cast<const HostIndexElementMAC*>(base);
        if (element == nullptr)
            return Fail(IntegrityBadMacElement, index, 0);
        std::vector<const HostAddressList*> lists;
        for (const HostAddressMap* map :
             {static_cast<const HostAddressMap*>(element->GetIpMap()),
              static_cast<const HostAddressMap*>(element->GetIpxMap())}) {
            if (map == nullptr)
                continue;
            if (map->IsEmpty())
                return Fail(IntegrityBadMacElement, index, 0);
            bool badList = false;
            map->ForEachList([&](std::uint64_t, const HostAddressList* list) {
                if (list == nullptr)
                    badList = true;
                else if (!badList)
                    lists.push_back(list);
            });
            if (badList)
                return Fail(IntegrityBadMacList, index, 0);
        }
        if (const HostAddressList* primary = element->GetPrimaryList()) {
            if (primary->GetCount() != 1)
                return Fail(IntegrityBadMacElement, index, 0);
            lists.push_back(primary);
        } else if (element->IsPrimaryMissing()) {
            // The first host of a non-broadcast address is the primary host.
            return Fail(IntegrityBadMacElement, index, 0);
        }
        for (const HostAddressList* list : lists) {
            int position = 0;
            for (HostAddress* host : list->GetHosts()) {
                if (host == nullptr || isForeign(host))
                    return Fail(IntegrityBadMacListItem, index, position);
                if (host->m_MacIndexMarker != -1 && host->m_MacIndexMarker != index)
                    return Fail(IntegrityItemMacSet, index, position);
                host->m_MacIndexMarker = index;
                ++position;
            }
        }
        ++index;
    }

    // 3. Every host is in the MAC index.
    for (std::size_t i = 0; i < m_Hosts.size(); ++i) {
        if (m_Hosts[i]->m_MacIndexMarker == -1)
            return Fail(IntegrityItemMacMissing, static_cast<int>(i), 0);
    }

    // 4. and 5. The network indexes.
    const auto checkNetwork = [this, &isForeign](const HostIndex& networkIndex, bool ip) {
        const IntegrityCode elementCode = ip ? IntegrityBadIpElement : IntegrityBadIpxElement;
        const IntegrityCode itemCode = ip ? IntegrityBadIpListItem : IntegrityBadIpxListItem;
        const IntegrityCode setCode = ip ? IntegrityItemIpSet : IntegrityItemIpxSet;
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
                    if (host == nullptr || isForeign(host))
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
