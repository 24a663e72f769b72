// The monitor thread: start-up and end, the wait on adapters and clock, the
// grid of ticks, the control handlers and the memory watch's load shedding.
#include "monitor/Monitor.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <new>

#include <time.h>

#include <unistd.h>

#include "capture/accounting/ActiveDataSet.h"
#include "capture/accounting/Environment.h"
#include "capture/decode/Packet.h"
#include "capture/source/AdapterStateSink.h"
#include "capture/source/Channel.h"
#include "capture/source/RegistryNdis.h"
#include "foundation/Diagnostics.h"
#include "foundation/MemoryGrowth.h"
#include "foundation/RunFlags.h"
#include "foundation/ThreadMessage.h"
#include "foundation/ThreadPool.h"
#include "monitor/AdapterStatePoster.h"
#include "monitor/IntervalSummarySet.h"
#include "monitor/MonitorActionMessage.h"
#include "monitor/MonitorActionPool.h"
#include "monitor/MonitorSummary.h"
#include "monitor/MonitorControlMessage.h"
#include "monitor/MonitorStateMessage.h"
#include "platform/PacketDriver.h"

std::atomic<Monitor*> g_MonitorThread{nullptr};

namespace {

// Restart clears everything: total, latest sample, history.
constexpr unsigned kRestartFlags = 15;

// The CPU time this thread has used, in nanoseconds: a tick's length by it
// leaves out the time the thread was preempted.
std::uint64_t ThreadCpuNs()
{
    timespec now{};
    if (::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now) != 0)
        return 0;
    return static_cast<std::uint64_t>(now.tv_sec) * 1'000'000'000u + static_cast<std::uint64_t>(now.tv_nsec);
}

// The start of a stretch of work, by the thread's CPU clock and the wall
// clock. The thread's CPU clock is a system call, the wall clock is not:
// the end is read by the CPU clock only when the wall clock says the
// stretch may be the longest (a thread's CPU time never runs ahead of the
// wall time).
struct WorkStart {
    std::uint64_t m_CpuNs = ThreadCpuNs();
    std::chrono::steady_clock::time_point m_Wall = std::chrono::steady_clock::now();
};

void KeepLongest(std::atomic<std::uint64_t>& longest, const WorkStart& since)
{
    const std::uint64_t known = longest.load(std::memory_order_relaxed);
    const auto wall = std::chrono::steady_clock::now() - since.m_Wall;
    if (wall.count() >= 0 && std::chrono::duration_cast<std::chrono::nanoseconds>(wall).count() <=
                                 static_cast<std::int64_t>(known))
        return;
    const std::uint64_t took = ThreadCpuNs() - since.m_CpuNs;
    if (took > known)
        longest.store(took, std::memory_order_relaxed);
}

bool IsCaptureFile(const Adapter& adapter)
{
    return adapter.GetDeviceName().starts_with("file:");
}

// What the memory watch of the monitor reads: the room left below the
// budget (the process's use of memory subtracted), or what the machine has
// left when that is less, minus a reserve, so that the watch's thresholds
// (which speak of the last few hundred kilobytes) fall well before the
// budget is reached.
class BudgetMemorySource final : public MemorySource {
public:
    BudgetMemorySource(std::unique_ptr<MemorySource> machine, std::uint64_t budget,
                       std::function<std::uint64_t()> usage)
        : m_Machine(std::move(machine))
        , m_Budget(budget)
        , m_Reserve(std::max<std::uint64_t>(budget / 16, 4u << 20))
        , m_Usage(std::move(usage))
    {
    }

    std::optional<std::uint64_t> GetAvailable() override
    {
        const std::uint64_t used = m_Usage();
        std::uint64_t room = used < m_Budget ? m_Budget - used : 0;
        if (m_Machine)
            if (const std::optional<std::uint64_t> machine = m_Machine->GetAvailable())
                room = std::min(room, *machine);
        return room > m_Reserve ? room - m_Reserve : 0;
    }

private:
    std::unique_ptr<MemorySource> m_Machine;
    std::uint64_t m_Budget;
    std::uint64_t m_Reserve;
    std::function<std::uint64_t()> m_Usage;
};

std::uint64_t ReadResidentSetSize()
{
    std::FILE* file = std::fopen("/proc/self/statm", "r");
    if (!file)
        return 0;
    unsigned long long size = 0, resident = 0;
    const int read = std::fscanf(file, "%llu %llu", &size, &resident);
    std::fclose(file);
    if (read != 2)
        return 0;
    return resident * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

} // namespace

// ---------------------------------------------------------------------------
// Construction, start and stop

Monitor::Monitor(platform::WinThread* application, const TimeSpan& historySpan, std::shared_ptr<MonitorClock> clock)
    : KV_Thread("Monitor")
    , m_HistorySpan(historySpan)
    , m_Clock(clock ? std::move(clock) : std::make_shared<SteadyMonitorClock>())
{
    if (application != nullptr && g_ThreadPool.m_MainThread.load() == nullptr) {
        g_ThreadPool.AddThread(application);
        g_ThreadPool.m_MainThread.store(application);
    }
    g_MonitorThread.store(this);
}

Monitor::~Monitor()
{
    // The thread calls this object's overrides: it ends first.
    StopThread();
    m_AdapterSet.reset();
    m_DataSet.reset();
    Monitor* self = this;
    g_MonitorThread.compare_exchange_strong(self, nullptr);
}

bool StartMonitorThread(Monitor* monitor)
{
    return monitor != nullptr && monitor->CreateThread();
}

void StopMonitorThread(Monitor* monitor)
{
    g_RunFlags.m_ShuttingDown.store(true);
    if (monitor == nullptr)
        monitor = g_MonitorThread.load();
    if (monitor != nullptr) {
        // Waits until the thread has ended (not only until it has cleared
        // m_Ready): its last steps still use the object.
        monitor->StopThread();
        delete monitor;
        g_MonitorThread.store(nullptr);
    }

    // The application goes on unless its main thread is closing: a later
    // start must be able to talk to its monitor again. What is still queued
    // from before the stop is dropped on receipt (the discard mark, as after
    // a restart) instead of being handled after it.
    const platform::WinThread* mainThread = g_ThreadPool.m_MainThread.load();
    if (mainThread != nullptr && mainThread->IsClosing())
        return;
    g_ThreadMessagePool.SetStatesSentBefore(g_ThreadMessagePool.NextSendSequence(), kDiscardMark);
    g_RunFlags.m_ShuttingDown.store(false);
}

Adapter* Monitor::GetAdapter(int number) const
{
    return m_AdapterSet ? m_AdapterSet->GetAdapter(number - 1) : nullptr;
}

int Monitor::GetAdapterCount() const
{
    return m_AdapterSet ? m_AdapterSet->GetCount() : 0;
}

template <class Work>
void Monitor::Guarded(Work&& work)
{
    try {
        work();
    } catch (const std::bad_alloc&) {
        ExceptionHandler(std::current_exception());
    }
}

// ---------------------------------------------------------------------------
// Start-up and end of the thread

bool Monitor::InitInstance()
{
    try {
        CreateThreadWindow();
        CreateHousekeepingTimer();
        CreateMemoryTimer()->Enable();
        // The Windows steps that remove a stale packet-driver service before
        // and after the adapters are opened have no counterpart here.
        AdapterStatePoster::Install();
        OpenAdapters();
        // Each run starts with look-ups on, whatever an earlier run of the
        // monitor thread was told; the application's switch follows. The
        // retries are timed on the clock of the tick that sweeps them.
        g_Environment.SetNameLookupAll(true);
        g_Environment.SetNameLookupClock([clock = m_Clock] { return clock->Now(); });
        g_Environment.Initialize(m_AdapterSet.get());
        g_Environment.GetHostTable().SetAddressStateSink(&m_AddressPoster);
        m_DataSet = std::make_unique<ActiveDataSet>(m_HistorySpan, TimeSpan(), TimeSpan(), m_Clock.get(),
                                                    IntervalSummarySet::MakeFactory());
        m_DataSetTimeless = m_Clock->Now().IsNull();
        GetMonitorActionPools().SetDataSet(m_DataSet.get());
        m_HistorySpan = m_DataSet->GetHistory().GetRingSpan();
        const int clockFd = m_Clock->GetWaitFd();
        if (clockFd >= 0 && AddWaitHandle(clockFd, [this](int) {
                m_Clock->Acknowledge();
                RunDueTicks();
            }))
            m_WaitFds.push_back(clockFd);
        StartMemoryWatch();
    } catch (const std::bad_alloc&) {
        return false;
    }
    return KV_Thread::InitInstance();
}

bool Monitor::OpenAdapters()
{
    m_AdapterSet = std::make_unique<AdapterSet>(kReceiveBuffers);
    bool opened;
    if (m_DeviceNames.empty()) {
        opened = m_AdapterSet->Initialise();
    } else {
        RegistryNdisList enumerator(m_AdapterSet.get(), m_DeviceNames);
        opened = m_AdapterSet->Initialise(enumerator);
    }
    for (int index = 0; index < m_AdapterSet->GetCount(); ++index) {
        Adapter* adapter = m_AdapterSet->GetAdapter(index);
        adapter->SetFrameSink([this](const CapturedFrame& frame) { OnFrame(frame); });
        const int fd = adapter->GetSelectableFd();
        if (fd >= 0 && AddWaitHandle(fd, [this, index](int) { ServiceAdapter(index); }))
            m_WaitFds.push_back(fd);
        if (IsCaptureFile(*adapter))
            ++m_OfflineAdapters;
    }
    return opened;
}

int Monitor::ExitInstance()
{
    for (const int fd : m_WaitFds)
        RemoveWaitHandle(fd);
    m_WaitFds.clear();
    // Closing the adapters; then the data, whose conversations point at the
    // environment's tuples, before the environment lets go of them.
    m_AdapterSet.reset();
    // The actions attach to the data set and to the environment's tuples.
    DeleteAllPools();
    GetMonitorActionPools().SetDataSet(nullptr);
    m_DataSet.reset();
    g_Environment.GetHostTable().SetAddressStateSink(nullptr);
    g_Environment.Clear(false);
    g_Environment.SetNameLookupClock({});
    InstallAdapterStateSink(nullptr);
    m_Ready.store(false);
    return KV_Thread::ExitInstance();
}

// ---------------------------------------------------------------------------
// Frames

void Monitor::ServiceAdapter(int index)
{
    Adapter* adapter = m_AdapterSet ? m_AdapterSet->GetAdapter(index) : nullptr;
    if (adapter == nullptr)
        return;
    ServiceBatch(*adapter);
    WatchMemoryGrowth();
    if (!IsCaptureFile(*adapter) || !platform::W32N_IsAtEnd(adapter->GetDriverHandle()))
        return;
    // The end of a file is not signalled on the descriptor: the completions
    // released just before it are drained here, then the adapter leaves the
    // wait.
    Channel* channel = adapter->GetChannel();
    for (int empty = 0; channel != nullptr && empty < 2;) {
        const std::uint64_t before = channel->GetFramesReceived();
        ServiceBatch(*adapter);
        WatchMemoryGrowth();
        empty = channel->GetFramesReceived() == before ? empty + 1 : 0;
    }
    const int fd = adapter->GetSelectableFd();
    RemoveWaitHandle(fd);
    std::erase(m_WaitFds, fd);
    if (++m_OfflineEnded == m_OfflineAdapters && m_OfflineEnd)
        m_OfflineEnd();
}

void Monitor::ServiceBatch(Adapter& adapter)
{
    // The frames of one service are learnt at one time: the host table
    // reads the clock once for them.
    HostTable::Batch learning(g_Environment.GetHostTable());
    m_AdapterSet->OnEvent(adapter.GetFirstEventPosition());
}

void Monitor::OnFrame(const CapturedFrame& frame)
{
    Packet packet = Packet::FromFrame(frame);
    if (m_Clock->IsFrameTimed()) {
        // The ticks this frame's time passes come first: the frame belongs
        // to the sample after them.
        m_Clock->OnFrameTime(Timestamp::FromFileTime(frame.m_TimeStamp));
        RunDueTicks();
    }
    if (!m_DataSet)
        return;
    m_DataSet->AddPacket(packet);
    // Only this thread writes the count: a plain store, no locked add per
    // frame (other threads read it atomically).
    m_FramesAccounted.store(m_FramesAccounted.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

// ---------------------------------------------------------------------------
// Ticks

void Monitor::StartDataSetAtClock()
{
    if (!m_DataSetTimeless || !m_DataSet || m_Clock->Now().IsNull())
        return;
    m_DataSetTimeless = false;
    Guarded([&] { m_DataSet->Restart(kRestartFlags); });
}

void Monitor::EnableTicks()
{
    if (m_TicksEnabled)
        return;
    m_TicksEnabled = true;
    if (m_HousekeepingTimer)
        m_HousekeepingTimer->Enable();
    RunDueTicks();
}

void Monitor::RunDueTicks()
{
    // A tick that accounts nothing cannot come back here, but a handler
    // called from a tick might pump frames one day: never nest.
    if (!m_TicksEnabled || m_InTicks || !m_DataSet)
        return;
    StartDataSetAtClock();
    const Timestamp now = m_Clock->Now();
    if (now.IsNull())
        return;
    const TimeSpan span = m_DataSet->GetSampleSpan();
    if (m_NextTick.IsNull()) {
        // The first tick falls on the sample boundary the data set names
        // (the next one, or the one after when the next is less than half
        // a sample away); every later one a sample span after it.
        m_NextTick = now;
        m_NextTick.Add(m_DataSet->GetTimeToNextSample(now));
    }
    m_InTicks = true;
    int ticks = 0;
    while (m_NextTick.GetFileTime() <= now.GetFileTime()) {
        if (!m_Clock->IsFrameTimed() && ++ticks > kMaximumCatchUpTicks) {
            // Far behind: skip to the last grid point reached.
            const std::uint64_t behind = now.GetFileTime() - m_NextTick.GetFileTime();
            const std::uint64_t step = static_cast<std::uint64_t>(span.GetRaw());
            m_NextTick = Timestamp::FromFileTime(m_NextTick.GetFileTime() + behind / step * step);
        }
        const Timestamp at = m_NextTick;
        m_NextTick.Add(span);
        OnHousekeepingTimer(at);
    }
    m_InTicks = false;
    m_Clock->WakeAt(m_NextTick);
}

void Monitor::OnHousekeepingTimer(const Timestamp& now)
{
    CheckMemoryAtTick();
    Tick(now);
}

void Monitor::Tick(const Timestamp& now)
{
    const WorkStart started;
    m_TickCount.fetch_add(1);
    {
        // The replies of the tick reach each receiving thread in one post.
        ThreadMessageBatch replies;
        Guarded([&] {
            m_DataSet->CloseSample(now);
            TickPools(now);
            if (m_DataSet->IsIntervalOver(now)) {
                const WorkStart closing;
                try {
                    m_DataSet->AdvanceInterval();
                } catch (const std::bad_alloc&) {
                    // The ring moved on all the same: the summaries follow it
                    // before the exception is handled.
                    OnNewInterval();
                    throw;
                }
                OnNewInterval();
                KeepLongest(m_LongestIntervalCloseNs, closing);
            }
        });
        Guarded([&] { g_Environment.ExpireNameRequests(now); });
    }
    KeepLongest(m_LongestTickNs, started);
    if (m_TickHandler)
        m_TickHandler(now, *m_DataSet);
}

void Monitor::OnIpNameReply(std::uintptr_t wParam, std::intptr_t lParam)
{
    g_Environment.OnNameReply(Environment::ReplyIp, static_cast<std::uint32_t>(wParam),
                              static_cast<std::uint32_t>(lParam));
}

// ---------------------------------------------------------------------------
// Memory

void Monitor::StartMemoryWatch()
{
    std::uint64_t budget = m_MemoryBudget;
    std::unique_ptr<MemorySource> machine = std::move(m_MachineMemory);
    if (!machine)
        machine = std::make_unique<ProcMemorySource>();
    if (budget == 0) {
        const std::uint64_t left = machine->GetAvailable().value_or(0);
        budget = left == 0 ? 0 : ReadMemoryUsage() + left / kDefaultBudgetShare;
    }
    m_BudgetInForce.store(budget);
    if (budget == 0) {
        SetMemorySource(std::move(machine)); // nothing known: the machine's figures alone
        return;
    }
    SetMemorySource(std::make_unique<BudgetMemorySource>(std::move(machine), budget,
                                                         [this] { return ReadMemoryUsage(); }));
}

std::chrono::steady_clock::time_point Monitor::WallNow() const
{
    return m_WallClock ? m_WallClock() : std::chrono::steady_clock::now();
}

void Monitor::CheckMemoryAtTick()
{
    // Reading the figures opens and parses files of /proc: at most once per
    // spacing, however fast the ticks come.
    const auto now = WallNow();
    if (m_LastMemoryCheck && now - *m_LastMemoryCheck < kLeastTimeBetweenTickChecks)
        return;
    m_LastMemoryCheck = now;
    CheckMemory();
}

std::uint64_t Monitor::ReadMemoryUsage() const
{
    return m_MemoryUsage ? m_MemoryUsage() : ReadResidentSetSize();
}

void Monitor::WatchMemoryGrowth()
{
    if (MemoryGrowth::GetTotal() >= m_NextGrowthCheck)
        CheckMemoryOnGrowth();
}

void Monitor::CheckMemoryOnGrowth()
{
    // A pause (for memory or asked for) waits for the memory timer or a
    // resume; frames still draining from the ring change nothing here.
    if (!g_RunFlags.m_CaptureActive.load())
        return;
    // A figure that cannot be read counts as no room: the next look comes
    // after the least step.
    m_MemoryStatus.m_AvailPageFile = 0;
    m_LastMemoryCheck = WallNow();
    CheckMemory();
    const std::uint64_t step = std::clamp(m_MemoryStatus.m_AvailPageFile / 2, kLeastGrowthBetweenChecks,
                                          kMostGrowthBetweenChecks);
    m_NextGrowthCheck = MemoryGrowth::GetTotal() + step;
}

bool Monitor::CompactHeap()
{
    KV_Thread::CompactHeap();
    if (m_MemoryLevel < m_LevelMute)
        return true;
    g_RunFlags.m_TraceMute.store(true);
    if (m_MemoryLevel < m_LevelPause)
        return true;
    if (m_AdapterSet && m_AdapterSet->Pause(g_AllAdapters) && !m_PausedForMemory.exchange(true))
        SendNotification(&GetExceptionNotification(1)); // "CMemoryException"
    return false;
}

bool Monitor::ResetMemoryLevel()
{
    g_RunFlags.m_TraceMute.store(false);
    m_MemoryLevel = 0;
    if (!g_RunFlags.m_CaptureActive.load() && m_AdapterSet && m_PausedForMemory.load()) {
        m_AdapterSet->Resume(g_AllAdapters);
        m_PausedForMemory.store(false);
    }
    return true;
}

// ---------------------------------------------------------------------------
// Action pools

void Monitor::TickPools(const Timestamp& now)
{
    GetMonitorActionPools().Tick(now);
}

void Monitor::OnNewInterval()
{
    // The history ring gave the new current interval cleared copies of the
    // summary records of the one before; every summary counts into its own
    // from now on.
    IntervalData* current = m_DataSet ? m_DataSet->GetCurrentInterval() : nullptr;
    auto* set = current != nullptr ? dynamic_cast<IntervalSummarySet*>(&current->GetSummaries()) : nullptr;
    if (set == nullptr)
        return;
    MonitorActionPool& pool = GetMonitorActionPools().m_SummaryPool;
    MonitorActionPool::Position position = pool.GetStartPosition();
    while (MonitorAction* action = pool.GetNext(position))
        if (auto* summary = dynamic_cast<MonitorSummary*>(action))
            summary->OnNewInterval(*set);
}

void Monitor::ResetPools()
{
    // The frames of this sample so far belong to the time before the reset.
    if (m_DataSet)
        m_DataSet->DeliverSampleToActions();
    GetMonitorActionPools().ResetAll();
}

void Monitor::DeleteAllPools()
{
    GetMonitorActionPools().DeleteAll();
}

MonitorActionPool* Monitor::FindPool(std::uint32_t number)
{
    MonitorActionPools& pools = GetMonitorActionPools();
    switch (number & 0xFFF0u) {
    case WM_Trend_Install & 0xFFF0u: return &pools.m_TrendPool;
    case WM_Alarm_Install & 0xFFF0u: return &pools.m_AlarmPool;
    case WM_Conversation_Install & 0xFFF0u: return &pools.m_ConversationPool;
    case WM_Summary_Install & 0xFFF0u: return &pools.m_SummaryPool;
    default: return nullptr;
    }
}

// ---------------------------------------------------------------------------
// Thread messages

void Monitor::DispatchThreadMessage(ThreadMessage* message)
{
    using Handler = void (Monitor::*)(ThreadMessage&);
    Handler handler = nullptr;
    switch (message->m_Number) {
    case WM_Trend_Install:
    case WM_Alarm_Install:
    case WM_Conversation_Install:
    case WM_Summary_Install:
        // The actions counted so far get this sample's frames before the new
        // one joins them, so that it counts only frames that come after it.
        if (m_DataSet)
            Guarded([&] { m_DataSet->DeliverSampleToActions(); });
        HandleInstall(message, *FindPool(message->m_Number), m_AdapterSet.get(), m_DataSet.get(),
                      [this](std::exception_ptr exception) { ExceptionHandler(std::move(exception)); });
        return;
    case WM_Trend_Uninstall:
    case WM_Alarm_Uninstall:
    case WM_Conversation_Uninstall:
    case WM_Summary_Uninstall:
        HandleCancel(message, *FindPool(message->m_Number));
        return;
    case WM_Conversation_Modify:
        HandleModify(message, *FindPool(message->m_Number));
        return;
    case WM_General_Dump: handler = &Monitor::OnGeneralDump; break;
    case WM_Monitor_Start: handler = &Monitor::OnMonitorStart; break;
    case WM_Monitor_Stop: handler = &Monitor::OnMonitorStop; break;
    case WM_Monitor_Pause: handler = &Monitor::OnMonitorPause; break;
    case WM_Monitor_Unpause: handler = &Monitor::OnMonitorUnpause; break;
    case WM_Monitor_Reset: handler = &Monitor::OnMonitorReset; break;
    case WM_Monitor_Restart: handler = &Monitor::OnMonitorRestart; break;
    case WM_Monitor_Rescan: handler = &Monitor::OnMonitorRescan; break;
    case WM_Monitor_Lookup: handler = &Monitor::OnMonitorLookup; break;
    case WM_Monitor_CaptureOn: handler = &Monitor::OnMonitorCaptureOn; break;
    case WM_Monitor_CaptureOff: handler = &Monitor::OnMonitorCaptureOff; break;
    case WM_Monitor_MacOnly: handler = &Monitor::OnMonitorMacOnly; break;
    case WM_State_Announce: handler = &Monitor::OnStateAnnounce; break;
    case WM_State_IntegrityCheck: handler = &Monitor::OnStateIntegrityCheck; break;
    default:
        // The general command and reply, the update numbers that travel the
        // other way, and anything unknown: received, finished and freed.
        KV_Thread::DispatchThreadMessage(message);
        return;
    }
    HandleThreadMessage(message, [this, handler](ThreadMessage& received) {
        Guarded([&] { (this->*handler)(received); });
    });
}

namespace {

const AdapterList& ListOf(const ThreadMessage& message)
{
    const auto* control = dynamic_cast<const MonitorControlMessage*>(&message);
    return control ? control->GetAdapters() : g_AllAdapters;
}

} // namespace

void Monitor::OnGeneralDump(ThreadMessage& message)
{
    const auto* general = dynamic_cast<GeneralThreadMessage*>(&message);
    if (general == nullptr)
        return;
    switch (general->m_Value) {
    case 0:
        g_Environment.CheckIntegrity(3, true);
        g_Environment.CheckIntegrity(5, true);
        g_Environment.CheckIntegrity(1, true);
        g_ThreadMessagePool.Dump(0);
        g_ThreadPool.Dump(0);
        break;
    case 1: g_ThreadMessagePool.Dump(0); break;
    case 2: g_ThreadPool.Dump(0); break;
    case 3: g_Environment.CheckIntegrity(1, true); break;
    case 4: g_Environment.CheckIntegrity(3, true); break;
    case 6: g_Environment.CheckIntegrity(5, true); break;
    default: break;
    }
}

void Monitor::OnMonitorStart(ThreadMessage& message)
{
    if (!m_AdapterSet)
        return;
    m_AdapterSet->Start(ListOf(message));
    if (message.m_ReplyRequested) {
        auto answer = std::make_unique<MonitorControlStartMessage>(false, true);
        for (int index = 0; index < m_AdapterSet->GetCount(); ++index)
            if (m_AdapterSet->GetAdapter(index)->GetState() == AdapterInfo::StateRunning)
                answer->AddValue(static_cast<std::uint16_t>(index));
        // Sent: the request counts as answered. Not sent: the answer is
        // freed there and FinishHandling copies the request back instead.
        message.ReplyToSender(std::move(answer));
    }
    // The first start starts the ticks; later ones leave them alone.
    EnableTicks();
}

void Monitor::OnMonitorStop(ThreadMessage& message)
{
    if (!m_AdapterSet)
        return;
    m_AdapterSet->Stop(ListOf(message));
    m_AdapterSet->AfterStop(ListOf(message));
}

void Monitor::OnMonitorPause(ThreadMessage& message)
{
    if (m_AdapterSet)
        m_AdapterSet->Pause(ListOf(message));
}

void Monitor::OnMonitorUnpause(ThreadMessage& message)
{
    if (m_AdapterSet)
        m_AdapterSet->Resume(ListOf(message));
}

void Monitor::ResumeAfterClearing(const AdapterList& list)
{
    if (!m_AdapterSet)
        return;
    Guarded([&] { m_AdapterSet->Resume(list); });
    if (g_RunFlags.m_CaptureActive.load()) {
        m_PausedForMemory.store(false);
        m_MemoryLevel = 0;
        g_RunFlags.m_TraceMute.store(false);
    }
}

void Monitor::OnMonitorReset(ThreadMessage& message)
{
    const AdapterList& list = ListOf(message);
    Guarded([&] {
        if (m_AdapterSet) {
            m_AdapterSet->Pause(list);
            m_AdapterSet->AfterStop(list);
        }
        const auto* reset = dynamic_cast<const MonitorControlResetMessage*>(&message);
        if (m_DataSet)
            m_DataSet->Reset(reset ? reset->GetFlags() : MonitorControlResetMessage::kDefaultResetFlags);
        if (message.m_ReplyRequested)
            message.CloneAndReply();
        ResetPools();
    });
    ResumeAfterClearing(list);
}

void Monitor::OnMonitorRestart(ThreadMessage& message)
{
    const AdapterList& list = ListOf(message);
    Guarded([&] {
        if (m_AdapterSet && list.empty()) {
            m_AdapterSet->Pause(g_AllAdapters);
            m_AdapterSet->AfterStop(g_AllAdapters);
        }
        // What was posted before this restart is dropped on arrival; what
        // was posted after it (an install queued behind it) and the reply
        // made below are delivered.
        g_ThreadMessagePool.SetStatesSentBefore(message.m_SendSequence.load(), kDiscardMark);
        if (m_DataSet)
            m_DataSet->Restart(kRestartFlags);
        if (message.m_ReplyRequested)
            message.CloneAndReply();
        DeleteAllPools();
        // Every conversation set is empty now: the tuples can go.
        g_Environment.Reset();
        // Only the compaction: the load shedding of the memory watch would
        // pause the capture that this restart is about to resume.
        KV_Thread::CompactHeap();
    });
    ResumeAfterClearing(g_AllAdapters);
}

void Monitor::OnMonitorRescan(ThreadMessage& message)
{
    Guarded([&] {
        if (m_AdapterSet) {
            m_AdapterSet->Pause(g_AllAdapters);
            m_AdapterSet->AfterStop(g_AllAdapters);
        }
        g_ThreadMessagePool.SetStatesSentBefore(message.m_SendSequence.load(), kDiscardMark);
        if (m_DataSet)
            m_DataSet->Restart(kRestartFlags);
        DeleteAllPools();
        // Nothing may point at the old adapters when they go: the tuples
        // and hosts are dropped first.
        g_Environment.Reset();
        CloseAdapters();
        // The new set reports itself as at the start (ahead of the reply);
        // the application answers with the adapters to start.
        OpenAdapters();
        g_Environment.ReplaceAdapters(m_AdapterSet.get());
        if (message.m_ReplyRequested)
            message.CloneAndReply();
        KV_Thread::CompactHeap();
    });
}

void Monitor::CloseAdapters()
{
    if (!m_AdapterSet)
        return;
    for (int index = 0; index < m_AdapterSet->GetCount(); ++index) {
        const int fd = m_AdapterSet->GetAdapter(index)->GetSelectableFd();
        if (fd >= 0 && std::find(m_WaitFds.begin(), m_WaitFds.end(), fd) != m_WaitFds.end()) {
            RemoveWaitHandle(fd);
            std::erase(m_WaitFds, fd);
        }
    }
    m_AdapterSet.reset();
    m_OfflineAdapters = 0;
    m_OfflineEnded = 0;
}

void Monitor::OnMonitorLookup(ThreadMessage& message)
{
    if (const auto* lookup = dynamic_cast<const MonitorControlLookupMessage*>(&message))
        g_Environment.SetNameLookup(static_cast<int>(lookup->m_KindMask), lookup->m_LookupOn);
}

void Monitor::OnMonitorCaptureOn(ThreadMessage& message)
{
    if (!m_AdapterSet)
        return;
    // The message's copy of the settings replaces the one before: files are
    // opened only with what this request says.
    const auto* capture = dynamic_cast<const MonitorControlStartCaptureMessage*>(&message);
    m_AdapterSet->SetCaptureSettings(capture ? capture->GetSettings() : CaptureSettings());
    m_AdapterSet->OpenDumps(ListOf(message));
}

void Monitor::OnMonitorCaptureOff(ThreadMessage& message)
{
    if (m_AdapterSet)
        m_AdapterSet->CloseDumps(ListOf(message));
}

void Monitor::OnMonitorMacOnly(ThreadMessage& message)
{
    if (auto* macOnly = dynamic_cast<MonitorControlMacOnlyMessage*>(&message))
        g_Environment.GetHostTable().SetMacOnlyAddresses(std::move(*macOnly->TakeAddresses()), macOnly->m_Reverse);
}

void Monitor::OnStateAnnounce(ThreadMessage& message)
{
    if (const auto* announce = dynamic_cast<const MonitorStateAnnounceMessage*>(&message))
        announce->Apply(g_RunFlags, g_SeparateAnnounce);
}

void Monitor::OnStateIntegrityCheck(ThreadMessage& message)
{
    if (const auto* check = dynamic_cast<const MonitorStateIntegrityCheckMessage*>(&message))
        check->Apply(g_RunFlags);
}
