// ExplorerTreePrinter: the explorer tree of korvane-cfgdump --tree.
#include "tools/cfgdump/ExplorerTreePrinter.h"

#include <algorithm>

// Keeps a tree as a flat list of nodes that name their parent by id, and prints it by recursion
// from the nodes whose parent is kNoTreeItem. Ids count upwards and are not used again after a
// node is erased. Siblings are found by scanning the list, so insertion order is display order. A
// search without a parent depends on the roots, which have to be set first.
ExplorerTreeItem ExplorerTreePrinter::InsertItem(ExplorerTreeItem parent, int, const std::string& text,
                                                 ExplorerInfo* item)
{
    m_Nodes.push_back(Node{++m_LastId, parent, text, item});
    return m_LastId;
}

ExplorerTreeItem ExplorerTreePrinter::FindItem(const std::string& name, int kind, ExplorerTreeItem parent)
{
    if (kind > 4)
        return kNoTreeItem;
    if (parent == kNoTreeItem) {
        // Classes have no root of their own and are looked for under the Device root. The search
        // below covers direct children only.
        const int rootKind = kind == ExplorerInfo::KIND_CLASS ? ExplorerInfo::KIND_DEVICE : kind;
        auto root = m_Roots.find(rootKind);
        if (root == m_Roots.end())
            return kNoTreeItem;
        parent = root->second;
    }
    for (const Node& node : m_Nodes)
        if (node.parent == parent && node.item != nullptr && node.item->GetKind() == kind
            && node.item->GetName() == name)
            return node.id;
    return kNoTreeItem;
}

void ExplorerTreePrinter::SetItemText(ExplorerTreeItem id, const std::string& text)
{
    if (Node* node = Find(id))
        node->text = text;
}

void ExplorerTreePrinter::SetItemInfo(ExplorerTreeItem id, ExplorerInfo* item)
{
    if (Node* node = Find(id))
        node->item = item;
}

void ExplorerTreePrinter::DeleteItem(ExplorerInfo& item)
{
    // An item without a node is still marked as no longer live.
    if (item.GetTreeItem() != kNoTreeItem)
        Erase(item.GetTreeItem());
    item.SetLive(false);
}

void ExplorerTreePrinter::Print(std::ostream& out) const
{
    PrintChildren(out, kNoTreeItem, 0);
}

ExplorerTreePrinter::Node* ExplorerTreePrinter::Find(ExplorerTreeItem id)
{
    // The pointer returned holds until the next insert or erase.
    auto it = std::find_if(m_Nodes.begin(), m_Nodes.end(), [id](const Node& node) { return node.id == id; });
    return it == m_Nodes.end() ? nullptr : &*it;
}

void ExplorerTreePrinter::Erase(ExplorerTreeItem id)
{
    // The ids are collected first because each nested Erase removes elements from m_Nodes, which
    // would upset a loop running over it.
    std::vector<ExplorerTreeItem> children;
    for (const Node& node : m_Nodes)
        if (node.parent == id)
            children.push_back(node.id);
    for (ExplorerTreeItem child : children)
        Erase(child);
    std::erase_if(m_Nodes, [id](const Node& node) { return node.id == id; });
}

void ExplorerTreePrinter::PrintChildren(std::ostream& out, ExplorerTreeItem parent, int depth) const
{
    for (const Node& node : m_Nodes) {
        if (node.parent != parent)
            continue;
        out << std::string(static_cast<std::size_t>(depth) * 2, ' ') << node.text << "\n";
        PrintChildren(out, node.id, depth + 1);
    }
}
