// Schedule encoding: texts, control set-up, interval tests, the countdown and
// the event-kind names.
#include "foundation/Schedule.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using platform::OleDateTime;

// Checks the date as it is built, so that a mistyped case fails here. EXPECT is used because the
// ASSERT macros cannot stand in a function that returns a value.
OleDateTime At(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    OleDateTime date(year, month, day, hour, minute, second);
    EXPECT_TRUE(date.IsValid());
    return date;
}

OleDateTime Invalid()
{
    OleDateTime date;
    // Only the status changes and the day count stays as constructed, so the code under test has
    // to look at the status and not just at the fields.
    date.SetStatus(platform::DateTimeStatus::invalid);
    return date;
}

OleDateTime Null()
{
    OleDateTime date;
    date.SetStatus(platform::DateTimeStatus::null);
    return date;
}

std::string Text(const OleDateTime& date)
{
    // A date that is not valid gets a fixed marker, which lets it appear in failure messages and
    // be compared like the others.
    return date.IsValid() ? date.Format("%Y-%m-%d %H:%M:%S") : "<not valid>";
}

// Records what the schedule helpers do to a date-time control.
class RecordingControl : public DateTimeControl {
public:
    void SetFormat(std::string_view format) override
    {
        m_Format = format;
        // The names are kept in order of arrival, so a test can check the sequence of calls as
        // well as their arguments.
        m_Calls.push_back("format");
    }
    void SetRange(const OleDateTime& earliest, const OleDateTime& latest) override
    {
        m_Earliest = Text(earliest);
        m_Latest = Text(latest);
        m_Calls.push_back("range");
    }
    void Refresh() override { m_Calls.push_back("refresh"); }

    std::string m_Format;
    std::string m_Earliest;
    std::string m_Latest;
    std::vector<std::string> m_Calls;
};

// Ticks the countdown `ticks` times and returns the ticks (1-based) that were due.
std::vector<int> DueTicks(ScheduleCountdown& countdown, int ticks)
{
    std::vector<int> due;
    for (int tick = 1; tick <= ticks; ++tick) {
        // One call both counts a minute down and tells whether the schedule is due, so it is made
        // exactly once per tick.
        if (TickScheduleCountdown(countdown))
            due.push_back(tick);
    }
    return due;
}

} // namespace

TEST(Schedule, IntervalValuesBeforeTheEpochAreNotLinear)
{
    // 1899-01-01 02:15 counts 363 days back and then 02:15 forward: the raw
    // difference to 1899-01-01 00:00 (-363.0) is negative.
    const OleDateTime start = At(1899, 1, 1);
    const OleDateTime every = At(1899, 1, 1, 2, 15);
    EXPECT_DOUBLE_EQ(start.GetDate(), -363.0);
    // 2 h 15 min is 135 / 1440 = 0.09375 of a day. Below zero the fraction is added to the size of
    // the number, which gives -363.09375 and not -362.90625.
    EXPECT_DOUBLE_EQ(every.GetDate(), -363.09375);
    ASSERT_LT(every.GetDate() - start.GetDate(), 0.0);

    // The schedule helpers read the calendar fields: the interval is 2 h 15 min.
    EXPECT_EQ(GetScheduleIntervalSeconds(every), 2 * 3600 + 15 * 60);
    EXPECT_TRUE(IsScheduleIntervalSet(every));
    EXPECT_EQ(FormatScheduleText(every), "Every 02:15");
    ScheduleCountdown countdown;
    StartScheduleCountdown(every, countdown);
    // The countdown runs in minutes: 2 * 60 + 15.
    EXPECT_EQ(countdown.m_Remaining, 135);

    // The same value read from its stored day count.
    EXPECT_EQ(FormatScheduleText(OleDateTime(-363.09375)), "Every 02:15");
    EXPECT_EQ(GetScheduleIntervalSeconds(OleDateTime(-363.09375)), 8100);
}

struct TextCase {
    OleDateTime schedule;
    const char* text;
};

TEST(Schedule, FormatScheduleText)
{
    const TextCase cases[] = {
        {At(1899, 1, 1, 2, 15), "Every 02:15"},
        {At(1899, 1, 1, 0, 3), "Every 00:03"},
        {At(1899, 1, 1, 23, 59, 59), "Every 23:59"},
        // An interval of a day or more counts its whole hours.
        {At(1899, 1, 2), "Every 24:00"},
        {At(1899, 1, 2, 2, 0), "Every 26:00"},
        {At(1899, 12, 30), "Every 8712:00"}, // day count 0: 363 days after 1 January
        {At(1900, 1, 1, 7, 30), "Daily at 07:30"},
        {At(1901, 1, 8, 9, 0), "Weekly on Tue @ 09:00"},
        {At(1901, 1, 6, 23, 5), "Weekly on Sun @ 23:05"},
        {At(1902, 1, 5, 10, 0), "Monthly on Day 05  @ 10:00"},
        {At(1903, 12, 24, 18, 0), "Annually on 24 Dec @ 18:00"},
        {At(1910, 1, 1), "Every 00:00"},
        {At(1904, 1, 1, 5, 0), "????"},
        {At(2024, 5, 1, 12, 0), "????"},
        {At(1898, 12, 31, 23, 0), "????"},
        {Invalid(), "????"},
        {Null(), "????"},
    };
    for (const TextCase& c : cases)
        EXPECT_EQ(FormatScheduleText(c.schedule), c.text) << Text(c.schedule);
}

struct KindCase {
    int kind;
    int year; // 0: the value is kept
};

TEST(Schedule, SetScheduleKind)
{
    // Kinds 0 to 4 give the first of January of 1899 + kind, so kind 3 gives 1902. Kind 10 gives
    // 1910, kind 5 leaves the value alone, and the remaining numbers here, negative ones too, fall
    // back to 1899.
    const KindCase cases[] = {
        {0, 1899}, {1, 1900}, {2, 1901}, {3, 1902}, {4, 1903}, {5, 0},
        {10, 1910}, {6, 1899}, {7, 1899}, {9, 1899}, {11, 1899}, {-1, 1899},
    };
    for (const KindCase& c : cases) {
        // Month, day and time all differ from the expected start of the year, so a field that was
        // not reset would show.
        OleDateTime schedule = At(1903, 5, 6, 10, 10, 10);
        SetScheduleKind(c.kind, schedule);
        const std::string expected = c.year == 0 ? "1903-05-06 10:10:10" : std::to_string(c.year) + "-01-01 00:00:00";
        EXPECT_EQ(Text(schedule), expected) << "kind " << c.kind;
    }

    // Kind 7 turns anything into an interval of 0: no interval at all.
    OleDateTime schedule = At(2024, 2, 29, 12, 0);
    SetScheduleKind(7, schedule);
    EXPECT_FALSE(IsScheduleIntervalSet(schedule));

    // A value that was not a valid date becomes one.
    schedule = Invalid();
    SetScheduleKind(SCHEDULE_DAILY, schedule);
    EXPECT_TRUE(schedule.IsValid());
    EXPECT_EQ(FormatScheduleText(schedule), "Daily at 00:00");
    schedule = Invalid();
    // The fixed kind keeps the value it is given, so unlike the daily kind it does not make a date
    // valid.
    SetScheduleKind(SCHEDULE_FIXED, schedule);
    EXPECT_FALSE(schedule.IsValid());
}

struct IntervalSetCase {
    OleDateTime schedule;
    bool set;
};

TEST(Schedule, IsScheduleIntervalSet)
{
    // A schedule is set when its year is 1899 to 1903 and it lies at least one whole minute after
    // the start of that year. That is why 1902-01-01 00:00 is not set but 1900-01-01 00:01 is.
    // 1904 and 1910 fail whatever their time.
    const IntervalSetCase cases[] = {
        {At(1899, 1, 1), false},
        {At(1899, 1, 1, 0, 0, 59), false}, // whole minutes only
        {At(1899, 1, 1, 0, 1), true},
        {At(1899, 12, 30), true},
        {At(1900, 1, 1), false},
        {At(1900, 1, 1, 0, 1), true},
        {At(1901, 1, 8, 9, 0), true},
        {At(1902, 1, 1), false},
        {At(1903, 12, 31, 23, 59), true},
        {At(1904, 1, 1, 5, 0), false},
        {At(1910, 1, 1, 5, 0), false},
        {At(1898, 12, 31, 23, 59), false},
        {Invalid(), false},
        {Null(), false},
    };
    for (const IntervalSetCase& c : cases)
        EXPECT_EQ(IsScheduleIntervalSet(c.schedule), c.set) << Text(c.schedule);
}

struct SecondsCase {
    OleDateTime schedule;
    std::int64_t seconds;
};

TEST(Schedule, GetScheduleIntervalSeconds)
{
    // The result is the time since 1899-01-01 00:00 and at least 1. The year is not used to pick a
    // kind here, so 1900-01-01 gives 365 days. For -1.5 the date is 29 December at noon, 362.5
    // days on; subtracting the raw day counts would give 361.5.
    const SecondsCase cases[] = {
        {At(1899, 1, 1), 1},
        {At(1899, 1, 1, 0, 0, 1), 1},
        {At(1899, 1, 1, 0, 0, 30), 30},
        {At(1899, 1, 1, 0, 5), 300},
        {At(1899, 1, 2), 86'400},
        // Across the day-count origin 1899-12-30, where the encoding changes direction.
        {OleDateTime(-1.5), 362 * 86'400 + 43'200}, // 1899-12-29 12:00
        {At(1899, 12, 30), 363 * 86'400},
        {At(1899, 12, 31, 6, 0), 364 * 86'400 + 6 * 3600},
        {At(1900, 1, 1), 365 * 86'400},
        {At(1898, 12, 31, 23, 0), 1}, // before 1899: at least 1
        {Invalid(), 1},
        {Null(), 1},
    };
    for (const SecondsCase& c : cases)
        EXPECT_EQ(GetScheduleIntervalSeconds(c.schedule), c.seconds) << Text(c.schedule);
}

TEST(ScheduleCountdown, EveryThreeMinutesIsDueAtTheThirdTickAndStartsOver)
{
    ScheduleCountdown countdown;
    StartScheduleCountdown(At(1899, 1, 1, 0, 3), countdown);
    EXPECT_FALSE(TickScheduleCountdown(countdown));
    EXPECT_FALSE(TickScheduleCountdown(countdown));
    EXPECT_TRUE(TickScheduleCountdown(countdown));
    // The tick that is due also refills the countdown, so it reads 3 here and not 0.
    EXPECT_EQ(countdown.m_Remaining, 3);
    EXPECT_FALSE(TickScheduleCountdown(countdown));
    EXPECT_FALSE(TickScheduleCountdown(countdown));
    EXPECT_TRUE(TickScheduleCountdown(countdown));
}

struct CountdownCase {
    OleDateTime schedule;
    int minutes;
};

TEST(ScheduleCountdown, DueExactlyEveryIntervalWithoutDrift)
{
    // For the last case January and February 1899 make 31 + 28 = 59 days, so 59 * 1440 + 1 =
    // 84,961 minutes.
    const CountdownCase cases[] = {
        {At(1899, 1, 1, 0, 1), 1},
        {At(1899, 1, 1, 0, 7), 7},
        {At(1899, 1, 1, 2, 15), 135},
        {At(1899, 1, 2), 1440},
        {At(1899, 1, 8), 10'080},
        // Two months: a day count decremented by 1/1440 would drift here.
        {At(1899, 3, 1, 0, 1), 84'961},
    };
    for (const CountdownCase& c : cases) {
        ScheduleCountdown countdown;
        StartScheduleCountdown(c.schedule, countdown);
        // Three full rounds are compared as an exact list, so a tick that comes early, late or
        // twice fails, also after the countdown has refilled itself.
        EXPECT_EQ(DueTicks(countdown, 3 * c.minutes), (std::vector<int>{c.minutes, 2 * c.minutes, 3 * c.minutes}))
            << Text(c.schedule);
    }
}

TEST(ScheduleCountdown, PartialMinuteRoundsUpToTheNextTick)
{
    ScheduleCountdown countdown;
    StartScheduleCountdown(At(1899, 1, 1, 0, 2, 30), countdown);
    // 2 min 30 s needs a third tick. The refill uses the rounded value too, so the second due tick
    // is 6 and not 5.
    EXPECT_EQ(DueTicks(countdown, 6), (std::vector<int>{3, 6}));
}

struct OffCase {
    OleDateTime schedule;
    std::int64_t remaining; // minutes the countdown starts with
};

TEST(ScheduleCountdown, NoIntervalIsNeverDue)
{
    // A zero, sub-minute or invalid "every" schedule is off: it must not fire at
    // every tick. Other kinds and a countdown never started are off too.
    const OffCase cases[] = {
        {At(1899, 1, 1), 0},
        {At(1899, 1, 1, 0, 0, 30), 0},
        {Invalid(), 0},
        {Null(), 0},
        {At(1900, 1, 1, 0, 5), 0},
        {At(1901, 1, 8, 9, 0), 0},
        {At(1910, 1, 1, 0, 5), 0},
        {At(2024, 1, 1), 0},
    };
    for (const OffCase& c : cases) {
        ScheduleCountdown countdown;
        StartScheduleCountdown(c.schedule, countdown);
        // Only values of 1899 start a countdown. 1900-01-01 00:05 stays at 0 although
        // IsScheduleIntervalSet accepts such a value. 30 seconds also give 0, not 1: rounding up
        // applies only once there is a whole minute.
        EXPECT_EQ(countdown.m_Remaining, c.remaining) << Text(c.schedule);
        // With nothing remaining, a tick must neither be due nor start a new round, however often
        // it is called.
        EXPECT_EQ(DueTicks(countdown, 10), std::vector<int>{}) << Text(c.schedule);
    }

    ScheduleCountdown neverStarted;
    EXPECT_EQ(DueTicks(neverStarted, 10), std::vector<int>{});
}

TEST(ScheduleCountdown, RestartTakesTheNewSchedule)
{
    ScheduleCountdown countdown;
    StartScheduleCountdown(At(1899, 1, 1, 0, 5), countdown);
    // Two of the five minutes are used up here. The restart below must discard the other three:
    // the new schedule is due at its own ticks 2 and 4.
    EXPECT_EQ(DueTicks(countdown, 2), std::vector<int>{});
    StartScheduleCountdown(At(1899, 1, 1, 0, 2), countdown);
    EXPECT_EQ(DueTicks(countdown, 4), (std::vector<int>{2, 4}));
    // Starting with an empty interval is also the way to turn a running countdown off.
    StartScheduleCountdown(At(1899, 1, 1), countdown);
    EXPECT_EQ(DueTicks(countdown, 4), std::vector<int>{});
}

struct ControlCase {
    OleDateTime schedule;
    int kind;
    const char* format;
    const char* earliest;
    const char* latest;
};

TEST(Schedule, SetupScheduleControl)
{
    // The present time is handed in, so the upper limit of the fixed kind can be compared with a
    // constant.
    const OleDateTime now = At(2026, 12, 14, 20, 15, 0);
    // The range keeps the control within the year that encodes the kind: one day for "every" and
    // daily, Sunday 6 to Sunday 13 January 1901 for weekly, a month of 31 days for monthly and a
    // whole year for annually. A value of 1910 also yields kind 0 but stays in its own year.
    // Whatever fits none of these, a date that is not valid included, is treated as the fixed kind
    // 5 and runs from 1998 up to now.
    const ControlCase cases[] = {
        {At(1899, 1, 1, 2, 15), 0, " HH:mm ", "1899-01-01 00:00:00", "1899-01-02 00:00:00"},
        {At(1910, 3, 4, 5, 6), 0, " HH:mm ", "1910-01-01 00:00:00", "1910-01-02 00:00:00"},
        {At(1900, 1, 1, 7, 30), 1, " hh:mm tt ", "1900-01-01 00:00:00", "1900-01-02 00:00:00"},
        {At(1901, 1, 8, 9, 0), 2, " ddd HH:mm", "1901-01-06 00:00:00", "1901-01-13 23:59:00"},
        {At(1902, 1, 5, 10, 0), 3, " dd HH:mm", "1902-01-01 00:00:00", "1902-01-31 23:59:00"},
        {At(1903, 12, 24, 18, 0), 4, " MMM dd HH:mm", "1903-01-01 00:00:00", "1903-12-31 23:59:00"},
        {At(2024, 5, 1, 12, 0), 5, "yyyy/M/D HH:mm", "1998-01-01 00:00:00", "2026-12-14 20:15:00"},
        {At(1904, 1, 1), 5, "yyyy/M/D HH:mm", "1998-01-01 00:00:00", "2026-12-14 20:15:00"},
        {Invalid(), 5, "yyyy/M/D HH:mm", "1998-01-01 00:00:00", "2026-12-14 20:15:00"},
    };
    for (const ControlCase& c : cases) {
        // A new control for every case, so that the calls of the previous one are not counted.
        RecordingControl control;
        EXPECT_EQ(SetupScheduleControl(control, c.schedule, now), c.kind) << Text(c.schedule);
        EXPECT_EQ(control.m_Format, c.format) << Text(c.schedule);
        EXPECT_EQ(control.m_Earliest, c.earliest) << Text(c.schedule);
        EXPECT_EQ(control.m_Latest, c.latest) << Text(c.schedule);
        // Each step happens once, with the refresh last, when both format and range are in place.
        EXPECT_EQ(control.m_Calls, (std::vector<std::string>{"format", "range", "refresh"}));
    }
}

TEST(Schedule, SetTimeOfDayRange)
{
    RecordingControl control;
    SetTimeOfDayRange(control);
    EXPECT_EQ(control.m_Earliest, "1899-01-01 00:00:00");
    // Ends one second before midnight on the same day, while SetupScheduleControl lets its day
    // range run to midnight of the next.
    EXPECT_EQ(control.m_Latest, "1899-01-01 23:59:59");
    // Format and refresh are left to the caller.
    EXPECT_EQ(control.m_Calls, std::vector<std::string>{"range"});
}

struct EventKindCase {
    int kind;
    const char* name;
};

TEST(Schedule, GetEventKindName)
{
    // Kinds 1 to 12 have the same name with 1000 added, but from 13 on the two series part: 13 is
    // "Slow Response" and 1013 "Error Limit". Subtracting 1000 before the lookup would therefore
    // give wrong names. 15 has a name while 1015 has none.
    const EventKindCase cases[] = {
        {1, "High Traffic Volume"},
        {1001, "High Traffic Volume"},
        {2, "Low Traffic Volume"},
        {1002, "Low Traffic Volume"},
        {3, "High % Increase in traffic"},
        {1003, "High % Increase in traffic"},
        {4, "High % Decrease in Traffic"},
        {1004, "High % Decrease in Traffic"},
        {5, "High Bandwidth Utilization"},
        {1005, "High Bandwidth Utilization"},
        {6, "Low Bandwidth Utilization"},
        {1006, "Low Bandwidth Utilization"},
        {7, "Traffic high vs. Baseline"},
        {1007, "Traffic high vs. Baseline"},
        {8, "Traffic low vs. Baseline"},
        {1008, "Traffic low vs. Baseline"},
        {9, "Traffic rate high vs. Baseline"},
        {1009, "Traffic rate high vs. Baseline"},
        {10, "Traffic rate low vs. Baseline"},
        {1010, "Traffic rate low vs. Baseline"},
        {11, "Bandwidth Utilization high vs. Baseline"},
        {1011, "Bandwidth Utilization high vs. Baseline"},
        {12, "Bandwidth Utilization low vs. Baseline"},
        {1012, "Bandwidth Utilization low vs. Baseline"},
        {13, "Slow Response"},
        {14, "Device does not respond"},
        {15, "Device responds"},
        {1013, "Error Limit"},
        {1014, "Device Discovery Event"},
        // Anything else.
        {0, "Other Event"},
        {16, "Other Event"},
        {-1, "Other Event"},
        {1000, "Other Event"},
        {1015, "Other Event"},
        {2001, "Other Event"},
    };
    for (const EventKindCase& c : cases)
        EXPECT_EQ(GetEventKindName(c.kind), c.name) << c.kind;
}
