// Tuple and TAO.
#include "capture/accounting/Tuple.h"

#include <atomic>
#include <iterator>
#include <type_traits>
#include <utility>

#include "capture/accounting/TuplePool.h"
#include "capture/hosts/HostAddress.h"
#include "capture/hosts/InterfaceInfo.h"
#include "capture/decode/Packet.h"

const char* GetTupleKeyName(std::uint32_t key)
{
    switch (key) {
    case KEY_NONE: return "KEY_NONE";
    case KEY_Source: return "KEY_Source";
    case KEY_Destination: return "KEY_Destination";
    case KEY_Interface: return "KEY_Interface";
    case KEY_DataLinkProtocol: return "KEY_DataLinkProtocol";
    case KEY_NetworkProtocol: return "KEY_NetworkProtocol";
    case KEY_TransportProtocol: return "KEY_TransportProtocol";
    case KEY_SessionProtocol: return "KEY_SessionProtocol";
    case KEY_PresentationProtocol: return "KEY_PresentationProtocol";
    case KEY_ApplicationProtocol: return "KEY_ApplicationProtocol";
    case KEY_ReferenceSession: return "KEY_ReferenceSession";
    case KEY_INVALID: return "KEY_INVALID";
    default: return "KEY_???";
    }
}

// ---------------------------------------------------------------------------
// TAO

bool TAO::IsEqualTo(const TAO& other) const
{
    const Tuple* mine = GetTuple();
    const Tuple* theirs = other.GetTuple();
    // Two objects without a tuple are equal; one with and one without are not. The pointer
    // comparison covers both cases, as at least one side is null here.
    if (mine == nullptr || theirs == nullptr)
        return mine == theirs;
    return mine->Compare(*theirs) == 0;
}

bool TAO::Equals(const TAO& other, bool compareSession) const
{
    const Tuple* mine = GetTuple();
    if (mine == nullptr)
        return other.GetTuple() == nullptr;
    // The work is left to Tuple::Equals, which fetches the other side's tuple itself and answers
    // false when there is none.
    return mine->Equals(other, compareSession);
}

// ---------------------------------------------------------------------------
// Tuple

namespace {

// Calls of the field setters, program-wide (see Tuple::GetFieldChanges).
std::atomic<std::uint64_t> s_FieldChanges{0};

} // namespace

std::uint64_t Tuple::GetFieldChanges()
{
    // Relaxed order is enough for a plain count; a reader must not take a new value as proof that
    // the changed fields are visible to its thread.
    return s_FieldChanges.load(std::memory_order_relaxed);
}

// Catching up comes before the count, and both come before the setter writes. Reversed, a waiting
// member would be entered under fields it did not have when it was added.
void Tuple::CountFieldChange()
{
    // The pools enter their waiting members under the fields they came with.
    TAOPool::CatchUpAll();
    s_FieldChanges.fetch_add(1, std::memory_order_relaxed);
}

// Every setter here calls this before it touches a field, so that the pool still sees the old
// values. It runs even if the setter then finds nothing to change, so the count may rise without a
// change. The cast from the owner pointer is unchecked: a pool slot may be set only while the
// owner really is a TAOPool.
void Tuple::NoteFieldChange() const
{
    // A tuple nobody owns yet is still being made: no pool lists it.
    if (GetOwner() == nullptr)
        return;
    // A pooled tuple's owner is its pool, which hears of the change first.
    if (GetPoolSlot() != TAOPlace::kNoSlot)
        static_cast<TAOPool*>(const_cast<void*>(GetOwner()))->MemberFieldsChanging(const_cast<Tuple&>(*this));
    CountFieldChange();
}

namespace {

// A null host pointer reads as the null host (no address).
const HostAddress& HostOrNull(const HostAddress* host)
{
    return host != nullptr ? *host : g_NullHostAddress;
}

// Hosts for which this is true are neither owned nor use-counted. HoldHost, DropHost and the
// constructor must all ask the same question, or uses would be added and released in unequal
// numbers.
bool IsNullHost(const HostAddress* host)
{
    // Compared by address first: the null host may not be constructed yet
    // while program-wide tuples are.
    return host == nullptr || host == &g_NullHostAddress || host->IsConstant();
}


} // namespace

// Only the address of the null host is taken, which is valid even before that object is
// constructed.
Tuple::Tuple(TupleKey key) : TAO(Timestamp()), m_Key(key), m_Source(&g_NullHostAddress), m_Destination(&g_NullHostAddress)
{
}

Tuple::Tuple(SafeObject::CopyMode copyMode, TupleKey key)
    : TAO(static_cast<std::int32_t>(copyMode)), m_Key(key), m_Source(&g_NullHostAddress),
      m_Destination(&g_NullHostAddress)
{
}

// The last time and the attached actions are not taken over. With a shallow copy both tuples point
// to the same hosts; with a deep copy this one owns its own. Any other mode leaves both hosts
// null, which Matches reads as "any host".
Tuple::Tuple(const Tuple& other, std::int32_t hostCopyMode) : Tuple(KEY_NONE)
{
    m_Key = other.m_Key;
    m_Interface = other.m_Interface;
    m_DataLink = other.m_DataLink;
    m_Network = other.m_Network;
    m_Transport = other.m_Transport;
    m_Session = other.m_Session;
    m_Presentation = other.m_Presentation;
    m_Application = other.m_Application;
    m_RefSession = other.m_RefSession;
    if (hostCopyMode == SafeObject::ShallowCopy) {
        SetHost(other.m_Source, SideSource);
        SetHost(other.m_Destination, SideDestination);
    } else if (hostCopyMode == SafeObject::DeepCopy) {
        SetHostCopy(other.m_Source, SideSource, SafeObject::DeepCopy);
        SetHostCopy(other.m_Destination, SideDestination, SafeObject::DeepCopy);
    } else {
        m_Source = nullptr;
        m_Destination = nullptr;
    }
}

// The key number doubles as the side number, so this relies on KEY_Source and KEY_Destination
// agreeing with SideSource and SideDestination. Under any other key the host is ignored, and the
// caller keeps it.
Tuple::Tuple(HostAddress* host, TupleKey key) : Tuple(key)
{
    if (key == KEY_Source || key == KEY_Destination)
        SetHost(host, static_cast<int>(key));
}

Tuple::Tuple(MacAddress* entry, TupleKey key) : Tuple(key)
{
    if (key == KEY_Source || key == KEY_Destination)
        SetMac(entry, static_cast<int>(key));
}

Tuple::Tuple(IpAddress* entry, TupleKey key) : Tuple(key)
{
    if (key == KEY_Source || key == KEY_Destination)
        SetIp(entry, static_cast<int>(key));
}

Tuple::Tuple(IpxAddress* entry, TupleKey key) : Tuple(key)
{
    if (key == KEY_Source || key == KEY_Destination)
        SetIpx(entry, static_cast<int>(key));
}

// For a key that is no number field, such as KEY_Source, the value is dropped and just m_Key is
// set.
Tuple::Tuple(std::uint16_t value, TupleKey key) : Tuple(key)
{
    SetKeyValue(value, key);
}

// The interface is kept as its number, so the InterfaceInfo need not outlive the tuple; 0xFFFF
// stands for none, since 0 is a usable interface number.
Tuple::Tuple(HostAddress* source, HostAddress* destination, const InterfaceInfo* interfaceInfo,
             std::uint16_t dataLink, std::uint16_t network, std::uint16_t transport, std::uint16_t session,
             std::uint16_t presentation, std::uint16_t application, std::uint16_t refSession)
    : Tuple(KEY_NONE)
{
    m_Interface = interfaceInfo != nullptr ? interfaceInfo->GetNumber() : 0xFFFF;
    m_DataLink = dataLink;
    m_Network = network;
    m_Transport = transport;
    m_Session = session;
    m_Presentation = presentation;
    m_Application = application;
    m_RefSession = refSession;
    // The host table's hosts stay the table's: used, never taken over.
    m_Source = source;
    // The hosts are assigned directly, not through SetHost, because HoldHost would try to take
    // ownership. Each AddUse is paired with the ReleaseUse that DropHost makes for a host this
    // tuple does not own.
    m_Destination = destination;
    if (!IsNullHost(m_Source))
        m_Source->AddUse();
    if (!IsNullHost(m_Destination))
        m_Destination->AddUse();
}

Tuple::Tuple(const TupleFields& fields)
    : Tuple(const_cast<HostAddress*>(fields.m_Source), const_cast<HostAddress*>(fields.m_Destination), nullptr,
            fields.m_DataLink, fields.m_Network, fields.m_Transport, fields.m_Session, fields.m_Presentation,
            fields.m_Application, fields.m_RefSession)
{
    // The delegated constructor got no InterfaceInfo and stored 0xFFFF, so the number is put in
    // afterwards.
    m_Interface = fields.m_Interface;
}

// When both sides hold one owned host, the first call finds it still in m_Destination and keeps
// it; it has already nulled m_Source, so the second call deletes it, once.
Tuple::~Tuple()
{
    DropHost(m_Source, true);
    DropHost(m_Destination, false);
}

// The host pointers are handed out without a use of their own, so the result must not outlive the
// hosts this tuple holds.
TupleFields Tuple::GetFields() const
{
    return TupleFields{m_Source,    m_Destination, m_Interface,    m_DataLink,    m_Network,
                       m_Transport, m_Session,     m_Presentation, m_Application, m_RefSession};
}

// A host counts as defined when its valid vector is not 0, so both a null pointer and a host
// without valid parts leave the bit clear. For numbers "undefined" is 0, except for the interface,
// where it is 0xFFFF: a tuple with interface 0 and network 2048 yields KEY_Interface |
// KEY_NetworkProtocol.
std::uint32_t Tuple::GetDefinedKeys() const
{
    std::uint32_t keys = 0;
    if (m_Source != nullptr && m_Source->GetValidVector() != 0)
        keys |= KEY_Source;
    if (m_Destination != nullptr && m_Destination->GetValidVector() != 0)
        keys |= KEY_Destination;
    if (m_Interface != 0xFFFF)
        keys |= KEY_Interface;
    const std::pair<std::uint16_t, std::uint32_t> numbers[] = {
        {m_DataLink, KEY_DataLinkProtocol},         {m_Network, KEY_NetworkProtocol},
        {m_Transport, KEY_TransportProtocol},       {m_Session, KEY_SessionProtocol},
        {m_Presentation, KEY_PresentationProtocol}, {m_Application, KEY_ApplicationProtocol},
        {m_RefSession, KEY_ReferenceSession},
    };
    for (const auto& [value, bit] : numbers) {
        if (value != 0)
            keys |= bit;
    }
    return keys;
}

// Takes exactly one bit. A host key, a mask of several bits or an unknown bit gives 0, which looks
// the same as an undefined number.
std::uint16_t Tuple::GetKeyValue(std::uint32_t bit) const
{
    switch (bit) {
    case KEY_Interface: return m_Interface;
    case KEY_DataLinkProtocol: return m_DataLink;
    case KEY_NetworkProtocol: return m_Network;
    case KEY_TransportProtocol: return m_Transport;
    case KEY_SessionProtocol: return m_Session;
    case KEY_PresentationProtocol: return m_Presentation;
    case KEY_ApplicationProtocol: return m_Application;
    case KEY_ReferenceSession: return m_RefSession;
    default: return 0;
    }
}

// The host stays the tuple's; a null result means either a null side or a bit that names no host.
HostAddress* Tuple::GetKeyHost(std::uint32_t bit) const
{
    if (bit == KEY_Source)
        return m_Source;
    if (bit == KEY_Destination)
        return m_Destination;
    return nullptr;
}

// Values are cut to 16 bits: 65616 (0x10050) is stored as 80. The bit picks the field to write and
// leaves m_Key alone; an unknown bit writes nothing, yet the change is still counted.
void Tuple::SetKeyValue(std::uint32_t value, std::uint32_t bit)
{
    NoteFieldChange();
    const auto low = static_cast<std::uint16_t>(value & 0xFFFF);
    switch (bit) {
    case KEY_Interface: m_Interface = low; break;
    case KEY_DataLinkProtocol: m_DataLink = low; break;
    case KEY_NetworkProtocol: m_Network = low; break;
    case KEY_TransportProtocol: m_Transport = low; break;
    case KEY_SessionProtocol: m_Session = low; break;
    case KEY_PresentationProtocol: m_Presentation = low; break;
    case KEY_ApplicationProtocol: m_Application = low; break;
    case KEY_ReferenceSession: m_RefSession = low; break;
    default: break;
    }
}

// Ends in one of two states that DropHost tells apart by IsOwnedBy: this tuple is the owner, or it
// has added one use. The slot is overwritten without a release, so its former host must have been
// dropped before.
void Tuple::HoldHost(HostAddress*& slot, HostAddress* host)
{
    slot = host;
    if (IsNullHost(host))
        return;
    if (!host->TakeOwnership(static_cast<const void*>(this)))
        host->AddUse();
}

// sourceSide must name the side the slot belongs to, as the opposite side is checked before
// deleting. The slot is nulled first, so it never points to a deleted host, and callers have to
// fill it again if they want the null host there.
void Tuple::DropHost(HostAddress*& slot, bool sourceSide)
{
    HostAddress* host = slot;
    slot = nullptr;
    if (IsNullHost(host))
        return;
    if (host->IsOwnedBy(static_cast<const void*>(this))) {
        // Both sides may hold the same host: the last side to let go deletes it.
        const HostAddress* otherSide = sourceSide ? m_Destination : m_Source;
        if (otherSide != host)
            delete host;
    } else {
        host->ReleaseUse();
    }
}

void Tuple::SetHost(HostAddress* host, int side)
{
    NoteFieldChange();
    HostAddress*& slot = SideSlot(side);
    // Setting the same host again must stop here: dropping first could delete an owned host that
    // is about to be held again.
    if (slot == host)
        return;
    DropHost(slot, side != SideDestination);
    HoldHost(slot, host);
}

// Returns what the slot holds afterwards, or null for a null host; the tuple owns the copy, so the
// caller must not delete it.
HostAddress* Tuple::SetHostCopy(const HostAddress* host, int side, std::int32_t copyMode)
{
    NoteFieldChange();
    HostAddress*& slot = SideSlot(side);
    // A host already owned in this slot is its own copy. Going on would delete it in DropHost and
    // then copy from freed memory.
    if (host != nullptr && slot == host && host->IsOwnedBy(static_cast<const void*>(this)))
        return slot;
    DropHost(slot, side != SideDestination);
    if (host == nullptr)
        return nullptr;
    if (IsNullHost(host)) {
        // The program-wide null host is shared, never copied.
        slot = const_cast<HostAddress*>(host);
        return slot;
    }
    auto copy = std::make_unique<HostAddress>(*host, copyMode);
    // The owner is set before the slot is filled, so DropHost will later delete the copy instead
    // of releasing a use nobody added. Until release() the unique_ptr frees it on an exception.
    copy->SetOwner(static_cast<const void*>(this));
    slot = copy.release();
    return slot;
}

// Shared by SetMac, SetIp and SetIpx. An owned host is changed in place and keeps its other
// addresses and the state of this one. A host owned elsewhere must not be altered for its other
// users, so it is replaced by a new one holding just this entry, without the old host's other
// addresses.
template <class Entry>
void Tuple::SetEntry(Entry* entry, int side)
{
    NoteFieldChange();
    HostAddress*& slot = SideSlot(side);
    HostAddress* host = slot;
    auto current = [](HostAddress* h) -> const Entry* {
        if constexpr (std::is_same_v<Entry, MacAddress>)
            return h->GetMac();
        else if constexpr (std::is_same_v<Entry, IpAddress>)
            return h->GetIp();
        else
            return h->GetIpx();
    };
    if (host != nullptr && current(host) == entry)
        return;
    if (host != nullptr && host->IsOwnedBy(static_cast<const void*>(this))) {
        if constexpr (std::is_same_v<Entry, MacAddress>)
            host->SetMac(entry, host->GetMacState());
        else if constexpr (std::is_same_v<Entry, IpAddress>)
            host->SetIp(entry, host->GetIpState());
        else
            host->SetIpx(entry, host->GetIpxState());
        return;
    }
    // The new host is built before the old one is dropped: if the allocation throws, the slot
    // still holds its former host.
    auto own = std::make_unique<HostAddress>(entry, HostAddressUnknown, false);
    own->SetOwner(static_cast<const void*>(this));
    DropHost(slot, side != SideDestination);
    slot = own.release();
}

void Tuple::SetMac(MacAddress* entry, int side)
{
    SetEntry(entry, side);
}

void Tuple::SetIp(IpAddress* entry, int side)
{
    SetEntry(entry, side);
}

void Tuple::SetIpx(IpxAddress* entry, int side)
{
    SetEntry(entry, side);
}

// The two empty states differ in Matches: a null pointer matches any host, while the null host is
// compared like a real one. Compare and Equals see no difference between them.
void Tuple::ReleaseHost(int side, bool toNull)
{
    NoteFieldChange();
    HostAddress*& slot = SideSlot(side);
    DropHost(slot, side != SideDestination);
    slot = toNull ? nullptr : &g_NullHostAddress;
}

// No owner or use count changes, because both belong to the tuple and not to a side. With swapKey
// set and a key that is neither source nor destination, nothing is swapped at all, not even the
// hosts.
bool Tuple::SwapHosts(bool swapKey)
{
    NoteFieldChange();
    bool changed = false;
    if (swapKey) {
        if (m_Key == KEY_Source)
            m_Key = KEY_Destination;
        else if (m_Key == KEY_Destination)
            m_Key = KEY_Source;
        else
            return false;
        changed = true;
    }
    // Compares pointers, so two separate hosts with equal addresses still count as a change.
    if (m_Source != m_Destination) {
        std::swap(m_Source, m_Destination);
        changed = true;
    }
    return changed;
}

bool Tuple::AttachAction(MonitorAction* action, const TupleActionBinder& binder)
{
    if (action == nullptr || !binder.Accepts(*action, *this))
        return false;
    return AttachAccepted(&action, 1, binder);
}

// The caller must already have asked the binder's Accepts for each action, as AttachAction does;
// it is not asked again here. The answer says whether the tuple has action sets afterwards, not
// whether these actions were new, so a count of 0 can still return true.
bool Tuple::AttachAccepted(MonitorAction* const* actions, std::size_t count, const TupleActionBinder& binder)
{
    if (count == 0)
        return m_Actions != nullptr;
    // Remembers whether the sets were created by this call, so that a failure removes just those.
    // Sets that existed before stay, with whatever was added before the exception.
    const bool made = m_Actions == nullptr;
    if (made)
        m_Actions = binder.CreateSets();
    try {
        if (t_TupleOffered == this) {
            m_Actions->AddNewActions(actions, count);
        } else {
            for (std::size_t i = 0; i < count; ++i)
                m_Actions->AddAction(actions[i]);
        }
    } catch (...) {
        if (made)
            m_Actions.reset();
        throw;
    }
    // Empty sets are not kept, so that accounting can skip a tuple without actions on a single
    // null test.
    if (m_Actions->GetCount() == 0)
        m_Actions.reset();
    return m_Actions != nullptr;
}

// True means the tuple had action sets, not that this action was among them.
bool Tuple::DetachAction(MonitorAction* action)
{
    if (!m_Actions)
        return false;
    m_Actions->RemoveAction(action);
    if (m_Actions->GetCount() == 0)
        m_Actions.reset();
    return true;
}

// The last time is stamped even without actions, and it is overwritten, not compared: a frame that
// arrives late can move it back, unlike the times in TrafficData.
void Tuple::StampFromPacket(Packet& packet, TAO* conversation)
{
    m_LastTime = Timestamp::FromFileTime(packet.GetTime());
    if (m_Actions) {
        // Taken before the walk, so that just a change from filled to empty during it removes the
        // sets.
        const bool listed = m_Actions->GetCount() != 0;
        m_Actions->AccountPacket(packet, conversation);
        // The frame's actions may have detached the last of them meanwhile:
        // the sets were kept for the walk and go now.
        if (listed && m_Actions->GetCount() == 0)
            m_Actions.reset();
    }
}

// Accounts traffic already summed up instead of a single frame; m_LastTime is not touched.
void Tuple::AccountSample(const TrafficData& traffic, TAO* conversation)
{
    if (!m_Actions)
        return;
    // Read before the call because the actions may detach themselves during it. The pointer is
    // tested again afterwards, as the sets themselves may be gone by then.
    const bool listed = m_Actions->GetCount() != 0;
    m_Actions->AccountSample(traffic, conversation);
    // As for a frame: the sets go when the actions left them empty.
    if (listed && m_Actions && m_Actions->GetCount() == 0)
        m_Actions.reset();
}

// Undefined fields are left out unless they are the tuple's key, which then shows a placeholder.
// With key KEY_Source, no source address, network 2048 and session 80 the text is "key=KEY_Source
// src=* netw=2048 sess=80", provided the rest is undefined.
std::string Tuple::Format(bool useNames) const
{
    std::string text = "key=";
    text += GetTupleKeyName(m_Key);
    auto appendHost = [&](const char* label, const HostAddress* host, std::uint32_t bit) {
        if (host != nullptr && host->HasAnyAddress()) {
            text += label;
            text += host->Format(useNames);
        } else if (m_Key == bit) {
            text += label;
            text += '*';
        }
    };
    appendHost(" src=", m_Source, KEY_Source);
    appendHost(" dst=", m_Destination, KEY_Destination);
    // Whether a value is defined is passed in, as the interface uses 0xFFFF for "none" and the
    // other numbers use 0.
    auto appendNumber = [&](const char* label, unsigned value, bool defined, std::uint32_t bit, char open) {
        if (defined) {
            text += label;
            text += std::to_string(value);
        } else if (m_Key == bit) {
            text += label;
            text += open;
        }
    };
    appendNumber(" if=", m_Interface, m_Interface != 0xFFFF, KEY_Interface, '*');
    appendNumber(" data=", m_DataLink, m_DataLink != 0, KEY_DataLinkProtocol, '*');
    appendNumber(" netw=", m_Network, m_Network != 0, KEY_NetworkProtocol, '*');
    appendNumber(" tran=", m_Transport, m_Transport != 0, KEY_TransportProtocol, '*');
    appendNumber(" sess=", m_Session, m_Session != 0, KEY_SessionProtocol, '*');
    appendNumber(" pres=", m_Presentation, m_Presentation != 0, KEY_PresentationProtocol, '*');
    appendNumber(" appl=", m_Application, m_Application != 0, KEY_ApplicationProtocol, '*');
    appendNumber(" ref_sess=", m_RefSession, m_RefSession != 0, KEY_ReferenceSession, '?');
    return text;
}

// Orders by source, destination and then the numbers in array order; the first difference decides.
// The sign is the reverse of strcmp: interface 1 against interface 2 gives 1, so 1 means this
// tuple comes first. m_Key takes no part, so tuples that differ just in their key compare as 0.
int Tuple::Compare(const Tuple& other) const
{
    if (this == &other)
        return 0;
    int result = HostOrNull(m_Source).Compare(HostOrNull(other.m_Source));
    if (result != 0)
        return result;
    result = HostOrNull(m_Destination).Compare(HostOrNull(other.m_Destination));
    if (result != 0)
        return result;
    // Both arrays must list the fields in the same order; changing that order changes how tuples
    // sort.
    const std::uint16_t mine[] = {m_Interface, m_DataLink,     m_Network,     m_Transport,
                                  m_Session,   m_Presentation, m_Application, m_RefSession};
    const std::uint16_t theirs[] = {other.m_Interface, other.m_DataLink,     other.m_Network,
                                    other.m_Transport, other.m_Session,      other.m_Presentation,
                                    other.m_Application, other.m_RefSession};
    for (std::size_t i = 0; i < std::size(mine); ++i) {
        if (mine[i] != theirs[i])
            return mine[i] < theirs[i] ? 1 : -1;
    }
    return 0;
}

// compareSession waives m_Session alone: sessions 80 and 443 are equal without it, but different
// reference sessions never are. Like Compare, this ignores m_Key.
bool Tuple::Equals(const TAO& other, bool compareSession) const
{
    const Tuple* t = other.GetTuple();
    if (t == this)
        return true;
    if (t == nullptr)
        return false;
    return HostOrNull(m_Source).IsEqual(HostOrNull(t->m_Source))
           && HostOrNull(m_Destination).IsEqual(HostOrNull(t->m_Destination)) && m_Interface == t->m_Interface
           && m_DataLink == t->m_DataLink && m_Network == t->m_Network && m_Transport == t->m_Transport
           && m_RefSession == t->m_RefSession && m_Presentation == t->m_Presentation
           && m_Application == t->m_Application && (!compareSession || m_Session == t->m_Session);
}

// A null pointer works as a wildcard, so this is not transitive: hosts A and B can both match null
// and still not match each other. It must not serve as an equality for sorting or hashing.
bool Tuple::HostsMatch(const HostAddress* a, const HostAddress* b)
{
    return a == b || a == nullptr || b == nullptr || a->IsEqual(*b);
}

// Just the fields whose bits are set are compared, and with bits 0 any two tuples match. One
// exception: a session bit also brings in the transport, even without KEY_TransportProtocol.
// Session 80 under transport 6 does not match session 80 under 17, but it does match under
// transport 0, which counts as unknown.
bool Tuple::Matches(const Tuple& a, const Tuple& b, std::uint32_t bits)
{
    if (&a == &b)
        return true;
    // The numbers first: they are cheap to compare and usually decide; the
    // host comparison is pure, so the order does not change the answer.
    const std::pair<std::uint32_t, bool> numbers[] = {
        {KEY_Interface, a.m_Interface == b.m_Interface},
        {KEY_DataLinkProtocol, a.m_DataLink == b.m_DataLink},
        {KEY_NetworkProtocol, a.m_Network == b.m_Network},
        {KEY_TransportProtocol, a.m_Transport == b.m_Transport},
        {KEY_SessionProtocol, a.m_Session == b.m_Session},
        {KEY_PresentationProtocol, a.m_Presentation == b.m_Presentation},
        {KEY_ApplicationProtocol, a.m_Application == b.m_Application},
        {KEY_ReferenceSession, a.m_RefSession == b.m_RefSession},
    };
    for (const auto& [bit, equal] : numbers) {
        if ((bits & bit) != 0 && !equal)
            return false;
    }
    // Session numbers share their values across transports (port 57352 and
    // ICMP echo are both 0xE008): equal numbers under two different known
    // transports are different sessions.
    if ((bits & (KEY_SessionProtocol | KEY_ReferenceSession)) != 0 && a.m_Transport != 0 && b.m_Transport != 0
        && a.m_Transport != b.m_Transport)
        return false;
    // Hosts come last because comparing them can cost a call to IsEqual, while a differing number
    // has already ended the search above.
    if ((bits & KEY_Source) != 0 && !HostsMatch(a.m_Source, b.m_Source))
        return false;
    if ((bits & KEY_Destination) != 0 && !HostsMatch(a.m_Destination, b.m_Destination))
        return false;
    return true;
}

namespace {

// A null side dumps as an empty column, unlike the null host, which formats itself.
std::string FormatHostMember(const HostAddress* host, std::uint32_t flags, int level)
{
    if (host == nullptr)
        return std::string();
    return host->FormatDump(flags, level);
}

// Widened to 32 bits for "%d", so an interface of 0xFFFF prints as 65535 and not as -1.
template <std::uint32_t Bit>
std::string FormatNumberMember(const Tuple& tuple, const char* format, std::uint32_t, int)
{
    return FormatValue(static_cast<std::int32_t>(tuple.GetKeyValue(Bit)), format);
}

// The key and host rows have no format string because their functions ignore it. The m_Actions row
// prints the address of the sets, not their contents.
const MemberDumpRow<Tuple> s_TupleRows[] = {
    {"m_Key", "Key", 13, nullptr,
     [](const Tuple& t, const char*, std::uint32_t, int) { return std::string(GetTupleKeyName(t.GetKey())); }},
    {"Source", "Srce", 20, nullptr,
     [](const Tuple& t, const char*, std::uint32_t flags, int level) {
         return FormatHostMember(t.GetSource(), flags, level);
     }},
    {"Destination", "Dest", 20, nullptr,
     [](const Tuple& t, const char*, std::uint32_t flags, int level) {
         return FormatHostMember(t.GetDestination(), flags, level);
     }},
    {"Interface", "If", 5, "%d", FormatNumberMember<KEY_Interface>},
    {"DataLink", "DLnk", 5, "%d", FormatNumberMember<KEY_DataLinkProtocol>},
    {"Network", "Netw", 5, "%d", FormatNumberMember<KEY_NetworkProtocol>},
    {"Transport", "Tran", 5, "%d", FormatNumberMember<KEY_TransportProtocol>},
    {"Session", "Sess", 5, "%d", FormatNumberMember<KEY_SessionProtocol>},
    {"Presentation", "Pres", 5, "%d", FormatNumberMember<KEY_PresentationProtocol>},
    {"Application", "Appl", 5, "%d", FormatNumberMember<KEY_ApplicationProtocol>},
    {"RefSession", "RefS", 5, "%d", FormatNumberMember<KEY_ReferenceSession>},
    {"m_Actions", "Actions", 10, "$%p",
     [](const Tuple& t, const char* format, std::uint32_t, int) {
         return FormatValue(static_cast<const void*>(t.GetActions()), format);
     }},
};

} // namespace

// The rows are defined earlier in the same source, so they are initialised before this table
// refers to them.
const MemberDumpTable<Tuple> Tuple::s_MemberTable{{"Tuple", "Tuple", "Tuple"}, s_TupleRows};

// Its hosts are the null host's address, which IsNullHost recognises without reading the object,
// so neither the start nor the end of the program depends on which of the two globals is
// constructed first.
Tuple g_InvalidTuple(SafeObject::NullCopy, KEY_INVALID);
