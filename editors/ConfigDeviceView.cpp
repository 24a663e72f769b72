// The device configuration window: its controls, loading and saving the
// edit copy, the name check, the link speeds and the device's events.
#include "editors/ConfigDeviceView.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

#include "config/ApplicationState.h"
#include "config/CCfgDevice.h"
#include "config/CCfgEvent.h"
#include "config/CWardlineSystemDoc.h"
#include "config/DisplayDocument.h"
#include "config/EventInfo.h"
#include "config/ExplorerInfo.h"
#include "editors/ConfigCombos.h"
#include "editors/ConfigEditDocument.h"
#include "editors/ConfigEditorHost.h"
#include "editors/ConfigEventList.h"
#include "editors/ConfigFrm.h"
#include "editors/ScheduleTimeEdit.h"
#include "foundation/CBandwidth.h"
#include "platform/ui/Document.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Pictures.h"

namespace config_device_view {

constexpr unsigned kStringNameInUse = 193; // "Name %1 is already in use."
// Texts of the string table this window shows, by their numbers.
constexpr const char* kTextEnterName = "Please enter or select a name";                           // 192
constexpr const char* kTextUpdateFailed = "Error updating Korvane Configuration Database.";       // 224
constexpr const char* kTextCopyClassEvents = "Copy events from class %s to this device?";        // 336
// %1 takes the text as it stands in the combo box. The limit is the largest 32-bit unsigned
// number, the type speeds are kept in.
constexpr const char* kTextNotASpeed =
    "\"%1\" is not a link speed. Enter a speed in bit/s, or with KB, MB or GB (for example 40 MB or 2.5 GB), "
    "of at most 4294967295 bit/s.";

// The bitmap entries: text, explorer image and the preview bitmap.
struct BitmapEntry {
    const char* text;
    // Also the combo entry's data: loading finds the entry by it and saving turns it back into an
    // icon name.
    int image;
    // Only remembered in m_PreviewBitmap; the picture drawn in the preview comes from the image
    // number.
    int preview;
};
// The table's order is the combo's order, so a combo index also indexes this array. Image numbers
// must stay unique, because loading searches by them: image 9 finds index 2, "Workstation". The
// first entry is the fallback.
constexpr std::array<BitmapEntry, 12> kBitmaps{{
    {"Default", 0, 146},
    {"Server", 7, 211},
    {"Workstation", 9, 213},
    {"Router", 8, 212},
    {"Laptop", 12, 404},
    {"Gateway", 13, 406},
    {"Switch", 14, 409},
    {"Printer", 15, 411},
    {"LAN Disk", 16, 413},
    {"Personal Assistant", 17, 415},
    {"Wireless LAN", 18, 417},
    {"WAN", 19, 419},
}};

// The texts of the link-speed table, in its order.
constexpr std::array<const char*, CBandwidth::kSpeedCount> kSpeedTexts{{
    "Use network settings",
    "9.6 KB (Dial Up Modem)",
    "14.4 KB (Dial Up Modem)",
    "28.8 KB (Dial Up Modem)",
    "33.3 KB (Dial Up Modem)",
    "56 KB (Dial Up Modem V.90)",
    "128 KB (ISDN)",
    "256 KB (DS1)",
    "384 KB (DSL Modem)",
    "512 KB (DS1)",
    "768 KB (DS1)",
    "1 MB",
    "1.5 MB (DSL/Cable Modem)",
    "1.544 MB (DS1/T1)",
    "3 MB (IMA)",
    "4.5 MB (IMA)",
    "6 MB (DSL Modem/IMA)",
    "10 MB (Ethernet)",
    "12 MB (IMA)",
    "20 MB (DS3)",
    "37 MB (Frame Relay)",
    "45 MB (T3)",
    "50 MB (OC-3c)",
    "100 MB (OC-3c/Fast Ethernet)",
    "148 MB (OC-3c)",
    "1 GB ",
    "2.5 GB (SONET)",
}};

// The address types, by their stored numbers.
constexpr std::array<const char*, 6> kAddressTypes{{"", "MAC", "IP", "Domain", "IPX", "NETBEUI"}};

// The speed an entry stands for (table entries and formatted stored
// speeds); typed entries have none.
constexpr int kSpeedRole = Qt::UserRole + 1;

// The form's size in dialog units and the pixels the frame adds to it.
constexpr int kFormWidthUnits = 321;
constexpr int kFormHeightUnits = 189;
constexpr int kExtraWidth = 15;
constexpr int kExtraHeight = 25;

// The name a device record keeps for `name` ("/" becomes "-").
std::string StoredDeviceName(const std::string& name)
{
    // A throwaway record applies the same SetName that saving uses, so the name check and the
    // stored name cannot disagree about the final form.
    CCfgDevice probe;
    probe.SetName(name);
    return probe.GetName();
}

// A typed speed of nothing but zeros means "use the network settings".
bool IsZeroSpeedText(const std::string& text)
{
    // The empty text is excluded explicitly, because all_of is true for an empty range. "000"
    // passes; "0 MB" does not, as it holds other characters.
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c == '0'; });
}

QWidget* Named(QWidget* widget, int control)
{
    widget->setObjectName(QString::number(control));
    return widget;
}

} // namespace config_device_view

using namespace config_device_view;

// The controls do not exist until OnInitialUpdate has built them, so no method that touches one
// may run before that.
ConfigDeviceView::ConfigDeviceView(ConfigEditorHost& host, QWidget* parent) : ui::View(parent), m_Host(host) {}

ConfigDeviceView::~ConfigDeviceView()
{
    // A window closed without OK or Cancel: an event editor still writing
    // into the edit copy goes before the copy does.
    if (!m_Ended && IsEditing())
        m_Host.CloseEventConfiguration(this);
}

// ---- The document ---------------------------------------------------------------------------

DisplayDocument* ConfigDeviceView::Document() const
{
    // Null when the view has no document or one of another class; callers have to check.
    return dynamic_cast<DisplayDocument*>(GetDocument());
}

ConfigEditDocument* ConfigDeviceView::EditDocument() const
{
    // The same document object as Document(), seen through its editing interface, which carries
    // CommitEdit and CancelEdit.
    return dynamic_cast<ConfigEditDocument*>(GetDocument());
}

CCfgDevice* ConfigDeviceView::Record() const
{
    // Fetched from the document on each call and not kept, so the view holds no pointer to a
    // record that a commit or cancel has freed.
    DisplayDocument* document = Document();
    return document != nullptr ? document->GetDeviceRecord() : nullptr;
}

ExplorerInfo* ConfigDeviceView::EditItem() const
{
    DisplayDocument* document = Document();
    return document != nullptr ? document->GetEditItem() : nullptr;
}

bool ConfigDeviceView::IsEditing() const
{
    // The guard of the handlers: once it is true, EditItem(), Record() and EditDocument() can be
    // used without another null check. m_Ended comes first, so after OK or Cancel the document is
    // no longer asked.
    return !m_Ended && EditItem() != nullptr && Record() != nullptr && EditDocument() != nullptr;
}

// ---- Opening ------------------------------------------------------------------------------------

void ConfigDeviceView::BuildControls()
{
    m_NameEdit = new QLineEdit(this);
    m_NameEdit->setMaxLength(32);
    m_Description = new QLineEdit(this);
    m_Description->setMaxLength(60);
    m_Class = new QComboBox(this);
    // An entry's index is the stored type number, for example 2 for "IP", so loading and saving
    // use the index directly.
    m_AddressType = new QComboBox(this);
    for (const char* text : kAddressTypes)
        m_AddressType->addItem(QString::fromUtf8(text));
    m_Address = new QLineEdit(this);
    m_DialUp = new QCheckBox(QStringLiteral("Dial Up Dest."), this);
    m_Bitmap = new QComboBox(this);
    for (const BitmapEntry& entry : kBitmaps)
        m_Bitmap->addItem(ui::PictureIcon(ui::ItemPicture(entry.image)), QString::fromUtf8(entry.text), entry.image);
    m_Preview = new QLabel(this);
    m_Preview->setAlignment(Qt::AlignCenter);
    m_Preview->setMinimumSize(36, 36);
    m_ActiveTest = new QCheckBox(QStringLiteral("Perform Active Test"), this);
    m_Interval = new ScheduleTimeEdit(this);
    m_Interval->KeepFormat(QStringLiteral("HH:mm"));
    m_Bandwidth = new QComboBox(this);
    m_Bandwidth->setEditable(true);
    // Without this Qt would insert a typed text itself on Enter; OnBandwidthEdited adds the entry
    // instead.
    m_Bandwidth->setInsertPolicy(QComboBox::NoInsert);
    // Entry n is speed n of the CBandwidth table, which lets SelectBandwidth use the result of
    // IndexOf as the combo index.
    for (int index = 0; index < CBandwidth::kSpeedCount; ++index)
        m_Bandwidth->addItem(QString::fromUtf8(kSpeedTexts[static_cast<std::size_t>(index)]),
                             QVariant::fromValue(CBandwidth::SpeedAt(index)));
    // The speed is copied to a role of its own. GetBandwidth tells entries with a known speed from
    // typed ones by whether this role is set.
    for (int index = 0; index < m_Bandwidth->count(); ++index)
        m_Bandwidth->setItemData(index, m_Bandwidth->itemData(index), kSpeedRole);
    m_CsvLogging = new QCheckBox(QStringLiteral("Enable CSV Logging"), this);
    m_IpConversations = new QCheckBox(QStringLiteral("Enable IP Conversation Reporting"), this);
    m_Events = new ConfigEventList(this);
    m_New = new QToolButton(this);
    m_New->setText(QStringLiteral("New"));
    m_New->setPopupMode(QToolButton::InstantPopup);
    m_EventMenu = CreateEventMenu(false, m_New);
    m_New->setMenu(m_EventMenu);
    m_Edit = new QPushButton(QStringLiteral("Edit"), this);
    m_Delete = new QPushButton(QStringLiteral("Delete"), this);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);

    Named(m_NameEdit, IDC_NAME);
    Named(m_Description, IDC_DESCRIPTION);
    Named(m_Class, IDC_CLASS);
    Named(m_AddressType, IDC_ADDRESS_TYPE);
    Named(m_Address, IDC_ADDRESS);
    Named(m_DialUp, IDC_DIAL_UP);
    Named(m_Bitmap, IDC_BITMAP);
    Named(m_Preview, IDC_PREVIEW);
    Named(m_ActiveTest, IDC_ACTIVE_TEST);
    Named(m_Interval, IDC_INTERVAL);
    Named(m_Bandwidth, IDC_BANDWIDTH);
    Named(m_CsvLogging, IDC_CSV_LOGGING);
    Named(m_IpConversations, IDC_IP_CONVERSATIONS);
    Named(m_New, IDC_NEW);
    Named(m_Edit, IDC_EDIT);
    Named(m_Delete, IDC_DELETE);
    Named(ok, ID_OK);
    Named(cancel, ID_CANCEL);

    auto* form = new QGridLayout;
    int row = 0;
    auto label = [this](const char* text) { return new QLabel(QString::fromUtf8(text), this); };
    form->addWidget(label("Name"), row, 0);
    form->addWidget(m_NameEdit, row, 1);
    form->addWidget(label("Class"), row, 2);
    form->addWidget(m_Class, row, 3);
    ++row;
    form->addWidget(label("Description"), row, 0);
    form->addWidget(m_Description, row, 1, 1, 3);
    ++row;
    form->addWidget(label("Address"), row, 0);
    form->addWidget(m_Address, row, 1);
    form->addWidget(label("Type"), row, 2);
    form->addWidget(m_AddressType, row, 3);
    ++row;
    form->addWidget(m_DialUp, row, 1);
    form->addWidget(label("Bitmap"), row, 2);
    form->addWidget(m_Bitmap, row, 3);
    ++row;
    auto* test = new QHBoxLayout;
    test->addWidget(m_ActiveTest);
    test->addWidget(label("Every dd hh:mm"));
    test->addWidget(m_Interval);
    form->addLayout(test, row, 0, 1, 2);
    // The preview spans this row and the next in column 3, so the bandwidth row below may fill
    // only the columns to its left.
    form->addWidget(m_Preview, row, 3, 2, 1);
    ++row;
    form->addWidget(label("Maximum Bandwidth"), row, 0);
    form->addWidget(m_Bandwidth, row, 1);
    ++row;
    form->addWidget(m_CsvLogging, row, 0, 1, 2);
    form->addWidget(m_IpConversations, row, 2, 1, 2);

    auto* eventButtons = new QVBoxLayout;
    eventButtons->addWidget(m_New);
    eventButtons->addWidget(m_Edit);
    eventButtons->addWidget(m_Delete);
    eventButtons->addStretch(1);
    auto* events = new QHBoxLayout;
    events->addWidget(m_Events, 1);
    events->addLayout(eventButtons);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    // The event list gets the stretch and so takes the extra height when the window grows.
    layout->addLayout(events, 1);
    layout->addLayout(buttons);

    connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
    // The signals are connected after the address type and bitmap combos are filled, so the index
    // changes from filling them reach no handler. The class combo is filled later, under
    // m_Loading.
    connect(m_Class, &QComboBox::currentIndexChanged, this, [this](int index) { OnClassChanged(index); });
    connect(m_Bitmap, &QComboBox::currentIndexChanged, this, [this](int index) { OnBitmapChanged(index); });
    connect(m_AddressType, &QComboBox::currentIndexChanged, this,
            [this](int index) { OnAddressTypeChanged(index); });
    // Choosing an entry records its text, so that leaving the field afterwards is not taken for
    // typing a new speed.
    connect(m_Bandwidth, &QComboBox::currentIndexChanged, this,
            [this](int) { m_BandwidthText = m_Bandwidth->currentText(); });
    // Qt sends this on Enter and on loss of focus, also when nothing was typed; the handler sorts
    // those cases out.
    connect(m_Bandwidth->lineEdit(), &QLineEdit::editingFinished, this, [this] { OnBandwidthEdited(); });
    // clicked comes from the user only, not from setChecked, so loading a record does not arrive
    // here.
    connect(m_DialUp, &QCheckBox::clicked, this, [this] {
        if (!m_Loading)
            ApplyDialUp();
    });
    connect(m_ActiveTest, &QCheckBox::clicked, this, [this] {
        // The interval shows the edited value again.
        if (!m_Loading)
            m_Interval->update();
    });
    // The action's data is the event kind; an action without data is ignored.
    connect(m_EventMenu, &QMenu::triggered, this, [this](QAction* action) {
        if (action->data().isValid())
            OnEventCommand(action->data().toInt());
    });
    connect(m_Edit, &QPushButton::clicked, this, [this] { OnEditEvent(); });
    connect(m_Delete, &QPushButton::clicked, this, [this] { OnDeleteEvent(); });
    // Opens the row that was double-clicked, whereas the Edit button goes by the selection.
    connect(m_Events, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        if (!IsEditing() || !index.isValid())
            return;
        if (EventInfo* event = m_Events->GetEventAt(index.row()))
            m_Host.OpenEventConfiguration(*event, this);
    });
}

void ConfigDeviceView::OnInitialUpdate()
{
    ui::View::OnInitialUpdate();
    // A second call must not build the controls and their layout again, nor load the record over
    // what the user has typed.
    if (m_Initialised)
        return;
    m_Initialised = true;
    BuildControls();
    // Filling the class combo changes its index, which would otherwise run OnClassChanged as if
    // the user had chosen a class.
    m_Loading = true;
    FillClassCombo(*m_Class, m_Host.GetApplicationState());
    // A starting value for a window without a record; LoadFromRecord replaces it when there is
    // one.
    m_Interval->SetValue(platform::OleDateTime(1899, 1, 1, 0, 0, 0));
    m_Loading = false;
    if (IsEditing()) {
        LoadFromRecord();
    } else {
        // No device to edit (its record is gone): the window only closes.
        for (QWidget* child : findChildren<QWidget*>())
            if (child->objectName() != QString::number(ID_CANCEL) && child->objectName() != QString::number(ID_OK))
                child->setEnabled(false);
    }

    // The form's size in dialog units of the window's font (one horizontal
    // unit is a quarter of the average character width, one vertical an
    // eighth of the line height), never smaller than the controls need.
    if (auto* frame = dynamic_cast<ConfigFrm*>(GetParentFrame())) {
        const QFontMetrics metrics(font());
        // With an average character width of 7 and a line height of 16 this gives 321 * 7 / 4 + 15
        // = 576 by 189 * 16 / 8 + 25 = 403 pixels. Multiplying before dividing keeps the rounding
        // loss below one pixel.
        QSize client(kFormWidthUnits * metrics.averageCharWidth() / 4 + kExtraWidth,
                     kFormHeightUnits * metrics.height() / 8 + kExtraHeight);
        client = client.expandedTo(minimumSizeHint());
        frame->SizeToView(client, true);
        frame->update();
    }
}

void ConfigDeviceView::LoadFromRecord()
{
    CCfgDevice* record = Record();
    ExplorerInfo* item = EditItem();
    if (record == nullptr || item == nullptr)
        return;
    // Keeps the change handlers quiet while the controls are set. Otherwise selecting the class
    // could check the name and offer to copy the class's events during loading.
    m_Loading = true;
    // m_Name is the last accepted name and moves with each successful check. m_LoadedName stays at
    // the name the window opened with, so a rename can be recognised and undone.
    m_Name = record->GetName();
    m_LoadedName = m_Name;
    m_NameEdit->setText(QString::fromStdString(m_Name));
    m_Description->setText(QString::fromStdString(record->GetDescription()));
    m_CsvLogging->setChecked(record->IsCsvLoggingEnabled());
    m_IpConversations->setChecked(record->IsIpConversationReporting());

    // The icon: the entry of its image, the first one for an unknown name.
    const int image = CWardlineSystemDoc::GetIconImageIndex(record->GetIconName());
    // findData gives -1 for an image that no entry has.
    const int entry = m_Bitmap->findData(image);
    m_Bitmap->setCurrentIndex(entry >= 0 ? entry : 0);
    // Called directly, because setCurrentIndex sends no signal when the index is already the
    // wanted one.
    ShowPreview(m_Bitmap->currentIndex());

    // The class entry of that exact name, else "- none -".
    const int classEntry = record->GetDeviceClass().empty()
                               ? 0
                               : m_Class->findText(QString::fromStdString(record->GetDeviceClass()), Qt::MatchExactly);
    // Index 0 is "- none -", so a device without a class and one whose class is no longer listed
    // (-1) both end there.
    m_Class->setCurrentIndex(classEntry > 0 ? classEntry : 0);

    m_DialUp->setChecked(record->IsDialUpDestination());
    m_Address->setText(QString::fromStdString(record->GetAddress()));
    const int type = record->GetAddressType();
    // A number outside the list, such as 6 with the six entries 0 to 5, selects nothing.
    // SaveToRecord then leaves the stored type alone.
    m_AddressType->setCurrentIndex(type >= 0 && type < m_AddressType->count() ? type : -1);
    // Has to follow the address and the type: for a dial-up device it overwrites both and locks
    // them.
    ApplyDialUp();

    m_ActiveTest->setChecked(record->IsActiveTestEnabled());
    EnableActiveTest();
    m_Interval->SetValue(record->GetActiveTestInterval());
    SelectBandwidth(record->GetMaxBandwidth());
    // The baseline for spotting typed text. It is set here because no signal comes when the
    // selected index did not change.
    m_BandwidthText = m_Bandwidth->currentText();
    FillEventList(*item, *m_Events);
    m_Loading = false;
}

// ---- Name, owners, dial-up, speeds ---------------------------------------------------------------

bool ConfigDeviceView::ValidateName(bool save)
{
    // With save false this is the undo: the last accepted name returns to the field. The failing
    // branches below use it, so a refused name does not stay visible.
    if (!save) {
        m_NameEdit->setText(QString::fromStdString(m_Name));
        return true;
    }
    const std::string typed = m_NameEdit->text().toStdString();
    // An unchanged name needs no lookup, and handlers can call this repeatedly without bothering
    // the user.
    if (typed == m_Name)
        return true;
    // The check runs on the stored form, so a typed name that differs from another device's only
    // before conversion still counts as taken.
    const std::string key = StoredDeviceName(typed);
    if (key.empty()) {
        ui::MessageBox(kTextEnterName, ui::MB_OK, ui::MB_ICONERROR);
        ValidateName(false);
        return false;
    }
    // The device's own name (renamed back) is free, and so is the name of a
    // shown but unconfigured host.
    DisplayDocument* document = Document();
    // After renaming "A" to "B" and back, the typed "A" differs from m_Name, but the lookup finds
    // the device's own item and the name is accepted.
    const ExplorerInfo* own = document != nullptr ? document->GetExplorerItem() : nullptr;
    const ExplorerInfo* held = m_Host.GetApplicationState().FindItem(ExplorerInfo::KIND_DEVICE, key);
    if (held != nullptr && held != own && !held->IsTemporary()) {
        // The message shows the name as typed, not the converted key that was looked up.
        ui::MessageBox(kStringNameInUse, ui::MB_OK, ui::MB_ICONERROR, typed);
        ValidateName(false);
        return false;
    }
    // Kept as typed; StoredDeviceName or the record's SetName converts it wherever the stored form
    // is needed.
    m_Name = typed;
    return true;
}

void ConfigDeviceView::RenameEventOwners(bool restore)
{
    ExplorerInfo* item = EditItem();
    // Without a rename the owner names are already right, whichever direction is asked for.
    if (item == nullptr || m_Name == m_LoadedName)
        return;
    // OK gives the events the new name in its stored form, the same one the device record will
    // carry; Cancel puts the loaded name back.
    const std::string owner = restore ? m_LoadedName : StoredDeviceName(m_Name);
    // Events whose record is not a CCfgDeviceEvent are passed over.
    for (int index = 0; index < item->GetEventCount(); ++index)
        if (auto* record = dynamic_cast<CCfgDeviceEvent*>(item->GetEvent(index)->GetEventRecord()))
            record->SetOwnerName(owner);
}

void ConfigDeviceView::ApplyDialUp()
{
    // Ticking the box replaces the address and its type with the fixed dial-up values. Clearing it
    // only unlocks the two controls: the earlier address does not come back.
    const bool dialUp = m_DialUp->isChecked();
    if (dialUp) {
        m_AddressType->setCurrentIndex(CCfgDevice::kAddressMac);
        m_Address->setText(QString::fromUtf8(kDialUpAddress));
    }
    m_Address->setEnabled(!dialUp);
    m_AddressType->setEnabled(!dialUp);
    // Called in both cases, because the type's own handler does not run while loading or when the
    // index stays the same.
    EnableActiveTest();
    update();
}

void ConfigDeviceView::EnableActiveTest()
{
    const int type = m_AddressType->currentIndex();
    // Only the control's availability changes here; the tick itself is kept when the type moves
    // away from IP or Domain and back.
    m_ActiveTest->setEnabled(type == CCfgDevice::kAddressIp || type == CCfgDevice::kAddressDomain);
}

void ConfigDeviceView::SelectBandwidth(std::uint32_t bitsPerSecond)
{
    // A speed of the table selects the entry at the same index; a negative result means the speed
    // has to be shown as an entry of its own.
    const int index = CBandwidth::IndexOf(bitsPerSecond);
    if (index >= 0) {
        m_Bandwidth->setCurrentIndex(index);
        return;
    }
    const QString text = QString::fromStdString(CBandwidth::FormatSpeed(bitsPerSecond));
    // A speed that has no text falls back to the first entry, "Use network settings".
    if (text.isEmpty()) {
        m_Bandwidth->setCurrentIndex(0);
        return;
    }
    // The entry keeps the exact speed: its text may be rounded.
    for (int entry = CBandwidth::kSpeedCount; entry < m_Bandwidth->count(); ++entry) {
        // Both the text and the exact speed must match, since two different speeds can round to
        // the same text. Typed entries have no speed in this role and are skipped.
        if (m_Bandwidth->itemText(entry) == text && m_Bandwidth->itemData(entry, kSpeedRole).isValid() &&
            m_Bandwidth->itemData(entry, kSpeedRole).toUInt() == bitsPerSecond) {
            m_Bandwidth->setCurrentIndex(entry);
            return;
        }
    }
    m_Bandwidth->addItem(text);
    m_Bandwidth->setItemData(m_Bandwidth->count() - 1, QVariant::fromValue(bitsPerSecond), kSpeedRole);
    m_Bandwidth->setCurrentIndex(m_Bandwidth->count() - 1);
}

std::optional<std::uint32_t> ConfigDeviceView::GetBandwidth() const
{
    const QString text = m_Bandwidth->currentText();
    // Goes by the text and not by the current index, because in an editable combo the text can be
    // changed while the index still points at the old entry.
    const int entry = m_Bandwidth->findText(text, Qt::MatchExactly);
    if (entry >= 0) {
        const QVariant speed = m_Bandwidth->itemData(entry, kSpeedRole);
        // A known entry returns its exact speed, so a text such as "56 KB (Dial Up Modem V.90)" is
        // never parsed and rounding in the text does no harm.
        if (speed.isValid())
            return speed.toUInt();
    }
    const std::string typed = text.trimmed().toStdString();
    // A blank field counts as 0, the same as asking for the network settings.
    if (typed.empty())
        return 0;
    const std::uint32_t speed = CBandwidth::ParseSpeed(typed);
    // A parse result of 0 alone cannot tell a real zero from unreadable text. "000" is accepted as
    // 0, any other text that parses to 0 gives no value, and OnOK then reports it.
    if (speed == 0 && !IsZeroSpeedText(typed))
        return std::nullopt;
    return speed;
}

void ConfigDeviceView::OnBandwidthEdited()
{
    const QString text = m_Bandwidth->currentText();
    // Leaving the field without a change adds nothing, and neither does a blank text, which
    // GetBandwidth reads as 0.
    if (m_Loading || text == m_BandwidthText || text.trimmed().isEmpty())
        return;
    // A typed text becomes an entry of its own, chosen.
    int entry = m_Bandwidth->findText(text, Qt::MatchExactly);
    if (entry < 0) {
        // Added without a speed, even if the text makes no sense; GetBandwidth parses it when OK
        // is pressed.
        m_Bandwidth->addItem(text);
        entry = m_Bandwidth->count() - 1;
    }
    m_Bandwidth->setCurrentIndex(entry);
    // Set here too, because the signal that normally records the text does not come when the
    // chosen index was already current.
    m_BandwidthText = text;
}

// ---- OK and Cancel ------------------------------------------------------------------------------

bool ConfigDeviceView::SaveToRecord(std::uint32_t bandwidth)
{
    CCfgDevice* record = Record();
    ExplorerInfo* item = EditItem();
    ConfigEditDocument* document = EditDocument();
    if (record == nullptr || item == nullptr || document == nullptr)
        return false;
    // With nothing selected (-1) the record keeps the type it had.
    if (m_AddressType->currentIndex() >= 0)
        record->SetAddressType(m_AddressType->currentIndex());
    record->SetAddress(m_Address->text().toStdString());
    record->SetDialUpDestination(m_DialUp->isChecked());
    record->SetName(m_Name);
    // Read back from the record, so that the item and the record carry the same stored form of the
    // name.
    item->SetName(record->GetName());
    record->SetDescription(m_Description->text().toStdString());
    // The first entry is stored as an empty class name, not as its "- none -" text.
    record->SetDeviceClass(m_Class->currentIndex() > 0 ? m_Class->currentText().toStdString() : std::string());
    record->SetColumn4Flag(false);
    record->SetActiveTestEnabled(m_ActiveTest->isChecked());
    record->SetActiveTestInterval(m_Interval->GetValue());
    record->SetCsvLoggingEnabled(m_CsvLogging->isChecked());
    // The way back from LoadFromRecord: the entry's data is the image number, and the record keeps
    // the icon's name.
    record->SetIconName(CWardlineSystemDoc::GetIconNameForImage(m_Bitmap->currentData().toInt()));
    record->SetMaxBandwidth(bandwidth);
    record->SetIpConversationReporting(m_IpConversations->isChecked());

    // No event editor may go on writing into the copy the commit frees.
    m_Host.CloseEventConfiguration(this);
    // Each Retry commits the same filled copy again. On Cancel the copy still exists, and OnOK,
    // which gets false, drops it.
    while (!document->CommitEdit()) {
        if (ui::MessageBox(kTextUpdateFailed, ui::MB_RETRYCANCEL, ui::MB_ICONERROR) != ui::IDRETRY)
            return false;
    }
    return true;
}

bool ConfigDeviceView::OnOK()
{
    // Without a device to edit OK merely closes the window, and returns false because nothing was
    // saved.
    if (!IsEditing()) {
        m_Ended = true;
        CloseWindow();
        return false;
    }
    if (!ValidateName(true))
        return false;
    // Name and speed are both checked before anything is written, so a refused input leaves the
    // record untouched and the window open.
    const std::optional<std::uint32_t> bandwidth = GetBandwidth();
    if (!bandwidth) {
        ui::MessageBox(ui::FormatString(QString::fromUtf8(kTextNotASpeed), {m_Bandwidth->currentText()}), ui::MB_OK,
                       ui::MB_ICONERROR);
        m_Bandwidth->setFocus();
        return false;
    }
    // Has to come before the commit, while the events of the edit copy can still be reached.
    RenameEventOwners(false);
    const bool committed = SaveToRecord(*bandwidth);
    // From here IsEditing() is false, so handlers that run before the window has closed leave the
    // document alone.
    m_Ended = true;
    if (!committed) {
        // Given up: the copy goes and the configuration stays as it was.
        if (ConfigEditDocument* document = EditDocument())
            document->CancelEdit();
        CloseWindow();
        return false;
    }
    // The edit copy is finished, so the saved device is looked up by its stored name. The lookup
    // goes by name alone, hence the checks for a device item that has a record.
    ExplorerInfo* saved = m_Host.FindItemInfo(StoredDeviceName(m_Name));
    if (saved != nullptr && saved->GetKind() == ExplorerInfo::KIND_DEVICE && saved->GetDevice() != nullptr &&
        saved->GetDevice()->IsCsvLoggingEnabled())
        m_Host.StartDeviceLogging(*saved);
    CloseWindow();
    return true;
}

void ConfigDeviceView::OnCancel()
{
    if (IsEditing()) {
        // The owner names go back before the copy is dropped; the editor then closes, so that it
        // cannot write into a copy that is gone.
        RenameEventOwners(true);
        m_Host.CloseEventConfiguration(this);
        EditDocument()->CancelEdit();
    }
    m_Ended = true;
    CloseWindow();
}

void ConfigDeviceView::CloseWindow()
{
    // Posted: the frame goes once the button's click has returned.
    if (ui::Frame* frame = GetParentFrame())
        QMetaObject::invokeMethod(frame, "close", Qt::QueuedConnection);
}

// ---- Control handlers ---------------------------------------------------------------------------

void ConfigDeviceView::OnClassChanged(int index)
{
    if (m_Loading || !IsEditing())
        return;
    // The result is not used: a refused name is reported and put back, and the class change still
    // goes on.
    ValidateName(true);
    // The offer is made only for a real class and an empty event list, so events the device
    // already has are never mixed with the class's.
    if (index <= 0 || m_Events->GetRowCount() != 0)
        return;
    const std::string className = m_Class->itemText(index).toStdString();
    ExplorerInfo* classItem = m_Host.GetApplicationState().FindItem(ExplorerInfo::KIND_CLASS, className);
    if (classItem == nullptr || classItem->GetEventCount() < 1)
        return;
    if (ui::MessageBox(ui::FormatString(QString::fromUtf8(kTextCopyClassEvents), {className}), ui::MB_YESNO,
                       ui::MB_ICONQUESTION) != ui::IDYES)
        return;
    // The events go into the edit copy, so Cancel drops them with the rest.
    m_Host.GetSystemDoc().CopyClassEventsToDevice(*EditItem(), *classItem);
    FillEventList(*EditItem(), *m_Events);
}

void ConfigDeviceView::OnBitmapChanged(int index)
{
    // Unlike the other handlers this one does not look at m_Loading, as showing the preview
    // changes nothing in the record.
    ShowPreview(index);
}

void ConfigDeviceView::ShowPreview(int entry)
{
    // The combo reports -1 when nothing is selected; the old preview then stays.
    if (entry < 0 || entry >= static_cast<int>(kBitmaps.size()))
        return;
    const BitmapEntry& bitmap = kBitmaps[static_cast<std::size_t>(entry)];
    m_PreviewBitmap = bitmap.preview;
    m_Preview->setPixmap(ui::PicturePixmap(ui::ItemPicture(bitmap.image), 32));
}

void ConfigDeviceView::OnAddressTypeChanged(int)
{
    // While loading, LoadFromRecord calls EnableActiveTest itself once the type and the dial-up
    // state are set.
    if (m_Loading)
        return;
    EnableActiveTest();
    update();
}

void ConfigDeviceView::OnEventCommand(int kind)
{
    DisplayDocument* document = Document();
    if (!IsEditing() || document == nullptr)
        return;
    // A pending name is settled first. If it is refused, the field returns to the accepted name
    // and the event is still created.
    ValidateName(true);
    // The event is created before its editor opens, and a null result ends the command with the
    // list unchanged.
    EventInfo* event = m_Host.GetSystemDoc().CreateDeviceEvent(*document, kind);
    if (event == nullptr)
        return;
    // Listed at once with its defaults; the editor's close lists it again.
    FillEventList(*EditItem(), *m_Events);
    m_Host.OpenEventConfiguration(*event, this);
}

void ConfigDeviceView::OnEditEvent()
{
    if (!IsEditing())
        return;
    if (EventInfo* event = m_Events->GetSelectedEvent())
        m_Host.OpenEventConfiguration(*event, this);
}

void ConfigDeviceView::OnDeleteEvent()
{
    if (!IsEditing())
        return;
    EventInfo* event = m_Events->GetSelectedEvent();
    if (event == nullptr)
        return;
    ValidateName(true);
    // An event editor open on the event must not outlive its record.
    m_Host.CloseEventConfiguration(this);
    // The row goes only when the item has really given up the event, which keeps the list and the
    // edit copy in step.
    if (EditItem()->RemoveEvent(event))
        m_Events->DeleteSelectedRow();
}

void ConfigDeviceView::OnEventEditorClosed()
{
    // The editor may have changed what the rows show, so the list is built again from the edit
    // copy. Once OK or Cancel has ended the edit there is no copy to read.
    if (IsEditing())
        FillEventList(*EditItem(), *m_Events);
}
