// MonitorTrend: the standing query behind a trend chart: a statistic action
// that reports the values of its rows at every period boundary, without any
// condition: an initialize reply on activation, an update reply every
// period, each carrying a MonitorTrendReply to the requesting thread.
// Installed trends live in g_TrendPool.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "monitor/MonitorStatistic.h"
#include "monitor/MonitorTrendReply.h"

class MonitorTrend : public MonitorStatistic {
public:
    MonitorTrend(std::uint64_t identifier, std::int32_t attachMode, std::int32_t scope, std::int32_t target,
                 std::int32_t dataType, const TimeSpan& period, std::uint32_t repetitions,
                 const DataSetClock& clock = GetSteadyWallClock());
    // The sub-action of the parent for its selection at the index.
    MonitorTrend(MonitorTrend& parent, int selectionIndex);
    ~MonitorTrend() override = default;

    // Leaves g_TrendPool (which detaches it from every tuple) and deletes
    // itself; nothing may touch it afterwards.
    void Uninstall() override;
    // An update reply with the rows as they stand. A failed post or running
    // out of memory loses this period's values for the receiver; the trend
    // goes on.
    void SendUpdate() override;
    // The initialize reply. A failed post loses it; running out of memory
    // passes on (the install handler then drops the trend).
    void SendInitialize() override;
    // A MonitorTrend for the selection at the index.
    std::unique_ptr<MonitorAction> CloneForSelection(int selectionIndex) override;

    // A snapshot of the rows: the elements of a merged trend, the first
    // element of each sub-action otherwise.
    std::unique_ptr<MonitorTrendReply> MakeReply(std::int32_t mode) const;

    std::string FormatClassName(std::uint32_t flags = 0, int level = 0) const override;

    static const MemberDumpTable<MonitorTrend> s_MemberTable;

private:
    template <class Message>
    void Send(std::int32_t mode);
};
