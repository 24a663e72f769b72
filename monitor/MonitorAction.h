// MonitorAction: the common engine of the monitor's standing queries
// (trends, alarms, conversation lists, summaries): the selection and
// exception tuples, the rows ("elements") made from them (one merged row,
// one row per value of an open key field, or one sub-action per
// selection), the routing of packets to the rows, the statistic
// parameters and the display window. The kinds add what their rows hold and
// what their replies carry.
//
// Built on the requesting thread (constructor, selections, statistic
// parameters, the kind's selection into rows); from the post of its install
// message on, only the monitor thread touches it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "capture/accounting/TrafficData.h"
#include "capture/accounting/Tuple.h"
#include "monitor/MonitorActionArray.h"
#include "monitor/MonitorActionElement.h"
#include "monitor/MonitorActionSet.h"
#include "monitor/MonitorData.h"
#include "monitor/MonitorDataCriteria.h"
#include "monitor/MonitorDataItemDisplay.h"

class ActiveDataSet;
class AdapterSet;
class Conversation;
class Environment;
class HostAddress;
class MonitorActionPool;
class Traffic;
class Packet;
class TAO;
class TrafficData;

namespace platform {
class WinThread;
}

// The key value of one element: the host for KEY_Source and
// KEY_Destination, the field's number for the other keys.
struct MonitorElementKey {
    const HostAddress* m_Host = nullptr;
    std::uint32_t m_Value = 0;
};

class MonitorAction : public MonitorData {
public:
    enum SelectionType : std::int32_t {
        SELECTION_UNSET = 0,    // no element yet
        SELECTION_MERGED = 1,   // one element for all selections, or one per key value when dynamic
        SELECTION_DISCRETE = 2, // one sub-action per selection
    };
    // "SELECTION_UNSET" ... "SELECTION_DISCRETE"; "selection?" for others.
    static const char* GetSelectionTypeName(std::int32_t type);

    // Deletes the sub-actions, the elements, the template element and the
    // criteria. An action still in a pool leaves it first (and with it
    // every tuple); the pools and Uninstall take it out before deleting.
    ~MonitorAction() override;
    MonitorAction(const MonitorAction&) = delete;
    MonitorAction& operator=(const MonitorAction&) = delete;

    std::string FormatClassName(std::uint32_t flags = 0, int level = 0) const override;
    std::string FormatMembers(std::uint32_t flags = 0, int level = 0, bool trailing = false) const override;
    std::string FormatMemberHeader(std::uint32_t flags = 0, int level = 0, bool trailing = false) const override;

    // Leaves the pool the action is installed in (which detaches it from
    // every tuple), then deletes the object. Nothing may touch it after.
    void Uninstall() override;
    // With a data set: AttachToDataSet of it. Without one: as ActivateWith
    // the data set of the action's pool. Always true.
    bool Activate(ActiveDataSet* dataSet) override;
    // Attach modes 2 and 3 attach to the monitor's data set (preload,
    // history, initial reply); other modes run live only and send nothing.
    // Always true.
    bool ActivateWith(ActiveDataSet* monitorDataSet);

    // Some selection matches the tuple and no exception does.
    // An override may take more tuples than the criteria, never fewer.
    virtual bool Matches(const Tuple& tuple) const;
    // Whether Matches takes every tuple, as learnt by LearnCriteria (false
    // before): the criteria do not change once the action is installed.
    bool TakesEveryTuple() const { return m_TakesEveryTuple; }
    void LearnCriteria() { m_TakesEveryTuple = m_Criteria.MatchesEveryTuple(); }
    // Due time reached: the display window, one update, the end of the
    // period, then the next due time, or, after the last repetition, the
    // action uninstalls itself (nothing touches it afterwards). At most one
    // update per call, so late ticks catch up one period each. True.
    virtual bool Tick(const Timestamp& now);
    // One frame of an attached tuple, counted in `conversation`. A dynamic
    // action finds (or makes) the element of the tuple's open key value;
    // the others hand the frame to every element. Running out of memory
    // loses the frame for this action only.
    virtual void AccountPacket(const Packet& packet, TAO* conversation);
    // The frames of one sample of the conversation's tuple, summed in
    // `traffic`, with the same routing and the same result as each of them
    // through AccountPacket.
    virtual void AccountSample(const TrafficData& traffic, TAO* conversation);
    // Gives every action that gathered samples (see AccountSample) the sum
    // of what it gathered; called after each delivery of a data set's sample.
    static void DeliverGatheredSamples();
    // Whether the action counts any tuple's frames the same (merged, its
    // elements without key filter or rows by tuple), so that the frames of
    // many tuples can be given to it as one sum.
    bool GathersSamples() const { return !m_DynamicDataArray && m_Data && m_Data->CountsWithoutTuple(*this); }
    // Adds a sum of samples of tuples whose frames it gathers; counted at
    // the end of the delivery.
    void GatherSample(const TrafficData& traffic);
    // The same routing for a whole conversation; exceptions pass on.
    virtual void AccountConversation(const Conversation& conversation);
    // The criteria take the tuple. The selection decides whether the action
    // is dynamic: the last one added wins.
    virtual bool AddSelection(std::unique_ptr<Tuple> tuple);
    virtual bool AddException(std::unique_ptr<Tuple> tuple);
    // Sub-actions first; the statistic parameters go to every element
    // again (capacity 0), then the capacity of the selected links.
    virtual void PrepareAdapters(const AdapterSet* adapters);
    // The key value of the element at the position; none here.
    virtual MonitorElementKey GetElementKey(int position) const;
    // The next due time is one period later.
    virtual void ScheduleNextUpdate();
    // Preloads the data of the action's target (cumulative actions), the
    // history (attach mode 3), then sends the initial reply. A target with
    // no data (none, or unknown) returns at once.
    virtual void AttachToDataSet(ActiveDataSet& dataSet);
    // Cumulative actions only: sub-actions first, then every conversation
    // of the source whose tuple has this action attached.
    virtual void LoadCumulative(ActiveDataSet& dataSet, const Traffic& source);
    // Nothing here.
    virtual void LoadHistory(ActiveDataSet& dataSet);
    // The octets the selected adapters carry in one period: the link speeds
    // of the adapters whose positions the selections name as interfaces
    // (every adapter when none does) times the whole seconds of the period,
    // in octets. Passed to the template and every element.
    virtual void ComputeCapacity(const AdapterSet* adapters);
    // Takes the element as the merged element of the next selection (or as
    // the template of a dynamic action). False without a selection (or
    // when every selection has its element already); the element is then
    // not taken and deleted.
    virtual bool AddMergedElement(std::unique_ptr<MonitorActionElement> element, int index);
    // One selection: AddMergedElement of the template. Several: one
    // sub-action per selection, each with its own element made from the
    // template. False without a selection.
    virtual bool SplitSelections(std::unique_ptr<MonitorActionElement> templateElement);
    // Nothing here: called at the start of every tick.
    virtual void BeginTick();
    // Trims the rows by the display window as of `now` before an update,
    // then readies every element. A discrete action trims whole
    // sub-actions: one left without rows is dropped (detached and
    // deleted); the action itself stays installed.
    virtual void ApplyDisplayWindow(const Timestamp& now);
    // Sends a periodic reply to the reply thread.
    virtual void SendUpdate() = 0;
    // Nothing here: called after every update.
    virtual void FinishPeriod();
    // Sends the initial reply to the reply thread.
    virtual void SendInitialize() = 0;
    // The first key bit of the tuple (in bit order) whose field is empty:
    // a host that is absent, has no known address or is a network address,
    // interface 0xFFFF, a number 0. 0 when there is none.
    virtual std::uint32_t GetWildcardKey(const Tuple& tuple) const;
    // A sub-action for the selection at the index (the kind's class).
    virtual std::unique_ptr<MonitorAction> CloneForSelection(int selectionIndex) = 0;
    // A new element of the kind made from the template.
    virtual std::unique_ptr<MonitorActionElement> CreateElement(const MonitorActionElement& templateElement) const = 0;
    // A new element from the template for the tuple's value of the open key
    // field; its selector is an owned copy of the tuple keyed by that field
    // alone. Null without a template or an element array.
    virtual MonitorActionElement* CreateDynamicElement(const Tuple& tuple);
    // Empties the rows: dynamic rows go, the others are cleared. A
    // cumulative action is left alone unless forced (false).
    virtual bool Reset(bool force);
    // The selection type is set, there is a selection, and a discrete
    // action has its sub-actions.
    virtual bool IsValid() const;

    // Registration. The action (each sub-action of a discrete one) joins
    // the tuple's action sets when it has a target and matches the tuple.
    // Discrete: true when it has sub-actions; running out of memory detaches
    // the sub-actions attached so far and passes on.
    virtual bool AttachToTuple(Tuple& tuple);
    // True when the tuple had action sets (any, for a discrete action).
    virtual bool DetachFromTuple(Tuple& tuple);
    // Scope 2 only: attaches to every tuple the environment has already;
    // the number of tuples attached. Running out of memory detaches what
    // was attached and passes on.
    virtual int AttachToEnvironment(Environment& environment);
    // Detaches from every tuple; the number that had action sets.
    virtual int DetachFromEnvironment(Environment& environment);

    // The pool the action is installed in (set by the pool); not owned.
    MonitorActionPool* GetPool() const { return m_Pool; }
    void SetPool(MonitorActionPool* pool) { m_Pool = pool; }
    // Where the action reads "now" outside a tick.
    const DataSetClock& GetClock() const { return *m_Clock; }
    // The environment of the action's pool (the live one outside a pool).
    Environment& GetEnvironment() const;

    // Keeps mode, evaluation and rate base for elements made later and
    // passes them, the capacity and the period as interval to the template
    // and to every element. m_Capacity is not changed.
    void SetStatisticParameters(std::int32_t statisticMode, std::int32_t statisticEvaluation, double rateBase,
                                double capacity);
    // The registered thread of that id (null when there is none).
    void SetReplyThread(std::uint32_t threadId);
    void SetReplyThread(platform::WinThread* thread) { m_ReplyThread = thread; }
    platform::WinThread* GetReplyThread() const { return m_ReplyThread; }

    // The sub-action at the index; null without sub-actions.
    MonitorAction* GetSubAction(std::size_t index) const;
    std::size_t GetSubActionCount() const;
    const MonitorActionSet* GetSubActionSet() const { return m_SubAction.get(); }
    MonitorAction* GetParentAction() const { return m_ParentAction; }

    std::int32_t GetSelectionType() const { return m_SelectionType; }
    const MonitorDataCriteria& GetCriteria() const { return m_Criteria; }
    MonitorActionArray* GetData() const { return m_Data.get(); }
    MonitorActionElement* GetTemplateDataElement() const { return m_TemplateDataElement.get(); }
    bool IsDynamic() const { return m_DynamicDataArray; }
    std::uint32_t GetWildcardKey() const { return m_WildcardKey; }
    std::uint32_t GetKey() const { return m_Key; }
    void SetKey(std::uint32_t key) { m_Key = key; }
    double GetCapacity() const { return m_Capacity; }
    std::int32_t GetStatisticMode() const { return m_StatisticMode; }
    std::int32_t GetStatisticEvaluation() const { return m_StatisticEvaluation; }
    double GetRateBase() const { return m_RateBase; }
    const MonitorDataItemDisplay& GetDisplayWindow() const { return m_DisplayWindow; }
    void SetDisplayWindow(const MonitorDataItemDisplay& window) { m_DisplayWindow = window; }

    static const MemberDumpTable<MonitorAction> s_MemberTable;

protected:
    // MonitorData with these values; the first update time is aligned down
    // to a multiple of the period on the absolute time scale, so it falls
    // on the first period boundary after creation. The kind creates m_Data.
    MonitorAction(std::uint64_t identifier, std::int32_t attachMode, std::int32_t scope, std::int32_t target,
                  std::int32_t dataType, const TimeSpan& period, std::uint32_t repetitions,
                  const DataSetClock& clock = GetSteadyWallClock());
    // A merged sub-action of the parent for the parent's selection at the
    // index: the parent's MonitorData, reply thread, capacity, statistic
    // parameters and display window; its exceptions and, as its only
    // selection, that selection (hosts copied). The kind creates m_Data.
    MonitorAction(MonitorAction& parent, int selectionIndex);

    platform::WinThread* m_ReplyThread = nullptr;
    std::int32_t m_SelectionType = SELECTION_UNSET;
    MonitorDataCriteria m_Criteria;
    // The sub-actions of a discrete action; null otherwise.
    std::unique_ptr<MonitorActionSet> m_SubAction;
    // The action this sub-action was cloned from; not owned.
    MonitorAction* m_ParentAction = nullptr;
    std::unique_ptr<MonitorActionArray> m_Data;
    // The position in the selections of the selection that the next merged
    // element takes as its selector.
    int m_NextSelectionIndex = 0;
    // One element per value of the open key field (m_WildcardKey).
    bool m_DynamicDataArray = false;
    // The element a dynamic action copies for every new key value.
    std::unique_ptr<MonitorActionElement> m_TemplateDataElement;
    std::uint32_t m_WildcardKey = 0;
    // Key bits that the statistic filter compares per frame; 0 = no filter.
    std::uint32_t m_Key = 0;
    // The octets the selected links carry in one period.
    double m_Capacity = 0.0;
    std::int32_t m_StatisticMode = 0;
    std::int32_t m_StatisticEvaluation = 0;
    double m_RateBase = 1000.0;
    MonitorDataItemDisplay m_DisplayWindow;
    // Where "now" is read outside a tick (resets); outlives the action.
    const DataSetClock* m_Clock;
    // The pool that holds the installed action; not owned.
    MonitorActionPool* m_Pool = nullptr;

private:
    // Takes the sub-action out of the sub-action list, detaches it from
    // every tuple and deletes it.
    void DropSubAction(MonitorAction* sub);
    // Hands a frame or a sample of the conversation's tuple to the elements
    // that count it: every element, or in a dynamic action the element of
    // the tuple's open key value (made on its first frames).
    template <class Count>
    void CountInElements(const TAO* conversation, Count&& count);

    // A merged action whose elements count without the tuple gathers the
    // samples of all its tuples here and counts their sum once per delivery
    // (DeliverGatheredSamples): one addition per tuple instead of a walk of
    // its elements.
    TrafficData m_GatheredSample;
    bool m_GatherListed = false;
    bool m_TakesEveryTuple = false;
};
