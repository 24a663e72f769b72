// The outputs of korvane-replay:
//   --decode     one row per frame: the protocol number of each of the six
//                layers, the Ethernet frame kind, the frame length and the
//                wire length;
//   --protocols  one row per (layer, protocol number): frames and octets;
//   --hosts      one row per host the host table learnt, with its traffic
//                as source and as destination (HostReplay.h);
//   --conversations  one row per tuple counted: its hosts, numbers and
//                reference session (the service every frame of an exchange
//                belongs to), frames and octets;
//   --totals     the frames and octets of every conversation together;
//   --intervals  the frames and octets of each 5-minute interval the
//                monitor's history keeps, oldest first, then of the total
//                (IntervalReplay.h).
// The last four run each frame through the engine's accounting and read
// its conversations.
#include "tools/replay/ReplayMode.h"

#include <array>
#include <cstdint>
#include <map>
#include <new>
#include <string>
#include <utility>

#include "capture/decode/DataLinkPackets.h"
#include "capture/decode/Packet.h"
#include "tools/replay/CaptureReplay.h"
#include "tools/replay/HostReplay.h"
#include "tools/replay/IntervalReplay.h"

namespace replay {
namespace {

// The six decoders of a packet, data link first (layer 0 of the output).
constexpr int kLayers = 6;

const GenericPacket* LayerDecoder(const Packet& packet, int index)
{
    return packet.GetLayer(PacketLayerDataLink + index);
}

// The Ethernet frame kind, or -1 for a data link of another family.
int FrameKind(const Packet& packet)
{
    const auto* ethernet = dynamic_cast<const DataLinkPacket_Ethernet*>(packet.GetDataLink());
    return ethernet ? ethernet->GetFrameKind() : -1;
}

class DecodeMode : public ReplayMode {
public:
    explicit DecodeMode(std::ostream& out) : m_Out(out)
    {
        m_Out << "frame,datalink,network,transport,session,presentation,application,kind,frame_length,wire_length\n";
    }

    void OnPacket(Packet& packet) override
    {
        m_Out << ++m_Frame;
        for (int i = 0; i < kLayers; ++i) {
            const GenericPacket* decoder = LayerDecoder(packet, i);
            m_Out << ',';
            if (decoder)
                m_Out << decoder->GetProtocol();
        }
        m_Out << ',' << FrameKind(packet) << ',' << packet.GetFrameLength() << ',' << packet.GetWireLength() << '\n';
    }

private:
    std::ostream& m_Out;
    std::uint64_t m_Frame = 0;
};

// Frames and octets per layer and protocol number. The octets of a frame are
// its frame length as the decoders report it (Packet::GetFrameLength: the
// frame's length on the wire, however much of it was captured, plus the
// frame check sequence the data link adds, 4 on Ethernet), counted once at
// every layer the frame reaches.
class ProtocolsMode : public ReplayMode {
public:
    explicit ProtocolsMode(std::ostream& out) : m_Out(out) {}

    void OnPacket(Packet& packet) override
    {
        const auto octets = static_cast<std::uint64_t>(packet.GetFrameLength());
        for (int i = 0; i < kLayers; ++i) {
            const GenericPacket* decoder = LayerDecoder(packet, i);
            if (!decoder)
                continue;
            Row& row = m_Rows[{i, decoder->GetProtocol()}];
            if (row.m_Frames == 0)
                row.m_Name = decoder->GetProtocolName(true);
            ++row.m_Frames;
            row.m_Octets += octets;
        }
    }

    void Finish() override
    {
        m_Out << "layer,number,name,frames,octets\n";
        for (const auto& [key, row] : m_Rows)
            m_Out << key.first << ',' << key.second << ',' << CsvField(row.m_Name) << ',' << row.m_Frames << ','
                  << row.m_Octets << '\n';
    }

private:
    struct Row {
        std::string m_Name;
        std::uint64_t m_Frames = 0;
        std::uint64_t m_Octets = 0;
    };
    std::ostream& m_Out;
    std::map<std::pair<int, std::uint16_t>, Row> m_Rows;
};

// Every frame takes its whole road through the accounting, as on the
// monitor; at the end one of the accounting's tables is written.
template <void (HostReplay::*Write)(std::ostream&) const>
class AccountingMode : public ReplayMode {
public:
    explicit AccountingMode(std::ostream& out) : m_Out(out) {}

    // A frame lost for lack of memory is counted by the engine, and read
    // back from it at the end.
    void OnPacket(Packet& packet) override { m_Accounting.Account(packet); }
    void Finish() override { (m_Accounting.*Write)(m_Out); }
    std::uint64_t GetFramesLostForMemory() const override { return m_Accounting.GetFramesLostForMemory(); }

private:
    std::ostream& m_Out;
    HostReplay m_Accounting;
};

// The monitor's data set on the capture's clock: samples, intervals and
// the history ring.
class IntervalsMode : public ReplayMode {
public:
    explicit IntervalsMode(std::ostream& out) : m_Out(out) {}

    void OnPacket(Packet& packet) override { m_Intervals.Account(packet); }
    void Finish() override
    {
        m_Intervals.Finish();
        m_Intervals.WriteCsv(m_Out);
    }

private:
    std::ostream& m_Out;
    IntervalReplay m_Intervals;
};

using HostsMode = AccountingMode<&HostReplay::WriteCsv>;
using ConversationsMode = AccountingMode<&HostReplay::WriteConversationsCsv>;
using TotalsMode = AccountingMode<&HostReplay::WriteTotalsCsv>;

template <class Mode>
std::unique_ptr<ReplayMode> Make(std::ostream& out)
{
    return std::make_unique<Mode>(out);
}

constexpr ReplayModeEntry kModes[] = {
    {"--decode", "per frame: the protocol number of each layer, frame kind, frame length, wire length",
     &Make<DecodeMode>},
    {"--protocols", "per layer and protocol number: name, frames, octets (octets = frame length)",
     &Make<ProtocolsMode>},
    {"--hosts",
     "per learnt host, in the order it joined the host table: MAC, IP, IPX, their states, frames and octets sent "
     "and received",
     &Make<HostsMode>},
    {"--conversations",
     "per tuple counted: source, destination (IP, else MAC), interface, the numbers of five layers, the reference "
     "session, frames, octets",
     &Make<ConversationsMode>},
    {"--totals", "frames and octets of all conversations (octets = frame length)", &Make<TotalsMode>},
    {"--intervals",
     "per 5-minute interval of the monitor's 8-hour history, oldest first, on the capture's clock: start (ISO 8601 "
     "UTC), frames, octets; then the total of the whole capture (start \"total\")",
     &Make<IntervalsMode>},
};

} // namespace

std::span<const ReplayModeEntry> GetReplayModes() { return kModes; }

int RunReplayMode(const ReplayModeEntry& selected, const std::string& path, std::ostream& out, std::ostream& errors)
{
    std::unique_ptr<ReplayMode> mode;
    std::string error;
    const bool ok = ReplayCapturePackets(
        path,
        [&mode, &selected, &out](Packet& packet) {
            if (!mode)
                mode = selected.m_Make(out);
            mode->OnPacket(packet);
        },
        error);
    // Writing may need memory too (the host rows read the conversation
    // indexes, which are built when first read).
    bool written = true;
    try {
        if (!mode && ok)
            mode = selected.m_Make(out);
        if (mode)
            mode->Finish();
    } catch (const std::bad_alloc&) {
        written = false;
    }
    out.flush();
    // Frames the engine could not account for lack of memory are missing
    // from the output: it is incomplete, and the exit status says so.
    const std::uint64_t lost = mode ? mode->GetFramesLostForMemory() : 0;
    if (lost != 0)
        errors << "korvane-replay: " << path << ": " << lost << " frame" << (lost == 1 ? "" : "s")
               << " not accounted for lack of memory\n";
    if (!written)
        errors << "korvane-replay: " << path << ": memory ran out while writing the output; it is incomplete\n";
    if (!ok) {
        errors << "korvane-replay: " << error << "\n";
        return 1;
    }
    return out && lost == 0 && written ? 0 : 1;
}

std::string CsvField(const std::string& text)
{
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

} // namespace replay
