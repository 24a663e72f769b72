// MemoryExplorerTree: nodes kept in insertion order, deleted with everything
// below them, found by kind and name, and written as indented text.
#include <gtest/gtest.h>

#include "config/MemoryExplorerTree.h"

namespace {

// FindItem matches on both name and kind, so an item needs the two set before a lookup can find
// its node.
void Name(ExplorerInfo& item, const std::string& name, int kind)
{
    item.SetName(name);
    item.SetKind(kind);
}

TEST(MemoryExplorerTreeTest, DeletingANodeTakesEveryNodeBelowItAndNoOther)
{
    MemoryExplorerTree tree;
    ExplorerInfo root;
    Name(root, "Device", ExplorerInfo::KIND_DEVICE);
    ExplorerInfo other;
    Name(other, "Network", ExplorerInfo::KIND_NETWORK);
    // InsertItem returns the handle and the caller stores it in the item. DeleteItem is later
    // given the item, not a handle, so this step is what ties root to its node.
    root.SetTreeItem(tree.InsertItem(kNoTreeItem, 1, "Device", &root));
    const ExplorerTreeItem first = tree.InsertItem(root.GetTreeItem(), 2, "a", nullptr);
    tree.InsertItem(first, 3, "a1", nullptr);
    tree.InsertItem(first, 3, "a2", nullptr);
    tree.InsertItem(first, 3, "a3", nullptr);
    const ExplorerTreeItem second = tree.InsertItem(root.GetTreeItem(), 2, "b", nullptr);
    tree.InsertItem(second, 3, "b1", nullptr);
    tree.InsertItem(second, 3, "b2", nullptr);
    other.SetTreeItem(tree.InsertItem(kNoTreeItem, 4, "Network", &other));
    tree.InsertItem(other.GetTreeItem(), 5, "n1", nullptr);

    // Ten nodes are in the tree by now. Device, a, a1 to a3, b, b1 and b2 make eight that go,
    // which leaves Network and n1.
    tree.DeleteItem(root);

    // The deletion also reaches the caller's item, which no longer counts as live.
    EXPECT_FALSE(root.IsLive());
    EXPECT_EQ(tree.NodeCount(), 2u);
    EXPECT_EQ(tree.Text(false), "Network\n  n1\n");
}

TEST(MemoryExplorerTreeTest, TextIndentsByLevelInInsertionOrderWithOrWithoutImages)
{
    MemoryExplorerTree tree;
    const ExplorerTreeItem top = tree.InsertItem(kNoTreeItem, 7, "Device", nullptr);
    const ExplorerTreeItem child = tree.InsertItem(top, 8, "pc", nullptr);
    tree.InsertItem(child, 9, "event", nullptr);
    // Inserted after the grandchild, yet written at the first level below Device. It follows host
    // although it sorts before it, so the order is that of insertion and not of the alphabet.
    tree.InsertItem(top, 8, "alpha", nullptr);
    // Only the text changes: the node keeps its place, its child and its image 8.
    tree.SetItemText(child, "host");

    EXPECT_EQ(tree.Text(false), "Device\n  host\n    event\n  alpha\n");
    EXPECT_EQ(tree.Text(true), "Device [7]\n  host [8]\n    event [9]\n  alpha [8]\n");
}

TEST(MemoryExplorerTreeTest, FindItemLooksBelowTheRootOfTheKindOneLevelOnly)
{
    MemoryExplorerTree tree;
    ExplorerInfo deviceClass;
    Name(deviceClass, "routers", ExplorerInfo::KIND_CLASS);
    ExplorerInfo nested;
    Name(nested, "inner", ExplorerInfo::KIND_DEVICE);
    const ExplorerTreeItem devices = tree.InsertItem(kNoTreeItem, 0, "Device", nullptr);
    // A lookup with kNoTreeItem as its start begins at a registered root, so the devices node has
    // to be registered first.
    tree.SetRootItem(ExplorerInfo::KIND_DEVICE, devices);
    const ExplorerTreeItem classNode = tree.InsertItem(devices, 0, "routers", &deviceClass);
    tree.InsertItem(classNode, 0, "inner", &nested);

    // The class is found although only the root for KIND_DEVICE was set, so classes are looked up
    // below that same root.
    EXPECT_EQ(tree.FindItem("routers", ExplorerInfo::KIND_CLASS, kNoTreeItem), classNode);
    // The inner node lies two levels below the root and is missed; with classNode as the start it
    // is one level down and is found.
    EXPECT_EQ(tree.FindItem("inner", ExplorerInfo::KIND_DEVICE, kNoTreeItem), kNoTreeItem);
    EXPECT_NE(tree.FindItem("inner", ExplorerInfo::KIND_DEVICE, classNode), kNoTreeItem);
    // The name alone is not enough: routers exists, but not with kind 5.
    EXPECT_EQ(tree.FindItem("routers", 5, kNoTreeItem), kNoTreeItem);
    EXPECT_EQ(tree.Root(ExplorerInfo::KIND_DEVICE), devices);
}

} // namespace
