// MonitorTrendReply: the initialize and update replies of a trend: the
// trend's identifier, the reply mode, an empty time range and a snapshot of
// the trend's rows (one per element of a merged trend, one per sub-action
// of a discrete one).
#pragma once

#include <cstdint>
#include <string>

#include "monitor/MonitorStatisticReply.h"

class MonitorTrendReply : public MonitorStatisticReply {
public:
    using MonitorStatisticReply::MonitorStatisticReply;
    ~MonitorTrendReply() override = default;

    std::string FormatClassName(std::uint32_t flags = 0, int level = 0) const override;

    static const MemberDumpTable<MonitorTrendReply> s_MemberTable;
};
