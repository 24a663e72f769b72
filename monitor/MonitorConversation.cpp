// MonitorConversation: matching in both directions, selections into rows,
// replies and period ends of the conversation kind.
#include "monitor/MonitorConversation.h"

#include <new>
#include <utility>

#include "capture/accounting/Tuple.h"
#include "foundation/ThreadMessage.h"
#include "monitor/DumpComposition.h"
#include "monitor/MonitorActionMessage.h"
#include "monitor/MonitorActionPool.h"
#include "monitor/MonitorActionSet.h"
#include "monitor/MonitorConversationReply.h"

// Gathers conversation rows for tuples that match in one direction or, when two-way, in either,
// and sends them to the reply thread whole or as changes only. Adding selections or exceptions
// drops the cached reversed criteria, which Matches builds again on demand. SendInitialize and
// SendUpdate both go through MakeReply, which with delta replies on remembers the list numbers it
// sent and marks the changes as taken. Since that happens before the message is posted, a failure
// must set m_FullReplyDue, which makes the next reply a full one.
MonitorConversation::MonitorConversation(std::uint64_t identifier, std::int32_t attachMode, std::int32_t scope,
                                         std::int32_t target, std::int32_t dataType, std::uint32_t flags,
                                         const TimeSpan& period, std::uint32_t repetitions,
                                         const DataSetClock& clock)
    : MonitorAction(identifier, attachMode, scope, target, dataType, period, repetitions, clock)
    , m_Bidirectional((flags & kBidirectional) != 0)
    , m_DeltaReplies((flags & kDeltaReplies) != 0)
{
    m_Data = std::make_unique<ConversationArray>();
}

MonitorConversation::MonitorConversation(MonitorConversation& parent, int selectionIndex)
    : MonitorAction(parent, selectionIndex)
    , m_Bidirectional(parent.m_Bidirectional)
    , m_DeltaReplies(parent.m_DeltaReplies)
{
    // The station of the sub-action's row is read with the parent's key
    // (that of its first selection); without it every tuple would count as
    // the station's.
    m_Key = parent.m_Key;
    m_Data = std::make_unique<ConversationArray>();
    // Built at once from m_Criteria, which the base constructor has already set up; true asks for
    // the reversed direction. A one-way sub-action leaves the pointer null, as Matches returns
    // before it would need it.
    if (m_Bidirectional)
        m_ReverseCriteria = std::make_unique<MonitorDataCriteria>(m_Criteria, true);
}

MonitorConversation::~MonitorConversation() = default;

// The action must leave its pool before it is deleted, or the pool would keep a dangling pointer.
// Without a pool of its own it is removed from g_ConversationPool. Because of the delete, the
// object must come from new, have no other owner, and not be touched by the caller afterwards.
void MonitorConversation::Uninstall()
{
    MonitorActionPool& pool = m_Pool != nullptr ? *m_Pool : g_ConversationPool;
    pool.Remove(this);
    delete this;
}

// With criteria for A to B, a tuple from B to A fails the first test and is accepted by the
// second, but only when the action is two-way.
bool MonitorConversation::Matches(const Tuple& tuple) const
{
    if (m_Criteria.Matches(tuple))
        return true;
    if (!m_Bidirectional)
        return false;
    // Fills the cache from within a const method, so a call can write to the action; two threads
    // must not match against the same action at once.
    if (!m_ReverseCriteria)
        m_ReverseCriteria = std::make_unique<MonitorDataCriteria>(m_Criteria, true);
    return m_ReverseCriteria->Matches(tuple);
}

bool MonitorConversation::AddSelection(std::unique_ptr<Tuple> tuple)
{
    if (!tuple)
        return false;
    // Zero means that no key is set yet, so the first selection with a nonzero key decides and
    // later ones leave it alone. The key must be read here, before the tuple is moved away below.
    if (m_Key == 0)
        m_Key = tuple->GetKey();
    // The reversed criteria were derived from the old selections and would go on matching by them;
    // the next two-way test that needs them builds them anew.
    m_ReverseCriteria.reset();
    return MonitorAction::AddSelection(std::move(tuple));
}

bool MonitorConversation::AddException(std::unique_ptr<Tuple> tuple)
{
    // An exception has to hold in the reversed direction as well, so the cached copy is dropped
    // here too.
    m_ReverseCriteria.reset();
    return MonitorAction::AddException(std::move(tuple));
}

void MonitorConversation::LoadCumulative(ActiveDataSet& dataSet, const Traffic& source)
{
    MonitorAction::LoadCumulative(dataSet, source);
    // The window is applied after loading, so that it covers the rows just loaded, and with the
    // action's own clock, which need not be the wall clock.
    MonitorAction::ApplyDisplayWindow(m_Clock->Now());
}

// Collects borrowed pointers: they are valid only as long as the rows stay in their arrays. A
// merged action gives all its rows, any other kind the first row of each sub-action.
void MonitorConversation::ReplyRows(std::vector<const ConversationElement*>& rows) const
{
    rows.clear();
    if (m_SelectionType == SELECTION_MERGED) {
        const ConversationArray* array = GetArray();
        rows.reserve(array->GetSize());
        for (std::size_t i = 0; i < array->GetSize(); ++i)
            rows.push_back(array->GetAt(i));
        return;
    }
    const MonitorActionSet* subActions = m_SubAction.get();
    for (std::size_t i = 0; subActions != nullptr && i < subActions->GetSize(); ++i) {
        const MonitorAction* sub = subActions->GetAt(i);
        const MonitorActionArray* subRows = sub != nullptr ? sub->GetData() : nullptr;
        // A missing array, a null row or a row of another type all end as null here and are
        // skipped. The result can therefore be shorter than the sub-action set, and its positions
        // need not be sub-action indexes.
        if (const auto* first = subRows != nullptr ? dynamic_cast<const ConversationElement*>(subRows->GetAt(0)) : nullptr)
            rows.push_back(first);
    }
}

std::unique_ptr<MonitorActionReply> MonitorConversation::MakeReply(std::int32_t mode)
{
    // Without delta replies none of the sending state below is used: no sequence number is set and
    // no changes are taken.
    if (!m_DeltaReplies) {
        if (m_SelectionType == SELECTION_MERGED)
            return std::make_unique<MonitorConversationReply>(m_Identifier, *GetArray(), mode, g_EmptyTimeRange);
        return std::make_unique<MonitorConversationReply>(m_Identifier, m_SubAction.get(), mode, g_EmptyTimeRange);
    }
    std::vector<const ConversationElement*>& rows = m_ReplyRows;
    ReplyRows(rows);
    // Comparing the sizes first also guards the loop: once sameLists is false, the && stops before
    // m_SentLists is indexed. If lists 7 and 9 were sent and the rows now hold 7 and 12, the reply
    // is full and the new numbers are remembered.
    bool sameLists = rows.size() == m_SentLists.size();
    bool delta = mode == MonitorDataReply::MODE_UPDATE && !m_FullReplyDue;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const ConversationList* list = rows[i]->GetList();
        sameLists = sameLists && list->GetListNumber() == m_SentLists[i];
        // One list that cannot be told by its changes alone makes the whole reply full; a reply
        // never mixes the two forms.
        delta = delta && list->HasChangesOnly();
    }
    delta = delta && sameLists;
    // Built before any sending state changes, so if memory runs out here the sequence number, the
    // sent list numbers and the pending changes are still as they were.
    auto reply = std::make_unique<MonitorConversationReply>(m_Identifier, rows, mode, g_EmptyTimeRange, delta);
    if (!sameLists) {
        m_SentLists.clear();
        for (const ConversationElement* row : rows)
            m_SentLists.push_back(row->GetList()->GetListNumber());
    }
    // Made: what it carries counts as sent (a failed send asks for a full
    // reply next).
    if (++m_ReplySequence == 0)
        m_ReplySequence = 1;
    // The number counts full and delta replies alike and skips 0 when it wraps around.
    reply->SetSequence(m_ReplySequence, delta);
    // Must follow the building of the reply, which still needs the changes. A full reply takes
    // them as well, or the next delta would repeat what it already contained.
    for (const ConversationElement* row : rows)
        row->GetList()->TakeChanges();
    m_FullReplyDue = false;
    return reply;
}

void MonitorConversation::SendUpdate()
{
    try {
        auto message =
            std::make_unique<MonitorConversationUpdateMessage>(MakeReply(MonitorDataReply::MODE_UPDATE), false, true);
        // A failed send leaves the message here, which frees it and its reply.
        if (!SendOwned(message, m_ReplyThread))
            m_FullReplyDue = true;
    } catch (const std::bad_alloc&) {
        // This period's update is lost; the next one comes as usual (in
        // full, when it would carry changes).
        m_FullReplyDue = true;
    }
}

// Unlike SendUpdate, it passes running out of memory on to the caller. The reply is full in any
// case, since MakeReply allows a delta only for updates.
void MonitorConversation::SendInitialize()
{
    try {
        auto message = std::make_unique<MonitorConversationInitializeMessage>(
            MakeReply(MonitorDataReply::MODE_INITIALIZE), false, true);
        // MakeReply has already cleared the flag and taken the changes, so after a failed post the
        // flag must be set again, or the next delta would build on rows the receiver never got.
        if (!SendOwned(message, m_ReplyThread))
            m_FullReplyDue = true;
    } catch (const std::bad_alloc&) {
        m_FullReplyDue = true;
        throw;
    }
}

// Can be applied to an action of any kind; those that are not conversations are left as they are.
void ConversationFullReplyRequest::ApplyTo(MonitorAction& action) const
{
    if (auto* conversation = dynamic_cast<MonitorConversation*>(&action))
        conversation->RequestFullReply();
}

void MonitorConversation::FinishPeriod()
{
    // The base ends the period while its rows are still there; the reset comes second so that the
    // next period starts afresh.
    MonitorAction::FinishPeriod();
    Reset(false);
}

std::unique_ptr<MonitorAction> MonitorConversation::CloneForSelection(int selectionIndex)
{
    return std::unique_ptr<MonitorAction>(new MonitorConversation(*this, selectionIndex));
}

// MakeReply tells rows apart by list number. A row that kept the template's number could pass for
// one already sent, and its contents would go out as a mere delta.
std::unique_ptr<MonitorActionElement> MonitorConversation::CreateElement(
    const MonitorActionElement& templateElement) const
{
    auto row = std::make_unique<ConversationElement>(static_cast<const ConversationElement&>(templateElement),
                                                     SafeObject::ShallowCopy);
    // A new row: its list is told apart from the template's and every other.
    row->GetList()->TakeNewListNumber();
    return row;
}

bool MonitorConversation::SelectMerged()
{
    // The template must be a ConversationElement, here and in SelectDiscrete, because
    // CreateElement casts it to that type without a check.
    return AddMergedElement(std::make_unique<ConversationElement>(), -1);
}

bool MonitorConversation::SelectDiscrete()
{
    return SplitSelections(std::make_unique<ConversationElement>());
}

std::string MonitorConversation::FormatClassName(std::uint32_t flags, int) const
{
    return FormatClassNameOf<MonitorConversation>(flags);
}

std::string MonitorConversation::FormatMembers(std::uint32_t flags, int level, bool trailing) const
{
    return MonitorAction::FormatMembers(flags, level, true)
           + FormatMembersOf<MonitorConversation>(this, flags, level, trailing);
}

std::string MonitorConversation::FormatMemberHeader(std::uint32_t flags, int level, bool trailing) const
{
    return MonitorAction::FormatMemberHeader(flags, level, true)
           + FormatMemberHeaderOf<MonitorConversation>(flags, level, trailing);
}

namespace {

const MemberDumpRow<MonitorConversation> s_ConversationRows[] = {
    {"m_Bidirectional", "2way?", 6, nullptr,
     [](const MonitorConversation& a, const char* format, std::uint32_t, int) {
         return FormatValue(a.IsBidirectional(), format);
     }},
    {"m_ReverseCriteria", "RevCrit", 10, "$%p",
     [](const MonitorConversation& a, const char* format, std::uint32_t, int) {
         // Shows null for a one-way action, and for a two-way one after a selection or exception
         // was added, until Matches next needs the reversed criteria.
         return FormatValue(static_cast<const void*>(a.GetReverseCriteria()), format);
     }},
    {"ConversationArray*", "Array", 50, nullptr,
     [](const MonitorConversation& a, const char*, std::uint32_t flags, int level) {
         const ConversationArray* array = a.GetArray();
         return array != nullptr ? array->FormatDump(flags, level) : std::string();
     }},
};

} // namespace

const MemberDumpTable<MonitorConversation> MonitorConversation::s_MemberTable{
    {"MonitorConversation", "MonitorConversation", "MonitorConversation"}, s_ConversationRows};
