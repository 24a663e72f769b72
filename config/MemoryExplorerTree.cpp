// MemoryExplorerTree: an explorer tree kept in memory and written as text.
#include "config/MemoryExplorerTree.h"

#include <algorithm>

// Keeps all nodes in one flat vector and derives the tree from each node's parent id, so lookups
// and child listings scan that vector. Ids only count up and are not reused after a deletion, so
// an old id finds nothing rather than a different node. Node pointers handed out point into the
// vector and must not be kept across an insertion or deletion.
ExplorerTreeItem MemoryExplorerTree::InsertItem(ExplorerTreeItem parent, int image, const std::string& text,
                                                ExplorerInfo* item)
{
    Node node;
    node.id = ++m_LastId;
    node.parent = parent;
    node.image = image;
    node.text = text;
    node.item = item;
    m_Nodes.push_back(node);
    return node.id;
}

ExplorerTreeItem MemoryExplorerTree::FindItem(const std::string& name, int kind, ExplorerTreeItem parent)
{
    if (kind > 4)
        return kNoTreeItem;
    if (parent == kNoTreeItem) {
        // Class nodes are looked for under the device root, but the match below still asks for the
        // class kind, so a device of the same name is not returned.
        const int rootKind = kind == ExplorerInfo::KIND_CLASS ? ExplorerInfo::KIND_DEVICE : kind;
        auto root = m_Roots.find(rootKind);
        if (root == m_Roots.end())
            return kNoTreeItem;
        parent = root->second;
    }
    // Compares the item's own name, not the node's text, so changing the text alone does not
    // affect what is found.
    for (const Node& node : m_Nodes)
        if (node.parent == parent && node.item != nullptr && node.item->GetKind() == kind
            && node.item->GetName() == name)
            return node.id;
    return kNoTreeItem;
}

void MemoryExplorerTree::SetItemText(ExplorerTreeItem id, const std::string& text)
{
    if (Node* node = Find(id))
        node->text = text;
}

void MemoryExplorerTree::SetItemInfo(ExplorerTreeItem id, ExplorerInfo* item)
{
    if (Node* node = Find(id))
        node->item = item;
}

void MemoryExplorerTree::DeleteItem(ExplorerInfo& item)
{
    // An item without a node is still marked not live. The item keeps its old node id, and the
    // items of deleted child nodes are not touched.
    if (item.GetTreeItem() != kNoTreeItem)
        Erase(item.GetTreeItem());
    item.SetLive(false);
}

std::string MemoryExplorerTree::Text(bool withImages) const
{
    std::string out;
    WriteChildren(kNoTreeItem, 0, withImages, out);
    return out;
}

const MemoryExplorerTree::Node* MemoryExplorerTree::Find(ExplorerTreeItem id) const
{
    auto it = std::find_if(m_Nodes.begin(), m_Nodes.end(), [id](const Node& node) { return node.id == id; });
    return it == m_Nodes.end() ? nullptr : &*it;
}

MemoryExplorerTree::Node* MemoryExplorerTree::Find(ExplorerTreeItem id)
{
    auto it = std::find_if(m_Nodes.begin(), m_Nodes.end(), [id](const Node& node) { return node.id == id; });
    return it == m_Nodes.end() ? nullptr : &*it;
}

std::vector<const MemoryExplorerTree::Node*> MemoryExplorerTree::Children(ExplorerTreeItem parent) const
{
    std::vector<const Node*> children;
    for (const Node& node : m_Nodes)
        if (node.parent == parent)
            children.push_back(&node);
    return children;
}

ExplorerTreeItem MemoryExplorerTree::Root(int kind) const
{
    auto it = m_Roots.find(kind);
    return it == m_Roots.end() ? kNoTreeItem : it->second;
}

void MemoryExplorerTree::Erase(ExplorerTreeItem id)
{
    // Ids are copied first because each recursive call removes elements from the vector, which
    // would leave the pointers from Children dangling.
    std::vector<ExplorerTreeItem> children;
    for (const Node* child : Children(id))
        children.push_back(child->id);
    for (ExplorerTreeItem child : children)
        Erase(child);
    std::erase_if(m_Nodes, [id](const Node& node) { return node.id == id; });
}

void MemoryExplorerTree::WriteChildren(ExplorerTreeItem parent, int depth, bool withImages, std::string& out) const
{
    for (const Node* node : Children(parent)) {
        // A node at depth 2 gets four blanks; top-level nodes get none.
        out += std::string(static_cast<std::size_t>(depth) * 2, ' ') + node->text;
        if (withImages)
            out += " [" + std::to_string(node->image) + "]";
        out += "\n";
        WriteChildren(node->id, depth + 1, withImages, out);
    }
}

void MemoryExplorerTree::SetItemImage(ExplorerTreeItem id, int image)
{
    if (Node* node = Find(id))
        node->image = image;
}
