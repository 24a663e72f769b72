// SummaryRow: one device of a display's summary: the configured device, an
// own copy of its host, and its traffic in the 5-minute, 1-hour and 8-hour
// windows (SummaryIntervalValues each). SummaryRowList: the rows of one
// summary, and how summary replies update them.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "monitor/MonitorDataStatistic.h"

class ExplorerInfo;
class HostAddress;
class SummaryArray;
class TimeSpan;

class SummaryIntervalValues {
public:
    // Percent 0, both statistics cleared.
    void Reset();

    // Bandwidth use x 100 of the window.
    double m_BandwidthPercent = 0.0;
    // Traffic of the device as source in the window.
    MonitorDataStatistic m_Sent;
    // Traffic of the device as destination (an object summary: the
    // object's traffic).
    MonitorDataStatistic m_Received;
};

class SummaryRow {
public:
    // The windows, in slot order.
    static constexpr std::size_t kSlotCount = 3;

    // The device (not owned) and a deep copy of the host (none for null),
    // owned by the row; three reset slots.
    SummaryRow(ExplorerInfo* device, const HostAddress* host);
    SummaryRow(const SummaryRow&) = delete;
    SummaryRow& operator=(const SummaryRow&) = delete;
    // Deletes the host copy.
    ~SummaryRow();

    HostAddress* GetHost() const { return m_Host.get(); }

    ExplorerInfo* m_Device;
    std::array<SummaryIntervalValues, kSlotCount> m_Slots;

private:
    std::unique_ptr<HostAddress> m_Host;
};

class SummaryRowList {
public:
    // The configured device a station stands for, or null.
    using DeviceFinder = std::function<ExplorerInfo*(const HostAddress& station)>;

    // The slot of a window: 300,000 ms -> 0, 3,600,000 ms -> 1,
    // 28,800,000 ms -> 2; -1 for any other length.
    static int GetSlot(const TimeSpan& windowLength);

    SummaryRowList() = default;
    SummaryRowList(const SummaryRowList&) = delete;
    SummaryRowList& operator=(const SummaryRowList&) = delete;
    ~SummaryRowList();

    std::size_t GetCount() const { return m_Rows.size(); }
    bool IsEmpty() const { return m_Rows.empty(); }
    // Null past the end.
    SummaryRow* GetAt(std::size_t position) const
    {
        return position < m_Rows.size() ? m_Rows[position].get() : nullptr;
    }
    // The row of the device, or null.
    SummaryRow* Find(const ExplorerInfo* device) const;
    // A new row at the end.
    SummaryRow& Append(ExplorerInfo* device, const HostAddress* host);
    // Deletes every row.
    void RemoveAll();

    // The per-device summaries: elements come in pairs, the device as source
    // (even) and as destination (odd). An even element's station (the source
    // host of its tuple) names the device through `findDevice`; a station
    // that is no configured device is passed over with its partner element.
    // Each device's row (made on first sight) takes the ready windows' sent
    // (even) or received (odd) traffic; a window not ready clears them,
    // unless `countedSoFar` asks for what every window has counted so far (a
    // report's snapshot).
    void UpdateDeviceSummaries(const SummaryArray& elements, const DeviceFinder& findDevice,
                               bool countedSoFar = false);
    // The object's own summary, into the first row (nothing without one):
    // the first element's windows into the received statistics, by window
    // length, or all into slot 0 for a data-logging document.
    void UpdateObjectSummary(const SummaryArray& elements, bool loggingDocument, bool countedSoFar = false);

private:
    std::vector<std::unique_ptr<SummaryRow>> m_Rows;
    std::unordered_map<const ExplorerInfo*, SummaryRow*> m_ByDevice;
};
