// SummaryStatistic: the statistic of a summary action over one interval of
// the history (IntervalSummary) and over a summary window; a
// MonitorDataStatistic that dumps under a class name of its own.
#pragma once

#include <cstdint>
#include <string>

#include "monitor/MonitorDataStatistic.h"

class SummaryStatistic : public MonitorDataStatistic {
public:
    SummaryStatistic() = default;
    SummaryStatistic(const SummaryStatistic& other) = default;
    SummaryStatistic& operator=(const SummaryStatistic&) = delete;
    SummaryStatistic(const TimeSpan& interval, std::int32_t mode, std::int32_t evaluation, double rateBase)
        : MonitorDataStatistic(interval, mode, evaluation, rateBase)
    {
    }
    SummaryStatistic(const TimeSpan& interval, double rateBase) : MonitorDataStatistic(interval, rateBase) {}
    ~SummaryStatistic() override = default;

    // The statistic's dump under "SummaryStatistic".
    std::string FormatDump(std::uint32_t flags = 0, int level = 0) const;
    std::string FormatDumpWithAddress(std::uint32_t flags = 0, int level = 0) const;
    std::string FormatClassName(std::uint32_t flags = 0, int level = 0) const;
    using MonitorDataStatistic::FormatMemberHeader;
    using MonitorDataStatistic::FormatMembers;
};
