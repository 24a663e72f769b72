// The "Device Enable/Disable" dialog of the layout diagram.
#include "displays/CDlg_LayoutDisable.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <QVBoxLayout>

#include <vector>

#include "config/ExplorerInfo.h"
#include "displays/LayoutElement.h"

namespace {

// Item data of a line: its element.
constexpr int kElementRole = Qt::UserRole + 1;

// Only sets up the list; the constructor fills it through InsertLine. The object name gives
// findChild a handle that does not depend on the shown title.
QTreeWidget* MakeList(QWidget* parent, const QString& title, const QString& name)
{
    auto* list = new QTreeWidget(parent);
    list->setObjectName(name);
    list->setColumnCount(1);
    list->setHeaderLabels({title});
    list->setRootIsDecorated(false);
    // Extended selection lets one press of ">>>" or "<<<" move several lines; Move looks at each
    // line's selected state.
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    return list;
}

QPushButton* MakeButton(QWidget* parent, const QString& text)
{
    auto* button = new QPushButton(text, parent);
    // A push button in a QDialog is auto-default unless told otherwise, so Enter would press
    // whichever button has the focus. Switching it off leaves Enter to the Close button, which is
    // made the default.
    button->setAutoDefault(false);
    return button;
}

} // namespace

// Builds the controls first and then sorts the device elements into the two lists. Every move
// writes straight to m_Enabled of the element, so Close merely ends the dialog: there is nothing
// left to apply and no way to cancel.
CDlg_LayoutDisable::CDlg_LayoutDisable(std::list<std::unique_ptr<LayoutElement>>& elements, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Device Enable/Disable"));
    m_Enabled = MakeList(this, QStringLiteral("Enabled"), QStringLiteral("enabled"));
    m_Disabled = MakeList(this, QStringLiteral("Disabled"), QStringLiteral("disabled"));

    QPushButton* disable = MakeButton(this, QStringLiteral(">>>"));
    QPushButton* enable = MakeButton(this, QStringLiteral("<<<"));
    QPushButton* disableAll = MakeButton(this, QStringLiteral("Disable All"));
    QPushButton* enableAll = MakeButton(this, QStringLiteral("Enable All"));
    QPushButton* close = MakeButton(this, QStringLiteral("Close"));
    close->setDefault(true);
    connect(disable, &QPushButton::clicked, this, &CDlg_LayoutDisable::DisableSelected);
    connect(enable, &QPushButton::clicked, this, &CDlg_LayoutDisable::EnableSelected);
    connect(disableAll, &QPushButton::clicked, this, &CDlg_LayoutDisable::DisableAll);
    connect(enableAll, &QPushButton::clicked, this, &CDlg_LayoutDisable::EnableAll);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);

    auto* middle = new QVBoxLayout;
    middle->addStretch(1);
    middle->addWidget(disable);
    middle->addWidget(enable);
    middle->addStretch(1);
    auto* lists = new QHBoxLayout;
    lists->addWidget(m_Enabled, 1);
    lists->addLayout(middle);
    lists->addWidget(m_Disabled, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(enableAll);
    buttons->addWidget(disableAll);
    buttons->addStretch(1);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(lists);
    layout->addLayout(buttons);

    for (const std::unique_ptr<LayoutElement>& element : elements) {
        // Elements of other types, and device elements without an item to take a name from, get no
        // line. "Disable All" and "Enable All" work on lines, so they leave those elements
        // unchanged too.
        if (element->m_Type != LayoutElement::TYPE_DEVICE || element->m_Item == nullptr)
            continue;
        const QString name = QString::fromStdString(element->m_Item->GetName());
        // InsertLine puts each line on top, so a list starts in the reverse order of the elements:
        // A, B, C are shown as C, B, A.
        InsertLine(element->m_Enabled != 0 ? *m_Enabled : *m_Disabled, *element, name);
    }
}

LayoutElement* CDlg_LayoutDisable::ElementOf(const QTreeWidgetItem& line)
{
    // A line without this data yields an invalid QVariant, whose void* value is null. The type
    // read here must stay the void* that InsertLine stores.
    return static_cast<LayoutElement*>(line.data(0, kElementRole).value<void*>());
}

void CDlg_LayoutDisable::InsertLine(QTreeWidget& list, LayoutElement& element, const QString& name)
{
    // The line is created without a parent; inserting it below hands its ownership to the list.
    auto* line = new QTreeWidgetItem(QStringList{name});
    line->setData(0, kElementRole, QVariant::fromValue(static_cast<void*>(&element)));
    list.insertTopLevelItem(0, line);
}

void CDlg_LayoutDisable::Move(QTreeWidget& from, QTreeWidget& to, bool onlySelected, bool enabled)
{
    // In list order, each to the top of the other list.
    std::vector<QTreeWidgetItem*> moving;
    // The lines are gathered before any is removed, because removing one while walking the list
    // would shift the indexes and skip its neighbour.
    for (int i = 0; i < from.topLevelItemCount(); ++i) {
        QTreeWidgetItem* line = from.topLevelItem(i);
        if (!onlySelected || line->isSelected())
            moving.push_back(line);
    }
    for (QTreeWidgetItem* line : moving) {
        LayoutElement* element = ElementOf(*line);
        // The name and the element are read before the delete, which destroys the line and also
        // takes it out of its list.
        const QString name = line->text(0);
        delete line;
        if (element == nullptr)
            continue;
        element->m_Enabled = enabled ? 1 : 0;
        // A fresh line is made for the other list. Moving A and then B to a list that holds X
        // leaves B, A, X.
        InsertLine(to, *element, name);
    }
}

void CDlg_LayoutDisable::DisableSelected()
{
    // The two flags are "only the selected lines" and the new enabled state; the four button
    // handlers differ just in these and in the direction.
    Move(*m_Enabled, *m_Disabled, true, false);
}

void CDlg_LayoutDisable::EnableSelected()
{
    Move(*m_Disabled, *m_Enabled, true, true);
}

void CDlg_LayoutDisable::DisableAll()
{
    Move(*m_Enabled, *m_Disabled, false, false);
}

void CDlg_LayoutDisable::EnableAll()
{
    Move(*m_Disabled, *m_Enabled, false, true);
}
