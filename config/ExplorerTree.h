// ExplorerTree: what the system document asks of the explorer's tree: insert,
// find, rename, re-point and delete nodes, and keep the three roots. The
// user interface implements it on its tree widget; tests use a recording fake.
#pragma once

#include <string>

#include "config/ExplorerInfo.h"

class ExplorerTree {
public:
    virtual ~ExplorerTree() = default;

    // Inserts a node at the end of the parent's children (kNoTreeItem: at
    // the top level) with that text and image and the item as data; returns
    // the new node.
    virtual ExplorerTreeItem InsertItem(ExplorerTreeItem parent, int image, const std::string& text,
                                        ExplorerInfo* item) = 0;
    // Among the children of `parent` (kNoTreeItem: the root of the kind:
    // Device for kinds 0 and 2, Network for 1, Log for 3) the first whose item
    // has that kind and exactly that name; one level only. kNoTreeItem when
    // there is none or for kinds above 4.
    virtual ExplorerTreeItem FindItem(const std::string& name, int kind, ExplorerTreeItem parent) = 0;
    // The item the tree last took as its context item (its context menu).
    virtual ExplorerInfo* GetContextItemInfo() = 0;
    virtual void SetItemText(ExplorerTreeItem node, const std::string& text) = 0;
    virtual void SetItemInfo(ExplorerTreeItem node, ExplorerInfo* item) = 0;
    // Deletes the item's node with its children and marks the item not live.
    virtual void DeleteItem(ExplorerInfo& item) = 0;
    // Keeps `node` as the root of that kind (0 Device, 1 Network, 3 Log).
    virtual void SetRootItem(int kind, ExplorerTreeItem node) = 0;
    // Sets the picture (and selected picture) of a node; nothing for an
    // unknown node.
    virtual void SetItemImage(ExplorerTreeItem node, int image) = 0;
};
