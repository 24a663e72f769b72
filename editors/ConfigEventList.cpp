// The configuration views' event list and event menu.
#include "editors/ConfigEventList.h"

#include <QAction>
#include <QMenu>
#include <QStandardItemModel>

#include <array>
#include <string>

#include "config/CCfgEvent.h"
#include "config/EventInfo.h"
#include "config/ExplorerInfo.h"
#include "foundation/Schedule.h"

namespace {

// Column 0 of each row keeps its EventInfo pointer under this role as a quintptr. FillEventList
// writes it and GetEventAt reads it back, so the two must agree on role, column and integer type.
constexpr int kEventRole = Qt::UserRole + 1;

struct EventMenuEntry {
    int command;
    const char* group;
    const char* text;
    int kind; // a device kind; a network's is 1000 more
};

// The table's order is the menu's order. CreateEventMenu drops kinds above 12 for networks, so a
// new kind's number also decides whether the network menu offers it.
constexpr std::array<EventMenuEntry, 15> kDeviceEntries{{
    {32888, "Traffic", "High Volume", 1},
    {32889, "Traffic", "Low Volume", 2},
    {32890, "Traffic", "Rate Increase", 3},
    {32891, "Traffic", "Rate Decrease", 4},
    {32885, "Traffic", "Utilization High", 5},
    {32886, "Traffic", "Utilization Low", 6},
    {32879, "Baseline", "High Traffic", 7},
    {32880, "Baseline", "Low Traffic", 8},
    {32881, "Baseline", "Rate Increased", 9},
    {32882, "Baseline", "Rate Decreased", 10},
    {32883, "Baseline", "Utilization Increased", 11},
    {32884, "Baseline", "LUtilization Decreased", 12},
    {32867, "Response", "&Slow ", 13},
    {32868, "Response", "&None", 14},
    {32878, "Response", "&Restored", 15},
}};

constexpr int kCommandErrors = 32895;
constexpr int kCommandDiscovery = 32896;

// Finds a submenu by its exact title and creates it on first use, so the groups appear in the
// order in which the table first names them.
QMenu* SubMenu(QMenu& menu, const QString& title)
{
    for (QAction* action : menu.actions())
        if (action->menu() != nullptr && action->text() == title)
            return action->menu();
    return menu.addMenu(title);
}

} // namespace

// The base constructor needs the model before this object can serve as its parent, so the model
// starts without one and is adopted in the body.
ConfigEventList::ConfigEventList(QWidget* parent)
    : ColumnShareList(new QStandardItemModel(nullptr), kControl, {40, 25, 15, 20}, parent)
{
    m_Model = static_cast<QStandardItemModel*>(model());
    // A Qt view does not own the model set on it; without this parent the model would outlive the
    // list.
    m_Model->setParent(this);
    m_Model->setHorizontalHeaderLabels(
        {QStringLiteral("Type"), QStringLiteral("Threshold"), QStringLiteral("Sample"), QStringLiteral("Frequency")});
}

int ConfigEventList::GetRowCount() const
{
    return m_Model->rowCount();
}

QString ConfigEventList::GetText(int row, int column) const
{
    const QStandardItem* cell = m_Model->item(row, column);
    return cell != nullptr ? cell->text() : QString();
}

EventInfo* ConfigEventList::GetEventAt(int row) const
{
    // The row only borrows the event: once the event is destroyed, its row must be gone or the
    // pointer returned here dangles.
    const QStandardItem* cell = m_Model->item(row, 0);
    return cell != nullptr ? reinterpret_cast<EventInfo*>(cell->data(kEventRole).value<quintptr>()) : nullptr;
}

EventInfo* ConfigEventList::GetSelectedEvent() const
{
    const QModelIndex current = currentIndex();
    // The current index can stay valid after its row is deselected, so both are checked.
    if (!current.isValid() || !selectionModel()->isRowSelected(current.row(), QModelIndex()))
        return nullptr;
    return GetEventAt(current.row());
}

bool ConfigEventList::DeleteSelectedRow()
{
    const QModelIndex current = currentIndex();
    if (!current.isValid() || !selectionModel()->isRowSelected(current.row(), QModelIndex()))
        return false;
    // The pointer goes with the row, so a caller that still needs the event must fetch it with
    // GetSelectedEvent first.
    return m_Model->removeRow(current.row());
}

void FillEventList(ExplorerInfo& item, ConfigEventList& list)
{
    QStandardItemModel& model = *list.GetModel();
    // Removing the rows, unlike clearing the model, keeps the header labels set in the
    // constructor.
    model.removeRows(0, model.rowCount());
    for (int index = 0; index < item.GetEventCount(); ++index) {
        EventInfo* event = item.GetEvent(index);
        if (event == nullptr)
            continue;
        QList<QStandardItem*> row;
        auto* kind = new QStandardItem(QString::fromStdString(event->GetKindName()));
        kind->setData(QVariant::fromValue(reinterpret_cast<quintptr>(event)), kEventRole);
        row.append(kind);
        const CCfgEvent* record = event->GetEventRecord();
        if (record != nullptr) {
            row.append(new QStandardItem(QString::number(record->GetThreshold())));
            row.append(new QStandardItem(QString::fromStdString(record->GetSampleTime().Format("%H:%M:%S"))));
            row.append(new QStandardItem(QString::fromStdString(FormatScheduleText(record->GetFrequency()))));
        } else {
            // Blank cells keep the row at four columns when the event has no record.
            row.append({new QStandardItem, new QStandardItem, new QStandardItem});
        }
        for (QStandardItem* cell : row)
            cell->setEditable(false);
        // Inserting at the top reverses the order: events A, B, C are shown as C, B, A. Row
        // numbers are therefore not item indexes, and skipped null events shift them further.
        model.insertRow(0, row);
    }
}

QMenu* CreateEventMenu(bool network, QWidget* parent)
{
    auto* menu = new QMenu(network ? QStringLiteral("Network Events") : QStringLiteral("Device Events"), parent);
    for (const EventMenuEntry& entry : kDeviceEntries) {
        // Skipping before SubMenu is called also keeps an empty "Response" submenu out of the
        // network menu.
        if (network && entry.kind > 12)
            continue;
        QString text = QString::fromUtf8(entry.text);
        // The network menu spells the last baseline entry right.
        if (network && entry.kind == 12)
            text = QStringLiteral("Utilization Decreased");
        QAction* action = SubMenu(*menu, QString::fromUtf8(entry.group))->addAction(text);
        action->setObjectName(QString::number(entry.command));
        // The network offset is added here, so "Utilization High" carries 5 for a device and 1005
        // for a network.
        action->setData(network ? entry.kind + EVENT_NETWORK_BASE : entry.kind);
    }
    if (network) {
        for (const auto& [command, text] :
             {std::pair{kCommandErrors, "&Errors"}, std::pair{kCommandDiscovery, "&Discovery"}}) {
            // These two entries carry no kind in their data, so they must stay disabled as long as
            // a handler takes the kind from there.
            QAction* action = menu->addAction(QString::fromUtf8(text));
            action->setObjectName(QString::number(command));
            action->setEnabled(false);
        }
    }
    return menu;
}
