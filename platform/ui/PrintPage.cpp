// What printed lists share.
#include "platform/ui/PrintPage.h"

#include <algorithm>

#include <QDateTime>
#include <QFontMetrics>
#include <QLocale>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QRect>

#include "platform/ui/MessageBox.h"

namespace print_page {

PrintFont MakePrintFont(QPrinter& printer)
{
    PrintFont result;
    result.m_Font = QFont(QStringLiteral("Sans Serif"));
    result.m_Font.setStyleHint(QFont::SansSerif);
    result.m_Font.setWeight(QFont::Normal);
    result.m_Font.setPixelSize(std::max(1, printer.logicalDpiY() * kPrintPoints / 72));
    result.m_LineHeight = std::max(result.m_Font.pixelSize(), QFontMetrics(result.m_Font, &printer).height());
    return result;
}

QString PrintTimeText(const QString& format)
{
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(QDateTime::currentDateTime(), format);
}

PrintColumns::PrintColumns(const std::vector<int>& percents, int pageWidth) : m_Left(percents.size() + 1, 0)
{
    for (std::size_t column = 0; column < percents.size(); ++column)
        m_Left[column + 1] = m_Left[column] + percents[column] * pageWidth / 100;
}

void PrintColumns::Draw(QPainter& painter, int column, int x, int y, int lineHeight, const QString& text) const
{
    if (column < 0 || column >= GetCount())
        return;
    const int right = m_Left[static_cast<std::size_t>(column) + 1];
    if (right <= x)
        return;
    const Qt::Alignment align = (column == 0 ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter;
    painter.drawText(QRect(x, y, right - x, lineHeight), static_cast<int>(align) | Qt::TextSingleLine, text);
}

void PrintWithDialog(QWidget* parent, const std::function<bool(QPrinter&)>& print, const char* failure)
{
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog dialog(&printer, parent);
    if (dialog.exec() != QDialog::Accepted)
        return;
    if (!print(printer))
        ui::MessageBox(failure, ui::MB_OK, ui::MB_ICONERROR);
}

} // namespace print_page
