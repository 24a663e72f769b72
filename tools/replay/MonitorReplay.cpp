// The monitor thread on a capture file, driven from the calling thread.
#include "tools/replay/MonitorReplay.h"

#include <fcntl.h>
#include <pcap/pcap.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "capture/accounting/ActiveDataSet.h"
#include "capture/accounting/IntervalData.h"
#include "foundation/ApplicationServices.h"
#include "foundation/ThreadPool.h"
#include "monitor/Monitor.h"
#include "monitor/MonitorActionMessage.h"
#include "monitor/MonitorControlMessage.h"
#include "monitor/MonitorStateMessage.h"
#include "platform/Poller.h"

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

// The bytes read from the start of a capture, kept so that they can be
// handed on again. As a stdio stream (fopencookie) it gives the kept bytes
// first and then reads on from the descriptor, keeping what it reads.
struct CaptureHead {
    int m_Fd = -1;
    std::string m_Bytes;
    std::size_t m_Served = 0; // how much of m_Bytes the stream has given

    // Reads on until at least `count` bytes are kept; false when the capture
    // ends (or fails) before.
    bool Fill(std::size_t count)
    {
        char buffer[4096];
        while (m_Bytes.size() < count) {
            const ssize_t got = ReadSome(buffer, sizeof buffer);
            if (got <= 0)
                return false;
        }
        return true;
    }

    ssize_t ReadSome(char* buffer, std::size_t size)
    {
        ssize_t got = -1;
        do {
            got = ::read(m_Fd, buffer, size);
        } while (got < 0 && errno == EINTR);
        if (got > 0)
            m_Bytes.append(buffer, static_cast<std::size_t>(got));
        return got;
    }

    static ssize_t StreamRead(void* cookie, char* buffer, std::size_t size)
    {
        auto* head = static_cast<CaptureHead*>(cookie);
        if (head->m_Served == head->m_Bytes.size()) {
            const ssize_t got = head->ReadSome(buffer, size);
            if (got > 0)
                head->m_Served += static_cast<std::size_t>(got);
            return got;
        }
        const std::size_t n = std::min(size, head->m_Bytes.size() - head->m_Served);
        std::memcpy(buffer, head->m_Bytes.data() + head->m_Served, n);
        head->m_Served += n;
        return static_cast<ssize_t>(n);
    }
    static int StreamClose(void*) { return 0; } // the descriptor stays open
};

std::uint32_t BigEndian32(const std::string& bytes, std::size_t at)
{
    const auto byte = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])); };
    return byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
}

// The time of a capture's first frame, read from its start (pcap and
// pcapng through libpcap, snoop from its first record's head); null when
// it has none. Whatever was read stays in `head`.
Timestamp FirstFrameTime(CaptureHead& head)
{
    constexpr std::uint64_t kUnixEpoch = 116444736000000000ULL; // 1970 as a file time
    if (!head.Fill(8))
        return {};
    if (std::memcmp(head.m_Bytes.data(), "snoop\0\0\0", 8) == 0) {
        // 16-byte file header, then the record head: lengths, drops,
        // seconds and microseconds, big-endian.
        if (!head.Fill(40))
            return {};
        return Timestamp::FromFileTime(kUnixEpoch + BigEndian32(head.m_Bytes, 32) * 10'000'000ULL +
                                       BigEndian32(head.m_Bytes, 36) * 10ULL);
    }
    const bool pcapNg = std::memcmp(head.m_Bytes.data(), "\x0A\x0D\x0D\x0A", 4) == 0;
    std::FILE* stream =
        fopencookie(&head, "rb", cookie_io_functions_t{CaptureHead::StreamRead, nullptr, nullptr, CaptureHead::StreamClose});
    if (stream == nullptr)
        return {};
    char error[PCAP_ERRBUF_SIZE] = {};
    pcap_t* file = pcap_fopen_offline_with_tstamp_precision(stream, PCAP_TSTAMP_PRECISION_NANO, error);
    if (file == nullptr) {
        std::fclose(stream);
        return {};
    }
    Timestamp first;
    pcap_pkthdr* header = nullptr;
    const u_char* data = nullptr;
    if (pcap_next_ex(file, &header, &data) == 1) {
        // A pcap record's seconds are unsigned (up to 2106); libpcap gives
        // those past 2038 as negative numbers.
        const std::uint64_t seconds = pcapNg ? static_cast<std::uint64_t>(header->ts.tv_sec)
                                             : static_cast<std::uint32_t>(header->ts.tv_sec);
        first = Timestamp::FromFileTime(kUnixEpoch + seconds * 10'000'000ULL +
                                        static_cast<std::uint64_t>(header->ts.tv_usec) / 100);
    }
    pcap_close(file); // closes the stream, not the descriptor
    return first;
}

// Hands a capture that can be read only once (a pipe, the standard input
// on a pipe) to the monitor whole: the bytes read to learn its first
// frame's time, then the rest as it comes, through a pipe of its own that a
// thread fills. The monitor opens the read end by its path.
class CaptureRelay {
public:
    CaptureRelay() = default;
    CaptureRelay(const CaptureRelay&) = delete;
    CaptureRelay& operator=(const CaptureRelay&) = delete;
    ~CaptureRelay()
    {
        if (m_Thread.joinable()) {
            const std::uint64_t one = 1;
            [[maybe_unused]] const ssize_t written = ::write(m_Stop, &one, sizeof one);
            m_Thread.join();
        }
        for (const int fd : {m_Input, m_Read, m_Write, m_Stop})
            if (fd >= 0)
                ::close(fd);
    }

    // Takes the input descriptor and what was read from it already. False
    // when no pipe or thread can be had.
    bool Start(int input, std::string head)
    {
        m_Input = input;
        m_Head = std::move(head);
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0)
            return false;
        m_Read = ends[0];
        m_Write = ends[1];
        m_Stop = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (m_Stop < 0 || ::fcntl(m_Write, F_SETFL, O_NONBLOCK) != 0)
            return false;
        try {
            m_Thread = std::thread([this] { Run(); });
        } catch (const std::system_error&) {
            return false;
        }
        return true;
    }

    std::string ReaderPath() const { return "/dev/fd/" + std::to_string(m_Read); }

private:
    // Waits until `fd` is ready for `events`; false once the relay is stopped.
    bool WaitFor(int fd, short events) const
    {
        pollfd fds[2] = {{fd, events, 0}, {m_Stop, POLLIN, 0}};
        for (;;) {
            const int ready = ::poll(fds, 2, -1);
            if (ready < 0 && errno == EINTR)
                continue;
            return ready > 0 && fds[1].revents == 0;
        }
    }

    bool WriteAll(const char* data, std::size_t size) const
    {
        while (size > 0) {
            const ssize_t put = ::write(m_Write, data, size);
            if (put > 0) {
                data += put;
                size -= static_cast<std::size_t>(put);
            } else if (put < 0 && (errno == EAGAIN || errno == EINTR)) {
                if (!WaitFor(m_Write, POLLOUT))
                    return false;
            } else {
                return false; // the monitor has closed the capture
            }
        }
        return true;
    }

    void Run()
    {
        // A reader that has gone gives EPIPE here, not a signal that ends
        // the program.
        sigset_t pipeSignal;
        sigemptyset(&pipeSignal);
        sigaddset(&pipeSignal, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
        if (WriteAll(m_Head.data(), m_Head.size())) {
            std::vector<char> buffer(64 * 1024);
            while (WaitFor(m_Input, POLLIN)) {
                const ssize_t got = ::read(m_Input, buffer.data(), buffer.size());
                if (got < 0 && (errno == EINTR || errno == EAGAIN))
                    continue;
                if (got <= 0 || !WriteAll(buffer.data(), static_cast<std::size_t>(got)))
                    break;
            }
        }
        // The end of the input is the end of the monitor's capture.
        ::close(m_Write);
        m_Write = -1;
    }

    int m_Input = -1;
    int m_Read = -1;
    int m_Write = -1;
    int m_Stop = -1;
    std::string m_Head;
    std::thread m_Thread;
};

// Where the monitor reads the capture at `path` ("-": the standard input),
// and the time of its first frame. A regular file is read from where it
// stands again; anything else through `relay`.
struct CaptureSource {
    std::string m_Path;
    Timestamp m_FirstFrame;
};

CaptureSource OpenCaptureSource(const std::string& path, CaptureRelay& relay)
{
    CaptureHead head;
    head.m_Fd = path == "-" ? ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0) : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (head.m_Fd < 0)
        return {path, {}}; // the monitor says why it does not open
    struct stat status {};
    const bool regular = ::fstat(head.m_Fd, &status) == 0 && S_ISREG(status.st_mode);
    const off_t start = regular ? ::lseek(head.m_Fd, 0, SEEK_CUR) : -1;
    const Timestamp first = FirstFrameTime(head);
    if (regular && start >= 0) {
        // The standard input shares its position with this descriptor.
        ::lseek(head.m_Fd, start, SEEK_SET);
        ::close(head.m_Fd);
        return {path, first};
    }
    if (!relay.Start(head.m_Fd, std::move(head.m_Bytes)))
        return {path, first};
    return {relay.ReaderPath(), first};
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
    CaptureRelay relay;
    const CaptureSource source = OpenCaptureSource(options.m_Path, relay);
    // The adapter is named after the capture as given, wherever it is read.
    const auto shownName = [&](const std::string& deviceName) {
        return deviceName == "file:" + source.m_Path ? "file:" + options.m_Path : deviceName;
    };
    auto clock = std::make_shared<FrameMonitorClock>(source.m_FirstFrame);
    auto* monitor = new Monitor(&application, TimeSpan(Monitor::kApplicationHistoryMs, TimeUnitMilliseconds), clock);
    monitor->SetDeviceNames({"file:" + source.m_Path});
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
        if (options.m_OnTick)
            options.m_OnTick(now, data);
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
                    *options.m_Out << ',' << i << ' ' << shownName(state->GetAdapterInfo().GetInfo(i)->m_DeviceName);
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
    // A replay reads a file: as in the other modes, its stations are not
    // looked up by name unless asked, so what it prints depends on the file
    // alone.
    constexpr std::uint32_t kAllAddressKinds = 7;
    auto lookups =
        std::make_unique<MonitorControlLookupMessage>(options.m_NameLookups, kAllAddressKinds, false, true);
    SendOwned(lookups, monitor);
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
