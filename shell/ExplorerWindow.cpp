// The explorer window: its tree and the item operations of the system
// document.
#include "shell/ExplorerWindow.h"

#include <QTreeWidget>

#include "shell/CWardlineApp.h"

ExplorerWindow::ExplorerWindow(CWardlineApp& app, QWidget* parent) : QWidget(parent), m_App(app) {}

ExplorerWindow::~ExplorerWindow() = default;

void ExplorerWindow::CreateTree() {}

ExplorerTreeItem ExplorerWindow::InsertItem(ExplorerTreeItem, int, const std::string&, ExplorerInfo*)
{
    return kNoTreeItem;
}

ExplorerTreeItem ExplorerWindow::FindItem(const std::string&, int, ExplorerTreeItem)
{
    return kNoTreeItem;
}

ExplorerInfo* ExplorerWindow::GetContextItemInfo()
{
    return nullptr;
}

void ExplorerWindow::SetItemText(ExplorerTreeItem, const std::string&) {}
void ExplorerWindow::SetItemInfo(ExplorerTreeItem, ExplorerInfo*) {}
void ExplorerWindow::DeleteItem(ExplorerInfo&) {}
void ExplorerWindow::SetRootItem(int, ExplorerTreeItem) {}
void ExplorerWindow::SetItemImage(ExplorerTreeItem, int) {}
