// DeviceProtocol: the " : Protocols" tab of a device window, one line per
// protocol the device sent or received at the chosen layer: what it
// received ("Data In", "Total In") and sent ("Data Out", "Total Out") in the
// last period and since the request.
#pragma once

#include "displays/ProtocolView.h"

class DeviceProtocol : public ProtocolView {
    Q_OBJECT
public:
    enum Column : int {
        COLUMN_NAME = 0,
        COLUMN_DATA_IN = 1,
        COLUMN_DATA_OUT = 2,
        COLUMN_TOTAL_IN = 3,
        COLUMN_TOTAL_OUT = 4,
        COLUMN_COUNT = 5,
    };

    explicit DeviceProtocol(QWidget* parent = nullptr);
    ~DeviceProtocol() override;

    int GetColumnCount() const override { return COLUMN_COUNT; }
    QString GetColumnTitle(int index) const override;
    int GetHelpTopic() const override { return 158; }

protected:
    // A protocol found in either of the device's two replies is shown.
    void MarkShownRows(DisplayTable& table) override;
    // In: the protocols-received reply's pair; out: the protocols-sent
    // reply's.
    Traffic TrafficOf(const PROT_VALUES& row, int trafficType) const override;
    QString ProtocolCellText(const ProtocolLine& line, int column) const override;
    double ProtocolSortValue(const ProtocolLine& line, int column) const override;
};
