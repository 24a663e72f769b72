// SummaryArray: copies and the per-element row text.
#include "monitor/SummaryArray.h"

#include <utility>

// Copies a table of summary rows and renders a single row as text. Each copied element is a new
// object owned by the new array, kept in the same order and under the same m_Mode. AddElement
// hands selector, index and copy mode to the base class, while Append pushes straight into the
// element vector.
SummaryArray::SummaryArray(const SummaryArray& other, std::int32_t copyMode)
{
    m_Mode = other.m_Mode;
    m_Elements.reserve(other.m_Elements.size());
    for (std::size_t i = 0; i < other.GetSize(); ++i)
        m_Elements.push_back(std::make_unique<SummaryElement>(*other.GetAt(i), copyMode));
}

bool SummaryArray::AddElement(std::unique_ptr<SummaryElement> element, Tuple* selector, int index,
                              std::int32_t copyMode)
{
    return MonitorActionArray::AddElement(std::move(element), selector, index, copyMode);
}

void SummaryArray::Append(std::unique_ptr<SummaryElement> element)
{
    // A null pointer is dropped, because the copy constructor dereferences each element it reads.
    if (element)
        m_Elements.push_back(std::move(element));
}

std::string SummaryArray::FormatClassName(std::uint32_t, int) const
{
    return "SummaryArray";
}

std::string SummaryArray::FormatElementRow(std::size_t position, std::uint32_t flags, int level) const
{
    const SummaryElement* element = GetAt(position);
    return element != nullptr ? element->FormatMembers(flags, level) : std::string();
}
