// MonitorActionElement: selector ownership and the base row operations.
#include "monitor/MonitorActionElement.h"

#include <memory>

#include "capture/accounting/Tuple.h"
#include "monitor/DumpComposition.h"

// Holds a row's selector tuple, shared or owned, and supplies defaults for the row operations a
// derived kind may leave alone. The element keeps no ownership flag: MakeSelector marks a copy
// with this element as its owner, OwnsSelector asks the tuple for that mark, and each release
// passes the element along with the pointer. The dump calls nest, FormatDump around
// FormatDumpWithAddress around FormatMembers, and are virtual, so a kind that overrides an inner
// one changes the outer text too.
MonitorActionElement::MonitorActionElement(Tuple* selector, std::int32_t copyMode)
    : m_Selector(MakeSelector(selector, copyMode))
{
}

MonitorActionElement::MonitorActionElement(const MonitorActionElement& other, std::int32_t copyMode)
    : m_Selector(MakeSelector(other.m_Selector, copyMode))
    , m_LastUpdateTime(other.m_LastUpdateTime)
{
}

MonitorActionElement::~MonitorActionElement()
{
    SafeObject::ReleaseMember(m_Selector, this);
}

// Runs inside the constructors' initializer lists, before m_LastUpdateTime exists, so it may use
// the element's address but must not read its members.
Tuple* MonitorActionElement::MakeSelector(Tuple* tuple, std::int32_t copyMode) const
{
    if (tuple == nullptr || copyMode == SafeObject::PointerAssignment)
        return tuple;
    auto copy = std::make_unique<Tuple>(*tuple, copyMode);
    copy->SetOwner(this);
    return copy.release();
}

void MonitorActionElement::SetSelector(Tuple* tuple, std::int32_t copyMode)
{
    // Without this return, an owned selector passed back in would be released below and then
    // stored again as a dangling pointer.
    if (copyMode == SafeObject::PointerAssignment && tuple == m_Selector)
        return;
    // The new selector first: the tuple may be the old selector itself.
    Tuple* selector = MakeSelector(tuple, copyMode);
    SafeObject::ReleaseMember(m_Selector, this);
    m_Selector = selector;
}

bool MonitorActionElement::OwnsSelector() const
{
    return m_Selector != nullptr && m_Selector->IsOwnedBy(this);
}

void MonitorActionElement::SetIndex(int)
{
}

void MonitorActionElement::AccountPacket(const Packet&, TAO*, const MonitorAction&)
{
}

void MonitorActionElement::AccountSample(const TrafficData&, TAO*, const MonitorAction&)
{
}

bool MonitorActionElement::CountsWithoutTuple(const MonitorAction&) const
{
    return false;
}

int MonitorActionElement::ApplyDisplayWindow(const MonitorDataItemDisplay&, const Timestamp&)
{
    return 0;
}

int MonitorActionElement::GetRowCount() const
{
    return 1;
}

std::string MonitorActionElement::FormatDump(std::uint32_t flags, int level) const
{
    return dump_composition::WithClassLine(FormatClassName(flags, level), FormatDumpWithAddress(flags, level), flags);
}

std::string MonitorActionElement::FormatDumpWithAddress(std::uint32_t flags, int level) const
{
    return dump_composition::WithAddress(this, FormatMembers(flags, level, false), flags, level);
}

std::string MonitorActionElement::FormatClassName(std::uint32_t flags, int) const
{
    // The class is fixed at compile time: a derived kind that does not override this is dumped
    // under the base's name.
    return FormatClassNameOf<MonitorActionElement>(flags);
}

std::string MonitorActionElement::FormatMembers(std::uint32_t flags, int level, bool trailing) const
{
    return FormatMembersOf<MonitorActionElement>(this, flags, level, trailing);
}

std::string MonitorActionElement::FormatMemberHeader(std::uint32_t flags, int level, bool trailing) const
{
    return FormatMemberHeaderOf<MonitorActionElement>(flags, level, trailing);
}

namespace {

const MemberDumpRow<MonitorActionElement> s_ElementRows[] = {
    {"m_Selector", "Sel", 20, nullptr,
     [](const MonitorActionElement& e, const char*, std::uint32_t flags, int level) {
         const Tuple* selector = e.GetSelector();
         return selector != nullptr ? selector->FormatDumpWithAddress(flags, level) : std::string();
     }},
};

} // namespace

// Must stay below s_ElementRows: statics of one source file are initialized in the order of their
// definitions.
const MemberDumpTable<MonitorActionElement> MonitorActionElement::s_MemberTable{
    {"MonitorActionElement", "MonitorActionElement", "MonitorActionElement"}, s_ElementRows};
