// MonitorConversationReply: the initial or periodic reply of a conversation
// action: a deep copy of its rows (copy mode 2) that the receiver owns; the
// partner hosts are copies that nobody changes, shared with the monitor's
// later replies, so the receiver may keep them after the message is gone.
// An action that asks for it sends numbered replies, the updates with only
// the partners that changed (see IsDelta).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "monitor/ConversationArray.h"
#include "monitor/MonitorActionReply.h"

class MonitorActionSet;

class MonitorConversationReply final : public MonitorActionReply {
public:
    // Merged: a copy of the action's rows (copy mode 2). When memory runs
    // out the exception passes on.
    MonitorConversationReply(std::uint64_t identifier, const ConversationArray& array, std::int32_t mode,
                             const TimeRange& range);
    // Discrete: one row per sub-action, in sub-action order, each a copy
    // (copy mode 2) of that sub-action's first row; an empty array when there
    // are no sub-actions (null) or none has a row.
    MonitorConversationReply(std::uint64_t identifier, const MonitorActionSet* subActions, std::int32_t mode,
                             const TimeRange& range);
    // A copy (copy mode 2) of each of the rows, in order: in full, or, with
    // `delta`, each row with only what changed since the last reply.
    MonitorConversationReply(std::uint64_t identifier, const std::vector<const ConversationElement*>& rows,
                             std::int32_t mode, const TimeRange& range, bool delta);

    // Never null.
    ConversationArray* GetArray() const { return static_cast<ConversationArray*>(m_Array.get()); }

    // The replies of an action that sends only changes are numbered from 1
    // in the order they were made; 0: every reply of the action carries all
    // rows.
    std::uint32_t GetSequence() const { return m_Sequence; }
    // Whether the rows hold only what changed since the reply before
    // (ConversationList's changes copy); a full reply otherwise.
    bool IsDelta() const { return m_Delta; }
    void SetSequence(std::uint32_t sequence, bool delta)
    {
        m_Sequence = sequence;
        m_Delta = delta;
    }

    std::string FormatClassName(std::uint32_t flags = 0, int level = 0) const override;
    std::string FormatMembers(std::uint32_t flags = 0, int level = 0, bool trailing = false) const override;
    std::string FormatMemberHeader(std::uint32_t flags = 0, int level = 0, bool trailing = false) const override;

    static const MemberDumpTable<MonitorConversationReply> s_MemberTable;

private:
    std::uint32_t m_Sequence = 0;
    bool m_Delta = false;
};
