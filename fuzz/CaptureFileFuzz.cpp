// libFuzzer target over the capture file readers: the input is the content
// of a capture file (pcap, pcapng or snoop). It is opened as an offline
// adapter and every frame is taken until the replay ends. A pcap or pcapng
// file lying in a regular file is read by the driver's own record reader,
// with libpcap taking over whatever that does not read; the same bytes
// through a pipe are read by libpcap alone. Both must give the same frames,
// lengths, time stamps and outcome, so that a fault of the record reader
// shows even where it reads nothing out of bounds.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "platform/PacketDriver.h"
#include "tools/pcapgen/FrameGenerator.h"

namespace {

using fuzz_support::Bytes;
using fuzz_support::Fail;
using namespace platform;

// What one replay of a file gave.
struct Reading {
    bool m_Opened = false;
    std::string m_Error; // the open's or the replay's failure, with the file's name taken out
    struct Seen {
        Bytes m_Data;
        std::uint32_t m_OriginalLength;
        std::uint64_t m_TimeStamp;
        std::uint64_t m_SequenceNumber;
        bool operator==(const Seen&) const = default;
    };
    std::vector<Seen> m_Frames;
};

// A text with every occurrence of `name` replaced by "FILE".
std::string WithoutName(std::string text, const std::string& name)
{
    for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 4))
        text.replace(at, name.size(), "FILE");
    return text;
}

// No replay of a fuzz input takes more rounds than this; one that does has
// stopped making progress.
constexpr int kMostRounds = 1'000'000;

Reading Replay(const std::string& path)
{
    Reading reading;
    const int handle = W32N_OpenAdapterA(("file:" + path).c_str());
    if (handle < 0) {
        reading.m_Error = WithoutName(W32N_GetLastErrorText(), path);
        if (reading.m_Error.empty())
            Fail("a capture file that does not open gives no reason");
        return reading;
    }
    reading.m_Opened = true;
    std::uint32_t filter = kPacketTypeDirected;
    NdisRequestBlock block;
    block.m_Request.m_RequestType = kNdisRequestSetInformation;
    block.m_Request.m_Oid = kOidGenCurrentPacketFilter;
    block.m_Request.m_InformationBuffer = &filter;
    block.m_Request.m_InformationBufferLength = sizeof filter;
    if (W32N_MakeNdisRequest(handle, block, nullptr, 1) != kNdisStatusSuccess)
        Fail("an offline adapter refuses its packet filter");

    static const auto area = [] {
        auto made = std::make_unique<PacketDriverArea>();
        made->m_DataSize = kPacketDataSize;
        return made;
    }();
    // The count a completed read writes lives as long as the read.
    PacketOverlapped overlapped;
    std::uint32_t count = 0;
    int round = 0;
    for (;; ++round) {
        if (round == kMostRounds)
            Fail("the replay of a capture file does not end");
        if (overlapped.m_State != PacketOverlapped::Pending &&
            W32N_PacketRead(handle, area.get(), &count, &overlapped, 0) != 0)
            Fail("a read cannot be scheduled on an open adapter");
        if (GetOverlappedResult(handle, &overlapped, &count, false)) {
            if (area->m_Status != kNdisStatusSuccess) {
                reading.m_Error = WithoutName(W32N_GetAdapterErrorText(handle), path);
                if (reading.m_Error.empty())
                    Fail("a replay that fails gives no reason");
                break;
            }
            if (area->m_FrameLength > area->m_DataSize || area->m_OriginalLength < area->m_FrameLength)
                Fail("a frame's lengths do not fit together");
            reading.m_Frames.push_back({Bytes(area->m_FrameData, area->m_FrameData + area->m_FrameLength),
                                        area->m_OriginalLength, area->m_TimeStamp, area->m_SequenceNumber});
            continue;
        }
        if (W32N_IsAtEnd(handle))
            break;
    }
    W32N_CloseAdapter(handle);
    return reading;
}

// The input as a regular file (a memory file, rewritten for each input).
std::string AsRegularFile(const std::uint8_t* data, std::size_t size)
{
    static const int fd = [] {
        const int made = ::memfd_create("korvane-capture-fuzz", MFD_CLOEXEC);
        if (made < 0)
            Fail("memfd_create failed");
        return made;
    }();
    if (::ftruncate(fd, 0) != 0 || (size != 0 && ::pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)))
        Fail("cannot write the memory file");
    return "/proc/self/fd/" + std::to_string(fd);
}

// The input through a pipe, which the driver leaves to libpcap; the read
// end is given back in `readEnd` (the caller closes it). False when the
// input does not fit into a pipe.
bool ThroughPipe(const std::uint8_t* data, std::size_t size, int& readEnd)
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        Fail("pipe2 failed");
    const int capacity = ::fcntl(ends[1], F_SETPIPE_SZ, 1 << 20);
    if (capacity < 0 || static_cast<std::size_t>(capacity) < size) {
        ::close(ends[0]);
        ::close(ends[1]);
        return false;
    }
    if (size != 0 && ::write(ends[1], data, size) != static_cast<ssize_t>(size))
        Fail("cannot fill the pipe");
    ::close(ends[1]);
    readEnd = ends[0];
    return true;
}

// --- Seeds ------------------------------------------------------------------

void Put32(Bytes& out, std::uint32_t value, bool big = false)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * (big ? 3 - i : i))));
}

void Put16(Bytes& out, std::uint16_t value)
{
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

// A few short frames of the generator's mix, some cut short, so that the
// seeds stay small.
std::vector<pcapgen::Frame> SeedFrames()
{
    pcapgen::Options options;
    options.m_Seed = 7;
    options.m_Frames = 6;
    options.m_Hosts = 3;
    options.m_TruncatePercent = 30;
    std::vector<pcapgen::Frame> frames = pcapgen::GenerateFrames(options);
    for (pcapgen::Frame& frame : frames)
        if (frame.m_Data.size() > 96)
            frame.m_Data.resize(96);
    return frames;
}

Bytes NanosecondPcap(const std::vector<pcapgen::Frame>& frames)
{
    Bytes out;
    Put32(out, 0xA1B23C4D);
    Put16(out, 2);
    Put16(out, 4);
    Put32(out, 0);
    Put32(out, 0);
    Put32(out, 262144);
    Put32(out, 1);
    for (const pcapgen::Frame& frame : frames) {
        Put32(out, static_cast<std::uint32_t>(frame.m_TimeMicroseconds / 1'000'000));
        Put32(out, static_cast<std::uint32_t>(frame.m_TimeMicroseconds % 1'000'000 * 1000 + 999));
        Put32(out, static_cast<std::uint32_t>(frame.m_Data.size()));
        Put32(out, frame.m_WireLength);
        out.insert(out.end(), frame.m_Data.begin(), frame.m_Data.end());
    }
    return out;
}

void Block(Bytes& out, std::uint32_t type, Bytes body)
{
    while (body.size() % 4 != 0)
        body.push_back(0);
    const auto total = static_cast<std::uint32_t>(12 + body.size());
    Put32(out, type);
    Put32(out, total);
    out.insert(out.end(), body.begin(), body.end());
    Put32(out, total);
}

// A pcapng file: a section, two Ethernet interfaces (microseconds and
// nanoseconds, the second with a time offset), enhanced packet blocks on
// both with a comment on one, a simple packet block and an unknown block.
Bytes PcapNg(const std::vector<pcapgen::Frame>& frames)
{
    Bytes out;
    Bytes section;
    Put32(section, 0x1A2B3C4D);
    Put16(section, 1);
    Put16(section, 0);
    Put32(section, 0xFFFFFFFF);
    Put32(section, 0xFFFFFFFF);
    Block(out, 0x0A0D0D0A, section);
    Bytes first;
    Put16(first, 1);
    Put16(first, 0);
    Put32(first, 65535);
    Block(out, 1, first);
    Bytes second;
    Put16(second, 1);
    Put16(second, 0);
    Put32(second, 65535); // libpcap takes only interfaces of one snap length
    Put16(second, 9); // time stamp resolution: 10^-9 s
    Put16(second, 1);
    Put32(second, 9);
    Put16(second, 14); // time offset, seconds
    Put16(second, 8);
    Put32(second, 3600);
    Put32(second, 0);
    Put32(second, 0); // end of options
    Block(out, 1, second);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const pcapgen::Frame& frame = frames[i];
        const std::uint64_t ticks = i % 2 ? frame.m_TimeMicroseconds * 1000 : frame.m_TimeMicroseconds;
        Bytes packet;
        Put32(packet, static_cast<std::uint32_t>(i % 2));
        Put32(packet, static_cast<std::uint32_t>(ticks >> 32));
        Put32(packet, static_cast<std::uint32_t>(ticks));
        Put32(packet, static_cast<std::uint32_t>(frame.m_Data.size()));
        Put32(packet, frame.m_WireLength);
        packet.insert(packet.end(), frame.m_Data.begin(), frame.m_Data.end());
        while (packet.size() % 4 != 0)
            packet.push_back(0);
        if (i == 1) {
            Put16(packet, 1); // comment
            Put16(packet, 5);
            packet.insert(packet.end(), {'h', 'e', 'l', 'l', 'o', 0, 0, 0});
            Put32(packet, 0);
        }
        Block(out, 6, packet);
    }
    Bytes simple;
    Put32(simple, static_cast<std::uint32_t>(frames[0].m_Data.size()));
    simple.insert(simple.end(), frames[0].m_Data.begin(), frames[0].m_Data.end());
    Block(out, 3, simple);
    Block(out, 0x40000BAD, {1, 2, 3, 4});
    return out;
}

Bytes Snoop(const std::vector<pcapgen::Frame>& frames)
{
    Bytes out = {'s', 'n', 'o', 'o', 'p', 0, 0, 0};
    Put32(out, 2, true);
    Put32(out, 4, true);
    std::uint32_t drops = 0;
    for (const pcapgen::Frame& frame : frames) {
        const auto included = static_cast<std::uint32_t>(frame.m_Data.size());
        const std::uint32_t pad = (4 - included % 4) % 4;
        Put32(out, frame.m_WireLength + 4, true);
        Put32(out, included, true);
        Put32(out, 24 + included + pad, true);
        Put32(out, drops += 2, true);
        Put32(out, static_cast<std::uint32_t>(frame.m_TimeMicroseconds / 1'000'000), true);
        Put32(out, static_cast<std::uint32_t>(frame.m_TimeMicroseconds % 1'000'000), true);
        out.insert(out.end(), frame.m_Data.begin(), frame.m_Data.end());
        out.insert(out.end(), pad, 0);
    }
    return out;
}

bool MakeSeeds(const std::filesystem::path& dir)
{
    const std::vector<pcapgen::Frame> frames = SeedFrames();
    Bytes swapped = pcapgen::MakePcapImage(frames);
    // The same file in the other byte order's header (libpcap reads it, the
    // record reader leaves it to libpcap).
    Bytes bigEndian;
    Put32(bigEndian, 0xA1B2C3D4, true);
    bigEndian.insert(bigEndian.end(), {0, 2, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0, 1});
    for (const pcapgen::Frame& frame : std::vector<pcapgen::Frame>(frames.begin(), frames.begin() + 2)) {
        Put32(bigEndian, static_cast<std::uint32_t>(frame.m_TimeMicroseconds / 1'000'000), true);
        Put32(bigEndian, static_cast<std::uint32_t>(frame.m_TimeMicroseconds % 1'000'000), true);
        Put32(bigEndian, static_cast<std::uint32_t>(frame.m_Data.size()), true);
        Put32(bigEndian, frame.m_WireLength, true);
        bigEndian.insert(bigEndian.end(), frame.m_Data.begin(), frame.m_Data.end());
    }
    return fuzz_support::WriteBytes(dir / "micro.pcap", swapped) &&
           fuzz_support::WriteBytes(dir / "nano.pcap", NanosecondPcap(frames)) &&
           fuzz_support::WriteBytes(dir / "big-endian.pcap", bigEndian) &&
           fuzz_support::WriteBytes(dir / "two-interfaces.pcapng", PcapNg(frames)) &&
           fuzz_support::WriteBytes(dir / "ethernet.snoop", Snoop(frames));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz_support::HandleMakeSeeds(argc, argv, MakeSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const Reading direct = Replay(AsRegularFile(data, size));
    // A snoop file has one reader whichever way it comes.
    if (size >= 8 && std::memcmp(data, "snoop\0\0\0", 8) == 0)
        return 0;
    int readEnd = -1;
    if (!ThroughPipe(data, size, readEnd))
        return 0;
    const Reading piped = Replay("/proc/self/fd/" + std::to_string(readEnd));
    ::close(readEnd);
    if (direct.m_Opened != piped.m_Opened)
        Fail("the file opens one way and not the other: " + direct.m_Error + " / " + piped.m_Error);
    if (direct.m_Frames.size() != piped.m_Frames.size())
        Fail("the record reader gives " + std::to_string(direct.m_Frames.size()) + " frames, libpcap " +
             std::to_string(piped.m_Frames.size()));
    for (std::size_t i = 0; i < direct.m_Frames.size(); ++i)
        if (!(direct.m_Frames[i] == piped.m_Frames[i]))
            Fail("frame " + std::to_string(i + 1) + " differs between the record reader and libpcap");
    if (direct.m_Error != piped.m_Error)
        Fail("the replays end differently: \"" + direct.m_Error + "\" / \"" + piped.m_Error + "\"");
    return 0;
}
