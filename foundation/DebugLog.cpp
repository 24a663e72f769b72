// Debug-log writer: thread-id prefix, bounded formatting, stderr and file output.
#include "foundation/DebugLog.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>

#include "foundation/RunFlags.h"
#include "platform/KorvaneHome.h"
#include "platform/ThreadQueue.h"

namespace {

std::atomic<bool> s_DebugLogEnabled{true};

// "XXXXXXXX: " plus the text limit plus the terminating zero.
constexpr std::size_t kPrefixLength = 10;
constexpr std::size_t kLineCapacity = kPrefixLength + kDebugLogTextLimit + 1;

// The debugger output of this system: stderr, when debugging is asked for.
bool IsDebuggerOutputWanted()
{
    const char* value = std::getenv("KORVANE_DEBUG");
    return value != nullptr && std::strcmp(value, "1") == 0;
}

// Owns the output: the file (opened on the first write of the run) and the
// lock that keeps lines from different threads whole.
class DebugLogWriter {
public:
    void Write(const char* line, std::size_t length, bool fileOnly)
    {
        const bool toDebugger = !fileOnly && IsDebuggerOutputWanted();
        const bool toFile = g_RunFlags.m_DebugLogToFile.load();
        if (!toDebugger && !toFile)
            return;
        std::lock_guard lock(m_Lock);
        if (toDebugger) {
            std::fwrite(line, 1, length, stderr);
            std::fflush(stderr);
        }
        if (toFile) {
            if (FILE* file = OpenFile()) {
                // Errors are swallowed: the log must never disturb the program.
                std::fwrite(line, 1, length, file);
                std::fflush(file);
            }
        }
    }

private:
    // Created (truncated) once per run; a failed attempt is not retried.
    FILE* OpenFile()
    {
        if (m_FileTried)
            return m_File;
        m_FileTried = true;
        try {
            if (!platform::EnsureKorvaneHome(nullptr))
                return nullptr;
            const std::filesystem::path path = platform::KorvaneHome() / kDebugLogFileName;
            m_File = std::fopen(path.c_str(), "w");
        } catch (...) {
            m_File = nullptr;
        }
        return m_File;
    }

    std::mutex m_Lock;
    FILE* m_File = nullptr;
    bool m_FileTried = false;
};

// Never destroyed, so that a thread still logging while the program exits
// finds it intact; every line is flushed, and the system closes the file.
DebugLogWriter& Writer()
{
    static DebugLogWriter* const writer = new DebugLogWriter;
    return *writer;
}

bool IsSilenced()
{
    return !s_DebugLogEnabled.load() || g_RunFlags.m_TraceMute.load();
}

// Writes the thread prefix into line; returns its length.
std::size_t WritePrefix(char* line)
{
    const int written = std::snprintf(line, kPrefixLength + 1, "%08lX: ",
                                      static_cast<unsigned long>(platform::GetCurrentThreadId()));
    return written > 0 ? static_cast<std::size_t>(written) : 0;
}

void WriteFormatted(bool fileOnly, const char* format, std::va_list arguments)
{
    if (IsSilenced() || format == nullptr)
        return;
    char line[kLineCapacity];
    const std::size_t prefix = WritePrefix(line);
    const int wanted = std::vsnprintf(line + prefix, kDebugLogTextLimit + 1, format, arguments);
    if (wanted < 0)
        return;
    const std::size_t text = std::min(static_cast<std::size_t>(wanted), kDebugLogTextLimit);
    Writer().Write(line, prefix + text, fileOnly);
}

void WriteText(bool fileOnly, std::string_view text)
{
    if (IsSilenced())
        return;
    char line[kLineCapacity];
    const std::size_t prefix = WritePrefix(line);
    const std::size_t length = std::min(text.size(), kDebugLogTextLimit);
    if (length != 0)
        std::memcpy(line + prefix, text.data(), length);
    Writer().Write(line, prefix + length, fileOnly);
}

} // namespace

void SetDebugLogEnabled(bool on)
{
    s_DebugLogEnabled.store(on);
}

bool IsDebugLogEnabled()
{
    return s_DebugLogEnabled.load();
}

void DebugPrintf(const char* format, ...)
{
    std::va_list arguments;
    va_start(arguments, format);
    WriteFormatted(false, format, arguments);
    va_end(arguments);
}

void DebugWrite(std::string_view text)
{
    WriteText(false, text);
}

void DebugPrintfFileOnly(const char* format, ...)
{
    std::va_list arguments;
    va_start(arguments, format);
    WriteFormatted(true, format, arguments);
    va_end(arguments);
}

void DebugWriteFileOnly(std::string_view text)
{
    WriteText(true, text);
}
