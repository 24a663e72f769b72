// ConversationReplyMirror: full replies taken over, change replies applied.
#include "monitor/ConversationReplyMirror.h"

#include "monitor/MonitorConversationReply.h"

ConversationReplyMirror::Outcome ConversationReplyMirror::Take(const MonitorConversationReply& reply)
{
    m_Plain = nullptr;
    ConversationArray* rows = reply.GetArray();
    if (reply.GetSequence() == 0) {
        m_Rows.reset();
        m_Stale = false;
        m_Plain = rows;
        return OUTCOME_PLAIN;
    }
    if (!reply.IsDelta()) {
        auto taken = std::make_unique<ConversationArray>();
        taken->TakeElements(*rows);
        m_Rows = std::move(taken);
        m_Identifier = reply.GetIdentifier();
        m_Sequence = reply.GetSequence();
        m_Stale = false;
        return OUTCOME_FULL;
    }
    if (m_Stale)
        return OUTCOME_GAP;
    const bool follows = m_Rows && m_Identifier == reply.GetIdentifier() && reply.GetSequence() == m_Sequence + 1;
    if (!follows || !m_Rows->ApplyChanges(*rows)) {
        // The rows kept miss a change (or no longer have the shape the
        // change was made for): out of date until a full reply comes.
        m_Stale = true;
        m_ResyncWanted = true;
        return OUTCOME_GAP;
    }
    m_Sequence = reply.GetSequence();
    return OUTCOME_APPLIED;
}

std::unique_ptr<ConversationArray> ConversationReplyMirror::TakeRows()
{
    std::unique_ptr<ConversationArray> rows = m_Stale ? nullptr : std::move(m_Rows);
    Reset();
    return rows;
}

void ConversationReplyMirror::Reset()
{
    m_Rows.reset();
    m_Plain = nullptr;
    m_Identifier = 0;
    m_Sequence = 0;
    m_Stale = false;
    m_ResyncWanted = false;
}
