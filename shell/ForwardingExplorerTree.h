// ForwardingExplorerTree: the application's explorer tree. The system
// document holds it from its construction, before the explorer window
// exists: it keeps every node in memory (and so numbers them), and once a
// window is attached it shows every node there too, under the same
// numbers. The window attached late is filled with the nodes inserted
// before.
#pragma once

#include "config/MemoryExplorerTree.h"

class ExplorerWindow;

class ForwardingExplorerTree : public MemoryExplorerTree {
public:
    // The window that shows the tree from now on (it is filled with the
    // present nodes), or null for none.
    void Attach(ExplorerWindow* window);
    ExplorerWindow* GetWindow() const { return m_Window; }

    ExplorerTreeItem InsertItem(ExplorerTreeItem parent, int image, const std::string& text,
                                ExplorerInfo* item) override;
    // The window's context item once there is a window.
    ExplorerInfo* GetContextItemInfo() override;
    void SetItemText(ExplorerTreeItem id, const std::string& text) override;
    void SetItemInfo(ExplorerTreeItem id, ExplorerInfo* item) override;
    void DeleteItem(ExplorerInfo& item) override;
    void SetRootItem(int kind, ExplorerTreeItem id) override;
    void SetItemImage(ExplorerTreeItem id, int image) override;

private:
    void Fill(ExplorerTreeItem parent);

    ExplorerWindow* m_Window = nullptr;
};
