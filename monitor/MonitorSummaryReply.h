// MonitorSummaryReply: the reply of a summary action: deep copies of its
// reported elements with their windows (hosts copied), which the receiver
// owns outright.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "foundation/Timestamp.h"
#include "monitor/MonitorActionReply.h"
#include "monitor/SummaryArray.h"

class MonitorActionSet;

class MonitorSummaryReply final : public MonitorActionReply {
public:
    // A merged action: a copy of its array.
    MonitorSummaryReply(std::uint64_t identifier, const SummaryArray& array, std::int32_t mode,
                        const TimeRange& range);
    // A discrete action: with merge replies one element, a copy of the first
    // sub-action's first element to which every further sub-action's first
    // element is added window by window; without, one copy of each
    // sub-action's first element in sub-action order. Without sub-actions
    // the array is there and empty.
    MonitorSummaryReply(std::uint64_t identifier, const MonitorActionSet* subActions, bool mergeReplies,
                        std::int32_t mode, const TimeRange& range);
    ~MonitorSummaryReply() override = default;

    SummaryArray* GetArray() const { return static_cast<SummaryArray*>(m_Array.get()); }
    const Timestamp& GetTimeStamp() const { return m_TimeStamp; }

    std::string FormatClassName(std::uint32_t flags = 0, int level = 0) const override;
    std::string FormatMembers(std::uint32_t flags = 0, int level = 0, bool trailing = false) const override;
    std::string FormatMemberHeader(std::uint32_t flags = 0, int level = 0, bool trailing = false) const override;

    static const MemberDumpTable<MonitorSummaryReply> s_MemberTable;

private:
    // Left at the null time.
    Timestamp m_TimeStamp;
};
