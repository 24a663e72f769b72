// MonitorAlarmReply: the initialize and update replies of an alarm: the
// snapshot of the alarm's rows (as every statistic reply) and copies of the
// thresholds that fired in the evaluation that produced the reply,
// renumbered 0, 1, ... in their order. The initialize reply carries none.
// The copies are the receiver's own: nothing points back into the alarm.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "monitor/AlarmThresholds.h"
#include "monitor/MonitorStatisticReply.h"

class MonitorActionSet;

class MonitorAlarmReply : public MonitorStatisticReply {
public:
    // A merged alarm: a copy of every row, and a copy of every threshold of
    // the list whose upper or lower level fired. When memory runs out what
    // was copied is freed and the exception passes on.
    MonitorAlarmReply(std::uint64_t identifier, const StatisticArray& array, const AlarmThresholds& thresholds,
                      std::int32_t mode, const TimeRange& range);
    // A discrete alarm: one row per sub-action, and the fired thresholds of
    // the list as above.
    MonitorAlarmReply(std::uint64_t identifier, const MonitorActionSet* subActions,
                      const AlarmThresholds& thresholds, std::int32_t mode, const TimeRange& range);
    MonitorAlarmReply(const MonitorAlarmReply&) = delete;
    MonitorAlarmReply& operator=(const MonitorAlarmReply&) = delete;
    ~MonitorAlarmReply() override = default;

    // Appends a copy of every threshold of the list that fired, in order;
    // each copy's index is its position among the copies.
    void CopyFiredThresholds(const AlarmThresholds& thresholds);

    std::size_t GetThresholdCount() const { return m_Thresholds.GetSize(); }
    // The copied threshold at the index; null outside the list. Its
    // GetCurrentValueAsInt is the value as the user interface takes it.
    const AlarmThreshold* GetThreshold(std::size_t index) const { return m_Thresholds.GetAt(index); }
    const AlarmThresholds& GetThresholds() const { return m_Thresholds; }

    std::string FormatDump(std::uint32_t flags = 0, int level = 0) const override;
    std::string FormatDumpWithAddress(std::uint32_t flags = 0, int level = 0) const override;
    std::string FormatClassName(std::uint32_t flags = 0, int level = 0) const override;
    std::string FormatMembers(std::uint32_t flags = 0, int level = 0, bool trailing = false) const override;
    std::string FormatMemberHeader(std::uint32_t flags = 0, int level = 0, bool trailing = false) const override;

    static const MemberDumpTable<MonitorAlarmReply> s_MemberTable;

private:
    AlarmThresholds m_Thresholds;
};
