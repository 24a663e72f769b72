// The settings dialog of the conversation and protocol tabs.
#include "displays/CDlg_DevConvSettings.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

#include "displays/DisplayStrings.h"
#include "displays/SettingsDialogControls.h"
#include "platform/ui/MessageBox.h"

namespace {

using namespace settings_controls;

// Spin ranges.
constexpr int kRateMinimum = 1;
// This bounds the spin button only; the edit beside it is created with kRateTypedMaximum, so a
// rate such as 600 can still be typed.
constexpr int kRateMaximum = 100;
// With kMinutesMaximum this makes 999 * 60 + 59 = 59999 minutes the longest time-out the dialog
// can show or return.
constexpr int kHoursMaximum = 999;
constexpr int kMinutesMaximum = 59;
constexpr int kItemsMaximum = 99;
// The most a typed rate may hold: its largest unit keeps it within int.
constexpr int kRateTypedMaximum = 99999;

// The position of an item is the value the dialog stores for it, so the order of `items` must
// match the numbering of the field the list edits. The parent owns the combo.
QComboBox* List(QWidget* parent, const char* name, const QStringList& items)
{
    auto* combo = new QComboBox(parent);
    combo->setObjectName(QString::fromLatin1(name));
    combo->addItems(items);
    return combo;
}

// The range starts at 0, so a time-out or an item count of 0 can be entered. QSpinBox keeps its
// value within the range.
QSpinBox* Spin(QWidget* parent, const char* name, int maximum)
{
    auto* spin = new QSpinBox(parent);
    spin->setObjectName(QString::fromLatin1(name));
    spin->setRange(0, maximum);
    return spin;
}

// A stored value with no matching item shows the first one: with three styles, 2 is kept but 3 or
// -1 selects index 0. An accepted OK then stores that 0.
void SetIndex(QComboBox* combo, int index)
{
    combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : 0);
}

} // namespace

// Builds the controls without looking at the value fields, since the caller fills those after
// construction; OnInitDialog copies them in. Each grid row ends with `row++` in its last add call,
// so a new row has to follow the same pattern.
CDlg_DevConvSettings::CDlg_DevConvSettings(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Settings"));
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    int row = 0;

    m_ViewCombo = List(this, "trafficView",
                       {QStringLiteral("In and Out"), QStringLiteral("Out only"), QStringLiteral("In only")});
    grid->addWidget(new QLabel(QStringLiteral("View"), this), row, 0);
    grid->addWidget(m_ViewCombo, row++, 1, 1, 3);

    m_MeasureCombo = List(this, "trafficMeasure", {QStringLiteral("Actual"), QStringLiteral("Cumulative")});
    grid->addWidget(new QLabel(QStringLiteral("Measurement"), this), row, 0);
    grid->addWidget(m_MeasureCombo, row++, 1, 1, 3);

    // The button ids 0 and 1 are the values of m_TrafficType, which lets OnInitDialog find the
    // button by the field and OnOK read the field from checkedId.
    m_TypeGroup = new QButtonGroup(this);
    auto* types = new QHBoxLayout;
    const char* typeNames[] = {"Packets", "Bytes"};
    for (int id = 0; id < 2; ++id) {
        auto* radio = new QRadioButton(QString::fromLatin1(typeNames[id]), this);
        radio->setObjectName(QString::fromLatin1(typeNames[id]).toLower());
        m_TypeGroup->addButton(radio, id);
        types->addWidget(radio);
    }
    grid->addLayout(types, row++, 0, 1, 4);

    m_StyleCombo = List(this, "chartStyle",
                        {QStringLiteral("Pie chart"), QStringLiteral("Vertical bars"), QStringLiteral("Horzontal bar")});
    grid->addWidget(new QLabel(QStringLiteral("Style"), this), row, 0);
    grid->addWidget(m_StyleCombo, row++, 1, 1, 3);

    m_SampleRateEdit = NumberEdit(this, "sampleRate", kRateTypedMaximum);
    m_SampleRateSpin = BuddySpin(this, m_SampleRateEdit, "sampleRateSpin", kRateMinimum, kRateMaximum);
    m_SampleRateUnitCombo = UnitCombo(this, "sampleRateUnit");
    grid->addWidget(new QLabel(QStringLiteral("Sample rate"), this), row, 0);
    grid->addWidget(m_SampleRateEdit, row, 1);
    grid->addWidget(m_SampleRateSpin, row, 2);
    grid->addWidget(m_SampleRateUnitCombo, row++, 3);

    m_HoursSpin = Spin(this, "timeoutHours", kHoursMaximum);
    m_MinutesSpin = Spin(this, "timeoutMinutes", kMinutesMaximum);
    auto* timeout = new QHBoxLayout;
    timeout->addWidget(m_HoursSpin);
    timeout->addWidget(new QLabel(QStringLiteral("Hours"), this));
    timeout->addWidget(m_MinutesSpin);
    timeout->addWidget(new QLabel(QStringLiteral("Minutes"), this));
    grid->addWidget(new QLabel(QStringLiteral("Time out"), this), row, 0);
    grid->addLayout(timeout, row++, 1, 1, 3);

    m_ItemsSpin = Spin(this, "items", kItemsMaximum);
    auto* items = new QHBoxLayout;
    items->addWidget(m_ItemsSpin);
    items->addWidget(new QLabel(QStringLiteral("Items"), this));
    grid->addWidget(new QLabel(QStringLiteral("Show at least"), this), row, 0);
    grid->addLayout(items, row++, 1, 1, 3);
    layout->addLayout(grid);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QDialogButtonBox::Ok);
    ok->setText(QStringLiteral("OK"));
    ok->setDefault(true);
    QPushButton* cancel = buttons->addButton(QDialogButtonBox::Cancel);
    cancel->setText(QStringLiteral("Cancel"));
    // OK goes through OnOK instead of closing directly, so a refused sample rate can leave the
    // dialog open. Cancel closes without touching the fields.
    connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(cancel, &QPushButton::clicked, this, [this] { done(ui::IDCANCEL); });
    layout->addWidget(buttons);
}

// Fills the controls anew before each run, so one dialog object can be shown again after its
// fields change. Whether to read the fields back is told by m_Accepted, not by the returned code.
int CDlg_DevConvSettings::DoModal()
{
    OnInitDialog();
    return exec();
}

void CDlg_DevConvSettings::OnInitDialog()
{
    // Cleared first, so that a run ended by Cancel or by closing the window doesn't keep the
    // acceptance of an earlier run.
    m_Accepted = false;
    setWindowTitle(QStringLiteral("Settings: ") + QString::fromStdString(m_ObjectName));
    SetIndex(m_ViewCombo, m_TrafficView);
    SetIndex(m_MeasureCombo, m_TrafficMeasure);
    // A type with no button gives null here and leaves the radio buttons as they are.
    if (QAbstractButton* type = m_TypeGroup->button(m_TrafficType))
        type->setChecked(true);
    SetIndex(m_StyleCombo, m_ChartStyle);

    int value = 0;
    // ChooseUnit returns the index for the unit list and puts the number to show into `value`; the
    // two belong together and OnOK multiplies them back into seconds.
    const int unit = ChooseUnit(m_SampleRate, value);
    m_SampleRateEdit->setText(QString::number(value));
    m_SampleRateUnitCombo->setCurrentIndex(unit);

    // A time-out beyond what the spins hold shows as the most they hold.
    const int timeout = std::max(m_DataTimeout, 0);
    m_HoursSpin->setValue(std::min(timeout / 60, kHoursMaximum));
    // The minutes must follow the capped hours: 75 minutes show as 1 and 15, but 60000 minutes are
    // 1000 hours and show as 999 and 59, not as 999 and 0.
    m_MinutesSpin->setValue(timeout / 60 > kHoursMaximum ? kMinutesMaximum : timeout % 60);
    m_ItemsSpin->setValue(std::clamp(m_DataItems, 0, kItemsMaximum));
}

void CDlg_DevConvSettings::OnOK()
{
    // A negative number or no number is no rate: it is refused as 0 is.
    const int rate = ReadNumber(m_SampleRateEdit);
    // This check comes before any field is written, so a refused OK leaves the caller's values
    // untouched and the user can correct the number.
    if (rate <= 0) {
        ui::MessageBox(kStringSampleRateZero, ui::MB_OK, ui::MB_ICONERROR);
        return;
    }
    const int unit = std::clamp(m_SampleRateUnitCombo->currentIndex(), 0, kUnitCount - 1);
    m_TrafficView = m_ViewCombo->currentIndex();
    m_TrafficMeasure = m_MeasureCombo->currentIndex();
    // checkedId is -1 while no button is checked; that counts as packets.
    m_TrafficType = m_TypeGroup->checkedId() >= 0 ? m_TypeGroup->checkedId() : 0;
    m_ChartStyle = m_StyleCombo->currentIndex();
    // The cap on typed rates keeps this product within int: 99999 hours are 99999 * 3600 =
    // 359996400 seconds.
    m_SampleRate = rate * kUnitSeconds[unit];
    // Reverses the split made in OnInitDialog: 1 hour and 15 minutes become 75.
    m_DataTimeout = m_HoursSpin->value() * 60 + m_MinutesSpin->value();
    m_DataItems = m_ItemsSpin->value();
    m_Accepted = true;
    done(ui::IDOK);
}
