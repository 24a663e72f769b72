// The event list of the configuration views.
#include <QHeaderView>
#include <QTreeWidget>

#include "config/CCfgEvent.h"
#include "config/EventInfo.h"
#include "config/ExplorerInfo.h"
#include "foundation/Schedule.h"
#include "shell/EventList.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// The expected widths split the 500 pixels into shares of 40, 25, 15 and 20 percent: 200 + 125 +
// 75 + 100 = 500, so no strip is left over.
TEST(EventList, ColumnsShareTheWidth)
{
    QTreeWidget list;
    list.resize(500, 200);
    SetupEventListColumns(list);
    ASSERT_EQ(list.columnCount(), 4);
    const char* labels[] = {"Type", "Threshold", "Sample", "Frequency"};
    const int widths[] = {200, 125, 75, 100};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(list.headerItem()->text(i).toStdString(), labels[i]);
        EXPECT_EQ(list.columnWidth(i), widths[i]) << i;
    }
}

TEST(EventList, RowsShowTheEventsNewestFirst)
{
    CCfgDeviceEvent high;
    high.SetKind(1);
    high.SetThreshold(1500);
    // 1899-12-30 is day zero of an OLE date, so the value carries a time of day only; 0:05:30 has
    // to come out as "00:05:30".
    high.SetSampleTime(platform::OleDateTime(1899, 12, 30, 0, 5, 30));
    high.SetFrequency(platform::OleDateTime(1899, 1, 1, 2, 15, 0));
    CCfgDeviceEvent slow;
    slow.SetKind(6);
    slow.SetThreshold(250);
    slow.SetSampleTime(platform::OleDateTime(1899, 12, 30, 1, 0, 0));
    slow.SetFrequency(platform::OleDateTime(1900, 1, 1, 7, 30, 0));

    ExplorerInfo item;
    QTreeWidget list;
    SetupEventListColumns(list);
    // An item without events gives no rows.
    FillEventList(item, list);
    EXPECT_EQ(list.topLevelItemCount(), 0);

    EventInfo* entries[2];
    CCfgDeviceEvent* records[] = {&high, &slow};
    // AddEvent takes the entry over, so its plain pointer is kept first for the later comparison.
    // The two records stay locals of the test, declared before the item and so destroyed after it.
    for (int i = 0; i < 2; ++i) {
        auto entry = std::make_unique<EventInfo>();
        entry->SetKind(records[i]->GetKind());
        entry->SetEventRecord(records[i]);
        entries[i] = entry.get();
        item.AddEvent(std::move(entry));
    }
    // A row from elsewhere must vanish: the fill replaces the contents, giving 2 rows and not 3.
    list.addTopLevelItem(new QTreeWidgetItem(QStringList{QStringLiteral("left over")}));
    FillEventList(item, list);
    ASSERT_EQ(list.topLevelItemCount(), 2);
    const QTreeWidgetItem* top = list.topLevelItem(0);
    EXPECT_EQ(top->text(0).toStdString(), GetEventKindName(6));
    EXPECT_EQ(top->text(1), QStringLiteral("250"));
    EXPECT_EQ(top->text(2), QStringLiteral("01:00:00"));
    EXPECT_EQ(top->text(3).toStdString(), FormatScheduleText(slow.GetFrequency()));
    // The row leads back to the very entry it was made from; the entry added last is on top.
    EXPECT_EQ(EventListEntry(*top), entries[1]);
    const QTreeWidgetItem* second = list.topLevelItem(1);
    EXPECT_EQ(second->text(0).toStdString(), GetEventKindName(1));
    EXPECT_EQ(second->text(1), QStringLiteral("1500"));
    EXPECT_EQ(second->text(2), QStringLiteral("00:05:30"));
    EXPECT_EQ(second->text(3), QStringLiteral("Every 02:15"));
    EXPECT_EQ(EventListEntry(*second), entries[0]);
}

} // namespace
