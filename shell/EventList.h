// EventList: the list of an item's configured events in the device and
// class configuration views: four columns (kind, threshold, sample time,
// frequency), one row per event, the newest on top.
#pragma once

class EventInfo;
class ExplorerInfo;
class QTreeWidget;
class QTreeWidgetItem;

// Four left-aligned columns "Type", "Threshold", "Sample" and "Frequency"
// (strings 148, 260, 291, 292), 0.4, 0.25, 0.15 and 0.2 of the list's
// width, in whole pixels.
void SetupEventListColumns(QTreeWidget& list);

// Empties the list, then inserts one row per event of the item at the top
// (so the last event shows first): the kind's name, the threshold ("%d"),
// the sample time ("%H:%M:%S") and the frequency's schedule text. Each row
// carries its EventInfo (EventListEntry).
void FillEventList(const ExplorerInfo& item, QTreeWidget& list);

// The EventInfo a row of the list carries (nullptr for none).
EventInfo* EventListEntry(const QTreeWidgetItem& row);
