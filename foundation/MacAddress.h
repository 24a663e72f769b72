// MacAddress: a 6-byte hardware address with its kind (ordinary, broadcast,
// well-known multicast) and its text form 00:a0:c9:14:c8:29.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/NameEntry.h"
#include "foundation/SlabStore.h"

class MacAddress : public NameEntry, public SlabAllocated<MacAddress> {
public:
    static constexpr int Length = 6;

    enum Kind : std::int32_t {
        KindNotClassified = 0,
        KindOrdinary = 1,
        KindBroadcast = 2,
        KindWellKnownMulticast = 3,
    };

    // Invalid (status -1), bytes zero.
    MacAddress();
    MacAddress(const MacAddress& other) = default;
    MacAddress& operator=(const MacAddress& other) = default;
    MacAddress(const std::array<std::uint8_t, Length>& record, bool classify);
    // Reads 6 bytes; a null pointer gives an invalid address.
    MacAddress(const std::uint8_t* bytes, bool classify);
    // Valid (status 0) and parsed with SetFromText; a text that does not
    // parse leaves the bytes zero.
    MacAddress(std::string_view text, bool classify);
    MacAddress(const char* text, bool classify);
    // The null constant: invalid, bytes zero, text "00:00:00:00:00:00",
    // name "unknown".
    explicit MacAddress(SafeObject::CopyMode copyMode);

    void Reset(std::int32_t status) override;
    const std::uint8_t* GetAddressBytes() const override { return m_Bytes.data(); }
    int GetAddressLength() const override { return Length; }
    // Lower-case hexadecimal, two digits a byte, joined by ":".
    std::string FormatAddress() const override;

    // Copies the 6 bytes, makes the value valid and classifies it when asked
    // (kind 0 otherwise); a null pointer resets the value to status -1.
    void SetBytes(const std::uint8_t* bytes, bool classify);
    // Reads six groups of one or two hexadecimal digits. Groups are joined
    // by one separator (":", "-" or ".") or by nothing, so that
    // 00A0245B1C0F, 0-a0-24-5b-1c-f and 00a0.245b.1c0f all read as
    // 00:a0:24:5b:1c:0f. White space may surround the address; anything
    // else (other characters, separator runs, a seventh group) gives false.
    // The value is zeroed first; on false the bytes and kind stay zero and
    // the status is unchanged.
    bool SetFromText(std::string_view text, bool classify);
    bool SetFromText(const char* text, bool classify);

    std::int32_t GetKind() const { return m_Kind; }
    const std::array<std::uint8_t, Length>& GetBytes() const { return m_Bytes; }
    bool IsBroadcast() const { return m_Kind == KindBroadcast; }
    bool IsWellKnownMulticast() const { return m_Kind == KindWellKnownMulticast; }

private:
    void Classify();

    // One byte each: they fit in the end of NameEntry, so the whole value
    // takes 40 bytes.
    std::array<std::uint8_t, Length> m_Bytes{};
    std::int8_t m_Kind = KindNotClassified;
};

// 1 when a sorts first (its first differing byte is the smaller), -1 when it
// sorts last, 0 when equal: the reverse of the usual sign.
int CompareMacAddresses(const MacAddress& a, const MacAddress& b);
bool MacAddressesEqual(const MacAddress& a, const MacAddress& b);
inline bool operator==(const MacAddress& a, const MacAddress& b)
{
    return MacAddressesEqual(a, b);
}

// Stands for no hardware address; never written, never deleted.
extern MacAddress g_NullMacAddress;
