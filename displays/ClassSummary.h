// ClassSummary: the " : Summary" tab of a device-class window. Its charts
// show the class's devices together: per window, their summed packets and
// bytes per second and the share of the class's summed capacity they used;
// the tree lists the class sums and one row per device. A class has no
// trend, so the current-sample bars stay empty.
//
// User-interface thread only.
#pragma once

#include <cstdint>

#include "displays/CDisplaySummary.h"

class CDisplayDoc;

class ClassSummary : public CDisplaySummary {
    Q_OBJECT
public:
    explicit ClassSummary(QWidget* parent = nullptr);

    // Binds the class window; without a configured class its layout tab is
    // disabled.
    bool CheckObject() override;
    // Every device row of the class: bars 1 to 3 from their sums.
    void UpdateCharts(const SummaryRow* row) override;
    // The class's root title is the tree's own.
    void UpdateTitle(const SummaryRow*) override {}

    // The summed maximum bandwidth (bytes per second) of the configured
    // devices whose class is the document's; 0 when none has one.
    static std::uint64_t GetClassCapacityBytes(CDisplayDoc& document);

private:
    // The device rows go into the tree during the first update only.
    bool m_DeviceRowsAdded = false;
};
