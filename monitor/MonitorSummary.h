// MonitorSummary: the standing query behind the summary tables of the
// displays and reports: for each selected object, at every end of a history
// interval, the traffic of several sliding windows of whole intervals (the
// displays ask for 5 minutes, 1 hour and 8 hours). At install the windows
// are back-filled from the data set's history through the action's record
// in each interval (IntervalSummary); while an interval is current the
// action counts its frames into its record there and into the windows; at
// every interval end each window counts the finished interval and drops the
// interval that slides out of it.
//
// Records are found by the action's stable key (SummaryActionKey), never
// kept across an interval change unchecked: after every history advance
// the monitor hands the action the new interval's set, and every tick
// checks that the action counts into a record of the current interval.
// Uninstall removes the action's records from every interval.
//
// Built on the requesting thread (constructor, windows, selections,
// SelectMerged or SelectDiscrete); from the post of its install message on,
// only the monitor thread touches it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "foundation/TimeSpan.h"
#include "monitor/MonitorAction.h"
#include "monitor/SummaryArray.h"
#include "monitor/SummaryList.h"

class IntervalData;
class IntervalSummary;
class IntervalSummarySet;
class MonitorSummaryReply;

// The interval history the windows are counted in: the data set's interval
// and the number of entries of its ring (the current one included).
struct SummaryHistoryShape {
    TimeSpan m_Interval{300'000, TimeUnitMilliseconds};
    std::int32_t m_Depth = 97;

    // The monitor's data set: 5-minute intervals over eight hours of history.
    static SummaryHistoryShape Monitor();
};

class MonitorSummary final : public MonitorAction {
public:
    // Target TARGET_LATEST, DATA_PERIODIC; no window yet, no current record,
    // merge replies off. The interval and history depth are those of the
    // data set the action will run on (the requester cannot read the
    // monitor's data set; the monitor's is the default).
    MonitorSummary(std::uint64_t identifier, std::int32_t attachMode, std::int32_t scope, const TimeSpan& period,
                   std::uint32_t repetitions, const DataSetClock& clock = GetSteadyWallClock(),
                   const SummaryHistoryShape& history = SummaryHistoryShape::Monitor());
    // A sub-action for the parent's selection at the index: the parent's
    // history reach, interval and depth; no template windows.
    MonitorSummary(MonitorSummary& parent, int selectionIndex);
    ~MonitorSummary() override;

    // Appends a window of `length` to the template windows (a zero length:
    // the whole history). Returns the largest window period before it; the
    // history reach takes the new window's period when that is larger.
    std::int32_t AddWindow(const TimeSpan& length);
    // Merge replies when there are two or more selections, which are then
    // split as SelectDiscrete does; one selection gets one merged element.
    // False without a selection.
    bool SelectMerged();
    // One sub-action per selection (one selection: one merged element).
    // False without a selection.
    bool SelectDiscrete();
    // After a history advance: the action (each sub-action) counts from now
    // on into its record in the new current interval's set. A record lost
    // on the way (memory ran out while copying) is made again there.
    void OnNewInterval(IntervalSummarySet& set);

    // Its records leave every interval of the history; then it leaves the
    // pool and is deleted.
    void Uninstall() override;
    // Into the current record (when the action has one), then into the
    // windows of the element concerned.
    void AccountPacket(const Packet& packet, TAO* conversation) override;
    void AccountSample(const TrafficData& traffic, TAO* conversation) override;
    // The element's selector's value of the action's key bits.
    MonitorElementKey GetElementKey(int position) const override;
    // One interval on.
    void ScheduleNextUpdate() override;
    // The attachment of every action, then with scope 2 the updates fall on
    // the interval ends of the data set (sub-actions too).
    void AttachToDataSet(ActiveDataSet& dataSet) override;
    // Nothing: the windows are back-filled from the history instead.
    void LoadCumulative(ActiveDataSet& dataSet, const Traffic& source) override;
    // The back-fill: the current record (the action's existing one when it
    // has one) and up to the largest window period - 1 intervals before it.
    void LoadHistory(ActiveDataSet& dataSet) override;
    // Checks that the action counts into a record of the current interval.
    void BeginTick() override;
    void SendUpdate() override;
    // The window step: every window drops the interval that leaves it.
    void FinishPeriod() override;
    void SendInitialize() override;
    std::unique_ptr<MonitorAction> CloneForSelection(int selectionIndex) override;
    // A copy (selector shared) of the template element.
    std::unique_ptr<MonitorActionElement> CreateElement(const MonitorActionElement& templateElement) const override;
    // Always: the windows are cleared and back-filled anew, and a new
    // initial reply is sent. True.
    bool Reset(bool force) override;
    // Removes every record of the action (each sub-action) from every
    // interval of its data set (the one it is attached to, else its
    // pool's); nothing without one. Uninstall does it, and so does the
    // pool that deletes the action without it.
    void RemoveRecords();

    SummaryArray* GetSummaryArray() const { return static_cast<SummaryArray*>(m_Data.get()); }
    const SummaryList* GetTemplateWindows() const { return m_TemplateWindows.get(); }
    IntervalSummary* GetCurrentRecord() const { return m_CurrentRecord; }
    std::int32_t GetHistoryReach() const { return m_HistoryReach; }
    const TimeSpan& GetInterval() const { return m_Interval; }
    std::int32_t GetHistoryDepth() const { return m_HistoryDepth; }
    bool GetMergeReplies() const { return m_MergeReplies; }
    ActiveDataSet* GetAttachedDataSet() const { return m_DataSet; }

    std::string FormatClassName(std::uint32_t flags = 0, int level = 0) const override;
    std::string FormatMembers(std::uint32_t flags = 0, int level = 0, bool trailing = false) const override;
    std::string FormatMemberHeader(std::uint32_t flags = 0, int level = 0, bool trailing = false) const override;

    static const MemberDumpTable<MonitorSummary> s_MemberTable;

private:
    // A template element: a copy of the template windows.
    std::unique_ptr<SummaryElement> MakeTemplateElement() const;
    // The largest period of the template windows (0 without any).
    std::int32_t GetLargestPeriod() const;
    // This action, or each sub-action of a discrete one.
    template <class Work>
    void ForEachCounting(Work&& work);
    // Makes sure the current record lies in the data set's current interval:
    // the action's record there, made when it has none. Null when memory
    // runs out.
    void FollowCurrentInterval();
    // The window step of one merged action.
    void StepWindows();
    // The reply of the action's elements.
    std::unique_ptr<MonitorSummaryReply> MakeReply(std::int32_t mode) const;
    // Removes every record of the action (each sub-action) from every
    // interval of the data set's history.
    void RemoveRecords(ActiveDataSet& dataSet);

    // The windows every element copies; null in sub-actions.
    std::unique_ptr<SummaryList> m_TemplateWindows;
    // The action's record in the current interval; not owned; null until
    // the action has attached.
    IntervalSummary* m_CurrentRecord = nullptr;
    // Where FollowCurrentInterval last found the current record in the
    // current interval: that interval, the record and the set edits then
    // (IntervalSummarySet::GetEdits). While all three stay, it is still so.
    const IntervalData* m_FollowedInterval = nullptr;
    const IntervalSummary* m_FollowedRecord = nullptr;
    std::uint64_t m_FollowedEdits = 0;
    // Before attaching: the largest window period. After the back-fill: the
    // relative index (0 or negative) of the oldest interval the windows
    // have taken in.
    std::int32_t m_HistoryReach = 0;
    TimeSpan m_Interval;
    std::int32_t m_HistoryDepth;
    bool m_MergeReplies = false;
    // The data set the action attached to (null before); not owned.
    ActiveDataSet* m_DataSet = nullptr;
};
