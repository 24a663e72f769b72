// MonitorDataItemDisplay: the display window through which an action trims
// the rows it reports: rows older than the span go, and the oldest rows go
// while more than the element count remain, but the first so many rows
// always stay.
#pragma once

#include <cstdint>

#include "foundation/TimeSpan.h"

class MonitorDataItemDisplay {
public:
    // No span, no rows spared, no count limit: inactive.
    MonitorDataItemDisplay() = default;
    MonitorDataItemDisplay(const TimeSpan& span, std::int32_t firstElement, std::int32_t elementCount)
        : m_Span(span)
        , m_FirstElement(firstElement)
        , m_ElementCount(elementCount)
    {
    }
    // A zero span.
    MonitorDataItemDisplay(std::int32_t firstElement, std::int32_t elementCount)
        : m_FirstElement(firstElement)
        , m_ElementCount(elementCount)
    {
    }
    MonitorDataItemDisplay(const MonitorDataItemDisplay&) = default;
    MonitorDataItemDisplay& operator=(const MonitorDataItemDisplay&) = default;

    void Copy(const MonitorDataItemDisplay& other) { *this = other; }
    void SetSpan(const TimeSpan& span) { m_Span = span; }
    void SetFirst(std::int32_t n) { m_FirstElement = n; }
    // A count of 0 means no count limit (-1).
    void SetCount(std::int32_t n) { m_ElementCount = n == 0 ? kAllElements : n; }

    const TimeSpan& GetSpan() const { return m_Span; }
    std::int32_t GetFirst() const { return m_FirstElement; }
    std::int32_t GetCount() const { return m_ElementCount; }
    bool HasSpan() const { return m_Span.GetRaw() > 0; }
    bool HasCount() const { return m_ElementCount != kAllElements; }
    // Trims anything: a positive span or a count limit.
    bool IsActive() const { return HasSpan() || HasCount(); }

    static constexpr std::int32_t kAllElements = -1;

private:
    // When positive, a row at least this old is trimmed.
    TimeSpan m_Span;
    // Rows that trimming leaves in place.
    std::int32_t m_FirstElement = 0;
    // The most rows kept; -1 = no limit.
    std::int32_t m_ElementCount = kAllElements;
};
