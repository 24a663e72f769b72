// NameEntry: the base of every address value (MAC, IPv4, IPX, NetBIOS): the
// raw bytes through virtual access, a stored text form, the names (name 0
// and its aliases) and a status that says whether the value is valid and how
// far a host-name look-up for it has come.
//
// Nearly every entry is an address learnt from a frame: its stored text is
// its formatted address and it has no names. Such an entry keeps no text at
// all, only a mark that its text is the formatted address, and the text is
// formatted when read. A text that differs from the formatted address (set
// explicitly, copied from another entry, or kept while the bytes changed)
// and the names live in a side block that only such entries have.
#pragma once

#include "foundation/PlatformUtilities.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/SafeObject.h"
#include "foundation/StringArray.h"

class NameEntry : public SafeObject {
public:
    // Status values. Pending, in progress and timed out are written only by
    // the asynchronous host-name look-up.
    static constexpr std::int32_t StatusInvalid = -1;
    static constexpr std::int32_t StatusValid = 0;
    static constexpr std::int32_t StatusLookupPending = 1;
    static constexpr std::int32_t StatusLookupInProgress = 2;
    static constexpr std::int32_t StatusResolved = 128;
    static constexpr std::int32_t StatusLookupFailed = 129;
    static constexpr std::int32_t StatusLookupTimedOut = 130;

    // Flags of GetDisplayText: both low bits give "name(address)".
    static constexpr int DisplayNameAndAddress = 3;

    // Valid (status 0), no text, no names.
    NameEntry() = default;
    // A program-wide constant or other object made with a copy mode: invalid.
    explicit NameEntry(std::int32_t copyMode) : SafeObject(copyMode), m_Status(StatusInvalid) {}
    NameEntry(const NameEntry& other);
    NameEntry& operator=(const NameEntry& other);
    ~NameEntry() override = default;

    // Sets the status and empties the address text and the names. Each
    // address type zeroes its own bytes first.
    virtual void Reset(std::int32_t status);
    virtual const std::uint8_t* GetAddressBytes() const = 0;
    virtual int GetAddressLength() const = 0;
    // The address as text; empty when the type has no text form of its own.
    virtual std::string FormatAddress() const = 0;
    // A built-in name; empty when there is none.
    virtual std::string GetDefaultName() const { return std::string(); }
    // With flags & 3 == 3: GetName(0) "(" GetAddressText() ")"; otherwise the
    // address text alone.
    virtual std::string GetDisplayText(int flags) const;

    // Copies status, address text and names.
    void CopyNames(const NameEntry& other);

    std::int32_t GetStatus() const { return m_Status; }
    void SetStatus(std::int32_t status) { m_Status = status; }
    bool IsValid() const { return m_Status != StatusInvalid; }

    void SetAddressText(std::string_view text);
    void SetAddressText(const char* text) { SetAddressText(text ? std::string_view(text) : std::string_view()); }
    // Replaces the name at the index; with no names yet the text becomes
    // name 0 whatever the index. An index outside the names changes nothing
    // and gives false.
    bool SetName(std::string_view text, int index = 0);
    bool SetName(const char* text, int index = 0)
    {
        return SetName(text ? std::string_view(text) : std::string_view(), index);
    }
    // Appends a name; returns its index.
    int AddAlias(std::string_view text) { return MakeExtra().m_Names.Add(text); }
    int AddAlias(const char* text) { return AddAlias(text ? std::string_view(text) : std::string_view()); }

    // The cached text, or the formatted address while nothing is cached.
    // Reading never writes the entry, so a shared constant may be read from
    // every thread.
    std::string GetAddressText() const;
    // With no names: the default name when there is one, else the address
    // text. With names: the name at a non-negative index (the address text
    // for an index past the last name), the address text for a negative one.
    std::string GetName(int index = 0) const;
    const StringArray& GetNames() const { return m_Extra ? m_Extra->m_Names : EmptyNames(); }

    // Decodes the result word of a host-name look-up: the socket error in
    // the high 16 bits, the buffer size the result needed in the low 16.
    // True on success (error 0). On failure, retry says whether the error is
    // passing (would block, in progress, network down, try again); errors
    // that point at a fault are reported at level 7.
    static bool CheckError(std::uint32_t resultWord, bool& retry);

protected:
    // ASCII character classes for the address parsers (independent of the
    // locale, so parsing gives the same result on every thread).
    static constexpr int HexValue(char c) { return HexDigitValue(c); }
    static constexpr bool IsHex(char c) { return HexValue(c) >= 0; }
    static constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }
    static constexpr bool IsSpace(char c)
    {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    }
    static std::string_view TrimSpace(std::string_view text);

    // Stores the formatted address as the text (end of every set): only
    // the mark, the text is formatted when read.
    void StoreAddressText()
    {
        DropText();
        m_TextIsFormatted = true;
    }
    // To be called before the bytes change without a new text: a text that
    // follows the bytes is written out, so it reads as before.
    void KeepAddressText();

private:
    // What few entries have: a stored text other than the formatted address
    // (never empty while stored), and the names.
    struct Extra {
        std::string m_Text;
        StringArray m_Names;
    };

    static const StringArray& EmptyNames();
    Extra& MakeExtra();
    // The stored text as it reads: the side block's, the formatted address,
    // or empty.
    std::string GetStoredText() const;
    // Forgets the stored text (the side block goes when it holds no names).
    void DropText() noexcept;
    // A copy of the other's side block (null when it has none).
    static std::unique_ptr<Extra> CopyExtra(const NameEntry& other);

    // The status first: it fills the end of SafeObject (4 bytes), the
    // mark ends this class, and an address type puts its small fields
    // right after it.
    std::int32_t m_Status = StatusValid;
    std::unique_ptr<Extra> m_Extra;
    // The stored text is the formatted address of the current bytes.
    bool m_TextIsFormatted = false;
};
