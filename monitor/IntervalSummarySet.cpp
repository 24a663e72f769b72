// IntervalSummarySet: finding, copying, clearing and removing the summary
// records of one interval.
#include "monitor/IntervalSummarySet.h"

#include <algorithm>
#include <new>
#include <utility>

#include "capture/accounting/Conversation.h"
#include "capture/accounting/IntervalData.h"
#include "foundation/StringPrintf.h"
#include "monitor/DumpComposition.h"
#include "monitor/MonitorAction.h"

// No member rows: the dump is the class line with the count.
const MemberDumpTable<IntervalSummarySet> IntervalSummarySet::s_MemberTable{
    {"IntervalSummarySet", "IntervalSummarySet", "IntervalSummarySet"},
    std::span<const MemberDumpRow<IntervalSummarySet>>()};

std::atomic<std::uint64_t> IntervalSummarySet::s_Edits{0};

// The look-up is built anew instead of copied, because the other set's map points at the other
// set's records. It starts out usable here even when the source has given its own up.
IntervalSummarySet::IntervalSummarySet(const IntervalSummarySet& other) : IntervalSummaries()
{
    CountEdit();
    m_Records.reserve(other.m_Records.size());
    for (const auto& record : other.m_Records) {
        m_Records.push_back(std::make_unique<IntervalSummary>(*record));
        Index(*m_Records.back());
    }
}

void IntervalSummarySet::Index(IntervalSummary& record)
{
    if (!m_IndexUsable || record.GetAction() == nullptr)
        return;
    try {
        // emplace leaves an existing entry alone. Records are entered in the order they are
        // appended, so the entry stays with the first record of a key.
        m_ByKey.emplace(record.GetKey(), &record);
    } catch (const std::bad_alloc&) {
        // A map lacking one entry would make Find report a missing record. Giving up the whole
        // look-up sends Find to its scan instead, which needs no memory.
        m_IndexUsable = false;
        m_ByKey.clear();
    }
}

IntervalSummarySet::~IntervalSummarySet()
{
    // Pointers into this set die with it, so the count moves for whoever compares GetEdits before
    // reusing one.
    CountEdit();
}

IntervalSummariesFactory IntervalSummarySet::MakeFactory()
{
    return []() -> std::unique_ptr<IntervalSummaries> { return std::make_unique<IntervalSummarySet>(); };
}

bool IntervalSummarySet::Add(std::unique_ptr<IntervalSummary> record)
{
    CountEdit();
    m_Records.push_back(std::move(record));
    // Indexed only once the vector owns it: had push_back thrown, an earlier entry would point at
    // a deleted record.
    Index(*m_Records.back());
    return true;
}

IntervalSummary* IntervalSummarySet::GetNext(std::size_t& position) const
{
    IntervalSummary* record = GetAt(position);
    if (record != nullptr)
        ++position;
    return record;
}

void IntervalSummarySet::ClearAll()
{
    for (const auto& record : m_Records)
        record->GetStatistic().Clear();
}

void IntervalSummarySet::DeleteAll()
{
    CountEdit();
    m_Records.clear();
    m_ByKey.clear();
    // An empty map is complete for an empty set, so a look-up given up earlier can be used again.
    m_IndexUsable = true;
}

void IntervalSummarySet::AddClearedCopies(const IntervalSummaries& other)
{
    const auto* source = dynamic_cast<const IntervalSummarySet*>(&other);
    if (source == nullptr)
        return;
    CountEdit();
    // By count: the other set may be this one.
    const std::size_t count = source->m_Records.size();
    try {
        // Positions are used because push_back may move the vector's storage, which would
        // invalidate iterators when a set is added to itself. With the count fixed beforehand,
        // three records become six and the loop ends.
        for (std::size_t i = 0; i < count; ++i) {
            auto copy = std::make_unique<IntervalSummary>(*source->m_Records[i]);
            copy->GetStatistic().Clear();
            m_Records.push_back(std::move(copy));
            Index(*m_Records.back());
        }
    } catch (const std::bad_alloc&) {
        DeleteAll();
        throw;
    }
}

IntervalSummary* IntervalSummarySet::Find(const SummaryActionKey& key) const
{
    if (m_IndexUsable) {
        const auto found = m_ByKey.find(key);
        return found != m_ByKey.end() ? found->second : nullptr;
    }
    // Scanning from the front returns the first match, the same record the map would have given.
    for (const auto& record : m_Records) {
        if (record->GetAction() != nullptr && record->GetKey() == key)
            return record.get();
    }
    return nullptr;
}

IntervalSummary* IntervalSummarySet::FindAction(const MonitorAction* action) const
{
    if (action == nullptr)
        return nullptr;
    if (action->GetSelectionType() != MonitorAction::SELECTION_DISCRETE) {
        return Find(SummaryActionKey::Of(*action));
    }
    // A discrete action is looked up through its sub-actions alone; its own key is not tried.
    for (std::size_t i = 0; i < action->GetSubActionCount(); ++i) {
        const MonitorAction* sub = action->GetSubAction(i);
        if (sub == nullptr)
            continue;
        if (IntervalSummary* found = Find(SummaryActionKey::Of(*sub)))
            return found;
    }
    return nullptr;
}

bool IntervalSummarySet::RemoveFirst(const MonitorAction& action)
{
    const SummaryActionKey key = SummaryActionKey::Of(action);
    IntervalSummary* first = Find(key);
    if (first == nullptr)
        return false;
    const auto at = std::find_if(m_Records.begin(), m_Records.end(),
                                 [first](const std::unique_ptr<IntervalSummary>& record) { return record.get() == first; });
    // Kept as a number because erasing invalidates the iterator. Afterwards it names the record
    // that followed the removed one. That is early enough to start the search for a successor,
    // since the removed record was the first of its key. With keys A, B, A, removing position 0
    // leaves B, A, and the search from 0 enters the second A.
    const auto position = at - m_Records.begin();
    CountEdit();
    m_Records.erase(at);
    if (m_IndexUsable) {
        // A later record of the same key takes the entry over.
        m_ByKey.erase(key);
        for (auto it = m_Records.begin() + position; it != m_Records.end(); ++it) {
            if ((*it)->GetAction() != nullptr && (*it)->GetKey() == key) {
                Index(**it);
                break;
            }
        }
    }
    return true;
}

bool IntervalSummarySet::RemoveAction(const MonitorAction* action)
{
    if (action == nullptr)
        return false;
    if (action->GetSelectionType() != MonitorAction::SELECTION_DISCRETE)
        return RemoveFirst(*action);
    // A miss doesn't end the loop: the remaining sub-actions still lose their records. With three
    // sub-actions of which the second has no record, two records go and the result is false. A
    // null sub-action counts as a miss, and an action with no sub-actions gives true.
    bool every = true;
    for (std::size_t i = 0; i < action->GetSubActionCount(); ++i) {
        const MonitorAction* sub = action->GetSubAction(i);
        if (sub == nullptr || !RemoveFirst(*sub))
            every = false;
    }
    return every;
}

IntervalSummary* IntervalSummarySet::CreateSummary(const IntervalData& interval, MonitorAction* action)
{
    auto made = std::make_unique<IntervalSummary>(action);
    // Taken before the move empties the pointer. It stays valid while the set grows, because the
    // vector moves its owning pointers and not the records.
    IntervalSummary* record = made.get();
    Add(std::move(made));
    // Adding counts allocates nothing: nothing to undo from here on.
    interval.GetTraffic().ForEachMember([&](const TAO* member) {
        // The cast is unchecked, so it relies on the interval's traffic holding nothing but
        // Conversation members.
        const auto* conversation = static_cast<const Conversation*>(member);
        const Tuple* tuple = conversation->GetTuple();
        if (tuple != nullptr && tuple->HasAction(action))
            record->GetStatistic().TrafficData::Add(conversation->GetTraffic());
    });
    return record;
}

std::string IntervalSummarySet::FormatDump(std::uint32_t flags, int level) const
{
    return dump_composition::WithClassLine(
        FormatClassName(flags, level) + dump_composition::CountSuffix(m_Records.size()),
        dump_composition::WithAddress(this, FormatMembers(flags, level, false), flags, level), flags);
}

std::string IntervalSummarySet::FormatElements(std::uint32_t flags, int level) const
{
    std::string text;
    for (std::size_t i = 0; i < m_Records.size(); ++i) {
        text += FormatElementIndex(i);
        text += m_Records[i]->FormatDump(flags, level + 1);
    }
    return text;
}

std::string IntervalSummarySet::FormatElementIndex(std::size_t position) const
{
    // The trailing space separates the number from the dump FormatElements puts behind it;
    // position 2 gives "2 ".
    return StringPrintf("%zu ", position);
}

std::string IntervalSummarySet::FormatElementRow(std::size_t, std::uint32_t, int) const
{
    return std::string();
}
