// korvane-monitor-bench: the monitor thread on a capture file as fast as the
// file reads, ticking every 500 ms of capture time, with N actions
// installed by message whose one merged row takes every tuple. Prints the
// frames, the ticks, the longest tick and interval close, then (last)
// "frames per second: X" and "peak memory: N KiB".
//   korvane-monitor-bench [--actions N] [--advance SECONDS] FILE
// --advance moves the capture's clock on by that much after the last frame
// (300 closes a five-minute interval over everything the file made live).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "capture/accounting/Conversation.h"
#include "monitor/MonitorAction.h"
#include "monitor/MonitorActionElement.h"
#include "monitor/MonitorActionMessage.h"
#include "monitor/MonitorActionReply.h"
#include "monitor/MonitorDataStatistic.h"
#include "tools/replay/MonitorReplay.h"

namespace {

// One statistic over every frame its action sees.
class BenchElement final : public MonitorActionElement {
public:
    BenchElement() : MonitorActionElement(&g_InvalidTuple, SafeObject::PointerAssignment) {}
    BenchElement(const BenchElement& other, std::int32_t copyMode)
        : MonitorActionElement(other, copyMode), m_Statistic(other.m_Statistic)
    {
    }
    void AccountPacket(const Packet& packet, TAO* conversation, const MonitorAction& action) override
    {
        m_Statistic.AccountPacket(packet, conversation, action);
    }
    void AccountConversation(const Conversation& conversation, const MonitorAction&) override
    {
        m_Statistic.TrafficData::Add(conversation.GetTraffic());
    }
    void PrepareUpdate() override {}
    void Clear() override { m_Statistic.Clear(); }
    void SetCapacity(double octets) override { m_Statistic.SetCapacity(octets); }
    void SetParameters(const TimeSpan& interval, std::int32_t mode, std::int32_t evaluation, double rateBase,
                       double) override
    {
        m_Statistic.SetParameters(interval, mode, evaluation, rateBase, 0.0);
    }
    std::int64_t GetFrames() const { return m_Statistic.GetPackets(); }

private:
    MonitorDataStatistic m_Statistic;
};

// A trend-like action: one merged row over every tuple, an update with an
// empty reply each period.
class BenchAction final : public MonitorAction {
public:
    BenchAction(std::uint64_t identifier, const DataSetClock& clock)
        : MonitorAction(identifier, 3, 2, TARGET_CURRENT, DATA_PERIODIC, TimeSpan(1, TimeUnitSeconds), 0, clock)
    {
        m_Data = std::make_unique<MonitorActionArray>();
        AddSelection(std::make_unique<Tuple>());
        SplitSelections(std::make_unique<BenchElement>());
    }
    void SendInitialize() override { Send<MonitorTrendInitializeMessage>(MonitorDataReply::MODE_INITIALIZE); }
    void SendUpdate() override { Send<MonitorTrendUpdateMessage>(MonitorDataReply::MODE_UPDATE); }
    void FinishPeriod() override
    {
        if (m_Data && m_Data->GetSize() > 0)
            m_Data->GetAt(0)->Clear();
    }
    std::unique_ptr<MonitorAction> CloneForSelection(int) override { return nullptr; }
    std::unique_ptr<MonitorActionElement> CreateElement(const MonitorActionElement& templateElement) const override
    {
        return std::make_unique<BenchElement>(static_cast<const BenchElement&>(templateElement),
                                              SafeObject::PointerAssignment);
    }

private:
    template <class Message>
    void Send(std::int32_t mode)
    {
        auto message = std::make_unique<Message>(std::make_unique<MonitorActionReply>(GetIdentifier(), mode, TimeRange()),
                                                 false, true);
        SendOwned(message, m_ReplyThread);
    }
};

long PeakMemoryKiB()
{
    std::FILE* file = std::fopen("/proc/self/status", "r");
    if (!file)
        return -1;
    char line[256];
    long peak = -1;
    while (std::fgets(line, sizeof line, file))
        if (std::strncmp(line, "VmHWM:", 6) == 0)
            peak = std::strtol(line + 6, nullptr, 10);
    std::fclose(file);
    return peak;
}

int Usage(std::FILE* out = stderr)
{
    std::fputs("usage: korvane-monitor-bench [--actions N] [--advance SECONDS] FILE\n"
               "  runs the monitor thread on FILE as fast as it reads, ticking every 500 ms of\n"
               "  capture time; prints frames per second, peak memory and the longest tick\n"
               "  --actions N      N merged actions matching every tuple (default 0)\n"
               "  --advance S      after the last frame, move the clock on S seconds\n",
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
    int next = 1;
    while (next + 1 < argc && argv[next][0] == '-') {
        const std::string option = argv[next];
        char* end = nullptr;
        const long value = std::strtol(argv[next + 1], &end, 10);
        if (end == argv[next + 1] || *end != '\0' || value < 0 || value > 100000)
            return Usage();
        if (option == "--actions")
            actions = value;
        else if (option == "--advance")
            advance = value;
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
    options.m_MakeRequests = [actions](const DataSetClock& clock) {
        std::vector<std::unique_ptr<ThreadMessage>> requests;
        for (long i = 0; i < actions; ++i)
            requests.push_back(std::make_unique<MonitorTrendRequestMessage>(
                std::make_unique<BenchAction>(static_cast<std::uint64_t>(i + 1), clock), false, true));
        return requests;
    };
    replay::MonitorReplayResult result;
    if (!replay::RunMonitorReplay(options, result)) {
        std::fprintf(stderr, "korvane-monitor-bench: %s\n", result.m_Error.c_str());
        return 1;
    }
    std::printf("frames: %llu\n", static_cast<unsigned long long>(result.m_Frames));
    std::printf("ticks: %llu\n", static_cast<unsigned long long>(result.m_Ticks));
    std::printf("action replies: %llu\n", static_cast<unsigned long long>(result.m_Replies));
    std::printf("longest tick: %.3f ms\n", static_cast<double>(result.m_LongestTickNs) / 1e6);
    std::printf("longest interval close: %.3f ms\n", static_cast<double>(result.m_LongestIntervalCloseNs) / 1e6);
    std::printf("frames per second: %.0f\n",
                result.m_Seconds > 0 ? static_cast<double>(result.m_Frames) / result.m_Seconds : 0.0);
    std::printf("peak memory: %ld KiB\n", PeakMemoryKiB());
    return 0;
}
