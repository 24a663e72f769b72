// LogViewModel: a log view's rows as a table model, and the proxy that
// sorts them.
#include "events/LogViewModel.h"

#include <algorithm>

#include <QIcon>

#include "platform/ui/MessageBox.h"
#include "platform/ui/Pictures.h"

namespace {

// Rows sit in a vector with the oldest first while the view counts from the newest, so row and
// slot numbers run in opposite directions. An entry id leads through a hash map to a sequence
// number, and a binary search over the slots turns that number into a position. Adding, removing
// and acknowledging each send the matching Qt notification, which keeps attached views and the
// sort proxy in step. The proxy compares the stored rows themselves, not the values the model
// hands out for display.
QString Text(const std::string& text)
{
    return QString::fromStdString(text);
}

} // namespace

LogViewModel::LogViewModel(QObject* parent)
    : QAbstractTableModel(parent), m_StatusActive(ui::LoadString(LogViewRow::kStringStatusActive)),
      m_StatusAck(ui::LoadString(LogViewRow::kStringStatusAck))
{
}

void LogViewModel::SetTitles(const QStringList& titles)
{
    m_Titles = titles;
    emit headerDataChanged(Qt::Horizontal, 0, LogViewRow::COLUMN_COUNT - 1);
}

bool LogViewModel::AddRow(LogViewRow row)
{
    if (HasRow(row.m_EntryId))
        return false;
    // Numbers are not reused, so removals leave gaps but the slots still ascend: 1, 2, 3 without 2
    // is 1, 3.
    const std::uint64_t seq = m_NextSeq++;
    // The map first: when it cannot take the row, the list has not either.
    m_Seqs.emplace(row.m_EntryId, seq);
    // The push at the back is an insertion at row 0: with three rows present the new slot is 3,
    // and 4 - 1 - 3 = 0.
    beginInsertRows(QModelIndex(), 0, 0);
    m_Slots.push_back(Slot{seq, std::move(row)});
    endInsertRows();
    return true;
}

void LogViewModel::RemoveRow(std::uint64_t entryId)
{
    const int slot = SlotOf(entryId);
    if (slot < 0)
        return;
    // Worked out before the erase, because the result depends on the current size: with five
    // slots, slot 1 is row 3.
    const int row = RowOfSlot(slot);
    beginRemoveRows(QModelIndex(), row, row);
    m_Slots.erase(m_Slots.begin() + slot);
    m_Seqs.erase(entryId);
    endRemoveRows();
}

bool LogViewModel::SetAcked(std::uint64_t entryId)
{
    const int slot = SlotOf(entryId);
    if (slot < 0)
        return false;
    m_Slots[static_cast<std::size_t>(slot)].row.m_Acked = true;
    const QModelIndex changed = index(RowOfSlot(slot), LogViewRow::COLUMN_STATUS);
    // Only the text changes; the icon in this column comes from the image index, which an
    // acknowledgement leaves alone.
    emit dataChanged(changed, changed, {Qt::DisplayRole});
    return true;
}

int LogViewModel::SlotOf(std::uint64_t entryId) const
{
    const auto found = m_Seqs.find(entryId);
    if (found == m_Seqs.end())
        return -1;
    const auto slot = std::lower_bound(m_Slots.begin(), m_Slots.end(), found->second,
                                       [](const Slot& s, std::uint64_t seq) { return s.seq < seq; });
    // The search gives the first slot whose number is not smaller, which may be the end or another
    // row, hence the equality test.
    return slot != m_Slots.end() && slot->seq == found->second ? static_cast<int>(slot - m_Slots.begin()) : -1;
}

int LogViewModel::FindRow(std::uint64_t entryId) const
{
    const int slot = SlotOf(entryId);
    return slot >= 0 ? RowOfSlot(slot) : -1;
}

const LogViewRow& LogViewModel::GetRow(int row) const
{
    // The mapping is its own inverse, so it also turns a row into a slot: of five rows, row 0 is
    // slot 4.
    return m_Slots[static_cast<std::size_t>(RowOfSlot(row))].row;
}

int LogViewModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_Slots.size());
}

int LogViewModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : LogViewRow::COLUMN_COUNT;
}

QVariant LogViewModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const LogViewRow& row = GetRow(index.row());
    if (role == Qt::DisplayRole) {
        // Uses the strings loaded once by the constructor, where GetText would load the resource
        // on each call.
        if (index.column() == LogViewRow::COLUMN_STATUS)
            return row.m_Acked ? m_StatusAck : m_StatusActive;
        return Text(row.GetText(index.column()));
    }
    // The picture of the object the entry belongs to.
    if (role == Qt::DecorationRole && index.column() == LogViewRow::COLUMN_STATUS)
        return ui::PictureIcon(ui::ItemPicture(row.m_ImageIndex));
    return {};
}

QVariant LogViewModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < m_Titles.size())
        return m_Titles.at(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

// ---- Sorting ---------------------------------------------------------------------------

LogViewSortModel::LogViewSortModel(LogViewModel& rows, QObject* parent)
    : QSortFilterProxyModel(parent), m_Rows(rows)
{
    setSourceModel(&rows);
}

bool LogViewSortModel::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    // Qt passes source model indexes to lessThan, so their rows go to GetRow without mapping.
    const LogViewRow& a = m_Rows.GetRow(left.row());
    const LogViewRow& b = m_Rows.GetRow(right.row());
    switch (left.column()) {
    case LogViewRow::COLUMN_STATUS:
        // Active before Ack.
        return !a.m_Acked && b.m_Acked;
    case LogViewRow::COLUMN_OBJECT:
        return Text(a.m_Object).compare(Text(b.m_Object), Qt::CaseInsensitive) < 0;
    case LogViewRow::COLUMN_MESSAGE:
        return Text(a.m_Message).compare(Text(b.m_Message), Qt::CaseInsensitive) < 0;
    case LogViewRow::COLUMN_EVENT:
        // Configured events before system events.
        return !a.m_System && b.m_System;
    case LogViewRow::COLUMN_TIME:
        // Compares the numeric date, so the order does not depend on how the time text is
        // formatted.
        return a.m_Time < b.m_Time;
    default:
        // The fourth column leaves the order as it is.
        return false;
    }
}
