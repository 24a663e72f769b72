// EventKindPages: the event kinds' main pages, built from one table.
#include "editors/EventKindPages.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>

#include "config/CCfgEvent.h"
#include "editors/ScheduleTimeEdit.h"
#include "foundation/Schedule.h"

// Builds the main page of an event kind from a table row and moves values between its controls and
// the event record. The constructor picks the row by page id and creates only the controls whose
// flags are set, leaving the other pointers null. OnInitialUpdate fills the controls from the
// record, and SaveSettings writes them back under the same flags or null checks. OnInitialUpdate
// has to run first, because it keeps the loaded times and what the controls showed, which the save
// compares to leave untouched times exact.
struct EventKindPageRow {
    // What a page shows besides its threshold.
    enum Control : unsigned {
        PAGE_MEASURE = 1U << 0,            // "Packets" / "Bytes"
        PAGE_SAMPLE = 1U << 1,             // the sample time
        PAGE_FREQUENCY = 1U << 2,          // the frequency schedule
        // This flag, PAGE_UTILIZATION_BASIS and PAGE_BASELINE share m_First and m_Second, so a row
        // may set only one of them. BuildControls builds just the first it finds, while loading
        // and saving act on each flag that is set and would use controls that do not exist.
        PAGE_COMPARE_TIME = 1U << 3,       // "Compare to": last sample or a sample from a time
        PAGE_UTILIZATION_BASIS = 1U << 4,  // "Compare to": network bandwidth or current usage
        PAGE_BASELINE = 1U << 5,           // baseline mode and reference time
        PAGE_COUNT = 1U << 6,              // "Number of failures" into the record's count
        PAGE_TRAFFIC = PAGE_MEASURE | PAGE_SAMPLE | PAGE_FREQUENCY,
    };

    // Control ids shared by the pages.
    static constexpr int kIdPackets = 1048;
    static constexpr int kIdBytes = 1049;
    static constexpr int kIdCount = 1125;
    static constexpr int kIdSample = 1117;
    static constexpr int kIdFrequencyKind = 1135;
    static constexpr int kIdFrequency = 1119;
    static constexpr int kIdFirstChoice = 1115;
    static constexpr int kIdSecondChoice = 1116;
    static constexpr int kIdBaselineKind = 1136;
    static constexpr int kIdReferenceTime = 1073;

    // The "Number of failures" of the slow-response page.
    static constexpr int kCountMinimum = 0;
    static constexpr int kCountMaximum = 100;

    // The compare time's year says which "Compare to" button it stands for.
    static constexpr int kCompareYearLastSample = 1920;
    static constexpr int kCompareYearSampleFrom = 1915;

    int m_ThresholdId;
    int m_Minimum;      // what the threshold accepts
    int m_Maximum;
    int m_StepMinimum;  // what its arrows step through
    int m_StepMaximum;
    const char* m_Caption; // the text before the threshold, or none
    const char* m_Unit;    // the text after it, or none
    unsigned m_Controls;
    const char* m_AnnualText; // the fifth frequency kind
    bool m_NotesChanges;      // whether the user's changes set the modified flag
};

namespace {

// One row per EventKindPageId, in its order.
const EventKindPageRow kEventKindPageRows[] = {
    // EventPSTrafficVolume (template 199)
    {1065, 0, 100000, 0, 32767, nullptr, "per Second", EventKindPageRow::PAGE_TRAFFIC, "Yearly on", false},
    // EventPSTrafficRate (201)
    {1121, 0, 100, 0, 1000, nullptr, "%",
     EventKindPageRow::PAGE_TRAFFIC | EventKindPageRow::PAGE_COMPARE_TIME, "Annual on", false},
    // EventPSTrafficUtilization (221)
    {1065, 0, 100000, 0, 100, nullptr, "%",
     EventKindPageRow::PAGE_TRAFFIC | EventKindPageRow::PAGE_UTILIZATION_BASIS, "Annual on", false},
    // EventPSBaselineVolume (226)
    {1121, 0, 1024, 0, 32767, nullptr, "per Second",
     EventKindPageRow::PAGE_TRAFFIC | EventKindPageRow::PAGE_BASELINE, "Annual on", true},
    // EventPSBaselineRate (227)
    {1121, 0, 100000, 0, 1000, nullptr, "%",
     EventKindPageRow::PAGE_TRAFFIC | EventKindPageRow::PAGE_BASELINE, "Annual on", true},
    // EventPSBaselineUtilization (228)
    {1121, 0, 100, 0, 1000, nullptr, "%",
     EventKindPageRow::PAGE_TRAFFIC | EventKindPageRow::PAGE_BASELINE, "Annual on", true},
    // EventPSDeviceResponseSlow (224)
    {1121, 1, 30000, 0, 30000, nullptr, "Milleseconds", EventKindPageRow::PAGE_COUNT, "Annual on", true},
    // EventPSDeviceResponseFail (225)
    {1121, 1, 1024, 0, 100, "Number of failures", nullptr, 0, "Annual on", true},
    // EventPSDeviceResponseRestored (223)
    {1121, 0, 1024, 0, 100, "Number of successful responses", nullptr, 0, "Annual on", true},
};

// The position of a text is its schedule kind: the chosen index goes to SetScheduleKind, and the
// kind from SetupScheduleControl selects the entry. The row's m_AnnualText follows as index 4, so
// reordering would change what is stored.
const char* const kEventKindPageFrequencyTexts[] = {"Every hh:mm", "Daily at", "Weekly on", "Monthly on"};
const char* const kEventKindPageBaselineTexts[] = {" hh:mm ago",     "1 Day ago at",  "1 Week ago at",
                                          "1 Month ago at", "1 year ago at", "This Date/Time"};

QString EventKindPageText(const char* text)
{
    return QString::fromLatin1(text);
}

// Returns 0 for a value that does not convert, which matches neither compare year and so checks
// neither button.
int EventKindPageYear(const platform::OleDateTime& value)
{
    platform::SystemTime fields{};
    return value.GetAsSystemTime(fields) ? fields.year : 0;
}

// The value's time of day on 1 January of `year`; 00:00:00 for a value that
// is not a valid date.
platform::OleDateTime EventKindPageTimeOfDay(int year, const platform::OleDateTime& value)
{
    platform::SystemTime fields{};
    if (!value.GetAsSystemTime(fields))
        return platform::OleDateTime(year, 1, 1, 0, 0, 0);
    // Only the date is replaced: 3 May 2001 14:30:05 with year 1915 becomes 1 January 1915
    // 14:30:05.
    return platform::OleDateTime(year, 1, 1, fields.hour, fields.minute, fields.second);
}

// Checks the first (0) or the second (1) button of a pair, or neither for
// any other value. Exclusive buttons cannot be unchecked one by one.
void EventKindPageCheck(QRadioButton& first, QRadioButton& second, int which)
{
    first.setAutoExclusive(false);
    second.setAutoExclusive(false);
    // For -1 or 7 both comparisons are false and both buttons end up clear; with exclusivity still
    // on, the button checked before would stay checked.
    first.setChecked(which == 0);
    second.setChecked(which == 1);
    first.setAutoExclusive(true);
    second.setAutoExclusive(true);
}

// 0 or 1 for the checked button of a pair, `neither` when none is checked.
int EventKindPageChecked(const QRadioButton& first, const QRadioButton& second, int neither)
{
    if (first.isChecked())
        return 0;
    if (second.isChecked())
        return 1;
    // Callers that pass the stored value keep one that has no button: a measure of 2 checks
    // nothing on load, comes back here as 2 and is saved as 2.
    return neither;
}

} // namespace

// ---- EventThresholdSpinBox ------------------------------------------------------------

EventThresholdSpinBox::EventThresholdSpinBox(int minimum, int maximum, int stepMinimum, int stepMaximum,
                                             QWidget* parent)
    : QSpinBox(parent), m_StepMinimum(stepMinimum), m_StepMaximum(stepMaximum)
{
    setRange(minimum, maximum);
}

int EventThresholdSpinBox::StepLow() const
{
    return std::max(minimum(), m_StepMinimum);
}

// The lower of the two maximums: 100 for the traffic utilization row (accepted 100000, arrows 100)
// and also 100 for the traffic rate row (accepted 100, arrows 1000).
int EventThresholdSpinBox::StepHigh() const
{
    return std::min(maximum(), m_StepMaximum);
}

void EventThresholdSpinBox::stepBy(int steps)
{
    // As an up-down control does: a value outside the arrows' range is
    // brought into it by the first step.
    const long long target = static_cast<long long>(value()) + static_cast<long long>(steps) * singleStep();
    // On the traffic utilization page a typed 500 stepped down once aims at 499 and lands on 100.
    // The sum is made in long long so that a large step count cannot overflow int before the
    // clamp, and std::clamp needs StepLow not above StepHigh.
    setValue(static_cast<int>(std::clamp<long long>(target, StepLow(), StepHigh())));
}

// Replaces the base rule, which looks at the accepted range: a typed 500 where the arrows end at
// 100 leaves only the down arrow enabled, and at 100 the up arrow is off although more can be
// typed.
QAbstractSpinBox::StepEnabled EventThresholdSpinBox::stepEnabled() const
{
    if (isReadOnly())
        return StepNone;
    StepEnabled enabled = StepNone;
    if (value() < StepHigh())
        enabled |= StepUpEnabled;
    if (value() > StepLow())
        enabled |= StepDownEnabled;
    return enabled;
}

// ---- EventKindPage --------------------------------------------------------------------

EventKindPage::EventKindPage(EventKindPageId id, CCfgEvent& record, QWidget* parent)
    : EventPage(record, parent), m_Row(kEventKindPageRows[static_cast<int>(id)])
{
    // The initializer list has to bind m_Row first, since BuildControls reads it. The controls
    // hold no record values until OnInitialUpdate.
    BuildControls();
}

// Adds the rows top down in a fixed order, each under its flag. Every widget has the page or a
// group box as parent, so Qt deletes them with the page and the member pointers own nothing.
void EventKindPage::BuildControls()
{
    using Row = EventKindPageRow;
    const unsigned controls = m_Row.m_Controls;
    auto* layout = new QVBoxLayout(this);
    auto makeLabel = [this](const char* text) { return new QLabel(EventKindPageText(text), this); };
    auto makeRadio = [](int id, const char* text, QWidget* parent) {
        auto* radio = new QRadioButton(EventKindPageText(text), parent);
        radio->setObjectName(QString::number(id));
        return radio;
    };
    auto makeEdit = [](int id, const char* format, QWidget* parent) {
        auto* edit = new ScheduleTimeEdit(parent);
        edit->setObjectName(QString::number(id));
        edit->SetFormat(format);
        return edit;
    };

    // The threshold with its caption and unit.
    m_Threshold = new EventThresholdSpinBox(m_Row.m_Minimum, m_Row.m_Maximum, m_Row.m_StepMinimum,
                                            m_Row.m_StepMaximum, this);
    m_Threshold->setObjectName(QString::number(m_Row.m_ThresholdId));
    // valueChanged is also sent for setValue, so loading a record can run NoteChange too;
    // OnInitialUpdate clears the flag afterwards.
    connect(m_Threshold, &QSpinBox::valueChanged, this, &EventKindPage::NoteChange);
    auto* threshold = new QHBoxLayout;
    if (m_Row.m_Caption != nullptr)
        threshold->addWidget(makeLabel(m_Row.m_Caption));
    threshold->addWidget(m_Threshold);
    if (m_Row.m_Unit != nullptr)
        threshold->addWidget(makeLabel(m_Row.m_Unit));
    threshold->addStretch(1);
    layout->addLayout(threshold);

    if ((controls & Row::PAGE_COUNT) != 0) {
        m_Count = new EventThresholdSpinBox(Row::kCountMinimum, Row::kCountMaximum, Row::kCountMinimum,
                                            Row::kCountMaximum, this);
        m_Count->setObjectName(QString::number(Row::kIdCount));
        connect(m_Count, &QSpinBox::valueChanged, this, &EventKindPage::NoteChange);
        auto* count = new QHBoxLayout;
        count->addWidget(makeLabel("Number of failures"));
        count->addWidget(m_Count);
        count->addStretch(1);
        layout->addLayout(count);
    }

    if ((controls & Row::PAGE_MEASURE) != 0) {
        // The box is the parent of both buttons because automatic exclusivity works among
        // siblings: sharing a parent with the "Compare to" pair would let a choice there clear the
        // measure.
        auto* box = new QGroupBox(this);
        m_Packets = makeRadio(Row::kIdPackets, "Packets", box);
        m_Bytes = makeRadio(Row::kIdBytes, "Bytes", box);
        auto* row = new QHBoxLayout(box);
        row->addWidget(m_Packets);
        row->addWidget(m_Bytes);
        row->addStretch(1);
        layout->addWidget(box);
        // clicked comes from the user's click and not from setChecked, so EventKindPageCheck fills
        // the pair without reporting a change.
        connect(m_Packets, &QRadioButton::clicked, this, &EventKindPage::NoteChange);
        connect(m_Bytes, &QRadioButton::clicked, this, &EventKindPage::NoteChange);
    }

    if ((controls & Row::PAGE_SAMPLE) != 0) {
        m_Sample = makeEdit(Row::kIdSample, "HH:mm:ss", this);
        SetTimeOfDayRange(*m_Sample);
        auto* sample = new QHBoxLayout;
        sample->addWidget(makeLabel("Sample"));
        sample->addWidget(m_Sample);
        sample->addStretch(1);
        layout->addLayout(sample);
    }

    if ((controls & Row::PAGE_FREQUENCY) != 0) {
        m_Frequency.m_Combo = new QComboBox(this);
        m_Frequency.m_Combo->setObjectName(QString::number(Row::kIdFrequencyKind));
        for (const char* text : kEventKindPageFrequencyTexts)
            m_Frequency.m_Combo->addItem(EventKindPageText(text));
        m_Frequency.m_Combo->addItem(EventKindPageText(m_Row.m_AnnualText));
        m_Frequency.m_Edit = makeEdit(Row::kIdFrequency, "d HH:mm", this);
        // activated is sent for a user's choice only, so setCurrentIndex in Load or in the handler
        // itself does not start the handler again.
        connect(m_Frequency.m_Combo, &QComboBox::activated, this,
                [this](int index) { OnScheduleKindChosen(m_Frequency, index); });
        auto* frequency = new QHBoxLayout;
        frequency->addWidget(makeLabel("Frequency"));
        frequency->addWidget(m_Frequency.m_Combo);
        frequency->addWidget(m_Frequency.m_Edit);
        frequency->addStretch(1);
        layout->addLayout(frequency);
    }

    if ((controls & (Row::PAGE_COMPARE_TIME | Row::PAGE_UTILIZATION_BASIS | Row::PAGE_BASELINE)) != 0) {
        const bool baseline = (controls & Row::PAGE_BASELINE) != 0;
        auto* box = new QGroupBox(baseline ? QString() : EventKindPageText("Compare to"), this);
        auto* row = new QHBoxLayout(box);
        if ((controls & Row::PAGE_COMPARE_TIME) != 0) {
            m_First = makeRadio(Row::kIdFirstChoice, "Last Sample", box);
            m_Second = makeRadio(Row::kIdSecondChoice, "Sample from ", box);
            m_CompareTime = makeEdit(Row::kIdReferenceTime, " HH:mm ", box);
            // Limits the control to the one day on which EventKindPageTimeOfDay places the value,
            // so only the time of day can vary and the year stays 1915.
            m_CompareTime->SetRange(platform::OleDateTime(Row::kCompareYearSampleFrom, 1, 1, 0, 0, 0),
                                    platform::OleDateTime(Row::kCompareYearSampleFrom, 1, 1, 23, 59, 59));
            row->addWidget(m_First);
            row->addWidget(m_Second);
            row->addWidget(m_CompareTime);
        } else if ((controls & Row::PAGE_UTILIZATION_BASIS) != 0) {
            m_First = makeRadio(Row::kIdFirstChoice, "Network Bandwidth", box);
            m_Second = makeRadio(Row::kIdSecondChoice, "Current Usage", box);
            row->addWidget(m_First);
            row->addWidget(m_Second);
        } else {
            m_First = makeRadio(Row::kIdFirstChoice, "Fixed Sample", box);
            m_Second = makeRadio(Row::kIdSecondChoice, "Floating ", box);
            m_Baseline.m_Combo = new QComboBox(box);
            m_Baseline.m_Combo->setObjectName(QString::number(Row::kIdBaselineKind));
            for (const char* text : kEventKindPageBaselineTexts)
                m_Baseline.m_Combo->addItem(EventKindPageText(text));
            m_Baseline.m_Edit = makeEdit(Row::kIdReferenceTime, " HH:mm 'ago'", box);
            connect(m_Baseline.m_Combo, &QComboBox::activated, this,
                    [this](int index) { OnScheduleKindChosen(m_Baseline, index); });
            row->addWidget(m_First);
            row->addWidget(m_Second);
            row->addWidget(m_Baseline.m_Combo);
            row->addWidget(m_Baseline.m_Edit);
        }
        row->addStretch(1);
        layout->addWidget(box);
        connect(m_First, &QRadioButton::clicked, this, &EventKindPage::NoteChange);
        connect(m_Second, &QRadioButton::clicked, this, &EventKindPage::NoteChange);
    }
    layout->addStretch(1);
}

void EventKindPage::OnInitialUpdate()
{
    using Row = EventKindPageRow;
    const CCfgEvent& record = GetRecord();
    const unsigned controls = m_Row.m_Controls;
    m_Threshold->setValue(record.GetThreshold());
    if (m_Count != nullptr)
        m_Count->setValue(record.GetCount());
    if (m_Packets != nullptr)
        EventKindPageCheck(*m_Packets, *m_Bytes, record.GetMeasure());
    if (m_Sample != nullptr) {
        m_LoadedSample = record.GetSampleTime();
        m_Sample->SetValue(EventKindPageTimeOfDay(kScheduleYearInterval, m_LoadedSample));
        // Read back from the control, not computed, so that whatever adjustment the control made
        // on SetValue does not look like an edit when saving.
        m_ShownSample = m_Sample->dateTime();
    }
    if (m_Frequency.m_Edit != nullptr)
        Load(m_Frequency, record.GetFrequency());
    if ((controls & Row::PAGE_COMPARE_TIME) != 0) {
        m_LoadedCompareTime = record.GetCompareTime();
        const int year = EventKindPageYear(m_LoadedCompareTime);
        // A stored year of 1920 checks "Last Sample", 1915 "Sample from ", and another year, or 0
        // for an invalid date, neither.
        const int checked = year == Row::kCompareYearLastSample ? 0 : year == Row::kCompareYearSampleFrom ? 1 : -1;
        EventKindPageCheck(*m_First, *m_Second, checked);
        m_CompareTime->SetValue(EventKindPageTimeOfDay(Row::kCompareYearSampleFrom, m_LoadedCompareTime));
    }
    if ((controls & Row::PAGE_UTILIZATION_BASIS) != 0)
        EventKindPageCheck(*m_First, *m_Second, record.GetUtilizationBasis());
    if ((controls & Row::PAGE_BASELINE) != 0) {
        EventKindPageCheck(*m_First, *m_Second, record.GetBaselineMode());
        Load(m_Baseline, record.GetBaselineTime());
    }
    // Last, because setValue on the spin boxes above may have set the flag through NoteChange.
    SetModified(false);
}

void EventKindPage::SaveSettings()
{
    using Row = EventKindPageRow;
    CCfgEvent& record = GetRecord();
    const unsigned controls = m_Row.m_Controls;
    record.SetThreshold(m_Threshold->value());
    if (m_Count != nullptr)
        record.SetCount(m_Count->value());
    if (m_Packets != nullptr)
        record.SetMeasure(EventKindPageChecked(*m_Packets, *m_Bytes, record.GetMeasure()));
    // An untouched control returns the loaded value with its own date: 00:05:00 stored on another
    // day is shown in the year kScheduleYearInterval and would otherwise be saved with that year.
    if (m_Sample != nullptr)
        record.SetSampleTime(m_Sample->dateTime() == m_ShownSample ? m_LoadedSample : m_Sample->GetValue());
    if (m_Frequency.m_Edit != nullptr)
        record.SetFrequency(Saved(m_Frequency));
    if ((controls & Row::PAGE_COMPARE_TIME) != 0) {
        // "Last Sample" is year 1920, "Sample from " the chosen time in 1915;
        // with neither button checked the stored value stays, and so does a
        // stored "Last Sample".
        const int choice = EventKindPageChecked(*m_First, *m_Second, -1);
        const int loadedYear = EventKindPageYear(m_LoadedCompareTime);
        // Switching from 1915 14:30 to "Last Sample" stores 1 January 1920 00:00:00. A value
        // already in 1920 falls through to the last branch and keeps its own month and time.
        if (choice == 0 && loadedYear != Row::kCompareYearLastSample)
            record.SetCompareTime(platform::OleDateTime(Row::kCompareYearLastSample, 1, 1, 0, 0, 0));
        else if (choice == 1)
            record.SetCompareTime(EventKindPageTimeOfDay(Row::kCompareYearSampleFrom, m_CompareTime->GetValue()));
        else
            record.SetCompareTime(m_LoadedCompareTime);
    }
    if ((controls & Row::PAGE_UTILIZATION_BASIS) != 0)
        record.SetUtilizationBasis(EventKindPageChecked(*m_First, *m_Second, record.GetUtilizationBasis()));
    if ((controls & Row::PAGE_BASELINE) != 0) {
        record.SetBaselineMode(EventKindPageChecked(*m_First, *m_Second, record.GetBaselineMode()));
        record.SetBaselineTime(Saved(m_Baseline));
    }
}

void EventKindPage::Load(ScheduleField& field, const platform::OleDateTime& value)
{
    field.m_Loaded = value;
    // The range first, so that the value is not held to the previous one.
    const int kind = SetupScheduleControl(*field.m_Edit, value);
    field.m_Edit->SetValue(value);
    // The frequency combo has five entries, so kind 4 selects the annual one and kind 5 gives -1,
    // which clears the selection; the baseline combo has a sixth entry for kind 5.
    field.m_Combo->setCurrentIndex(kind < field.m_Combo->count() ? kind : -1);
    field.m_Shown = field.m_Edit->dateTime();
}

// Compares with the state after Load, which a kind change does not update. Setting an edited time
// back to what was first shown therefore also returns the stored value, with whatever the control
// could not show.
platform::OleDateTime EventKindPage::Saved(const ScheduleField& field) const
{
    return field.m_Edit->dateTime() == field.m_Shown ? field.m_Loaded : field.m_Edit->GetValue();
}

void EventKindPage::OnScheduleKindChosen(ScheduleField& field, int index)
{
    platform::OleDateTime value = field.m_Edit->GetValue();
    SetScheduleKind(index, value);
    // SetupScheduleControl reports the kind it finds in the value, which can differ from the
    // chosen index; the steps below go by the reported one.
    int kind = SetupScheduleControl(*field.m_Edit, value);
    if (index == SCHEDULE_FIXED && kind != SCHEDULE_FIXED) {
        // "This Date/Time" keeps a value that is already a date; a schedule
        // becomes the current minute, the latest date the control allows.
        platform::SystemTime now{};
        // Seconds are dropped: 14:37:52 becomes 14:37:00. If the clock does not convert, the value
        // stays as SetScheduleKind left it.
        if (platform::OleDateTime::GetCurrentTime().GetAsSystemTime(now))
            value = platform::OleDateTime(now.year, now.month, now.day, now.hour, now.minute, 0);
        // The new date needs its own range before SetValue; the one set above was for the
        // schedule.
        kind = SetupScheduleControl(*field.m_Edit, value);
    }
    field.m_Edit->SetValue(value);
    // Follows the value and not the click: when the two differ, the combo shows the kind that the
    // value really has.
    field.m_Combo->setCurrentIndex(kind < field.m_Combo->count() ? kind : -1);
    NoteChange();
}

// The first three table rows have m_NotesChanges off, so on the traffic pages this does nothing;
// the six others set the modified flag.
void EventKindPage::NoteChange()
{
    if (m_Row.m_NotesChanges)
        SetModified();
}

// ---- The nine pages -------------------------------------------------------------------

EventPSTrafficVolume::EventPSTrafficVolume(CCfgEvent& record, QWidget* parent)
    : EventKindPage(EventKindPageId::TrafficVolume, record, parent)
{
}

// Adds the compare pair to the traffic controls; which button is checked is stored only as the
// year of the compare time, 1920 or 1915.
EventPSTrafficRate::EventPSTrafficRate(CCfgEvent& record, QWidget* parent)
    : EventKindPage(EventKindPageId::TrafficRate, record, parent)
{
}

EventPSTrafficUtilization::EventPSTrafficUtilization(CCfgEvent& record, QWidget* parent)
    : EventKindPage(EventKindPageId::TrafficUtilization, record, parent)
{
}

EventPSBaselineVolume::EventPSBaselineVolume(CCfgEvent& record, QWidget* parent)
    : EventKindPage(EventKindPageId::BaselineVolume, record, parent)
{
}

EventPSBaselineRate::EventPSBaselineRate(CCfgEvent& record, QWidget* parent)
    : EventKindPage(EventKindPageId::BaselineRate, record, parent)
{
}

// With an accepted maximum of 100 the arrows' 1000 has no effect, so both typing and stepping end
// at 100.
EventPSBaselineUtilization::EventPSBaselineUtilization(CCfgEvent& record, QWidget* parent)
    : EventKindPage(EventKindPageId::BaselineUtilization, record, parent)
{
}

// The one page with two numbers: the threshold, 1 to 30000, and a number of failures, 0 to 100,
// that goes into the record's count.
EventPSDeviceResponseSlow::EventPSDeviceResponseSlow(CCfgEvent& record, QWidget* parent)
    : EventKindPage(EventKindPageId::DeviceResponseSlow, record, parent)
{
}

// No control flags, so the page is the threshold alone. The number of failures is the record's
// threshold here, not its count as on the slow-response page.
EventPSDeviceResponseFail::EventPSDeviceResponseFail(CCfgEvent& record, QWidget* parent)
    : EventKindPage(EventKindPageId::DeviceResponseFail, record, parent)
{
}

// Also the threshold alone, but it accepts 0, where the failure page starts at 1; the arrows end
// at 100 and typing at 1024.
EventPSDeviceResponseRestored::EventPSDeviceResponseRestored(CCfgEvent& record, QWidget* parent)
    : EventKindPage(EventKindPageId::DeviceResponseRestored, record, parent)
{
}
