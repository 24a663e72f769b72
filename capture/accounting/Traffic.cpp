// Traffic: conversations of one data set and the accounting of a frame.
#include "capture/accounting/Traffic.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <memory>
#include <new>
#include <span>
#include <type_traits>
#include <typeinfo>

#include "capture/accounting/Environment.h"
#include "capture/accounting/TupleShape.h"
#include "capture/accounting/TupleIndex.h"
#include "capture/decode/Packet.h"
#include "foundation/SlabStore.h"
#include "capture/hosts/HostAddress.h"

namespace {

// Link stamps of all conversation sets; 0 is never handed out (it marks a
// tuple without link). Sets may be made on any thread, so the counter is
// atomic; it is touched only when a set is made, removes or is emptied.
std::uint64_t NextLinkStamp()
{
    static std::atomic<std::uint64_t> s_Last{0};
    return s_Last.fetch_add(1, std::memory_order_relaxed) + 1;
}

using tuple_shape::DestinationsMatch;
using tuple_shape::kKindBits;
using tuple_shape::Mix;
using tuple_shape::SameKey;

std::uint64_t KindKey(std::uint64_t shapeHash, unsigned kind)
{
    return Mix(shapeHash ^ ((kind + 1) * 0x9E3779B97F4A7C15ULL));
}

using Chains = OpenHashMap<std::uint64_t, Conversation*>;
using Link = Conversation* Conversation::*;

// Appends a member to the chain whose first member is `first` (null: a new
// chain, entered under the key). The first member's `prev` is the last.
void Append(Chains& chains, std::uint64_t key, Conversation* first, Conversation& member, Link next, Link prev)
{
    member.*next = nullptr;
    if (first == nullptr) {
        member.*prev = &member;
        chains.InsertAbsent(key, &member); // room reserved: no throw
        return;
    }
    Conversation* last = first->*prev;
    last->*next = &member;
    member.*prev = last;
    first->*prev = &member;
}

// Takes a member out of the chain of a key; true when the chain is gone.
bool Unlink(Chains& chains, std::uint64_t key, Conversation& member, Link next, Link prev)
{
    Conversation** first = chains.Find(key);
    if (first == nullptr)
        return false;
    Conversation* after = member.*next;
    Conversation* before = member.*prev;
    member.*next = nullptr;
    member.*prev = nullptr;
    if (*first == &member) {
        if (after == nullptr) {
            chains.Erase(key);
            return true;
        }
        after->*prev = before; // the last
        *first = after;
        return false;
    }
    before->*next = after;
    if (after != nullptr)
        after->*prev = before;
    else
        (*first)->*prev = before;
    return false;
}

} // namespace

Traffic::Traffic(Environment* environment)
    : m_Environment(environment), m_LinkStamp(NextLinkStamp()), m_ShapesChanges(Tuple::GetFieldChanges()),
      m_ShapesAddressChanges(GetHostAddressChanges()), m_SampleMark(NextLinkStamp()), m_FlatGeneration(NextLinkStamp())
{
    GetEnvironment().ListTrafficSet(*this);
}

TupleFields Traffic::ShapeOf(const Tuple& tuple)
{
    TupleFields shape = tuple.GetFields();
    shape.m_Destination = nullptr;
    return shape;
}

namespace {

unsigned KindOf(const HostAddress* host, unsigned none)
{
    return host == nullptr ? none : (host->GetValidVector() & kKindBits);
}

// Whether a member holds a tuple of that shape.
bool HasShape(const Conversation& member, const TupleFields& shape)
{
    const Tuple* tuple = member.GetTuple();
    if (tuple == nullptr)
        return false;
    TupleFields fields = tuple->GetFields();
    fields.m_Destination = nullptr;
    return fields == shape;
}

} // namespace

void Traffic::NoteShape(Conversation& conversation)
{
    const Tuple* tuple = conversation.GetTuple();
    // While hosts' addresses have changed since the look-up was made, the
    // member is entered by the next Rechain with all the others.
    if (tuple == nullptr || !ShapesUsable() || m_ShapesAddressChanges != GetHostAddressChanges())
        return;
    try {
        const TupleFields shape = ShapeOf(*tuple);
        const std::uint64_t shapeHash = TupleFieldsHash{}(shape);
        const HostAddress* destination = tuple->GetDestination();
        const unsigned kind = KindOf(destination, kNoDestination);
        const bool addressed = kind != kNoDestination && kind != 0;
        // A key is one shape's (and one address set's): a chain found under
        // it must be of this very shape, kind and addresses. Everything is
        // checked and room made before anything changes.
        Conversation* const* found = m_Shapes.Find(shapeHash);
        Conversation* head = found != nullptr ? *found : nullptr;
        if (head != nullptr && !HasShape(*head, shape)) {
            m_ShapesChanges = kShapesUnusable;
            return;
        }
        // The chain of the member's kind: the shape's own (`head`), or one
        // of m_KindChains.
        const bool ownChain = head == nullptr || (head->m_ShapeOrder & 15) == kind;
        std::uint64_t kindKey = 0;
        Conversation* kindFirst = head;
        if (!ownChain) {
            kindKey = KindKey(shapeHash, kind);
            found = m_KindChains.Find(kindKey);
            kindFirst = found != nullptr ? *found : nullptr;
            if (kindFirst != nullptr && ((kindFirst->m_ShapeOrder & 15) != kind || !HasShape(*kindFirst, shape))) {
                m_ShapesChanges = kShapesUnusable;
                return;
            }
        }
        std::uint64_t sameKey = 0;
        Conversation* sameFirst = nullptr;
        if (addressed) {
            sameKey = SameKey(shapeHash, *destination);
            found = m_SameChains.Find(sameKey);
            sameFirst = found != nullptr ? *found : nullptr;
            if (sameFirst != nullptr) {
                const HostAddress* held = sameFirst->GetTuple()->GetDestination();
                if ((sameFirst->m_ShapeOrder & 15) != kind || !HasShape(*sameFirst, shape) || held == nullptr
                    || !held->IsEqualExact(*destination)) {
                    m_ShapesChanges = kShapesUnusable;
                    return;
                }
            }
        }
        if (head == nullptr)
            m_Shapes.ReserveForOneMore();
        else if (kindFirst == nullptr)
            m_KindChains.ReserveForOneMore();
        if (addressed && sameFirst == nullptr)
            m_SameChains.ReserveForOneMore();
        // Nothing below throws.
        conversation.m_ShapeOrder = (m_NextShapeOrder++ << 4) | kind;
        if (head == nullptr) {
            Append(m_Shapes, shapeHash, nullptr, conversation, &Conversation::m_KindNext, &Conversation::m_KindPrev);
            conversation.m_ShapeKinds = static_cast<std::uint16_t>(1u << kind);
        } else {
            if (ownChain)
                Append(m_Shapes, shapeHash, head, conversation, &Conversation::m_KindNext, &Conversation::m_KindPrev);
            else
                Append(m_KindChains, kindKey, kindFirst, conversation, &Conversation::m_KindNext,
                       &Conversation::m_KindPrev);
            head->m_ShapeKinds = static_cast<std::uint16_t>(head->m_ShapeKinds | (1u << kind));
        }
        if (addressed) {
            conversation.m_SameKey = sameKey;
            Append(m_SameChains, sameKey, sameFirst, conversation, &Conversation::m_SameNext,
                   &Conversation::m_SamePrev);
        }
    } catch (const std::bad_alloc&) {
        m_ShapesChanges = kShapesUnusable;
    }
}

void Traffic::ForgetShape(Conversation& conversation)
{
    const Tuple* tuple = conversation.GetTuple();
    if (conversation.m_ShapeOrder == 0 || tuple == nullptr || !ShapesUsable())
        return;
    // While the shapes are trusted the member's tuple is the one it was
    // entered with.
    const std::uint64_t shapeHash = TupleFieldsHash{}(ShapeOf(*tuple));
    const auto kind = static_cast<unsigned>(conversation.m_ShapeOrder & 15);
    if (conversation.m_SamePrev != nullptr)
        Unlink(m_SameChains, conversation.m_SameKey, conversation, &Conversation::m_SameNext,
               &Conversation::m_SamePrev);
    Conversation** head = m_Shapes.Find(shapeHash);
    const bool ownChain = head != nullptr && ((*head)->m_ShapeOrder & 15) == kind;
    conversation.m_ShapeOrder = 0;
    if (head == nullptr)
        return;
    const std::uint16_t kinds = (*head)->m_ShapeKinds;
    if (!ownChain) {
        // A chain of m_KindChains; when it is gone, so is its kind.
        if (Unlink(m_KindChains, KindKey(shapeHash, kind), conversation, &Conversation::m_KindNext,
                   &Conversation::m_KindPrev))
            (*head)->m_ShapeKinds = static_cast<std::uint16_t>(kinds & ~(1u << kind));
        return;
    }
    conversation.m_ShapeKinds = 0;
    if (!Unlink(m_Shapes, shapeHash, conversation, &Conversation::m_KindNext, &Conversation::m_KindPrev)) {
        // The shape's kinds stay with its first member.
        (*head)->m_ShapeKinds = kinds;
        return;
    }
    // The shape's own chain is gone: another kind's chain, if any, takes
    // its place (into the slot just freed: no growth).
    const auto rest = static_cast<std::uint16_t>(kinds & ~(1u << kind));
    if (rest == 0)
        return;
    const std::uint64_t nextKey = KindKey(shapeHash, static_cast<unsigned>(std::countr_zero(rest)));
    Conversation** next = m_KindChains.Find(nextKey);
    if (next == nullptr)
        return;
    Conversation* const first = *next;
    m_KindChains.Erase(nextKey);
    m_Shapes.TryEmplace(shapeHash, first);
    first->m_ShapeKinds = rest;
}

void Traffic::Rechain()
{
    m_ShapesAddressChanges = GetHostAddressChanges();
    if (!ShapesUsable())
        return;
    // The same number of members comes back: the tables keep their arrays.
    m_Shapes.ClearKeepingSlots();
    m_KindChains.ClearKeepingSlots();
    m_SameChains.ClearKeepingSlots();
    m_NextShapeOrder = 1;
    ForEachMember([this](TAO* member) {
        auto& conversation = static_cast<Conversation&>(*member);
        conversation.m_KindNext = nullptr;
        conversation.m_KindPrev = nullptr;
        conversation.m_SameNext = nullptr;
        conversation.m_SamePrev = nullptr;
        conversation.m_SameKey = 0;
        conversation.m_ShapeOrder = 0;
        conversation.m_ShapeKinds = 0;
        NoteShape(conversation);
    });
}

Conversation* Traffic::KindHead(const TupleFields& shape, std::uint64_t shapeHash, Conversation* head,
                                unsigned kind) const
{
    Conversation* first = head;
    if ((head->m_ShapeOrder & 15) != kind) {
        Conversation* const* found = m_KindChains.Find(KindKey(shapeHash, kind));
        first = found != nullptr ? *found : nullptr;
    }
    // The shape's kinds may be those of another shape of the same hash.
    return first != nullptr && HasShape(*first, shape) ? first : nullptr;
}

Conversation* Traffic::WalkShape(const TupleFields& shape, std::uint64_t shapeHash, Conversation* head,
                                 const HostAddress* destination, std::uint32_t kinds) const
{
    Conversation* best = nullptr;
    for (unsigned kind = 0; kind <= kNoDestination; ++kind) {
        if ((kinds & (1u << kind)) == 0)
            continue;
        // Each chain is in member order: its first match is its answer, and
        // members after the best so far cannot win.
        for (Conversation* member = KindHead(shape, shapeHash, head, kind);
             member != nullptr && (best == nullptr || member->m_ShapeOrder < best->m_ShapeOrder);
             member = member->m_KindNext) {
            if (DestinationsMatch(destination, member->GetTuple()->GetDestination())) {
                best = member;
                break;
            }
        }
    }
    return best;
}

Conversation* Traffic::FindByShape(const Tuple& tuple) const
{
    const TupleFields shape = ShapeOf(tuple);
    const std::uint64_t shapeHash = TupleFieldsHash{}(shape);
    Conversation* const* found = m_Shapes.Find(shapeHash);
    if (found == nullptr)
        return nullptr;
    Conversation* head = *found;
    const std::uint16_t kinds = head->m_ShapeKinds;
    const HostAddress* destination = tuple.GetDestination();
    const unsigned kind = KindOf(destination, kNoDestination);
    // A null or addressless destination matches every member: the first
    // member of the shape, the first of its kind chains.
    if (kind == kNoDestination || kind == 0 || (kinds & (1u << kind)) == 0)
        return WalkShape(shape, shapeHash, head, destination, kinds);
    // Of the members of the destination's own kinds, those of its addresses
    // match and no other does: the first of their chain.
    Conversation* best = nullptr;
    if (Conversation* const* same = m_SameChains.Find(SameKey(shapeHash, *destination))) {
        if (!HasShape(**same, shape))
            best = nullptr; // another shape's key: this shape has no such chain
        else if (((*same)->m_ShapeOrder & 15) == kind
                 && DestinationsMatch(destination, (*same)->GetTuple()->GetDestination()))
            best = *same;
        else
            // Not what the key stands for (a host that changed its
            // addresses since): no shortcut.
            return WalkShape(shape, shapeHash, head, destination, kinds);
    }
    const std::uint32_t others = kinds & ~(1u << kind);
    if (others == 0)
        return best;
    Conversation* other = WalkShape(shape, shapeHash, head, destination, others);
    if (other != nullptr && (best == nullptr || other->m_ShapeOrder < best->m_ShapeOrder))
        best = other;
    return best;
}

Conversation* Traffic::FindByIndex(const Tuple& tuple) const
{
    auto* found = static_cast<Conversation*>(Find(tuple));
    if (found == nullptr || DestinationsMatch(tuple.GetDestination(), found->GetTuple()->GetDestination()))
        return found;
    // Find takes a network's address for each of its stations; the first
    // exact match of the same list comes later, if at all.
    const auto* element = GetSessionProtocolIndex().FindElementFor(tuple);
    const TAOList* list = element != nullptr ? element->FindListFor(tuple) : nullptr;
    if (list == nullptr)
        return nullptr;
    for (TAO* member : list->GetMembers()) {
        const Tuple* listed = member->GetTuple();
        if (listed != nullptr && Tuple::Matches(tuple, *listed, KEY_ALL & ~std::uint32_t{KEY_Destination})
            && DestinationsMatch(tuple.GetDestination(), listed->GetDestination()))
            return static_cast<Conversation*>(member);
    }
    return nullptr;
}

template <class Map>
void Traffic::Empty(Map& map)
{
    // A sample set is emptied every tick and filled again with about as
    // many conversations: a table that was well used keeps its array (no
    // new pages to fault in and clear, no growing again). One used to an
    // eighth or less lets it go, so a burst's large array does not stay.
    if (map.Size() * 8 > map.Capacity())
        map.ClearKeepingSlots();
    else
        map.Clear();
}

bool Traffic::GrowAhead(std::size_t merges)
{
    if (m_LastMergeAdded == 0)
        return false;
    const std::size_t coming = m_LastMergeAdded * merges;
    // Of the tables that would have to grow within that many merges like
    // the last one, the fullest grows now (to the size it would double to).
    // A small table grows in no time whenever it must: only large ones
    // count, and only from half full on, so that a table grows ahead at
    // most once per doubling (a burst's forecast never grows it further
    // than its next growth would).
    constexpr std::size_t kLarge = 4096;
    auto headroom = [&](const auto& map) -> std::size_t {
        const std::size_t limit = map.MaxSizeFor(map.Capacity());
        if (map.Size() < kLarge || map.Size() * 2 < limit)
            return static_cast<std::size_t>(-1);
        return limit > map.Size() ? limit - map.Size() : 0;
    };
    const std::size_t byTuple = headroom(m_ByTuple);
    const std::size_t shapes = headroom(m_Shapes);
    const std::size_t same = headroom(m_SameChains);
    const std::size_t least = std::min({byTuple, shapes, same});
    if (least >= coming)
        return false;
    try {
        auto grow = [](auto& map) { map.Reserve(map.MaxSizeFor(map.Capacity()) + 1); };
        if (least == byTuple)
            grow(m_ByTuple);
        else if (least == shapes)
            grow(m_Shapes);
        else
            grow(m_SameChains);
    } catch (const std::bad_alloc&) {
        // It grows when it must, as without this.
        return false;
    }
    return true;
}

void Traffic::RenewStamp()
{
    m_LinkStamp = NextLinkStamp();
}

Traffic::~Traffic()
{
    if (m_ListedIn != nullptr)
        m_ListedIn->UnlistTrafficSet(*this);
    Traffic::RemoveAll();
}

Environment& Traffic::GetEnvironment() const
{
    return m_Environment != nullptr ? *m_Environment : g_Environment;
}

void Traffic::SetEnvironment(Environment* environment)
{
    if (m_ListedIn != nullptr)
        m_ListedIn->UnlistTrafficSet(*this);
    m_Environment = environment;
    GetEnvironment().ListTrafficSet(*this);
}

std::unique_ptr<Conversation> Traffic::NewConversation(Tuple* tuple)
{
    return std::make_unique<Conversation>(tuple);
}

bool Traffic::AddPacket(Packet& packet)
{
    Conversation* conversation = nullptr;
    try {
        ConversationLink* link = nullptr;
        Tuple* tuple = GetEnvironment().GetPacketTuple(packet, &link);
        if (tuple == nullptr)
            return false;
        if (link != nullptr && link->m_Stamp == m_LinkStamp) {
            // A known tuple linked to its conversation: both are fetched at
            // once instead of one after the other.
            conversation = static_cast<Conversation*>(link->m_Conversation);
            conversation->PrefetchFrameFields();
            tuple->PrefetchFrameFields();
            const int length = packet.GetFrameLength();
            conversation->PrefetchSizeClass(length > 0 ? static_cast<std::uint32_t>(length) : 0u);
            // A conversation that let its tuple go is no longer the tuple's.
            if (conversation->GetTuple() != tuple)
                conversation = nullptr;
        }
        if (conversation == nullptr) {
            if (Conversation* keyed = FindKeyed(tuple)) {
                conversation = keyed;
                if (link != nullptr)
                    *link = ConversationLink{m_LinkStamp, conversation};
            } else {
                // Find walks every member of the tuple's source host and
                // session; the shapes give its answer from the few of them
                // that could match.
                conversation = FindForNewTuple(*tuple);
                if (conversation == nullptr) {
                    std::unique_ptr<Conversation> created = NewConversation(tuple);
                    conversation = created.get();
                    if (!Add(std::move(created)))
                        return false;
                    // Linked only when the new conversation holds the tuple's entry.
                    if (link != nullptr && conversation->m_KeyedTuple == tuple)
                        *link = ConversationLink{m_LinkStamp, conversation};
                }
            }
        }
    } catch (const std::bad_alloc&) {
        // The frame is lost: what it had entered was taken out again.
        ++m_FramesLostForMemory;
        return false;
    }
    conversation->AddPacket(packet);
    return true;
}

Conversation* Traffic::FindKeyed(const Tuple* tuple)
{
    Conversation* const* keyed = m_ByTuple.Find(tuple);
    if (keyed == nullptr)
        return nullptr;
    // The entry is the conversation's only while it holds that very tuple:
    // one that let its tuple go keeps it no more, and a new tuple may since
    // have been made at the freed tuple's address.
    if ((*keyed)->GetTuple() == tuple)
        return *keyed;
    (*keyed)->m_KeyedTuple = nullptr;
    ++m_Unkeyed;
    m_ByTuple.Erase(tuple);
    return nullptr;
}

Conversation* Traffic::FindConversation(const Tuple& tuple) const
{
    if (Conversation* const* keyed = m_ByTuple.Find(&tuple); keyed != nullptr && (*keyed)->GetTuple() == &tuple)
        return *keyed;
    return static_cast<Conversation*>(Find(tuple));
}

std::unique_ptr<TAO> Traffic::CreateMember(const TAO& model)
{
    // Conversation is final: its exact type is the whole test.
    static_assert(std::is_final_v<Conversation>);
    if (typeid(model) == typeid(Conversation))
        return std::make_unique<Conversation>(static_cast<const Conversation&>(model), SafeObject::PointerAssignment);
    // A bare tuple as the model: a conversation of that tuple.
    return std::make_unique<Conversation>(model.GetTuple());
}

TAO* Traffic::FindForModel(const Tuple& tuple)
{
    if (Conversation* keyed = FindKeyed(&tuple))
        return keyed;
    return FindForNewTuple(tuple);
}

Conversation* Traffic::FindOrAddConversation(const Conversation& model, bool* created)
{
    return static_cast<Conversation*>(FindOrAdd(model, created));
}

bool Traffic::Add(std::unique_ptr<TAO> member)
{
    // Conversation is final: its exact type is the whole test.
    static_assert(std::is_final_v<Conversation>);
    if (member == nullptr)
        return false;
    const TAO& object = *member;
    if (typeid(object) != typeid(Conversation))
        return false;
    auto* conversation = static_cast<Conversation*>(member.get());
    m_ByTuple.ReserveForOneMore();
    if (!TAOPool::Add(std::move(member)))
        return false;
    const Tuple* tuple = conversation->GetTuple();
    if (tuple != nullptr && m_ByTuple.TryEmplace(tuple, conversation).second) // room reserved: no throw
        conversation->m_KeyedTuple = tuple;
    else
        ++m_Unkeyed;
    NoteShape(*conversation);
    return true;
}

bool Traffic::Remove(TAO* member)
{
    if (!Contains(member))
        return false;
    InvalidateCaches(static_cast<Conversation*>(member));
    return TAOPool::Remove(member);
}

void Traffic::RemoveAll()
{
    ClearSample();
    DropFlat();
    m_Flat = false;
    m_Unflat = false;
    InvalidateCaches(nullptr);
    TAOPool::RemoveAll();
}

void Traffic::InvalidateCaches(Conversation* leaving)
{
    // No link may lead to a conversation that is gone.
    RenewStamp();
    if (leaving == nullptr) {
        Empty(m_ByTuple);
        m_Unkeyed = 0;
        Empty(m_Shapes);
        Empty(m_KindChains);
        Empty(m_SameChains);
        m_ShapesChanges = Tuple::GetFieldChanges();
        m_ShapesAddressChanges = GetHostAddressChanges();
        return;
    }
    ForgetShape(*leaving);
    // The entry goes under the key it was made with: the conversation may
    // have let that tuple go or taken another since.
    const Tuple* tuple = leaving->m_KeyedTuple;
    if (tuple == nullptr) {
        if (m_Unkeyed > 0)
            --m_Unkeyed;
        return;
    }
    leaving->m_KeyedTuple = nullptr;
    Conversation* const* entry = m_ByTuple.Find(tuple);
    if (entry == nullptr || *entry != leaving)
        return;
    m_ByTuple.Erase(tuple);
    // A later conversation of the same tuple takes the entry over (into the
    // slot just freed: no growth). Only a conversation without an entry of
    // its own can, so without one there is nobody to look for.
    if (m_Unkeyed == 0)
        return;
    TAO* heir = FindMember([&](const TAO* member) {
        const auto* candidate = static_cast<const Conversation*>(member);
        return candidate != leaving && candidate->GetTuple() == tuple && candidate->m_KeyedTuple == nullptr;
    });
    if (heir != nullptr) {
        auto* conversation = static_cast<Conversation*>(heir);
        m_ByTuple.TryEmplace(tuple, conversation);
        conversation->m_KeyedTuple = tuple;
        --m_Unkeyed;
    }
}

void Traffic::CopyFrom(const Traffic& other)
{
    if (&other == this)
        return;
    RemoveAll();
    try {
        other.ForEachMember([&](const TAO* member) {
            const auto& conversation = static_cast<const Conversation&>(*member);
            Add(std::make_unique<Conversation>(conversation, SafeObject::PointerAssignment));
        });
    } catch (const std::bad_alloc&) {
        // The copy that failed was undone; the set stays shorter.
    }
}

void Traffic::Merge(const Traffic& other)
{
    if (&other == this) {
        // Found and added would walk the members while adding to them, and
        // a second conversation of one tuple would be merged into the
        // first: each conversation adds its own traffic instead.
        ForEachMember([](TAO* member) {
            auto& conversation = static_cast<Conversation&>(*member);
            conversation.AddConversation(conversation);
        });
        m_LastMergeAdded = 0;
        return;
    }
    std::size_t added = 0;
    other.ForEachMember([&](const TAO* member) {
        const auto& conversation = static_cast<const Conversation&>(*member);
        bool created = false;
        Conversation* mine = FindOrAddConversation(conversation, &created);
        if (mine != nullptr && !created)
            mine->AddConversation(conversation);
        added += created ? 1 : 0;
    });
    m_LastMergeAdded = added;
}

// ---------------------------------------------------------------------------
// Sample counting

bool Traffic::CountInSample(Packet& packet)
{
    Tuple* tuple = nullptr;
    SampleSlot* slot = nullptr;
    try {
        // The tuple's entry in the pool's exact-field look-up keeps, under
        // this sample's mark, the position of its slot: a known tuple finds
        // its slot with the look-up of its tuple.
        ConversationLink* link = nullptr;
        Environment& environment = GetEnvironment();
        bool made = false;
        tuple = environment.GetPacketTuple(packet, &link, &made);
        if (tuple == nullptr)
            return false;
        if (link != nullptr && link->m_Stamp == m_SampleMark) {
            slot = &m_SampleSlots[link->m_Slot];
        } else {
            slot = &m_SampleSlots.emplace_back(tuple);
            slot->m_NewTuple = made;
            if (link != nullptr) {
                link->m_Stamp = m_SampleMark;
                link->m_Slot = m_SampleSlots.size() - 1;
            }
        }
    } catch (const std::bad_alloc&) {
        ++m_FramesLostForMemory;
        return false;
    }
    const int length = packet.GetFrameLength();
    const std::uint32_t octets = length > 0 ? static_cast<std::uint32_t>(length) : 0u;
    const Timestamp time = Timestamp::FromFileTime(packet.GetTime());
    slot->m_Traffic.AddFrame(octets, time);
    tuple->SetLastTime(time);
    if (tuple->GetActions() != nullptr)
        slot->m_ForActions.AddFrame(octets, time);
    return true;
}

bool Traffic::CountTupleInSample(Tuple& tuple, std::uint32_t octets, const Timestamp& time)
{
    SampleSlot* slot = nullptr;
    try {
        ConversationLink* link = GetEnvironment().GetTuplePool().FindLink(tuple);
        if (link != nullptr && link->m_Stamp == m_SampleMark) {
            slot = &m_SampleSlots[link->m_Slot];
        } else {
            slot = &m_SampleSlots.emplace_back(&tuple);
            if (link != nullptr) {
                link->m_Stamp = m_SampleMark;
                link->m_Slot = m_SampleSlots.size() - 1;
            }
        }
    } catch (const std::bad_alloc&) {
        ++m_FramesLostForMemory;
        return false;
    }
    slot->m_Traffic.AddFrame(octets, time);
    tuple.SetLastTime(time);
    return true;
}

void Traffic::DeliverSampleToActions()
{
    for (SampleSlot& slot : m_SampleSlots) {
        if (slot.m_ForActions.GetPackets() == 0)
            continue;
        if (slot.m_Tuple->GetActions() != nullptr) {
            // The actions read the tuple and the last frame's time through a
            // conversation, as they do for a frame.
            Conversation conversation(slot.m_Tuple);
            conversation.CopyTraffic(slot.m_ForActions);
            slot.m_Tuple->AccountSample(conversation.GetTraffic(), &conversation);
        }
        slot.m_ForActions = TrafficData();
    }
    if (g_SampleDeliveryDone != nullptr)
        g_SampleDeliveryDone();
}

void Traffic::MergeSample(const Traffic& sample)
{
    MergeSlots(sample.m_SampleSlots.data(), sample.m_SampleSlots.data() + sample.m_SampleSlots.size());
}

void Traffic::MergeSlots(const SampleSlot* first, const SampleSlot* last)
{
    std::size_t added = 0;
    for (const SampleSlot& slot : std::span(first, last)) {
        Tuple& tuple = *slot.m_Tuple;
        // A tuple new in this sample has no conversation of its own here:
        // only another tuple's can take its counts.
        auto* mine = slot.m_NewTuple ? FindForNewTuple(tuple) : static_cast<Conversation*>(FindForModel(tuple));
        if (mine != nullptr) {
            mine->AddTraffic(slot.m_Traffic);
            continue;
        }
        // A new conversation holds the sample's traffic and times, as a copy
        // of a conversation of the sample would.
        try {
            auto made = NewConversation(&tuple);
            made->CopyTraffic(slot.m_Traffic);
            if (Add(std::move(made)))
                ++added;
        } catch (const std::bad_alloc&) {
            // Left out of this set, as Merge leaves it out.
        }
    }
    m_LastMergeAdded = added;
}

void Traffic::TakeSample(Traffic& live)
{
    m_SampleSlots.swap(live.m_SampleSlots);
    m_SampleMark = NextLinkStamp();
    live.ClearSample();
}

void Traffic::ClearSample()
{
    m_SampleSlots.clear();
    m_SampleMark = NextLinkStamp();
}

// ---------------------------------------------------------------------------
// Flat counting

namespace {

constexpr std::size_t kFlatBlockBytes = 2048 * sizeof(Traffic::FlatRecord);

} // namespace

void* Traffic::TakeFlatBlock()
{
    static_assert(kFlatBlock == 2048);
#ifdef KORVANE_PLAIN_HEAP
    return ::operator new(kFlatBlockBytes);
#else
    return SlabStore<kFlatBlockBytes>::Allocate();
#endif
}

void Traffic::GiveFlatBlock(void* block) noexcept
{
#ifdef KORVANE_PLAIN_HEAP
    ::operator delete(block);
#else
    SlabStore<kFlatBlockBytes>::Free(block);
#endif
}

std::uint32_t Traffic::AppendFlat(Tuple* tuple, const TrafficData& traffic)
{
    const std::size_t position = m_FlatCount;
    if (position > 0xFFFFFFFEu)
        throw std::bad_alloc();
    if (m_FlatBlocks.size() == m_FlatBlocks.capacity())
        m_FlatBlocks.reserve(std::max<std::size_t>(8, m_FlatBlocks.capacity() * 2));
    if (position < kFlatBlock) {
        if (m_FlatHead.size() == m_FlatHead.capacity())
            m_FlatHead.reserve(std::min(kFlatBlock, std::max<std::size_t>(64, m_FlatHead.capacity() * 2)));
        m_FlatHead.emplace_back(tuple, traffic);
        if (m_FlatBlocks.empty())
            m_FlatBlocks.push_back(nullptr); // room reserved above
        m_FlatBlocks[0] = m_FlatHead.data();
    } else {
        const std::size_t block = position >> kFlatBlockBits;
        if (block == m_FlatBlocks.size())
            m_FlatBlocks.push_back(static_cast<FlatRecord*>(TakeFlatBlock())); // room reserved above
        ::new (&m_FlatBlocks[block][position & (kFlatBlock - 1)]) FlatRecord(tuple, traffic);
    }
    ++m_FlatCount;
    return static_cast<std::uint32_t>(position);
}

template <class F>
void Traffic::ForEachFlatRecord(F f) const
{
    if (IsSealed()) {
        SealedRecords::Reader reader(m_Sealed, 0);
        TrafficData traffic;
        for (std::size_t i = 0; i < m_FlatCount; ++i) {
            Tuple* tuple = reader.Next(traffic);
            if (!f(i, tuple, traffic))
                return;
        }
        return;
    }
    for (std::size_t i = 0; i < m_FlatCount; ++i) {
        const FlatRecord& record = GetFlatRecord(static_cast<std::uint32_t>(i));
        if (!f(i, record.m_Tuple, record.m_Traffic))
            return;
    }
}

TrafficData Traffic::SumFlat() const
{
    TrafficData sum;
    ForEachFlatRecord([&sum](std::size_t, Tuple*, const TrafficData& traffic) {
        sum.Add(traffic);
        return true;
    });
    return sum;
}

void Traffic::Materialize() const
{
    if (!m_Flat)
        return;
    auto& self = const_cast<Traffic&>(*this);
    bool room = true;
    try {
        m_Materialized.reserve(m_FlatCount);
    } catch (const std::bad_alloc&) {
        room = false; // the conversations made take the counts all the same
    }
    try {
        ForEachFlatRecord([&](std::size_t i, Tuple* tuple, const TrafficData& traffic) {
            if (i < m_Materialized.size()) {
                m_Materialized[i]->CopyTraffic(traffic);
                return true;
            }
            if (!room)
                return false;
            auto made = self.NewConversation(tuple);
            made->CopyTraffic(traffic);
            Conversation* conversation = made.get();
            if (!self.Add(std::move(made)))
                return false;
            m_Materialized.push_back(conversation);
            return true;
        });
    } catch (const std::bad_alloc&) {
        // The conversations stop here; the records stay.
    }
}

void Traffic::LeaveFlat()
{
    m_Unflat = true;
    if (!m_Flat)
        return;
    Materialize();
    m_Flat = false;
    DropFlat();
}

void Traffic::SealFlat() noexcept
{
    SealSome(m_FlatCount);
}

bool Traffic::SealSome(std::size_t most) noexcept
{
    if (!m_Flat || IsSealed() || m_FlatCount == 0)
        return true;
    const std::size_t from = m_Sealed.GetCount();
    const std::size_t left = m_FlatCount - from;
    std::size_t end = m_FlatCount;
    if (most < left) {
        // Whole groups, at least one.
        constexpr std::size_t kGroup = SealedRecords::kGroupRecords;
        const std::size_t slice = std::max<std::size_t>(1, (most + kGroup - 1) / kGroup) * kGroup;
        if (slice < left)
            end = from + slice;
    }
    try {
        m_Sealed.Append(end, [this](std::size_t i, Tuple*& tuple) -> const TrafficData& {
            const FlatRecord& record = GetFlatRecord(static_cast<std::uint32_t>(i));
            tuple = record.m_Tuple;
            return record.m_Traffic;
        });
    } catch (const std::bad_alloc&) {
        m_Sealed.Clear();
        return true; // the records stay as they are
    }
    if (m_Sealed.GetCount() < m_FlatCount)
        return false;
    // The records go; their number and the conversations made from them
    // stay.
    DropRecords();
    m_RecordsSealed = true;
    m_FlatGeneration = NextLinkStamp();
    return true;
}

void Traffic::DropRecords() noexcept
{
    for (std::size_t block = 1; block < m_FlatBlocks.size(); ++block) {
        const std::size_t count = std::min(kFlatBlock, m_FlatCount - block * kFlatBlock);
        std::destroy_n(m_FlatBlocks[block], count);
        GiveFlatBlock(m_FlatBlocks[block]);
    }
    std::vector<FlatRecord*>().swap(m_FlatBlocks);
    std::vector<FlatRecord>().swap(m_FlatHead);
}

void Traffic::DropFlat()
{
    DropRecords();
    m_Sealed.Clear();
    m_RecordsSealed = false;
    m_FlatCount = 0;
    m_Materialized.clear();
    m_FlatGeneration = NextLinkStamp();
}
