// MonitorConversationReply: the snapshot of a conversation action's rows.
#include "monitor/MonitorConversationReply.h"

#include <memory>

#include "monitor/DumpComposition.h"
#include "monitor/MonitorAction.h"
#include "monitor/MonitorActionSet.h"

// Turns the live rows of a conversation action into an array owned by the reply, by one of three
// routes: the whole array, the first row of each sub-action, or a list of rows picked by the
// caller. The source rows are only read, and the copying is done before the constructor returns.
// The dump methods put the base class's members ahead of the array, for values and headings alike.
MonitorConversationReply::MonitorConversationReply(std::uint64_t identifier, const ConversationArray& array,
                                                   std::int32_t mode, const TimeRange& range)
    : MonitorActionReply(identifier, mode, range)
{
    m_Array = std::make_unique<ConversationArray>(array, SafeObject::DeepCopy);
}

MonitorConversationReply::MonitorConversationReply(std::uint64_t identifier, const MonitorActionSet* subActions,
                                                   std::int32_t mode, const TimeRange& range)
    : MonitorActionReply(identifier, mode, range)
{
    // GetArray casts the stored pointer down without a check, so what ends up in m_Array has to be
    // a ConversationArray, even when there is nothing to copy.
    auto array = std::make_unique<ConversationArray>();
    if (subActions != nullptr) {
        for (std::size_t i = 0; i < subActions->GetSize(); ++i) {
            const MonitorAction* sub = subActions->GetAt(i);
            const MonitorActionArray* rows = sub != nullptr ? sub->GetData() : nullptr;
            // The cast gives null for a null row as well as for a row of another kind, and such a
            // sub-action is skipped. Positions can therefore shift: if the second of three
            // sub-actions has no row, the third one's row becomes the second in the reply.
            const auto* first =
                rows != nullptr ? dynamic_cast<const ConversationElement*>(rows->GetAt(0)) : nullptr;
            if (first != nullptr)
                array->AppendCopy(*first, SafeObject::DeepCopy);
        }
    }
    m_Array = std::move(array);
}

MonitorConversationReply::MonitorConversationReply(std::uint64_t identifier,
                                                   const std::vector<const ConversationElement*>& rows,
                                                   std::int32_t mode, const TimeRange& range, bool delta)
    : MonitorActionReply(identifier, mode, range)
{
    auto array = std::make_unique<ConversationArray>();
    for (const ConversationElement* row : rows) {
        // The choice made here is not recorded in the reply: IsDelta stays false and the sequence
        // 0 until SetSequence is called with the same choice. The row pointers are used untested,
        // so none may be null.
        if (delta)
            array->AppendChanges(*row, SafeObject::DeepCopy);
        else
            array->AppendCopy(*row, SafeObject::DeepCopy);
    }
    m_Array = std::move(array);
}

std::string MonitorConversationReply::FormatClassName(std::uint32_t flags, int) const
{
    return FormatClassNameOf<MonitorConversationReply>(flags);
}

std::string MonitorConversationReply::FormatMembers(std::uint32_t flags, int level, bool trailing) const
{
    // The base part is asked for with trailing set because more members follow it; the caller's
    // own value applies to the last part only.
    return MonitorActionReply::FormatMembers(flags, level, true)
           + FormatMembersOf<MonitorConversationReply>(this, flags, level, trailing);
}

std::string MonitorConversationReply::FormatMemberHeader(std::uint32_t flags, int level, bool trailing) const
{
    return MonitorActionReply::FormatMemberHeader(flags, level, true)
           + FormatMemberHeaderOf<MonitorConversationReply>(flags, level, trailing);
}

namespace {

const MemberDumpRow<MonitorConversationReply> s_ReplyRows[] = {
    {"ConversationArray*", "Array", 50, nullptr,
     [](const MonitorConversationReply& r, const char*, std::uint32_t flags, int level) {
         const ConversationArray* array = r.GetArray();
         return array != nullptr ? array->FormatDump(flags, level) : std::string();
     }},
};

} // namespace

const MemberDumpTable<MonitorConversationReply> MonitorConversationReply::s_MemberTable{
    {"MonitorConversationReply", "MonitorConversationReply", "MonitorConversationReply"}, s_ReplyRows};
