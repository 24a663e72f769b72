// TimeSpan: platform forms, formatting and the free arithmetic helpers.
#include "foundation/TimeSpan.h"

#include <cmath>

#include "resources/StringTable.h"

// Converts a span to and from OLE spans and SYSTEMTIMEs, formats it, and supplies free functions
// that subtract, multiply and divide without changing their arguments. Conversions into a span
// first reduce the operand to a raw 100-ns count, and the addition or subtraction is then done on
// integers that wrap. Reading as an OLE span goes through a double count of days, and formatting
// uses that same form.
platform::OleDateTimeSpan TimeSpan::GetOleSpan() const
{
    return platform::OleDateTimeSpan(GetInUnitsAsDouble(TimeUnitDays));
}

namespace {

// Days -> 100-ns units, rounded to the nearest unit (saturating like CountFromDouble).
std::int64_t CountOfOleSpan(const platform::OleDateTimeSpan& span)
{
    // Truncating here could lose a unit: a product of 0.9999999 from the day fraction would become
    // 0, while rounding gives 1.
    return time_units::CountFromDouble(std::round(span.GetTotalDays() * static_cast<double>(platform::kTicksPerDay)),
                                       TimeUnitRaw);
}

} // namespace

void TimeSpan::SetOleSpan(const platform::OleDateTimeSpan& span)
{
    m_Span = CountOfOleSpan(span);
}

void TimeSpan::AddOleSpan(const platform::OleDateTimeSpan& span)
{
    AddRaw(CountOfOleSpan(span));
}

void TimeSpan::SubtractOleSpan(const platform::OleDateTimeSpan& span)
{
    SubtractRaw(CountOfOleSpan(span));
}

bool TimeSpan::GetSystemTime(platform::SystemTime& out) const
{
    return platform::FileTimeToSystemTime(GetFileTime(), out);
}

bool TimeSpan::SetSystemTime(const platform::SystemTime& time)
{
    // The conversion writes to a local, so a refused time leaves the span as it was.
    platform::FileTime value = 0;
    if (!platform::SystemTimeToFileTime(time, value))
        return false;
    SetFileTime(value);
    return true;
}

bool TimeSpan::AddSystemTime(const platform::SystemTime& time)
{
    TimeSpan operand;
    if (!operand.SetSystemTime(time))
        return false;
    Add(operand);
    return true;
}

bool TimeSpan::SubtractSystemTime(const platform::SystemTime& time)
{
    TimeSpan operand;
    if (!operand.SetSystemTime(time))
        return false;
    Subtract(operand);
    return true;
}

std::string TimeSpan::Format(std::string_view format) const
{
    return GetOleSpan().Format(format);
}

std::string TimeSpan::Format(unsigned formatId) const
{
    return Format(LoadResourceString(formatId));
}

TimeSpan SubtractTimeSpans(const TimeSpan& a, const TimeSpan& b)
{
    TimeSpan result(a);
    result.Subtract(b);
    return result;
}

TimeSpan MultiplyTimeSpan(const TimeSpan& span, std::uint32_t n)
{
    // Multiplying as unsigned makes overflow wrap instead of being undefined, and negative spans
    // still come out right: -3 x 2 gives the bit pattern of -6.
    return TimeSpan(static_cast<std::int64_t>(static_cast<std::uint64_t>(span.GetRaw()) * n), TimeUnitRaw);
}

TimeSpan DivideTimeSpan(const TimeSpan& span, int n)
{
    if (n == 0)
        return span;
    if (n == -1) // the one quotient that can overflow: negate with wrapping
        return TimeSpan(static_cast<std::int64_t>(0 - static_cast<std::uint64_t>(span.GetRaw())), TimeUnitRaw);
    return TimeSpan(span.GetRaw() / n, TimeUnitRaw);
}

TimeSpan DivideTimeSpan(const TimeSpan& span, unsigned int n)
{
    if (n == 0)
        return span;
    // Every 32-bit divisor stays positive in 64 bits, so the quotient cannot overflow and needs no
    // case for -1.
    return TimeSpan(span.GetRaw() / static_cast<std::int64_t>(n), TimeUnitRaw);
}
