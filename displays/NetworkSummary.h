// NetworkSummary: the " : Summary" tab of a network window. Its bars show
// the whole interface: the current sample from the interface's trend, the
// 5-minute, 1-hour and 8-hour windows from the interface's own summary.
// Without an open network it shows nothing and leaves only its own tab
// enabled in the window.
//
// User-interface thread only.
#pragma once

#include "displays/CDisplaySummary.h"

class NetworkSummary : public CDisplaySummary {
    Q_OBJECT
public:
    explicit NetworkSummary(QWidget* parent = nullptr);

    // Binds the network window; without an open network every other tab of
    // the window is disabled.
    bool CheckObject() override;
    // Bar 0: the interface's last period per second (summed over its trend
    // elements); bars 1 to 3: the windows of the interface's summary rows.
    void UpdateCharts(const SummaryRow* row) override;
};
