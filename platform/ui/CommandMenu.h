// Menus made from the menu table by number. Every entry carries its command
// id; before a menu (or one of its popups) is shown the update pass asks the
// command route for the state of each entry, and a chosen entry is handed to
// the same route.
#pragma once

#include <QMenu>

#include <cstddef>
#include <memory>

class QWidget;

namespace ui {

class CommandTarget;

// The menu `menuId` as a menu of popups (one sub-menu per position), or
// null when the table has no such menu. `owner` is asked first for every
// command; it must outlive the menu.
std::unique_ptr<QMenu> BuildMenu(unsigned menuId, CommandTarget* owner = nullptr, QWidget* parent = nullptr);
// The popup at `position` of menu `menuId`, or null when there is none.
std::unique_ptr<QMenu> BuildPopup(unsigned menuId, std::size_t position, CommandTarget* owner = nullptr,
    QWidget* parent = nullptr);

// The first action (searched through sub-menus too) carrying command `id`,
// or null.
QAction* FindCommandAction(const QMenu& menu, unsigned id);
// The entry of `menu` itself whose text (with its '&') is `text`, e.g. a
// popup entry to grey as a whole; null when there is none.
QAction* FindMenuEntry(const QMenu& menu, const QString& text);
// Runs the update pass over the menu's own entries (not its sub-menus).
void UpdateMenu(QMenu& menu, CommandTarget* owner = nullptr);

// For menus made in code (the menu bar): appends an entry carrying command
// `id` that hands it to the route when chosen.
QAction* AddCommand(QMenu& menu, const QString& text, unsigned id, CommandTarget* owner = nullptr);
// Runs the update pass each time the menu is about to show.
void UpdateBeforeShowing(QMenu& menu, CommandTarget* owner = nullptr);

} // namespace ui
