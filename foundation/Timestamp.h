// Timestamp: a point in time as a UTC file time (100-ns units since 1601-01-01),
// with the tolerant compare, unit and platform conversions and the clock helpers.
#pragma once

#include <compare>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

#include "foundation/MemberDump.h"
#include "foundation/TimeSpan.h"
#include "foundation/TimeUnit.h"
#include "platform/DateTime.h"

class Timestamp : public MemberDump<Timestamp> {
public:
    static constexpr std::uint64_t kNullTime = 0;
    static constexpr std::uint64_t kMaxTime = 0xFFFFFFFFFFFFFFFFULL;

    constexpr Timestamp() = default;
    constexpr Timestamp(const Timestamp&) = default;
    constexpr Timestamp& operator=(const Timestamp&) = default;
    // From an OLE date in local time (null when the date is not valid).
    explicit Timestamp(const platform::OleDateTime& date) { SetOleDate(date); }
    // base + span.
    Timestamp(const Timestamp& base, const TimeSpan& span)
        : m_Time(base.m_Time + static_cast<std::uint64_t>(span.GetRaw()))
    {
    }
    // As Set(count, unit, kind) on a null timestamp.
    Timestamp(std::int64_t count, unsigned unit, unsigned kind) { Set(count, unit, kind); }

    static constexpr Timestamp FromFileTime(std::uint64_t time)
    {
        Timestamp t;
        t.m_Time = time;
        return t;
    }
    // From a CTime (seconds since 1970; null before 1601).
    static Timestamp FromCTime(std::time_t seconds)
    {
        Timestamp t;
        t.SetCTime(seconds);
        return t;
    }

    bool IsNull() const { return m_Time == kNullTime; }
    bool IsMax() const { return m_Time == kMaxTime; }

    // The current time, UTC.
    void SetNow();

    // 1 when this is earlier than `other` by more than g_TimeCompareTolerance, -1
    // when later by more than it, 0 otherwise. Values compare as unsigned, so the
    // maximum time is later than every other time.
    // Not a strict weak order (0 is not transitive): never use it to sort or to key
    // a container; use the exact operators below for that.
    int Compare(const Timestamp& other) const;

    // Exact ordering of the raw file time, for sorting and for ordered containers.
    friend constexpr auto operator<=>(const Timestamp&, const Timestamp&) = default;
    friend constexpr bool operator==(const Timestamp&, const Timestamp&) = default;

    // The file time taken as signed, converted like a span.
    std::int64_t GetInUnits(unsigned unit) const { return time_units::CountToUnits(Signed(), unit); }
    double GetInUnitsAsDouble(unsigned unit) const { return time_units::CountToUnitsAsDouble(Signed(), unit); }

    void Assign(const Timestamp& other) { m_Time = other.m_Time; }
    void Add(const TimeSpan& span) { m_Time += static_cast<std::uint64_t>(span.GetRaw()); }
    void Subtract(const TimeSpan& span) { m_Time -= static_cast<std::uint64_t>(span.GetRaw()); }
    // other - this.
    TimeSpan SpanTo(const Timestamp& other) const
    {
        return TimeSpan(static_cast<std::int64_t>(other.m_Time - m_Time), TimeUnitRaw);
    }

    // The raw file time (also the FILETIME form).
    constexpr std::uint64_t GetFileTime() const { return m_Time; }
    void SetFileTime(std::uint64_t time) { m_Time = time; }
    void AddRaw(std::uint64_t value) { m_Time += value; }
    void SubtractRaw(std::uint64_t value) { m_Time -= value; }

    // Add or subtract value units (int, unsigned, long, unsigned long, long long,
    // unsigned long long, double).
    template <TimeNumber T>
    void Add(T value, unsigned unit)
    {
        m_Time += static_cast<std::uint64_t>(time_units::CountFrom(value, unit));
    }
    template <TimeNumber T>
    void Subtract(T value, unsigned unit)
    {
        m_Time -= static_cast<std::uint64_t>(time_units::CountFrom(value, unit));
    }

    // Platform spans: an OLE span counts in whole seconds (days x 86400, plus
    // 5.787037037037037e-6 away from zero, truncated toward zero);
    // a CTimeSpan is whole seconds; a SYSTEMTIME is turned into a file time first
    // (false, and unchanged, when it is not a valid one).
    void AddOleSpan(const platform::OleDateTimeSpan& span);
    void SubtractOleSpan(const platform::OleDateTimeSpan& span);
    void AddCTimeSpan(std::int64_t seconds) { Add(seconds, TimeUnitSeconds); }
    void SubtractCTimeSpan(std::int64_t seconds) { Subtract(seconds, TimeUnitSeconds); }
    bool AddSystemTime(const platform::SystemTime& time);
    bool SubtractSystemTime(const platform::SystemTime& time);

    // Kind-qualified access. Double: ConversionUnset or ConversionDATE with days
    // read/write the OLE date in local time; ConversionImplicit reads/writes the
    // raw value in the unit. 64-bit integers: ConversionUnset and ConversionImplicit
    // read/write the raw value in the unit. Every other combination leaves the
    // output (or the timestamp) untouched and returns false.
    bool Get(double* out, unsigned unit, unsigned kind) const;
    bool Set(double value, unsigned unit, unsigned kind);
    bool Get(std::int64_t* out, unsigned unit, unsigned kind) const;
    bool Set(std::int64_t value, unsigned unit, unsigned kind);
    bool Get(std::uint64_t* out, unsigned unit, unsigned kind) const;
    bool Set(std::uint64_t value, unsigned unit, unsigned kind);

    // OLE date in local time. Reading gives an invalid date when the local
    // conversion fails; setting from a date that is not valid changes nothing.
    platform::OleDateTime GetOleDate() const;
    bool SetOleDate(const platform::OleDateTime& date);
    // CTime: seconds since 1970-01-01 UTC (time_t), rounded down to the second;
    // setting fails (unchanged) before 1601.
    std::time_t GetCTime() const { return platform::FileTimeToUnixTime(m_Time); }
    bool SetCTime(std::time_t seconds);
    // SYSTEMTIME in UTC, no local conversion.
    bool GetSystemTime(platform::SystemTime& out) const { return platform::FileTimeToSystemTime(m_Time, out); }
    bool SetSystemTime(const platform::SystemTime& time);

    // "<<NULL_TIME>>" for the null time, "<<MAX_TIME>>" for the maximum time,
    // otherwise the OLE date in local time through strftime (e.g. "%Y/%m/%d/%H:%M:%S").
    std::string Format(std::string_view format) const;
    // The OLE date's locale formatting (platform::kVarTimeValueOnly /
    // kVarDateValueOnly; localeName "" for the process locale), no special texts.
    std::string Format(unsigned flags, const std::string& localeName) const;
    // The OLE date formatted with string-table entry `formatId`, no special texts.
    std::string Format(unsigned formatId) const;

    // Member dumps: "m_Time" under "Time", 19 wide, the OLE date in local time
    // without the special texts.
    static const MemberDumpTable<Timestamp> s_MemberTable;

private:
    std::int64_t Signed() const { return static_cast<std::int64_t>(m_Time); }

    std::uint64_t m_Time = kNullTime;
};

inline constexpr Timestamp g_NullTime{};
inline constexpr Timestamp g_MinTime{};
inline constexpr Timestamp g_MaxTime = Timestamp::FromFileTime(Timestamp::kMaxTime);

// One tick of the monotonic clock in 100-ns units (clock_getres), or 10,000
// (1 ms) when the resolution cannot be had.
std::int64_t InitTimeCompareTolerance();
// Set once from InitTimeCompareTolerance during static initialisation.
extern const std::int64_t g_TimeCompareTolerance;

// "<<NULL_TIME>>", "<<MAX_TIME>>" or nullptr.
const char* GetSpecialTimeText(std::uint64_t value);

Timestamp AddToTimestamp(const Timestamp& t, const TimeSpan& span);
Timestamp SubtractFromTimestamp(const Timestamp& t, const TimeSpan& span);
// a - b.
TimeSpan SubtractTimestamps(const Timestamp& a, const Timestamp& b);
Timestamp GetCurrentTimestamp();
void SetTimestampToNow(Timestamp& t);

// t on the grid of `span` counted from 1601-01-01: mode 1 down, mode 2 up, any
// other mode to the nearer boundary (an exact half goes down). t is returned
// unchanged when the span is not positive, and for the null and maximum times.
Timestamp RoundTimestampToInterval(const Timestamp& t, const TimeSpan& span, int mode);

// Clock helpers: now as a UTC (or local) file time, as a broken-down time, as a
// local OLE date and as a CTime.
void GetCurrentFileTime(std::uint64_t& out, bool local);
void GetCurrentSystemTime(platform::SystemTime& out, bool local);
platform::OleDateTime GetCurrentOleDateTime();
std::time_t GetCurrentCTime();
