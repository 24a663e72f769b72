// NetworkConversation: the " : Conversations" tab of a network window, one
// line per station of the interface with its traffic both ways together:
// in the last period, in total, and when it last changed.
#pragma once

#include "displays/CDisplayConversations.h"

class NetworkConversation : public CDisplayConversations {
    Q_OBJECT
public:
    enum Column : int {
        COLUMN_NAME = 0,
        COLUMN_CURRENT = 1,
        COLUMN_TOTAL = 2,
        COLUMN_LAST_CHANGE = 3,
        COLUMN_COUNT = 4,
    };

    explicit NetworkConversation(QWidget* parent = nullptr);
    ~NetworkConversation() override;

    int GetColumnCount() const override { return COLUMN_COUNT; }
    QString GetColumnTitle(int index) const override;
    void CancelData(bool notifyMonitor) override;
    DisplayTable* RequestData(bool forced) override;
    int GetHelpTopic() const override { return 156; }
    bool& SortAscending() const override;

    // The shared direction of the network conversation tabs.
    static bool s_NetworkSortAscending;

protected:
    QString CellText(const ConvLine& line, int column) const override;
    double SortValue(const ConvLine& line, int column) const override;
    bool PlotsBothDirections() const override { return true; }
};
