// Environment: the root of the monitor's address world: the three name
// tables, the host table, the interface table and the tuple pool together.
// GetPacketTuple turns each decoded frame into the tuple its traffic is
// counted under, learning the frame's hosts and interface on the way. The
// program has one live environment, g_Environment; tests and tools make
// their own. A private environment can also be built by merging the tuples
// or conversations of another, sharing one instance per address as the live
// one does. Monitor thread only; nothing is locked.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "capture/hosts/HostTable.h"
#include "capture/hosts/InterfaceTable.h"
#include "capture/hosts/NameTable.h"
#include "capture/accounting/ReferenceProtocolMap.h"
#include "capture/accounting/Tuple.h"
#include "capture/accounting/TuplePool.h"

class AdapterSet;
class Conversation;
class Packet;
class Traffic;

class Environment {
public:
    // Kinds of OnNameReply.
    static constexpr int ReplyIp = 5;
    static constexpr int ReplyIpx = 6;
    // Bits of the SetNameLookup mask.
    static constexpr int LookupIp = 1;
    static constexpr int LookupIpx = 2;
    static constexpr int LookupOn = 4;
    static constexpr int LookupAll = 7;

    // live: the IP table is built with look-ups and the tuple pool offers
    // new tuples to the installed actions; the live environment uses the
    // program-wide reference-session map, a private one a map of its own.
    // `pool` replaces the tuple pool (tests); null: a plain pool.
    explicit Environment(bool live = false, std::unique_ptr<TuplePool> pool = nullptr);
    // Merges each tuple (key flags 1).
    explicit Environment(const std::vector<const Tuple*>& tuples);
    // Merges each conversation's tuple.
    explicit Environment(const std::vector<const Conversation*>& conversations);
    // For each conversation of `traffic`, a conversation on the merged tuple
    // with a copy of its traffic is found or added in `target` (whose traffic
    // is added when it already existed).
    Environment(const Traffic& traffic, Traffic& target);
    // Tuples go first, then interfaces, hosts and name tables.
    ~Environment();

    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;

    // Binds the look-ups of the name tables to the window (by default the
    // calling thread's) and builds the interface table from the adapter set,
    // which is kept for the rebuild of Reset.
    void Initialize(const AdapterSet* adapters, ThreadWindowHandle window = GetCurrentThreadWindow());
    // Empties the environment (as Reset) and builds the interface table
    // from another adapter set, kept from now on. Before the set it was
    // built from goes.
    void ReplaceAdapters(const AdapterSet* adapters);

    // The tuple of a frame, which must be decoded (Packet::FromFrame
    // decodes, as does Packet::Account): an adapter without an IP address
    // learns the one the frame found for it (Packet::GetAdapterAddressToLearn),
    // the host table learns or finds the source and destination hosts, the
    // interface table the interface of the frame's adapter (none without an
    // adapter), and the pool finds or creates the tuple. When memory runs
    // out, the hosts and interface entry this call created are taken out
    // again (a host some tuple or interface uses is never taken out) and the
    // exception passes on.
    Tuple* GetPacketTuple(Packet& frame) { return GetPacketTuple(frame, nullptr); }
    // The same; with `link`, a known tuple also gives its entry's
    // conversation link (TuplePool::FindOrAddTuple).
    Tuple* GetPacketTuple(Packet& frame, ConversationLink** link, bool* created = nullptr);

    // A host-name look-up reply: kind 5 to the IP table's request table, 6
    // to the IPX table's. True when an entry was found; false for any other
    // kind and for a table without request table.
    bool OnNameReply(int kind, std::uint32_t wParam, std::uint32_t lParam);
    // The look-up sweep of each monitor tick.
    void ExpireNameRequests(const Timestamp& now);
    // The clock the look-up retries are timed on: the one whose times the
    // sweep receives (the monitor's).
    void SetNameLookupClock(const NameRequestTable::Clock& clock);
    // With bit 4: the MAC switch becomes `on`; with bits 4 and 1 the IP
    // switch; with bits 4 and 2 the IPX switch. Returns mask AND 6.
    int SetNameLookup(int mask, bool on);
    void SetNameLookupAll(bool on) { SetNameLookup(LookupAll, on); }

    // Clear (true).
    void Reset() { Clear(true); }
    // Ends a merge, empties the conversation sets counting under this
    // environment (their conversations point at its tuples), then the
    // tuple pool, the interface table, the host table, the name tables and
    // the reference sessions; with rebuild the interface table is built
    // again from the adapter set.
    void Clear(bool rebuild);

    // The conversation sets counting under this environment, which Clear
    // and the destructor empty first. A set lists itself when made or moved
    // here and unlists itself when it goes or moves away; a set still
    // listed when the environment goes is emptied and unlisted. Sets may be
    // made and deleted on any thread, so the list has a lock of its own.
    void ListTrafficSet(Traffic& set);
    void UnlistTrafficSet(Traffic& set);

    // 0: tuple pool, interface table, host table, IP table, IPX table, in
    // that order, stopping at the first failure; 1 tuple pool; 2 interface
    // table; 3 host table; 5 IP table; 6 IPX table; anything else false.
    bool CheckIntegrity(int part, bool force);
    // The dumps with the numbering of CheckIntegrity (0: all of them);
    // flags bit 0 shows names. Anything else: empty.
    std::string Format(int part, std::uint32_t flags) const;

    // The shared entry of these address bytes, made and stored when new
    // (starting its look-up when asked and the table's switch is on). IP
    // 0.0.0.0 gives null. IPX takes the 12-byte network, node and socket.
    MacAddress* GetOrCreateMac(const std::uint8_t* bytes, bool startLookup);
    IpAddress* GetOrCreateIp(const std::uint8_t* bytes, bool startLookup);
    IpxAddress* GetOrCreateIpx(const std::uint8_t* bytes, bool startLookup);

    // Building a private environment.
    // Adds the tuple to the pool and, when asked, its two hosts.
    bool AddTuple(std::unique_ptr<Tuple> tuple, bool withHosts);
    // Places the interface and, when asked, adds its host.
    InterfaceInfo* AddInterface(std::unique_ptr<InterfaceInfo> entry, bool withHost);
    // The host table takes the host; when asked its valid entries go to
    // their tables (without look-up).
    bool AddKnownHost(HostAddress* host, bool withEntries);

    void BeginMerge();
    void EndMerge();
    bool IsMerging() const { return m_Merging; }
    // The own counterpart of a foreign object, made when missing; each
    // foreign object is merged once per merge.
    Tuple* MergeTuple(const Tuple& foreign, std::uint32_t keyFlags, bool* created = nullptr);
    InterfaceInfo* MergeInterface(const InterfaceInfo& foreign, bool* created = nullptr);
    HostAddress* MergeHost(const HostAddress& foreign, bool* created = nullptr);
    MacAddress* MergeMac(const MacAddress& foreign, bool* created = nullptr);
    IpAddress* MergeIp(const IpAddress& foreign, bool* created = nullptr);
    IpxAddress* MergeIpx(const IpxAddress& foreign, bool* created = nullptr);

    bool IsLive() const { return m_Live; }
    MacAddressTable& GetMacTable() { return m_MacTable; }
    IpAddressTable& GetIpTable() { return m_IpTable; }
    IpxAddressTable& GetIpxTable() { return m_IpxTable; }
    HostTable& GetHostTable() { return m_Hosts; }
    InterfaceTable& GetInterfaceTable() { return m_Interfaces; }
    TuplePool& GetTuplePool() { return *m_Tuples; }
    const TuplePool& GetTuplePool() const { return *m_Tuples; }
    ReferenceProtocolMap& GetReferenceSessions() { return *m_References; }

private:
    // Undoes the merge maps when a merge constructor fails.
    class MergeScope;

    // Empties every listed conversation set; with `unlist` they also leave
    // the list.
    void EmptyTrafficSets(bool unlist);

    // Takes a host this frame created back out of the host table and
    // deletes it, unless something uses it.
    void UndoNewHost(HostAddress* host, int hostsBefore);

    bool m_Live;
    MacAddressTable m_MacTable;
    IpAddressTable m_IpTable;
    IpxAddressTable m_IpxTable;
    HostTable m_Hosts;
    InterfaceTable m_Interfaces;
    std::unique_ptr<TuplePool> m_Tuples;
    std::unique_ptr<ReferenceSessionMap> m_OwnReferences;
    ReferenceProtocolMap* m_References;
    const AdapterSet* m_Adapters = nullptr;

    struct MergeMaps {
        std::unordered_map<const Tuple*, Tuple*> m_Tuples;
        std::unordered_map<std::uint16_t, InterfaceInfo*> m_Interfaces;
        std::unordered_map<const HostAddress*, HostAddress*> m_Hosts;
        std::unordered_map<const MacAddress*, MacAddress*> m_Mac;
        std::unordered_map<const IpAddress*, IpAddress*> m_Ip;
        std::unordered_map<const IpxAddress*, IpxAddress*> m_Ipx;
    };
    std::unique_ptr<MergeMaps> m_Maps;
    bool m_Merging = false;

    // The first of the listed conversation sets (Traffic::m_NextListed).
    std::mutex m_TrafficSetsLock;
    Traffic* m_TrafficSets = nullptr;
};

// The live environment of the monitor thread (live: true). It lives for the
// whole process and is never destroyed, so nothing at program end depends
// on the order in which other program-wide objects go.
extern Environment& g_Environment;
