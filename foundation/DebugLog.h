// The debug log: one line per call, prefixed with the calling thread's id,
// written to the debugger output (stderr here, when KORVANE_DEBUG=1) and,
// when g_RunFlags.m_DebugLogToFile is set, to "_DebugLog.txt" in the
// settings folder. Silent while the module switch is off or the trace mute
// is on. Safe to call from any thread.
#pragma once

#include <cstddef>
#include <string_view>

// Formatted output is cut to this many characters after the thread prefix.
inline constexpr std::size_t kDebugLogTextLimit = 16384;

// The name of the log file inside the settings folder.
inline constexpr const char* kDebugLogFileName = "_DebugLog.txt";

// The module switch (on by default).
void SetDebugLogEnabled(bool on);
bool IsDebugLogEnabled();

// printf-style; the format must be the program's own text, never text from
// outside (write that with DebugWrite).
void DebugPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The text as it stands (no conversions are interpreted).
void DebugWrite(std::string_view text);
// The same, to the log file only.
void DebugPrintfFileOnly(const char* format, ...) __attribute__((format(printf, 1, 2)));
void DebugWriteFileOnly(std::string_view text);
