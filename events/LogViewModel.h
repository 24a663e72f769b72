// LogViewModel: the rows of a log view as a Qt table model, newest at the
// top, each found by its entry id without reading the others; and
// LogViewSortModel, the proxy that sorts them by a clicked column.
//
// A row shown is rowsInserted at row 0, an acknowledgement dataChanged on
// the status, a row gone rowsRemoved: the list is never rebuilt.
// User-interface thread only.
#pragma once

#include <QAbstractTableModel>
#include <QSortFilterProxyModel>
#include <QStringList>

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "events/LogViewRow.h"

class LogViewModel : public QAbstractTableModel {
public:
    explicit LogViewModel(QObject* parent = nullptr);

    // The column titles, left to right.
    void SetTitles(const QStringList& titles);

    // A new row at the top; false (nothing added) when its entry has a row.
    bool AddRow(LogViewRow row);
    // The row of an entry leaves; nothing when it has none.
    void RemoveRow(std::uint64_t entryId);
    // The status of an entry's row shows "Ack"; false when it has no row.
    bool SetAcked(std::uint64_t entryId);
    bool HasRow(std::uint64_t entryId) const { return m_Seqs.contains(entryId); }

    // The model row of an entry, or -1.
    int FindRow(std::uint64_t entryId) const;
    // Model row `row` (0 is the newest); must be in range.
    const LogViewRow& GetRow(int row) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    struct Slot {
        std::uint64_t seq = 0;
        LogViewRow row;
    };
    // Index into m_Slots of an entry's row, or -1.
    int SlotOf(std::uint64_t entryId) const;
    int RowOfSlot(int slot) const { return static_cast<int>(m_Slots.size()) - 1 - slot; }

    // Oldest first: model row 0 is the last slot, so a new row is a push at
    // the back. Slots stay in the order of their sequence numbers, which
    // find an entry's slot by bisection.
    std::vector<Slot> m_Slots;
    std::unordered_map<std::uint64_t, std::uint64_t> m_Seqs;
    std::uint64_t m_NextSeq = 1;
    QStringList m_Titles;
    QString m_StatusActive;
    QString m_StatusAck;
};

// Sorts a log view's rows by one column (a stable sort: rows that compare
// equal keep the order they are shown in): the status puts Active before
// Ack, the object and the message compare without case, the event puts
// configured events before system events, the time by its value; the
// fourth column leaves the order as it is.
class LogViewSortModel : public QSortFilterProxyModel {
public:
    explicit LogViewSortModel(LogViewModel& rows, QObject* parent = nullptr);

protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    LogViewModel& m_Rows;
};
