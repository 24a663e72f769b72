// The hidden window of an engine thread: a table from message number to
// handler, and the process-wide table of registered window messages.
#include "foundation/ThreadWindow.h"

#include <array>
#include <atomic>
#include <cstring>
#include <mutex>

#include "foundation/KV_Thread.h"
#include "foundation/ThreadMessage.h"
#include "platform/ThreadQueue.h"

namespace {

using WindowHandler = std::intptr_t (ThreadWindow::*)(std::uintptr_t, std::intptr_t);

struct MessageMapEntry {
    std::uint32_t number;
    WindowHandler handler;
};

// Fixed at compile time, so any thread may search it without a lock. Dispatch looks here before it
// tries the registered messages.
constexpr MessageMapEntry kMessageMap[] = {
    {WM_TIMER, &ThreadWindow::OnTimerMessage},
    {WM_COMPACTING, &ThreadWindow::OnCompactingMessage},
};

const MessageMapEntry* FindEntry(std::uint32_t number)
{
    for (const MessageMapEntry& entry : kMessageMap)
        if (entry.number == number)
            return &entry;
    return nullptr;
}

// A registered window message. The name and handler are written before the
// number is published, and never change after; a reader that sees the
// number sees them.
struct RegisteredMessage {
    std::atomic<std::uint32_t> number{0};
    const char* name = nullptr;
    WindowMessageHandler handler = nullptr;
};

// Slots are filled from the front and never freed or reused, so a pointer returned by
// FindRegistered stays good after the lock is released.
std::array<RegisteredMessage, ThreadWindow::kMaximumRegistered> s_Registered;
std::atomic<std::size_t> s_RegisteredCount{0};
std::mutex s_RegisterLock;

const RegisteredMessage* FindRegistered(std::uint32_t number)
{
    // Readers take no lock. The acquire load pairs with the release store of the count in
    // RegisterMessage, so every slot below the count read here is completely written.
    const std::size_t count = s_RegisteredCount.load(std::memory_order_acquire);
    for (std::size_t i = 0; i < count; ++i)
        if (s_Registered[i].number.load(std::memory_order_acquire) == number)
            return &s_Registered[i];
    return nullptr;
}

} // namespace

bool ThreadWindow::RegisterMessage(std::uint32_t number, const char* name, WindowMessageHandler handler)
{
    if (number < 0x8000 || handler == nullptr || name == nullptr)
        return false;
    // Held from the duplicate search to the new count, so two callers can neither add the same
    // number twice nor fill the same slot.
    std::lock_guard lock(s_RegisterLock);
    // A repeated registration keeps the first name, since only the handler is compared.
    if (const RegisteredMessage* existing = FindRegistered(number))
        return existing->handler == handler;
    // A thread message number carries a message object, never a window message.
    if (std::strcmp(ThreadMessage::GetMessageName(number), "unknown") != 0)
        return false;
    // Relaxed order is enough because the count changes only under the lock held here.
    const std::size_t count = s_RegisteredCount.load(std::memory_order_relaxed);
    if (count == s_Registered.size())
        return false;
    RegisteredMessage& slot = s_Registered[count];
    slot.name = name;
    slot.handler = handler;
    // The number and then the count go out last, after the name and handler. With two messages
    // registered, slot 2 is filled while readers still stop at slot 1, and it becomes visible once
    // the count is 3. Raising the count first would let a reader search a slot that is still being
    // filled.
    slot.number.store(number, std::memory_order_release);
    s_RegisteredCount.store(count + 1, std::memory_order_release);
    return true;
}

const char* ThreadWindow::GetRegisteredName(std::uint32_t number)
{
    const RegisteredMessage* registered = FindRegistered(number);
    return registered != nullptr ? registered->name : nullptr;
}

bool PostWindowMessage(ThreadWindowHandle window, std::uint32_t number, std::uintptr_t wParam, std::intptr_t lParam)
{
    if (!window)
        return false;
    return platform::PostThreadMessage(window.m_ThreadId, number, wParam, reinterpret_cast<void*>(lParam));
}

// The name is built once and stored; a null owner leaves just "::ThreadWindow".
ThreadWindow::ThreadWindow(KV_Thread* owner)
    : m_Owner(owner)
    , m_Name((owner != nullptr ? owner->GetName() : std::string()) + "::ThreadWindow")
{
}

bool ThreadWindow::HandlesMessage(std::uint32_t number)
{
    return FindEntry(number) != nullptr || FindRegistered(number) != nullptr;
}

// The owner test comes first because the handlers below use m_Owner without checking it. A window
// without an owner therefore gives every number the default processing, although HandlesMessage,
// which does not look at the owner, may still return true for it.
std::intptr_t ThreadWindow::Dispatch(std::uint32_t number, std::uintptr_t wParam, std::intptr_t lParam)
{
    if (m_Owner == nullptr)
        return DefWindowProc(number, wParam, lParam);
    if (const MessageMapEntry* entry = FindEntry(number))
        return (this->*(entry->handler))(wParam, lParam);
    if (const RegisteredMessage* registered = FindRegistered(number)) {
        registered->handler(*m_Owner, wParam, lParam);
        return 0;
    }
    return DefWindowProc(number, wParam, lParam);
}

std::intptr_t ThreadWindow::OnTimerMessage(std::uintptr_t wParam, std::intptr_t /*lParam*/)
{
    // The timer id arrives in wParam, and only its low 32 bits are passed on.
    m_Owner->OnTimer(static_cast<std::uint32_t>(wParam));
    return 0;
}

std::intptr_t ThreadWindow::OnCompactingMessage(std::uintptr_t wParam, std::intptr_t lParam)
{
    m_Owner->OnCompacting(static_cast<std::uint32_t>(wParam));
    return DefWindowProc(WM_COMPACTING, wParam, lParam);
}

std::intptr_t ThreadWindow::DefWindowProc(std::uint32_t /*number*/, std::uintptr_t /*wParam*/, std::intptr_t /*lParam*/)
{
    return 0;
}
