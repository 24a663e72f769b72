// The number formats of the display views.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "displays/CDisplayString.h"

namespace {

struct PercentCase {
    const char* m_Name;
    double m_Value;
    double m_Total;
    const char* m_Text;
};

// Values are padded on the left to nine characters, so 550 gets six spaces. 550 of 1060 is 51.9%,
// which reads 52%. The last value has twelve digits, too many for nine significant ones, so it
// turns to exponent form, and its fourteen characters run past the padding.
const PercentCase kPercentCases[] = {
    {"AShareIsRounded", 550, 1060, "      550 (52%)"},
    {"AZeroTotalGivesZeroPercent", 550, 0, "      550 (0%)"},
    {"AZeroValueGivesZeroPercent", 0, 1060, "        0 (0%)"},
    {"ANegativeValueGivesZeroPercent", -5, 100, "       -5 (0%)"},
    {"ALargeValueKeepsNineDigits", 123456789012.0, 123456789012.0, "1.23456789e+11 (100%)"},
};

class DisplayStringPercentTest : public ::testing::TestWithParam<PercentCase> {};

} // namespace

TEST_P(DisplayStringPercentTest, WritesTheValueWithItsShare)
{
    CDisplayString text;
    text.FormatWithPercent(GetParam().m_Value, GetParam().m_Total);
    EXPECT_EQ(text.GetText(), GetParam().m_Text);
}

// Googletest accepts letters, digits and underscores in these names, and each must be unique
// within the suite.
INSTANTIATE_TEST_SUITE_P(Values, DisplayStringPercentTest, ::testing::ValuesIn(kPercentCases),
                         [](const auto& info) { return std::string(info.param.m_Name); });

TEST(DisplayString, WritesValuesAndRatesInTheirFormats)
{
    CDisplayString text;
    text.FormatValue(106000);
    EXPECT_EQ(text.GetText(), "   106000");
    text.FormatValueOrPercent(300, 1060, false);
    EXPECT_EQ(text.GetText(), "      300");
    text.FormatValueOrPercent(300, 1060, true);
    EXPECT_EQ(text.GetText(), "      300 (28%)");
    text.FormatRate(0.7272, true);
    EXPECT_EQ(text.GetText(), "0.73%");
    text.FormatRate(12.5, false);
    EXPECT_EQ(text.GetText(), "12.50");
    // Written out in full, the largest double has 309 digits before the point; a percent sign at
    // the end shows the text was not cut short.
    text.FormatRate(std::numeric_limits<double>::max(), true);
    EXPECT_EQ(text.GetText().back(), '%');
}
