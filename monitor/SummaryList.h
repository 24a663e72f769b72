// SummaryList: the windows of one summary element, in the order the
// windows were added to the action, and the element's position in the
// action's array (which is also each window's key filter). Every element
// operation is passed on to each window in order. Monitor thread only;
// replies carry copies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/MemberDump.h"
#include "monitor/SummaryItem.h"

class SummaryList : public MemberDump<SummaryList> {
public:
    // No window, index -1.
    SummaryList() = default;
    // The index and a copy of every window in order. When memory runs out
    // the copies made go and the exception passes on.
    SummaryList(const SummaryList& other);
    SummaryList& operator=(const SummaryList&) = delete;
    virtual ~SummaryList() = default;

    // The element's position; every window's statistic filters frames by
    // that element's key.
    void SetIndex(int index);
    int GetIndex() const { return m_Index; }
    // Every window's statistic becomes a copy of the given one (with or
    // without its parameters).
    void CopyStatistics(const MonitorDataStatistic& statistic, bool withParameters);
    // Adds the statistic to every window.
    void AddStatistic(const MonitorDataStatistic& statistic);
    // Appends the window (the list owns it). True.
    bool Add(std::unique_ptr<SummaryItem> window);
    // The window at the position, advancing it; null past the end.
    SummaryItem* GetNext(std::size_t& position) const;
    SummaryItem* GetAt(std::size_t position) const
    {
        return position < m_Windows.size() ? m_Windows[position].get() : nullptr;
    }
    std::size_t GetCount() const { return m_Windows.size(); }
    bool IsEmpty() const { return m_Windows.empty(); }
    void DeleteAll() { m_Windows.clear(); }

    // The window operations, on every window in order.
    void AccountConversation(const Conversation& conversation, const MonitorAction& action);
    void AccountPacket(const Packet& packet, TAO* conversation, const MonitorAction& action);
    void AccountSample(const TrafficData& traffic, TAO* conversation, const MonitorAction& action);
    void PrepareUpdate();
    void Clear();
    void SetCapacity(double capacity);
    void SetParameters(const TimeSpan& interval, std::int32_t mode, std::int32_t evaluation, double rateBase,
                       double capacity);

    // The class line with the count, the index, then one line per window.
    std::string FormatElements(std::uint32_t flags = 0, int level = 0) const;
    std::string FormatElementIndex(std::size_t position) const;
    std::string FormatElementRow(std::size_t position, std::uint32_t flags = 0, int level = 0) const;

    static const MemberDumpTable<SummaryList> s_MemberTable;

private:
    std::vector<std::unique_ptr<SummaryItem>> m_Windows;
    std::int32_t m_Index = -1;
};
