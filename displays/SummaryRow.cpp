// SummaryIntervalValues, SummaryRow and SummaryRowList: summary rows and
// their update from summary replies.
#include "displays/SummaryRow.h"

#include "capture/accounting/Tuple.h"
#include "capture/hosts/HostAddress.h"
#include "monitor/SummaryArray.h"

void SummaryIntervalValues::Reset()
{
    m_BandwidthPercent = 0.0;
    m_Sent.Clear();
    m_Received.Clear();
}

SummaryRow::SummaryRow(ExplorerInfo* device, const HostAddress* host)
    : m_Device(device)
{
    if (host != nullptr) {
        // A deep copy, since the address passed in may belong to a reply's elements and the row
        // can outlive them.
        m_Host = std::make_unique<HostAddress>(*host, SafeObject::DeepCopy);
        m_Host->SetOwner(this);
    }
}

SummaryRow::~SummaryRow() = default;

SummaryRowList::~SummaryRowList() = default;

// Only exact lengths match: 300,000 ms is slot 0, while a window of 60,000 ms gives -1 and is
// passed over by the callers.
int SummaryRowList::GetSlot(const TimeSpan& windowLength)
{
    switch (windowLength.GetInUnits(TimeUnitMilliseconds)) {
    case 300'000:
        return 0;
    case 3'600'000:
        return 1;
    case 28'800'000:
        return 2;
    default:
        return -1;
    }
}

SummaryRow* SummaryRowList::Find(const ExplorerInfo* device) const
{
    const auto it = m_ByDevice.find(device);
    return it != m_ByDevice.end() ? it->second : nullptr;
}

SummaryRow& SummaryRowList::Append(ExplorerInfo* device, const HostAddress* host)
{
    m_Rows.push_back(std::make_unique<SummaryRow>(device, host));
    SummaryRow* row = m_Rows.back().get();
    try {
        // The first row of a device is the one found.
        m_ByDevice.emplace(device, row);
    } catch (...) {
        // Takes the new row out again, so that the list and the index agree when the index could
        // not grow.
        m_Rows.pop_back();
        throw;
    }
    return *row;
}

void SummaryRowList::RemoveAll()
{
    // The index holds bare pointers to the rows, so the two are always emptied together.
    m_ByDevice.clear();
    m_Rows.clear();
}

// Elements come in pairs, the even one for what a station sent and the odd one after it for what
// it received. Only the even one is looked up by its source; `row` carries the device over to the
// odd one. Positions 0 and 1 are thus one station, 2 and 3 the next.
void SummaryRowList::UpdateDeviceSummaries(const SummaryArray& elements, const DeviceFinder& findDevice,
                                           bool countedSoFar)
{
    SummaryRow* row = nullptr;
    for (std::size_t i = 0; i < elements.GetSize(); ++i) {
        const SummaryElement* element = elements.GetAt(i);
        const bool sent = i % 2 == 0;
        if (sent) {
            // A station that is no configured device (or none at all) is
            // passed over with its destination element.
            row = nullptr;
            const Tuple* tuple = element != nullptr ? element->GetSelector() : nullptr;
            const HostAddress* station = tuple != nullptr ? tuple->GetSource() : nullptr;
            ExplorerInfo* device = station != nullptr && findDevice ? findDevice(*station) : nullptr;
            if (device == nullptr)
                continue;
            row = Find(device);
            if (row == nullptr)
                row = &Append(device, station);
        }
        const SummaryList* windows = element != nullptr ? element->GetList() : nullptr;
        if (row == nullptr || windows == nullptr)
            continue;
        std::size_t position = 0;
        // GetNext moves the position on by itself, so skipping a window of another length can't
        // stall the loop.
        while (const SummaryItem* window = windows->GetNext(position)) {
            const int slot = GetSlot(window->GetTime());
            if (slot < 0)
                continue;
            SummaryIntervalValues& values = row->m_Slots[static_cast<std::size_t>(slot)];
            MonitorDataStatistic& target = sent ? values.m_Sent : values.m_Received;
            // Unless partial counts are wanted, a window not yet ready shows zeros, which also
            // wipes what an earlier update left in the slot.
            const bool shown = countedSoFar || window->IsReady();
            if (shown)
                target.Copy(window->GetStatistic(), true);
            else
                target.Clear();
            // Taken from the sent element alone; the received one must not overwrite it. A use of
            // 0.25 is stored as 25.
            if (sent)
                values.m_BandwidthPercent = shown ? window->GetStatistic().GetBandwidthUse() * 100.0 : 0.0;
        }
    }
}

// Uses only the first element and the first row. The row must have been appended beforehand: with
// an empty list the reply is dropped.
void SummaryRowList::UpdateObjectSummary(const SummaryArray& elements, bool loggingDocument, bool countedSoFar)
{
    const SummaryElement* element = elements.GetAt(0);
    const SummaryList* windows = element != nullptr ? element->GetList() : nullptr;
    if (m_Rows.empty() || windows == nullptr)
        return;
    SummaryRow& row = *m_Rows.front();
    std::size_t position = 0;
    while (const SummaryItem* window = windows->GetNext(position)) {
        // A logging document keeps one interval, so each window goes to slot 0 whatever its
        // length; of several, the last one stays.
        const int slot = loggingDocument ? 0 : GetSlot(window->GetTime());
        if (slot < 0)
            continue;
        SummaryIntervalValues& values = row.m_Slots[static_cast<std::size_t>(slot)];
        if (countedSoFar || window->IsReady()) {
            // The object's single count goes to the received side and m_Sent is not touched, so
            // readers can add both sides for the total.
            values.m_Received.Copy(window->GetStatistic(), true);
            values.m_BandwidthPercent = window->GetStatistic().GetBandwidthUse() * 100.0;
        } else {
            values.m_Received.Clear();
            values.m_BandwidthPercent = 0.0;
        }
    }
}
