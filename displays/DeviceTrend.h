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

    // How a host item is named ("Trend Name Type").
    enum NameType : int {
        NAME_MAC = 0,
        NAME_ADDRESS = 1,
        NAME_RESOLVED = 2,
        NAME_DOMAIN = 3,
        NAME_DEVICE = 4,
        NAME_IP_OR_MAC = 5,
        NAME_IPX = 6,
    };
};
