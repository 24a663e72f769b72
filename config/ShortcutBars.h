// ShortcutBars: the shortcut bars, as far as the configuration touches them.
#pragma once

class ExplorerInfo;

class ShortcutBars {
public:
    virtual ~ShortcutBars() = default;

    // Removes from every bar the entries that point to the item.
    virtual void RemoveItemsOf(const ExplorerInfo& item) = 0;
};
