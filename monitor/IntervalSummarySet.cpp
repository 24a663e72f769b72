// IntervalSummarySet: finding, copying, clearing and removing the summary
// records of one interval.
#include "monitor/IntervalSummarySet.h"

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

IntervalSummarySet::IntervalSummarySet(const IntervalSummarySet& other) : IntervalSummaries()
{
    m_Records.reserve(other.m_Records.size());
    for (const auto& record : other.m_Records)
        m_Records.push_back(std::make_unique<IntervalSummary>(*record));
}

IntervalSummarySet::~IntervalSummarySet() = default;

IntervalSummariesFactory IntervalSummarySet::MakeFactory()
{
    return []() -> std::unique_ptr<IntervalSummaries> { return std::make_unique<IntervalSummarySet>(); };
}

bool IntervalSummarySet::Add(std::unique_ptr<IntervalSummary> record)
{
    m_Records.push_back(std::move(record));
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
    m_Records.clear();
}

void IntervalSummarySet::AddClearedCopies(const IntervalSummaries& other)
{
    const auto* source = dynamic_cast<const IntervalSummarySet*>(&other);
    if (source == nullptr)
        return;
    // By count: the other set may be this one.
    const std::size_t count = source->m_Records.size();
    try {
        for (std::size_t i = 0; i < count; ++i) {
            auto copy = std::make_unique<IntervalSummary>(*source->m_Records[i]);
            copy->GetStatistic().Clear();
            m_Records.push_back(std::move(copy));
        }
    } catch (const std::bad_alloc&) {
        DeleteAll();
        throw;
    }
}

std::vector<std::unique_ptr<IntervalSummary>>::const_iterator IntervalSummarySet::Find(
    const SummaryActionKey& key) const
{
    for (auto it = m_Records.begin(); it != m_Records.end(); ++it) {
        if ((*it)->GetAction() != nullptr && (*it)->GetKey() == key)
            return it;
    }
    return m_Records.end();
}

IntervalSummary* IntervalSummarySet::FindAction(const MonitorAction* action) const
{
    if (action == nullptr)
        return nullptr;
    if (action->GetSelectionType() != MonitorAction::SELECTION_DISCRETE) {
        const auto found = Find(SummaryActionKey::Of(*action));
        return found != m_Records.end() ? found->get() : nullptr;
    }
    for (std::size_t i = 0; i < action->GetSubActionCount(); ++i) {
        const MonitorAction* sub = action->GetSubAction(i);
        if (sub == nullptr)
            continue;
        const auto found = Find(SummaryActionKey::Of(*sub));
        if (found != m_Records.end())
            return found->get();
    }
    return nullptr;
}

bool IntervalSummarySet::RemoveFirst(const MonitorAction& action)
{
    const auto found = Find(SummaryActionKey::Of(action));
    if (found == m_Records.end())
        return false;
    m_Records.erase(found);
    return true;
}

bool IntervalSummarySet::RemoveAction(const MonitorAction* action)
{
    if (action == nullptr)
        return false;
    if (action->GetSelectionType() != MonitorAction::SELECTION_DISCRETE)
        return RemoveFirst(*action);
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
    IntervalSummary* record = made.get();
    Add(std::move(made));
    // Adding counts allocates nothing: nothing to undo from here on.
    interval.GetTraffic().ForEachMember([&](const TAO* member) {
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
    return StringPrintf("%zu ", position);
}

std::string IntervalSummarySet::FormatElementRow(std::size_t, std::uint32_t, int) const
{
    return std::string();
}
