// The configuration archive: a little-endian stream of typed items (32-bit
// numbers, flags, length-prefixed 8-bit texts, date-times as status + double),
// read from or written to a whole file at once.
//
// One object serves both directions, so that a record lists its items once:
// in store mode each item call appends the value, in load mode it reads the
// next item into the value. Every length read is checked against the bytes
// left; the first failure is kept (later item calls do nothing and answer
// false) together with a text that names the file, the item and the offset.
//
// Loading reads the whole file into memory after checking its size; storing
// collects the bytes and writes them through a temporary file in the same
// folder (written, fsync'ed, renamed over the old one), so a failed write
// leaves the old file as it was. Nothing throws except std::bad_alloc.
#pragma once

#include "platform/DateTime.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class ArchiveError {
    none,
    endOfFile,  // an item runs past the end of the bytes (a cut file, or a length beyond it)
    badValue,   // an item that no writer makes (a reserved length marker, an unknown date status)
    fileError,  // the file cannot be opened, read, written or replaced
    tooLarge,   // the file, or the bytes to be written, exceed the size limit
};

class Archive {
public:
    enum class Mode { load, store };

    // A loading archive over bytes already in memory; `fileName` names them in error texts.
    static Archive ForLoading(std::vector<std::uint8_t> bytes, std::string fileName);
    // A storing archive, empty; StoreFile writes what it collected.
    static Archive ForStoring(std::string fileName);

    // Reads the whole file into a loading archive. A file that cannot be read,
    // is not a regular file, or is longer than maxSize bytes gives an archive
    // that has already failed (fileError, tooLarge) and holds no bytes.
    static Archive LoadFile(const std::filesystem::path& file, std::size_t maxSize);

    bool IsLoading() const { return m_Mode == Mode::load; }
    bool IsStoring() const { return m_Mode == Mode::store; }

    // The items. Store mode writes the value; load mode reads into it (on a
    // failure the value is left as it was). False once the archive has failed.
    // `item` names the item in an error text.
    bool Number(std::int32_t& value, std::string_view item);
    // Written as 0 or 1 in 32 bits; read from the low byte alone (non-zero is
    // true), the three upper bytes are ignored.
    bool Flag(bool& value, std::string_view item);
    // Length n, then n bytes: n < 255 in one byte; 255 to 65,533 as 0xFF and
    // 16 bits; 65,534 or more as 0xFF, 0xFFFF and 32 bits.
    bool Text(std::string& value, std::string_view item);
    // A 32-bit status (0 valid, 1 invalid, 2 null), then the day count as a double.
    bool DateTime(OleDateTime& value, std::string_view item);

    // Fails the archive for a value that was read but cannot be taken (badValue),
    // unless it has failed already. Always false.
    bool Reject(std::string_view item, std::string what) { return Fail(ArchiveError::badValue, item, std::move(what)); }

    // Names the record being read or written, for error texts ("network record 2").
    void SetRecord(std::string record) { m_Record = std::move(record); }

    bool Failed() const { return m_Error != ArchiveError::none; }
    ArchiveError GetError() const { return m_Error; }
    const std::string& GetErrorText() const { return m_ErrorText; }

    // Load mode: the read position and what is left after it.
    std::size_t Position() const { return m_Position; }
    std::size_t BytesLeft() const { return m_Bytes.size() - m_Position; }
    bool AtEnd() const { return m_Position >= m_Bytes.size(); }

    // Store mode: the bytes written so far.
    const std::vector<std::uint8_t>& Bytes() const { return m_Bytes; }

    // Store mode: replaces `file` with the bytes written. Refused, with the
    // file untouched, when the archive has failed or holds more than maxSize
    // bytes. On a write failure the temporary file is removed and the old file
    // stays. The new file is readable and writable by its owner only.
    bool StoreFile(const std::filesystem::path& file, std::size_t maxSize);

private:
    Archive(Mode mode, std::vector<std::uint8_t> bytes, std::string fileName);

    bool Fail(ArchiveError error, std::string_view item, std::string what);
    bool Take(std::size_t count, std::string_view item, const std::uint8_t*& at);
    void Put(const void* data, std::size_t count);
    bool Read32(std::uint32_t& value, std::string_view item);
    void Write32(std::uint32_t value);

    Mode m_Mode;
    std::vector<std::uint8_t> m_Bytes;
    std::size_t m_Position = 0;
    std::string m_FileName;
    std::string m_Record;
    ArchiveError m_Error = ArchiveError::none;
    std::string m_ErrorText;
};

} // namespace platform
