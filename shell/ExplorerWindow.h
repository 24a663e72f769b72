// ExplorerWindow: the explorer bar's window: the configuration as a tree
// (the roots "Network", "Device" and "Log" with the networks, classes,
// devices and log groups under them), each node carrying its item. A
// double-click opens the object's display or log view; the context menu
// opens views and configuration windows, switches views off and on,
// deletes objects and cuts, copies and pastes them. The system document
// inserts, renames and deletes nodes through the ExplorerTree operations.
//
// Each node shows one picture made of two: the item's state picture (blank
// when it has none) and, to its right, the item's own picture.
//
// User-interface thread only.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <QPixmap>
#include <QWidget>

#include "config/ExplorerTree.h"
#include "platform/ui/CommandTarget.h"

class CWardlineApp;
class QMenu;
class QPoint;
class QTreeWidget;
class QTreeWidgetItem;

class ExplorerWindow : public QWidget, public ExplorerTree, public ui::CommandTarget {
    Q_OBJECT

public:
    // Command ids of the explorer's own commands.
    enum Command : unsigned {
        ID_DEVICE_VIEW = 32871,
        ID_CLASS_VIEW = 32962,
        ID_NETWORK_SUMMARY = 165,
        ID_DEVICE_HISTORY = 32792,
        ID_ROOT_VIEW = 32923,
        ID_ACTIVE_TEST = 157,
        ID_TRACE = 159,
        ID_DEVICE_MODIFY = 32953,
        ID_CLASS_MODIFY = 32955,
        ID_NETWORK_MODIFY = 32954,
        ID_LOG_GROUP_MODIFY = 32942,
        ID_DEVICE_TRENDS_OFF = 33074,
        ID_DEVICE_CONVERSATIONS_OFF = 33075,
        ID_DEVICE_PROTOCOLS_OFF = 33076,
        ID_NETWORK_TRENDS_OFF = 33071,
        ID_NETWORK_CONVERSATIONS_OFF = 33072,
        ID_NETWORK_PROTOCOLS_OFF = 33073,
        ID_ADD_SHORTCUT = 32842,
        ID_DELETE = 32849,
    };
    // The popups of the context menu (menu 210) by position.
    enum Popup : int {
        POPUP_DEVICE = 0,
        POPUP_NETWORK = 5,
        POPUP_LOG_GROUP = 6,
        POPUP_CLASS = 8,
        POPUP_DEVICE_ROOT = 9,
        POPUP_NETWORK_ROOT = 10,
        POPUP_LOG_ROOT = 11,
    };
    static constexpr unsigned kContextMenu = 210;
    // The side of one picture.
    static constexpr int kPictureSize = 16;

    explicit ExplorerWindow(CWardlineApp& app, QWidget* parent = nullptr);
    ~ExplorerWindow() override;

    // Makes the tree with its item and state pictures and takes over the
    // application's explorer tree (the nodes inserted before stay); once,
    // when the main window makes its bars.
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

    // Inserts a node under a number the caller chose (the application's
    // tree keeps the numbers); false when the number is taken or 0.
    bool InsertItemAs(ExplorerTreeItem node, ExplorerTreeItem parent, int image, const std::string& text,
                      ExplorerInfo* item);
    // Drops every node (the items are left as they are).
    void Clear();
    // The item's node shows the state picture of its present display state.
    void RedrawItemState(const ExplorerInfo& item);

    // ---- Nodes, for the application and tests ----------------------------------------
    QTreeWidgetItem* NodeOf(ExplorerTreeItem node) const;
    ExplorerTreeItem NumberOf(const QTreeWidgetItem* node) const;
    ExplorerInfo* ItemOf(const QTreeWidgetItem* node) const;
    // The node of the item that has that name and kind, anywhere in the tree.
    QTreeWidgetItem* FindNode(const std::string& name, int kind) const;
    // The state picture a node shows (0 none, 1 to 4).
    int StateImageOf(const QTreeWidgetItem* node) const;
    int ImageOf(const QTreeWidgetItem* node) const;

    // ---- Mouse and menu ---------------------------------------------------------------
    // The double-click on a node (none: the tree's own handling).
    void OnDoubleClick(QTreeWidgetItem* node);
    // The context menu of a node, ready to show: the node becomes the
    // context item, entries are greyed and checked as they apply. Null for
    // no node.
    std::unique_ptr<QMenu> MakeContextMenu(QTreeWidgetItem* node);
    // Right button at `position` (tree viewport coordinates).
    void ShowContextMenu(const QPoint& position);

    // ---- Commands on the context item ---------------------------------------------------
    bool OnCommand(unsigned id) override;
    bool OnUpdateCommand(ui::CmdUI& ui) override;

    // The context item as the double-click and menus set it.
    void SetContextNode(QTreeWidgetItem* node);

protected:
    // The keyboard on the tree: Enter does the double-click on the current
    // node; the menu key and Shift+F10 open its context menu.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct NodeData {
        QTreeWidgetItem* widget = nullptr;
        ExplorerInfo* item = nullptr;
        int image = 0;
        int state = 0;
    };

    NodeData* DataOf(ExplorerTreeItem node);
    const NodeData* DataOf(ExplorerTreeItem node) const;
    void Forget(QTreeWidgetItem* widget);
    void Paint(NodeData& data);
    ExplorerTreeItem RootOf(int kind) const;
    int PopupOf(const ExplorerInfo& item) const;
    // The context menu of `node`, shown at `position` (tree viewport
    // coordinates); nothing for no node or a node without one.
    void ShowNodeMenu(QTreeWidgetItem* node, const QPoint& position);

    // Commands (ExplorerWindowCommands.cpp).
    // A shortcut to the item in the active shortcut bar.
    void AddShortcut(ExplorerInfo& item);
    void Trace(ExplorerInfo& item);
    void SwitchView(ExplorerInfo& item, unsigned id);
    void Delete(ExplorerInfo& item);
    // True when the image went onto the clipboard.
    bool Copy(ExplorerInfo& item);
    void Cut(ExplorerInfo& item);
    void Paste(ExplorerInfo& node);
    // The clipboard format a paste on `node` takes, or -1.
    int PasteFormatFor(const ExplorerInfo& node) const;

    CWardlineApp& m_App;
    QTreeWidget* m_Tree = nullptr;
    std::vector<QPixmap> m_Images;
    std::vector<QPixmap> m_StateImages;
    std::unordered_map<ExplorerTreeItem, NodeData> m_Nodes;
    std::unordered_map<int, ExplorerTreeItem> m_Roots;
    ExplorerTreeItem m_LastNumber = kNoTreeItem;
    ExplorerTreeItem m_ContextNode = kNoTreeItem;
    bool m_Attached = false;
};
