// ConversationElement: the row of a conversation action and its partner
// pruning.
#include "monitor/ConversationElement.h"

#include "capture/accounting/Tuple.h"
#include "monitor/DumpComposition.h"
#include "monitor/MonitorConversation.h"
#include "monitor/MonitorDataItemDisplay.h"

namespace {

// Whether a direction last seen at `last` has been silent for at least the
// span as of `now`; a direction that never saw traffic is infinitely old.
bool SilentFor(const MonitorDataStatistic& direction, const TimeSpan& span, const Timestamp& now)
{
    const Timestamp& last = direction.GetLastTime();
    // Settled before the subtraction, which has no meaning for a time that was never set.
    if (last.IsNull())
        return true;
    // Reaching the span exactly counts as silent: with a span of 60 seconds, traffic last seen 60
    // seconds ago qualifies, 59 seconds ago does not.
    return SubtractTimestamps(now, last) >= span;
}

} // namespace

// Each constructor creates the list, and the methods below rely on that: they use m_List without
// testing it for null.
ConversationElement::ConversationElement()
    : MonitorActionElement(&g_InvalidTuple, SafeObject::PointerAssignment)
    , m_List(std::make_unique<ConversationList>())
{
}

// The copy mode steers the list alone; the selector is deep copied whatever the mode, so it does
// not depend on the source row's selector.
ConversationElement::ConversationElement(const ConversationElement& source, std::int32_t copyMode)
    : MonitorActionElement(source, SafeObject::DeepCopy)
    , m_List(std::make_unique<ConversationList>(*source.m_List, copyMode))
{
}

ConversationElement::ConversationElement(const ConversationElement& source, std::int32_t copyMode,
                                         ConversationList::ChangesOnly tag)
    : MonitorActionElement(&g_InvalidTuple, SafeObject::PointerAssignment)
    , m_List(std::make_unique<ConversationList>(*source.m_List, copyMode, tag))
{
    // The base is built here without the source, so the time has to be carried over by hand.
    // ApplyChanges later hands it to the full copy.
    SetLastUpdateTime(source.GetLastUpdateTime());
}

bool ConversationElement::ApplyChanges(ConversationElement& changes)
{
    // The list goes first because it can refuse. The row then keeps the time of the last changes
    // it accepted.
    if (!m_List->ApplyChanges(*changes.m_List))
        return false;
    SetLastUpdateTime(changes.GetLastUpdateTime());
    return true;
}

const MonitorConversation* ConversationElement::AsConversation(const MonitorAction& action)
{
    // The cast yields null for any other kind of action, and the account methods then return
    // before they touch the list or the row's time.
    return dynamic_cast<const MonitorConversation*>(&action);
}

void ConversationElement::SetIndex(int position)
{
    m_List->SetIndex(position);
}

void ConversationElement::AccountConversation(const Conversation& conversation, const MonitorAction& action)
{
    const MonitorConversation* owner = AsConversation(action);
    if (owner == nullptr)
        return;
    m_List->AccountConversation(conversation, *owner);
    // Read after the list has accounted the conversation, so that the row's time takes this
    // traffic into account. Packets and samples follow the same order.
    SetLastUpdateTime(m_List->GetLastTrafficTime());
}

void ConversationElement::PrepareUpdate()
{
    m_List->PrepareUpdate();
}

void ConversationElement::Clear()
{
    m_List->Clear();
}

void ConversationElement::SetCapacity(double octets)
{
    m_List->SetCapacity(octets);
}

void ConversationElement::SetParameters(const TimeSpan& interval, std::int32_t statisticMode,
                                        std::int32_t statisticEvaluation, double rateBase, double capacity)
{
    m_List->SetParameters(interval, statisticMode, statisticEvaluation, rateBase, capacity);
}

void ConversationElement::AccountPacket(const Packet& packet, TAO* conversation, const MonitorAction& action)
{
    const MonitorConversation* owner = AsConversation(action);
    if (owner == nullptr)
        return;
    m_List->AccountPacket(packet, conversation, *owner);
    SetLastUpdateTime(m_List->GetLastTrafficTime());
}

void ConversationElement::AccountSample(const TrafficData& traffic, TAO* conversation, const MonitorAction& action)
{
    const MonitorConversation* owner = AsConversation(action);
    if (owner == nullptr)
        return;
    m_List->AccountSample(traffic, conversation, *owner);
    SetLastUpdateTime(m_List->GetLastTrafficTime());
}

int ConversationElement::ApplyDisplayWindow(const MonitorDataItemDisplay& window, const Timestamp& now)
{
    if (!window.IsActive())
        return 0;
    // The most partners that may go: 25 partners with a first-element number of 10 give 15. The
    // arithmetic is signed so that a short list gives a negative limit, 5 less 10 being -5, and
    // the test below then removes nothing.
    const long long limit = static_cast<long long>(m_List->GetCount()) - window.GetFirst();
    if (limit <= 0)
        return 0;
    int removed = 0;
    std::size_t position = 0;
    // The count is read anew on each pass because RemoveAt shrinks the list. Take partners A, B,
    // C, D and a limit of 2, with only B active: A goes, B is passed over, C goes, and D stays
    // although it is idle, because the limit is reached.
    while (removed < limit && position < m_List->GetCount()) {
        const ConversationItem* item = m_List->GetAt(position);
        // Without a span each partner visited qualifies, so the limit alone ends the removal. With
        // one, recent traffic in either direction keeps the partner.
        const bool idle = !window.HasSpan() || (SilentFor(item->m_Primary, window.GetSpan(), now) &&
                                                SilentFor(item->m_Secondary, window.GetSpan(), now));
        if (idle) {
            // The position stays put, since the next partner moves into the freed place; advancing
            // here would skip it.
            m_List->RemoveAt(position);
            ++removed;
            continue;
        }
        ++position;
    }
    return removed;
}

int ConversationElement::GetRowCount() const
{
    return static_cast<int>(m_List->GetCount());
}

std::string ConversationElement::FormatClassName(std::uint32_t flags, int) const
{
    return FormatClassNameOf<ConversationElement>(flags);
}

std::string ConversationElement::FormatMembers(std::uint32_t flags, int level, bool trailing) const
{
    // The base is told that more members follow, as the list comes after its own; the caller's
    // `trailing` applies only to the last part. FormatMemberHeader joins its parts in the same
    // order, which keeps headers and members matched.
    return MonitorActionElement::FormatMembers(flags, level, true)
           + FormatMembersOf<ConversationElement>(this, flags, level, trailing);
}

std::string ConversationElement::FormatMemberHeader(std::uint32_t flags, int level, bool trailing) const
{
    return MonitorActionElement::FormatMemberHeader(flags, level, true)
           + FormatMemberHeaderOf<ConversationElement>(flags, level, trailing);
}

namespace {

const MemberDumpRow<ConversationElement> s_ElementRows[] = {
    {"ConversationList*", "List", 40, nullptr,
     [](const ConversationElement& e, const char*, std::uint32_t flags, int level) {
         const ConversationList* list = e.GetList();
         return list != nullptr ? list->FormatDump(flags, level) : std::string();
     }},
};

} // namespace

const MemberDumpTable<ConversationElement> ConversationElement::s_MemberTable{
    {"ConversationElement", "ConversationElement", "ConversationElement"}, s_ElementRows};
