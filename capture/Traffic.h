// Traffic: the conversations counted in one data set, and the per-frame road
// from a decoded packet to the conversation of its tuple: the environment
// gives the frame's tuple, the conversation of that tuple is found (one hash
// look-up by tuple) or created, and it counts the frame. A frame whose tuple
// and conversation are known allocates nothing. Monitor thread only.
#pragma once

#include <memory>
#include <unordered_map>

#include "capture/Conversation.h"
#include "capture/TuplePool.h"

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
    Environment* m_Environment;
    // Tuple -> the first conversation holding that very tuple.
    std::unordered_map<const Tuple*, Conversation*> m_ByTuple;
};
