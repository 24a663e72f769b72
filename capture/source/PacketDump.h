// PacketDump: writes the Ethernet frames of one receive channel into a snoop
// version 2 capture file (big-endian, 16-byte file header, 24-byte record
// headers, records padded to a multiple of 4 bytes). Monitor thread only.
//
// Records are gathered in a buffer made at Open and written when it is full,
// at a ring wrap and at Close, so a frame costs no system call and no
// allocation. In fixed-length mode every record is 24 + snap length bytes
// and the file is a ring: a record that would end beyond the size limit is
// written just after the file header instead, over the oldest one. In
// variable-length mode the file stops growing at the size limit: the record
// that would cross it and every later one are not written, and one
// notification says so.
//
// A write that fails (a full disk, an I/O error) cuts the file back to the
// end of its last whole record, closes it and is reported once; nothing more
// is written to it. A frame whose time the format cannot hold (before 1970
// or after 2106-02-07 06:28:15 UTC) is not written; the first one of a file
// is reported.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

class Adapter;
class Channel;
struct CapturedFrame;
struct CaptureSettings;

class PacketDump {
public:
    static constexpr std::uint32_t kFileHeaderSize = 16;
    static constexpr std::uint32_t kRecordHeaderSize = 24;
    static constexpr std::uint32_t kVersion = 2;
    static constexpr std::uint32_t kLinkTypeEthernet = 4;
    // Write buffer size; in fixed-length mode it holds at least
    // kRecordsPerBuffer records.
    static constexpr std::uint32_t kBufferSize = 64 * 1024;
    static constexpr std::uint32_t kRecordsPerBuffer = 16;
    // The largest fixed-length snap length: the largest frame a capture
    // file holds.
    static constexpr int kMaxFixedSnapLength = 262144;
    // The smallest frame a size limit must hold: an Ethernet header.
    static constexpr std::uint32_t kSmallestFrame = 14;
    // The last time the 32-bit seconds of a record hold, in seconds since
    // 1970-01-01 (2106-02-07 06:28:15 UTC).
    static constexpr std::uint64_t kLastSeconds = 0xFFFFFFFFull;

    // The capture limits, copied from the system settings.
    struct Limits {
        bool m_FixedLength = false;
        std::uint32_t m_SizeLimit = 0;
        int m_SnapLength = 0;
    };

    // channel: where the dropped count is read (may be null: no drops).
    explicit PacketDump(Channel* channel = nullptr);
    ~PacketDump();

    PacketDump(const PacketDump&) = delete;
    PacketDump& operator=(const PacketDump&) = delete;

    // The file name used for a network: its name with path separators,
    // control characters and a leading dot replaced by '_', then ".snoop".
    static std::string FileNameFor(std::string_view networkName);
    // The default capture folder: "captures" under the settings folder.
    static std::filesystem::path DefaultFolder();
    // The file the adapter's capture goes to with these settings: the
    // first network whose adapter MAC text equals the adapter's hardware
    // address ("%02x:%02x:%02x:%02x:%02x:%02x") names it; empty when no
    // network does.
    static std::filesystem::path PathFor(const CaptureSettings& settings, const Adapter& adapter);

    // Opens the file of the channel's adapter: the first network of the
    // settings whose adapter MAC text equals the adapter's hardware address
    // ("%02x:%02x:%02x:%02x:%02x:%02x") names the file in the settings'
    // folder, with the settings' limits. False without such a network.
    bool Open(const CaptureSettings& settings);
    // Creates (or truncates) FileNameFor(networkName) inside folder (made
    // with mode 0700 when missing) without following a symbolic link, and
    // writes the file header. Refused (false) when CheckLimits refuses.
    bool Open(const std::filesystem::path& folder, std::string_view networkName, const Limits& limits);
    // The same for a file the caller names (the tools): created or
    // truncated, never through a symbolic link.
    bool OpenFile(const std::filesystem::path& path, const Limits& limits);
    // Whether a file can be opened with these limits: the snap length is
    // above 0 (and in fixed-length mode at most kMaxFixedSnapLength), and
    // the size limit holds the file header and one record (in variable-
    // length mode, one of the smallest frame). Otherwise false with the
    // reason in `why`.
    static bool CheckLimits(const Limits& limits, std::string& why);
    // Writes one record; false when it was not written. Without a channel
    // the frames' own drop counts make the cumulative drops.
    bool Write(const CapturedFrame& frame);
    // The record of frame bytes, time as a file time (100 ns since 1601,
    // UTC) and the frame's length on the wire (without frame check).
    bool Write(const std::uint8_t* data, std::uint32_t length, std::uint32_t wireLength, std::uint64_t fileTime);
    // Writes what is buffered and closes the file. False when the file did
    // not take everything written to it (HasWriteError); the failure is
    // reported once, when it happens.
    bool Close();

    bool IsOpen() const { return m_Open != 0; }
    // Variable-length mode: the size limit was reached.
    bool IsFull() const { return m_Full != 0; }
    // A write failed: the file was cut back to its last whole record and
    // closed; GetErrorText says why.
    bool HasWriteError() const { return m_WriteError != 0; }
    // Frames not written because the format cannot hold their time.
    std::uint64_t GetRefusedTimes() const { return m_RefusedTimes; }
    // The whole records the file holds (those still in the write buffer
    // included while it is open).
    std::uint64_t GetRecordCount() const;
    const std::filesystem::path& GetPath() const { return m_Path; }
    // Why the last Open or OpenFile failed, or why writing stopped; empty
    // after a successful open until a write fails.
    const std::string& GetErrorText() const { return m_ErrorText; }
    // The file offset at which the next record goes.
    std::uint64_t GetPosition() const { return m_BufferOffset + m_BufferUsed; }

private:
    // Keeps the reason, reports it at the level, and returns false.
    bool Refuse(int level, std::string text);
    // Writes the buffer at its file offset; a failure goes to Fail, which
    // reports it as the method's.
    bool Flush(const char* method = "Write");
    // After a failed write of `attempted` bytes at the buffer's offset of
    // which `done` reached the file: cuts the file back to the end of the
    // last whole record, closes it and reports the error once. False.
    bool Fail(const char* method, int error, std::size_t done, std::size_t attempted);
    void Put32(std::uint32_t value);

    Channel* m_Channel;
    std::uint8_t m_Open = 0;
    int m_File = -1;
    std::uint8_t m_FixedLength = 0;
    std::uint32_t m_SizeLimit = 0;
    int m_SnapLength = 0;
    std::uint32_t m_DropsAtOpen = 0;
    // Drops counted from the frames when there is no channel.
    std::uint32_t m_FrameDrops = 0;
    std::uint8_t m_Full = 0;
    std::uint8_t m_WriteError = 0;
    std::uint64_t m_RefusedTimes = 0;
    std::filesystem::path m_Path;
    std::string m_ErrorText;
    std::unique_ptr<std::uint8_t[]> m_Buffer;
    std::uint32_t m_BufferSize = 0;
    // File offset of the buffer's first byte, and bytes and records in it.
    std::uint64_t m_BufferOffset = 0;
    std::uint32_t m_BufferUsed = 0;
    std::uint32_t m_BufferRecords = 0;
    // Variable-length mode: the records written out before the buffer.
    std::uint64_t m_RecordsWritten = 0;
    // Fixed-length mode: the end of the furthest record (the file's size
    // once the buffer is written).
    std::uint64_t m_End = 0;
};
