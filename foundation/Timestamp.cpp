// Timestamp: tolerant compare, conversions, formatting and the free helpers.
#include "foundation/Timestamp.h"

#include <chrono>
#include <cmath>
#include <time.h>

#include "resources/StringTable.h"

// Implements a UTC file time that is compared with a tolerance, converted to and from dates and
// numbers, rounded to intervals and formatted. Date conversions pass through local time in both
// directions, while raw numeric access works directly on the 64-bit count. The tolerance is
// measured once from the monotonic clock and shared by all tolerant compares. Most free functions
// are thin wrappers that return a new value and leave their arguments alone.
std::int64_t InitTimeCompareTolerance()
{
    constexpr std::int64_t kFallback = 10'000; // 1 ms
    timespec resolution{};
    if (clock_getres(CLOCK_MONOTONIC, &resolution) != 0 || resolution.tv_sec < 0 || resolution.tv_nsec < 0)
        return kFallback;
    const std::int64_t nanoseconds = static_cast<std::int64_t>(resolution.tv_sec) * 1'000'000'000 + resolution.tv_nsec;
    if (nanoseconds <= 0)
        return kFallback;
    // Integer division twice: a 4,000,000 ns resolution gives 250 ticks per second and a tolerance
    // of 40,000 units, while 1 ns gives 10,000,000 / 1,000,000,000 = 0, which makes Compare exact.
    // A resolution coarser than one second gives frequency 0 and must take the fallback before the
    // division below.
    const std::int64_t frequency = 1'000'000'000 / nanoseconds; // ticks per second
    if (frequency <= 0)
        return kFallback;
    return 10'000'000 / frequency;
}

// Initialised at run time, so a Compare called from another file's static initialiser before this
// point sees 0 and compares exactly.
const std::int64_t g_TimeCompareTolerance = InitTimeCompareTolerance();

void Timestamp::SetNow()
{
    m_Time = platform::GetSystemTimeAsFileTime();
}

// The smaller value is subtracted from the larger, so the unsigned difference cannot wrap. A
// difference equal to the tolerance still counts as equal: with a tolerance of 10,000, times
// 10,000 units apart give 0 and times 10,001 apart give 1 or -1.
int Timestamp::Compare(const Timestamp& other) const
{
    if (this == &other)
        return 0;
    const auto tolerance = static_cast<std::uint64_t>(g_TimeCompareTolerance);
    if (m_Time < other.m_Time)
        return other.m_Time - m_Time > tolerance ? 1 : 0;
    return m_Time - other.m_Time > tolerance ? -1 : 0;
}

namespace {

// Whole seconds of an OLE span: days x 86400 plus a small rounding term away from
// zero (so that a span built from whole seconds is not truncated one short).
std::int64_t SecondsOfOleSpan(const platform::OleDateTimeSpan& span)
{
    // In seconds, about 6 microseconds: a product of 58.9999999 becomes 59 after truncation, and
    // copysign does the same for -58.9999999.
    constexpr double kRounding = 5.787037037037037e-6;
    const double seconds = span.GetTotalDays() * static_cast<double>(platform::kSecondsPerDay);
    return time_units::CountFromDouble(seconds + std::copysign(kRounding, seconds), TimeUnitRaw);
}

} // namespace

// Fractions of a second are dropped, so a span of 1.5 seconds moves the time by 1 second;
// TimeSpan::AddOleSpan keeps them.
void Timestamp::AddOleSpan(const platform::OleDateTimeSpan& span)
{
    Add(SecondsOfOleSpan(span), TimeUnitSeconds);
}

void Timestamp::SubtractOleSpan(const platform::OleDateTimeSpan& span)
{
    Subtract(SecondsOfOleSpan(span), TimeUnitSeconds);
}

bool Timestamp::AddSystemTime(const platform::SystemTime& time)
{
    // The time is converted into a separate span first, so a refusal returns before this timestamp
    // is touched.
    TimeSpan operand;
    if (!operand.SetSystemTime(time))
        return false;
    Add(operand);
    return true;
}

bool Timestamp::SubtractSystemTime(const platform::SystemTime& time)
{
    TimeSpan operand;
    if (!operand.SetSystemTime(time))
        return false;
    Subtract(operand);
    return true;
}

bool Timestamp::Get(double* out, unsigned unit, unsigned kind) const
{
    // For doubles an unset kind means the OLE date, and only in days; the integer overloads treat
    // the same kind as the raw value.
    if ((kind == ConversionUnset || kind == ConversionDATE) && unit == TimeUnitDays) {
        const platform::OleDateTime date = GetOleDate();
        if (!date.IsValid())
            return false;
        *out = date.GetDate();
        return true;
    }
    if (kind == ConversionImplicit) {
        *out = GetInUnitsAsDouble(unit);
        return true;
    }
    return false;
}

bool Timestamp::Set(double value, unsigned unit, unsigned kind)
{
    if ((kind == ConversionUnset || kind == ConversionDATE) && unit == TimeUnitDays)
        return SetOleDate(platform::OleDateTime(value));
    if (kind == ConversionImplicit) {
        // A negative result wraps into the upper half of the unsigned range: -1.0 in raw units
        // stores kMaxTime.
        m_Time = static_cast<std::uint64_t>(time_units::CountFromDouble(value, unit));
        return true;
    }
    return false;
}

namespace {

// The 64-bit integer forms: the raw value in a unit, for the unset and implicit kinds only.
bool IsRawKind(unsigned kind)
{
    return kind == ConversionUnset || kind == ConversionImplicit;
}

// GetInUnits reads the file time as signed, also for the unsigned output type: kMaxTime counts as
// -1, which gives all bits set in raw units but 0 in seconds.
template <class T>
bool GetRawOfKind(const Timestamp& t, T* out, unsigned unit, unsigned kind)
{
    if (!IsRawKind(kind))
        return false;
    *out = static_cast<T>(t.GetInUnits(unit));
    return true;
}

template <class T>
bool SetRawOfKind(Timestamp& t, T value, unsigned unit, unsigned kind)
{
    if (!IsRawKind(kind))
        return false;
    // CountFrom picks signed or unsigned widening from T, and a product beyond 64 bits wraps
    // rather than being refused.
    t.SetFileTime(static_cast<std::uint64_t>(time_units::CountFrom(value, unit)));
    return true;
}

} // namespace

bool Timestamp::Get(std::int64_t* out, unsigned unit, unsigned kind) const
{
    return GetRawOfKind(*this, out, unit, kind);
}

bool Timestamp::Set(std::int64_t value, unsigned unit, unsigned kind)
{
    return SetRawOfKind(*this, value, unit, kind);
}

bool Timestamp::Get(std::uint64_t* out, unsigned unit, unsigned kind) const
{
    return GetRawOfKind(*this, out, unit, kind);
}

bool Timestamp::Set(std::uint64_t value, unsigned unit, unsigned kind)
{
    return SetRawOfKind(*this, value, unit, kind);
}

platform::OleDateTime Timestamp::GetOleDate() const
{
    platform::FileTime local = 0;
    platform::SystemTime time;
    // The shift to local time must come before the split into fields, since the date is built from
    // local fields. If either step fails the result is marked invalid, which Get detects through
    // IsValid.
    if (!platform::FileTimeToLocalFileTime(m_Time, local) || !platform::FileTimeToSystemTime(local, time)) {
        platform::OleDateTime invalid;
        invalid.SetStatus(platform::DateTimeStatus::invalid);
        return invalid;
    }
    return platform::OleDateTime(time);
}

bool Timestamp::SetOleDate(const platform::OleDateTime& date)
{
    platform::SystemTime time;
    platform::FileTime local = 0;
    platform::FileTime utc = 0;
    // Runs the steps of GetOleDate backwards, each needing the output of the one before; m_Time is
    // assigned only after all three succeed.
    if (!date.GetAsSystemTime(time) || !platform::SystemTimeToFileTime(time, local) ||
        !platform::LocalFileTimeToFileTime(local, utc))
        return false;
    m_Time = utc;
    return true;
}

bool Timestamp::SetCTime(std::time_t seconds)
{
    return platform::UnixTimeToFileTime(seconds, m_Time);
}

bool Timestamp::SetSystemTime(const platform::SystemTime& time)
{
    return platform::SystemTimeToFileTime(time, m_Time);
}

std::string Timestamp::Format(std::string_view format) const
{
    // The two reserved values are tested on the raw count, before any date conversion could fail
    // or turn them into an ordinary date. The other Format overloads skip this test.
    if (const char* special = GetSpecialTimeText(m_Time))
        return special;
    return GetOleDate().Format(format);
}

std::string Timestamp::Format(unsigned flags, const std::string& localeName) const
{
    return GetOleDate().Format(flags, localeName);
}

std::string Timestamp::Format(unsigned formatId) const
{
    return GetOleDate().Format(LoadResourceString(formatId));
}

const char* GetSpecialTimeText(std::uint64_t value)
{
    if (value == Timestamp::kNullTime)
        return "<<NULL_TIME>>";
    if (value == Timestamp::kMaxTime)
        return "<<MAX_TIME>>";
    return nullptr;
}

Timestamp AddToTimestamp(const Timestamp& t, const TimeSpan& span)
{
    return Timestamp(t, span);
}

Timestamp SubtractFromTimestamp(const Timestamp& t, const TimeSpan& span)
{
    Timestamp result(t);
    result.Subtract(span);
    return result;
}

TimeSpan SubtractTimestamps(const Timestamp& a, const Timestamp& b)
{
    // SpanTo computes its argument minus the object, hence the swapped order: a = 100 and b = 130
    // give -30.
    return b.SpanTo(a);
}

Timestamp GetCurrentTimestamp()
{
    Timestamp now;
    now.SetNow();
    return now;
}

void SetTimestampToNow(Timestamp& t)
{
    t.SetNow();
}

// Finds the boundary at or below t from the remainder, then picks that one or the next. With a
// span of 10, t = 26 leaves 6, so down is 20 and up is 30.
Timestamp RoundTimestampToInterval(const Timestamp& t, const TimeSpan& span, int mode)
{
    // A zero span would divide by zero below, and the null and maximum times are markers that
    // rounding would turn into ordinary times.
    if (span.GetRaw() <= 0 || t.IsNull() || t.IsMax())
        return t;
    const TimeSpan remainder(static_cast<std::int64_t>(t.GetFileTime()) % span.GetRaw(), TimeUnitRaw);
    const Timestamp down = SubtractFromTimestamp(t, remainder);
    if (mode == 1)
        return down;
    // Always one whole span above down, so mode 2 moves a time already on a boundary to the next
    // one.
    const Timestamp up = AddToTimestamp(down, span);
    if (mode == 2)
        return up;
    const TimeSpan half = DivideTimeSpan(span, 2);
    // Compare gives -1 when the remainder is longer than half: with a span of 10, a remainder of 6
    // goes up and 5 goes down.
    return remainder.Compare(half) == -1 ? up : down;
}

void GetCurrentFileTime(std::uint64_t& out, bool local)
{
    out = platform::GetSystemTimeAsFileTime();
    if (local) {
        // If the local conversion fails, out keeps the UTC time already stored.
        platform::FileTime localTime = out;
        if (platform::FileTimeToLocalFileTime(out, localTime))
            out = localTime;
    }
}

void GetCurrentSystemTime(platform::SystemTime& out, bool local)
{
    if (local)
        platform::GetLocalTime(out);
    else
        platform::GetSystemTime(out);
}

platform::OleDateTime GetCurrentOleDateTime()
{
    return platform::OleDateTime::GetCurrentTime();
}

std::time_t GetCurrentCTime()
{
    // The precise clock the timestamps are taken from: std::time may read a
    // coarse clock that lags it, so a second read here could come before a
    // timestamp taken earlier.
    return static_cast<std::time_t>(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());
}

namespace {

// The row formats through GetOleDate rather than Timestamp::Format, so null and maximum times do
// not get their special texts here.
constexpr MemberDumpRow<Timestamp> kTimestampMemberRows[] = {
    {"m_Time", "Time", 19, "%Y/%m/%d/%H:%M:%S",
     [](const Timestamp& t, const char* format, std::uint32_t, int) { return FormatValue(t.GetOleDate(), format); }},
};

} // namespace

const MemberDumpTable<Timestamp> Timestamp::s_MemberTable{{"Timestamp", "Timestamp", "Timestamp"},
                                                          kTimestampMemberRows};
