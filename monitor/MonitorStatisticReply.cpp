// MonitorStatisticReply: snapshots of a statistic action's rows.
#include "monitor/MonitorStatisticReply.h"

#include <memory>

#include "monitor/MonitorAction.h"
#include "monitor/MonitorActionSet.h"
#include "monitor/DumpComposition.h"

namespace {

// Copies with their own hosts: nothing in a reply points at the host table.
constexpr std::int32_t kReplyCopyMode = SafeObject::DeepCopy;

} // namespace

// The rows are deep copies, so the array passed in may change or go as soon as the constructor
// returns. Identifier, mode and range are kept by the base class.
MonitorStatisticReply::MonitorStatisticReply(std::uint64_t identifier, const StatisticArray& array,
                                             std::int32_t mode, const TimeRange& range)
    : MonitorActionReply(identifier, mode, range)
{
    m_Array = std::make_unique<StatisticArray>(array, kReplyCopyMode);
}

MonitorStatisticReply::MonitorStatisticReply(std::uint64_t identifier, const MonitorActionSet* subActions,
                                             std::int32_t mode, const TimeRange& range)
    : MonitorActionReply(identifier, mode, range)
{
    // A discrete action whose sub-actions are all gone (or that never had
    // any) still replies with rows to read: none.
    auto rows = std::make_unique<StatisticArray>();
    // A null set counts as one of size zero, so the loop is skipped and the empty array is kept.
    const std::size_t count = subActions != nullptr ? subActions->GetSize() : 0;
    // Rows are appended only for sub-actions that have an element, so a row's index need not be
    // the sub-action's index: of three sub-actions whose second has no element, the third becomes
    // row 1.
    for (std::size_t i = 0; i < count; ++i) {
        const MonitorAction* sub = subActions->GetAt(i);
        // Data that is missing or is not a StatisticArray makes the sub-action count as one
        // without an element.
        const auto* data = sub != nullptr ? dynamic_cast<const StatisticArray*>(sub->GetData()) : nullptr;
        if (const StatisticElement* first = data != nullptr ? data->GetAt(0) : nullptr)
            rows->AppendCopy(*first, kReplyCopyMode);
    }
    // Handed over only when every row is copied; if a copy throws, the partly filled list is
    // released with the local pointer.
    m_Array = std::move(rows);
}

const StatisticArray* MonitorStatisticReply::GetArray() const
{
    // The constructors always make the array; one taken from the reply
    // since reads as empty.
    static const StatisticArray s_NoRows;
    // The qualified name is needed: this class's GetArray hides the base's, and an unqualified
    // call would recurse without end.
    const auto* rows = dynamic_cast<const StatisticArray*>(MonitorActionReply::GetArray());
    return rows != nullptr ? rows : &s_NoRows;
}

std::string MonitorStatisticReply::FormatDump(std::uint32_t flags, int level) const
{
    // The dump is built in layers: the members, the address around them, then the class line
    // around both.
    return dump_composition::WithClassLine(FormatClassName(flags, level), FormatDumpWithAddress(flags, level), flags);
}

std::string MonitorStatisticReply::FormatDumpWithAddress(std::uint32_t flags, int level) const
{
    return dump_composition::WithAddress(this, FormatMembers(flags, level, false), flags, level);
}

std::string MonitorStatisticReply::FormatClassName(std::uint32_t flags, int) const
{
    return FormatClassNameOf<MonitorStatisticReply>(flags);
}

std::string MonitorStatisticReply::FormatMembers(std::uint32_t flags, int level, bool trailing) const
{
    return MonitorActionReply::FormatMembers(flags, level, true)
           + FormatMembersOf<MonitorStatisticReply>(this, flags, level, trailing);
}

std::string MonitorStatisticReply::FormatMemberHeader(std::uint32_t flags, int level, bool trailing) const
{
    return MonitorActionReply::FormatMemberHeader(flags, level, true)
           + FormatMemberHeaderOf<MonitorStatisticReply>(flags, level, trailing);
}

namespace {

const MemberDumpRow<MonitorStatisticReply> s_StatisticReplyRows[] = {
    {"StatisticArray*", "Element", 50, nullptr,
     [](const MonitorStatisticReply& r, const char*, std::uint32_t flags, int level) {
         // Asks the base class directly, so an array that has been taken dumps as an empty string
         // and not as the shared empty array that GetArray would give.
         const MonitorActionArray* rows = r.MonitorActionReply::GetArray();
         return rows != nullptr ? rows->FormatDumpWithAddress(flags, level) : std::string();
     }},
};

} // namespace

const MemberDumpTable<MonitorStatisticReply> MonitorStatisticReply::s_MemberTable{
    {"MonitorStatisticReply", "MonitorStatisticReply", "MonitorStatisticReply"}, s_StatisticReplyRows};
