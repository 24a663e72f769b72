// ReplayMode: one output of korvane-replay. A mode sees every decoded packet
// in file order and writes its CSV to the output; the table of modes maps a
// command-line option to its maker, so a new output is one class and one row.
#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <span>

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

// A CSV field: quoted (with doubled quotes) when it holds a comma, a quote
// or a line break.
std::string CsvField(const std::string& text);

} // namespace replay
