// ConversationReplyMirror: the rows a receiver keeps of one conversation
// action whose replies come as changes. A full reply's rows are taken over
// (they move out of the reply); a change reply is applied to the rows kept,
// which then read exactly as a full reply of that moment would. Replies of
// an action that sends full rows every time (sequence 0) are read as they
// are and nothing is kept.
//
// A change reply whose sequence number does not follow the last one taken
// means a reply was lost on the way (or skipped by the receiver): the rows
// are out of date, and stay so until the next full reply, which the
// receiver asks the monitor for (ResyncWanted).
//
// One receiving thread only; the rows are its own.
#pragma once

#include <cstdint>
#include <memory>

#include "monitor/ConversationArray.h"

class MonitorConversationReply;

class ConversationReplyMirror {
public:
    enum Outcome : std::int32_t {
        OUTCOME_PLAIN = 0,   // a reply of full rows every time: read the reply
        OUTCOME_FULL = 1,    // the rows were replaced by the reply's
        OUTCOME_APPLIED = 2, // the changes were applied to the rows kept
        OUTCOME_GAP = 3,     // a reply is missing: the rows are out of date
    };

    // Takes the reply (a full reply of a change stream is left without
    // rows). GetRows() then gives what to read: the reply's own rows for
    // OUTCOME_PLAIN, the kept rows otherwise, null while out of date.
    Outcome Take(const MonitorConversationReply& reply);
    // The rows to read after the last Take; null before the first full
    // reply and after a gap.
    const ConversationArray* GetRows() const
    {
        if (m_Plain != nullptr)
            return m_Plain;
        return m_Stale ? nullptr : m_Rows.get();
    }
    // True once after a gap was found: the receiver asks for a full reply.
    bool TakeResyncWanted()
    {
        const bool wanted = m_ResyncWanted;
        m_ResyncWanted = false;
        return wanted;
    }
    // The rows kept move to the caller (null when there are none or they are
    // out of date); the mirror is left empty.
    std::unique_ptr<ConversationArray> TakeRows();
    // Forgets the rows (the request was cancelled or posted anew).
    void Reset();

private:
    std::unique_ptr<ConversationArray> m_Rows;
    // The rows of the last plain reply (valid while that reply lives).
    const ConversationArray* m_Plain = nullptr;
    std::uint64_t m_Identifier = 0;
    std::uint32_t m_Sequence = 0;
    bool m_Stale = false;
    bool m_ResyncWanted = false;
};
