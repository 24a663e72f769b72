/*
 * Encodes captured frames as snoop records in one memory buffer and writes that buffer to the file
 * at explicit offsets. Opening picks the folder and name, checks the limits, sizes the buffer and
 * writes the file header; after that each record is appended at m_BufferOffset + m_BufferUsed,
 * which is also the position tested against the size limit. Flush moves the buffer to the file,
 * and a write that falls short ends in Fail, which closes the file. Writing needs a successful
 * open first, and opening again closes the file before.
 */
#include "capture/source/PacketDump.h"

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "capture/source/Adapter.h"
#include "capture/source/CaptureSettings.h"
#include "capture/source/Channel.h"
#include "foundation/Diagnostics.h"
#include "platform/KorvaneHome.h"

namespace {

// 100-ns units between 1601-01-01 and 1970-01-01.
constexpr std::uint64_t kUnixEpochFileTime = 116444736000000000ULL;

constexpr std::uint32_t PadTo4(std::uint32_t n)
{
    // Adding 3 and clearing the two low bits rounds up: 14 gives 17 and then 16, while 16 gives 19
    // and then 16 again.
    return (n + 3u) & ~3u;
}

std::uint32_t ReadBe32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

// Writes every byte of the parts at the offset, resuming after short
// writes; the number of bytes that reached the file. When that is fewer
// than asked for, errno says why. The parts are used up on the way.
std::size_t WriteAllAt(int fd, iovec* parts, int count, std::uint64_t offset)
{
    std::size_t done = 0;
    while (count > 0) {
        // Empty parts, such as the padding of a record that needs none, are passed over first; a
        // call with nothing left but empty parts would return 0 and be taken for an I/O error.
        if (parts->iov_len == 0) {
            ++parts;
            --count;
            continue;
        }
        const ssize_t n = ::pwritev(fd, parts, count, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (n == 0) {
            // Nothing taken and no error: never spin on it.
            errno = EIO;
            break;
        }
        done += static_cast<std::size_t>(n);
        // Moves past what was taken: 30 bytes written from parts of 24 and 100 use up the first
        // and leave the second starting 6 bytes in, with 94 to go.
        auto left = static_cast<std::size_t>(n);
        while (count > 0 && left >= parts->iov_len) {
            left -= parts->iov_len;
            ++parts;
            --count;
        }
        if (count > 0) {
            parts->iov_base = static_cast<std::uint8_t*>(parts->iov_base) + left;
            parts->iov_len -= left;
        }
    }
    return done;
}

} // namespace

PacketDump::PacketDump(Channel* channel) : m_Channel(channel) {}

PacketDump::~PacketDump()
{
    // A failure here can no longer be returned, but Close still reports it as a notification.
    Close();
}

std::string PacketDump::FileNameFor(std::string_view networkName)
{
    std::string name;
    name.reserve(networkName.size() + 6);
    for (const char c : networkName) {
        // As a signed char, a byte of 0x80 or above would be negative and pass the test below
        // 0x20, turning the bytes of a UTF-8 name into underscores.
        const auto u = static_cast<unsigned char>(c);
        const bool unsafe = c == '/' || c == '\\' || c == ':' || u < 0x20 || u == 0x7F;
        name.push_back(unsafe ? '_' : c);
    }
    // No hidden file, and never "." or "..".
    if (name.empty() || name[0] == '.')
        name.insert(name.begin(), '_');
    // Keep the name within what a file system takes.
    if (name.size() > 200)
        name.resize(200);
    // Added after the cut, so a long name keeps its suffix and comes to at most 206 bytes. An
    // empty name gives "_.snoop", and ".x" gives "_.x.snoop".
    return name + ".snoop";
}

std::filesystem::path PacketDump::DefaultFolder()
{
    const std::filesystem::path home = platform::KorvaneHome();
    if (home.empty())
        return {};
    return home / "captures";
}

std::filesystem::path PacketDump::PathFor(const CaptureSettings& settings, const Adapter& adapter)
{
    // The same lookup as Open makes, but nothing is created or reported; an unknown adapter and a
    // missing folder both give an empty path.
    const CaptureSettings::Network* network = settings.FindNetwork(AdapterMacText(adapter.GetInfo()));
    if (network == nullptr)
        return {};
    const std::filesystem::path folder = settings.GetFolder();
    return folder.empty() ? folder : folder / FileNameFor(network->m_Name);
}

bool PacketDump::Open(const CaptureSettings& settings)
{
    // Comes before the lookup, so an adapter that no longer has a capturing network also stops
    // writing to its earlier file.
    Close();
    const Adapter* adapter = m_Channel ? m_Channel->GetOwner() : nullptr;
    if (adapter == nullptr) {
        m_ErrorText = "no adapter to capture from";
        return false;
    }
    const std::string text = AdapterMacText(adapter->GetInfo());
    const CaptureSettings::Network* network = settings.FindNetwork(text);
    if (network == nullptr) {
        // Not an error: no network that captures is bound to this adapter.
        m_ErrorText = "no capturing network uses the adapter " + text;
        return false;
    }
    return Open(settings.GetFolder(), network->m_Name, settings.m_Limits);
}

bool PacketDump::Open(const std::filesystem::path& folder, std::string_view networkName, const Limits& limits)
{
    Close();
    std::string why;
    if (folder.empty()) {
        why = "no capture folder: neither KORVANE_HOME, XDG_CONFIG_HOME nor HOME is set";
    } else if (!platform::EnsurePrivateFolder(folder, &why)) {
        // The callee may fail without giving a reason; an empty `why` would pass for success
        // below.
        if (why.empty())
            why = "capture folder cannot be made: " + folder.string();
    }
    if (!why.empty()) {
        m_ErrorText = why;
        ReportNotification(7, 0, m_ErrorText, "PacketDump", "Open");
        return false;
    }
    return OpenFile(folder / FileNameFor(networkName), limits);
}

bool PacketDump::Refuse(int level, std::string text)
{
    m_ErrorText = std::move(text);
    ReportNotification(level, 0, m_ErrorText, "PacketDump", "Open");
    return false;
}

bool PacketDump::CheckLimits(const Limits& limits, std::string& why)
{
    // Tested first because the snap length is signed and is converted to unsigned further down,
    // where a negative value would become a huge one.
    if (limits.m_SnapLength <= 0) {
        why = "capture refused: the maximum packet size must be above 0";
        return false;
    }
    if (limits.m_FixedLength && limits.m_SnapLength > kMaxFixedSnapLength) {
        why = "capture refused: the maximum packet size of a fixed-length file is at most " +
              std::to_string(kMaxFixedSnapLength) + " bytes";
        return false;
    }
    const std::uint32_t smallest =
        limits.m_FixedLength ? static_cast<std::uint32_t>(limits.m_SnapLength) : kSmallestFrame;
    // With a fixed snap length of 100 the record takes 124 bytes and the limit must be at least
    // 140. In variable-length mode 14 pads to 16, the record takes 40, and 56 is enough.
    const std::uint32_t smallestRecord = kRecordHeaderSize + PadTo4(smallest);
    if (limits.m_SizeLimit < std::uint64_t(kFileHeaderSize) + smallestRecord) {
        why = "capture refused: the capture file size cannot hold one packet";
        return false;
    }
    return true;
}

bool PacketDump::OpenFile(const std::filesystem::path& path, const Limits& limits)
{
    // The old file must be finished before its path, offsets and counters are overwritten, since
    // the last flush still uses them.
    Close();
    std::string why;
    // Refusing here leaves an existing file untouched; the open below would already have emptied
    // it.
    if (!CheckLimits(limits, why))
        return Refuse(4, std::move(why));
    // Made before the file is opened, so that running out of memory leaves
    // no file descriptor behind. A fixed-length buffer holds several
    // records, so that a frame costs no system call even at large snap
    // lengths.
    const std::uint32_t fixedRecord =
        limits.m_FixedLength ? kRecordHeaderSize + PadTo4(static_cast<std::uint32_t>(limits.m_SnapLength)) : 0;
    // A snap length of 1514 gives records of 1540 bytes, and 16 of them fit the standard 65536.
    // With 9000 the record is 9024 bytes and the buffer grows to 144384. The snap length cap keeps
    // the product far inside 32 bits.
    const std::uint32_t bufferSize = std::max(kBufferSize, fixedRecord * kRecordsPerBuffer);
    // The buffer outlives the file and only grows. Its size is zeroed before the allocation, so
    // that if that throws, the size still agrees with the null pointer.
    if (m_BufferSize < bufferSize) {
        m_Buffer.reset();
        m_BufferSize = 0;
        m_Buffer = std::make_unique<std::uint8_t[]>(bufferSize);
        m_BufferSize = bufferSize;
    }
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        // Saved at once, because building the message may change errno.
        const int error = errno;
        // O_NOFOLLOW refuses a symbolic link in the file's place with ELOOP.
        return Refuse(7, "capture file cannot be opened: " + path.string() + ": " +
                             (error == ELOOP ? std::string("a symbolic link is in its place and is not followed")
                                             : std::string(std::strerror(error))));
    }
    m_File = fd;
    m_FixedLength = limits.m_FixedLength ? 1 : 0;
    m_SizeLimit = limits.m_SizeLimit;
    m_SnapLength = limits.m_SnapLength;
    // The channel's total runs on across files; subtracting this starting value makes the drops in
    // each file begin at 0.
    m_DropsAtOpen = m_Channel ? m_Channel->GetDropped() : 0;
    m_FrameDrops = 0;
    m_Full = 0;
    m_WriteError = 0;
    m_RefusedTimes = 0;
    m_BufferOffset = 0;
    m_BufferUsed = 0;
    m_BufferRecords = 0;
    m_RecordsWritten = 0;
    m_End = kFileHeaderSize;
    m_Path = path;

    static constexpr std::uint8_t kId[8] = {'s', 'n', 'o', 'o', 'p', 0, 0, 0};
    std::memcpy(m_Buffer.get(), kId, sizeof kId);
    // Put32 appends at m_BufferUsed, so the two fields land behind the 8 identifier bytes and
    // complete the 16-byte header.
    m_BufferUsed = sizeof kId;
    Put32(kVersion);
    Put32(kLinkTypeEthernet);
    iovec header{m_Buffer.get(), kFileHeaderSize};
    // Written straight away, so an unwritable file already fails at open, and so the buffer
    // afterwards holds nothing but records, which Fail relies on when it walks them.
    if (WriteAllAt(m_File, &header, 1, 0) != kFileHeaderSize) {
        const int error = errno;
        ::close(m_File);
        m_File = -1;
        m_BufferUsed = 0;
        return Refuse(7, "capture file header cannot be written: " + path.string() + ": " + std::strerror(error));
    }
    m_BufferOffset = kFileHeaderSize;
    m_BufferUsed = 0;
    m_ErrorText.clear();
    m_Open = 1;
    return true;
}

void PacketDump::Put32(std::uint32_t value)
{
    // Most significant byte first, as the format wants. There is no bounds check: the caller must
    // have made room for 4 bytes.
    std::uint8_t* p = m_Buffer.get() + m_BufferUsed;
    p[0] = static_cast<std::uint8_t>(value >> 24);
    p[1] = static_cast<std::uint8_t>(value >> 16);
    p[2] = static_cast<std::uint8_t>(value >> 8);
    p[3] = static_cast<std::uint8_t>(value);
    m_BufferUsed += 4;
}

bool PacketDump::Flush(const char* method)
{
    if (m_BufferUsed == 0)
        return true;
    iovec part{m_Buffer.get(), m_BufferUsed};
    const std::size_t done = WriteAllAt(m_File, &part, 1, m_BufferOffset);
    if (done < m_BufferUsed)
        return Fail(method, errno, done, m_BufferUsed);
    // Advanced only after a complete write. Records move from the buffered count to the written
    // count, so their sum stays the same across a flush.
    m_BufferOffset += m_BufferUsed;
    m_BufferUsed = 0;
    m_RecordsWritten += m_BufferRecords;
    m_BufferRecords = 0;
    return true;
}

bool PacketDump::Fail(const char* method, int error, std::size_t done, std::size_t attempted)
{
    // The bytes tried start with whole records from the buffer (a record
    // larger than the buffer has its header there): the records that
    // reached the file whole end at `whole`.
    std::size_t whole = 0;
    std::uint64_t records = 0;
    while (whole + kRecordHeaderSize <= m_BufferUsed) {
        // The record length is the third header field, 8 bytes in. With records of 64 and 124
        // bytes and 100 bytes written, the first ends at 64 and counts, the second would end at
        // 188 and stops the walk, and the file is cut 64 bytes after the buffer's offset.
        const std::uint32_t length = ReadBe32(m_Buffer.get() + whole + 8);
        if (length < kRecordHeaderSize || whole + length > done || whole + length > attempted)
            break;
        whole += length;
        ++records;
    }
    const std::uint64_t end = m_BufferOffset + whole;
    std::string text = "capture file cannot be written, capture stopped: " + m_Path.string() + ": " +
                       std::strerror(error);
    if (::ftruncate(m_File, static_cast<off_t>(end)) == 0)
        text += "; cut back to its last whole record";
    else
        text += std::string("; it could not be cut back to its last whole record: ") + std::strerror(errno);
    ::close(m_File);
    // With no descriptor and m_WriteError set, a later Close returns false without reporting
    // again.
    m_File = -1;
    m_Open = 0;
    m_WriteError = 1;
    m_RecordsWritten += records;
    // After a ring wrap this can be lower than before, as the cut also removes older records lying
    // beyond it; GetRecordCount then follows the shorter file.
    m_End = end;
    m_BufferOffset = end;
    m_BufferUsed = 0;
    m_BufferRecords = 0;
    m_ErrorText = std::move(text);
    ReportNotification(7, 0, m_ErrorText, "PacketDump", method);
    return false;
}

std::uint64_t PacketDump::GetRecordCount() const
{
    if (!m_FixedLength)
        return m_RecordsWritten + m_BufferRecords;
    // Derived from the file's extent, because overwritten records must not count twice. With a
    // snap length of 100 and m_End at 388, (388 - 16) / 124 gives 3, and it stays 3 while the ring
    // wraps.
    const std::uint32_t length = kRecordHeaderSize + PadTo4(static_cast<std::uint32_t>(m_SnapLength));
    return m_End > kFileHeaderSize ? (m_End - kFileHeaderSize) / length : 0;
}

bool PacketDump::Write(const CapturedFrame& frame)
{
    // Ethernet frames only.
    if (frame.m_Adapter && frame.m_Adapter->GetMedium() != Adapter::Medium802_3 &&
        frame.m_Adapter->GetMedium() != Adapter::MediumDix)
        return false;
    // Added before the record is tried, so the drops of a frame that is then refused still show in
    // the next record written.
    if (!m_Channel)
        m_FrameDrops += frame.m_Drops;
    return Write(frame.m_Data, frame.m_Length, frame.m_OriginalLength, frame.m_TimeStamp);
}

bool PacketDump::Write(const std::uint8_t* data, std::uint32_t length, std::uint32_t wireLength,
                       std::uint64_t fileTime)
{
    if (!m_Open || m_Full)
        return false;
    // A record holds unsigned 32-bit seconds since 1970: a time outside
    // them is not written as another one.
    const std::uint64_t seconds =
        fileTime >= kUnixEpochFileTime ? (fileTime - kUnixEpochFileTime) / 10000000ULL : kLastSeconds + 1;
    // A time before 1970 was set to kLastSeconds + 1 above instead of being subtracted and
    // wrapping, so this one test refuses both ends.
    if (seconds > kLastSeconds) {
        if (m_RefusedTimes++ == 0)
            ReportNotification(4, 0,
                               "capture file cannot hold the time of a frame (before 1970 or after 2106-02-07 "
                               "06:28:15 UTC); such frames are not written: " +
                                   m_Path.string(),
                               "PacketDump", "Write");
        return false;
    }
    // The remainder within the second, in 100-ns units, cut down to microseconds: 2345678 gives
    // 234567.
    const auto micros = static_cast<std::uint32_t>((fileTime - kUnixEpochFileTime) % 10000000ULL / 10);

    const auto snap = static_cast<std::uint32_t>(m_SnapLength);
    const std::uint32_t included = m_FixedLength && length > snap ? snap : length;
    // A 61-byte frame takes 24 + 64 = 88 bytes in variable-length mode; with a fixed snap length
    // of 100 it takes 124 like every other record.
    const std::uint32_t recordLength = kRecordHeaderSize + PadTo4(m_FixedLength ? snap : included);
    // A record ending exactly at the limit still fits. With a limit of 400 and 124-byte records,
    // three end at 388; the fourth would end at 512 and goes back to offset 16.
    if (GetPosition() + recordLength > m_SizeLimit) {
        if (m_FixedLength) {
            // The ring: over the oldest record, just after the file header.
            if (!Flush())
                return false;
            // Moved only after the flush, since the buffered records belong at the old offset.
            m_BufferOffset = kFileHeaderSize;
        } else {
            // Stays set until the file is closed, so a later, smaller record that would still fit
            // is not written either.
            m_Full = 1;
            if (!Flush())
                return false;
            ReportNotification(4, 0, "capture file is full, capture stopped: " + m_Path.string(), "PacketDump",
                               "Write");
            return false;
        }
    }

    const std::uint32_t drops = m_Channel ? m_Channel->GetDropped() - m_DropsAtOpen : m_FrameDrops;
    // The length on the wire comes without the 4-byte frame check, so it is added here: 60 becomes
    // 64. Taking the larger length keeps the field from falling below the bytes stored.
    const std::uint32_t original = (wireLength > length ? wireLength : length) + 4;

    // A record larger than the whole buffer also passes here, so its header then starts an empty
    // buffer.
    if (m_BufferUsed + recordLength > m_BufferSize && !Flush())
        return false;
    Put32(original);
    Put32(included);
    Put32(recordLength);
    Put32(drops);
    Put32(static_cast<std::uint32_t>(seconds));
    Put32(micros);
    if (recordLength <= m_BufferSize) {
        if (included > 0)
            std::memcpy(m_Buffer.get() + m_BufferUsed, data, included);
        // Clears the padding and, in fixed-length mode, the unused rest of the snap length, where
        // bytes of earlier frames would otherwise reach the file: 60 bytes in a 124-byte record
        // leave 40 zeros.
        std::memset(m_Buffer.get() + m_BufferUsed + included, 0, recordLength - kRecordHeaderSize - included);
        m_BufferUsed += recordLength - kRecordHeaderSize;
        ++m_BufferRecords;
        // After a wrap the position lies below m_End, which must keep marking the furthest record.
        if (m_FixedLength && GetPosition() > m_End)
            m_End = GetPosition();
        return true;
    }
    // A variable-length record larger than the buffer (fixed-length ones
    // always fit): its header, data and padding go out in one call.
    static constexpr std::uint8_t kZeros[4] = {};
    // Variable-length padding is at most 3 bytes, so kZeros suffices. The casts are needed because
    // iovec has no const pointer; the bytes are only read.
    iovec parts[3] = {{m_Buffer.get(), m_BufferUsed},
                      {const_cast<std::uint8_t*>(data), included},
                      {const_cast<std::uint8_t*>(kZeros), recordLength - kRecordHeaderSize - included}};
    const std::size_t done = WriteAllAt(m_File, parts, 3, m_BufferOffset);
    if (done < recordLength)
        return Fail("Write", errno, done, recordLength);
    m_BufferOffset += recordLength;
    m_BufferUsed = 0;
    ++m_RecordsWritten;
    return true;
}

bool PacketDump::Close()
{
    // Closing again is harmless and repeats the verdict on the last file.
    if (m_File < 0)
        return m_WriteError == 0;
    // On failure Fail has already closed the descriptor and reported, so nothing is left to do.
    if (!Flush("Close"))
        return false;
    const int result = ::close(m_File);
    const int error = errno;
    m_File = -1;
    m_Open = 0;
    m_Full = 0;
    // An interrupted close is neither repeated nor counted as a failure: Linux has released the
    // descriptor by then, and a second close could hit one newly opened elsewhere.
    if (result != 0 && error != EINTR) {
        // Some file systems say only at close that data did not reach the
        // file.
        m_WriteError = 1;
        m_ErrorText = "capture file may be incomplete: " + m_Path.string() + ": " + std::strerror(error);
        ReportNotification(7, 0, m_ErrorText, "PacketDump", "Close");
        return false;
    }
    return true;
}
