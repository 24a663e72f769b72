// CDisplayConversations: the printed form of a conversation or protocol
// list. Every page is headed with the object's name, the counter shown, the
// page number and the time of printing; the column titles follow on the
// third line and the list's lines, in the list's order, after them.
#include "displays/CDisplayConversations.h"

#include <algorithm>
#include <string>
#include <vector>

#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QSortFilterProxyModel>

#include "displays/CDisplayDoc.h"
#include "displays/DisplayStrings.h"
#include "platform/ui/PrintPage.h"
#include "platform/ui/MessageBox.h"

bool CDisplayConversations::CanPrint() const
{
    return m_Initialised && m_Table != nullptr;
}

QString CDisplayConversations::GetPrintFailureText() const
{
    return QStringLiteral("The list could not be printed.");
}

bool CDisplayConversations::PrintTo(QPrinter& printer)
{
    if (m_Table == nullptr)
        return false;
    const print_page::PrintFont font = print_page::MakePrintFont(printer);
    const int lineHeight = font.m_LineHeight;
    const int pageWidth = printer.width();
    const int pageHeight = printer.height();

    // The heading takes the first line and the column titles the third; the
    // list's lines fill the lines after them and stay on the page.
    const int lines = m_Proxy->rowCount();
    m_PrintLinesPerPage = std::max(1, (pageHeight - 3 * lineHeight) / lineHeight);
    m_PrintPageCount = std::max(1, (lines + m_PrintLinesPerPage - 1) / m_PrintLinesPerPage);

    // The widths on screen now, in percent; equal shares when the table
    // keeps none for these columns.
    const int columns = std::max(0, GetColumnCount());
    if (m_LastWidth > 0)
        SaveColumnWidths(m_LastWidth);
    std::vector<int> percents(m_Table->m_ColumnWidths);
    if (percents.size() != static_cast<std::size_t>(columns))
        percents.assign(static_cast<std::size_t>(columns), columns > 0 ? 100 / columns : 0);
    const print_page::PrintColumns edges(percents, pageWidth);

    std::string objectName;
    if (CDisplayDoc* document = GetDisplayDocument())
        document->GetObjectName(objectName);
    const QString counter = ui::LoadString(m_Table->m_TrafficType != 0 ? kStringBytes : kStringPackets);

    const int firstPage = printer.fromPage() > 0 ? std::max(1, printer.fromPage()) : 1;
    const int lastPage = printer.toPage() > 0 ? std::min(printer.toPage(), m_PrintPageCount) : m_PrintPageCount;

    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    painter.setFont(font.m_Font);
    painter.setPen(Qt::black);
    const QString time = print_page::PrintTimeText(QStringLiteral("  MMMM dd yyyy, HH:mm "));
    for (int page = firstPage; page <= lastPage; ++page) {
        if (page > firstPage)
            printer.newPage();
        const QString heading = QStringLiteral("%1 (%2) - Page %3 of %4, ")
                                    .arg(QString::fromStdString(objectName), counter, QString::number(page),
                                         QString::number(m_PrintPageCount)) +
                                time;
        painter.drawText(QRect(0, 0, pageWidth, lineHeight), Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine,
                         heading);

        int y = 2 * lineHeight;
        for (int column = 0; column < columns; ++column)
            edges.Draw(painter, column, edges.GetLeft(column), y, lineHeight, GetColumnTitle(column));

        const int firstLine = (page - 1) * m_PrintLinesPerPage;
        const int endLine = std::min(lines, firstLine + m_PrintLinesPerPage);
        for (int line = firstLine; line < endLine; ++line) {
            y += lineHeight;
            for (int column = 0; column < columns; ++column)
                edges.Draw(painter, column, edges.GetLeft(column), y, lineHeight,
                           m_Proxy->index(line, column).data().toString());
        }
    }
    return painter.end();
}
