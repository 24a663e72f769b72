// MonitorStatisticReply: the reply of a statistic action: a snapshot of its
// rows that shares nothing with the action (each row's statistic is copied,
// and each selector with its hosts), so that the receiving thread can read
// and delete it at any later time, after the action and the host table are
// gone.
#pragma once

#include <cstdint>
#include <string>

#include "monitor/MonitorActionReply.h"
#include "monitor/StatisticArray.h"

class MonitorActionSet;

class MonitorStatisticReply : public MonitorActionReply {
public:
    // A merged action: a copy of every element of the array, in order.
    MonitorStatisticReply(std::uint64_t identifier, const StatisticArray& array, std::int32_t mode,
                          const TimeRange& range);
    // A discrete action: one row per sub-action, in order, each a copy of
    // that sub-action's first element (a sub-action without one gives no
    // row). Without sub-actions the array is empty.
    MonitorStatisticReply(std::uint64_t identifier, const MonitorActionSet* subActions, std::int32_t mode,
                          const TimeRange& range);
    MonitorStatisticReply(const MonitorStatisticReply&) = delete;
    MonitorStatisticReply& operator=(const MonitorStatisticReply&) = delete;
    ~MonitorStatisticReply() override = default;

    // The rows; never null (an empty array when there are none).
    const StatisticArray* GetArray() const;

    std::string FormatDump(std::uint32_t flags = 0, int level = 0) const override;
    std::string FormatDumpWithAddress(std::uint32_t flags = 0, int level = 0) const override;
    std::string FormatClassName(std::uint32_t flags = 0, int level = 0) const override;
    std::string FormatMembers(std::uint32_t flags = 0, int level = 0, bool trailing = false) const override;
    std::string FormatMemberHeader(std::uint32_t flags = 0, int level = 0, bool trailing = false) const override;

    static const MemberDumpTable<MonitorStatisticReply> s_MemberTable;
};
