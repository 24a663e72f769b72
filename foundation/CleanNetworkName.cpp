#include "foundation/CleanNetworkName.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace {

struct CodePointRange {
    char32_t first;
    char32_t last;
};

// The characters of the Unicode general categories Zl, Zp and Cf (line and
// paragraph separators, format controls), sorted.
constexpr CodePointRange kInvisibleRanges[] = {
    {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},   {0x06DD, 0x06DD},   {0x070F, 0x070F},
    {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x180E, 0x180E},   {0x200B, 0x200F},   {0x2028, 0x202E},
    {0x2060, 0x2064},   {0x2066, 0x206F},   {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD},
    {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001},
    {0xE0020, 0xE007F},
};

bool IsDropped(char32_t character)
{
    // C0 controls, DEL and C1 controls.
    if (character < 0x20 || (character >= 0x7F && character <= 0x9F))
        return true;
    const auto* const end = std::end(kInvisibleRanges);
    const auto* const range = std::lower_bound(std::begin(kInvisibleRanges), end, character,
                                               [](const CodePointRange& r, char32_t c) { return r.last < c; });
    return range != end && range->first <= character;
}

// The length of the well-formed UTF-8 sequence at the start of `text`, and
// its code point; 0 when the first byte starts no well-formed sequence.
std::size_t DecodeOne(std::string_view text, char32_t& character)
{
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    const std::uint8_t lead = byte(0);
    if (lead < 0x80) {
        character = lead;
        return 1;
    }
    std::size_t length = 0;
    // The range the second byte must fall in: narrower than 80..BF after
    // the leads that would otherwise allow overlong forms, surrogates or
    // code points beyond U+10FFFF.
    std::uint8_t low = 0x80;
    std::uint8_t high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        character = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        character = lead & 0x0F;
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        character = lead & 0x07;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    if (text.size() < length || byte(1) < low || byte(1) > high)
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80)
            return 0;
        character = (character << 6) | (byte(i) & 0x3F);
    }
    return length;
}

} // namespace

std::string CleanNetworkName(std::string_view name)
{
    std::string clean;
    clean.reserve(std::min(name.size(), kMaxNetworkNameLength * 4));
    std::size_t kept = 0;
    while (!name.empty() && kept < kMaxNetworkNameLength) {
        char32_t character = 0;
        const std::size_t length = DecodeOne(name, character);
        if (length == 0) {
            // A byte that starts no well-formed sequence is dropped alone;
            // what follows it is read afresh.
            name.remove_prefix(1);
            continue;
        }
        if (!IsDropped(character)) {
            clean.append(name.substr(0, length));
            ++kept;
        }
        name.remove_prefix(length);
    }
    return clean;
}
