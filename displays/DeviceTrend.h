// DeviceTrend: the trend tab of a device window. Its items are either the
// device's own traffic out and in, or one item per partner host, named as
// the trend's name type asks.
#pragma once

#include "displays/CDisplayTrend.h"

class DeviceTrend : public CDisplayTrend {
    Q_OBJECT
public:
    explicit DeviceTrend(QWidget* parent = nullptr);

    std::string GetItemName(int index, int& mark, const TrendElement* element) const override;
};
