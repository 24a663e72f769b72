// What the printed forms of the display views share: the 9-point text font
// sized for the printer, its line height, and the time of printing in
// English whatever the locale.
#pragma once

#include <QFont>
#include <QString>

class QPrinter;

struct DisplayPrintFont {
    QFont m_Font;
    // The font's whole height on the printer, so that lines neither overlap
    // nor run off the page.
    int m_LineHeight = 1;
};

// The display views' print font for `printer`.
DisplayPrintFont MakeDisplayPrintFont(QPrinter& printer);

// The current time through a QDateTime format, with English month and day
// names.
QString DisplayPrintTime(const QString& format);
