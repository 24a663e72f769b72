// CTextPrint: lays text out in fixed-width columns and sends it, line by
// line, to a printer queue as raw text, while it keeps two copies of all it
// wrote: the plain text ("\r\n" after every line) and a comma-separated copy.
// Without a printer (text only) lines are 120 characters wide; on a raw
// queue, which has no font to measure, a page is 80 characters by 60 lines.
// The chooser also offers a text file: its lines are 120 characters wide,
// it has no pages and no form feeds.
// User-interface thread only.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

class QWidget;

namespace platform {
class RawPrintJob;
}

class CTextPrint {
public:
    static constexpr int kTextOnlyLineWidth = 120;
    // The page of a queue that reports no size of its own.
    static constexpr int kRawPageColumns = 80;
    static constexpr int kRawPageLines = 60;

    CTextPrint();
    virtual ~CTextPrint();
    CTextPrint(const CTextPrint&) = delete;
    CTextPrint& operator=(const CTextPrint&) = delete;

    // Text only: lines reach the texts alone. Otherwise the default
    // destination is opened with a job "Korvane". False when a job is open
    // already (nothing changes), or there is no default destination or it
    // cannot be opened (the texts are still collected). Empties the texts.
    bool OpenOutput(bool textOnly);
    // The destination chooser, then a job on the chosen destination; a
    // destination that cannot be opened shows "Cannot open printer %s,
    // error code %ld", a text file that cannot be written "Cannot write the
    // file %s: %s". The texts and the text-only switch stay as they are.
    bool OpenOutputWithDialog(QWidget* parent);
    // The destination chooser alone: false when cancelled (or nothing is
    // chosen).
    bool ChoosePrinter(QWidget* parent);

    // A line of its own, centred in the line width, then two blank lines.
    bool PrintTitle(const std::string& text);
    // n columns of line width / n characters each (one column of the whole
    // line for 0 or less).
    void SetColumns(int n);
    // One column: padded with blanks or cut to the column width (counted in
    // characters); the line is written when it is full. The comma-separated
    // copy gets the whole text in double quotes, a quote inside doubled.
    bool AddColumn(const std::string& text);
    // The same, unquoted in the comma-separated copy.
    bool AddNumberColumn(const std::string& text);
    void BlankLines(int n);
    // One line: to the plain text and, on a printer, to the job (a form
    // feed after the last line of each page).
    bool WriteLine(const std::string& text);
    // A line holding one form feed, then the job ends. False with no job
    // open (text only included: nothing is added).
    bool CloseOutput();

    std::string GetText() const { return m_Text; }
    std::string GetCsvText() const { return m_CsvText; }
    const std::string& GetPrinterName() const { return m_PrinterName; }
    // The text file chosen instead of a printer (empty when a printer is).
    const std::string& GetFileName() const { return m_FileName; }
    int GetLineWidth() const { return m_LineWidth; }
    int GetLinesPerPage() const { return m_LinesPerPage; }
    int GetColumnWidth() const { return m_ColumnWidth; }
    bool IsTextOnly() const { return m_TextOnly; }
    bool IsPrinterOpen() const { return m_PrinterOpen; }

private:
    // A raw queue has no font to measure: its page is the raw page.
    void ReadPageMetrics();
    bool StartJob(QWidget* parent, bool showError);
    bool AddField(const std::string& text, const std::string& csvField);
    // The text file: opened for writing (false, and the reason shown, when
    // it cannot be), written without form feeds, and closed.
    bool StartFile(bool showError);
    bool WriteToFile(const std::string& line);
    bool CloseFile();

    struct FileCloser {
        void operator()(std::FILE* file) const
        {
            if (file != nullptr)
                std::fclose(file);
        }
    };

    bool m_TextOnly = false;
    std::string m_Text;
    std::string m_CsvText;
    int m_PageLineCount = 0;
    int m_ColumnsPerLine = 0;
    std::string m_CurrentLine;
    int m_ColumnIndex = 0;
    int m_ColumnWidth = 0;
    int m_LineWidth = kTextOnlyLineWidth;
    int m_LinesPerPage = kRawPageLines;
    std::string m_PrinterName;
    bool m_PrinterOpen = false;
    std::unique_ptr<platform::RawPrintJob> m_Job;
    std::string m_FileName;
    std::unique_ptr<std::FILE, FileCloser> m_File;
};
