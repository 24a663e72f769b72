// Date and time services on POSIX (see DateTime.h).
#include "platform/DateTime.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <limits>
#include <locale.h>
#include <time.h>
#include <vector>

namespace platform {

namespace {

// Negative, as 1601 lies before 1970: -134,774 days. Adding it turns days since 1601 into days
// since 1970, subtracting it does the reverse.
constexpr std::int64_t kFileTimeEpochDays = DaysFromCivil(1601, 1, 1); // relative to 1970
// Also negative: -25,569 days.
constexpr std::int64_t kOleEpochDays = DaysFromCivil(1899, 12, 30);   // relative to 1970
// The minus sign makes this positive: 134,774 days of 86,400 seconds are 11,644,473,600 seconds.
constexpr std::int64_t kSecondsFrom1601To1970 = -kFileTimeEpochDays * kSecondsPerDay;
// The largest value a signed 64-bit integer holds; FileTimeToSystemTime refuses file times above
// it.
constexpr FileTime kMaxBrokenDownFileTime = 0x7FFFFFFFFFFFFFFFULL;

// The OLE date's valid years 100-9999, as exclusive bounds of the double.
constexpr double kOleDateLowerBound = static_cast<double>(DaysFromCivil(100, 1, 1) - kOleEpochDays) - 1.0;
// 100-01-01 is day -657,434. On negative days the time of day is added away from zero, so that
// day's hours run down towards -657,435, which is why the lower bound lies a whole day below it.
// The upper bound, 2,958,466, is the first day of the year 10000.
constexpr double kOleDateUpperBound = static_cast<double>(DaysFromCivil(10000, 1, 1) - kOleEpochDays);

// Division rounded down, where C++ rounds towards zero. For -1 millisecond and a day's length `/`
// gives 0, and the correction makes it -1, so a moment before the epoch falls on the day that
// contains it. The divisor must not be 0.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b)
{
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

// True when the fields of `time` name an existing moment in years minYear..maxYear.
bool FieldsValid(const SystemTime& time, int minYear, int maxYear)
{
    // dayOfWeek is not looked at. A second of 60 is refused here, although WallClockTm lets it
    // pass.
    return time.year >= minYear && time.year <= maxYear && time.month >= 1 && time.month <= 12 &&
           time.day >= 1 && time.day <= DaysInMonth(time.year, time.month) && time.hour < 24 &&
           time.minute < 60 && time.second < 60 && time.milliseconds < 1000;
}

// Milliseconds of `time` since 1970-01-01 00:00 of its own clock (fields assumed valid).
std::int64_t MillisecondsOfFields(const SystemTime& time)
{
    // For 1970-01-02 00:00:01.500 this is 1 day, then 86,401 seconds, and the result is
    // 86,401,500.
    const std::int64_t days = DaysFromCivil(time.year, time.month, time.day);
    const std::int64_t seconds = days * kSecondsPerDay + time.hour * 3600 + time.minute * 60 + time.second;
    return seconds * 1000 + time.milliseconds;
}

// Broken-down form of milliseconds since 1970-01-01 00:00; false outside minYear..maxYear.
bool FieldsOfMilliseconds(std::int64_t milliseconds, int minYear, int maxYear, SystemTime& out)
{
    // Rounding down keeps `rest` within 0 to 86,399,999 for negative input too: -1 gives day -1
    // and rest 86,399,999, which is 1969-12-31 23:59:59.999.
    const std::int64_t days = FloorDiv(milliseconds, kMillisecondsPerDay);
    std::int64_t rest = milliseconds - days * kMillisecondsPerDay;
    const CivilDate date = CivilFromDays(days);
    // Tested before the first assignment, so `out` stays as it was on failure; it also keeps the
    // year within the 16-bit field.
    if (date.year < minYear || date.year > maxYear)
        return false;
    out.year = static_cast<std::uint16_t>(date.year);
    out.month = static_cast<std::uint16_t>(date.month);
    out.day = static_cast<std::uint16_t>(date.day);
    out.dayOfWeek = static_cast<std::uint16_t>(DayOfWeekFromDays(days));
    // Each step takes the smallest unit off `rest` and divides it away, so the order matters; what
    // remains at the end is the hour, 0 to 23.
    out.milliseconds = static_cast<std::uint16_t>(rest % 1000);
    rest /= 1000;
    out.second = static_cast<std::uint16_t>(rest % 60);
    rest /= 60;
    out.minute = static_cast<std::uint16_t>(rest % 60);
    out.hour = static_cast<std::uint16_t>(rest / 60);
    return true;
}

// Adds a signed number of ticks to a file time; false when the result leaves 0..2^64-1.
bool OffsetFileTime(FileTime time, std::int64_t ticks, FileTime& out)
{
    if (ticks < 0) {
        // The magnitude of a negative number without negating it directly, which would overflow
        // for the smallest 64-bit value. For -5 it is 4 + 1 = 5.
        const auto back = static_cast<FileTime>(-(ticks + 1)) + 1;
        if (back > time)
            return false;
        out = time - back;
    } else {
        const auto forward = static_cast<FileTime>(ticks);
        // Asks whether there is room before adding, because an unsigned sum would wrap around
        // silently.
        if (forward > std::numeric_limits<FileTime>::max() - time)
            return false;
        out = time + forward;
    }
    return true;
}

// strftime into a growing buffer, in `locale` when it is not (locale_t)0.
std::string StrFTime(const char* format, const std::tm& tm, locale_t locale)
{
    // strftime answers 0 for an empty format, which the loop below would take for a buffer that is
    // too small.
    if (*format == '\0')
        return {};
    std::vector<char> buffer(128);
    // Tries 128, 512, 2048, 8192 and 32,768 bytes; the next size ends the loop and the text comes
    // back empty.
    while (buffer.size() <= 65536) {
        const std::size_t n = locale ? strftime_l(buffer.data(), buffer.size(), format, &tm, locale)
                                     : std::strftime(buffer.data(), buffer.size(), format, &tm);
        if (n > 0)
            return std::string(buffer.data(), n);
        buffer.resize(buffer.size() * 4); // too small, or a legitimately empty text
    }
    return {};
}

// The struct tm of a wall-clock time, with the daylight-saving flag, offset and
// zone name the local rules give that wall-clock time. False for invalid fields.
bool WallClockTm(const SystemTime& time, std::tm& tm)
{
    // Does not look at the milliseconds or the year's range, and allows second 60, which struct tm
    // can express.
    if (time.month < 1 || time.month > 12 || time.day < 1 || time.day > DaysInMonth(time.year, time.month) ||
        time.hour > 23 || time.minute > 59 || time.second > 60)
        return false;
    const std::int64_t days = DaysFromCivil(time.year, time.month, time.day);
    tm = std::tm{};
    tm.tm_year = time.year - 1900;
    tm.tm_mon = time.month - 1;
    tm.tm_mday = time.day;
    tm.tm_hour = time.hour;
    tm.tm_min = time.minute;
    tm.tm_sec = time.second;
    // Worked out from the date, so the caller's dayOfWeek need not be filled in or correct.
    tm.tm_wday = static_cast<int>(DayOfWeekFromDays(days));
    tm.tm_yday = static_cast<int>(days - DaysFromCivil(time.year, 1, 1));
    tm.tm_isdst = -1;

    // mktime normalises what it is given: a time inside the hour skipped in spring would come back
    // shifted. It therefore works on a copy, and just the three zone fields are taken over, so the
    // clock fields are printed as the caller gave them.
    std::tm probe = tm;
    probe.tm_wday = -1;
    // -1 is also the proper result for one second before 1970 UTC. A successful mktime sets the
    // weekday to 0 to 6, so only a weekday still at -1 proves a failure.
    if (mktime(&probe) != -1 || probe.tm_wday != -1) {
        tm.tm_isdst = probe.tm_isdst;
        tm.tm_gmtoff = probe.tm_gmtoff;
        tm.tm_zone = probe.tm_zone;
    } else {
        tm.tm_isdst = 0;
    }
    return true;
}

// Continuous day count (1899-12-30 = 0, fraction = time since then) of an OLE date.
double OleDateToLinear(double date)
{
    // Before day 0 an OLE date has a negative day but a time that still runs forwards: -1.25 is
    // day -1 at 06:00. Here the days are -1 and the fraction 0.25, which gives -0.75, a value that
    // can be added to and compared as a plain number.
    const double days = std::trunc(date);
    return days + std::fabs(date - days);
}

// The inverse of OleDateToLinear: -0.75 has floor -1 and fraction 0.25 and becomes -1.25. From day
// 0 on both forms are equal.
double LinearToOleDate(double linear)
{
    const double days = std::floor(linear);
    const double fraction = linear - days;
    return days >= 0.0 ? linear : days - fraction;
}

} // namespace

bool IsLeapYear(std::int64_t year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// A month outside 1 to 12 has 0 days, so a test of the form "day >= 1 and day <= DaysInMonth"
// fails for it without reading past the table.
unsigned DaysInMonth(std::int64_t year, unsigned month)
{
    static constexpr unsigned kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12)
        return 0;
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

FileTime GetSystemTimeAsFileTime()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    FileTime time = 0;
    UnixTimeToFileTime(now.tv_sec, time);
    // A file time counts in steps of 100 nanoseconds; what is left below one step is dropped.
    return time + static_cast<FileTime>(now.tv_nsec / 100);
}

void GetSystemTime(SystemTime& out)
{
    FileTimeToSystemTime(GetSystemTimeAsFileTime(), out);
}

void GetLocalTime(SystemTime& out)
{
    const FileTime utc = GetSystemTimeAsFileTime();
    FileTime local = utc;
    // Without a usable local time the clock is shown in UTC.
    if (!FileTimeToLocalFileTime(utc, local))
        local = utc;
    FileTimeToSystemTime(local, out);
}

bool FileTimeToSystemTime(FileTime time, SystemTime& out)
{
    if (time > kMaxBrokenDownFileTime)
        return false;
    const auto milliseconds = static_cast<std::int64_t>(time / kTicksPerMillisecond);
    // The division above drops ticks below a millisecond. The upper year is 30828 because the
    // largest file time accepted above falls in that year.
    return FieldsOfMilliseconds(milliseconds + kFileTimeEpochDays * kMillisecondsPerDay, 1601, 30828, out);
}

bool SystemTimeToFileTime(const SystemTime& time, FileTime& out)
{
    // Ends one year earlier than the opposite direction, so that each accepted time has a tick
    // count within the signed 64-bit range.
    if (!FieldsValid(time, 1601, 30827))
        return false;
    const std::int64_t milliseconds = MillisecondsOfFields(time) - kFileTimeEpochDays * kMillisecondsPerDay;
    out = static_cast<FileTime>(milliseconds) * kTicksPerMillisecond;
    return true;
}

bool UnixTimeToFileTime(std::time_t seconds, FileTime& out)
{
    // The earliest accepted second, -11,644,473,600, becomes file time 0.
    if (seconds < -kSecondsFrom1601To1970)
        return false;
    // A negative count wraps when made unsigned, and the addition brings it back: -1 gives
    // 11,644,473,599. The check above guarantees that the sum is not negative.
    const auto since1601 = static_cast<FileTime>(seconds) + static_cast<FileTime>(kSecondsFrom1601To1970);
    if (since1601 > std::numeric_limits<FileTime>::max() / kTicksPerSecond)
        return false;
    out = since1601 * kTicksPerSecond;
    return true;
}

// Drops the fraction of a second. The quotient is made signed before the subtraction, so times
// before 1970 come out negative.
std::time_t FileTimeToUnixTime(FileTime time)
{
    return static_cast<std::time_t>(time / kTicksPerSecond) - kSecondsFrom1601To1970;
}

bool FileTimeToLocalFileTime(FileTime utc, FileTime& local)
{
    const std::time_t seconds = FileTimeToUnixTime(utc);
    std::tm tm{};
    if (!localtime_r(&seconds, &tm))
        return false;
    // Reads the local clock fields as if they were UTC. The difference to the real seconds is the
    // zone's offset at that moment, daylight saving included: 3600 for a zone one hour ahead.
    const std::int64_t wallClock = DaysFromCivil(static_cast<std::int64_t>(tm.tm_year) + 1900, tm.tm_mon + 1, tm.tm_mday) *
                                       kSecondsPerDay +
                                   tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec;
    // The offset is added to the full file time, so the fraction of a second is kept.
    return OffsetFileTime(utc, (wallClock - seconds) * kTicksPerSecond, local);
}

// Splits the local time into calendar fields and lets mktime find the UTC second under the local
// rules. When clocks go back, one hour occurs twice and mktime picks one of the two, so a round
// trip through FileTimeToLocalFileTime need not return the same value.
bool LocalFileTimeToFileTime(FileTime local, FileTime& utc)
{
    const auto seconds = static_cast<std::int64_t>(local / kTicksPerSecond);
    // mktime knows whole seconds only; the ticks below a second are set aside here and added back
    // at the end.
    const auto rest = static_cast<FileTime>(local % kTicksPerSecond);
    // Plain division is enough here, since a file time is unsigned and the seconds cannot be
    // negative.
    const std::int64_t days = seconds / kSecondsPerDay;
    const std::int64_t secondOfDay = seconds % kSecondsPerDay;
    const CivilDate date = CivilFromDays(days + kFileTimeEpochDays);

    std::tm tm{};
    tm.tm_year = static_cast<int>(date.year - 1900);
    tm.tm_mon = static_cast<int>(date.month) - 1;
    tm.tm_mday = static_cast<int>(date.day);
    tm.tm_hour = static_cast<int>(secondOfDay / 3600);
    tm.tm_min = static_cast<int>(secondOfDay / 60 % 60);
    tm.tm_sec = static_cast<int>(secondOfDay % 60);
    tm.tm_isdst = -1; // let the rules of that date decide
    tm.tm_wday = -1;  // stays -1 only when mktime fails
    const std::time_t result = mktime(&tm);
    if (result == -1 && tm.tm_wday == -1)
        return false;
    FileTime whole = 0;
    if (!UnixTimeToFileTime(result, whole) || rest > std::numeric_limits<FileTime>::max() - whole)
        return false;
    utc = whole + rest;
    return true;
}

// Rewrites a format that uses "#" as its flag into one that strftime understands: "%#d.%m" becomes
// "%-d.%m". A lone "%" at the end is copied as it is. "%%" is consumed as a pair by the default
// case, so in "%%d" the "d" is not taken for a code.
std::string TranslateDateFormat(std::string_view format)
{
    std::string translated;
    translated.reserve(format.size() + 8);
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%' || i + 1 == format.size()) {
            translated += format[i];
            continue;
        }
        char code = format[++i];
        const bool alternate = code == '#' && i + 1 < format.size();
        if (alternate)
            code = format[++i];
        switch (code) {
        case 'c':
            // The date and the time as the C locale writes them (glibc's own
            // %c spells out the day and month instead).
            translated += alternate ? "%A, %B %d, %Y %H:%M:%S" : "%m/%d/%y %H:%M:%S";
            break;
        case 'x':
            translated += alternate ? "%A, %B %d, %Y" : "%x";
            break;
        case 'd': case 'H': case 'I': case 'j': case 'm': case 'M':
        case 'S': case 'U': case 'w': case 'W': case 'y': case 'Y':
            // "#" drops the leading zeros; glibc's flag for that is "-"
            // (its own "#" changes the case of names instead).
            translated += alternate ? "%-" : "%";
            translated += code;
            break;
        default:
            // With any other code "#" means nothing and is left out.
            translated += '%';
            translated += code;
            break;
        }
    }
    return translated;
}

std::string FormatSystemTime(const SystemTime& time, std::string_view format)
{
    std::tm tm{};
    if (!WallClockTm(time, tm))
        return {};
    // The C locale whatever the user's: English day and month names, as
    // the texts go to files, mails and program arguments.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    // The translated format is a temporary that lives until the end of this statement, long enough
    // for the pointer passed here.
    return StrFTime(TranslateDateFormat(format).c_str(), tm, cLocale);
}

std::string FormatSystemTimeForLocale(const SystemTime& time, unsigned flags, const std::string& localeName)
{
    std::tm tm{};
    if (!WallClockTm(time, tm))
        return {};
    // Day 0 of the OLE calendar stands for a time without a date, and midnight for a date without
    // a time. The date test is applied first, so 1899-12-30 00:00 is printed as a time, and
    // kVarTimeValueOnly wins if both flags are set.
    const bool noDate = (flags & kVarTimeValueOnly) != 0 ||
                        (time.year == 1899 && time.month == 12 && time.day == 30);
    const bool noTime = (flags & kVarDateValueOnly) != 0 ||
                        (time.hour == 0 && time.minute == 0 && time.second == 0);
    const char* format = noDate ? "%X" : noTime ? "%x" : "%x %X";

    // Stays null for an empty name or one that newlocale refuses; StrFTime then uses the program's
    // current locale.
    locale_t locale = static_cast<locale_t>(0);
    if (!localeName.empty())
        locale = newlocale(LC_ALL_MASK, localeName.c_str(), static_cast<locale_t>(0));
    std::string text = StrFTime(format, tm, locale);
    if (locale)
        freelocale(locale);
    return text;
}

bool OleDateToMilliseconds(double date, std::int64_t& milliseconds)
{
    // Must come before the conversion below: turning a NaN or a number too large for the integer
    // type into an integer is undefined. The test is written so that a NaN, for which both
    // comparisons are false, is refused.
    if (!(date > kOleDateLowerBound && date < kOleDateUpperBound))
        return false; // also NaN
    const double days = std::trunc(date);
    const double timeOfDay = std::fabs(date - days); // exact
    // For -1.25 this is -86,400,000 + 21,600,000 = -64,800,000, which is 1899-12-29 06:00. A time
    // within half a millisecond of midnight is rounded up into the next day.
    milliseconds = static_cast<std::int64_t>(days) * kMillisecondsPerDay +
                   std::llround(timeOfDay * static_cast<double>(kMillisecondsPerDay));
    return true;
}

double MillisecondsToOleDate(std::int64_t milliseconds)
{
    // The inverse of the above: -64,800,000 gives day -1 and 21,600,000 milliseconds, a quarter of
    // a day, which is subtracted to give -1.25.
    const std::int64_t days = FloorDiv(milliseconds, kMillisecondsPerDay);
    const double timeOfDay =
        static_cast<double>(milliseconds - days * kMillisecondsPerDay) / static_cast<double>(kMillisecondsPerDay);
    return days >= 0 ? static_cast<double>(days) + timeOfDay : static_cast<double>(days) - timeOfDay;
}

// --- OleDateTimeSpan ---

OleDateTimeSpan::OleDateTimeSpan(long days, int hours, int minutes, int seconds)
    : m_span(static_cast<double>(days) + hours / 24.0 + minutes / 1440.0 + seconds / 86400.0)
{
}

std::string OleDateTimeSpan::Format(std::string_view format) const
{
    if (m_status == DateTimeStatus::null)
        return {};
    if (m_status == DateTimeStatus::invalid || !std::isfinite(m_span))
        return "Invalid DateTimeSpan";
    const bool negative = m_span < 0.0;
    // Rounded to whole seconds before it is split, so that a carry reaches the minutes, hours and
    // days together. A span of 1.5 gives 129,600 seconds: 1 day, 12 hours.
    const auto total = static_cast<std::int64_t>(std::llround(std::fabs(m_span) * kSecondsPerDay));
    const std::int64_t days = total / kSecondsPerDay;
    const int hours = static_cast<int>(total / 3600 % 24);
    const int minutes = static_cast<int>(total / 60 % 60);
    const int seconds = static_cast<int>(total % 60);

    std::string text;
    char field[32];
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%' || i + 1 == format.size()) {
            text += format[i];
            continue;
        }
        char code = format[++i];
        // "#" drops the leading zero of %H, %M and %S (%#H gives "7", not "07");
        // %#D is the same as %D.
        bool noLeadingZero = false;
        // "#" is consumed only in front of these four codes; elsewhere it reaches the default case
        // and is copied along with its "%".
        if (code == '#' && i + 1 < format.size() &&
            (format[i + 1] == 'D' || format[i + 1] == 'H' || format[i + 1] == 'M' || format[i + 1] == 'S')) {
            noLeadingZero = true;
            code = format[++i];
        }
        switch (code) {
        case 'D':
            // The sign is printed by %D alone, as the other fields come from the absolute value:
            // -1.5 with "%D %H" gives "-1 12".
            std::snprintf(field, sizeof field, "%s%lld", negative ? "-" : "", static_cast<long long>(days));
            text += field;
            break;
        case 'H':
        case 'M':
        case 'S':
            std::snprintf(field, sizeof field, noLeadingZero ? "%d" : "%02d",
                code == 'H' ? hours : code == 'M' ? minutes : seconds);
            text += field;
            break;
        case '%':
            text += '%';
            break;
        default:
            text += '%';
            text += code;
            break;
        }
    }
    return text;
}

// --- OleDateTime ---

OleDateTime::OleDateTime(double date)
    : m_dt(date)
{
    // The conversion serves as a range check and its result is dropped; m_dt keeps the number it
    // was given even when the status becomes invalid.
    std::int64_t milliseconds = 0;
    if (!OleDateToMilliseconds(date, milliseconds))
        m_status = DateTimeStatus::invalid;
}

OleDateTime::OleDateTime(const SystemTime& time)
{
    SetSystemTime(time);
}

// Fields that name no existing moment show in the status, as a constructor has no result to report
// them with.
OleDateTime::OleDateTime(int year, int month, int day, int hour, int minute, int second)
{
    SetDateTime(year, month, day, hour, minute, second);
}

OleDateTime OleDateTime::GetCurrentTime()
{
    SystemTime now;
    GetLocalTime(now);
    return OleDateTime(now);
}

bool OleDateTime::SetDateTime(int year, int month, int day, int hour, int minute, int second)
{
    // A plain cast would wrap: a month of 65,537 would become 1 and pass as January.
    const auto field = [](int value) { return static_cast<std::uint16_t>(value >= 0 && value <= 0xFFFF ? value : 0xFFFF); };
    SystemTime time;
    time.year = field(year); // out of range stays out of range: 0xFFFF is refused below
    time.month = field(month);
    time.day = field(day);
    time.hour = field(hour);
    time.minute = field(minute);
    time.second = field(second);
    return SetSystemTime(time);
}

bool OleDateTime::SetSystemTime(const SystemTime& time)
{
    // A refused time also clears the old date, so the object does not keep its former value.
    if (!FieldsValid(time, 100, 9999)) {
        m_dt = 0.0;
        m_status = DateTimeStatus::invalid;
        return false;
    }
    // The epoch's day number is negative, so subtracting it moves the count from 1970 back to
    // 1899-12-30.
    m_dt = MillisecondsToOleDate(MillisecondsOfFields(time) - kOleEpochDays * kMillisecondsPerDay);
    m_status = DateTimeStatus::valid;
    return true;
}

bool OleDateTime::GetAsSystemTime(SystemTime& out) const
{
    std::int64_t milliseconds = 0;
    if (m_status != DateTimeStatus::valid || !OleDateToMilliseconds(m_dt, milliseconds))
        return false;
    // The year is tested once more here, because rounding to milliseconds can carry the last
    // moment of 9999 into the year 10000.
    return FieldsOfMilliseconds(milliseconds + kOleEpochDays * kMillisecondsPerDay, 100, 9999, out);
}

std::string OleDateTime::Format(std::string_view format) const
{
    // Must be asked first: GetAsSystemTime refuses null dates as well, and they would get the text
    // for invalid ones.
    if (m_status == DateTimeStatus::null)
        return {};
    SystemTime time;
    if (!GetAsSystemTime(time))
        return "Invalid DateTime";
    return FormatSystemTime(time, format);
}

std::string OleDateTime::Format(unsigned flags, const std::string& localeName) const
{
    if (m_status == DateTimeStatus::null)
        return {};
    SystemTime time;
    if (!GetAsSystemTime(time))
        return "Invalid DateTime";
    return FormatSystemTimeForLocale(time, flags, localeName);
}

OleDateTime OleDateTime::operator+(const OleDateTimeSpan& span) const
{
    if (m_status != DateTimeStatus::valid || span.GetStatus() != DateTimeStatus::valid) {
        OleDateTime result;
        result.m_status = DateTimeStatus::invalid;
        return result;
    }
    // Added in the continuous count, since the OLE form is not linear before day 0. For -1.25 plus
    // 0.5 the sum is -0.75 + 0.5 = -0.25, which becomes -1.75: from 06:00 to 18:00 on the same
    // day. The constructor marks a result outside the valid years as invalid.
    return OleDateTime(LinearToOleDate(OleDateToLinear(m_dt) + span.GetTotalDays()));
}

OleDateTime OleDateTime::operator-(const OleDateTimeSpan& span) const
{
    OleDateTimeSpan negated(-span.GetTotalDays());
    // The negated span is a new object, so the status has to be carried over for operator+ to see
    // an invalid or null span.
    negated.SetStatus(span.GetStatus());
    return *this + negated;
}

OleDateTimeSpan OleDateTime::operator-(const OleDateTime& other) const
{
    // Positive when this date is the later one. The difference is worked out in each case, and the
    // status set below tells whether it means anything.
    OleDateTimeSpan span(OleDateToLinear(m_dt) - OleDateToLinear(other.m_dt));
    if (m_status != DateTimeStatus::valid || other.m_status != DateTimeStatus::valid)
        span.SetStatus(DateTimeStatus::invalid);
    return span;
}

} // namespace platform
