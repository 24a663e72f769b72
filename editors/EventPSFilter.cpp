// EventPSFilter: the event window's direction, report count and protocol
// filter.
#include "editors/EventPSFilter.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QRadioButton>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <set>
#include <string>

#include "config/CCfgEvent.h"
#include "editors/EventEditorHost.h"

namespace {

// Roles of the tree's items: the table row of a protocol item (-1 for the
// root and the layers) and the layer code (0 for the root).
constexpr int kEventFilterRowRole = Qt::UserRole + 1;
// A protocol item also carries the code of its layer, so the two roles together tell the kinds
// apart: -1 and 0 is the root, -1 and a layer code is a layer, a row of 0 or more is a protocol.
constexpr int kEventFilterLayerRole = Qt::UserRole + 2;

// A row of the protocol table that the tree lists.
constexpr int kEventFilterListedFlag = 0x1;

constexpr const char* kEventFilterProtocols = "Protocols";     // string 84
// Used twice: as the check box's label and as the root's text while the box is on.
constexpr const char* kEventFilterAllPackets = "All Packets";  // string 514
constexpr const char* kEventFilterClear = "&Clear";

// The layers in tree order with their texts and their pair of pictures
// (none of the layer's protocols selected / at least one).
struct EventFilterLayer {
    // Compared with the layer code of each protocol table row to decide which branch lists it.
    int layerCode;
    const char* text;
    // Both picture numbers index the list the host hands over in BuildTree. A number past the end
    // of that list is skipped when the icon is set.
    int imageNone;
    int imageSome;
};

constexpr EventFilterLayer kEventFilterLayers[] = {
    {ProtocolLayerDataLink, "Data Link", 3, 4},        // string 508
    {ProtocolLayerNetwork, "Network", 5, 6},           // string 509
    {ProtocolLayerTransport, "Transport", 7, 8},       // string 510
    {ProtocolLayerSession, "Session", 9, 10},          // string 511
    {ProtocolLayerPresentation, "Presentation", 11, 12}, // string 513
    {ProtocolLayerApplication, "Application", 13, 14}, // string 512
};

} // namespace

// Builds the controls and their connections but reads nothing from the record; OnInitialUpdate
// must run before the page shows or saves anything meaningful. The working state lives in m_Words,
// m_Direction and m_AllPacketsOn. User actions change that state first and the tree is then
// redrawn from it.
EventPSFilter::EventPSFilter(CCfgEvent& record, EventEditorHost& host, bool networkEvent, QWidget* parent)
    : EventPage(record, parent), m_Host(host), m_NetworkEvent(networkEvent)
{
    // Object names are the control ids in decimal, "205" for the page itself, so a control can be
    // found by its id.
    setObjectName(QString::number(IDD));

    m_Model = new QStandardItemModel(this);
    m_Tree = new QTreeView(this);
    m_Tree->setObjectName(QString::number(IDC_TREE));
    m_Tree->setModel(m_Model);
    m_Tree->setHeaderHidden(true);
    m_Tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // OnClicked already opens and closes a layer on a single click; the view's own double-click
    // handling would toggle it once more.
    m_Tree->setExpandsOnDoubleClick(false);
    // Without this policy the view does not emit customContextMenuRequested, which the menu below
    // depends on.
    m_Tree->setContextMenuPolicy(Qt::CustomContextMenu);
    m_Tree->setIconSize(QSize(16, 16));

    auto* direction = new QGroupBox(QStringLiteral("Direction"), this);
    m_Received = new QRadioButton(QStringLiteral("Received"), direction);
    m_Transmitted = new QRadioButton(QStringLiteral("Transmitted"), direction);
    m_Both = new QRadioButton(QStringLiteral("Both"), direction);
    m_Received->setObjectName(QString::number(IDC_RECEIVED));
    m_Transmitted->setObjectName(QString::number(IDC_TRANSMITTED));
    m_Both->setObjectName(QString::number(IDC_BOTH));
    auto* directionGroup = new QButtonGroup(this);
    // The button ids are the record's direction values, so the id a click reports can be stored
    // without translation.
    directionGroup->addButton(m_Received, CCfgEvent::kDirectionReceived);
    directionGroup->addButton(m_Transmitted, CCfgEvent::kDirectionTransmitted);
    directionGroup->addButton(m_Both, CCfgEvent::kDirectionBoth);
    auto* directionLayout = new QVBoxLayout(direction);
    directionLayout->addWidget(m_Received);
    directionLayout->addWidget(m_Transmitted);
    directionLayout->addWidget(m_Both);

    m_Count = new QSpinBox(this);
    m_Count->setObjectName(QString::number(IDC_COUNT));
    m_Count->setRange(0, kMaxCount);
    m_AllPackets = new QCheckBox(QString::fromUtf8(kEventFilterAllPackets), this);
    m_AllPackets->setObjectName(QString::number(IDC_ALL_PACKETS));

    auto* countLine = new QHBoxLayout;
    countLine->addWidget(new QLabel(QStringLiteral("Report after "), this));
    countLine->addWidget(m_Count);
    countLine->addWidget(new QLabel(QStringLiteral("times"), this));
    countLine->addStretch(1);
    auto* side = new QVBoxLayout;
    side->addWidget(direction);
    side->addLayout(countLine);
    side->addWidget(m_AllPackets);
    side->addStretch(1);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(m_Tree, 1);
    layout->addLayout(side);

    // idClicked comes from clicks and not from setChecked, so loading the record needs no
    // m_Refreshing test here.
    connect(directionGroup, &QButtonGroup::idClicked, this, [this](int id) {
        m_Direction = id;
        SetModified();
    });
    // valueChanged also fires when OnInitialUpdate sets the value, hence the test; without it a
    // freshly loaded page would count as modified.
    connect(m_Count, &QSpinBox::valueChanged, this, [this] {
        if (!m_Refreshing)
            SetModified();
    });
    connect(m_AllPackets, &QCheckBox::toggled, this, [this](bool on) {
        if (m_Refreshing)
            return;
        // The working words stay: turning "All Packets" off again brings
        // the earlier selection back.
        m_AllPacketsOn = on;
        // The flag has to be set before ApplyAllPackets, which reads it to choose the root's text
        // and to enable the tree.
        SetModified();
        ApplyAllPackets();
    });
    // The model reports text, icon and check changes alike, including the page's own;
    // OnItemChanged sorts out the ones that matter.
    connect(m_Model, &QStandardItemModel::itemChanged, this, [this](QStandardItem* item) { OnItemChanged(item); });
    connect(m_Tree, &QTreeView::clicked, this, [this](const QModelIndex& index) { OnClicked(index); });
    connect(m_Tree, &QWidget::customContextMenuRequested, this, [this](const QPoint& point) {
        // The menu has the tree as parent, so without this owner each one shown would stay until
        // the tree is destroyed. A point beside the items gives an invalid index and therefore no
        // menu.
        std::unique_ptr<QMenu> menu(CreateContextMenu(m_Tree->indexAt(point)));
        if (menu != nullptr)
            menu->exec(m_Tree->viewport()->mapToGlobal(point));
    });
}

EventPSFilter::~EventPSFilter() = default;

void EventPSFilter::OnInitialUpdate()
{
    // Held until the tree is built, so that the signals of the controls filled below are not taken
    // for user changes.
    m_Refreshing = true;
    m_Words.fill(0);
    m_Places.clear();
    SetModified(false);

    const CCfgEvent& record = GetRecord();
    m_Direction = record.GetDirection();
    m_FilterOption = record.GetFilterOption();
    // A count outside the range is shown at the nearest limit, and saving writes the shown value:
    // -5 becomes 0 and 12000 becomes 9999.
    m_Count->setValue(std::clamp(record.GetCount(), 0, kMaxCount));
    // "All Packets" is not stored as such but derived: it is on when every word is 0. A single
    // nonzero word, say word 3 holding 0x10, turns it off.
    m_AllPacketsOn = true;
    for (int word = 0; word < CCfgEvent::kFilterWordCount; ++word) {
        m_Words[static_cast<std::size_t>(word)] = record.GetFilterMask(word);
        if (m_Words[static_cast<std::size_t>(word)] != 0)
            m_AllPacketsOn = false;
    }

    // A stored direction outside the three leaves every button off (and is
    // kept on saving).
    m_Received->setChecked(m_Direction == CCfgEvent::kDirectionReceived);
    m_Transmitted->setChecked(m_Direction == CCfgEvent::kDirectionTransmitted);
    m_Both->setChecked(m_Direction == CCfgEvent::kDirectionBoth);
    for (QRadioButton* button : {m_Received, m_Transmitted, m_Both})
        button->setEnabled(!m_NetworkEvent);
    m_AllPackets->setChecked(m_AllPacketsOn);

    // The items and m_Places must exist before RefreshStates, which walks the items and looks each
    // one up there.
    BuildTree();
    m_Refreshing = false;
    RefreshStates();
    ApplyAllPackets();
}

// Rebuilds root, layers and protocols, and fills m_Places along the way. It sets no check states
// or layer pictures; those come from RefreshStates. The caller empties m_Places first, since rows
// are only added here.
void EventPSFilter::BuildTree()
{
    // Deletes all earlier items, so item pointers must not be kept across a rebuild.
    m_Model->clear();
    m_Images = m_Host.GetProtocolTreeImages();

    // The rows the application's protocol map knows, in table order.
    std::set<int> rows;
    // The set puts the rows in ascending order and keeps one copy of a row that several keys map
    // to, so no protocol is listed twice.
    for (const auto& [key, row] : m_Host.GetProtocolRowMap())
        if (row >= 0 && row < kProtocolTableRowCount)
            rows.insert(row);

    auto* root = new QStandardItem(QString::fromUtf8(kEventFilterProtocols));
    root->setData(-1, kEventFilterRowRole);
    root->setData(0, kEventFilterLayerRole);
    root->setEditable(false);
    m_Model->appendRow(root);
    for (const EventFilterLayer& layer : kEventFilterLayers) {
        auto* layerItem = new QStandardItem(QString::fromUtf8(layer.text));
        layerItem->setData(-1, kEventFilterRowRole);
        layerItem->setData(layer.layerCode, kEventFilterLayerRole);
        layerItem->setEditable(false);
        root->appendRow(layerItem);
        for (const int row : rows) {
            const ProtocolTableRow* entry = GetProtocolTableRow(row);
            // Each layer goes through all the rows and takes only its own, so a row whose layer
            // code matches none of the six layers appears nowhere.
            if (entry == nullptr || entry->layerCode != layer.layerCode || (entry->flags & kEventFilterListedFlag) == 0)
                continue;
            // IsBitSet and SetBit index and shift without checks of their own. They rely on this
            // test: a group outside the words would reach past the array, and a shift by the
            // word's width or more is undefined.
            if (entry->group < 0 || entry->group >= CCfgEvent::kFilterWordCount || entry->bit < 0 ||
                entry->bit >= CCfgEvent::kFilterBitsPerWord)
                continue;
            std::string name;
            // A row without a name gets neither an item nor a place.
            if (!GetProtocolTableName(row, name))
                continue;
            auto* item = new QStandardItem(QString::fromStdString(name));
            item->setData(row, kEventFilterRowRole);
            item->setData(layer.layerCode, kEventFilterLayerRole);
            item->setEditable(false);
            item->setCheckable(true);
            layerItem->appendRow(item);
            // This entry is what makes a row known to the rest of the page; lookups, toggling and
            // clearing all ignore rows that are not in m_Places.
            m_Places[row] = ProtocolPlace{entry->group, entry->bit, layer.layerCode};
        }
    }
}

// Brings the root's text and the tree's enabled state in line with m_AllPacketsOn. The check marks
// are left alone, so a disabled tree still shows the earlier selection. Changing the text makes
// the model report the root as changed, which OnItemChanged ignores because row -1 has no place.
void EventPSFilter::ApplyAllPackets()
{
    QStandardItem* root = GetRootItem();
    if (root != nullptr)
        root->setText(QString::fromUtf8(m_AllPacketsOn ? kEventFilterAllPackets : kEventFilterProtocols));
    m_Tree->setEnabled(!m_AllPacketsOn);
    if (!m_AllPacketsOn && root != nullptr)
        m_Tree->expand(root->index());
}

void EventPSFilter::RefreshStates()
{
    // The earlier value is put back at the end instead of false, so a call made during a load does
    // not end the caller's guard too soon.
    const bool wasRefreshing = m_Refreshing;
    m_Refreshing = true;
    for (const EventFilterLayer& layer : kEventFilterLayers) {
        QStandardItem* layerItem = GetLayerItem(layer.layerCode);
        if (layerItem == nullptr)
            continue;
        bool any = false;
        for (int child = 0; child < layerItem->rowCount(); ++child) {
            QStandardItem* item = layerItem->child(child);
            // Two rows that share a group and bit read the same bit here and so always end up with
            // the same check state.
            const auto place = m_Places.find(item->data(kEventFilterRowRole).toInt());
            const bool on = place != m_Places.end() && IsBitSet(place->second);
            any = any || on;
            const Qt::CheckState state = on ? Qt::Checked : Qt::Unchecked;
            // Setting only what differs spares the model and the view needless change signals.
            if (item->checkState() != state)
                item->setCheckState(state);
        }
        const int image = any ? layer.imageSome : layer.imageNone;
        // If the host supplied too few pictures, the layer keeps the icon it has.
        if (image >= 0 && static_cast<std::size_t>(image) < m_Images.size())
            layerItem->setIcon(QIcon(m_Images[static_cast<std::size_t>(image)]));
    }
    m_Refreshing = wasRefreshing;
}

// Group picks the word and bit the position in it: group 2, bit 5 tests m_Words[2] against 0x20.
// The place must come from m_Places, where both numbers were checked.
bool EventPSFilter::IsBitSet(const ProtocolPlace& place) const
{
    return (m_Words[static_cast<std::size_t>(place.group)] & (std::uint32_t{1} << place.bit)) != 0;
}

void EventPSFilter::SetBit(const ProtocolPlace& place, bool on)
{
    std::uint32_t& word = m_Words[static_cast<std::size_t>(place.group)];
    // The one is unsigned, so bit 31 gives 0x80000000 without touching a sign bit.
    const std::uint32_t mask = std::uint32_t{1} << place.bit;
    word = on ? (word | mask) : (word & ~mask);
}

// Null until BuildTree has run, and the callers test for that.
QStandardItem* EventPSFilter::GetRootItem() const
{
    return m_Model->item(0);
}

// Searches by the stored code and not by position, because the layers stand in tree order.
QStandardItem* EventPSFilter::GetLayerItem(int layerCode) const
{
    QStandardItem* root = GetRootItem();
    if (root == nullptr)
        return nullptr;
    for (int row = 0; row < root->rowCount(); ++row)
        if (root->child(row)->data(kEventFilterLayerRole).toInt() == layerCode)
            return root->child(row);
    return nullptr;
}

// The place gives the layer, so only that branch is searched. A row that was not listed has no
// place and returns null at once.
QStandardItem* EventPSFilter::GetProtocolItem(int row) const
{
    const auto place = m_Places.find(row);
    if (place == m_Places.end())
        return nullptr;
    QStandardItem* layerItem = GetLayerItem(place->second.layerCode);
    if (layerItem == nullptr)
        return nullptr;
    for (int child = 0; child < layerItem->rowCount(); ++child)
        if (layerItem->child(child)->data(kEventFilterRowRole).toInt() == row)
            return layerItem->child(child);
    return nullptr;
}

// Reads the working words and pays no attention to "All Packets": a protocol can be reported as
// selected while that box is on. An unlisted row is never selected.
bool EventPSFilter::IsProtocolSelected(int row) const
{
    const auto place = m_Places.find(row);
    return place != m_Places.end() && IsBitSet(place->second);
}

void EventPSFilter::ToggleProtocol(int row)
{
    const auto place = m_Places.find(row);
    if (place == m_Places.end())
        return;
    // The word changes first and the box follows in RefreshStates, whose guard keeps OnItemChanged
    // from handling the same change again.
    SetBit(place->second, !IsBitSet(place->second));
    SetModified();
    RefreshStates();
}

// Clears only bits that belong to listed rows of the layer; other bits in the words keep their
// values. Marking the page modified and redrawing are left to the caller.
void EventPSFilter::ClearLayer(int layerCode)
{
    for (const auto& [row, place] : m_Places)
        if (place.layerCode == layerCode)
            SetBit(place, false);
}

void EventPSFilter::OnItemChanged(QStandardItem* item)
{
    if (m_Refreshing || item == nullptr)
        return;
    const auto place = m_Places.find(item->data(kEventFilterRowRole).toInt());
    if (place == m_Places.end())
        return;
    const bool on = item->checkState() == Qt::Checked;
    // A change that leaves the box in agreement with its bit, such as a new text or icon, is no
    // user choice and must not mark the page modified.
    if (on == IsBitSet(place->second))
        return;
    SetBit(place->second, on);
    SetModified();
    // Another listed row on the same bit follows, and so does the layer's picture.
    RefreshStates();
}

void EventPSFilter::OnClicked(const QModelIndex& index)
{
    QStandardItem* item = m_Model->itemFromIndex(index);
    // Protocol items are left to their check box, and the root does not open or close on a click.
    if (item == nullptr || item->data(kEventFilterRowRole).toInt() >= 0 || item->data(kEventFilterLayerRole).toInt() == 0)
        return;
    // A layer opens or closes.
    m_Tree->setExpanded(index, !m_Tree->isExpanded(index));
}

QMenu* EventPSFilter::CreateContextMenu(const QModelIndex& index)
{
    QStandardItem* item = m_Model->itemFromIndex(index);
    if (item == nullptr)
        return nullptr;
    const int row = item->data(kEventFilterRowRole).toInt();
    const int layerCode = item->data(kEventFilterLayerRole).toInt();
    if (row < 0 && layerCode == 0)
        return nullptr; // the root has none
    auto* menu = new QMenu(m_Tree);
    QAction* clear = menu->addAction(QString::fromUtf8(kEventFilterClear));
    clear->setObjectName(QString::number(ID_CLEAR));
    // The action captures the row and code by value, not the item, so it does not depend on the
    // item still existing when it is triggered.
    connect(clear, &QAction::triggered, this, [this, row, layerCode] {
        if (row >= 0) {
            const auto place = m_Places.find(row);
            if (place != m_Places.end())
                SetBit(place->second, false);
        } else {
            ClearLayer(layerCode);
        }
        // Choosing the command counts as a change even if no bit was set.
        SetModified();
        RefreshStates();
    });
    return menu;
}

void EventPSFilter::SaveSettings()
{
    CCfgEvent& record = GetRecord();
    record.SetCount(m_Count->value());
    // The direction is written only if the user could change it and it is one of the three known
    // values; otherwise the record keeps what it has.
    if (!m_NetworkEvent && (m_Direction == CCfgEvent::kDirectionReceived ||
                            m_Direction == CCfgEvent::kDirectionTransmitted || m_Direction == CCfgEvent::kDirectionBoth))
        record.SetDirection(m_Direction);
    // No control edits this option; the value read at load is passed back unchanged.
    record.SetFilterOption(m_FilterOption);
    // The words were loaded whole, so bits without a listed protocol are written back as they
    // were. With "All Packets" on, zeros go to the record while m_Words keeps the selection.
    for (int word = 0; word < CCfgEvent::kFilterWordCount; ++word)
        record.SetFilterMask(word, m_AllPacketsOn ? 0u : m_Words[static_cast<std::size_t>(word)]);
}
