// CTextPrint: fixed-width text to a raw printer queue and to two copies.
#include "events/CTextPrint.h"

#include "events/CDlgChoosePrinter.h"
#include "platform/RawPrintJob.h"
#include "platform/ui/MessageBox.h"

#include <QDialog>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <memory>
#include <utility>

namespace {

constexpr char kDocumentName[] = "Korvane";

// True for the bytes 0x80 to 0xBF, which follow the lead byte of a UTF-8 sequence. The two bytes
// C3 A9 therefore count as one character.
bool IsContinuationByte(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0u) == 0x80u;
}

// Characters (UTF-8 sequences) in `text`: a cut never splits one.
int CharacterCount(const std::string& text)
{
    int count = 0;
    for (char c : text)
        if (!IsContinuationByte(c))
            ++count;
    return count;
}

// The first `width` characters of `text`.
std::string FirstCharacters(const std::string& text, int width)
{
    int seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (IsContinuationByte(text[i]))
            continue;
        // The cut falls at the lead byte of the first character too many, so the last one kept has
        // all its bytes. With width 1, C3 A9 61 is cut at index 2 and gives C3 A9.
        if (seen == width)
            return text.substr(0, i);
        ++seen;
    }
    return text;
}

// A comma-separated field in double quotes; a quote inside is doubled so
// that the field, and the row, stay whole.
std::string Quoted(const std::string& text)
{
    std::string field = "\"";
    for (char c : text) {
        if (c == '"')
            field += '"';
        field += c;
    }
    return field + '"';
}

} // namespace

// Defined here, where RawPrintJob is a complete type; the header only declares it, and the
// unique_ptr member needs the full type to delete the job.
CTextPrint::CTextPrint() = default;
CTextPrint::~CTextPrint() = default;

void CTextPrint::ReadPageMetrics()
{
    if (!m_FileName.empty()) {
        // A file has no pages.
        m_LineWidth = kTextOnlyLineWidth;
        // Zero turns off the page break in WriteLine.
        m_LinesPerPage = 0;
        return;
    }
    m_LineWidth = kRawPageColumns;
    m_LinesPerPage = kRawPageLines;
}

// The texts are emptied before the destination is tried, so they start fresh even when no job can
// be opened.
bool CTextPrint::OpenOutput(bool textOnly)
{
    if (m_PrinterOpen)
        return false;
    m_Text.clear();
    m_CsvText.clear();
    if (textOnly) {
        m_TextOnly = true;
        m_LineWidth = kTextOnlyLineWidth;
        return true;
    }
    m_TextOnly = false;
    const std::string name = platform::GetDefaultPrintDestination();
    if (name.empty())
        return false;
    m_PrinterName = name;
    // ReadPageMetrics and StartJob both take a non-empty file name as the sign for a text file, so
    // a file chosen earlier must be forgotten first.
    m_FileName.clear();
    ReadPageMetrics();
    return StartJob(nullptr, false);
}

bool CTextPrint::OpenOutputWithDialog(QWidget* parent)
{
    if (m_PrinterOpen)
        return false;
    if (!ChoosePrinter(parent))
        return false;
    return StartJob(parent, true);
}

// The members change only once a usable choice is made; a cancelled dialog keeps the previous
// destination. Setting one of the two names clears the other, as StartJob decides by the file
// name.
bool CTextPrint::ChoosePrinter(QWidget* parent)
{
    CDlgChoosePrinter dialog(platform::GetPrintDestinations(), platform::GetDefaultPrintDestination(), parent);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    if (dialog.IsTextFile()) {
        std::string file = dialog.GetFileName();
        if (file.empty())
            return false;
        m_FileName = std::move(file);
        m_PrinterName.clear();
        ReadPageMetrics();
        return true;
    }
    std::string name = dialog.GetPrinterName();
    if (name.empty())
        return false;
    m_PrinterName = std::move(name);
    m_FileName.clear();
    ReadPageMetrics();
    return true;
}

bool CTextPrint::StartFile(bool showError)
{
    // An existing file of that name is emptied here.
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(m_FileName.c_str(), "wb"));
    if (file == nullptr) {
        // Read at once, before another call can change errno.
        const std::string reason = std::strerror(errno);
        if (showError)
            ui::MessageBox(ui::FormatString(QStringLiteral("Cannot write the file %s: %s"), {m_FileName, reason}),
                           ui::MB_OK, ui::MB_ICONERROR);
        return false;
    }
    m_File = std::move(file);
    m_PrinterOpen = true;
    m_PageLineCount = 0;
    return true;
}

// CloseOutput's last line arrives as form feed, CR, LF and shrinks to CR LF, which differs from
// what came in and is dropped. A real blank line arrives as CR LF already and is written.
bool CTextPrint::WriteToFile(const std::string& line)
{
    std::string text;
    text.reserve(line.size());
    for (const char c : line)
        if (c != '\f')
            text += c;
    // The closing line holds only a form feed: nothing of it is written.
    if (text == "\r\n" && line != "\r\n")
        return true;
    return std::fwrite(text.data(), 1, text.size(), m_File.get()) == text.size();
}

// Data still buffered reaches the system here, so a full disk may show only now, after each
// WriteToFile succeeded.
bool CTextPrint::CloseFile()
{
    const bool flushed = std::fflush(m_File.get()) == 0;
    // Runs even when the flush failed. The pointer is released first so that FileCloser does not
    // close the file a second time.
    const bool closed = std::fclose(m_File.release()) == 0;
    m_PrinterOpen = false;
    return flushed && closed;
}

bool CTextPrint::StartJob(QWidget*, bool showError)
{
    if (!m_FileName.empty())
        return StartFile(showError);
    auto job = std::make_unique<platform::RawPrintJob>();
    if (!job->Open(m_PrinterName, kDocumentName)) {
        if (showError)
            ui::MessageBox(ui::FormatString(QStringLiteral("Cannot open printer %s, error code %ld"),
                                            {m_PrinterName, job->GetErrorCode()}),
                           ui::MB_OK, ui::MB_ICONERROR);
        return false;
    }
    // The job is kept only once it is open. While m_PrinterOpen is set, either m_File or m_Job is
    // there, and WriteLine relies on that.
    m_Job = std::move(job);
    m_PrinterOpen = true;
    // A new document starts on a new page.
    m_PageLineCount = 0;
    return true;
}

bool CTextPrint::PrintTitle(const std::string& text)
{
    // A title of 11 characters on an 80-column page gets (80 - 11) / 2 = 34 blanks. A title wider
    // than the line gives a negative value, taken as 0, and is written uncut.
    const int indent = (m_LineWidth - CharacterCount(text)) / 2;
    const bool written = WriteLine(std::string(static_cast<std::size_t>(std::max(indent, 0)), ' ') + text);
    BlankLines(2);
    m_CsvText += Quoted(text) + "\r\n";
    return written;
}

// Uses the line width of this moment, so it belongs after the output is opened. Fields of an
// unfinished line are dropped from the plain text.
void CTextPrint::SetColumns(int n)
{
    m_ColumnsPerLine = std::max(n, 1);
    // The division rounds down: 7 columns on 120 characters are 17 wide and leave one character
    // unused. More columns than characters gives width 0.
    m_ColumnWidth = std::max(m_LineWidth, 1) / m_ColumnsPerLine;
    m_ColumnIndex = 0;
}

bool CTextPrint::AddColumn(const std::string& text)
{
    return AddField(text, Quoted(text));
}

// The text enters the row as it is, so a comma in it would split the field.
bool CTextPrint::AddNumberColumn(const std::string& text)
{
    return AddField(text, text);
}

// Fields gather in m_CurrentLine until the last column arrives, while the comma-separated copy
// grows at once. Until then the result is true; only the field that fills the line reports the
// write.
bool CTextPrint::AddField(const std::string& text, const std::string& csvField)
{
    // Columns were never set: one column of the whole line.
    if (m_ColumnsPerLine < 1)
        SetColumns(1);
    if (m_ColumnIndex == 0)
        m_CurrentLine.clear();
    m_CsvText += csvField + ",";
    const int length = CharacterCount(text);
    if (length < m_ColumnWidth)
        m_CurrentLine += text + std::string(static_cast<std::size_t>(m_ColumnWidth - length), ' ');
    else
        m_CurrentLine += FirstCharacters(text, m_ColumnWidth);
    if (++m_ColumnIndex < m_ColumnsPerLine)
        return true;
    const bool written = WriteLine(m_CurrentLine);
    m_CsvText += "\r\n";
    m_ColumnIndex = 0;
    return written;
}

void CTextPrint::BlankLines(int n)
{
    for (int i = 0; i < n; ++i) {
        WriteLine(std::string());
        m_CsvText += "\r\n";
    }
}

// The plain text is extended before any output, so it stays complete when the printer fails or
// none is open.
bool CTextPrint::WriteLine(const std::string& text)
{
    std::string line = text + "\r\n";
    m_Text += line;
    if (m_TextOnly)
        return true;
    // With 60 lines to a page, the 60th gets the form feed and the count restarts. The test for 0
    // is needed because any count reaches 0, which would break a file after each line.
    if (++m_PageLineCount >= m_LinesPerPage && m_LinesPerPage > 0) {
        // The form feed goes to the printer only.
        line += '\f';
        m_PageLineCount = 0;
    }
    if (!m_PrinterOpen)
        return false;
    if (m_File != nullptr)
        return WriteToFile(line);
    return m_Job->Write(line.data(), line.size());
}

bool CTextPrint::CloseOutput()
{
    if (!m_PrinterOpen)
        return false;
    // Must come before the job or file is closed, as WriteLine still needs it. Its result is not
    // used; the returned value tells how the closing went.
    WriteLine("\f");
    if (m_File != nullptr)
        return CloseFile();
    const bool closed = m_Job->Close();
    m_Job.reset();
    m_PrinterOpen = false;
    return closed;
}
