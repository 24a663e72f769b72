// Traffic: conversations of one data set and the accounting of a frame.
#include "capture/Traffic.h"
#include "foundation/ReserveForOneMore.h"

#include <new>

#include "capture/Environment.h"
#include "capture/Packet.h"

Traffic::Traffic(Environment* environment) : m_Environment(environment) {}

Traffic::~Traffic()
{
    Traffic::RemoveAll();
}

// A null environment is valid and stands for g_Environment, looked up at each call.
Environment& Traffic::GetEnvironment() const
{
    return m_Environment != nullptr ? *m_Environment : g_Environment;
}

std::unique_ptr<Conversation> Traffic::NewConversation(Tuple* tuple)
{
    return std::make_unique<Conversation>(tuple);
}

// Finds the frame's tuple, then the conversation of that tuple, creating one if needed, and counts
// the frame there. False means that it was not counted.
bool Traffic::AddPacket(Packet& packet)
{
    Conversation* conversation = nullptr;
    try {
        Tuple* tuple = GetEnvironment().GetPacketTuple(packet);
        if (tuple == nullptr)
            return false;
        conversation = FindConversation(*tuple);
        if (conversation == nullptr) {
            std::unique_ptr<Conversation> created = NewConversation(tuple);
            // The raw pointer is taken before ownership moves to Add. If Add refuses, the object
            // is gone, so the pointer must not be used.
            conversation = created.get();
            if (!Add(std::move(created)))
                return false;
        }
    } catch (const std::bad_alloc&) {
        // The frame is lost: what it had entered was taken out again.
        return false;
    }
    // Reached only with a conversation that is in the set.
    conversation->AddPacket(packet);
    return true;
}

Conversation* Traffic::FindConversation(const Tuple& tuple) const
{
    // The map answers by tuple pointer; a miss still goes through the base class's Find.
    const auto it = m_ByTuple.find(&tuple);
    if (it != m_ByTuple.end())
        return it->second;
    return static_cast<Conversation*>(Find(tuple));
}

std::unique_ptr<TAO> Traffic::CreateMember(const TAO& model)
{
    const auto* conversation = dynamic_cast<const Conversation*>(&model);
    if (conversation != nullptr)
        return std::make_unique<Conversation>(*conversation, SafeObject::PointerAssignment);
    // A bare tuple as the model: a conversation of that tuple.
    return std::make_unique<Conversation>(model.GetTuple());
}

Conversation* Traffic::FindOrAddConversation(const Conversation& model, bool* created)
{
    return static_cast<Conversation*>(FindOrAdd(model, created));
}

bool Traffic::Add(std::unique_ptr<TAO> member)
{
    auto* conversation = dynamic_cast<Conversation*>(member.get());
    if (conversation == nullptr)
        return false;
    // Done before the pool takes the member, so an exception here leaves the pool without it.
    ReserveForOneMore(m_ByTuple);
    if (!TAOPool::Add(std::move(member)))
        return false;
    // An existing entry stays: a second conversation of the same tuple joins the pool but not the
    // map.
    if (conversation->GetTuple() != nullptr)
        m_ByTuple.try_emplace(conversation->GetTuple(), conversation);
    return true;
}

bool Traffic::Remove(TAO* member)
{
    if (IndexOf(member) < 0)
        return false;
    auto* conversation = static_cast<Conversation*>(member);
    // Tuple and map state are read before the base removal; the member is not read after it.
    const Tuple* tuple = conversation->GetTuple();
    const auto it = m_ByTuple.find(tuple);
    const bool keyed = it != m_ByTuple.end() && it->second == conversation;
    if (keyed)
        m_ByTuple.erase(it);
    TAOPool::Remove(member);
    // With A and B on one tuple and A in the map, removing A enters B. Removing B leaves A's entry
    // alone.
    if (keyed) {
        // A later conversation of the same tuple takes the entry over.
        for (const auto& other : m_Members) {
            auto* candidate = static_cast<Conversation*>(other.get());
            if (candidate->GetTuple() == tuple) {
                m_ByTuple.emplace(tuple, candidate);
                break;
            }
        }
    }
    return true;
}

void Traffic::RemoveAll()
{
    // The map holds plain pointers to members, so it is emptied before they go.
    m_ByTuple.clear();
    TAOPool::RemoveAll();
}

void Traffic::CopyFrom(const Traffic& other)
{
    // Copying from itself would empty the source first.
    if (&other == this)
        return;
    RemoveAll();
    try {
        for (const auto& member : other.m_Members) {
            const auto& conversation = static_cast<const Conversation&>(*member);
            // Going through Add also fills the tuple map.
            Add(std::make_unique<Conversation>(conversation, SafeObject::PointerAssignment));
        }
    } catch (const std::bad_alloc&) {
        // The copy that failed was undone; the set stays shorter.
    }
}

void Traffic::Merge(const Traffic& other)
{
    for (const auto& member : other.m_Members) {
        const auto& conversation = static_cast<const Conversation&>(*member);
        bool created = false;
        Conversation* mine = FindOrAddConversation(conversation, &created);
        // A created member is already a copy of the other's conversation; adding again would count
        // it twice. An existing 5 frames plus 3 gives 8, a new one stays at 3.
        if (mine != nullptr && !created)
            mine->AddConversation(conversation);
    }
}
