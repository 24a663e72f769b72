// ExplorerWindow: the explorer bar's window: the configuration as a tree
// (the roots "Network", "Device" and "Log" with the networks, classes,
// devices and log groups under them), each node carrying its item. A
// double-click opens the object's display or log view; the context menu
// opens views and configuration windows, switches views off and on,
// deletes objects and cuts, copies and pastes them. The system document
// inserts, renames and deletes nodes through the ExplorerTree operations.
//
// User-interface thread only.
#pragma once

#include <string>

#include <QWidget>

#include "config/ExplorerTree.h"

class CWardlineApp;
class QTreeWidget;
class QTreeWidgetItem;

class ExplorerWindow : public QWidget, public ExplorerTree {
    Q_OBJECT

public:
    explicit ExplorerWindow(CWardlineApp& app, QWidget* parent = nullptr);
    ~ExplorerWindow() override;

    // Makes the tree with its item and state pictures; once, when the main
    // window makes its bars.
    void CreateTree();
    QTreeWidget* GetTree() const { return m_Tree; }

    // ---- ExplorerTree ---------------------------------------------------------------
    ExplorerTreeItem InsertItem(ExplorerTreeItem parent, int image, const std::string& text,
                                ExplorerInfo* item) override;
    ExplorerTreeItem FindItem(const std::string& name, int kind, ExplorerTreeItem parent) override;
    ExplorerInfo* GetContextItemInfo() override;
    void SetItemText(ExplorerTreeItem node, const std::string& text) override;
    void SetItemInfo(ExplorerTreeItem node, ExplorerInfo* item) override;
    void DeleteItem(ExplorerInfo& item) override;
    void SetRootItem(int kind, ExplorerTreeItem node) override;
    void SetItemImage(ExplorerTreeItem node, int image) override;

private:
    CWardlineApp& m_App;
    QTreeWidget* m_Tree = nullptr;
};
