// ConversationListModel: the table model of a conversation or protocol tab's
// list. It copies nothing: its rows are the tab's lines, read through the
// tab when the list draws or sorts them, so that an update of thousands of
// lines formats only the lines on screen. The tab tells it what changed:
// lines made anew (a reset), lines added at the end, values changed.
//
// Roles: display texts; the colour image of column 0; cells past column 0
// right-aligned; kSortRole the value a column sorts by (the name's text in
// column 0, else a number); kLineRole the line's index in the tab.
//
// User-interface thread only.
#pragma once

#include <QAbstractTableModel>
#include <QStringList>

class CDisplayConversations;

class ConversationListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kSortRole = Qt::UserRole + 15;
    static constexpr int kLineRole = Qt::UserRole + 16;

    explicit ConversationListModel(const CDisplayConversations& view, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // New column titles; the lines start again.
    void SetColumns(const QStringList& titles);
    // The tab's lines were made anew (or cleared).
    void ResetLines();
    // Brings the row count to the tab's line count: new lines at the end are
    // inserted, and the lines that were there before have changed values.
    void UpdateLines();

private:
    const CDisplayConversations& m_View;
    QStringList m_Titles;
    // The rows the model has announced.
    int m_Rows = 0;
};
