// MonitorActionArray: element ownership, broadcasts and display windows.
#include "monitor/MonitorActionArray.h"

#include <algorithm>

#include "capture/accounting/Tuple.h"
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

MonitorActionElement* MonitorActionArray::FindBySelector(const Tuple& tuple) const
{
    for (const auto& element : m_Elements) {
        const Tuple* selector = element->GetSelector();
        if (selector != nullptr && Tuple::Matches(*selector, tuple, selector->GetKey()))
            return element.get();
    }
    return nullptr;
}

void MonitorActionArray::RemoveAll(int last)
{
    if (last < 0 || static_cast<std::size_t>(last) + 1 >= m_Elements.size()) {
        m_Elements.clear();
        return;
    }
    m_Elements.erase(m_Elements.begin(), m_Elements.begin() + last + 1);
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
        bool deletedAny = false;
        if (window.HasSpan()) {
            std::size_t position = 0;
            while (position < m_Elements.size()) {
                const Timestamp& last = m_Elements[position]->GetLastUpdateTime();
                // A row that never saw traffic goes whatever the limit.
                if (last.IsNull()) {
                    DeleteAt(position);
                    deletedAny = true;
                    continue;
                }
                if (removed < limit && SubtractTimestamps(now, last) >= window.GetSpan()) {
                    DeleteAt(position);
                    deletedAny = true;
                    ++removed;
                    continue;
                }
                ++position;
            }
        }
        if (window.HasCount()) {
            while (removed < limit && !m_Elements.empty()
                   && static_cast<long long>(m_Elements.size()) > window.GetCount()) {
                DeleteAt(0);
                deletedAny = true;
                ++removed;
            }
        }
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
