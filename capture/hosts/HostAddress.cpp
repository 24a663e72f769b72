// HostAddress: stations, their learning states, and the host lists and
// maps the host indexes are built from.
#include "capture/hosts/HostAddress.h"

#include <algorithm>
#include <new>

#include "capture/decode/DataLinkPackets.h"
#include "capture/hosts/NameTable.h"
#include "capture/decode/NetworkPackets.h"
#include "capture/decode/Packet.h"

// Keeps each station as up to three address entries (MAC, IP, IPX), each with a learning state and
// the state before it, and files stations in lists and maps by address key. SetFromFrame fills a
// host from the name tables; the other address setters go through StoreEntry, which releases the
// old entry, claims the new one and moves the shared change counters. A map's Add turns the host's
// address into a key, finds the list for it, and lets AddOrMerge append the host or merge it into
// a compatible one. Since keys are computed afresh from the host, take it out of a map before
// changing the keyed address.
const char* GetHostAddressStateName(std::int32_t state)
{
    switch (state) {
    case HostAddressUnknown: return "UNKNOWN";
    case HostAddressInitDst: return "INITDST";
    case HostAddressInitSrc: return "INITSRC";
    case HostAddressProvisional: return "PROV";
    case HostAddressAuthoritative: return "AUTH";
    case HostAddressMisrouted: return "MISROUTED";
    case HostAddressDuplicate: return "DUPLICATE";
    default: return "state?";
    }
}

bool IsValidHostAddressState(std::int32_t state)
{
    // The test is a plain range, so the numeric order of the states matters: a new state counts as
    // valid only if its value lies between these two.
    return state >= HostAddressInitDst && state <= HostAddressDuplicate;
}

// ---------------------------------------------------------------------------
// Keys

std::uint64_t GetMacKey(std::span<const std::uint8_t> bytes)
{
    // Bytes are packed with the first one highest, so 00:1A:2B:3C:4D:5E gives 0x001A2B3C4D5E.
    // Bytes past the MAC length are ignored, a shorter span gives a smaller number and an empty
    // one gives 0.
    std::uint64_t key = 0;
    for (std::size_t i = 0; i < bytes.size() && i < MacAddress::Length; ++i)
        key = (key << 8) | bytes[i];
    return key;
}

std::uint64_t GetMacKey(const MacAddress& mac)
{
    return GetMacKey(std::span<const std::uint8_t>(mac.GetAddressBytes(), MacAddress::Length));
}

std::uint64_t GetIpKey(const IpAddress& ip)
{
    const std::uint8_t* bytes = ip.GetAddressBytes();
    std::uint64_t key = 0;
    for (int i = 0; i < IpAddress::Length; ++i)
        key = (key << 8) | bytes[i];
    return key;
}

std::uint64_t GetIpxKey(const IpxAddress& ipx)
{
    // The last two network bytes, then the six node bytes.
    const std::uint8_t* bytes = ipx.GetAddressBytes();
    // Eight bytes just fill the 64-bit key. The loop starts at 2 because the full address would
    // shift its leading bytes out of the top anyway.
    std::uint64_t key = 0;
    for (int i = 2; i < IpxAddress::Length; ++i)
        key = (key << 8) | bytes[i];
    return key;
}

// ---------------------------------------------------------------------------
// HostAddress

HostAddress g_NullHostAddress(SafeObject::NullCopy);

// An absent address is a pointer to the shared null entry, not nullptr, so the slots can be
// dereferenced without a test. The null entries belong to no host, which is why ReleaseAll and
// StoreEntry compare against them before releasing.
HostAddress::HostAddress() : m_MAC(&g_NullMacAddress), m_IP(&g_NullIpAddress), m_IPX(&g_NullIpxAddress)
{
    m_Created.SetNow();
    m_Changed = m_Created;
}

HostAddress::HostAddress(std::int32_t copyMode)
    : SafeObject(copyMode), m_MAC(&g_NullMacAddress), m_IP(&g_NullIpAddress), m_IPX(&g_NullIpxAddress)
{
    m_Created.SetNow();
    m_Changed = m_Created;
}

// A shallow copy points at the same entries as the other host, while a deep copy makes its own
// through the SetXxxCopy methods. The states are copied for every copy type, even when no address
// is.
HostAddress::HostAddress(const HostAddress& other, std::int32_t copyType) : HostAddress()
{
    // Copy type 3 copies no addresses; the copy is still an ordinary host
    // that its new owner may delete, never a constant.
    if (copyType != NullCopy)
        SetCopyMode(copyType);
    try {
        if (copyType == ShallowCopy) {
            if (other.HasMac())
                SetMac(other.m_MAC, other.m_MacState);
            if (other.HasIp())
                SetIp(other.m_IP, other.m_IpState);
            if (other.HasIpx())
                SetIpx(other.m_IPX, other.m_IpxState);
        } else if (copyType == DeepCopy) {
            if (other.HasMac())
                SetMacCopy(*other.m_MAC, other.m_MacState);
            if (other.HasIp())
                SetIpCopy(*other.m_IP, other.m_IpState);
            if (other.HasIpx())
                SetIpxCopy(*other.m_IPX, other.m_IpxState);
        }
    } catch (...) {
        // The delegated constructor has already finished, so the destructor also runs when this
        // exception leaves. ReleaseAll puts the null entries back, so that second call finds
        // nothing to release.
        ReleaseAll();
        throw;
    }
    // The setters above pushed this new host's initial states into the previous fields. Copying
    // all six fields afterwards gives the copy the other host's real history, including the states
    // of kinds that have no address.
    m_MacState = other.m_MacState;
    m_PreviousMacState = other.m_PreviousMacState;
    m_IpState = other.m_IpState;
    m_PreviousIpState = other.m_PreviousIpState;
    m_IpxState = other.m_IpxState;
    m_PreviousIpxState = other.m_PreviousIpxState;
    m_Created.SetNow();
    m_Changed = m_Created;
}

// A null address leaves an ordinary empty host. Otherwise StoreEntry stamps the change time, and
// the last line sets it back to the creation time so that a new host does not look changed. The IP
// and IPX constructors work the same way.
HostAddress::HostAddress(MacAddress* mac, HostAddressState state, bool deepCopy) : HostAddress()
{
    if (mac == nullptr)
        return;
    if (deepCopy)
        SetMacCopy(*mac, state);
    else
        SetMac(mac, state);
    m_Changed = m_Created;
}

HostAddress::HostAddress(IpAddress* ip, HostAddressState state, bool deepCopy) : HostAddress()
{
    if (ip == nullptr)
        return;
    if (deepCopy)
        SetIpCopy(*ip, state);
    else
        SetIp(ip, state);
    m_Changed = m_Created;
}

HostAddress::HostAddress(IpxAddress* ipx, HostAddressState state, bool deepCopy) : HostAddress()
{
    if (ipx == nullptr)
        return;
    if (deepCopy)
        SetIpxCopy(*ipx, state);
    else
        SetIpx(ipx, state);
    m_Changed = m_Created;
}

HostAddress::HostAddress(const Packet& frame, bool sourceSide, bool macOnly, const HostNameTables& tables)
    : HostAddress()
{
    SetFromFrame(frame, sourceSide, macOnly, tables);
    m_Changed = m_Created;
}

HostAddress::~HostAddress()
{
    ReleaseAll();
}

// May be called repeatedly, since each slot ends on its null entry. Only addresses and valid bits
// are cleared: the learning states stay as they were, and so do the counters and the epoch, which
// are left to the caller.
void HostAddress::ReleaseAll()
{
    if (m_MAC != &g_NullMacAddress)
        SafeObject::ReleaseMember(m_MAC, this);
    if (m_IP != &g_NullIpAddress)
        SafeObject::ReleaseMember(m_IP, this);
    if (m_IPX != &g_NullIpxAddress)
        SafeObject::ReleaseMember(m_IPX, this);
    m_MAC = &g_NullMacAddress;
    m_IP = &g_NullIpAddress;
    m_IPX = &g_NullIpxAddress;
    m_ValidVector = 0;
}

void HostAddress::SetFromFrame(const Packet& frame, bool sourceSide, bool macOnly, const HostNameTables& tables)
{
    Timestamp now;
    now.SetNow();
    SetFromFrame(frame, sourceSide, macOnly, tables, now);
}

void HostAddress::SetFromFrame(const Packet& frame, bool sourceSide, bool macOnly, const HostNameTables& tables,
                               const Timestamp& now)
{
    // A table's candidate, set anew for every frame side, is held by
    // nothing else: only a host that a tuple uses counts as edited.
    if (m_UseCount > 0)
        g_HostAddressEdits.fetch_add(1, std::memory_order_relaxed);
    ReleaseAll();
    // The host is about to stand for another station, so index positions remembered for the former
    // addresses must not survive.
    m_MacIndexMarker = m_IpIndexMarker = m_IpxIndexMarker = -1;
    const HostAddressState state = sourceSide ? HostAddressInitSrc : HostAddressInitDst;

    // Entries come from the name tables: a known address costs a look-up,
    // no allocation. Entries that end up unused stay with their tables.
    const DataLinkPacket* dataLink = frame.GetDataLink();
    if (dataLink != nullptr && tables.m_Mac != nullptr) {
        const std::span<const std::uint8_t> bytes =
            sourceSide ? dataLink->GetSourceAddressBytes() : dataLink->GetDestinationAddressBytes();
        // The length is checked before the look-up because GetOrCreate receives only a pointer and
        // cannot tell how many bytes lie behind it. Frames with another address length simply give
        // a host without a MAC.
        if (bytes.size() == MacAddress::Length) {
            if (MacAddress* mac = tables.m_Mac->GetOrCreate(bytes.data(), true)) {
                // The slot is set directly instead of through StoreEntry, so the host does not
                // take ownership of the entry and the epoch does not move. The valid bit must
                // therefore be set by hand beside it.
                m_MAC = mac;
                m_ValidVector |= ValidMac;
            }
        }
    }
    if (!macOnly) {
        const NetworkPacket* network = frame.GetNetwork();
        // A frame with no network layer gets protocol 0, which is meant to match neither branch
        // below, leaving the host with its MAC at most.
        const std::uint16_t protocol = network != nullptr ? network->GetProtocol() : 0;
        if (protocol == ProtocolNumber::NetworkIp || protocol == ProtocolNumber::NetworkArp) {
            const std::span<const std::uint8_t> bytes =
                sourceSide ? network->GetSourceAddress() : network->GetDestinationAddress();
            // 0.0.0.0 (a station that does not know its address yet) gives
            // no IP address.
            const bool unset = std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
            if (bytes.size() == IpAddress::Length && !unset && tables.m_Ip != nullptr) {
                if (IpAddress* ip = tables.m_Ip->GetOrCreate(bytes.data(), true)) {
                    m_IP = ip;
                    m_ValidVector |= ValidIp;
                }
            }
        } else if (protocol == ProtocolNumber::NetworkIpx || protocol == ProtocolNumber::NetworkIpx2) {
            const std::span<const std::uint8_t> bytes =
                sourceSide ? network->GetSourceAddress() : network->GetDestinationAddress();
            if (bytes.size() >= static_cast<std::size_t>(IpxAddress::Length) && tables.m_Ipx != nullptr) {
                if (IpxAddress* ipx = tables.m_Ipx->GetOrCreate(bytes.data(), true)) {
                    m_IPX = ipx;
                    m_ValidVector |= ValidIpx;
                }
            }
        }
    }
    // All three states are set, even for kinds the frame did not carry. A source host with only a
    // MAC still reads INITSRC for IP and IPX, so test the valid bits before relying on a state.
    m_MacState = m_IpState = m_IpxState = state;
    m_PreviousMacState = m_PreviousIpState = m_PreviousIpxState = HostAddressUnknown;
    // The use count is cleared only here, after the test at the top has used it to decide whether
    // this refill counts as an edit.
    m_UseCount = 0;
    m_Created = now;
    m_Changed = m_Created;
    m_Added = Timestamp();
}

template <class Entry>
void HostAddress::StoreEntry(Entry*& slot, Entry* entry, Entry& nullEntry, std::uint8_t bit, HostAddressState& state,
                             HostAddressState& previous, HostAddressState newState)
{
    // Passing nullptr is the way to remove an address: the null entry takes its place and the
    // valid bit is cleared below.
    if (entry == nullptr)
        entry = &nullEntry;
    // Storing the same entry again does nothing at all, so the new state is dropped too. To change
    // only the state, use SetMacState, SetIpState or SetIpxState.
    if (slot == entry)
        return;
    if (m_InHostTable)
        AdvanceHostLearningEpoch();
    // Compares address bytes, not pointers. Replacing an entry by another with equal bytes gives
    // false and moves neither counter; going from no address to a valid one gives true but counts
    // only as an edit, because nothing was lost. Lengths are compared first so that std::equal
    // stays within both addresses.
    const bool had = (m_ValidVector & bit) != 0;
    const bool differs = had != entry->IsValid()
                         || (had && (entry->GetAddressLength() != slot->GetAddressLength()
                                     || !std::equal(slot->GetAddressBytes(),
                                                    slot->GetAddressBytes() + slot->GetAddressLength(),
                                                    entry->GetAddressBytes())));
    // An address of the host that goes, or becomes another, moves the
    // address changes on when a tuple may hold the host.
    if (had && differs && (GetOwner() != nullptr || m_UseCount > 0))
        g_HostAddressChanges.fetch_add(1, std::memory_order_relaxed);
    if (differs && IsHeld())
        g_HostAddressEdits.fetch_add(1, std::memory_order_relaxed);
    // The comparison above reads the old entry's bytes, so the release has to come after it.
    if (slot != &nullEntry)
        SafeObject::ReleaseMember(slot, this);
    slot = entry;
    if (entry != &nullEntry)
        entry->TakeOwnership(this);
    previous = state;
    state = newState;
    if (entry->IsValid())
        m_ValidVector |= bit;
    else
        m_ValidVector &= static_cast<std::uint8_t>(~bit);
    m_Changed.SetNow();
}

void HostAddress::SetMac(MacAddress* mac, HostAddressState state)
{
    StoreEntry(m_MAC, mac, g_NullMacAddress, ValidMac, m_MacState, m_PreviousMacState, state);
}

void HostAddress::SetIp(IpAddress* ip, HostAddressState state)
{
    StoreEntry(m_IP, ip, g_NullIpAddress, ValidIp, m_IpState, m_PreviousIpState, state);
}

void HostAddress::SetIpx(IpxAddress* ipx, HostAddressState state)
{
    StoreEntry(m_IPX, ipx, g_NullIpxAddress, ValidIpx, m_IpxState, m_PreviousIpxState, state);
}

void HostAddress::SetMacCopy(const MacAddress& mac, HostAddressState state)
{
    // The copy names this host as its owner before it is stored, so that a later ReleaseMember by
    // this host can recognise it as its own. The unique_ptr holds it until it is handed over.
    auto copy = std::make_unique<MacAddress>(mac);
    copy->SetOwner(this);
    SetMac(copy.release(), state);
}

void HostAddress::SetIpCopy(const IpAddress& ip, HostAddressState state)
{
    auto copy = std::make_unique<IpAddress>(ip);
    copy->SetOwner(this);
    SetIp(copy.release(), state);
}

void HostAddress::SetIpxCopy(const IpxAddress& ipx, HostAddressState state)
{
    auto copy = std::make_unique<IpxAddress>(ipx);
    copy->SetOwner(this);
    SetIpx(copy.release(), state);
}

// Returns the state that was replaced. The previous state is overwritten even when nothing
// changes: PROV to AUTH leaves PROV as previous, and setting AUTH once more makes both AUTH. The
// epoch moves only for a real change of a host in the table.
HostAddressState HostAddress::SetMacState(HostAddressState state)
{
    const HostAddressState former = m_MacState;
    if (m_InHostTable && state != former)
        AdvanceHostLearningEpoch();
    m_PreviousMacState = m_MacState;
    m_MacState = state;
    return former;
}

HostAddressState HostAddress::SetIpState(HostAddressState state)
{
    const HostAddressState former = m_IpState;
    if (m_InHostTable && state != former)
        AdvanceHostLearningEpoch();
    m_PreviousIpState = m_IpState;
    m_IpState = state;
    return former;
}

HostAddressState HostAddress::SetIpxState(HostAddressState state)
{
    const HostAddressState former = m_IpxState;
    if (m_InHostTable && state != former)
        AdvanceHostLearningEpoch();
    m_PreviousIpxState = m_IpxState;
    m_IpxState = state;
    return former;
}

int HostAddress::CompareAddresses(const HostAddress& other, bool wildcard) const
{
    if (this == &other)
        return 0;
    // Only kinds that both hosts have are compared, in the order MAC, IP, IPX, and the first
    // difference decides. With no kind in common the result depends on this host alone: a MAC-only
    // and an IP-only host give 1 whichever way round they are compared.
    const std::uint8_t common = m_ValidVector & other.m_ValidVector;
    if ((common & (ValidMac | ValidIp | ValidIpx)) == 0)
        return HasAnyAddress() ? 1 : 0;
    if ((common & ValidMac) != 0) {
        const int result = CompareMacAddresses(*m_MAC, *other.m_MAC);
        if (result != 0)
            return result;
    }
    if ((common & ValidIp) != 0) {
        const int result = CompareIpAddresses(*m_IP, *other.m_IP, wildcard);
        if (result != 0)
            return result;
    }
    if ((common & ValidIpx) != 0)
        return CompareIpxAddresses(*m_IPX, *other.m_IPX, wildcard);
    return 0;
}

int HostAddress::CompareMac(const MacAddress& mac) const
{
    // A host without this kind of address answers -1, the same as an ordinary lower result, so
    // callers who need to tell them apart must ask HasMac first.
    return HasMac() ? CompareMacAddresses(*m_MAC, mac) : -1;
}

int HostAddress::CompareIp(const IpAddress& ip) const
{
    return HasIp() ? CompareIpAddresses(*m_IP, ip, true) : -1;
}

int HostAddress::CompareIpx(const IpxAddress& ipx) const
{
    return HasIpx() ? CompareIpxAddresses(*m_IPX, ipx, true) : -1;
}

// Stricter than CompareAddresses: both hosts must have exactly the same kinds, and wildcards are
// off. Once the valid bits agree, testing Has on this host is enough for the other as well.
// Learning states play no part.
bool HostAddress::IsIdentical(const HostAddress& other) const
{
    if (m_ValidVector != other.m_ValidVector)
        return false;
    if (HasMac() && !MacAddressesEqual(*m_MAC, *other.m_MAC))
        return false;
    if (HasIp() && CompareIpAddresses(*m_IP, *other.m_IP, false) != 0)
        return false;
    if (HasIpx() && CompareIpxAddresses(*m_IPX, *other.m_IPX, false) != 0)
        return false;
    return true;
}

std::string HostAddress::GetPreferredName(const int (&order)[3], bool useNames) const
{
    // The first kind in the caller's order that the host has and that yields text wins. With the
    // order IP, MAC, IPX, a host with only a MAC answers with its MAC; a host with no usable
    // address gives an empty string.
    for (const int kind : order) {
        const NameEntry* entry = nullptr;
        if (kind == OrderMac && HasMac())
            entry = m_MAC;
        else if (kind == OrderIp && HasIp())
            entry = m_IP;
        else if (kind == OrderIpx && HasIpx())
            entry = m_IPX;
        if (entry == nullptr)
            continue;
        std::string text = useNames ? entry->GetName(0) : entry->GetAddressText();
        if (!text.empty())
            return text;
    }
    return std::string();
}

// Joins the addresses that are present, each with its state, as in MAC=... (AUTH), IP=... (PROV).
// A host without addresses gives an empty string.
std::string HostAddress::Format(bool useNames) const
{
    std::string text;
    auto append = [&](const char* label, const NameEntry& entry, HostAddressState state) {
        if (!text.empty())
            text += ", ";
        text += label;
        text += useNames ? entry.GetName(0) : entry.GetAddressText();
        text += " (";
        text += GetHostAddressStateName(state);
        text += ')';
    };
    if (HasMac())
        append("MAC=", *m_MAC, m_MacState);
    if (HasIp())
        append("IP=", *m_IP, m_IpState);
    if (HasIpx())
        append("IPX=", *m_IPX, m_IpxState);
    return text;
}

// An address is replaced when its name differs, not its bytes, and the replacement is a copy, so
// the two hosts share no entry. When the names agree the old entry and its state both stay. The
// change time moves in either case.
void HostAddress::UpdateFrom(const HostAddress& other)
{
    if (other.HasMac() && (!HasMac() || m_MAC->GetName(0) != other.m_MAC->GetName(0)))
        SetMacCopy(*other.m_MAC, other.m_MacState);
    if (other.HasIp() && (!HasIp() || m_IP->GetName(0) != other.m_IP->GetName(0)))
        SetIpCopy(*other.m_IP, other.m_IpState);
    if (other.HasIpx() && (!HasIpx() || m_IPX->GetName(0) != other.m_IPX->GetName(0)))
        SetIpxCopy(*other.m_IPX, other.m_IpxState);
    m_Changed.SetNow();
}

// The snapshot holds bare pointers and keeps no entry alive. It serves to undo additions to this
// host, which is all that Restore can take back.
HostAddress::Snapshot HostAddress::TakeSnapshot() const
{
    Snapshot snapshot;
    snapshot.m_ValidVector = m_ValidVector;
    snapshot.m_MAC = m_MAC;
    snapshot.m_IP = m_IP;
    snapshot.m_IPX = m_IPX;
    snapshot.m_States[0] = m_MacState;
    snapshot.m_States[1] = m_IpState;
    snapshot.m_States[2] = m_IpxState;
    snapshot.m_PreviousStates[0] = m_PreviousMacState;
    snapshot.m_PreviousStates[1] = m_PreviousIpState;
    snapshot.m_PreviousStates[2] = m_PreviousIpxState;
    snapshot.m_Changed = m_Changed;
    return snapshot;
}

namespace {

// Puts a null entry back in the slot, when the snapshot had none there.
template <class Entry>
void RestoreNullEntry(HostAddress* host, Entry*& slot, Entry* saved, Entry& nullEntry, std::uint8_t bit,
                      std::uint8_t savedValid, std::uint8_t& valid)
{
    // Acts only on a slot that was empty at the snapshot and has been filled since. A slot that
    // already held an address keeps whatever entry it has now, because the saved one may have been
    // released meanwhile.
    if (slot == saved || saved != &nullEntry)
        return;
    SafeObject::ReleaseMember(slot, host);
    slot = &nullEntry;
    valid = static_cast<std::uint8_t>((valid & ~bit) | (savedValid & bit));
}

} // namespace

void HostAddress::Restore(const Snapshot& snapshot)
{
    if (m_InHostTable)
        AdvanceHostLearningEpoch();
    // This comparison must come before the three calls below, which bring the valid bits back one
    // kind at a time. For a host that had only a MAC and then gained an IP, they release the IP,
    // clear its bit and leave the MAC alone.
    if (m_ValidVector != snapshot.m_ValidVector && IsHeld())
        g_HostAddressEdits.fetch_add(1, std::memory_order_relaxed);
    RestoreNullEntry(this, m_MAC, snapshot.m_MAC, g_NullMacAddress, ValidMac, snapshot.m_ValidVector, m_ValidVector);
    RestoreNullEntry(this, m_IP, snapshot.m_IP, g_NullIpAddress, ValidIp, snapshot.m_ValidVector, m_ValidVector);
    RestoreNullEntry(this, m_IPX, snapshot.m_IPX, g_NullIpxAddress, ValidIpx, snapshot.m_ValidVector, m_ValidVector);
    m_MacState = snapshot.m_States[0];
    m_IpState = snapshot.m_States[1];
    m_IpxState = snapshot.m_States[2];
    m_PreviousMacState = snapshot.m_PreviousStates[0];
    m_PreviousIpState = snapshot.m_PreviousStates[1];
    m_PreviousIpxState = snapshot.m_PreviousStates[2];
    m_Changed = snapshot.m_Changed;
}

// Addresses already present win, even when the other host has different ones. Missing ones are
// taken over as the same entry objects, not copies. The change time is the other host's and
// replaces the one StoreEntry has just set.
void HostAddress::MergeMissing(const HostAddress& other)
{
    if (other.HasMac() && !HasMac())
        SetMac(other.m_MAC, other.m_MacState);
    if (other.HasIp() && !HasIp())
        SetIp(other.m_IP, other.m_IpState);
    if (other.HasIpx() && !HasIpx())
        SetIpx(other.m_IPX, other.m_IpxState);
    m_Changed = other.m_Changed;
}

int HostAddress::GetAddressKind() const
{
    // An absent address counts as 0 and so never decides. Kind 3 on one address outweighs 2, and 2
    // outweighs 1: IP kind 1 with MAC kind 3 gives 3. A host with no addresses gives 1.
    const std::int32_t ip = HasIp() ? m_IP->GetKind() : 0;
    const std::int32_t ipx = HasIpx() ? m_IPX->GetKind() : 0;
    const std::int32_t mac = HasMac() ? m_MAC->GetKind() : 0;
    if (ip == 3 || ipx == 3 || mac == 3)
        return 3;
    if (ip == 2 || ipx == 2 || mac == 2)
        return 2;
    return 1;
}

bool HostAddress::IsNetworkAddress() const
{
    return HasIp() && m_IP->IsNetworkAddress();
}

// ---------------------------------------------------------------------------
// Member table

namespace {

std::string FormatEntry(const NameEntry* entry, std::uint32_t flags, bool valid)
{
    // A missing address is usually the null entry rather than nullptr, so the valid flag is what
    // keeps its text out of the dump.
    if (entry == nullptr || !valid)
        return std::string();
    return entry->GetDisplayText(static_cast<int>(flags));
}

} // namespace

// An address row is blank when the host lacks that address, but the state rows print regardless,
// so a state can appear beside an empty address.
static const MemberDumpRow<HostAddress> s_HostAddressRows[] = {
    {"m_ValidVector", "valid", 6, "%u",
     [](const HostAddress& h, const char* format, std::uint32_t, int) {
         return FormatValue(static_cast<std::uint32_t>(h.GetValidVector()), format);
     }},
    {"m_MAC", "MAC", 19, nullptr,
     [](const HostAddress& h, const char*, std::uint32_t flags, int) {
         return FormatEntry(h.GetMac(), flags, h.HasMac());
     }},
    {"m_IP", "IP", 16, nullptr,
     [](const HostAddress& h, const char*, std::uint32_t flags, int) {
         return FormatEntry(h.GetIp(), flags, h.HasIp());
     }},
    {"m_IPX", "IPX", 16, nullptr,
     [](const HostAddress& h, const char*, std::uint32_t flags, int) {
         return FormatEntry(h.GetIpx(), flags, h.HasIpx());
     }},
    {"m_MacState", "MACst", 6, nullptr,
     [](const HostAddress& h, const char*, std::uint32_t, int) {
         return std::string(GetHostAddressStateName(h.GetMacState()));
     }},
    {"m_IpState", "IPst", 6, nullptr,
     [](const HostAddress& h, const char*, std::uint32_t, int) {
         return std::string(GetHostAddressStateName(h.GetIpState()));
     }},
    {"m_IpxState", "IPXst", 6, nullptr,
     [](const HostAddress& h, const char*, std::uint32_t, int) {
         return std::string(GetHostAddressStateName(h.GetIpxState()));
     }},
    {"m_PreviousMacState", "MACprev", 8, nullptr,
     [](const HostAddress& h, const char*, std::uint32_t, int) {
         return std::string(GetHostAddressStateName(h.GetPreviousMacState()));
     }},
    {"m_PreviousIpState", "IPprev", 8, nullptr,
     [](const HostAddress& h, const char*, std::uint32_t, int) {
         return std::string(GetHostAddressStateName(h.GetPreviousIpState()));
     }},
    {"m_PreviousIpxState", "IPXprev", 8, nullptr,
     [](const HostAddress& h, const char*, std::uint32_t, int) {
         return std::string(GetHostAddressStateName(h.GetPreviousIpxState()));
     }},
};

const MemberDumpTable<HostAddress> HostAddress::s_MemberTable{{"HostAddress", "HostAddress", "HostAddress"},
                                                              s_HostAddressRows};

// ---------------------------------------------------------------------------
// HostAddressList

void HostPointerArray::push_back(HostAddress* host)
{
    if (m_Size < m_Capacity) {
        Data()[m_Size++] = host;
        return;
    }
    // Doubling needs a capacity above zero to start from. The new block is allocated before any
    // member changes, so a failed allocation leaves the array intact, and the pointers are copied
    // before Free because begin() and end() read the current storage.
    const std::uint32_t capacity = m_Capacity * 2;
    auto* grown = new HostAddress*[capacity];
    std::copy(begin(), end(), grown);
    grown[m_Size] = host;
    Free();
    m_Heap = grown;
    m_Capacity = capacity;
    ++m_Size;
}

void HostPointerArray::reserve(std::size_t count)
{
    if (count <= m_Capacity)
        return;
    // Capacity grows by doubling, not to the exact count: from 4, a request for 9 gives 16. It
    // never shrinks.
    std::uint32_t capacity = m_Capacity;
    while (capacity < count)
        capacity *= 2;
    auto* grown = new HostAddress*[capacity];
    std::copy(begin(), end(), grown);
    Free();
    m_Heap = grown;
    m_Capacity = capacity;
}

// The index must be below the size. Later pointers move down one place, so the order is kept,
// which matters because FindMatch takes the first fit. The host itself is not deleted.
void HostPointerArray::erase_at(std::size_t index)
{
    HostAddress** data = Data();
    std::copy(data + index + 1, data + m_Size, data + index);
    --m_Size;
}

HostAddress* HostAddressList::AddOrMerge(HostAddress* host)
{
    // Callers must go on with the returned host, not the one they passed. When a different member
    // fits, that member receives the missing addresses and the passed host is not stored, so it
    // remains the caller's to deal with.
    HostAddress* match = FindMatch(host);
    if (match != nullptr && match != host) {
        match->MergeMissing(*host);
        return match;
    }
    if (match == nullptr) {
        m_Hosts.push_back(host);
        AdvanceHostLearningEpoch();
    }
    return host;
}

HostAddress* HostAddressList::FindMatch(const HostAddress* host) const
{
    for (HostAddress* member : m_Hosts) {
        if (member == host)
            return member;
        const bool macMatches = !m_CompareMac || !member->HasMac() || !host->HasMac() ||
                                MacAddressesEqual(*member->GetMac(), *host->GetMac());
        const bool ipMatches =
            !member->HasIp() || !host->HasIp() || IpAddressesEqual(*member->GetIp(), *host->GetIp());
        const bool ipxMatches =
            !member->HasIpx() || !host->HasIpx() || IpxAddressesEqual(*member->GetIpx(), *host->GetIpx());
        if (macMatches && ipMatches && ipxMatches)
            return member;
    }
    return nullptr;
}

bool HostAddressList::Remove(const HostAddress* host)
{
    // Looks for this very object, unlike FindMatch, so a merely compatible member is never removed
    // in its place.
    const auto it = std::find(m_Hosts.begin(), m_Hosts.end(), host);
    if (it == m_Hosts.end())
        return false;
    m_Hosts.erase_at(static_cast<std::size_t>(it - m_Hosts.begin()));
    AdvanceHostLearningEpoch();
    return true;
}

bool HostAddressList::Contains(const HostAddress* host) const
{
    return std::find(m_Hosts.begin(), m_Hosts.end(), host) != m_Hosts.end();
}

// ---------------------------------------------------------------------------
// HostAddressMap

HostAddressList* HostAddressMap::FindList(std::uint64_t key) const
{
    // Lists live either in the single slot or in the list map, never both. A pointer to the single
    // list goes stale when a second key arrives, as MakeListMap moves its contents; lists in the
    // map stay put until they are erased.
    if (m_Lists) {
        const auto it = m_Lists->find(key);
        return it == m_Lists->end() ? nullptr : it->second.get();
    }
    return m_Single && m_SingleKey == key ? &*m_Single : nullptr;
}

// The change is one way: after it, Add and Remove work on the list map even when it is empty
// again.
void HostAddressMap::MakeListMap()
{
    // The chained map goes through the same insertions as if it had held
    // the lists from the start: the first key, then the next.
    auto lists = std::make_unique<ListMap>();
    if (m_Single) {
        // An empty list is filed first (that may throw, nothing changed);
        // the hosts then move over.
        HostAddressList& list = *lists->emplace(m_SingleKey, std::make_unique<HostAddressList>()).first->second;
        list = std::move(*m_Single);
    }
    m_Lists = std::move(lists);
    m_Single.reset();
}

HostAddress* HostAddressMap::Add(HostAddress* host)
{
    // For example, a first host with key 5 goes in the single slot and another with key 5 joins
    // its list. A host with key 9 then triggers MakeListMap and gets a second list.
    const std::uint64_t key = GetKey(*host);
    if (!m_Lists) {
        if (m_Single && m_SingleKey == key)
            return m_Single->AddOrMerge(host);
        if (!m_Single) {
            m_Single.emplace();
            m_SingleKey = key;
            AdvanceHostLearningEpoch();
            try {
                return m_Single->AddOrMerge(host);
            } catch (...) {
                // If the host cannot be stored, the list just made for it is dropped, so no empty
                // list is left for FindList to return.
                m_Single.reset();
                throw;
            }
        }
        MakeListMap();
    }
    auto it = m_Lists->find(key);
    bool created = false;
    if (it == m_Lists->end()) {
        it = m_Lists->emplace(key, std::make_unique<HostAddressList>()).first;
        created = true;
        AdvanceHostLearningEpoch();
    }
    try {
        return it->second->AddOrMerge(host);
    } catch (...) {
        // Only a list made by this call is erased. One that was there before still holds other
        // hosts.
        if (created)
            m_Lists->erase(it);
        throw;
    }
}

bool HostAddressMap::Remove(const HostAddress* host)
{
    // The key comes from the host's present address. If that changed since Add, the wrong list is
    // searched, the result is false and the map still points at the host.
    const std::uint64_t key = GetKey(*host);
    if (!m_Lists) {
        if (!m_Single || m_SingleKey != key)
            return false;
        const bool removed = m_Single->Remove(host);
        if (m_Single->IsEmpty()) {
            m_Single.reset();
            AdvanceHostLearningEpoch();
        }
        return removed;
    }
    const auto it = m_Lists->find(key);
    if (it == m_Lists->end())
        return false;
    const bool removed = it->second->Remove(host);
    if (it->second->IsEmpty()) {
        m_Lists->erase(it);
        AdvanceHostLearningEpoch();
    }
    return removed;
}

HostAddressList* HostAddressMap::Lookup(const HostAddress& host) const
{
    return FindList(GetKey(host));
}

bool HostAddressMap::Contains(const HostAddress* host) const
{
    const HostAddressList* list = Lookup(*host);
    return list != nullptr && list->Contains(host);
}

std::uint64_t HostAddressMacMap::GetKey(const HostAddress& host) const
{
    return GetMacKey(*host.GetMac());
}

std::uint64_t HostAddressIpMap::GetKey(const HostAddress& host) const
{
    return GetIpKey(*host.GetIp());
}

std::uint64_t HostAddressIpxMap::GetKey(const HostAddress& host) const
{
    // Two networks that differ only in their first two bytes share a key, so one list can hold
    // hosts from both. FindMatch tells them apart by comparing the addresses themselves.
    return GetIpxKey(*host.GetIpx());
}
