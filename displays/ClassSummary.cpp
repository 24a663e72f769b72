// ClassSummary: the summary tab of a device class.
#include "displays/ClassSummary.h"

#include <QTabWidget>

#include "config/ApplicationState.h"
#include "config/CCfgDevice.h"
#include "config/ExplorerInfo.h"
#include "displays/CDisplayDoc.h"
#include "displays/CSummaryTreeCtrl.h"
#include "displays/DeviceFrm.h"
#include "displays/DisplayHost.h"

namespace {

// The tabs a class window disables without a configured class.
constexpr int kFirstClassTabDisabled = 1;
constexpr int kLastClassTabDisabled = 2;

} // namespace

ClassSummary::ClassSummary(QWidget* parent) : CDisplaySummary(parent) {}

bool ClassSummary::CheckObject()
{
    // The frame type and the tab range 1 to 2 are what the shared check needs to know about a
    // class window.
    return CheckObjectOf<ClassFrm>(kFirstClassTabDisabled, kLastClassTabDisabled);
}

std::uint64_t ClassSummary::GetClassCapacityBytes(CDisplayDoc& document)
{
    std::string className;
    document.GetFilterClassName(className);
    DisplayHost* host = document.GetHost();
    // An empty class name stops here; compared below, it would match every device whose own class
    // is empty.
    if (host == nullptr || className.empty())
        return 0;
    // The devices the class's summary selects: those of exactly its name.
    std::uint64_t capacity = 0;
    for (const auto& [name, item] : host->GetConfiguration().GetDeviceMap()) {
        // Map entries without an item, or whose item holds no device, are passed over.
        const CCfgDevice* device = item != nullptr ? item->GetDevice() : nullptr;
        if (device != nullptr && device->GetDeviceClass() == className)
            capacity += device->GetMaxBandwidthBytes();
    }
    return capacity;
}

// The row passed in is ignored: a class's bars are sums, so each call adds up the whole row list
// again.
void ClassSummary::UpdateCharts(const SummaryRow*)
{
    CDisplayDoc* document = GetDisplayDocument();
    if (document == nullptr || m_SummaryRows == nullptr || m_Tree == nullptr)
        return;
    const SummaryRowList& rows = *m_SummaryRows;
    if (!m_DeviceRowsAdded) {
        for (std::size_t i = 0; i < rows.GetCount(); ++i)
            m_Tree->AddDeviceRow(*rows.GetAt(i));
        // An empty list leaves the flag clear, so the next update tries again; once rows have gone
        // in, later calls only refresh them.
        m_DeviceRowsAdded = !rows.IsEmpty();
    }
    m_Tree->UpdateClassRows(rows);

    const double capacity = static_cast<double>(GetClassCapacityBytes(*document));
    // Slot number and bar run in step, so the bar constants from BAR_5_MIN on must be consecutive
    // and in the order of the slots.
    for (std::size_t slot = 0; slot < SummaryRow::kSlotCount; ++slot) {
        double packets = 0;
        double octets = 0;
        for (std::size_t i = 0; i < rows.GetCount(); ++i) {
            const SummaryIntervalValues& values = rows.GetAt(i)->m_Slots[slot];
            packets += static_cast<double>(values.m_Sent.GetPackets() + values.m_Received.GetPackets());
            octets += static_cast<double>(values.m_Sent.GetOctets() + values.m_Received.GetOctets());
        }
        const int bar = BAR_5_MIN + static_cast<int>(slot);
        // Sums become rates here. With a window of 300 seconds, 150000 octets and a capacity of
        // 1000 bytes per second, the bytes bar gets 500 and the bandwidth bar 150000 / 300000 *
        // 100 = 50 percent.
        const double seconds = kWindowSeconds[slot];
        SetBarValue(CHART_PACKETS, bar, packets / seconds);
        SetBarValue(CHART_BYTES, bar, octets / seconds);
        // The window's traffic as a share of what the class's devices
        // could carry in it.
        SetBarValue(CHART_BANDWIDTH, bar, capacity >= 1 ? octets / (capacity * seconds) * 100.0 : 0.0);
    }
}
