// NetworkProtocol: the " : Protocols" tab of a network window, one line per
// protocol of the interface's traffic at the chosen layer: its traffic in
// the last period and since the request.
#pragma once

#include "displays/ProtocolView.h"

class NetworkProtocol : public ProtocolView {
    Q_OBJECT
public:
    enum Column : int {
        COLUMN_NAME = 0,
        COLUMN_CURRENT = 1,
        COLUMN_TOTAL = 2,
        COLUMN_COUNT = 3,
    };

    explicit NetworkProtocol(QWidget* parent = nullptr);
    ~NetworkProtocol() override;

    int GetColumnCount() const override { return COLUMN_COUNT; }
    QString GetColumnTitle(int index) const override;
    int GetHelpTopic() const override { return 159; }

protected:
    // Out: the distribution's primary pair; in: its secondary pair.
    Traffic TrafficOf(const PROT_VALUES& row, int trafficType) const override;
    QString ProtocolCellText(const ProtocolLine& line, int column) const override;
    double ProtocolSortValue(const ProtocolLine& line, int column) const override;
};
