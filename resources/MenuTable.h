// The program's menus by number: each menu is a row of popups (reached by
// position), each popup a list of entries with their texts and command ids,
// separators and nested popups.
#pragma once

#include <cstddef>
#include <span>

enum class MenuItemKind { Command, Separator, Popup };

struct MenuItem {
    MenuItemKind kind = MenuItemKind::Command;
    // UTF-8 text with '&' before the mnemonic; a popup's name. Empty for a
    // separator and for a popup whose name is not known.
    const char* text = "";
    // The command id of a command entry, 0 otherwise.
    unsigned command = 0;
    // The entries of a popup.
    const MenuItem* items = nullptr;
    std::size_t count = 0;

    std::span<const MenuItem> Items() const { return {items, count}; }
};

struct MenuResource {
    unsigned id = 0;
    const MenuItem* popups = nullptr;
    std::size_t count = 0;

    // The popups in position order.
    std::span<const MenuItem> Popups() const { return {popups, count}; }
};

// The menu with number `id`, or null when the table has none.
const MenuResource* FindMenu(unsigned id);
// The popup at `position` of menu `id`, or null when there is none.
const MenuItem* FindMenuPopup(unsigned id, std::size_t position);
