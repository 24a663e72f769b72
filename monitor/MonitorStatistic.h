// MonitorStatistic: the common base of the statistic actions (trends and
// alarms): every row is a StatisticElement that counts the frames of its
// selection into one MonitorDataStatistic, built from the action's period
// and statistic parameters; a periodic action starts every period from
// zero, a cumulative one keeps counting.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "monitor/MonitorAction.h"
#include "monitor/StatisticArray.h"
#include "monitor/StatisticElement.h"

class MonitorStatistic : public MonitorAction {
public:
    ~MonitorStatistic() override = default;

    std::string FormatClassName(std::uint32_t flags = 0, int level = 0) const override;
    std::string FormatMembers(std::uint32_t flags = 0, int level = 0, bool trailing = false) const override;
    std::string FormatMemberHeader(std::uint32_t flags = 0, int level = 0, bool trailing = false) const override;

    // The key value, for the action's key bits, of the selector of the
    // element at the position: the host for KEY_Source and KEY_Destination,
    // the field's number otherwise. A position without an element gives
    // the open value (every frame passes).
    MonitorElementKey GetElementKey(int position) const override;
    // Nothing: a statistic action counts from its installation on.
    void LoadCumulative(ActiveDataSet& dataSet, const Traffic& source) override;
    // Nothing.
    void LoadHistory(ActiveDataSet& dataSet) override;
    // A periodic action clears its rows after each update; a cumulative one
    // keeps counting (a reset that is not forced).
    void FinishPeriod() override;
    // A copy of the template (a StatisticElement) with copy mode 1; null
    // for any other kind of row.
    std::unique_ptr<MonitorActionElement> CreateElement(const MonitorActionElement& templateElement) const override;

    // One element for all selections (or, for a selection with an open
    // field, the template of one element per value of that field). False
    // without a selection.
    virtual bool SelectMerged();
    // One sub-action per selection, each with its own element; with one
    // selection the same as SelectMerged. False without a selection.
    virtual bool SelectDiscrete();

    // The rows (m_Data, always a StatisticArray).
    StatisticArray* GetStatisticArray() const { return static_cast<StatisticArray*>(m_Data.get()); }

    static const MemberDumpTable<MonitorStatistic> s_MemberTable;

protected:
    // The MonitorAction with an empty StatisticArray as its rows.
    MonitorStatistic(std::uint64_t identifier, std::int32_t attachMode, std::int32_t scope, std::int32_t target,
                     std::int32_t dataType, const TimeSpan& period, std::uint32_t repetitions,
                     const DataSetClock& clock = GetSteadyWallClock());
    // The MonitorAction's sub-action for the parent's selection at the
    // index, with an empty StatisticArray.
    MonitorStatistic(MonitorStatistic& parent, int selectionIndex);

    // A new element from the action's period, mode, evaluation and rate
    // base.
    std::unique_ptr<StatisticElement> NewElement() const;
};
