// CCfgWardlinePSMonitor: the "Monitor" page of the system settings window.
#include "editors/CCfgWardlinePSMonitor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <string>

#include "config/CCfgWardline.h"
#include "editors/CDlg_AssignAdapter.h"
#include "editors/ConfigCombos.h"
#include "editors/ScheduleTimeEdit.h"
#include "editors/SystemSettingsHost.h"
#include "foundation/Schedule.h"

namespace {

// Strings 658 and 659: the kinds of combo 1194, in index order.
const char* const kTextEveryInterval = "Every hh:mm";
const char* const kTextDailyAt = "Daily at";

// Object names are the control numbers as text, so a control of this page can be looked up by its
// number with findChild.
QString MonitorControlId(int id)
{
    return QString::number(id);
}

// Gives the year that names the schedule's kind. A value that does not convert to calendar fields
// gives 0, which is none of the kind years 1899, 1900 and 1910.
int ScheduleYearOf(const platform::OleDateTime& value)
{
    platform::SystemTime fields{};
    return value.GetAsSystemTime(fields) ? fields.year : 0;
}

} // namespace

// Builds and lays out the controls but loads no values: OnInitialUpdate has to run before the page
// is shown or saved, since it also fills both combos and sets the range of the hours.
CCfgWardlinePSMonitor::CCfgWardlinePSMonitor(SystemSettingsHost& host, QWidget* parent)
    : QWidget(parent), m_Host(host)
{
    auto makeCheck = [this](int id, const char* text) {
        auto* check = new QCheckBox(QString::fromLatin1(text), this);
        check->setObjectName(MonitorControlId(id));
        return check;
    };
    m_DataMonitorCheck = makeCheck(1191, "Disable Data Monitor");
    m_ViewAdaptersButton = new QPushButton(QStringLiteral("View Adapters"), this);
    m_ViewAdaptersButton->setObjectName(MonitorControlId(1235));
    // Inside a dialog, Qt makes push buttons auto-default, and pressing Enter in another field
    // could then open the adapter dialog.
    m_ViewAdaptersButton->setAutoDefault(false);
    connect(m_ViewAdaptersButton, &QPushButton::clicked, this, &CCfgWardlinePSMonitor::OnViewAdapters);

    m_ResetTotalsCheck = makeCheck(1190, "Reset monitor totals");
    // The clicked signal comes from the user, not from setChecked, so UpdateData(false) can set
    // the box without running OnResetTotals again.
    connect(m_ResetTotalsCheck, &QCheckBox::clicked, this, &CCfgWardlinePSMonitor::OnResetTotals);
    m_KindCombo = new QComboBox(this);
    m_KindCombo->setObjectName(MonitorControlId(1194));
    // The activated signal is likewise sent for the user's choice and not for setCurrentIndex. It
    // also comes when the entry already shown is picked again, which restarts the schedule too.
    connect(m_KindCombo, &QComboBox::activated, this, &CCfgWardlinePSMonitor::OnScheduleKindChanged);
    m_TimeEdit = new ScheduleTimeEdit(this);
    m_TimeEdit->setObjectName(MonitorControlId(1193));

    m_AssignNewDevicesCheck = makeCheck(1195, "Assign new devices to class");
    m_ClassCombo = new QComboBox(this);
    m_ClassCombo->setObjectName(MonitorControlId(1196));
    m_RoutingErrorsCheck = makeCheck(1197, "Trigger event when routing errors occur");
    m_CreateLocalDevicesCheck = makeCheck(1198, "Create Korvane device when new local device found");

    // The edit and its spin buttons are one widget.
    m_HoursSpin = new QSpinBox(this);
    m_HoursSpin->setObjectName(MonitorControlId(1171));

    m_MacOnlyCheck = makeCheck(1199, "Enable MAC Only Reporting");
    m_ReverseCheck = makeCheck(1200, "Reverse");
    m_DnsCheck = makeCheck(1201, "Disable DNS Lookups");

    auto* top = new QHBoxLayout;
    top->addWidget(m_DataMonitorCheck);
    top->addStretch(1);
    top->addWidget(m_ViewAdaptersButton);

    auto* reset = new QHBoxLayout;
    reset->addWidget(m_ResetTotalsCheck);
    reset->addWidget(m_KindCombo);
    reset->addWidget(m_TimeEdit);
    reset->addStretch(1);

    auto* assign = new QHBoxLayout;
    assign->addWidget(m_AssignNewDevicesCheck);
    assign->addWidget(m_ClassCombo, 1);

    auto* hours = new QHBoxLayout;
    hours->addWidget(new QLabel(QStringLiteral("Maximum data stored by monitor:"), this));
    hours->addWidget(m_HoursSpin);
    hours->addWidget(new QLabel(QStringLiteral("Hours"), this));
    hours->addStretch(1);

    auto* macOnly = new QHBoxLayout;
    macOnly->addWidget(m_MacOnlyCheck);
    macOnly->addWidget(m_ReverseCheck);
    macOnly->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(reset);
    layout->addLayout(assign);
    layout->addWidget(m_RoutingErrorsCheck);
    layout->addWidget(m_CreateLocalDevicesCheck);
    layout->addLayout(hours);
    layout->addLayout(macOnly);
    layout->addWidget(m_DnsCheck);
    layout->addStretch(1);
}

// Moves values between controls and members: true reads the controls, false writes them. A handler
// reads first, changes members, then writes them back; without the first step, the write would
// undo what the user has entered elsewhere on the page but not saved. The class combo is not part
// of this exchange and is read directly in SaveSettings.
void CCfgWardlinePSMonitor::UpdateData(bool save)
{
    if (save) {
        m_ResetSchedule = m_TimeEdit->GetValue();
        m_ScheduleKind = m_KindCombo->currentIndex();
        m_ResetTotals = m_ResetTotalsCheck->isChecked();
        m_DataMonitorDisabled = m_DataMonitorCheck->isChecked();
        m_RoutingErrorEvents = m_RoutingErrorsCheck->isChecked();
        m_AssignNewDevices = m_AssignNewDevicesCheck->isChecked();
        m_CreateLocalDevices = m_CreateLocalDevicesCheck->isChecked();
        m_MacOnlyReporting = m_MacOnlyCheck->isChecked();
        m_MacOnlyReverse = m_ReverseCheck->isChecked();
        m_DnsDisabled = m_DnsCheck->isChecked();
        m_Hours = m_HoursSpin->value();
        return;
    }
    // The time control must already have the range that fits this schedule, so the handlers call
    // SetupScheduleControl before they come here.
    m_TimeEdit->SetValue(m_ResetSchedule);
    m_KindCombo->setCurrentIndex(m_ScheduleKind);
    m_ResetTotalsCheck->setChecked(m_ResetTotals);
    m_DataMonitorCheck->setChecked(m_DataMonitorDisabled);
    m_RoutingErrorsCheck->setChecked(m_RoutingErrorEvents);
    m_AssignNewDevicesCheck->setChecked(m_AssignNewDevices);
    m_CreateLocalDevicesCheck->setChecked(m_CreateLocalDevices);
    m_MacOnlyCheck->setChecked(m_MacOnlyReporting);
    m_ReverseCheck->setChecked(m_MacOnlyReverse);
    m_DnsCheck->setChecked(m_DnsDisabled);
    m_HoursSpin->setValue(m_Hours);
}

void CCfgWardlinePSMonitor::OnInitialUpdate()
{
    CCfgWardline& settings = m_Host.GetSettings();
    m_TimeEdit->KeepFormat(QStringLiteral("HH:mm"));
    // Emptied first so that a second call does not double the entries. Their positions are the
    // kind numbers held in m_ScheduleKind.
    m_KindCombo->clear();
    m_KindCombo->addItem(QString::fromLatin1(kTextEveryInterval));
    m_KindCombo->addItem(QString::fromLatin1(kTextDailyAt));

    m_ResetSchedule = settings.GetResetTotalsTime();
    m_TimeEdit->SetValue(m_ResetSchedule);
    m_ScheduleKind = SetupScheduleControl(*m_TimeEdit, m_ResetSchedule);
    // Set again because SetupScheduleControl has just changed the control's range to suit the
    // schedule, and the first setting was made under the earlier range.
    m_TimeEdit->SetValue(m_ResetSchedule);
    // The check box has no stored flag of its own; it follows from the year. A schedule of 1900 at
    // 06:30 shows as on, one of 1910 as off.
    m_ResetTotals = ScheduleYearOf(m_ResetSchedule) != kScheduleYearNone;

    // Must come before the hours are set, because a spin box forces a value into the range it has
    // at that moment.
    m_HoursSpin->setRange(kMinHours, kMaxHours);

    m_DataMonitorDisabled = settings.IsDataMonitorDisabled();
    m_RoutingErrorEvents = settings.IsRoutingErrorEvents();
    m_AssignNewDevices = settings.IsAssignNewDevices();
    m_CreateLocalDevices = settings.IsCreateLocalDevices();
    m_MacOnlyReporting = m_Host.IsMacOnlyReporting();
    m_MacOnlyReverse = m_Host.IsMacOnlyReverse();
    m_DnsDisabled = m_Host.IsDnsDisabled();
    // An hour count outside the range is brought to the nearest end: 0 becomes 1 and 24 becomes 8.
    // SaveSettings then writes that adjusted number to the host.
    m_Hours = std::clamp(m_Host.GetMaxMonitorDataHours(), kMinHours, kMaxHours);

    FillClassCombo(*m_ClassCombo, m_Host.GetApplicationState());
    const int match = m_ClassCombo->findText(QString::fromStdString(settings.GetNewDeviceClass()),
                                             Qt::MatchExactly | Qt::MatchCaseSensitive);
    // Entry 0 stands for no class: SaveSettings stores an empty name for it. A stored name that is
    // not in the list, compared with case, also selects entry 0.
    m_ClassCombo->setCurrentIndex(match >= 0 ? match : 0);

    UpdateData(false);
}

void CCfgWardlinePSMonitor::OnScheduleKindChanged()
{
    // Brings in the newly chosen kind, and also the other controls, which the UpdateData(false) at
    // the end overwrites.
    UpdateData(true);
    SetScheduleKind(m_ScheduleKind, m_ResetSchedule);
    m_ScheduleKind = SetupScheduleControl(*m_TimeEdit, m_ResetSchedule);
    // Choosing a kind means the totals are to be reset.
    m_ResetTotals = true;
    UpdateData(false);
}

// By the time this runs the box has its new state, so m_ResetTotals read here is what the user
// just chose.
void CCfgWardlinePSMonitor::OnResetTotals()
{
    UpdateData(true);
    if (m_ResetTotals) {
        m_ScheduleKind = SetupScheduleControl(*m_TimeEdit, m_ResetSchedule);
    } else {
        platform::SystemTime fields{};
        // January 1 is the fallback for a schedule that does not convert; the zeroed fields would
        // give month 0 and day 0, which is no date.
        int month = 1;
        int day = 1;
        if (m_ResetSchedule.GetAsSystemTime(fields)) {
            month = fields.month;
            day = fields.day;
        }
        // Month and day are kept while the year marks the schedule as off and the time is cleared:
        // 1900-01-01 06:30 becomes 1910-01-01 00:00.
        m_ResetSchedule = platform::OleDateTime(kScheduleYearNone, month, day, 0, 0, 0);
        // The control's range follows, so that it can hold the value; the
        // kind shown stays.
        SetupScheduleControl(*m_TimeEdit, m_ResetSchedule);
    }
    UpdateData(false);
}

// Stores the page without refusing anything. Part of the values goes to the settings record and
// part to the host, and the reset timer is told last.
void CCfgWardlinePSMonitor::SaveSettings()
{
    UpdateData(true);
    CCfgWardline& settings = m_Host.GetSettings();
    settings.SetAssignNewDevices(m_AssignNewDevices);
    settings.SetDataMonitorDisabled(m_DataMonitorDisabled);
    settings.SetRoutingErrorEvents(m_RoutingErrorEvents);
    settings.SetNewDeviceClass(m_ClassCombo->currentIndex() > 0 ? m_ClassCombo->currentText().toStdString()
                                                                : std::string());
    m_Host.SetMacOnlyReporting(m_MacOnlyReporting);
    m_Host.SetMacOnlyReverse(m_MacOnlyReverse);
    m_Host.SetMaxMonitorDataHours(m_Hours);
    m_Host.SetDnsDisabled(m_DnsDisabled);

    platform::OleDateTime schedule;
    if (m_ResetTotals) {
        const QDateTime shown = m_TimeEdit->dateTime();
        // The year is built from the kind and not taken from the time control. "Daily at" with
        // 06:30 is stored as year 1900, 06:30:00, and "Every hh:mm" with 02:15 as year 1899,
        // 02:15:00. A kind other than daily counts as an interval.
        const int year = m_ScheduleKind == SCHEDULE_DAILY ? kScheduleYearDaily : kScheduleYearInterval;
        schedule = platform::OleDateTime(year, shown.date().month(), shown.date().day(), shown.time().hour(),
                                         shown.time().minute(), 0);
    } else {
        SetScheduleKind(SCHEDULE_NONE, schedule);
    }
    settings.SetResetTotalsTime(schedule);
    settings.SetCreateLocalDevices(m_CreateLocalDevices);
    // Must follow SetResetTotalsTime, so that the running timer takes up the schedule just stored
    // and not the previous one.
    m_Host.LoadMonitorResetSchedule();
}

void CCfgWardlinePSMonitor::OnViewAdapters()
{
    // An adapter that came since the start is opened first; the dialog then
    // comes with the new list.
    if (m_Host.RescanAdaptersForView())
        return;
    const AdapterInfoSet* snapshot = m_Host.GetAdapterSnapshot();
    if (snapshot == nullptr)
        return;
    CDlg_AssignAdapter dialog(m_Host.GetSystemDoc(), m_Host.GetApplicationState());
    // The list has to be handed over before exec, which does not return until the dialog is
    // closed. The snapshot is borrowed from the host and is not freed here.
    dialog.SetAdapterList(*snapshot);
    dialog.exec();
}
