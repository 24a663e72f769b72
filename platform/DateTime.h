// Date and time services on POSIX: file times (100 ns since 1601 UTC), broken-down
// times, local/UTC conversion through the C library's time-zone rules, the OLE
// automation date (days since 1899-12-30, local time) and strftime formatting.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

namespace platform {

// 100-ns intervals since 1601-01-01 00:00 (UTC, or local time for a "local file time").
using FileTime = std::uint64_t;

inline constexpr std::int64_t kTicksPerMillisecond = 10'000;
inline constexpr std::int64_t kTicksPerSecond = 10'000'000;
inline constexpr std::int64_t kSecondsPerDay = 86'400;
inline constexpr std::int64_t kMillisecondsPerDay = 86'400'000;
inline constexpr std::int64_t kTicksPerDay = 864'000'000'000;

// Days from 1970-01-01 to year-month-day in the proleptic Gregorian calendar
// (negative before 1970). Any year, month 1-12, day 1-31; no validation.
constexpr std::int64_t DaysFromCivil(std::int64_t year, unsigned month, unsigned day)
{
    year -= month <= 2 ? 1 : 0;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const auto yoe = static_cast<unsigned>(year - era * 400);
    const unsigned doy = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// The inverse of DaysFromCivil.
struct CivilDate {
    std::int64_t year;
    unsigned month; // 1-12
    unsigned day;   // 1-31
};
constexpr CivilDate CivilFromDays(std::int64_t days)
{
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const auto doe = static_cast<unsigned>(days - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned day = doy - (153 * mp + 2) / 5 + 1;
    const unsigned month = mp < 10 ? mp + 3 : mp - 9;
    return {static_cast<std::int64_t>(yoe) + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

// 0 = Sunday ... 6 = Saturday, for a day count from 1970-01-01 (a Thursday).
constexpr unsigned DayOfWeekFromDays(std::int64_t days)
{
    return static_cast<unsigned>(((days + 4) % 7 + 7) % 7);
}

bool IsLeapYear(std::int64_t year);
unsigned DaysInMonth(std::int64_t year, unsigned month); // 0 for a month outside 1-12

// File time of 1970-01-01 00:00 UTC.
inline constexpr FileTime kUnixEpochFileTime =
    static_cast<FileTime>(-DaysFromCivil(1601, 1, 1)) * static_cast<FileTime>(kTicksPerDay);

// The broken-down time of SYSTEMTIME. dayOfWeek: 0 = Sunday.
struct SystemTime {
    std::uint16_t year = 0;
    std::uint16_t month = 0;
    std::uint16_t dayOfWeek = 0;
    std::uint16_t day = 0;
    std::uint16_t hour = 0;
    std::uint16_t minute = 0;
    std::uint16_t second = 0;
    std::uint16_t milliseconds = 0;

    friend bool operator==(const SystemTime&, const SystemTime&) = default;
};

// The current time as a UTC file time (CLOCK_REALTIME).
FileTime GetSystemTimeAsFileTime();
// The current time broken down, in UTC or in local time.
void GetSystemTime(SystemTime& out);
void GetLocalTime(SystemTime& out);

// File time -> broken-down, exact to the millisecond (truncated). Fails above
// 0x7FFFFFFFFFFFFFFF, as the system call it replaces does.
bool FileTimeToSystemTime(FileTime time, SystemTime& out);
// Broken-down -> file time. Fails for a field out of range or a year outside
// 1601-30827; dayOfWeek is ignored.
bool SystemTimeToFileTime(const SystemTime& time, FileTime& out);

// UTC file time -> local file time with the offset in force at that instant
// (localtime_r), and back (mktime with tm_isdst = -1, so daylight saving is
// decided by the date itself). Fail when the result leaves the file-time range.
bool FileTimeToLocalFileTime(FileTime utc, FileTime& local);
bool LocalFileTimeToFileTime(FileTime local, FileTime& utc);

// time_t (seconds since 1970 UTC) <-> file time. The file time of a time_t
// before 1601 does not exist; FileTimeToUnixTime rounds down to the second.
bool UnixTimeToFileTime(std::time_t seconds, FileTime& out);
std::time_t FileTimeToUnixTime(FileTime time);

// The percent codes of a date format as the program writes them, in the
// codes of glibc's strftime: "#" before d, H, I, j, m, M, S, U, w, W, y or Y
// drops leading zeros ("%#H" is "7" at 07:00), before c and x asks for the
// long date ("Tuesday, March 14, 1995"), before anything else means
// nothing; %c is "%m/%d/%y %H:%M:%S". Everything else is left as it stands.
std::string TranslateDateFormat(std::string_view format);

// strftime in the C locale (English names, whatever the user's locale) on a
// broken-down (wall-clock) time, the format translated by
// TranslateDateFormat; dayOfWeek is recomputed from the date. An empty
// format gives an empty text.
std::string FormatSystemTime(const SystemTime& time, std::string_view format);

// Flags of the locale-dependent formatting (as VariantChangeTypeEx has them).
inline constexpr unsigned kVarTimeValueOnly = 0x1;
inline constexpr unsigned kVarDateValueOnly = 0x2;

// The locale's date ("%x") and time ("%X") representation: only the time when
// flags has kVarTimeValueOnly or the date is 1899-12-30, only the date when flags
// has kVarDateValueOnly or the time is midnight, else both. localeName "" is the
// process locale; a name that cannot be loaded falls back to it too.
std::string FormatSystemTimeForLocale(const SystemTime& time, unsigned flags, const std::string& localeName);

enum class DateTimeStatus { valid = 0, invalid = 1, null = 2 };

// COleDateTimeSpan: a signed length in days.
class OleDateTimeSpan {
public:
    constexpr OleDateTimeSpan() = default;
    constexpr explicit OleDateTimeSpan(double days) : m_span(days) {}
    OleDateTimeSpan(long days, int hours, int minutes, int seconds);

    double GetTotalDays() const { return m_span; }
    double GetTotalSeconds() const { return m_span * static_cast<double>(kSecondsPerDay); }
    DateTimeStatus GetStatus() const { return m_status; }
    void SetStatus(DateTimeStatus status) { m_status = status; }

    // %D whole days, %H hours (00-23), %M minutes, %S seconds (rounded to the
    // second), %% a percent sign; other text is copied. A negative span prints
    // the fields of its length with a minus sign before the days.
    std::string Format(std::string_view format) const;

private:
    double m_span = 0.0;
    DateTimeStatus m_status = DateTimeStatus::valid;
};

// COleDateTime: days since 1899-12-30 00:00 as a double, in local time. Before
// that day the integer part counts days back and the fraction is still the time
// of day: 1899-01-01 02:15 is -363.09375, -1.25 is 1899-12-29 06:00. Valid from
// 0100-01-01 to 9999-12-31.
class OleDateTime {
public:
    constexpr OleDateTime() = default;
    // The status is invalid when the value lies outside the valid years.
    explicit OleDateTime(double date);
    explicit OleDateTime(const SystemTime& time);
    OleDateTime(int year, int month, int day, int hour, int minute, int second);

    static OleDateTime GetCurrentTime(); // now, local time

    double GetDate() const { return m_dt; }
    DateTimeStatus GetStatus() const { return m_status; }
    void SetStatus(DateTimeStatus status) { m_status = status; }
    bool IsValid() const { return m_status == DateTimeStatus::valid; }

    // Sets the value from fields (seconds resolution); invalid fields leave the
    // status invalid. Returns true when valid.
    bool SetDateTime(int year, int month, int day, int hour, int minute, int second);
    // Sets the value from a broken-down time including its milliseconds.
    bool SetSystemTime(const SystemTime& time);
    // Broken-down form, rounded to the nearest millisecond. False when not valid.
    bool GetAsSystemTime(SystemTime& out) const;

    // FormatSystemTime of the broken-down form (C locale). A null value
    // gives "", an invalid one "Invalid DateTime".
    std::string Format(std::string_view format) const;
    std::string Format(unsigned flags, const std::string& localeName) const;

    OleDateTime operator+(const OleDateTimeSpan& span) const;
    OleDateTime operator-(const OleDateTimeSpan& span) const;
    OleDateTimeSpan operator-(const OleDateTime& other) const;

private:
    double m_dt = 0.0;
    DateTimeStatus m_status = DateTimeStatus::valid;
};

// OLE date <-> milliseconds since 1899-12-30 00:00 on a continuous time line
// (rounded to the nearest millisecond). False for a value outside the valid years.
bool OleDateToMilliseconds(double date, std::int64_t& milliseconds);
double MillisecondsToOleDate(std::int64_t milliseconds);

} // namespace platform
