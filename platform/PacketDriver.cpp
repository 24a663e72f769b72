// The packet driver on libpcap, and the offline adapter on pcap/pcapng files
// (libpcap) and snoop version 2 files (a reader of our own).
#include "platform/PacketDriver.h"

#include <fcntl.h>
#include <linux/ethtool.h>
#include <linux/if_packet.h>
#include <linux/sockios.h>
#include <net/if.h>
#include <pcap/pcap.h>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <limits>
#include <map>
#include <mutex>
#include <system_error>
#include <vector>

#include "platform/DateTime.h"
#include "platform/EventObject.h"

namespace platform {

namespace {

thread_local std::uint32_t t_LastError = 0;
thread_local std::string t_LastErrorText;

void SetLastError(int code, std::string text = std::string())
{
    t_LastError = static_cast<std::uint32_t>(code);
    t_LastErrorText = std::move(text);
}

constexpr std::string_view kFilePrefix = "file:";
constexpr std::uint32_t kEthernetHeaderLength = 14;
// Longest snoop record body the reader accepts.
constexpr std::uint32_t kMaxSnoopRecordBody = 1u << 20;
// Buffer of the stream libpcap reads a capture file through.
constexpr std::size_t kStreamBufferSize = 64 * 1024;

std::mutex g_SettingsMutex;
int g_BufferSize = kPacketDriverBufferSize;
int g_BlockTimeout = kPacketDriverBlockTimeout;
std::shared_ptr<PacketClock> g_ReplayClock;

class MonotonicClock : public PacketClock {
public:
    std::uint64_t Now() const override
    {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return static_cast<std::uint64_t>(ts.tv_sec) * 1'000'000'000ULL + static_cast<std::uint64_t>(ts.tv_nsec);
    }
};

// A descriptor closed on destruction.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : m_Fd(fd) {}
    ~Fd() { Reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    void Reset(int fd = -1)
    {
        if (m_Fd >= 0)
            ::close(m_Fd);
        m_Fd = fd;
    }
    int get() const { return m_Fd; }
    // Gives the descriptor up without closing it.
    int Release()
    {
        const int fd = m_Fd;
        m_Fd = -1;
        return fd;
    }

private:
    int m_Fd = -1;
};

struct PcapCloser {
    void operator()(pcap_t* p) const { pcap_close(p); }
};
using PcapPtr = std::unique_ptr<pcap_t, PcapCloser>;

// The 64-bit value nearest to `exact`. A damaged record, or a large time
// offset of a pcapng interface, may carry seconds that no 64-bit count of
// nanoseconds or ticks can hold; such a time stamp becomes the latest (or
// earliest) time there is, and its frame is still handed on.
std::int64_t Saturate(__int128 exact)
{
    if (exact > std::numeric_limits<std::int64_t>::max())
        return std::numeric_limits<std::int64_t>::max();
    if (exact < std::numeric_limits<std::int64_t>::min())
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(exact);
}

// value x factor + addend, held at the nearer end of the 64-bit range.
std::int64_t SaturatingMultiplyAdd(std::int64_t value, std::int64_t factor, std::int64_t addend)
{
    return Saturate(static_cast<__int128>(value) * factor + addend);
}

// a - b, held at the nearer end of the 64-bit range.
std::int64_t SaturatingDifference(std::int64_t a, std::int64_t b)
{
    return Saturate(static_cast<__int128>(a) - b);
}

// Nanoseconds since 1970 of seconds and nanoseconds since 1970, held at the
// ends of the 64-bit range.
std::int64_t UnixToNanoseconds(std::int64_t seconds, std::int64_t nanoseconds)
{
    return SaturatingMultiplyAdd(seconds, 1'000'000'000, nanoseconds);
}

// File time of seconds and nanoseconds since 1970 (0 before 1601; the
// largest time that breaks down into a date, 2^63 - 1, for what lies beyond).
std::uint64_t UnixToFileTime(std::int64_t seconds, std::int64_t nanoseconds)
{
    // The usual fraction is not negative and divides without a sign.
    const std::int64_t hundreds =
        nanoseconds >= 0 ? static_cast<std::int64_t>(static_cast<std::uint64_t>(nanoseconds) / 100) : nanoseconds / 100;
    // |hundreds| < 2^57 and the epoch < 2^57: their sum cannot overflow.
    const std::int64_t ticks =
        SaturatingMultiplyAdd(seconds, kTicksPerSecond, hundreds + static_cast<std::int64_t>(kUnixEpochFileTime));
    return ticks < 0 ? 0 : static_cast<std::uint64_t>(ticks);
}

// One frame as a source hands it over; the data stay valid until the
// source's next call.
struct FrameView {
    const std::uint8_t* m_Data = nullptr;
    std::uint32_t m_CapturedLength = 0;
    std::uint32_t m_OriginalLength = 0;
    std::uint64_t m_FileTime = 0;
    // Seconds and nanoseconds since 1970, for pacing: only a paced replay
    // needs their sum, so it is made when asked for rather than per frame.
    std::int64_t m_Seconds = 0;
    std::int64_t m_Fraction = 0;
    // Cumulative drops the file recorded (snoop), 0 otherwise.
    std::uint32_t m_CumulativeDrops = 0;

    // Nanoseconds since 1970.
    std::int64_t Nanoseconds() const { return UnixToNanoseconds(m_Seconds, m_Fraction); }
};

std::uint32_t ReadBigEndian32(const std::uint8_t* p)
{
    return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
           (static_cast<std::uint32_t>(p[2]) << 8) | static_cast<std::uint32_t>(p[3]);
}

// Reads snoop version 2 files: a 16-byte header, then records of a 24-byte
// head (original length, included length, record length, cumulative drops,
// seconds, microseconds; all big-endian) and the record body. The records
// are read in order from a stream, so that a pipe serves as well as a file.
class SnoopReader {
public:
    enum Result { Frame = 1, End = 0, Error = -1 };

    // Takes the stream (at the file's start, before any read from it) and
    // reads its header. False with the reason in errorText.
    bool Open(std::FILE* stream, const std::string& path, std::string& errorText)
    {
        m_Path = path;
        m_File.reset(stream);
        // The records are read a few bytes at a time: through a larger
        // buffer than the stream's own.
        m_StreamBuffer = std::make_unique_for_overwrite<char[]>(kStreamBufferSize);
        setvbuf(m_File.get(), m_StreamBuffer.get(), _IOFBF, kStreamBufferSize);
        std::uint8_t header[16];
        if (!ReadExactly(header, sizeof header)) {
            errorText = ReadFailure("truncated snoop file header");
            return false;
        }
        if (std::memcmp(header, "snoop\0\0\0", 8) != 0) {
            errorText = path + ": not a snoop file";
            return false;
        }
        const std::uint32_t version = ReadBigEndian32(header + 8);
        if (version != 2) {
            errorText = path + ": unsupported snoop version " + std::to_string(version);
            return false;
        }
        m_LinkType = ReadBigEndian32(header + 12);
        return true;
    }

    // The snoop link type as a libpcap link type (-1 when there is none).
    int GetDlt() const
    {
        switch (m_LinkType) {
        case 0: // IEEE 802.3
        case 4: // Ethernet
            return DLT_EN10MB;
        case 2:
            return DLT_IEEE802;
        case 8:
            return DLT_FDDI;
        default:
            return -1;
        }
    }

    // The link type the file's header gives.
    std::uint32_t GetLinkType() const { return m_LinkType; }

    Result Next(FrameView& frame, std::string& errorText)
    {
        std::uint8_t head[24];
        const std::size_t got = ReadSome(head, sizeof head);
        if (got == 0 && std::feof(m_File.get()))
            return End;
        if (got != sizeof head) {
            errorText = ReadFailure("truncated snoop record header");
            return Error;
        }
        const std::uint32_t original = ReadBigEndian32(head);
        const std::uint32_t included = ReadBigEndian32(head + 4);
        const std::uint32_t recordLength = ReadBigEndian32(head + 8);
        const std::uint32_t drops = ReadBigEndian32(head + 12);
        const std::uint32_t seconds = ReadBigEndian32(head + 16);
        const std::uint32_t microseconds = ReadBigEndian32(head + 20);
        if (recordLength < sizeof head) {
            errorText = m_Path + ": snoop record length " + std::to_string(recordLength) + " is below 24";
            return Error;
        }
        const std::uint32_t body = recordLength - static_cast<std::uint32_t>(sizeof head);
        if (included > body) {
            errorText = m_Path + ": snoop included length " + std::to_string(included) +
                        " exceeds its record length " + std::to_string(recordLength);
            return Error;
        }
        if (body > kMaxSnoopRecordBody) {
            errorText = m_Path + ": snoop record length " + std::to_string(recordLength) + " is too large";
            return Error;
        }
        if (microseconds >= 1'000'000) {
            errorText = m_Path + ": snoop record microseconds " + std::to_string(microseconds) + " out of range";
            return Error;
        }
        m_Buffer.resize(body);
        if (body != 0 && !ReadExactly(m_Buffer.data(), body)) {
            errorText = ReadFailure("truncated snoop record");
            return Error;
        }
        frame.m_Data = m_Buffer.data();
        frame.m_CapturedLength = included;
        // The original length counts the frame check sequence.
        frame.m_OriginalLength = std::max(included, original >= 4 ? original - 4 : original);
        frame.m_Seconds = seconds;
        frame.m_Fraction = static_cast<std::int64_t>(microseconds) * 1000;
        frame.m_FileTime = UnixToFileTime(seconds, static_cast<std::int64_t>(microseconds) * 1000);
        frame.m_CumulativeDrops = drops;
        return Frame;
    }

private:
    struct FileCloser {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };

    std::size_t ReadSome(std::uint8_t* to, std::size_t count) { return std::fread(to, 1, count, m_File.get()); }
    bool ReadExactly(std::uint8_t* to, std::size_t count) { return ReadSome(to, count) == count; }

    // The text of a short read: the system's reason when the stream failed,
    // else what was cut short.
    std::string ReadFailure(const char* shortText) const
    {
        if (std::ferror(m_File.get()) && errno != 0)
            return m_Path + ": " + std::strerror(errno);
        return m_Path + ": " + shortText;
    }

    std::unique_ptr<char[]> m_StreamBuffer; // outlives m_File
    std::unique_ptr<std::FILE, FileCloser> m_File;
    std::string m_Path;
    std::uint32_t m_LinkType = 0;
    std::vector<std::uint8_t> m_Buffer;
};

// The frame view of a record with libpcap's header values: seconds and
// fraction as libpcap reports them (the fraction in nanoseconds when
// `nanosecond`, microseconds otherwise).
void SetFrame(FrameView& frame, const std::uint8_t* data, std::uint32_t capturedLength, std::uint32_t length,
              std::int64_t seconds, std::int64_t fraction, bool nanosecond)
{
    // libpcap passes on whatever fraction a record holds, within a second or not.
    const std::int64_t nanoseconds = nanosecond ? fraction : SaturatingMultiplyAdd(fraction, 1000, 0);
    frame.m_Data = data;
    frame.m_CapturedLength = capturedLength;
    frame.m_OriginalLength = std::max(length, capturedLength);
    frame.m_Seconds = seconds;
    frame.m_Fraction = nanoseconds;
    frame.m_FileTime = UnixToFileTime(seconds, nanoseconds);
    frame.m_CumulativeDrops = 0;
}

std::uint32_t Load32(const std::uint8_t* p)
{
    std::uint32_t value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

std::uint16_t Load16(const std::uint8_t* p)
{
    std::uint16_t value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

// Reads the common records of a capture file straight from its descriptor,
// a large chunk at a time, instead of libpcap's two buffered reads and a
// copy per record: the records of a pcap file and the enhanced packet
// blocks of a pcapng file, written in this machine's byte order, on
// Ethernet. Whatever else comes (another kind of block, a record that is
// damaged, cut short or beyond the snapshot length, the end of the file)
// is left to libpcap at the same offset, so that libpcap reads it, reports
// it and keeps its own state exactly as it does for a whole file; the
// direct reading takes up again after the frame libpcap returned, having
// learnt the interfaces of the blocks libpcap went through.
class DirectRecordReader {
public:
    enum class Result { Frame, Libpcap, Error };

    // Bytes read ahead; a record or block larger than this is left to libpcap.
    static constexpr std::size_t kBufferSize = 256 * 1024;
    // No Ethernet record longer than this is taken here (libpcap's limit).
    static constexpr std::uint32_t kMaximumSnapshot = 262144;
    // Records left to libpcap before it reads the rest of the file alone
    // (a file of unusual blocks gains nothing from the direct reading).
    static constexpr unsigned kMaximumHandovers = 1024;

    // Takes over after libpcap has opened the file from its start and read
    // its header (pcap) or its blocks up to the first interface (pcapng).
    // False when the file is not of a kind read here; libpcap then reads
    // all of it.
    bool Start(pcap_t* pcap)
    {
        m_Stream = pcap_file(pcap);
        if (!m_Stream || pcap_datalink(pcap) != DLT_EN10MB || pcap_is_swapped(pcap) ||
            pcap_get_tstamp_precision(pcap) != PCAP_TSTAMP_PRECISION_NANO || pcap_snapshot(pcap) <= 0)
            return false;
        m_Fd = fileno(m_Stream);
        struct stat status {};
        if (m_Fd < 0 || fstat(m_Fd, &status) != 0 || !S_ISREG(status.st_mode))
            return false;
        const off_t consumed = ftello(m_Stream);
        std::uint8_t magic[4];
        if (consumed <= 0 || !ReadAt(0, magic, sizeof magic))
            return false;
        m_Snapshot = std::min(static_cast<std::uint32_t>(pcap_snapshot(pcap)), kMaximumSnapshot);
        switch (Load32(magic)) {
        case 0xA1B2C3D4: // microseconds
        case 0xA1B23C4D: // nanoseconds
            // Version 2.4 keeps the lengths in their current order.
            if (pcap_major_version(pcap) != 2 || pcap_minor_version(pcap) != 4 || consumed != 24)
                return false;
            m_PcapNg = false;
            m_MicrosecondFile = Load32(magic) == 0xA1B2C3D4;
            break;
        case 0x0A0D0D0A:
            m_PcapNg = true;
            if (!LearnBlocks(0, static_cast<std::uint64_t>(consumed)) || m_Interfaces.empty())
                return false;
            break;
        default:
            return false;
        }
        m_Buffer = std::make_unique_for_overwrite<std::uint8_t[]>(kBufferSize);
        MoveTo(static_cast<std::uint64_t>(consumed));
        m_Active = true;
        return true;
    }

    // Frames read here so far.
    std::uint64_t GetFrameCount() const { return m_Frames; }

    // The next frame, or Libpcap when libpcap has to read what comes next
    // (its stream is then positioned there) or the reading is not active.
    // Error (errno set) when libpcap's stream cannot be positioned.
    Result Next(FrameView& frame)
    {
        if (!m_Active)
            return Result::Libpcap;
        return m_PcapNg ? NextBlock(frame) : NextRecord(frame);
    }

    // libpcap has returned a frame from where Next left off: take up the
    // reading after it.
    void Resume()
    {
        if (!m_Active)
            return;
        const off_t position = ftello(m_Stream);
        if (position < 0 || static_cast<std::uint64_t>(position) < m_HandoverOffset ||
            ++m_Handovers > kMaximumHandovers ||
            (m_PcapNg && !LearnBlocks(m_HandoverOffset, static_cast<std::uint64_t>(position)))) {
            // libpcap's stream stands after its frame: it goes on alone.
            m_Active = false;
            return;
        }
        MoveTo(static_cast<std::uint64_t>(position));
    }

private:
    enum class Scale { PassThrough, UpDecimal, DownDecimal, Binary };

    // The time stamp rules of one pcapng interface, as libpcap applies them
    // for nanosecond time stamps.
    struct Interface {
        std::uint64_t m_Resolution = 1'000'000;
        std::int64_t m_Offset = 0;
        Scale m_Scale = Scale::UpDecimal;
        std::uint64_t m_Factor = 1000;
    };

    static constexpr std::uint64_t kNanosecondResolution = 1'000'000'000;
    static constexpr std::uint32_t kSectionHeaderBlock = 0x0A0D0D0A;
    static constexpr std::uint32_t kInterfaceBlock = 1;
    static constexpr std::uint32_t kEnhancedPacketBlock = 6;
    static constexpr std::uint32_t kByteOrderMagic = 0x1A2B3C4D;
    // Block head (type, length), the enhanced packet block's fields
    // (interface, time stamp high and low, captured and original length)
    // and the trailing length.
    static constexpr std::uint32_t kEnhancedPacketOverhead = 8 + 20 + 4;

    // Kept out of line, as NextBlock: inlined deep in the pump, both were
    // compiled as cold code, with division instructions for constants.
    [[gnu::noinline]] Result NextRecord(FrameView& frame)
    {
        if (!Ensure(16))
            return Handover();
        const std::uint8_t* head = m_Buffer.get() + m_Position;
        const std::uint32_t capturedLength = Load32(head + 8);
        if (capturedLength > m_Snapshot)
            return Handover();
        if (!Ensure(16 + static_cast<std::size_t>(capturedLength)))
            return Handover();
        head = m_Buffer.get() + m_Position;
        // The seconds are an unsigned 32-bit field (times up to 2106); the
        // fraction is taken as libpcap reads it, a signed 32-bit field.
        const std::uint32_t seconds = Load32(head);
        const auto fraction = static_cast<std::int32_t>(Load32(head + 4));
        SetFrame(frame, head + 16, capturedLength, Load32(head + 12), seconds,
                 m_MicrosecondFile ? static_cast<std::int64_t>(fraction) * 1000 : fraction, true);
        m_Position += 16 + static_cast<std::size_t>(capturedLength);
        ++m_Frames;
        return Result::Frame;
    }

    [[gnu::noinline]] Result NextBlock(FrameView& frame)
    {
        if (!Ensure(8))
            return Handover();
        const std::uint8_t* block = m_Buffer.get() + m_Position;
        const std::uint32_t type = Load32(block);
        const std::uint32_t total = Load32(block + 4);
        if (type != kEnhancedPacketBlock || total < kEnhancedPacketOverhead || total % 4 != 0 || !Ensure(total))
            return Handover();
        block = m_Buffer.get() + m_Position;
        const std::uint32_t interface = Load32(block + 8);
        const std::uint32_t capturedLength = Load32(block + 20);
        if (Load32(block + total - 4) != total || interface >= m_Interfaces.size() || capturedLength > m_Snapshot ||
            capturedLength > total - kEnhancedPacketOverhead)
            return Handover();
        const Interface& rules = m_Interfaces[interface];
        const std::uint64_t ticks = static_cast<std::uint64_t>(Load32(block + 12)) << 32 | Load32(block + 16);
        // libpcap's arithmetic, wrap-arounds included; the usual resolution
        // of microseconds divides by a constant.
        std::uint64_t seconds;
        std::uint64_t fraction;
        if (rules.m_Resolution == 1'000'000) {
            seconds = ticks / 1'000'000;
            fraction = ticks % 1'000'000;
        } else {
            seconds = ticks / rules.m_Resolution;
            fraction = ticks % rules.m_Resolution;
        }
        seconds += static_cast<std::uint64_t>(rules.m_Offset);
        switch (rules.m_Scale) {
        case Scale::PassThrough:
            break;
        case Scale::UpDecimal:
            fraction *= rules.m_Factor;
            break;
        case Scale::DownDecimal:
            fraction /= rules.m_Factor;
            break;
        case Scale::Binary:
            fraction = fraction * kNanosecondResolution / rules.m_Resolution;
            break;
        }
        SetFrame(frame, block + 28, capturedLength, Load32(block + 24), static_cast<std::int64_t>(seconds),
                 static_cast<int>(fraction), true);
        m_Position += total;
        ++m_Frames;
        return Result::Frame;
    }

    // Positions libpcap's stream at the record or block that comes next.
    Result Handover()
    {
        m_HandoverOffset = m_BufferOffset + m_Position;
        if (fseeko(m_Stream, static_cast<off_t>(m_HandoverOffset), SEEK_SET) != 0) {
            m_Active = false;
            return Result::Error;
        }
        return Result::Libpcap;
    }

    // Continues the reading at a file offset, keeping what is buffered.
    void MoveTo(std::uint64_t offset)
    {
        if (offset >= m_BufferOffset && offset <= m_BufferOffset + m_End) {
            m_Position = static_cast<std::size_t>(offset - m_BufferOffset);
            return;
        }
        m_BufferOffset = offset;
        m_Position = 0;
        m_End = 0;
    }

    // True when `count` bytes are buffered from the current position,
    // reading as much as fits when they are not.
    bool Ensure(std::size_t count)
    {
        if (m_End - m_Position >= count)
            return true;
        if (count > kBufferSize)
            return false;
        if (m_Position != 0) {
            std::memmove(m_Buffer.get(), m_Buffer.get() + m_Position, m_End - m_Position);
            m_BufferOffset += m_Position;
            m_End -= m_Position;
            m_Position = 0;
        }
        while (m_End < count) {
            const ssize_t got = pread(m_Fd, m_Buffer.get() + m_End, kBufferSize - m_End,
                                      static_cast<off_t>(m_BufferOffset + m_End));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return false; // the end, or an error libpcap will meet and report
            m_End += static_cast<std::size_t>(got);
        }
        return true;
    }

    bool ReadAt(std::uint64_t offset, std::uint8_t* to, std::size_t count)
    {
        while (count != 0) {
            const ssize_t got = pread(m_Fd, to, count, static_cast<off_t>(offset));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return false;
            to += got;
            offset += static_cast<std::uint64_t>(got);
            count -= static_cast<std::size_t>(got);
        }
        return true;
    }

    // Follows the pcapng blocks libpcap has read between two offsets: a
    // section header starts a new list of interfaces, each interface block
    // adds one. False when the blocks are not as expected.
    bool LearnBlocks(std::uint64_t from, std::uint64_t to)
    {
        std::vector<std::uint8_t> block;
        while (from < to) {
            std::uint8_t head[12];
            if (to - from < sizeof head || !ReadAt(from, head, sizeof head))
                return false;
            const std::uint32_t type = Load32(head);
            const std::uint32_t total = Load32(head + 4);
            if (total < sizeof head || total % 4 != 0 || total > to - from)
                return false;
            if (type == kSectionHeaderBlock) {
                if (Load32(head + 8) != kByteOrderMagic)
                    return false;
                m_Interfaces.clear();
            } else if (type == kInterfaceBlock) {
                block.resize(total);
                if (!ReadAt(from, block.data(), total) || !LearnInterface(block))
                    return false;
            }
            from += total;
        }
        return from == to;
    }

    // The time stamp options of an interface block libpcap has accepted.
    bool LearnInterface(const std::vector<std::uint8_t>& block)
    {
        // Head, link type, reserved, snapshot length; options; trailer.
        constexpr std::size_t kOptionsStart = 8 + 8;
        if (block.size() < kOptionsStart + 4)
            return false;
        std::uint64_t resolution = 1'000'000;
        bool binary = false;
        std::int64_t offset = 0;
        std::size_t at = kOptionsStart;
        const std::size_t end = block.size() - 4;
        while (at < end) {
            if (end - at < 4)
                return false;
            const std::uint16_t code = Load16(&block[at]);
            const std::uint16_t length = Load16(&block[at + 2]);
            const std::size_t padded = (static_cast<std::size_t>(length) + 3) / 4 * 4;
            at += 4;
            if (end - at < padded)
                return false;
            if (code == 0)
                break;
            if (code == 9 && length == 1) { // if_tsresol
                const std::uint8_t value = block[at];
                if (value & 0x80) {
                    if ((value & 0x7F) > 63)
                        return false;
                    binary = true;
                    resolution = std::uint64_t{1} << (value & 0x7F);
                } else {
                    if (value > 19)
                        return false;
                    binary = false;
                    resolution = 1;
                    for (unsigned i = 0; i < value; ++i)
                        resolution *= 10;
                }
            } else if (code == 14 && length == 8) { // if_tsoffset
                std::memcpy(&offset, &block[at], sizeof offset);
            }
            at += padded;
        }
        Interface rules;
        rules.m_Resolution = resolution;
        rules.m_Offset = offset;
        if (resolution == kNanosecondResolution) {
            rules.m_Scale = Scale::PassThrough;
        } else if (binary) {
            rules.m_Scale = Scale::Binary;
        } else if (resolution > kNanosecondResolution) {
            rules.m_Scale = Scale::DownDecimal;
            rules.m_Factor = resolution / kNanosecondResolution;
        } else {
            rules.m_Scale = Scale::UpDecimal;
            rules.m_Factor = kNanosecondResolution / resolution;
        }
        m_Interfaces.push_back(rules);
        return true;
    }

    FILE* m_Stream = nullptr;
    int m_Fd = -1;
    bool m_Active = false;
    bool m_PcapNg = false;
    bool m_MicrosecondFile = false;
    std::uint32_t m_Snapshot = 0;
    std::vector<Interface> m_Interfaces;
    std::unique_ptr<std::uint8_t[]> m_Buffer;
    // File offset of m_Buffer[0]; the next record starts at m_Position,
    // the buffered bytes end at m_End.
    std::uint64_t m_BufferOffset = 0;
    std::size_t m_Position = 0;
    std::size_t m_End = 0;
    std::uint64_t m_HandoverOffset = 0;
    unsigned m_Handovers = 0;
    std::uint64_t m_Frames = 0;
};

struct PendingRead {
    PacketDriverArea* m_Area;
    std::uint32_t* m_ByteCount;
    PacketOverlapped* m_Overlapped;
};

// The scheduled reads in completion order: a ring that only grows, so that
// the receive ring's steady take one, schedule one allocates nothing.
class ReadQueue {
public:
    bool empty() const { return m_Count == 0; }
    const PendingRead& front() const { return m_Items[m_Head]; }
    void pop_front()
    {
        m_Head = (m_Head + 1) & (m_Capacity - 1);
        --m_Count;
    }
    void push_back(const PendingRead& read)
    {
        if (m_Count == m_Capacity)
            Grow();
        At(m_Count) = read;
        ++m_Count;
    }
    void clear()
    {
        m_Head = 0;
        m_Count = 0;
    }
    // Drops the reads into an overlapped; the others keep their order.
    [[gnu::noinline]] void Remove(const PacketOverlapped* overlapped)
    {
        std::size_t kept = 0;
        for (std::size_t i = 0; i < m_Count; ++i) {
            if (At(i).m_Overlapped != overlapped)
                At(kept++) = At(i);
        }
        m_Count = kept;
    }
    template <class Visit>
    void ForEach(Visit visit)
    {
        for (std::size_t i = 0; i < m_Count; ++i)
            visit(At(i));
    }

private:
    PendingRead& At(std::size_t index) { return m_Items[(m_Head + index) & (m_Capacity - 1)]; }

    [[gnu::noinline]] void Grow()
    {
        // The size stays a power of two.
        std::vector<PendingRead> bigger(m_Items.empty() ? 16 : m_Items.size() * 2);
        for (std::size_t i = 0; i < m_Count; ++i)
            bigger[i] = At(i);
        m_Items.swap(bigger);
        m_Capacity = m_Items.size();
        m_Head = 0;
    }

    std::vector<PendingRead> m_Items;
    // m_Items.size(), kept apart so that no read has to work it out.
    std::size_t m_Capacity = 0;
    std::size_t m_Head = 0;
    std::size_t m_Count = 0;
};

// What one handle stands for.
class DriverAdapter {
public:
    enum class Next { Frame, None, Error };

    bool m_Offline = false;
    std::string m_Name; // interface name or file path
    // The buffer of a capture file's stream; it outlives m_Pcap, which
    // closes the stream.
    std::unique_ptr<char[]> m_StreamBuffer;
    PcapPtr m_Pcap;
    DirectRecordReader m_Direct;
    std::unique_ptr<SnoopReader> m_Snoop;
    int m_Dlt = -1;
    // Bytes of frame check sequence at the end of each frame of the file
    // (0: none, as usual).
    std::uint32_t m_FrameCheckBytes = 0;
    bool m_Nanosecond = false;
    // A pcap file (not pcapng): its records' seconds are unsigned 32-bit
    // values, which libpcap hands over as signed ones.
    bool m_UnsignedSeconds = false;
    Fd m_Epoll;
    EventObject m_Ready;
    // m_Ready is set (only this adapter sets and resets it).
    bool m_ReadySet = false;
    Fd m_Timer;     // offline pacing
    Fd m_Socket;    // interface queries, made in the opener's network namespace
    int m_SourceFd = -1; // libpcap's descriptor in the epoll set
    ReadQueue m_Reads;
    std::uint32_t m_PacketFilter = 0;
    bool m_Promiscuous = false;
    std::uint64_t m_Passed = 0;
    std::uint64_t m_Drops = 0;
    std::uint32_t m_LastKernelDrops = 0;
    unsigned m_BatchCount = 0;
    bool m_Failed = false;
    bool m_AtEnd = false;
    std::string m_ErrorText;
    // Offline pacing.
    std::shared_ptr<PacketClock> m_Clock;
    bool m_PaceStarted = false;
    std::uint64_t m_ClockStart = 0;
    std::int64_t m_FileStart = 0;
    bool m_HaveHeld = false;
    FrameView m_Held;

    ~DriverAdapter()
    {
        if (m_Promiscuous)
            SetPromiscuous(false);
    }

    bool SetPromiscuous(bool on)
    {
        if (m_Offline || !m_Pcap)
            return true;
        const unsigned index = if_nametoindex(m_Name.c_str());
        if (index == 0)
            return false;
        packet_mreq request{};
        request.mr_ifindex = static_cast<int>(index);
        request.mr_type = PACKET_MR_PROMISC;
        const int option = on ? PACKET_ADD_MEMBERSHIP : PACKET_DROP_MEMBERSHIP;
        if (setsockopt(pcap_fileno(m_Pcap.get()), SOL_PACKET, option, &request, sizeof request) != 0)
            return false;
        m_Promiscuous = on;
        return true;
    }

    // Reads the next frame that may be released now.
    Next NextFrame(FrameView& frame)
    {
        if (m_Failed || m_AtEnd)
            return Next::None;
        if (m_Offline) {
            if (m_PacketFilter == 0)
                return Next::None; // a paused replay keeps its place
            if (!m_HaveHeld && !m_Clock)
                return ReadSource(frame); // released as fast as it is taken
            if (!m_HaveHeld) {
                const Next read = ReadSource(m_Held);
                if (read != Next::Frame)
                    return read;
                m_HaveHeld = true;
            }
            if (m_Clock && !IsDue(m_Held))
                return Next::None;
            frame = m_Held;
            m_HaveHeld = false;
            return Next::Frame;
        }
        for (;;) {
            const Next read = ReadSource(frame);
            if (read != Next::Frame)
                return read;
            if (m_PacketFilter != 0)
                return Next::Frame;
            // Paused: whatever the kernel still held is discarded.
        }
    }

    // Inline only as far as a frame read directly from the file: whatever
    // else comes is read out of line.
    Next ReadSource(FrameView& frame)
    {
        if (!m_Snoop) {
            const DirectRecordReader::Result direct = m_Direct.Next(frame);
            if (direct == DirectRecordReader::Result::Frame) [[likely]]
                return Next::Frame;
            return ReadBeyondDirect(frame, direct);
        }
        return ReadSnoop(frame);
    }

    [[gnu::noinline]] Next ReadSnoop(FrameView& frame)
    {
        std::string text;
        switch (m_Snoop->Next(frame, text)) {
        case SnoopReader::Frame:
            return Next::Frame;
        case SnoopReader::End:
            m_AtEnd = true;
            return Next::None;
        case SnoopReader::Error:
            m_ErrorText = text;
            return Next::Error;
        }
        return ReadBeyondDirect(frame, m_Direct.Next(frame));
    }

    // What the direct reading did not give: its error, or libpcap's next
    // frame.
    [[gnu::noinline]] Next ReadBeyondDirect(FrameView& frame, DirectRecordReader::Result direct)
    {
        switch (direct) {
        case DirectRecordReader::Result::Frame:
            return Next::Frame;
        case DirectRecordReader::Result::Error:
            m_ErrorText = m_Name + ": " + std::strerror(errno);
            return Next::Error;
        case DirectRecordReader::Result::Libpcap:
            break;
        }
        pcap_pkthdr* header = nullptr;
        const u_char* data = nullptr;
        const int result = pcap_next_ex(m_Pcap.get(), &header, &data);
        if (result == 1) {
            // A time past 2038 in a pcap file comes back from libpcap negative.
            const std::int64_t seconds = m_UnsignedSeconds
                                             ? static_cast<std::int64_t>(static_cast<std::uint32_t>(header->ts.tv_sec))
                                             : static_cast<std::int64_t>(header->ts.tv_sec);
            SetFrame(frame, data, header->caplen, header->len, seconds, header->ts.tv_usec, m_Nanosecond);
            m_Direct.Resume();
            return Next::Frame;
        }
        if (result == 0)
            return Next::None;
        if (result == PCAP_ERROR_BREAK && m_Offline) {
            m_AtEnd = true;
            return Next::None;
        }
        m_ErrorText = m_Name + ": " + pcap_geterr(m_Pcap.get());
        return Next::Error;
    }

    bool IsDue(const FrameView& frame)
    {
        const std::uint64_t now = m_Clock->Now();
        const std::int64_t nanoseconds = frame.Nanoseconds();
        if (!m_PaceStarted) {
            m_PaceStarted = true;
            m_ClockStart = now;
            m_FileStart = nanoseconds;
        }
        // Times at both ends of the range (held there when a file's time
        // stamps lie beyond it) are further apart than 64 bits can say: the
        // frame then waits for the longest time there is.
        const std::int64_t offset = SaturatingDifference(nanoseconds, m_FileStart);
        const std::uint64_t elapsed = now - m_ClockStart;
        if (offset <= 0 || static_cast<std::uint64_t>(offset) <= elapsed) {
            ArmTimer(0);
            return true;
        }
        ArmTimer(static_cast<std::uint64_t>(offset) - elapsed);
        return false;
    }

    void ArmTimer(std::uint64_t nanoseconds)
    {
        if (m_Timer.get() < 0)
            return;
        itimerspec setting{};
        setting.it_value.tv_sec = static_cast<time_t>(nanoseconds / 1'000'000'000ULL);
        setting.it_value.tv_nsec = static_cast<long>(nanoseconds % 1'000'000'000ULL);
        timerfd_settime(m_Timer.get(), 0, &setting, nullptr);
    }

    void UpdateKernelDrops()
    {
        if (m_Offline || !m_Pcap)
            return;
        pcap_stat stats{};
        if (pcap_stats(m_Pcap.get(), &stats) != 0)
            return;
        // The counter is 32 bits wide: its difference modulo 2^32 is the news.
        const std::uint32_t delta = stats.ps_drop - m_LastKernelDrops;
        m_LastKernelDrops = stats.ps_drop;
        m_Drops += delta;
    }

    // A frame's lengths without the check sequence at its end: the bytes
    // of it that were captured are left out, and the original length no
    // longer counts it (the data link adds its own frame check).
    [[gnu::noinline]] void WithoutFrameCheck(std::uint32_t& captured, std::uint32_t& original) const
    {
        original = original > m_FrameCheckBytes ? original - m_FrameCheckBytes : 0;
        captured = std::min(captured, original);
    }

    void CompleteHead(const FrameView* frame)
    {
        const PendingRead read = m_Reads.front();
        m_Reads.pop_front();
        PacketDriverArea& area = *read.m_Area;
        std::uint32_t length = 0;
        if (frame) {
            std::uint32_t captured = frame->m_CapturedLength;
            std::uint32_t original = frame->m_OriginalLength;
            if (m_FrameCheckBytes != 0) [[unlikely]]
                WithoutFrameCheck(captured, original);
            const std::uint32_t capacity = std::min(area.m_DataSize, kPacketDataSize);
            length = std::min(captured, capacity);
            if (length != 0)
                std::memcpy(area.m_FrameData, frame->m_Data, length);
            ++m_Passed;
            area.m_Status = kNdisStatusSuccess;
            if (m_Snoop) {
                m_Drops = frame->m_CumulativeDrops;
                area.m_SequenceNumber = m_Passed + m_Drops;
            } else if (m_Passed == 1) {
                // The receiver counts no gap before the first frame: the
                // frames the kernel lost before it show in the gap to the
                // second one.
                area.m_SequenceNumber = 1;
            } else {
                area.m_SequenceNumber = m_Passed + m_Drops;
            }
            area.m_TimeStamp = frame->m_FileTime;
            area.m_FrameLength = length;
            area.m_OriginalLength = std::max(original, length);
        } else {
            area.m_Status = kNdisStatusFailure;
            area.m_FrameLength = 0;
            area.m_OriginalLength = 0;
        }
        const std::uint32_t transferred = static_cast<std::uint32_t>(offsetof(PacketDriverArea, m_FrameData)) + length;
        if (read.m_ByteCount)
            *read.m_ByteCount = transferred;
        read.m_Overlapped->m_BytesTransferred = transferred;
        read.m_Overlapped->m_State = PacketOverlapped::Completed;
    }

    // The source failed: the next read reports it once; afterwards the
    // handle stays quiet (its descriptor leaves the poll).
    void Fail()
    {
        m_Failed = true;
        if (m_SourceFd >= 0) {
            epoll_ctl(m_Epoll.get(), EPOLL_CTL_DEL, m_SourceFd, nullptr);
            m_SourceFd = -1;
        }
        ResetReady();
    }

    void SetReady()
    {
        // The event is written only when it changes, not at every batch.
        if (!m_ReadySet) {
            m_Ready.Set();
            m_ReadySet = true;
        }
    }

    void ResetReady()
    {
        m_Ready.Reset();
        m_ReadySet = false;
    }

    // Fills pending reads in order until `target` has completed or no frame
    // can be had. True when target completed.
    bool Pump(PacketOverlapped* target)
    {
        while (!m_Reads.empty() && target->m_State == PacketOverlapped::Pending) {
            if (m_BatchCount >= kServiceBatch) {
                // The batch is over; frames may remain, so the descriptor
                // stays readable and the caller comes back after its messages.
                m_BatchCount = 0;
                SetReady();
                return false;
            }
            if (m_BatchCount == 0)
                UpdateKernelDrops();
            FrameView frame;
            switch (NextFrame(frame)) {
            case Next::Frame:
                CompleteHead(&frame);
                ++m_BatchCount;
                break;
            case Next::None:
                m_BatchCount = 0;
                ResetReady();
                return false;
            case Next::Error:
                CompleteHead(nullptr);
                Fail();
                break;
            }
        }
        return target->m_State == PacketOverlapped::Completed;
    }

    // Discards every frame the source holds now.
    void Drain()
    {
        FrameView frame;
        for (int i = 0; i < 1'000'000; ++i) {
            if (ReadSource(frame) != Next::Frame)
                break;
        }
    }

    std::uint32_t SetPacketFilter(std::uint32_t filter)
    {
        const bool resuming = m_PacketFilter == 0 && filter != 0;
        if (m_Offline) {
            // A file's frames are what was captured: any non-zero filter
            // releases them, 0 pauses the replay where it stands.
            m_PacketFilter = filter;
            if (filter != 0)
                SetReady();
            return kNdisStatusSuccess;
        }
        bpf_program program{};
        if (filter == 0) {
            static bpf_insn rejectAll[] = {BPF_STMT(BPF_RET | BPF_K, 0)};
            program.bf_len = 1;
            program.bf_insns = rejectAll;
            if (pcap_setfilter(m_Pcap.get(), &program) != 0) {
                m_ErrorText = m_Name + ": " + pcap_geterr(m_Pcap.get());
                return kNdisStatusFailure;
            }
            if (m_Promiscuous)
                SetPromiscuous(false);
            m_PacketFilter = 0;
            return kNdisStatusSuccess;
        }
        std::string expression;
        if ((filter & kPacketTypePromiscuous) == 0) {
            if (m_Dlt != DLT_EN10MB)
                return kNdisStatusNotSupported;
            if (filter & kPacketTypeDirected) {
                std::uint8_t address[6] = {};
                if (!HardwareAddress(address))
                    return kNdisStatusFailure;
                char text[64];
                std::snprintf(text, sizeof text, "ether dst %02x:%02x:%02x:%02x:%02x:%02x", address[0], address[1],
                              address[2], address[3], address[4], address[5]);
                expression = text;
            }
            if (filter & kPacketTypeBroadcast)
                expression += expression.empty() ? "ether broadcast" : " or ether broadcast";
            if (expression.empty())
                expression = "less 0 and greater 1"; // nothing of what was asked can be matched
        }
        if (pcap_compile(m_Pcap.get(), &program, expression.c_str(), 1, PCAP_NETMASK_UNKNOWN) != 0) {
            m_ErrorText = m_Name + ": " + pcap_geterr(m_Pcap.get());
            return kNdisStatusInvalidData;
        }
        if (resuming)
            Drain(); // the paused backlog is never passed on
        const int set = pcap_setfilter(m_Pcap.get(), &program);
        pcap_freecode(&program);
        if (set != 0) {
            m_ErrorText = m_Name + ": " + pcap_geterr(m_Pcap.get());
            return kNdisStatusFailure;
        }
        const bool promiscuous = (filter & kPacketTypePromiscuous) != 0;
        if (promiscuous != m_Promiscuous && !SetPromiscuous(promiscuous)) {
            m_ErrorText = m_Name + ": promiscuous mode: " + std::strerror(errno);
            return kNdisStatusFailure;
        }
        m_PacketFilter = filter;
        if (resuming) {
            SetReady();
            m_BatchCount = 0;
        }
        return kNdisStatusSuccess;
    }

    bool HardwareAddress(std::uint8_t (&address)[6])
    {
        ifreq request{};
        std::snprintf(request.ifr_name, sizeof request.ifr_name, "%s", m_Name.c_str());
        if (ioctl(m_Socket.get(), SIOCGIFHWADDR, &request) != 0)
            return false;
        std::memcpy(address, request.ifr_hwaddr.sa_data, 6);
        return true;
    }

    int Medium() const
    {
        switch (m_Dlt) {
        case DLT_EN10MB:
            return 0;
        case DLT_IEEE802:
            return 1;
        case DLT_FDDI:
            return 2;
        case DLT_PPP:
        case DLT_PPP_SERIAL:
        case DLT_PPP_ETHER:
        case DLT_C_HDLC:
        case DLT_FRELAY:
            return 3;
        case DLT_LTALK:
            return 4;
        case DLT_ARCNET:
            return 6;
        case DLT_ARCNET_LINUX:
            return 7;
        case DLT_SUNATM:
        case DLT_ATM_RFC1483:
            return 8;
        case DLT_LINUX_IRDA:
            return 10;
        default:
            return -1;
        }
    }

    // Link speed in Mb/s; 0 when unknown.
    std::uint64_t LinkSpeedMbps()
    {
        ethtool_cmd command{};
        command.cmd = ETHTOOL_GSET;
        ifreq request{};
        std::snprintf(request.ifr_name, sizeof request.ifr_name, "%s", m_Name.c_str());
        request.ifr_data = reinterpret_cast<char*>(&command);
        if (ioctl(m_Socket.get(), SIOCETHTOOL, &request) == 0) {
            const std::uint32_t speed = ethtool_cmd_speed(&command);
            if (speed != 0 && speed != static_cast<std::uint32_t>(SPEED_UNKNOWN))
                return speed;
        }
        std::ifstream file("/sys/class/net/" + m_Name + "/speed");
        long long speed = -1;
        if (file >> speed && speed > 0)
            return static_cast<std::uint64_t>(speed);
        return 0;
    }

    std::string DriverName()
    {
        ethtool_drvinfo info{};
        info.cmd = ETHTOOL_GDRVINFO;
        ifreq request{};
        std::snprintf(request.ifr_name, sizeof request.ifr_name, "%s", m_Name.c_str());
        request.ifr_data = reinterpret_cast<char*>(&info);
        if (ioctl(m_Socket.get(), SIOCETHTOOL, &request) != 0)
            return std::string();
        info.driver[sizeof info.driver - 1] = '\0';
        return info.driver;
    }

    std::uint32_t Query(NdisRequest& request)
    {
        auto answer = [&request](const void* data, std::uint32_t length) {
            if (request.m_InformationBufferLength < length || (length != 0 && !request.m_InformationBuffer)) {
                request.m_BytesNeeded = length;
                return kNdisStatusBufferTooShort;
            }
            if (length != 0)
                std::memcpy(request.m_InformationBuffer, data, length);
            request.m_BytesWritten = length;
            return kNdisStatusSuccess;
        };
        switch (request.m_Oid) {
        case kOidGenMediaInUse: {
            const std::uint32_t medium = static_cast<std::uint32_t>(Medium());
            if (Medium() < 0)
                return kNdisStatusUnsupportedMedia;
            return answer(&medium, sizeof medium);
        }
        case kOid8023CurrentAddress:
        case kOid8025CurrentAddress:
        case kOidFddiLongCurrentAddress:
        case kOidWanCurrentAddress: {
            std::uint8_t address[6] = {};
            if (!m_Offline && !HardwareAddress(address))
                return kNdisStatusFailure;
            return answer(address, sizeof address);
        }
        case kOidGenLinkSpeed: {
            const std::uint64_t mbps = m_Offline ? 10 : LinkSpeedMbps();
            if (mbps == 0)
                return kNdisStatusNotSupported;
            const std::uint64_t units = mbps * 10'000; // 100 bit/s units
            if (request.m_InformationBufferLength >= sizeof(std::uint64_t))
                return answer(&units, sizeof units);
            if (units > 0xFFFFFFFFULL) {
                request.m_BytesNeeded = sizeof(std::uint64_t);
                return kNdisStatusBufferTooShort;
            }
            const std::uint32_t narrow = static_cast<std::uint32_t>(units);
            return answer(&narrow, sizeof narrow);
        }
        case kOidGenMaximumTotalSize: {
            std::uint32_t size = 1500 + kEthernetHeaderLength;
            if (!m_Offline) {
                ifreq ifr{};
                std::snprintf(ifr.ifr_name, sizeof ifr.ifr_name, "%s", m_Name.c_str());
                if (ioctl(m_Socket.get(), SIOCGIFMTU, &ifr) != 0)
                    return kNdisStatusFailure;
                size = static_cast<std::uint32_t>(ifr.ifr_mtu) + kEthernetHeaderLength;
            }
            return answer(&size, sizeof size);
        }
        case kOidGenVendorDescription: {
            std::string text = m_Offline ? std::string("Capture file") : DriverName();
            if (text.empty())
                text = "Unknown";
            if (request.m_InformationBufferLength == 0 || !request.m_InformationBuffer) {
                request.m_BytesNeeded = static_cast<std::uint32_t>(text.size() + 1);
                return kNdisStatusBufferTooShort;
            }
            const std::size_t length = std::min<std::size_t>(text.size(), request.m_InformationBufferLength - 1);
            std::memcpy(request.m_InformationBuffer, text.data(), length);
            static_cast<char*>(request.m_InformationBuffer)[length] = '\0';
            request.m_BytesWritten = static_cast<std::uint32_t>(length + 1);
            return kNdisStatusSuccess;
        }
        case kOidGenCurrentPacketFilter:
            return answer(&m_PacketFilter, sizeof m_PacketFilter);
        default:
            return kNdisStatusNotSupported;
        }
    }

    std::uint32_t Set(NdisRequest& request)
    {
        if (request.m_Oid != kOidGenCurrentPacketFilter)
            return kNdisStatusNotSupported;
        if (request.m_InformationBufferLength < sizeof(std::uint32_t) || !request.m_InformationBuffer) {
            request.m_BytesNeeded = sizeof(std::uint32_t);
            return kNdisStatusInvalidLength;
        }
        std::uint32_t filter = 0;
        std::memcpy(&filter, request.m_InformationBuffer, sizeof filter);
        const std::uint32_t status = SetPacketFilter(filter);
        if (status == kNdisStatusSuccess)
            request.m_BytesWritten = sizeof filter;
        return status;
    }
};

std::mutex g_HandlesMutex;
std::map<int, std::shared_ptr<DriverAdapter>> g_Handles;
int g_NextHandle = 1;

// Handles closed so far (changed under g_HandlesMutex): a look-up a thread
// remembers holds only while the count it saw stands.
std::atomic<std::uint64_t> g_HandlesClosed{0};

// The calling thread's last look-up of a receive call.
struct LastLookup {
    int m_Handle = -1;
    std::uint64_t m_Closed = 0;
    DriverAdapter* m_Adapter = nullptr;
};
thread_local LastLookup t_LastLookup;

std::shared_ptr<DriverAdapter> Find(int handle)
{
    std::lock_guard lock(g_HandlesMutex);
    const auto it = g_Handles.find(handle);
    return it == g_Handles.end() ? nullptr : it->second;
}

// A look-up under the lock that the thread then remembers.
DriverAdapter* LookUpForReceive(int handle);

// The adapter of a handle for the receive calls, which its owning thread
// makes for every frame: the thread's last look-up stands until any handle
// is closed, so they take no lock. (A handle is used and closed by one
// thread; its reads are never touched from another.) Only the remembered
// look-up is inline.
inline DriverAdapter* FindForReceive(int handle)
{
    if (handle == t_LastLookup.m_Handle && g_HandlesClosed.load(std::memory_order_acquire) == t_LastLookup.m_Closed)
        return t_LastLookup.m_Adapter;
    return LookUpForReceive(handle);
}

[[gnu::noinline]] DriverAdapter* LookUpForReceive(int handle)
{
    std::lock_guard lock(g_HandlesMutex);
    const auto it = g_Handles.find(handle);
    if (it == g_Handles.end())
        return nullptr;
    t_LastLookup = {handle, g_HandlesClosed.load(std::memory_order_relaxed), it->second.get()};
    return t_LastLookup.m_Adapter;
}

bool AddToEpoll(int epoll, int fd)
{
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = fd;
    return epoll_ctl(epoll, EPOLL_CTL_ADD, fd, &event) == 0;
}

int PcapErrorToErrno(int result)
{
    switch (result) {
    case PCAP_ERROR_NO_SUCH_DEVICE:
        return ENODEV;
    case PCAP_ERROR_PERM_DENIED:
        return EPERM;
    case PCAP_ERROR_IFACE_NOT_UP:
        return ENETDOWN;
    default:
        return EIO;
    }
}

// A capture file opened once, with its first bytes looked at. A pipe, a
// FIFO or the standard input cannot be read twice: its stream gives back
// the bytes looked at before it goes on reading the descriptor. A regular
// file is read from its own descriptor, positioned back where it stood.
struct CaptureStream {
    std::FILE* m_Stream = nullptr;
    std::uint8_t m_Magic[8] = {};
    std::size_t m_MagicLength = 0;
    // A regular file read from its first byte: it may also be read at
    // offsets (the direct reading).
    bool m_WholeRegularFile = false;
};

// The state of a stream over a descriptor that has already been read from.
struct ReplayedDescriptor {
    int m_Fd = -1;
    std::uint8_t m_Head[8] = {};
    std::size_t m_HeadLength = 0;
    std::size_t m_HeadGiven = 0;
};

ssize_t ReadReplayedDescriptor(void* cookie, char* to, std::size_t count)
{
    auto& source = *static_cast<ReplayedDescriptor*>(cookie);
    if (source.m_HeadGiven < source.m_HeadLength) {
        const std::size_t given = std::min(count, source.m_HeadLength - source.m_HeadGiven);
        std::memcpy(to, source.m_Head + source.m_HeadGiven, given);
        source.m_HeadGiven += given;
        return static_cast<ssize_t>(given);
    }
    for (;;) {
        const ssize_t got = ::read(source.m_Fd, to, count);
        if (got >= 0 || errno != EINTR)
            return got;
    }
}

int CloseReplayedDescriptor(void* cookie)
{
    auto* source = static_cast<ReplayedDescriptor*>(cookie);
    const int result = ::close(source->m_Fd);
    delete source;
    return result;
}

// Reads up to `count` bytes, fewer only at the end of the data. -1 on error.
ssize_t ReadUpTo(int fd, std::uint8_t* to, std::size_t count)
{
    std::size_t done = 0;
    while (done < count) {
        const ssize_t got = ::read(fd, to + done, count - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    return static_cast<ssize_t>(done);
}

// Opens PATH ("-": the standard input) for reading and looks at its first
// bytes. False with the driver's last error set.
bool OpenCaptureStream(const std::string& path, CaptureStream& opened)
{
    auto fail = [&path](int code) {
        SetLastError(code, path + ": " + std::strerror(code));
        return false;
    };
    // The standard input is read through a descriptor of its own, so that
    // closing the capture leaves descriptor 0 open.
    Fd fd(path == "-" ? fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0) : ::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        return fail(errno ? errno : ENOENT);
    struct stat status {};
    if (fstat(fd.get(), &status) != 0)
        return fail(errno);
    const bool regular = S_ISREG(status.st_mode);
    const off_t start = regular ? lseek(fd.get(), 0, SEEK_CUR) : -1;
    const ssize_t got = ReadUpTo(fd.get(), opened.m_Magic, sizeof opened.m_Magic);
    if (got < 0)
        return fail(errno);
    opened.m_MagicLength = static_cast<std::size_t>(got);
    if (regular && start >= 0) {
        if (lseek(fd.get(), start, SEEK_SET) != start)
            return fail(errno);
        opened.m_Stream = fdopen(fd.get(), "rb");
        if (!opened.m_Stream)
            return fail(errno);
        opened.m_WholeRegularFile = start == 0;
    } else {
        auto source = std::make_unique<ReplayedDescriptor>();
        source->m_Fd = fd.get();
        std::memcpy(source->m_Head, opened.m_Magic, opened.m_MagicLength);
        source->m_HeadLength = opened.m_MagicLength;
        const cookie_io_functions_t functions = {ReadReplayedDescriptor, nullptr, nullptr, CloseReplayedDescriptor};
        opened.m_Stream = fopencookie(source.get(), "rb", functions);
        if (!opened.m_Stream)
            return fail(errno);
        source.release(); // the stream closes it
    }
    fd.Release(); // the stream owns the descriptor
    return true;
}

bool OpenOffline(DriverAdapter& adapter, const std::string& path)
{
    adapter.m_Offline = true;
    adapter.m_Name = path;
    CaptureStream opened;
    if (!OpenCaptureStream(path, opened))
        return false;
    if (opened.m_MagicLength == 8 && std::memcmp(opened.m_Magic, "snoop\0\0\0", 8) == 0) {
        adapter.m_Snoop = std::make_unique<SnoopReader>();
        std::string text;
        if (!adapter.m_Snoop->Open(opened.m_Stream, path, text)) {
            SetLastError(EINVAL, text);
            return false;
        }
        adapter.m_Dlt = adapter.m_Snoop->GetDlt();
    } else {
        char errorBuffer[PCAP_ERRBUF_SIZE] = {};
        // What libpcap itself reads goes through a larger buffer than the
        // stream's default.
        adapter.m_StreamBuffer = std::make_unique_for_overwrite<char[]>(kStreamBufferSize);
        setvbuf(opened.m_Stream, adapter.m_StreamBuffer.get(), _IOFBF, kStreamBufferSize);
        adapter.m_Pcap.reset(
            pcap_fopen_offline_with_tstamp_precision(opened.m_Stream, PCAP_TSTAMP_PRECISION_NANO, errorBuffer));
        if (!adapter.m_Pcap) {
            std::fclose(opened.m_Stream);
            SetLastError(EINVAL, errorBuffer);
            return false;
        }
        adapter.m_Nanosecond = pcap_get_tstamp_precision(adapter.m_Pcap.get()) == PCAP_TSTAMP_PRECISION_NANO;
        // libpcap reads pcap and pcapng files; a pcapng file starts with its
        // section header block (the same bytes in either byte order).
        static constexpr std::uint8_t kPcapNgMagic[4] = {0x0A, 0x0D, 0x0D, 0x0A};
        adapter.m_UnsignedSeconds = !(opened.m_MagicLength >= sizeof kPcapNgMagic &&
                                      std::memcmp(opened.m_Magic, kPcapNgMagic, sizeof kPcapNgMagic) == 0);
        adapter.m_Dlt = pcap_datalink(adapter.m_Pcap.get());
        // A file that holds each frame's check sequence: the frames are
        // handed on without it, as from an adapter.
        const int extension = pcap_datalink_ext(adapter.m_Pcap.get());
        if (LT_FCS_LENGTH_PRESENT(extension))
            adapter.m_FrameCheckBytes = static_cast<std::uint32_t>(LT_FCS_LENGTH(extension)) * 2;
        // The direct reading reads the file at offsets from its start.
        if (opened.m_WholeRegularFile)
            adapter.m_Direct.Start(adapter.m_Pcap.get());
    }
    adapter.m_Timer.Reset(timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC));
    if (adapter.m_Timer.get() < 0 || !AddToEpoll(adapter.m_Epoll.get(), adapter.m_Timer.get())) {
        SetLastError(errno, std::string("timerfd: ") + std::strerror(errno));
        return false;
    }
    {
        std::lock_guard lock(g_SettingsMutex);
        adapter.m_Clock = g_ReplayClock;
    }
    return true;
}

bool OpenLive(DriverAdapter& adapter, const std::string& name)
{
    adapter.m_Name = name;
    char errorBuffer[PCAP_ERRBUF_SIZE] = {};
    adapter.m_Pcap.reset(pcap_create(name.c_str(), errorBuffer));
    if (!adapter.m_Pcap) {
        SetLastError(ENODEV, errorBuffer);
        return false;
    }
    pcap_t* p = adapter.m_Pcap.get();
    int bufferSize;
    int blockTimeout;
    {
        std::lock_guard lock(g_SettingsMutex);
        bufferSize = g_BufferSize;
        blockTimeout = g_BlockTimeout;
    }
    pcap_set_snaplen(p, static_cast<int>(kPacketDataSize));
    pcap_set_promisc(p, 0);
    if (blockTimeout > 0)
        pcap_set_timeout(p, blockTimeout);
    else
        pcap_set_immediate_mode(p, 1);
    pcap_set_buffer_size(p, bufferSize);
    adapter.m_Nanosecond = pcap_set_tstamp_precision(p, PCAP_TSTAMP_PRECISION_NANO) == 0;
    if (!adapter.m_Nanosecond)
        pcap_set_tstamp_precision(p, PCAP_TSTAMP_PRECISION_MICRO);
    const int activated = pcap_activate(p);
    if (activated < 0) {
        SetLastError(PcapErrorToErrno(activated), name + ": " + pcap_geterr(p));
        return false;
    }
    adapter.m_Nanosecond = pcap_get_tstamp_precision(p) == PCAP_TSTAMP_PRECISION_NANO;
    adapter.m_Dlt = pcap_datalink(p);
    // Capture stays off (filter 0) until the owner sets a packet filter.
    if (adapter.SetPacketFilter(0) != kNdisStatusSuccess || pcap_setdirection(p, PCAP_D_INOUT) != 0) {
        SetLastError(EIO, name + ": " + pcap_geterr(p));
        return false;
    }
    if (pcap_setnonblock(p, 1, errorBuffer) != 0) {
        SetLastError(EIO, errorBuffer);
        return false;
    }
    const int fd = pcap_get_selectable_fd(p);
    if (fd < 0 || !AddToEpoll(adapter.m_Epoll.get(), fd)) {
        SetLastError(EIO, name + ": no selectable descriptor");
        return false;
    }
    adapter.m_SourceFd = fd;
    adapter.m_Socket.Reset(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (adapter.m_Socket.get() < 0) {
        SetLastError(errno, std::string("socket: ") + std::strerror(errno));
        return false;
    }
    return true;
}

// Whether frames of a capture file with this link type reach the engine as
// the frames of the medium the driver reports for it. Files whose frames
// have another layout (PPP and the other serial links, cooked and raw IP
// captures, loopback, 802.11, LocalTalk) are refused when opened: their
// frames would be read as Ethernet or named after another link. The media
// without a packet filter (FDDI, ARCNET, ATM, IrDA) open, and their adapter
// refuses to start.
bool IsFileLinkTypeAccepted(int dlt)
{
    switch (dlt) {
    case DLT_EN10MB:
    case DLT_IEEE802:
    case DLT_FDDI:
    case DLT_ARCNET:
    case DLT_ARCNET_LINUX:
    case DLT_SUNATM:
    case DLT_ATM_RFC1483:
    case DLT_LINUX_IRDA:
        return true;
    default:
        return false;
    }
}

// The link type of an adapter's frames in words: `link type 10 "FDDI"`, or
// for a snoop file `snoop link type 8 "FDDI"`; empty for a live adapter.
std::string LinkTypeText(const DriverAdapter& adapter)
{
    if (!adapter.m_Offline)
        return std::string();
    std::string text = adapter.m_Snoop ? "snoop link type " + std::to_string(adapter.m_Snoop->GetLinkType())
                                       : "link type " + std::to_string(adapter.m_Dlt);
    const char* description = adapter.m_Dlt >= 0 ? pcap_datalink_val_to_description(adapter.m_Dlt) : nullptr;
    if (description)
        text += std::string(" \"") + description + "\"";
    return text;
}

} // namespace

std::shared_ptr<PacketClock> GetMonotonicPacketClock()
{
    static const auto clock = std::make_shared<MonotonicClock>();
    return clock;
}

int W32N_OpenAdapterA(const char* deviceName)
{
    if (!deviceName || !*deviceName) {
        SetLastError(EINVAL, "no device name");
        return -1;
    }
    const std::string name(deviceName);
    std::shared_ptr<DriverAdapter> adapter;
    try {
        adapter = std::make_shared<DriverAdapter>();
    } catch (const std::system_error& error) {
        SetLastError(error.code().value(), error.what());
        return -1;
    }
    adapter->m_Epoll.Reset(epoll_create1(EPOLL_CLOEXEC));
    if (adapter->m_Epoll.get() < 0 || !AddToEpoll(adapter->m_Epoll.get(), adapter->m_Ready.fd())) {
        SetLastError(errno, std::string("epoll: ") + std::strerror(errno));
        return -1;
    }
    const bool opened = name.starts_with(kFilePrefix) ? OpenOffline(*adapter, name.substr(kFilePrefix.size()))
                                                      : OpenLive(*adapter, name);
    if (!opened)
        return -1;
    if (adapter->m_Offline && !IsFileLinkTypeAccepted(adapter->m_Dlt)) {
        SetLastError(EPROTONOSUPPORT, adapter->m_Name + ": " + LinkTypeText(*adapter) + " is not supported");
        return -1;
    }
    std::lock_guard lock(g_HandlesMutex);
    const int handle = g_NextHandle++;
    if (g_NextHandle <= 0)
        g_NextHandle = 1;
    g_Handles.emplace(handle, std::move(adapter));
    SetLastError(0);
    return handle;
}

std::uint8_t W32N_CloseAdapter(int handle)
{
    std::shared_ptr<DriverAdapter> adapter;
    {
        std::lock_guard lock(g_HandlesMutex);
        const auto it = g_Handles.find(handle);
        if (it == g_Handles.end()) {
            SetLastError(EBADF, "unknown adapter handle");
            return 1;
        }
        adapter = std::move(it->second);
        g_Handles.erase(it);
        g_HandlesClosed.fetch_add(1, std::memory_order_release);
    }
    adapter->m_Reads.ForEach([](const PendingRead& read) { read.m_Overlapped->m_State = PacketOverlapped::Idle; });
    adapter->m_Reads.clear();
    return 0;
}

std::uint32_t W32N_MakeNdisRequest(int handle, NdisRequestBlock& block, void* /*overlapped*/, int /*wait*/)
{
    const auto adapter = Find(handle);
    if (!adapter)
        return kNdisStatusAdapterNotOpen;
    NdisRequest& request = block.m_Request;
    request.m_BytesWritten = 0;
    request.m_BytesNeeded = 0;
    switch (request.m_RequestType) {
    case kNdisRequestQueryInformation:
        return adapter->Query(request);
    case kNdisRequestSetInformation:
        return adapter->Set(request);
    default:
        return kNdisStatusNotSupported;
    }
}

namespace {

// The refusal of a read, out of line: W32N_PacketRead runs for every frame.
[[gnu::noinline]] std::uint32_t FailRead(int code, const char* text)
{
    SetLastError(code, text);
    return 1;
}

} // namespace

std::uint32_t W32N_PacketRead(int handle, PacketDriverArea* area, std::uint32_t* byteCount,
                              PacketOverlapped* overlapped, int /*flags*/)
{
    DriverAdapter* const adapter = FindForReceive(handle);
    if (!adapter)
        return FailRead(EBADF, "unknown adapter handle");
    if (!area || !overlapped)
        return FailRead(EINVAL, "no receive slot");
    if (overlapped->m_State == PacketOverlapped::Pending)
        adapter->m_Reads.Remove(overlapped);
    overlapped->m_State = PacketOverlapped::Pending;
    overlapped->m_BytesTransferred = 0;
    adapter->m_Reads.push_back({area, byteCount, overlapped});
    return 0;
}

std::uint32_t W32N_GetLastError()
{
    return t_LastError;
}

std::string W32N_GetLastErrorText()
{
    return t_LastErrorText;
}

bool GetOverlappedResult(int handle, PacketOverlapped* overlapped, std::uint32_t* byteCount, bool /*wait*/)
{
    if (!overlapped) {
        errno = EINVAL;
        return false;
    }
    DriverAdapter* const adapter = FindForReceive(handle);
    if (!adapter) {
        errno = EBADF;
        return false;
    }
    if (overlapped->m_State == PacketOverlapped::Pending)
        adapter->Pump(overlapped);
    if (overlapped->m_State == PacketOverlapped::Completed) {
        if (byteCount)
            *byteCount = overlapped->m_BytesTransferred;
        return true;
    }
    errno = kErrorIoIncomplete;
    return false;
}

bool CancelIo(int handle)
{
    const auto adapter = Find(handle);
    if (!adapter)
        return false;
    adapter->m_Reads.ForEach([](const PendingRead& read) { read.m_Overlapped->m_State = PacketOverlapped::Idle; });
    adapter->m_Reads.clear();
    return true;
}

int W32N_GetSelectableFd(int handle)
{
    const auto adapter = Find(handle);
    return adapter ? adapter->m_Epoll.get() : -1;
}

std::string W32N_GetAdapterErrorText(int handle)
{
    const auto adapter = Find(handle);
    return adapter ? adapter->m_ErrorText : std::string();
}

std::string W32N_GetLinkTypeText(int handle)
{
    const auto adapter = Find(handle);
    return adapter ? LinkTypeText(*adapter) : std::string();
}

bool W32N_IsAtEnd(int handle)
{
    const auto adapter = Find(handle);
    return adapter && adapter->m_Offline && (adapter->m_AtEnd || adapter->m_Failed) && !adapter->m_HaveHeld;
}

void SetPacketDriverBufferSize(int bytes)
{
    std::lock_guard lock(g_SettingsMutex);
    g_BufferSize = bytes;
}

void SetPacketDriverBlockTimeout(int milliseconds)
{
    std::lock_guard lock(g_SettingsMutex);
    g_BlockTimeout = milliseconds;
}

void SetOfflineReplayClock(std::shared_ptr<PacketClock> clock)
{
    std::lock_guard lock(g_SettingsMutex);
    g_ReplayClock = std::move(clock);
}

std::uint64_t GetDirectlyReadFrames(int handle)
{
    const auto adapter = Find(handle);
    return adapter ? adapter->m_Direct.GetFrameCount() : 0;
}

bool SetOfflineReplayClock(int handle, std::shared_ptr<PacketClock> clock)
{
    const auto adapter = Find(handle);
    if (!adapter || !adapter->m_Offline)
        return false;
    adapter->m_Clock = std::move(clock);
    adapter->m_PaceStarted = false;
    return true;
}

} // namespace platform
