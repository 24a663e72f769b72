// The application's explorer tree: in memory, and shown in the explorer
// window once there is one.
#include "shell/ForwardingExplorerTree.h"

#include "shell/ExplorerWindow.h"

// Keeps two copies of one tree in step: the nodes held in memory by the base class and, when one
// is attached, those of the explorer window. Each change goes to both, and the window is told only
// while m_Window is set. Memory hands out the node numbers, so the same id is valid on either
// side. Attach replays the stored nodes into a window that comes late, and passing null just stops
// the forwarding.
void ForwardingExplorerTree::Attach(ExplorerWindow* window)
{
    m_Window = window;
    if (m_Window == nullptr)
        return;
    m_Window->Clear();
    // kNoTreeItem is the parent of the top-level nodes, so the walk covers the whole tree. It has
    // to finish before the roots are set below, because those ids must already exist in the
    // window.
    Fill(kNoTreeItem);
    for (int kind : {ExplorerInfo::KIND_DEVICE, ExplorerInfo::KIND_NETWORK, ExplorerInfo::KIND_LOG_GROUP})
        if (Root(kind) != kNoTreeItem)
            m_Window->SetRootItem(kind, Root(kind));
}

void ForwardingExplorerTree::Fill(ExplorerTreeItem parent)
{
    for (const Node* node : Children(parent)) {
        // A node goes in before its children, so the parent id a child names is already known to
        // the window.
        m_Window->InsertItemAs(node->id, node->parent, node->image, node->text, node->item);
        Fill(node->id);
    }
}

ExplorerTreeItem ForwardingExplorerTree::InsertItem(ExplorerTreeItem parent, int image, const std::string& text,
                                                    ExplorerInfo* item)
{
    // Memory goes first because its insert yields the id the window must use.
    const ExplorerTreeItem id = MemoryExplorerTree::InsertItem(parent, image, text, item);
    if (m_Window != nullptr)
        m_Window->InsertItemAs(id, parent, image, text, item);
    return id;
}

ExplorerInfo* ForwardingExplorerTree::GetContextItemInfo()
{
    return m_Window != nullptr ? m_Window->GetContextItemInfo() : MemoryExplorerTree::GetContextItemInfo();
}

void ForwardingExplorerTree::SetItemText(ExplorerTreeItem id, const std::string& text)
{
    MemoryExplorerTree::SetItemText(id, text);
    if (m_Window != nullptr)
        m_Window->SetItemText(id, text);
}

void ForwardingExplorerTree::SetItemInfo(ExplorerTreeItem id, ExplorerInfo* item)
{
    MemoryExplorerTree::SetItemInfo(id, item);
    if (m_Window != nullptr)
        m_Window->SetItemInfo(id, item);
}

void ForwardingExplorerTree::DeleteItem(ExplorerInfo& item)
{
    // The window first: both look the node up by the item's number.
    if (m_Window != nullptr)
        m_Window->DeleteItem(item);
    MemoryExplorerTree::DeleteItem(item);
}

void ForwardingExplorerTree::SetRootItem(int kind, ExplorerTreeItem id)
{
    MemoryExplorerTree::SetRootItem(kind, id);
    if (m_Window != nullptr)
        m_Window->SetRootItem(kind, id);
}

void ForwardingExplorerTree::SetItemImage(ExplorerTreeItem id, int image)
{
    MemoryExplorerTree::SetItemImage(id, image);
    if (m_Window != nullptr)
        m_Window->SetItemImage(id, image);
}
