// Engine thread base: thread start and stop, the message pump over one poll,
// the thread window's handlers, the memory watch and the exception handler.
#include "foundation/KV_Thread.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <ios>
#include <new>
#include <system_error>

#include <malloc.h>
#include <pthread.h>

#include "foundation/Diagnostics.h"
#include "foundation/RunFlags.h"
#include "foundation/ThreadPool.h"

namespace {

// Set while an exception is being handled on any thread; a second one that
// arrives meanwhile is ignored.
constinit std::atomic<bool> s_HandlingException{false};

// Whether a queue entry is a window message (for the thread window) rather
// than a thread message object: every number below the application range,
// and the application-range numbers registered as window messages.
bool IsWindowMessage(std::uint32_t number)
{
    return number < 0x8000 || ThreadWindow::HandlesMessage(number);
}

TimeSpan DoubledMemoryCheckPeriod(const TimeSpan& period, const TimeSpan& base)
{
    constexpr std::int64_t kMs = GetTimeUnitLength(TimeUnitMilliseconds);
    constexpr std::int64_t kMin = KV_Thread::kMinimumMemoryCheckPeriodMs * kMs;
    constexpr std::int64_t kMax = KV_Thread::kMaximumMemoryCheckPeriodMs * kMs;
    std::int64_t raw = period.GetRaw() > 0 ? period.GetRaw() : base.GetRaw();
    raw = std::clamp(raw, kMin, kMax);
    return TimeSpan(std::clamp(raw * 2, kMin, kMax), TimeUnitRaw);
}

} // namespace

KV_Thread::KV_Thread(std::string name)
    : m_Name(std::move(name))
    , m_MemorySource(std::make_unique<ProcMemorySource>())
{
    m_Poller.Add(m_QuitEvent.fd());
    m_Poller.Add(GetQueue().fd());
}

KV_Thread::~KV_Thread()
{
    if (m_Thread.joinable()) {
        PostQuitMessage(0);
        m_Thread.join();
    }
    g_ThreadPool.RemoveThread(this);
    // The timers leave the wait and use their window while they go.
    m_HousekeepingTimer.reset();
    m_MemoryTimer.reset();
    m_Window.reset();
}

// ---------------------------------------------------------------------------
// Start and stop

bool KV_Thread::CreateThread()
{
    if (m_Started)
        return false;
    // Registered before the thread runs, so that nothing the thread does
    // races with the (unlocked) pool; FindThread finds it once it is bound.
    if (!g_ThreadPool.AddThread(this))
        return false;
    try {
        m_Thread = std::thread([this] { ThreadMain(); });
    } catch (const std::system_error&) {
        g_ThreadPool.RemoveThread(this);
        return false;
    }
    m_Started = true;
    m_Bound.Wait(-1);
    if (m_BindFailed.load()) {
        m_Thread.join();
        g_ThreadPool.RemoveThread(this);
        return false;
    }
    return true;
}

bool KV_Thread::StopThread()
{
    if (!m_Thread.joinable() || m_Thread.get_id() == std::this_thread::get_id())
        return false;
    PostQuitMessage(0);
    m_Thread.join();
    g_ThreadPool.RemoveThread(this);
    return true;
}

void KV_Thread::PostQuitMessage(int exitCode)
{
    m_QuitCode.store(exitCode);
    m_QuitRequested.store(true);
    m_QuitEvent.Set();
}

ThreadWindowHandle KV_Thread::GetWindowHandle() const
{
    return ThreadWindowHandle{m_Window ? m_nThreadID.load() : 0u};
}

void KV_Thread::SetMemorySource(std::unique_ptr<MemorySource> source)
{
    m_MemorySource = std::move(source);
}

void KV_Thread::ThreadMain()
{
    if (!AttachCurrentThread()) {
        m_BindFailed.store(true);
        m_Bound.Set();
        return;
    }
    // The system keeps at most 15 characters of a thread's name.
    ::pthread_setname_np(::pthread_self(), m_Name.substr(0, 15).c_str());
    m_Bound.Set();

    bool initialised = false;
    Guarded([&] { initialised = InitInstance(); });
    if (initialised)
        Run();
    else
        Guarded([&] { ExitInstance(); });

    // Later posts fail and the sender keeps what it tried to send; what is
    // still queued is left to the message pool.
    DetachThread();
    DrainQueue();
}

int KV_Thread::Run()
{
    for (;;) {
        if (!PumpMessage()) {
            int code = 0;
            Guarded([&] { code = ExitInstance(); });
            return code;
        }
        if (m_QuitRequested.load() || GetQueue().Size() != 0)
            continue;
        for (long count = 0; OnIdle(count); ++count) {
            if (m_QuitRequested.load() || GetQueue().Size() != 0)
                break;
        }
    }
}

bool KV_Thread::InitInstance()
{
    m_Ready.store(true);
    return true;
}

int KV_Thread::ExitInstance()
{
    m_HousekeepingTimer.reset();
    m_MemoryTimer.reset();
    m_Window.reset();
    m_Ready.store(false);
    return m_QuitCode.load();
}

bool KV_Thread::OnIdle(long /*count*/)
{
    return false;
}

// ---------------------------------------------------------------------------
// The pump

template <class Work>
void KV_Thread::Guarded(Work&& work)
{
    try {
        work();
    } catch (const std::exception&) {
        ExceptionHandler(std::current_exception());
    } catch (...) {
        HandleUnexpectedException();
    }
}

bool KV_Thread::PumpMessage()
{
    if (m_QuitRequested.load())
        return false;

    if (m_Poller.Wait(-1) < 0) {
        const int error = errno;
        Guarded([&] {
            ReportNotification(4, error, "poll: " + std::system_category().message(error), "KV_Thread",
                               "PumpMessage");
        });
        return true;
    }
    if (m_QuitRequested.load())
        return false;

    for (const int fd : m_Poller.ReadyFds()) {
        if (fd == m_QuitEvent.fd())
            continue;
        if (fd == GetQueue().fd()) {
            const std::optional<platform::QueueEntry> entry = GetQueue().Get();
            if (!entry)
                continue;
            if (entry->number == WM_QUIT) {
                PostQuitMessage(static_cast<int>(entry->wParam));
                return false;
            }
            DispatchEntry(*entry);
        } else if (Timer* timer = FindTimerByFd(fd)) {
            DispatchTimer(timer);
        } else {
            DispatchWaitHandle(fd);
        }
    }
    return true;
}

void KV_Thread::DispatchEntry(const platform::QueueEntry& entry)
{
    if (entry.number == WM_KICKIDLE)
        return;
    if (g_RunFlags.m_ShuttingDown.load()) {
        AbandonEntry(entry);
        return;
    }
    if (IsWindowMessage(entry.number)) {
        DispatchWindowMessage(entry.number, entry.wParam, reinterpret_cast<std::intptr_t>(entry.lParam));
        return;
    }
    ThreadMessage* message = GetThreadMessage(entry);
    if (message == nullptr)
        return;
    Guarded([&] { DispatchThreadMessage(message); });
}

void KV_Thread::DispatchThreadMessage(ThreadMessage* message)
{
    HandleThreadMessage(message, [](ThreadMessage&) {});
}

void KV_Thread::DispatchWindowMessage(std::uint32_t number, std::uintptr_t wParam, std::intptr_t lParam)
{
    if (!m_Window)
        return;
    try {
        m_Window->Dispatch(number, wParam, lParam);
    } catch (const std::exception&) {
        ProcessWndProcException(std::current_exception(), number);
    } catch (...) {
        HandleUnexpectedException();
    }
}

std::intptr_t KV_Thread::ProcessWndProcException(std::exception_ptr exception, std::uint32_t /*number*/)
{
    ExceptionHandler(std::move(exception));
    return 0;
}

void KV_Thread::DispatchTimer(Timer* timer)
{
    // Expirations that piled up count as one event, as with a window timer.
    timer->Acknowledge();
    if (!timer->IsSet() || g_RunFlags.m_ShuttingDown.load())
        return;
    DispatchWindowMessage(WM_TIMER, timer->GetId(), 0);
}

void KV_Thread::DispatchWaitHandle(int fd)
{
    const auto found = m_WaitHandles.find(fd);
    if (found == m_WaitHandles.end())
        return;
    // Held here, so that the callback may remove its own descriptor.
    const std::shared_ptr<WaitCallback> callback = found->second;
    Guarded([&] { (*callback)(fd); });
}

void KV_Thread::AbandonEntry(const platform::QueueEntry& entry)
{
    if (IsWindowMessage(entry.number) || entry.lParam == nullptr)
        return;
    ThreadMessage* message = GetThreadMessage(entry);
    if (message->IsPrebuilt()) {
        // Not owned by anyone here: only released, so that it can be sent again.
        message->FinishHandling();
    } else {
        // Freed by the pool, as every message still in flight at shutdown.
        message->m_State.store(STATE_POOL_DTOR);
    }
}

void KV_Thread::DrainQueue()
{
    while (const std::optional<platform::QueueEntry> entry = GetQueue().Get())
        AbandonEntry(*entry);
}

// ---------------------------------------------------------------------------
// Wait handles and timers

bool KV_Thread::AddWaitHandle(int fd, WaitCallback callback)
{
    if (fd < 0 || !callback || fd == m_QuitEvent.fd() || fd == GetQueue().fd() || FindTimerByFd(fd) != nullptr ||
        m_WaitHandles.count(fd) != 0)
        return false;
    m_WaitHandles.emplace(fd, std::make_shared<WaitCallback>(std::move(callback)));
    m_Poller.Add(fd);
    return true;
}

bool KV_Thread::RemoveWaitHandle(int fd)
{
    if (m_WaitHandles.erase(fd) == 0)
        return false;
    m_Poller.Remove(fd);
    return true;
}

void KV_Thread::AttachTimer(Timer* timer)
{
    m_Timers.push_back(timer);
    m_Poller.Add(timer->GetWaitFd());
}

void KV_Thread::DetachTimer(Timer* timer)
{
    const auto found = std::find(m_Timers.begin(), m_Timers.end(), timer);
    if (found == m_Timers.end())
        return;
    m_Timers.erase(found);
    m_Poller.Remove(timer->GetWaitFd());
}

Timer* KV_Thread::FindTimerByFd(int fd) const
{
    for (Timer* timer : m_Timers)
        if (timer->GetWaitFd() == fd)
            return timer;
    return nullptr;
}

ThreadWindow* KV_Thread::CreateThreadWindow()
{
    if (!m_Window)
        m_Window = std::make_unique<ThreadWindow>(this);
    return m_Window.get();
}

Timer* KV_Thread::CreateHousekeepingTimer()
{
    if (!m_HousekeepingTimer)
        m_HousekeepingTimer = std::make_unique<Timer>(m_Window.get(), &KV_Thread::OnHousekeepingTimer);
    return m_HousekeepingTimer.get();
}

Timer* KV_Thread::CreateMemoryTimer()
{
    if (!m_MemoryTimer)
        m_MemoryTimer = std::make_unique<Timer>(m_Window.get(), &KV_Thread::OnMemoryTimer);
    return m_MemoryTimer.get();
}

// ---------------------------------------------------------------------------
// Thread window messages

void KV_Thread::OnTimer(std::uint32_t timerId)
{
    if (timerId != 0 && m_HousekeepingTimer && timerId == m_HousekeepingTimer->GetId()) {
        if (m_HousekeepingTimer->IsRunning()) {
            m_HousekeepingTimer->CallHandler(GetCurrentTimestamp());
            // A zero period leaves the set timer at the period it last got.
            if (m_HousekeepingTimer)
                m_HousekeepingTimer->Start(TimeSpan());
        }
        return;
    }
    if (timerId != 0 && m_MemoryTimer && timerId == m_MemoryTimer->GetId()) {
        if (m_MemoryTimer->IsRunning())
            m_MemoryTimer->CallHandler(GetCurrentTimestamp());
        if (!m_MemoryTimer)
            return;
        if (g_RunFlags.m_CaptureActive.load()) {
            m_MemoryCheckPeriod = m_MemoryCheckBasePeriod;
            m_MemoryTimer->Stop();
        } else {
            // Back off while capture stays paused, up to a minute.
            m_MemoryCheckPeriod = DoubledMemoryCheckPeriod(m_MemoryCheckPeriod, m_MemoryCheckBasePeriod);
            m_MemoryTimer->Restart(m_MemoryCheckPeriod);
        }
        return;
    }
    char text[256];
    std::snprintf(text, sizeof text, "unexpected timer event nIDEvent == %d [%s]", static_cast<int>(timerId),
                  m_Name.c_str());
    ReportNotification(3, 0, text, "KV_Thread", "OnTimer");
}

void KV_Thread::OnCompacting(std::uint32_t level)
{
    m_MemoryLevel = level;
    OnMemoryLevel();
}

// ---------------------------------------------------------------------------
// Memory watch

void KV_Thread::OnHousekeepingTimer(const Timestamp& /*now*/)
{
    CheckMemory();
}

void KV_Thread::OnMemoryTimer(const Timestamp& /*now*/)
{
    CheckMemory();
}

void KV_Thread::CheckMemory()
{
    if (!m_MemorySource)
        return;
    const std::optional<std::uint64_t> available = m_MemorySource->GetAvailable();
    if (!available)
        return; // nothing known: no pressure assumed
    m_MemoryStatus.m_AvailPageFile = *available;

    if (g_RunFlags.m_CaptureActive.load()) {
        std::uint32_t level;
        if (*available > m_PageFileHigh)
            level = 0;
        else if (*available > m_PageFileMid)
            level = m_LevelCompact;
        else if (*available > m_PageFileLow)
            level = m_LevelMute;
        else
            level = m_LevelPause;
        m_MemoryLevel = level;
        if (level != 0)
            OnMemoryLevel();
    } else if (*available > m_PageFileLow) {
        // Capture was paused for lack of memory and there is room again.
        RestoreMemoryLevel();
    }
}

void KV_Thread::OnMemoryLevel()
{
    m_PreviousLevel = m_MemoryLevel;
    if (m_MemoryLevel < m_LevelCompact)
        return;
    if (CompactHeap()) {
        RestoreMemoryLevel();
    } else if (m_MemoryTimer) {
        // Poll until memory is back, starting at the current check period.
        m_MemoryTimer->SetDefaultPeriod(m_MemoryCheckPeriod);
        m_MemoryTimer->Start(TimeSpan());
    }
}

void KV_Thread::RestoreMemoryLevel()
{
    ResetMemoryLevel();
}

bool KV_Thread::CompactHeap()
{
    ::malloc_trim(0);
    return true;
}

bool KV_Thread::ResetMemoryLevel()
{
    m_MemoryLevel = 0;
    return true;
}

// ---------------------------------------------------------------------------
// Exceptions

void KV_Thread::ExceptionHandler(std::exception_ptr exception)
{
    if (s_HandlingException.exchange(true))
        return;
    struct GuardRelease {
        ~GuardRelease() { s_HandlingException.store(false); }
    } release;

    // Kind 2: exhausted memory; kind 1: a known kind, notified; kind 0: unknown.
    int kind = 0;
    std::int32_t subCode = 12; // "UnknownException"
    try {
        if (exception)
            std::rethrow_exception(exception);
    } catch (const std::bad_alloc&) {
        kind = 2;
        subCode = 1; // "CMemoryException"
    } catch (const std::ios_base::failure&) {
        kind = 1;
        subCode = 2; // "CFileException"
    } catch (const std::filesystem::filesystem_error&) {
        kind = 1;
        subCode = 2;
    } catch (const std::system_error& error) {
        const std::error_code code = error.code();
        if (code == std::errc::too_many_files_open || code == std::errc::too_many_files_open_in_system ||
            code == std::errc::resource_unavailable_try_again || code == std::errc::not_enough_memory ||
            code == std::errc::no_buffer_space) {
            kind = 1;
            subCode = 4; // "CResourceException": no descriptor, thread or buffer left
        } else if (code == std::errc::not_supported || code == std::errc::operation_not_supported ||
                   code == std::errc::function_not_supported) {
            kind = 1;
            subCode = 6; // "CNotSupportedException"
        }
    } catch (...) {
    }

    if (kind == 2) {
        m_MemoryLevel = m_LevelPause;
        try {
            OnMemoryLevel();
        } catch (...) {
            // A failure inside the memory watch is the second exception the
            // guard ignores.
        }
    }
    if (kind != 0)
        SendNotification(&GetExceptionNotification(subCode));
}

void KV_Thread::HandleUnexpectedException()
{
    ReportNotification(4, 0, "unexpected exception", "KV_Thread::ExceptionHandler", "");
}
