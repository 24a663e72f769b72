// korvane-monitor-bench: the monitor thread on a capture file as fast as the
// file reads, ticking every 500 ms of capture time, with N standing queries
// installed by message: trends whose one merged row takes every tuple, or
// the partners or the summary of the file's busiest stations (counted over
// the whole file before the run, so that every kind matches traffic on any
// capture) as the displays ask for them, alarms as configured events of
// those stations make them, a trend with one row per sending station (the
// source left open, as a network's station list asks), or a mix of the four
// kinds. Prints the frames, the ticks, the replies with their rows, the
// longest tick (CPU time of the monitor thread) and interval close, then
// (last) "frames per second: X" and "peak memory: N KiB". Name look-ups
// stay off unless --lookups asks for them.
//   korvane-monitor-bench [--actions N] [--kind trend|conversation|summary|alarm|stations|mixed]
//                         [--advance SECONDS] [--heap-every SECONDS] [--lookups] FILE
// --advance moves the capture's clock on by that much after the last frame
// (300 closes a five-minute interval over everything the file made live).
// --heap-every prints, every that many seconds of capture time, the bytes
// the heap holds (malloc's own count: run it on a build without the
// sanitizers), the engine's own storage taken so far (slab chunks and
// mapped arrays, outside malloc's count) and the resident set, beside what
// the monitor keeps: the conversations of the history ring and of the
// total, the ring's indexes, the tuples, hosts and IP addresses, the
// endpoints of the reference sessions and the messages in flight. A long
// capture shows which of them goes on growing once the history is full.
#include <malloc.h>
#include <pcap/pcap.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "capture/accounting/ActiveDataSet.h"
#include "capture/accounting/Environment.h"
#include "capture/accounting/Tuple.h"
#include "foundation/MemoryGrowth.h"
#include "foundation/ThreadMessage.h"
#include "monitor/AlarmThreshold.h"
#include "monitor/MonitorActionReply.h"
#include "monitor/MonitorActionMessage.h"
#include "monitor/MonitorAlarm.h"
#include "monitor/MonitorDataStatistic.h"
#include "monitor/MonitorSummary.h"
#include "monitor/MonitorTrend.h"
#include "tools/replay/MonitorReplay.h"
#include "tools/replay/PartnersReplay.h"
#include "tools/replay/StationSelection.h"
#include "tools/replay/SummaryReplay.h"

namespace {

std::string Ipv4Text(std::uint32_t ip)
{
    return std::to_string(ip >> 24) + "." + std::to_string((ip >> 16) & 0xFF) + "." + std::to_string((ip >> 8) & 0xFF) +
           "." + std::to_string(ip & 0xFF);
}

std::string MacText(const unsigned char* mac)
{
    char text[18];
    std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
    return text;
}

// The stations of the capture, busiest first (frames sent or received; ties
// in address order), as the station selection takes them: the IPv4
// addresses of Ethernet II frames (one VLAN tag allowed), or, on a capture
// without IPv4, the unicast MAC addresses. Addresses the selection refuses
// (0.0.0.0, broadcast, multicast, network addresses) are left out. At most
// `count`; an unreadable file has none.
std::vector<std::string> BusiestStations(const std::string& path, std::size_t count)
{
    char error[PCAP_ERRBUF_SIZE] = {};
    pcap_t* file = pcap_open_offline(path.c_str(), error);
    if (file == nullptr)
        return {};
    std::unordered_map<std::uint32_t, std::uint64_t> ipFrames;
    std::map<std::string, std::uint64_t> macFrames;
    const bool ethernet = pcap_datalink(file) == DLT_EN10MB;
    pcap_pkthdr* header = nullptr;
    const u_char* data = nullptr;
    while (ethernet && pcap_next_ex(file, &header, &data) == 1) {
        if (header->caplen < 14)
            continue;
        for (const unsigned char* mac : {data, data + 6})
            if ((mac[0] & 1) == 0)
                ++macFrames[MacText(mac)];
        std::size_t at = 12;
        std::uint32_t type = static_cast<std::uint32_t>(data[at] << 8 | data[at + 1]);
        if (type == 0x8100 && header->caplen >= 18) {
            at += 4;
            type = static_cast<std::uint32_t>(data[at] << 8 | data[at + 1]);
        }
        at += 2;
        if (type != 0x0800 || header->caplen < at + 20)
            continue;
        const auto word = [&](std::size_t offset) {
            return static_cast<std::uint32_t>(data[offset]) << 24 | static_cast<std::uint32_t>(data[offset + 1]) << 16 |
                   static_cast<std::uint32_t>(data[offset + 2]) << 8 | static_cast<std::uint32_t>(data[offset + 3]);
        };
        ++ipFrames[word(at + 12)];
        ++ipFrames[word(at + 16)];
    }
    pcap_close(file);

    std::vector<std::pair<std::uint64_t, std::string>> ranked;
    if (!ipFrames.empty()) {
        std::vector<std::pair<std::uint32_t, std::uint64_t>> ips(ipFrames.begin(), ipFrames.end());
        std::sort(ips.begin(), ips.end(), [](const auto& a, const auto& b) {
            return a.second != b.second ? a.second > b.second : a.first < b.first;
        });
        for (const auto& [ip, frames] : ips)
            ranked.emplace_back(frames, Ipv4Text(ip));
    } else {
        for (const auto& [mac, frames] : macFrames)
            ranked.emplace_back(frames, mac);
        std::stable_sort(ranked.begin(), ranked.end(),
                         [](const auto& a, const auto& b) { return a.first > b.first; });
    }
    std::vector<std::string> stations;
    for (const auto& entry : ranked) {
        if (stations.size() >= count)
            break;
        if (replay::MakeStationSelection(entry.second))
            stations.push_back(entry.second);
    }
    return stations;
}

// The install request of query i of the kind, as the displays build them:
// a trend is one merged row over every tuple (packets per period); a
// conversation query lists the partners of `station` both ways; a summary
// keeps the three windows of the station as source and as destination; an
// alarm watches the packet rate the station sends each 5 s against a
// threshold it crosses both ways, as a configured event of the station
// does. Mixed: the four kinds in turn.
std::unique_ptr<ThreadMessage> MakeRequest(const std::string& requested, long i, const std::string& station,
                                           const DataSetClock& clock)
{
    static const char* const kMixedKinds[] = {"trend", "conversation", "summary", "alarm"};
    const std::string kind = requested == "mixed" ? kMixedKinds[i % 4] : requested;
    const auto identifier = static_cast<std::uint64_t>(i + 1);
    if (kind == "alarm") {
        auto selection = replay::MakeStationSelection(station);
        if (!selection)
            return nullptr;
        auto alarm = std::make_unique<MonitorAlarm>(identifier, 3, 2, MonitorData::TARGET_CURRENT,
                                                    TimeSpan(5, TimeUnitSeconds), 0, clock);
        alarm->SetStatisticParameters(MonitorDataStatistic::MODE_PACKETS, MonitorDataStatistic::EVALUATE_RATE, 1000.0,
                                      0.0);
        alarm->AddSelection(std::move(selection));
        if (!alarm->SelectMerged())
            return nullptr;
        alarm->AddThreshold(std::make_unique<AlarmThreshold>(10.0, AlarmThreshold::MODE_CROSSING));
        return std::make_unique<MonitorAlarmRequestMessage>(std::move(alarm), false, true);
    }
    if (kind == "conversation") {
        auto query = replay::MakePartnersQuery(replay::MakeStationSelection(station), clock, identifier, true);
        return query ? std::make_unique<MonitorConversationRequestMessage>(std::move(query), false, true) : nullptr;
    }
    if (kind == "summary") {
        auto summary = replay::MakeStationSummary(station, identifier, clock);
        return summary ? std::make_unique<MonitorSummaryRequestMessage>(std::move(summary), false, true) : nullptr;
    }
    auto trend = std::make_unique<MonitorTrend>(identifier, 3, 2, MonitorData::TARGET_CURRENT,
                                                MonitorData::DATA_PERIODIC, TimeSpan(1, TimeUnitSeconds), 0, clock);
    // stations: the source host left open makes one row per sender.
    trend->AddSelection(std::make_unique<Tuple>(kind == "stations" ? KEY_Source : KEY_NONE));
    trend->SetStatisticParameters(MonitorDataStatistic::MODE_PACKETS, MonitorDataStatistic::EVALUATE_RAW, 0.0, 0.0);
    if (!trend->SelectMerged())
        return nullptr;
    return std::make_unique<MonitorTrendRequestMessage>(std::move(trend), false, true);
}

// A figure of /proc/self/status in KiB ("VmHWM:", "VmRSS:"); -1 when absent.
long StatusKiB(const char* field)
{
    std::FILE* file = std::fopen("/proc/self/status", "r");
    if (!file)
        return -1;
    char line[256];
    long value = -1;
    const std::size_t length = std::strlen(field);
    while (std::fgets(line, sizeof line, file))
        if (std::strncmp(line, field, length) == 0)
            value = std::strtol(line + length, nullptr, 10);
    std::fclose(file);
    return value;
}

long PeakMemoryKiB()
{
    return StatusKiB("VmHWM:");
}

long ResidentKiB()
{
    return StatusKiB("VmRSS:");
}

// Bytes in use on the heap: the small blocks and the mapped large ones.
std::uint64_t HeapBytesInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// The conversations of the ring's entries from the oldest to the current one.
std::uint64_t HistoryConversations(const HistoryBuffer& history)
{
    std::uint64_t count = 0;
    int index = history.GetOldestIndex();
    for (;;) {
        if (const IntervalData* entry = history.GetEntry(index))
            count += static_cast<std::uint64_t>(entry->GetConversationCount());
        if (index == history.GetCurrentIndex())
            break;
        history.NextIndex(index);
    }
    return count;
}

// One row of the heap table at a tick (monitor thread).
class HeapRows {
public:
    explicit HeapRows(long everySeconds) : m_Every(everySeconds, TimeUnitSeconds) {}

    void OnTick(const Timestamp& now, const ActiveDataSet& data)
    {
        if (m_Next.IsNull()) {
            m_Start = now;
            m_Next = now;
            std::printf("%9s %12s %12s %9s %8s %8s %8s %7s %6s %6s %8s %5s\n", "seconds", "heap_bytes", "engine_bytes",
                        "rss_kb", "ring_cv", "total_cv", "ring_idx", "tuples", "hosts", "ips", "ref_ends", "msgs");
        }
        if (now.GetFileTime() < m_Next.GetFileTime())
            return;
        m_Next.Add(m_Every);
        Environment& environment = g_Environment;
        const HistoryBuffer& history = data.GetHistory();
        std::printf("%9" PRIu64 " %12" PRIu64 " %12" PRIu64 " %9ld %8" PRIu64 " %8d %5d/%-2d %7d %6d %6zu %8zu %5zu\n",
                    (now.GetFileTime() - m_Start.GetFileTime()) / 10'000'000, HeapBytesInUse(), MemoryGrowth::GetTotal(),
                    ResidentKiB(),
                    HistoryConversations(history), data.GetTotal().GetConversationCount(), history.GetOldestIndex(),
                    history.GetCurrentIndex(), environment.GetTuplePool().GetCount(),
                    environment.GetHostTable().GetCount(), environment.GetIpTable().GetCount(),
                    environment.GetReferenceSessions().GetCount(), g_ThreadMessagePool.GetCount());
        std::fflush(stdout);
    }

private:
    TimeSpan m_Every;
    Timestamp m_Start;
    Timestamp m_Next;
};

int Usage(std::FILE* out = stderr)
{
    std::fputs("usage: korvane-monitor-bench [--actions N] [--kind KIND] [--advance SECONDS]\n"
               "                             [--heap-every SECONDS] [--lookups] FILE\n"
               "  runs the monitor thread on FILE as fast as it reads, ticking every 500 ms of\n"
               "  capture time; prints frames per second, peak memory and the longest tick\n"
               "  --actions N      N standing queries of the kind (default 0); query n is\n"
               "                   about the file's n-th busiest station\n"
               "  --kind KIND      trend: merged trends over every tuple (the default);\n"
               "                   conversation: the partners of station n;\n"
               "                   summary: the summary windows of station n;\n"
               "                   alarm: a packet-rate alarm on what station n sends;\n"
               "                   stations: a trend with one row per sending station;\n"
               "                   mixed: the four kinds in turn (trend, conversation,\n"
               "                   summary, alarm)\n"
               "  --advance S      after the last frame, move the clock on S seconds\n"
               "  --heap-every S   every S seconds of capture time, the heap in use and what\n"
               "                   the monitor keeps (history, tuples, hosts, ...)\n"
               "  --lookups        look up the stations' names (off by default: a bench\n"
               "                   never asks the machine's resolver unless told to)\n",
               out);
    return out == stdout ? 0 : 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h"))
        return Usage(stdout);
    long actions = 0;
    long advance = 0;
    long heapEvery = 0;
    std::string kind = "trend";
    int next = 1;
    bool lookups = false;
    while (next + 1 < argc && argv[next][0] == '-') {
        const std::string option = argv[next];
        if (option == "--lookups") {
            lookups = true;
            ++next;
            continue;
        }
        if (option == "--kind") {
            kind = argv[next + 1];
            if (kind != "trend" && kind != "conversation" && kind != "summary" && kind != "alarm" &&
                kind != "stations" && kind != "mixed")
                return Usage();
            next += 2;
            continue;
        }
        char* end = nullptr;
        const long value = std::strtol(argv[next + 1], &end, 10);
        if (end == argv[next + 1] || *end != '\0' || value < 0 || value > 100000)
            return Usage();
        if (option == "--actions")
            actions = value;
        else if (option == "--advance")
            advance = value;
        else if (option == "--heap-every" && value > 0)
            heapEvery = value;
        else
            return Usage();
        next += 2;
    }
    if (next + 1 != argc)
        return Usage();

    replay::MonitorReplayOptions options;
    options.m_Path = argv[next];
    if (advance > 0)
        options.m_AdvanceAfterEnd = TimeSpan(advance, TimeUnitSeconds);
    options.m_NameLookups = lookups;
    const bool perStation = kind != "trend" && kind != "stations";
    const std::vector<std::string> stations =
        perStation && actions > 0 ? BusiestStations(options.m_Path, static_cast<std::size_t>(actions))
                                  : std::vector<std::string>();
    if (perStation && actions > 0 && stations.empty())
        std::fprintf(stderr, "korvane-monitor-bench: %s has no station to ask about\n", options.m_Path.c_str());
    options.m_MakeRequests = [actions, kind, &stations](const DataSetClock& clock) {
        std::vector<std::unique_ptr<ThreadMessage>> requests;
        for (long i = 0; i < actions; ++i) {
            const std::string station =
                stations.empty() ? std::string() : stations[static_cast<std::size_t>(i) % stations.size()];
            if (auto request = MakeRequest(kind, i, station, clock))
                requests.push_back(std::move(request));
        }
        return requests;
    };
    std::uint64_t rows = 0;
    options.m_OnReply = [&rows](ThreadMessage& message) {
        if (const auto* reply = dynamic_cast<const MonitorActionReplyMessage*>(&message))
            if (reply->GetReply() != nullptr && reply->GetReply()->GetArray() != nullptr)
                rows += static_cast<std::uint64_t>(reply->GetReply()->GetArray()->GetRowCount());
    };
    HeapRows heapRows(heapEvery);
    if (heapEvery > 0)
        options.m_OnTick = [&heapRows](const Timestamp& now, const ActiveDataSet& data) { heapRows.OnTick(now, data); };
    replay::MonitorReplayResult result;
    if (!replay::RunMonitorReplay(options, result)) {
        std::fprintf(stderr, "korvane-monitor-bench: %s\n", result.m_Error.c_str());
        return 1;
    }
    std::printf("frames: %llu\n", static_cast<unsigned long long>(result.m_Frames));
    std::printf("ticks: %llu\n", static_cast<unsigned long long>(result.m_Ticks));
    std::printf("action replies: %llu\n", static_cast<unsigned long long>(result.m_Replies));
    std::printf("replies per second: %.0f\n",
                result.m_Seconds > 0 ? static_cast<double>(result.m_Replies) / result.m_Seconds : 0.0);
    std::printf("rows per reply: %.1f\n",
                result.m_Replies > 0 ? static_cast<double>(rows) / static_cast<double>(result.m_Replies) : 0.0);
    std::printf("longest tick: %.3f ms\n", static_cast<double>(result.m_LongestTickNs) / 1e6);
    std::printf("longest interval close: %.3f ms\n", static_cast<double>(result.m_LongestIntervalCloseNs) / 1e6);
    std::printf("frames per second: %.0f\n",
                result.m_Seconds > 0 ? static_cast<double>(result.m_Frames) / result.m_Seconds : 0.0);
    std::printf("peak memory: %ld KiB\n", PeakMemoryKiB());
    return 0;
}
