// HostAddress: one station as the monitor knows it: up to three addresses
// (MAC, IP, IPX) pointing to the shared entries of the name tables, the
// learning state of each binding and the times of creation, last change and
// entry into the host table. Also the two small containers the host indexes
// are built from: HostAddressList (hosts of one key, merging a newcomer into
// a matching member) and HostAddressMap with its MAC, IP and IPX forms.
// Hosts built from frames and all containers belong to the monitor thread;
// the user interface only ever sees deep copies (copy type 2).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/IpAddress.h"
#include "foundation/IpxAddress.h"
#include "foundation/MacAddress.h"
#include "foundation/MemberDump.h"
#include "foundation/SafeObject.h"
#include "foundation/SlabStore.h"
#include "foundation/Timestamp.h"

class Packet;
class MacAddressTable;
class IpAddressTable;
class IpxAddressTable;

// The learning state of one address of a host.
enum HostAddressState : std::int32_t {
    HostAddressUnknown = 0,     // no state (also for an absent address)
    HostAddressInitDst = 1,     // first seen as the destination of a frame
    HostAddressInitSrc = 2,     // first seen as the source of a frame
    HostAddressProvisional = 3, // indexed, the binding only seen as a destination
    HostAddressAuthoritative = 4, // the binding has been seen as a source
    HostAddressMisrouted = 5,   // the network address seen with another MAC than the authoritative one
    HostAddressDuplicate = 6,   // the network address claimed as a source by more than one MAC
};

// "UNKNOWN", "INITDST", "INITSRC", "PROV", "AUTH", "MISROUTED", "DUPLICATE";
// "state?" for any other value.
const char* GetHostAddressStateName(std::int32_t state);
// 1 to 6.
bool IsValidHostAddressState(std::int32_t state);

// The learning epoch: a number that moves on whenever something host
// learning reads changes (a host index or one of its lists, an address or
// state of a host in a host table, a name table losing entries). The host
// table remembers how a frame side was learnt only for as long as the epoch
// it was learnt in lasts. Shared by every table, so atomic; it is read per
// frame side and moved on only when the structure really changes.
inline std::atomic<std::uint64_t> g_HostLearningEpoch{1};

inline std::uint64_t GetHostLearningEpoch()
{
    return g_HostLearningEpoch.load(std::memory_order_relaxed);
}

inline void AdvanceHostLearningEpoch()
{
    g_HostLearningEpoch.fetch_add(1, std::memory_order_relaxed);
}

// The address changes: a number that moves on whenever a host that a tuple
// may hold (one with an owner or in use) loses an address or has one
// replaced by another; an address added where the host had none does not
// move it. A look-up that files hosts under their addresses of the time
// (a conversation set's chains by destination) holds only while it stays.
// Program-wide, so atomic; read when a conversation set looks up a new
// tuple, never per known frame.
inline std::atomic<std::uint64_t> g_HostAddressChanges{0};

inline std::uint64_t GetHostAddressChanges()
{
    return g_HostAddressChanges.load(std::memory_order_relaxed);
}

// The address edits: a number that moves on whenever a host that a host
// table or a tuple may hold (one in a table, with an owner or in use) gains
// an address, loses one or has one replaced by a different address. Whether
// two such hosts are equal (HostAddress::IsEqual) changes only then, so an
// answer that rests on it holds while the number stays. States, names and
// new hosts do not move it. Program-wide, so atomic.
inline std::atomic<std::uint64_t> g_HostAddressEdits{0};

inline std::uint64_t GetHostAddressEdits()
{
    return g_HostAddressEdits.load(std::memory_order_relaxed);
}

// The name tables whose shared entries hosts built from frames point to.
struct HostNameTables {
    MacAddressTable* m_Mac = nullptr;
    IpAddressTable* m_Ip = nullptr;
    IpxAddressTable* m_Ipx = nullptr;
};

class HostAddress : public SafeObject, public MemberDump<HostAddress>, public SlabAllocated<HostAddress> {
public:
    // Bits of m_ValidVector.
    static constexpr std::uint8_t ValidMac = 1;
    static constexpr std::uint8_t ValidIp = 2;
    static constexpr std::uint8_t ValidIpx = 4;

    // Address kinds of GetPreferredName's order.
    static constexpr int OrderMac = 1;
    static constexpr int OrderIp = 2;
    static constexpr int OrderIpx = 4;

    // No address: the three null entries, states 0.
    HostAddress();
    // The same with a copy mode (mode 3: the program-wide null host).
    explicit HostAddress(std::int32_t copyMode);
    // Copy type 1 shares the other's entries, 2 makes deep copies owned by
    // the new host, 3 copies no addresses; the states are taken from the
    // other in every case.
    HostAddress(const HostAddress& other, std::int32_t copyType);
    // From one address with a state, shared or deep-copied.
    HostAddress(MacAddress* mac, HostAddressState state, bool deepCopy);
    HostAddress(IpAddress* ip, HostAddressState state, bool deepCopy);
    HostAddress(IpxAddress* ipx, HostAddressState state, bool deepCopy);
    // From one side of a decoded frame; the entries come from the name
    // tables (new entries are made there, with a look-up request). IP
    // 0.0.0.0 gives no IP address. States 2 for the source side, 1 for the
    // destination side.
    HostAddress(const Packet& frame, bool sourceSide, bool macOnly, const HostNameTables& tables);
    ~HostAddress() override;

    HostAddress(const HostAddress&) = delete;
    HostAddress& operator=(const HostAddress&) = delete;

    // Rebuilds this host in place from one side of a frame, as the frame
    // constructor does. Used by the host table to reuse one candidate host
    // for every frame side, so a known station costs no allocation.
    void SetFromFrame(const Packet& frame, bool sourceSide, bool macOnly, const HostNameTables& tables);
    // The same with the given time as the created and changed time (the
    // host table gives both sides of a frame one time).
    void SetFromFrame(const Packet& frame, bool sourceSide, bool macOnly, const HostNameTables& tables,
                      const Timestamp& now);

    // Points the host back to the three null entries (no address); states
    // and times stay. The host table empties its reusable candidate this
    // way, so it never keeps pointers into the name tables between frames.
    void ResetAddresses() { ReleaseAll(); }

    MacAddress* GetMac() const { return m_MAC; }
    IpAddress* GetIp() const { return m_IP; }
    IpxAddress* GetIpx() const { return m_IPX; }

    std::uint8_t GetValidVector() const { return m_ValidVector; }
    bool HasMac() const { return (m_ValidVector & ValidMac) != 0; }
    bool HasIp() const { return (m_ValidVector & ValidIp) != 0; }
    bool HasIpx() const { return (m_ValidVector & ValidIpx) != 0; }
    bool HasAnyAddress() const { return (m_ValidVector & (ValidMac | ValidIp | ValidIpx)) != 0; }

    HostAddressState GetMacState() const { return m_MacState; }
    HostAddressState GetIpState() const { return m_IpState; }
    HostAddressState GetIpxState() const { return m_IpxState; }
    HostAddressState GetPreviousMacState() const { return m_PreviousMacState; }
    HostAddressState GetPreviousIpState() const { return m_PreviousIpState; }
    HostAddressState GetPreviousIpxState() const { return m_PreviousIpxState; }
    // The previous state alone (the host table marks a reported change).
    // Setting it to the current state changes no learning; any other change
    // moves the learning epoch on (for a host in a host table).
    void SetPreviousMacState(HostAddressState state) { SetPreviousState(m_PreviousMacState, m_MacState, state); }
    void SetPreviousIpState(HostAddressState state) { SetPreviousState(m_PreviousIpState, m_IpState, state); }
    void SetPreviousIpxState(HostAddressState state) { SetPreviousState(m_PreviousIpxState, m_IpxState, state); }

    // Nothing when the host already points to that entry; else the old
    // entry is released (deleted when owned), the entry stored (and taken
    // over when it has no owner and is no constant), the state set
    // (previous <- current), the valid bit set unless the entry is invalid,
    // and changed becomes now. A null entry stands for the null constant.
    void SetMac(MacAddress* mac, HostAddressState state);
    void SetIp(IpAddress* ip, HostAddressState state);
    void SetIpx(IpxAddress* ipx, HostAddressState state);
    // The same with a new copy of the entry, owned by the host.
    void SetMacCopy(const MacAddress& mac, HostAddressState state);
    void SetIpCopy(const IpAddress& ip, HostAddressState state);
    void SetIpxCopy(const IpxAddress& ipx, HostAddressState state);
    // previous <- current, current <- state; returns the former state.
    HostAddressState SetMacState(HostAddressState state);
    HostAddressState SetIpState(HostAddressState state);
    HostAddressState SetIpxState(HostAddressState state);

    // 0 when every address both hosts have is equal (networks matching
    // their members); see HostAddress.cpp for the order.
    int Compare(const HostAddress& other) const { return CompareAddresses(other, true); }
    bool IsEqual(const HostAddress& other) const { return Compare(other) == 0; }
    // Compare with every address compared exactly: a network address
    // matches only itself. Stations learnt from frames are told apart this
    // way (a frame to 93.0.0.0 is not one to 93.0.0.5).
    int CompareExact(const HostAddress& other) const { return CompareAddresses(other, false); }
    bool IsEqualExact(const HostAddress& other) const { return CompareExact(other) == 0; }
    bool IsNotEqual(const HostAddress& other) const { return Compare(other) != 0; }
    // -1 when the host lacks that address, else the address compare (MAC
    // plain; IP and IPX with the wildcard).
    int CompareMac(const MacAddress& mac) const;
    int CompareIp(const IpAddress& ip) const;
    int CompareIpx(const IpxAddress& ipx) const;
    // The same valid bits and, per valid kind, equal addresses (no wildcard).
    bool IsIdentical(const HostAddress& other) const;

    // `order` lists three kinds (OrderMac, OrderIp, OrderIpx); the first
    // non-empty name 0 (useNames) or address text of an address the host has.
    std::string GetPreferredName(const int (&order)[3], bool useNames) const;
    // "MAC=<text> (<state>), IP=... (...), IPX=... (...)" for the valid addresses.
    std::string Format(bool useNames) const;

    // What learning may change of a known host on one side of a frame: its
    // address entries, their states and previous states, the changed time.
    struct Snapshot {
        std::uint8_t m_ValidVector = 0;
        MacAddress* m_MAC = nullptr;
        IpAddress* m_IP = nullptr;
        IpxAddress* m_IPX = nullptr;
        HostAddressState m_States[3] = {};
        HostAddressState m_PreviousStates[3] = {};
        Timestamp m_Changed;
    };
    Snapshot TakeSnapshot() const;
    // Puts the host back as the snapshot shows it, when learning a frame
    // ran out of memory: an address taken since goes again (an entry that
    // replaced another is left; learning only fills missing addresses).
    void Restore(const Snapshot& snapshot);

    // Takes deep copies of the other's addresses that this host lacks or
    // whose name 0 differs, with the other's state; changed becomes now.
    void UpdateFrom(const HostAddress& other);
    // Adds, shared, every address of the other that this host lacks, with
    // the other's state; copies the other's changed time.
    void MergeMissing(const HostAddress& other);

    // 3 when the IP, IPX or MAC entry is multicast; else 2 when one is
    // broadcast; else 1.
    int GetAddressKind() const;
    bool IsNetworkAddress() const;

    const Timestamp& GetCreated() const { return m_Created; }
    const Timestamp& GetChanged() const { return m_Changed; }
    const Timestamp& GetAdded() const { return m_Added; }
    void SetChanged(const Timestamp& time) { m_Changed = time; }
    void SetChangedNow() { m_Changed.SetNow(); }
    void SetAdded(const Timestamp& time) { m_Added = time; }

    // The host table's self-check markers (-1 unset).
    std::int32_t m_MacIndexMarker = -1;
    std::int32_t m_IpIndexMarker = -1;
    std::int32_t m_IpxIndexMarker = -1;

    // Uses by holders that outlive a frame (tuples, interfaces). A host in
    // use is never taken out of the host table by the undo of a failed
    // frame.
    void AddUse() { ++m_UseCount; }
    void ReleaseUse()
    {
        if (m_UseCount > 0)
            --m_UseCount;
    }
    std::int32_t GetUseCount() const { return m_UseCount; }
    bool IsInUse() const { return m_UseCount > 0; }

    // Whether the host belongs to a host table (or is its candidate): a
    // change of its addresses or states then moves the learning epoch on.
    void SetInHostTable(bool member) { m_InHostTable = member; }
    bool IsInHostTable() const { return m_InHostTable; }
    // Whether a table or a tuple may hold the host (GetHostAddressEdits).
    bool IsHeld() const { return m_InHostTable || m_UseCount > 0 || GetOwner() != nullptr; }

    static const MemberDumpTable<HostAddress> s_MemberTable;

private:
    // Compare, IP and IPX with or without the network wildcard.
    int CompareAddresses(const HostAddress& other, bool wildcard) const;
    void ReleaseAll();
    void SetPreviousState(HostAddressState& previous, HostAddressState current, HostAddressState state)
    {
        if (m_InHostTable && state != previous && state != current)
            AdvanceHostLearningEpoch();
        previous = state;
    }
    template <class Entry>
    void StoreEntry(Entry*& slot, Entry* entry, Entry& nullEntry, std::uint8_t bit, HostAddressState& state,
                    HostAddressState& previous, HostAddressState newState);

    std::uint8_t m_ValidVector = 0;
    MacAddress* m_MAC;
    HostAddressState m_MacState = HostAddressUnknown;
    HostAddressState m_PreviousMacState = HostAddressUnknown;
    IpAddress* m_IP;
    HostAddressState m_IpState = HostAddressUnknown;
    HostAddressState m_PreviousIpState = HostAddressUnknown;
    IpxAddress* m_IPX;
    HostAddressState m_IpxState = HostAddressUnknown;
    HostAddressState m_PreviousIpxState = HostAddressUnknown;
    Timestamp m_Created;
    Timestamp m_Changed;
    Timestamp m_Added;
    std::int32_t m_UseCount = 0;
    bool m_InHostTable = false;
};

// The program-wide host that stands for no host (copy mode 3).
extern HostAddress g_NullHostAddress;

// The members of a host list in order: the first held in place (nearly
// every list has one member), more in an array of their own. 16 bytes.
class HostPointerArray {
public:
    HostPointerArray() noexcept : m_Inline(nullptr) {}
    HostPointerArray(const HostPointerArray&) = delete;
    HostPointerArray& operator=(const HostPointerArray&) = delete;
    HostPointerArray(HostPointerArray&& other) noexcept : m_Inline(nullptr) { Take(other); }
    HostPointerArray& operator=(HostPointerArray&& other) noexcept
    {
        if (this != &other) {
            Free();
            Take(other);
        }
        return *this;
    }
    ~HostPointerArray() { Free(); }

    HostAddress* const* begin() const { return Data(); }
    HostAddress* const* end() const { return Data() + m_Size; }
    std::size_t size() const { return m_Size; }
    bool empty() const { return m_Size == 0; }
    HostAddress* front() const { return Data()[0]; }
    HostAddress* operator[](std::size_t index) const { return Data()[index]; }

    // Appends; when the array must grow and memory runs out, std::bad_alloc
    // passes on and nothing changed.
    void push_back(HostAddress* host);
    // Room for that many members; std::bad_alloc passes on and nothing
    // changed.
    void reserve(std::size_t count);
    // Removes the member at the index; the later ones move up.
    void erase_at(std::size_t index);
    // Empties the array and gives its memory back.
    void clear()
    {
        Free();
        m_Size = 0;
        m_Capacity = 1;
    }

private:
    HostAddress** Data() { return m_Capacity > 1 ? m_Heap : &m_Inline; }
    HostAddress* const* Data() const { return m_Capacity > 1 ? m_Heap : &m_Inline; }
    void Free()
    {
        if (m_Capacity > 1)
            delete[] m_Heap;
    }
    void Take(HostPointerArray& other) noexcept
    {
        if (other.m_Capacity > 1)
            m_Heap = other.m_Heap;
        else
            m_Inline = other.m_Inline;
        m_Size = other.m_Size;
        m_Capacity = other.m_Capacity;
        other.m_Inline = nullptr;
        other.m_Size = 0;
        other.m_Capacity = 1;
    }

    union {
        HostAddress* m_Inline;
        HostAddress** m_Heap;
    };
    std::uint32_t m_Size = 0;
    std::uint32_t m_Capacity = 1;
};

// Hosts that share one index key; the list does not own its hosts.
class HostAddressList {
public:
    // With compareMac the MAC addresses count in FindMatch too (the host
    // table's index lists).
    explicit HostAddressList(bool compareMac = false) : m_CompareMac(compareMac) {}

    // FindMatch; a matching member other than the host absorbs the host's
    // missing addresses and is returned; otherwise the host is appended.
    HostAddress* AddOrMerge(HostAddress* host);
    // Room for that many members, so that adding up to them cannot run out
    // of memory.
    void Reserve(std::size_t count) { m_Hosts.reserve(count); }
    // The first member that is the host, or whose IP equals the host's (or
    // either lacks one) and whose IPX equals the host's (or either lacks
    // one), and with compareMac whose MAC equals the host's (or either lacks
    // one).
    HostAddress* FindMatch(const HostAddress* host) const;
    bool Remove(const HostAddress* host);
    bool Contains(const HostAddress* host) const;
    HostAddress* GetFirst() const { return m_Hosts.empty() ? nullptr : m_Hosts.front(); }
    void RemoveAll()
    {
        m_Hosts.clear();
        AdvanceHostLearningEpoch();
    }
    int GetCount() const { return static_cast<int>(m_Hosts.size()); }
    bool IsEmpty() const { return m_Hosts.empty(); }
    std::span<HostAddress* const> GetHosts() const { return {m_Hosts.begin(), m_Hosts.size()}; }

private:
    HostPointerArray m_Hosts;
    bool m_CompareMac;
};

// A hash map from an address key to the list of hosts of that key; owns its
// lists. The key is the address bytes read as one number, first byte most
// significant. Most maps only ever hold one key (the one IP address of a
// station): that list is kept in place; a second key moves the lists into a
// chained hash map for good, whose iteration order the dumps list.
class HostAddressMap {
public:
    HostAddressMap() = default;
    HostAddressMap(const HostAddressMap&) = delete;
    HostAddressMap& operator=(const HostAddressMap&) = delete;
    virtual ~HostAddressMap() = default;

    // The bucket a key falls into among 256: bits 8 to 11 of the key give
    // the high four bits, bits 24 to 27 the low four. The dumps list keys in
    // bucket order.
    static unsigned GetBucket(std::uint64_t key)
    {
        return static_cast<unsigned>((((key >> 8) & 0xF) * 16 + ((key >> 24) & 0xF)) % 256);
    }

    virtual std::uint64_t GetKey(const HostAddress& host) const = 0;

    // Finds or creates the list of the host's key and returns its
    // AddOrMerge (host). A list created here is removed again when memory
    // runs out.
    HostAddress* Add(HostAddress* host);
    // Removes the host from its key's list; an emptied list goes.
    bool Remove(const HostAddress* host);
    HostAddressList* Lookup(const HostAddress& host) const;
    // The list of a key, or null.
    HostAddressList* FindList(std::uint64_t key) const;
    bool Contains(const HostAddress* host) const;
    void RemoveAll()
    {
        m_Single.reset();
        if (m_Lists)
            m_Lists->clear();
        AdvanceHostLearningEpoch();
    }

    int GetCount() const { return m_Lists ? static_cast<int>(m_Lists->size()) : (m_Single ? 1 : 0); }
    bool IsEmpty() const { return GetCount() == 0; }
    // Calls f(key, list) for every list, in the map's iteration order.
    template <class F>
    void ForEachList(F&& f) const
    {
        if (m_Lists) {
            for (const auto& [key, list] : *m_Lists)
                f(key, list.get());
        } else if (m_Single) {
            f(m_SingleKey, &*m_Single);
        }
    }

private:
    using ListMap = std::unordered_map<std::uint64_t, std::unique_ptr<HostAddressList>>;

    // Moves the one list into the chained map (nothing changes when memory
    // runs out).
    void MakeListMap();

    // While the map has never held two keys: the one list and its key.
    std::uint64_t m_SingleKey = 0;
    mutable std::optional<HostAddressList> m_Single;
    std::unique_ptr<ListMap> m_Lists;
};

// The 6 MAC bytes of a host.
class HostAddressMacMap : public HostAddressMap {
public:
    std::uint64_t GetKey(const HostAddress& host) const override;
};
// The 4 IP bytes of a host.
class HostAddressIpMap : public HostAddressMap {
public:
    std::uint64_t GetKey(const HostAddress& host) const override;
};
// The last two network bytes and the 6 node bytes of a host's IPX address.
class HostAddressIpxMap : public HostAddressMap {
public:
    std::uint64_t GetKey(const HostAddress& host) const override;
};

// The keys of single addresses (bytes read first byte most significant).
std::uint64_t GetMacKey(const MacAddress& mac);
std::uint64_t GetMacKey(std::span<const std::uint8_t> bytes);
std::uint64_t GetIpKey(const IpAddress& ip);
std::uint64_t GetIpxKey(const IpxAddress& ipx);
