// EventList: the event list of the configuration views.
#include "shell/EventList.h"

#include <iterator>

#include <QHeaderView>
#include <QStringList>
#include <QTreeWidget>

#include "config/CCfgEvent.h"
#include "config/EventInfo.h"
#include "config/ExplorerInfo.h"
#include "foundation/Schedule.h"
#include "platform/ui/MessageBox.h"

namespace {

// Shows an item's events in a tree widget and finds the event behind a row again.
// SetupEventListColumns builds the columns from kColumns, FillEventList stores each EventInfo
// pointer in its row, and EventListEntry reads it back. The rows do not own the events, so a row's
// pointer may be used only while its event exists.
struct Column {
    unsigned stringId;
    double fraction;
};
// The order must match the cell numbers 0 to 3 in FillEventList.
constexpr Column kColumns[] = {{148, 0.4}, {260, 0.25}, {291, 0.15}, {292, 0.2}};

// The row's EventInfo is kept in the first column under this role.
constexpr int kEntryRole = Qt::UserRole + 1;

} // namespace

void SetupEventListColumns(QTreeWidget& list)
{
    QStringList labels;
    for (const Column& column : kColumns)
        labels << ui::LoadString(column.stringId);
    list.setColumnCount(static_cast<int>(labels.size()));
    list.setHeaderLabels(labels);
    list.setRootIsDecorated(false);
    list.header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Read once, at setup. A width of 333 gives 133, 83, 49 and 66, as fractions of a pixel are
    // cut off.
    const int width = list.width();
    for (int i = 0; i < static_cast<int>(std::size(kColumns)); ++i)
        list.setColumnWidth(i, static_cast<int>(width * kColumns[i].fraction));
}

void FillEventList(const ExplorerInfo& item, QTreeWidget& list)
{
    list.clear();
    for (int i = 0; i < item.GetEventCount(); ++i) {
        EventInfo* entry = item.GetEvent(i);
        if (entry == nullptr)
            continue;
        auto* row = new QTreeWidgetItem;
        row->setText(0, QString::fromStdString(GetEventKindName(entry->GetKind())));
        row->setData(0, kEntryRole, QVariant::fromValue(static_cast<void*>(entry)));
        // Without a record the row shows only its kind but still carries its entry.
        if (const CCfgEvent* record = entry->GetEventRecord()) {
            row->setText(1, QString::number(record->GetThreshold()));
            row->setText(2, QString::fromStdString(record->GetSampleTime().Format("%H:%M:%S")));
            row->setText(3, QString::fromStdString(FormatScheduleText(record->GetFrequency())));
        }
        // The list takes ownership of the row.
        list.insertTopLevelItem(0, row);
    }
}

EventInfo* EventListEntry(const QTreeWidgetItem& row)
{
    // The void pointer type must match the one stored by FillEventList; a row without the role
    // gives nullptr.
    return static_cast<EventInfo*>(row.data(0, kEntryRole).value<void*>());
}
