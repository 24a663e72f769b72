// MonitorActionSet: the ordered action list and its dumps.
#include "monitor/MonitorActionSet.h"

#include <algorithm>

#include "foundation/ReserveForOneMore.h"
#include "foundation/StringPrintf.h"
#include "monitor/DumpComposition.h"
#include "monitor/MonitorAction.h"

// Keeps action pointers in the order they were added, found again by linear search on the pointer
// value. Add relies on that search to keep duplicates out, and AccountPacket and FormatElements
// follow the list order. The destructor deletes the actions only when the set owns them; otherwise
// just the pointers go.
MonitorActionSet::~MonitorActionSet()
{
    if (m_OwnsContents) {
        for (MonitorAction* action : m_Actions)
            delete action;
    }
    m_Actions.clear();
}

bool MonitorActionSet::Add(MonitorAction* action)
{
    // Null and an action already listed count as success with nothing appended. A second entry
    // would make an owning set delete the same action twice.
    if (action == nullptr || Contains(action))
        return true;
    ReserveForOneMore(m_Actions);
    m_Actions.push_back(action);
    return true;
}

bool MonitorActionSet::Remove(MonitorAction* action)
{
    const auto found = std::find(m_Actions.begin(), m_Actions.end(), action);
    if (found == m_Actions.end())
        return false;
    // Later actions move down one place and keep their order: taking B out of A, B, C leaves C at
    // position 1.
    m_Actions.erase(found);
    return true;
}

void MonitorActionSet::AccountPacket(const Packet& packet, TAO* conversation) const
{
    // The loop holds iterators into the list, so no action may add to or remove from this set
    // during the call.
    for (MonitorAction* action : m_Actions)
        action->AccountPacket(packet, conversation);
}

int MonitorActionSet::IndexOf(const MonitorAction* action) const
{
    const auto found = std::find(m_Actions.begin(), m_Actions.end(), action);
    // The distance from the start is the position, so the third action gives 2; null is never
    // listed and gives -1.
    return found == m_Actions.end() ? -1 : static_cast<int>(found - m_Actions.begin());
}

std::string MonitorActionSet::FormatDump(std::uint32_t flags, int level) const
{
    // The actions themselves are not included; their text comes from FormatElements.
    return dump_composition::WithClassLine(FormatClassName(flags, level) + dump_composition::CountSuffix(GetSize()),
                                           dump_composition::WithAddress(this, FormatMembers(flags, level, false),
                                                                         flags, level),
                                           flags);
}

std::string MonitorActionSet::FormatElements(std::uint32_t flags, int level) const
{
    std::string text;
    for (std::size_t i = 0; i < m_Actions.size(); ++i) {
        text += FormatElementIndex(i);
        // Nothing is put between entries here, so any line break has to come from the action's own
        // dump.
        text += m_Actions[i]->FormatDump(flags, level + 1);
    }
    return text;
}

std::string MonitorActionSet::FormatElementIndex(std::size_t position) const
{
    return StringPrintf("%zu ", position);
}

std::string MonitorActionSet::FormatElementRow(std::size_t, std::uint32_t, int) const
{
    return std::string();
}

namespace {

const MemberDumpRow<MonitorActionSet> s_SetRows[] = {
    {"m_OwnsContents", "Owner", 5, nullptr,
     [](const MonitorActionSet& s, const char* format, std::uint32_t, int) {
         return FormatValue(s.OwnsContents(), format);
     }},
};

} // namespace

const MemberDumpTable<MonitorActionSet> MonitorActionSet::s_MemberTable{
    {"MonitorActionSet", "MonitorActionSet", "MonitorActionSet"}, s_SetRows};
