#pragma once

#include "platform/packet/PacketDriverDetail.h"

namespace platform::detail {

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
        // The record's original length, as a pcap record's: the frame's
        // length on the wire, whatever part of it was captured.
        frame.m_OriginalLength = std::max(included, original);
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

} // namespace platform::detail
