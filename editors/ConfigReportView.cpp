// ConfigReportView: the report configuration window's controls, OK, Cancel,
// Delete, "Print Now" and "Select".
#include "editors/ConfigReportView.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "config/CCfgReport.h"
#include "editors/CDlg_PrintSelection.h"
#include "editors/ConfigFrm.h"
#include "editors/ReportEditDocument.h"
#include "editors/ScheduleTimeEdit.h"
#include "platform/ui/Document.h"
#include "platform/ui/MessageBox.h"

namespace {

// "Please enter or select a name" (string 192), for a string table that
// does not hold it.
constexpr unsigned kReportViewStringEnterName = 192;
constexpr const char* kReportViewEnterNameText = "Please enter or select a name";
// "Name %1 is already in use."
constexpr unsigned kReportViewStringNameInUse = 193;

// The position is the stored day index, Sunday 0 to Saturday 6, so the order must not change and
// the combo must not be sorted.
const char* const kReportViewDayNames[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                           "Thursday", "Friday", "Saturday"};

// The window's size in dialog units, and what the frame adds in pixels.
constexpr int kReportViewWidthUnits = 251;
constexpr int kReportViewHeightUnits = 175;
constexpr int kReportViewExtraWidth = 15;
constexpr int kReportViewExtraHeight = 30;

// Names a control by its decimal id and hands it back with its own type, so a control can be made,
// named and assigned in one expression; IDC_NAME becomes "1171".
template <class Control>
Control* NamedReportControl(Control* control, int id)
{
    control->setObjectName(QString::number(id));
    return control;
}

} // namespace

// Only the view's own name is set here: the controls are made in OnInitialUpdate, so the control
// pointers are null until then and code using them must run after it.
ConfigReportView::ConfigReportView(QWidget* parent) : ui::View(parent)
{
    setObjectName(QString::number(IDD));
}

ConfigReportView::~ConfigReportView() = default;

ReportEditDocument* ConfigReportView::EditDocument() const
{
    return dynamic_cast<ReportEditDocument*>(GetDocument());
}

// Makes the controls, connects them and lays them out. It has to run before anything is filled in:
// FillControls, ReadControls and UpdateButtons use the pointers without a null test.
void ConfigReportView::BuildControls()
{
    m_NameEdit = NamedReportControl(new QLineEdit(this), IDC_NAME);
    m_Day = NamedReportControl(new QComboBox(this), IDC_DAY);
    for (const char* day : kReportViewDayNames)
        m_Day->addItem(QString::fromUtf8(day));
    m_Time = NamedReportControl(new ScheduleTimeEdit(this), IDC_TIME);
    m_Time->KeepFormat(QStringLiteral("HH:mm"));
    m_FrequencySpin = NamedReportControl(new QSpinBox(this), IDC_FREQUENCY);
    // The spin box clamps what it is given: a report with frequency 40 shows 31, and OK then
    // stores 31.
    m_FrequencySpin->setRange(0, kMaxFrequency);

    auto* hours = NamedReportControl(new QRadioButton(QStringLiteral("Hours"), this), IDC_HOURS);
    auto* days = NamedReportControl(new QRadioButton(QStringLiteral("Days"), this), IDC_DAYS);
    // The button ids are the report's own constants, so checkedId() yields the value to store and
    // button(value) finds the button to check, with no table between. The group also keeps Hours
    // and Days exclusive apart from the content pair.
    m_UnitGroup = new QButtonGroup(this);
    m_UnitGroup->addButton(hours, CCfgReport::UNIT_HOURS);
    m_UnitGroup->addButton(days, CCfgReport::UNIT_DAYS);

    m_PrinterBox = NamedReportControl(new QCheckBox(QStringLiteral("Printer"), this), IDC_PRINTER);
    m_PrintToFileBox = NamedReportControl(new QCheckBox(QStringLiteral("Print to file"), this), IDC_PRINT_TO_FILE);
    m_SendEmailBox = NamedReportControl(new QCheckBox(QStringLiteral("Email address"), this), IDC_SEND_EMAIL);
    m_EmailEdit = NamedReportControl(new QLineEdit(this), IDC_EMAIL_ADDRESS);

    auto* allData = NamedReportControl(new QRadioButton(QStringLiteral("All data"), this), IDC_ALL_DATA);
    auto* item = NamedReportControl(new QRadioButton(QStringLiteral("Item"), this), IDC_ITEM);
    m_ContentGroup = new QButtonGroup(this);
    m_ContentGroup->addButton(allData, CCfgReport::CONTENT_ALL_DATA);
    m_ContentGroup->addButton(item, CCfgReport::CONTENT_ITEMS);

    m_Select = NamedReportControl(new QPushButton(QStringLiteral("Select"), this), IDC_SELECT);
    m_PrintNow = NamedReportControl(new QPushButton(QStringLiteral("Print Now"), this), IDC_PRINT_NOW);
    auto* ok = NamedReportControl(new QPushButton(QStringLiteral("OK"), this), ID_OK);
    ok->setDefault(true);
    auto* cancel = NamedReportControl(new QPushButton(QStringLiteral("Cancel"), this), ID_CANCEL);
    auto* remove = NamedReportControl(new QPushButton(QStringLiteral("Delete"), this), IDC_DELETE);

    connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
    connect(remove, &QPushButton::clicked, this, [this] { OnDelete(); });
    connect(m_PrintNow, &QPushButton::clicked, this, [this] { OnPrintNow(); });
    connect(m_Select, &QPushButton::clicked, this, [this] { OnSelect(); });
    // Unlike toggled, clicked is not sent by setChecked. With toggled, FillControls checking this
    // box would run ReadControls halfway and overwrite members not yet shown, such as the e-mail
    // address, from controls still empty. ReadControls goes before UpdateButtons because the
    // latter looks at the members, not the controls.
    connect(m_PrinterBox, &QCheckBox::clicked, this, [this] {
        ReadControls();
        UpdateButtons();
    });
    connect(allData, &QRadioButton::clicked, this, [this] {
        ReadControls();
        UpdateButtons();
    });
    connect(item, &QRadioButton::clicked, this, [this] {
        ReadControls();
        UpdateButtons();
    });

    // Name, day, time and frequency above; outputs and content side by side;
    // the buttons below.
    auto* schedule = new QGridLayout;
    schedule->addWidget(new QLabel(QStringLiteral("Name"), this), 0, 0);
    schedule->addWidget(m_NameEdit, 0, 1, 1, 3);
    schedule->addWidget(new QLabel(QStringLiteral("Day"), this), 1, 0);
    schedule->addWidget(m_Day, 1, 1);
    schedule->addWidget(new QLabel(QStringLiteral("Time"), this), 1, 2);
    schedule->addWidget(m_Time, 1, 3);
    schedule->addWidget(new QLabel(QStringLiteral("Frequency"), this), 2, 0);
    schedule->addWidget(m_FrequencySpin, 2, 1);
    auto* units = new QHBoxLayout;
    units->addWidget(hours);
    units->addWidget(days);
    schedule->addLayout(units, 2, 2, 1, 2);

    auto* outputs = new QGroupBox(QStringLiteral("Output"), this);
    auto* outputsLayout = new QVBoxLayout(outputs);
    auto* printer = new QHBoxLayout;
    printer->addWidget(m_PrinterBox);
    printer->addStretch(1);
    printer->addWidget(m_PrintNow);
    outputsLayout->addLayout(printer);
    outputsLayout->addWidget(m_PrintToFileBox);
    outputsLayout->addWidget(m_SendEmailBox);
    outputsLayout->addWidget(m_EmailEdit);

    auto* content = new QGroupBox(QStringLiteral("Content"), this);
    auto* contentLayout = new QVBoxLayout(content);
    contentLayout->addWidget(allData);
    auto* items = new QHBoxLayout;
    items->addWidget(item);
    items->addStretch(1);
    items->addWidget(m_Select);
    contentLayout->addLayout(items);
    contentLayout->addStretch(1);

    auto* middle = new QHBoxLayout;
    middle->addWidget(outputs, 1);
    middle->addWidget(content, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(remove);
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(schedule);
    layout->addLayout(middle, 1);
    layout->addLayout(buttons);
}

void ConfigReportView::OnInitialUpdate()
{
    // The guard must come before BuildControls: a second run would make a second set of controls
    // and connections over the first.
    if (m_Initialised)
        return;
    m_Initialised = true;
    BuildControls();
    // RefreshItems hands back the document's report, which the view uses but does not delete.
    // Without a document m_Report stays null, the window shows the member defaults with no unit or
    // content chosen, and OnOK returns false.
    if (ReportEditDocument* document = EditDocument())
        m_Report = document->RefreshItems();
    if (m_Report != nullptr) {
        m_Name = QString::fromStdString(m_Report->GetName());
        // Day and time go straight to their controls; they have no member, so neither FillControls
        // nor ReadControls touches them and OnOK reads the controls itself.
        m_Day->setCurrentIndex(m_Report->GetDayIndex());
        m_Time->SetValue(m_Report->GetScheduleTime());
        m_Unit = m_Report->GetFrequencyUnit();
        m_Frequency = m_Report->GetFrequency();
        m_Printer = m_Report->IsPrintToPrinter() ? 1 : 0;
        m_PrintToFile = m_Report->IsPrintToFile() ? 1 : 0;
        m_SendEmail = m_Report->IsSendEmail() ? 1 : 0;
        m_EmailAddress = QString::fromStdString(m_Report->GetEmailAddress());
        m_Content = m_Report->GetContent();
    }
    FillControls();
    UpdateButtons();
    SizeFrame();
}

void ConfigReportView::FillControls()
{
    m_NameEdit->setText(m_Name);
    m_SendEmailBox->setChecked(m_SendEmail != 0);
    m_PrinterBox->setChecked(m_Printer != 0);
    m_PrintToFileBox->setChecked(m_PrintToFile != 0);
    m_EmailEdit->setText(m_EmailAddress);
    m_FrequencySpin->setValue(m_Frequency);
    // A value that names no button leaves the group without a choice.
    for (QButtonGroup* group : {m_UnitGroup, m_ContentGroup}) {
        const int value = group == m_UnitGroup ? m_Unit : m_Content;
        if (QAbstractButton* button = group->button(value)) {
            button->setChecked(true);
        } else if (QAbstractButton* checked = group->checkedButton()) {
            // An exclusive group does not let its checked button be unchecked, so exclusivity is
            // lifted for that one call and put back.
            group->setExclusive(false);
            checked->setChecked(false);
            group->setExclusive(true);
        }
    }
}

void ConfigReportView::ReadControls()
{
    m_Name = m_NameEdit->text();
    m_SendEmail = m_SendEmailBox->isChecked() ? 1 : 0;
    m_Printer = m_PrinterBox->isChecked() ? 1 : 0;
    m_PrintToFile = m_PrintToFileBox->isChecked() ? 1 : 0;
    m_EmailAddress = m_EmailEdit->text();
    m_Frequency = m_FrequencySpin->value();
    // checkedId() is -1 when no button is checked, which OnOK takes as a sign to keep the report's
    // value.
    m_Unit = m_UnitGroup->checkedId();
    m_Content = m_ContentGroup->checkedId();
}

void ConfigReportView::UpdateButtons()
{
    m_PrintNow->setEnabled(m_Printer != 0);
    m_Select->setEnabled(m_Content == CCfgReport::CONTENT_ITEMS);
}

void ConfigReportView::SizeFrame()
{
    auto* frame = dynamic_cast<ConfigFrm*>(GetParentFrame());
    if (frame == nullptr)
        return;
    // Dialog units: a quarter of the font's average character width across,
    // an eighth of its height down.
    const QFontMetrics metrics(font());
    // With an average width of 6 and a height of 16 this gives 251 * 6 / 4 + 15 = 391 by 175 * 16
    // / 8 + 30 = 380 pixels.
    QSize client(kReportViewWidthUnits * metrics.averageCharWidth() / 4 + kReportViewExtraWidth,
                 kReportViewHeightUnits * metrics.height() / 8 + kReportViewExtraHeight);
    // A font or style that needs more room enlarges the window instead of squeezing the controls;
    // the hint comes from the layout, so BuildControls must have run.
    client = client.expandedTo(minimumSizeHint());
    frame->SizeToView(client, false);
}

// Both name checks come before the first setter, so a refused name leaves the report as it was.
// The setters write into the document's report and SaveReport then saves it; only a successful
// save closes the window.
bool ConfigReportView::OnOK()
{
    ReportEditDocument* document = EditDocument();
    if (!m_Initialised || document == nullptr || m_Report == nullptr)
        return false;
    ReadControls();
    const std::string name = m_Name.toStdString();
    if (name.empty()) {
        QString text = ui::LoadString(kReportViewStringEnterName);
        if (text.isEmpty())
            text = QString::fromUtf8(kReportViewEnterNameText);
        ui::MessageBox(text, ui::MB_OK, ui::MB_ICONERROR);
        m_NameEdit->setFocus();
        return false;
    }
    if (document->IsReportNameInUse(name)) {
        ui::MessageBox(kReportViewStringNameInUse, ui::MB_OK, ui::MB_ICONERROR, name);
        m_NameEdit->setFocus();
        return false;
    }
    m_Report->SetName(name);
    // No current day reads as -1 and is stored as 0, Sunday.
    m_Report->SetDayIndex(m_Day->currentIndex() >= 0 ? m_Day->currentIndex() : 0);
    m_Report->SetScheduleTime(m_Time->GetValue());
    // A unit or content that names no button keeps the report's.
    if (m_Unit >= 0)
        m_Report->SetFrequencyUnit(m_Unit);
    m_Report->SetFrequency(m_Frequency);
    m_Report->SetPrintToPrinter(m_Printer != 0);
    m_Report->SetPrintToFile(m_PrintToFile != 0);
    m_Report->SetSendEmail(m_SendEmail != 0);
    m_Report->SetEmailAddress(m_EmailAddress.toStdString());
    if (m_Content >= 0)
        m_Report->SetContent(m_Content);
    if (!document->SaveReport())
        return false;
    CloseWindow();
    return true;
}

// Reads no control and writes nothing to the report, so what was typed goes with the window.
void ConfigReportView::OnCancel()
{
    CloseWindow();
}

bool ConfigReportView::OnDelete()
{
    ReportEditDocument* document = EditDocument();
    if (document == nullptr || !document->DeleteReport())
        return false;
    // The report is gone from here on. Since the close is only posted, a click on OK can still
    // come in; the null pointer makes OnOK return false.
    m_Report = nullptr;
    CloseWindow();
    return true;
}

void ConfigReportView::OnPrintNow()
{
    // Posts through the document without reading the controls, so edits not yet stored by OK are
    // not passed on from here.
    if (ReportEditDocument* document = EditDocument())
        document->PostPrintNow();
}

void ConfigReportView::OnSelect()
{
    ReportEditDocument* document = EditDocument();
    if (document == nullptr)
        return;
    CDlg_PrintSelection dialog(this);
    // The dialog gets the addresses of the document's two lists, so the document must stay alive
    // until exec() returns. The result is not looked at: any change to the lists is left to the
    // dialog.
    dialog.SetLists(&document->GetPrintedItems(), &document->GetSkippedItems());
    dialog.exec();
}

void ConfigReportView::CloseWindow()
{
    // Posted: the frame goes once the button's click has returned.
    if (ui::Frame* frame = GetParentFrame())
        QMetaObject::invokeMethod(frame, "close", Qt::QueuedConnection);
}
