#pragma once

#include "platform/packet/PacketDriverDetail.h"

namespace platform::detail {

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

} // namespace platform::detail
