// TrendElement: one plotted item of a trend chart: the item's total as the
// last trend reply gave it, the increase since the reply before, an own copy
// of the host it stands for, and the samples and view state the trend view
// keeps on it. TrendElementList: the elements of one trend, in reply order,
// and how a trend reply updates them.
#pragma once

#include <cstddef>
#include <list>
#include <memory>
#include <vector>

#include "monitor/MonitorDataStatistic.h"

class HostAddress;
class StatisticArray;

class TrendElement {
public:
    // Both statistics zero, no host, no samples; index -1, active and
    // marked for resampling.
    TrendElement();
    TrendElement(const TrendElement&) = delete;
    TrendElement& operator=(const TrendElement&) = delete;
    // Deletes the samples and the host copy.
    ~TrendElement();

    // Advances (total, current) with the reply's statistic of the item.
    void Advance(const MonitorDataStatistic& statistic);
    // With a host copy: takes over what the host has that the copy lacks or
    // names differently; without: a deep copy of the host, owned by this
    // element. A null host changes nothing.
    void RefreshHost(const HostAddress* host);
    // The copy (if any) goes and a new deep copy of the host takes its place
    // (none for a null host).
    void ReplaceHost(const HostAddress* host);
    // Deletes the host copy; the element has none until the next reply.
    void ReleaseHost();
    HostAddress* GetHost() const { return m_Host.get(); }
    // Deletes every sample.
    void ClearSamples() { m_Samples.clear(); }
    // Sample octet sum 0, both statistics cleared, the host copy released.
    void Reset();

    // The item's value as the last reply gave it.
    MonitorDataStatistic m_Total;
    // Total minus the previous total.
    MonitorDataStatistic m_Current;
    // The plotted samples, newest first; made and reused by the trend view.
    std::list<MonitorDataStatistic> m_Samples;
    // Colour index of the element's item (-1: none); set by the trend view.
    int m_Index = -1;
    // The element takes part in updates and replays.
    bool m_Active = true;
    // The samples are to be rebuilt before the next point.
    bool m_Resample = true;
    // Running sum of the octets of the samples.
    double m_SampleOctetSum = 0.0;

private:
    // Owned; its owner is this element.
    std::unique_ptr<HostAddress> m_Host;
};

class TrendElementList {
public:
    TrendElementList() = default;
    TrendElementList(const TrendElementList&) = delete;
    TrendElementList& operator=(const TrendElementList&) = delete;

    std::size_t GetCount() const { return m_Elements.size(); }
    bool IsEmpty() const { return m_Elements.empty(); }
    // Null past the end.
    TrendElement* GetAt(std::size_t position) const
    {
        return position < m_Elements.size() ? m_Elements[position].get() : nullptr;
    }
    // A new element at the end.
    TrendElement& Append();
    // `count` new elements before the element at `position` (at the end when
    // the position is past it).
    void InsertAt(std::size_t position, std::size_t count);
    // Appends elements until the list has at least `count`.
    void AddMissingElements(std::size_t count);
    // Item i of the reply updates element i while both have one: the
    // (total, current) step with the item's statistic, then the element's
    // host copy from the source host of the item's tuple.
    void UpdateTrendElements(const StatisticArray& items);
    // Every element: sample sum 0, statistics cleared, host copy released.
    void ResetTrendElements();
    // Deletes every element.
    void RemoveAll() { m_Elements.clear(); }

private:
    std::vector<std::unique_ptr<TrendElement>> m_Elements;
};
