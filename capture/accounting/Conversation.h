// Conversation: a tuple with the traffic counted under it in one data set.
// Its TAO times are the conversation's first and last time. Usually it
// refers to the shared tuple of the environment's tuple pool; a copy made
// with a copy mode other than 4 owns a tuple of its own. Monitor thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "capture/accounting/TrafficData.h"
#include "capture/accounting/Tuple.h"

class Packet;

// Final: the pools tell a conversation by its exact type (typeid), and
// calls through a Conversation need no virtual table. Conversations come
// from a slab store: a frame that opens a flow makes one in each data set.
class Conversation final : public TAO, public SlabAllocated<Conversation> {
public:
    // Refers to the tuple (not owned); traffic empty, times null.
    explicit Conversation(Tuple* tuple);
    // Assign (model, copy mode).
    Conversation(const Conversation& model, std::int32_t copyMode);
    // Deletes the tuple when the conversation owns it.
    ~Conversation() override;

    Conversation(const Conversation&) = delete;
    Conversation& operator=(const Conversation&) = delete;

    Tuple* GetTuple() const override { return m_Tuple; }
    bool OwnsTuple() const { return m_Tuple != nullptr && m_Tuple->IsOwnedBy(this); }
    const TrafficData& GetTraffic() const { return m_Traffic; }

    void ClearTraffic() { m_Traffic.Clear(); }
    void ResetTraffic() { m_Traffic.Reset(); }
    // Takes the traffic; the conversation's times become the traffic's.
    void CopyTraffic(const TrafficData& traffic);
    // Copy mode 4 refers to the model's tuple; any other mode makes a tuple
    // of its own copied from the model's with that host copy mode. Then
    // CopyTraffic (model's traffic). When memory runs out the conversation
    // is left without a tuple and the exception passes on.
    void Assign(const Conversation& model, std::int32_t copyMode);
    // Adds the traffic (or the other's); the times follow the traffic's.
    void AddTraffic(const TrafficData& traffic);
    void AddConversation(const Conversation& other) { AddTraffic(other.m_Traffic); }
    // Subtracts the counters; the times stay.
    void SubtractTraffic(const TrafficData& traffic) { m_Traffic.Subtract(traffic); }
    void SubtractConversation(const Conversation& other) { m_Traffic.Subtract(other.m_Traffic); }
    // One frame: the last time becomes the frame's (the first frame also
    // sets the first time), the traffic counts it, and the tuple is stamped
    // and hands the frame to its attached actions.
    void AddPacket(Packet& packet);
    // Deletes the tuple when the conversation owns it; the pointer becomes
    // null. On a pooled conversation this counts as a change of its tuple
    // (Tuple::GetFieldChanges).
    void ReleaseTuple();
    // Asks for the cache lines AddPacket updates for every frame: the run
    // from the conversation's times through the tuple pointer to the
    // traffic's times and totals (72 bytes). On the slab's 8-byte
    // alignment such a run touches at most two lines, those of its first
    // and its last field.
    void PrefetchFrameFields() const
    {
        __builtin_prefetch(&m_FirstTime, 1);
        m_Traffic.PrefetchTotals();
    }
    // The same for the counter of a frame of this length's size class.
    void PrefetchSizeClass(std::uint32_t frameLength) const { m_Traffic.PrefetchSizeClass(frameLength); }

private:
    // The set's tuple map enters a conversation under its tuple and records
    // that key here, so the entry can go with the conversation even after
    // the conversation let that tuple go or took another.
    friend class Traffic;

    void TakeTrafficTimes();
    // ReleaseTuple without counting a change (destruction, Assign).
    void DropTuple();

    Tuple* m_Tuple = nullptr;
    TrafficData m_Traffic;
    // The key of this conversation's entry in its set's tuple map; null
    // when it has none.
    const Tuple* m_KeyedTuple = nullptr;
    // Its entries in its set's look-up by shape (see Traffic): two chains in
    // member order through the members, that of its shape and destination
    // kind (m_Kind...) and that of its shape and destination addresses
    // (m_Same...). The first of a chain has the last as its m_...Prev, the
    // last a null m_...Next.
    Conversation* m_KindNext = nullptr;
    Conversation* m_KindPrev = nullptr;
    Conversation* m_SameNext = nullptr;
    Conversation* m_SamePrev = nullptr;
    // The key of its chain of equal addresses (valid while m_SamePrev is
    // set).
    std::uint64_t m_SameKey = 0;
    // Its rank in member order among the set's entered members, times 16,
    // plus its destination kind; 0 while it is not entered.
    std::uint64_t m_ShapeOrder = 0;
    // On the first member of a shape's own kind chain: bit k set while the
    // shape has a member of kind k (the set's entry for the shape).
    std::uint16_t m_ShapeKinds = 0;
};
