// TimeRange: construction from ends, counts and intervals; recutting; formatting.
#include "foundation/TimeRange.h"

#include <limits>

namespace {

constexpr const char* kEndFormat = "%Y/%m/%d/%H:%M:%S";

} // namespace

// Both ends are stored even when one is null, but the total is computed only when both are set.
// The anchor is the start whenever there is one: GivenCount with a start gives 1 | 4 = 5, and
// without a start 1 | 8 = 9.
void TimeRange::InitEnds(const Timestamp& start, const Timestamp& end, std::uint32_t given)
{
    m_RangeStart = start;
    m_RangeEnd = end;
    m_Given = given | (start.IsNull() ? GivenEnd : GivenStart);
    m_Valid = !start.IsNull() && !end.IsNull();
    if (m_Valid)
        m_Total = SubtractTimestamps(end, start);
}

TimeRange::TimeRange(const Timestamp& start, const Timestamp& end)
{
    InitEnds(start, end, GivenCount);
    if (m_Valid) {
        m_IntervalSpan = m_Total;
        m_IntervalCount = 1;
    }
}

// The interval is stored before the ends are checked, so it survives a missing end and SetEnds can
// cut by it later. If SetInterval refuses it, the span stays as given and the count stays 0.
TimeRange::TimeRange(const Timestamp& start, const Timestamp& end, const TimeSpan& interval)
    : m_IntervalSpan(interval)
{
    InitEnds(start, end, GivenInterval);
    if (m_Valid)
        SetInterval(interval);
}

TimeRange::TimeRange(const Timestamp& start, const Timestamp& end, std::uint32_t count)
    : m_IntervalCount(count)
{
    InitEnds(start, end, GivenCount);
    if (m_Valid)
        SetCount(count);
}

// The total needs only the span and the count, so it is set even when the anchor is null. Both
// constructors that call this must have initialised m_IntervalSpan first.
bool TimeRange::InitCounted(const Timestamp& anchor, std::uint32_t count)
{
    if (count == 0)
        return false;
    m_Given |= GivenCount;
    m_Total = MultiplyTimeSpan(m_IntervalSpan, count);
    m_Valid = !anchor.IsNull();
    return m_Valid;
}

TimeRange::TimeRange(const Timestamp& start, const TimeSpan& interval, std::uint32_t count)
    : m_RangeStart(start)
    , m_IntervalCount(count)
    , m_IntervalSpan(interval)
    , m_Given(GivenStart | GivenInterval)
{
    if (InitCounted(start, count))
        m_RangeEnd = AddToTimestamp(start, m_Total);
}

TimeRange::TimeRange(const TimeSpan& interval, const Timestamp& end, std::uint32_t count)
    : m_RangeEnd(end)
    , m_IntervalCount(count)
    , m_IntervalSpan(interval)
    , m_Given(GivenEnd | GivenInterval)
{
    if (InitCounted(end, count))
        m_RangeStart = SubtractFromTimestamp(end, m_Total);
}

void TimeRange::Assign(const TimeRange& other)
{
    // The defaulted assignment would also copy the bits of the temporary that SetEnds builds, so
    // they are saved and put back.
    const std::uint32_t given = m_Given;
    *this = other;
    m_Given = given;
}

bool TimeRange::SetCount(std::uint32_t n)
{
    if (n == 0)
        return false;
    // Tested before anything is stored, so a refusal keeps the old cut. A total of zero is refused
    // for every n.
    const TimeSpan interval = DivideTimeSpan(m_Total, n);
    if (interval.GetRaw() == 0)
        return false;
    m_IntervalCount = n;
    m_IntervalSpan = interval;
    return true;
}

bool TimeRange::SetInterval(const TimeSpan& span)
{
    const std::int64_t total = m_Total.GetRaw();
    const std::int64_t length = span.GetRaw();
    // Dividing by zero, or the smallest 64-bit value by -1, is undefined, so both are turned away
    // before the division.
    if (length == 0 || (length == -1 && total == std::numeric_limits<std::int64_t>::min()))
        return false;
    // The division drops the remainder: a total of 10 with a span of 3 gives 3 intervals that
    // cover 9, and m_Total stays 10. A total of 2 gives quotient 0, stored as one interval. The
    // upper bound below keeps the cast to 32 bits exact.
    const std::int64_t quotient = total / length;
    if (quotient < 0 || quotient >= 0xFFFFFFFF)
        return false;
    m_IntervalSpan = span;
    m_IntervalCount = quotient == 0 ? 1 : static_cast<std::uint32_t>(quotient);
    return true;
}

Timestamp TimeRange::GetIntervalStart(std::uint32_t i) const
{
    if (i >= m_IntervalCount || m_RangeStart.IsNull())
        return g_NullTime;
    return AddToTimestamp(m_RangeStart, MultiplyTimeSpan(m_IntervalSpan, i));
}

// Index 0 gives the range end itself, and higher indexes step back from it. With an end of 12:00
// and intervals of 10 minutes, index 2 gives 11:40.
Timestamp TimeRange::GetIntervalStartFromEnd(std::uint32_t i) const
{
    if (i >= m_IntervalCount || m_RangeEnd.IsNull())
        return g_NullTime;
    return SubtractFromTimestamp(m_RangeEnd, MultiplyTimeSpan(m_IntervalSpan, i));
}

bool TimeRange::SetEnds(const Timestamp& start, const Timestamp& end)
{
    const bool countGiven = (m_Given & GivenCount) != 0;
    const bool intervalGiven = (m_Given & GivenInterval) != 0;
    if (countGiven && intervalGiven) {
        // Count and interval already fix the length, so the end is worked out from the start and
        // the caller's end only checks it. The range then stores the computed end, not the one
        // passed in.
        const TimeRange rebuilt(start, m_IntervalSpan, m_IntervalCount);
        if (rebuilt.m_RangeEnd.Compare(end) != 0)
            return false;
        Assign(rebuilt);
        return true;
    }
    if (countGiven) {
        if (m_IntervalCount == 0)
            return false;
        Assign(TimeRange(start, end, m_IntervalCount));
        return true;
    }
    if (intervalGiven) {
        if (m_IntervalSpan.GetRaw() == 0)
            return false;
        Assign(TimeRange(start, end, m_IntervalSpan));
        return true;
    }
    // The temporary carries GivenCount, but Assign keeps this range's own bits, so a later call
    // comes here again instead of taking the count branch.
    Assign(TimeRange(start, end));
    return true;
}

std::string TimeRange::Format(std::string_view format) const
{
    const std::string texts[2] = {m_RangeStart.Format(kEndFormat), m_RangeEnd.Format(kEndFormat)};
    std::size_t next = 0;
    std::string result;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') {
            result += format[i];
            continue;
        }
        if (i + 1 < format.size() && format[i + 1] == '%') {
            result += '%';
            ++i;
            continue;
        }
        // %[-][width]s
        std::size_t j = i + 1;
        const bool left = j < format.size() && format[j] == '-';
        if (left)
            ++j;
        std::size_t width = 0;
        // Digits are read until the width reaches 1000, so it cannot exceed 9999. In "%12345s"
        // reading stops after 1234, the next character is not an s, and the text is copied as it
        // stands.
        while (j < format.size() && format[j] >= '0' && format[j] <= '9' && width < 1000)
            width = width * 10 + static_cast<std::size_t>(format[j++] - '0');
        if (j < format.size() && format[j] == 's' && next < 2) {
            const std::string& text = texts[next++];
            // The comparison keeps the unsigned subtraction from wrapping. A 19-character text in
            // width 25 gets 6 spaces, and a longer text is not cut.
            const std::string padding(text.size() < width ? width - text.size() : 0, ' ');
            result += left ? text + padding : padding + text;
            i = j;
        } else {
            // Only the percent sign is written and i stays put, so the loop copies the rest as
            // plain text. A third "%s" comes out unchanged this way.
            result += '%';
        }
    }
    return result;
}

namespace {

// The rows sit outside the class, so they read the ends through the public getters.
constexpr MemberDumpRow<TimeRange> kTimeRangeMemberRows[] = {
    {"m_RangeStart", "start", 12, kEndFormat,
     [](const TimeRange& r, const char* format, std::uint32_t, int) { return FormatValue(r.GetRangeStart(), format); }},
    {"m_RangeEnd", "end", 12, kEndFormat,
     [](const TimeRange& r, const char* format, std::uint32_t, int) { return FormatValue(r.GetRangeEnd(), format); }},
};

} // namespace

const MemberDumpTable<TimeRange> TimeRange::s_MemberTable{{"TimeRange", "TimeRange", "TimeRange"},
                                                          kTimeRangeMemberRows};
