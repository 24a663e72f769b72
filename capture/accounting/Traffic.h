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
#include "foundation/OpenHashMap.h"
#include "capture/accounting/TuplePool.h"

class Environment;
class Packet;

class Traffic : public TAOPool {
public:
    // Frames are accounted under the tuples of `environment` (the live
    // environment unless a test or tool brings its own).
    explicit Traffic(Environment* environment = nullptr);
    ~Traffic() override;

    Environment& GetEnvironment() const;
    void SetEnvironment(Environment* environment) { m_Environment = environment; }

    // Counts one frame in the conversation of its tuple. False when the
    // frame is lost because memory ran out (counted nowhere; the tables are
    // as they were before it).
    bool AddPacket(Packet& packet);

    // A conversation sharing the model's tuple, with its traffic and times.
    std::unique_ptr<TAO> CreateMember(const TAO& model) override;
    // FindOrAdd of a conversation model.
    Conversation* FindOrAddConversation(const Conversation& model, bool* created = nullptr);
    // The conversation of a tuple: that very tuple's, else the first whose
    // tuple matches it on every field; null when none.
    Conversation* FindConversation(const Tuple& tuple) const;

    bool Add(std::unique_ptr<TAO> member) override;
    bool Remove(TAO* member) override;
    void RemoveAll() override;

    // Empties this set, then appends a copy (shared tuple, copied traffic
    // and times) of each of the other's conversations in order. When memory
    // runs out the copying ends there; the copies made so far stay.
    void CopyFrom(const Traffic& other);
    // Each of the other's conversations is found or added here; one found
    // adds the other's traffic. A conversation that cannot be added for
    // lack of memory is left out.
    void Merge(const Traffic& other);

    Conversation* GetConversation(int position) const { return static_cast<Conversation*>(GetAt(position)); }

protected:
    // A new conversation of the tuple (the one place a frame allocates one).
    virtual std::unique_ptr<Conversation> NewConversation(Tuple* tuple);

private:
    // The one place the set's look-up caches are invalidated (the links in
    // the tuple pool's entries, m_ByTuple and m_Shapes): for a member about
    // to leave, its entries go (a later conversation of its tuple takes the
    // m_ByTuple entry over); with null, on emptying, everything goes.
    void InvalidateCaches(Conversation* leaving);
    // A new stamp for the conversation links this set keeps in the tuple
    // pool's entries: every link made before is void from now on.
    void RenewStamp();
    // The key of a tuple in m_Shapes: its fields without the destination.
    static TupleFields ShapeOf(const Tuple& tuple);
    // Whether m_Shapes can stand in for Find.
    bool ShapesUsable() const { return m_ShapesChanges == Tuple::GetFieldChanges(); }
    // Find of a tuple through m_Shapes: the first conversation of the tuple's
    // shape that matches it on every field.
    Conversation* FindByShape(const Tuple& tuple) const;
    // Records a new member under the shape of its tuple; a memory exception
    // leaves m_Shapes unusable.
    void NoteShape(Conversation& conversation);
    // Takes a member out of the list of its shape (O(1): the member knows
    // its entry).
    void ForgetShape(const Conversation& conversation);
    // The conversation m_ByTuple holds for that very tuple, or null. An
    // entry whose conversation no longer holds the tuple is dropped.
    Conversation* FindKeyed(const Tuple* tuple);

    Environment* m_Environment;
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
    // The members by the shape of their tuple (the source host pointer and
    // the eight numbers), each list in member order. Find can only give a
    // member of the tuple's own shape: it walks the list of the tuple's
    // session and source host pointer, and a match needs every number
    // equal. So the first member of the shape's list that matches is Find's
    // answer, found without walking the members of other shapes.
    // Beside each member, its tuple's destination: members of one shape
    // differ only there, so while the shapes are trusted a member matches a
    // tuple of its shape exactly when Tuple::HostsMatch accepts the two
    // destinations, and the walk reads neither member nor tuple.
    // A member that leaves leaves a hole (null conversation) so that the
    // others keep their order; each member knows its entry
    // (Conversation::m_ShapeSlot), and holes are squeezed out once they
    // outnumber the entries.
    struct ShapeEntry {
        Conversation* m_Conversation;
        const HostAddress* m_Destination;
    };
    struct ShapeList {
        std::vector<ShapeEntry> m_Entries;
        std::size_t m_Count = 0; // entries that are no hole
    };
    OpenHashMap<TupleFields, ShapeList, TupleFieldsHash> m_Shapes;
    // Tuple::GetFieldChanges when the set was last emptied. Once it differs
    // (a pooled tuple was changed, or a pooled conversation took another
    // tuple or none, so a member's shape may no longer be that of its list)
    // or a shape could not be stored (kShapesUnusable), the
    // shapes are not trusted until the set is emptied again.
    static constexpr std::uint64_t kShapesUnusable = ~std::uint64_t{0};
    std::uint64_t m_ShapesChanges = 0;
};
