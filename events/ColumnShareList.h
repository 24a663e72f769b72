// ColumnShareList: the report-style list of the event windows: one line per
// row, whole-row single selection, no horizontal scroll bar, a header whose
// clicks the window turns into a sort of its own (the view never sorts by
// itself), and columns that keep their shares (in percent) of the visible
// width whatever changes it (the window, a scroll bar coming or going).
#pragma once

#include <QTreeView>

#include <vector>

class QAbstractItemModel;

class ColumnShareList : public QTreeView {
    Q_OBJECT

public:
    // The list on `model`, its object name the control's number.
    ColumnShareList(QAbstractItemModel* model, int control, std::vector<int> shares, QWidget* parent = nullptr);

protected:
    bool viewportEvent(QEvent* event) override;

private:
    void ApplyShares();

    std::vector<int> m_Shares;
};
