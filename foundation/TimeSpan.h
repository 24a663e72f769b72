// TimeSpan: a signed duration in 100-ns units.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/TimeUnit.h"
#include "platform/DateTime.h"

class TimeSpan {
public:
    constexpr TimeSpan() = default;
    constexpr TimeSpan(const TimeSpan&) = default;
    constexpr TimeSpan& operator=(const TimeSpan&) = default;
    // count units (as Set(std::int64_t, unit)).
    constexpr TimeSpan(std::int64_t count, unsigned unit)
        : m_Span(time_units::CountFromSigned(count, unit))
    {
    }

    // 1 when this span is shorter than `other`, -1 when it is longer, 0 when equal
    // (the reverse of the usual sign, as every three-way compare of time values).
    int Compare(const TimeSpan& other) const
    {
        return m_Span < other.m_Span ? 1 : m_Span > other.m_Span ? -1 : 0;
    }

    // Exact ordering of the raw value, for sorting and for ordered containers.
    friend constexpr auto operator<=>(const TimeSpan&, const TimeSpan&) = default;
    friend constexpr bool operator==(const TimeSpan&, const TimeSpan&) = default;

    std::int64_t GetInUnits(unsigned unit) const { return time_units::CountToUnits(m_Span, unit); }
    double GetInUnitsAsDouble(unsigned unit) const { return time_units::CountToUnitsAsDouble(m_Span, unit); }

    void Assign(const TimeSpan& other) { m_Span = other.m_Span; }
    void Add(const TimeSpan& other) { m_Span = Wrap(Raw(m_Span) + Raw(other.m_Span)); }
    void Subtract(const TimeSpan& other) { m_Span = Wrap(Raw(m_Span) - Raw(other.m_Span)); }

    // Typed access in a unit (int, unsigned, long, unsigned long, long long,
    // unsigned long long, double).
    template <TimeNumber T>
    void Get(T* out, unsigned unit) const
    {
        *out = time_units::CountTo<T>(m_Span, unit);
    }
    template <TimeNumber T>
    void Set(T value, unsigned unit)
    {
        m_Span = time_units::CountFrom(value, unit);
    }
    template <TimeNumber T>
    void Add(T value, unsigned unit)
    {
        AddRaw(time_units::CountFrom(value, unit));
    }
    template <TimeNumber T>
    void Subtract(T value, unsigned unit)
    {
        SubtractRaw(time_units::CountFrom(value, unit));
    }

    // As a raw signed count of 100-ns units.
    constexpr std::int64_t GetRaw() const { return m_Span; }
    void SetRaw(std::int64_t value) { m_Span = value; }
    void AddRaw(std::int64_t value) { m_Span = Wrap(Raw(m_Span) + Raw(value)); }
    void SubtractRaw(std::int64_t value) { m_Span = Wrap(Raw(m_Span) - Raw(value)); }

    // As a FILETIME (the same 64 bits, unsigned).
    platform::FileTime GetFileTime() const { return Raw(m_Span); }
    void SetFileTime(platform::FileTime value) { m_Span = Wrap(value); }
    void AddFileTime(platform::FileTime value) { m_Span = Wrap(Raw(m_Span) + value); }
    void SubtractFileTime(platform::FileTime value) { m_Span = Wrap(Raw(m_Span) - value); }

    // As an OLE span (days as a double); setting rounds to the nearest 100-ns unit.
    platform::OleDateTimeSpan GetOleSpan() const;
    void SetOleSpan(const platform::OleDateTimeSpan& span);
    void AddOleSpan(const platform::OleDateTimeSpan& span);
    void SubtractOleSpan(const platform::OleDateTimeSpan& span);

    // As a CTimeSpan (whole seconds; reading truncates toward zero).
    std::int64_t GetCTimeSpan() const { return m_Span / platform::kTicksPerSecond; }
    void SetCTimeSpan(std::int64_t seconds) { Set(seconds, TimeUnitSeconds); }
    void AddCTimeSpan(std::int64_t seconds) { Add(seconds, TimeUnitSeconds); }
    void SubtractCTimeSpan(std::int64_t seconds) { Subtract(seconds, TimeUnitSeconds); }

    // As a SYSTEMTIME: the value taken as if it were a file time and broken down
    // (or built) by the file-time conversions. False when they refuse the value;
    // the span is then unchanged.
    bool GetSystemTime(platform::SystemTime& out) const;
    bool SetSystemTime(const platform::SystemTime& time);
    bool AddSystemTime(const platform::SystemTime& time);
    bool SubtractSystemTime(const platform::SystemTime& time);

    // The span in days as an OLE span, formatted (%D %H %M %S %%).
    std::string Format(std::string_view format) const;
    // The same with the format taken from string-table entry `formatId`.
    std::string Format(unsigned formatId) const;

private:
    static constexpr std::uint64_t Raw(std::int64_t value) { return static_cast<std::uint64_t>(value); }
    static constexpr std::int64_t Wrap(std::uint64_t value) { return static_cast<std::int64_t>(value); }

    std::int64_t m_Span = 0;
};

inline constexpr TimeSpan g_ZeroSpan{};
inline constexpr TimeSpan g_MaxSpan{0x7FFFFFFFFFFFFFFF, TimeUnitRaw};

// a - b.
TimeSpan SubtractTimeSpans(const TimeSpan& a, const TimeSpan& b);
// span x n (64-bit product, wrapping).
TimeSpan MultiplyTimeSpan(const TimeSpan& span, std::uint32_t n);
// span / n, truncated toward zero. Division by 0 returns the span unchanged.
TimeSpan DivideTimeSpan(const TimeSpan& span, int n);
TimeSpan DivideTimeSpan(const TimeSpan& span, unsigned int n);
