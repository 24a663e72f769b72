// The "Shortcuts" window: its bars, lists, clicks and context menus.
#include "shell/ShortcutWindow.h"

#include <QAbstractListModel>
#include <QContextMenuEvent>
#include <QIcon>
#include <QMenu>
#include <QPointer>
#include <QToolBox>
#include <QVBoxLayout>

#include "config/CCfgDevice.h"
#include "config/ExplorerInfo.h"
#include "platform/ui/CommandMenu.h"
#include "platform/ui/MessageBox.h"
#include "shell/CDlgAddSCBar.h"
#include "shell/DeviceTrace.h"
#include "shell/ImageSets.h"
#include "shell/ShortcutBarsModel.h"
#include "shell/ShortcutHost.h"

namespace {

// Shows the bars as pages of a tool box and turns clicks and menu commands into calls on the model
// or the host. A change in the model calls the window's Refresh, which matches the pages to the
// bars by position and makes each list read its entries again. The lists keep a bar index and a
// row instead of pointers and look them up at each use, so a bar or entry that has gone gives
// null. A right-click stores the row first, and the commands that follow act on that row.
constexpr unsigned kShortcutMenu = 222;

} // namespace

// The entries of one bar as a Qt list: text, picture and tool tip.
class ShortcutListModel : public QAbstractListModel {
public:
    // Only the bar's index is kept, because a pointer to a bar would not survive bars being added
    // or deleted. If the index no longer exists, the list is simply empty.
    ShortcutListModel(const ShortcutWindow& window, int bar, QObject* parent)
        : QAbstractListModel(parent), m_Window(window), m_Bar(bar)
    {
    }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        const ShortcutBarsModel::Bar* bar = m_Window.GetModel().GetBar(m_Bar);
        // A valid parent has no rows, as Qt expects of a flat list.
        return parent.isValid() || bar == nullptr ? 0 : static_cast<int>(bar->entries.size());
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        const ShortcutBarsModel::Bar* bar = m_Window.GetModel().GetBar(m_Bar);
        if (bar == nullptr || !index.isValid() || index.row() >= static_cast<int>(bar->entries.size()))
            return {};
        const ShortcutBarsModel::Entry& entry = bar->entries[static_cast<std::size_t>(index.row())];
        switch (role) {
        case Qt::DisplayRole:
        case Qt::ToolTipRole:
            return QString::fromStdString(entry.text);
        case Qt::DecorationRole: {
            const std::vector<QPixmap>& images = m_Window.GetLargeImages();
            const int image = entry.shortcut->GetImage();
            // A picture number outside the image list gives an entry without a picture; its text
            // still shows.
            if (image >= 0 && image < static_cast<int>(images.size()))
                return QIcon(images[static_cast<std::size_t>(image)]);
            return {};
        }
        default:
            return {};
        }
    }

    // The entries have already changed in the shared model when this runs. The reset makes the
    // view drop its indexes, and with them the selection and the current entry, and ask for the
    // rows again.
    void Reset()
    {
        beginResetModel();
        endResetModel();
    }

private:
    const ShortcutWindow& m_Window;
    int m_Bar;
};

// ---- ShortcutWindowList ------------------------------------------------------------

ShortcutWindowList::ShortcutWindowList(ShortcutWindow& window, int bar, QWidget* parent)
    : QListView(parent), m_Window(window), m_Bar(bar)
{
    setObjectName(QStringLiteral("ShortcutList%1").arg(bar));
    // Large pictures with their names below, one under the other.
    setViewMode(QListView::IconMode);
    // By default the icon mode flows from left to right, wraps and lets the user drag items; these
    // settings turn it into one fixed column.
    setFlow(QListView::TopToBottom);
    setWrapping(false);
    setMovement(QListView::Static);
    setResizeMode(QListView::Adjust);
    setWordWrap(true);
    setSpacing(6);
    setIconSize(QSize(32, 32));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_ListModel = new ShortcutListModel(window, bar, this);
    setModel(m_ListModel);
    connect(this, &QListView::clicked, this, [this](const QModelIndex& index) {
        if (index.isValid())
            m_Window.OpenShortcut(m_Bar, index.row());
    });
}

ShortcutWindowList::~ShortcutWindowList() = default;

void ShortcutWindowList::Refresh()
{
    m_ListModel->Reset();
}

// A right-click on row 2 holding a device remembers 2 and picks the device popup; one on the empty
// area remembers -1 and picks the default popup with the bar commands.
std::unique_ptr<QMenu> ShortcutWindowList::MakeContextMenu(const QPoint& position)
{
    const QModelIndex index = indexAt(position);
    m_Remembered = index.isValid() ? index.row() : -1;
    int popup = POPUP_DEFAULT;
    if (m_Remembered >= 0) {
        const ShortcutInfo* shortcut = m_Window.GetModel().GetShortcut(m_Bar, m_Remembered);
        // A row without a shortcut becomes -1, which matches no kind and so gives no menu.
        switch (shortcut != nullptr ? shortcut->GetKind() : -1) {
        case ExplorerInfo::KIND_DEVICE: popup = POPUP_DEVICE; break;
        case ExplorerInfo::KIND_NETWORK: popup = POPUP_NETWORK; break;
        case ExplorerInfo::KIND_CLASS: popup = POPUP_CLASS; break;
        case ExplorerInfo::KIND_LOG_GROUP: popup = POPUP_LOG; break;
        default: return nullptr;
        }
    }
    std::unique_ptr<QMenu> menu = ui::BuildPopup(kShortcutMenu, static_cast<std::size_t>(popup), this, this);
    if (menu)
        ui::UpdateMenu(*menu, this);
    return menu;
}

void ShortcutWindowList::contextMenuEvent(QContextMenuEvent* event)
{
    // From the keyboard the menu is the current entry's.
    QPoint position = viewport()->mapFromGlobal(event->globalPos());
    // The centre of the current entry is used so that MakeContextMenu, which looks up the row by
    // position, finds that same entry. Without a current entry the event's own position is kept.
    if (event->reason() == QContextMenuEvent::Keyboard && currentIndex().isValid())
        position = visualRect(currentIndex()).center();
    std::unique_ptr<QMenu> menu = MakeContextMenu(position);
    if (menu)
        menu->exec(viewport()->mapToGlobal(position));
    event->accept();
}

// The row is looked up again at each call, as the entries may have changed since the menu was
// made; a remembered -1 fails the model's range check and gives null.
ShortcutInfo* ShortcutWindowList::LiveShortcut() const
{
    ShortcutInfo* shortcut = m_Window.GetModel().GetShortcut(m_Bar, m_Remembered);
    if (shortcut == nullptr || shortcut->GetItem() == nullptr || !shortcut->GetItem()->IsLive())
        return nullptr;
    return shortcut;
}

// True means the command belongs to this list. Commands stay enabled even where they would have no
// effect, such as deleting the last remaining bar, which the model refuses, or viewing an object
// that is no longer live.
bool ShortcutWindowList::OnUpdateCommand(ui::CmdUI& ui)
{
    switch (ui.GetId()) {
    case ID_DEVICE_MODIFY:
    case ID_NETWORK_MODIFY:
    case ID_CLASS_MODIFY:
    case ID_LOG_MODIFY:
        // Changing the configuration waits for configuration access.
        ui.Enable(m_Window.GetHost().IsConfigAccessGranted());
        return true;
    case ID_DEVICE_VIEW:
    case ID_NETWORK_VIEW:
    case ID_CLASS_VIEW:
    case ID_LOG_VIEW:
    case ID_ACTIVE_TEST:
    case ID_TRACE:
    case ID_DELETE_SHORTCUT:
    case ID_ADD_BAR:
    case ID_DELETE_BAR:
    case ID_RENAME_BAR:
    case ID_NO_ACTION:
        ui.Enable(true);
        return true;
    default:
        return false;
    }
}

// True means the command was recognised, even when nothing was done; false is left for ids this
// list does not know. The bar commands and the removal of an entry are dealt with first, because
// they must work without a live object.
bool ShortcutWindowList::OnCommand(unsigned id)
{
    ShortcutBarsModel& model = m_Window.GetModel();
    ShortcutHost& host = m_Window.GetHost();
    // The bar commands need no entry.
    switch (id) {
    case ID_ADD_BAR: {
        const QString title = AskTitle(false);
        // AddBar itself accepts an empty title, so a cancelled dialog has to be caught here.
        if (!title.isEmpty())
            model.AddBar(title.toStdString());
        return true;
    }
    case ID_DELETE_BAR:
        model.DeleteActiveBar();
        return true;
    case ID_RENAME_BAR: {
        const QString title = AskTitle(true);
        if (!title.isEmpty())
            model.RenameActiveBar(title.toStdString());
        return true;
    }
    case ID_NO_ACTION:
        return true;
    default:
        break;
    }

    // Gives the kind of object a command needs. The enumerators are converted to int because all
    // returns of a lambda with a deduced type must agree with the -1.
    const auto kindOf = [](unsigned command) {
        switch (command) {
        case ID_DEVICE_VIEW:
        case ID_ACTIVE_TEST:
        case ID_TRACE:
        case ID_DEVICE_MODIFY: return int{ExplorerInfo::KIND_DEVICE};
        case ID_NETWORK_VIEW:
        case ID_NETWORK_MODIFY: return int{ExplorerInfo::KIND_NETWORK};
        case ID_CLASS_VIEW:
        case ID_CLASS_MODIFY: return int{ExplorerInfo::KIND_CLASS};
        case ID_LOG_VIEW:
        case ID_LOG_MODIFY: return int{ExplorerInfo::KIND_LOG_GROUP};
        default: return -1;
        }
    };
    if (id == ID_DELETE_SHORTCUT) {
        // The entry goes whether or not its object is still there.
        if (model.GetShortcut(m_Bar, m_Remembered) != nullptr) {
            // RemoveShortcutAt works on the active bar, so this list's bar must be made active
            // first, or the row would be taken from another bar.
            model.SetActiveBar(m_Bar);
            model.RemoveShortcutAt(m_Remembered);
            // After removing row 2 the former row 3 is row 2, so keeping the number would point
            // the next command at a different entry.
            m_Remembered = -1;
        }
        return true;
    }
    const int kind = kindOf(id);
    if (kind < 0)
        return false;
    ShortcutInfo* shortcut = LiveShortcut();
    // The kind is checked against the command, so a network command does nothing if the remembered
    // row now holds a device.
    if (shortcut == nullptr || shortcut->GetKind() != kind)
        return true;
    ExplorerInfo& item = *shortcut->GetItem();
    switch (id) {
    case ID_DEVICE_VIEW: host.OpenDeviceView(item); break;
    case ID_NETWORK_VIEW: host.OpenNetworkView(item); break;
    case ID_CLASS_VIEW: host.OpenClassView(item); break;
    case ID_LOG_VIEW: host.OpenLogView(shortcut->GetName()); break;
    case ID_ACTIVE_TEST: host.OpenActiveTestDialog(item); break;
    case ID_TRACE: Trace(*shortcut); break;
    case ID_DEVICE_MODIFY: host.OpenDeviceConfiguration(item); break;
    case ID_NETWORK_MODIFY: host.OpenNetworkConfiguration(item); break;
    case ID_CLASS_MODIFY: host.OpenClassConfiguration(item); break;
    case ID_LOG_MODIFY: host.OpenLogGroupConfiguration(item); break;
    default: break;
    }
    return true;
}

// The caller has already checked through LiveShortcut that the item is not null; an item without a
// device is ignored.
void ShortcutWindowList::Trace(ShortcutInfo& shortcut)
{
    const CCfgDevice* device = shortcut.GetItem()->GetDevice();
    if (device == nullptr)
        return;
    TraceDevice(*device, [this](const std::string& target, const std::string& address, const std::string& description) {
        m_Window.GetHost().OpenTraceRouteDialog(target, address, description);
    });
}

// Cancelling and confirming an empty title both return an empty string, which the callers take as
// no change.
QString ShortcutWindowList::AskTitle(bool rename)
{
    CDlgAddSCBar dialog(rename, this);
    if (dialog.exec() != ui::IDOK)
        return {};
    return dialog.GetTitle();
}

// ---- ShortcutWindow ----------------------------------------------------------------

ShortcutWindow::ShortcutWindow(ShortcutBarsModel& model, ShortcutHost& host, QWidget* parent)
    : QWidget(parent), m_Model(model), m_Host(host)
{
    setObjectName(QStringLiteral("ShortcutWindow"));
    FillImageList(m_SmallImages, 1, 1);
    FillImageList(m_LargeImages, 1, 2);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_ToolBox = new QToolBox(this);
    layout->addWidget(m_ToolBox);
    connect(m_ToolBox, &QToolBox::currentChanged, this, [this](int index) {
        if (!m_Refreshing)
            m_Model.SetActiveBar(index);
    });
    // The model holds a single callback, so registering here replaces one set before. The Refresh
    // that follows picks up bars made before the window existed.
    m_Model.SetChanged([this] { Refresh(); });
    Refresh();
}

ShortcutWindow::~ShortcutWindow()
{
    // The callback captures this window, so it must be cleared before the window goes, or the next
    // change would call into a destroyed object.
    m_Model.SetChanged({});
}

ShortcutWindowList* ShortcutWindow::GetList(int bar) const
{
    if (bar < 0 || bar >= m_ToolBox->count())
        return nullptr;
    return qobject_cast<ShortcutWindowList*>(m_ToolBox->widget(bar));
}

// Pages have no tie to a particular bar. When bar 0 of three is deleted, the last page is removed
// and pages 0 and 1 take over the titles and entries of the former bars 1 and 2.
void ShortcutWindow::Refresh()
{
    // Adding, removing and selecting pages makes the tool box report a new current page. The flag
    // keeps those reports from changing the model's active bar, which would also call Refresh
    // again from within itself.
    m_Refreshing = true;
    const int count = m_Model.GetBarCount();
    // A list may be running the command that removed its bar: it goes
    // once that is over.
    while (m_ToolBox->count() > count) {
        QWidget* list = m_ToolBox->widget(m_ToolBox->count() - 1);
        // QToolBox does not delete the widget of a removed item, so the list has to be hidden and
        // deleted here.
        m_ToolBox->removeItem(m_ToolBox->count() - 1);
        list->hide();
        list->deleteLater();
    }
    for (int bar = 0; bar < count; ++bar) {
        const QString title = QString::fromStdString(m_Model.GetBar(bar)->title);
        if (bar >= m_ToolBox->count())
            m_ToolBox->addItem(new ShortcutWindowList(*this, bar, m_ToolBox), title);
        else if (m_ToolBox->itemText(bar) != title)
            m_ToolBox->setItemText(bar, title);
        GetList(bar)->Refresh();
    }
    // The active bar is selected last, when its page is sure to exist; with no bar the index is -1
    // and nothing is selected.
    if (m_Model.GetActiveBar() >= 0)
        m_ToolBox->setCurrentIndex(m_Model.GetActiveBar());
    m_Refreshing = false;
    update();
}

void ShortcutWindow::OpenShortcut(int bar, int row)
{
    const ShortcutInfo* shortcut = m_Model.GetShortcut(bar, row);
    // The live check comes before any host call, so a click on a deleted object's shortcut ends
    // here.
    if (shortcut == nullptr || shortcut->GetItem() == nullptr || !shortcut->GetItem()->IsLive())
        return;
    ExplorerInfo& item = *shortcut->GetItem();
    switch (shortcut->GetKind()) {
    case ExplorerInfo::KIND_DEVICE: m_Host.OpenDeviceView(item); break;
    case ExplorerInfo::KIND_NETWORK: m_Host.OpenNetworkView(item); break;
    case ExplorerInfo::KIND_CLASS: m_Host.OpenClassView(item); break;
    // The log view is opened by the shortcut's name, not by its item; ReplaceItemInfo keeps that
    // name in step with the object.
    case ExplorerInfo::KIND_LOG_GROUP: m_Host.OpenLogView(shortcut->GetName()); break;
    default: break;
    }
}
