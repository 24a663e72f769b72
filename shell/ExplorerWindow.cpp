// The explorer window: its tree, the item operations of the system document,
// the double-click and the context menus.
#include "shell/ExplorerWindow.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "config/CWardlineSystemDoc.h"
#include "platform/ui/CommandMenu.h"
#include "shell/CWardlineApp.h"
#include "shell/ImageSets.h"
#include "shell/StateImageMask.h"
#include "shell/ViewAdmin.h"

namespace {

// The control id of the tree.
constexpr int kTreeControlId = 107;
// Where a node keeps its number.
constexpr int kNumberRole = Qt::UserRole;

} // namespace

ExplorerWindow::ExplorerWindow(CWardlineApp& app, QWidget* parent) : QWidget(parent), m_App(app) {}

// m_Attached is set only once CreateTree has handed this window to the application, so a window
// destroyed before that leaves the application's registration alone.
ExplorerWindow::~ExplorerWindow()
{
    if (m_Attached)
        m_App.SetExplorerWindow(nullptr);
}

void ExplorerWindow::CreateTree()
{
    if (m_Tree != nullptr)
        return;
    // Both picture lists are filled before the window is handed to the application at the end.
    // Paint skips an index its list does not hold, so a node painted earlier would stay blank
    // until something repaints it.
    FillImageList(m_Images, 1, 1);
    FillImageList(m_StateImages, 3, 1);

    m_Tree = new QTreeWidget(this);
    m_Tree->setObjectName(QStringLiteral("ExplorerTree%1").arg(kTreeControlId));
    m_Tree->setHeaderHidden(true);
    m_Tree->setColumnCount(1);
    m_Tree->setRootIsDecorated(true);
    // Two pictures of 16 side by side make an icon of 32 by 16, the size Paint composes.
    m_Tree->setIconSize(QSize(2 * kPictureSize, kPictureSize));
    // The double-click opens views; the tree expands only where no view
    // opens (OnDoubleClick).
    m_Tree->setExpandsOnDoubleClick(false);
    // Mouse requests arrive through customContextMenuRequested below. Keyboard requests are taken
    // out beforehand by eventFilter, which places the menu at the current node.
    m_Tree->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_Tree, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* node, int) { OnDoubleClick(node); });
    connect(m_Tree, &QTreeWidget::customContextMenuRequested, this,
            [this](const QPoint& position) { ShowContextMenu(position); });
    m_Tree->installEventFilter(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_Tree);

    // From now on the application's tree shows here, with what it holds.
    m_App.SetExplorerWindow(this);
    m_Attached = true;
}

// ---- Nodes ------------------------------------------------------------------------------

ExplorerWindow::NodeData* ExplorerWindow::DataOf(ExplorerTreeItem node)
{
    // The pointer leads into m_Nodes. It survives the insertion of other nodes, but not the
    // erasing of this one by Forget or Clear.
    auto found = m_Nodes.find(node);
    return found == m_Nodes.end() ? nullptr : &found->second;
}

const ExplorerWindow::NodeData* ExplorerWindow::DataOf(ExplorerTreeItem node) const
{
    auto found = m_Nodes.find(node);
    return found == m_Nodes.end() ? nullptr : &found->second;
}

QTreeWidgetItem* ExplorerWindow::NodeOf(ExplorerTreeItem node) const
{
    const NodeData* data = DataOf(node);
    return data != nullptr ? data->widget : nullptr;
}

ExplorerTreeItem ExplorerWindow::NumberOf(const QTreeWidgetItem* node) const
{
    // A null node gives kNoTreeItem. InsertItemAs refuses that number, so a lookup with it finds
    // nothing and the callers need no null check of their own.
    return node != nullptr ? node->data(0, kNumberRole).toULongLong() : kNoTreeItem;
}

ExplorerInfo* ExplorerWindow::ItemOf(const QTreeWidgetItem* node) const
{
    const NodeData* data = DataOf(NumberOf(node));
    return data != nullptr ? data->item : nullptr;
}

QTreeWidgetItem* ExplorerWindow::FindNode(const std::string& name, int kind) const
{
    // The map has no order, so among several nodes of the same name and kind it is not defined
    // which one is returned. FindItem narrows the search to one parent.
    for (const auto& [number, data] : m_Nodes)
        if (data.item != nullptr && data.item->GetKind() == kind && data.item->GetName() == name)
            return data.widget;
    return nullptr;
}

int ExplorerWindow::StateImageOf(const QTreeWidgetItem* node) const
{
    // This is the state as last painted, not the item's present one; the two can differ until
    // RedrawItemState runs.
    const NodeData* data = DataOf(NumberOf(node));
    return data != nullptr ? data->state : 0;
}

int ExplorerWindow::ImageOf(const QTreeWidgetItem* node) const
{
    const NodeData* data = DataOf(NumberOf(node));
    return data != nullptr ? data->image : -1;
}

// Composes the icon from the stored indices. With state 2 and image 5, m_StateImages[2] is drawn
// at x 0 and m_Images[5] at x 16. State 0 means no picture while image 0 is a real one, hence the
// different lower bounds. A half without a picture stays transparent, so the item pictures remain
// aligned.
void ExplorerWindow::Paint(NodeData& data)
{
    QPixmap picture(2 * kPictureSize, kPictureSize);
    picture.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixmap is turned into an icon.
        QPainter painter(&picture);
        if (data.state > 0 && static_cast<std::size_t>(data.state) < m_StateImages.size())
            painter.drawPixmap(0, 0, m_StateImages[static_cast<std::size_t>(data.state)]);
        if (data.image >= 0 && static_cast<std::size_t>(data.image) < m_Images.size())
            painter.drawPixmap(kPictureSize, 0, m_Images[static_cast<std::size_t>(data.image)]);
    }
    data.widget->setIcon(0, QIcon(picture));
}

namespace {

int StateImageOfItem(const ExplorerInfo* item)
{
    // The picture's index sits in the mask from bit 12 upwards: a mask of 0x3000 gives picture 3.
    return item != nullptr ? static_cast<int>(StateImageMaskOf(item->GetDisplayState()) >> 12) : 0;
}

} // namespace

ExplorerTreeItem ExplorerWindow::InsertItem(ExplorerTreeItem parent, int image, const std::string& text,
                                            ExplorerInfo* item)
{
    // m_LastNumber is at least as high as any number inserted so far, so the next one is free. It
    // advances only when the insertion succeeds.
    const ExplorerTreeItem number = m_LastNumber + 1;
    return InsertItemAs(number, parent, image, text, item) ? number : kNoTreeItem;
}

bool ExplorerWindow::InsertItemAs(ExplorerTreeItem node, ExplorerTreeItem parent, int image, const std::string& text,
                                  ExplorerInfo* item)
{
    if (node == kNoTreeItem || m_Nodes.count(node) != 0)
        return false;
    QTreeWidgetItem* parentWidget = NodeOf(parent);
    // An unknown parent is refused; only kNoTreeItem puts the node at the top level.
    if (parent != kNoTreeItem && parentWidget == nullptr)
        return false;
    auto* widget = new QTreeWidgetItem();
    widget->setText(0, QString::fromStdString(text));
    widget->setData(0, kNumberRole, QVariant::fromValue<qulonglong>(node));
    if (parentWidget != nullptr)
        parentWidget->addChild(widget);
    else if (m_Tree != nullptr)
        m_Tree->addTopLevelItem(widget);
    else {
        // Nothing has taken ownership of the widget yet, so it is deleted here.
        delete widget;
        return false;
    }
    NodeData& data = m_Nodes[node];
    data.widget = widget;
    data.item = item;
    data.image = image;
    data.state = StateImageOfItem(item);
    Paint(data);
    // Numbers chosen by a caller push the counter up too: after a node is inserted as 40,
    // InsertItem goes on with 41.
    if (node > m_LastNumber)
        m_LastNumber = node;
    return true;
}

ExplorerTreeItem ExplorerWindow::RootOf(int kind) const
{
    // Classes have no root of their own here; they are looked up under the device root.
    const int rootKind = kind == ExplorerInfo::KIND_CLASS ? ExplorerInfo::KIND_DEVICE : kind;
    if (rootKind != ExplorerInfo::KIND_DEVICE && rootKind != ExplorerInfo::KIND_NETWORK
        && rootKind != ExplorerInfo::KIND_LOG_GROUP)
        return kNoTreeItem;
    auto found = m_Roots.find(rootKind);
    return found == m_Roots.end() ? kNoTreeItem : found->second;
}

ExplorerTreeItem ExplorerWindow::FindItem(const std::string& name, int kind, ExplorerTreeItem parent)
{
    if (parent == kNoTreeItem)
        parent = RootOf(kind);
    QTreeWidgetItem* parentWidget = NodeOf(parent);
    if (parentWidget == nullptr)
        return kNoTreeItem;
    // Only direct children are compared. A node further down is found only when its own parent is
    // passed.
    for (int i = 0; i < parentWidget->childCount(); ++i) {
        const ExplorerInfo* item = ItemOf(parentWidget->child(i));
        if (item != nullptr && item->GetKind() == kind && item->GetName() == name)
            return NumberOf(parentWidget->child(i));
    }
    return kNoTreeItem;
}

ExplorerInfo* ExplorerWindow::GetContextItemInfo()
{
    // The context is kept as a number and looked up on each call, so a node deleted in the
    // meantime gives null rather than a stale pointer.
    const NodeData* data = DataOf(m_ContextNode);
    return data != nullptr ? data->item : nullptr;
}

void ExplorerWindow::SetContextNode(QTreeWidgetItem* node)
{
    m_ContextNode = NumberOf(node);
}

void ExplorerWindow::SetItemText(ExplorerTreeItem node, const std::string& text)
{
    if (NodeData* data = DataOf(node))
        data->widget->setText(0, QString::fromStdString(text));
}

void ExplorerWindow::SetItemInfo(ExplorerTreeItem node, ExplorerInfo* item)
{
    // Only the pointer changes, not the picture. RedrawItemState ignores an item its node does not
    // carry, so the item has to be set here before its state can be redrawn.
    if (NodeData* data = DataOf(node))
        data->item = item;
}

void ExplorerWindow::SetItemImage(ExplorerTreeItem node, int image)
{
    if (NodeData* data = DataOf(node)) {
        data->image = image;
        Paint(*data);
    }
}

void ExplorerWindow::SetRootItem(int kind, ExplorerTreeItem node)
{
    m_Roots[kind] = node;
}

void ExplorerWindow::Forget(QTreeWidgetItem* widget)
{
    // Deleting a widget deletes its children with it, so the whole branch must leave m_Nodes
    // first; otherwise the entries would keep pointers to destroyed widgets.
    for (int i = 0; i < widget->childCount(); ++i)
        Forget(widget->child(i));
    const ExplorerTreeItem number = NumberOf(widget);
    m_Nodes.erase(number);
    if (m_ContextNode == number)
        m_ContextNode = kNoTreeItem;
    // The root's entry stays with kNoTreeItem as its value, which RootOf returns just as if no
    // root had been set.
    for (auto& [kind, root] : m_Roots)
        if (root == number)
            root = kNoTreeItem;
}

void ExplorerWindow::DeleteItem(ExplorerInfo& item)
{
    if (QTreeWidgetItem* widget = NodeOf(item.GetTreeItem())) {
        // Forget reads the numbers from the widgets, so it has to run before the delete.
        Forget(widget);
        delete widget;
    }
    // The item is marked even when it had no node here. The item itself is not destroyed.
    item.SetLive(false);
}

void ExplorerWindow::Clear()
{
    // m_LastNumber is left as it is, so InsertItem does not hand out an old number again and a
    // number still held elsewhere finds no node.
    m_Nodes.clear();
    m_Roots.clear();
    m_ContextNode = kNoTreeItem;
    if (m_Tree != nullptr)
        m_Tree->clear();
}

void ExplorerWindow::RedrawItemState(const ExplorerInfo& item)
{
    NodeData* data = DataOf(item.GetTreeItem());
    // The node under the item's number may carry another item by now; its picture must not take on
    // this item's state.
    if (data == nullptr || data->item != &item)
        return;
    data->state = StateImageOfItem(&item);
    Paint(*data);
}

// ---- Double-click -------------------------------------------------------------------------

void ExplorerWindow::OnDoubleClick(QTreeWidgetItem* node)
{
    if (node == nullptr)
        return;
    // The context moves even to a node without an item, so GetContextItemInfo then returns null
    // instead of the previous item.
    SetContextNode(node);
    ExplorerInfo* item = ItemOf(node);
    ViewAdmin& views = m_App.GetViewAdministration();
    // Toggles the node by hand, because the tree's own expanding on a double-click is switched off
    // in CreateTree.
    const auto ownHandling = [node] { node->setExpanded(!node->isExpanded()); };
    if (item == nullptr) {
        ownHandling();
        return;
    }
    switch (item->GetKind()) {
    case ExplorerInfo::KIND_DEVICE:
        if (item->IsRoot())
            ownHandling();
        else
            views.OpenDeviceView(*item);
        break;
    case ExplorerInfo::KIND_NETWORK:
        if (item->IsRoot())
            ownHandling();
        else
            views.OpenNetworkView(*item);
        break;
    case ExplorerInfo::KIND_CLASS:
        if (!item->IsRoot())
            views.OpenClassView(*item);
        break;
    case ExplorerInfo::KIND_LOG_GROUP:
        // The log root opens a view as its groups do, only without a group name, so a double-click
        // does not expand it.
        views.OpenLogView(item->IsRoot() ? std::string() : item->GetName());
        break;
    default:
        ownHandling();
        break;
    }
}

// ---- Context menu -------------------------------------------------------------------------

int ExplorerWindow::PopupOf(const ExplorerInfo& item) const
{
    switch (item.GetKind()) {
    case ExplorerInfo::KIND_DEVICE: return item.IsRoot() ? POPUP_DEVICE_ROOT : POPUP_DEVICE;
    case ExplorerInfo::KIND_NETWORK: return item.IsRoot() ? POPUP_NETWORK_ROOT : POPUP_NETWORK;
    case ExplorerInfo::KIND_CLASS: return POPUP_CLASS;
    case ExplorerInfo::KIND_LOG_GROUP: return item.IsRoot() ? POPUP_LOG_ROOT : POPUP_LOG_GROUP;
    default: return -1;
    }
}

std::unique_ptr<QMenu> ExplorerWindow::MakeContextMenu(QTreeWidgetItem* node)
{
    if (node == nullptr)
        return nullptr;
    SetContextNode(node);
    ExplorerInfo* item = ItemOf(node);
    if (item == nullptr)
        return nullptr;
    const int popup = PopupOf(*item);
    if (popup < 0)
        return nullptr;
    std::unique_ptr<QMenu> menu = ui::BuildPopup(kContextMenu, static_cast<std::size_t>(popup), this, this);
    if (!menu)
        return nullptr;

    // The update pass runs on every sub-menu as it shows; the states are
    // set now as well, so that what the menu shows holds from the start.
    ui::UpdateMenu(*menu, this);
    for (QAction* action : menu->actions())
        if (QMenu* sub = action->menu())
            ui::UpdateMenu(*sub, this);

    // Without configuration access the entries that change the
    // configuration are grey: "&Configure" everywhere; in a log group's
    // menu "&Delete" and "&Modify" (acknowledging and adding a shortcut
    // change nothing that is stored).
    const bool access = m_App.IsConfigAccessGranted();
    // This comes after the update passes so that it overrides what they set. For a log group,
    // OnUpdateCommand ties both entries to the same access right, so a later pass agrees.
    if (popup == POPUP_LOG_GROUP) {
        for (unsigned id : {unsigned{ID_DELETE}, unsigned{ID_LOG_GROUP_MODIFY}})
            if (QAction* action = ui::FindCommandAction(*menu, id))
                action->setEnabled(access);
    } else if (QAction* configure = ui::FindMenuEntry(*menu, QStringLiteral("&Configure"))) {
        configure->setEnabled(access);
    }
    return menu;
}

void ExplorerWindow::ShowContextMenu(const QPoint& position)
{
    if (m_Tree == nullptr)
        return;
    // Over empty space itemAt gives null: no menu appears and the context item stays as it was.
    ShowNodeMenu(m_Tree->itemAt(position), position);
}

void ExplorerWindow::ShowNodeMenu(QTreeWidgetItem* node, const QPoint& position)
{
    std::unique_ptr<QMenu> menu = MakeContextMenu(node);
    if (!menu)
        return;
    // exec returns only when the menu has closed, so the local pointer keeps it alive for as long
    // as it is open.
    menu->exec(m_Tree->viewport()->mapToGlobal(position));
}

bool ExplorerWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (m_Tree == nullptr || watched != m_Tree)
        return QWidget::eventFilter(watched, event);
    // The menu key reaches the tree as a context menu from the keyboard,
    // placed where the mouse happens to be: the menu is the current
    // node's, shown at that node.
    bool menuKey = event->type() == QEvent::ContextMenu &&
                   static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Keyboard;
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Enter on the numeric keypad carries the keypad modifier; without masking it, that key
        // would fail the test for no modifiers.
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && modifiers == Qt::NoModifier) {
            QTreeWidgetItem* node = m_Tree->currentItem();
            // With no current node the key goes on to the tree.
            if (node == nullptr)
                return false;
            OnDoubleClick(node);
            return true;
        }
        // The assignment loses nothing: an event that is a key press cannot also have set menuKey
        // as a context menu event above.
        menuKey = key->key() == Qt::Key_F10 && modifiers == Qt::ShiftModifier;
    }
    if (!menuKey)
        return QWidget::eventFilter(watched, event);
    if (QTreeWidgetItem* node = m_Tree->currentItem()) {
        // The node may be scrolled out of sight, so it is brought into view before its rectangle
        // is read.
        m_Tree->scrollToItem(node);
        const QRect place = m_Tree->visualItemRect(node);
        // The menu opens one row height in from the node's left edge, at its bottom. A rectangle
        // with left 20, top 40 and height 18 has its bottom at 57, which gives the point (38, 57).
        ShowNodeMenu(node, QPoint(place.left() + place.height(), place.bottom()));
    }
    // The event is consumed even without a current node; passed on, it would make the tree request
    // a second menu at the mouse position.
    return true;
}
