// CLogBaseFile: the daily text logs.
#include "events/CLogBaseFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* kLineEnd = "\r\n";

// Month abbreviations of the date field, the same whatever the locale.
constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Cuts the file to `length` bytes, retried after an interruption; a file
// that cannot be cut stays as it is.
void CutTo(int fd, off_t length)
{
    while (::ftruncate(fd, length) != 0 && errno == EINTR) {
    }
}

// A file that ends in part of a line (a write cut short by a crash or an
// older version) is cut back to the end of its last whole line, so that the
// next line does not continue the broken one. Errors leave it as it is.
void CutToWholeLines(int fd)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0 || info.st_size == 0)
        return;
    char last = 0;
    if (::pread(fd, &last, 1, info.st_size - 1) != 1 || last == '\n')
        return;
    char block[4096];
    off_t end = info.st_size - 1;
    while (end > 0) {
        const off_t start = end > static_cast<off_t>(sizeof block) ? end - static_cast<off_t>(sizeof block) : 0;
        const ssize_t got = ::pread(fd, block, static_cast<std::size_t>(end - start), start);
        if (got != end - start)
            return;
        for (ssize_t i = got; i > 0; --i)
            if (block[i - 1] == '\n') {
                CutTo(fd, start + i);
                return;
            }
        end = start;
    }
    CutTo(fd, 0);
}

// Opens a regular file for appending: made 0640 when missing, never
// truncated, a symbolic link refused. A FIFO or a device at the path is
// refused too (the open does not wait for a reader: O_NONBLOCK, taken off
// again for the writes). The file is opened for reading as well, to find
// the end of its last whole line. -1 when the file cannot be used.
int OpenForAppend(const std::string& path)
{
    if (path.empty())
        return -1;
    int fd;
    do
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0640);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return -1;
    struct stat info {};
    const int flags = ::fcntl(fd, F_GETFL);
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || flags < 0 ||
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return -1;
    }
    CutToWholeLines(fd);
    return fd;
}

// The whole text, retried after an interruption or a short write; false on
// an error.
bool WriteAll(int fd, const std::string& text)
{
    const char* data = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (written == 0) {
            errno = EIO;
            return false;
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    return true;
}

bool IsEmptyFile(int fd)
{
    struct stat info {};
    return ::fstat(fd, &info) == 0 && info.st_size == 0;
}

} // namespace

CLogBaseFile::~CLogBaseFile()
{
    Close();
}

bool CLogBaseFile::OpenDaily(const std::string& base, const platform::OleDateTime& day)
{
    Close();
    m_Open = false;
    m_Released = false;
    m_LineCount = 0;
    platform::SystemTime date;
    if (!day.GetAsSystemTime(date))
        return false;
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, "_%04u_%02u_%02u.txt", static_cast<unsigned>(date.year),
                  static_cast<unsigned>(date.month), static_cast<unsigned>(date.day));
    m_Path = base + suffix;
    m_Fd = OpenForAppend(m_Path);
    m_Open = m_Fd >= 0;
    return m_Open;
}

void CLogBaseFile::WriteLine(const std::string& text)
{
    if (m_Released)
        Reopen();
    // Not open, or opened again without room for its header.
    if (!m_Open || m_Fd < 0)
        return;
    if (!AppendLine(text))
        return; // the line is lost; the next one tries again
    if (++m_LineCount >= m_ReopenPeriod)
        Reopen();
}

bool CLogBaseFile::AppendLine(const std::string& text)
{
    struct stat before {};
    if (::fstat(m_Fd, &before) != 0) {
        Failed(errno);
        return false;
    }
    if (WriteAll(m_Fd, text + kLineEnd))
        return true;
    const int error = errno;
    // Part of the line may have gone out: the file ends where it did.
    CutTo(m_Fd, before.st_size);
    Failed(error);
    return false;
}

void CLogBaseFile::Failed(int error)
{
    // Closed until the next line, which opens the file again and retries.
    Close();
    m_Released = true;
    m_LineCount = 0;
    if (m_FailureSaid)
        return;
    m_FailureSaid = true;
    if (m_OnFailure)
        m_OnFailure(m_Path, std::strerror(error));
}

bool CLogBaseFile::CloseAfterWrite()
{
    if (!m_Open)
        return false;
    if (!m_Released) {
        Close();
        m_Released = true;
    }
    return true;
}

void CLogBaseFile::SetHeader(const std::string& text)
{
    m_Header = text;
    WriteLine(text);
}

void CLogBaseFile::WriteHeaderIfEmpty(const std::string& text)
{
    m_Header = text;
    if (!m_Open)
        return;
    if (m_Released) {
        // Opening it again writes the kept header into an empty file.
        Reopen();
        return;
    }
    if (m_Fd >= 0 && IsEmptyFile(m_Fd))
        AppendLine(m_Header); // on failure the next line writes it
}

void CLogBaseFile::ReopenIfOpen()
{
    if (m_Open)
        Reopen();
}

bool CLogBaseFile::Reopen()
{
    Close();
    m_Open = false;
    m_Released = false;
    m_LineCount = 0;
    m_Fd = OpenForAppend(m_Path);
    if (m_Fd < 0)
        return false;
    m_Open = true;
    // Without room for the header the file stays released: the next line
    // tries again, header first.
    if (!m_Header.empty() && IsEmptyFile(m_Fd))
        return AppendLine(m_Header);
    return true;
}

void CLogBaseFile::Close()
{
    if (m_Fd >= 0) {
        // Every line went out whole with write(): nothing is left to flush.
        ::close(m_Fd);
        m_Fd = -1;
    }
}

std::string FormatLogDateTime(const platform::OleDateTime& time)
{
    platform::SystemTime fields;
    if (!time.GetAsSystemTime(fields) || fields.month < 1 || fields.month > 12)
        return ",,";
    char text[64];
    std::snprintf(text, sizeof text, "%s-%02u-%04u,%02u:%02u:%02u,", kMonths[fields.month - 1],
                  static_cast<unsigned>(fields.day), static_cast<unsigned>(fields.year),
                  static_cast<unsigned>(fields.hour), static_cast<unsigned>(fields.minute),
                  static_cast<unsigned>(fields.second));
    return text;
}

std::string ReplaceCommas(const std::string& text)
{
    std::string result = text;
    for (char& c : result)
        if (c == ',')
            c = '_';
    return result;
}

std::string CleanLogField(const std::string& text)
{
    std::string result;
    result.reserve(text.size() + 1);
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f || c == '"')
            continue;
        result += c == ',' ? '_' : c;
    }
    if (!result.empty() && (result[0] == '=' || result[0] == '+' || result[0] == '-' || result[0] == '@'))
        result.insert(result.begin(), '\'');
    return result;
}

std::string LogFolderPath(const std::string& databaseFolder, const std::string& databaseName)
{
    // Without a folder or a name the path would land in the root or the
    // working folder: there is no log folder then.
    if (databaseFolder.empty() || databaseName.empty())
        return std::string();
    const std::size_t dot = databaseName.rfind('.');
    const std::string stem = dot != std::string::npos && dot > 0 ? databaseName.substr(0, dot) : databaseName;
    std::string folder = databaseFolder;
    if (folder.back() != '/')
        folder += '/';
    return folder + stem + "_log";
}

bool PrepareLogFolder(const std::string& folder)
{
    if (folder.empty())
        return false;
    struct stat info {};
    if (::lstat(folder.c_str(), &info) == 0)
        return S_ISDIR(info.st_mode);
    if (errno != ENOENT)
        return false;
    return ::mkdir(folder.c_str(), 0750) == 0;
}
