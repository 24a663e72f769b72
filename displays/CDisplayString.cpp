// CDisplayString: number formats of the display views.
#include "displays/CDisplayString.h"

#include <cstdio>

void CDisplayString::FormatWithPercent(double value, double total)
{
    // A zero or negative operand gives 0 percent instead of a division by zero or a negative
    // share; 30 of 120 gives 25.
    const double percent = value > 0 && total > 0 ? value / total * 100.0 : 0.0;
    char buffer[96];
    // The width pads the value to at least nine characters, so 1500 of 6000 is written as five
    // spaces and then "1500 (25%)".
    std::snprintf(buffer, sizeof buffer, "%9.9g (%.0f%%)", value, percent);
    m_Text = buffer;
}

void CDisplayString::FormatValue(double value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%9.9g", value);
    m_Text = buffer;
}

void CDisplayString::FormatValueOrPercent(double value, double total, bool withPercent)
{
    if (withPercent)
        FormatWithPercent(value, total);
    else
        FormatValue(value);
}

void CDisplayString::FormatRate(double value, bool percentSign)
{
    // Large enough for any double written with two decimals.
    char buffer[400];
    // Both formats take the same single argument; 12.5 becomes "12.50", or "12.50%" with the sign.
    std::snprintf(buffer, sizeof buffer, percentSign ? "%.2f%%" : "%.2f", value);
    m_Text = buffer;
}

void CDisplayString::SetText(const std::string& text)
{
    m_Text = text;
}
