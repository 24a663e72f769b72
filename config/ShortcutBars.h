// ShortcutBars: the shortcut bars, as far as the configuration touches them.
#pragma once

class ExplorerInfo;

class ShortcutBars {
public:
    virtual ~ShortcutBars() = default;

    // Removes from every bar the entries that point to the item (a cut
    // object: it may come back under another name).
    virtual void RemoveItemsOf(const ExplorerInfo& item) = 0;
    // Points every entry that refers to `previous` at `item` (an edit
    // replaced the object's item, or renamed it in place): the entries take
    // its name and picture.
    virtual void ReplaceItemInfo(const ExplorerInfo& previous, ExplorerInfo& item) = 0;
};
