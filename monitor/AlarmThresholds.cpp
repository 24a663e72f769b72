// AlarmThresholds: the owning list, its evaluation and its dumps.
#include "monitor/AlarmThresholds.h"

#include "foundation/ReserveForOneMore.h"
#include "foundation/StringPrintf.h"
#include "monitor/DumpComposition.h"
#include "monitor/StatisticArray.h"

// Adds up an alarm's row values and feeds the sum to every threshold in the list, and renders the
// list as dump text. Add numbers each threshold by its position; Evaluate passes its sum to
// EvaluateValue, and each threshold remembers the value for the next call, so one period must
// bring one evaluation. For dumps, FormatDump puts the class line and count before
// FormatDumpWithAddress, which builds on FormatMembers.
bool AlarmThresholds::Add(std::unique_ptr<AlarmThreshold> threshold)
{
    if (!threshold)
        return true;
    // Room is made while `threshold` still owns the object, so an exception here deletes it and
    // leaves the list as it was.
    ReserveForOneMore(m_Thresholds);
    // The size before the push is the position being filled: 0 for the first threshold, 2 for the
    // third.
    threshold->SetIndex(static_cast<int>(m_Thresholds.size()));
    m_Thresholds.push_back(std::move(threshold));
    return true;
}

bool AlarmThresholds::Evaluate(const StatisticArray* elements)
{
    // With a null array or no rows the sum stays 0.0 and is still evaluated, so the thresholds'
    // previous values move on in a period without traffic.
    double sum = 0.0;
    if (elements != nullptr) {
        for (std::size_t i = 0; i < elements->GetSize(); ++i)
            sum += elements->GetAt(i)->GetValue();
    }
    return EvaluateValue(sum);
}

bool AlarmThresholds::EvaluateValue(double value)
{
    bool fired = false;
    // Evaluate stands left of || so that short-circuiting cannot skip it. Written as `fired ||
    // Evaluate`, the thresholds after the first one that fired would miss this period's value.
    for (const auto& threshold : m_Thresholds)
        fired = threshold->Evaluate(value) || fired;
    return fired;
}

std::string AlarmThresholds::FormatDump(std::uint32_t flags, int level) const
{
    return dump_composition::WithClassLine(FormatClassName(flags, level) + dump_composition::CountSuffix(GetSize()),
                                           FormatDumpWithAddress(flags, level), flags);
}

std::string AlarmThresholds::FormatDumpWithAddress(std::uint32_t flags, int level) const
{
    return dump_composition::WithAddress(this, FormatMembers(flags, level, false), flags, level);
}

std::string AlarmThresholds::FormatMembers(std::uint32_t flags, int level, bool) const
{
    std::string text;
    for (std::size_t i = 0; i < m_Thresholds.size(); ++i)
        text += m_Thresholds[i]->FormatDump(flags, level + 1);
    return text;
}

std::string AlarmThresholds::FormatElements(std::uint32_t flags, int level) const
{
    std::string text = FormatClassName(flags, level) + dump_composition::CountSuffix(GetSize()) + '\n';
    for (std::size_t i = 0; i < m_Thresholds.size(); ++i)
        text += m_Thresholds[i]->FormatDump(flags, level + 1);
    return text;
}

std::string AlarmThresholds::FormatElementIndex(std::size_t position) const
{
    return StringPrintf("%zu ", position);
}

std::string AlarmThresholds::FormatElementRow(std::size_t, std::uint32_t, int) const
{
    return std::string();
}

const MemberDumpTable<AlarmThresholds> AlarmThresholds::s_MemberTable{
    {"AlarmThresholds", "AlarmThresholds", "AlarmThresholds"}, {}};
