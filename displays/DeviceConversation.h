// DeviceConversation: the " : Conversations" tab of a device window, one
// line per partner of the device: traffic in and out in the last period,
// when each was last seen, and the totals. Over 100 partners the tab shows
// the list only.
#pragma once

#include <vector>

#include "displays/CDisplayConversations.h"

class DeviceConversation : public CDisplayConversations {
    Q_OBJECT
public:
    // The command of the detail dialog the tab answers with nothing.
    static constexpr unsigned ID_SHOW_DETAILS = 33012;
    enum Column : int {
        COLUMN_NAME = 0,
        COLUMN_DATA_IN = 1,
        COLUMN_TIME_IN = 2,
        COLUMN_DATA_OUT = 3,
        COLUMN_TIME_OUT = 4,
        COLUMN_TOTAL_IN = 5,
        COLUMN_TOTAL_OUT = 6,
        COLUMN_COUNT = 7,
    };

    explicit DeviceConversation(QWidget* parent = nullptr);
    ~DeviceConversation() override;

    int GetColumnCount() const override { return COLUMN_COUNT; }
    QString GetColumnTitle(int index) const override;
    void CancelData(bool notifyMonitor) override;
    DisplayTable* RequestData(bool forced) override;
    int GetHelpTopic() const override { return 157; }
    bool OnCommand(unsigned id) override;

protected:
    QString CellText(const ConvLine& line, int column) const override;
    double SortValue(const ConvLine& line, int column) const override;
    bool ListsOnlyWhenLarge() const override { return true; }
};
