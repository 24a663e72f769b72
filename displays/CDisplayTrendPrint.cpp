// CDisplayTrend: the printed form of the trend. An optional first page with
// the chart, then the legend rows (data items first, the class items last)
// under a row of column titles, as many pages as they need; every page is
// headed with the object's name, its number and the time of printing.
#include "displays/CDisplayTrend.h"

#include <algorithm>
#include <string>
#include <vector>

#include <QChart>
#include <QChartView>
#include <QGraphicsLayout>
#include <QGraphicsScene>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>

#include "displays/CDisplayDoc.h"
#include "displays/CTrendTreeCtrl.h"
#include "displays/DisplayColourTable.h"
#include "platform/ui/PrintPage.h"
#include "platform/ui/MessageBox.h"

namespace {

// The resolution the chart's fonts and lines are made for.
constexpr qreal kScreenDpi = 96.0;
// On screen the legend starts with these widths; printing uses them until
// the view has kept widths of its own.
constexpr int kDefaultPercents[] = {60, 20, 20, 0};

// Draws the chart into `target` on a printer of `dpi`. The chart is laid out
// for the moment at the target's size in screen pixels, so that its labels
// keep their screen size whether or not it is on screen, and drawn scaled
// onto the page; then it gets its own size back.
void RenderChart(QPainter& painter, QChartView* view, const QRectF& target, int dpi)
{
    QChart* chart = view != nullptr ? view->chart() : nullptr;
    if (chart == nullptr || chart->scene() == nullptr || target.isEmpty())
        return;
    const qreal scale = dpi > 0 ? kScreenDpi / dpi : 1.0;
    const QSizeF layoutSize(target.width() * scale, target.height() * scale);
    const QSizeF screenSize = chart->size();
    chart->resize(layoutSize);
    if (chart->layout() != nullptr)
        chart->layout()->activate();
    chart->scene()->render(&painter, target, QRectF(chart->pos(), layoutSize), Qt::KeepAspectRatio);
    chart->resize(screenSize);
    if (chart->layout() != nullptr)
        chart->layout()->activate();
}

} // namespace

bool CDisplayTrend::CanPrint() const
{
    return m_Legend != nullptr && m_Settings != nullptr;
}

QString CDisplayTrend::GetPrintFailureText() const
{
    return QStringLiteral("The trend could not be printed.");
}

std::vector<int> CDisplayTrend::ColumnPercents(const std::vector<int>& widths, int width)
{
    std::vector<int> percents;
    if (width < 1)
        return percents;
    int sum = 0;
    for (const int columnWidth : widths) {
        percents.push_back(columnWidth * 100 / width);
        sum += percents.back();
    }
    if (!percents.empty() && sum <= 99) {
        const int count = static_cast<int>(percents.size());
        const int share = (100 - sum) / count;
        for (int& percent : percents)
            percent += share;
        percents.back() += 100 - sum - share * count;
    }
    return percents;
}

void CDisplayTrend::ComputeColumnPercents(int width)
{
    if (width < 1 || m_Legend == nullptr || m_Settings == nullptr)
        return;
    const int count = std::max(0, GetColumnCount());
    std::vector<int> widths;
    for (int column = 0; column < count; ++column)
        widths.push_back(column < m_Legend->columnCount() ? m_Legend->columnWidth(column) : 0);
    std::vector<int> percents = ColumnPercents(widths, width);
    m_Settings->m_ColumnCount = count;
    if (m_Settings->m_ColumnWidths.size() < percents.size())
        m_Settings->m_ColumnWidths.resize(percents.size(), 0);
    std::copy(percents.begin(), percents.end(), m_Settings->m_ColumnWidths.begin());
}

bool CDisplayTrend::PrintTo(QPrinter& printer)
{
    if (m_Legend == nullptr || m_Settings == nullptr)
        return false;

    const print_page::PrintFont font = print_page::MakePrintFont(printer);
    const int lineHeight = font.m_LineHeight;
    const int pageWidth = printer.width();
    const int pageHeight = printer.height();

    // The header takes the first line and the column titles the third; the
    // legend rows fill the lines after them.
    const bool chartPage = m_Settings->m_ChartPrint != 0;
    const int rows = m_Legend->GetRowCount();
    m_PrintRowsPerPage = std::max(1, (pageHeight - 3 * lineHeight) / lineHeight);
    m_PrintPageCount = (rows + m_PrintRowsPerPage - 1) / m_PrintRowsPerPage + (chartPage ? 1 : 0);
    m_PrintPageCount = std::max(1, m_PrintPageCount);
    m_PrintNextRow = 0;

    ComputeColumnPercents(width());
    std::vector<int> percents(std::begin(kDefaultPercents), std::end(kDefaultPercents));
    const std::vector<int>& kept = m_Settings->m_ColumnWidths;
    const int keptCount = m_Settings->m_ColumnCount;
    if (keptCount > 0 && static_cast<std::size_t>(keptCount) <= kept.size())
        percents.assign(kept.begin(), kept.begin() + keptCount);
    const int columns = std::min(static_cast<int>(percents.size()), CTrendTreeCtrl::kColumnCount);

    std::string objectName;
    if (CDisplayDoc* document = GetDisplayDocument())
        document->GetObjectName(objectName);
    const QString name = QString::fromStdString(objectName);
    const int dataRows = std::max(0, rows - kClassItemCount);

    const int firstPage = printer.fromPage() > 0 ? std::max(1, printer.fromPage()) : 1;
    const int lastPage = printer.toPage() > 0 ? std::min(printer.toPage(), m_PrintPageCount) : m_PrintPageCount;

    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    painter.setFont(font.m_Font);
    // The time after the page header.
    const QString time = print_page::PrintTimeText(QStringLiteral(" - MMMM dd yyyy, HH:mm "));
    for (int page = firstPage; page <= lastPage; ++page) {
        if (page > firstPage)
            printer.newPage();
        const QString header = QStringLiteral("%1 - Page %2 of %3, ")
                                   .arg(name, QString::number(page), QString::number(m_PrintPageCount)) +
                               time;
        painter.setPen(Qt::black);
        painter.drawText(QRect(0, 0, pageWidth, lineHeight), Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine,
                         header);

        if (page == 1 && chartPage) {
            RenderChart(painter, m_ChartView, QRectF(0, 2 * lineHeight, pageWidth, pageHeight - 2 * lineHeight),
                        printer.logicalDpiX());
            continue;
        }

        const print_page::PrintColumns edges(percents, pageWidth);
        const auto drawColumn = [&](int column, int x, int y, const QString& text) {
            edges.Draw(painter, column, x, y, lineHeight, text);
        };

        int y = 2 * lineHeight;
        for (int column = 0; column < columns; ++column)
            drawColumn(column, edges.GetLeft(column), y, CTrendTreeCtrl::GetColumnTitle(column));

        const int firstRow = (page + (chartPage ? 0 : 1) - 2) * m_PrintRowsPerPage;
        const int endRow = std::min(rows, firstRow + m_PrintRowsPerPage);
        for (int row = firstRow; row < endRow; ++row) {
            y += lineHeight;
            painter.fillRect(QRect(0, y, pageWidth, lineHeight), Qt::white);
            int textLeft = 0;
            if (row < dataRows) {
                const DisplayColour& colour = DisplayColourAt(row);
                painter.fillRect(QRect(0, y, lineHeight, lineHeight),
                                 QColor(colour.m_Red, colour.m_Green, colour.m_Blue));
                textLeft = lineHeight;
            }
            for (int column = 0; column < columns; ++column)
                drawColumn(column, column == 0 ? textLeft : edges.GetLeft(column), y,
                           m_Legend->GetItemText(row, column));
        }
        m_PrintNextRow = endRow;
    }
    return painter.end();
}
