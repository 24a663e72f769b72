// ExplorerTreePrinter: an explorer tree kept in memory and printed as text,
// one line per node in tree order, two blanks of indent per level. It lets
// korvane-cfgdump show the tree the system document builds.
#pragma once

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "config/ExplorerTree.h"

class ExplorerTreePrinter : public ExplorerTree {
public:
    ExplorerTreeItem InsertItem(ExplorerTreeItem parent, int image, const std::string& text,
                                ExplorerInfo* item) override;
    ExplorerTreeItem FindItem(const std::string& name, int kind, ExplorerTreeItem parent) override;
    ExplorerInfo* GetContextItemInfo() override { return nullptr; }
    void SetItemText(ExplorerTreeItem node, const std::string& text) override;
    void SetItemInfo(ExplorerTreeItem node, ExplorerInfo* item) override;
    void DeleteItem(ExplorerInfo& item) override;
    void SetRootItem(int kind, ExplorerTreeItem node) override { m_Roots[kind] = node; }

    void Print(std::ostream& out) const;

private:
    struct Node {
        ExplorerTreeItem id;
        ExplorerTreeItem parent;
        std::string text;
        ExplorerInfo* item;
    };
    Node* Find(ExplorerTreeItem id);
    void Erase(ExplorerTreeItem id);
    void PrintChildren(std::ostream& out, ExplorerTreeItem parent, int depth) const;

    std::vector<Node> m_Nodes; // in insertion order, which is the order of siblings
    std::map<int, ExplorerTreeItem> m_Roots;
    ExplorerTreeItem m_LastId = kNoTreeItem;
};
