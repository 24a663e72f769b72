// CDlg_AssignCapture: packet capture on or off per network interface.
#include "editors/CDlg_AssignCapture.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <utility>
#include <vector>

#include "config/ApplicationState.h"
#include "config/CWardlineSystemDoc.h"
#include "platform/ui/MessageBox.h"

namespace {

constexpr unsigned kStringNetwork = 620;
constexpr unsigned kStringPacketCapture = 649;
constexpr unsigned kStringEnabled = 655;
constexpr unsigned kStringDisabled = 656;

} // namespace

CDlg_AssignCapture::CDlg_AssignCapture(CWardlineSystemDoc& doc, ApplicationState& app, QWidget* parent)
    : QDialog(parent),
      m_Doc(doc),
      m_App(app),
      m_Enabled(ui::LoadString(kStringEnabled)),
      m_Disabled(ui::LoadString(kStringDisabled))
{
    setWindowTitle(QStringLiteral("Capture Interface "));
    setModal(true);
    resize(430, 200);

    m_List = new QTreeWidget(this);
    m_List->setObjectName(QStringLiteral("m_List"));
    m_List->setRootIsDecorated(false);
    m_List->setUniformRowHeights(true);
    m_List->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_List->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_List->setHeaderLabels({ui::LoadString(kStringNetwork), ui::LoadString(kStringPacketCapture)});
    m_List->header()->setStretchLastSection(false);

    m_ToggleButton = new QPushButton(QStringLiteral("Toggle"), this);
    m_ToggleButton->setAutoDefault(false);
    connect(m_ToggleButton, &QPushButton::clicked, this, &CDlg_AssignCapture::OnToggle);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CDlg_AssignCapture::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CDlg_AssignCapture::reject);

    auto* row = new QHBoxLayout;
    row->addWidget(m_ToggleButton);
    row->addStretch(1);
    row->addWidget(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_List, 1);
    layout->addLayout(row);

    FillList();
}

void CDlg_AssignCapture::FillList()
{
    // One row per interface of the network map, in the map's order; the row
    // keeps the interface's name, by which OK finds it again.
    for (const auto& [name, item] : m_App.GetNetworkMap()) {
        if (item == nullptr || item->GetNetwork() == nullptr)
            continue;
        auto* row = new QTreeWidgetItem(m_List);
        row->setText(COLUMN_NETWORK, QString::fromStdString(item->GetName()));
        row->setData(COLUMN_NETWORK, Qt::UserRole, QString::fromStdString(name));
        row->setText(COLUMN_CAPTURE, item->GetNetwork()->IsCaptureEnabled() ? m_Enabled : m_Disabled);
    }
}

void CDlg_AssignCapture::OnToggle()
{
    for (QTreeWidgetItem* row : m_List->selectedItems())
        row->setText(COLUMN_CAPTURE, row->text(COLUMN_CAPTURE) == m_Enabled ? m_Disabled : m_Enabled);
}

void CDlg_AssignCapture::accept()
{
    // Each interface with its new switch, saved together and applied only
    // once the store has them all.
    std::vector<std::pair<CCfgNet*, bool>> switches;
    ApplicationState::NameMap& networks = m_App.GetNetworkMap();
    for (int i = 0; i < m_List->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* row = m_List->topLevelItem(i);
        const auto found = networks.find(row->data(COLUMN_NETWORK, Qt::UserRole).toString().toStdString());
        if (found == networks.end() || found->second == nullptr || found->second->GetNetwork() == nullptr)
            continue;
        switches.emplace_back(found->second->GetNetwork(), row->text(COLUMN_CAPTURE) == m_Enabled);
    }

    if (!m_Doc.SetCaptureEnabled(switches))
        return;
    QDialog::accept();
}

void CDlg_AssignCapture::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    SizeColumns();
}

void CDlg_AssignCapture::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    SizeColumns();
}

void CDlg_AssignCapture::SizeColumns()
{
    const int width = m_List->viewport()->width();
    m_List->setColumnWidth(COLUMN_NETWORK, width * 60 / 100);
    m_List->setColumnWidth(COLUMN_CAPTURE, width * 40 / 100);
}
