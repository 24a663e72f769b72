// MacAddress: setting from bytes and text, classification against the
// broadcast and well-known multicast ranges, text form and ordering.
#include "foundation/MacAddress.h"

#include <cstring>

#include "foundation/MacAddressRange.h"

// Keeps a six-byte hardware address together with a status, a kind and a text form. Byte and text
// input meet in SetBytes, which copies the bytes, classifies them if asked and then stores the
// matching text. Text is first parsed into a scratch array, so a malformed string never leaves
// half an address behind. Comparison and equality look at the bytes alone; kind, status and name
// play no part.
MacAddress g_NullMacAddress(SafeObject::NullCopy);

MacAddress::MacAddress()
{
    Reset(StatusInvalid);
}

MacAddress::MacAddress(const std::array<std::uint8_t, Length>& record, bool classify)
{
    SetBytes(record.data(), classify);
}

MacAddress::MacAddress(const std::uint8_t* bytes, bool classify)
{
    SetBytes(bytes, classify);
}

MacAddress::MacAddress(std::string_view text, bool classify)
{
    SetFromText(text, classify);
}

MacAddress::MacAddress(const char* text, bool classify)
{
    SetFromText(text, classify);
}

MacAddress::MacAddress(SafeObject::CopyMode copyMode) : NameEntry(copyMode)
{
    SetAddressText(FormatAddress());
    SetName("unknown");
}

void MacAddress::Reset(std::int32_t status)
{
    m_Bytes.fill(0);
    m_Kind = KindNotClassified;
    NameEntry::Reset(status);
}

std::string MacAddress::FormatAddress() const
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    // Six digit pairs and five colons: 6 * 3 - 1 = 17 characters.
    text.reserve(Length * 3 - 1);
    for (int i = 0; i < Length; ++i) {
        if (i > 0)
            text += ':';
        // High nibble first and zeros kept, so 0x0a gives "0a" and the text has a fixed width.
        text += kDigits[m_Bytes[i] >> 4];
        text += kDigits[m_Bytes[i] & 0x0f];
    }
    return text;
}

void MacAddress::SetBytes(const std::uint8_t* bytes, bool classify)
{
    if (bytes == nullptr) {
        Reset(StatusInvalid);
        return;
    }
    std::memcpy(m_Bytes.data(), bytes, Length);
    // Only an invalid status is lifted to valid; any other status survives new bytes.
    if (GetStatus() == StatusInvalid)
        SetStatus(StatusValid);
    // The old kind belonged to the old bytes; without this it would survive a call with classify
    // false.
    m_Kind = KindNotClassified;
    if (classify)
        Classify();
    StoreAddressText();
}

bool MacAddress::SetFromText(const char* text, bool classify)
{
    // Null becomes an empty view, which fails at the first group and takes the malformed-text
    // path.
    return SetFromText(text ? std::string_view(text) : std::string_view(), classify);
}

bool MacAddress::SetFromText(std::string_view text, bool classify)
{
    // Six groups of one or two hex digits, each after the first preceded by
    // at most one of ":", "-" or "."; nothing may follow the sixth group.
    const auto parse = [](std::string_view trimmed, std::array<std::uint8_t, Length>& bytes) {
        std::size_t at = 0;
        for (int group = 0; group < Length; ++group) {
            if (group > 0 && at < trimmed.size() &&
                (trimmed[at] == ':' || trimmed[at] == '-' || trimmed[at] == '.'))
                ++at;
            if (at >= trimmed.size() || !IsHex(trimmed[at]))
                return false;
            int value = HexValue(trimmed[at++]);
            // The second digit is taken whenever there is one, so "00112233445" parses with 05 as
            // its last byte.
            if (at < trimmed.size() && IsHex(trimmed[at]))
                value = value * 16 + HexValue(trimmed[at++]);
            bytes[group] = static_cast<std::uint8_t>(value);
        }
        return at == trimmed.size();
    };

    std::array<std::uint8_t, Length> bytes{};
    if (!parse(TrimSpace(text), bytes)) {
        // The value is zeroed, but its text stays what it was.
        KeepAddressText();
        m_Bytes.fill(0);
        m_Kind = KindNotClassified;
        return false;
    }
    m_Kind = KindNotClassified;
    SetBytes(bytes.data(), classify);
    return true;
}

void MacAddress::Classify()
{
    m_Kind = static_cast<std::int8_t>(ClassifyMacBytes(m_Bytes.data()));
}

// The first differing byte decides, and the smaller address yields 1: a starting 00 against b
// starting 01 returns 1. A sort that puts negative results first therefore lists higher addresses
// first.
int CompareMacAddresses(const MacAddress& a, const MacAddress& b)
{
    if (&a == &b)
        return 0;
    const auto& x = a.GetBytes();
    const auto& y = b.GetBytes();
    for (int i = 0; i < MacAddress::Length; ++i) {
        if (x[i] < y[i])
            return 1;
        if (x[i] > y[i])
            return -1;
    }
    return 0;
}

bool MacAddressesEqual(const MacAddress& a, const MacAddress& b)
{
    return a.GetBytes() == b.GetBytes();
}
