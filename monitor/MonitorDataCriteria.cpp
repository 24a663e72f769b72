// MonitorDataCriteria: matching, reversed copies and member dumps.
#include "monitor/MonitorDataCriteria.h"

#include "capture/accounting/Tuple.h"

// Decides whether a tuple is wanted by asking a set of selections and a set of exceptions, and
// copies the two sets as one unit. The copying constructor and CopyFrom both treat a failure half
// way as a failure of the whole, through Clear. In dumps each set writes its own text.
MonitorDataCriteria::MonitorDataCriteria(const MonitorDataCriteria& other, bool reverse)
{
    try {
        m_Exceptions.CopyFrom(other.m_Exceptions);
        if (!reverse) {
            m_Selections.CopyFrom(other.m_Selections);
            return;
        }
        // The hosts trade sides while the copy has no owner yet, so that no
        // pool hears of a field change of a tuple it does not hold.
        for (std::size_t i = 0; i < other.m_Selections.GetSize(); ++i) {
            // The hosts are copied along with the tuple, so the swap leaves the tuple of the other
            // criteria as it was.
            auto copy = std::make_unique<Tuple>(*other.m_Selections.GetAt(i), SafeObject::DeepCopy);
            copy->SwapHosts(false);
            m_Selections.Add(std::move(copy));
        }
    } catch (...) {
        Clear();
        throw;
    }
}

bool MonitorDataCriteria::Matches(const Tuple& tuple) const
{
    // The exceptions are asked only after a selection has matched, and a single match among them
    // overrules any number of matching selections.
    return m_Selections.Matches(tuple) && !m_Exceptions.Matches(tuple);
}

void MonitorDataCriteria::CopyFrom(const MonitorDataCriteria& other)
{
    if (&other == this)
        return;
    try {
        m_Selections.CopyFrom(other.m_Selections);
        m_Exceptions.CopyFrom(other.m_Exceptions);
    } catch (...) {
        // The selections may already be the new ones when the exceptions fail to copy. New
        // selections beside old exceptions would describe traffic nobody asked for, so both go.
        Clear();
        throw;
    }
}

void MonitorDataCriteria::Clear()
{
    m_Selections.DeleteAll();
    m_Exceptions.DeleteAll();
}

namespace {

const MemberDumpRow<MonitorDataCriteria> s_CriteriaRows[] = {
    {"m_Selections", "Selections", 35, nullptr,
     [](const MonitorDataCriteria& c, const char*, std::uint32_t flags, int level) {
         return c.GetSelections().FormatDump(flags, level);
     }},
    {"m_Exceptions", "Exceptions", 35, nullptr,
     [](const MonitorDataCriteria& c, const char*, std::uint32_t flags, int level) {
         return c.GetExceptions().FormatDump(flags, level);
     }},
};

} // namespace

const MemberDumpTable<MonitorDataCriteria> MonitorDataCriteria::s_MemberTable{
    {"MonitorDataCriteria", "MonitorDataCriteria", "MonitorDataCriteria"}, s_CriteriaRows};
