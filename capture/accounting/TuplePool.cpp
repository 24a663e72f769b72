// TAOPool and TuplePool: member list, ten indexes, the exact-field hash of
// the tuple pool, its self-check and its dump.
#include "capture/accounting/TuplePool.h"

#include "capture/accounting/TupleShape.h"
#include "foundation/StringPrintf.h"
#include "foundation/ReserveForOneMore.h"
#include "foundation/SqueezeHoles.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <new>
#include <type_traits>
#include <typeinfo>

#include "capture/hosts/InterfaceInfo.h"
#include "capture/decode/Packet.h"
#include "foundation/RunFlags.h"

namespace {

const char* const kIndexNames[TAOPool::IndexCount] = {
    "m_SourceIndex",           "m_DestinationIndex",        "m_InterfaceIndex",
    "m_DataLinkProtocolIndex", "m_NetworkProtocolIndex",    "m_TransportProtocolIndex",
    "m_SessionProtocolIndex",  "m_PresentationProtocolIndex", "m_ApplicationProtocolIndex",
    "m_ReferenceSessionIndex",
};

// Upper-case and mixed-case names of the indexes in the self-check texts.
const char* const kCheckUpper[TAOPool::IndexCount] = {
    "SOURCE", "DESTINATION", "INTERFACE", "DATALINK", "NETWORK", "TRANSPORT", "SESSION", "PRESENTATION",
    "APPLICATION", "REF_SESSION",
};
const char* const kCheckMixed[TAOPool::IndexCount] = {
    "Source",          "Destination",        "Interface",           "DataLinkProtocol", "NetworkProtocol",
    "TransportProtocol", "SessionProtocol", "PresentationProtocol", "ApplicationProtocol", "ReferenceSession",
};

std::uint16_t LayerNumber(const GenericPacket* layer)
{
    return layer != nullptr ? layer->GetProtocol() : 0;
}

} // namespace

// ---------------------------------------------------------------------------
// TAOPool

TAOPool::~TAOPool()
{
    // Indexes hold raw pointers into the members: empty them first.
    TAOPool::RemoveAll();
}

const char* TAOPool::GetIndexName(int k)
{
    return k >= 0 && k < IndexCount ? kIndexNames[k] : "";
}

template <class Self, class F>
void TAOPool::ForEachIndexOf(Self& self, F& f)
{
    f(self.m_SourceIndex, 0);
    f(self.m_DestinationIndex, 1);
    f(self.m_InterfaceIndex, 2);
    f(self.m_DataLinkProtocolIndex, 3);
    f(self.m_NetworkProtocolIndex, 4);
    f(self.m_TransportProtocolIndex, 5);
    f(self.m_SessionProtocolIndex, 6);
    f(self.m_PresentationProtocolIndex, 7);
    f(self.m_ApplicationProtocolIndex, 8);
    f(self.m_ReferenceSessionIndex, 9);
}

bool TAOPool::Add(std::unique_ptr<TAO> member)
{
    if (member == nullptr)
        return false;
    TAO* raw = member.get();
    ReserveForOneMore(m_Members); // may throw: nothing changed yet
    raw->SetOwner(this);
    m_Members.push_back(std::move(member)); // capacity reserved: no throw
    raw->SetPoolSlot(static_cast<std::uint32_t>(m_Members.size() - 1));
    ++m_Count;
    // The indexes take it when they are next read.
    if (m_WaitingLink == nullptr)
        NoteWaiting();
    return true;
}

namespace {

// The thread's pools with members waiting for the indexes (TAOPool::CatchUp).
thread_local TAOPool* t_FirstWaiting = nullptr;

} // namespace

void TAOPool::NoteWaiting()
{
    m_NextWaiting = t_FirstWaiting;
    if (m_NextWaiting != nullptr)
        m_NextWaiting->m_WaitingLink = &m_NextWaiting;
    m_WaitingLink = &t_FirstWaiting;
    t_FirstWaiting = this;
}

void TAOPool::LeaveWaitingList() const
{
    if (m_WaitingLink == nullptr)
        return;
    *m_WaitingLink = m_NextWaiting;
    if (m_NextWaiting != nullptr)
        m_NextWaiting->m_WaitingLink = m_WaitingLink;
    m_NextWaiting = nullptr;
    m_WaitingLink = nullptr;
}

void TAOPool::CatchUpAll()
{
    TAOPool* pool = t_FirstWaiting;
    while (pool != nullptr) {
        TAOPool* next = pool->m_NextWaiting;
        try {
            pool->CatchUp();
        } catch (const std::bad_alloc&) {
            // This pool keeps its waiting members; the others still catch up.
        }
        pool = next;
    }
}

void TAOPool::EnterIntoIndexes(TAO* member) const
{
    member->SetPlace(TakePlace()); // may throw: nothing entered yet
    int entered = 0;
    try {
        ForEachIndex([&](auto& index, int) {
            index.Add(member, true);
            ++entered;
        });
    } catch (const std::bad_alloc&) {
        // Take out what was entered; an index that refused the member (a
        // null host) has nothing to remove and answers false.
        ForEachIndex([&](auto& index, int k) {
            if (k < entered)
                index.Remove(member);
        });
        FreePlace(member);
        throw;
    }
}

void TAOPool::CatchUpFrom() const
{
    for (std::size_t slot = std::max(m_Indexed, m_Begin); slot < m_Members.size(); ++slot) {
        if (TAO* member = m_Members[slot].get()) {
            m_Indexed = slot; // on a memory exception this one still waits
            EnterIntoIndexes(member);
        }
    }
    m_Indexed = m_Members.size();
    LeaveWaitingList();
}

bool TAOPool::Remove(TAO* member)
{
    const std::size_t slot = SlotOf(member);
    if (slot == kNoMember)
        return false;
    // A member still waiting for the indexes is in none. An entered one is
    // listed only where its place has an entry (an index that refused it
    // has none).
    if (const TAOPlace* place = member->GetPlace()) {
        ForEachIndex([&](auto& index, int k) {
            if (place->m_ListSlots[static_cast<std::size_t>(k)] != TAOPlace::kNoSlot)
                index.Remove(member);
        });
        FreePlace(member);
    }
    member->SetPoolSlot(TAOPlace::kNoSlot);
    m_Members[slot].reset();
    --m_Count;
    if (m_Count == 0) {
        m_Members.clear();
        m_Begin = 0;
        m_Indexed = 0;
        LeaveWaitingList();
        return true;
    }
    // Holes at either end go at once; holes between members wait until
    // they outnumber the members, so squeezing them out is O(1) per removal.
    while (m_Members.back() == nullptr)
        m_Members.pop_back();
    if (m_Indexed >= m_Members.size()) {
        m_Indexed = m_Members.size();
        LeaveWaitingList();
    }
    while (m_Members[m_Begin] == nullptr)
        ++m_Begin;
    if (m_Members.size() > 2 * m_Count + 16)
        Compact();
    return true;
}

void TAOPool::Compact() const
{
    // The boundary between entered and waiting members moves with them.
    std::size_t indexed = 0;
    SqueezeHoles(
        m_Members, m_Begin, [](const std::unique_ptr<TAO>& member) { return member == nullptr; },
        [&](const std::unique_ptr<TAO>& member, std::size_t from, std::size_t to) {
            member->SetPoolSlot(static_cast<std::uint32_t>(to));
            if (from < m_Indexed)
                indexed = to + 1;
        });
    m_Begin = 0;
    m_Indexed = indexed;
}

std::size_t TAOPool::SlotOf(const TAO* member) const
{
    if (member == nullptr)
        return kNoMember;
    const std::size_t slot = member->GetPoolSlot();
    return slot < m_Members.size() && m_Members[slot].get() == member ? slot : kNoMember;
}

TAO* TAOPool::FindOrAdd(const TAO& model, bool* created)
{
    if (created != nullptr)
        *created = false;
    const Tuple* tuple = model.GetTuple();
    if (tuple == nullptr)
        return nullptr;
    if (TAO* found = FindForModel(*tuple))
        return found;
    try {
        std::unique_ptr<TAO> member = CreateMember(model);
        TAO* raw = member.get();
        if (!Add(std::move(member)))
            return nullptr;
        if (created != nullptr)
            *created = true;
        return raw;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void TAOPool::RemoveAll()
{
    ForEachIndex([](auto& index, int) { index.RemoveAll(); });
    m_Members.clear();
    m_Begin = 0;
    m_Count = 0;
    m_Indexed = 0;
    LeaveWaitingList();
    m_Places.clear();
    m_FreePlace = TAOPlace::kNoSlot;
}

TAOPlace* TAOPool::TakePlace() const
{
    TAOPlace* place = nullptr;
    if (m_FreePlace != TAOPlace::kNoSlot) {
        place = &m_Places[m_FreePlace];
        m_FreePlace = place->m_NextFree;
    } else {
        place = &m_Places.emplace_back();
        place->m_Number = static_cast<std::uint32_t>(m_Places.size() - 1);
    }
    const std::uint32_t number = place->m_Number;
    *place = TAOPlace{};
    place->m_Number = number;
    return place;
}

void TAOPool::FreePlace(TAO* member) const
{
    TAOPlace* place = member->GetPlace();
    member->SetPlace(nullptr);
    place->m_NextFree = m_FreePlace;
    m_FreePlace = place->m_Number;
}

TAO* TAOPool::Find(const Tuple& tuple) const
{
    CatchUp();
    const TupleIndexElement* element = m_SessionProtocolIndex.FindElementFor(tuple);
    if (element == nullptr)
        return nullptr;
    const TAOList* list = element->FindListFor(tuple);
    return list != nullptr ? list->Find(tuple, KEY_ALL) : nullptr;
}

TAO* TAOPool::FindEquivalent(const Tuple& tuple, bool compareSession) const
{
    return FindMember([&](const TAO* member) { return member->Equals(tuple, compareSession); });
}

int TAOPool::IndexOf(const TAO* member) const
{
    if (SlotOf(member) == kNoMember)
        return -1;
    if (HasInnerHoles())
        Compact();
    return static_cast<int>(member->GetPoolSlot() - m_Begin);
}

std::string TAOPool::FormatIndexes() const
{
    CatchUp();
    std::string text;
    ForEachIndex([&](const auto& index, int k) { text += index.Format(kIndexNames[k]); });
    return text;
}

// ---------------------------------------------------------------------------
// TuplePool

TuplePool::~TuplePool()
{
    TuplePool::RemoveAll();
}

std::unique_ptr<Tuple> TuplePool::NewTuple(const TupleFields& fields)
{
    return std::make_unique<Tuple>(fields);
}

Tuple* TuplePool::FindEntry(const TupleFields& fields, std::uint64_t hash, ConversationLink** link) const
{
    if (ExactTupleMap::Slot* slot = m_Exact.Find(fields, hash)) {
        if (link != nullptr)
            *link = &slot->m_Link;
        return slot->m_Tuple;
    }
    if (m_ExactMoved.IsEmpty())
        return nullptr;
    const ExactEntry* moved = m_ExactMoved.Find(fields);
    if (moved == nullptr)
        return nullptr;
    if (link != nullptr)
        *link = const_cast<ConversationLink*>(&moved->m_Link);
    return moved->m_Tuple;
}

Tuple* TuplePool::FindExact(const TupleFields& fields) const
{
    return FindEntry(fields, ExactTupleMap::HashOf(fields), nullptr);
}

Tuple* TuplePool::FindOrAddTuple(const Packet& packet, HostAddress* source, HostAddress* destination,
                                 const InterfaceInfo* interfaceInfo, ReferenceProtocolMap& references,
                                 ConversationLink** link, bool* created)
{
    TupleFields fields;
    fields.m_Source = source;
    fields.m_Destination = destination;
    fields.m_Interface = interfaceInfo != nullptr ? interfaceInfo->GetNumber() : InterfaceInfo::kNoInterface;
    fields.m_DataLink = LayerNumber(packet.GetDataLink());
    fields.m_Network = LayerNumber(packet.GetNetwork());
    fields.m_Transport = LayerNumber(packet.GetTransport());
    fields.m_Session = LayerNumber(packet.GetSession());
    fields.m_Presentation = LayerNumber(packet.GetPresentation());
    fields.m_Application = LayerNumber(packet.GetApplication());
    fields.m_RefSession = references.GetReferenceSession(packet);
    return FindOrAddTuple(fields, link, created);
}

Tuple* TuplePool::FindOrAddTuple(const TupleFields& fields, ConversationLink** link, bool* created)
{
    // The host table keeps one shared host per station, so the exact fields
    // of a frame name its tuple. Matching hosts by address instead (as a
    // linear search with HostAddress::IsEqual would) lets a tuple whose host
    // has no address absorb the frames of every other station.
    if (link != nullptr)
        *link = nullptr;
    if (created != nullptr)
        *created = false;
    const std::uint64_t hash = ExactTupleMap::HashOf(fields);
    if (Tuple* found = FindEntry(fields, hash, link))
        return found;

    // Its shape's slots are on their way while the tuple is made.
    if (m_ShapesWanted && !m_ShapesStale)
        PrefetchShape(fields);
    std::unique_ptr<Tuple> tuple = NewTuple(fields);
    Tuple* raw = tuple.get();
    AddTuple(std::move(tuple), hash, true); // on a memory exception: nothing left, passes on
    if (created != nullptr)
        *created = true;

    if (m_Live && m_Hook != nullptr) {
        try {
            m_Hook->OfferNewTuple(*raw);
        } catch (const std::bad_alloc&) {
            // The tuple stays; the pools not yet reached never see it.
        }
    }
    // The new tuple's entry (found after the offer: an action may have
    // added tuples and moved the entries).
    if (link != nullptr) {
        if (m_LastInserted != nullptr && m_LastInserted->m_Tuple == raw)
            *link = &m_LastInserted->m_Link;
        else
            *link = FindLink(*raw);
    }
    return raw;
}

void TuplePool::IndexExact(Tuple* tuple, std::uint64_t hash, bool absent)
{
    // The first tuple of a combination keeps the entry; a later one (added
    // without the duplicate test) is counted, as a tuple that may take the
    // entry over.
    if (!absent && FindEntry(tuple->GetFields(), hash, nullptr) != nullptr)
        ++m_WithoutEntry;
    else
        m_LastInserted = m_Exact.Insert(tuple, hash); // room reserved by Add
}

bool TuplePool::ExactTrusted() const
{
    return m_ExactChanges == Tuple::GetFieldChanges();
}

void TuplePool::MemberFieldsChanging(TAO& member)
{
    auto& tuple = static_cast<Tuple&>(member); // the members of this pool are tuples
    const TupleFields fields = tuple.GetFields();
    ExactTupleMap::Slot* slot = m_Exact.FindTuple(&tuple, ExactTupleMap::HashOf(fields));
    if (slot == nullptr)
        return;
    const ExactEntry moved{slot->m_Tuple, slot->m_Link};
    m_Exact.Erase(slot);
    m_LastInserted = nullptr;
    try {
        m_ExactMoved.TryEmplace(fields, ExactEntry{moved});
    } catch (const std::bad_alloc&) {
        // The entry is dropped: the next frame of these fields makes a
        // tuple of its own.
    }
}

void TuplePool::InvalidateCaches(const Tuple* leaving)
{
    if (leaving == nullptr) {
        m_Exact.Clear();
        m_ExactMoved.Clear();
        m_WithoutEntry = 0;
        m_ExactChanges = Tuple::GetFieldChanges();
        return;
    }
    // Entries the tuple kept under fields it had before a change go (no
    // tuple takes them over).
    while (!m_ExactMoved.IsEmpty()) {
        bool listed = false;
        TupleFields key;
        m_ExactMoved.ForEach([&](const TupleFields& entryKey, const ExactEntry& entry) {
            if (!listed && entry.m_Tuple == leaving) {
                key = entryKey;
                listed = true;
            }
        });
        if (!listed)
            break;
        m_ExactMoved.Erase(key);
    }
    // The entry under its present fields goes, and with it the conversation
    // link kept in it.
    const TupleFields fields = leaving->GetFields();
    const std::uint64_t hash = ExactTupleMap::HashOf(fields);
    if (ExactTupleMap::Slot* slot = m_Exact.FindTuple(leaving, hash)) {
        m_Exact.Erase(slot);
        // A later tuple of the same fields (added without the duplicate
        // test) takes the entry over; the slot just freed takes it without
        // growing. While no pooled tuple changed, only a tuple counted in
        // m_WithoutEntry can have the same fields.
        if (ExactTrusted() && m_WithoutEntry == 0)
            return;
        const TAO* heir = FindMember([&](const TAO* member) {
            return member != leaving && static_cast<const Tuple*>(member)->GetFields() == fields;
        });
        if (heir != nullptr) {
            m_Exact.Insert(const_cast<Tuple*>(static_cast<const Tuple*>(heir)), hash);
            if (m_WithoutEntry > 0)
                --m_WithoutEntry;
        }
        return;
    }
    if (ExactTrusted()) {
        // Unchanged tuples hold entries only under their own fields: this
        // one holds none.
        if (m_WithoutEntry > 0)
            --m_WithoutEntry;
    }
}

bool TuplePool::Add(std::unique_ptr<TAO> member)
{
    // Tuple is final: its exact type is the whole test.
    static_assert(std::is_final_v<Tuple>);
    if (member == nullptr)
        return false;
    const TAO& object = *member;
    if (typeid(object) != typeid(Tuple))
        return false;
    const std::uint64_t hash = ExactTupleMap::HashOf(static_cast<const Tuple&>(object).GetFields());
    return AddTuple(std::move(member), hash, false);
}

bool TuplePool::AddTuple(std::unique_ptr<TAO> member, std::uint64_t hash, bool absent)
{
    auto* tuple = static_cast<Tuple*>(member.get());
    // Room in the hash first: when it cannot grow nothing was entered yet.
    m_Exact.ReserveForOneMore();
    // The numbers' room too.
    if (m_FreeNumbers.empty() && m_NextNumber == Tuple::kNoNumber)
        throw std::bad_alloc();
    m_LastInserted = nullptr;
    if (!TAOPool::Add(std::move(member)))
        return false;
    IndexExact(tuple, hash, absent); // rehash reserved above
    GiveNumber(*tuple);
    return true;
}

void TuplePool::GiveNumber(Tuple& tuple)
{
    std::uint32_t number = m_NextNumber;
    if (!m_FreeNumbers.empty())
        number = m_FreeNumbers.back();
    if (number >= m_ByNumber.size()) {
        // Room for every number given so far: grows by doubling, never
        // below what was asked.
        try {
            m_ByNumber.resize(static_cast<std::size_t>(number) + 1, nullptr);
            if (m_ShapesWanted)
                m_Alone.resize(m_ByNumber.size(), 0);
        } catch (const std::bad_alloc&) {
            // The tuple stays without a number: the sets that count by
            // number count it as before.
            m_ShapesStale = true;
            return;
        }
    }
    if (!m_FreeNumbers.empty())
        m_FreeNumbers.pop_back();
    else
        ++m_NextNumber;
    tuple.m_Number = number;
    m_ByNumber[number] = &tuple;
    if (m_ShapesWanted && !m_ShapesStale)
        EnterShape(tuple);
}

std::uint64_t TuplePool::ShapeHashOf(const Tuple& tuple)
{
    return TupleFieldsHash{}(tuple_shape::ShapeOf(tuple));
}

unsigned TuplePool::DestinationKindOf(const Tuple& tuple)
{
    return tuple_shape::KindOf(tuple.GetDestination());
}

bool TuplePool::HasAddress(unsigned kind)
{
    return kind != 0 && kind != tuple_shape::kNoDestination;
}

std::uint64_t TuplePool::SameKeyOf(std::uint64_t shapeHash, const Tuple& tuple)
{
    return tuple_shape::SameKey(shapeHash, *tuple.GetDestination());
}

std::uint64_t TuplePool::KindKeyOf(std::uint64_t shapeHash, unsigned kind)
{
    return tuple_shape::Mix(shapeHash ^ ((kind + 1) * 0x9E3779B97F4A7C15ULL));
}

const TuplePool::ShapeRow* TuplePool::FindShapeRow(std::uint64_t shapeHash) const
{
    RefreshShapes();
    if (m_ShapesStale)
        return nullptr;
    return m_ShapeRows.Find(shapeHash);
}

void TuplePool::PrefetchShape(const TupleFields& fields) const
{
    TupleFields shape = fields;
    shape.m_Destination = nullptr;
    const std::uint64_t shapeHash = TupleFieldsHash{}(shape);
    const unsigned kind = tuple_shape::KindOf(fields.m_Destination);
    m_ShapeRows.Prefetch(shapeHash);
    m_KindLists.Prefetch(KindKeyOf(shapeHash, kind));
    if (HasAddress(kind))
        m_SameLists.Prefetch(tuple_shape::SameKey(shapeHash, *fields.m_Destination));
}

void TuplePool::ListShape(const Tuple& tuple, std::uint64_t shapeHash) const
{
    const unsigned kind = DestinationKindOf(tuple);
    const bool hasAddress = HasAddress(kind);
    ListShapeUnder(tuple.m_Number, KindKeyOf(shapeHash, kind), hasAddress,
                   hasAddress ? SameKeyOf(shapeHash, tuple) : 0);
}

void TuplePool::ListShapeUnder(std::uint32_t number, std::uint64_t kindKey, bool hasAddress,
                               std::uint64_t sameKey) const
{
    auto append = [number](ShapeList& list, std::vector<std::uint32_t>& next) {
        next[number] = Tuple::kNoNumber;
        if (list.m_Tail == Tuple::kNoNumber)
            list.m_Head = number;
        else
            next[list.m_Tail] = number;
        list.m_Tail = number;
        ++list.m_Count;
    };
    // Both lists are found before either grows, so that the links of their
    // tails (anywhere in the arrays) are fetched together.
    ShapeList& kindList = *m_KindLists.TryEmplace(kindKey, ShapeList{}).first;
    ShapeList* sameList = hasAddress ? m_SameLists.TryEmplace(sameKey, ShapeList{}).first : nullptr;
    if (kindList.m_Tail != Tuple::kNoNumber)
        __builtin_prefetch(&m_KindNext[kindList.m_Tail], 1);
    if (sameList != nullptr && sameList->m_Tail != Tuple::kNoNumber)
        __builtin_prefetch(&m_SameNext[sameList->m_Tail], 1);
    append(kindList, m_KindNext);
    if (sameList != nullptr)
        append(*sameList, m_SameNext);
}

void TuplePool::EnterShape(Tuple& tuple) const
{
    const std::uint64_t shapeHash = ShapeHashOf(tuple);
    const unsigned kind = DestinationKindOf(tuple);
    const std::uint32_t number = tuple.m_Number;
    const std::uint64_t kindKey = KindKeyOf(shapeHash, kind);
    const bool hasAddress = HasAddress(kind);
    const std::uint64_t sameKey = hasAddress ? SameKeyOf(shapeHash, tuple) : 0;
    // With many tuples the three tables are seldom in the cache: their
    // slots are fetched together rather than one after the other (a new
    // tuple's were asked for already; a table made anew asks here).
    m_ShapeRows.Prefetch(shapeHash);
    m_KindLists.Prefetch(kindKey);
    if (hasAddress)
        m_SameLists.Prefetch(sameKey);
    try {
        if (number >= m_Alone.size())
            m_Alone.resize(m_ByNumber.size(), 0);
        m_ShapeRows.ReserveForOneMore();
        const auto [row, added] = m_ShapeRows.TryEmplace(shapeHash, ShapeRow{1u << kind, 1, number});
        if (added) {
            m_Alone[number] = hasAddress ? kAloneInShapeOfOne : 0;
            return;
        }
        m_Alone[number] = 0;
        // A second tuple: the shape's lists begin, with the first tuple.
        const Tuple* first = row->m_Count == 1 ? m_ByNumber[row->m_First] : nullptr;
        if (m_KindNext.size() < m_ByNumber.size()) {
            m_KindNext.resize(m_ByNumber.size(), Tuple::kNoNumber);
            m_SameNext.resize(m_ByNumber.size(), Tuple::kNoNumber);
        }
        m_KindLists.Reserve(m_KindLists.Size() + 2);
        m_SameLists.Reserve(m_SameLists.Size() + 2);
        if (first != nullptr) {
            // Listed under its addresses of now, which it may have gained
            // since it came.
            const unsigned firstKind = DestinationKindOf(*first);
            ListShape(*first, shapeHash);
            row->m_Kinds = 1u << firstKind;
            m_Alone[first->m_Number] = HasAddress(firstKind) ? kAloneInShapeOfOne : 0;
        }
        const std::uint32_t kinds = row->m_Kinds;
        ListShapeUnder(number, kindKey, hasAddress, sameKey);
        row->m_Kinds |= 1u << kind;
        ++row->m_Count;
        row->m_First = Tuple::kNoNumber;
        // The marks follow. A second destination kind: a destination of
        // one kind may match one of another, so no tuple of the shape is
        // alone any more (all were of the one kind before).
        if (row->m_Kinds != kinds) {
            if (std::has_single_bit(kinds)) {
                const unsigned old = static_cast<unsigned>(std::countr_zero(kinds));
                const ShapeList* list = m_KindLists.Find(KindKeyOf(shapeHash, old));
                for (std::uint32_t n = list != nullptr ? list->m_Head : Tuple::kNoNumber; n != Tuple::kNoNumber;
                     n = m_KindNext[n])
                    m_Alone[n] = 0;
            }
            return;
        }
        // One kind with addresses: alone unless another tuple has the same
        // addresses, which then is not alone either. The mark holds the
        // kind, so that a destination that gains an address (no change the
        // table is made anew for) is not taken for alone.
        if (hasAddress && row->m_Kinds == (1u << kind)) {
            const ShapeList* same = m_SameLists.Find(sameKey);
            if (same != nullptr && same->m_Count == 1)
                m_Alone[number] = static_cast<std::uint8_t>(kind + 1);
            else if (same != nullptr && same->m_Count == 2)
                m_Alone[same->m_Head] = 0;
        }
        if (first != nullptr && m_Alone[first->m_Number] != 0)
            m_Alone[first->m_Number] = static_cast<std::uint8_t>(kind + 1);
    } catch (const std::bad_alloc&) {
        m_ShapesStale = true;
    }
}

void TuplePool::ClearShapes() const
{
    m_Matchless.clear();
    m_ShapeRows.Clear();
    m_KindLists.Clear();
    m_SameLists.Clear();
    m_KindNext.clear();
    m_SameNext.clear();
}

void TuplePool::RefreshShapes() const
{
    if (m_ShapesWanted && !m_ShapesStale && m_ShapesFieldChanges == Tuple::GetFieldChanges()
        && m_ShapesAddressChanges == GetHostAddressChanges())
        return;
    m_ShapesWanted = true;
    m_ShapesFieldChanges = Tuple::GetFieldChanges();
    m_ShapesAddressChanges = GetHostAddressChanges();
    ClearShapes();
    // The marks of every number given so far (a pool read for the first
    // time kept none).
    try {
        m_Alone.assign(m_ByNumber.size(), 0);
    } catch (const std::bad_alloc&) {
        m_ShapesStale = true;
        return;
    }
    m_ShapesStale = false;
    ForEachMember([this](TAO* member) {
        auto& tuple = static_cast<Tuple&>(*member);
        if (m_ShapesStale || tuple.m_Number == Tuple::kNoNumber) {
            m_ShapesStale = true;
            return;
        }
        EnterShape(tuple);
    });
}

bool TuplePool::IsShapeAlone(const Tuple& tuple) const
{
    RefreshShapes();
    if (m_ShapesStale)
        return false;
    const std::uint32_t number = tuple.m_Number;
    if (number >= m_Alone.size() || m_Alone[number] == 0 || m_ByNumber[number] != &tuple)
        return false;
    // No other tuple in its shape: alone whatever its addresses are now.
    const std::uint8_t mark = m_Alone[number];
    return mark == kAloneInShapeOfOne || mark == DestinationKindOf(tuple) + 1;
}

bool TuplePool::IsShapeMatchless(const Tuple& tuple) const
{
    const ShapeRow* row = FindShapeRow(ShapeHashOf(tuple));
    const std::uint32_t number = tuple.m_Number;
    if (row == nullptr || number >= m_ByNumber.size() || m_ByNumber[number] != &tuple)
        return false;
    const std::uint64_t edits = GetHostAddressEdits();
    if (edits != m_MatchlessEdits) {
        m_MatchlessEdits = edits;
        if (++m_MatchlessEditsEpoch == 0) {
            // Once in four thousand million changes every answer goes.
            std::fill(m_Matchless.begin(), m_Matchless.end(), MatchlessMark{});
            m_MatchlessEditsEpoch = 1;
        }
    }
    if (number < m_Matchless.size()) {
        const MatchlessMark& mark = m_Matchless[number];
        if (mark.m_Count == row->m_Count && mark.m_EditsEpoch == m_MatchlessEditsEpoch)
            return true;
    }
    const TupleFields shape = tuple_shape::ShapeOf(tuple);
    const HostAddress* destination = tuple.GetDestination();
    bool matched = false;
    ForEachCandidate(tuple, [&](const Tuple& other) {
        if (matched || &other == &tuple)
            return;
        matched = tuple_shape::ShapeOf(other) == shape
                  && tuple_shape::DestinationsMatch(destination, other.GetDestination());
    });
    if (matched)
        return false;
    try {
        if (number >= m_Matchless.size())
            m_Matchless.resize(m_ByNumber.size());
        m_Matchless[number] = MatchlessMark{row->m_Count, m_MatchlessEditsEpoch};
    } catch (const std::bad_alloc&) {
        // Not kept: the next question looks again.
    }
    return true;
}

void TuplePool::ReleaseHeldNumbers()
{
    // Taken from the back: the lowest numbers first.
    m_FreeNumbers.insert(m_FreeNumbers.end(), m_HeldNumbers.rbegin(), m_HeldNumbers.rend());
    m_HeldNumbers.clear();
}

bool TuplePool::Remove(TAO* member)
{
    if (!Contains(member))
        return false;
    if (!m_IndexMarkers.empty())
        m_IndexMarkers.erase(static_cast<Tuple*>(member));
    auto* tuple = static_cast<Tuple*>(member);
    InvalidateCaches(tuple);
    m_LastInserted = nullptr;
    const std::uint32_t number = tuple->m_Number;
    try {
        m_HeldNumbers.push_back(number);
    } catch (const std::bad_alloc&) {
        // The number is never given again.
    }
    if (number < m_ByNumber.size())
        m_ByNumber[number] = nullptr;
    tuple->m_Number = Tuple::kNoNumber;
    m_ShapesStale = true;
    return TAOPool::Remove(member);
}

ConversationLink* TuplePool::FindLink(const Tuple& tuple) const
{
    ConversationLink* link = nullptr;
    const TupleFields fields = tuple.GetFields();
    const Tuple* found = FindEntry(fields, ExactTupleMap::HashOf(fields), &link);
    return found == &tuple ? link : nullptr;
}

void TuplePool::RemoveAll()
{
    m_IndexMarkers.clear();
    InvalidateCaches(nullptr);
    m_LastInserted = nullptr;
    TAOPool::RemoveAll();
    m_NextNumber = 0;
    m_FreeNumbers.clear();
    m_HeldNumbers.clear();
    m_ByNumber.clear();
    m_Alone.clear();
    ClearShapes();
    m_ShapesStale = false;
    m_ShapesFieldChanges = Tuple::GetFieldChanges();
    m_ShapesAddressChanges = GetHostAddressChanges();
}

std::unique_ptr<TAO> TuplePool::CreateMember(const TAO& model)
{
    const Tuple* tuple = model.GetTuple();
    if (tuple == nullptr)
        return nullptr;
    return std::make_unique<Tuple>(*tuple, SafeObject::PointerAssignment);
}

// ---------------------------------------------------------------------------
// Self-check

std::string TuplePool::FormatIntegrityError(int code, int first, int second)
{
    std::string text;
    if (code == 1) {
        text = StringPrintf("_BAD_ELEMENT %d", first);
    } else if (code >= 2 && code < 2 + IndexCount) {
        const int k = code - 2;
        text = StringPrintf("_BAD_SIZE_%s %d %s items but %d matrix elements", kCheckUpper[k], first, kCheckMixed[k],
                      second);
    } else if (code >= 12 && code < 12 + IndexCount) {
        text = StringPrintf("_ELEMENT_%s_MISSING %d", kCheckUpper[code - 12], first);
    } else if (code >= 22 && code < 22 + IndexCount) {
        text = StringPrintf("_ELEMENT_%s_SET index %d item %d", kCheckUpper[code - 22], first, second);
    } else if (code >= 32 && code < 32 + IndexCount) {
        text = StringPrintf("_BAD_%s_ELEMENT %d", kCheckUpper[code - 32], first);
    } else if (code >= 42 && code < 42 + IndexCount) {
        text = StringPrintf("_BAD_%s_LIST_ELEMENT index %d item %d", kCheckUpper[code - 42], first, second);
    } else {
        text = StringPrintf("_BAD_CODE %d", code);
    }
    return text + "\n\n";
}

bool TuplePool::Fail(int code, int first, int second)
{
    m_IntegrityCode = code;
    m_IntegrityText = FormatIntegrityError(code, first, second);
    return false;
}

bool TuplePool::CheckIntegrity(bool force)
{
    if (!force && !g_RunFlags.m_IntegrityCheck[3].load(std::memory_order_relaxed))
        return true;
    m_IntegrityCode = 0;
    m_IntegrityText.clear();

    // The markers of this check replace those of the last one.
    m_IndexMarkers.clear();
    int checked = 0;
    const TAO* notTuple = FindMember([&](TAO* member) {
        auto* tuple = dynamic_cast<Tuple*>(member);
        if (tuple == nullptr)
            return true;
        MarkersOf(tuple).fill(-1);
        ++checked;
        return false;
    });
    if (notTuple != nullptr)
        return Fail(1, checked, 0);
    CatchUp();

    const int members = GetCount();
    bool ok = true;
    ForEachIndex([&](const auto& index, int k) {
        if (!ok)
            return;
        const std::size_t marker = static_cast<std::size_t>(k) + 1;
        int count = 0;
        int elementNumber = 0;
        for (const auto& [key, element] : index.GetElementsInOrder()) {
            (void)key;
            for (const auto& [listKey, list] : element->GetListsInOrder()) {
                (void)listKey;
                int position = 0;
                for (TAO* entry : list->GetMembers()) {
                    auto* tuple = dynamic_cast<Tuple*>(entry);
                    if (tuple == nullptr) {
                        ok = Fail(42 + k, elementNumber, position);
                        return;
                    }
                    IndexMarkers& markers = MarkersOf(tuple);
                    if (markers[marker] != -1) {
                        ok = Fail(22 + k, elementNumber, position);
                        return;
                    }
                    markers[marker] = elementNumber;
                    ++count;
                    ++position;
                }
            }
            ++elementNumber;
        }
        if (count != members) {
            ok = Fail(2 + k, count, members);
            return;
        }
        int unlisted = 0;
        if (FindMember([&](const TAO* member) {
                if (MarkersOf(static_cast<const Tuple*>(member))[marker] == -1)
                    return true;
                ++unlisted;
                return false;
            })
            != nullptr) {
            ok = Fail(12 + k, unlisted, 0);
            return;
        }
    });
    // Only members keep markers (Remove drops a leaving member's).
    for (auto it = m_IndexMarkers.begin(); it != m_IndexMarkers.end();) {
        if (Contains(it->first))
            ++it;
        else
            it = m_IndexMarkers.erase(it);
    }
    return ok;
}

TuplePool::IndexMarkers& TuplePool::MarkersOf(const Tuple* tuple)
{
    auto [it, added] = m_IndexMarkers.try_emplace(tuple);
    if (added)
        it->second.fill(-1);
    return it->second;
}

std::string TuplePool::Format(bool useNames) const
{
    std::string text = StringPrintf("TuplePool (size %d)\n\n", GetCount());
    text += "index\tsrc\tdst\tif\tdata\tnetw\ttran\tsess\tpres\tappl\trefs\taddress\t\tvalue\n";
    int i = 0;
    ForEachMember([&](const TAO* member) {
        const int position = i++;
        const auto* tuple = dynamic_cast<const Tuple*>(member);
        if (tuple == nullptr) {
            text += StringPrintf("%d\t\tINVALID\t\t\t\t\t\t\t\t\t%p\n", position, static_cast<const void*>(member));
            return;
        }
        text += StringPrintf("%d\t\t", position);
        const auto marked = m_IndexMarkers.find(tuple);
        for (std::size_t m = 1; m < Tuple::IndexMarkerCount; ++m)
            text += StringPrintf(m == 1 ? "%d" : "\t%d", marked != m_IndexMarkers.end() ? marked->second[m] : -1);
        text += StringPrintf("\t%p\t\t", static_cast<const void*>(tuple));
        text += tuple->Format(useNames);
        text += "\n";
    });
    text += "\n";
    text += FormatIndexes();
    return text;
}
