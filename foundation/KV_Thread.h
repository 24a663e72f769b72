// The base of the program's engine threads (the monitor thread derives from
// it). A KV_Thread runs on a std::thread of its own and pumps one poll over
// its message queue, its timers and any further descriptors a subclass adds
// (one per network adapter on the monitor thread). It carries a hidden
// thread window (timer, low-memory and registered window messages), a
// housekeeping timer whose meaning the subclass chooses, a memory watch that
// compacts the heap and lets the subclass shed load while memory is short,
// and an exception handler that turns caught exceptions into notifications
// for the main thread.
//
// Life: the creator constructs the object and calls CreateThread, which
// registers it in g_ThreadPool and starts the thread; InitInstance runs on
// the thread, then the pump runs until a quit request, then ExitInstance.
// The creator calls StopThread (quit request and join) and then deletes the
// object. A subclass must stop the thread in its own destructor at the
// latest: the thread calls its overrides.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "foundation/MemorySource.h"
#include "foundation/ThreadMessage.h"
#include "foundation/ThreadWindow.h"
#include "foundation/TimeSpan.h"
#include "foundation/Timer.h"
#include "foundation/Timestamp.h"
#include "platform/EventObject.h"
#include "platform/Poller.h"
#include "platform/ThreadQueue.h"
#include "platform/WinThread.h"

class KV_Thread : public platform::WinThread {
public:
    // Called on the thread when its descriptor is readable (or has an error).
    using WaitCallback = std::function<void(int fd)>;

    // The memory timer's back-off never goes beyond this period.
    static constexpr std::int64_t kMaximumMemoryCheckPeriodMs = 60'000;
    // Nor below this one.
    static constexpr std::int64_t kMinimumMemoryCheckPeriodMs = 1;

    // Timers and window null; both memory-check periods 1 second; levels 0;
    // the memory source reads /proc and the cgroup limits.
    explicit KV_Thread(std::string name);
    // Stops a thread that is still running (a last resort: a subclass must
    // have stopped it already), then deletes the timers and the window.
    ~KV_Thread() override;

    // -- On the creating thread ------------------------------------------

    // Registers the object in g_ThreadPool and starts its thread, which binds
    // itself (its id and queue) before this returns and then runs
    // InitInstance. False when the thread cannot start or was started before;
    // the object is then not registered.
    bool CreateThread();
    // Requests the quit (the WM_QUIT stand-in; any thread) and waits for the
    // thread to end; then takes the object out of g_ThreadPool. The creator
    // deletes the object afterwards. False when no thread was running (or
    // when called on the thread itself, which cannot wait for its own end).
    bool StopThread();
    // Any thread: the next PumpMessage returns false and the thread ends.
    // Takes precedence over what is still queued. Works also when the queue
    // is full or closed.
    void PostQuitMessage(int exitCode = 0);
    bool IsThreadStarted() const { return m_Thread.joinable(); }

    const std::string& GetName() const { return m_Name; }
    // Where workers post their window messages to this thread; null until
    // the subclass has created the window. Read on the thread.
    ThreadWindowHandle GetWindowHandle() const;

    // Replaces the memory source (tests). Before the start or on the thread.
    void SetMemorySource(std::unique_ptr<MemorySource> source);
    MemorySource* GetMemorySource() const { return m_MemorySource.get(); }

    // Adds a descriptor to the thread's wait; callback runs on the thread
    // each time it is readable. False for a negative descriptor, an empty
    // callback or a descriptor already waited on. On the thread (or before
    // the start).
    bool AddWaitHandle(int fd, WaitCallback callback);
    // Takes the descriptor out of the wait (also from inside its callback).
    // False when it was not added with AddWaitHandle.
    bool RemoveWaitHandle(int fd);

    // -- Overridables, on the thread ----------------------------------------

    // Sets m_Ready; true. A subclass creates its window and timers, then
    // calls this.
    virtual bool InitInstance();
    // Deletes both timers and the window, clears m_Ready; returns the quit
    // request's exit code.
    virtual int ExitInstance();
    // Waits for the next event and handles it: one queued message, the
    // expired timers and the ready descriptors. False once the quit is
    // requested. Queued messages are dispatched unless the program is
    // shutting down (then they are left to the message pool) or they are
    // WM_KICKIDLE. An exception is handed to ExceptionHandler (or, when it
    // is not a std::exception, to HandleUnexpectedException); the pump
    // goes on.
    virtual bool PumpMessage();
    // Idle processing while nothing is queued; true asks for more. Nothing.
    virtual bool OnIdle(long count);
    // The pump loop; returns ExitInstance's result.
    virtual int Run();
    // An exception from a window message handler: ExceptionHandler. 0.
    virtual std::intptr_t ProcessWndProcException(std::exception_ptr exception, std::uint32_t number);
    // A thread message taken from the queue. A subclass handles the numbers
    // it knows (each with the handling pattern, HandleThreadMessage) and
    // passes the rest here: received, finished and freed unhandled.
    virtual void DispatchThreadMessage(ThreadMessage* message);

    // The thread window's messages.
    virtual void OnTimer(std::uint32_t timerId);
    virtual void OnCompacting(std::uint32_t level);

    // Classifies a caught exception: exhausted memory raises the memory level
    // to m_LevelPause and runs the memory watch; the file, resource and
    // not-supported kinds and exhausted memory are notified to the main
    // thread with the prebuilt notification of their kind; anything else is
    // only counted as unknown. A second exception while one is handled
    // (on any thread) is ignored.
    virtual void ExceptionHandler(std::exception_ptr exception);
    // Reports level 4 "unexpected exception".
    virtual void HandleUnexpectedException();
    virtual void OnHousekeepingTimer(const Timestamp& now);
    virtual void OnMemoryTimer(const Timestamp& now);
    virtual void CheckMemory();
    virtual void OnMemoryLevel();
    virtual void RestoreMemoryLevel();
    // Gives freed memory back to the system (malloc_trim); true.
    virtual bool CompactHeap();
    // m_MemoryLevel = 0; true.
    virtual bool ResetMemoryLevel();

    // -- Fields -------------------------------------------------------------

    // Set by InitInstance, cleared by ExitInstance; read by the stopping thread.
    std::atomic<bool> m_Ready{false};
    std::unique_ptr<ThreadWindow> m_Window;
    std::unique_ptr<Timer> m_HousekeepingTimer;
    std::unique_ptr<Timer> m_MemoryTimer;
    TimeSpan m_MemoryCheckBasePeriod{1, TimeUnitSeconds};
    TimeSpan m_MemoryCheckPeriod{1, TimeUnitSeconds};
    const std::string m_Name;
    MemoryStatus m_MemoryStatus;
    // Memory levels, in the unit of the low-memory notice's argument.
    const std::uint32_t m_LevelCompact = 6144;
    const std::uint32_t m_LevelMute = 8192;
    const std::uint32_t m_LevelPause = 12288;
    // Thresholds of available memory, in bytes.
    const std::uint64_t m_PageFileHigh = 0x100000;
    const std::uint64_t m_PageFileMid = 0x80000;
    const std::uint64_t m_PageFileLow = 0x20000;
    std::uint32_t m_PreviousLevel = 0;
    std::uint32_t m_MemoryLevel = 0;

protected:
    // Start-up helpers for a subclass's InitInstance (on the thread). The
    // window must exist before the timers. The housekeeping timer's handler
    // is OnHousekeepingTimer, the memory timer's OnMemoryTimer; both timers
    // are created not enabled.
    ThreadWindow* CreateThreadWindow();
    Timer* CreateHousekeepingTimer();
    Timer* CreateMemoryTimer();

private:
    friend class Timer;

    // Timers join and leave the wait of their owner thread.
    void AttachTimer(Timer* timer);
    void DetachTimer(Timer* timer);
    Timer* FindTimerByFd(int fd) const;

    void ThreadMain();
    void DispatchEntry(const platform::QueueEntry& entry);
    void DispatchWindowMessage(std::uint32_t number, std::uintptr_t wParam, std::intptr_t lParam);
    void DispatchTimer(Timer* timer);
    void DispatchWaitHandle(int fd);
    // Runs work; a std::exception goes to ExceptionHandler, anything else to
    // HandleUnexpectedException.
    template <class Work>
    void Guarded(Work&& work);
    // A queued entry that is not handled: a thread message is left to the
    // message pool (a prebuilt notification is only released).
    static void AbandonEntry(const platform::QueueEntry& entry);
    void DrainQueue();

    std::unique_ptr<MemorySource> m_MemorySource;
    platform::Poller m_Poller;
    platform::EventObject m_QuitEvent;
    std::atomic<bool> m_QuitRequested{false};
    std::atomic<int> m_QuitCode{0};
    std::vector<Timer*> m_Timers;
    std::unordered_map<int, std::shared_ptr<WaitCallback>> m_WaitHandles;
    platform::EventObject m_Bound;
    std::atomic<bool> m_BindFailed{false};
    bool m_Started = false;
    std::thread m_Thread;
};
