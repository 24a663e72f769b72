// ColumnShareList: a report-style list whose columns keep their shares.
#include "events/ColumnShareList.h"

#include <QEvent>
#include <QHeaderView>

#include <utility>

// Sizes a list's columns as percentages of the visible width. The constructor sets the list up,
// and each resize of the viewport runs ApplyShares before the base class sees the event.
ColumnShareList::ColumnShareList(QAbstractItemModel* model, int control, std::vector<int> shares, QWidget* parent)
    : QTreeView(parent), m_Shares(std::move(shares))
{
    setModel(model);
    setObjectName(QString::number(control));
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSortingEnabled(false);
    header()->setSectionsClickable(true);
    // A stretched last section would take all the leftover width instead of its share.
    header()->setStretchLastSection(false);
}

bool ColumnShareList::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::Resize)
        ApplyShares();
    return QTreeView::viewportEvent(event);
}

void ColumnShareList::ApplyShares()
{
    const int width = viewport()->width();
    // Multiplying before dividing keeps the precision: a share of 33 at width 333 gives 10989 /
    // 100, cut to 109.
    for (std::size_t column = 0; column < m_Shares.size(); ++column)
        setColumnWidth(static_cast<int>(column), width * m_Shares[column] / 100);
}
