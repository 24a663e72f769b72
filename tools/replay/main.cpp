// korvane-replay: decodes a capture file through the engine (offline
// adapter, receive channel, frame sink, packet decoders) and prints one of
// the outputs of ReplayMode.h as CSV on standard output.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <new>
#include <string>
#include <utility>

#include "capture/accounting/Tuple.h"
#include "capture/source/PacketDump.h"
#include "tools/replay/CaptureReplay.h"
#include "tools/replay/MonitorReplay.h"
#include "tools/replay/PartnersReplay.h"
#include "tools/replay/ReplayMode.h"
#include "tools/replay/SummaryReplay.h"

namespace {

// Chooses a mode from the first argument, runs it and turns the outcome into the exit status. The
// four modes with arguments of their own have a Run...Mode function here that parses them; the
// others come from the table of GetReplayModes and go through RunReplayMode. Usage lists both
// groups, so a new table row shows up in the help by itself, while a mode handled here needs its
// text added. A malformed command line or a refused station address ends with 2, a failed run or
// output with 1. Results go to standard output or the snoop file, messages to stderr.
void Usage(std::FILE* out)
{
    std::fputs("usage: korvane-replay MODE FILE\n"
               "       korvane-replay --monitor [--memory-budget MiB] FILE\n"
               "       korvane-replay --partners ADDRESS FILE\n"
               "       korvane-replay --summary ADDRESS FILE\n"
               "       korvane-replay --snoop [--snap BYTES] [--limit BYTES] [--fixed] OUT FILE\n",
               out);
    for (const replay::ReplayModeEntry& mode : replay::GetReplayModes())
        std::fprintf(out, "  %-16s %s\n", mode.m_Option, mode.m_Help);
    std::fprintf(out, "  %-16s %s\n", "--monitor",
                 "the monitor thread on the file: the adapters message, the start answer, then per sample tick "
                 "(500 ms of capture time) the latest sample's time, frames, octets");
    std::fprintf(out, "  %-16s %s\n", "--partners",
                 "the partners of the station ADDRESS (IPv4 or MAC) through the monitor thread: frames and octets "
                 "out (station to partner) and in, per partner");
    std::fprintf(out, "  %-16s %s\n", "--summary",
                 "the monitor thread on the file with a summary of the station ADDRESS (IPv4 or MAC) as the "
                 "displays ask for it: the last reply, per direction and window (5 min, 1 h, 8 h) its length, "
                 "frames, octets (empty while the window is not full)");
    std::fprintf(out, "  %-16s %s\n", "--snoop",
                 "writes the frames of FILE into the snoop file OUT (created or truncated once FILE has opened) as "
                 "a capture does: --fixed pads every record to the snap length (--snap, default 65535) and reuses "
                 "the file as a ring within the limit (default 4294967295 bytes); otherwise every frame is written "
                 "whole and the file stops at the limit");
}

// A whole decimal number in [min, max] from the argument, or false.
bool ParseNumber(const char* text, unsigned long long min, unsigned long long max, unsigned long long& value)
{
    // strtoull would skip leading blanks and accept a sign, turning "-1" into a huge value; asking
    // for a digit first refuses both, along with a missing or empty argument.
    if (!text || *text < '0' || *text > '9')
        return false;
    char* end = nullptr;
    // strtoull sets errno on overflow but does not clear it on success, so an older error would
    // otherwise be taken for an overflow.
    errno = 0;
    value = std::strtoull(text, &end, 10);
    // The end pointer must have reached the terminator: "12k" stops at the "k" and is refused.
    // `value` may have been changed even when the result is false.
    return errno == 0 && *end == '\0' && value >= min && value <= max;
}

// Whether OUT names the same file as the input FILE ("-": the standard
// input), so that writing it would destroy what is being read.
bool IsTheInput(const char* out, const char* in)
{
    struct stat input{};
    // The standard input has no path to look up, but fstat still identifies a file redirected into
    // it.
    const bool haveInput = std::string(in) == "-" ? ::fstat(STDIN_FILENO, &input) == 0 : ::stat(in, &input) == 0;
    struct stat output{};
    // Device and inode are compared rather than names, so another spelling of the path, a symbolic
    // link or a hard link to the input is recognised too. An OUT that does not exist yet fails
    // stat and counts as different.
    return haveInput && ::stat(out, &output) == 0 && input.st_dev == output.st_dev && input.st_ino == output.st_ino;
}

// --snoop [--snap BYTES] [--limit BYTES] [--fixed] OUT FILE
int RunSnoopMode(int argc, char** argv)
{
    PacketDump::Limits limits;
    limits.m_SnapLength = 65535;
    limits.m_SizeLimit = 0xFFFFFFFFu;
    // Remembers that --snap was typed, since "--snap 65535" leaves the same value as the default.
    bool snapGiven = false;
    int next = 2;
    // Options end at the first argument without a leading "--". One placed after OUT is therefore
    // not parsed, and the count of remaining arguments then leads to the usage text.
    while (next < argc && std::string(argv[next]).starts_with("--")) {
        const std::string option = argv[next];
        unsigned long long value = 0;
        if (option == "--fixed") {
            limits.m_FixedLength = true;
            ++next;
        } else if (option == "--snap" || option == "--limit") {
            const bool snap = option == "--snap";
            // A missing value is passed as null, which ParseNumber refuses. The upper bounds match
            // the fields filled below: 2147483647 still fits the int snap length and 4294967295
            // the 32-bit size limit, so neither cast loses bits.
            if (!ParseNumber(next + 1 < argc ? argv[next + 1] : nullptr, 1, snap ? 0x7FFFFFFFull : 0xFFFFFFFFull,
                             value)) {
                std::fprintf(stderr, "korvane-replay: %s takes a positive number of bytes\n", option.c_str());
                return 2;
            }
            if (snap) {
                limits.m_SnapLength = static_cast<int>(value);
                snapGiven = true;
            } else {
                limits.m_SizeLimit = static_cast<std::uint32_t>(value);
            }
            next += 2;
        } else {
            std::fprintf(stderr, "korvane-replay: --snoop: unknown option '%s'\n", option.c_str());
            return 2;
        }
    }
    if (argc - next != 2) {
        Usage(stderr);
        return 2;
    }
    if (snapGiven && !limits.m_FixedLength) {
        std::fprintf(stderr, "korvane-replay: --snap sets the record size of a fixed-length file and needs --fixed "
                             "(without it every frame is written whole)\n");
        return 2;
    }
    std::string refused;
    // Checked before either file is opened, so refused limits leave an existing OUT as it was.
    if (!PacketDump::CheckLimits(limits, refused)) {
        std::fprintf(stderr, "korvane-replay: %s: %s\n", argv[next], refused.c_str());
        return 1;
    }
    const char* out = argv[next];
    const char* in = argv[next + 1];
    // OUT is opened (and truncated) only once the input has opened.
    PacketDump dump;
    const auto openOutput = [&dump, &limits, out, in](std::string& error) {
        // This has to come before OpenFile, which would truncate the very file being read.
        if (IsTheInput(out, in)) {
            error = std::string(out) + ": is the input file; it is not written over";
            return false;
        }
        if (!dump.OpenFile(out, limits)) {
            error = std::string(out) + ": " + dump.GetErrorText();
            return false;
        }
        return true;
    };
    std::uint64_t frames = 0;
    std::uint64_t written = 0;
    std::string error;
    const bool ok = replay::ReplayCaptureFile(
        in,
        [&dump, &frames, &written](const CapturedFrame& frame) {
            // Every frame delivered is counted, and separately those Write accepted; the
            // difference is what the messages at the end account for.
            ++frames;
            written += dump.Write(frame) ? 1 : 0;
        },
        error, openOutput);
    const bool full = dump.IsFull();
    dump.Close();
    int status = 0;
    // A failed replay does not return yet: OUT may already hold records, and the checks below
    // still report on them.
    if (!ok) {
        std::fprintf(stderr, "korvane-replay: %s\n", error.c_str());
        status = 1;
    }
    // Nothing more to say of a file that was never opened.
    if (dump.GetPath().empty())
        return status;
    const auto count = [](std::uint64_t n) { return static_cast<unsigned long long>(n); };
    // What the file holds: whole records only, whatever failed.
    const std::uint64_t inFile = dump.GetRecordCount();
    // A write error ends the report here, as its message already gives the number of frames held
    // and read.
    if (dump.HasWriteError()) {
        std::fprintf(stderr, "korvane-replay: %s; the file holds %llu of %llu frames\n", dump.GetErrorText().c_str(),
                     count(inFile), count(frames));
        return 1;
    }
    if (dump.GetRefusedTimes() > 0) {
        std::fprintf(stderr,
                     "korvane-replay: %s: %llu of %llu frames have times a snoop file cannot hold (before 1970 or "
                     "after 2106-02-07 06:28:15 UTC) and were not written\n",
                     out, count(dump.GetRefusedTimes()), count(frames));
        status = 1;
    }
    // Tested before the shortfall: frames left out because of the limit are an expected result, so
    // this message leaves the status as it is.
    if (full) {
        std::fprintf(stderr, "korvane-replay: %s: the size limit was reached; %llu of %llu frames written\n", out,
                     count(inFile), count(frames));
    } else if (written + dump.GetRefusedTimes() != frames) {
        std::fprintf(stderr, "korvane-replay: %s: %llu of %llu frames could not be written\n", out,
                     count(frames - written - dump.GetRefusedTimes()), count(frames));
        status = 1;
    }
    return status;
}

// --summary ADDRESS FILE
int RunSummaryMode(int argc, char** argv)
{
    if (argc != 4) {
        Usage(stderr);
        return 2;
    }
    const std::string address = argv[2];
    // RunSummaryReplay refuses the address as well, but that would end with 1; testing it here
    // reports it as a command-line error, with 2.
    if (!replay::MakeStationSelection(address, KEY_Source)) {
        std::fprintf(stderr, "korvane-replay: --summary: %s\n", replay::StationRefusal(address).c_str());
        return 2;
    }
    // Has to be called before anything is written to std::cout. From here on standard output must
    // be written through the stream alone, as mixing in stdio could reorder the text.
    std::ios::sync_with_stdio(false);
    replay::SummaryReplayResult result;
    const bool ok = replay::RunSummaryReplay(address, argv[3], std::cout, result);
    // Flushing makes a failed write, such as on a full disk, show in the stream state that decides
    // the exit status below.
    std::cout.flush();
    if (!ok) {
        std::fprintf(stderr, "korvane-replay: %s\n", result.m_Error.c_str());
        return 1;
    }
    return std::cout ? 0 : 1;
}

// --monitor [--memory-budget MiB] FILE
int RunMonitorMode(int argc, char** argv)
{
    replay::MonitorReplayOptions options;
    int next = 2;
    if (next < argc && std::string(argv[next]) == "--memory-budget") {
        char* end = nullptr;
        const unsigned long long mib = next + 1 < argc ? std::strtoull(argv[next + 1], &end, 10) : 0;
        // The missing argument is tested first, because `end` is still null then and must not be
        // dereferenced. The upper bound keeps the shift below within 64 bits (2^40 MiB is 2^60
        // bytes) and also refuses "-1", which strtoull wraps to its largest value.
        if (next + 1 >= argc || end == argv[next + 1] || *end != '\0' || mib == 0 || mib > (1ull << 40)) {
            std::fprintf(stderr, "korvane-replay: --memory-budget takes a positive number of MiB\n");
            return 2;
        }
        // MiB to bytes: 512 becomes 536,870,912.
        options.m_MemoryBudget = mib << 20;
        next += 2;
    }
    // Exactly one argument, the file, must remain.
    if (next + 1 != argc) {
        Usage(stderr);
        return 2;
    }
    std::ios::sync_with_stdio(false);
    options.m_Path = argv[next];
    options.m_Out = &std::cout;
    replay::MonitorReplayResult result;
    const bool ok = replay::RunMonitorReplay(options, result);
    std::cout.flush();
    if (!ok) {
        std::fprintf(stderr, "korvane-replay: %s\n", result.m_Error.c_str());
        return 1;
    }
    return std::cout ? 0 : 1;
}

// --partners ADDRESS FILE
int RunPartnersMode(int argc, char** argv)
{
    if (argc != 4) {
        Usage(stderr);
        return 2;
    }
    std::unique_ptr<Tuple> station = replay::MakeStationSelection(argv[2]);
    if (!station) {
        std::fprintf(stderr, "korvane-replay: --partners: %s\n", replay::StationRefusal(argv[2]).c_str());
        return 2;
    }
    std::ios::sync_with_stdio(false);
    replay::PartnersReplayResult result;
    // The station tuple is handed over here, so `station` is null afterwards.
    if (!replay::RunPartnersReplay(argv[3], std::move(station), result)) {
        std::fprintf(stderr, "korvane-replay: %s\n", result.m_Replay.m_Error.c_str());
        return 1;
    }
    // Written only once the run has succeeded, so a failed one prints no rows; `result` keeps
    // ownership of the reply.
    replay::WritePartners(result.m_LastReply.get(), std::cout);
    std::cout.flush();
    return std::cout ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    // Help that was asked for goes to standard output with status 0; the same text after a mistake
    // goes to stderr with 2.
    if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        Usage(stdout);
        return 0;
    }
    // These four are matched before the argument count is checked, because their counts differ
    // from the plain MODE FILE form.
    if (argc >= 2 && std::string(argv[1]) == "--monitor")
        return RunMonitorMode(argc, argv);
    if (argc >= 2 && std::string(argv[1]) == "--summary")
        return RunSummaryMode(argc, argv);
    if (argc >= 2 && std::string(argv[1]) == "--partners")
        return RunPartnersMode(argc, argv);
    if (argc >= 2 && std::string(argv[1]) == "--snoop")
        return RunSnoopMode(argc, argv);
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

    // Done before RunReplayMode writes its first output to std::cout, as the call requires.
    std::ios::sync_with_stdio(false);
    return replay::RunReplayMode(*selected, argv[2], std::cout, std::cerr);
}
