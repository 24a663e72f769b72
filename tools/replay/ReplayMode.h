// ReplayMode: one output of korvane-replay. A mode sees every decoded packet
// in file order and writes its CSV to the output; the table of modes maps a
// command-line option to its maker, so a new output is one class and one row.
#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <span>
#include <string>

class Packet;

namespace replay {

class ReplayMode {
public:
    virtual ~ReplayMode() = default;
    // Called once per frame, in file order, with the packet decoded.
    virtual void OnPacket(Packet& packet) = 0;
    // Called after the last frame.
    virtual void Finish() {}
    // The frames the mode could not take into its output for lack of memory
    // (its output then covers the others only).
    virtual std::uint64_t GetFramesLostForMemory() const { return 0; }
};

struct ReplayModeEntry {
    // The option that selects the mode ("--decode").
    const char* m_Option;
    // One line of help.
    const char* m_Help;
    std::unique_ptr<ReplayMode> (*m_Make)(std::ostream& out);
};

// Every mode, in the order the help lists them.
std::span<const ReplayModeEntry> GetReplayModes();

// "korvane-replay MODE PATH" ("-": the standard input): the mode's output
// on `out`, and on `errors` what went wrong, each line beginning
// "korvane-replay: ". The mode is made (and may write its heading) with the
// first frame, so a file that fails before any frame leaves `out` empty; a
// file without frames still gets the mode's whole output. Returns the
// tool's exit status: 0, or 1 when the file failed, frames were not
// accounted for lack of memory, or the output could not be written whole.
int RunReplayMode(const ReplayModeEntry& mode, const std::string& path, std::ostream& out, std::ostream& errors);

// A CSV field: quoted (with doubled quotes) when it holds a comma, a quote
// or a line break.
std::string CsvField(const std::string& text);

} // namespace replay
