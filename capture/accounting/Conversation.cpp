// Conversation: traffic of one tuple in one data set.
#include "capture/accounting/Conversation.h"

#include <memory>

#include "capture/decode/Packet.h"

Conversation::Conversation(Tuple* tuple) : TAO(SafeObject::PointerAssignment), m_Tuple(tuple) {}

Conversation::Conversation(const Conversation& model, std::int32_t copyMode) : TAO(copyMode)
{
    // m_Tuple is still null from its initializer, so Assign finds no earlier tuple to let go.
    Assign(model, copyMode);
}

Conversation::~Conversation()
{
    DropTuple();
}

void Conversation::ReleaseTuple()
{
    // Only a pooled conversation that really holds a tuple counts as a change; the test must come
    // before DropTuple clears the pointer.
    if (GetOwner() != nullptr && m_Tuple != nullptr)
        Tuple::CountFieldChange();
    DropTuple();
}

void Conversation::DropTuple()
{
    SafeObject::ReleaseMember(m_Tuple, this);
}

void Conversation::TakeTrafficTimes()
{
    // The traffic's times replace the conversation's own, even ones set by AddPacket.
    m_FirstTime = m_Traffic.GetFirstTime();
    m_LastTime = m_Traffic.GetLastTime();
}

void Conversation::CopyTraffic(const TrafficData& traffic)
{
    m_Traffic.Copy(traffic);
    TakeTrafficTimes();
}

void Conversation::AddTraffic(const TrafficData& traffic)
{
    m_Traffic.Add(traffic);
    TakeTrafficTimes();
}

void Conversation::Assign(const Conversation& model, std::int32_t copyMode)
{
    if (&model == this)
        return;
    // A pooled conversation that takes another tuple changes its pool's
    // summary of tuples (Tuple::GetFieldChanges).
    if (GetOwner() != nullptr)
        Tuple::CountFieldChange();
    if (copyMode == SafeObject::PointerAssignment) {
        // When both already share the tuple it is kept: if this conversation owned it, dropping it
        // would delete the very tuple about to be taken.
        if (m_Tuple != model.m_Tuple) {
            DropTuple();
            m_Tuple = model.m_Tuple;
        }
    } else {
        // Copy first: the model may share this conversation's own tuple.
        std::unique_ptr<Tuple> copy;
        if (model.m_Tuple != nullptr)
            copy = std::make_unique<Tuple>(*model.m_Tuple, copyMode);
        DropTuple();
        if (copy != nullptr) {
            // Naming this conversation as owner is what makes DropTuple delete the copy later;
            // release() then ends the unique_ptr's claim, so it is deleted once.
            copy->SetOwner(this);
            m_Tuple = copy.release();
        }
    }
    CopyTraffic(model.m_Traffic);
}

void Conversation::AddPacket(Packet& packet)
{
    const Timestamp time = Timestamp::FromFileTime(packet.GetTime());
    m_LastTime = time;
    if (m_FirstTime.IsNull())
        m_FirstTime = time;
    m_Traffic.AddPacket(packet, this);
    // After ReleaseTuple there may be no tuple; the frame still counts in the traffic, and only
    // the stamping is skipped.
    if (m_Tuple != nullptr)
        m_Tuple->StampFromPacket(packet, this);
}
