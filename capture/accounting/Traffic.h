// Traffic: the conversations counted in one data set, and the per-frame road
// from a decoded packet to the conversation of its tuple: the environment
// gives the frame's tuple, the conversation of that tuple is found (one hash
// look-up by tuple) or created, and it counts the frame. A frame whose tuple
// and conversation are known allocates nothing. Monitor thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "capture/accounting/Conversation.h"
#include "capture/accounting/SealedRecords.h"
#include "capture/accounting/TuplePool.h"
#include "capture/hosts/HostAddress.h"
#include "foundation/OpenHashMap.h"

class Environment;
class Packet;

class Traffic : public TAOPool {
public:
    // Frames are accounted under the tuples of `environment` (the live
    // environment unless a test or tool brings its own). The set is known
    // to that environment for as long as it counts under it: the
    // environment empties it before it lets its tuples go.
    explicit Traffic(Environment* environment = nullptr);
    ~Traffic() override;

    Environment& GetEnvironment() const;
    // Counts under another environment from now on (null: the live one).
    void SetEnvironment(Environment* environment);

    // Counts one decoded frame in the conversation of its tuple
    // (Environment::GetPacketTuple). False when the frame is lost because
    // memory ran out (counted nowhere; the tables are as they were before
    // it, and GetFramesLostForMemory counts it).
    bool AddPacket(Packet& packet);
    // The frames AddPacket lost for lack of memory since this set was made
    // (emptying the set keeps the count: the frames stay lost).
    std::uint64_t GetFramesLostForMemory() const { return m_FramesLostForMemory; }

    // A conversation sharing the model's tuple, with its traffic and times.
    std::unique_ptr<TAO> CreateMember(const TAO& model) override;
    // The conversation FindOrAdd takes for a model's tuple, found as a frame
    // of that tuple finds it (that very tuple's, else FindForNewTuple): O(1),
    // so that merging a sample into the interval and the total costs the
    // same per conversation however many they hold.
    TAO* FindForModel(const Tuple& tuple) override;
    // FindOrAdd of a conversation model.
    Conversation* FindOrAddConversation(const Conversation& model, bool* created = nullptr);
    // The conversation of a tuple: that very tuple's, else the first whose
    // tuple matches it on every field; null when none.
    Conversation* FindConversation(const Tuple& tuple) const;
    // The conversation a frame of the tuple counts in when no conversation
    // holds that very tuple: the first, in member order, of the tuple's
    // source host and numbers whose destination matches the tuple's
    // exactly (the same host, a null one on either side, or the same
    // addresses of every kind both have, a network address being no
    // wildcard for a station); null when none. The destinations' addresses
    // are those of now: when a host changed its addresses since the shape
    // look-up was made, it is made anew first.
    Conversation* FindForNewTuple(const Tuple& tuple)
    {
        if (m_ShapesAddressChanges != GetHostAddressChanges())
            Rechain();
        return ShapesUsable() ? FindByShape(tuple) : FindByIndex(tuple);
    }

    bool Add(std::unique_ptr<TAO> member) override;
    bool Remove(TAO* member) override;
    void RemoveAll() override;

    // Empties this set, then appends a copy (shared tuple, copied traffic
    // and times) of each of the other's conversations in order. When memory
    // runs out the copying ends there; the copies made so far stay.
    void CopyFrom(const Traffic& other);
    // Each of the other's conversations is found or added here; one found
    // adds the other's traffic. A conversation that cannot be added for
    // lack of memory is left out. Merged into itself, every conversation's
    // counts double and nothing is added.
    void Merge(const Traffic& other);
    // Growth ahead of the merges: when one of the large conversation
    // look-up tables, half full or more, would have to grow within `merges`
    // merges that add as many conversations as the last one did, the
    // fullest of them doubles now, and only that one (true). A set merged into every tick grows its large
    // tables one per call instead of all in the same merge. Running out of
    // memory changes nothing (false): the table grows when it must.
    bool GrowAhead(std::size_t merges);
    // The conversations the last Merge added.
    std::size_t GetLastMergeAdded() const { return m_LastMergeAdded; }

    Conversation* GetConversation(int position) const { return static_cast<Conversation*>(GetAt(position)); }

    // Sample counting: the live sample of a data set counts each frame in a
    // slot of its tuple instead of in a conversation. A frame adds to the
    // counters of the slot its tuple holds for this sample; the first frame
    // of a tuple in the sample appends the slot. The slots keep the order of
    // the tuples' first frames. Nothing is allocated per frame once the slot
    // array has grown to the sample's number of tuples.
    struct SampleSlot {
        explicit SampleSlot(Tuple* tuple) : m_Tuple(tuple) {}
        Tuple* m_Tuple;
        // Every frame of the tuple in this sample.
        TrafficData m_Traffic;
        // The frames that the tuple's actions have not been given yet
        // (counted only while the tuple has actions; see DeliverSampleToActions).
        TrafficData m_ForActions;
        // The tuple was made by a frame of this sample: no set holds a
        // conversation of it yet.
        bool m_NewTuple = false;
    };
    // Counts one decoded frame in the slot of its tuple (see AddPacket for the
    // result).
    bool CountInSample(Packet& packet);
    // Counts a frame of a tuple of the environment's pool (found already)
    // as CountInSample counts a frame of it.
    bool CountTupleInSample(Tuple& tuple, std::uint32_t octets, const Timestamp& time);
    // The slots, in the order of the tuples' first frames.
    const std::vector<SampleSlot>& GetSampleSlots() const { return m_SampleSlots; }
    // Hands every slot's frames not yet given to the tuple's actions, in slot
    // order, as one sample each (Tuple::AccountSample); the slots keep their
    // counts for the data set. Called when a sample closes, and before the
    // actions change in the middle of a sample (an install, a reset), so that
    // each action is given exactly the frames it would have seen one by one.
    void DeliverSampleToActions();
    // Adds every slot of `sample` into the conversation of its tuple here (as
    // Merge adds a conversation of that tuple), made when there is none.
    void MergeSample(const Traffic& sample);
    // This set's slots become those of `live`, which starts a new sample.
    void TakeSample(Traffic& live);
    // Empties the slots and starts a new sample.
    void ClearSample();

    // Flat counting: a set that a data set merges its samples into can keep
    // its counts as records, one per conversation in member order (the
    // order of first counting), instead of as conversations; TupleCounter
    // finds a tuple's record by the tuple's number. The conversations are
    // made from the records only when the set is read (Materialize). An
    // empty set begins flat counting when it is first merged into that way;
    // it stops (LeaveFlat) when it is changed in any other way, and may
    // begin again once emptied.
    struct FlatRecord {
        FlatRecord(Tuple* tuple, const TrafficData& traffic) : m_Tuple(tuple), m_Traffic(traffic) {}
        Tuple* m_Tuple;
        TrafficData m_Traffic;
    };
    bool IsFlat() const { return m_Flat; }
    // Whether the set is empty and may begin flat counting; BeginFlat does.
    bool CanBeginFlat() const { return !m_Flat && !m_Unflat && IsEmpty() && m_SampleSlots.empty(); }
    void BeginFlat() { m_Flat = true; }
    // Changes whenever the records go (unique for the life of the program).
    std::uint64_t GetFlatGeneration() const { return m_FlatGeneration; }
    // Whether the tuples' fields are still those the set was emptied under
    // (else a set counting flat must leave it).
    bool IsShapeRuleUsable() const { return ShapesUsable(); }
    // Appends a record; its position. A memory exception passes on (nothing
    // appended). This and GetFlatRecord only while the set is not sealed.
    std::uint32_t AppendFlat(Tuple* tuple, const TrafficData& traffic);
    FlatRecord& GetFlatRecord(std::uint32_t position)
    {
        return m_FlatBlocks[position >> kFlatBlockBits][position & (kFlatBlock - 1)];
    }
    const FlatRecord& GetFlatRecord(std::uint32_t position) const
    {
        return m_FlatBlocks[position >> kFlatBlockBits][position & (kFlatBlock - 1)];
    }
    std::size_t GetFlatCount() const { return m_FlatCount; }
    // The counts of every record together.
    TrafficData SumFlat() const;
    // Makes the conversations of the records not made yet and gives every
    // conversation made its record's counts. When memory runs out the
    // conversations stop there; a later call goes on.
    void Materialize() const;
    // Materialize; from now on the conversations are the counts, until the
    // set is emptied. Also on a set that is not counting flat: it may not
    // begin to until it is emptied.
    void LeaveFlat();
    // Packs the records of a set counting flat whose counts will not change
    // any more (an interval that has closed), in a fraction of their
    // memory; it stays flat and reads as before. Merging into it again ends
    // the flat counting (LeaveFlat). When memory runs out the records stay
    // as they are. Nothing happens to a set that is not counting flat.
    void SealFlat() noexcept;
    // SealFlat a slice at a time: packs up to about `most` more records
    // (whole groups) and, once every record is packed, lets the records go.
    // Until then the records read as they are. True when nothing is left to
    // do (sealed, not counting flat, or out of memory: the records stay).
    bool SealSome(std::size_t most) noexcept;
    bool IsSealed() const { return m_RecordsSealed; }
    // Whether SealSome has packed part of the records.
    bool IsSealing() const { return !m_RecordsSealed && !m_Sealed.IsEmpty(); }
    // Before the records change again: what SealSome packed of them goes.
    void StopSealing() noexcept
    {
        if (IsSealing())
            m_Sealed.Clear();
    }
    // Adds the slots [first, last) of a sample as MergeSample does.
    void MergeSlots(const SampleSlot* first, const SampleSlot* last);

protected:
    // A new conversation of the tuple (the one place a frame allocates one).
    virtual std::unique_ptr<Conversation> NewConversation(Tuple* tuple);

private:
    // The environment keeps its sets in a list through these links.
    friend class Environment;

    // The one place the set's look-up caches are invalidated (the links in
    // the tuple pool's entries, m_ByTuple and the shape look-up): for a member about
    // to leave, its entries go (a later conversation of its tuple takes the
    // m_ByTuple entry over); with null, on emptying, everything goes.
    void InvalidateCaches(Conversation* leaving);
    // A new stamp for the conversation links this set keeps in the tuple
    // pool's entries: every link made before is void from now on.
    void RenewStamp();
    // The shape of a tuple: its fields without the destination.
    static TupleFields ShapeOf(const Tuple& tuple);
    // Whether the shape look-up can stand in for Find.
    bool ShapesUsable() const { return m_ShapesChanges == Tuple::GetFieldChanges(); }
    // Find of a tuple through the shape look-up: the first conversation of
    // the tuple's shape whose destination matches the tuple's exactly
    // (DestinationsMatch).
    Conversation* FindByShape(const Tuple& tuple) const;
    // The same by the session index, for when the shapes are not trusted.
    Conversation* FindByIndex(const Tuple& tuple) const;
    // FindByShape by walking every kind chain of the shape (the answer when
    // the chain of equal addresses cannot be trusted for this tuple).
    // `head` is the shape's entry in m_Shapes.
    Conversation* WalkShape(const TupleFields& shape, std::uint64_t shapeHash, Conversation* head,
                            const HostAddress* destination, std::uint32_t kinds) const;
    // The first member of a kind chain of the shape, or null (also when the
    // key belongs to another shape).
    Conversation* KindHead(const TupleFields& shape, std::uint64_t shapeHash, Conversation* head,
                           unsigned kind) const;
    // Enters a new member in the shape look-up; a memory exception or a key
    // that two shapes share leaves the look-up unusable.
    void NoteShape(Conversation& conversation);
    // Takes a member out of its chains (O(1), order kept).
    void ForgetShape(Conversation& conversation);
    // Makes the shape look-up anew from the members in order, under their
    // destinations' addresses of now (after a host changed its addresses:
    // rare, so it walks every member). Allocates nothing while the tables
    // hold as many members as before; a memory exception leaves the
    // look-up unusable.
    void Rechain();

    // Empties a look-up table, keeping its array when it was well used.
    template <class Map>
    static void Empty(Map& map);

    // The conversation m_ByTuple holds for that very tuple, or null. An
    // entry whose conversation no longer holds the tuple is dropped.
    Conversation* FindKeyed(const Tuple* tuple);

    Environment* m_Environment;
    // The environment whose list of sets holds this one (null once that
    // environment is gone), and the neighbours in that list.
    Environment* m_ListedIn = nullptr;
    Traffic* m_PreviousListed = nullptr;
    Traffic* m_NextListed = nullptr;
    // Tuple -> the first conversation holding that very tuple.
    OpenHashMap<const Tuple*, Conversation*> m_ByTuple;
    // The members without an entry in m_ByTuple (m_KeyedTuple null): only
    // they can take over the entry of a conversation that leaves.
    std::size_t m_Unkeyed = 0;
    // The stamp of the links from tuples to their entries of m_ByTuple (see
    // ConversationLink). An entry only ever changes by being
    // erased, so the stamp is renewed on every removal and RemoveAll; stamps
    // are unique across all sets for the life of the program.
    std::uint64_t m_LinkStamp;
    // The look-up of a new tuple's conversation by the shape of the tuple
    // (the source host pointer and the eight numbers). Find can only give a
    // member of the tuple's own shape: it walks the list of the tuple's
    // session and source host pointer, and a match needs every number
    // equal. So the first member of the shape whose destination matches is
    // Find's answer, found without walking the members of other shapes.
    // Members of one shape are split by the kind of their destination: the
    // address kinds it has (HostAddress::GetValidVector), kNoDestination
    // for none. Whether a destination matches the tuple's depends on the
    // addresses of the kinds both have. Among members whose destination has
    // the same kinds as the tuple's, those that match are exactly those with
    // the same addresses: they are chained apart (m_SameChains, keyed by
    // shape, kinds and addresses), and the first of that chain is the
    // first of them. Members of other kinds are few in practice and walked
    // in their kind chains, each in member order; the earliest match of all
    // wins (Conversation::m_ShapeOrder).
    // Most shapes have members of one kind only: the shape's entry
    // (m_Shapes) is the first member of its own kind chain (that of the
    // shape's first member still there), which also holds the shape's kinds
    // (Conversation::m_ShapeKinds); only the chains of further kinds have
    // entries of their own (m_KindChains). When the shape's own chain
    // empties, the chain of its lowest remaining kind takes its place.
    // A destination matching no kind chain but its own: one hash look-up
    // for the shape, a read of its first member, and one look-up for the
    // chain of its addresses, however many members share the shape.
    // The keys are 64-bit hashes: a key that two shapes (or two address sets
    // of one shape) would share leaves the look-up unusable, and a look-up
    // checks what it finds against the tuple.
    static constexpr unsigned kNoDestination = 8; // the kind of a null destination
    // shape hash -> the first member of the shape's own kind chain.
    OpenHashMap<std::uint64_t, Conversation*> m_Shapes;
    // KindKey(shape hash, kind) -> the first member of that kind chain, for
    // the kinds of a shape other than that of its own chain.
    OpenHashMap<std::uint64_t, Conversation*> m_KindChains;
    // SameKey(shape hash, destination) -> the first member of that chain.
    OpenHashMap<std::uint64_t, Conversation*> m_SameChains;
    // The order of the next member entered (see Conversation::m_ShapeOrder).
    std::uint64_t m_NextShapeOrder = 1;
    // Tuple::GetFieldChanges when the set was last emptied. Once it differs
    // (a pooled tuple was changed, or a pooled conversation took another
    // tuple or none, so a member's shape may no longer be that of its list)
    // or a shape could not be stored (kShapesUnusable), the
    // shapes are not trusted until the set is emptied again.
    static constexpr std::uint64_t kShapesUnusable = ~std::uint64_t{0};
    std::uint64_t m_ShapesChanges = 0;
    // GetHostAddressChanges when the shape look-up was last made (emptied
    // or Rechain). The chains of equal addresses and the kind chains file
    // each member under its destination's addresses when it was entered: a
    // host that lost or replaced an address since may be filed under
    // addresses it no longer has, so that a look-up by its addresses of now
    // would miss it. (An address added where the host had none changes no
    // answer: a station of the kinds the member was entered with agrees with
    // it on them as before, and one of other kinds walks its kind chain.)
    // A member added meanwhile waits for Rechain.
    std::uint64_t m_ShapesAddressChanges = 0;
    // See GetFramesLostForMemory.
    std::uint64_t m_FramesLostForMemory = 0;
    // Sample counting (CountInSample). The link of a tuple's entry in the
    // pool names its slot while its stamp is this set's mark; marks are
    // unique across all sets (and conversation links) for the life of the
    // program.
    std::vector<SampleSlot> m_SampleSlots;
    std::uint64_t m_SampleMark;
    // Flat counting: the records by position, in blocks of kFlatBlock. The
    // first block is a vector that grows as records come, so that a small
    // set holds no more than it needs; the others are whole blocks from the
    // slab store's huge-page chunks, taken and given back as sets grow and
    // go, so that a busy set takes a page fault per 2 MiB of records.
    static constexpr unsigned kFlatBlockBits = 11;
    static constexpr std::size_t kFlatBlock = std::size_t{1} << kFlatBlockBits;
    static void* TakeFlatBlock();
    static void GiveFlatBlock(void* block) noexcept;
    std::vector<FlatRecord> m_FlatHead;
    std::vector<FlatRecord*> m_FlatBlocks; // m_FlatHead's records first
    std::size_t m_FlatCount = 0;
    bool m_Flat = false;
    // Changed in another way since it was emptied: no flat counting.
    bool m_Unflat = false;
    std::uint64_t m_FlatGeneration;
    // The records packed so far: part of them while SealSome goes on, all
    // of them once sealed (m_FlatHead and m_FlatBlocks empty then).
    SealedRecords m_Sealed;
    bool m_RecordsSealed = false;
    // The conversations made from the records, by record position.
    mutable std::vector<Conversation*> m_Materialized;
    // Calls f(position, tuple, counts) for every record in order, packed or
    // not, until it returns false.
    template <class F>
    void ForEachFlatRecord(F f) const;
    // The unsealed records go (the count stays).
    void DropRecords() noexcept;
    void DropFlat();
    // The conversations the last Merge added (GrowAhead's forecast).
    std::size_t m_LastMergeAdded = 0;
};
