// CDlg_PrintSelection: the report's printed and skipped items.
#include "editors/CDlg_PrintSelection.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QListView>
#include <QPushButton>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>

#include "config/ExplorerInfo.h"
#include "platform/ui/Pictures.h"

namespace {

// Shows two caller-owned lists of items side by side and moves items between them. SetLists stores
// pointers to the two vectors, and each button handler changes those vectors directly and then has
// RefillLists rebuild both models from them. The vectors are therefore the state that counts and
// the rows only a sorted picture of them. A row leads back to its item through the pointer kept
// under kItemRole. Until SetLists has supplied both vectors, the move buttons do nothing.
constexpr int kPrintSelectionIconEdge = 16;

// The view does not own its model, so the caller gives the model a parent of its own. Extended
// selection allows Ctrl and Shift picks, which MoveSelected handles as one batch.
QListView* MakePrintSelectionList(int id, QStandardItemModel* model, QWidget* parent)
{
    auto* view = new QListView(parent);
    view->setObjectName(QString::number(id));
    view->setViewMode(QListView::ListMode);
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setIconSize(QSize(kPrintSelectionIconEdge, kPrintSelectionIconEdge));
    view->setModel(model);
    return view;
}

QPushButton* MakePrintSelectionButton(int id, const QString& text, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::number(id));
    button->setAutoDefault(false);
    return button;
}

} // namespace

CDlg_PrintSelection::CDlg_PrintSelection(QWidget* parent) : QDialog(parent)
{
    setObjectName(QString::number(IDD));
    setWindowTitle(QStringLiteral("Print Selection"));

    // The models come before the views because MakePrintSelectionList attaches them at once. The
    // dialog is their parent and deletes them.
    m_EnabledModel = new QStandardItemModel(this);
    m_DisabledModel = new QStandardItemModel(this);
    auto* enabledGroup = new QGroupBox(QStringLiteral("Enabled"), this);
    auto* disabledGroup = new QGroupBox(QStringLiteral("Disabled"), this);
    m_EnabledList = MakePrintSelectionList(IDC_ENABLED, m_EnabledModel, enabledGroup);
    m_DisabledList = MakePrintSelectionList(IDC_DISABLED, m_DisabledModel, disabledGroup);
    (new QVBoxLayout(enabledGroup))->addWidget(m_EnabledList);
    (new QVBoxLayout(disabledGroup))->addWidget(m_DisabledList);

    QPushButton* disable = MakePrintSelectionButton(IDC_DISABLE, QStringLiteral(">>>"), this);
    QPushButton* enable = MakePrintSelectionButton(IDC_ENABLE, QStringLiteral("<<<"), this);
    QPushButton* disableAll = MakePrintSelectionButton(IDC_DISABLE_ALL, QStringLiteral("Disable All"), this);
    QPushButton* enableAll = MakePrintSelectionButton(IDC_ENABLE_ALL, QStringLiteral("Enable All"), this);
    QPushButton* close = MakePrintSelectionButton(IDC_CLOSE, QStringLiteral("Close"), this);
    close->setDefault(true);
    connect(disable, &QPushButton::clicked, this, [this] { OnDisable(); });
    connect(enable, &QPushButton::clicked, this, [this] { OnEnable(); });
    connect(disableAll, &QPushButton::clicked, this, [this] { OnDisableAll(); });
    connect(enableAll, &QPushButton::clicked, this, [this] { OnEnableAll(); });
    // Close simply accepts: the moves have already changed the caller's vectors, so nothing is
    // left to apply, and leaving the dialog does not undo them.
    connect(close, &QPushButton::clicked, this, &QDialog::accept);

    auto* middle = new QVBoxLayout;
    middle->addStretch(1);
    middle->addWidget(disable);
    middle->addWidget(enable);
    middle->addSpacing(12);
    middle->addWidget(disableAll);
    middle->addWidget(enableAll);
    middle->addStretch(1);
    auto* lists = new QHBoxLayout;
    lists->addWidget(enabledGroup, 1);
    lists->addLayout(middle);
    lists->addWidget(disabledGroup, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(lists, 1);
    layout->addLayout(bottom);
}

// Only the pointers are kept, so both vectors must stay alive while the dialog can use them. Null
// is allowed: that side is shown empty and the four move buttons have no effect.
void CDlg_PrintSelection::SetLists(std::vector<ExplorerInfo*>* printed, std::vector<ExplorerInfo*>* skipped)
{
    m_Printed = printed;
    m_Skipped = skipped;
    RefillLists();
}

void CDlg_PrintSelection::Fill(QStandardItemModel& model, const std::vector<ExplorerInfo*>& items)
{
    model.clear();
    // Sorted by name as a list view sorts: without regard to case.
    std::vector<ExplorerInfo*> sorted;
    // Null entries get no row. This also protects the comparison and the loop below, which
    // dereference each item.
    std::copy_if(items.begin(), items.end(), std::back_inserter(sorted), [](ExplorerInfo* item) { return item != nullptr; });
    // The stable sort keeps items whose names differ only in case, such as "Web" and "web", in the
    // order of the source list, so they do not swap places on a refill.
    std::stable_sort(sorted.begin(), sorted.end(), [](const ExplorerInfo* a, const ExplorerInfo* b) {
        return QString::fromStdString(a->GetName()).compare(QString::fromStdString(b->GetName()), Qt::CaseInsensitive) < 0;
    });
    for (ExplorerInfo* item : sorted) {
        const bool network = item->GetKind() == ExplorerInfo::KIND_NETWORK;
        auto* row = new QStandardItem(ui::PictureIcon(ui::ItemPicture(network ? 1 : 0)),
                                      QString::fromStdString(item->GetName()));
        // The address is stored as an integer so that it fits in a QVariant. MoveSelected casts it
        // back with the same type and role; change both places together.
        row->setData(QVariant::fromValue(reinterpret_cast<quintptr>(item)), kItemRole);
        row->setEditable(false);
        model.appendRow(row);
    }
}

void CDlg_PrintSelection::RefillLists()
{
    // Fill takes its list by reference, so a null list needs a real, empty vector that outlives
    // the call.
    static const std::vector<ExplorerInfo*> kNoItems;
    Fill(*m_EnabledModel, m_Printed != nullptr ? *m_Printed : kNoItems);
    Fill(*m_DisabledModel, m_Skipped != nullptr ? *m_Skipped : kNoItems);
}

// Takes the selected rows' items out of one vector and appends them to the other. With A, B and C
// in `from` and rows B and C selected, `from` ends as A and `to` gains B, then C. An empty
// selection changes nothing and merely redraws.
void CDlg_PrintSelection::MoveSelected(QListView* view, std::vector<ExplorerInfo*>& from,
                                       std::vector<ExplorerInfo*>& to)
{
    QModelIndexList rows = view->selectionModel()->selectedIndexes();
    // In the order the rows are shown, so that the items arrive in that order.
    std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    for (const QModelIndex& row : rows) {
        auto* item = reinterpret_cast<ExplorerInfo*>(row.data(kItemRole).value<quintptr>());
        // The stored address is only compared here, not dereferenced. An item that is no longer in
        // the source list is skipped, so it cannot be added to the other list.
        const auto found = std::find(from.begin(), from.end(), item);
        if (found == from.end())
            continue;
        from.erase(found);
        to.push_back(item);
    }
    // The refill has to wait until the loop is over: it clears the models, which would invalidate
    // the indexes still to be read. It also drops the selection.
    RefillLists();
}

void CDlg_PrintSelection::OnDisable()
{
    if (m_Printed != nullptr && m_Skipped != nullptr)
        MoveSelected(m_EnabledList, *m_Printed, *m_Skipped);
}

void CDlg_PrintSelection::OnEnable()
{
    if (m_Printed != nullptr && m_Skipped != nullptr)
        MoveSelected(m_DisabledList, *m_Skipped, *m_Printed);
}

// Appends the whole list in its stored order, not the sorted order on screen, and takes along null
// entries that have no row. The copy must come before the clear, or the items would be lost.
void CDlg_PrintSelection::OnDisableAll()
{
    if (m_Printed == nullptr || m_Skipped == nullptr)
        return;
    m_Skipped->insert(m_Skipped->end(), m_Printed->begin(), m_Printed->end());
    m_Printed->clear();
    RefillLists();
}

// The mirror of OnDisableAll: skipped items go behind those already printed, so the printed
// vector's order depends on the moves made, although the view shows it sorted.
void CDlg_PrintSelection::OnEnableAll()
{
    if (m_Printed == nullptr || m_Skipped == nullptr)
        return;
    m_Printed->insert(m_Printed->end(), m_Skipped->begin(), m_Skipped->end());
    m_Skipped->clear();
    RefillLists();
}
