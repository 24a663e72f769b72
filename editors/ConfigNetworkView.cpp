// ConfigNetworkView: the network interface configuration window.
#include "editors/ConfigNetworkView.h"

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

#include "config/ApplicationState.h"
#include "config/CCfgClass.h"
#include "config/CCfgNet.h"
#include "config/CWardlineSystemDoc.h"
#include "config/DisplayDocument.h"
#include "platform/ui/Document.h"
#include "config/ExplorerInfo.h"
#include "editors/ConfigEditDocument.h"
#include "editors/ConfigEditorHost.h"
#include "editors/ConfigEventList.h"
#include "editors/ConfigFrm.h"
#include "editors/ConfigViewTexts.h"

namespace config_network_view {

// The window's client area in dialog units, and what the frame adds in pixels.
constexpr int kWidthUnits = 322;
constexpr int kHeightUnits = 210;
constexpr int kExtraWidth = 15;
constexpr int kExtraHeight = 10;

// Decimal text of a control id, used as the widget's object name: Id(IDC_NAME) gives "1101", so a
// lookup by name has to use the same digits.
QString Id(int id)
{
    return QString::number(id);
}

} // namespace config_network_view

// Builds the controls and wires the buttons, but reads no document: record and events come with
// OnInitialUpdate. The widgets are children of the view, so Qt deletes them with it and the member
// pointers own nothing. The host is kept by reference and must outlive the view, because the
// destructor still calls it through CloseEventEditor.
ConfigNetworkView::ConfigNetworkView(ConfigEditorHost& host, QWidget* parent) : ui::View(parent), m_Host(host)
{
    m_Name = new QLineEdit(this);
    m_Name->setObjectName(config_network_view::Id(IDC_NAME));
    m_Description = new QLineEdit(this);
    m_Description->setObjectName(config_network_view::Id(IDC_DESCRIPTION));
    // The binding changes only through the adapter assignment.
    m_Mac = new QLineEdit(this);
    m_Mac->setObjectName(config_network_view::Id(IDC_MAC));
    m_Mac->setReadOnly(true);
    m_Status = new QLabel(this);
    m_Status->setObjectName(config_network_view::Id(IDC_STATUS));

    // No record field holds what these would edit: shown, not used.
    m_CsvLogging = new QCheckBox(QStringLiteral("Enable CSV Logging"), this);
    m_CsvLogging->setObjectName(config_network_view::Id(IDC_CSV_LOGGING));
    m_CsvLogging->setEnabled(false);
    m_AssignClass = new QCheckBox(QStringLiteral("Assign discovered devices to class"), this);
    m_AssignClass->setObjectName(config_network_view::Id(IDC_ASSIGN_CLASS));
    m_AssignClass->setEnabled(false);
    m_Class = new QComboBox(this);
    m_Class->setObjectName(config_network_view::Id(IDC_CLASS));
    m_Class->setEnabled(false);

    m_Events = new ConfigEventList(this);
    m_Events->setObjectName(config_network_view::Id(IDC_EVENTS));
    m_New = new QToolButton(this);
    m_New->setObjectName(config_network_view::Id(IDC_NEW));
    m_New->setText(QStringLiteral("New"));
    m_New->setPopupMode(QToolButton::InstantPopup);
    m_EventMenu = CreateEventMenu(true, this);
    m_New->setMenu(m_EventMenu);
    auto* edit = new QPushButton(QStringLiteral("Edit"), this);
    edit->setObjectName(config_network_view::Id(IDC_EDIT));
    auto* remove = new QPushButton(QStringLiteral("Delete"), this);
    remove->setObjectName(config_network_view::Id(IDC_DELETE));
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(config_network_view::Id(ID_OK));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(config_network_view::Id(ID_CANCEL));

    auto* fields = new QGridLayout;
    fields->addWidget(new QLabel(QStringLiteral("Name"), this), 0, 0);
    fields->addWidget(m_Name, 0, 1);
    fields->addWidget(new QLabel(QStringLiteral("Adapter MAC Address"), this), 0, 2);
    fields->addWidget(m_Mac, 0, 3);
    fields->addWidget(new QLabel(QStringLiteral("Description"), this), 1, 0);
    fields->addWidget(m_Description, 1, 1, 1, 3);
    fields->addWidget(m_Status, 2, 0, 1, 4);
    fields->addWidget(m_CsvLogging, 3, 0, 1, 2);
    auto* assign = new QHBoxLayout;
    assign->addWidget(m_AssignClass);
    assign->addWidget(m_Class, 1);
    fields->addLayout(assign, 4, 0, 1, 4);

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

    // An entry carries its event kind in the action's data. Missing or non-numeric data turns into
    // 0 and is ignored, so an entry without a kind creates nothing.
    connect(m_EventMenu, &QMenu::triggered, this, [this](QAction* action) {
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

ConfigNetworkView::~ConfigNetworkView()
{
    // Set once OnOK or OnCancel has ended the edit; the commit or cancel is then done and must not
    // be followed by another CancelEdit.
    if (m_Finished)
        return;
    // The editor goes first, as it may still work on an event of the copy that CancelEdit drops.
    CloseEventEditor();
    if (ConfigEditDocument* edit = Edit())
        edit->CancelEdit();
}

// The attached document seen as the display document; null when there is none or it is of another
// type. Edit() casts the same object to its other type, so callers test each result for itself.
DisplayDocument* ConfigNetworkView::Display() const
{
    return dynamic_cast<DisplayDocument*>(GetDocument());
}

ConfigEditDocument* ConfigNetworkView::Edit() const
{
    return dynamic_cast<ConfigEditDocument*>(GetDocument());
}

void ConfigNetworkView::OnInitialUpdate()
{
    // Only the first call loads: another one would add the classes to the combo a second time and
    // overwrite typed text with the record's.
    if (m_Initialised)
        return;
    m_Initialised = true;
    DisplayDocument* display = Display();
    m_Record = display != nullptr ? display->GetNetworkRecord() : nullptr;
    m_Class->addItem(QString());
    for (const auto& deviceClass : m_Host.GetSystemDoc().GetClasses())
        m_Class->addItem(QString::fromStdString(deviceClass->GetName()));
    m_Class->setCurrentIndex(0);
    LoadFromRecord();
    SizeFrame();
}

void ConfigNetworkView::LoadFromRecord()
{
    if (m_Record == nullptr)
        return;
    // Kept as the name the record had on loading: OnOK skips the taken-name check while the name
    // is unchanged and puts this one back after a refusal.
    m_LoadedName = m_Record->GetName();
    m_Name->setText(QString::fromStdString(m_Record->GetName()));
    m_Description->setText(QString::fromStdString(m_Record->GetDescription()));
    m_Mac->setText(QString::fromStdString(m_Record->GetAdapterAddress()));
    // Adapter index -1 shows the record as not in use; every other value, 0 included, shows it as
    // in use.
    m_Status->setText(QString::fromLatin1(m_Record->GetAdapterIndex() == -1 ? config_view_texts::kRecordNotInUse
                                                                            : config_view_texts::kRecordInUse));
    RefillEventList();
}

// Fills the list from the edit item, so it also shows events that are not committed yet. Without a
// display document or edit item the list stays as it is.
void ConfigNetworkView::RefillEventList()
{
    DisplayDocument* display = Display();
    ExplorerInfo* item = display != nullptr ? display->GetEditItem() : nullptr;
    if (item != nullptr)
        FillEventList(*item, *m_Events);
}

// Checks come first, then the copy is written, then committed, so a refused name leaves the copy
// untouched. True means the window is closing, not that the store took the edit: when the user
// gives up retrying, the copy is dropped and the window closes all the same.
bool ConfigNetworkView::OnOK()
{
    DisplayDocument* display = Display();
    ConfigEditDocument* edit = Edit();
    ExplorerInfo* item = display != nullptr ? display->GetEditItem() : nullptr;
    // The close is posted, so a second click can still arrive after a successful OK; m_Finished
    // turns it away.
    if (m_Finished || m_Record == nullptr || item == nullptr || edit == nullptr)
        return false;
    // The checks run on the stored form: "Lab/2" is compared, and saved, as "Lab-2".
    const std::string name = config_view::StoredName(m_Name->text().toStdString());
    if (config_view::RefuseEmptyName(name)) {
        m_Name->setFocus();
        return false;
    }
    // The item passed as the network's own is GetExplorerItem(), not the edit item written below;
    // a map entry pointing to it does not count as taken.
    if (name != m_LoadedName && config_view::RefuseTakenName(name, m_Host.GetApplicationState().GetNetworkMap(),
                                                             display->GetExplorerItem())) {
        m_Name->setText(QString::fromStdString(m_LoadedName));
        m_Name->setFocus();
        return false;
    }

    m_Record->SetName(name);
    m_Record->SetDescription(m_Description->text().toStdString());
    item->SetName(m_Record->GetName());

    // The event editor works on the copy's events: it goes before them.
    CloseEventEditor();
    if (!config_view::CommitWithRetry(*edit))
        edit->CancelEdit();
    // Keeps the destructor from cancelling an edit that has just been committed.
    m_Finished = true;
    CloseWindow();
    return true;
}

void ConfigNetworkView::OnCancel()
{
    if (m_Finished)
        return;
    CloseEventEditor();
    if (ConfigEditDocument* edit = Edit())
        edit->CancelEdit();
    m_Finished = true;
    CloseWindow();
}

void ConfigNetworkView::OnNewEvent(int kind)
{
    DisplayDocument* display = Display();
    if (m_Finished || display == nullptr || display->GetEditItem() == nullptr)
        return;
    // Made through the document under edit, so the new event belongs to the edit copy. Null means
    // no event was made: the list stays as it is and no editor opens.
    EventInfo* event = m_Host.GetSystemDoc().CreateNetworkEvent(*display, kind);
    if (event == nullptr)
        return;
    // Listed at once with its defaults; the editor refines it.
    RefillEventList();
    m_Host.OpenEventConfiguration(*event, this);
}

void ConfigNetworkView::OnEditEvent()
{
    if (m_Finished)
        return;
    if (EventInfo* event = m_Events->GetSelectedEvent())
        m_Host.OpenEventConfiguration(*event, this);
}

void ConfigNetworkView::OnDeleteEvent()
{
    DisplayDocument* display = Display();
    ExplorerInfo* item = display != nullptr ? display->GetEditItem() : nullptr;
    EventInfo* event = m_Events->GetSelectedEvent();
    if (m_Finished || item == nullptr || event == nullptr)
        return;
    // An editor open on the event must not outlive it.
    CloseEventEditor();
    // The row goes only after the event has been removed from the edit item; a refusal leaves the
    // row in place.
    if (m_Host.GetSystemDoc().RemoveEditEvent(*item, *event))
        m_Events->DeleteSelectedRow();
}

void ConfigNetworkView::OnEventEditorClosed()
{
    // Once the edit has ended the copy may be gone, so a late notice from the editor must not
    // refill the list from it.
    if (!m_Finished)
        RefillEventList();
}

void ConfigNetworkView::CloseEventEditor()
{
    m_Host.CloseEventConfiguration(this);
}

void ConfigNetworkView::CloseWindow()
{
    // Posted: the frame goes once the button's click has returned.
    if (ui::Frame* frame = GetParentFrame())
        QMetaObject::invokeMethod(frame, "close", Qt::QueuedConnection);
}

void ConfigNetworkView::SizeFrame()
{
    ui::Frame* frame = GetParentFrame();
    if (frame == nullptr)
        return;
    // Dialog units: a quarter of the average character width, an eighth of
    // the font's height. The window keeps its size.
    const QFontMetrics metrics = fontMetrics();
    // Multiplying before the integer division keeps the fraction: with an average width of 6 and a
    // height of 16 the client is 322 * 6 / 4 + 15 = 498 by 210 * 16 / 8 + 10 = 430 pixels.
    const QSize client(config_network_view::kWidthUnits * metrics.averageCharWidth() / 4 + config_network_view::kExtraWidth,
                       config_network_view::kHeightUnits * metrics.height() / 8 + config_network_view::kExtraHeight);
    if (auto* configFrame = dynamic_cast<ConfigFrm*>(frame))
        configFrame->SizeToView(client, true);
    else
        frame->resize(client);
}
