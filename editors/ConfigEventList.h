// The event list and the event menu that the device, class and network
// configuration views share. The list shows an item's events, one row per
// event with its kind, threshold, sample time and frequency; each row
// carries its EventInfo. The menu offers the event kinds a new event can
// have; each entry's data is its kind.
#pragma once

#include "events/ColumnShareList.h"

class EventInfo;
class ExplorerInfo;
class QMenu;
class QStandardItemModel;
class QWidget;

class ConfigEventList : public ColumnShareList {
    Q_OBJECT

public:
    static constexpr int kControl = 1052;

    // The list with the four columns "Type", "Threshold", "Sample" and
    // "Frequency" (40, 25, 15 and 20 % of its width).
    explicit ConfigEventList(QWidget* parent = nullptr);

    QStandardItemModel* GetModel() const { return m_Model; }
    int GetRowCount() const;
    // The text of a cell ("" outside the list).
    QString GetText(int row, int column) const;
    // The event of a row (null outside the list) and of the selected row
    // (null without a selection).
    EventInfo* GetEventAt(int row) const;
    EventInfo* GetSelectedEvent() const;
    // Removes the selected row (not its event); false without a selection.
    bool DeleteSelectedRow();

private:
    QStandardItemModel* m_Model = nullptr;
};

// Empties the list and, for each event of the item in list order, inserts a
// row at the top: the kind's name, the threshold ("%d"), the sample time
// ("%H:%M:%S") and the frequency's schedule text.
void FillEventList(ExplorerInfo& item, ConfigEventList& list);

// The event menu: "Device Events" (Traffic, Baseline and Response kinds 1
// to 15) or, with `network`, "Network Events" (Traffic and Baseline kinds
// 1001 to 1012, then "&Errors" and "&Discovery", shown disabled: no event
// kind stands behind them). Every entry's object name is its command
// number and its data its kind.
QMenu* CreateEventMenu(bool network, QWidget* parent);
