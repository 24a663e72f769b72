// Unit names and the conversion rules of the time values.
#include "foundation/TimeUnit.h"

#include <cmath>
#include <limits>

namespace {

// Reciprocals of the unit lengths as doubles, units 1 to 7.
constexpr double kReciprocals[] = {0.1,
                                   0.0001,
                                   1e-7,
                                   1.6666666666666667e-9,
                                   2.7777777777777777e-11,
                                   1.1574074074074074e-12,
                                   1.6534391534391535e-13};

// Unit lengths as doubles, units 1 to 7.
constexpr double kLengths[] = {10.0, 10'000.0, 1e7, 6e8, 3.6e10, 8.64e11, 6.048e12};

constexpr unsigned kUnitCount = 8;

} // namespace

const char* GetTimeUnitName(unsigned unit)
{
    static constexpr const char* kNames[kUnitCount] = {"<units>", "microseconds", "milliseconds", "seconds",
                                                       "minutes", "hours",        "days",         "weeks"};
    return unit < kUnitCount ? kNames[unit] : "<unit invalid>";
}

const char* GetTimeConversionName(unsigned kind)
{
    switch (kind) {
    case ConversionUnset:
        return "ConversionUnset";
    case ConversionDATE:
        return "ConversionDATE";
    case ConversionCTime:
        return "ConversionCTime";
    case ConversionImplicit:
        return "ConversionImplicit";
    default:
        return "<unit invalid>";
    }
}

namespace time_units {

double CountToUnitsAsDouble(std::int64_t count, unsigned unit)
{
    if (unit == TimeUnitRaw || unit >= kUnitCount)
        return static_cast<double>(count);
    const double reciprocal = kReciprocals[unit - 1];
    // The product of the exact count and the reciprocal, rounded once to a double.
    // A count beyond 2^53 has no exact double, so it is multiplied in the wider type.
    constexpr std::int64_t kExact = std::int64_t{1} << std::numeric_limits<double>::digits;
    if (count >= -kExact && count <= kExact)
        return static_cast<double>(count) * reciprocal;
    return static_cast<double>(static_cast<long double>(count) * static_cast<long double>(reciprocal));
}

std::int64_t CountToUnits(std::int64_t count, unsigned unit)
{
    if (unit == TimeUnitRaw || unit >= kUnitCount)
        return count;
    // |count x reciprocal| <= 2^63 / 10, always inside the 64-bit range.
    return static_cast<std::int64_t>(CountToUnitsAsDouble(count, unit));
}

std::int64_t CountFromDouble(double value, unsigned unit)
{
    const double product = (unit == TimeUnitRaw || unit >= kUnitCount) ? value : value * kLengths[unit - 1];
    if (std::isnan(product))
        return 0;
    constexpr double kLimit = 9223372036854775808.0; // 2^63
    if (product >= kLimit)
        return std::numeric_limits<std::int64_t>::max();
    if (product <= -kLimit)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(product); // truncates toward zero
}

} // namespace time_units
