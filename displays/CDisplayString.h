// CDisplayString: the number formats of the display views' texts. A value
// is written "%9.9g", a value with its share of a total "%9.9g (%.0f%%)", a
// rate or a bandwidth use "%.2f" (with a percent sign when asked).
#pragma once

#include <QString>

#include <string>

class CDisplayString {
public:
    CDisplayString() = default;
    virtual ~CDisplayString() = default;

    // The value and its percentage of `total`; the percentage is 0 unless
    // both are above 0.
    void FormatWithPercent(double value, double total);
    void FormatValue(double value);
    void FormatValueOrPercent(double value, double total, bool withPercent);
    void FormatRate(double value, bool percentSign);
    void SetText(const std::string& text);

    const std::string& GetText() const { return m_Text; }
    QString ToQString() const { return QString::fromStdString(m_Text); }
    bool IsEmpty() const { return m_Text.empty(); }
    void Empty() { m_Text.clear(); }

    bool operator==(const CDisplayString& other) const { return m_Text == other.m_Text; }

private:
    std::string m_Text;
};
