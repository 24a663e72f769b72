// EventKindPages: the "Main" page of each event kind in the event
// configuration window. Every page follows one pattern (a threshold with its
// unit, and by page the measure, the sample time, the frequency schedule, a
// "Compare to" choice, the baseline, the number of failures); one table row
// per page says which of those controls it shows, with the threshold's
// control id, its accepted range and the range its arrows step through.
// EventKindPage builds a page from its row; the nine classes below only pick
// their row.
#pragma once

#include <QDateTime>
#include <QSpinBox>

#include "editors/EventPage.h"
#include "platform/DateTime.h"

class QComboBox;
class QRadioButton;
class ScheduleTimeEdit;

// The pages, one per row of the page table.
enum class EventKindPageId {
    TrafficVolume,
    TrafficRate,
    TrafficUtilization,
    BaselineVolume,
    BaselineRate,
    BaselineUtilization,
    DeviceResponseSlow,
    DeviceResponseFail,
    DeviceResponseRestored,
};

struct EventKindPageRow;

// A number edit with its arrows: typing accepts the whole range of the box,
// while the arrows step only through their own range (which may be narrower
// or wider than what is accepted; never beyond it).
class EventThresholdSpinBox : public QSpinBox {
    Q_OBJECT
public:
    EventThresholdSpinBox(int minimum, int maximum, int stepMinimum, int stepMaximum, QWidget* parent = nullptr);

    void stepBy(int steps) override;

protected:
    StepEnabled stepEnabled() const override;

private:
    int StepLow() const;
    int StepHigh() const;

    int m_StepMinimum;
    int m_StepMaximum;
};

class EventKindPage : public EventPage {
    Q_OBJECT
public:
    void OnInitialUpdate() override;
    void SaveSettings() override;

protected:
    EventKindPage(EventKindPageId id, CCfgEvent& record, QWidget* parent);

private:
    // A schedule edited by a kind combo and its date-time control. The value
    // the control showed right after loading is kept: a control the user left
    // alone writes the stored value back exactly, also one the control cannot
    // show (an interval of more than a day, a date outside its range).
    struct ScheduleField {
        QComboBox* m_Combo = nullptr;
        ScheduleTimeEdit* m_Edit = nullptr;
        platform::OleDateTime m_Loaded;
        QDateTime m_Shown;
    };

    void BuildControls();
    void Load(ScheduleField& field, const platform::OleDateTime& value);
    platform::OleDateTime Saved(const ScheduleField& field) const;
    void OnScheduleKindChosen(ScheduleField& field, int index);
    void NoteChange();

    const EventKindPageRow& m_Row;

    EventThresholdSpinBox* m_Threshold = nullptr;
    EventThresholdSpinBox* m_Count = nullptr;
    QRadioButton* m_Packets = nullptr;
    QRadioButton* m_Bytes = nullptr;
    ScheduleTimeEdit* m_Sample = nullptr;
    ScheduleField m_Frequency;
    ScheduleField m_Baseline;
    // The two "Compare to" or baseline-mode buttons (1115, 1116).
    QRadioButton* m_First = nullptr;
    QRadioButton* m_Second = nullptr;
    // The compare time of the rate page (control 1073).
    ScheduleTimeEdit* m_CompareTime = nullptr;
    platform::OleDateTime m_LoadedSample;
    QDateTime m_ShownSample;
    platform::OleDateTime m_LoadedCompareTime;
};

// Kinds 1 and 2: "High/Low Traffic Volume".
class EventPSTrafficVolume : public EventKindPage {
    Q_OBJECT
public:
    explicit EventPSTrafficVolume(CCfgEvent& record, QWidget* parent = nullptr);
};

// Kinds 3 and 4: a percentage change of the traffic.
class EventPSTrafficRate : public EventKindPage {
    Q_OBJECT
public:
    explicit EventPSTrafficRate(CCfgEvent& record, QWidget* parent = nullptr);
};

// Kinds 5 and 6: bandwidth utilization.
class EventPSTrafficUtilization : public EventKindPage {
    Q_OBJECT
public:
    explicit EventPSTrafficUtilization(CCfgEvent& record, QWidget* parent = nullptr);
};

// Kinds 7 and 8: traffic against a baseline.
class EventPSBaselineVolume : public EventKindPage {
    Q_OBJECT
public:
    explicit EventPSBaselineVolume(CCfgEvent& record, QWidget* parent = nullptr);
};

// Kinds 9 and 10: traffic rate against a baseline.
class EventPSBaselineRate : public EventKindPage {
    Q_OBJECT
public:
    explicit EventPSBaselineRate(CCfgEvent& record, QWidget* parent = nullptr);
};

// Kinds 11 and 12: bandwidth utilization against a baseline.
class EventPSBaselineUtilization : public EventKindPage {
    Q_OBJECT
public:
    explicit EventPSBaselineUtilization(CCfgEvent& record, QWidget* parent = nullptr);
};

// Kind 13: "Slow Response".
class EventPSDeviceResponseSlow : public EventKindPage {
    Q_OBJECT
public:
    explicit EventPSDeviceResponseSlow(CCfgEvent& record, QWidget* parent = nullptr);
};

// Kind 14: "Device does not respond".
class EventPSDeviceResponseFail : public EventKindPage {
    Q_OBJECT
public:
    explicit EventPSDeviceResponseFail(CCfgEvent& record, QWidget* parent = nullptr);
};

// Kind 15: "Device responds".
class EventPSDeviceResponseRestored : public EventKindPage {
    Q_OBJECT
public:
    explicit EventPSDeviceResponseRestored(CCfgEvent& record, QWidget* parent = nullptr);
};
