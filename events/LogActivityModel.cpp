// LogActivityModel: the "Log Activity" rows as a table model, and the proxy
// that sorts them.
#include "events/LogActivityModel.h"

#include "resources/StringTable.h"

namespace {

// Keeps the activity rows in a deque and sorts them through a proxy, leaving the deque's own order
// alone. Each change to the deque stands between Qt's begin and end calls, which keep the proxy
// and the views in step with it. Cells show texts made when the row was built, while sorting
// compares the transaction's own fields.
template <typename T>
int Compare(T left, T right)
{
    return left < right ? -1 : (right < left ? 1 : 0);
}

} // namespace

LogActivityModel::LogActivityModel(QObject* parent) : QAbstractTableModel(parent) {}

void LogActivityModel::AddTop(const LogTransaction& transaction)
{
    // Built before the insertion begins, so a failure while making its texts leaves no insertion
    // half announced.
    LogActivityRow row(transaction);
    beginInsertRows(QModelIndex(), 0, 0);
    m_Rows.push_front(std::move(row));
    endInsertRows();
}

void LogActivityModel::AddBottom(const std::vector<LogTransaction>& transactions)
{
    // Without rows the range below would end before it starts, which Qt does not accept.
    if (transactions.empty())
        return;
    const int first = rowCount();
    // The last row is inclusive: 3 transactions added below 5 rows take rows 5 to 7.
    beginInsertRows(QModelIndex(), first, first + static_cast<int>(transactions.size()) - 1);
    for (const LogTransaction& transaction : transactions)
        m_Rows.emplace_back(transaction);
    endInsertRows();
}

void LogActivityModel::RemoveRows(std::uint64_t transactionId)
{
    // Goes from the bottom up, so an erased row shifts only rows that were already checked.
    for (int row = rowCount() - 1; row >= 0; --row) {
        if (m_Rows[static_cast<std::size_t>(row)].m_Transaction.m_Id != transactionId)
            continue;
        beginRemoveRows(QModelIndex(), row, row);
        m_Rows.erase(m_Rows.begin() + row);
        endRemoveRows();
    }
}

int LogActivityModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a cell, and cells of a flat table have no children.
    return parent.isValid() ? 0 : static_cast<int>(m_Rows.size());
}

int LogActivityModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : LogActivityRow::COLUMN_COUNT;
}

QVariant LogActivityModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rowCount() || index.column() < 0 ||
        index.column() >= LogActivityRow::COLUMN_COUNT)
        return {};
    return QString::fromStdString(GetRow(index.row()).m_Texts[static_cast<std::size_t>(index.column())]);
}

QVariant LogActivityModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < LogActivityRow::COLUMN_COUNT)
        return QString::fromStdString(
            LoadResourceString(LogActivityRow::kColumnTitles[static_cast<std::size_t>(section)]));
    return QAbstractTableModel::headerData(section, orientation, role);
}

// ---- Sorting ---------------------------------------------------------------------------

LogActivitySortModel::LogActivitySortModel(LogActivityModel& rows, QObject* parent)
    : QSortFilterProxyModel(parent), m_Rows(rows)
{
    setSourceModel(&rows);
}

bool LogActivitySortModel::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    // The proxy passes source indexes here, so their rows fit GetRow directly.
    const LogTransaction& a = m_Rows.GetRow(left.row()).m_Transaction;
    const LogTransaction& b = m_Rows.GetRow(right.row()).m_Transaction;
    int order = 0;
    switch (left.column()) {
    case LogActivityRow::COLUMN_OBJECT_NAME:
        order = QString::fromStdString(a.m_ObjectName)
                    .compare(QString::fromStdString(b.m_ObjectName), Qt::CaseInsensitive);
        break;
    case LogActivityRow::COLUMN_EVENT:
        order = Compare(a.m_Kind, b.m_Kind);
        break;
    case LogActivityRow::COLUMN_TIME:
        order = Compare(a.m_Time.GetDate(), b.m_Time.GetDate());
        break;
    case LogActivityRow::COLUMN_ACTION:
        order = Compare(a.m_Action, b.m_Action);
        break;
    default:
        break;
    }
    // Ids rise with each transaction, so of two equal names id 7 sorts before id 9, and the order
    // does not depend on where the rows stood.
    return order != 0 ? order < 0 : a.m_Id < b.m_Id;
}
