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
    // The text goes out through fputs, so a percent sign in it needs no escaping as it would in a
    // printf format.
    std::fputs("usage: korvane-pcapgen [--seed N] [--frames N] [--hosts N] [--truncate PERCENT]\n"
               "                       [--scenario NAME] [--source-port N] [--frames-dir DIR] OUTPUT.pcap\n"
               "  --seed N          seed of the frame mix or scenario (default 1)\n"
               "  --frames N        number of frames (default 1000)\n"
               "  --hosts N         number of stations, at least 2 (default 16)\n"
               "  --truncate P      percent of frames captured short (default 3; the mix only)\n"
               "  --scenario NAME   another capture instead of the mix:\n"
               "      hosts         the fixed host-learning frames (no other option applies)\n"
               "      fresh         one new flow per frame between random pairs of --hosts\n"
               "                    stations (default 400): TCP SYNs and UDP datagrams\n"
               "                    alternately, ephemeral source ports, a fifth of the\n"
               "                    destination ports random, the rest well-known\n"
               "      fanout        one station SYN-scans --hosts others (default 10000,\n"
               "                    all in 10.0.0.0/8), one probe each, again from the\n"
               "                    first when more frames are asked\n"
               "      newstations   every frame a TCP SYN between two stations never seen\n"
               "                    before (new MAC and IPv4 on both sides)\n"
               "      sessions      --frames N short sessions of each kind (default 200,\n"
               "                    at most 1400) from fresh client ports of 10.9.0.2 to\n"
               "                    10.9.0.1: TCP connections to port 8077 (8 frames each)\n"
               "                    and UDP requests to port 53 with their answers\n"
               "  --source-port N   fanout: every probe from this port (default random)\n"
               "  --start SECONDS   the first frame exactly at this Unix time (default\n"
               "                    1704067200 once --max-gap is given, else the scenario's times)\n"
               "  --max-gap US      each frame 1 to US microseconds after the one before,\n"
               "                    0: every frame at the --start time (default: the\n"
               "                    scenario's own times; with --start, 2000)\n"
               "  --frames-dir DIR  also write each frame's captured bytes to DIR/frame-NNNNNN.bin\n",
               out);
}

// Parses the whole of `text` as one unsigned number no larger than `maximum`. Base 0 lets strtoull
// choose the base from the prefix: "16" and "0x10" both give 16, while "010" gives 8. `value` may
// be overwritten even when the result is false, so use it only after true.
bool ParseNumber(const char* text, unsigned long long maximum, unsigned long long& value)
{
    // Null arrives here when an option is the last argument. An empty text would otherwise pass as
    // 0, and strtoull accepts a leading minus and wraps it, turning "-1" into the largest value.
    if (!text || !*text || *text == '-')
        return false;
    char* end = nullptr;
    // strtoull reports overflow only through errno and leaves it alone on success, so an older
    // error has to be cleared first.
    errno = 0;
    value = std::strtoull(text, &end, 0);
    // `end` must have reached the terminator: "12abc" stops at the 'a' and is refused.
    return errno == 0 && *end == '\0' && value <= maximum;
}

} // namespace

// Parses every argument before generating anything, then builds the frames in memory, retimes them
// if asked, and writes the capture and the optional frame files. Exit status is 0 on success, 1
// when writing fails and 2 for bad usage.
int main(int argc, char** argv)
{
    pcapgen::Options options;
    std::string output;
    std::string framesDir;
    std::string scenario;
    // These two flags tell a value the user typed from the default in Options, because some
    // scenarios replace the default: fresh turns an untouched host count into 400 but keeps an
    // explicit --hosts 16.
    bool hostsGiven = false;
    bool framesGiven = false;
    // Set by --start or --max-gap alike; the one not given keeps its value below. Without either,
    // the frames keep the times their generator gave them.
    bool retime = false;
    unsigned long long start = 1704067200ULL; // 2024-01-01 00:00:00 UTC
    unsigned long long maxGap = 2000;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // A look at the next argument, null at the end of the list. A branch that uses it must
        // also advance `i`, or the value would be read again as an argument of its own.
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
            framesGiven = true;
            ++i;
        } else if (arg == "--hosts" && ParseNumber(value, 0xFFFFFFULL, number) && number >= 2) {
            options.m_Hosts = static_cast<std::uint32_t>(number);
            hostsGiven = true;
            ++i;
        } else if (arg == "--truncate" && ParseNumber(value, 100, number)) {
            options.m_TruncatePercent = static_cast<std::uint32_t>(number);
            ++i;
        } else if (arg == "--scenario" && value &&
                   (std::strcmp(value, "hosts") == 0 || std::strcmp(value, "fresh") == 0 ||
                    std::strcmp(value, "fanout") == 0 || std::strcmp(value, "newstations") == 0 ||
                    std::strcmp(value, "sessions") == 0)) {
            scenario = value;
            ++i;
        } else if (arg == "--source-port" && ParseNumber(value, 65535, number) && number > 0) {
            options.m_SourcePort = static_cast<std::uint16_t>(number);
            ++i;
        } else if (arg == "--start" && ParseNumber(value, 0xFFFFFFFFULL, number)) {
            start = number;
            retime = true;
            ++i;
        } else if (arg == "--max-gap" && ParseNumber(value, 3600ULL * 1000000ULL, number)) {
            maxGap = number;
            retime = true;
            ++i;
        } else if (arg == "--frames-dir" && value) {
            framesDir = value;
            ++i;
        } else if (arg.size() > 0 && arg[0] != '-' && output.empty()) {
            // Only the first plain argument is taken; a second one finds `output` filled and is
            // reported as bad.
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

    // Checked after the loop because --scenario and --hosts may come in either order.
    if (scenario == "fanout" && options.m_Hosts > pcapgen::kMostFanoutTargets) {
        std::fprintf(stderr, "korvane-pcapgen: fanout: at most %u hosts (they share 10.0.0.0/8)\n",
                     static_cast<unsigned>(pcapgen::kMostFanoutTargets));
        return 2;
    }
    std::vector<pcapgen::Frame> frames;
    if (scenario == "hosts") {
        frames = pcapgen::GenerateHostLearningFrames();
    } else if (scenario == "fresh") {
        if (!hostsGiven)
            options.m_Hosts = 400;
        frames = pcapgen::GenerateFreshFlowFrames(options);
    } else if (scenario == "fanout") {
        if (!hostsGiven)
            options.m_Hosts = 10000;
        frames = pcapgen::GenerateFanoutFrames(options);
    } else if (scenario == "sessions") {
        if (!framesGiven)
            options.m_Frames = 200;
        frames = pcapgen::GenerateSessionFrames(options);
    } else if (scenario == "newstations") {
        frames = pcapgen::GenerateNewStationFrames(options);
    } else {
        // Reached only without --scenario, since the parser accepts no name other than the five
        // handled above.
        frames = pcapgen::GenerateFrames(options);
    }
    // Seconds become microseconds in 64 bits: the largest --start, 4294967295, gives about 4.3e15,
    // far from overflow. The seed is the one the generators got in `options`, so one command line
    // repeats the same gaps.
    if (retime)
        pcapgen::RetimeFrames(frames, start * 1000000ULL, maxGap, options.m_Seed);
    std::string error;
    if (!pcapgen::WritePcapFile(output, frames, error)) {
        std::fprintf(stderr, "korvane-pcapgen: %s\n", error.c_str());
        return 1;
    }
    if (!framesDir.empty()) {
        for (std::size_t i = 0; i < frames.size(); ++i) {
            // Room for the longest name: 7 characters of "/frame-", 20 digits of a 64-bit index, 4
            // of ".bin" and the terminator make 32. Six digits are a minimum width, so index 7
            // gives frame-000007.bin and index 1000000 takes seven digits.
            char name[32];
            std::snprintf(name, sizeof name, "/frame-%06zu.bin", i);
            const std::string path = framesDir + name;
            std::FILE* file = std::fopen(path.c_str(), "wb");
            const auto& data = frames[i].m_Data;
            // A frame without bytes counts as written, because 0 equals its size, and leaves an
            // empty file.
            const bool written = file && std::fwrite(data.data(), 1, data.size(), file) == data.size();
            // Buffered bytes may reach the disk only at fclose, so its failure counts as a failed
            // write. The stream is gone even then; the null pointer just marks the error for the
            // test below.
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
