// MemoryExplorerTree: an explorer tree kept in memory, with its nodes in
// insertion order (which is the order of siblings), and written out as text:
// one line per node in tree order, two blanks of indent per level. Whatever
// stands in for the user interface's tree (a command-line tool, a test)
// builds on it.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "config/ExplorerTree.h"

class MemoryExplorerTree : public ExplorerTree {
public:
    struct Node {
        ExplorerTreeItem id = kNoTreeItem;
        ExplorerTreeItem parent = kNoTreeItem;
        int image = 0;
        std::string text;
        ExplorerInfo* item = nullptr;
    };

    ExplorerTreeItem InsertItem(ExplorerTreeItem parent, int image, const std::string& text,
                                ExplorerInfo* item) override;
    ExplorerTreeItem FindItem(const std::string& name, int kind, ExplorerTreeItem parent) override;
    ExplorerInfo* GetContextItemInfo() override { return m_ContextItem; }
    void SetItemText(ExplorerTreeItem id, const std::string& text) override;
    void SetItemInfo(ExplorerTreeItem id, ExplorerInfo* item) override;
    void DeleteItem(ExplorerInfo& item) override;
    void SetRootItem(int kind, ExplorerTreeItem id) override { m_Roots[kind] = id; }
    void SetItemImage(ExplorerTreeItem id, int image) override;

    // The tree as text: "text" a line, or "text [image]" when `withImages`.
    std::string Text(bool withImages) const;

    const Node* Find(ExplorerTreeItem id) const;
    Node* Find(ExplorerTreeItem id);
    std::vector<const Node*> Children(ExplorerTreeItem parent) const;
    std::size_t NodeCount() const { return m_Nodes.size(); }
    ExplorerTreeItem Root(int kind) const;

    // The item GetContextItemInfo answers (none unless set).
    ExplorerInfo* m_ContextItem = nullptr;

private:
    void Erase(ExplorerTreeItem id);
    void WriteChildren(ExplorerTreeItem parent, int depth, bool withImages, std::string& out) const;

    std::vector<Node> m_Nodes;
    std::map<int, ExplorerTreeItem> m_Roots;
    ExplorerTreeItem m_LastId = kNoTreeItem;
};
