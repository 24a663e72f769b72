// Units of the time values (100-ns counts) and the rules that convert a count to
// and from a number of units; shared by TimeSpan and Timestamp.
#pragma once

#include <concepts>
#include <cstdint>
#include <type_traits>

// A unit selector; passed as a plain unsigned int so that any value reaches the
// conversions (an unknown unit is treated as raw 100-ns counts).
enum TimeUnit : unsigned {
    TimeUnitRaw = 0,
    TimeUnitMicroseconds = 1,
    TimeUnitMilliseconds = 2,
    TimeUnitSeconds = 3,
    TimeUnitMinutes = 4,
    TimeUnitHours = 5,
    TimeUnitDays = 6,
    TimeUnitWeeks = 7,
};

// How a Timestamp is read or written as a number (kind-qualified Get/Set).
enum TimeConversion : unsigned {
    ConversionUnset = 0,
    ConversionDATE = 1,
    ConversionCTime = 2,
    ConversionImplicit = 3,
};

// "microseconds" ... "weeks", "<units>" for unit 0, "<unit invalid>" otherwise.
const char* GetTimeUnitName(unsigned unit);
// The enumerator's name, "<unit invalid>" for any other value.
const char* GetTimeConversionName(unsigned kind);

// Length of one unit in 100-ns counts; 1 for unit 0 and for unknown units.
constexpr std::int64_t GetTimeUnitLength(unsigned unit)
{
    constexpr std::int64_t kLengths[] = {1, 10, 10'000, 10'000'000, 600'000'000, 36'000'000'000, 864'000'000'000,
                                         6'048'000'000'000};
    return unit < sizeof kLengths / sizeof kLengths[0] ? kLengths[unit] : 1;
}

// The number types of the typed Get/Set/Add/Subtract families.
template <class T>
concept TimeNumber = std::same_as<T, int> || std::same_as<T, unsigned int> || std::same_as<T, long> ||
                     std::same_as<T, unsigned long> || std::same_as<T, long long> ||
                     std::same_as<T, unsigned long long> || std::same_as<T, double>;

namespace time_units {

// Reading a count in a unit: the count times the reciprocal of the unit's length
// (a double), computed from the exact count; unit 0 and unknown units give the
// count unchanged.
double CountToUnitsAsDouble(std::int64_t count, unsigned unit);
// The same, truncated toward zero to 64 bits.
std::int64_t CountToUnits(std::int64_t count, unsigned unit);

// Setting from an integer: value x length in wrapping 64-bit arithmetic; unit 0
// and unknown units store the value.
constexpr std::int64_t CountFromUnsigned(std::uint64_t value, unsigned unit)
{
    return static_cast<std::int64_t>(value * static_cast<std::uint64_t>(GetTimeUnitLength(unit)));
}
constexpr std::int64_t CountFromSigned(std::int64_t value, unsigned unit)
{
    return CountFromUnsigned(static_cast<std::uint64_t>(value), unit); // two's complement wraps alike
}

// Setting from a double: value x length in floating point, truncated toward zero
// (NaN gives 0; values beyond the 64-bit range give its nearest end).
std::int64_t CountFromDouble(double value, unsigned unit);

// The typed forms: a signed source is sign-extended, an unsigned one zero-extended;
// an integer destination receives the low bits of the 64-bit truncated result.
template <TimeNumber T>
constexpr std::int64_t CountFrom(T value, unsigned unit)
{
    if constexpr (std::is_floating_point_v<T>)
        return CountFromDouble(value, unit);
    else if constexpr (std::is_signed_v<T>)
        return CountFromSigned(static_cast<std::int64_t>(value), unit);
    else
        return CountFromUnsigned(static_cast<std::uint64_t>(value), unit);
}

template <TimeNumber T>
T CountTo(std::int64_t count, unsigned unit)
{
    if constexpr (std::is_floating_point_v<T>)
        return CountToUnitsAsDouble(count, unit);
    else
        return static_cast<T>(CountToUnits(count, unit));
}

} // namespace time_units
