// SummaryArray: the rows of a summary action, or the copies of them that a
// summary reply carries: SummaryElements only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "monitor/MonitorActionArray.h"
#include "monitor/SummaryElement.h"

class SummaryArray final : public MonitorActionArray {
public:
    SummaryArray() = default;
    // A copy of every element in order (selectors by the copy mode, windows
    // copied). When memory runs out the copies made go and the exception
    // passes on.
    SummaryArray(const SummaryArray& other, std::int32_t copyMode);
    ~SummaryArray() override = default;

    // MonitorActionArray::AddElement.
    bool AddElement(std::unique_ptr<SummaryElement> element, Tuple* selector, int index, std::int32_t copyMode);
    // Appends an element as it is (its selector and index unchanged).
    void Append(std::unique_ptr<SummaryElement> element);
    SummaryElement* GetAt(std::size_t position) const
    {
        return static_cast<SummaryElement*>(MonitorActionArray::GetAt(position));
    }

    std::string FormatClassName(std::uint32_t flags = 0, int level = 0) const override;
    // The element's member columns.
    std::string FormatElementRow(std::size_t position, std::uint32_t flags = 0, int level = 0) const override;
};
