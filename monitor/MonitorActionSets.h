// MonitorActionSets: the installed actions attached to one tuple, in one
// list per target (total, current, latest). Every frame counted for the
// tuple goes to each of them, the current list first, then the total, then
// the latest. The lists only point at the actions, which their pools own.
// Monitor thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "capture/accounting/Tuple.h"
#include "foundation/MemberDump.h"
#include "monitor/MonitorActionSet.h"

class MonitorActionSets final : public TupleActionSets, public MemberDump<MonitorActionSets> {
public:
    MonitorActionSets() = default;
    MonitorActionSets(const MonitorActionSets&) = delete;
    MonitorActionSets& operator=(const MonitorActionSets&) = delete;

    // Lists the action under its target and sets the target's bit; false
    // for any other target (nothing listed).
    bool AddAction(MonitorAction* action) override;
    // Takes the action out of its target's list; the bit goes with the
    // list's last action.
    void RemoveAction(MonitorAction* action) override;
    // The target's bit is set and its list holds the action.
    bool HasAction(const MonitorAction* action) const override;
    // The current actions, then the total ones, then the latest ones.
    void AccountPacket(Packet& packet, TAO* conversation) override;
    std::size_t GetCount() const override;

    std::int32_t GetTargetVector() const { return m_TargetVector; }
    const MonitorActionSet& GetTotal() const { return m_Total; }
    const MonitorActionSet& GetCurrent() const { return m_Current; }
    const MonitorActionSet& GetLatest() const { return m_Latest; }

    // How tuples attach the monitor's actions: an action with a target
    // whose criteria match the tuple, into sets of this class.
    static const TupleActionBinder& GetBinder();

    static const MemberDumpTable<MonitorActionSets> s_MemberTable;

private:
    // The list of a target; null for any other value.
    MonitorActionSet* ListOf(std::int32_t target);
    const MonitorActionSet* ListOf(std::int32_t target) const;

    // The bits of the targets whose lists are not empty.
    std::int32_t m_TargetVector = 0;
    MonitorActionSet m_Total{false};
    MonitorActionSet m_Current{false};
    MonitorActionSet m_Latest{false};
};
