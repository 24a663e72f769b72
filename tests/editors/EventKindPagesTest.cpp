// The main pages of the event kinds: which page each kind gets, the
// threshold's ranges and texts of every page, and what each page puts into
// the event record (and from there into CFGDEVICEEVENT) when the user
// changes its controls.
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QRadioButton>
#include <QSpinBox>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "EditorsTestSupport.h"
#include "config/CCfgEvent.h"
#include "config/CConfig.h"
#include "editors/EventKindPages.h"
#include "editors/EventPage.h"
#include "foundation/Schedule.h"

namespace event_kind_pages_test {

using platform::OleDateTime;

// Finds a control by its decimal id as object name and by its type, so a control of another class
// counts as missing. EXPECT is used because a function with a return value cannot use ASSERT.
template <typename T>
T* Control(QWidget& page, int id)
{
    T* control = page.findChild<T*>(QString::number(id));
    EXPECT_NE(control, nullptr) << "no control " << id;
    return control;
}

// Searching for a plain QWidget finds a control of whatever class, so an id listed as absent may
// not turn up as another kind of widget either.
bool HasControl(QWidget& page, int id)
{
    return page.findChild<QWidget*>(QString::number(id)) != nullptr;
}

// Picks a combo entry as the user does.
void Choose(QComboBox& combo, int index)
{
    // setCurrentIndex does not emit activated, which Qt keeps for choices by the user, so the
    // signal is sent by hand. The index is set first so that a handler reading the combo sees the
    // new entry.
    combo.setCurrentIndex(index);
    Q_EMIT combo.activated(index);
}

std::vector<std::string> LabelTexts(QWidget& page)
{
    std::vector<std::string> texts;
    for (const QLabel* label : page.findChildren<QLabel*>())
        texts.push_back(label->text().toStdString());
    return texts;
}

std::vector<std::string> ComboTexts(QComboBox& combo)
{
    std::vector<std::string> texts;
    for (int i = 0; i < combo.count(); ++i)
        texts.push_back(combo.itemText(i).toStdString());
    return texts;
}

// The page of `kind`, loaded from `record`.
std::unique_ptr<EventPage> OpenPage(int kind, CCfgEvent& record)
{
    // The kind goes into the record before the page is made, so both agree. The result is null for
    // a kind without a main page. The page refers to the record, so callers declare the record
    // first and it outlives the page.
    record.SetKind(kind);
    std::unique_ptr<EventPage> page = CreateMainEventPage(kind, record);
    if (page != nullptr)
        page->OnInitialUpdate();
    return page;
}

std::string Text(const OleDateTime& value)
{
    // Dates are compared as text to the second, which avoids comparing the fractions of a day
    // behind them.
    return value.Format("%Y-%m-%d %H:%M:%S");
}

// ---- Which page each kind gets --------------------------------------------------------

struct KindCase {
    int kind;
    const char* page; // the page's class, or null for none
};

class MainPageOfKind : public ::testing::TestWithParam<KindCase> {};

// The class name comes from Qt's meta object, so the test needs no header for the single page
// classes. The page is only created here, not loaded.
TEST_P(MainPageOfKind, IsTheKindsPageOrNone)
{
    CCfgDeviceEvent record;
    std::unique_ptr<EventPage> page = CreateMainEventPage(GetParam().kind, record);
    if (GetParam().page == nullptr) {
        EXPECT_EQ(page, nullptr);
        return;
    }
    ASSERT_NE(page, nullptr);
    EXPECT_STREQ(page->metaObject()->className(), GetParam().page);
}

// Kinds above 1000 get the page of the kind 1000 lower: 1004 has the one of 4, and 1012 the one of
// 12. 1013 and 1014 have none, and 0, 16, 1000, 1015 and -1 lie just outside the two ranges.
INSTANTIATE_TEST_SUITE_P(
    EventKinds, MainPageOfKind,
    ::testing::Values(KindCase{1, "EventPSTrafficVolume"}, KindCase{2, "EventPSTrafficVolume"},
                      KindCase{3, "EventPSTrafficRate"}, KindCase{4, "EventPSTrafficRate"},
                      KindCase{5, "EventPSTrafficUtilization"}, KindCase{6, "EventPSTrafficUtilization"},
                      KindCase{7, "EventPSBaselineVolume"}, KindCase{8, "EventPSBaselineVolume"},
                      KindCase{9, "EventPSBaselineRate"}, KindCase{10, "EventPSBaselineRate"},
                      KindCase{11, "EventPSBaselineUtilization"}, KindCase{12, "EventPSBaselineUtilization"},
                      KindCase{13, "EventPSDeviceResponseSlow"}, KindCase{14, "EventPSDeviceResponseFail"},
                      KindCase{15, "EventPSDeviceResponseRestored"}, KindCase{1001, "EventPSTrafficVolume"},
                      KindCase{1004, "EventPSTrafficRate"}, KindCase{1012, "EventPSBaselineUtilization"},
                      KindCase{1013, nullptr}, KindCase{1014, nullptr}, KindCase{0, nullptr},
                      KindCase{16, nullptr}, KindCase{1000, nullptr}, KindCase{1015, nullptr},
                      KindCase{-1, nullptr}),
    [](const ::testing::TestParamInfo<KindCase>& info) {
        // A test name may not contain a minus sign, so kind -1 becomes "KindMinus1GetsNone".
        const std::string kind = (info.param.kind < 0 ? "Minus" : "") + std::to_string(std::abs(info.param.kind));
        return "Kind" + kind + (info.param.page != nullptr ? std::string("Gets") + info.param.page : "GetsNone");
    });

// ---- The controls of each page --------------------------------------------------------

struct PageCase {
    const char* name;
    int kind;
    int thresholdId;
    // Values set directly, as by typing, may use this whole range.
    int minimum, maximum;     // what the threshold accepts
    // The arrows can have narrower limits than typing. The volume page accepts up to 100000, but
    // its arrows stop at 32767.
    int stepLow, stepHigh;    // where its arrows stop
    std::vector<std::string> labels;
    std::vector<int> present; // further controls the page has
    std::vector<int> absent;  // and those it has not
};

// The controls shared by the traffic and baseline pages: packets and bytes (1048, 1049), the
// sample time (1117), and the frequency's kind and time (1135, 1119).
const std::vector<int> kTrafficIds = {1048, 1049, 1117, 1135, 1119};

class EventKindPageControls : public ::testing::TestWithParam<PageCase> {};

TEST_P(EventKindPageControls, ShowTheThresholdWithItsRangesAndTheFurtherControls)
{
    const PageCase& c = GetParam();
    CCfgDeviceEvent record;
    std::unique_ptr<EventPage> page = OpenPage(c.kind, record);
    ASSERT_NE(page, nullptr);

    auto* threshold = Control<QSpinBox>(*page, c.thresholdId);
    ASSERT_NE(threshold, nullptr);
    EXPECT_EQ(threshold->minimum(), c.minimum);
    EXPECT_EQ(threshold->maximum(), c.maximum);
    // The arrows stop at their own limit, which typing may pass.
    threshold->setValue(c.stepHigh - 1);
    threshold->stepBy(1);
    EXPECT_EQ(threshold->value(), c.stepHigh);
    threshold->stepBy(1);
    EXPECT_EQ(threshold->value(), c.stepHigh);
    // Where the lower limit is 1, as for the slow response page, a step down must not reach 0.
    threshold->setValue(c.stepLow);
    threshold->stepBy(-1);
    EXPECT_EQ(threshold->value(), c.stepLow);

    // The page may have more labels than those listed; only a listed one that is missing fails,
    // and its text has to match exactly.
    const std::vector<std::string> labels = LabelTexts(*page);
    for (const std::string& label : c.labels)
        EXPECT_NE(std::find(labels.begin(), labels.end(), label), labels.end()) << "no label \"" << label << "\"";
    for (int id : c.present)
        EXPECT_TRUE(HasControl(*page, id)) << "no control " << id;
    for (int id : c.absent)
        EXPECT_FALSE(HasControl(*page, id)) << "unexpected control " << id;
}

// The first list is taken by value, so kTrafficIds itself stays unchanged when a case adds to it.
std::vector<int> Join(std::vector<int> a, const std::vector<int>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The threshold's id depends on the page: 1065 for traffic volume and traffic utilization, 1121
// for the others. An id can therefore be the threshold in one case and be listed as absent in
// another, as 1121 is for traffic volume.
INSTANTIATE_TEST_SUITE_P(
    NinePages, EventKindPageControls,
    ::testing::Values(
        PageCase{"TrafficVolume", 1, 1065, 0, 100000, 0, 32767, {"per Second", "Sample", "Frequency"}, kTrafficIds,
                 {1115, 1116, 1136, 1073, 1125, 1121}},
        PageCase{"TrafficRate", 3, 1121, 0, 100, 0, 100, {"%"}, Join(kTrafficIds, {1115, 1116, 1073}),
                 {1136, 1125, 1065}},
        PageCase{"TrafficUtilization", 5, 1065, 0, 100000, 0, 100, {"%"}, Join(kTrafficIds, {1115, 1116}),
                 {1136, 1073, 1125}},
        PageCase{"BaselineVolume", 7, 1121, 0, 1024, 0, 1024, {"per Second"},
                 Join(kTrafficIds, {1115, 1116, 1136, 1073}), {1125}},
        PageCase{"BaselineRate", 9, 1121, 0, 100000, 0, 1000, {"%"}, Join(kTrafficIds, {1115, 1116, 1136, 1073}),
                 {1125}},
        PageCase{"BaselineUtilization", 11, 1121, 0, 100, 0, 100, {"%"},
                 Join(kTrafficIds, {1115, 1116, 1136, 1073}), {1125}},
        PageCase{"DeviceResponseSlow", 13, 1121, 1, 30000, 1, 30000, {"Milleseconds", "Number of failures"}, {1125},
                 Join(kTrafficIds, {1115, 1136, 1073})},
        PageCase{"DeviceResponseFail", 14, 1121, 1, 1024, 1, 100, {"Number of failures"}, {},
                 Join(kTrafficIds, {1125, 1115, 1136, 1073})},
        PageCase{"DeviceResponseRestored", 15, 1121, 0, 1024, 0, 100, {"Number of successful responses"}, {},
                 Join(kTrafficIds, {1125, 1115, 1136, 1073})}),
    [](const ::testing::TestParamInfo<PageCase>& info) { return std::string(info.param.name); });

TEST(EventKindPageTexts, NameTheFrequencyAndBaselineKindsAndTheChoices)
{
    CCfgDeviceEvent volumeRecord;
    std::unique_ptr<EventPage> volume = OpenPage(1, volumeRecord);
    EXPECT_EQ(ComboTexts(*Control<QComboBox>(*volume, 1135)),
              (std::vector<std::string>{"Every hh:mm", "Daily at", "Weekly on", "Monthly on", "Yearly on"}));
    EXPECT_EQ(Control<QRadioButton>(*volume, 1048)->text(), "Packets");
    EXPECT_EQ(Control<QRadioButton>(*volume, 1049)->text(), "Bytes");

    CCfgDeviceEvent baselineRecord;
    std::unique_ptr<EventPage> baseline = OpenPage(8, baselineRecord);
    // The last entry reads "Annual on" here but "Yearly on" on the volume page, so the two lists
    // cannot be shared.
    EXPECT_EQ(ComboTexts(*Control<QComboBox>(*baseline, 1135)),
              (std::vector<std::string>{"Every hh:mm", "Daily at", "Weekly on", "Monthly on", "Annual on"}));
    // Blanks count in these comparisons: the first entry starts with one, and the text "Floating "
    // below ends with one.
    EXPECT_EQ(ComboTexts(*Control<QComboBox>(*baseline, 1136)),
              (std::vector<std::string>{" hh:mm ago", "1 Day ago at", "1 Week ago at", "1 Month ago at",
                                        "1 year ago at", "This Date/Time"}));
    EXPECT_EQ(Control<QRadioButton>(*baseline, 1115)->text(), "Fixed Sample");
    EXPECT_EQ(Control<QRadioButton>(*baseline, 1116)->text(), "Floating ");

    CCfgDeviceEvent rateRecord;
    std::unique_ptr<EventPage> rate = OpenPage(3, rateRecord);
    // Ids 1115 and 1116 are used by several pages, each with its own pair of choices, so their
    // meaning depends on the event's kind.
    EXPECT_EQ(Control<QRadioButton>(*rate, 1115)->text(), "Last Sample");
    EXPECT_EQ(Control<QRadioButton>(*rate, 1116)->text(), "Sample from ");

    CCfgDeviceEvent utilizationRecord;
    std::unique_ptr<EventPage> utilization = OpenPage(6, utilizationRecord);
    EXPECT_EQ(Control<QRadioButton>(*utilization, 1115)->text(), "Network Bandwidth");
    EXPECT_EQ(Control<QRadioButton>(*utilization, 1116)->text(), "Current Usage");
}

// ---- Schedules --------------------------------------------------------------------------

struct FrequencyCase {
    const char* name;
    int index;
    // The year of the stored date tells which kind of schedule it is: 1899 plus the entry's index,
    // so "Weekly on" at index 2 is 1901.
    int year;
    const char* format; // the date control's format in Qt's notation
};

class FrequencyKindChoice : public ::testing::TestWithParam<FrequencyCase> {};

TEST_P(FrequencyKindChoice, SetsTheYearAndTheControlsFormatAndIsSaved)
{
    const FrequencyCase& c = GetParam();
    CCfgDeviceEvent record;
    // 1903 makes the page open on entry 4. With a date in June, even choosing entry 4 again has a
    // visible effect, as the date goes back to January 1.
    record.SetFrequency(OleDateTime(1903, 6, 15, 12, 0, 0));
    std::unique_ptr<EventPage> page = OpenPage(1, record);
    auto* combo = Control<QComboBox>(*page, 1135);
    auto* edit = Control<QDateTimeEdit>(*page, 1119);
    ASSERT_EQ(combo->currentIndex(), 4);

    Choose(*combo, c.index);
    EXPECT_EQ(combo->currentIndex(), c.index);
    EXPECT_EQ(edit->displayFormat().toStdString(), c.format);
    // Choosing a kind starts its year at January 1, except for the weekly one, which starts at
    // 1901-01-06. That day is a Sunday, so the days after it give the other weekdays.
    EXPECT_EQ(edit->date(), QDate(c.year, 1, c.year == 1901 ? 6 : 1));
    page->SaveSettings();
    platform::SystemTime fields{};
    ASSERT_TRUE(record.GetFrequency().GetAsSystemTime(fields));
    // The year has to survive the save, since without it the schedule would be read back as
    // another kind.
    EXPECT_EQ(fields.year, c.year);
}

INSTANTIATE_TEST_SUITE_P(FiveKinds, FrequencyKindChoice,
                         ::testing::Values(FrequencyCase{"EveryInterval", 0, 1899, "HH:mm"},
                                           FrequencyCase{"DailyAt", 1, 1900, "hh:mm AP"},
                                           FrequencyCase{"WeeklyOn", 2, 1901, "ddd HH:mm"},
                                           FrequencyCase{"MonthlyOn", 3, 1902, "dd HH:mm"},
                                           FrequencyCase{"AnnualOn", 4, 1903, "MMM dd HH:mm"}),
                         [](const ::testing::TestParamInfo<FrequencyCase>& info) {
                             return std::string(info.param.name);
                         });

// Pages on a real configuration database, whose event rows are read back
// with the sqlite3 tool.
class EventKindPageStoreTest : public editors_test::EditorTest {
protected:
    // Stores the record as a new row of CFGDEVICEEVENT for device "srv".
    void Store(const CCfgDeviceEvent& record)
    {
        // The tests build records without a device, so the row is a copy that gets the name srv;
        // the caller's record is not changed.
        CCfgDeviceEvent row(record, "srv");
        CConfig store;
        ASSERT_TRUE(store.Open(DatabaseFile()));
        ASSERT_TRUE(store.SaveDeviceEvent(row)) << store.GetErrorText();
    }
};

TEST_F(EventKindPageStoreTest, DailyAtAsFrequencyReachesTheRowAsA1900Schedule)
{
    CCfgDeviceEvent record;
    std::unique_ptr<EventPage> page = OpenPage(1, record);
    auto* edit = Control<QDateTimeEdit>(*page, 1119);
    // Choosing the kind sets the control's date anew, so the time is entered afterwards.
    Choose(*Control<QComboBox>(*page, 1135), 1);
    edit->setTime(QTime(7, 30));
    page->SaveSettings();

    EXPECT_EQ(FormatScheduleText(record.GetFrequency()), "Daily at 07:30");
    Store(record);
    // 1900-01-01 is day 2 of the OLE calendar; 07:30 is 0.3125 of a day.
    EXPECT_EQ(Query("SELECT Frequency FROM CFGDEVICEEVENT WHERE DEVICENAME = 'srv'"), "2.3125\n");
}

TEST_F(EventKindPageStoreTest, SlowResponsePageStoresThresholdAndNumberOfFailures)
{
    CCfgDeviceEvent record;
    std::unique_ptr<EventPage> page = OpenPage(13, record);
    // Loading the values into the controls must not mark the page as modified; only the two
    // changes below may.
    EXPECT_FALSE(page->IsModified());
    Control<QSpinBox>(*page, 1121)->setValue(250);
    Control<QSpinBox>(*page, 1125)->setValue(4);
    EXPECT_TRUE(page->IsModified());
    page->SaveSettings();

    // The two numbers differ so that a swap of threshold and count would be noticed.
    EXPECT_EQ(record.GetThreshold(), 250);
    EXPECT_EQ(record.GetCount(), 4);
    Store(record);
    EXPECT_EQ(Query("SELECT Threshold || '|' || Count FROM CFGDEVICEEVENT"), "250|4\n");
}

TEST(EventKindPageResponse, NumberOfFailuresOfANonRespondingDeviceIsItsThreshold)
{
    CCfgDeviceEvent record;
    // 7 is a marker: this page keeps its number of failures in the threshold and has to leave the
    // count alone.
    record.SetCount(7);
    std::unique_ptr<EventPage> page = OpenPage(14, record);
    Control<QSpinBox>(*page, 1121)->setValue(3);
    page->SaveSettings();
    EXPECT_EQ(record.GetThreshold(), 3);
    EXPECT_EQ(record.GetCount(), 7);
}

TEST(EventKindPageResponse, SuccessfulResponsesAreTheThresholdAndTheScheduleStaysAlone)
{
    CCfgDeviceEvent record;
    // Frequency and measure get values of their own although this page has no controls for them.
    // If its save wrote them, the checks below would find something else.
    record.SetFrequency(OleDateTime(1900, 1, 1, 6, 0, 0));
    record.SetMeasure(CCfgEvent::kMeasureBytes);
    std::unique_ptr<EventPage> page = OpenPage(15, record);
    Control<QSpinBox>(*page, 1121)->setValue(12);
    page->SaveSettings();
    EXPECT_EQ(record.GetThreshold(), 12);
    EXPECT_EQ(Text(record.GetFrequency()), "1900-01-01 06:00:00");
    EXPECT_EQ(record.GetMeasure(), CCfgEvent::kMeasureBytes);
}

class BaselinePageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The reference time uses the same years as the frequency: 1900 is the daily kind, shown
        // here as "1 Day ago at". Each of the three dates has a year of its own, so a value saved
        // into the wrong field is noticed.
        m_Record.SetBaselineTime(OleDateTime(1900, 1, 1, 8, 0, 0));   // one day ago at 08:00
        // 1901-01-06 is a Sunday, so January 8 stands for Tuesday.
        m_Record.SetFrequency(OleDateTime(1901, 1, 8, 9, 0, 0));      // weekly on Tuesday 09:00
        m_Record.SetSampleTime(OleDateTime(1899, 1, 1, 0, 5, 30));
        m_Record.SetBaselineMode(1);
        m_Record.SetThreshold(500);
        // The page reads the record when it opens, so all fields have to be set before this line.
        m_Page = OpenPage(9, m_Record);
    }
    CCfgDeviceEvent m_Record;
    std::unique_ptr<EventPage> m_Page;
};

TEST_F(BaselinePageTest, ShowsTheReferenceOneDayAgoAndTheFrequencyEachInItsOwnControls)
{
    EXPECT_EQ(Control<QComboBox>(*m_Page, 1136)->currentText(), "1 Day ago at");
    // Both sides are in UTC, so the result does not depend on the time zone of the machine running
    // the test.
    EXPECT_EQ(Control<QDateTimeEdit>(*m_Page, 1073)->dateTime(), QDateTime(QDate(1900, 1, 1), QTime(8, 0), Qt::UTC));
    EXPECT_EQ(Control<QComboBox>(*m_Page, 1135)->currentText(), "Weekly on");
    EXPECT_EQ(Control<QDateTimeEdit>(*m_Page, 1119)->dateTime(), QDateTime(QDate(1901, 1, 8), QTime(9, 0), Qt::UTC));
    EXPECT_EQ(Control<QDateTimeEdit>(*m_Page, 1117)->time(), QTime(0, 5, 30));
    // Baseline mode 1 is the "Floating " button and mode 0 is "Fixed Sample".
    EXPECT_TRUE(Control<QRadioButton>(*m_Page, 1116)->isChecked());
    EXPECT_EQ(Control<QSpinBox>(*m_Page, 1121)->value(), 500);
    EXPECT_FALSE(m_Page->IsModified());
}

TEST_F(BaselinePageTest, SavingWithoutChangesWritesEveryFieldUnchanged)
{
    // Every control was filled from the record, so writing all of them back has to give the same
    // values, seconds included.
    m_Page->SaveSettings();
    EXPECT_EQ(Text(m_Record.GetBaselineTime()), "1900-01-01 08:00:00");
    EXPECT_EQ(Text(m_Record.GetFrequency()), "1901-01-08 09:00:00");
    EXPECT_EQ(Text(m_Record.GetSampleTime()), "1899-01-01 00:05:30");
    EXPECT_EQ(m_Record.GetBaselineMode(), 1);
    EXPECT_EQ(m_Record.GetThreshold(), 500);
}

TEST_F(BaselinePageTest, ChosenReferenceAndModeAreSavedAndMarkThePageModified)
{
    // Entry 2 is "1 Week ago at", which moves the reference to the year 1901 and the control to a
    // format with the weekday.
    Choose(*Control<QComboBox>(*m_Page, 1136), 2);
    EXPECT_TRUE(m_Page->IsModified());
    auto* reference = Control<QDateTimeEdit>(*m_Page, 1073);
    EXPECT_EQ(reference->displayFormat(), "ddd HH:mm");
    // Five days after Sunday, January 6, is Friday the 11th, which the saved text below has to
    // name.
    reference->setDateTime(QDateTime(QDate(1901, 1, 11), QTime(17, 15), Qt::UTC));
    Control<QRadioButton>(*m_Page, 1115)->click();
    m_Page->SaveSettings();

    EXPECT_EQ(FormatScheduleText(m_Record.GetBaselineTime()), "Weekly on Fri @ 17:15");
    EXPECT_EQ(m_Record.GetBaselineMode(), 0);
    // Frequency and reference are now both weekly dates of 1901, so this shows that the reference
    // did not overwrite the frequency.
    EXPECT_EQ(Text(m_Record.GetFrequency()), "1901-01-08 09:00:00");
}

TEST_F(BaselinePageTest, ThisDateTimeMakesTheReferenceAFixedDate)
{
    auto* combo = Control<QComboBox>(*m_Page, 1136);
    // Entry 5 is the one choice that is a real date instead of a repeating schedule.
    Choose(*combo, 5);
    EXPECT_EQ(combo->currentText(), "This Date/Time");
    m_Page->SaveSettings();
    platform::SystemTime fields{};
    ASSERT_TRUE(m_Record.GetBaselineTime().GetAsSystemTime(fields));
    EXPECT_GE(fields.year, 1998);
    EXPECT_EQ(FormatScheduleText(m_Record.GetBaselineTime()), "????");
}

TEST(EventKindPageSchedules, IntervalLongerThanADayIsKeptWhenTheUserLeavesItAlone)
{
    CCfgDeviceEvent record;
    // Intervals count from 1899-01-01 00:00, so January 2 at 03:00 is 24 + 3 = 27 hours.
    record.SetFrequency(OleDateTime(1899, 1, 2, 3, 0, 0)); // every 27 hours
    std::unique_ptr<EventPage> page = OpenPage(2, record);
    EXPECT_EQ(Control<QComboBox>(*page, 1135)->currentText(), "Every hh:mm");
    // The interval is shown as hours and minutes of one day, which has no place for the extra day.
    // An untouched value therefore has to be saved with its date, or 27 hours would shrink to 3.
    page->SaveSettings();
    EXPECT_EQ(FormatScheduleText(record.GetFrequency()), "Every 27:00");
}

TEST(EventKindPageSchedules, ChangedSampleTimeIsSavedAsATimeOfDay)
{
    CCfgDeviceEvent record;
    std::unique_ptr<EventPage> page = OpenPage(1, record);
    auto* sample = Control<QDateTimeEdit>(*page, 1117);
    EXPECT_EQ(sample->displayFormat(), "HH:mm:ss");
    sample->setTime(QTime(0, 10, 15));
    page->SaveSettings();
    // The sample time is a length, here 10 minutes and 15 seconds, and is stored on the fixed day
    // 1899-01-01.
    EXPECT_EQ(Text(record.GetSampleTime()), "1899-01-01 00:10:15");
}

// ---- "Compare to", measure and utilization basis --------------------------------------

struct CompareCase {
    const char* name;
    OleDateTime stored;
    // Both can be false: a year that belongs to neither choice leaves the two buttons unchecked.
    bool lastSample, sampleFrom; // the buttons checked on opening
};

class RatePageCompareTo : public ::testing::TestWithParam<CompareCase> {};

TEST_P(RatePageCompareTo, MarksTheButtonOfTheStoredYear)
{
    CCfgDeviceEvent record;
    record.SetCompareTime(GetParam().stored);
    std::unique_ptr<EventPage> page = OpenPage(3, record);
    EXPECT_EQ(Control<QRadioButton>(*page, 1115)->isChecked(), GetParam().lastSample);
    EXPECT_EQ(Control<QRadioButton>(*page, 1116)->isChecked(), GetParam().sampleFrom);
    // Saved untouched, the compare time stays as it was.
    page->SaveSettings();
    // This matters most for the case of 1910: with no button checked, the save may not pick a
    // choice for the user and change the year.
    EXPECT_EQ(Text(record.GetCompareTime()), Text(GetParam().stored));
}

// 1920 stands for the last sample. 1915 stands for a sample from a given time, and its time of day
// is that time, 10:30 in the second case.
INSTANTIATE_TEST_SUITE_P(
    StoredYears, RatePageCompareTo,
    ::testing::Values(CompareCase{"LastSample1920", OleDateTime(1920, 1, 1, 0, 0, 0), true, false},
                      CompareCase{"SampleFrom1915", OleDateTime(1915, 1, 1, 10, 30, 0), false, true},
                      CompareCase{"OtherYearMarksNeither", OleDateTime(1910, 1, 1, 4, 0, 0), false, false}),
    [](const ::testing::TestParamInfo<CompareCase>& info) { return std::string(info.param.name); });

TEST(RatePageCompareChoice, SampleFromStoresTheTimeIn1915AndLastSampleStores1920)
{
    CCfgDeviceEvent record;
    std::unique_ptr<EventPage> page = OpenPage(4, record);
    auto* time = Control<QDateTimeEdit>(*page, 1073);
    EXPECT_EQ(time->displayFormat(), "HH:mm");
    // The time is entered before "Sample from " is chosen, so the click must not reset it.
    time->setTime(QTime(14, 45));
    Control<QRadioButton>(*page, 1116)->click();
    page->SaveSettings();
    EXPECT_EQ(Text(record.GetCompareTime()), "1915-01-01 14:45:00");

    // A second page on the same record shows that the time can be read back from what the first
    // one saved.
    std::unique_ptr<EventPage> again = OpenPage(4, record);
    EXPECT_EQ(Control<QDateTimeEdit>(*again, 1073)->time(), QTime(14, 45));
    Control<QRadioButton>(*again, 1115)->click();
    again->SaveSettings();
    // The last sample needs no time, so 14:45 is dropped and midnight is stored.
    EXPECT_EQ(Text(record.GetCompareTime()), "1920-01-01 00:00:00");
}

TEST(EventKindPageChoices, MeasureAndUtilizationBasisFollowTheirButtons)
{
    CCfgDeviceEvent record;
    record.SetMeasure(CCfgEvent::kMeasureBytes);
    record.SetUtilizationBasis(1);
    // 1005 is the network form of kind 5, so the threshold is found under 1065 as on the
    // utilization page.
    std::unique_ptr<EventPage> page = OpenPage(1005, record);
    EXPECT_TRUE(Control<QRadioButton>(*page, 1049)->isChecked());
    EXPECT_TRUE(Control<QRadioButton>(*page, 1116)->isChecked());
    // Both choices were loaded with their second button checked, so each click has to switch the
    // pair over.
    Control<QRadioButton>(*page, 1048)->click();
    Control<QRadioButton>(*page, 1115)->click();
    Control<QSpinBox>(*page, 1065)->setValue(75);
    // The traffic pages do not note their changes.
    EXPECT_FALSE(page->IsModified());
    // The page saves its controls although IsModified is false, so callers must not take that flag
    // as a sign that there is nothing to save.
    page->SaveSettings();
    EXPECT_EQ(record.GetMeasure(), CCfgEvent::kMeasurePackets);
    EXPECT_EQ(record.GetUtilizationBasis(), 0);
    EXPECT_EQ(record.GetThreshold(), 75);
}

} // namespace event_kind_pages_test
