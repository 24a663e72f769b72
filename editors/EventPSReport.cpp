// EventPSReport: where and how a raised event is reported.
#include "editors/EventPSReport.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include <string>

#include "config/CCfgEvent.h"
#include "config/CCfgLogGroupLevel.h"
#include "editors/ConfigCombos.h"
#include "editors/EventEditorHost.h"

namespace {

// Each entry of a level combo also carries its group and level names, read
// when the combo is filled: the page never goes back to a level record,
// which the log-group editor may have deleted while the window was open.
constexpr int kEventReportGroupRole = Qt::UserRole + 1;
constexpr int kEventReportLevelRole = Qt::UserRole + 2;

} // namespace

// Builds the controls and connects them; OnInitialUpdate fills them. The signals used are ones
// that come from the user and not from setText, setChecked or filling a combo. That is why loading
// needs no guard flag like the one on the filter page.
EventPSReport::EventPSReport(CCfgEvent& record, EventEditorHost& host, QWidget* parent)
    : EventPage(record, parent), m_Host(host)
{
    setObjectName(QString::number(IDD));

    auto* levels = new QGroupBox(QStringLiteral("Report Group:Level"), this);
    m_Primary = new QComboBox(levels);
    m_Primary->setObjectName(QString::number(IDC_PRIMARY));
    m_Secondary = new QComboBox(levels);
    m_Secondary->setObjectName(QString::number(IDC_SECONDARY));
    auto* levelsLayout = new QFormLayout(levels);
    levelsLayout->addRow(QStringLiteral("Primary "), m_Primary);
    levelsLayout->addRow(QStringLiteral("Secondary"), m_Secondary);

    m_UpdateStatus = new QCheckBox(QStringLiteral("Update Status "), this);
    m_UpdateStatus->setObjectName(QString::number(IDC_UPDATE_STATUS));
    // The order matters: a button's position plus 1 is the status value that loading and saving
    // use, so OK is 1, Warning 2 and Fault 3.
    const std::pair<int, const char*> statuses[] = {
        {IDC_STATUS_OK, "OK"}, {IDC_STATUS_WARNING, "Warning"}, {IDC_STATUS_FAULT, "Fault"}};
    auto* statusGroup = new QButtonGroup(this);
    auto* statusLine = new QHBoxLayout;
    statusLine->addWidget(m_UpdateStatus);
    for (int index = 0; index < 3; ++index) {
        m_StatusButtons[index] = new QRadioButton(QString::fromUtf8(statuses[index].second), this);
        m_StatusButtons[index]->setObjectName(QString::number(statuses[index].first));
        // The group makes the three buttons exclusive, so at most one status is chosen.
        statusGroup->addButton(m_StatusButtons[index], index);
        statusLine->addWidget(m_StatusButtons[index]);
    }
    statusLine->addStretch(1);

    m_Message = new QLineEdit(this);
    m_Message->setObjectName(QString::number(IDC_MESSAGE));
    auto* messageLine = new QFormLayout;
    messageLine->addRow(QStringLiteral("Message"), m_Message);
    m_Reset = new QCheckBox(QStringLiteral("Reset when Normal condition is detected"), this);
    m_Reset->setObjectName(QString::number(IDC_RESET));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(levels);
    layout->addLayout(statusLine);
    layout->addLayout(messageLine);
    layout->addWidget(m_Reset);
    layout->addStretch(1);

    // The buttons are enabled first and the default is chosen after. A stored status with no
    // button of its own, such as 7, does not get the default, since choosing "OK" would replace it
    // on saving.
    connect(m_UpdateStatus, &QCheckBox::clicked, this, [this] {
        SetModified();
        EnableStatusButtons();
        // Checked with no status chosen yet: "OK" is shown chosen, so that
        // what is saved is what the page shows.
        if (m_UpdateStatus->isChecked() && m_StoredStatus == CCfgEvent::kStatusUpdateNone &&
            !m_StatusButtons[0]->isChecked() && !m_StatusButtons[1]->isChecked() && !m_StatusButtons[2]->isChecked())
            m_StatusButtons[0]->setChecked(true);
    });
    connect(statusGroup, &QButtonGroup::idClicked, this, [this] { SetModified(); });
    connect(m_Message, &QLineEdit::textEdited, this, [this] { SetModified(); });
    connect(m_Reset, &QCheckBox::clicked, this, [this] { SetModified(); });
    // activated fires on a user's choice, even of the entry already shown, so picking the same
    // level again marks the page modified.
    for (QComboBox* combo : {m_Primary, m_Secondary})
        connect(combo, &QComboBox::activated, this, [this] { SetModified(); });
}

EventPSReport::~EventPSReport() = default;

// Fills the combo with the level to select given as one text, group "Ops" and level "High" as
// "Ops:High", and then stores both names with every entry. ReadCombo later works from these names
// alone.
void EventPSReport::FillCombo(QComboBox& combo, const std::string& group, const std::string& level)
{
    FillLogGroupLevelCombo(combo, group + ":" + level, m_Host.GetSystemDoc());
    for (int index = 0; index < combo.count(); ++index) {
        // The entry's default data holds the record's address as a number. It is followed only
        // here, directly after filling. An entry with a null address gets two empty names.
        const auto* record = reinterpret_cast<const CCfgLogGroupLevel*>(combo.itemData(index).value<quintptr>());
        combo.setItemData(index, record != nullptr ? QString::fromStdString(record->GetGroupName()) : QString(),
                          kEventReportGroupRole);
        combo.setItemData(index, record != nullptr ? QString::fromStdString(record->GetLevelName()) : QString(),
                          kEventReportLevelRole);
    }
}

void EventPSReport::ReadCombo(const QComboBox& combo, std::string& group, std::string& level)
{
    const int index = combo.currentIndex();
    // Index 0 is the empty entry and -1 means no selection; both clear the two names, which is how
    // a report level is removed from the event.
    if (index <= 0) {
        group.clear();
        level.clear();
        return;
    }
    group = combo.itemData(index, kEventReportGroupRole).toString().toStdString();
    level = combo.itemData(index, kEventReportLevelRole).toString().toStdString();
}

// Only the enabled state changes. A chosen button stays chosen while disabled, so checking the box
// again brings the same status back.
void EventPSReport::EnableStatusButtons()
{
    for (QRadioButton* button : m_StatusButtons)
        button->setEnabled(m_UpdateStatus->isChecked());
}

void EventPSReport::OnInitialUpdate()
{
    const CCfgEvent& record = GetRecord();
    FillCombo(*m_Primary, record.GetPrimaryGroup(), record.GetPrimaryLevel());
    FillCombo(*m_Secondary, record.GetSecondaryGroup(), record.GetSecondaryLevel());
    m_Message->setText(QString::fromStdString(record.GetMessageText()));
    m_Reset->setChecked(record.IsResetWhenNormal());

    // Kept apart from the buttons because they can show only three values; SaveSettings falls back
    // on it when none is chosen.
    m_StoredStatus = record.GetStatusUpdate();
    m_UpdateStatus->setChecked(m_StoredStatus != CCfgEvent::kStatusUpdateNone);
    for (int index = 0; index < 3; ++index)
        m_StatusButtons[index]->setChecked(m_StoredStatus == index + 1);
    EnableStatusButtons();
    // Done last, so the page starts unmodified whatever the steps above did.
    SetModified(false);
}

void EventPSReport::SaveSettings()
{
    CCfgEvent& record = GetRecord();
    // With the box unchecked this value is written, even if a disabled button is still chosen.
    int status = CCfgEvent::kStatusUpdateNone;
    if (m_UpdateStatus->isChecked()) {
        // A stored status outside OK, Warning and Fault shows no button and
        // stays as it was unless one is chosen.
        status = m_StoredStatus;
        for (int index = 0; index < 3; ++index)
            if (m_StatusButtons[index]->isChecked())
                status = index + 1;
    }
    record.SetStatusUpdate(status);

    std::string group;
    std::string level;
    // ReadCombo sets both strings on every path, so the pair can be reused below without primary
    // names ending up in the secondary level.
    ReadCombo(*m_Primary, group, level);
    record.SetPrimaryLevel(level);
    record.SetPrimaryGroup(group);
    ReadCombo(*m_Secondary, group, level);
    record.SetSecondaryLevel(level);
    record.SetSecondaryGroup(group);

    record.SetMessageText(m_Message->text().toStdString());
    record.SetResetWhenNormal(m_Reset->isChecked());
}
