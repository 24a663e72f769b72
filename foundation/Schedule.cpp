// Schedule encoding, countdown and event-kind names (see Schedule.h).
#include "foundation/Schedule.h"

#include <cstdio>

#include "resources/StringTable.h"

namespace {

// Reads a date whose year stands for a kind of schedule, and turns it into display text, control
// limits, interval lengths and a countdown. The functions that take a schedule go through its
// calendar fields: the year selects the kind, and the distance from 1 January 00:00 gives the
// length. No state is kept here; the countdown lives in the caller's ScheduleCountdown, which
// StartScheduleCountdown must fill before TickScheduleCountdown can report anything due.
// Event-kind names are a separate table lookup.
constexpr std::int64_t kMillisecondsPerMinute = 60'000;

// The broken-down fields of a valid schedule; false for an invalid or null value.
bool GetFields(const platform::OleDateTime& schedule, platform::SystemTime& fields)
{
    // The validity test comes first, so an invalid value is never converted; on false the caller
    // must not use `fields`.
    return schedule.IsValid() && schedule.GetAsSystemTime(fields);
}

// Milliseconds from 1 January 00:00 of `baseYear` to the fields, by the calendar.
std::int64_t MillisecondsSince(int baseYear, const platform::SystemTime& fields)
{
    // 1899-01-02 02:15 against 1899 gives 1 day, then (24 + 2) * 60 + 15 = 1575 minutes, or
    // 94,500,000 ms. The 64-bit day count widens the minute arithmetic, and a date before
    // `baseYear` gives a negative result.
    const std::int64_t days = platform::DaysFromCivil(fields.year, fields.month, fields.day) -
                              platform::DaysFromCivil(baseYear, 1, 1);
    return ((days * 24 + fields.hour) * 60 + fields.minute) * kMillisecondsPerMinute + fields.second * 1000 +
           fields.milliseconds;
}

// The kind index of a schedule by its year (5 for a value that is not a valid date).
int KindOf(const platform::OleDateTime& schedule)
{
    platform::SystemTime fields;
    if (!GetFields(schedule, fields))
        return SCHEDULE_FIXED;
    // Only the year counts: month, day and time never change the kind.
    switch (fields.year) {
    case kScheduleYearInterval:
        return SCHEDULE_INTERVAL;
    case kScheduleYearDaily:
        return SCHEDULE_DAILY;
    case kScheduleYearWeekly:
        return SCHEDULE_WEEKLY;
    case kScheduleYearMonthly:
        return SCHEDULE_MONTHLY;
    case kScheduleYearAnnually:
        return SCHEDULE_ANNUALLY;
    case kScheduleYearNone:
        return SCHEDULE_NONE;
    default:
        return SCHEDULE_FIXED;
    }
}

// The interval of a 1899 schedule in milliseconds; -1 for any other value.
std::int64_t IntervalMilliseconds(const platform::OleDateTime& schedule)
{
    platform::SystemTime fields;
    // No date in 1899 lies before its 1 January, so -1 cannot be mistaken for a real interval, not
    // even for one of zero.
    if (!GetFields(schedule, fields) || fields.year != kScheduleYearInterval)
        return -1;
    return MillisecondsSince(kScheduleYearInterval, fields);
}

// `format` with every "%H" replaced by the whole hours given (two digits at least).
std::string WithTotalHours(const std::string& format, std::int64_t hours)
{
    char digits[32];
    // Two digits are a minimum, not a limit: 5 gives "05", 26 gives "26" and 100 gives "100".
    std::snprintf(digits, sizeof digits, "%02lld", static_cast<long long>(hours));
    std::string result;
    for (std::size_t i = 0; i < format.size(); ++i) {
        // A lone '%' at the very end has no partner and is copied as it is.
        if (format[i] == '%' && i + 1 < format.size()) {
            if (format[i + 1] == 'H')
                result += digits;
            else
                result.append(format, i, 2);
            // Both characters of the pair are consumed, so in "%%H" the second '%' cannot be taken
            // for the start of a "%H".
            ++i;
        } else {
            result += format[i];
        }
    }
    return result;
}

} // namespace

void SetScheduleKind(int kind, platform::OleDateTime& schedule)
{
    // This start value serves the interval kind and, through the default case, an unknown index.
    int year = kScheduleYearInterval;
    switch (kind) {
    case SCHEDULE_DAILY:
        year = kScheduleYearDaily;
        break;
    case SCHEDULE_WEEKLY:
        year = kScheduleYearWeekly;
        break;
    case SCHEDULE_MONTHLY:
        year = kScheduleYearMonthly;
        break;
    case SCHEDULE_ANNUALLY:
        year = kScheduleYearAnnually;
        break;
    case SCHEDULE_NONE:
        year = kScheduleYearNone;
        break;
    case SCHEDULE_FIXED:
        return;
    default:
        break;
    }
    schedule.SetDateTime(year, 1, 1, 0, 0, 0);
}

std::string FormatScheduleText(const platform::OleDateTime& schedule)
{
    unsigned prefix = 0;
    unsigned format = 0;
    switch (KindOf(schedule)) {
    case SCHEDULE_INTERVAL: {
        // Hours and minutes of the whole interval: the time of day alone would
        // show a 26-hour interval as "02:00" and one of a whole day as "00:00".
        const std::int64_t minutes = IntervalMilliseconds(schedule) / kMillisecondsPerMinute;
        // For 1575 minutes the hours, 26, are already written into the format as digits, so this
        // date only has to supply the minutes, 15.
        platform::OleDateTime minutesOnly(kScheduleYearInterval, 1, 1, 0, static_cast<int>(minutes % 60), 0);
        return LoadResourceString(293) + minutesOnly.Format(WithTotalHours(LoadResourceString(298), minutes / 60));
    }
    // Shares the interval's strings but formats the value directly, since IntervalMilliseconds
    // gives -1 for 1910.
    case SCHEDULE_NONE:
        prefix = 293;
        format = 298;
        break;
    case SCHEDULE_DAILY:
        prefix = 294;
        format = 299;
        break;
    case SCHEDULE_WEEKLY:
        prefix = 295;
        format = 300;
        break;
    case SCHEDULE_MONTHLY:
        prefix = 296;
        format = 301;
        break;
    case SCHEDULE_ANNUALLY:
        prefix = 297;
        format = 302;
        break;
    default:
        return "????";
    }
    return LoadResourceString(prefix) + schedule.Format(LoadResourceString(format));
}

int SetupScheduleControl(DateTimeControl& control, const platform::OleDateTime& schedule,
                         const platform::OleDateTime& now)
{
    int result = SCHEDULE_FIXED;
    platform::SystemTime fields;
    // Year 0 matches no layout, so an invalid value gets the same set-up as a fixed date.
    const int year = GetFields(schedule, fields) ? fields.year : 0;
    // The control's format and range for each schedule year: the range runs
    // from (month, day) 00:00 to (month, day, hour, minute) of that year.
    struct Layout {
        int m_Year;
        const char* m_Format;
        int m_FromMonth, m_FromDay, m_ToMonth, m_ToDay, m_ToHour, m_ToMinute;
        int m_Kind;
    };
    // The first three rows end at 2 January 00:00, which admits a full 24 hours. The monthly row
    // can offer days 1 to 31 because January has them all.
    static constexpr Layout kLayouts[] = {
        {kScheduleYearInterval, " HH:mm ", 1, 1, 1, 2, 0, 0, SCHEDULE_INTERVAL},
        {kScheduleYearNone, " HH:mm ", 1, 1, 1, 2, 0, 0, SCHEDULE_INTERVAL},
        {kScheduleYearDaily, " hh:mm tt ", 1, 1, 1, 2, 0, 0, SCHEDULE_DAILY},
        {kScheduleYearWeekly, " ddd HH:mm", 1, 6, 1, 13, 23, 59, SCHEDULE_WEEKLY},
        {kScheduleYearMonthly, " dd HH:mm", 1, 1, 1, 31, 23, 59, SCHEDULE_MONTHLY},
        {kScheduleYearAnnually, " MMM dd HH:mm", 1, 1, 12, 31, 23, 59, SCHEDULE_ANNUALLY},
    };
    const Layout* layout = nullptr;
    // Each year occurs in one row only, so the search needs no early exit.
    for (const Layout& candidate : kLayouts)
        if (candidate.m_Year == year)
            layout = &candidate;
    if (layout != nullptr) {
        control.SetFormat(layout->m_Format);
        // The limits use the schedule's own year; with another year the value would lie outside
        // its range.
        control.SetRange(platform::OleDateTime(year, layout->m_FromMonth, layout->m_FromDay, 0, 0, 0),
                         platform::OleDateTime(year, layout->m_ToMonth, layout->m_ToDay, layout->m_ToHour,
                                               layout->m_ToMinute, 0));
        result = layout->m_Kind;
    } else {
        control.SetFormat("yyyy/M/D HH:mm");
        control.SetRange(platform::OleDateTime(1998, 1, 1, 0, 0, 0), now);
    }
    control.Refresh();
    return result;
}

int SetupScheduleControl(DateTimeControl& control, const platform::OleDateTime& schedule)
{
    return SetupScheduleControl(control, schedule, platform::OleDateTime::GetCurrentTime());
}

void SetTimeOfDayRange(DateTimeControl& control)
{
    // Ends one second before midnight, so the date stays on 1 January; the interval layout above
    // also admits 2 January 00:00.
    control.SetRange(platform::OleDateTime(kScheduleYearInterval, 1, 1, 0, 0, 0),
                     platform::OleDateTime(kScheduleYearInterval, 1, 1, 23, 59, 59));
}

bool IsScheduleIntervalSet(const platform::OleDateTime& schedule)
{
    platform::SystemTime fields;
    // Relies on the five kind years being consecutive; 1910 and fixed dates fall outside.
    if (!GetFields(schedule, fields) || fields.year < kScheduleYearInterval || fields.year > kScheduleYearAnnually)
        return false;
    // Counted from the value's own year: 1900-01-01 07:30 gives 450 minutes, while 00:00:59
    // divides down to 0 and counts as not set.
    return MillisecondsSince(fields.year, fields) / kMillisecondsPerMinute > 0;
}

std::int64_t GetScheduleIntervalSeconds(const platform::OleDateTime& schedule)
{
    platform::SystemTime fields;
    if (!GetFields(schedule, fields))
        return 1;
    // The base is 1899 whatever the kind, so 1900-01-01 00:00 gives 365 days, or 31,536,000
    // seconds.
    const std::int64_t seconds = MillisecondsSince(kScheduleYearInterval, fields) / 1000;
    return seconds < 1 ? 1 : seconds;
}

void StartScheduleCountdown(const platform::OleDateTime& schedule, ScheduleCountdown& countdown)
{
    countdown.m_Schedule = schedule;
    // The -1 for other kinds is below one minute too, so the test below turns them off along with
    // short intervals. For 150,000 ms the rounding gives 209,999 / 60,000 = 3, while an exact
    // 120,000 ms stays at 2.
    const std::int64_t interval = IntervalMilliseconds(schedule);
    // Less than a whole minute is no interval (as for IsScheduleIntervalSet):
    // left running it would come due at every tick.
    countdown.m_IntervalMinutes =
        interval < kMillisecondsPerMinute ? 0 : (interval + kMillisecondsPerMinute - 1) / kMillisecondsPerMinute;
    // Starts at the full interval, so starting again discards the ticks already counted.
    countdown.m_Remaining = countdown.m_IntervalMinutes;
}

bool TickScheduleCountdown(ScheduleCountdown& countdown)
{
    if (countdown.m_IntervalMinutes <= 0)
        return false;
    // From 3 the ticks leave 2, 1 and 0, and the third one is due.
    if (--countdown.m_Remaining > 0)
        return false;
    countdown.m_Remaining = countdown.m_IntervalMinutes;
    return true;
}

std::string GetEventKindName(int kind)
{
    struct KindName {
        int kind;
        unsigned string;
    };
    static constexpr KindName kNames[] = {
        {1, 150},  {2, 151},  {3, 152},  {4, 153},  {5, 209},  {6, 210},  {7, 214},  {8, 215},
        {9, 216},  {10, 217}, {11, 218}, {12, 219}, {13, 155}, {14, 156}, {15, 213},
    };
    // These two need rows of their own: the folding below stops at 1012, and 13 and 14 carry other
    // names.
    static constexpr KindName kNamesAbove1000[] = {
        {1013, 212}, // error limit
        {1014, 211}, // device discovery
    };

    for (const KindName& entry : kNamesAbove1000) {
        if (entry.kind == kind)
            return LoadResourceString(entry.string);
    }
    // 1001 ... 1012 share the names of 1 ... 12.
    const int base = kind > 1000 && kind <= 1012 ? kind - 1000 : kind;
    // Kind 1005 becomes 5 and finds string 209; 1000 and 1015 are not folded and match no row.
    for (const KindName& entry : kNames) {
        if (entry.kind == base)
            return LoadResourceString(entry.string);
    }
    return LoadResourceString(196);
}
