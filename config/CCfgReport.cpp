// The report record: copies, the stored day index, membership bits and the
// due test of the report schedule.
#include "config/CCfgReport.h"

namespace {

constexpr std::int64_t kMinutesPerHour = 60;
constexpr std::int64_t kMinutesPerDay = 1440;
constexpr std::int64_t kMinutesPerWeek = 7 * kMinutesPerDay;
constexpr std::int64_t kTicksPerMinute = 60 * platform::kTicksPerSecond;

// Day counts of the two origins: file times count from 1601-01-01, OLE
// dates from 1899-12-30.
constexpr std::int64_t kDays1601 = platform::DaysFromCivil(1601, 1, 1);
constexpr std::int64_t kDays1899 = platform::DaysFromCivil(1899, 12, 30);

std::int64_t FloorDiv(std::int64_t a, std::int64_t b)
{
    const std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

std::int64_t FloorMod(std::int64_t a, std::int64_t b)
{
    return a - FloorDiv(a, b) * b;
}

// An OLE date (local wall time) as whole minutes since 1601-01-01 00:00 on
// the same wall clock. Dates before 1899-12-30 are read through their
// calendar fields, not their raw day count.
std::optional<std::int64_t> WallMinute(const platform::OleDateTime& date)
{
    std::int64_t milliseconds = 0;
    if (!date.IsValid() || !platform::OleDateToMilliseconds(date.GetDate(), milliseconds))
        return std::nullopt;
    return FloorDiv(milliseconds, 60'000) + (kDays1899 - kDays1601) * kMinutesPerDay;
}

} // namespace

CCfgReport::CCfgReport(const CCfgReport& source)
{
    *this = source;
}

CCfgReport& CCfgReport::operator=(const CCfgReport& source)
{
    if (this == &source)
        return *this;
    m_Id = source.m_Id;
    m_Content = source.m_Content;
    m_PrintToFile = source.m_PrintToFile;
    m_New = source.m_New;
    m_EmailAddress = source.m_EmailAddress;
    m_SendEmail = source.m_SendEmail;
    m_Printer = source.m_Printer;
    m_Frequency = source.m_Frequency;
    m_Unit = source.m_Unit;
    m_Time = source.m_Time;
    m_Day = source.m_Day;
    m_Name = source.m_Name;
    return *this;
}

int CCfgReport::GetDayIndex()
{
    if (m_Day < 1 || m_Day > 7)
        m_Day = 1;
    return m_Day - 1;
}

std::optional<std::int64_t> CCfgReport::LastDueMinute(std::int64_t minute) const
{
    const std::optional<std::int64_t> start = WallMinute(m_Time);
    if (!start)
        return std::nullopt;
    const std::int64_t timeOfDay = FloorMod(*start, kMinutesPerDay);
    std::optional<std::int64_t> last;

    // Weekly: the report's weekday at the time of day.
    if (m_Day >= 1 && m_Day <= 7) {
        const std::int64_t day = FloorDiv(minute, kMinutesPerDay);
        const auto weekday = static_cast<std::int64_t>(platform::DayOfWeekFromDays(day + kDays1601));
        const std::int64_t back = FloorMod(weekday - (m_Day - 1), 7);
        std::int64_t weekly = (day - back) * kMinutesPerDay + timeOfDay;
        if (weekly > minute)
            weekly -= kMinutesPerWeek;
        last = weekly;
    }

    // Every N hours or days: whole multiples of the period after the start.
    if (m_Frequency > 0 && (m_Unit == UNIT_HOURS || m_Unit == UNIT_DAYS) && minute >= *start) {
        const std::int64_t period =
            static_cast<std::int64_t>(m_Frequency) * (m_Unit == UNIT_HOURS ? kMinutesPerHour : kMinutesPerDay);
        const std::int64_t repeat = *start + (minute - *start) / period * period;
        if (!last || repeat > *last)
            last = repeat;
    }
    return last;
}

bool CCfgReport::IsDue()
{
    return IsDue(platform::GetSystemTimeAsFileTime());
}

bool CCfgReport::IsDue(platform::FileTime nowUtc)
{
    platform::FileTime local = 0;
    if (!platform::FileTimeToLocalFileTime(nowUtc, local))
        return false;
    const auto minute = static_cast<std::int64_t>(local / static_cast<platform::FileTime>(kTicksPerMinute));

    // Due minutes after the previous call and up to now, newest first; the
    // first call looks at its own minute only.
    const std::int64_t asked = m_LastAskedMinute.value_or(minute - 1);
    m_LastAskedMinute = minute;
    const std::optional<std::int64_t> last = LastDueMinute(minute);
    if (!last || *last <= asked)
        return false;
    // A minute already answered (the clock went back over it) is not due
    // again.
    if (m_LastDueMinute && *last <= *m_LastDueMinute)
        return false;
    m_LastDueMinute = *last;
    return true;
}

bool CCfgReport::operator==(const CCfgReport& o) const
{
    return m_Id == o.m_Id && m_Content == o.m_Content && m_PrintToFile == o.m_PrintToFile && m_New == o.m_New &&
           m_EmailAddress == o.m_EmailAddress && m_SendEmail == o.m_SendEmail && m_Printer == o.m_Printer &&
           m_Frequency == o.m_Frequency && m_Unit == o.m_Unit && m_Time.GetStatus() == o.m_Time.GetStatus() &&
           (m_Time.GetStatus() == platform::DateTimeStatus::null || m_Time.GetDate() == o.m_Time.GetDate()) &&
           m_Day == o.m_Day && m_Name == o.m_Name;
}
