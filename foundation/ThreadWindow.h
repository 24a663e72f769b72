// The hidden window of an engine thread, as a dispatch table: the window
// messages that reach the thread (timer events, the low-memory notice and
// the host-name look-up replies) go to the owning KV_Thread's handlers.
#pragma once

#include <cstdint>
#include <string>

class KV_Thread;

// Window message numbers that engine threads receive or use.
inline constexpr std::uint32_t WM_QUIT = 0x0012;
inline constexpr std::uint32_t WM_COMPACTING = 0x0041;
inline constexpr std::uint32_t WM_TIMER = 0x0113;
inline constexpr std::uint32_t WM_KICKIDLE = 0x036A;

// What addresses a thread's window from another thread: the id of the
// thread that owns it. Posting to it fails once that thread has ended, so a
// late name-look-up reply is never delivered to a window that is gone.
struct ThreadWindowHandle {
    std::uint32_t m_ThreadId = 0;

    explicit operator bool() const { return m_ThreadId != 0; }
    friend bool operator==(const ThreadWindowHandle&, const ThreadWindowHandle&) = default;
};

// Posts a window message (number, wParam, lParam) to the window's thread.
// False for a null handle or when the post fails.
bool PostWindowMessage(ThreadWindowHandle window, std::uint32_t number, std::uintptr_t wParam, std::intptr_t lParam);

class ThreadWindow {
public:
    explicit ThreadWindow(KV_Thread* owner);

    ThreadWindow(const ThreadWindow&) = delete;
    ThreadWindow& operator=(const ThreadWindow&) = delete;

    KV_Thread* GetOwner() const { return m_Owner; }
    // The owner's name followed by "::ThreadWindow".
    const std::string& GetName() const { return m_Name; }

    // Whether the window handles this message number.
    static bool HandlesMessage(std::uint32_t number);
    // Runs the handler of the message (on the owner's thread). Numbers the
    // window does not handle get the default processing, which does nothing.
    // The result is the handler's (0 for every message handled here).
    std::intptr_t Dispatch(std::uint32_t number, std::uintptr_t wParam, std::intptr_t lParam);

    // The owner's OnTimer.
    std::intptr_t OnTimerMessage(std::uintptr_t wParam, std::intptr_t lParam);
    // The owner's OnCompacting, then the default processing.
    std::intptr_t OnCompactingMessage(std::uintptr_t wParam, std::intptr_t lParam);
    // The owner's OnIpNameReply; exhausted memory is absorbed here.
    std::intptr_t OnIpNameReplyMessage(std::uintptr_t wParam, std::intptr_t lParam);

    // The default processing of a window message: nothing.
    static std::intptr_t DefWindowProc(std::uint32_t number, std::uintptr_t wParam, std::intptr_t lParam);

    KV_Thread* const m_Owner;

private:
    std::string m_Name;
};
