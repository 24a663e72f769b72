// The hidden window of an engine thread: a table from message number to handler.
#include "foundation/ThreadWindow.h"

#include <new>

#include "foundation/KV_Thread.h"
#include "foundation/ThreadMessage.h"
#include "platform/ThreadQueue.h"

namespace {

using WindowHandler = std::intptr_t (ThreadWindow::*)(std::uintptr_t, std::intptr_t);

struct MessageMapEntry {
    std::uint32_t number;
    WindowHandler handler;
};

constexpr MessageMapEntry kMessageMap[] = {
    {WM_TIMER, &ThreadWindow::OnTimerMessage},
    {WM_COMPACTING, &ThreadWindow::OnCompactingMessage},
    {WM_NameTable_IpNameReply, &ThreadWindow::OnIpNameReplyMessage},
};

const MessageMapEntry* FindEntry(std::uint32_t number)
{
    for (const MessageMapEntry& entry : kMessageMap)
        if (entry.number == number)
            return &entry;
    return nullptr;
}

} // namespace

bool PostWindowMessage(ThreadWindowHandle window, std::uint32_t number, std::uintptr_t wParam, std::intptr_t lParam)
{
    if (!window)
        return false;
    return platform::PostThreadMessage(window.m_ThreadId, number, wParam, reinterpret_cast<void*>(lParam));
}

ThreadWindow::ThreadWindow(KV_Thread* owner)
    : m_Owner(owner)
    , m_Name((owner != nullptr ? owner->GetName() : std::string()) + "::ThreadWindow")
{
}

bool ThreadWindow::HandlesMessage(std::uint32_t number)
{
    return FindEntry(number) != nullptr;
}

std::intptr_t ThreadWindow::Dispatch(std::uint32_t number, std::uintptr_t wParam, std::intptr_t lParam)
{
    const MessageMapEntry* entry = FindEntry(number);
    if (entry == nullptr || m_Owner == nullptr)
        return DefWindowProc(number, wParam, lParam);
    return (this->*(entry->handler))(wParam, lParam);
}

std::intptr_t ThreadWindow::OnTimerMessage(std::uintptr_t wParam, std::intptr_t /*lParam*/)
{
    m_Owner->OnTimer(static_cast<std::uint32_t>(wParam));
    return 0;
}

std::intptr_t ThreadWindow::OnCompactingMessage(std::uintptr_t wParam, std::intptr_t lParam)
{
    m_Owner->OnCompacting(static_cast<std::uint32_t>(wParam));
    return DefWindowProc(WM_COMPACTING, wParam, lParam);
}

std::intptr_t ThreadWindow::OnIpNameReplyMessage(std::uintptr_t wParam, std::intptr_t lParam)
{
    try {
        m_Owner->OnIpNameReply(wParam, lParam);
    } catch (const std::bad_alloc&) {
        // One reply lost; the look-up times out and is tried again.
    }
    return 0;
}

std::intptr_t ThreadWindow::DefWindowProc(std::uint32_t /*number*/, std::uintptr_t /*wParam*/, std::intptr_t /*lParam*/)
{
    return 0;
}
