// MonitorActionPool: the installed actions of one kind, by the requester's
// identifier. The pool owns its actions: installing registers an action on
// the tuples of its environment (those that exist already with scope 2),
// removing or deleting detaches it from every tuple first, so no tuple is
// ever left pointing at a deleted action. MonitorActionPools holds the four
// pools of the monitor (alarm, trend, conversation, summary), ticks them in
// that order and offers them each new tuple of the environment in that
// order. Monitor thread only; nothing is locked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "capture/accounting/TuplePool.h"
#include "foundation/MemberDump.h"
#include "foundation/Timestamp.h"

class ActiveDataSet;
class Environment;
class MonitorAction;
class MonitorActionPools;
class Tuple;

class MonitorActionPool : public MemberDump<MonitorActionPool> {
public:
    // Where a walk with GetNext stands: the identifier of the next action.
    // A walk goes on correctly whatever is removed meanwhile.
    struct Position {
        std::uint64_t m_Next = 0;
        bool m_AtEnd = true;
    };

    // The actions' tuples are those of `environment` (the live one when
    // null).
    explicit MonitorActionPool(Environment* environment = nullptr, MonitorActionPools* owner = nullptr);
    // Deletes what it still holds (detached first).
    ~MonitorActionPool();
    MonitorActionPool(const MonitorActionPool&) = delete;
    MonitorActionPool& operator=(const MonitorActionPool&) = delete;

    // Keeps the action under its identifier and registers it; its
    // installed flag is set and true returned. Refused (false, nothing
    // changed): no action, a period below one second, or an identifier
    // that the pool holds already (the earlier action stays). Running out of
    // memory leaves the pool as it was and passes on.
    bool Install(MonitorAction* action);
    // Takes the action out of the pool and detaches it from every tuple;
    // the caller owns it again. False, and nothing done, when the pool does
    // not hold this very action under its identifier. Otherwise true when
    // any tuple had action sets.
    bool Remove(MonitorAction* action);
    // Tick of every action in identifier order. An action may uninstall
    // itself or others meanwhile; the walk goes on with what remains. True.
    bool Tick(const Timestamp& now);
    // The action of the identifier, or null.
    MonitorAction* Find(std::uint64_t identifier) const;
    // The first position of a walk.
    Position GetStartPosition() const;
    // The action at the position (null at the end), moving it on.
    MonitorAction* GetNext(Position& position) const;
    // Offers a new tuple to every action in identifier order. Running out
    // of memory detaches the actions attached so far and passes on. An
    // action whose every selection names a station by its own addresses
    // can only take tuples from or to that station: those are found by the
    // tuple's stations' addresses, and only the actions with open criteria
    // are walked.
    void AttachAllToTuple(Tuple& tuple);
    // Reset (forced) of every action; true.
    bool ResetAll();
    // Detaches and deletes every action; the pool is empty.
    void DeleteAll();

    std::size_t GetCount() const { return m_Actions.size(); }
    bool IsEmpty() const { return m_Actions.empty(); }
    Environment& GetEnvironment() const;
    // The monitor's data set, which actions activated without one attach
    // to (null: none).
    ActiveDataSet* GetDataSet() const { return m_DataSet; }
    void SetDataSet(ActiveDataSet* dataSet) { m_DataSet = dataSet; }

    // The class line carries the count.
    std::string FormatDump(std::uint32_t flags = 0, int level = 0) const;
    // One line per action: its identifier, then its dump.
    std::string FormatElements(std::uint32_t flags = 0, int level = 0) const;
    std::string FormatElementIndex(std::uint64_t identifier) const;
    std::string FormatElementRow(std::uint64_t identifier, std::uint32_t flags = 0, int level = 0) const;

    static const MemberDumpTable<MonitorActionPool> s_MemberTable;

private:
    // The actions a new tuple can attach to, in identifier order (all of
    // them when its stations are not known well enough).
    const std::vector<MonitorAction*>& GatherOffered(const Tuple& tuple);
    // Makes the station index anew from the actions.
    void IndexStations();

    // Ordered, so walks and offers go in one fixed order.
    std::map<std::uint64_t, MonitorAction*> m_Actions;
    // The station index: an address key -> the actions with a selection of
    // a station of that address, in identifier order; the actions whose
    // criteria name no station stay on the walk (m_OpenActions). Made anew
    // at the first offer after the actions changed; an action's criteria
    // do not change once it is installed.
    bool m_StationsIndexed = false;
    std::unordered_map<std::uint64_t, std::vector<MonitorAction*>> m_ByStation;
    std::vector<MonitorAction*> m_OpenActions;
    std::vector<MonitorAction*> m_AllActions;
    // The merged lists of one offer.
    std::vector<MonitorAction*> m_Offered;
    // The merged actions of one new tuple that take it, attached together.
    std::vector<MonitorAction*> m_Accepted;
    Environment* m_Environment;
    MonitorActionPools* m_Owner;
    ActiveDataSet* m_DataSet = nullptr;
};

// The four pools of the monitor. The first install into any of them hooks
// the pools into the environment's tuple pool, so every new tuple is offered
// to the alarm, trend, conversation and summary actions in that order.
class MonitorActionPools final : public NewTupleHook {
public:
    // The pools' tuples are those of `environment` (the live one when
    // null).
    explicit MonitorActionPools(Environment* environment = nullptr);
    // Deletes every action (detached first) and unhooks.
    ~MonitorActionPools() override;
    MonitorActionPools(const MonitorActionPools&) = delete;
    MonitorActionPools& operator=(const MonitorActionPools&) = delete;

    // AttachAllToTuple of the four pools in order. Running out of memory
    // passes on: the pools not yet reached never see the tuple.
    void OfferNewTuple(Tuple& tuple) override;
    // Tick of the four pools in order.
    void Tick(const Timestamp& now);
    // The monitor reset: ResetAll of the trend, conversation and summary
    // pools (the alarms keep their state).
    void ResetAll();
    // The monitor restart and the end: DeleteAll of the four pools.
    void DeleteAll();
    // The data set the pools' actions attach to when activated.
    void SetDataSet(ActiveDataSet* dataSet);
    // Hooks the pools into the environment's tuple pool (done by the first
    // install; harmless again).
    void Connect();
    Environment& GetEnvironment() const;

    MonitorActionPool m_AlarmPool;
    MonitorActionPool m_TrendPool;
    MonitorActionPool m_ConversationPool;
    MonitorActionPool m_SummaryPool;

private:
    Environment* m_Environment;
    TuplePool* m_Hooked = nullptr;
};

// The monitor's pools on the live environment, made on first use (never
// during static initialisation) and destroyed at program exit.
MonitorActionPools& GetMonitorActionPools();

// The four pools of the monitor, by name.
extern MonitorActionPool& g_AlarmPool;
extern MonitorActionPool& g_TrendPool;
extern MonitorActionPool& g_ConversationPool;
extern MonitorActionPool& g_SummaryPool;
