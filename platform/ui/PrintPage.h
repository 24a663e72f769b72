// What printed lists share: the 9-point font and its line height on a
// printer, the time of printing with English month names, and columns laid
// across the page by their width percentages.
#pragma once

#include <functional>
#include <vector>

#include <QFont>
#include <QString>

class QPainter;
class QPrinter;
class QWidget;

namespace print_page {

// The printed text is 9 points high.
inline constexpr int kPrintPoints = 9;

// The font of the printed text on `printer`, and the height of one line:
// the font's whole height, so that lines neither overlap nor run off the
// page.
struct PrintFont {
    QFont m_Font;
    int m_LineHeight = 1;
};
PrintFont MakePrintFont(QPrinter& printer);

// The current time in `format` (QDateTime's), with English month and day
// names whatever the locale.
QString PrintTimeText(const QString& format);

// Columns across the page: column i spans its percentage of the page width.
// The first column is left-aligned, every other right-aligned; single line.
class PrintColumns {
public:
    PrintColumns(const std::vector<int>& percents, int pageWidth);

    int GetCount() const { return static_cast<int>(m_Left.size()) - 1; }
    int GetLeft(int column) const { return m_Left[static_cast<std::size_t>(column)]; }
    // Draws `text` in `column` of the line at `y`, from `x` (the column's
    // left edge, or further right) to the column's right edge.
    void Draw(QPainter& painter, int column, int x, int y, int lineHeight, const QString& text) const;

private:
    std::vector<int> m_Left;
};

// The printer dialog over `parent`; once accepted, `print` prints onto the
// chosen printer, and a failure is shown with `failure`.
void PrintWithDialog(QWidget* parent, const std::function<bool(QPrinter&)>& print, const char* failure);

} // namespace print_page
