// MonitorActionReply: member dumps.
#include "monitor/MonitorActionReply.h"

#include "monitor/DumpComposition.h"

// Builds a reply's text in layers: FormatMembers gives the member rows, FormatDumpWithAddress
// wraps them with the object's address, and FormatDump puts the class line around the result. The
// layers call each other through virtual methods, so a derived kind that overrides one changes
// that layer alone. The rows come from the table at the end.
std::string MonitorActionReply::FormatDump(std::uint32_t flags, int level) const
{
    return dump_composition::WithClassLine(FormatClassName(flags, level), FormatDumpWithAddress(flags, level), flags);
}

std::string MonitorActionReply::FormatDumpWithAddress(std::uint32_t flags, int level) const
{
    return dump_composition::WithAddress(this, FormatMembers(flags, level, false), flags, level);
}

std::string MonitorActionReply::FormatClassName(std::uint32_t flags, int) const
{
    return FormatClassNameOf<MonitorActionReply>(flags);
}

std::string MonitorActionReply::FormatMembers(std::uint32_t flags, int level, bool trailing) const
{
    // The type is named outright, so a derived kind is formatted as a plain MonitorActionReply
    // here unless it overrides this method.
    return FormatMembersOf<MonitorActionReply>(this, flags, level, trailing);
}

std::string MonitorActionReply::FormatMemberHeader(std::uint32_t flags, int level, bool trailing) const
{
    return FormatMemberHeaderOf<MonitorActionReply>(flags, level, trailing);
}

namespace {

const MemberDumpRow<MonitorActionReply> s_ReplyRows[] = {
    {"m_Identifier", "ID", 10, nullptr,
     [](const MonitorActionReply& r, const char*, std::uint32_t, int) {
         return dump_composition::FormatIdentifier(r.GetIdentifier());
     }},
    {"m_Array", "DataPtr", 10, "$%p",
     [](const MonitorActionReply& r, const char* format, std::uint32_t, int) {
         // The %p conversion needs a void pointer, hence the cast; the array's address is printed,
         // not its rows.
         return FormatValue(static_cast<const void*>(r.GetArray()), format);
     }},
};

} // namespace

const MemberDumpTable<MonitorActionReply> MonitorActionReply::s_MemberTable{
    {"MonitorActionReply", "MonitorActionReply", "MonitorActionReply"}, s_ReplyRows};
