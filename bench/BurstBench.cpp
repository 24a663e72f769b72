// korvane-burst-bench: live capture of a burst. The program makes two network
// namespaces joined by a veth pair, opens end A through the live adapter and
// its receive channel (serviced as the monitor services them: poll on the
// adapter's descriptor, then ServiceBuffers), and sends N small UDP frames
// from namespace B as fast as the socket takes them. It prints the frames
// sent, the frames link A received, the frames the channel passed on, the
// frames it counted as lost, what neither accounts for, and frames per
// second. The namespaces are removed on every way out.
//   korvane-burst-bench [--frames N] [--buffer-mb MB] [--block-timeout MS]
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <thread>

#include "capture/source/Channel.h"
#include "capture/source/WD_Adapter.h"
#include "platform/PacketDriver.h"
#include "tests/capture/VethPairTestSupport.h"

namespace {

using Clock = std::chrono::steady_clock;
using capture_test::VethPair;

constexpr std::uint16_t kPort = 5009;
// The monitor's whole share of receive buffers for one adapter.
constexpr unsigned kReceiveBuffers = 48;

struct Options {
    long m_Frames = 200000;
    long m_BufferMb = -1;
    long m_BlockTimeout = -1;
};

struct Result {
    long m_Sent = 0;
    double m_SendSeconds = 0;
    std::uint64_t m_Received = 0;
    std::uint32_t m_Dropped = 0;
    double m_ReceiveSeconds = 0;
    std::string m_Error;
};

int Usage(std::FILE* out = stderr)
{
    std::fputs("usage: korvane-burst-bench [--frames N] [--buffer-mb MB] [--block-timeout MS]\n"
               "  sends N small UDP frames (default 200000) over a veth pair between two\n"
               "  namespaces it makes, captures them on the receiving end through the live\n"
               "  adapter and its receive channel, and prints what was received and lost\n"
               "  --buffer-mb MB       kernel capture buffer (default: the driver's)\n"
               "  --block-timeout MS   0: immediate delivery; more: block time-out\n"
               "                       (default: the driver's)\n",
               out);
    return out == stdout ? 0 : 2;
}

std::uint64_t LinkCounter(const std::string& space, const std::string& link, const char* counter)
{
    const std::string text =
        CommandOutput("ip netns exec " + space + " cat /sys/class/net/" + link + "/statistics/" + counter + " 2>/dev/null");
    return std::strtoull(text.c_str(), nullptr, 10);
}

void Run(const VethPair& pair, const Options& options, Result& result)
{
    AdapterInfo description;
    description.m_DeviceName = pair.m_LinkA;
    WD_Adapter adapter(nullptr, description);
    std::uint64_t frames = 0;
    Clock::time_point last = Clock::now();
    adapter.SetFrameSink([&](const CapturedFrame&) {
        ++frames;
        last = Clock::now();
    });
    if (!adapter.Open()) {
        result.m_Error = "cannot open the adapter on " + pair.m_LinkA;
        return;
    }
    adapter.SetBufferRange(0, kReceiveBuffers);
    if (!adapter.OpenChannel() || !adapter.Start()) {
        result.m_Error = "cannot start the adapter";
        return;
    }
    // Takes the datagrams, so that A answers none of them.
    const int sink = capture_test::BindUdpSink("10.77.0.1", kPort);

    std::atomic<bool> sent{false};
    const Clock::time_point start = Clock::now();
    std::thread sender([&] {
        const std::string failure = VethPair::InNamespace(pair.m_NamespaceB, [&] {
            result.m_Sent = capture_test::SendUdpBurst("10.77.0.1", kPort, options.m_Frames);
            result.m_SendSeconds = std::chrono::duration<double>(Clock::now() - start).count();
        });
        if (!failure.empty())
            result.m_Error = failure;
        sent = true;
    });
    capture_test::ServiceUntilQuiet(adapter, [&] { return sent.load(); }, 500);
    sender.join();
    result.m_Received = frames;
    result.m_Dropped = adapter.GetChannel()->GetDropped();
    result.m_ReceiveSeconds = std::chrono::duration<double>(last - start).count();
    adapter.Stop();
    adapter.Close();
    if (sink >= 0)
        ::close(sink);
}

bool ParseOptions(int argc, char** argv, Options& options)
{
    for (int next = 1; next < argc; next += 2) {
        if (next + 1 >= argc)
            return false;
        const std::string option = argv[next];
        char* end = nullptr;
        const long value = std::strtol(argv[next + 1], &end, 10);
        if (end == argv[next + 1] || *end != '\0' || value < 0)
            return false;
        if (option == "--frames" && value > 0)
            options.m_Frames = value;
        else if (option == "--buffer-mb" && value > 0 && value <= 1024)
            options.m_BufferMb = value;
        else if (option == "--block-timeout" && value <= 1000)
            options.m_BlockTimeout = value;
        else
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h"))
        return Usage(stdout);
    Options options;
    if (!ParseOptions(argc, argv, options))
        return Usage();
    if (const std::string why = capture_test::VethPairUnavailable(); !why.empty()) {
        std::fprintf(stderr, "korvane-burst-bench: %s\n", why.c_str());
        return 1;
    }
    if (options.m_BufferMb > 0)
        platform::SetPacketDriverBufferSize(static_cast<int>(options.m_BufferMb * 1024 * 1024));
    if (options.m_BlockTimeout >= 0)
        platform::SetPacketDriverBlockTimeout(static_cast<int>(options.m_BlockTimeout));

    Result result;
    std::uint64_t delivered = 0;
    {
        // Removes the namespaces (and the links with them) however Run ends.
        VethPair pair;
        try {
            const std::string made = pair.Make("kz", true);
            if (!made.empty()) {
                result.m_Error = "making the veth pair: " + made;
            } else {
                const std::uint64_t before = LinkCounter(pair.m_NamespaceA, pair.m_LinkA, "rx_packets");
                const std::string entered =
                    VethPair::InNamespace(pair.m_NamespaceA, [&] { Run(pair, options, result); });
                if (!entered.empty())
                    result.m_Error = entered;
                delivered = LinkCounter(pair.m_NamespaceA, pair.m_LinkA, "rx_packets") - before;
            }
        } catch (const std::exception& e) {
            result.m_Error = e.what();
        }
    }
    if (!result.m_Error.empty()) {
        std::fprintf(stderr, "korvane-burst-bench: %s\n", result.m_Error.c_str());
        return 1;
    }
    const auto accounted = static_cast<long long>(result.m_Received + result.m_Dropped);
    std::printf("frames sent: %ld in %.3f s\n", result.m_Sent, result.m_SendSeconds);
    std::printf("frames on the link: %llu\n", static_cast<unsigned long long>(delivered));
    std::printf("frames received: %llu\n", static_cast<unsigned long long>(result.m_Received));
    std::printf("adapter drops: %u\n", result.m_Dropped);
    std::printf("unaccounted: %lld\n", static_cast<long long>(delivered) - accounted);
    std::printf("frames per second: %.0f\n",
                result.m_ReceiveSeconds > 0 ? static_cast<double>(result.m_Received) / result.m_ReceiveSeconds : 0.0);
    return 0;
}
