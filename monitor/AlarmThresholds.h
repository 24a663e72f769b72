// AlarmThresholds: the thresholds of one alarm, which the list owns. Once
// per period it reduces the alarm's rows to one number (the sum of their
// values) and evaluates every threshold with it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/MemberDump.h"
#include "monitor/AlarmThreshold.h"

class StatisticArray;

class AlarmThresholds : public MemberDump<AlarmThresholds> {
public:
    AlarmThresholds() = default;
    AlarmThresholds(const AlarmThresholds&) = delete;
    AlarmThresholds& operator=(const AlarmThresholds&) = delete;
    // Deletes every threshold.
    ~AlarmThresholds() = default;

    // The threshold's index becomes its position and the list owns it;
    // true. When memory runs out the threshold is deleted and the
    // exception passes on.
    bool Add(std::unique_ptr<AlarmThreshold> threshold);
    // The sum of the values of the rows (each statistic in its own mode,
    // evaluation and rate base; 0 without rows) evaluated by every
    // threshold, all of them even after one fired. True when any fired.
    bool Evaluate(const StatisticArray* elements);
    // Every threshold evaluated with the value; true when any fired.
    bool EvaluateValue(double value);

    // The threshold at the position; null outside the list.
    AlarmThreshold* GetAt(std::size_t position) const
    {
        return position < m_Thresholds.size() ? m_Thresholds[position].get() : nullptr;
    }
    std::size_t GetSize() const { return m_Thresholds.size(); }
    bool IsEmpty() const { return m_Thresholds.empty(); }
    // Deletes every threshold; the list is empty.
    void RemoveAll() { m_Thresholds.clear(); }

    // The class line carries the count; the members are the thresholds'
    // own dumps.
    std::string FormatDump(std::uint32_t flags = 0, int level = 0) const;
    std::string FormatDumpWithAddress(std::uint32_t flags = 0, int level = 0) const;
    std::string FormatMembers(std::uint32_t flags = 0, int level = 0, bool trailing = false) const;
    // The class line with the count, then each threshold's dump.
    std::string FormatElements(std::uint32_t flags = 0, int level = 0) const;
    std::string FormatElementIndex(std::size_t position) const;
    // Empty.
    std::string FormatElementRow(std::size_t position, std::uint32_t flags = 0, int level = 0) const;

    static const MemberDumpTable<AlarmThresholds> s_MemberTable;

private:
    std::vector<std::unique_ptr<AlarmThreshold>> m_Thresholds;
};
