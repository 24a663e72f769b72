// HostTable: the monitor's list of known hosts with its MAC, IP and IPX
// indexes. For each side of every accounted frame it builds a candidate host,
// matches it against the known hosts, merges new addresses into a known host
// or keeps the candidate, and reports through a sink when an address of a
// host becomes authoritative, misrouted or duplicate. The table belongs to
// the monitor thread; nothing here is locked.
//
// Learning costs hash look-ups only: the candidate host is reused from frame
// to frame, so a frame between known stations allocates nothing. A frame side
// already learnt (same MAC and network address) whose learning changed
// nothing is remembered, and while nothing has changed since (the learning
// epoch) it goes straight to its known host with the same effects; once
// learnt that way in the epoch, it only takes the time.
//
// Both sides of a frame are learnt at one time: the clock is read once per
// frame.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "capture/hosts/HostAddress.h"

class Adapter;
class Packet;

// ---------------------------------------------------------------------------
// Index lists: hosts of one network key in one learning state.

class HostIndexList : public HostAddressList {
public:
    // Members match on their MAC, IP and IPX addresses.
    HostIndexList() : HostAddressList(true) {}
    virtual ~HostIndexList() = default;

    virtual const NameEntry* GetAddress(const HostAddress& host) const = 0;
    virtual int CompareAddress(const HostAddress& host, const NameEntry& entry) const = 0;
};

class HostIndexListMAC : public HostIndexList {};
class HostIndexListNetwork : public HostIndexList {};

class HostIndexListIP : public HostIndexListNetwork {
public:
    const NameEntry* GetAddress(const HostAddress& host) const override;
    int CompareAddress(const HostAddress& host, const NameEntry& entry) const override;
};

class HostIndexListIPX : public HostIndexListNetwork {
public:
    const NameEntry* GetAddress(const HostAddress& host) const override;
    int CompareAddress(const HostAddress& host, const NameEntry& entry) const override;
};

// ---------------------------------------------------------------------------
// Index elements: everything an index holds for one key.

class HostIndexElement {
public:
    virtual ~HostIndexElement() = default;

    // A new element's first host.
    virtual HostAddress* Insert(HostAddress* host, bool lookupOnly) = 0;
    // A further host of an existing element.
    virtual HostAddress* Learn(HostAddress* host, bool lookupOnly) = 0;
    virtual HostAddressState GetState(const HostAddress& host) const = 0;
    virtual void SetState(HostAddress& host, HostAddressState state) const = 0;
    virtual void Clear() = 0;
    virtual int Count() const = 0;
    virtual bool Contains(const HostAddress* host) const = 0;
    virtual bool Remove(const HostAddress* host) = 0;

    // Insertion number, newest highest: the dumps list the elements of one
    // bucket newest first.
    std::uint64_t m_Sequence = 0;
};

// One MAC address: its primary host (absorbs further addresses) and its
// further hosts by IP and by IPX address.
class HostIndexElementMAC : public HostIndexElement {
public:
    HostAddress* Insert(HostAddress* host, bool lookupOnly) override { return Learn(host, lookupOnly); }
    HostAddress* Learn(HostAddress* host, bool lookupOnly) override;
    HostAddressState GetState(const HostAddress& host) const override { return host.GetMacState(); }
    void SetState(HostAddress& host, HostAddressState state) const override { host.SetMacState(state); }
    void Clear() override;
    int Count() const override;
    bool Contains(const HostAddress* host) const override;
    bool Remove(const HostAddress* host) override;

    HostAddress* AddPrimary(HostAddress* host);
    HostAddress* AddByIp(HostAddress* host, bool otherDone);
    HostAddress* AddByIpx(HostAddress* host, bool otherDone);
    bool PrimaryTakesIp(const IpAddress& ip) const;
    bool PrimaryTakesIpx(const IpxAddress& ipx) const;

    HostAddressList* GetPrimaryList() const { return m_Primary.get(); }
    HostAddressIpMap* GetIpMap() const { return m_IpMap.get(); }
    HostAddressIpxMap* GetIpxMap() const { return m_IpxMap.get(); }

private:
    std::unique_ptr<HostAddressList> m_Primary;
    std::unique_ptr<HostAddressIpMap> m_IpMap;
    std::unique_ptr<HostAddressIpxMap> m_IpxMap;
};

// One network (IP or IPX) address: its hosts by learning state.
class HostIndexElementNetwork : public HostIndexElement {
public:
    enum ListKind { ListAuthoritative = 0, ListProvisional = 1, ListMisrouted = 2, ListDuplicate = 3 };

    HostAddress* Insert(HostAddress* host, bool lookupOnly) override;
    HostAddress* Learn(HostAddress* host, bool lookupOnly) override;
    void Clear() override;
    int Count() const override;
    bool Contains(const HostAddress* host) const override;
    bool Remove(const HostAddress* host) override;

    virtual std::unique_ptr<HostIndexList> CreateList() const = 0;

    HostAddress* AddAuthoritative(HostAddress* host);
    HostAddress* AddProvisional(HostAddress* host);
    HostAddress* AddMisrouted(HostAddress* host);
    HostAddress* AddDuplicate(HostAddress* host);

    HostIndexList* GetList(ListKind kind) const { return m_Lists[kind].get(); }

private:
    HostAddress* AddTo(ListKind kind, HostAddressState state, HostAddress* host);
    // A source claim of the address.
    HostAddress* LearnClaim(HostAddress* host);
    // A destination sighting of the address.
    HostAddress* LearnSighting(HostAddress* host);
    HostAddress* FindBound(const HostAddress* host) const;
    void DropIfEmpty(ListKind kind);

    std::unique_ptr<HostIndexList> m_Lists[4];
};

class HostIndexElementIP : public HostIndexElementNetwork {
public:
    HostAddressState GetState(const HostAddress& host) const override { return host.GetIpState(); }
    void SetState(HostAddress& host, HostAddressState state) const override { host.SetIpState(state); }
    std::unique_ptr<HostIndexList> CreateList() const override { return std::make_unique<HostIndexListIP>(); }
};

class HostIndexElementIPX : public HostIndexElementNetwork {
public:
    HostAddressState GetState(const HostAddress& host) const override { return host.GetIpxState(); }
    void SetState(HostAddress& host, HostAddressState state) const override { host.SetIpxState(state); }
    std::unique_ptr<HostIndexList> CreateList() const override { return std::make_unique<HostIndexListIPX>(); }
};

// ---------------------------------------------------------------------------
// Indexes: a hash map from an address key to its element; owns the elements.

class HostIndex {
public:
    static constexpr std::uint64_t NoKey = ~std::uint64_t{0};

    virtual ~HostIndex() = default;

    virtual std::string Format() const = 0;
    virtual std::unique_ptr<HostIndexElement> CreateElement() const = 0;
    // NoKey when the host has no key.
    virtual std::uint64_t GetKey(const HostAddress& host) const = 0;

    // Null when the host has no key; the existing element's Learn; with
    // lookup only and no element the host unchanged (nothing created); else
    // a new element's Insert.
    HostAddress* Add(HostAddress* host, bool lookupOnly);
    // True when the host's element became empty and was deleted.
    bool Remove(const HostAddress* host);
    HostIndexElement* Find(const HostAddress& host) const;
    void RemoveAll()
    {
        m_Elements.clear();
        AdvanceHostLearningEpoch();
    }

    int GetCount() const { return static_cast<int>(m_Elements.size()); }
    // The elements in dump order: by bucket, newest first within a bucket.
    std::vector<HostIndexElement*> GetOrderedElements() const;

protected:
    bool m_KeyByMac = false;

private:
    std::unordered_map<std::uint64_t, std::unique_ptr<HostIndexElement>> m_Elements;
    std::uint64_t m_NextSequence = 0;
};

class HostIndexMAC : public HostIndex {
public:
    std::string Format() const override;
    std::unique_ptr<HostIndexElement> CreateElement() const override { return std::make_unique<HostIndexElementMAC>(); }
    std::uint64_t GetKey(const HostAddress& host) const override;
};

class HostIndexNetwork : public HostIndex {
public:
    std::string Format() const override;
};

class HostIndexIP : public HostIndexNetwork {
public:
    std::unique_ptr<HostIndexElement> CreateElement() const override { return std::make_unique<HostIndexElementIP>(); }
    std::uint64_t GetKey(const HostAddress& host) const override;
};

class HostIndexIPX : public HostIndexNetwork {
public:
    std::unique_ptr<HostIndexElement> CreateElement() const override { return std::make_unique<HostIndexElementIPX>(); }
    std::uint64_t GetKey(const HostAddress& host) const override;
};

// ---------------------------------------------------------------------------
// Frame sides already learnt.

// What learning reads of one side of a frame: its MAC address, the form of
// its network address (by the frame's network protocol) and that address.
struct HostSideKey {
    // No network address read: a protocol other than IP, ARP and IPX.
    static constexpr std::uint32_t FormNone = 0;
    // IP or ARP, with or without a four-byte address.
    static constexpr std::uint32_t FormIpShort = 1;
    static constexpr std::uint32_t FormIp = 2;
    // IPX, with or without a ten-byte address.
    static constexpr std::uint32_t FormIpxShort = 3;
    static constexpr std::uint32_t FormIpx = 4;

    // The 6 MAC bytes; an IPX address's first two network bytes above them.
    std::uint64_t m_Station = 0;
    // The 4 IP bytes, or the IPX address's last two network bytes and node.
    std::uint64_t m_Network = 0;
    std::uint32_t m_Form = FormNone;

    friend bool operator==(const HostSideKey&, const HostSideKey&) = default;
};

// Open-addressing map from a frame side's key to the known host it was
// learnt as, what learning it again does to that host besides taking the
// time (the effect) and whether that is nothing any more (settled). Every
// entry carries the learning epoch it was made in and is found only in that
// epoch, so a change anywhere ends all entries at once without touching them;
// a stale slot is reused by the next key stored along its probe path, and
// growth keeps only the live entries. Linear probing, at most half full;
// 32-byte slots.
class HostSideCache {
public:
    // What learning the side again does to the known host's state.
    static constexpr std::uint32_t EffectNone = 0;
    // The IP (IPX) state is set again: the previous state becomes the current one.
    static constexpr std::uint32_t EffectIpStateKept = 1;
    static constexpr std::uint32_t EffectIpxStateKept = 2;
    // Anything else the network index does to the host without changing
    // (merging its time into a bound member, say): it learns the host again.
    static constexpr std::uint32_t EffectNetworkLearn = 3;

    // The side has been learnt again in this epoch and its effect is not
    // EffectNetworkLearn: its host's states were set and reported then, and
    // within the epoch a state stays and a previous state can only become
    // the current one (anything else moves the epoch on), so learning the
    // side again sets nothing but the time.
    static constexpr std::uint32_t Settled = 8;

    // Epochs are kept to 56 bits beside the form and the effect.
    static constexpr std::uint64_t EpochMask = (std::uint64_t{1} << 56) - 1;

    // Aligned so that an entry never straddles two cache lines.
    struct alignas(32) Entry {
        std::uint64_t m_Station = 0;
        std::uint64_t m_Network = 0;
        HostAddress* m_Host = nullptr;
        // The epoch (bits 8 and up), the key's form (bits 4 to 7), Settled
        // (bit 3) and the effect (bits 0 to 2); 0 for a slot never used
        // (epochs start at 1).
        std::uint64_t m_Stamp = 0;

        std::uint64_t GetEpoch() const { return m_Stamp >> 8; }
        std::uint32_t GetForm() const { return static_cast<std::uint32_t>(m_Stamp >> 4) & 0xF; }
        std::uint32_t GetEffect() const { return static_cast<std::uint32_t>(m_Stamp) & 0x7; }
        bool IsSettled() const { return (m_Stamp & Settled) != 0; }
        bool HasKey(const HostSideKey& key) const
        {
            return m_Station == key.m_Station && m_Network == key.m_Network && GetForm() == key.m_Form;
        }
    };

    // The entry of the key made in this epoch, or null.
    const Entry* Find(const HostSideKey& key, std::uint64_t epoch) const
    {
        if (m_Slots.empty())
            return nullptr;
        const std::size_t mask = m_Slots.size() - 1;
        for (std::size_t slot = Hash(key) >> m_Shift;; slot = (slot + 1) & mask) {
            const Entry& entry = m_Slots[slot];
            if (entry.m_Stamp == 0)
                return nullptr;
            if (entry.HasKey(key))
                return entry.GetEpoch() == (epoch & EpochMask) ? &entry : nullptr;
        }
    }
    // Marks an entry Find gave as settled.
    void Settle(const Entry& entry) { m_Slots[static_cast<std::size_t>(&entry - m_Slots.data())].m_Stamp |= Settled; }
    // Stores (or renews) the key's entry for this epoch (not settled).
    void Store(const HostSideKey& key, std::uint64_t epoch, HostAddress* host, std::uint32_t effect);
    void Clear();

    // Slots in use, live or stale.
    std::size_t GetUsed() const { return m_Used; }
    std::size_t GetCapacity() const { return m_Slots.size(); }

    // The key's hash; its top bits give the key's first slot.
    static std::uint64_t Hash(const HostSideKey& key)
    {
        // Products keep every key bit in their top bits.
        return key.m_Station * 0x9E3779B97F4A7C15ULL ^
               (key.m_Network + (static_cast<std::uint64_t>(key.m_Form) << 56)) * 0xC2B2AE3D27D4EB4FULL;
    }

private:
    // Rebuilds the slots with the entries of this epoch alone, at most a
    // third full.
    void Rebuild(std::uint64_t epoch);

    std::vector<Entry> m_Slots;
    std::size_t m_Used = 0;
    // 64 minus the bits of the capacity: a hash's top bits give its slot.
    unsigned m_Shift = 64;
};

// ---------------------------------------------------------------------------

class HostTable {
public:
    // Event-code bits of an address-state report: two per address kind, the
    // first misrouted, the second duplicate, both authoritative.
    static constexpr std::uint32_t MacAuthoritative = 3;
    static constexpr std::uint32_t IpMisrouted = 4;
    static constexpr std::uint32_t IpDuplicate = 8;
    static constexpr std::uint32_t IpAuthoritative = 12;
    static constexpr std::uint32_t IpxMisrouted = 16;
    static constexpr std::uint32_t IpxDuplicate = 32;
    static constexpr std::uint32_t IpxAuthoritative = 48;

    // Where address-state reports go (the monitor turns each into a
    // WM_State_Address message to the user interface). The host is a deep
    // copy the receiver owns.
    class AddressStateSink {
    public:
        virtual ~AddressStateSink() = default;
        virtual void OnAddressState(std::uint32_t eventCode, std::unique_ptr<HostAddress> host) = 0;
    };

    // The MAC-only address set: keys of GetMacKey.
    using MacAddressKeySet = std::unordered_set<std::uint64_t>;

    explicit HostTable(const HostNameTables& tables = HostNameTables());
    ~HostTable();

    HostTable(const HostTable&) = delete;
    HostTable& operator=(const HostTable&) = delete;

    void SetNameTables(const HostNameTables& tables)
    {
        m_Tables = tables;
        AdvanceHostLearningEpoch();
    }
    void SetAddressStateSink(AddressStateSink* sink) { m_Sink = sink; }
    // The copy of the user interface's MAC-only address set, and whether the
    // sides are swapped, as the monitor received them in a message.
    void SetMacOnlyAddresses(MacAddressKeySet addresses, bool reverse);
    // True when MAC-only reporting (g_RunFlags.m_MacOnlyReporting) is off;
    // else whether the side's MAC (the other side's with reverse) is in the
    // MAC-only set.
    bool IsPacketMacReported(const Packet& frame, bool sourceSide) const;

    HostAddress* LearnSource(const Packet& frame) { return LearnHost(frame, true); }
    HostAddress* LearnDestination(const Packet& frame) { return LearnHost(frame, false); }
    HostAddress* LearnHost(const Packet& frame, bool sourceSide);
    // Whether frame sides already learnt are remembered (on by default; off,
    // every side is learnt through a candidate host).
    void SetSideCacheOn(bool on)
    {
        m_SideCacheOn = on;
        m_SideCache.Clear();
    }
    const HostSideCache& GetSideCache() const { return m_SideCache; }
    // What learning reads the time from (null: the system clock). The clock
    // is read once per frame: the other side of the same frame takes the
    // time its first side read.
    using Clock = Timestamp (*)();
    void SetClock(Clock clock) { m_Clock = clock; }

    // The table becomes the host's owner and files it in the indexes.
    bool AddHost(HostAddress* host);
    // Takes the host out of the indexes and the list (not deleted: the
    // caller now owns it). False when it is not in the table, and when it is
    // in use (a tuple or interface still points at it).
    bool Remove(HostAddress* host);
    HostAddress* FindEqual(const HostAddress& host) const;
    HostAddress* FindIdentical(const HostAddress& host) const;
    void Clear();

    // Reports the host's changes of state since the last report.
    void PostStateChanges(HostAddress* host, const Timestamp& time);

    std::string Format(bool useNames) const;
    std::string FormatAll(bool useNames) const;
    // Runs when forced or when integrity switch 1 is on. On the first
    // violation the text goes to GetIntegrityText and false is returned.
    bool CheckIntegrity(bool force);
    static const std::string& GetIntegrityText() { return s_IntegrityText; }
    static int GetIntegrityCode() { return s_IntegrityCode; }
    static std::string FormatIntegrityError(int code, int first, int second);

    int GetCount() const { return static_cast<int>(m_Hosts.size()); }
    HostAddress* GetAt(int index) const { return m_Hosts[static_cast<std::size_t>(index)].get(); }
    // Hosts learnt but held by no index (MAC-only sides of unreported
    // stations, frame sides without a hardware address): one per address.
    int GetUnindexedCount() const { return static_cast<int>(m_Unindexed.size()); }

    const HostIndexMAC& GetMacIndex() const { return m_MacIndex; }
    const HostIndexIP& GetIpIndex() const { return m_IpIndex; }
    const HostIndexIPX& GetIpxIndex() const { return m_IpxIndex; }

private:
    struct UnindexedKey {
        std::uint32_t m_Kind = 0;
        std::uint64_t m_Value = 0;
        friend bool operator==(const UnindexedKey&, const UnindexedKey&) = default;
    };
    struct UnindexedKeyHash {
        std::size_t operator()(const UnindexedKey& key) const noexcept
        {
            return std::hash<std::uint64_t>()(key.m_Value * 31 + key.m_Kind);
        }
    };

    // The frame whose first side learning took last: its time (the clock
    // is read once per frame) and which of its sides have been learnt. The
    // packet object of every frame may be the same (one on the stack): the
    // frame is told apart by its bytes, length, adapter, capture time and
    // sequence number as well.
    struct LearntFrame {
        const Packet* m_Frame = nullptr;
        const std::uint8_t* m_Data = nullptr;
        const Adapter* m_Adapter = nullptr;
        std::uint64_t m_CaptureTime = 0;
        std::uint64_t m_Sequence = 0;
        int m_Length = 0;
        // SideSource, SideDestination.
        unsigned m_Sides = 0;
        Timestamp m_Now;
    };
    static constexpr unsigned SideSource = 1;
    static constexpr unsigned SideDestination = 2;

    // The time the side of the frame is learnt at: the time of the frame's
    // other side when that is the side learnt just before; else the frame
    // starts a new record (a side learnt a second time starts a new frame)
    // and the clock is read.
    Timestamp TakeFrameSide(const Packet& frame, unsigned side);
    void PrepareCandidate();
    // The side's key; false when the side has no 6-byte MAC address (it is
    // never remembered).
    static bool MakeSideKey(const Packet& frame, bool sourceSide, HostSideKey& key);
    HostAddress* LearnCandidate(const Packet& frame, bool sourceSide, const HostSideKey* key, std::uint64_t epoch,
                                const Timestamp& now);
    // Remembers the side when learning it changed nothing and the next
    // identical side would reach the known host the same way.
    void RememberSide(const HostSideKey& key, std::uint64_t epoch, const HostAddress& candidate, HostAddress* known,
                      std::uint16_t protocol);
    // A remembered side: what LearnCandidate does for it.
    HostAddress* LearnKnownSide(const HostSideCache::Entry& entry, const Timestamp& now);
    HostAddress* KeepUnindexed(std::uint32_t kind, std::uint64_t key);
    void NetworkAdd(HostAddress* known, std::uint16_t protocol, bool macOnly);
    void PostNetworkNeighbours(HostAddress* known, std::uint16_t protocol, const Timestamp& now);
    bool Fail(int code, int first, int second);

    HostNameTables m_Tables;
    std::vector<std::unique_ptr<HostAddress>> m_Hosts;
    HostIndexMAC m_MacIndex;
    HostIndexIP m_IpIndex;
    HostIndexIPX m_IpxIndex;
    std::unordered_map<UnindexedKey, std::unique_ptr<HostAddress>, UnindexedKeyHash> m_Unindexed;
    // The candidate host of the next frame side.
    std::unique_ptr<HostAddress> m_Candidate;
    AddressStateSink* m_Sink = nullptr;
    MacAddressKeySet m_MacOnlyAddresses;
    bool m_MacOnlyReverse = false;
    HostSideCache m_SideCache;
    bool m_SideCacheOn = true;
    Clock m_Clock = nullptr;
    LearntFrame m_Frame;

    static std::string s_IntegrityText;
    static int s_IntegrityCode;
};
