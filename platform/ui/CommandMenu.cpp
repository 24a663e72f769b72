// Menus from the menu table, with the update pass before they show and the
// command route for what is chosen.
#include "platform/ui/CommandMenu.h"

#include <QAction>

#include "platform/ui/CommandTarget.h"
#include "resources/MenuTable.h"

namespace ui {

namespace {

// Turns table entries into Qt menus by mutual recursion: MakeMenu creates a menu and lets FillMenu
// add its entries, which calls MakeMenu again for a nested popup. Command entries go through
// AddCommand, which stores the id on the action and connects it to RouteCommand; UpdateMenu and
// FindCommandAction later recognise the entry by that id.
void FillMenu(QMenu& menu, const MenuItem& popup, CommandTarget* owner);

QMenu* MakeMenu(const MenuItem& popup, CommandTarget* owner, QWidget* parent)
{
    auto* menu = new QMenu(QString::fromUtf8(popup.text), parent);
    FillMenu(*menu, popup, owner);
    // Each sub-menu gets its own hook here, so UpdateMenu can leave nested menus out: they refresh
    // when they open themselves.
    UpdateBeforeShowing(*menu, owner);
    return menu;
}

void FillMenu(QMenu& menu, const MenuItem& popup, CommandTarget* owner)
{
    for (const MenuItem& item : popup.Items()) {
        switch (item.kind) {
        case MenuItemKind::Separator:
            menu.addSeparator();
            break;
        case MenuItemKind::Popup:
            // addMenu does not take ownership of the sub-menu; passing the enclosing menu as
            // parent is what gets it deleted.
            menu.addMenu(MakeMenu(item, owner, &menu));
            break;
        case MenuItemKind::Command:
            // Such an entry gets no id, so UpdateAction skips it and it stays disabled.
            if (item.command == 0) {
                // An entry with no command does nothing.
                menu.addAction(QString::fromUtf8(item.text))->setEnabled(false);
                break;
            }
            AddCommand(menu, QString::fromUtf8(item.text), item.command, owner);
            break;
        }
    }
}

} // namespace

std::unique_ptr<QMenu> BuildMenu(unsigned menuId, CommandTarget* owner, QWidget* parent)
{
    const MenuResource* resource = FindMenu(menuId);
    if (resource == nullptr)
        return nullptr;
    auto menu = std::make_unique<QMenu>(parent);
    for (const MenuItem& popup : resource->Popups())
        menu->addMenu(MakeMenu(popup, owner, menu.get()));
    return menu;
}

std::unique_ptr<QMenu> BuildPopup(unsigned menuId, std::size_t position, CommandTarget* owner, QWidget* parent)
{
    const MenuItem* popup = FindMenuPopup(menuId, position);
    if (popup == nullptr)
        return nullptr;
    return std::unique_ptr<QMenu>(MakeMenu(*popup, owner, parent));
}

QAction* FindCommandAction(const QMenu& menu, unsigned id)
{
    for (QAction* action : menu.actions()) {
        // Depth first: an action that opens a sub-menu is searched through, not compared itself.
        // Pass a non-zero id, since separators and entries without a command read as 0.
        if (QMenu* sub = action->menu()) {
            if (QAction* found = FindCommandAction(*sub, id))
                return found;
        } else if (CommandIdOf(*action) == id) {
            return action;
        }
    }
    return nullptr;
}

QAction* FindMenuEntry(const QMenu& menu, const QString& text)
{
    for (QAction* action : menu.actions()) {
        if (!action->isSeparator() && action->text() == text)
            return action;
    }
    return nullptr;
}

void UpdateMenu(QMenu& menu, CommandTarget* owner)
{
    for (QAction* action : menu.actions()) {
        if (action->menu() == nullptr && !action->isSeparator())
            UpdateAction(*action, owner);
    }
}

QAction* AddCommand(QMenu& menu, const QString& text, unsigned id, CommandTarget* owner)
{
    QAction* action = menu.addAction(text);
    SetCommandId(*action, id);
    // The route is worked out when the entry is chosen, not when it is added, so it follows the
    // main window's state at that moment.
    QObject::connect(action, &QAction::triggered, &menu, [id, owner] { RouteCommand(id, owner); });
    return action;
}

void UpdateBeforeShowing(QMenu& menu, CommandTarget* owner)
{
    QMenu* target = &menu;
    QObject::connect(target, &QMenu::aboutToShow, target, [target, owner] { UpdateMenu(*target, owner); });
}

} // namespace ui
