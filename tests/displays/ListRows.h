// Reading the lines of a display's list model in tests: a line by the text
// of its first column, and a cell's text without the value format's padding.
#pragma once

#include <QAbstractItemModel>
#include <QModelIndex>
#include <QString>

#include <string>

// The first line whose first column reads `name`; invalid for none.
inline QModelIndex LineNamed(const QAbstractItemModel& list, const QString& name)
{
    for (int i = 0; i < list.rowCount(); ++i)
        if (list.index(i, 0).data().toString() == name)
            return list.index(i, 0);
    return QModelIndex();
}

// The cell's text, trimmed; "<no line>" for an invalid line.
inline std::string CellText(const QModelIndex& line, int column)
{
    return line.isValid() ? line.siblingAtColumn(column).data().toString().trimmed().toStdString()
                          : std::string("<no line>");
}
