// CLogBaseFile: a daily text log. The file is named after a base path and
// the day it was first opened ("_%Y_%m_%d.txt"), written one line at a time
// (each line ends CR LF), and gets its header line when it is empty. Writers
// that call CloseAfterWrite after each line open, write and close the file
// per line, so another program may rotate or read it in between; the file
// keeps the date it was first opened with.
//
// Files are opened for appending, created with mode 0640, never truncated;
// only a regular file is written (a symbolic link in the last path
// component, a FIFO or a device is refused).
//
// The file holds whole lines only. A write that fails (a full disk) cuts
// the file back to the end of its last whole line, and the file is tried
// again at the next line, so logging goes on once there is room again; the
// first failure is handed to the failure handler, once for the file's
// life. A file that ends in part of a line when it is opened (a run that
// ended mid-write) is cut back to its last whole line first.
//
// User-interface thread only.
#pragma once

#include <functional>
#include <string>

#include "platform/DateTime.h"

class CLogBaseFile {
public:
    static constexpr int kDefaultReopenPeriod = 5;

    CLogBaseFile() = default;
    // Closes a file that is open and not released.
    virtual ~CLogBaseFile();
    CLogBaseFile(const CLogBaseFile&) = delete;
    CLogBaseFile& operator=(const CLogBaseFile&) = delete;

    // Opens base + "_%Y_%m_%d.txt" of `day` (a local time) and keeps the
    // path; returns the open flag.
    bool OpenDaily(const std::string& base, const platform::OleDateTime& day);
    bool OpenDaily(const std::string& base) { return OpenDaily(base, platform::OleDateTime::GetCurrentTime()); }
    // Writes one line; a released file is reopened first. A write error
    // loses the line, leaves the file as it was before it and closes it
    // until the next line, which tries again.
    void WriteLine(const std::string& text);
    // Closes an open, unreleased file and marks it released; false for a
    // file that is not open.
    bool CloseAfterWrite();
    // Keeps the header and writes it as a line.
    void SetHeader(const std::string& text);
    // Writes the header only into an empty file (and keeps it either way).
    void WriteHeaderIfEmpty(const std::string& text);
    void SetReopenPeriod(int lines) { m_ReopenPeriod = lines; }
    // Called with the file's path and the system's reason at the first
    // failed write (header or line) of this file, and never again.
    using FailureHandler = std::function<void(const std::string& path, const std::string& reason)>;
    void SetFailureHandler(FailureHandler handler) { m_OnFailure = std::move(handler); }
    // Closes and opens the kept path again when the file is open.
    void ReopenIfOpen();
    bool IsOpen() const { return m_Open; }
    bool IsReleased() const { return m_Released; }
    const std::string& GetPath() const { return m_Path; }
    const std::string& GetHeader() const { return m_Header; }

protected:
    // Opens the kept path for appending; on success the file counts as open
    // and not released, an empty file gets the kept header, and the line
    // count starts at 0.
    bool Reopen();
    void Close();

private:
    // Writes text + CR LF whole or not at all (the file is cut back to
    // where it ended); on failure the file is released for the next line
    // and the failure said once.
    bool AppendLine(const std::string& text);
    void Failed(int error);

    bool m_Open = false;
    std::string m_Header;
    bool m_Released = false;
    int m_ReopenPeriod = kDefaultReopenPeriod;
    int m_LineCount = 0;
    std::string m_Path;
    int m_Fd = -1;
    bool m_FailureSaid = false;
    FailureHandler m_OnFailure;
};

// The first two fields of a log line with their commas: "%b-%d-%Y," and
// "%H:%M:%S," of a local time.
std::string FormatLogDateTime(const platform::OleDateTime& time);
// The text with every "," replaced by "_".
std::string ReplaceCommas(const std::string& text);
// A text field of a log line as a spreadsheet may read it: control
// characters and double quotes taken out, commas made "_", and a leading
// "=", "+", "-" or "@" preceded by "'" so that it is not read as a formula.
std::string CleanLogField(const std::string& text);

// The folder of the daily logs of a configuration database: the database's
// folder + "/" + its file name without the extension + "_log" (empty when
// the folder or the name is). PrepareLogFolder makes it (mode 0750) when it
// is missing; false when the path is something other than a folder (a plain
// file, a link) or cannot be made.
std::string LogFolderPath(const std::string& databaseFolder, const std::string& databaseName);
bool PrepareLogFolder(const std::string& folder);
