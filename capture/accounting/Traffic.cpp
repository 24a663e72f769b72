// Traffic: conversations of one data set and the accounting of a frame.
#include "capture/accounting/Traffic.h"

#include <atomic>
#include <new>
#include <type_traits>
#include <typeinfo>

#include "capture/accounting/Environment.h"
#include "capture/decode/Packet.h"
#include "foundation/SqueezeHoles.h"

namespace {

// Link stamps of all conversation sets; 0 is never handed out (it marks a
// tuple without link). Sets may be made on any thread, so the counter is
// atomic; it is touched only when a set is made, removes or is emptied.
std::uint64_t NextLinkStamp()
{
    static std::atomic<std::uint64_t> s_Last{0};
    return s_Last.fetch_add(1, std::memory_order_relaxed) + 1;
}

} // namespace

Traffic::Traffic(Environment* environment)
    : m_Environment(environment), m_LinkStamp(NextLinkStamp()), m_ShapesChanges(Tuple::GetFieldChanges())
{
}

TupleFields Traffic::ShapeOf(const Tuple& tuple)
{
    TupleFields shape = tuple.GetFields();
    shape.m_Destination = nullptr;
    return shape;
}

void Traffic::NoteShape(Conversation& conversation)
{
    const Tuple* tuple = conversation.GetTuple();
    if (tuple == nullptr || !ShapesUsable())
        return;
    try {
        ShapeList* list = m_Shapes.TryEmplace(ShapeOf(*tuple), ShapeList{}).first;
        list->m_Entries.push_back(ShapeEntry{&conversation, tuple->GetDestination()});
        ++list->m_Count;
        conversation.m_ShapeSlot = static_cast<std::uint32_t>(list->m_Entries.size() - 1);
    } catch (const std::bad_alloc&) {
        m_ShapesChanges = kShapesUnusable;
    }
}

void Traffic::ForgetShape(const Conversation& conversation)
{
    const Tuple* tuple = conversation.GetTuple();
    if (tuple == nullptr || !ShapesUsable())
        return;
    const TupleFields shape = ShapeOf(*tuple);
    ShapeList* list = m_Shapes.Find(shape);
    if (list == nullptr)
        return;
    std::vector<ShapeEntry>& entries = list->m_Entries;
    const std::size_t at = conversation.m_ShapeSlot;
    if (at >= entries.size() || entries[at].m_Conversation != &conversation)
        return;
    // The entry becomes a hole, so the others keep their order; holes at
    // the end go at once, others when they outnumber the entries.
    entries[at].m_Conversation = nullptr;
    --list->m_Count;
    if (list->m_Count == 0) {
        m_Shapes.Erase(shape);
        return;
    }
    while (entries.back().m_Conversation == nullptr)
        entries.pop_back();
    if (entries.size() > 2 * list->m_Count + 8) {
        SqueezeHoles(
            entries, 0, [](const ShapeEntry& entry) { return entry.m_Conversation == nullptr; },
            [](const ShapeEntry& entry, std::size_t, std::size_t to) {
                entry.m_Conversation->m_ShapeSlot = static_cast<std::uint32_t>(to);
            });
    }
}

Conversation* Traffic::FindByShape(const Tuple& tuple) const
{
    const ShapeList* list = m_Shapes.Find(ShapeOf(tuple));
    if (list == nullptr)
        return nullptr;
    // Same shape: the numbers and the source host agree already.
    for (const ShapeEntry& entry : list->m_Entries) {
        if (entry.m_Conversation != nullptr && Tuple::HostsMatch(tuple.GetDestination(), entry.m_Destination))
            return entry.m_Conversation;
    }
    return nullptr;
}

void Traffic::RenewStamp()
{
    m_LinkStamp = NextLinkStamp();
}

Traffic::~Traffic()
{
    Traffic::RemoveAll();
}

Environment& Traffic::GetEnvironment() const
{
    return m_Environment != nullptr ? *m_Environment : g_Environment;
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
                conversation = ShapesUsable() ? FindByShape(*tuple) : static_cast<Conversation*>(Find(*tuple));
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

Conversation* Traffic::FindOrAddConversation(const Conversation& model, bool* created)
{
    return static_cast<Conversation*>(FindOrAdd(model, created));
}

bool Traffic::Add(std::unique_ptr<TAO> member)
{
    // Conversation is final: its exact type is the whole test.
    static_assert(std::is_final_v<Conversation>);
    if (member == nullptr || typeid(*member) != typeid(Conversation))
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
    InvalidateCaches(nullptr);
    TAOPool::RemoveAll();
}

void Traffic::InvalidateCaches(Conversation* leaving)
{
    // No link may lead to a conversation that is gone.
    RenewStamp();
    if (leaving == nullptr) {
        m_ByTuple.Clear();
        m_Unkeyed = 0;
        m_Shapes.Clear();
        m_ShapesChanges = Tuple::GetFieldChanges();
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
    other.ForEachMember([&](const TAO* member) {
        const auto& conversation = static_cast<const Conversation&>(*member);
        bool created = false;
        Conversation* mine = FindOrAddConversation(conversation, &created);
        if (mine != nullptr && !created)
            mine->AddConversation(conversation);
    });
}
