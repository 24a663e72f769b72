// NbAddress: NetBIOS names from records and text.
#include "foundation/NbAddress.h"

#include <cstring>

// Holds a 16-byte name and mirrors it into the base entry as name 0 and address text. Each setter
// writes the bytes first, lifts an invalid status, then has StoreNameText derive both texts from
// the bytes. Comparison looks at the bytes alone, so status and aliases play no part.
NbAddress g_NullNbAddress(SafeObject::NullCopy);

NbAddress::NbAddress()
{
    // The base starts out valid, so the invalid status has to be set here.
    Reset(StatusInvalid);
}

NbAddress::NbAddress(std::span<const std::uint8_t, Length> record)
{
    SetBytes(record);
}

NbAddress::NbAddress(std::span<const std::uint32_t, Length / 4> words)
{
    std::uint8_t bytes[Length];
    std::memcpy(bytes, words.data(), Length);
    SetBytes(std::span<const std::uint8_t, Length>(bytes, Length));
}

NbAddress::NbAddress(std::string_view text)
{
    SetFromText(text);
}

NbAddress::NbAddress(const char* text)
{
    SetFromText(text);
}

NbAddress::NbAddress(SafeObject::CopyMode copyMode) : NameEntry(copyMode)
{
    // The texts are set directly because SetFromText would write the bytes and make the status
    // valid.
    SetAddressText("000000000000000");
    SetName("unknown");
}

void NbAddress::Reset(std::int32_t status)
{
    m_Name.fill(0);
    m_Kind = 0;
    NameEntry::Reset(status);
}

void NbAddress::StoreNameText()
{
    std::size_t length = 0;
    // A zero suffix ends the text at 15 characters, while a nonzero one becomes its 16th. A
    // leading zero byte gives an empty name 0 and no stored text.
    while (length < m_Name.size() && m_Name[length] != 0)
        ++length;
    const std::string_view text(reinterpret_cast<const char*>(m_Name.data()), length);
    SetName(text, 0);
    SetAddressText(text);
}

void NbAddress::SetBytes(std::span<const std::uint8_t, Length> record)
{
    std::memcpy(m_Name.data(), record.data(), Length);
    // Only an invalid status is lifted; a look-up status such as StatusResolved stays.
    if (GetStatus() == StatusInvalid)
        SetStatus(StatusValid);
    StoreNameText();
}

bool NbAddress::SetFromText(const char* text)
{
    return SetFromText(text ? std::string_view(text) : std::string_view());
}

bool NbAddress::SetFromText(std::string_view text)
{
    if (text.empty() || text == "?")
        text = "?";
    // Checked before any write, and it also keeps the padding length below from wrapping round.
    if (text.size() > static_cast<std::size_t>(MaxNameLength))
        return false;
    std::memcpy(m_Name.data(), text.data(), text.size());
    // "SERVER" takes 6 bytes and gets 9 spaces; byte 15, the suffix, is not touched.
    std::memset(m_Name.data() + text.size(), ' ', MaxNameLength - text.size());
    if (GetStatus() == StatusInvalid)
        SetStatus(StatusValid);
    StoreNameText();
    return true;
}

int CompareNbAddresses(const NbAddress& a, const NbAddress& b)
{
    if (&a == &b)
        return 0;
    const auto& x = a.GetNameBytes();
    const auto& y = b.GetNameBytes();
    // The bytes are unsigned, so 0x80 sorts after 'z', and the suffix decides between names that
    // are otherwise equal.
    for (int i = 0; i < NbAddress::Length; ++i) {
        if (x[i] < y[i])
            return -1;
        if (x[i] > y[i])
            return 1;
    }
    return 0;
}

bool NbAddressesEqual(const NbAddress& a, const NbAddress& b)
{
    return a.GetNameBytes() == b.GetNameBytes();
}
