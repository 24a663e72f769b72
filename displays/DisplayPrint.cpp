// The display views' shared printing helpers.
#include "displays/DisplayPrint.h"

#include <algorithm>

#include <QDateTime>
#include <QFontMetrics>
#include <QLocale>
#include <QPrinter>

namespace {

// The printed text is 9 points high.
constexpr int kPrintPoints = 9;

} // namespace

DisplayPrintFont MakeDisplayPrintFont(QPrinter& printer)
{
    DisplayPrintFont result;
    QFont& font = result.m_Font;
    font.setFamily(QStringLiteral("Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setWeight(QFont::Normal);
    // A point is 1/72 inch, so at 600 dots per inch this gives 600 * 9 / 72 = 75 pixels. The floor
    // of 1 matters because Qt rejects a pixel size of zero or less.
    font.setPixelSize(std::max(1, printer.logicalDpiY() * kPrintPoints / 72));
    result.m_LineHeight = std::max(font.pixelSize(), QFontMetrics(font, &printer).height());
    return result;
}

QString DisplayPrintTime(const QString& format)
{
    // An explicit locale is needed because QDateTime's own toString would not guarantee English
    // names.
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(QDateTime::currentDateTime(), format);
}
