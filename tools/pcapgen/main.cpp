// korvane-pcapgen: writes a pcap file with a deterministic mix of frames
// (see FrameGenerator.h), and optionally each frame as a file of its own
// (seed inputs for the decoder fuzzer). With --scenario hosts it writes the
// fixed host-learning capture instead of the mix.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/pcapgen/FrameGenerator.h"

namespace {

void Usage(std::FILE* out)
{
    std::fputs("usage: korvane-pcapgen [--seed N] [--frames N] [--hosts N] [--truncate PERCENT]\n"
               "                       [--scenario hosts] [--frames-dir DIR] OUTPUT.pcap\n"
               "  --seed N          seed of the frame mix (default 1)\n"
               "  --frames N        number of frames (default 1000)\n"
               "  --hosts N         number of stations, at least 2 (default 16)\n"
               "  --truncate P      percent of frames captured short (default 3)\n"
               "  --scenario hosts  the fixed host-learning frames instead of the mix\n"
               "                    (--seed, --frames, --hosts and --truncate do not apply)\n"
               "  --frames-dir DIR  also write each frame's captured bytes to DIR/frame-NNNNNN.bin\n",
               out);
}

bool ParseNumber(const char* text, unsigned long long maximum, unsigned long long& value)
{
    if (!text || !*text || *text == '-')
        return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtoull(text, &end, 0);
    return errno == 0 && *end == '\0' && value <= maximum;
}

} // namespace

int main(int argc, char** argv)
{
    pcapgen::Options options;
    std::string output;
    std::string framesDir;
    bool hostScenario = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        unsigned long long number = 0;
        if (arg == "--help" || arg == "-h") {
            Usage(stdout);
            return 0;
        } else if (arg == "--seed" && ParseNumber(value, ~0ULL, number)) {
            options.m_Seed = number;
            ++i;
        } else if (arg == "--frames" && ParseNumber(value, 100000000ULL, number)) {
            options.m_Frames = static_cast<std::uint32_t>(number);
            ++i;
        } else if (arg == "--hosts" && ParseNumber(value, 0xFFFFFFULL, number) && number >= 2) {
            options.m_Hosts = static_cast<std::uint32_t>(number);
            ++i;
        } else if (arg == "--truncate" && ParseNumber(value, 100, number)) {
            options.m_TruncatePercent = static_cast<std::uint32_t>(number);
            ++i;
        } else if (arg == "--scenario" && value && std::string(value) == "hosts") {
            hostScenario = true;
            ++i;
        } else if (arg == "--frames-dir" && value) {
            framesDir = value;
            ++i;
        } else if (arg.size() > 0 && arg[0] != '-' && output.empty()) {
            output = arg;
        } else {
            std::fprintf(stderr, "korvane-pcapgen: bad argument '%s'\n", arg.c_str());
            Usage(stderr);
            return 2;
        }
    }
    if (output.empty()) {
        Usage(stderr);
        return 2;
    }

    const std::vector<pcapgen::Frame> frames =
        hostScenario ? pcapgen::GenerateHostLearningFrames() : pcapgen::GenerateFrames(options);
    std::string error;
    if (!pcapgen::WritePcapFile(output, frames, error)) {
        std::fprintf(stderr, "korvane-pcapgen: %s\n", error.c_str());
        return 1;
    }
    if (!framesDir.empty()) {
        for (std::size_t i = 0; i < frames.size(); ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "/frame-%06zu.bin", i);
            const std::string path = framesDir + name;
            std::FILE* file = std::fopen(path.c_str(), "wb");
            const auto& data = frames[i].m_Data;
            const bool written = file && std::fwrite(data.data(), 1, data.size(), file) == data.size();
            if (file && std::fclose(file) != 0)
                file = nullptr;
            if (!file || !written) {
                std::fprintf(stderr, "korvane-pcapgen: %s: %s\n", path.c_str(), std::strerror(errno));
                return 1;
            }
        }
    }
    return 0;
}
