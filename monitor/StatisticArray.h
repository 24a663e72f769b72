// StatisticArray: the rows of a statistic action, or the snapshot of them
// that a statistic reply carries; it holds StatisticElements only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "monitor/MonitorActionArray.h"
#include "monitor/StatisticElement.h"

class StatisticArray : public MonitorActionArray {
public:
    StatisticArray() = default;
    // One copy of each element, in order, each made with the copy mode
    // (selector) and with its own statistic. When memory runs out the copies
    // made so far are deleted and the exception passes on.
    StatisticArray(const StatisticArray& other, std::int32_t copyMode);
    StatisticArray(const StatisticArray&) = delete;
    StatisticArray& operator=(const StatisticArray&) = delete;
    ~StatisticArray() override = default;

    // The element at the position; null past the end (or for a row that
    // is not a statistic row).
    StatisticElement* GetAt(std::size_t position) const
    {
        return dynamic_cast<StatisticElement*>(MonitorActionArray::GetAt(position));
    }
    // Appends a copy of the element made with the copy mode, keeping its
    // key index. When memory runs out nothing is added and the exception
    // passes on.
    void AppendCopy(const StatisticElement& element, std::int32_t copyMode);

    std::string FormatDump(std::uint32_t flags = 0, int level = 0) const override;
    std::string FormatDumpWithAddress(std::uint32_t flags = 0, int level = 0) const override;
    std::string FormatClassName(std::uint32_t flags = 0, int level = 0) const override;
    std::string FormatMembers(std::uint32_t flags = 0, int level = 0, bool trailing = false) const override;
    std::string FormatMemberHeader(std::uint32_t flags = 0, int level = 0, bool trailing = false) const override;
    // The element's member-table columns.
    std::string FormatElementRow(std::size_t position, std::uint32_t flags = 0, int level = 0) const override;
};
