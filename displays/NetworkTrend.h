// NetworkTrend: the trend tab of a network window. Its items are named as
// a device's partner hosts are, except the item that stands for the whole
// interface, which is named by what the chart counts: "Bytes" or "Packets".
#pragma once

#include "displays/DeviceTrend.h"

class NetworkTrend : public DeviceTrend {
    Q_OBJECT
public:
    static constexpr int kHelpTopic = 155;

    explicit NetworkTrend(QWidget* parent = nullptr);

    int IsNetworkTrend() const override { return 1; }
    std::string GetItemName(int index, int& mark, const TrendElement* element) const override;
    int GetHelpTopic() const { return kHelpTopic; }

    // Whether an element stands for the whole interface rather than one
    // station: the chart shows the interface's own traffic, or the element
    // has no station's address.
    bool IsInterfaceElement(const TrendElement& element) const;

protected:
    // F1: the tab's help topic.
    void keyPressEvent(QKeyEvent* event) override;
};
