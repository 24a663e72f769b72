// The trend settings dialog: how it shows an update rate and review period,
// what OK stores and what it refuses, and the enabling rules of its
// controls. Each dialog runs modally, driven by a DialogScript.
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QSpinBox>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "displays/CDlg_DevTrendSettings.h"
#include "tests/support/DialogScript.h"

namespace {

// The fixture gives the dialog this title and each script step asks for it, so sharing one
// constant keeps the two equal.
const QString kTitle = QStringLiteral("Settings: srv");

// Finds a descendant by widget type and object name together, so a control that keeps its name but
// changes its class fails here too. EXPECT is used because gtest's ASSERT macros need a function
// that returns void; the name goes into the failure message to tell which lookup missed.
template <typename Widget>
Widget* Control(QWidget* dialog, const char* name)
{
    auto* widget = dialog->findChild<Widget*>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
}

// A dialog with settings that pass OK unchanged.
struct DialogFixture {
    // A rate of 10 seconds and 60 samples make a review period of 600 seconds, well above the
    // rate, and neither axis limit is zero. A test that changes one of these must keep those
    // relations if it expects OK to succeed.
    DialogFixture()
    {
        dialog.m_Title = kTitle.toStdString();
        dialog.m_UpdateRate = 10;
        dialog.m_SampleSize = 60;
        dialog.m_PacketScale = 100;
        dialog.m_ByteScale = 10000;
        dialog.m_PlotLimit = 12;
    }
    CDlg_DevTrendSettings dialog;
};

// Has the signature of a script step, so it can be handed to the script directly as well as called
// from inside another step.
void PressCancel(QWidget* root)
{
    modal::PressButton(root, QStringLiteral("Cancel"));
}

// ---- How the update rate and review period are shown -----------------------------------

struct ShownCase {
    // Becomes the last part of the gtest name, so it must be unique within the suite and hold only
    // letters, digits and underscores.
    const char* name;
    int updateRate;
    // A number of samples, not a duration: the review period shown is this times the update rate
    // in seconds.
    int sampleSize;
    const char* rate;
    const char* rateUnit;
    const char* review;
    const char* reviewUnit;
};

class TrendSettingsShownTest : public ::testing::TestWithParam<ShownCase> {};

// The script only copies the four texts while the dialog is up; they are compared after DoModal
// has returned. Cancel closes it, so the same run also shows that cancelling leaves m_Accepted
// false.
TEST_P(TrendSettingsShownTest, ShowsTheRateAndPeriodInTheirLargestWholeUnit)
{
    const ShownCase& c = GetParam();
    DialogFixture f;
    f.dialog.m_UpdateRate = c.updateRate;
    f.dialog.m_SampleSize = c.sampleSize;
    QString rate, rateUnit, review, reviewUnit;
    {
        // The step must be registered before DoModal, which does not return until something closes
        // the dialog. The braces end the script's life before the checks.
        DialogScript script;
        script.Expect(kTitle, [&](QWidget* dialog) {
            rate = Control<QLineEdit>(dialog, "sampleRate")->text();
            rateUnit = Control<QComboBox>(dialog, "sampleRateUnit")->currentText();
            review = Control<QLineEdit>(dialog, "reviewPeriod")->text();
            reviewUnit = Control<QComboBox>(dialog, "reviewPeriodUnit")->currentText();
            PressCancel(dialog);
        });
        f.dialog.DoModal();
    }
    EXPECT_EQ(rate.toStdString(), c.rate);
    EXPECT_EQ(rateUnit.toStdString(), c.rateUnit);
    EXPECT_EQ(review.toStdString(), c.review);
    EXPECT_EQ(reviewUnit.toStdString(), c.reviewUnit);
    EXPECT_FALSE(f.dialog.m_Accepted);
}

// The period is the rate times the samples, and each value takes the largest unit that divides it
// without a remainder. 3660 s is 61 whole minutes but no whole hour, while 3660 * 60 = 219600 s is
// exactly 61 hours. 90 * 40 = 3600 s gives 1 hour, but 30 * 3 = 90 s stays in seconds. Zero
// divides by every unit, yet it must come out as seconds.
INSTANTIATE_TEST_SUITE_P(
    UpdateRates, TrendSettingsShownTest,
    ::testing::Values(ShownCase{"ThreeThousandSixHundredSixtySecondsAs61Minutes", 3660, 60, "61", "Minutes", "61",
                                "Hours"},
                      ShownCase{"NinetySecondsAs90Seconds", 90, 40, "90", "Seconds", "1", "Hours"},
                      ShownCase{"SevenThousandTwoHundredSecondsAs2Hours", 7200, 12, "2", "Hours", "24", "Hours"},
                      ShownCase{"AReviewPeriodNotWholeInMinutesInSeconds", 30, 3, "30", "Seconds", "90", "Seconds"},
                      ShownCase{"ANoRateAsZeroSeconds", 0, 0, "0", "Seconds", "0", "Seconds"}),
    [](const ::testing::TestParamInfo<ShownCase>& info) { return std::string(info.param.name); });

// ---- OK ------------------------------------------------------------------------------------

struct OkCase {
    const char* name;
    const char* rate;
    // An index into the unit box, one of kSeconds, kMinutes or kHours, and not a factor.
    int rateUnit;
    const char* review;
    int reviewUnit;
    const char* packetScale;
    // Null: accepted.
    const char* refusal;
    // The rate expected in seconds whatever unit was typed, so 1 minute is stored as 60. Refused
    // cases never read this or sampleSize and carry 0 in both.
    int updateRate;
    int sampleSize;
};

class TrendSettingsOkTest : public ::testing::TestWithParam<OkCase> {};

// A refusal is an error box, after which the dialog stays open (it is
// cancelled here) and the fields keep what the caller gave.
TEST_P(TrendSettingsOkTest, StoresTheRateAndSampleSizeOrRefuses)
{
    const OkCase& c = GetParam();
    DialogFixture f;
    DialogScript script;
    script.Expect(kTitle, [&](QWidget* dialog) {
        // QLineEdit does not run a validator on setText, so a text such as "ten" reaches the OK
        // handling whatever typing the field would allow.
        Control<QLineEdit>(dialog, "sampleRate")->setText(QString::fromLatin1(c.rate));
        Control<QComboBox>(dialog, "sampleRateUnit")->setCurrentIndex(c.rateUnit);
        Control<QLineEdit>(dialog, "reviewPeriod")->setText(QString::fromLatin1(c.review));
        Control<QComboBox>(dialog, "reviewPeriodUnit")->setCurrentIndex(c.reviewUnit);
        Control<QLineEdit>(dialog, "packetScale")->setText(QString::fromLatin1(c.packetScale));
        modal::PressOk(dialog);
    });
    // A refused OK needs two more steps: one dismisses the error box, the other cancels the dialog
    // that is still open. Without the last one nothing would close it and DoModal would not
    // return.
    if (c.refusal != nullptr) {
        script.ExpectBox(modal::PressOk);
        script.ExpectAgain(kTitle, PressCancel);
    }
    f.dialog.DoModal();

    if (c.refusal != nullptr) {
        // Dialog, error box, dialog again. This is an ASSERT because the next line reads entry 1,
        // the box, and must not index past the end.
        ASSERT_EQ(script.GetSeen().size(), 3u);
        EXPECT_EQ(script.GetSeen()[1].text.toStdString(), c.refusal);
        EXPECT_FALSE(f.dialog.m_Accepted);
        // 10 and 60 are the fixture's values, so a refusal must not leave a half-stored result,
        // such as a new rate beside the old sample size.
        EXPECT_EQ(f.dialog.m_UpdateRate, 10);
        EXPECT_EQ(f.dialog.m_SampleSize, 60);
    } else {
        EXPECT_TRUE(f.dialog.m_Accepted);
        EXPECT_EQ(f.dialog.m_UpdateRate, c.updateRate);
        EXPECT_EQ(f.dialog.m_SampleSize, c.sampleSize);
    }
}

// Positions in both unit boxes; reordering the entries of either box would make the cases below
// test other durations.
constexpr int kSeconds = 0;
constexpr int kMinutes = 1;
constexpr int kHours = 2;
// Compared character by character with the text of the error box.
constexpr const char* kRateNotBelow = "Sample rate must be less than Review Period";
constexpr const char* kTooManySamples = "Review Period cannot hold more than 360000 samples";

INSTANTIATE_TEST_SUITE_P(
    RatesAndPeriods, TrendSettingsOkTest,
    ::testing::Values(
        OkCase{"TenSecondsOverAnHourStore360Samples", "10", kSeconds, "1", kHours, "100", nullptr, 10, 360},
        OkCase{"OneMinuteOver120SecondsStoresTwoSamples", "1", kMinutes, "120", kSeconds, "100", nullptr, 60, 2},
        OkCase{"HundredMinutesOverAnHourIsRefused", "100", kMinutes, "1", kHours, "100", kRateNotBelow, 0, 0},
        OkCase{"OneMinuteOverSixtySecondsIsRefused", "1", kMinutes, "60", kSeconds, "100", kRateNotBelow, 0, 0},
        OkCase{"AReviewPeriodOfOneAndAHalfSamplesIsRefused", "1", kMinutes, "90", kSeconds, "100", kRateNotBelow, 0,
               0},
        OkCase{"AZeroSampleRateIsRefused", "0", kSeconds, "1", kHours, "100", "Sample rate cannot be 0", 0, 0},
        OkCase{"ASampleRateThatIsNoNumberIsRefusedAsZero", "ten", kSeconds, "1", kHours, "100",
               "Sample rate cannot be 0", 0, 0},
        OkCase{"AZeroReviewPeriodIsRefused", "10", kSeconds, "0", kHours, "100", "Review period cannot be 0", 0, 0},
        OkCase{"AZeroAxisLimitIsRefused", "10", kSeconds, "1", kHours, "0", "Axis height must be non-zero", 0, 0},
        OkCase{"OneSecondOverAHundredHoursStores360000Samples", "1", kSeconds, "100", kHours, "100", nullptr, 1,
               360000},
        OkCase{"OneSecondOverAHundredAndOneHoursIsRefused", "1", kSeconds, "101", kHours, "100", kTooManySamples, 0,
               0},
        OkCase{"OneSecondOverTheLongestTypedReviewIsRefused", "1", kSeconds, "596523", kHours, "100",
               kTooManySamples, 0, 0}),
    [](const ::testing::TestParamInfo<OkCase>& info) { return std::string(info.param.name); });

// ---- The other controls -------------------------------------------------------------

// Plot Top shows the plot limit for "no choice" (0) and ranges up to it; OK
// hands back the choice, the checks and the chosen style and data type.
TEST(TrendSettings, OkHandsBackTheChoicesOfEveryControl)
{
    DialogFixture f;
    f.dialog.m_MaxPlots = 0;
    // Above QSpinBox's default maximum of 99, so both 100s below can only appear if the dialog
    // sets the range itself, and does so before the value.
    f.dialog.m_PlotLimit = 100;
    int plotTop = 0, plotTopMaximum = 0;
    {
        DialogScript script;
        script.Expect(kTitle, [&](QWidget* dialog) {
            auto* spin = Control<QSpinBox>(dialog, "plotTop");
            plotTop = spin->value();
            plotTopMaximum = spin->maximum();
            Control<QComboBox>(dialog, "chartStyle")->setCurrentIndex(4);
            // Looked up by the button base class, since click() is all the test needs from it.
            Control<QAbstractButton>(dialog, "size")->click();
            Control<QCheckBox>(dialog, "thickLines")->click();
            Control<QCheckBox>(dialog, "multipleTrends")->click();
            Control<QCheckBox>(dialog, "chartPrint")->click();
            modal::PressOk(dialog);
        });
        f.dialog.DoModal();
    }
    EXPECT_EQ(plotTop, 100);
    EXPECT_EQ(plotTopMaximum, 100);
    EXPECT_TRUE(f.dialog.m_Accepted);
    // The 0 that came in is not restored: OK stores the number the spin box showed.
    EXPECT_EQ(f.dialog.m_MaxPlots, 100);
    EXPECT_EQ(f.dialog.m_ChartStyle, 4);
    EXPECT_EQ(f.dialog.m_DataType, 2);
    EXPECT_TRUE(f.dialog.m_ThickLines);
    EXPECT_EQ(f.dialog.m_ViewType, 1);
    EXPECT_TRUE(f.dialog.m_ChartPrint);
    // Nobody touched the rate or period, so these two made the round trip through the displayed
    // texts and units: 600 s is shown as a period and divided by 10 again.
    EXPECT_EQ(f.dialog.m_UpdateRate, 10);
    EXPECT_EQ(f.dialog.m_SampleSize, 60);
}

// The axis limits are read-only while "Auto Scale" is checked.
TEST(TrendSettings, AutoScaleMakesTheAxisLimitsReadOnly)
{
    DialogFixture f;
    f.dialog.m_AutoScale = true;
    // Both start at the opposite of what is expected, so a script step that never ran would fail
    // the checks.
    bool readOnlyAtStart = false, readOnlyAfterClick = true;
    {
        DialogScript script;
        script.Expect(kTitle, [&](QWidget* dialog) {
            // Here both fields must be read-only, hence the "and"; after the click one field still
            // read-only is enough to fail, hence the "or" below.
            readOnlyAtStart = Control<QLineEdit>(dialog, "packetScale")->isReadOnly()
                && Control<QLineEdit>(dialog, "byteScale")->isReadOnly();
            Control<QCheckBox>(dialog, "autoScale")->click();
            readOnlyAfterClick = Control<QLineEdit>(dialog, "packetScale")->isReadOnly()
                || Control<QLineEdit>(dialog, "byteScale")->isReadOnly();
            modal::PressOk(dialog);
        });
        f.dialog.DoModal();
    }
    EXPECT_TRUE(readOnlyAtStart);
    EXPECT_FALSE(readOnlyAfterClick);
    EXPECT_FALSE(f.dialog.m_AutoScale);
}

// A network's trend draws one line for the whole interface: "Multiple
// Trends" is greyed there and its stored choice comes back unchanged; a
// device's trend offers it.
TEST(TrendSettings, MultipleTrendsIsGreyedForANetworkAndKeepsItsStoredChoice)
{
    for (const bool network : {false, true}) {
        DialogFixture f;
        f.dialog.m_IsNetworkTrend = network;
        // Stored as 1 so that a greyed box written back as unchecked would show up as a 0.
        f.dialog.m_ViewType = 1;
        // Starts at the wrong answer for each round, since a device expects true and a network
        // false.
        bool enabled = network;
        {
            DialogScript script;
            script.Expect(kTitle, [&](QWidget* dialog) {
                enabled = Control<QCheckBox>(dialog, "multipleTrends")->isEnabled();
                modal::PressOk(dialog);
            });
            f.dialog.DoModal();
        }
        EXPECT_EQ(enabled, !network) << (network ? "network" : "device");
        EXPECT_TRUE(f.dialog.m_Accepted);
        EXPECT_EQ(f.dialog.m_ViewType, 1) << (network ? "network" : "device");
    }
}

// "Load View from History" enables "Include current data" and "Start";
// "Finish" only while current data is not included.
TEST(TrendSettings, TheHistoryChecksEnableTheirFields)
{
    DialogFixture f;
    struct Enabled {
        bool include, start, finish;
        bool operator==(const Enabled&) const = default;
    };
    // One snapshot for the opening state and one after each click, in that order.
    std::vector<Enabled> seen;
    {
        DialogScript script;
        script.Expect(kTitle, [&](QWidget* dialog) {
            const auto note = [&] {
                seen.push_back({Control<QCheckBox>(dialog, "includeCurrent")->isEnabled(),
                                Control<QDateTimeEdit>(dialog, "start")->isEnabled(),
                                Control<QDateTimeEdit>(dialog, "finish")->isEnabled()});
            };
            note();
            Control<QCheckBox>(dialog, "loadHistory")->click();
            note();
            // click() does nothing on a disabled button, so this depends on the history check
            // having been clicked first.
            Control<QCheckBox>(dialog, "includeCurrent")->click();
            note();
            modal::PressOk(dialog);
        });
        f.dialog.DoModal();
    }
    // The middle entry shows "Finish" enabled, which proves that the last click, and not the
    // first, turns it off.
    const std::vector<Enabled> expected = {{false, false, false}, {true, true, true}, {true, true, false}};
    EXPECT_TRUE(seen == expected);
    EXPECT_TRUE(f.dialog.m_LoadHistory);
    EXPECT_TRUE(f.dialog.m_IncludeCurrent);
}

} // namespace
