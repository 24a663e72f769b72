// NetworkSummary: the summary tab of a network window.
#include "displays/NetworkSummary.h"

#include <limits>

#include <QTabWidget>

#include "displays/CDisplayDoc.h"
#include "displays/NetworkFrm.h"
#include "displays/SummaryRow.h"
#include "displays/TrendElement.h"
#include "monitor/MonitorDataStatistic.h"

namespace {

// Rates are per second.
constexpr double kRateBaseMs = 1000.0;

} // namespace

NetworkSummary::NetworkSummary(QWidget* parent) : CDisplaySummary(parent) {}

bool NetworkSummary::CheckObject()
{
    // Without a network the other tabs have nothing to show.
    return CheckObjectOf<NetworkFrm>(NetworkFrm::TAB_TRENDS, std::numeric_limits<int>::max());
}

// The row argument is ignored, since these bars describe the whole interface. The current bar and
// the window bars come from separate sources, and a source that is null or empty leaves its bars
// untouched.
void NetworkSummary::UpdateCharts(const SummaryRow*)
{
    // The current sample: the interface's last trend period as a rate.
    if (m_Trend != nullptr && m_Trend->m_Elements.GetCount() > 0) {
        double packets = 0.0;
        double octets = 0.0;
        double bandwidth = 0.0;
        for (std::size_t i = 0; i < m_Trend->m_Elements.GetCount(); ++i) {
            const TrendElement* element = m_Trend->m_Elements.GetAt(i);
            if (element == nullptr)
                continue;
            const MonitorDataStatistic& current = element->m_Current;
            packets += current.GetValue(MonitorDataStatistic::MODE_PACKETS, MonitorDataStatistic::EVALUATE_RATE,
                                        kRateBaseMs);
            octets += current.GetValue(MonitorDataStatistic::MODE_OCTETS, MonitorDataStatistic::EVALUATE_RATE,
                                       kRateBaseMs);
            // The factor turns a fraction into percent before summing: elements using 0.10 and
            // 0.15 of the bandwidth give 25.
            bandwidth += current.GetBandwidthUse() * 100.0;
        }
        SetBarValue(CHART_PACKETS, BAR_CURRENT, packets);
        SetBarValue(CHART_BYTES, BAR_CURRENT, octets);
        SetBarValue(CHART_BANDWIDTH, BAR_CURRENT, bandwidth);
    }
    // The windows: every row of the interface's own summary together.
    if (m_SummaryRows == nullptr || m_SummaryRows->IsEmpty())
        return;
    // Sums restart for each slot, so no window carries over into the next; both directions count
    // together.
    for (std::size_t slot = 0; slot < SummaryRow::kSlotCount; ++slot) {
        double packets = 0.0;
        double octets = 0.0;
        double percent = 0.0;
        for (std::size_t i = 0; i < m_SummaryRows->GetCount(); ++i) {
            const SummaryIntervalValues& values = m_SummaryRows->GetAt(i)->m_Slots[slot];
            packets += static_cast<double>(values.m_Sent.GetPackets() + values.m_Received.GetPackets());
            octets += static_cast<double>(values.m_Sent.GetOctets() + values.m_Received.GetOctets());
            percent += values.m_BandwidthPercent;
        }
        // Slot 0 lands on the 5-minute bar and later slots on the bars after it, so the bar
        // constants must stay consecutive and in slot order.
        const int bar = BAR_5_MIN + static_cast<int>(slot);
        // Counts become per-second rates to compare with the current bar: 6000 packets in a
        // 300-second window plot as 20. The bandwidth figure is already a percentage and is not
        // divided.
        SetBarValue(CHART_PACKETS, bar, packets / kWindowSeconds[slot]);
        SetBarValue(CHART_BYTES, bar, octets / kWindowSeconds[slot]);
        SetBarValue(CHART_BANDWIDTH, bar, percent);
    }
}
