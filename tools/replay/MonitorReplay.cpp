// The monitor thread on a capture file, driven from the calling thread.
#include "tools/replay/MonitorReplay.h"

#include <pcap/pcap.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>

#include "capture/accounting/ActiveDataSet.h"
#include "capture/accounting/IntervalData.h"
#include "foundation/ApplicationServices.h"
#include "foundation/ThreadPool.h"
#include "monitor/Monitor.h"
#include "monitor/MonitorActionMessage.h"
#include "monitor/MonitorControlMessage.h"
#include "monitor/MonitorStateMessage.h"
#include "platform/Poller.h"
#include "tools/replay/CaptureReplay.h"

namespace replay {
namespace {

// The calling thread as the application: g_ThreadPool's main thread.
class ReplayApplication final : public ApplicationServices {
public:
    ReplayApplication()
    {
        AttachCurrentThread();
        g_ThreadPool.AddThread(this);
        g_ThreadPool.m_MainThread.store(this);
    }
    ~ReplayApplication() override
    {
        g_ThreadPool.RemoveThread(this);
        DetachThread();
    }

    // Handles what is queued (waiting up to timeoutMs for the first entry).
    void Pump(int timeoutMs, const std::function<void(ThreadMessage&)>& handler)
    {
        platform::WaitReadable(GetQueue().fd(), timeoutMs);
        while (const auto entry = GetQueue().Get()) {
            if (entry->number == WM_General_Notify)
                OnGeneralNotify(GetThreadMessage(*entry));
            else
                HandleThreadMessage(*entry, handler);
        }
    }
};

// Whether the file at `path` is a pcapng file (it starts with a section
// header block); false for anything else, and for what is not a regular
// file, which is read once only.
bool IsPcapNg(const std::string& path)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return false;
    std::ifstream in(path, std::ios::binary);
    char magic[4] = {};
    return in.read(magic, sizeof magic) && std::memcmp(magic, "\x0A\x0D\x0D\x0A", sizeof magic) == 0;
}

// The time of a capture's first frame: read from the file's first record
// (pcap and pcapng), else by reading it through the engine (snoop).
Timestamp FirstFrameTime(const std::string& path)
{
    char error[PCAP_ERRBUF_SIZE] = {};
    if (pcap_t* file = pcap_open_offline_with_tstamp_precision(path.c_str(), PCAP_TSTAMP_PRECISION_NANO, error)) {
        pcap_pkthdr* header = nullptr;
        const u_char* data = nullptr;
        Timestamp first;
        if (pcap_next_ex(file, &header, &data) == 1) {
            // A pcap record's seconds are unsigned (up to 2106); libpcap
            // gives those past 2038 as negative numbers.
            const std::uint64_t seconds = IsPcapNg(path) ? static_cast<std::uint64_t>(header->ts.tv_sec)
                                                         : static_cast<std::uint32_t>(header->ts.tv_sec);
            first = Timestamp::FromFileTime(116444736000000000ULL + seconds * 10'000'000ULL +
                                            static_cast<std::uint64_t>(header->ts.tv_usec) / 100);
        }
        pcap_close(file);
        return first;
    }
    Timestamp first;
    std::string ignored;
    ReplayCaptureFile(
        path,
        [&first](const CapturedFrame& frame) {
            if (first.IsNull())
                first = Timestamp::FromFileTime(frame.m_TimeStamp);
        },
        ignored);
    return first;
}

} // namespace

std::string FormatIsoUtcMilliseconds(const Timestamp& time)
{
    const std::time_t seconds = time.GetCTime();
    std::tm parts{};
    if (gmtime_r(&seconds, &parts) == nullptr)
        return std::string();
    char text[40];
    const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &parts);
    const unsigned milliseconds = static_cast<unsigned>(time.GetFileTime() / 10'000 % 1000);
    char tail[16];
    std::snprintf(tail, sizeof tail, ".%03uZ", milliseconds);
    return std::string(text, length) + tail;
}

bool RunMonitorReplay(const MonitorReplayOptions& options, MonitorReplayResult& result)
{
    ReplayApplication application;
    auto clock = std::make_shared<FrameMonitorClock>(FirstFrameTime(options.m_Path));
    auto* monitor = new Monitor(&application, TimeSpan(Monitor::kApplicationHistoryMs, TimeUnitMilliseconds), clock);
    monitor->SetDeviceNames({"file:" + options.m_Path});
    monitor->SetMemoryBudget(options.m_MemoryBudget);

    std::atomic<bool> ended{false};
    std::chrono::steady_clock::time_point endedAt;
    monitor->SetOfflineEndHandler([&] {
        endedAt = std::chrono::steady_clock::now();
        ended.store(true);
    });
    std::mutex rowsLock;
    std::string rows;
    // The time of the latest tick (a file time), read by this thread to know
    // when the monitor has closed the last sample.
    std::atomic<std::uint64_t> lastTick{0};
    monitor->SetTickHandler([&](const Timestamp& now, const ActiveDataSet& data) {
        if (options.m_Out) {
            const TrafficData traffic = data.GetLatestSample().GetTotalTraffic();
            std::ostringstream row;
            row << FormatIsoUtcMilliseconds(now) << ',' << traffic.GetPackets() << ',' << traffic.GetOctets() << '\n';
            std::lock_guard lock(rowsLock);
            rows += row.str();
        }
        // Last: once this thread sees the time, the tick's row is in place.
        lastTick.store(now.GetFileTime());
    });
    if (!StartMonitorThread(monitor)) {
        delete monitor;
        result.m_Error = "the monitor thread does not start";
        return false;
    }

    bool announced = false, answered = false;
    int adapters = 0;
    std::vector<std::uint16_t> running;
    const auto handler = [&](ThreadMessage& message) {
        if (const auto* state = dynamic_cast<const MonitorStateAdaptersMessage*>(&message)) {
            announced = true;
            adapters = state->GetAdapterInfo().GetCount();
            if (options.m_Out) {
                *options.m_Out << "adapters,event " << state->GetEventCode();
                for (int i = 0; i < adapters; ++i)
                    *options.m_Out << ',' << i << ' ' << state->GetAdapterInfo().GetInfo(i)->m_DeviceName;
                *options.m_Out << '\n';
            }
        } else if (message.m_Number == WM_Monitor_Start) {
            answered = true;
            if (const auto* start = dynamic_cast<const MonitorControlMessage*>(&message))
                running = start->GetAdapters();
            if (options.m_Out) {
                *options.m_Out << "start";
                for (const std::uint16_t index : running)
                    *options.m_Out << ',' << index;
                *options.m_Out << '\n' << kMonitorRowsHeader << '\n';
            }
        } else if (dynamic_cast<const MonitorActionReplyMessage*>(&message)) {
            ++result.m_Replies;
            if (options.m_OnReply)
                options.m_OnReply(message);
        }
    };
    const auto flushRows = [&] {
        if (!options.m_Out || !answered)
            return;
        std::lock_guard lock(rowsLock);
        *options.m_Out << rows;
        rows.clear();
    };
    const auto stop = [&] {
        StopMonitorThread(monitor);
        application.Pump(0, [](ThreadMessage&) {});
        g_ThreadMessagePool.Reclaim();
    };

    while (!announced)
        application.Pump(1000, handler);
    if (running.empty() && adapters == 0) {
        stop();
        result.m_Error = options.m_Path + ": cannot open as a capture file";
        return false;
    }
    if (options.m_MakeRequests) {
        for (std::unique_ptr<ThreadMessage>& request : options.m_MakeRequests(*clock))
            SendOwned(request, monitor);
    }
    const auto started = std::chrono::steady_clock::now();
    auto start = std::make_unique<MonitorControlStartMessage>(true, true);
    SendOwned(start, monitor);
    // Nothing frees memory during a replay: capture paused at the budget
    // for this long ends the run, incomplete.
    constexpr auto kPausedTooLong = std::chrono::seconds(5);
    std::chrono::steady_clock::time_point pausedSince{};
    while (!ended.load()) {
        application.Pump(100, handler);
        flushRows();
        if (!monitor->IsPausedForMemory()) {
            pausedSince = {};
        } else if (pausedSince == std::chrono::steady_clock::time_point{}) {
            pausedSince = std::chrono::steady_clock::now();
        } else if (std::chrono::steady_clock::now() - pausedSince > kPausedTooLong) {
            result.m_Frames = monitor->GetFramesAccounted();
            result.m_Ticks = monitor->GetTickCount();
            const std::uint64_t budget = monitor->GetMemoryBudget();
            stop();
            result.m_Error = options.m_Path + ": capture paused at the memory budget (" +
                             std::to_string(budget >> 20) + " MiB) after " + std::to_string(result.m_Frames) +
                             " frames; the output is incomplete";
            return false;
        }
    }
    // The frames after the last tick make a partial sample: closed at the
    // next grid point. The monitor ticks at every grid point the clock
    // reaches, so it is done once it has ticked within the last sample
    // span of the advanced clock (whatever ticks of the frames' own time
    // were still to come when the end was seen).
    const TimeSpan sample(500, TimeUnitMilliseconds);
    const TimeSpan advance = options.m_AdvanceAfterEnd.GetRaw() > sample.GetRaw() ? options.m_AdvanceAfterEnd : sample;
    // A capture without frames gives the clock no time: no tick is coming.
    const bool timed = !clock->Now().IsNull();
    clock->Advance(advance);
    const std::uint64_t closedAfter = clock->Now().GetFileTime() - static_cast<std::uint64_t>(sample.GetRaw());
    for (int i = 0; timed && i < 6000 && lastTick.load() <= closedAfter; ++i)
        application.Pump(10, handler);
    application.Pump(0, handler);
    flushRows();

    result.m_Frames = monitor->GetFramesAccounted();
    result.m_Ticks = monitor->GetTickCount();
    result.m_Seconds = std::chrono::duration<double>(endedAt - started).count();
    result.m_LongestTickNs = monitor->GetLongestTickNs();
    result.m_LongestIntervalCloseNs = monitor->GetLongestIntervalCloseNs();
    stop();
    if (running.empty()) {
        result.m_Error = options.m_Path + ": capture did not start";
        return false;
    }
    return true;
}

} // namespace replay
