// LogActivityModel: the rows of the "Log Activity" list as a Qt table
// model, top to bottom; and LogActivitySortModel, the proxy that sorts them
// by a clicked column.
//
// A transaction added is rowsInserted at the top, the list's first fill one
// rowsInserted at the bottom, a transaction dropped rowsRemoved: the list is
// never rebuilt. User-interface thread only.
#pragma once

#include <QAbstractTableModel>
#include <QSortFilterProxyModel>

#include <cstdint>
#include <deque>
#include <vector>

#include "events/LogActivityRow.h"

class LogActivityModel : public QAbstractTableModel {
public:
    explicit LogActivityModel(QObject* parent = nullptr);

    // A transaction's row at the top.
    void AddTop(const LogTransaction& transaction);
    // Rows of the transactions below the others, in their order.
    void AddBottom(const std::vector<LogTransaction>& transactions);
    // Every row of the transaction `transactionId` leaves.
    void RemoveRows(std::uint64_t transactionId);
    // Model row `row`; must be in range.
    const LogActivityRow& GetRow(int row) const { return m_Rows[static_cast<std::size_t>(row)]; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    // Top first.
    std::deque<LogActivityRow> m_Rows;
};

// Sorts the rows by one column: names without case, events by kind code,
// times by value, actions by action code; rows equal there by the order
// their transactions came in (descending: the other way round).
class LogActivitySortModel : public QSortFilterProxyModel {
public:
    explicit LogActivitySortModel(LogActivityModel& rows, QObject* parent = nullptr);

protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    LogActivityModel& m_Rows;
};
