// Schedules coded in one OLE date whose year names the kind (1899 every hh:mm,
// 1900 daily, 1901 weekly, 1902 monthly, 1903 annually, 1910 none, any other
// year a fixed date and time): their text, the date-time control set-up for
// editing them, the interval tests, the once-a-minute countdown of interval
// schedules and, sharing this helper file, the names of the event kinds.
//
// Every length is computed from the value's calendar fields: OLE dates before
// 1899-12-30 are not linear (1899-01-01 02:15 is -363.09375), so subtracting
// two raw day counts would give nonsense for every interval schedule.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/DateTimeControl.h"
#include "platform/DateTime.h"

// Kind indexes of a schedule, as the editors' kind lists number them.
enum ScheduleKind : int {
    SCHEDULE_INTERVAL = 0, // 1899: the time since 1899-01-01 00:00 is the interval (may exceed a day)
    SCHEDULE_DAILY = 1,    // 1900: time of day
    SCHEDULE_WEEKLY = 2,   // 1901: weekday (1901-01-06 Sunday ... 1901-01-12 Saturday) and time
    SCHEDULE_MONTHLY = 3,  // 1902: day of the month (in January) and time
    SCHEDULE_ANNUALLY = 4, // 1903: month, day and time
    SCHEDULE_FIXED = 5,    // any other year: the value itself is the date and time
    SCHEDULE_NONE = 10,    // 1910: no schedule
};

// The base year of each kind.
inline constexpr int kScheduleYearInterval = 1899;
inline constexpr int kScheduleYearDaily = 1900;
inline constexpr int kScheduleYearWeekly = 1901;
inline constexpr int kScheduleYearMonthly = 1902;
inline constexpr int kScheduleYearAnnually = 1903;
inline constexpr int kScheduleYearNone = 1910;

// Sets `schedule` to 00:00 on 1 January of the kind's year (valid): 1 -> 1900,
// 2 -> 1901, 3 -> 1902, 4 -> 1903, 10 -> 1910; 5 leaves the value as it is;
// any other index -> 1899 (an interval of 0, that is no interval).
void SetScheduleKind(int kind, platform::OleDateTime& schedule);

// The kind's lead text followed by the value in the kind's format: "Every 02:15",
// "Daily at 07:30", "Weekly on Tue @ 09:00", "Monthly on Day 05  @ 10:00",
// "Annually on 24 Dec @ 18:00"; "????" for a fixed date or a value that is not
// a valid date. An interval counts its whole hours, so a 26-hour interval is
// "Every 26:00", not "Every 02:00".
std::string FormatScheduleText(const platform::OleDateTime& schedule);

// Sets the control's format and allowed range for the schedule's kind and
// refreshes it; returns the kind index the editors show (0 for 1899 and 1910,
// 1 ... 4 for 1900 ... 1903, 5 for any other value, whose range ends at `now`).
int SetupScheduleControl(DateTimeControl& control, const platform::OleDateTime& schedule,
                         const platform::OleDateTime& now);
// As above with now = the current local time.
int SetupScheduleControl(DateTimeControl& control, const platform::OleDateTime& schedule);

// Limits the control to a time of day: 1899-01-01 00:00:00 to 23:59:59.
void SetTimeOfDayRange(DateTimeControl& control);

// True when the year is 1899 to 1903 and the whole minutes since 1 January 00:00
// of that year are above 0. False for a value that is not a valid date.
bool IsScheduleIntervalSet(const platform::OleDateTime& schedule);

// Whole seconds from 1899-01-01 00:00 to the value, at least 1 (also for a
// value before then or one that is not a valid date).
std::int64_t GetScheduleIntervalSeconds(const platform::OleDateTime& schedule);

// The countdown of an interval schedule, kept by the schedule's owner. It
// counts whole minutes, so that an interval comes due after exactly as many
// once-a-minute ticks as it has minutes, however long it runs.
struct ScheduleCountdown {
    ScheduleCountdown() { m_Schedule.SetStatus(platform::DateTimeStatus::null); }

    platform::OleDateTime m_Schedule;   // null until started: the countdown is off
    std::int64_t m_IntervalMinutes = 0; // the interval the countdown starts from; 0: off
    std::int64_t m_Remaining = 0;       // ticks (minutes) left until the schedule is due
};

// Stores the schedule. An interval schedule (1899) of at least one whole
// minute counts its interval in minutes, a part of a minute rounded up (2:30
// is due at every third tick); any other value (another kind, a zero or
// sub-minute interval, a value that is not a valid date) leaves the
// countdown off at 0.
void StartScheduleCountdown(const platform::OleDateTime& schedule, ScheduleCountdown& countdown);

// Called once a minute. False while the countdown is off; otherwise one
// minute passes, and when none remains the countdown starts over and the
// answer is true (due).
bool TickScheduleCountdown(ScheduleCountdown& countdown);

// The display name of an event kind (1 ... 15, 1001 ... 1014) from the string
// table; "Other Event" for any other kind.
std::string GetEventKindName(int kind);
