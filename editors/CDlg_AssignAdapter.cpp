// CDlg_AssignAdapter: the network interface assignment dialog.
#include "editors/CDlg_AssignAdapter.h"

#include <QCursor>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cstdio>
#include <vector>

#include "config/ApplicationState.h"
#include "config/CWardlineSystemDoc.h"
#include "editors/CDlg_AssignAdapterChoose.h"
#include "editors/CDlg_AssignAdapterNew.h"
#include "platform/ui/CommandMenu.h"
#include "platform/ui/MessageBox.h"

namespace {

constexpr unsigned kStringName = 96;
constexpr unsigned kStringNumber = 98;
constexpr unsigned kStringNetworkName = 99;
constexpr unsigned kStringChooseFirst = 318;
constexpr unsigned kStringSelectAdapter = 319;
constexpr unsigned kStringTypeName = 320;
constexpr unsigned kStringCreateFailed = 322;
constexpr unsigned kStringCreateForAll = 419;
constexpr unsigned kStringDeleteRecord = 520;
constexpr unsigned kStringReview = 608;

constexpr int kPositionRole = Qt::UserRole;

// The key a network record keeps for a name ("/" becomes "-").
std::string NetworkKey(const std::string& name)
{
    CCfgNet probe;
    probe.SetName(name);
    return probe.GetName();
}

} // namespace

CDlg_AssignAdapter::CDlg_AssignAdapter(CWardlineSystemDoc& doc, ApplicationState& app, QWidget* parent)
    : QDialog(parent), m_Doc(doc), m_App(app)
{
    setWindowTitle(QStringLiteral("Network Interface Assignment"));
    setModal(true);
    resize(480, 300);

    m_List = new QTreeWidget(this);
    m_List->setObjectName(QStringLiteral("m_List"));
    m_List->setRootIsDecorated(false);
    m_List->setUniformRowHeights(true);
    m_List->setSelectionMode(QAbstractItemView::SingleSelection);
    m_List->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_List->setContextMenuPolicy(Qt::CustomContextMenu);
    m_List->setHeaderLabels(
        {ui::LoadString(kStringNumber), ui::LoadString(kStringNetworkName), ui::LoadString(kStringName)});
    m_List->header()->setStretchLastSection(false);
    m_List->setSortingEnabled(true);
    m_List->sortByColumn(COLUMN_NUMBER, Qt::AscendingOrder);
    connect(m_List, &QTreeWidget::itemSelectionChanged, this, &CDlg_AssignAdapter::OnSelectionChanged);
    connect(m_List, &QTreeWidget::customContextMenuRequested, this, &CDlg_AssignAdapter::OnContextMenu);

    m_MacAddressEdit = new QLineEdit(this);
    m_MacAddressEdit->setObjectName(QStringLiteral("m_MacAddress"));
    m_MacAddressEdit->setReadOnly(true);
    m_NameEdit = new QLineEdit(this);
    m_NameEdit->setObjectName(QStringLiteral("m_Name"));
    m_NameEdit->setReadOnly(true);

    auto makeButton = [this](const char* text, unsigned command) {
        auto* button = new QPushButton(QString::fromLatin1(text), this);
        button->setAutoDefault(false);
        button->setEnabled(false);
        connect(button, &QPushButton::clicked, this, [this, command] { OnCommand(command); });
        return button;
    };
    m_AssignButton = makeButton("Assign", ID_ADAPTER_ASSIGN);
    m_ClearButton = makeButton("Clear", ID_ADAPTER_CLEAR);
    m_CreateButton = makeButton("Create", ID_ADAPTER_CREATE);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CDlg_AssignAdapter::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CDlg_AssignAdapter::reject);

    auto* details = new QGridLayout;
    details->addWidget(new QLabel(QStringLiteral("MAC Address:"), this), 0, 0);
    details->addWidget(m_MacAddressEdit, 0, 1);
    details->addWidget(new QLabel(QStringLiteral("Name:"), this), 1, 0);
    details->addWidget(m_NameEdit, 1, 1);

    auto* commands = new QHBoxLayout;
    commands->addWidget(m_AssignButton);
    commands->addWidget(m_ClearButton);
    commands->addWidget(m_CreateButton);
    commands->addStretch(1);
    commands->addWidget(buttons);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_List, 1);
    layout->addWidget(new QLabel(QStringLiteral("Right click on Number to assign adapters"), this));
    layout->addLayout(details);
    layout->addLayout(commands);
}

CDlg_AssignAdapter::~CDlg_AssignAdapter() = default;

bool CDlg_AssignAdapter::SetAdapterList(const AdapterInfoSet& snapshot)
{
    m_AdapterInfoSet = snapshot;
    m_AdapterCount = snapshot.GetCount();
    if (m_AdapterCount == 1)
        return CreateNetworksForAdapters(true);
    return false;
}

int CDlg_AssignAdapter::exec()
{
    if (!m_Initialised && !OnInitDialog())
        return result();
    return QDialog::exec();
}

bool CDlg_AssignAdapter::OnInitDialog()
{
    m_Initialised = true;
    SizeColumns();
    FillAdapterList();
    if (m_Doc.GetNetworks().empty() && CreateNetworksForAdapters(false)) {
        accept();
        return false;
    }
    return true;
}

void CDlg_AssignAdapter::FillAdapterList()
{
    m_SelectedRow = -1;
    const QSignalBlocker blocker(m_List);
    m_List->setSortingEnabled(false);
    m_List->clear();
    for (int position = 0; position < m_AdapterCount; ++position) {
        const AdapterInfo* adapter = m_AdapterInfoSet.GetInfo(position);
        auto* item = new QTreeWidgetItem(m_List);
        char number[16];
        std::snprintf(number, sizeof number, "%4d", adapter->m_InterfaceNumber);
        item->setText(COLUMN_NUMBER, QString::fromLatin1(number));
        item->setText(COLUMN_NAME, QString::fromStdString(adapter->GetName()));
        item->setData(COLUMN_NUMBER, kPositionRole, position);
    }
    m_List->setSortingEnabled(true);
    m_List->sortByColumn(COLUMN_NUMBER, Qt::AscendingOrder);
    for (const auto& network : m_Doc.GetNetworks()) {
        if (network->GetAdapterIndex() < 0)
            continue;
        for (int row = 0; row < m_List->topLevelItemCount(); ++row) {
            if (RowPosition(row) == network->GetAdapterIndex())
                RowItem(row)->setText(COLUMN_NETWORK, QString::fromStdString(network->GetName()));
        }
    }
    m_List->clearSelection();
    m_List->setCurrentItem(nullptr);
    m_MacAddressText.clear();
    m_NameText.clear();
    m_MacAddressEdit->clear();
    m_NameEdit->clear();
    UpdateButtons();
}

bool CDlg_AssignAdapter::CreateNetworkForAdapter(int rowOrPosition, bool useDefaultName, bool withoutList)
{
    const int position = withoutList ? rowOrPosition : RowPosition(rowOrPosition);
    const AdapterInfo* adapter = m_AdapterInfoSet.GetInfo(position);
    if (adapter == nullptr)
        return false;

    const std::string defaultName = CutName(adapter->GetName());
    if (useDefaultName) {
        SetNewName(defaultName);
    } else {
        CDlg_AssignAdapterNew dialog(defaultName, this);
        if (dialog.exec() != QDialog::Accepted)
            return false;
        if (!dialog.GetName().empty())
            SetNewName(dialog.GetName());
    }
    if (!m_HaveNewName) {
        ui::MessageBox(kStringTypeName);
        return false;
    }
    const std::string name = NetworkKey(m_NewName);
    m_HaveNewName = false;

    // A name in use: nothing is made, and nothing is said.
    if (FindNetwork(name) != nullptr || m_App.GetNetworkMap().count(name) != 0)
        return false;

    // Made, stored and bound in one step: a refused store leaves no
    // interface without its adapter behind.
    const int adapterIndex = withoutList ? adapter->m_InterfaceNumber : position;
    if (m_Doc.CreateNetworkForAdapter(name, CutName(adapter->GetVendorDescription()), AdapterMacText(*adapter),
                                      adapterIndex) == nullptr) {
        ui::MessageBox(kStringCreateFailed);
        return false;
    }
    if (!withoutList)
        FillAdapterList();
    return true;
}

bool CDlg_AssignAdapter::CreateNetworksForAdapters(bool withoutQuestions)
{
    if (!withoutQuestions && ui::MessageBox(kStringCreateForAll, ui::MB_YESNO) != ui::IDYES)
        return false;
    bool allMade = true;
    for (int position = 0; position < m_AdapterCount; ++position) {
        if (!CreateNetworkForAdapter(position, true, withoutQuestions))
            allMade = false;
    }
    if (!allMade && !withoutQuestions && ui::MessageBox(kStringReview, ui::MB_YESNO) == ui::IDYES)
        return false;
    // Without questions nobody reviews: only a complete set settles it.
    return allMade || !withoutQuestions;
}

bool CDlg_AssignAdapter::AssignAdapter(int row, const AdapterInfo& adapter, CCfgNet& record, bool withoutList)
{
    m_HaveNewName = false;
    const int adapterIndex = withoutList ? adapter.m_InterfaceNumber : RowPosition(row);
    if (!m_Doc.AssignAdapter(record, AdapterMacText(adapter), adapterIndex))
        return false;
    if (!withoutList) {
        if (QTreeWidgetItem* item = RowItem(row))
            item->setText(COLUMN_NETWORK, QString::fromStdString(record.GetName()));
    }
    return true;
}

bool CDlg_AssignAdapter::ReleaseAdapter(CCfgNet& record)
{
    if (ui::MessageBox(kStringDeleteRecord, ui::MB_YESNO) == ui::IDYES)
        return m_Doc.DeleteNetwork(record);
    return m_Doc.ReleaseAdapter(record);
}

void CDlg_AssignAdapter::ShowAdapterDetails(int position)
{
    const AdapterInfo* adapter = m_AdapterInfoSet.GetInfo(position);
    m_MacAddressText = adapter != nullptr ? AdapterMacText(*adapter) : std::string();
    m_NameText = adapter != nullptr ? adapter->GetVendorDescription() : std::string();
    m_MacAddressEdit->setText(QString::fromStdString(m_MacAddressText));
    m_NameEdit->setText(QString::fromStdString(m_NameText));
}

void CDlg_AssignAdapter::SetNewName(const std::string& name)
{
    m_NewName = name;
    m_HaveNewName = true;
}

void CDlg_AssignAdapter::OnAssign()
{
    if (m_SelectedRow < 0) {
        ui::MessageBox(kStringChooseFirst);
        return;
    }
    const int row = m_SelectedRow;
    const int position = RowPosition(row);
    const AdapterInfo* adapter = m_AdapterInfoSet.GetInfo(position);
    if (adapter == nullptr)
        return;

    std::vector<std::pair<std::string, int>> unbound;
    const auto& networks = m_Doc.GetNetworks();
    for (std::size_t i = 0; i < networks.size(); ++i)
        if (networks[i]->GetAdapterIndex() == CCfgNet::kNoAdapter)
            unbound.emplace_back(networks[i]->GetName(), static_cast<int>(i));
    CDlg_AssignAdapterChoose choose(unbound, this);
    if (choose.exec() == QDialog::Accepted)
        SetNewName(choose.GetName());
    if (!m_HaveNewName)
        return;
    m_HaveNewName = false;
    const std::string chosen = m_NewName;

    // The chosen interface takes the adapter; only once that is saved does
    // the interface that held it before lose it (asking whether to delete
    // it), so that a refused save leaves the adapter bound as it was.
    CCfgNet* target = FindNetwork(chosen);
    if (target != nullptr && AssignAdapter(row, *adapter, *target, false)) {
        std::vector<CCfgNet*> holders;
        for (const auto& network : m_Doc.GetNetworks())
            if (network.get() != target && network->GetAdapterIndex() == position)
                holders.push_back(network.get());
        for (CCfgNet* holder : holders)
            ReleaseAdapter(*holder);
    }
    FillAdapterList();
}

void CDlg_AssignAdapter::OnClear()
{
    if (m_SelectedRow < 0) {
        ui::MessageBox(kStringSelectAdapter);
        return;
    }
    const int row = m_SelectedRow;
    const int position = RowPosition(row);
    // Collected first: a release may delete its interface from the list.
    std::vector<CCfgNet*> holders;
    for (const auto& network : m_Doc.GetNetworks())
        if (network->GetAdapterIndex() == position)
            holders.push_back(network.get());
    for (CCfgNet* holder : holders)
        ReleaseAdapter(*holder);
    if (QTreeWidgetItem* item = RowItem(row))
        item->setText(COLUMN_NETWORK, QString());
    // The refill shows what the records hold (an interface whose release
    // was refused stays named).
    FillAdapterList();
}

void CDlg_AssignAdapter::OnCreate()
{
    if (m_SelectedRow < 0) {
        ui::MessageBox(kStringSelectAdapter);
        return;
    }
    CreateNetworkForAdapter(m_SelectedRow, false, false);
}

std::unique_ptr<QMenu> CDlg_AssignAdapter::MakeAdapterMenu()
{
    std::unique_ptr<QMenu> menu = ui::BuildPopup(kMenuId, static_cast<std::size_t>(kMenuPosition), this, this);
    // The entries' states now, as well as each time the menu shows.
    if (menu)
        ui::UpdateMenu(*menu, this);
    return menu;
}

bool CDlg_AssignAdapter::OnCommand(unsigned id)
{
    switch (id) {
    case ID_ADAPTER_ASSIGN:
        OnAssign();
        return true;
    case ID_ADAPTER_CLEAR:
        OnClear();
        return true;
    case ID_ADAPTER_CREATE:
        OnCreate();
        return true;
    case ID_ADAPTER_DETAILS:
        // "Details" has no action.
        return true;
    default:
        return false;
    }
}

bool CDlg_AssignAdapter::OnUpdateCommand(ui::CmdUI& ui)
{
    const bool bound = RowHasNetwork(m_SelectedRow);
    switch (ui.GetId()) {
    case ID_ADAPTER_CREATE:
    case ID_ADAPTER_ASSIGN:
        ui.Enable(m_SelectedRow >= 0 && !bound);
        return true;
    case ID_ADAPTER_CLEAR:
        ui.Enable(m_SelectedRow >= 0 && bound);
        return true;
    case ID_ADAPTER_DETAILS:
        ui.Enable(true);
        return true;
    default:
        return false;
    }
}

std::string CDlg_AssignAdapter::CutName(const std::string& text)
{
    QString cut = QString::fromStdString(text);
    if (cut.size() <= kMaxNameLength)
        return text;
    cut.truncate(kMaxNameLength);
    // Never half a surrogate pair.
    if (!cut.isEmpty() && cut.back().isHighSurrogate())
        cut.chop(1);
    return cut.toStdString();
}

void CDlg_AssignAdapter::accept()
{
    // Every binding and every new interface was committed to the store when
    // it was made; there is no archive file to write here.
    QDialog::accept();
}

void CDlg_AssignAdapter::TrackAdapterMenu(QMenu& menu, const QPoint& globalPosition)
{
    menu.exec(globalPosition);
}

void CDlg_AssignAdapter::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    SizeColumns();
}

void CDlg_AssignAdapter::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    SizeColumns();
}

void CDlg_AssignAdapter::OnSelectionChanged()
{
    const QList<QTreeWidgetItem*> selected = m_List->selectedItems();
    m_SelectedRow = selected.isEmpty() ? -1 : m_List->indexOfTopLevelItem(selected.constFirst());
    if (m_SelectedRow >= 0) {
        ShowAdapterDetails(RowPosition(m_SelectedRow));
    }
    UpdateButtons();
}

void CDlg_AssignAdapter::OnContextMenu(const QPoint& position)
{
    QTreeWidgetItem* item = m_List->itemAt(position);
    if (item == nullptr)
        return;
    m_List->setCurrentItem(item);
    item->setSelected(true);
    m_SelectedRow = m_List->indexOfTopLevelItem(item);
    ShowAdapterDetails(RowPosition(m_SelectedRow));
    UpdateButtons();
    std::unique_ptr<QMenu> menu = MakeAdapterMenu();
    if (menu)
        TrackAdapterMenu(*menu, m_List->viewport()->mapToGlobal(position));
}

void CDlg_AssignAdapter::UpdateButtons()
{
    const bool selected = m_SelectedRow >= 0;
    const bool bound = RowHasNetwork(m_SelectedRow);
    m_ClearButton->setEnabled(selected && bound);
    m_AssignButton->setEnabled(selected && !bound);
    m_CreateButton->setEnabled(selected && !bound);
}

void CDlg_AssignAdapter::SizeColumns()
{
    const int width = m_List->viewport()->width();
    m_List->setColumnWidth(COLUMN_NUMBER, width * 15 / 100);
    m_List->setColumnWidth(COLUMN_NETWORK, width * 40 / 100);
    m_List->setColumnWidth(COLUMN_NAME, width * 45 / 100);
}

int CDlg_AssignAdapter::RowPosition(int row) const
{
    const QTreeWidgetItem* item = RowItem(row);
    return item != nullptr ? item->data(COLUMN_NUMBER, kPositionRole).toInt() : -1;
}

bool CDlg_AssignAdapter::RowHasNetwork(int row) const
{
    const QTreeWidgetItem* item = RowItem(row);
    return item != nullptr && !item->text(COLUMN_NETWORK).isEmpty();
}

QTreeWidgetItem* CDlg_AssignAdapter::RowItem(int row) const
{
    return row >= 0 && row < m_List->topLevelItemCount() ? m_List->topLevelItem(row) : nullptr;
}

CCfgNet* CDlg_AssignAdapter::FindNetwork(const std::string& name) const
{
    for (const auto& network : m_Doc.GetNetworks())
        if (network->GetName() == name)
            return network.get();
    return nullptr;
}
