// StatisticArray: element copies and member dumps.
#include "monitor/StatisticArray.h"

#include <memory>

#include "foundation/ReserveForOneMore.h"
#include "monitor/DumpComposition.h"

// Copies statistic rows into a new array and dumps them. The copying constructor goes through
// AppendCopy for each row, so the copy mode and the handling of failed allocations are settled in
// one place. The dump methods hand over to the base, except that each row is formatted by its
// element.
StatisticArray::StatisticArray(const StatisticArray& other, std::int32_t copyMode)
{
    m_Elements.reserve(other.GetSize());
    for (std::size_t i = 0; i < other.GetSize(); ++i) {
        // GetAt gives null for a row of another type; such a row is dropped and later ones move
        // up.
        if (const StatisticElement* element = other.GetAt(i))
            AppendCopy(*element, copyMode);
    }
}

void StatisticArray::AppendCopy(const StatisticElement& element, std::int32_t copyMode)
{
    auto copy = std::make_unique<StatisticElement>(element, copyMode);
    // Room is made before the copy is handed over, so push_back has nothing left to allocate.
    ReserveForOneMore(m_Elements);
    m_Elements.push_back(std::move(copy));
}

std::string StatisticArray::FormatDump(std::uint32_t flags, int level) const
{
    return MonitorActionArray::FormatDump(flags, level);
}

std::string StatisticArray::FormatDumpWithAddress(std::uint32_t flags, int level) const
{
    return MonitorActionArray::FormatDumpWithAddress(flags, level);
}

std::string StatisticArray::FormatClassName(std::uint32_t, int) const
{
    return "StatisticArray";
}

std::string StatisticArray::FormatMembers(std::uint32_t flags, int level, bool trailing) const
{
    // No members of its own.
    return MonitorActionArray::FormatMembers(flags, level, trailing);
}

std::string StatisticArray::FormatMemberHeader(std::uint32_t flags, int level, bool trailing) const
{
    return MonitorActionArray::FormatMemberHeader(flags, level, trailing);
}

std::string StatisticArray::FormatElementRow(std::size_t position, std::uint32_t flags, int level) const
{
    const StatisticElement* element = GetAt(position);
    // A position past the end gives an empty row.
    return element != nullptr ? element->FormatMembers(flags, level) : std::string();
}
