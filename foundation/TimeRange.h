// TimeRange: the span between two timestamps, optionally cut into equal intervals.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/MemberDump.h"
#include "foundation/TimeSpan.h"
#include "foundation/Timestamp.h"

class TimeRange : public MemberDump<TimeRange> {
public:
    // Bits of GetGiven(): what the creator supplied.
    static constexpr std::uint32_t GivenCount = 1;
    static constexpr std::uint32_t GivenInterval = 2;
    static constexpr std::uint32_t GivenStart = 4; // anchored at the start
    static constexpr std::uint32_t GivenEnd = 8;   // anchored at the end

    // Nothing given, no ends (as g_EmptyTimeRange).
    constexpr TimeRange() = default;
    // 1. count intervals of `interval`, no ends; the total when both are non-zero.
    constexpr TimeRange(const TimeSpan& interval, std::uint32_t count)
        : m_IntervalCount(count)
        , m_IntervalSpan(interval)
        , m_Given((count != 0 ? GivenCount : 0) | (interval.GetRaw() != 0 ? GivenInterval : 0))
    {
        if (count != 0 && interval.GetRaw() != 0)
            m_Total = TimeSpan(static_cast<std::int64_t>(static_cast<std::uint64_t>(interval.GetRaw()) * count),
                               TimeUnitRaw);
    }
    // 2.
    constexpr TimeRange(const TimeRange&) = default;
    constexpr TimeRange& operator=(const TimeRange&) = default; // copies m_Given too; Assign does not
    // 3. From start to end as one interval.
    TimeRange(const Timestamp& start, const Timestamp& end);
    // 4. From start to end in intervals of `interval` (SetInterval).
    TimeRange(const Timestamp& start, const Timestamp& end, const TimeSpan& interval);
    // 5. From start to end in `count` intervals (SetCount).
    TimeRange(const Timestamp& start, const Timestamp& end, std::uint32_t count);
    // 6. `count` intervals of `interval` from start.
    TimeRange(const Timestamp& start, const TimeSpan& interval, std::uint32_t count);
    // 7. `count` intervals of `interval` up to end.
    TimeRange(const TimeSpan& interval, const Timestamp& end, std::uint32_t count);

    // Copies everything but m_Given.
    void Assign(const TimeRange& other);

    // Cuts the total into n intervals. False, and unchanged, when n is 0 or the
    // intervals would be empty.
    bool SetCount(std::uint32_t n);
    // Cuts the total into intervals of `span` (count 1 when the span is longer than
    // the total). False, and unchanged, when the span is zero, when 0xFFFFFFFF or more
    // intervals would be needed, or when the span and the total have opposite signs.
    bool SetInterval(const TimeSpan& span);

    // Start of interval i counted from the start (from the end), or the null time
    // when i is not below the count or that end is not set.
    Timestamp GetIntervalStart(std::uint32_t i) const;
    Timestamp GetIntervalStartFromEnd(std::uint32_t i) const;

    // Rebuilds the range on new ends, keeping what was given: with count and interval
    // it accepts only an end that start + interval x count matches within the compare
    // tolerance; with the count or the interval alone it recuts the new ends (false
    // when that count or interval is zero); with neither it takes the ends as one
    // interval. False leaves the range unchanged.
    bool SetEnds(const Timestamp& start, const Timestamp& end);

    // `format` with each "%s" (optionally "%-Ns" / "%Ns") filled by the start's and
    // then the end's text ("%Y/%m/%d/%H:%M:%S"); "%%" is a percent sign and any
    // other conversion is copied as it stands.
    std::string Format(std::string_view format) const;

    const Timestamp& GetRangeStart() const { return m_RangeStart; }
    const Timestamp& GetRangeEnd() const { return m_RangeEnd; }
    std::uint32_t GetIntervalCount() const { return m_IntervalCount; }
    const TimeSpan& GetIntervalSpan() const { return m_IntervalSpan; }
    const TimeSpan& GetTotal() const { return m_Total; }
    bool IsValid() const { return m_Valid; }
    std::uint32_t GetGiven() const { return m_Given; }

    // Member dumps: "m_RangeStart" under "start" and "m_RangeEnd" under "end",
    // 12 wide, each by Timestamp::Format with "%Y/%m/%d/%H:%M:%S".
    static const MemberDumpTable<TimeRange> s_MemberTable;

private:
    // Ends and validity of constructors 3-5: m_Given gets `given` plus the anchor.
    void InitEnds(const Timestamp& start, const Timestamp& end, std::uint32_t given);
    // Count and total of constructors 6 and 7 (nothing when count is 0); true when
    // the anchoring end is set, so that the other end can be placed.
    bool InitCounted(const Timestamp& anchor, std::uint32_t count);

    Timestamp m_RangeStart;
    Timestamp m_RangeEnd;
    std::uint32_t m_IntervalCount = 0;
    TimeSpan m_IntervalSpan;
    TimeSpan m_Total;
    bool m_Valid = false;
    std::uint32_t m_Given = 0;
};

inline constexpr TimeRange g_EmptyTimeRange{g_ZeroSpan, 0};
