// NbAddress: a NetBIOS name (15 characters and a suffix byte) as an address
// value. It has no text form of its own: its name is its text.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "foundation/NameEntry.h"

class NbAddress : public NameEntry {
public:
    static constexpr int Length = 16;
    static constexpr int MaxNameLength = 15; // the 16th byte is the suffix

    // Invalid (status -1), all 16 bytes zero.
    NbAddress();
    NbAddress(const NbAddress& other) = default;
    NbAddress& operator=(const NbAddress& other) = default;
    explicit NbAddress(std::span<const std::uint8_t, Length> record);
    // Four 32-bit words, their bytes copied as they lie in memory.
    explicit NbAddress(std::span<const std::uint32_t, Length / 4> words);
    // Valid (status 0), zero, then SetFromText.
    explicit NbAddress(std::string_view text);
    explicit NbAddress(const char* text);
    // The null constant: invalid, zero, text "000000000000000", name
    // "unknown".
    explicit NbAddress(SafeObject::CopyMode copyMode);

    // Zeroes all 16 name bytes.
    void Reset(std::int32_t status) override;
    const std::uint8_t* GetAddressBytes() const override { return m_Name.data(); }
    int GetAddressLength() const override { return Length; }
    // Empty: a NetBIOS name has no address text besides its name.
    std::string FormatAddress() const override { return std::string(); }

    // Copies the 16 bytes as they stand.
    void SetBytes(std::span<const std::uint8_t, Length> record);
    // Copies the text into the name and pads it with spaces to fifteen
    // characters; the suffix byte is kept. An empty text and "?" read as
    // "?". A text of more than fifteen characters does not fit and gives
    // false, changing nothing.
    bool SetFromText(std::string_view text);
    bool SetFromText(const char* text);

    const std::array<std::uint8_t, Length>& GetNameBytes() const { return m_Name; }
    // Always 0: NetBIOS names are not classified.
    std::int32_t GetKind() const { return m_Kind; }

private:
    // Stores the name bytes (up to the first zero byte, at most 16) as name
    // 0 and as the address text.
    void StoreNameText();

    std::array<std::uint8_t, Length> m_Name{};
    std::int32_t m_Kind = 0;
};

// The usual sign: byte by byte, -1 when a's byte is the smaller.
int CompareNbAddresses(const NbAddress& a, const NbAddress& b);
bool NbAddressesEqual(const NbAddress& a, const NbAddress& b);
inline bool operator==(const NbAddress& a, const NbAddress& b)
{
    return NbAddressesEqual(a, b);
}

// Stands for no NetBIOS name; never written, never deleted.
extern NbAddress g_NullNbAddress;
