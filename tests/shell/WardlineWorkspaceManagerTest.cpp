// Workspaces in the registry: the shortcut layout written and read back as
// stored, a workspace applied only to the database it was saved with, each
// database finding its own again, and stored counts that promise more than
// is there.
#include "shell/WardlineWorkspaceManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/TempHome.h"

namespace {

using platform::PersistentTreeNode;

// Stands in for the program around the manager: it answers with the values a test sets and records
// what the manager hands back, so a test can see what was restored and how often.
class FakeWorkspaceHost : public WorkspaceHost {
public:
    std::string GetDatabasePath() const override { return m_Path; }
    std::string GetDatabaseName() const override { return m_Name; }
    // An empty optional means that there is no shortcut window whose layout could be saved.
    std::optional<ShortcutSetupMain> GetShortcutSetup() const override { return m_Setup; }
    // Takes over the layout and keeps only the latest. The counter shows whether the manager
    // called at all, which a null m_Read alone would not.
    void SetShortcutSetup(std::unique_ptr<ShortcutSetupMain> setup) override
    {
        m_Read = std::move(setup);
        ++m_SetupsRead;
    }
    void SaveWindowLayout(PersistentTreeNode& workspace) override
    {
        workspace.CreateChild("Frame")->SetString("Windows", m_Windows);
    }
    void RestoreWindowLayout(const PersistentTreeNode& workspace) override
    {
        const PersistentTreeNode* frame = workspace.FindChild("Frame");
        // The two fallbacks keep the failures apart: "-" means that the "Frame" node is missing,
        // "?" that the node is there without its "Windows" value.
        m_Restored.push_back(frame != nullptr ? frame->GetString("Windows").value_or("?") : "-");
    }

    // Path and name together identify the database. A workspace opens only if both equal the ones
    // stored with it.
    std::string m_Path = "/data/";
    std::string m_Name = "site.kvt";
    std::optional<ShortcutSetupMain> m_Setup;
    std::string m_Windows;
    std::unique_ptr<ShortcutSetupMain> m_Read;
    int m_SetupsRead = 0;
    // One entry for each restored layout; an empty list means that no workspace was applied.
    std::vector<std::string> m_Restored;
};

class WorkspaceManagerTest : public ::testing::Test {
protected:
    // Each call makes a new manager on the same store. It knows nothing of earlier ones, so
    // whatever it finds must have come from the registry.
    WardlineWorkspaceManager Manager() { return WardlineWorkspaceManager(m_Host, m_Store); }

    // A workspace of the host's database written by hand under `name`,
    // with the node `shortcuts` as its "SHORTCUT".
    void WriteWorkspace(const std::string& name, const std::function<void(PersistentTreeNode&)>& shortcuts)
    {
        PersistentTreeNode workspace;
        // Path and name must be the host's, or the workspace would be refused before its shortcuts
        // were read.
        workspace.SetString("Path", m_Host.m_Path);
        workspace.SetString("Name", m_Host.m_Name);
        shortcuts(*workspace.CreateChild("SHORTCUT"));
        ASSERT_TRUE(workspace.Save(*m_Store, WardlineWorkspaceManager::BaseKey().Sub(name)));
    }

    // Must stay above the store, which is built from this directory; members are initialised in
    // the order of their declaration.
    TempHome m_Temp{"korvane-workspace"};
    std::shared_ptr<platform::RegistryStore> m_Store = std::make_shared<platform::RegistryStore>(m_Temp.Home());
    FakeWorkspaceHost m_Host;
};

TEST_F(WorkspaceManagerTest, TheWorkspacesLiveUnderTheProgramsWorkspaceKey)
{
    EXPECT_EQ(WardlineWorkspaceManager::BaseKey().hive, platform::RegistryHive::HKEY_CURRENT_USER);
    // Written out in full, so that a changed key fails here. Under another key the workspaces
    // already saved would no longer be found.
    EXPECT_EQ(WardlineWorkspaceManager::BaseKey().path, "Software\\Korvane Software\\Korvane\\Workspace\\v1.60");
}

TEST_F(WorkspaceManagerTest, TheShortcutLayoutIsWrittenAsStoredAndReadBack)
{
    // One bar without items and one with an item of each kind from 0 to 3. The second bar is the
    // active one, so a lost index would not pass as the default 0.
    m_Host.m_Setup = ShortcutSetupMain{{{"A", {}}, {"B", {{0, "srv"}, {1, "lan"}, {2, "web"}, {3, "Operations"}}}}, 1};
    m_Host.m_Windows = "srv:Trends";
    WardlineWorkspaceManager writer = Manager();
    ASSERT_TRUE(writer.SaveWorkspace());
    EXPECT_EQ(writer.GetCurrentWorkspace(), "site.kvt");

    PersistentTreeNode stored;
    ASSERT_TRUE(stored.Load(*m_Store, WardlineWorkspaceManager::BaseKey().Sub("site.kvt"), 3));
    EXPECT_EQ(stored.GetString("Path"), "/data/");
    EXPECT_EQ(stored.GetString("Name"), "site.kvt");
    EXPECT_NE(stored.FindChild("Configuration"), nullptr);
    const PersistentTreeNode* shortcuts = stored.FindChild("SHORTCUT");
    ASSERT_NE(shortcuts, nullptr);
    EXPECT_EQ(shortcuts->GetInt("BARCOUNT"), 2);
    EXPECT_EQ(shortcuts->GetInt("ACTIVEBAR"), 1);
    // Bars and items are stored as child nodes named by their index in four digits, beginning with
    // "0000".
    EXPECT_EQ(shortcuts->FindChild("0000")->GetString("TITLE"), "A");
    EXPECT_EQ(shortcuts->FindChild("0000")->GetInt("ITEMCOUNT"), 0);
    const PersistentTreeNode* bar = shortcuts->FindChild("0001");
    EXPECT_EQ(bar->GetInt("ITEMCOUNT"), 4);
    std::vector<std::pair<std::string, int>> items;
    // The fallbacks, an empty title and -1, occur in no expected pair, so a missing value makes
    // the comparison fail.
    for (const auto& [index, item] : bar->IndexedChildren(4))
        items.emplace_back(item->GetString("TITLE").value_or(""), item->GetInt("TYPE").value_or(-1));
    // The stored type is the kind plus one: "lan" has kind 1 and is written as 2. That leaves 0
    // free to mean no shortcut.
    EXPECT_EQ(items, (std::vector<std::pair<std::string, int>>{{"srv", 1}, {"lan", 2}, {"web", 3}, {"Operations", 4}}));

    WardlineWorkspaceManager reader = Manager();
    ASSERT_TRUE(reader.OpenLastWorkspace("site.kvt"));
    EXPECT_EQ(m_Host.m_Restored, std::vector<std::string>{"srv:Trends"});
    ASSERT_NE(m_Host.m_Read, nullptr);
    EXPECT_EQ(m_Host.m_Read->activeBar, 1);
    ASSERT_EQ(m_Host.m_Read->bars.size(), 2u);
    EXPECT_EQ(m_Host.m_Read->bars[0].title, "A");
    ASSERT_EQ(m_Host.m_Read->bars[1].items.size(), 4u);
    for (int kind = 0; kind < 4; ++kind)
        EXPECT_EQ(m_Host.m_Read->bars[1].items[static_cast<std::size_t>(kind)].kind, kind);
}

TEST_F(WorkspaceManagerTest, AWorkspaceWrittenWithoutAShortcutWindowReadsBackAsNoLayout)
{
    ASSERT_TRUE(Manager().SaveWorkspace());
    PersistentTreeNode stored;
    ASSERT_TRUE(stored.Load(*m_Store, WardlineWorkspaceManager::BaseKey().Sub("site.kvt"), 3));
    // The node is written even without a layout, with a count of 0 and no active bar.
    EXPECT_EQ(stored.FindChild("SHORTCUT")->GetInt("BARCOUNT"), 0);
    EXPECT_EQ(stored.FindChild("SHORTCUT")->GetInt("ACTIVEBAR"), std::nullopt);

    ASSERT_TRUE(Manager().OpenLastWorkspace("site.kvt"));
    // Opening succeeds, but the host is not given an empty layout.
    EXPECT_EQ(m_Host.m_SetupsRead, 0);
}

// One stored shortcut: what it reads back as.
struct StoredItemCase {
    const char* name;
    std::string title;
    // None means that the item is written without a "TYPE" value at all, which is not the same as
    // a stored 0.
    std::optional<std::int32_t> type;
    std::optional<int> kind; // none: skipped
};

class StoredItemTest : public WorkspaceManagerTest, public ::testing::WithParamInterface<StoredItemCase> {};

TEST_P(StoredItemTest, AStoredShortcutsTypeGivesItsKind)
{
    WriteWorkspace("W", [](PersistentTreeNode& shortcuts) {
        shortcuts.SetInt("BARCOUNT", 1);
        PersistentTreeNode* bar = shortcuts.CreateChild("0000");
        bar->SetString("TITLE", "A");
        bar->SetInt("ITEMCOUNT", 1);
        PersistentTreeNode* item = bar->CreateChild("0000");
        item->SetString("TITLE", GetParam().title);
        if (GetParam().type)
            item->SetInt("TYPE", *GetParam().type);
    });
    ASSERT_TRUE(Manager().OpenLastWorkspace("W"));
    ASSERT_NE(m_Host.m_Read, nullptr);
    // The bar is kept even when its only item is skipped.
    ASSERT_EQ(m_Host.m_Read->bars.size(), 1u);
    const std::vector<ShortcutSetupItem>& items = m_Host.m_Read->bars[0].items;
    if (!GetParam().kind) {
        EXPECT_TRUE(items.empty());
        return;
    }
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].kind, *GetParam().kind);
    EXPECT_EQ(items[0].title, GetParam().title);
}

// Types 1 to 5 give the kind one below them, and any other value, such as 77, falls back to kind
// 0. A type of 0, a missing type or an empty title drops the item.
INSTANTIATE_TEST_SUITE_P(Cases, StoredItemTest,
                         ::testing::Values(StoredItemCase{"OneIsADevice", "srv", 1, 0},
                                           StoredItemCase{"TwoIsANetwork", "lan", 2, 1},
                                           StoredItemCase{"ThreeIsAClass", "web", 3, 2},
                                           StoredItemCase{"FourIsALogGroup", "Ops", 4, 3},
                                           StoredItemCase{"FiveIsAKindNoBarShows", "x", 5, 4},
                                           StoredItemCase{"AnyOtherIsADevice", "x", 77, 0},
                                           StoredItemCase{"ZeroIsSkipped", "srv", 0, std::nullopt},
                                           StoredItemCase{"MissingIsSkipped", "srv", std::nullopt, std::nullopt},
                                           StoredItemCase{"AnEmptyTitleIsSkipped", "", 1, std::nullopt}),
                         [](const ::testing::TestParamInfo<StoredItemCase>& info) { return std::string(info.param.name); });

TEST_F(WorkspaceManagerTest, AHugeBarCountReadsOnlyTheBarsThereAndABarWithoutTitleIsSkipped)
{
    WriteWorkspace("W", [](PersistentTreeNode& shortcuts) {
        // The largest 32-bit value. Reading must go by the nodes that exist; a loop or an
        // allocation by this count would hang or run out of memory. The same holds for the item
        // counts below.
        shortcuts.SetInt("BARCOUNT", 2147483647);
        shortcuts.SetInt("ACTIVEBAR", 7);
        for (const char* name : {"0000", "0001"}) {
            PersistentTreeNode* bar = shortcuts.CreateChild(name);
            bar->SetString("TITLE", name);
            bar->SetInt("ITEMCOUNT", 2147483647);
            bar->CreateChild("0000")->SetString("TITLE", "srv");
            bar->FindChild("0000")->SetInt("TYPE", 1);
        }
        // A bar with an item count but no title. It is left out, so two of the three bars are
        // read.
        shortcuts.CreateChild("0002")->SetInt("ITEMCOUNT", 1);
    });
    ASSERT_TRUE(Manager().OpenLastWorkspace("W"));
    ASSERT_NE(m_Host.m_Read, nullptr);
    // The active bar is passed on as stored, although only two bars were read, so whoever takes
    // over the layout must expect an index beyond its end.
    EXPECT_EQ(m_Host.m_Read->activeBar, 7);
    ASSERT_EQ(m_Host.m_Read->bars.size(), 2u);
    EXPECT_EQ(m_Host.m_Read->bars[1].title, "0001");
    EXPECT_EQ(m_Host.m_Read->bars[1].items.size(), 1u);
}

TEST_F(WorkspaceManagerTest, AWorkspaceOpensOnlyWithTheDatabaseItWasSavedWithAndEachDatabaseFindsItsOwn)
{
    m_Host.m_Windows = "A's windows";
    WardlineWorkspaceManager first = Manager();
    ASSERT_TRUE(first.SaveWorkspace());
    const std::string aName = first.GetCurrentWorkspace();

    // Another database: the last workspace is not applied, and its own is
    // saved beside it.
    m_Host.m_Path = "/other/";
    // Only the path has changed. Both databases are called "site.kvt", so the second workspace
    // cannot simply take the database's name without overwriting the first.
    m_Host.m_Windows = "B's windows";
    WardlineWorkspaceManager second = Manager();
    EXPECT_FALSE(second.OpenLastWorkspace(aName));
    EXPECT_TRUE(m_Host.m_Restored.empty());
    // A refused workspace does not become the current one, so the save that follows does not write
    // into the other database's workspace.
    EXPECT_EQ(second.GetCurrentWorkspace(), "");
    ASSERT_TRUE(second.SaveWorkspace());
    const std::string bName = second.GetCurrentWorkspace();
    EXPECT_NE(bName, aName);

    // The first database again, named by the last workspace (B's): its own
    // opens.
    m_Host.m_Path = "/data/";
    WardlineWorkspaceManager third = Manager();
    // The name given leads to B's workspace, whose path does not match. The manager then looks
    // among the others for the one stored with this path and name.
    ASSERT_TRUE(third.OpenLastWorkspace(bName));
    EXPECT_EQ(third.GetCurrentWorkspace(), aName);
    EXPECT_EQ(m_Host.m_Restored, std::vector<std::string>{"A's windows"});

    // The name is compared exactly.
    m_Host.m_Name = "SITE.kvt";
    // The path fits again, but "SITE.kvt" is not "site.kvt", so neither stored workspace belongs
    // to this database.
    EXPECT_FALSE(Manager().OpenLastWorkspace(aName));
}

TEST_F(WorkspaceManagerTest, AWorkspaceNameThatIsNoKeyNameOpensNothing)
{
    // A backslash separates the keys of a registry path, so "a\b" would name a key inside another,
    // and an empty name would name no workspace below the base key.
    for (const char* name : {"", "a\\b"})
        EXPECT_FALSE(Manager().OpenLastWorkspace(name)) << name;
    EXPECT_TRUE(m_Host.m_Restored.empty());
}

} // namespace
