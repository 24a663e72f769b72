// The configuration archive's item encodings and its whole-file read and atomic write.
#include "platform/Archive.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Length markers of a text: a byte 0xFF says a 16-bit length follows; a 16-bit
// 0xFFFF says a 32-bit length follows. 0xFFFE is never written as a length.
constexpr std::uint8_t kWideLength = 0xFF;
constexpr std::uint16_t kReservedLength16 = 0xFFFE;
constexpr std::uint16_t kLongLength = 0xFFFF;

std::string ErrnoText(int error)
{
    return std::strerror(error);
}

// Owns one open file descriptor, so that each early return in LoadFile and StoreFile releases it.
// A negative number means that nothing is held. Copying is deleted because two owners would close
// the same number twice.
class Descriptor {
public:
    explicit Descriptor(int fd) : m_Fd(fd) {}
    ~Descriptor() { Close(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return m_Fd; }
    // Forgets the number before closing it, so the destructor that runs later does not close it
    // again; by then the system may have given the same number to another file. The result matters
    // to StoreFile. With nothing held the answer is true.
    bool Close()
    {
        int fd = m_Fd;
        m_Fd = -1;
        return fd < 0 || ::close(fd) == 0;
    }

private:
    int m_Fd;
};

} // namespace

Archive::Archive(Mode mode, std::vector<std::uint8_t> bytes, std::string fileName)
    : m_Mode(mode), m_Bytes(std::move(bytes)), m_FileName(std::move(fileName))
{
}

Archive Archive::ForLoading(std::vector<std::uint8_t> bytes, std::string fileName)
{
    return Archive(Mode::load, std::move(bytes), std::move(fileName));
}

Archive Archive::ForStoring(std::string fileName)
{
    return Archive(Mode::store, {}, std::move(fileName));
}

Archive Archive::LoadFile(const std::filesystem::path& file, std::size_t maxSize)
{
    // Made before the file is opened, so that a failure has an archive to be recorded in, with the
    // file name for its text.
    Archive archive(Mode::load, {}, file.string());
    // Moves the archive out, so each caller must return its result at once. The empty item makes
    // Fail leave out record and offset, which have no meaning for a failure of the file as a
    // whole.
    auto failed = [&](ArchiveError error, std::string what) {
        archive.m_Bytes.clear();
        archive.Fail(error, {}, std::move(what));
        return std::move(archive);
    };
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
    Descriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd.Get() < 0)
        return failed(ArchiveError::fileError, "cannot be opened (" + ErrnoText(errno) + ")");
    struct stat info{};
    // Asks about the open descriptor, not the path, so the file examined is the one read below
    // even if the path is replaced meanwhile.
    if (::fstat(fd.Get(), &info) != 0)
        return failed(ArchiveError::fileError, "cannot be examined (" + ErrnoText(errno) + ")");
    if (!S_ISREG(info.st_mode))
        return failed(ArchiveError::fileError, "is not a regular file");
    auto tooLarge = [&](std::uintmax_t size) {
        return failed(ArchiveError::tooLarge, "is " + std::to_string(size) + " bytes long; a configuration archive holds at most " +
                                                  std::to_string(maxSize) + " bytes");
    };
    // Refuses an oversized file before the buffer is allocated and anything is read.
    if (static_cast<std::uintmax_t>(info.st_size) > maxSize)
        return tooLarge(static_cast<std::uintmax_t>(info.st_size));

    // Read up to one byte past the limit, in case the file grew since fstat.
    std::vector<std::uint8_t> bytes(maxSize + 1);
    std::size_t got = 0;
    // read may deliver fewer bytes than asked for, so the loop goes on until it answers 0 (end of
    // file) or the buffer is full.
    while (got < bytes.size()) {
        ssize_t put = ::read(fd.Get(), bytes.data() + got, bytes.size() - got);
        if (put < 0) {
            // A signal came before any data; `got` is unchanged, so the same read is repeated.
            if (errno == EINTR)
                continue;
            return failed(ArchiveError::fileError, "cannot be read (" + ErrnoText(errno) + ")");
        }
        if (put == 0)
            break;
        got += static_cast<std::size_t>(put);
    }
    // With maxSize 10 the buffer has 11 bytes: 10 read bytes are accepted, an 11th proves that the
    // file is longer than the limit.
    if (got > maxSize)
        return tooLarge(got);
    // Cuts off the unused rest of the buffer, since BytesLeft and AtEnd take the vector's size for
    // the length of the file.
    bytes.resize(got);
    archive.m_Bytes = std::move(bytes);
    return archive;
}

// Records the first failure and answers false, so that callers can write `return Fail(...)`. For
// an item the text takes the current read position, so a caller that has already moved past part
// of the item sets m_Position back first if the error is to name the item's start.
bool Archive::Fail(ArchiveError error, std::string_view item, std::string what)
{
    if (Failed())
        return false;
    m_Error = error;
    m_ErrorText = "the configuration archive " + m_FileName + " ";
    if (!item.empty()) {
        m_ErrorText += IsLoading() ? "cannot be read: " : "cannot be written: ";
        if (!m_Record.empty())
            m_ErrorText += m_Record + ", ";
        m_ErrorText += std::string(item) + " at byte " + std::to_string(m_Position) + ": ";
    }
    m_ErrorText += what;
    return false;
}

// Hands out a pointer to the next `count` bytes and moves the position past them. The pointer
// leads into m_Bytes and holds only while that vector is unchanged. On failure neither `at` nor
// the position changes.
bool Archive::Take(std::size_t count, std::string_view item, const std::uint8_t*& at)
{
    if (Failed())
        return false;
    // Compares with what is left instead of adding count to the position, so a huge count cannot
    // overflow. This relies on m_Position never passing the end of m_Bytes, which Take and Text
    // both ensure.
    if (count > BytesLeft())
        return Fail(ArchiveError::endOfFile, item,
                    "the file ends there (" + std::to_string(count) + " bytes needed, " + std::to_string(BytesLeft()) +
                        " left)");
    at = m_Bytes.data() + m_Position;
    m_Position += count;
    return true;
}

void Archive::Put(const void* data, std::size_t count)
{
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    m_Bytes.insert(m_Bytes.end(), bytes, bytes + count);
}

// The bytes 78 56 34 12 give 0x12345678. Putting the value together by shifts makes the result
// independent of the host's byte order.
bool Archive::Read32(std::uint32_t& value, std::string_view item)
{
    const std::uint8_t* at = nullptr;
    if (!Take(4, item, at))
        return false;
    // Each byte is widened before its shift; as a plain int, a top byte of 0x80 or more would be
    // shifted into the sign bit.
    value = static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
            static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
    return true;
}

// The counterpart of Read32, low byte first; each cast keeps just the lowest eight bits of the
// shifted value.
void Archive::Write32(std::uint32_t value)
{
    const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                                   static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
    Put(bytes, sizeof bytes);
}

bool Archive::Number(std::int32_t& value, std::string_view item)
{
    // Needed for store mode, where Write32 appends without asking; in load mode Take would also
    // notice the failure.
    if (Failed())
        return false;
    if (IsStoring()) {
        // The sign survives the trip through the unsigned type: -1 is written as FF FF FF FF and
        // read back as -1.
        Write32(static_cast<std::uint32_t>(value));
        return true;
    }
    std::uint32_t raw = 0;
    if (!Read32(raw, item))
        return false;
    value = static_cast<std::int32_t>(raw);
    return true;
}

// Takes four bytes like a number. A stored 0x00000100 reads as false because its low byte is 0,
// while 0x00000102 reads as true.
bool Archive::Flag(bool& value, std::string_view item)
{
    if (Failed())
        return false;
    if (IsStoring()) {
        Write32(value ? 1 : 0);
        return true;
    }
    std::uint32_t raw = 0;
    if (!Read32(raw, item))
        return false;
    // Earlier writers left anything in the upper three bytes.
    value = (raw & 0xFF) != 0;
    return true;
}

bool Archive::Text(std::string& value, std::string_view item)
{
    if (Failed())
        return false;
    if (IsStoring()) {
        const std::size_t length = value.size();
        // Tested before anything is appended, so a refused text leaves no half-written item
        // behind.
        if (length > 0xFFFFFFFFu)
            return Fail(ArchiveError::tooLarge, item, "a text of " + std::to_string(length) + " bytes is too long");
        // Up to 254 fits the single byte; 255 does not, because that byte value is the marker for
        // the longer forms.
        if (length < kWideLength) {
            const auto byte = static_cast<std::uint8_t>(length);
            Put(&byte, 1);
        } else if (length < kReservedLength16) {
            // A length of 300 (0x012C) becomes FF 2C 01.
            const std::uint8_t bytes[3] = {kWideLength, static_cast<std::uint8_t>(length),
                                           static_cast<std::uint8_t>(length >> 8)};
            Put(bytes, sizeof bytes);
        } else {
            // A length of 65,534 (0xFFFE) already needs this form and becomes FF FF FF FE FF 00
            // 00; in 16 bits it would be taken for the reserved marker.
            const std::uint8_t bytes[3] = {kWideLength, 0xFF, 0xFF};
            Put(bytes, sizeof bytes);
            Write32(static_cast<std::uint32_t>(length));
        }
        Put(value.data(), length);
        return true;
    }

    // Kept so that a bad marker or an excessive length is reported at the start of the text, not
    // behind its length field.
    const std::size_t start = m_Position;
    const std::uint8_t* at = nullptr;
    if (!Take(1, item, at))
        return false;
    std::uint64_t length = at[0];
    if (length == kWideLength) {
        if (!Take(2, item, at))
            return false;
        const auto length16 = static_cast<std::uint16_t>(at[0] | at[1] << 8);
        if (length16 == kReservedLength16) {
            m_Position = start;
            return Fail(ArchiveError::badValue, item, "the length marker 0xFFFE is not a text length");
        }
        // The value is taken as it stands, so a short length in a longer form is accepted too,
        // though store mode always picks the shortest form.
        length = length16;
        if (length16 == kLongLength) {
            std::uint32_t length32 = 0;
            if (!Read32(length32, item))
                return false;
            length = length32;
        }
    }
    // Checked before the copy, so a damaged length can neither cause a huge allocation nor read
    // beyond the bytes held.
    if (length > BytesLeft()) {
        // Taken before the position goes back, as BytesLeft would otherwise count the length field
        // too.
        const std::size_t left = BytesLeft();
        m_Position = start;
        return Fail(ArchiveError::endOfFile, item,
                    "a text of " + std::to_string(length) + " bytes is announced, " + std::to_string(left) +
                        " bytes are left in the file");
    }
    // The caller's text is touched only here, after the last check. A length of 0 gives an empty
    // text.
    value.assign(reinterpret_cast<const char*>(m_Bytes.data() + m_Position), static_cast<std::size_t>(length));
    m_Position += static_cast<std::size_t>(length);
    return true;
}

bool Archive::DateTime(OleDateTime& value, std::string_view item)
{
    if (Failed())
        return false;
    if (IsStoring()) {
        Write32(static_cast<std::uint32_t>(value.GetStatus()));
        const double date = value.GetDate();
        std::uint64_t raw = 0;
        static_assert(sizeof raw == sizeof date);
        // Copies the bit pattern of the double, which is then written as two halves, low half
        // first. The date 1.0 has the bits 0x3FF0000000000000 and is written as 00 00 00 00 00 00
        // F0 3F.
        std::memcpy(&raw, &date, sizeof raw);
        Write32(static_cast<std::uint32_t>(raw));
        Write32(static_cast<std::uint32_t>(raw >> 32));
        return true;
    }
    const std::size_t start = m_Position;
    std::uint32_t status = 0;
    std::uint32_t low = 0;
    std::uint32_t high = 0;
    // All twelve bytes are read before any of them is judged; the first part that is cut off ends
    // the chain.
    if (!Read32(status, item) || !Read32(low, item) || !Read32(high, item))
        return false;
    const std::uint64_t raw = static_cast<std::uint64_t>(high) << 32 | low;
    double date = 0;
    std::memcpy(&date, &raw, sizeof date);
    // The comparison is unsigned, so a status that would be negative as a signed number is refused
    // as well.
    if (status > static_cast<std::uint32_t>(DateTimeStatus::null)) {
        m_Position = start;
        return Fail(ArchiveError::badValue, item,
                    "the date status " + std::to_string(status) + " is none of 0 (valid), 1 (invalid), 2 (null)");
    }
    // Applies to each status: even a date marked invalid or null must carry a finite number.
    if (!std::isfinite(date)) {
        m_Position = start;
        return Fail(ArchiveError::badValue, item, "the day count is not a finite number");
    }
    // A day count outside the valid years makes the value invalid whatever the file says.
    OleDateTime read(date);
    // A status of valid is not copied from the file, since that would undo the range check made by
    // the constructor.
    if (static_cast<DateTimeStatus>(status) != DateTimeStatus::valid)
        read.SetStatus(static_cast<DateTimeStatus>(status));
    value = read;
    return true;
}

bool Archive::StoreFile(const std::filesystem::path& file, std::size_t maxSize)
{
    // A loading archive gets false without an error being recorded; a failed one keeps the error
    // it has.
    if (!IsStoring() || Failed())
        return false;
    auto failed = [&](ArchiveError error, std::string what) { return Fail(error, {}, std::move(what)); };
    if (m_Bytes.size() > maxSize)
        return failed(ArchiveError::tooLarge, "is not written: the configuration takes " + std::to_string(m_Bytes.size()) +
                                                  " bytes, an archive holds at most " + std::to_string(maxSize) +
                                                  "; the file stays as it was");

    // A bare name such as "a.cfg" has an empty parent path; "." stands in for it, in the error
    // text and when the directory is opened at the end.
    std::filesystem::path folder = file.parent_path();
    if (folder.empty())
        folder = ".";
    // mkostemp replaces the six X in place, so the path must be a writable string, and afterwards
    // it holds the real name. The file has to share the target's folder because rename cannot move
    // between file systems.
    std::string temporaryPath = file.string() + ".tmp-XXXXXX";
    Descriptor fd(::mkostemp(temporaryPath.data(), O_CLOEXEC));
    if (fd.Get() < 0)
        return failed(ArchiveError::fileError, "is not written: cannot create a file in " + folder.string() + " (" +
                                                   ErrnoText(errno) + ")");
    bool kept = false;
    // Removes the temporary file on each return between here and the successful rename. It is
    // declared after the file exists, so a failed creation removes nothing, and it refers to
    // `kept` so that the later change reaches it.
    struct Remove {
        const std::string& path;
        const bool& kept;
        ~Remove()
        {
            if (!kept)
                ::unlink(path.c_str());
        }
    } remove{temporaryPath, kept};

    std::size_t written = 0;
    // write may take fewer bytes than offered, so the rest is offered again. An archive without
    // bytes skips the loop and produces an empty file.
    while (written < m_Bytes.size()) {
        ssize_t put = ::write(fd.Get(), m_Bytes.data() + written, m_Bytes.size() - written);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            return failed(ArchiveError::fileError, "is not written: cannot write " + temporaryPath + " (" +
                                                       ErrnoText(errno) + ")");
        }
        written += static_cast<std::size_t>(put);
    }
    // Must come before the rename: otherwise the new name could reach the disk ahead of the data,
    // and a crash would leave an incomplete file in place of the old one.
    if (::fsync(fd.Get()) != 0)
        return failed(ArchiveError::fileError, "is not written: cannot flush " + temporaryPath + " (" +
                                                   ErrnoText(errno) + ")");
    // Closed by hand because the destructor drops the result, and some file systems report a write
    // error only at this point.
    if (!fd.Close())
        return failed(ArchiveError::fileError, "is not written: cannot close " + temporaryPath + " (" +
                                                   ErrnoText(errno) + ")");
    // Replaces the old file in one step: whoever opens the path gets either the whole old file or
    // the whole new one.
    if (::rename(temporaryPath.c_str(), file.c_str()) != 0)
        return failed(ArchiveError::fileError, "is not written: cannot replace it (" + ErrnoText(errno) + ")");
    kept = true;

    // Make the rename itself durable; the data is already safe either way.
    Descriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // The new file is in place by now, so a directory that cannot be opened or flushed does not
    // turn the result into a failure.
    if (directory.Get() >= 0)
        ::fsync(directory.Get());
    return true;
}

} // namespace platform
