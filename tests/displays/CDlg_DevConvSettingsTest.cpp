// The settings dialog of the conversation and protocol tabs: how it shows a
// sample rate and time-out, what OK stores and what it refuses. Each dialog
// runs modally, driven by a DialogScript.
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>

#include <gtest/gtest.h>

#include <string>

#include "displays/CDlg_DevConvSettings.h"
#include "tests/support/DialogScript.h"

namespace {

// The title carries the object name that DialogFixture sets, so the two must change together; the
// scripts recognise the dialog by this text.
const QString kTitle = QStringLiteral("Settings: srv");

// Finds a control by its object name and its type. A control that was renamed or has another
// widget type counts as missing, and the failure then prints the name that was looked for.
template <typename Widget>
Widget* Control(QWidget* dialog, const char* name)
{
    auto* widget = dialog->findChild<Widget*>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
}

// Gives the dialog valid starting values. The rate of 10 is also what the tests expect to find
// unchanged when OK refuses an entry or doesn't touch the rate.
struct DialogFixture {
    DialogFixture()
    {
        dialog.m_ObjectName = "srv";
        dialog.m_SampleRate = 10;
        dialog.m_DataTimeout = 60;
        dialog.m_DataItems = 10;
    }
    CDlg_DevConvSettings dialog;
};

// Takes the root widget alone, so it can be handed to a script as a step as it is.
void PressCancel(QWidget* root)
{
    modal::PressButton(root, QStringLiteral("Cancel"));
}

// ---- How the sample rate is shown ----------------------------------------------------

struct ShownCase {
    const char* name;
    int sampleRate;
    const char* rate;
    const char* unit;
};

class ConvSettingsShownTest : public ::testing::TestWithParam<ShownCase> {};

// 5400 is no multiple of 3600 but is one of 60, so it shows as 90 minutes; 7200 is 2 hours; 61
// divides by neither and stays in seconds.
TEST_P(ConvSettingsShownTest, ShowsTheRateInTheLargestUnitThatDividesIt)
{
    const ShownCase& c = GetParam();
    DialogFixture f;
    f.dialog.m_SampleRate = c.sampleRate;
    QString rate, unit;
    {
        DialogScript script;
        // The step is registered before DoModal, which doesn't return until the dialog closes. It
        // copies the texts out while the controls are on screen, and has to close the dialog
        // itself or the test would hang.
        script.Expect(kTitle, [&](QWidget* dialog) {
            rate = Control<QLineEdit>(dialog, "sampleRate")->text();
            unit = Control<QComboBox>(dialog, "sampleRateUnit")->currentText();
            PressCancel(dialog);
        });
        f.dialog.DoModal();
    }
    EXPECT_EQ(rate.toStdString(), c.rate);
    EXPECT_EQ(unit.toStdString(), c.unit);
    EXPECT_FALSE(f.dialog.m_Accepted);
    // Cancel leaves the caller's rate as it was, although it was shown in another unit.
    EXPECT_EQ(f.dialog.m_SampleRate, c.sampleRate);
}

INSTANTIATE_TEST_SUITE_P(
    SampleRates, ConvSettingsShownTest,
    ::testing::Values(ShownCase{"FiveThousandFourHundredSecondsAs90Minutes", 5400, "90", "Minutes"},
                      ShownCase{"SevenThousandTwoHundredSecondsAs2Hours", 7200, "2", "Hours"},
                      ShownCase{"SixtyOneSecondsAs61Seconds", 61, "61", "Seconds"},
                      ShownCase{"TenSecondsAs10Seconds", 10, "10", "Seconds"}),
    [](const ::testing::TestParamInfo<ShownCase>& info) { return std::string(info.param.name); });

// The time-out in minutes shows as hours and minutes; the items as they are.
TEST(ConvSettings, ShowsTheTimeoutAsHoursAndMinutes)
{
    DialogFixture f;
    // 125 = 2 × 60 + 5, so the hours and minutes differ from each other and from the items, and
    // swapped controls would show.
    f.dialog.m_DataTimeout = 125;
    f.dialog.m_DataItems = 7;
    // None of the expected values is -1, so a step that never ran can't pass.
    int hours = -1, minutes = -1, items = -1;
    {
        DialogScript script;
        script.Expect(kTitle, [&](QWidget* dialog) {
            hours = Control<QSpinBox>(dialog, "timeoutHours")->value();
            minutes = Control<QSpinBox>(dialog, "timeoutMinutes")->value();
            items = Control<QSpinBox>(dialog, "items")->value();
            PressCancel(dialog);
        });
        f.dialog.DoModal();
    }
    EXPECT_EQ(hours, 2);
    EXPECT_EQ(minutes, 5);
    EXPECT_EQ(items, 7);
}

// ---- OK ------------------------------------------------------------------------------------

struct OkCase {
    // rate is the text typed and unit the index chosen in the unit list; sampleRate is the result
    // expected in seconds.
    const char* name;
    const char* rate;
    int unit;
    // 0: refused with "Sample rate cannot be 0".
    int sampleRate;
};

class ConvSettingsOkTest : public ::testing::TestWithParam<OkCase> {};

// A refusal is an error box, after which the dialog stays open (it is
// cancelled here) and the fields keep what the caller gave.
TEST_P(ConvSettingsOkTest, StoresTheRateInSecondsOrRefusesZero)
{
    const OkCase& c = GetParam();
    DialogFixture f;
    DialogScript script;
    script.Expect(kTitle, [&](QWidget* dialog) {
        Control<QLineEdit>(dialog, "sampleRate")->setText(QString::fromLatin1(c.rate));
        Control<QComboBox>(dialog, "sampleRateUnit")->setCurrentIndex(c.unit);
        modal::PressOk(dialog);
    });
    // A refusal needs two more steps in this order: the error box is confirmed, then the same
    // dialog, still open, is cancelled. Without the second one DoModal would not return.
    if (c.sampleRate == 0) {
        script.ExpectBox(modal::PressOk);
        script.ExpectAgain(kTitle, PressCancel);
    }
    f.dialog.DoModal();

    if (c.sampleRate == 0) {
        // The three are the dialog, the box and the dialog again, so index 1 is the box with the
        // message.
        ASSERT_EQ(script.GetSeen().size(), 3u);
        EXPECT_EQ(script.GetSeen()[1].text.toStdString(), "Sample rate cannot be 0");
        EXPECT_FALSE(f.dialog.m_Accepted);
        EXPECT_EQ(f.dialog.m_SampleRate, 10);
    } else {
        EXPECT_TRUE(f.dialog.m_Accepted);
        EXPECT_EQ(f.dialog.m_SampleRate, c.sampleRate);
    }
}

// These are positions in the dialog's unit list, passed to setCurrentIndex, so they have to follow
// the order of its entries.
constexpr int kSeconds = 0;
constexpr int kMinutes = 1;
constexpr int kHours = 2;

// The stored rate is the number times the unit, 90 × 60 = 5400 and 2 × 3600 = 7200. Text that is
// empty reads as 0 and takes the same way out as a typed 0.
INSTANTIATE_TEST_SUITE_P(
    Rates, ConvSettingsOkTest,
    ::testing::Values(OkCase{"ThirtySecondsStore30", "30", kSeconds, 30},
                      OkCase{"NinetyMinutesStore5400", "90", kMinutes, 5400},
                      OkCase{"TwoHoursStore7200", "2", kHours, 7200},
                      OkCase{"AZeroRateIsRefused", "0", kMinutes, 0},
                      OkCase{"ARateThatIsNoNumberIsRefusedAsZero", "", kSeconds, 0}),
    [](const ::testing::TestParamInfo<OkCase>& info) { return std::string(info.param.name); });

// OK hands back every control: view, measurement, counter, style, time-out
// as hours × 60 + minutes, and the items.
TEST(ConvSettings, OkHandsBackTheChoicesOfEveryControl)
{
    DialogFixture f;
    {
        DialogScript script;
        script.Expect(kTitle, [&](QWidget* dialog) {
            Control<QComboBox>(dialog, "trafficView")->setCurrentIndex(1);
            Control<QComboBox>(dialog, "trafficMeasure")->setCurrentIndex(1);
            // Looked up as QAbstractButton, the base class of push, radio and check buttons, so
            // the test doesn't depend on which of them it is. A click goes the way a user's would.
            Control<QAbstractButton>(dialog, "bytes")->click();
            Control<QComboBox>(dialog, "chartStyle")->setCurrentIndex(0);
            Control<QSpinBox>(dialog, "timeoutHours")->setValue(3);
            Control<QSpinBox>(dialog, "timeoutMinutes")->setValue(15);
            Control<QSpinBox>(dialog, "items")->setValue(42);
            modal::PressOk(dialog);
        });
        f.dialog.DoModal();
    }
    EXPECT_TRUE(f.dialog.m_Accepted);
    EXPECT_EQ(f.dialog.m_TrafficView, 1);
    EXPECT_EQ(f.dialog.m_TrafficMeasure, 1);
    EXPECT_EQ(f.dialog.m_TrafficType, 1);
    EXPECT_EQ(f.dialog.m_ChartStyle, 0);
    // 3 × 60 + 15 = 195 minutes, the reverse of how the time-out is split for display.
    EXPECT_EQ(f.dialog.m_DataTimeout, 195);
    EXPECT_EQ(f.dialog.m_DataItems, 42);
    // The rate was not touched: it was shown as 10 seconds and must come back as 10, so showing
    // and storing don't alter it.
    EXPECT_EQ(f.dialog.m_SampleRate, 10);
}

} // namespace
