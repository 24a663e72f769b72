// MonitorSummaryReply: the copies a summary reply carries.
#include "monitor/MonitorSummaryReply.h"

#include "foundation/SafeObject.h"
#include "monitor/MonitorAction.h"
#include "monitor/MonitorActionSet.h"

// Builds the snapshot that a summary action sends to its requester and formats it for dumps. One
// constructor copies the array of a merged action; the other walks the sub-actions of a discrete
// one and either folds their first elements into a single row or appends a row for each. Both
// leave their result in m_Array, which GetArray casts statically to SummaryArray, so nothing of
// another type may be stored there.
MonitorSummaryReply::MonitorSummaryReply(std::uint64_t identifier, const SummaryArray& array, std::int32_t mode,
                                         const TimeRange& range)
    : MonitorActionReply(identifier, mode, range)
{
    m_Array = std::make_unique<SummaryArray>(array, SafeObject::DeepCopy);
}

MonitorSummaryReply::MonitorSummaryReply(std::uint64_t identifier, const MonitorActionSet* subActions,
                                         bool mergeReplies, std::int32_t mode, const TimeRange& range)
    : MonitorActionReply(identifier, mode, range)
{
    // A reply always has its array: a discrete action without sub-actions
    // reports no rows rather than no array.
    auto array = std::make_unique<SummaryArray>();
    // A null set is read as an empty one: the loop is skipped and the empty array is still stored.
    const std::size_t count = subActions != nullptr ? subActions->GetSize() : 0;
    for (std::size_t i = 0; i < count; ++i) {
        const MonitorAction* sub = subActions->GetAt(i);
        const auto* rows = sub != nullptr ? dynamic_cast<const SummaryArray*>(sub->GetData()) : nullptr;
        const SummaryElement* first = rows != nullptr ? rows->GetAt(0) : nullptr;
        // A skipped sub-action leaves no gap, so a row's position need not be its sub-action's
        // index: with three sub-actions and no element in the middle one, row 1 comes from
        // sub-action 2.
        if (first == nullptr)
            continue;
        // Testing the array instead of i == 0 lets the first usable element start the row even
        // when earlier ones were skipped. That row is a deep copy, so the additions land in the
        // reply's windows.
        if (mergeReplies && !array->IsEmpty())
            array->GetAt(0)->AddWindows(*first);
        else
            array->Append(std::make_unique<SummaryElement>(*first, SafeObject::DeepCopy));
    }
    m_Array = std::move(array);
}

std::string MonitorSummaryReply::FormatClassName(std::uint32_t flags, int) const
{
    return FormatClassNameOf<MonitorSummaryReply>(flags);
}

std::string MonitorSummaryReply::FormatMembers(std::uint32_t flags, int level, bool trailing) const
{
    // Passing true for trailing tells the base that more columns follow; the header is composed in
    // the same order to stay aligned.
    return MonitorActionReply::FormatMembers(flags, level, true)
           + FormatMembersOf<MonitorSummaryReply>(this, flags, level, trailing);
}

std::string MonitorSummaryReply::FormatMemberHeader(std::uint32_t flags, int level, bool trailing) const
{
    return MonitorActionReply::FormatMemberHeader(flags, level, true)
           + FormatMemberHeaderOf<MonitorSummaryReply>(flags, level, trailing);
}

namespace {

const MemberDumpRow<MonitorSummaryReply> s_ReplyRows[] = {
    {"m_TimeStamp", "Time", 10, "%Y/%m/%d/%H:%M:%S",
     [](const MonitorSummaryReply& r, const char* format, std::uint32_t, int) {
         return FormatValue(r.GetTimeStamp(), format);
     }},
    {"SummaryArray*", "Array", 50, nullptr,
     [](const MonitorSummaryReply& r, const char*, std::uint32_t flags, int level) {
         const SummaryArray* array = r.GetArray();
         return array != nullptr ? array->FormatDumpWithAddress(flags, level) : std::string();
     }},
};

} // namespace

const MemberDumpTable<MonitorSummaryReply> MonitorSummaryReply::s_MemberTable{
    {"MonitorSummaryReply", "MonitorSummaryReply", "MonitorSummaryReply"}, s_ReplyRows};
