// Decode-only speed: frames of the generator's mix, held in memory, decoded
// one packet at a time as the receive channel does (a packet on the stack
// over the frame bytes, all six layers). Reports frames per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "capture/Packet.h"
#include "tools/pcapgen/FrameGenerator.h"

namespace {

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

} // namespace
