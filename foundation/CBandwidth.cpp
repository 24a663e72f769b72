// Link speeds: the fixed speed table and the speed texts (see CBandwidth.h).
#include "foundation/CBandwidth.h"

#include <array>
#include <cctype>
#include <limits>

#include "foundation/StringPrintf.h"

namespace {

constexpr std::array<std::uint32_t, CBandwidth::kSpeedCount> kSpeeds = {
    0,          9'600,      14'400,     28'800,      33'000,      56'000,        128'000,
    256'000,    384'000,    512'000,    768'000,     1'000'000,   1'500'000,     1'544'000,
    3'000'000,  4'500'000,  6'000'000,  10'000'000,  12'000'000,  20'000'000,    37'000'000,
    45'000'000, 50'000'000, 100'000'000, 148'000'000, 1'000'000'000, 2'500'000'000u,
};

constexpr std::uint64_t kLargestSpeed = std::numeric_limits<std::uint32_t>::max();

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Reads "digits[.digits]" at the start of `text` (after blanks) and returns it
// times 10^scale, truncated to a whole number. False when the text does not
// start with a digit or a point followed by a digit, or when the whole part
// alone already exceeds a 32-bit speed (the value is refused, never wrapped).
// Fraction digits past the scale cannot change the truncated result and are
// skipped, so a long fraction costs nothing and cannot overflow.
bool ReadScaledNumber(std::string_view text, unsigned scale, bool allowFraction, std::uint64_t& value)
{
    std::size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t'))
        ++at;

    const bool wholeDigits = at < text.size() && IsDigit(text[at]);
    const bool pointThenDigit = allowFraction && at + 1 < text.size() && text[at] == '.' && IsDigit(text[at + 1]);
    if (!wholeDigits && !pointThenDigit)
        return false;

    std::uint64_t whole = 0;
    for (; at < text.size() && IsDigit(text[at]); ++at) {
        whole = whole * 10 + static_cast<unsigned>(text[at] - '0');
        if (whole > kLargestSpeed)
            return false;
    }

    std::uint64_t fraction = 0; // the first `scale` fraction digits as a number
    unsigned taken = 0;
    if (allowFraction && at < text.size() && text[at] == '.') {
        for (++at; at < text.size() && IsDigit(text[at]); ++at) {
            if (taken < scale) {
                fraction = fraction * 10 + static_cast<unsigned>(text[at] - '0');
                ++taken;
            }
        }
    }
    for (; taken < scale; ++taken)
        fraction *= 10;

    std::uint64_t unit = 1;
    for (unsigned i = 0; i < scale; ++i)
        unit *= 10;
    // whole <= 2^32 - 1 and unit <= 10^9: the product stays far below 2^64.
    value = whole * unit + fraction;
    return true;
}

} // namespace

int CBandwidth::IndexOf(std::uint32_t speed)
{
    for (int index = 0; index < kSpeedCount; ++index) {
        if (kSpeeds[static_cast<std::size_t>(index)] == speed)
            return index;
    }
    return -1;
}

std::uint32_t CBandwidth::SpeedAt(int index)
{
    if (index < 0 || index >= kSpeedCount)
        return kNoSpeed;
    return kSpeeds[static_cast<std::size_t>(index)];
}

std::string CBandwidth::FormatSpeed(std::uint32_t speed)
{
    const std::uint64_t bits = speed;
    if (bits == 0)
        return {};
    if (bits >= 1'000'000'000)
        return StringPrintf("%llu%c%llu GB", static_cast<unsigned long long>(bits / 1'000'000'000), '.',
                            static_cast<unsigned long long>(bits % 1'000'000'000 / 100'000'000));
    if (bits >= 1'000'000)
        return StringPrintf("%llu%c%llu MB", static_cast<unsigned long long>(bits / 1'000'000), '.',
                            static_cast<unsigned long long>(bits % 1'000'000 / 100'000));
    if (bits >= 1'000) {
        // A remainder like 50 of 9,050 bit/s is written "050": "9.50 KB" would
        // read back as 9,500.
        const unsigned long long rest = bits % 1'000;
        return StringPrintf(rest == 0 ? "%llu%c%llu KB" : "%llu%c%03llu KB",
                            static_cast<unsigned long long>(bits / 1'000), '.', rest);
    }
    return StringPrintf("%llu ", static_cast<unsigned long long>(bits));
}

std::uint32_t CBandwidth::ParseSpeed(std::string_view text)
{
    std::string upper(text);
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

    struct Unit {
        const char* name;
        unsigned scale;
    };
    static constexpr Unit kUnits[] = {{"GB", 9}, {"MB", 6}, {"KB", 3}};

    std::uint64_t value = 0;
    bool read = false;
    bool hasUnit = false;
    for (const Unit& unit : kUnits) {
        const std::size_t at = upper.find(unit.name);
        if (at == std::string::npos)
            continue;
        hasUnit = true;
        read = ReadScaledNumber(std::string_view(upper).substr(0, at), unit.scale, true, value);
        break;
    }
    if (!hasUnit)
        read = ReadScaledNumber(upper, 0, false, value);

    if (!read || value > kLargestSpeed)
        return 0;
    return static_cast<std::uint32_t>(value);
}
