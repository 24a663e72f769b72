// ConfigClassView: the class configuration window.
#include "editors/ConfigClassView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMetaObject>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <array>

#include "config/ApplicationState.h"
#include "config/CCfgClass.h"
#include "config/CWardlineSystemDoc.h"
#include "config/DisplayDocument.h"
#include "platform/ui/Document.h"
#include "config/ExplorerInfo.h"
#include "editors/ConfigEditDocument.h"
#include "editors/ConfigEditorHost.h"
#include "editors/ConfigEventList.h"
#include "editors/ConfigFrm.h"
#include "editors/ConfigViewTexts.h"
#include "editors/ScheduleTimeEdit.h"
#include "foundation/Schedule.h"

namespace config_class_view {

// The icons a class (or device) can have: the text shown and the explorer
// image whose stored icon name the record keeps.
struct BitmapEntry {
    // Shown in the box; it is not what the record stores.
    const char* text;
    // Kept as the entry's item data, because list position and image number differ: "Router" is
    // entry 3 but image 8. Loading searches by this number and OnOK turns it back into an icon
    // name.
    int image;
};

constexpr std::array<BitmapEntry, 12> kBitmaps{{
    {"Default", 0},
    {"Server", 7},
    {"Workstation", 9},
    {"Router", 8},
    {"Laptop", 12},
    {"Gateway", 13},
    {"Switch", 14},
    {"Printer", 15},
    {"LAN Disk", 16},
    {"Personal Assistant", 17},
    {"Wireless LAN", 18},
    {"WAN", 19},
}};

constexpr std::array<const char*, 5> kScheduleKinds{
    {"Every hh:mm", "Daily at", "Weekly on", "Monthly on", "Annual on"}};

// The window's client area in dialog units, and what the frame adds in pixels.
constexpr int kWidthUnits = 321;
constexpr int kHeightUnits = 184;
constexpr int kExtraWidth = 10;
constexpr int kExtraHeight = 5;

QString Id(int id)
{
    return QString::number(id);
}

} // namespace config_class_view

// Builds the controls and connects them; the values arrive later, in OnInitialUpdate. The signals
// are connected last, so filling the boxes here does not run the handlers.
ConfigClassView::ConfigClassView(ConfigEditorHost& host, QWidget* parent) : ui::View(parent), m_Host(host)
{
    m_Name = new QLineEdit(this);
    m_Name->setObjectName(config_class_view::Id(IDC_NAME));
    m_Name->setMaxLength(32);
    m_Description = new QLineEdit(this);
    m_Description->setObjectName(config_class_view::Id(IDC_DESCRIPTION));
    m_Description->setMaxLength(60);
    m_Bitmap = new QComboBox(this);
    m_Bitmap->setObjectName(config_class_view::Id(IDC_BITMAP));
    for (const config_class_view::BitmapEntry& entry : config_class_view::kBitmaps)
        m_Bitmap->addItem(QString::fromLatin1(entry.text), entry.image);

    // No record field holds what this switch would guard: shown, not used.
    m_NoChanges = new QCheckBox(QStringLiteral("Don't allow changes to Access or Events "), this);
    m_NoChanges->setObjectName(config_class_view::Id(IDC_NO_CHANGES));
    m_NoChanges->setEnabled(false);
    auto* noChangesTail = new QLabel(QStringLiteral("in assigned devices."), this);
    noChangesTail->setEnabled(false);

    m_AccessTest = new QCheckBox(QStringLiteral("Perform Access Test"), this);
    m_AccessTest->setObjectName(config_class_view::Id(IDC_ACCESS_TEST));
    m_TestLabel = new QLabel(QStringLiteral("Test "), this);
    m_TestLabel->setObjectName(config_class_view::Id(IDC_TEST_LABEL));
    m_ScheduleKind = new QComboBox(this);
    m_ScheduleKind->setObjectName(config_class_view::Id(IDC_SCHEDULE_KIND));
    for (const char* kind : config_class_view::kScheduleKinds)
        m_ScheduleKind->addItem(QString::fromLatin1(kind));
    // Adding the first entry makes a combo box select it; this clears the selection until
    // ApplySchedule knows the kind.
    m_ScheduleKind->setCurrentIndex(-1);
    m_TimeLabel = new QLabel(QStringLiteral("hh:mm"), this);
    m_TimeLabel->setObjectName(config_class_view::Id(IDC_TIME_LABEL));
    m_Schedule = new ScheduleTimeEdit(this);
    m_Schedule->setObjectName(config_class_view::Id(IDC_SCHEDULE));
    m_Schedule->SetFormat("HH:mm:ss");
    // A starting value, so that ApplySchedule has something to show when there is no record.
    // LoadFromRecord replaces it otherwise.
    m_ScheduleValue = platform::OleDateTime(kScheduleYearInterval, 1, 1, 0, 0, 0);

    m_Events = new ConfigEventList(this);
    m_Events->setObjectName(config_class_view::Id(IDC_EVENTS));
    m_New = new QToolButton(this);
    m_New->setObjectName(config_class_view::Id(IDC_NEW));
    m_New->setText(QStringLiteral("New"));
    m_New->setPopupMode(QToolButton::InstantPopup);
    m_EventMenu = CreateEventMenu(false, this);
    m_New->setMenu(m_EventMenu);
    auto* edit = new QPushButton(QStringLiteral("Edit"), this);
    edit->setObjectName(config_class_view::Id(IDC_EDIT));
    auto* remove = new QPushButton(QStringLiteral("Delete"), this);
    remove->setObjectName(config_class_view::Id(IDC_DELETE));
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(config_class_view::Id(ID_OK));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(config_class_view::Id(ID_CANCEL));

    auto* fields = new QGridLayout;
    fields->addWidget(new QLabel(QStringLiteral("Class Name"), this), 0, 0);
    fields->addWidget(m_Name, 0, 1);
    fields->addWidget(new QLabel(QStringLiteral("Bitmap"), this), 0, 2);
    fields->addWidget(m_Bitmap, 0, 3);
    fields->addWidget(new QLabel(QStringLiteral("Description"), this), 1, 0);
    fields->addWidget(m_Description, 1, 1, 1, 3);
    auto* noChanges = new QHBoxLayout;
    noChanges->addWidget(m_NoChanges);
    noChanges->addWidget(noChangesTail);
    noChanges->addStretch(1);
    fields->addLayout(noChanges, 2, 0, 1, 4);
    auto* access = new QHBoxLayout;
    access->addWidget(m_AccessTest);
    access->addWidget(m_TestLabel);
    access->addWidget(m_ScheduleKind);
    access->addWidget(m_TimeLabel);
    access->addWidget(m_Schedule);
    access->addStretch(1);
    fields->addLayout(access, 3, 0, 1, 4);

    auto* eventButtons = new QVBoxLayout;
    eventButtons->addWidget(m_New);
    eventButtons->addWidget(edit);
    eventButtons->addWidget(remove);
    eventButtons->addStretch(1);
    eventButtons->addWidget(ok);
    eventButtons->addWidget(cancel);
    auto* events = new QHBoxLayout;
    events->addWidget(m_Events, 1);
    events->addLayout(eventButtons);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addLayout(events, 1);

    // The clicked signal comes from the user, not from setChecked, so loading the record does not
    // run the handler.
    connect(m_AccessTest, &QCheckBox::clicked, this, [this] { OnAccessTestClicked(); });
    connect(m_ScheduleKind, &QComboBox::currentIndexChanged, this, [this] {
        // ApplySchedule also changes this index. Without the flag, each such change would lead
        // back into ApplySchedule through the handler.
        if (!m_Filling)
            OnScheduleKindChanged();
    });
    connect(m_EventMenu, &QMenu::triggered, this, [this](QAction* action) {
        // An action without a number in its data reads as 0 and is ignored.
        const int kind = action->data().toInt();
        if (kind > 0)
            OnNewEvent(kind);
    });
    connect(edit, &QPushButton::clicked, this, [this] { OnEditEvent(); });
    connect(m_Events, &QAbstractItemView::doubleClicked, this, [this] { OnEditEvent(); });
    connect(remove, &QPushButton::clicked, this, [this] { OnDeleteEvent(); });
    connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
}

// Covers a window that goes away without OK or Cancel: the open edit is cancelled, as Cancel would
// do. After either button m_Finished is set and the edit is not ended a second time.
ConfigClassView::~ConfigClassView()
{
    if (m_Finished)
        return;
    CloseEventEditor();
    if (ConfigEditDocument* edit = Edit())
        edit->CancelEdit();
}

// The view's document is reached under two types: this one gives the record and items, Edit gives
// commit and cancel. Both return null when there is no document or it is not of that type, so
// callers test the result.
DisplayDocument* ConfigClassView::Display() const
{
    return dynamic_cast<DisplayDocument*>(GetDocument());
}

ConfigEditDocument* ConfigClassView::Edit() const
{
    return dynamic_cast<ConfigEditDocument*>(GetDocument());
}

// Runs its body once, so a later call cannot overwrite what the user has typed. Without a class
// record the fields stay empty, and OnOK later refuses to save.
void ConfigClassView::OnInitialUpdate()
{
    if (m_Initialised)
        return;
    m_Initialised = true;
    DisplayDocument* display = Display();
    m_Record = display != nullptr ? display->GetClassRecord() : nullptr;
    LoadFromRecord();
    if (m_Record != nullptr) {
        m_Name->setText(QString::fromStdString(m_Record->GetName()));
        m_Description->setText(QString::fromStdString(m_Record->GetDescription()));
        m_AccessTest->setChecked(m_Record->IsAccessTestEnabled());
        // An unknown icon name shows the first entry.
        const int image = CWardlineSystemDoc::GetIconImageIndex(m_Record->GetIconName());
        // The lookup goes by image number, the entry's data. An image that is not in the table
        // gives -1, which becomes entry 0, "Default".
        const int entry = m_Bitmap->findData(image);
        m_Bitmap->setCurrentIndex(entry >= 0 ? entry : 0);
    }
    // Needed although LoadFromRecord has already applied the schedule: the labels follow the
    // access test box, which was only set after that call.
    ApplySchedule();
    SizeFrame();
}

// Takes over what is not a plain field: the name for the later comparison in OnOK, the schedule
// and the event list. The text fields and the bitmap are set by OnInitialUpdate.
void ConfigClassView::LoadFromRecord()
{
    if (m_Record == nullptr)
        return;
    m_LoadedName = m_Record->GetName();
    m_ScheduleValue = m_Record->GetAccessTestSchedule();
    ApplySchedule();
    RefillEventList();
}

// Brings the schedule controls in line with m_ScheduleValue. The kind found while setting up the
// time field also picks the box entry, and the two labels are enabled only while the access test
// is checked.
void ConfigClassView::ApplySchedule()
{
    m_Filling = true;
    // The control is set up for the schedule's kind first and given the value afterwards.
    const int kind = SetupScheduleControl(*m_Schedule, m_ScheduleValue);
    m_Schedule->SetValue(m_ScheduleValue);
    // A fixed date (kind 5) has no entry: none is selected.
    m_ScheduleKind->setCurrentIndex(kind < m_ScheduleKind->count() ? kind : -1);
    m_Filling = false;
    const bool on = m_AccessTest->isChecked();
    m_TestLabel->setEnabled(on);
    m_TimeLabel->setEnabled(on);
}

// The time field is read back first; otherwise ApplySchedule would put the older m_ScheduleValue
// over a time just typed.
void ConfigClassView::OnAccessTestClicked()
{
    m_ScheduleValue = m_Schedule->GetValue();
    ApplySchedule();
}

void ConfigClassView::OnScheduleKindChanged()
{
    // The entries stand in the order of the kind numbers, so the index is the kind: "Weekly on" is
    // 2. A cleared selection (-1) is no kind and changes nothing.
    const int kind = m_ScheduleKind->currentIndex();
    if (kind < 0)
        return;
    SetScheduleKind(kind, m_ScheduleValue);
    ApplySchedule();
}

// Lists the events of the item being edited. Without a document or item the list stays as it is.
void ConfigClassView::RefillEventList()
{
    DisplayDocument* display = Display();
    ExplorerInfo* item = display != nullptr ? display->GetEditItem() : nullptr;
    if (item != nullptr)
        FillEventList(*item, *m_Events);
}

// Saves the fields and ends the window. The checks come first, so a refused name leaves the record
// untouched and the window open. Then the record is written, the event editor closed, the edit
// committed and the window closed, in that order. The result is true only when the window is on
// its way out.
bool ConfigClassView::OnOK()
{
    DisplayDocument* display = Display();
    ConfigEditDocument* edit = Edit();
    ExplorerInfo* item = display != nullptr ? display->GetEditItem() : nullptr;
    if (m_Finished || m_Record == nullptr || item == nullptr || edit == nullptr)
        return false;
    const std::string name = config_view::StoredName(m_Name->text().toStdString());
    if (config_view::RefuseEmptyName(name)) {
        m_Name->setFocus();
        return false;
    }
    // An unchanged name skips the check, since the class itself is already in the map under it.
    // The comparison is exact, so a change of case alone is checked.
    if (name != m_LoadedName &&
        config_view::RefuseTakenName(name, m_Host.GetApplicationState().GetClassMap(), display->GetExplorerItem())) {
        // The name as loaded comes back, as a taken device name does.
        m_Name->setText(QString::fromStdString(m_LoadedName));
        m_Name->setFocus();
        return false;
    }

    m_Record->SetName(name);
    // Read back from the record, so that item and record hold the same name.
    item->SetName(m_Record->GetName());
    m_Record->SetDescription(m_Description->text().toStdString());
    m_Record->SetAccessTestEnabled(m_AccessTest->isChecked());
    // Taken from the control, not from m_ScheduleValue, which does not follow each change typed
    // into the time field.
    m_Record->SetAccessTestSchedule(m_Schedule->GetValue());
    // With no entry selected, image 0, the default, is stored.
    const int image = m_Bitmap->currentIndex() >= 0 ? m_Bitmap->currentData().toInt() : 0;
    m_Record->SetIconName(CWardlineSystemDoc::GetIconNameForImage(image));

    // The event editor works on the copy's events: it goes before them.
    CloseEventEditor();
    // When the commit does not go through, the edit is cancelled, so it does not stay open; the
    // window closes either way.
    if (!config_view::CommitWithRetry(*edit))
        edit->CancelEdit();
    // Set before the close: the frame goes later, and until then the handlers and the destructor
    // must see that the edit has ended.
    m_Finished = true;
    CloseWindow();
    return true;
}

// A second call returns at once. The event editor closes before the edit is cancelled, for the
// same reason as in OnOK.
void ConfigClassView::OnCancel()
{
    if (m_Finished)
        return;
    CloseEventEditor();
    if (ConfigEditDocument* edit = Edit())
        edit->CancelEdit();
    m_Finished = true;
    CloseWindow();
}

// The event is created in the document before its editor opens, so it is already part of the edit
// when the editor shows; cancelling the class window still cancels that edit.
void ConfigClassView::OnNewEvent(int kind)
{
    DisplayDocument* display = Display();
    if (m_Finished || display == nullptr || display->GetEditItem() == nullptr)
        return;
    // Null means that no event was made; the list is unchanged and no editor opens.
    EventInfo* event = m_Host.GetSystemDoc().CreateClassEvent(*display, kind);
    if (event == nullptr)
        return;
    // Listed at once with its defaults; the editor refines it.
    RefillEventList();
    m_Host.OpenEventConfiguration(*event, this);
}

void ConfigClassView::OnEditEvent()
{
    if (m_Finished)
        return;
    // With no row selected there is no event and the click does nothing. A double click on the
    // list arrives here too.
    if (EventInfo* event = m_Events->GetSelectedEvent())
        m_Host.OpenEventConfiguration(*event, this);
}

void ConfigClassView::OnDeleteEvent()
{
    DisplayDocument* display = Display();
    // The event is fetched before the editor is closed, so the removal below acts on the one
    // selected at the click.
    EventInfo* event = m_Events->GetSelectedEvent();
    if (m_Finished || display == nullptr || event == nullptr)
        return;
    // An editor open on the event must not outlive it.
    CloseEventEditor();
    // The row goes only if the event was really removed, which keeps the list in step with the
    // document.
    if (m_Host.GetSystemDoc().RemoveClassEvent(*display, *event))
        m_Events->DeleteSelectedRow();
}

// Refreshes the schedule and the events from the record. Name, description, bitmap and the access
// test box are left alone, so unsaved entries there survive. After OK or Cancel there is nothing
// left to refresh.
void ConfigClassView::OnEventEditorClosed()
{
    if (m_Finished || m_Record == nullptr)
        return;
    m_ScheduleValue = m_Record->GetAccessTestSchedule();
    ApplySchedule();
    RefillEventList();
}

// The view passes itself as the key, the same pointer it gave when opening the editor, so the host
// can tell which window's editor is meant.
void ConfigClassView::CloseEventEditor()
{
    m_Host.CloseEventConfiguration(this);
}

void ConfigClassView::CloseWindow()
{
    // Posted: the frame goes once the button's click has returned.
    if (ui::Frame* frame = GetParentFrame())
        QMetaObject::invokeMethod(frame, "close", Qt::QueuedConnection);
}

// Without a parent frame there is nothing to size. A ConfigFrm is given the size for its view; any
// other frame is simply resized to it.
void ConfigClassView::SizeFrame()
{
    ui::Frame* frame = GetParentFrame();
    if (frame == nullptr)
        return;
    // Dialog units: a quarter of the average character width, an eighth of
    // the font's height.
    const QFontMetrics metrics = fontMetrics();
    // Multiplying before dividing keeps the integer result close. With an average width of 6 and a
    // height of 13, 321 * 6 / 4 gives 481, plus 10 makes 491, and 184 * 13 / 8 gives 299, plus 5
    // makes 304. Dividing first would turn 6 / 4 into 1 and the width into 331.
    const QSize client(config_class_view::kWidthUnits * metrics.averageCharWidth() / 4 + config_class_view::kExtraWidth,
                       config_class_view::kHeightUnits * metrics.height() / 8 + config_class_view::kExtraHeight);
    if (auto* configFrame = dynamic_cast<ConfigFrm*>(frame))
        configFrame->SizeToView(client, false);
    else
        frame->resize(client);
}
