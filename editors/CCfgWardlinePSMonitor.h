// CCfgWardlinePSMonitor: the "Monitor" page of the system settings window:
// the data monitor's switches, the automatic reset of the monitor's totals,
// what happens to new devices, how much data the monitor keeps, MAC-only
// reporting and DNS look-ups, and the adapter assignment dialog.
//
// The reset schedule is one date-time value whose year names its kind: 1899
// every hh:mm, 1900 daily at hh:mm, 1910 off.
#pragma once

#include <QWidget>

#include "platform/DateTime.h"

class QCheckBox;
class QComboBox;
class QPushButton;
class QSpinBox;
class ScheduleTimeEdit;
class SystemSettingsHost;

class CCfgWardlinePSMonitor : public QWidget {
    Q_OBJECT
public:
    static constexpr int IDD = 264;
    // The hours of data the monitor keeps.
    static constexpr int kMinHours = 1;
    static constexpr int kMaxHours = 8;

    explicit CCfgWardlinePSMonitor(SystemSettingsHost& host, QWidget* parent = nullptr);

    // Loads the controls from the record and the host.
    void OnInitialUpdate();
    // Puts the controls into the record and the host, then has the running
    // reset timer follow the schedule.
    void SaveSettings();

    // Combo 1194 changed: the schedule starts over at 00:00 of the kind.
    void OnScheduleKindChanged();
    // Check box 1190 clicked: on, the schedule keeps its kind; off, it is
    // year 1910 at 00:00.
    void OnResetTotals();
    // Button "View Adapters": the network interface assignment on the
    // latest adapter snapshot; nothing before the first one.
    void OnViewAdapters();

    // The schedule as the members hold it.
    const platform::OleDateTime& GetResetSchedule() const { return m_ResetSchedule; }

private:
    void UpdateData(bool save);

    SystemSettingsHost& m_Host;
    // Members the controls are filled from and read into.
    platform::OleDateTime m_ResetSchedule;
    int m_ScheduleKind = 0;
    bool m_ResetTotals = false;
    bool m_DataMonitorDisabled = false;
    bool m_RoutingErrorEvents = false;
    bool m_AssignNewDevices = false;
    bool m_CreateLocalDevices = false;
    bool m_MacOnlyReporting = false;
    bool m_MacOnlyReverse = false;
    bool m_DnsDisabled = false;
    int m_Hours = kMinHours;

    QCheckBox* m_DataMonitorCheck = nullptr;
    QPushButton* m_ViewAdaptersButton = nullptr;
    QCheckBox* m_ResetTotalsCheck = nullptr;
    QComboBox* m_KindCombo = nullptr;
    ScheduleTimeEdit* m_TimeEdit = nullptr;
    QCheckBox* m_AssignNewDevicesCheck = nullptr;
    QComboBox* m_ClassCombo = nullptr;
    QCheckBox* m_RoutingErrorsCheck = nullptr;
    QCheckBox* m_CreateLocalDevicesCheck = nullptr;
    QSpinBox* m_HoursSpin = nullptr;
    QCheckBox* m_MacOnlyCheck = nullptr;
    QCheckBox* m_ReverseCheck = nullptr;
    QCheckBox* m_DnsCheck = nullptr;
};
