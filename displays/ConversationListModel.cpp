// ConversationListModel: rows read through the tab's lines.
#include "displays/ConversationListModel.h"

#include "displays/CDisplayConversations.h"

// Turns the view's line count and cell lookups into Qt table rows. The model stores just the
// column titles and m_Rows, the count it has announced to Qt, and reads the rest from m_View on
// each request. The view must therefore outlive the model and call ResetLines or UpdateLines after
// its lines change.
ConversationListModel::ConversationListModel(const CDisplayConversations& view, QObject* parent)
    : QAbstractTableModel(parent), m_View(view)
{
}

int ConversationListModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a cell, and cells of a flat table have no children.
    return parent.isValid() ? 0 : m_Rows;
}

int ConversationListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_Titles.size());
}

QVariant ConversationListModel::data(const QModelIndex& index, int role) const
{
    // Announced rows are read only while the tab still has them.
    if (!index.isValid() || index.row() >= m_Rows || index.row() >= m_View.ListLineCount())
        return QVariant();
    const int line = index.row();
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
        return m_View.ListCellText(line, column);
    case Qt::DecorationRole:
        return column == 0 ? QVariant(CDisplayConversations::ColourImage(m_View.ListLineImage(line))) : QVariant();
    case Qt::TextAlignmentRole:
        return column > 0 ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
    case kSortRole:
        if (column == 0)
            return m_View.ListCellText(line, 0);
        return m_View.ListSortValue(line, column);
    case kLineRole:
        return line;
    default:
        return QVariant();
    }
}

QVariant ConversationListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= m_Titles.size())
        return QVariant();
    if (role == Qt::DisplayRole)
        return m_Titles.at(section);
    if (role == Qt::TextAlignmentRole)
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    return QVariant();
}

void ConversationListModel::SetColumns(const QStringList& titles)
{
    beginResetModel();
    m_Titles = titles;
    // The row count is read inside the reset, so titles and rows change together for Qt.
    m_Rows = m_View.ListLineCount();
    endResetModel();
}

void ConversationListModel::ResetLines()
{
    beginResetModel();
    m_Rows = m_View.ListLineCount();
    endResetModel();
}

void ConversationListModel::UpdateLines()
{
    const int count = m_View.ListLineCount();
    if (count < m_Rows) {
        // Lines only go all together.
        ResetLines();
        return;
    }
    // With 3 announced rows and 5 lines now, rows 0 to 2 are reported as changed, then 3 and 4 as
    // inserted. m_Rows grows between the begin and end calls, as Qt requires.
    const int before = m_Rows;
    if (before > 0 && !m_Titles.isEmpty())
        Q_EMIT dataChanged(index(0, 0), index(before - 1, static_cast<int>(m_Titles.size()) - 1));
    if (count > before) {
        beginInsertRows(QModelIndex(), before, count - 1);
        m_Rows = count;
        endInsertRows();
    }
}
