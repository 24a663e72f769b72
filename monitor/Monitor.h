// Monitor: the engine thread. It owns the adapters, the active data set and
// (through g_Environment) the address world, and it alone touches them. One
// poll waits on its message queue, its clock's wake and the selectable
// descriptor of every open adapter: a ready adapter has one bounded batch of
// frames decoded and accounted, so that messages and ticks are served
// between batches. A tick on a fixed grid of the sample span (500 ms) closes
// the sample, ticks the action pools, advances the interval history and
// restarts due name look-ups. The control messages (start, stop, pause,
// resume, reset, restart, look-ups, capture files, the MAC-only set), the
// announce and integrity-check switches, the dump request and the install
// and cancel requests of the action pools are handled here.
//
// Life: constructed on the application thread, started with
// StartMonitorThread, stopped (and joined, then freed) with
// StopMonitorThread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "capture/hosts/NameRequest.h"
#include "capture/source/AdapterSet.h"
#include "foundation/KV_Thread.h"
#include "foundation/MemorySource.h"
#include "foundation/TimeSpan.h"
#include "foundation/Timestamp.h"
#include "monitor/AddressStatePoster.h"
#include "monitor/MonitorClock.h"

class ActiveDataSet;
struct CapturedFrame;
class MonitorActionPool;
class MonitorControlMessage;
class ThreadMessage;

class Monitor : public KV_Thread, public IpNameReplyTarget {
public:
    // The history span the application asks for: eight hours.
    static constexpr std::int64_t kApplicationHistoryMs = 28'800'000;
    // Receive buffers shared among the adapters.
    static constexpr unsigned kReceiveBuffers = 48;
    // A steady clock that fell this many grid points behind (a suspended
    // machine, a thread held up) ticks once for the last one instead of once
    // for each.
    static constexpr int kMaximumCatchUpTicks = 4;
    // Without a budget setting the monitor may use this share (1/n) of the
    // memory the machine (or its control group) has left when it starts.
    static constexpr std::uint64_t kDefaultBudgetShare = 2;
    // Between ticks the memory is looked at again once the engine's storage
    // has grown by half the room that was left at the last look, but by no
    // less than the first figure and no more than the second: the looks
    // come closer together as the budget nears, and a flood of new stations
    // meets the budget however little capture time it spans.
    static constexpr std::uint64_t kLeastGrowthBetweenChecks = 256u << 10;
    static constexpr std::uint64_t kMostGrowthBetweenChecks = 64u << 20;
    // A tick looks at memory only when this much wall time has passed since
    // the last look: a capture file read at full speed ticks thousands of
    // times a second, and growth is watched where it happens.
    static constexpr std::chrono::milliseconds kLeastTimeBetweenTickChecks{250};

    // application: the user-interface thread; it becomes g_ThreadPool's main
    // thread when there is none yet. clock: the program's steady clock when
    // null. Sets g_MonitorThread.
    Monitor(platform::WinThread* application, const TimeSpan& historySpan,
            std::shared_ptr<MonitorClock> clock = nullptr);
    // Stops a thread still running, deletes what the thread left, clears
    // g_MonitorThread.
    ~Monitor() override;

    // -- Settings, before StartMonitorThread --------------------------------

    // The adapters to open by device name ("file:PATH" for a capture file);
    // empty (the default) opens the machine's interfaces.
    void SetDeviceNames(std::vector<std::string> names) { m_DeviceNames = std::move(names); }
    // How much memory the process may hold while capturing, in bytes; 0 is
    // the default share of what is left. Capture pauses before it is
    // reached and resumes when there is room again.
    void SetMemoryBudget(std::uint64_t bytes) { m_MemoryBudget = bytes; }
    // Where the process's use of memory is read (tests); null: resident set
    // size from /proc/self/statm.
    void SetMemoryUsage(std::function<std::uint64_t()> usage) { m_MemoryUsage = std::move(usage); }
    // Where what the machine has left is read (tests); null: the kernel's
    // figures (ProcMemorySource).
    void SetMachineMemory(std::unique_ptr<MemorySource> source) { m_MachineMemory = std::move(source); }
    // The wall clock that spaces the looks at memory a tick makes (tests);
    // null: the steady clock.
    using WallClock = std::function<std::chrono::steady_clock::time_point()>;
    void SetWallClock(WallClock clock) { m_WallClock = std::move(clock); }
    // Called on the monitor thread once every capture-file adapter has
    // handed over its last frame.
    void SetOfflineEndHandler(std::function<void()> handler) { m_OfflineEnd = std::move(handler); }
    // Called on the monitor thread at the end of every tick, with the tick's
    // time and the data set (its latest sample is the one just closed).
    using TickHandler = std::function<void(const Timestamp& now, const ActiveDataSet& data)>;
    void SetTickHandler(TickHandler handler) { m_TickHandler = std::move(handler); }

    // -- Any thread ----------------------------------------------------------

    MonitorClock& GetClock() const { return *m_Clock; }
    const TimeSpan& GetHistorySpan() const { return m_HistorySpan; }
    // Ticks run so far.
    std::uint64_t GetTickCount() const { return m_TickCount.load(); }
    // Frames handed to the data set so far.
    std::uint64_t GetFramesAccounted() const { return m_FramesAccounted.load(); }
    // The budget in force (0 before the start).
    std::uint64_t GetMemoryBudget() const { return m_BudgetInForce.load(); }
    bool IsPausedForMemory() const { return m_PausedForMemory.load(); }
    // The longest a tick has held the thread, and the longest an interval
    // close (history advance) took within one, in nanoseconds of the
    // thread's CPU time (time it was preempted does not count).
    std::uint64_t GetLongestTickNs() const { return m_LongestTickNs.load(); }
    std::uint64_t GetLongestIntervalCloseNs() const { return m_LongestIntervalCloseNs.load(); }

    // -- Monitor thread --------------------------------------------------------

    // The adapter of a 1-based number; null outside the set.
    Adapter* GetAdapter(int number) const;
    int GetAdapterCount() const;
    AdapterSet* GetAdapterSet() const { return m_AdapterSet.get(); }
    ActiveDataSet* GetDataSet() const { return m_DataSet.get(); }

    bool InitInstance() override;
    int ExitInstance() override;
    void DispatchThreadMessage(ThreadMessage* message) override;
    void OnIpNameReply(std::uintptr_t wParam, std::intptr_t lParam) override;
    // CheckMemoryAtTick, then Tick.
    void OnHousekeepingTimer(const Timestamp& now) override;
    bool CompactHeap() override;
    bool ResetMemoryLevel() override;

    // One tick at `now`: close the sample, tick the pools, advance the
    // interval when it is over, expire name requests.
    void Tick(const Timestamp& now);

    // The control handlers (each with the handling pattern).
    void OnGeneralDump(ThreadMessage& message);
    void OnMonitorStart(ThreadMessage& message);
    void OnMonitorStop(ThreadMessage& message);
    void OnMonitorPause(ThreadMessage& message);
    void OnMonitorUnpause(ThreadMessage& message);
    void OnMonitorReset(ThreadMessage& message);
    void OnMonitorRestart(ThreadMessage& message);
    void OnMonitorRescan(ThreadMessage& message);
    // Leaves the wait of every adapter and closes the set.
    void CloseAdapters();
    void OnMonitorLookup(ThreadMessage& message);
    void OnMonitorCaptureOn(ThreadMessage& message);
    void OnMonitorCaptureOff(ThreadMessage& message);
    void OnMonitorMacOnly(ThreadMessage& message);
    void OnStateAnnounce(ThreadMessage& message);
    void OnStateIntegrityCheck(ThreadMessage& message);

    // -- Fields --------------------------------------------------------------

    std::unique_ptr<AdapterSet> m_AdapterSet;
    std::unique_ptr<ActiveDataSet> m_DataSet;
    TimeSpan m_HistorySpan;

private:
    // Runs work; exhausted memory goes to ExceptionHandler.
    template <class Work>
    void Guarded(Work&& work);

    bool OpenAdapters();
    void ServiceAdapter(int index);
    // One bounded batch of the adapter's frames, decoded and accounted.
    void ServiceBatch(Adapter& adapter);
    void OnFrame(const CapturedFrame& frame);
    // A frame-timed clock gets its first time: the data set starts there.
    void StartDataSetAtClock();
    // Ticks at every grid point the clock has reached, then arms the wake.
    void RunDueTicks();
    void EnableTicks();
    void StartMemoryWatch();
    // The action pools, in the order alarm, trend, conversation, summary.
    void TickPools(const Timestamp& now);
    // Every summary gets the new current interval's summary set.
    void OnNewInterval();
    // Reset keeps the alarms; restart and the end delete every action.
    void ResetPools();
    void DeleteAllPools();
    // The pool of an install or cancel number.
    static MonitorActionPool* FindPool(std::uint32_t number);
    // Capture resumed on the list after a reset or restart: a pause for
    // memory is over with it.
    void ResumeAfterClearing(const AdapterList& list);
    std::uint64_t ReadMemoryUsage() const;
    // After each batch of frames: the memory watch runs when the engine's
    // storage has grown past the mark, and sets the next mark. One load and
    // a comparison otherwise.
    void WatchMemoryGrowth();
    void CheckMemoryOnGrowth();
    // The look at memory of a tick, when the last look is long enough ago.
    void CheckMemoryAtTick();
    std::chrono::steady_clock::time_point WallNow() const;

    std::shared_ptr<MonitorClock> m_Clock;
    std::vector<std::string> m_DeviceNames;
    std::uint64_t m_MemoryBudget = 0;
    std::function<std::uint64_t()> m_MemoryUsage;
    std::unique_ptr<MemorySource> m_MachineMemory;
    std::function<void()> m_OfflineEnd;
    TickHandler m_TickHandler;
    AddressStatePoster m_AddressPoster;

    // Monitor thread.
    bool m_TicksEnabled = false;
    bool m_InTicks = false;
    bool m_DataSetTimeless = false;
    Timestamp m_NextTick;
    int m_OfflineAdapters = 0;
    int m_OfflineEnded = 0;
    std::vector<int> m_WaitFds;
    // The MemoryGrowth total at which WatchMemoryGrowth looks again.
    std::uint64_t m_NextGrowthCheck = 0;
    WallClock m_WallClock;
    // When memory was last looked at (by a tick or on growth); unset before
    // the first look.
    std::optional<std::chrono::steady_clock::time_point> m_LastMemoryCheck;

    std::atomic<std::uint64_t> m_TickCount{0};
    std::atomic<std::uint64_t> m_FramesAccounted{0};
    std::atomic<std::uint64_t> m_BudgetInForce{0};
    std::atomic<bool> m_PausedForMemory{false};
    std::atomic<std::uint64_t> m_LongestTickNs{0};
    std::atomic<std::uint64_t> m_LongestIntervalCloseNs{0};
};

// The one monitor: set by its constructor, cleared by its destructor and by
// StopMonitorThread. Every request and cancel message is sent to it.
extern std::atomic<Monitor*> g_MonitorThread;

// Registers the monitor in g_ThreadPool and starts its thread; false when
// either fails, and then no thread runs (the caller frees the monitor).
bool StartMonitorThread(Monitor* monitor);
// Stops the monitor (null: g_MonitorThread): sets the shutting-down flag,
// asks the thread to quit, waits until it has ended, then frees the monitor
// and clears g_MonitorThread. Unless the main thread is closing, messaging
// then opens again for a later start; messages still queued from before the
// stop get the discard mark.
void StopMonitorThread(Monitor* monitor = nullptr);
