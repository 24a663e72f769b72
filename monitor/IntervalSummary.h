// IntervalSummary: a summary action's statistic over one interval of the
// history. The action counts the current interval's frames into its
// record. A record names its action by a key that outlives the action (the
// requester's id, the action's creation time and its place among its
// parent's sub-actions), so a record that outlived a deleted action is
// never found for another action that took its address. Monitor thread
// only.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/MemberDump.h"
#include "monitor/SummaryStatistic.h"

class MonitorAction;

// Who a record belongs to.
struct SummaryActionKey {
    // The requester's id of the action.
    std::uint64_t m_Identifier = 0;
    // The action's creation time (a file time), which its sub-actions share.
    std::uint64_t m_CreateTime = 0;
    // 1 + the action's position among its parent's sub-actions; 0 for an
    // action without a parent.
    std::uint64_t m_SubAction = 0;

    friend bool operator==(const SummaryActionKey&, const SummaryActionKey&) = default;

    static SummaryActionKey Of(const MonitorAction& action);
};

class IntervalSummary : public MemberDump<IntervalSummary> {
public:
    // No action; a default statistic.
    IntervalSummary() = default;
    // The action's record: the statistic takes the action's period as its
    // interval, its statistic mode, evaluation, rate base and capacity;
    // counters zero.
    explicit IntervalSummary(MonitorAction* action);
    // The same action and a copy of the statistic with every parameter.
    IntervalSummary(const IntervalSummary& other) = default;
    IntervalSummary& operator=(const IntervalSummary&) = delete;
    virtual ~IntervalSummary() = default;

    // The action the record was made for (not owned; valid while that
    // action is installed).
    MonitorAction* GetAction() const { return m_Action; }
    const SummaryActionKey& GetKey() const { return m_Key; }
    bool IsFor(const MonitorAction& action) const { return m_Action != nullptr && m_Key == SummaryActionKey::Of(action); }
    SummaryStatistic& GetStatistic() { return m_Statistic; }
    const SummaryStatistic& GetStatistic() const { return m_Statistic; }

    // "Statistic" (40 wide): the statistic's member dump.
    static const MemberDumpTable<IntervalSummary> s_MemberTable;

private:
    MonitorAction* m_Action = nullptr;
    SummaryActionKey m_Key;
    SummaryStatistic m_Statistic;
};
