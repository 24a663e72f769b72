// Node trees kept in the registry: values by type, children, a save that
// replaces what was there, a load that stops at its depth, and numbered
// children found whatever count a stored file claims.
#include "platform/PersistentTreeNode.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/support/TempHome.h"

namespace {

using platform::PersistentTreeNode;
using platform::RegCode;
using platform::RegistryHive;
using platform::RegistryStore;
using platform::RegKey;

// The tests that save all use this one key; they do not meet, because each test's store lies in
// its own temporary home.
const RegKey kTree{RegistryHive::HKEY_CURRENT_USER, "Software\\Korvane\\Tree"};

class PersistentTreeNodeTest : public ::testing::Test {
protected:
    // Declared before the store, since members are built in this order and m_Store takes its
    // folder from m_Temp.
    TempHome m_Temp{"korvane-tree"};
    RegistryStore m_Store{m_Temp.Home()};
};

TEST_F(PersistentTreeNodeTest, ASavedTreeLoadsBackWithItsValuesByTypeAndItsChildren)
{
    PersistentTreeNode root;
    root.SetString("Name", "site.kvt");
    root.SetInt("Count", -3);
    // A zero byte and 0xff would be lost or changed if binary data went through the file as plain
    // text.
    root.SetBinary("State", {0x00, 0xff, 0x10});
    PersistentTreeNode* child = root.CreateChild("SHORTCUT");
    ASSERT_NE(child, nullptr);
    child->CreateChild("0000")->SetString("TITLE", "A");
    ASSERT_TRUE(root.Save(m_Store, kTree));

    PersistentTreeNode loaded;
    ASSERT_TRUE(loaded.Load(m_Store, kTree, 5));
    // Saved as "Name" and asked for as "name": value names are found whatever their case, and so
    // are child names below.
    EXPECT_EQ(loaded.GetString("name"), "site.kvt");
    EXPECT_EQ(loaded.GetInt("Count"), -3);
    EXPECT_EQ(loaded.GetBinary("State"), (std::vector<std::uint8_t>{0x00, 0xff, 0x10}));
    // A value asked for as another type is not there.
    EXPECT_EQ(loaded.GetInt("Name"), std::nullopt);
    EXPECT_EQ(loaded.GetString("Count"), std::nullopt);
    ASSERT_NE(loaded.FindChild("shortcut"), nullptr);
    EXPECT_EQ(loaded.FindChild("SHORTCUT")->FindChild("0000")->GetString("TITLE"), "A");
}

TEST_F(PersistentTreeNodeTest, SavingAgainLeavesNothingOfTheTreeSavedBefore)
{
    PersistentTreeNode first;
    first.SetString("Old", "x");
    first.CreateChild("0001")->SetString("TITLE", "gone");
    ASSERT_TRUE(first.Save(m_Store, kTree));
    PersistentTreeNode second;
    second.SetString("New", "y");
    ASSERT_TRUE(second.Save(m_Store, kTree));

    PersistentTreeNode loaded;
    ASSERT_TRUE(loaded.Load(m_Store, kTree, 5));
    EXPECT_EQ(loaded.GetString("Old"), std::nullopt);
    EXPECT_EQ(loaded.GetString("New"), "y");
    // The child "0001" came from the first save; a save that only added to the key would bring it
    // back here.
    EXPECT_TRUE(loaded.Children().empty());
}

TEST_F(PersistentTreeNodeTest, LoadingReadsNoDeeperThanAskedAndAMissingKeyIsNotFound)
{
    PersistentTreeNode root;
    root.CreateChild("a")->CreateChild("b")->SetString("deep", "1");
    ASSERT_TRUE(root.Save(m_Store, kTree));

    PersistentTreeNode shallow;
    // Depth 1 reads the root's own children but not theirs, so "a" is there and "b" below it is
    // not.
    ASSERT_TRUE(shallow.Load(m_Store, kTree, 1));
    ASSERT_NE(shallow.FindChild("a"), nullptr);
    EXPECT_TRUE(shallow.FindChild("a")->Children().empty());

    PersistentTreeNode missing;
    // Put in before the load, to show that a load that finds no key still empties the node.
    missing.SetString("stale", "1");
    EXPECT_EQ(missing.Load(m_Store, kTree.Sub("nothing"), 3).code, RegCode::FileNotFound);
    EXPECT_TRUE(missing.Values().empty());
}

TEST_F(PersistentTreeNodeTest, ANodeNameIsNeverEmptyNorHoldsABackslash)
{
    PersistentTreeNode root;
    EXPECT_EQ(root.CreateChild(""), nullptr);
    EXPECT_EQ(root.CreateChild("a\\b"), nullptr);
    // Asking for a child that exists under another case hands back the same node instead of making
    // a second one.
    EXPECT_EQ(root.CreateChild("a"), root.CreateChild("A"));
}

// The count is an upper bound that is itself left out: with count 2, child "0001" is found and
// "0005" is not.
struct IndexedCase {
    const char* name;
    std::vector<std::string> children;
    std::int32_t count;
    std::vector<int> found;
};

class IndexedChildrenTest : public ::testing::TestWithParam<IndexedCase> {};

TEST_P(IndexedChildrenTest, NumberedChildrenAreFoundInOrderBelowTheCount)
{
    PersistentTreeNode root;
    for (const std::string& name : GetParam().children)
        root.CreateChild(name);
    std::vector<int> found;
    for (const auto& [index, node] : root.IndexedChildren(GetParam().count)) {
        EXPECT_NE(node, nullptr);
        found.push_back(index);
    }
    EXPECT_EQ(found, GetParam().found);
}

// A name counts as a number only in its four-digit, zero-padded form, or with more digits when it
// needs them. So "1" and "00001" are passed over under a count of 100, while "12345" is found
// under 20000. With a count of 2147483647 only two children are visited, so the work must follow
// the children present and not the count.
INSTANTIATE_TEST_SUITE_P(
    Cases, IndexedChildrenTest,
    ::testing::Values(
        IndexedCase{"InNumberOrderWhateverTheOrderMade", {"0002", "0000", "0001"}, 3, {0, 1, 2}},
        IndexedCase{"OnlyBelowTheCount", {"0000", "0001", "0005"}, 2, {0, 1}},
        IndexedCase{"AHugeCountVisitsOnlyThoseThere", {"0000", "0001"}, 2147483647, {0, 1}},
        IndexedCase{"GapsAreSkipped", {"0000", "0003"}, 10, {0, 3}},
        IndexedCase{"OtherNamesAreNotNumbers", {"1", "00001", "abcd", "000x", "-001", "0000"}, 100, {0}},
        IndexedCase{"FiveDigitsPastNineThousand", {"12345", "9999"}, 20000, {9999, 12345}},
        IndexedCase{"ANegativeCountFindsNothing", {"0000"}, -1, {}}),
    [](const ::testing::TestParamInfo<IndexedCase>& info) { return std::string(info.param.name); });

} // namespace
