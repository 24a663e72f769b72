// The headless harness of the monitor thread: the test thread plays the
// user-interface thread (registered as g_ThreadPool's main thread), starts a
// Monitor on capture-file adapters with a clock that follows the frames (and
// that the test can move on), sends control and action messages, and
// collects what comes back. What the monitor thread knows is read through
// its tick handler, on the monitor thread, into records guarded here.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "capture/accounting/ActiveDataSet.h"
#include "capture/accounting/IntervalData.h"
#include "foundation/RunFlags.h"
#include "foundation/ThreadMessage.h"
#include "monitor/Monitor.h"
#include "monitor/MonitorControlMessage.h"
#include "monitor/MonitorStateMessage.h"
#include "tests/foundation/FakeApplication.h"
#include "tests/monitor/CountingAction.h"
#include "tests/support/TempHome.h"
#include "tools/pcapgen/FrameGenerator.h"

namespace monitor_harness {

// Microseconds of a file time.
inline std::uint64_t Microseconds(const Timestamp& time)
{
    return (time.GetFileTime() - 116444736000000000ULL) / 10;
}
inline Timestamp FromMicroseconds(std::uint64_t microseconds)
{
    return Timestamp::FromFileTime(microseconds * 10 + 116444736000000000ULL);
}

// A 500 ms boundary of the Unix time scale (and so of the file-time one).
inline constexpr std::uint64_t kBoundaryUs = 1'790'000'000'000'000ULL; // a multiple of 500'000
inline constexpr std::uint64_t kSampleUs = 500'000;

// `count` generated frames (none cut short), the first at `startUs`, then
// one every `gapUs`.
inline std::vector<pcapgen::Frame> EvenFrames(std::uint32_t count, std::uint64_t startUs, std::uint64_t gapUs,
                                              std::uint32_t hosts = 8, std::uint64_t seed = 7)
{
    pcapgen::Options options;
    options.m_Frames = count;
    options.m_Hosts = hosts;
    options.m_TruncatePercent = 0;
    options.m_Seed = seed;
    std::vector<pcapgen::Frame> frames = pcapgen::GenerateFrames(options);
    for (std::size_t i = 0; i < frames.size(); ++i)
        frames[i].m_TimeMicroseconds = startUs + i * gapUs;
    return frames;
}

// `count` frames of new stations (every frame a SYN between two stations
// never seen before), all with the time stamp `atUs`: the capture's clock
// never reaches a tick however many stations they bring.
inline std::vector<pcapgen::Frame> NewStationFlood(std::uint32_t count, std::uint64_t atUs)
{
    pcapgen::Options options;
    options.m_Frames = count;
    std::vector<pcapgen::Frame> frames = pcapgen::GenerateNewStationFrames(options);
    pcapgen::RetimeFrames(frames, atUs, 0, options.m_Seed);
    return frames;
}

// A folder of its own under the system's temporary folder, removed at the end;
// KORVANE_HOME points into it meanwhile.
class ScratchFolder : public TempHome {
public:
    ScratchFolder() : TempHome("korvane-monitor") {}
    std::string Write(const std::string& name, const std::vector<pcapgen::Frame>& frames) const
    {
        const std::string path = TempHome::Path(name).string();
        std::string error;
        return pcapgen::WritePcapFile(path, frames, error) ? path : std::string();
    }
    std::string Path() const { return TempHome::Path().string(); }
};

// What the test thread received, in order.
struct Received {
    std::uint32_t m_Number = 0;
    std::int32_t m_Id = 0;
    std::vector<std::uint16_t> m_Adapters; // control messages
    std::int32_t m_EventCode = 0;          // adapters message
    int m_AdapterCount = 0;                // adapters message
    std::uint64_t m_Action = 0;            // action replies: the identifier
    std::int64_t m_Frames = -1;            // counting replies
};

// One tick as the monitor thread saw it.
struct TickRecord {
    Timestamp m_Time;
    std::uint64_t m_LatestFrames = 0;
    std::uint64_t m_LatestOctets = 0;
    std::uint64_t m_TotalFrames = 0;
};

class MonitorHarness {
public:
    explicit MonitorHarness(std::vector<std::string> deviceNames, const Timestamp& clockStart = Timestamp())
        : m_Clock(std::make_shared<FrameMonitorClock>(clockStart))
        , m_MonitorClock(m_Clock)
        , m_DeviceNames(std::move(deviceNames))
    {
        g_RunFlags.m_ShuttingDown.store(false);
        m_Application.m_Handler = [this](ThreadMessage& message) { Collect(message); };
    }
    // On the program's steady clock (live adapters); Clock() is not used.
    MonitorHarness(std::vector<std::string> deviceNames, std::shared_ptr<MonitorClock> clock)
        : m_Clock(std::make_shared<FrameMonitorClock>())
        , m_MonitorClock(std::move(clock))
        , m_DeviceNames(std::move(deviceNames))
    {
        g_RunFlags.m_ShuttingDown.store(false);
        m_Application.m_Handler = [this](ThreadMessage& message) { Collect(message); };
    }
    ~MonitorHarness() { Stop(); }

    // Before Start: settings of the monitor.
    std::function<void(Monitor&)> m_Configure;
    // Before Start: the history span the monitor is made with.
    TimeSpan m_HistorySpan{Monitor::kApplicationHistoryMs, TimeUnitMilliseconds};
    // Before Start: whether every tick is noted for Ticks() and AdvanceTo
    // (a run of many hours that measures the heap leaves them out).
    bool m_RecordTicks = true;
    // Called on the test thread for every message received (after Collect).
    std::function<void(ThreadMessage&)> m_OnMessage;
    // Called on the monitor thread at the end of every tick (after the
    // harness has noted the tick), with the tick's time and the data set.
    std::function<void(const Timestamp&, const ActiveDataSet&)> m_OnTick;

    bool Start()
    {
        m_Monitor = new Monitor(&m_Application, m_HistorySpan, m_MonitorClock);
        m_Monitor->SetDeviceNames(m_DeviceNames);
        m_Monitor->SetOfflineEndHandler([this] { m_FileEnded.store(true); });
        m_Monitor->SetTickHandler([this, keepTicks = m_RecordTicks](const Timestamp& now, const ActiveDataSet& data) {
            if (!keepTicks) {
                if (m_OnTick)
                    m_OnTick(now, data);
                return;
            }
            std::lock_guard lock(m_Lock);
            TickRecord record;
            record.m_Time = now;
            record.m_LatestFrames = data.GetLatestSample().GetTotalTraffic().GetPackets();
            record.m_LatestOctets = data.GetLatestSample().GetTotalTraffic().GetOctets();
            record.m_TotalFrames = data.GetTotal().GetTotalTraffic().GetPackets();
            m_Ticks.push_back(record);
            if (m_OnTick)
                m_OnTick(now, data);
        });
        if (m_Configure)
            m_Configure(*m_Monitor);
        if (!StartMonitorThread(m_Monitor)) {
            delete m_Monitor;
            m_Monitor = nullptr;
            return false;
        }
        return true;
    }

    // Stops and frees the monitor; messages left in flight are reclaimed.
    void Stop()
    {
        if (m_Monitor == nullptr)
            return;
        StopMonitorThread(m_Monitor);
        m_Monitor = nullptr;
        m_Application.Pump();
        g_ThreadMessagePool.Reclaim();
    }

    // Sends a message to the monitor; the harness keeps it when that fails.
    template <class Message>
    bool Send(std::unique_ptr<Message> message)
    {
        return SendOwned(message, m_Monitor);
    }
    // A start request (reply, receiver deletes) for the listed adapters.
    bool SendStart(std::vector<std::uint16_t> adapters = {})
    {
        auto start = std::make_unique<MonitorControlStartMessage>(true, true);
        for (const std::uint16_t index : adapters)
            start->AddValue(index);
        return Send(std::move(start));
    }

    // Pumps the test thread's queue until the condition holds (checked
    // after every pump); false after `timeoutMs`.
    bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 20000)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            m_Application.Pump();
            if (condition())
                return true;
            if (std::chrono::steady_clock::now() >= end)
                return false;
            m_Application.WaitAndPump(10);
            if (condition())
                return true;
        }
    }
    // Waits for the first message of the number.
    const Received* WaitForMessage(std::uint32_t number, int timeoutMs = 20000)
    {
        const Received* found = nullptr;
        WaitFor([&] { return (found = Find(number)) != nullptr; }, timeoutMs);
        return found;
    }
    bool WaitForFileEnd(int timeoutMs = 60000)
    {
        return WaitFor([this] { return m_FileEnded.load(); }, timeoutMs);
    }
    // Moves the clock on and waits until the monitor has ticked up to it
    // (the tick at `time` included, when it lies on the grid).
    bool AdvanceTo(const Timestamp& time, int timeoutMs = 20000)
    {
        m_Clock->AdvanceTo(time);
        return WaitFor(
            [&] {
                const std::uint64_t step = kSampleUs * 10;
                const std::uint64_t lastGrid = time.GetFileTime() / step * step;
                std::lock_guard lock(m_Lock);
                return !m_Ticks.empty() && m_Ticks.back().m_Time.GetFileTime() >= lastGrid;
            },
            timeoutMs);
    }

    // Shows that everything sent to the monitor so far has been handled and
    // its answers collected: a general command that asks for a reply goes
    // behind them in the monitor's queue, which answers it only after it
    // has handled them, and its answer comes back behind whatever the
    // monitor posted meanwhile. Pumps until that answer is back; false
    // when the monitor is not running or the deadline passes first (the
    // deadline only catches a hung monitor, it measures nothing).
    [[nodiscard]] bool Settle(int timeoutMs = 20000)
    {
        auto echo = std::make_unique<GeneralThreadMessage>(WM_General_Command, 0, true, true);
        m_SettleId = echo->m_Id;
        m_Settled = false;
        if (m_Monitor == nullptr || !Send(std::move(echo)))
            return false;
        return WaitFor([this] { return m_Settled; }, timeoutMs);
    }
    // Waits, without taking anything from the test thread's queue, until the
    // condition holds; false after `timeoutMs`.
    [[nodiscard]] static bool WaitWithoutPumping(const std::function<bool()>& condition, int timeoutMs = 20000)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!condition()) {
            if (std::chrono::steady_clock::now() >= end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    const Received* Find(std::uint32_t number) const
    {
        for (const Received& received : m_Received)
            if (received.m_Number == number)
                return &received;
        return nullptr;
    }
    // The frame counts of the updates of an action, in order.
    std::vector<std::int64_t> Updates(std::uint32_t number, std::uint64_t action) const
    {
        std::vector<std::int64_t> frames;
        for (const Received& received : m_Received)
            if (received.m_Number == number && received.m_Action == action)
                frames.push_back(received.m_Frames);
        return frames;
    }
    int Count(std::uint32_t number) const
    {
        int count = 0;
        for (const Received& received : m_Received)
            count += received.m_Number == number ? 1 : 0;
        return count;
    }
    std::vector<TickRecord> Ticks()
    {
        std::lock_guard lock(m_Lock);
        return m_Ticks;
    }

    Monitor* GetMonitor() const { return m_Monitor; }
    FrameMonitorClock& Clock() { return *m_Clock; }
    MonitorClock& GetMonitorClock() { return *m_MonitorClock; }
    FakeApplication& Application() { return m_Application; }

    std::vector<Received> m_Received;
    std::atomic<bool> m_FileEnded{false};

private:
    void Collect(ThreadMessage& message)
    {
        // The answer to Settle is the harness's own: no test sees it.
        if (message.m_Number == WM_General_Command && message.m_Id == m_SettleId) {
            m_Settled = true;
            return;
        }
        Received received;
        received.m_Number = message.m_Number;
        received.m_Id = message.m_Id;
        if (const auto* control = dynamic_cast<const MonitorControlMessage*>(&message))
            received.m_Adapters = control->GetAdapters();
        if (const auto* adapters = dynamic_cast<const MonitorStateAdaptersMessage*>(&message)) {
            received.m_EventCode = adapters->GetEventCode();
            received.m_AdapterCount = adapters->GetAdapterInfo().GetCount();
        }
        if (const auto* reply = dynamic_cast<const MonitorActionReplyMessage*>(&message)) {
            if (reply->GetReply() != nullptr)
                received.m_Action = reply->GetReply()->GetIdentifier();
            if (const auto* counting = dynamic_cast<const CountingReply*>(reply->GetReply()))
                received.m_Frames = counting->m_Frames;
        }
        m_Received.push_back(received);
        if (m_OnMessage)
            m_OnMessage(message);
    }

    FakeApplication m_Application;
    std::shared_ptr<FrameMonitorClock> m_Clock;
    std::shared_ptr<MonitorClock> m_MonitorClock;
    std::vector<std::string> m_DeviceNames;
    Monitor* m_Monitor = nullptr;
    // The pending Settle's message and whether its answer is back (test
    // thread only).
    std::int32_t m_SettleId = 0;
    bool m_Settled = false;
    std::mutex m_Lock;
    std::vector<TickRecord> m_Ticks;
};

} // namespace monitor_harness
