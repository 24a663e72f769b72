// korvane-replay: decodes a capture file through the engine (offline
// adapter, receive channel, frame sink, packet decoders) and prints one of
// the outputs of ReplayMode.h as CSV on standard output.
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <memory>
#include <new>
#include <string>

#include "tools/replay/CaptureReplay.h"
#include "tools/replay/ReplayMode.h"

namespace {

void Usage(std::FILE* out)
{
    std::fputs("usage: korvane-replay MODE FILE\n", out);
    for (const replay::ReplayModeEntry& mode : replay::GetReplayModes())
        std::fprintf(out, "  %-16s %s\n", mode.m_Option, mode.m_Help);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        Usage(stdout);
        return 0;
    }
    if (argc != 3) {
        Usage(stderr);
        return 2;
    }
    const replay::ReplayModeEntry* selected = nullptr;
    for (const replay::ReplayModeEntry& mode : replay::GetReplayModes())
        if (argv[1] == std::string(mode.m_Option))
            selected = &mode;
    if (!selected) {
        std::fprintf(stderr, "korvane-replay: unknown mode '%s'\n", argv[1]);
        Usage(stderr);
        return 2;
    }

    std::ios::sync_with_stdio(false);
    // The mode is made (and may write its heading) with the first frame, so
    // that a file that fails before any frame leaves the output empty; a
    // file without frames still gets the mode's whole output.
    std::unique_ptr<replay::ReplayMode> mode;
    std::string error;
    const bool ok = replay::ReplayCapturePackets(
        argv[2],
        [&mode, selected](Packet& packet) {
            if (!mode)
                mode = selected->m_Make(std::cout);
            mode->OnPacket(packet);
        },
        error);
    // Writing may need memory too (the host rows read the conversation
    // indexes, which are built when first read).
    bool written = true;
    try {
        if (!mode && ok)
            mode = selected->m_Make(std::cout);
        if (mode)
            mode->Finish();
    } catch (const std::bad_alloc&) {
        written = false;
    }
    std::cout.flush();
    // Frames the engine could not account for lack of memory are missing
    // from the output: it is incomplete, and the exit status says so.
    const std::uint64_t lost = mode ? mode->GetFramesLostForMemory() : 0;
    if (lost != 0)
        std::fprintf(stderr, "korvane-replay: %s: %llu frame%s not accounted for lack of memory\n", argv[2],
                     static_cast<unsigned long long>(lost), lost == 1 ? "" : "s");
    if (!written)
        std::fprintf(stderr, "korvane-replay: %s: memory ran out while writing the output; it is incomplete\n",
                     argv[2]);
    if (!ok) {
        std::fprintf(stderr, "korvane-replay: %s\n", error.c_str());
        return 1;
    }
    return std::cout && lost == 0 && written ? 0 : 1;
}
