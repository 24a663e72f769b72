// The report record: the stored day index, copies, membership
// bits, and the report schedule run over a simulated clock in a real time
// zone (daily, weekly, every N hours or days, midnight, daylight saving,
// blocked callers).
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "config/CCfgReport.h"
#include "config/ReportMembership.h"
#include "tests/support/ScopedTimeZone.h"

namespace {

using platform::DateTimeStatus;
using platform::FileTime;
using platform::OleDateTime;

TEST(CCfgReportTest, DayIndexIsTheDayLessOneAndAnUnknownDayBecomesSunday)
{
    const struct {
        int setIndex;
        int day;   // held before the index is read
        int index; // read back
        int dayAfter;
    } cases[] = {
        {6, 7, 6, 7}, {2, 3, 2, 3}, {0, 1, 0, 1}, {-1, 0, 0, 1}, {7, 8, 0, 1}, {-9, -8, 0, 1},
    };
    for (const auto& c : cases) {
        CCfgReport r;
        r.SetDayIndex(c.setIndex);
        EXPECT_EQ(r.GetDay(), c.day) << c.setIndex;
        EXPECT_EQ(r.GetDayIndex(), c.index) << c.setIndex;
        EXPECT_EQ(r.GetDay(), c.dayAfter) << c.setIndex;
    }
}

TEST(CCfgReportTest, CopyTakesEveryStoredFieldButNotTheItems)
{
    CCfgReport source;
    source.SetId(17);
    source.SetName("Zürich \"core\", 1/2");
    source.SetDayIndex(4);
    source.SetScheduleTime(OleDateTime(2026, 3, 2, 8, 15, 0));
    source.SetFrequencyUnit(CCfgReport::UNIT_DAYS);
    source.SetFrequency(3);
    source.SetPrintToPrinter(true);
    source.SetPrintToFile(true);
    source.SetSendEmail(true);
    source.SetEmailAddress("noc@example.org");
    source.SetContent(CCfgReport::CONTENT_ITEMS);
    source.SetNew(false);
    source.GetItemList().push_back(nullptr);

    const CCfgReport copy(source);
    EXPECT_TRUE(copy == source);
    EXPECT_TRUE(copy.GetItemList().empty());
    CCfgReport assigned;
    assigned = source;
    EXPECT_TRUE(assigned == source);
    assigned.SetEmailAddress("other@example.org");
    EXPECT_FALSE(assigned == source);
}

TEST(CCfgReportTest, MembershipBitOfEachReportId)
{
    const struct {
        int id;
        bool has;
        int word;
        std::uint32_t mask;
    } cases[] = {
        {1, true, 0, 0x1},        {2, true, 0, 0x2},        {32, true, 0, 0x80000000u},
        {33, true, 1, 0x1},       {64, true, 1, 0x80000000u}, {65, true, 2, 0x1},
        {128, true, 3, 0x80000000u}, {129, false, 0, 0},    {0, false, 0, 0},
        {-1, false, 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ReportMembership::IsValidId(c.id), c.has) << c.id;
        if (c.has) {
            EXPECT_EQ(ReportMembership::WordOf(c.id), c.word) << c.id;
            EXPECT_EQ(ReportMembership::MaskOf(c.id), c.mask) << c.id;
        }
    }
}

// ---- The schedule over a simulated clock ----

// "YYYY-MM-DD HH:MM" (optionally ":SS") on the local wall clock.
platform::SystemTime ParseWall(const std::string& text)
{
    platform::SystemTime t;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    const int got = std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d", &year, &month, &day, &hour, &minute, &second);
    EXPECT_GE(got, 5) << text;
    t.year = static_cast<std::uint16_t>(year);
    t.month = static_cast<std::uint16_t>(month);
    t.day = static_cast<std::uint16_t>(day);
    t.hour = static_cast<std::uint16_t>(hour);
    t.minute = static_cast<std::uint16_t>(minute);
    t.second = static_cast<std::uint16_t>(second);
    return t;
}

// A local wall time that is not inside a daylight-saving change, as a UTC
// file time.
FileTime UtcOfWall(const std::string& text)
{
    FileTime local = 0;
    FileTime utc = 0;
    EXPECT_TRUE(platform::SystemTimeToFileTime(ParseWall(text), local)) << text;
    EXPECT_TRUE(platform::LocalFileTimeToFileTime(local, utc)) << text;
    return utc;
}

std::string WallOfUtc(FileTime utc)
{
    FileTime local = 0;
    platform::SystemTime t;
    EXPECT_TRUE(platform::FileTimeToLocalFileTime(utc, local));
    EXPECT_TRUE(platform::FileTimeToSystemTime(local, t));
    char text[32];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u", t.year, t.month, t.day, t.hour, t.minute);
    return text;
}

struct Gap {
    const char* from; // local wall times: no call in [from, to)
    const char* to;
};

struct DueCase {
    const char* name;
    int dayIndex;     // 0 Sunday ... 6 Saturday
    const char* time; // schedule time on the wall clock, or "null"
    int unit;
    int frequency;
    const char* from; // the clock runs from here, asking every 20 seconds,
    const char* to;   // up to here (local wall times)
    std::vector<Gap> gaps;
    std::vector<std::string> due; // the wall minutes at which IsDue said true
};

// Asks the report every 20 seconds (the report timer) from `from` to `to`,
// leaving out the gaps, and lists the wall minutes at which it was due.
std::vector<std::string> RunClock(CCfgReport& report, const DueCase& c)
{
    constexpr FileTime kStep = 20 * platform::kTicksPerSecond;
    std::vector<std::pair<FileTime, FileTime>> gaps;
    for (const Gap& gap : c.gaps)
        gaps.emplace_back(UtcOfWall(gap.from), UtcOfWall(gap.to));
    std::vector<std::string> due;
    const FileTime end = UtcOfWall(c.to);
    for (FileTime now = UtcOfWall(c.from); now < end; now += kStep) {
        bool blocked = false;
        for (const auto& gap : gaps)
            blocked = blocked || (now >= gap.first && now < gap.second);
        if (!blocked && report.IsDue(now))
            due.push_back(WallOfUtc(now));
    }
    return due;
}

// Parameterised tests name the case, not its bytes.
void PrintTo(const DueCase& c, std::ostream* os)
{
    *os << c.name;
}

class ReportScheduleTest : public ::testing::TestWithParam<DueCase> {};

TEST_P(ReportScheduleTest, DueOnceAtEachScheduledMinute)
{
    ScopedTimeZone zone("Europe/Berlin");
    const DueCase& c = GetParam();
    CCfgReport report;
    report.SetDayIndex(c.dayIndex);
    OleDateTime time;
    if (std::string(c.time) == "null") {
        time.SetStatus(DateTimeStatus::null);
    } else {
        const platform::SystemTime t = ParseWall(c.time);
        time = OleDateTime(t.year, t.month, t.day, t.hour, t.minute, t.second);
    }
    report.SetScheduleTime(time);
    report.SetFrequencyUnit(c.unit);
    report.SetFrequency(c.frequency);
    EXPECT_EQ(RunClock(report, c), c.due);
}

// 2026-03-02 is a Monday. In Europe/Berlin summer time starts on 2026-03-29
// (02:00 becomes 03:00) and ends on 2026-10-25 (03:00 becomes 02:00).
const DueCase kDueCases[] = {
    {"WeeklyOnlyOnItsDayAndMinute", 2, "1899-12-30 09:00", 0, 0, "2026-03-02 00:00", "2026-03-11 00:00", {},
     {"2026-03-03 09:00", "2026-03-10 09:00"}},
    {"WeeklyFirstCallInsideTheMinute", 1, "1899-12-30 09:00", 0, 0, "2026-03-02 09:00:40", "2026-03-02 09:30", {},
     {"2026-03-02 09:00"}},
    {"WeeklyMinuteAlreadyPastAtTheFirstCall", 1, "1899-12-30 09:00", 0, 0, "2026-03-02 09:01", "2026-03-02 10:00",
     {}, {}},
    {"DailyAcrossMidnight", 6, "1899-12-30 23:30", 1, 1, "2026-03-02 22:00", "2026-03-04 01:00", {},
     {"2026-03-02 23:30", "2026-03-03 23:30"}},
    {"DailyAtMidnight", 6, "1899-12-30 00:00", 1, 1, "2026-03-02 23:00", "2026-03-04 01:00", {},
     {"2026-03-03 00:00", "2026-03-04 00:00"}},
    {"EveryTwoHoursNotBeforeItsStart", 6, "2026-03-02 08:15", 0, 2, "2026-03-02 05:00", "2026-03-03 01:00", {},
     {"2026-03-02 08:15", "2026-03-02 10:15", "2026-03-02 12:15", "2026-03-02 14:15", "2026-03-02 16:15",
      "2026-03-02 18:15", "2026-03-02 20:15", "2026-03-02 22:15", "2026-03-03 00:15"}},
    // Five hours do not divide a day: the count runs on over midnight.
    {"EveryFiveHoursCountsOnOverMidnight", 6, "2026-03-02 08:15", 0, 5, "2026-03-02 08:00", "2026-03-03 12:00", {},
     {"2026-03-02 08:15", "2026-03-02 13:15", "2026-03-02 18:15", "2026-03-02 23:15", "2026-03-03 04:15",
      "2026-03-03 09:15"}},
    // Every third day from Sunday 1 March, and the weekly Sunday on 8 March;
    // the start, due on both counts, runs once.
    {"EveryThreeDaysWithTheWeeklyDay", 0, "2026-03-01 10:00", 1, 3, "2026-03-01 00:00", "2026-03-11 00:00", {},
     {"2026-03-01 10:00", "2026-03-04 10:00", "2026-03-07 10:00", "2026-03-08 10:00", "2026-03-10 10:00"}},
    {"EveryTwoDaysFromAnEarlierYear", 6, "2025-12-31 06:45", 1, 2, "2026-03-01 00:00", "2026-03-06 00:00", {},
     {"2026-03-01 06:45", "2026-03-03 06:45", "2026-03-05 06:45"}},
    // 02:30 does not exist on 29 March: the report runs once, late, at 03:00.
    {"DailyInTheHourSkippedBySummerTime", 6, "1899-12-30 02:30", 1, 1, "2026-03-28 00:00", "2026-03-30 12:00", {},
     {"2026-03-28 02:30", "2026-03-29 03:00", "2026-03-30 02:30"}},
    {"HourlyOverTheStartOfSummerTime", 6, "1899-12-30 00:15", 0, 1, "2026-03-29 00:00", "2026-03-29 05:00", {},
     {"2026-03-29 00:15", "2026-03-29 01:15", "2026-03-29 03:00", "2026-03-29 03:15", "2026-03-29 04:15"}},
    // 02:00 to 03:00 happens twice on 25 October: 02:15 and 02:30 run once.
    {"HourlyOverTheEndOfSummerTime", 6, "1899-12-30 00:15", 0, 1, "2026-10-25 00:00", "2026-10-25 04:00", {},
     {"2026-10-25 00:15", "2026-10-25 01:15", "2026-10-25 02:15", "2026-10-25 03:15"}},
    {"DailyInTheHourRepeatedByWinterTime", 6, "1899-12-30 02:30", 1, 1, "2026-10-24 00:00", "2026-10-26 12:00", {},
     {"2026-10-24 02:30", "2026-10-25 02:30", "2026-10-26 02:30"}},
    // A caller blocked over the due minute runs the report once when it
    // asks again; several due minutes missed together run it once.
    {"BlockedOverTheMinuteRunsOnceLate", 6, "1899-12-30 12:00", 1, 1, "2026-03-02 11:00", "2026-03-02 13:00",
     {{"2026-03-02 11:59", "2026-03-02 12:05:20"}}, {"2026-03-02 12:05"}},
    {"BlockedOverSeveralRunsOnce", 6, "1899-12-30 00:10", 0, 1, "2026-03-02 00:00", "2026-03-02 06:00",
     {{"2026-03-02 01:00", "2026-03-02 04:30"}},
     {"2026-03-02 00:10", "2026-03-02 04:30", "2026-03-02 05:10"}},
    {"NoScheduleTimeIsNeverDue", 1, "null", 0, 1, "2026-03-02 00:00", "2026-03-03 00:00", {}, {}},
    // An unknown unit repeats nothing; the weekly day still counts.
    {"UnknownUnitIsWeeklyOnly", 1, "1899-12-30 09:00", 7, 1, "2026-03-02 00:00", "2026-03-03 00:00", {},
     {"2026-03-02 09:00"}},
};

INSTANTIATE_TEST_SUITE_P(Schedules, ReportScheduleTest, ::testing::ValuesIn(kDueCases),
                         [](const ::testing::TestParamInfo<DueCase>& info) { return std::string(info.param.name); });

TEST(CCfgReportTest, AskedThreeTimesInItsMinuteItIsDueOnceAndReArmsAfter)
{
    ScopedTimeZone zone("UTC");
    CCfgReport r;
    r.SetDayIndex(1); // Monday
    r.SetScheduleTime(OleDateTime(1899, 12, 30, 9, 0, 0));
    const FileTime minute = UtcOfWall("2026-03-02 09:00");
    const FileTime second = platform::kTicksPerSecond;
    EXPECT_TRUE(r.IsDue(minute));
    EXPECT_FALSE(r.IsDue(minute + 20 * second));
    EXPECT_FALSE(r.IsDue(minute + 40 * second));
    EXPECT_FALSE(r.IsDue(minute + 60 * second));
    // A week later it is due again.
    EXPECT_TRUE(r.IsDue(minute + 7 * 86400 * second));
}

} // namespace
