// MonitorActionSet: an ordered list of monitor actions without duplicates.
// Owning, it holds the sub-actions of a discrete action and deletes them
// with itself; not owning, it only points at actions that live elsewhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/MemberDump.h"

class MonitorAction;
class Packet;
class TAO;

class MonitorActionSet : public MemberDump<MonitorActionSet> {
public:
    explicit MonitorActionSet(bool ownsContents) : m_OwnsContents(ownsContents) {}
    // Deletes the actions when the set owns them.
    ~MonitorActionSet();
    MonitorActionSet(const MonitorActionSet&) = delete;
    MonitorActionSet& operator=(const MonitorActionSet&) = delete;

    // Appends the action unless it is listed already. An owning set owns
    // the action once it is listed; when memory runs out nothing is listed,
    // the caller keeps the action and the exception passes on.
    bool Add(MonitorAction* action);
    // Takes out the first occurrence (an owning set hands the action back
    // to the caller); false when it is not listed.
    bool Remove(MonitorAction* action);
    bool Contains(const MonitorAction* action) const { return IndexOf(action) >= 0; }
    int IndexOf(const MonitorAction* action) const;
    // The action at the position; null outside the list.
    MonitorAction* GetAt(std::size_t position) const
    {
        return position < m_Actions.size() ? m_Actions[position] : nullptr;
    }
    std::size_t GetSize() const { return m_Actions.size(); }
    bool IsEmpty() const { return m_Actions.empty(); }
    bool OwnsContents() const { return m_OwnsContents; }
    // AccountPacket of every action, in list order.
    void AccountPacket(const Packet& packet, TAO* conversation) const;

    // The class line carries the count; then the owner flag.
    std::string FormatDump(std::uint32_t flags = 0, int level = 0) const;
    // One line per action: its position, then its dump.
    std::string FormatElements(std::uint32_t flags = 0, int level = 0) const;
    std::string FormatElementIndex(std::size_t position) const;
    std::string FormatElementRow(std::size_t position, std::uint32_t flags = 0, int level = 0) const;

    static const MemberDumpTable<MonitorActionSet> s_MemberTable;

private:
    std::vector<MonitorAction*> m_Actions;
    bool m_OwnsContents;
};
