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

// The folder printed files go to by default: the folder of the open
// configuration database. Until one is set, the working folder.
void SetOutputFolder(const QString& folder);
QString GetOutputFolder();
// A file in the output folder named after `documentName` (path separators
// and other characters a file name cannot hold replaced, "Korvane" when
// nothing is left) with `extension` ("pdf", "txt").
QString OutputFilePath(const QString& documentName, const QString& extension);

// Makes `printer` ready for a printer dialog: the default printer chosen
// (when there is one), the job named `documentName`, and, for printing to
// a PDF file, a file of that name in the output folder.
void PrepareForDialog(QPrinter& printer, const QString& documentName);

// The printer dialog over `parent`; once accepted, `print` prints onto the
// chosen printer (or PDF file), and a failure is shown with `failure`.
void PrintWithDialog(QWidget* parent, const QString& documentName, const std::function<bool(QPrinter&)>& print,
                     const QString& failure);

} // namespace print_page
