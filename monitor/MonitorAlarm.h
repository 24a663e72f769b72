// MonitorAlarm: the standing query behind a configured event: a periodic
// statistic action that, at the end of every period, reduces its rows to
// one number (the sum of their values) and evaluates its thresholds with
// it. Unlike a trend it sends an update only when a threshold fired; the
// update carries copies of the thresholds that fired. Installed alarms live
// in g_AlarmPool, the first pool of every tick.
//
// A merged alarm holds its thresholds itself; a discrete alarm's thresholds
// live in its sub-actions (one copy each), its own list stays empty.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "monitor/AlarmThresholds.h"
#include "monitor/MonitorAlarmReply.h"
#include "monitor/MonitorStatistic.h"

class MonitorAlarm : public MonitorStatistic {
public:
    // A periodic statistic action (each evaluation sees one period of
    // traffic) with no thresholds yet.
    MonitorAlarm(std::uint64_t identifier, std::int32_t attachMode, std::int32_t scope, std::int32_t target,
                 const TimeSpan& period, std::uint32_t repetitions, const DataSetClock& clock = GetSteadyWallClock());
    // The sub-action of the parent for its selection at the index, with no
    // thresholds.
    MonitorAlarm(MonitorAlarm& parent, int selectionIndex);
    ~MonitorAlarm() override = default;

    // Leaves g_AlarmPool (which detaches it from every tuple) and deletes
    // itself; nothing may touch it afterwards.
    void Uninstall() override;
    // The period's end: the thresholds are evaluated and, when one fired,
    // an update with copies of the fired thresholds is sent. Running out of
    // memory or a failed post loses this update only; the alarm goes on.
    void SendUpdate() override;
    // The initialize reply: the rows, no thresholds. A failed post loses
    // it; running out of memory passes on (the install handler then drops
    // the alarm).
    void SendInitialize() override;
    // A MonitorAlarm for the selection at the index.
    std::unique_ptr<MonitorAction> CloneForSelection(int selectionIndex) override;
    // The install handler's first step: the statistic parameters and the
    // link capacity. An alarm that evaluates only once (repetitions 1)
    // then measures from now on: its due time stays on the period grid, so
    // what it sees is the rest of the current period, and its rows take
    // that span as their interval (and link capacity), so the one rate it
    // evaluates is the rate of the traffic it saw. With less than the
    // shortest period left it measures the rest and the whole next period.
    void PrepareAdapters(const AdapterSet* adapters) override;

    // Merged: the list evaluated with the sum of the rows' values. Other
    // alarms: every sub-action's evaluation, all of them. True when any
    // threshold fired.
    virtual bool EvaluateThresholds();
    // Merged: the list takes the threshold (its index becomes its
    // position); true. Other alarms: every sub-action, in order, takes a
    // copy, until one refuses; the given threshold is then deleted and the
    // last answer returned (false without sub-actions). Running out of
    // memory frees the copy in hand and the given threshold and passes on.
    virtual bool AddThreshold(std::unique_ptr<AlarmThreshold> threshold);

    const AlarmThresholds& GetThresholds() const { return m_Thresholds; }
    // A reply of the rows as they stand, with copies of the fired
    // thresholds of `thresholds` (the alarm's own list for an update, an
    // empty one for the initialize reply). A discrete alarm adds the fired
    // thresholds of its sub-actions after its own.
    std::unique_ptr<MonitorAlarmReply> MakeReply(std::int32_t mode, const AlarmThresholds& thresholds) const;

    std::string FormatClassName(std::uint32_t flags = 0, int level = 0) const override;
    std::string FormatMembers(std::uint32_t flags = 0, int level = 0, bool trailing = false) const override;
    std::string FormatMemberHeader(std::uint32_t flags = 0, int level = 0, bool trailing = false) const override;

    static const MemberDumpTable<MonitorAlarm> s_MemberTable;

private:
    // The rows (and the template, and every sub-action's rows) measure over
    // `interval`, with `share` of the link capacity of one period.
    void SetMeasuredInterval(const TimeSpan& interval, double share);

    AlarmThresholds m_Thresholds;
};
