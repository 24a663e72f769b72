// The program-wide run flags: switches that several threads read and one
// side at a time writes. Every flag starts false or 0.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string_view>

struct RunFlags {
    // The program-wide empty text, the trace text of every message class.
    // Never changes, so it needs no atomic.
    const std::string_view m_EmptyText;
    // No thread message is sent or handled any more.
    std::atomic<bool> m_ShuttingDown{false};
    // Integrity switches 1 to 7 (switch n at index n - 1): run the
    // self-checks without being forced.
    std::array<std::atomic<bool>, 7> m_IntegrityCheck{};
    // Announce switches 1 to 6 (switch n at index n - 1).
    std::array<std::atomic<bool>, 6> m_Announce{};
    // The debug log also writes its file.
    std::atomic<bool> m_DebugLogToFile{false};
    // Cached platform class, 0 until known.
    std::atomic<std::uint32_t> m_PlatformClass{0};
    // Silences every trace switch and the debug log (memory pressure).
    std::atomic<bool> m_TraceMute{false};
    // Capture is running, not paused for lack of memory.
    std::atomic<bool> m_CaptureActive{false};
    // Copy of the application's MAC-only reporting setting.
    std::atomic<bool> m_MacOnlyReporting{false};
};

// Constant-initialised, so usable from any static initialiser.
extern constinit RunFlags g_RunFlags;
