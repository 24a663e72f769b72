// MonitorConversationReply: the initial or periodic reply of a conversation
// action: a deep copy of its rows that the receiver owns outright, partner
// hosts included (copy mode 2), so it may keep them after the message is
// gone.
#pragma once

#include <cstdint>
#include <string>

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

    // Never null.
    ConversationArray* GetArray() const { return static_cast<ConversationArray*>(m_Array.get()); }

    std::string FormatClassName(std::uint32_t flags = 0, int level = 0) const override;
    std::string FormatMembers(std::uint32_t flags = 0, int level = 0, bool trailing = false) const override;
    std::string FormatMemberHeader(std::uint32_t flags = 0, int level = 0, bool trailing = false) const override;

    static const MemberDumpTable<MonitorConversationReply> s_MemberTable;
};
