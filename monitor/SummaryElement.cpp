// SummaryElement: a summary row's windows.
#include "monitor/SummaryElement.h"

#include "capture/accounting/Tuple.h"

// Keeps the windows of one summary row and hands each accounting call to its SummaryList, which
// passes it to the windows in order. After a frame or sample is counted, the row also moves the
// last-update time held in the base class. Two rows can be merged or copied window by window. The
// methods dereference m_List without a check, so every constructor has to leave it set.
SummaryElement::SummaryElement() : SummaryElement(std::make_unique<SummaryList>())
{
}

// A null argument becomes an empty list, which keeps m_List non-null however the row is built.
SummaryElement::SummaryElement(std::unique_ptr<SummaryList> windows)
    : MonitorActionElement(&g_InvalidTuple, SafeObject::PointerAssignment)
    , m_List(windows ? std::move(windows) : std::make_unique<SummaryList>())
{
}

SummaryElement::SummaryElement(const SummaryElement& other, std::int32_t copyMode)
    : MonitorActionElement(other, copyMode)
    , m_List(std::make_unique<SummaryList>(*other.m_List))
{
}

void SummaryElement::AddWindows(const SummaryElement& other)
{
    // Windows are paired by position, not by length: with three windows here and two in the other
    // row, the first two are added and the third keeps its values.
    for (std::size_t i = 0; i < m_List->GetCount() && i < other.m_List->GetCount(); ++i)
        m_List->GetAt(i)->m_Statistic.Add(other.m_List->GetAt(i)->m_Statistic);
}

void SummaryElement::CopyWindows(const SummaryElement& other)
{
    // Only the statistic is replaced. The window's m_Period, m_Counter and m_Ready stay, so its
    // readiness does not follow the other row's.
    for (std::size_t i = 0; i < m_List->GetCount() && i < other.m_List->GetCount(); ++i)
        m_List->GetAt(i)->m_Statistic.Copy(other.m_List->GetAt(i)->m_Statistic, true);
}

void SummaryElement::SetIndex(int position)
{
    m_List->SetIndex(position);
}

void SummaryElement::AccountConversation(const Conversation& conversation, const MonitorAction& action)
{
    m_List->AccountConversation(conversation, action);
}

void SummaryElement::PrepareUpdate()
{
    m_List->PrepareUpdate();
}

void SummaryElement::Clear()
{
    // Clears the windows only; the row's last-update time is left as it was.
    m_List->Clear();
}

void SummaryElement::SetCapacity(double octets)
{
    m_List->SetCapacity(octets);
}

void SummaryElement::SetParameters(const TimeSpan& interval, std::int32_t statisticMode,
                                   std::int32_t statisticEvaluation, double rateBase, double capacity)
{
    m_List->SetParameters(interval, statisticMode, statisticEvaluation, rateBase, capacity);
}

void SummaryElement::AccountPacket(const Packet& packet, TAO* conversation, const MonitorAction& action)
{
    m_List->AccountPacket(packet, conversation, action);
    // The time moves forward only: with 10:03 stored, a conversation last seen at 10:05 replaces
    // it, while 10:01 changes nothing. With no conversation the windows have still been given the
    // frame, but the time stays.
    if (conversation != nullptr && conversation->GetLastTime().GetFileTime() > GetLastUpdateTime().GetFileTime())
        SetLastUpdateTime(conversation->GetLastTime());
}

void SummaryElement::AccountSample(const TrafficData& traffic, TAO* conversation, const MonitorAction& action)
{
    m_List->AccountSample(traffic, conversation, action);
    if (conversation != nullptr && conversation->GetLastTime().GetFileTime() > GetLastUpdateTime().GetFileTime())
        SetLastUpdateTime(conversation->GetLastTime());
}

int SummaryElement::GetRowCount() const
{
    return static_cast<int>(m_List->GetCount());
}

std::string SummaryElement::FormatClassName(std::uint32_t flags, int) const
{
    return FormatClassNameOf<SummaryElement>(flags);
}

std::string SummaryElement::FormatMembers(std::uint32_t flags, int level, bool trailing) const
{
    // The base columns are asked for with trailing set to true because the List column follows
    // them; the header below does the same so that both line up.
    return MonitorActionElement::FormatMembers(flags, level, true)
           + FormatMembersOf<SummaryElement>(this, flags, level, trailing);
}

std::string SummaryElement::FormatMemberHeader(std::uint32_t flags, int level, bool trailing) const
{
    return MonitorActionElement::FormatMemberHeader(flags, level, true)
           + FormatMemberHeaderOf<SummaryElement>(flags, level, trailing);
}

namespace {

const MemberDumpRow<SummaryElement> s_ElementRows[] = {
    {"SummaryList*", "List", 40, nullptr,
     [](const SummaryElement& element, const char*, std::uint32_t flags, int level) {
         // The list's member table holds just the index, so the windows themselves are appended
         // through FormatElements.
         const SummaryList* list = element.GetList();
         return list != nullptr ? list->FormatDumpWithAddress(flags, level) + list->FormatElements(flags, level)
                               : std::string();
     }},
};

} // namespace

const MemberDumpTable<SummaryElement> SummaryElement::s_MemberTable{
    {"SummaryElement", "SummaryElement", "SummaryElement"}, s_ElementRows};
