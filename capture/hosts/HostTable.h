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
// Both sides of a frame are learnt at one time. Frames come in batches (one
// service of an adapter's receive ring): within a batch every frame is
// learnt at the time read from the clock when the batch began; outside a
// batch the clock is read once per frame.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "capture/hosts/HostAddress.h"
#include "capture/hosts/HostIndex.h"
#include "capture/hosts/HostSideCache.h"

class Adapter;
class Packet;

class HostTable {
public:
    // Event-code bits of an address-state report: two per address kind, the
    // first misrouted, the second duplicate, both authoritative. A report's
    // event code is the union of the changes it carries.
    enum AddressStateMask : std::uint32_t {
        MacAuthoritative = 3,
        IpMisrouted = 4,
        IpDuplicate = 8,
        IpAuthoritative = IpMisrouted | IpDuplicate,
        IpxMisrouted = 16,
        IpxDuplicate = 32,
        IpxAuthoritative = IpxMisrouted | IpxDuplicate,
    };

    // What CheckIntegrity found: the first violation, or IntegrityIntact.
    // The codes run in threes (MAC, IP, IPX); the errors, sizes, IP and IPX
    // missing and list sizes have a text, but no check gives them.
    enum IntegrityCode : int {
        IntegrityIntact = 0,
        IntegrityBadItem = 1,
        IntegrityBadAddress = 2,
        IntegrityMacError = 3,
        IntegrityIpError = 4,
        IntegrityIpxError = 5,
        IntegrityBadIpState = 8,
        IntegrityBadIpxState = 9,
        IntegrityBadSizeMac = 11,
        IntegrityBadSizeIp = 12,
        IntegrityBadSizeIpx = 13,
        IntegrityItemMacMissing = 15,
        IntegrityItemIpMissing = 16,
        IntegrityItemIpxMissing = 17,
        IntegrityItemMacSet = 19,
        IntegrityItemIpSet = 20,
        IntegrityItemIpxSet = 21,
        IntegrityBadMacElement = 23,
        IntegrityBadIpElement = 24,
        IntegrityBadIpxElement = 25,
        IntegrityMacListSize = 27,
        IntegrityIpListSize = 28,
        IntegrityIpxListSize = 29,
        // A MAC element's IP or IPX map holds something other than a host
        // list under a key.
        IntegrityBadMacList = 31,
        IntegrityBadMacListItem = 35,
        IntegrityBadIpListItem = 36,
        IntegrityBadIpxListItem = 37,
    };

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

    // One side of a frame; std::bad_alloc when memory runs out.
    HostAddress* LearnSource(const Packet& frame) { return LearnHost(frame, true); }
    HostAddress* LearnDestination(const Packet& frame) { return LearnHost(frame, false); }
    HostAddress* LearnHost(const Packet& frame, bool sourceSide);
    // Both sides of a frame, source first. False when memory runs out: the
    // frame is lost (GetFramesLostForMemory counts it), and a host that its
    // source side had just added goes again.
    bool LearnFrame(const Packet& frame);
    // After the frame whose sides were learnt last was lost for memory
    // after all (by the caller, say its tuple), once the hosts it added
    // have gone: a known host that took a new address on one of its sides
    // gives it back, and the known hosts whose state a claim of an address
    // moved (to duplicate or misrouted) are as they were, in their list of
    // before. LearnFrame does this itself.
    void UndoLostFrame();
    // The frames LearnFrame lost for lack of memory since the table was made.
    std::uint64_t GetFramesLostForMemory() const { return m_FramesLostForMemory; }
    // Whether frame sides already learnt are remembered (on by default; off,
    // every side is learnt through a candidate host).
    void SetSideCacheOn(bool on)
    {
        m_SideCacheOn = on;
        m_SideCache.Clear();
    }
    const HostSideCache& GetSideCache() const { return m_SideCache; }
    // What learning reads the time from (null: the system clock): once per
    // batch of frames, else once per frame (the other side of the same
    // frame takes the time its first side read).
    using Clock = Timestamp (*)();
    void SetClock(Clock clock) { m_Clock = clock; }
    // A batch of frames begins: the clock is read now, and every frame
    // learnt until EndBatch takes that time.
    void BeginBatch();
    void EndBatch() { m_InBatch = false; }
    // BeginBatch and EndBatch for a scope.
    class Batch {
    public:
        explicit Batch(HostTable& table) : m_Table(table) { m_Table.BeginBatch(); }
        ~Batch() { m_Table.EndBatch(); }
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

    private:
        HostTable& m_Table;
    };

    // The table becomes the host's owner and files it in the indexes.
    bool AddHost(HostAddress* host);
    // Takes the host out of the indexes and the list (not deleted: the
    // caller now owns it). False when it is not in the table, and when it is
    // in use (a tuple or interface still points at it). When it was its
    // MAC's primary host and further hosts of that MAC stay, the earliest of
    // them with an address of its own becomes the primary host, so that
    // learning goes on as if the removed host had never been learnt.
    bool Remove(HostAddress* host);
    HostAddress* FindEqual(const HostAddress& host) const;
    HostAddress* FindIdentical(const HostAddress& host) const;
    void Clear();

    // Reports the host's changes of state since the last report.
    void PostStateChanges(HostAddress* host, const Timestamp& time);

    std::string Format(bool useNames) const;
    std::string FormatAll(bool useNames) const;
    // Runs when forced or when integrity switch 1 is on. On the first
    // violation this table's text (GetIntegrityText) and code are set and
    // false is returned; a check that runs starts from an empty text.
    bool CheckIntegrity(bool force);
    const std::string& GetIntegrityText() const { return m_IntegrityText; }
    IntegrityCode GetIntegrityCode() const { return m_IntegrityCode; }
    // The text of a code (an IntegrityCode, or any other number) with its
    // two values: the item or element index, the list position or state.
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
    // What an unindexed host is kept by: its MAC address (a MAC-only side),
    // else its IP or IPX address, else nothing (one host for every side
    // without any address).
    enum class UnindexedKind : std::uint32_t { Mac = 0, Ip = 1, Ipx = 2, NoAddress = 3 };
    struct UnindexedKey {
        UnindexedKind m_Kind = UnindexedKind::Mac;
        std::uint64_t m_Value = 0;
        friend bool operator==(const UnindexedKey&, const UnindexedKey&) = default;
    };
    struct UnindexedKeyHash {
        std::size_t operator()(const UnindexedKey& key) const noexcept
        {
            return std::hash<std::uint64_t>()(key.m_Value * 31 + static_cast<std::uint32_t>(key.m_Kind));
        }
    };

    // The frame whose first side learning took last: its time and which of its sides have been learnt. The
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
    // and takes the batch's time, or outside a batch reads the clock.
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
    HostAddress* KeepUnindexed(UnindexedKind kind, std::uint64_t key);
    // After a primary host was removed: the first remaining host of the MAC
    // (by the table's order) filed under an address that is no broadcast
    // one becomes the element's primary host.
    void ReplacePrimary(HostIndexElementMAC& element, std::uint64_t macKey);
    void NetworkAdd(HostAddress* known, std::uint16_t protocol, bool macOnly);
    // After a side ran out of memory: the known host as the snapshot taken
    // before the side shows it, out of the indexes of an address it took.
    void PutBack(HostAddress& host, const HostAddress::Snapshot& before);
    // Before a side's network element learns the host: when the host's
    // claim of the address will move other hosts to another list, those
    // hosts as they are now (std::bad_alloc passes on, nothing changed).
    struct ClaimMade;
    void RecordClaim(ClaimMade& claim, HostAddress* host, std::uint16_t protocol);
    // Once the claimant has left the element: the hosts the claim moved go
    // back to their list and state.
    void UndoClaim(ClaimMade& claim) noexcept;
    void PostNetworkNeighbours(HostAddress* known, std::uint16_t protocol, const Timestamp& now);
    bool Fail(IntegrityCode code, int first, int second);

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
    // The time of the batch of frames being learnt (see BeginBatch).
    bool m_InBatch = false;
    Timestamp m_BatchTime;
    LearntFrame m_Frame;
    // The known hosts that took an address on the source and destination
    // side of that frame, as they were before.
    struct TakenAddress {
        HostAddress* m_Host = nullptr;
        HostAddress::Snapshot m_Before;
    };
    TakenAddress m_Taken[2];
    // The claims of an address made on the source and destination side of
    // that frame that moved other hosts: the element, the claimant, the
    // list the others were in, and they as they were. (The vectors keep
    // their room from frame to frame.)
    struct ClaimMade {
        HostIndex* m_Index = nullptr;
        HostIndexElementNetwork* m_Element = nullptr;
        HostAddress* m_Claimant = nullptr;
        HostIndexElementNetwork::ListKind m_Moved = HostIndexElementNetwork::ListKindCount;
        std::vector<HostAddress*> m_Members;
        std::vector<HostAddress::Snapshot> m_Before;
    };
    ClaimMade m_Claims[2];
    // What this table's last integrity check found.
    std::string m_IntegrityText;
    IntegrityCode m_IntegrityCode = IntegrityIntact;
    // See GetFramesLostForMemory.
    std::uint64_t m_FramesLostForMemory = 0;
};
