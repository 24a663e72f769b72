// TuplePool: the pools that hold tuples or conversations with their ten
// tuple indexes (TAOPool), and the environment's one pool of the tuples of
// accounted frames. Finding a frame's tuple is one hash look-up keyed by the
// tuple's exact fields, so a known tuple costs no allocation whatever the
// size of the pool. Monitor thread only; nothing is locked.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/OpenHashMap.h"
#include "capture/accounting/ExactTupleMap.h"
#include "capture/accounting/ReferenceProtocolMap.h"
#include "capture/accounting/Tuple.h"
#include "capture/accounting/TupleIndex.h"

class HostAddress;
class InterfaceInfo;
class Packet;

// A pool of TAO members (tuples or conversations) in insertion order, each
// also listed in the ten indexes. The pool owns its members. Each member's
// place (TAOPlace) names its slot in the member list and its entry in each
// index, so a member leaves in O(1): its slot becomes a hole, and holes are
// squeezed out (order kept) once they outnumber the members, or when a
// position is asked for while holes lie between members.
//
// The indexes are brought up to date when they are read, not when a member
// comes: a new member waits at the end of the member list, and the first
// reader (Find, the index accessors, the dumps, the self-check) enters every
// waiting member in member order, which gives the lists, their order and
// the answers that entering each member on arrival gives. A frame that opens
// a new flow therefore pays no index work; the indexes are read only when
// a selection is matched against the pool. A member that leaves while it
// waits was never entered, and before any tuple or conversation changes its
// fields (Tuple::CountFieldChange) every pool of the thread catches up, so
// each member is entered under the fields it had on arrival.
class TAOPool {
public:
    // Number of indexes and their order: source, destination, interface,
    // data link, network, transport, session, presentation, application,
    // reference session.
    static constexpr int IndexCount = 10;

    TAOPool() = default;
    virtual ~TAOPool();

    TAOPool(const TAOPool&) = delete;
    TAOPool& operator=(const TAOPool&) = delete;

    // Appends the member and makes the pool its owner; the member is entered
    // into the ten indexes (without the duplicate test) when they are next
    // read. When memory runs out the member is deleted and the exception
    // passes on. False for a null member.
    virtual bool Add(std::unique_ptr<TAO> member);
    // Takes the member (by identity) out of the list and the indexes and
    // deletes it; false when it is not a member (nothing deleted).
    virtual bool Remove(TAO* member);
    // The member FindForModel gives for the model's tuple; when there is
    // none a new one from CreateMember is added. When memory runs out the
    // new member is deleted and the result is null with created false: the
    // caller must test it.
    TAO* FindOrAdd(const TAO& model, bool* created = nullptr);
    // The member FindOrAdd takes for a model's tuple: here Find.
    virtual TAO* FindForModel(const Tuple& tuple) { return Find(tuple); }
    // A new member made from the model.
    virtual std::unique_ptr<TAO> CreateMember(const TAO& model) = 0;
    // Called just before a member's tuple changes a field (the member is
    // this pool's; Tuple::NoteFieldChange).
    virtual void MemberFieldsChanging(TAO& /*member*/) {}
    // Destroys every index element and list, deletes every member.
    virtual void RemoveAll();

    // The member of a tuple through the session-protocol index: the list of
    // the tuple's session protocol and source host, and in it the first
    // member whose tuple matches on every field. Null when none.
    TAO* Find(const Tuple& tuple) const;
    // The first member, in list order, whose tuple Equals the given one.
    // Linear in the size of the pool.
    TAO* FindEquivalent(const Tuple& tuple, bool compareSession) const;

    int GetCount() const { return static_cast<int>(m_Count); }
    bool IsEmpty() const { return m_Count == 0; }
    // The member at a position (0 ... GetCount() - 1). O(1) while no hole
    // lies between members (none does after removals only of the first or
    // the last member); else the holes are squeezed out first.
    TAO* GetAt(int position) const
    {
        if (HasInnerHoles())
            Compact();
        return m_Members[m_Begin + static_cast<std::size_t>(position)].get();
    }
    // The position of that very object, or -1 (see GetAt for its cost).
    int IndexOf(const TAO* member) const;
    // Whether that very object is a member; O(1).
    bool Contains(const TAO* member) const { return SlotOf(member) != kNoMember; }
    // Calls f(member) for every member in order.
    template <class F>
    void ForEachMember(F&& f) const
    {
        for (std::size_t i = m_Begin; i < m_Members.size(); ++i) {
            if (TAO* member = m_Members[i].get())
                f(member);
        }
    }
    // The first member, in order, for which f(member) is true; null when none.
    template <class F>
    TAO* FindMember(F&& f) const
    {
        for (std::size_t i = m_Begin; i < m_Members.size(); ++i) {
            TAO* member = m_Members[i].get();
            if (member != nullptr && f(member))
                return member;
        }
        return nullptr;
    }

    // The indexes, up to date (see CatchUp).
    const SourceIndex& GetSourceIndex() const
    {
        CatchUp();
        return m_SourceIndex;
    }
    const DestinationIndex& GetDestinationIndex() const
    {
        CatchUp();
        return m_DestinationIndex;
    }
    const SessionProtocolIndex& GetSessionProtocolIndex() const
    {
        CatchUp();
        return m_SessionProtocolIndex;
    }

    // Enters the members that wait into the indexes, in member order. When
    // memory runs out the member being entered is taken out of the indexes
    // again and, with those after it, keeps waiting; the exception passes on.
    void CatchUp() const
    {
        if (m_Indexed < m_Members.size())
            CatchUpFrom();
    }
    // CatchUp of every pool of the calling thread with waiting members. A
    // pool that runs out of memory keeps its waiting members.
    static void CatchUpAll();

    // The member names of the indexes, in index order.
    static const char* GetIndexName(int k);

protected:
    // Calls f(index, k) for the ten indexes in order.
    template <class F>
    void ForEachIndex(F&& f) { ForEachIndexOf(*this, f); }
    template <class F>
    void ForEachIndex(F&& f) const { ForEachIndexOf(*this, f); }
    // The one list of the indexes, for the const and the non-const pool.
    template <class Self, class F>
    static void ForEachIndexOf(Self& self, F& f);

    // The dumps of the ten indexes, each under its member name.
    std::string FormatIndexes() const;

private:
    static constexpr std::size_t kNoMember = ~std::size_t{0};
    // The slot of that very object, or kNoMember.
    std::size_t SlotOf(const TAO* member) const;
    bool HasInnerHoles() const { return m_Members.size() - m_Begin != m_Count; }
    // A place for a member entering the indexes (a free one, else a new
    // one), reset.
    TAOPlace* TakePlace() const;
    void FreePlace(TAO* member) const;
    // Moves the members over the holes, keeping their order; their places
    // follow.
    void Compact() const;
    void CatchUpFrom() const;
    // Enters one member into the ten indexes; all or nothing.
    void EnterIntoIndexes(TAO* member) const;
    // The thread's list of pools with waiting members.
    void NoteWaiting();
    void LeaveWaitingList() const;

    // The members from m_Begin on; null: a hole (a member that left). The
    // list is squeezed by GetAt, a const accessor, hence mutable.
    mutable std::vector<std::unique_ptr<TAO>> m_Members;
    // The first slot that may hold a member (the holes before it are
    // skipped at once).
    mutable std::size_t m_Begin = 0;
    // The members (slots that are no hole).
    std::size_t m_Count = 0;
    // The places of the members entered into the indexes (stable
    // addresses), and the first of those free for reuse (TAOPlace::m_Number;
    // a free place's m_NextFree names the next), so that a member leaves
    // without allocating.
    mutable std::deque<TAOPlace> m_Places;
    mutable std::uint32_t m_FreePlace = TAOPlace::kNoSlot;
    // The slots before this one are entered into the indexes; members from
    // it on wait (see CatchUp).
    mutable std::size_t m_Indexed = 0;
    // The thread's list of pools with waiting members: the next pool, and
    // the link that points at this one (null while not listed).
    mutable TAOPool* m_NextWaiting = nullptr;
    mutable TAOPool** m_WaitingLink = nullptr;

protected:
    // The indexes are brought up to date by const readers, hence mutable.
    mutable SourceIndex m_SourceIndex;
    mutable DestinationIndex m_DestinationIndex;
    mutable InterfaceIndex m_InterfaceIndex;
    mutable DataLinkProtocolIndex m_DataLinkProtocolIndex;
    mutable NetworkProtocolIndex m_NetworkProtocolIndex;
    mutable TransportProtocolIndex m_TransportProtocolIndex;
    mutable SessionProtocolIndex m_SessionProtocolIndex;
    mutable PresentationProtocolIndex m_PresentationProtocolIndex;
    mutable ApplicationProtocolIndex m_ApplicationProtocolIndex;
    mutable ReferenceSessionIndex m_ReferenceSessionIndex;
};

// Where a new tuple of the live pool is offered to the installed actions
// (the monitor's alarm, trend, conversation and summary pools, in that
// order). The default offers it to nobody.
class NewTupleHook {
public:
    virtual ~NewTupleHook() = default;
    // Called once for each tuple the live pool creates, after it was added.
    // A memory exception thrown here is absorbed by the pool: the tuple
    // stays, the pools not yet reached never see it.
    virtual void OfferNewTuple(Tuple& /*tuple*/) {}
};

// The pool of the tuples of accounted frames, one per distinct combination
// of fields.
class TuplePool : public TAOPool {
public:
    // The live pool (the program's environment) offers new tuples to the
    // hook; a private pool offers nothing.
    explicit TuplePool(bool live = false) : m_Live(live) {}
    ~TuplePool() override;

    bool IsLive() const { return m_Live; }
    // The hook of the installed actions (null: no offers).
    void SetNewTupleHook(NewTupleHook* hook) { m_Hook = hook; }
    NewTupleHook* GetNewTupleHook() const { return m_Hook; }

    // The tuple of a frame: the six layer numbers of its decoders (0 for a
    // layer it lacks), the reference session from `references`, the two
    // hosts and the interface number (none without an entry). A known
    // combination of fields is one hash look-up and allocates nothing; a new
    // one becomes a tuple of the pool and is offered to the hook. When
    // memory runs out before the tuple was added the exception passes on and
    // the pool is as it was.
    // With `link`, the tuple's entry hands out its conversation link (valid
    // until the next tuple is added or removed), a new tuple's as well as a
    // known one's; null when the tuple holds no entry. `created` tells
    // whether this call made the tuple.
    Tuple* FindOrAddTuple(const Packet& packet, HostAddress* source, HostAddress* destination,
                          const InterfaceInfo* interfaceInfo, ReferenceProtocolMap& references,
                          ConversationLink** link = nullptr, bool* created = nullptr);
    // The same from the fields.
    Tuple* FindOrAddTuple(const TupleFields& fields, ConversationLink** link = nullptr, bool* created = nullptr);
    // The tuple of exactly these fields, or null.
    Tuple* FindExact(const TupleFields& fields) const;
    // The link kept with the tuple's entry of the exact-field look-up (see
    // FindOrAddTuple), or null when the tuple has no entry; valid until the
    // next tuple is added or removed.
    ConversationLink* FindLink(const Tuple& tuple) const;

    bool Add(std::unique_ptr<TAO> member) override;
    bool Remove(TAO* member) override;
    void RemoveAll() override;

    // Tuple numbers (Tuple::GetNumber): every tuple of the pool has one,
    // below GetNumberLimit, so that counters of a data set can be kept in
    // arrays indexed by it. A removed tuple's number is held back until no
    // counter can refer to it any more (ReleaseHeldNumbers, called once the
    // environment's data sets are emptied, and RemoveAll); only then does a
    // new tuple take it again.
    std::uint32_t GetNumberLimit() const { return m_NextNumber; }
    void ReleaseHeldNumbers();
    // The tuple of a number, or null.
    Tuple* GetByNumber(std::uint32_t number) const
    {
        return number < m_ByNumber.size() ? m_ByNumber[number] : nullptr;
    }

    // The shape table: the tuples of each shape (the fields without the
    // destination, Traffic's look-up of a new tuple's conversation), the
    // kinds of their destinations, and how many share each destination's
    // addresses. A tuple is entered once, when it comes; the table is made
    // anew from the pool when a read finds it out of date (a tuple left, a
    // pooled tuple changed a field, a host lost or replaced an address).
    // Whether, in any set of conversations of this pool's tuples, the tuple
    // can only be counted in a conversation of its own: no other tuple of
    // its shape has a destination that could match its destination (its
    // shape's destinations all have its kinds, some address, and no other
    // has its addresses). False answers are safe (the caller looks).
    bool IsShapeAlone(const Tuple& tuple) const;
    // Whether no other tuple of the tuple's shape has a destination that
    // matches its destination now (tuple_shape::DestinationsMatch): then no
    // set counts it under another tuple's conversation. The answer is kept
    // for the tuple while its shape gains no tuple, the table is not made
    // anew and no held host's address changes (GetHostAddressEdits), so that
    // the sets that ask at every filling look once. False answers are safe.
    bool IsShapeMatchless(const Tuple& tuple) const;
    // Whether the shape table is up to date (made anew first when it is
    // not); false when memory ran out for it.
    bool HasShapeTable() const
    {
        RefreshShapes();
        return !m_ShapesStale;
    }
    // Calls f(other) for every tuple of the tuple's shape whose destination
    // may match the tuple's (perhaps also some of another shape of the same
    // hash, and the tuple itself; the caller tests each), in pool order
    // within each list: those of the tuple's own kinds and addresses, and
    // every tuple of the shape's other destination kinds (all kinds for a
    // destination without address).
    template <class F>
    void ForEachCandidate(const Tuple& tuple, F&& f) const
    {
        const std::uint64_t shapeHash = ShapeHashOf(tuple);
        const ShapeRow* row = FindShapeRow(shapeHash);
        if (row == nullptr)
            return;
        if (row->m_Count == 1) {
            // A shape of one tuple keeps no lists.
            if (const Tuple* only = m_ByNumber[row->m_First])
                f(*only);
            return;
        }
        const unsigned kind = DestinationKindOf(tuple);
        auto walk = [&](const ShapeList* list, const std::vector<std::uint32_t>& next) {
            for (std::uint32_t n = list != nullptr ? list->m_Head : Tuple::kNoNumber; n != Tuple::kNoNumber;
                 n = next[n])
                f(*m_ByNumber[n]);
        };
        std::uint32_t kinds = row->m_Kinds;
        if (HasAddress(kind)) {
            walk(m_SameLists.Find(SameKeyOf(shapeHash, tuple)), m_SameNext);
            kinds &= ~(1u << kind);
        }
        for (unsigned k = 0; kinds != 0; ++k, kinds >>= 1) {
            if (kinds & 1u)
                walk(m_KindLists.Find(KindKeyOf(shapeHash, k)), m_KindNext);
        }
    }
    // A tuple copy of the model's tuple with host copy mode 4 (no hosts).
    std::unique_ptr<TAO> CreateMember(const TAO& model) override;
    // The tuple's entry of the exact-field look-up stays under the fields it
    // has now: it moves to the entries of changed tuples.
    void MemberFieldsChanging(TAO& member) override;

    // The self-check; runs only when forced or when integrity switch 4 is
    // on (otherwise true at once). On the first failure the text goes to
    // GetIntegrityText and false is returned.
    bool CheckIntegrity(bool force);
    const std::string& GetIntegrityText() const { return m_IntegrityText; }
    int GetIntegrityCode() const { return m_IntegrityCode; }
    // The failure text of a code with its values ("%d" in order), ending
    // in "\n\n".
    static std::string FormatIntegrityError(int code, int first, int second);

    // The pool dump: size, one line per member with its ten index markers
    // and its tuple text, then the ten index dumps.
    std::string Format(bool useNames) const;

protected:
    // A new tuple of these fields (the one place the pool allocates a tuple).
    virtual std::unique_ptr<Tuple> NewTuple(const TupleFields& fields);

private:
    bool Fail(int code, int first, int second);
    // Enters a tuple just added into the exact-field look-up (room reserved);
    // `hash`: its fields' hash; `absent`: the caller found neither map to
    // hold its fields.
    void IndexExact(Tuple* tuple, std::uint64_t hash, bool absent);

    // Add with the hash of the tuple's fields, known absent or not.
    bool AddTuple(std::unique_ptr<TAO> member, std::uint64_t hash, bool absent);
    // The one place the look-up cache (m_Exact, and the conversation links
    // kept in its entries) is invalidated: for a tuple about to leave, its
    // entries go (a later tuple of the same fields takes the entry over);
    // with null, on emptying, everything goes.
    void InvalidateCaches(const Tuple* leaving);
    // Whether no pooled tuple changed since the pool was last emptied
    // (Tuple::GetFieldChanges): then every tuple holds entries only under
    // its own fields.
    bool ExactTrusted() const;

    // Numbers: the next never given, those free for reuse (taken from the
    // back), those of removed tuples held back.
    void GiveNumber(Tuple& tuple);
    std::uint32_t m_NextNumber = 0;
    std::vector<std::uint32_t> m_FreeNumbers;
    std::vector<std::uint32_t> m_HeldNumbers;
    // The shape table (IsShapeAlone). A row per shape (by 64-bit hash) holds
    // the kinds of its tuples' destinations and how many tuples it has. A
    // shape of one tuple stands by itself. Once a shape has a second tuple,
    // every tuple of it is also in the list of its shape and destination
    // kind, and one with an address in the list of its shape and
    // destination addresses. A tuple is marked alone by its number while its
    // destination has an address, its shape's destinations all have its
    // kind, and its addresses' list holds it alone (or the shape is of
    // one); each entry keeps the marks true.
    struct ShapeRow {
        std::uint32_t m_Kinds = 0; // a bit per destination kind (tuple_shape::KindOf)
        std::uint32_t m_Count = 0;
        std::uint32_t m_First = Tuple::kNoNumber; // the tuple of a shape of one
    };
    struct ShapeList {
        std::uint32_t m_Head = Tuple::kNoNumber;
        std::uint32_t m_Tail = Tuple::kNoNumber;
        std::uint32_t m_Count = 0;
    };
    static std::uint64_t ShapeHashOf(const Tuple& tuple);
    static unsigned DestinationKindOf(const Tuple& tuple);
    static bool HasAddress(unsigned kind);
    static std::uint64_t SameKeyOf(std::uint64_t shapeHash, const Tuple& tuple);
    static std::uint64_t KindKeyOf(std::uint64_t shapeHash, unsigned kind);
    const ShapeRow* FindShapeRow(std::uint64_t shapeHash) const;
    // Enters a tuple (numbered) into the table; a memory exception leaves
    // the table out of date.
    void EnterShape(Tuple& tuple) const;
    // Enters a numbered tuple of a shape that has more than one into the
    // lists (room for them reserved).
    void ListShape(const Tuple& tuple, std::uint64_t shapeHash) const;
    // The same with the tuple's keys of the two lists made already (the
    // same-addresses key only where its destination has an address).
    void ListShapeUnder(std::uint32_t number, std::uint64_t kindKey, bool hasAddress, std::uint64_t sameKey) const;
    // Asks for the table's slots of a tuple of these fields to be brought
    // into the cache, before EnterShape looks them up.
    void PrefetchShape(const TupleFields& fields) const;
    // Makes the table anew when it is out of date.
    void RefreshShapes() const;
    void ClearShapes() const;
    mutable OpenHashMap<std::uint64_t, ShapeRow> m_ShapeRows;
    mutable OpenHashMap<std::uint64_t, ShapeList> m_KindLists;
    mutable OpenHashMap<std::uint64_t, ShapeList> m_SameLists;
    // By tuple number: whether it is alone in its shape (0: not alone;
    // kAloneInShapeOfOne; else its destination's kind + 1 when it was
    // marked, alone while the kind is the same); the next tuple of the same
    // list (sized only once some shape has lists).
    static constexpr std::uint8_t kAloneInShapeOfOne = 0xFF;
    mutable std::vector<std::uint8_t> m_Alone;
    // By tuple number: where IsShapeMatchless last answered true, the count
    // of the shape's tuples then and the address edits' epoch (zero: no
    // answer kept). Emptied with the table.
    struct MatchlessMark {
        std::uint32_t m_Count = 0;
        std::uint32_t m_EditsEpoch = 0;
    };
    mutable std::vector<MatchlessMark> m_Matchless;
    // The address edits last seen and an epoch moved whenever they differ.
    mutable std::uint64_t m_MatchlessEdits = 0;
    mutable std::uint32_t m_MatchlessEditsEpoch = 1;
    mutable std::vector<std::uint32_t> m_KindNext;
    mutable std::vector<std::uint32_t> m_SameNext;
    std::vector<Tuple*> m_ByNumber;
    mutable bool m_ShapesStale = false;
    // The table is kept only once it was read: a pool that no flat set
    // reads pays nothing for it.
    mutable bool m_ShapesWanted = false;
    mutable std::uint64_t m_ShapesFieldChanges = Tuple::GetFieldChanges();
    mutable std::uint64_t m_ShapesAddressChanges = 0;

    // The entry IndexExact made last, while no other entry was made or
    // moved since (else null): a new tuple's link without a second look-up.
    ExactTupleMap::Slot* m_LastInserted = nullptr;

    bool m_Live;
    NewTupleHook* m_Hook = nullptr;
    // Exact fields -> the first tuple of the pool with those fields, and
    // beside it the link to its conversation, so that a frame learns both
    // from its one slot and can fetch the tuple and the conversation
    // together. A tuple listed here has the fields it is listed under.
    ExactTupleMap m_Exact;
    // The entries of tuples that changed a field after they were entered,
    // under the fields they had then (the look-up still gives them for those
    // fields). A key is never in both maps. Empty unless pooled tuples change.
    struct ExactEntry {
        Tuple* m_Tuple = nullptr;
        ConversationLink m_Link;
    };
    OpenHashMap<TupleFields, ExactEntry, TupleFieldsHash> m_ExactMoved;
    // The entry of exactly these fields (in either map), or null.
    Tuple* FindEntry(const TupleFields& fields, std::uint64_t hash, ConversationLink** link) const;
    // Tuples added while another held the entry of their fields (those a
    // removal may hand an entry to), counted while ExactTrusted.
    std::size_t m_WithoutEntry = 0;
    // Tuple::GetFieldChanges when the pool was last emptied.
    std::uint64_t m_ExactChanges = Tuple::GetFieldChanges();
    std::string m_IntegrityText;
    int m_IntegrityCode = 0;
    // The self-check's markers of each member (-1 unset; the first is only
    // reset, the others are the element numbers in the ten indexes), kept
    // for the dump until the next check; a member that leaves loses them.
    using IndexMarkers = std::array<std::int32_t, Tuple::IndexMarkerCount>;
    std::unordered_map<const Tuple*, IndexMarkers> m_IndexMarkers;
    IndexMarkers& MarkersOf(const Tuple* tuple);
};
