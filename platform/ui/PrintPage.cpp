// What printed lists share.
#include "platform/ui/PrintPage.h"

#include <algorithm>

#include <QDateTime>
#include <QDir>
#include <QFontMetrics>
#include <QLocale>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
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

namespace {

QString& OutputFolder()
{
    static QString folder;
    return folder;
}

} // namespace

void SetOutputFolder(const QString& folder)
{
    OutputFolder() = folder;
}

QString GetOutputFolder()
{
    return OutputFolder().isEmpty() ? QDir::currentPath() : OutputFolder();
}

QString OutputFilePath(const QString& documentName, const QString& extension)
{
    // Names of objects come from the configuration and the network: a path
    // separator or a control character becomes a blank, so the file stays in
    // its folder; a colon (of a MAC address, of "Server : Trends") a dash, as
    // other systems' file names cannot hold it.
    QString name;
    for (const QChar c : documentName) {
        if (c == QLatin1Char(':'))
            name += QLatin1Char('-');
        else if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20)
            name += QLatin1Char(' ');
        else
            name += c;
    }
    // Nor does it hide or climb: no leading dots.
    while (name.startsWith(QLatin1Char('.')) || name.startsWith(QLatin1Char(' ')))
        name.remove(0, 1);
    name = name.simplified();
    if (name.isEmpty())
        name = QStringLiteral("Korvane");
    return QDir(GetOutputFolder()).filePath(name + QLatin1Char('.') + extension);
}

void PrepareForDialog(QPrinter& printer, const QString& documentName)
{
    printer.setDocName(documentName);
    // Naming the file turns the printer to PDF output; the default printer
    // is chosen again after it, so that the dialog offers that printer
    // first and the file as the other choice.
    printer.setOutputFileName(OutputFilePath(documentName, QStringLiteral("pdf")));
    const QString defaultPrinter = QPrinterInfo::defaultPrinterName();
    if (!defaultPrinter.isEmpty())
        printer.setPrinterName(defaultPrinter);
}

void PrintWithDialog(QWidget* parent, const QString& documentName, const std::function<bool(QPrinter&)>& print,
                     const QString& failure)
{
    QPrinter printer(QPrinter::HighResolution);
    PrepareForDialog(printer, documentName);
    QPrintDialog dialog(&printer, parent);
    if (dialog.exec() != QDialog::Accepted)
        return;
    if (!print(printer))
        ui::MessageBox(failure, ui::MB_OK, ui::MB_ICONERROR);
}

} // namespace print_page
