// Tuple: the key under which traffic is counted (source and destination
// host, interface, the protocol number of each layer and the reference
// session), and, with fields left open, the selector of the monitor's
// actions. TAO is the common base of tuples and conversations. Also the
// exact-field key with its hash that finds a frame's tuple in O(1).
// Monitor thread only; nothing is locked.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "foundation/MemberDump.h"
#include "foundation/SafeObject.h"
#include "foundation/SlabStore.h"
#include "foundation/Timestamp.h"

class HostAddress;
class InterfaceInfo;
class IpAddress;
class IpxAddress;
class MacAddress;
class MonitorAction;
class Packet;
class TrafficData;
class Tuple;

// The field bits of a tuple. A set of bits names fields for matching; a
// tuple's m_Key says which fields make it what it is.
enum TupleKey : std::uint32_t {
    KEY_NONE = 0,
    KEY_Source = 1,
    KEY_Destination = 2,
    KEY_Interface = 4,
    KEY_DataLinkProtocol = 8,
    KEY_NetworkProtocol = 16,
    KEY_TransportProtocol = 32,
    KEY_SessionProtocol = 64,
    KEY_PresentationProtocol = 128,
    KEY_ApplicationProtocol = 256,
    KEY_ReferenceSession = 512,
    KEY_INVALID = 1024, // a tuple that stands for no traffic
};
// Every bit: every field.
inline constexpr std::uint32_t KEY_ALL = 0xFFFFFFFFu;

// "KEY_NONE", "KEY_Source", ... "KEY_INVALID"; "KEY_???" for any other value.
const char* GetTupleKeyName(std::uint32_t key);

// Where a pooled member is listed in its pool's ten indexes: its entry in
// the list of each index (kNoSlot: none). The pool and its index lists keep
// these up to date as entries move, so that a member leaves every list in
// O(1); a list checks a slot against its own entry before it trusts it. The
// pool holds the places apart from the members and gives a member one only
// when it enters the indexes, so that a member carries only a pointer.
struct TAOPlace {
    static constexpr std::uint32_t kNoSlot = 0xFFFFFFFFu;
    static constexpr std::size_t kListCount = 10;

    // The place's own number in its pool (which reuses the places of
    // members that left), and while the place is free the number of the
    // next free one.
    std::uint32_t m_Number = kNoSlot;
    std::uint32_t m_NextFree = kNoSlot;
    std::array<std::uint32_t, kListCount> m_ListSlots = {kNoSlot, kNoSlot, kNoSlot, kNoSlot, kNoSlot,
                                                         kNoSlot, kNoSlot, kNoSlot, kNoSlot, kNoSlot};
};

// Something with a first and a last time that can name its tuple: a tuple
// or a conversation.
class TAO : public SafeObject {
private:
    // Bookkeeping of the pool, not part of the object's value (first, so
    // that it fills the base's tail padding).
    mutable std::uint32_t m_PoolSlot = TAOPlace::kNoSlot;

public:
    // Both times = time.
    explicit TAO(const Timestamp& time) : m_FirstTime(time), m_LastTime(time) {}
    // Both times null, the copy mode set.
    explicit TAO(std::int32_t copyMode) : SafeObject(copyMode) {}
    ~TAO() override = default;

    TAO(const TAO&) = delete;
    TAO& operator=(const TAO&) = delete;

    // The tuple of this object (null for a conversation without one).
    virtual Tuple* GetTuple() const = 0;
    // The object's place in its pool's indexes; null while it is in none.
    TAOPlace* GetPlace() const { return m_Place; }
    void SetPlace(TAOPlace* place) const { m_Place = place; }
    // The object's slot in its pool's member list (TAOPlace::kNoSlot: none).
    std::uint32_t GetPoolSlot() const { return m_PoolSlot; }
    void SetPoolSlot(std::uint32_t slot) const { m_PoolSlot = slot; }
    // Tuple::Compare of the two tuples gives 0.
    virtual bool IsEqualTo(const TAO& other) const;
    // Tuple::Equals of the two tuples.
    virtual bool Equals(const TAO& other, bool compareSession) const;

    void CopyTimes(const TAO& other)
    {
        m_FirstTime = other.m_FirstTime;
        m_LastTime = other.m_LastTime;
    }
    const Timestamp& GetFirstTime() const { return m_FirstTime; }
    const Timestamp& GetLastTime() const { return m_LastTime; }
    void SetFirstTime(const Timestamp& time) { m_FirstTime = time; }
    void SetLastTime(const Timestamp& time) { m_LastTime = time; }

protected:
    Timestamp m_FirstTime;
    Timestamp m_LastTime;

private:
    // Bookkeeping of the pool, not part of the object's value.
    mutable TAOPlace* m_Place = nullptr;
};

// A conversation set's link from a tuple to the conversation the set counts
// it in: valid only while the set's stamp is `m_Stamp` (0: no link). A set
// renews its stamp whenever a link it made could have become wrong, so a
// stale link is never followed (see Traffic).
// A sample-counting set keeps the tuple's slot of its sample in the same
// place, under the sample's mark (Traffic::CountInSample).
struct ConversationLink {
    std::uint64_t m_Stamp = 0;
    union {
        TAO* m_Conversation = nullptr;
        std::size_t m_Slot;
    };
};

// The new tuple that this thread offers to the installed actions, each of
// which is attached to it at most once (TupleActionSets::AddNewAction); null
// outside the offer.
inline thread_local const Tuple* t_TupleOffered = nullptr;

// Called once a data set has handed a sample's frames to the actions of its
// tuples (Traffic::DeliverSampleToActions); the actions' side sets it to
// settle what it gathered from them. Null: nothing to do.
inline void (*g_SampleDeliveryDone)() = nullptr;

// What attached actions found out about a tuple and keep for its next
// frames (a conversation list: the partner the tuple counts under): values
// filed under keys that no other holder ever uses (0: none), each with the
// stamp of what the answer rests on. Two notes; a new key replaces the
// older of them.
class TupleNotes : public SlabAllocated<TupleNotes> {
public:
    // The value filed under the key with that stamp, or null.
    const std::uintptr_t* Find(std::uint64_t key, std::uint64_t stamp) const
    {
        for (const Note& note : m_Notes)
            if (note.m_Key == key && note.m_Stamp == stamp)
                return &note.m_Value;
        return nullptr;
    }
    // Files the value under the key, in place of what the key held before
    // or else of the older note.
    void Keep(std::uint64_t key, std::uint64_t stamp, std::uintptr_t value)
    {
        std::size_t slot = m_Notes[1].m_Key == key ? 1 : 0;
        if (m_Notes[slot].m_Key != key) {
            slot = m_Older;
            m_Older ^= 1;
        }
        m_Notes[slot] = {key, stamp, value};
    }

private:
    struct Note {
        std::uint64_t m_Key = 0;
        std::uint64_t m_Stamp = 0;
        std::uintptr_t m_Value = 0;
    };
    Note m_Notes[2];
    std::uint8_t m_Older = 0;
};

// The installed actions attached to a tuple. The monitor's action sets
// implement it; the tuple owns its sets and hands each frame to them.
class TupleActionSets {
public:
    virtual ~TupleActionSets() = default;
    // One frame of the tuple, counted in `conversation`.
    virtual void AccountPacket(Packet& packet, TAO* conversation) = 0;
    // The frames of the tuple counted in one sample, as if each of them had
    // come through AccountPacket: `traffic` sums them and `conversation`
    // holds the tuple with the last frame's time.
    virtual void AccountSample(const TrafficData& traffic, TAO* conversation) { (void)traffic, (void)conversation; }
    // Whether the action is attached (under its own target).
    virtual bool HasAction(const MonitorAction* action) const = 0;
    // Lists the action under its target; false when the target names no
    // list (nothing listed). When memory runs out nothing is listed and the
    // exception passes on.
    virtual bool AddAction(MonitorAction* action) = 0;
    // AddAction of an action known not to be listed yet (a new tuple offered
    // to the installed actions, each once): no search for it.
    virtual bool AddNewAction(MonitorAction* action) { return AddAction(action); }
    // AddNewAction of each action in order. When memory runs out the
    // actions listed so far stay listed and the exception passes on.
    virtual void AddNewActions(MonitorAction* const* actions, std::size_t count)
    {
        for (std::size_t i = 0; i < count; ++i)
            AddNewAction(actions[i]);
    }
    // Takes the action out of the list of its target.
    virtual void RemoveAction(MonitorAction* action) = 0;
    // The number of actions listed.
    virtual std::size_t GetCount() const = 0;

    // The notes the attached actions keep about the tuple (TupleNotes),
    // made on first use; null when the sets keep none or there is no memory
    // for them.
    virtual TupleNotes* GetNotes() { return nullptr; }
};

// What a tuple needs of the monitor to attach one of its actions, which the
// capture side knows by name only: whether the action takes the tuple (it
// has a target and its criteria match), and a new empty set of action lists.
class TupleActionBinder {
public:
    virtual ~TupleActionBinder() = default;
    virtual bool Accepts(const MonitorAction& action, const Tuple& tuple) const = 0;
    virtual std::unique_ptr<TupleActionSets> CreateSets() const = 0;
};

// The exact fields of a tuple: the two host pointers (the host table keeps
// one host per station, so a pointer stands for its station) and the eight
// numbers. Equal fields mean equal tuples of frames; it keys the tuple pool's
// hash, so finding a known frame's tuple costs one hash look-up and no
// allocation. The transport number is part of the key: session numbers are
// only ever compared together with it.
struct TupleFields {
    const HostAddress* m_Source = nullptr;
    const HostAddress* m_Destination = nullptr;
    std::uint16_t m_Interface = 0xFFFF;
    std::uint16_t m_DataLink = 0;
    std::uint16_t m_Network = 0;
    std::uint16_t m_Transport = 0;
    std::uint16_t m_Session = 0;
    std::uint16_t m_Presentation = 0;
    std::uint16_t m_Application = 0;
    std::uint16_t m_RefSession = 0;

    friend bool operator==(const TupleFields&, const TupleFields&) = default;
};

struct TupleFieldsHash {
    std::size_t operator()(const TupleFields& fields) const noexcept
    {
        // The two pointers and two 64-bit words of numbers, each multiplied
        // by a constant of its own: the four products do not wait for each
        // other, so a frame's slot is known a few cycles after its fields.
        // The rotations keep the words' low bits apart; the finaliser of a
        // 64-bit multiplicative hash spreads every bit over the result.
        const std::uint64_t low = (std::uint64_t{fields.m_Interface} << 48) | (std::uint64_t{fields.m_DataLink} << 32)
                                  | (std::uint64_t{fields.m_Network} << 16) | fields.m_Transport;
        const std::uint64_t high = (std::uint64_t{fields.m_Session} << 48)
                                   | (std::uint64_t{fields.m_Presentation} << 32)
                                   | (std::uint64_t{fields.m_Application} << 16) | fields.m_RefSession;
        const std::uint64_t source = reinterpret_cast<std::uintptr_t>(fields.m_Source);
        const std::uint64_t destination = reinterpret_cast<std::uintptr_t>(fields.m_Destination);
        std::uint64_t h = (source * 0x9E3779B97F4A7C15ULL) ^ std::rotl(destination * 0xC2B2AE3D27D4EB4FULL, 21)
                          ^ std::rotl(low * 0x165667B19E3779F9ULL, 42) ^ std::rotl(high * 0xD6E8FEB86659FD93ULL, 11);
        h ^= h >> 33;
        h *= 0xFF51AFD7ED558CCDULL;
        h ^= h >> 33;
        h *= 0xC4CEB9FE1A85EC53ULL;
        h ^= h >> 33;
        return static_cast<std::size_t>(h);
    }
};

template <>
struct std::hash<TupleFields> : TupleFieldsHash {};

// Final: the pools tell a tuple by its exact type (typeid). Tuples come
// from a slab store: a frame that opens a flow makes one.
class Tuple final : public TAO, public MemberDump<Tuple>, public SlabAllocated<Tuple> {
public:
    // Sides of SetHost and its kin (the key bits of the two host fields).
    static constexpr int SideSource = KEY_Source;
    static constexpr int SideDestination = KEY_Destination;
    // The tuple pool's self-check markers of a tuple: the first is only
    // reset, the other ten are those of the pool's ten indexes (source ...
    // reference session).
    static constexpr std::size_t IndexMarkerCount = 11;

    // A wildcard of one kind: the empty tuple (no hosts, interface 0xFFFF,
    // numbers 0) with m_Key = key.
    explicit Tuple(TupleKey key = KEY_NONE);
    // The empty tuple with a SafeObject copy mode (3 for the program-wide
    // constants).
    Tuple(SafeObject::CopyMode copyMode, TupleKey key);
    // A copy without the times: host copy mode 1 shares the other's hosts, 2
    // gives the copy its own copies of them, any other mode leaves both host
    // pointers null.
    Tuple(const Tuple& other, std::int32_t hostCopyMode);
    // key KEY_Source or KEY_Destination: that side refers to the host.
    Tuple(HostAddress* host, TupleKey key);
    // That side gets a host of its own whose address refers to the entry.
    Tuple(MacAddress* entry, TupleKey key);
    Tuple(IpAddress* entry, TupleKey key);
    Tuple(IpxAddress* entry, TupleKey key);
    // key KEY_Interface ... KEY_ReferenceSession: that field = value.
    Tuple(std::uint16_t value, TupleKey key);
    // The tuple of a frame: m_Key 0; the hosts are the host table's shared
    // ones (not owned); the interface number from the entry (0xFFFF when
    // null).
    Tuple(HostAddress* source, HostAddress* destination, const InterfaceInfo* interfaceInfo, std::uint16_t dataLink,
          std::uint16_t network, std::uint16_t transport, std::uint16_t session, std::uint16_t presentation,
          std::uint16_t application, std::uint16_t refSession);
    // The same from exact fields (the pool's road for a new tuple).
    explicit Tuple(const TupleFields& fields);
    // Releases both hosts (deletes those it owns) and the action sets.
    ~Tuple() override;

    Tuple(const Tuple&) = delete;
    Tuple& operator=(const Tuple&) = delete;

    Tuple* GetTuple() const override { return const_cast<Tuple*>(this); }

    std::uint32_t GetKey() const { return m_Key; }
    // The tuple's number in the pool that holds it (TuplePool): dense from
    // 0, unique among the pool's tuples; kNoNumber outside a pool.
    static constexpr std::uint32_t kNoNumber = ~std::uint32_t{0};
    std::uint32_t GetNumber() const { return m_Number; }
    // Asks for the cache line of the number.
    void PrefetchNumber() const { __builtin_prefetch(&m_Number); }
    void SetKey(std::uint32_t bits) { m_Key = bits; }
    // The bits of the fields that hold a value: a host with an address, an
    // interface other than 0xFFFF, numbers other than 0.
    std::uint32_t GetDefinedKeys() const;
    // The 16-bit number of a single field bit from KEY_Interface to
    // KEY_ReferenceSession; 0 for anything else (hosts: GetKeyHost).
    std::uint16_t GetKeyValue(std::uint32_t bit) const;
    // The host of KEY_Source or KEY_Destination; null for anything else.
    HostAddress* GetKeyHost(std::uint32_t bit) const;
    // Stores the low 16 bits into the field of a single bit from
    // KEY_Interface to KEY_ReferenceSession; other bits are ignored.
    void SetKeyValue(std::uint32_t value, std::uint32_t bit);

    HostAddress* GetSource() const { return m_Source; }
    HostAddress* GetDestination() const { return m_Destination; }
    std::uint16_t GetInterface() const { return m_Interface; }
    std::uint16_t GetDataLink() const { return m_DataLink; }
    std::uint16_t GetNetwork() const { return m_Network; }
    std::uint16_t GetTransport() const { return m_Transport; }
    std::uint16_t GetSession() const { return m_Session; }
    std::uint16_t GetPresentation() const { return m_Presentation; }
    std::uint16_t GetApplication() const { return m_Application; }
    std::uint16_t GetRefSession() const { return m_RefSession; }
    TupleFields GetFields() const;

    // Nothing when the side holds the host already; else the old host is
    // released, the side takes the new one, and the tuple becomes its owner
    // when it has none and is no constant (otherwise it is shared and
    // counted as in use).
    void SetHost(HostAddress* host, int side);
    // The side gets a new copy of the host (that copy mode), owned by the
    // tuple; nothing when the side owns this very host. After a memory
    // exception, which passes on, the side holds null.
    HostAddress* SetHostCopy(const HostAddress* host, int side, std::int32_t copyMode);
    // Nothing when the side's host has this entry already; a host the tuple
    // owns takes the entry; otherwise the side gets a new host of its own.
    void SetMac(MacAddress* entry, int side);
    void SetIp(IpAddress* entry, int side);
    void SetIpx(IpxAddress* entry, int side);
    // Releases the side's host; the side becomes null (toNull) or the null host.
    void ReleaseHost(int side, bool toNull);
    // With swapKey, m_Key KEY_Source and KEY_Destination trade places (any
    // other m_Key: false, nothing changed); then the hosts are exchanged when
    // they differ. True when anything changed.
    bool SwapHosts(bool swapKey);

    // The action sets (null while none is attached); owned.
    TupleActionSets* GetActions() const { return m_Actions.get(); }
    void SetActions(std::unique_ptr<TupleActionSets> actions) { m_Actions = std::move(actions); }
    std::unique_ptr<TupleActionSets> ReleaseActions() { return std::move(m_Actions); }
    // Whether the action is attached to this tuple; false without sets.
    bool HasAction(const MonitorAction* action) const { return m_Actions != nullptr && m_Actions->HasAction(action); }
    // Attaches the action when the binder accepts it for this tuple: the
    // sets are made on the first action and dropped again when they stay
    // empty. True when the tuple has sets afterwards. When memory runs out
    // the tuple is as it was and the exception passes on.
    bool AttachAction(MonitorAction* action, const TupleActionBinder& binder);
    // Attaches actions the binder has accepted for this tuple, in order: the
    // same as AttachAction of each. A tuple being offered to the actions
    // takes them in one go (none of them is attached yet). True when the
    // tuple has sets afterwards. When memory runs out the actions attached
    // before the call stay, some of these may, and the exception passes on
    // (the tuple is as it was when it had no sets or for a single action).
    bool AttachAccepted(MonitorAction* const* actions, std::size_t count, const TupleActionBinder& binder);
    // Takes the action out of the sets, which go when they become empty.
    // False without sets.
    bool DetachAction(MonitorAction* action);

    // The last time becomes the frame's time; the frame goes to the attached
    // actions with its conversation.
    void StampFromPacket(Packet& packet, TAO* conversation);
    // The frames of one sample go to the attached actions at once (see
    // TupleActionSets::AccountSample).
    void AccountSample(const TrafficData& traffic, TAO* conversation);

    // "key=<KEY name>" and the fields (see Tuple.cpp).
    std::string Format(bool useNames) const;
    // 1 when this tuple sorts first, -1 when last, 0 when equal: hosts by
    // HostAddress::Compare, then the eight numbers (smaller sorts first).
    int Compare(const Tuple& other) const;
    // HostAddress::IsEqual of both hosts and equal numbers; the session
    // protocol only when compareSession.
    bool Equals(const TAO& other, bool compareSession) const override;
    // Whether a and b agree on the fields of `bits` (an open host matches
    // any host; bits without a field require nothing). A session or
    // reference-session number is only equal under the same transport:
    // when both tuples carry a transport number, those must agree too.
    static bool Matches(const Tuple& a, const Tuple& b, std::uint32_t bits);
    // The host test of Matches: the same host, an open (null) one on either
    // side, or HostAddress::IsEqual.
    static bool HostsMatch(const HostAddress* a, const HostAddress* b);

    // How often the setters above ran on a tuple with an owner (a pooled
    // tuple, or a conversation's own), program-wide; a pooled conversation
    // that takes another tuple counts too. A summary a pool keeps of its
    // members' tuples holds only while this number is unchanged.
    static std::uint64_t GetFieldChanges();
    // Called before the change: the pools of the thread first enter their
    // waiting members into their indexes (TAOPool::CatchUp).
    static void CountFieldChange();

    // Asks for the cache line of the fields every frame writes (the last
    // time and the action sets), while the frame's other look-ups run.
    void PrefetchFrameFields() const { __builtin_prefetch(&m_LastTime, 1); }

    static const MemberDumpTable<Tuple> s_MemberTable;

private:
    HostAddress*& SideSlot(int side) { return side == SideDestination ? m_Destination : m_Source; }
    // Counts a setter call on an owned tuple (GetFieldChanges).
    void NoteFieldChange() const;
    // Stores a host in a side slot: owned when it has no owner and is no
    // constant, otherwise counted as a use.
    void HoldHost(HostAddress*& slot, HostAddress* host);
    // Drops a slot's host: deleted when owned (and, for the source side, not
    // also the destination), otherwise its use ends.
    void DropHost(HostAddress*& slot, bool sourceSide);
    template <class Entry>
    void SetEntry(Entry* entry, int side);

    // Read by every frame of the tuple: next to the TAO times it writes.
    std::unique_ptr<TupleActionSets> m_Actions;

    std::uint32_t m_Key = KEY_NONE;
    // Set by the pool only (TuplePool::AddTuple and Remove).
    std::uint32_t m_Number = kNoNumber;
    friend class TuplePool;
    HostAddress* m_Source;
    HostAddress* m_Destination;
    std::uint16_t m_Interface = 0xFFFF;
    std::uint16_t m_DataLink = 0;
    std::uint16_t m_Network = 0;
    std::uint16_t m_Transport = 0;
    std::uint16_t m_Session = 0;
    std::uint16_t m_Presentation = 0;
    std::uint16_t m_Application = 0;
    std::uint16_t m_RefSession = 0;
};

// The program-wide tuple that stands for no single tuple (copy mode 3,
// m_Key KEY_INVALID).
extern Tuple g_InvalidTuple;
