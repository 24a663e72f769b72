// MonitorActionArray: element ownership, broadcasts and display windows.
#include "monitor/MonitorActionArray.h"

#include <algorithm>
#include <bit>

#include "capture/accounting/Tuple.h"
#include "capture/hosts/HostAddress.h"
#include "foundation/ReserveForOneMore.h"
#include "foundation/StringPrintf.h"
#include "monitor/DumpComposition.h"
#include "monitor/MonitorDataItemDisplay.h"

const char* MonitorActionArray::GetModeName(std::int32_t mode)
{
    switch (mode) {
    case MODE_UNSET: return "MODE_UNSET";
    case MODE_FIXED: return "MODE_FIXED";
    case MODE_VARIABLE: return "MODE_VARIABLE";
    default: return "mode?";
    }
}

bool MonitorActionArray::AddElement(std::unique_ptr<MonitorActionElement> element, Tuple* selector, int,
                                    std::int32_t copyMode)
{
    if (!element)
        return true;
    element->SetIndex(static_cast<int>(m_Elements.size()));
    element->SetSelector(selector, copyMode);
    ReserveForOneMore(m_Elements);
    m_Elements.push_back(std::move(element));
    return true;
}

namespace {

// How many selectors FindBySelector tested on this thread.
thread_local std::uint64_t t_SelectorTests = 0;

constexpr std::uint32_t kNoPosition = 0xFFFFFFFFu;

bool IsHostBit(std::uint32_t bit)
{
    return bit == KEY_Source || bit == KEY_Destination;
}

// The index key of a tuple's value of one key bit: a host by its MAC
// address, a number as it stands. False when the value has no key (no host,
// or a host without a MAC address).
bool SelectorIndexKey(const Tuple& tuple, std::uint32_t bit, std::uint64_t& key)
{
    if (IsHostBit(bit)) {
        const HostAddress* host = tuple.GetKeyHost(bit);
        if (host == nullptr || !host->HasMac())
            return false;
        key = GetMacKey(*host->GetMac());
        return true;
    }
    key = tuple.GetKeyValue(bit);
    return true;
}

} // namespace

std::uint64_t MonitorActionArray::GetSelectorTests()
{
    return t_SelectorTests;
}

// The selectors whose key is the indexed bit alone are chained by the key of
// their value, in position order; the others (several bits, a host without
// a MAC address, or an open one) are tested on every look-up. Two hosts
// that both have a MAC address are only equal when the MAC addresses are,
// so a host's chain holds every indexed selector it can match.
void MonitorActionArray::IndexSelectors() const
{
    if (m_IndexedCount > m_Elements.size())
        ForgetSelectorIndex();
    if (m_IndexedCount == m_Elements.size())
        return;
    // Room first: the filling below cannot fail half-way.
    const std::size_t size = m_Elements.size();
    for (std::vector<std::uint32_t>* positions : {&m_ChainNext, &m_Unindexed})
        if (positions->capacity() < size)
            positions->reserve(std::max(size, positions->capacity() * 2));
    m_SelectorIndex.Reserve(m_SelectorIndex.Size() + (m_Elements.size() - m_IndexedCount));
    for (std::size_t position = m_IndexedCount; position < m_Elements.size(); ++position) {
        const auto here = static_cast<std::uint32_t>(position);
        m_ChainNext.push_back(kNoPosition);
        const Tuple* selector = m_Elements[position]->GetSelector();
        if (selector == nullptr)
            continue; // matches nothing
        const std::uint32_t bits = selector->GetKey();
        if (m_IndexedBit == 0 && std::has_single_bit(bits))
            m_IndexedBit = bits;
        std::uint64_t key = 0;
        if (bits != m_IndexedBit || !SelectorIndexKey(*selector, bits, key)) {
            m_Unindexed.push_back(here);
            continue;
        }
        const auto [chain, made] = m_SelectorIndex.TryEmplace(key, SelectorChain{here, here});
        if (!made) {
            m_ChainNext[chain->m_Tail] = here;
            chain->m_Tail = here;
        }
    }
    m_IndexedCount = m_Elements.size();
}

void MonitorActionArray::TakeElementsOf(MonitorActionArray& other)
{
    m_Elements = std::move(other.m_Elements);
    other.m_Elements.clear();
    m_Mode = other.m_Mode;
    ForgetSelectorIndex();
    other.ForgetSelectorIndex();
}

void MonitorActionArray::ForgetSelectorIndex() const
{
    m_SelectorIndex.ClearKeepingSlots();
    m_ChainNext.clear();
    m_Unindexed.clear();
    m_IndexedBit = 0;
    m_IndexedCount = 0;
}

MonitorActionElement* MonitorActionArray::FindBySelector(const Tuple& tuple) const
{
    const auto test = [&](std::uint32_t position) {
        ++t_SelectorTests;
        const Tuple* selector = m_Elements[position]->GetSelector();
        return selector != nullptr && Tuple::Matches(*selector, tuple, selector->GetKey());
    };
    IndexSelectors();
    std::uint64_t key = 0;
    if (m_IndexedBit != 0 && !SelectorIndexKey(tuple, m_IndexedBit, key)) {
        // An open host, or one without a MAC address, may match any host.
        for (std::size_t position = 0; position < m_Elements.size(); ++position)
            if (test(static_cast<std::uint32_t>(position)))
                return m_Elements[position].get();
        return nullptr;
    }
    std::uint32_t found = kNoPosition;
    if (m_IndexedBit != 0) {
        if (const SelectorChain* chain = m_SelectorIndex.Find(key)) {
            for (std::uint32_t position = chain->m_Head; position != kNoPosition; position = m_ChainNext[position])
                if (test(position)) {
                    found = position;
                    break;
                }
        }
    }
    // The first match by position wins.
    for (const std::uint32_t position : m_Unindexed) {
        if (position >= found)
            break;
        if (test(position)) {
            found = position;
            break;
        }
    }
    return found != kNoPosition ? m_Elements[found].get() : nullptr;
}

void MonitorActionArray::RemoveAll(int last)
{
    if (last < 0 || static_cast<std::size_t>(last) + 1 >= m_Elements.size()) {
        m_Elements.clear();
        ForgetSelectorIndex();
        return;
    }
    m_Elements.erase(m_Elements.begin(), m_Elements.begin() + last + 1);
    ForgetSelectorIndex();
    Renumber();
}

void MonitorActionArray::AccountConversation(const Conversation& conversation, const MonitorAction& action)
{
    for (const auto& element : m_Elements)
        element->AccountConversation(conversation, action);
}

void MonitorActionArray::PrepareUpdate()
{
    for (const auto& element : m_Elements)
        element->PrepareUpdate();
}

void MonitorActionArray::Clear()
{
    for (const auto& element : m_Elements)
        element->Clear();
}

void MonitorActionArray::SetCapacity(double octets)
{
    for (const auto& element : m_Elements)
        element->SetCapacity(octets);
}

void MonitorActionArray::SetParameters(const TimeSpan& interval, std::int32_t statisticMode,
                                       std::int32_t statisticEvaluation, double rateBase, double capacity)
{
    for (const auto& element : m_Elements)
        element->SetParameters(interval, statisticMode, statisticEvaluation, rateBase, capacity);
}

void MonitorActionArray::DeleteAt(std::size_t position)
{
    m_Elements.erase(m_Elements.begin() + static_cast<std::ptrdiff_t>(position));
    ForgetSelectorIndex();
}

void MonitorActionArray::Renumber()
{
    for (std::size_t i = 0; i < m_Elements.size(); ++i)
        m_Elements[i]->SetIndex(static_cast<int>(i));
}

int MonitorActionArray::ApplyDisplayWindow(const MonitorDataItemDisplay& window, bool rowsAreElements,
                                           const Timestamp& now)
{
    if (m_Elements.empty() || !window.IsActive())
        return 0;
    int removed = 0;
    if (rowsAreElements) {
        const long long limit = static_cast<long long>(m_Elements.size()) - window.GetFirst();
        if (limit <= 0)
            return 0;
        // One pass each, moving every survivor once: deleting row by row
        // from a long array (a dynamic action after a burst of stations)
        // would move the rest for every row.
        bool deletedAny = false;
        if (window.HasSpan()) {
            std::size_t kept = 0;
            for (std::size_t position = 0; position < m_Elements.size(); ++position) {
                const Timestamp& last = m_Elements[position]->GetLastUpdateTime();
                // A row that never saw traffic goes whatever the limit.
                bool drop = last.IsNull();
                if (!drop && removed < limit && SubtractTimestamps(now, last) >= window.GetSpan()) {
                    drop = true;
                    ++removed;
                }
                if (drop) {
                    m_Elements[position].reset();
                    deletedAny = true;
                } else if (kept != position) {
                    m_Elements[kept++] = std::move(m_Elements[position]);
                } else {
                    ++kept;
                }
            }
            m_Elements.resize(kept);
        }
        if (window.HasCount()) {
            const auto size = static_cast<long long>(m_Elements.size());
            const long long surplus = std::min({limit - removed, size - window.GetCount(), size});
            if (surplus > 0) {
                m_Elements.erase(m_Elements.begin(), m_Elements.begin() + static_cast<std::ptrdiff_t>(surplus));
                deletedAny = true;
                removed += static_cast<int>(surplus);
            }
        }
        if (deletedAny)
            ForgetSelectorIndex();
        // Each element's index is its position (the statistic's key index
        // reads the element's key by it), so any removal renumbers.
        if (deletedAny)
            Renumber();
        return removed;
    }
    const long long limit = static_cast<long long>(GetRowCount()) - window.GetFirst();
    if (limit <= 0)
        return 0;
    MonitorDataItemDisplay working(window);
    for (const auto& element : m_Elements) {
        if (removed >= limit)
            break;
        removed += element->ApplyDisplayWindow(working, now);
        // The first rows across the elements are spared in order.
        if (working.GetFirst() > 0)
            working.SetFirst(std::max(0, working.GetFirst() - element->GetRowCount()));
    }
    return removed;
}

int MonitorActionArray::GetRowCount() const
{
    int rows = 0;
    for (const auto& element : m_Elements)
        rows += element->GetRowCount();
    return rows;
}

std::string MonitorActionArray::FormatDump(std::uint32_t flags, int level) const
{
    return dump_composition::WithClassLine(FormatClassName(flags, level) + dump_composition::CountSuffix(GetSize()),
                                           FormatDumpWithAddress(flags, level), flags);
}

std::string MonitorActionArray::FormatDumpWithAddress(std::uint32_t flags, int level) const
{
    return dump_composition::WithAddress(this, FormatMembers(flags, level, false), flags, level);
}

std::string MonitorActionArray::FormatClassName(std::uint32_t, int) const
{
    return "MonitorActionArray";
}

std::string MonitorActionArray::FormatMembers(std::uint32_t flags, int level, bool trailing) const
{
    const bool named = member_dump::IsNamedStyle(flags);
    std::string text;
    if (named)
        text += "m_Mode=<";
    text += GetModeName(m_Mode);
    if (named)
        text += '>';
    if (!m_Elements.empty() || trailing)
        member_dump::AppendSeparator(text, flags, 14, named ? 0 : std::string(GetModeName(m_Mode)).size());
    text += FormatElements(flags, level);
    return text;
}

std::string MonitorActionArray::FormatMemberHeader(std::uint32_t flags, int, bool trailing) const
{
    std::string text = "Mode";
    if (trailing)
        member_dump::AppendSeparator(text, flags | DumpSeparatorPad, 14, text.size());
    return text;
}

std::string MonitorActionArray::FormatElements(std::uint32_t flags, int level) const
{
    std::string text;
    for (std::size_t i = 0; i < m_Elements.size(); ++i) {
        text += FormatElementIndex(i);
        text += m_Elements[i]->FormatDump(flags, level + 1);
    }
    return text;
}

std::string MonitorActionArray::FormatElementIndex(std::size_t position) const
{
    std::string text = StringPrintf("%zu", position);
    member_dump::AppendSeparator(text, DumpSeparatorPad, 6, text.size());
    return text;
}

std::string MonitorActionArray::FormatElementRow(std::size_t, std::uint32_t, int) const
{
    return std::string();
}
