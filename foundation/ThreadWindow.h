// The hidden window of an engine thread, as a dispatch table: the window
// messages that reach the thread (timer events, the low-memory notice) go to
// the owning KV_Thread's handlers. Code above the foundation adds window
// messages of its own in the application range with RegisterMessage; the
// window then routes them to the handler registered with them.
#pragma once

#include <cstddef>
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
// late reply from a worker is never delivered to a window that is gone.
struct ThreadWindowHandle {
    std::uint32_t m_ThreadId = 0;

    explicit operator bool() const { return m_ThreadId != 0; }
    friend bool operator==(const ThreadWindowHandle&, const ThreadWindowHandle&) = default;
};

// Posts a window message (number, wParam, lParam) to the window's thread.
// False for a null handle or when the post fails.
bool PostWindowMessage(ThreadWindowHandle window, std::uint32_t number, std::uintptr_t wParam, std::intptr_t lParam);

// The handler of a registered window message: runs on the thread that owns
// the window, with that thread.
using WindowMessageHandler = void (*)(KV_Thread& owner, std::uintptr_t wParam, std::intptr_t lParam);

class ThreadWindow {
public:
    // The most window messages that can be registered.
    static constexpr std::size_t kMaximumRegistered = 8;

    // Makes an application-range number (0x8000 and up) a window message of
    // every thread window, handled by the handler; the name is its text for
    // diagnostics (ThreadMessage::GetMessageName) and must outlive the
    // program. Safe from any thread; must happen before the message is first
    // posted. Registering the same number with the same handler again is
    // harmless. False (and nothing registered) for a number below the
    // application range, one that is a thread message or registered with
    // another handler, a null handler or name, or a full table.
    static bool RegisterMessage(std::uint32_t number, const char* name, WindowMessageHandler handler);
    // The registered name of a number; null when it is not registered.
    static const char* GetRegisteredName(std::uint32_t number);

    explicit ThreadWindow(KV_Thread* owner);

    ThreadWindow(const ThreadWindow&) = delete;
    ThreadWindow& operator=(const ThreadWindow&) = delete;

    KV_Thread* GetOwner() const { return m_Owner; }
    // The owner's name followed by "::ThreadWindow".
    const std::string& GetName() const { return m_Name; }

    // Whether the window handles this message number (its own or registered).
    static bool HandlesMessage(std::uint32_t number);
    // Runs the handler of the message (on the owner's thread). Numbers the
    // window does not handle get the default processing, which does nothing.
    // The result is the handler's (0 for every message handled here).
    std::intptr_t Dispatch(std::uint32_t number, std::uintptr_t wParam, std::intptr_t lParam);

    // The owner's OnTimer.
    std::intptr_t OnTimerMessage(std::uintptr_t wParam, std::intptr_t lParam);
    // The owner's OnCompacting, then the default processing.
    std::intptr_t OnCompactingMessage(std::uintptr_t wParam, std::intptr_t lParam);

    // The default processing of a window message: nothing.
    static std::intptr_t DefWindowProc(std::uint32_t number, std::uintptr_t wParam, std::intptr_t lParam);

    KV_Thread* const m_Owner;

private:
    std::string m_Name;
};
