// korvane-replay-bench: the whole engine on one core. A capture file is
// replayed through the offline adapter, its receive channel, the packet
// decoders, the host table and the traffic accounting (the environment's
// tuples and one conversation pool), exactly as korvane-replay does for its
// outputs; the program prints frames per second and its peak memory.
#include <sched.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

#include "capture/decode/Packet.h"
#include "tools/replay/CaptureReplay.h"
#include "tools/replay/HostReplay.h"

namespace {

// Keeps the process on the core it runs on now, so that the figure is that
// of one core (the offline adapter reads on the same thread).
void StayOnThisCore()
{
    const int cpu = sched_getcpu();
    if (cpu < 0)
        return;
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    if (sched_setaffinity(0, sizeof set, &set) != 0)
        std::perror("korvane-replay-bench: sched_setaffinity");
}

long PeakMemoryKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

int main(int argc, char** argv)
{
    // korvane-replay-bench [--stage read|decode|hosts|all] FILE
    std::string stage = "all";
    int next = 1;
    if (argc == 4 && std::string(argv[1]) == "--stage") {
        stage = argv[2];
        next = 3;
    }
    const bool knownStage = stage == "read" || stage == "decode" || stage == "hosts" || stage == "all";
    if (argc != next + 1 || argv[next][0] == '-' || !knownStage) {
        const bool help = argc == 2 && std::string(argv[1]) == "--help";
        std::fputs("usage: korvane-replay-bench [--stage STAGE] FILE\n"
                   "  replays FILE through the offline adapter, decoders, host table and accounting\n"
                   "  on one core; prints frames, seconds, frames per second and peak memory\n"
                   "  --stage read     only read the frames (adapter and receive channel)\n"
                   "  --stage decode   read and decode\n"
                   "  --stage hosts    read, decode and learn the hosts\n"
                   "  --stage all      the whole accounting (the default)\n",
                   help ? stdout : stderr);
        return help ? 0 : 2;
    }
    const char* path = argv[next];
    StayOnThisCore();

    replay::HostReplay accounting;
    std::uint64_t frames = 0;
    std::uint64_t bytes = 0;
    std::string error;
    const auto start = std::chrono::steady_clock::now();
    bool ok = false;
    if (stage == "read") {
        ok = replay::ReplayCaptureFile(
            path,
            [&](const CapturedFrame& frame) {
                ++frames;
                bytes += frame.m_Length;
            },
            error);
    } else {
        ok = replay::ReplayCapturePackets(
            path,
            [&, learn = stage == "hosts", account = stage == "all"](Packet& packet) {
                ++frames;
                if (learn)
                    accounting.Learn(packet);
                else if (account)
                    accounting.Account(packet);
            },
            error, &accounting.GetTable());
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    if (!ok) {
        std::fprintf(stderr, "korvane-replay-bench: %s\n", error.c_str());
        return 1;
    }

    const double seconds = elapsed.count();
    std::printf("file: %s\n", path);
    std::printf("stage: %s\n", stage.c_str());
    std::printf("frames: %llu\n", static_cast<unsigned long long>(frames));
    std::printf("hosts: %d\n", accounting.GetTable().GetCount());
    std::printf("tuples: %d\n", accounting.GetEnvironment().GetTuplePool().GetCount());
    std::printf("conversations: %d\n", accounting.GetTraffic().GetCount());
    const replay::TrafficSum totals = accounting.GetTotals();
    std::printf("frames counted: %lld\n", static_cast<long long>(totals.m_Frames));
    std::printf("octets counted: %lld\n", static_cast<long long>(totals.m_Octets));
    std::printf("seconds: %.3f\n", seconds);
    std::printf("frames per second: %.0f\n", seconds > 0 ? static_cast<double>(frames) / seconds : 0.0);
    std::printf("peak memory: %ld KiB\n", PeakMemoryKiB());
    // A run that lost frames for lack of memory measured less than the file.
    if (const std::uint64_t lost = accounting.GetFramesLostForMemory(); lost != 0) {
        std::fprintf(stderr, "korvane-replay-bench: %s: %llu frame%s not accounted for lack of memory\n", path,
                     static_cast<unsigned long long>(lost), lost == 1 ? "" : "s");
        return 1;
    }
    return 0;
}
