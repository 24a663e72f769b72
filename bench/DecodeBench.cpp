// Decode-only speed: frames of the generator's mix, held in memory, decoded
// one packet at a time as the receive channel does (a packet on the stack
// over the frame bytes, all six layers). Reports frames per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "capture/source/Adapter.h"
#include "capture/decode/Packet.h"
#include "tools/pcapgen/FrameGenerator.h"

namespace {

// A capture adapter as the replay has one: a hardware and an IP address that
// no frame of the mix carries, so every frame asks both locality tests of
// both ends and none teaches the adapter anything.
class BenchAdapter : public Adapter {
public:
    BenchAdapter() : Adapter(nullptr, Describe()) {}
    Channel* CreateChannel() override { return nullptr; }
    std::uint32_t MakeRequest(platform::NdisRequest&) override { return 1; }

private:
    static AdapterInfo Describe()
    {
        AdapterInfo info;
        info.m_Medium = Adapter::Medium802_3;
        info.m_CurrentAddress = {0x02, 0x00, 0x5e, 0x10, 0x20, 0x30};
        info.m_IpAddressText = "10.254.254.1";
        info.m_MaskText = "255.255.255.0";
        return info;
    }
};

const std::vector<pcapgen::Frame>& Capture()
{
    static const std::vector<pcapgen::Frame> frames = [] {
        pcapgen::Options options;
        options.m_Seed = 1;
        options.m_Frames = 20000;
        options.m_Hosts = 256;
        return pcapgen::GenerateFrames(options);
    }();
    return frames;
}

void BM_DecodeCapture(benchmark::State& state)
{
    const std::vector<pcapgen::Frame>& frames = Capture();
    std::uint64_t bytes = 0;
    for (const pcapgen::Frame& frame : frames)
        bytes += frame.m_Data.size();
    for (auto _ : state) {
        for (const pcapgen::Frame& frame : frames) {
            Packet packet(frame.m_Data.data(), static_cast<int>(frame.m_Data.size()), 0);
            packet.Decode();
            benchmark::DoNotOptimize(packet.GetApplication());
            benchmark::DoNotOptimize(packet.GetFrameLength());
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * frames.size()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_DecodeCapture)->Unit(benchmark::kMillisecond);

// The same frames through an adapter, as the receive channel hands them on.
void BM_DecodeCaptureWithAdapter(benchmark::State& state)
{
    const std::vector<pcapgen::Frame>& frames = Capture();
    BenchAdapter adapter;
    for (auto _ : state) {
        for (const pcapgen::Frame& frame : frames) {
            Packet packet(frame.m_Data.data(), static_cast<int>(frame.m_Data.size()), &adapter, 0, 0, 0);
            packet.Decode();
            benchmark::DoNotOptimize(packet.GetApplication());
            benchmark::DoNotOptimize(packet.GetFrameLength());
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * frames.size()));
}
BENCHMARK(BM_DecodeCaptureWithAdapter)->Unit(benchmark::kMillisecond);

} // namespace
