// The "Device Trend Settings" dialog.
#include "displays/CDlg_DevTrendSettings.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <climits>
#include <cstdint>

#include "displays/CDisplayDoc.h"
#include "displays/DisplayStrings.h"
#include "displays/SettingsDialogControls.h"
#include "platform/ui/MessageBox.h"

namespace {

using namespace settings_controls;

// Spin ranges of the sample rate and the review period.
constexpr int kSpinMinimum = 1;
// Limits the spin buttons only; the edits beside them are created with INT_MAX as their maximum,
// so longer durations can be typed.
constexpr int kSpinMaximum = 100;

// The fewest samples that make a trend.
constexpr std::int64_t kMinimumSampleSize = 2;

// The parent owns the check box, which is why the history boxes are given their group box as
// parent and not the dialog.
QCheckBox* Check(QWidget* parent, const QString& text, const char* name)
{
    auto* check = new QCheckBox(text, parent);
    check->setObjectName(QString::fromLatin1(name));
    return check;
}

} // namespace

// Creates and connects the controls but shows no settings yet: the caller's fields are copied in
// by OnInitDialog, as is the range of the plot spin, which depends on m_PlotLimit.
CDlg_DevTrendSettings::CDlg_DevTrendSettings(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Device Trend Settings"));
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    int row = 0;

    m_StyleCombo = new QComboBox(this);
    m_StyleCombo->setObjectName(QStringLiteral("chartStyle"));
    // The index of a style in this list is the value of m_ChartStyle, so the order can't change
    // without changing the meaning of stored settings.
    m_StyleCombo->addItems({QStringLiteral("Line"), QStringLiteral("Bar"), QStringLiteral("Area"),
                            QStringLiteral("Stacked Area"), QStringLiteral("3D Bar"), QStringLiteral("Stacked Bar")});
    grid->addWidget(new QLabel(QStringLiteral("Chart"), this), row, 0);
    grid->addWidget(m_StyleCombo, row++, 1, 1, 3);

    // The ids 0 to 2 are the values of m_DataType; OnInitDialog looks the button up by id and OnOK
    // stores the checked id.
    m_DataTypeGroup = new QButtonGroup(this);
    auto* types = new QHBoxLayout;
    const char* typeNames[] = {"Packets", "Bytes", "Size"};
    for (int id = 0; id < 3; ++id) {
        auto* radio = new QRadioButton(QString::fromLatin1(typeNames[id]), this);
        radio->setObjectName(QString::fromLatin1(typeNames[id]).toLower());
        m_DataTypeGroup->addButton(radio, id);
        types->addWidget(radio);
    }
    grid->addLayout(types, row++, 0, 1, 4);

    m_PacketScaleEdit = NumberEdit(this, "packetScale", INT_MAX);
    m_ByteScaleEdit = NumberEdit(this, "byteScale", INT_MAX);
    grid->addWidget(new QLabel(QStringLiteral("Axis limit (packets)"), this), row, 0);
    grid->addWidget(m_PacketScaleEdit, row++, 1, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("Axis limit (bytes)"), this), row, 0);
    grid->addWidget(m_ByteScaleEdit, row++, 1, 1, 3);
    m_AutoScaleCheck = Check(this, QStringLiteral("Auto Scale"), "autoScale");
    m_ThickLinesCheck = Check(this, QStringLiteral("Thick Lines"), "thickLines");
    grid->addWidget(m_AutoScaleCheck, row, 0);
    grid->addWidget(m_ThickLinesCheck, row++, 1, 1, 3);

    m_SampleRateEdit = NumberEdit(this, "sampleRate", INT_MAX);
    m_SampleRateSpin = BuddySpin(this, m_SampleRateEdit, "sampleRateSpin", kSpinMinimum, kSpinMaximum);
    m_SampleRateUnitCombo = UnitCombo(this, "sampleRateUnit");
    grid->addWidget(new QLabel(QStringLiteral("Sample rate"), this), row, 0);
    grid->addWidget(m_SampleRateEdit, row, 1);
    grid->addWidget(m_SampleRateSpin, row, 2);
    grid->addWidget(m_SampleRateUnitCombo, row++, 3);

    m_ReviewEdit = NumberEdit(this, "reviewPeriod", INT_MAX);
    m_ReviewSpin = BuddySpin(this, m_ReviewEdit, "reviewPeriodSpin", kSpinMinimum, kSpinMaximum);
    m_ReviewUnitCombo = UnitCombo(this, "reviewPeriodUnit");
    grid->addWidget(new QLabel(QStringLiteral("Review period"), this), row, 0);
    grid->addWidget(m_ReviewEdit, row, 1);
    grid->addWidget(m_ReviewSpin, row, 2);
    grid->addWidget(m_ReviewUnitCombo, row++, 3);

    m_MultipleCheck = Check(this, QStringLiteral("Multiple Trends"), "multipleTrends");
    m_ChartPrintCheck = Check(this, QStringLiteral("Include Chart on print-out"), "chartPrint");
    grid->addWidget(m_MultipleCheck, row, 0);
    grid->addWidget(m_ChartPrintCheck, row++, 1, 1, 3);

    m_PlotTopSpin = new QSpinBox(this);
    m_PlotTopSpin->setObjectName(QStringLiteral("plotTop"));
    grid->addWidget(new QLabel(QStringLiteral("Plot Top"), this), row, 0);
    grid->addWidget(m_PlotTopSpin, row++, 1);
    layout->addLayout(grid);

    auto* history = new QGroupBox(QStringLiteral("Korvane History"), this);
    auto* historyLayout = new QFormLayout(history);
    m_LoadHistoryCheck = Check(history, QStringLiteral("Load View from History"), "loadHistory");
    m_IncludeCurrentCheck = Check(history, QStringLiteral("Include current data"), "includeCurrent");
    m_StartEdit = new QDateTimeEdit(QDateTime::currentDateTime(), history);
    m_StartEdit->setObjectName(QStringLiteral("start"));
    m_FinishEdit = new QDateTimeEdit(QDateTime::currentDateTime(), history);
    m_FinishEdit->setObjectName(QStringLiteral("finish"));
    historyLayout->addRow(m_LoadHistoryCheck);
    historyLayout->addRow(m_IncludeCurrentCheck);
    historyLayout->addRow(QStringLiteral("Start"), m_StartEdit);
    historyLayout->addRow(QStringLiteral("Finish"), m_FinishEdit);
    layout->addWidget(history);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QDialogButtonBox::Ok);
    ok->setText(QStringLiteral("OK"));
    ok->setDefault(true);
    QPushButton* cancel = buttons->addButton(QDialogButtonBox::Cancel);
    cancel->setText(QStringLiteral("Cancel"));
    // OnOK decides whether the dialog closes; when a check fails it returns without calling done
    // and the dialog stays open.
    connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(cancel, &QPushButton::clicked, this, [this] { done(ui::IDCANCEL); });
    layout->addWidget(buttons);

    // `clicked` is sent for the user's clicks but not for setChecked. OnInitDialog can therefore
    // set the boxes one by one without running these handlers halfway, when OnHistory would read a
    // box not yet filled back into its field.
    connect(m_AutoScaleCheck, &QCheckBox::clicked, this, [this] { OnAutoScale(); });
    connect(m_LoadHistoryCheck, &QCheckBox::clicked, this, [this] { OnHistory(); });
    connect(m_IncludeCurrentCheck, &QCheckBox::clicked, this, [this] { OnHistory(); });
}

// The namespace has to be written out: a plain ChooseUnit here would name this member and call
// itself without end.
int CDlg_DevTrendSettings::ChooseUnit(int seconds, int& value)
{
    return settings_controls::ChooseUnit(seconds, value);
}

// The controls are refilled from the fields on each run, so the fields must be set before this
// call.
int CDlg_DevTrendSettings::DoModal()
{
    OnInitDialog();
    return exec();
}

void CDlg_DevTrendSettings::OnInitDialog()
{
    // Stays false unless OnOK reaches its end, which makes it the sign that the settings may be
    // read back.
    m_Accepted = false;
    int value = 0;
    m_SampleRateUnit = ChooseUnit(m_UpdateRate, value);
    // `value` is used for both durations, so the rate has to be turned into text before the second
    // ChooseUnit call overwrites it.
    m_SampleRateText = std::to_string(value);
    // The review period isn't stored as such but follows from the samples kept and the seconds
    // between them: 60 samples at 10 seconds make 600 seconds. The product is formed in 64 bits
    // because two int values can exceed int.
    const std::int64_t review = static_cast<std::int64_t>(m_SampleSize) * m_UpdateRate;
    // A period too long for int is shown as INT_MAX seconds: 1000000 samples at 3600 seconds would
    // make 3600000000, above 2147483647.
    m_ReviewUnit = ChooseUnit(review > INT_MAX ? INT_MAX : static_cast<int>(review), value);
    m_ReviewText = std::to_string(value);

    // A style outside the list shows the first one, and an accepted OK stores that index.
    m_StyleCombo->setCurrentIndex(m_ChartStyle >= 0 && m_ChartStyle < m_StyleCombo->count() ? m_ChartStyle : 0);
    if (QAbstractButton* type = m_DataTypeGroup->button(m_DataType))
        type->setChecked(true);
    m_PacketScaleEdit->setText(QString::number(m_PacketScale));
    m_ByteScaleEdit->setText(QString::number(m_ByteScale));
    m_AutoScaleCheck->setChecked(m_AutoScale);
    // Set here as well as in OnAutoScale, since setChecked doesn't run that handler. The edits are
    // read-only and not disabled, and OnOK still reads them.
    m_PacketScaleEdit->setReadOnly(m_AutoScale);
    m_ByteScaleEdit->setReadOnly(m_AutoScale);
    m_ThickLinesCheck->setChecked(m_ThickLines);
    m_SampleRateEdit->setText(QString::fromStdString(m_SampleRateText));
    m_SampleRateUnitCombo->setCurrentIndex(m_SampleRateUnit);
    m_ReviewEdit->setText(QString::fromStdString(m_ReviewText));
    m_ReviewUnitCombo->setCurrentIndex(m_ReviewUnit);
    // Any value other than 0 shows as checked; OnOK writes back exactly 1 or 0.
    m_MultipleCheck->setChecked(m_ViewType != 0);
    // A network's trend is one line for the whole interface: it has no
    // line per station to show, so the choice is offered for devices and
    // classes only (the stored choice is kept as it is).
    m_MultipleCheck->setEnabled(!m_IsNetworkTrend);
    m_ChartPrintCheck->setChecked(m_ChartPrint);
    // At least 1, so that the range set next is never empty even when there is nothing to plot.
    const int limit = m_PlotLimit > 0 ? m_PlotLimit : 1;
    m_PlotTopSpin->setRange(1, limit);
    // An m_MaxPlots of 0 means no limit of its own and shows as the highest number allowed. With a
    // limit of 12, both 0 and 20 show 12, the latter because the spin box holds its value within
    // the range.
    m_PlotTopSpin->setValue(m_MaxPlots == 0 ? limit : m_MaxPlots);
    m_LoadHistoryCheck->setChecked(m_LoadHistory);
    m_IncludeCurrentCheck->setChecked(m_IncludeCurrent);
    // Must come after both history boxes are set: OnHistory copies their state back into the
    // fields before it enables the controls that depend on them.
    OnHistory();
    if (!m_Title.empty())
        setWindowTitle(QString::fromStdString(m_Title));
}

// Takes over the plain choices first, then checks the durations and the axis limits in turn; the
// first failure shows its message and returns. The choices stored before that stay changed
// although m_Accepted is still false, so a caller must go by m_Accepted. The update rate, sample
// size, axis limits and view type are written only after every check has passed.
void CDlg_DevTrendSettings::OnOK()
{
    m_ChartStyle = m_StyleCombo->currentIndex();
    // checkedId is -1 while no button is checked; that counts as packets.
    m_DataType = m_DataTypeGroup->checkedId() >= 0 ? m_DataTypeGroup->checkedId() : 0;
    m_AutoScale = m_AutoScaleCheck->isChecked();
    m_ThickLines = m_ThickLinesCheck->isChecked();
    m_ChartPrint = m_ChartPrintCheck->isChecked();
    m_MaxPlots = m_PlotTopSpin->value();
    m_LoadHistory = m_LoadHistoryCheck->isChecked();
    m_IncludeCurrent = m_IncludeCurrentCheck->isChecked();
    m_SampleRateText = m_SampleRateEdit->text().toStdString();
    m_SampleRateUnit = m_SampleRateUnitCombo->currentIndex();
    m_ReviewText = m_ReviewEdit->text().toStdString();
    m_ReviewUnit = m_ReviewUnitCombo->currentIndex();

    // A negative number is no duration: it is refused as 0 is.
    const int rate = ReadNumber(m_SampleRateEdit);
    const int review = ReadNumber(m_ReviewEdit);
    // Besides refusing an empty duration, this keeps the divisions by the sample rate below from
    // dividing by zero.
    if (rate <= 0) {
        ui::MessageBox(kStringSampleRateZero, ui::MB_OK, ui::MB_ICONERROR);
        return;
    }
    if (review <= 0) {
        ui::MessageBox(kStringReviewZero, ui::MB_OK, ui::MB_ICONERROR);
        return;
    }
    // The durations are compared in seconds, so that a sample rate in a
    // larger unit than the review period counts by its length; the review
    // period must hold at least two samples.
    const std::int64_t rateSeconds = static_cast<std::int64_t>(rate) * kUnitSeconds[m_SampleRateUnit];
    // Multiplied in 64 bits, because the typed number alone may be as large as INT_MAX before the
    // unit is applied.
    const std::int64_t reviewSeconds = static_cast<std::int64_t>(review) * kUnitSeconds[m_ReviewUnit];
    // The whole-number quotient is the sample count: 60 seconds at a rate of 30 give 2 and pass,
    // at a rate of 40 they give 1 and are refused. The INT_MAX tests protect the conversions to
    // int further down; a rate of 600000 hours, or 2160000000 seconds, fails there.
    if (rateSeconds >= reviewSeconds || reviewSeconds / rateSeconds < kMinimumSampleSize || rateSeconds > INT_MAX
        || reviewSeconds / rateSeconds > INT_MAX) {
        ui::MessageBox(kStringRateNotBelowReview, ui::MB_OK, ui::MB_ICONERROR);
        return;
    }
    // Every sample of the review is kept: no more than a trend may hold.
    if (reviewSeconds / rateSeconds > TrendSettings::kMaxSampleSize) {
        // The highest sample count is passed along as an argument for the message text.
        ui::MessageBox(kStringTooManySamples, ui::MB_OK, ui::MB_ICONERROR, TrendSettings::kMaxSampleSize);
        return;
    }
    const int packetScale = ReadNumber(m_PacketScaleEdit);
    const int byteScale = ReadNumber(m_ByteScaleEdit);
    // The limits are checked with Auto Scale on as well, so both edits must hold a positive number
    // even while they are read-only.
    if (packetScale <= 0 || byteScale <= 0) {
        ui::MessageBox(kStringAxisZero, ui::MB_OK, ui::MB_ICONERROR);
        return;
    }
    m_PacketScale = packetScale;
    m_ByteScale = byteScale;
    m_UpdateRate = static_cast<int>(rateSeconds);
    // The division drops a remainder, so the review period may come back shorter: 60 seconds at a
    // rate of 7 give 8 samples, which the next OnInitDialog turns into 56 seconds.
    m_SampleSize = static_cast<int>(reviewSeconds / rateSeconds);
    // A disabled check box keeps its state, so for a network's trend this returns the choice it
    // was opened with.
    m_ViewType = m_MultipleCheck->isChecked() ? 1 : 0;
    m_Accepted = true;
    done(ui::IDOK);
}

// Runs on the user's click and switches both edits at once. Their numbers are left in place, so
// turning Auto Scale off again brings back the same limits for editing.
void CDlg_DevTrendSettings::OnAutoScale()
{
    m_AutoScale = m_AutoScaleCheck->isChecked();
    m_PacketScaleEdit->setReadOnly(m_AutoScale);
    m_ByteScaleEdit->setReadOnly(m_AutoScale);
}

// Runs on a click on either history box and once from OnInitDialog. It takes both states from the
// boxes, so the boxes and not the fields decide what is enabled.
void CDlg_DevTrendSettings::OnHistory()
{
    m_LoadHistory = m_LoadHistoryCheck->isChecked();
    m_IncludeCurrent = m_IncludeCurrentCheck->isChecked();
    m_IncludeCurrentCheck->setEnabled(m_LoadHistory);
    m_StartEdit->setEnabled(m_LoadHistory);
    // The finish can be edited only when history is loaded without the current data; with the
    // current data included, the start alone remains to be chosen.
    m_FinishEdit->setEnabled(m_LoadHistory && !m_IncludeCurrent);
}
