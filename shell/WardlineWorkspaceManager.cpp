// WardlineWorkspaceManager: workspaces in the registry, tied to a database.
#include "shell/WardlineWorkspaceManager.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "resources/StringTable.h"

namespace {

using platform::PersistentTreeNode;

// BaseKey joins these three texts in the order software, workspace key, version with nothing
// between them, so the backslashes of the path have to be part of the texts themselves.
constexpr unsigned kStringSoftware = 107;
constexpr unsigned kStringWorkspaceKey = 101;
constexpr unsigned kStringWorkspaceVersion = 521;

// The value and key names are the stored format: WriteCustomData and ReadCustomData share them,
// and workspaces already saved are found only while they stay unchanged.
constexpr const char* kValuePath = "Path";
constexpr const char* kValueName = "Name";
constexpr const char* kNodeConfiguration = "Configuration";
constexpr const char* kNodeShortcut = "SHORTCUT";
constexpr const char* kValueBarCount = "BARCOUNT";
constexpr const char* kValueActiveBar = "ACTIVEBAR";
constexpr const char* kValueTitle = "TITLE";
constexpr const char* kValueItemCount = "ITEMCOUNT";
constexpr const char* kValueType = "TYPE";
// How deep a workspace's keys go: SHORTCUT, bar, shortcut.
constexpr int kWorkspaceDepth = 3;
constexpr const char* kDefaultName = "Default";

// A key name made of a workspace's or database's name (never empty, no
// backslash).
std::string KeyName(const std::string& name)
{
    // A backslash separates registry keys, so it is replaced to keep the name a single key:
    // "Lab\North" becomes "Lab_North", and an empty name becomes "Default".
    std::string key = name;
    std::replace(key.begin(), key.end(), '\\', '_');
    return key.empty() ? std::string(kDefaultName) : key;
}

} // namespace

// The host is held by reference and must outlive the manager; the store is shared.
WardlineWorkspaceManager::WardlineWorkspaceManager(WorkspaceHost& host,
                                                   std::shared_ptr<platform::RegistryStore> store)
    : m_Host(host), m_Store(std::move(store))
{
}

platform::RegKey WardlineWorkspaceManager::BaseKey()
{
    return {platform::RegistryHive::HKEY_CURRENT_USER, LoadResourceString(kStringSoftware) +
                                                           LoadResourceString(kStringWorkspaceKey) +
                                                           LoadResourceString(kStringWorkspaceVersion)};
}

std::unique_ptr<PersistentTreeNode> WardlineWorkspaceManager::LoadWorkspace(const std::string& name) const
{
    // An empty name denotes no workspace, and one with a backslash would denote a nested key, so
    // both count as missing.
    if (name.empty() || name.find('\\') != std::string::npos)
        return nullptr;
    auto workspace = std::make_unique<PersistentTreeNode>();
    if (!workspace->Load(*m_Store, BaseKey().Sub(name), kWorkspaceDepth))
        return nullptr;
    return workspace;
}

bool WardlineWorkspaceManager::IsOfDatabaseInUse(const PersistentTreeNode& workspace) const
{
    // A workspace lacking either value belongs to no database. The comparison is exact, so a path
    // differing only in letter case does not match.
    const std::optional<std::string> path = workspace.GetString(kValuePath);
    const std::optional<std::string> name = workspace.GetString(kValueName);
    return path && name && *path == m_Host.GetDatabasePath() && *name == m_Host.GetDatabaseName();
}

bool WardlineWorkspaceManager::OpenWorkspace(const PersistentTreeNode& workspace)
{
    // The check comes before any call that changes the host, so a refused workspace leaves bars
    // and windows as they are.
    if (!IsOfDatabaseInUse(workspace))
        return false;
    ReadCustomData(workspace);
    m_Host.RestoreWindowLayout(workspace);
    return true;
}

bool WardlineWorkspaceManager::OpenLastWorkspace(const std::string& name)
{
    if (std::unique_ptr<PersistentTreeNode> workspace = LoadWorkspace(name)) {
        if (OpenWorkspace(*workspace)) {
            m_Current = name;
            return true;
        }
    }
    // The last workspace is another database's: this database's own, when
    // it has one.
    std::vector<std::string> names;
    if (!m_Store->ListSubKeys(BaseKey(), &names))
        return false;
    for (const std::string& other : names) {
        // This name was already tried above and refused.
        if (other == name)
            continue;
        std::unique_ptr<PersistentTreeNode> workspace = LoadWorkspace(other);
        // Keys that do not load and workspaces of other databases are passed over; the first one
        // applied ends the search and becomes current, so later saves go to it.
        if (workspace != nullptr && IsOfDatabaseInUse(*workspace) && OpenWorkspace(*workspace)) {
            m_Current = other;
            return true;
        }
    }
    return false;
}

std::string WardlineWorkspaceManager::NewWorkspaceName() const
{
    const std::string base = KeyName(m_Host.GetDatabaseName());
    std::vector<std::string> names;
    // Only the number of keys is used, to bound the search. With 2 keys the loop tries 3 different
    // names, base, "base (2)" and "base (3)", so at least one of them has no key yet.
    m_Store->ListSubKeys(BaseKey(), &names);
    // A name no other database's workspace holds.
    for (std::size_t n = 1; n <= names.size() + 1; ++n) {
        const std::string name = n == 1 ? base : base + " (" + std::to_string(n) + ")";
        // A name is usable when nothing loads under it or when its workspace is this database's
        // own, which the save then reuses instead of adding a numbered one.
        std::unique_ptr<PersistentTreeNode> held = LoadWorkspace(name);
        if (held == nullptr || IsOfDatabaseInUse(*held))
            return name;
    }
    return base;
}

platform::RegResult WardlineWorkspaceManager::SaveWorkspace()
{
    const std::string name = m_Current.empty() ? NewWorkspaceName() : m_Current;
    PersistentTreeNode workspace;
    m_Host.SaveWindowLayout(workspace);
    WriteCustomData(workspace);
    // The name becomes current only after a successful save; after a failed first save the next
    // call chooses a name afresh.
    platform::RegResult result = workspace.Save(*m_Store, BaseKey().Sub(name));
    if (result)
        m_Current = name;
    return result;
}

void WardlineWorkspaceManager::WriteCustomData(PersistentTreeNode& workspace) const
{
    workspace.CreateChild(kNodeConfiguration);
    // IsOfDatabaseInUse needs both values; without them the workspace could not be opened again.
    workspace.SetString(kValuePath, m_Host.GetDatabasePath());
    workspace.SetString(kValueName, m_Host.GetDatabaseName());
    PersistentTreeNode* shortcuts = workspace.CreateChild(kNodeShortcut);
    const std::optional<ShortcutSetupMain> setup = m_Host.GetShortcutSetup();
    if (!setup) {
        // ReadCustomData takes a count of 0 as no layout and does not call the host.
        shortcuts->SetInt(kValueBarCount, 0);
        return;
    }
    shortcuts->SetInt(kValueBarCount, static_cast<std::int32_t>(setup->bars.size()));
    shortcuts->SetInt(kValueActiveBar, setup->activeBar);
    for (std::size_t m = 0; m < setup->bars.size(); ++m) {
        const ShortcutSetupBar& bar = setup->bars[m];
        // Bars and shortcuts are keyed by their position, which carries their order.
        PersistentTreeNode* barNode = shortcuts->CreateChild(PersistentTreeNode::IndexName(static_cast<int>(m)));
        barNode->SetString(kValueTitle, bar.title);
        barNode->SetInt(kValueItemCount, static_cast<std::int32_t>(bar.items.size()));
        for (std::size_t i = 0; i < bar.items.size(); ++i) {
            const ShortcutSetupItem& item = bar.items[i];
            PersistentTreeNode* itemNode = barNode->CreateChild(PersistentTreeNode::IndexName(static_cast<int>(i)));
            itemNode->SetString(kValueTitle, item.title);
            // Kinds 0 to 4 are stored as 1 to 5, leaving 0 to mean a missing type on reading. A
            // kind outside that range, such as 7, is stored as 1 and comes back as kind 0.
            itemNode->SetInt(kValueType, item.kind >= 0 && item.kind <= 4 ? item.kind + 1 : 1);
        }
    }
}

void WardlineWorkspaceManager::ReadCustomData(const PersistentTreeNode& workspace)
{
    const PersistentTreeNode* shortcuts = workspace.FindChild(kNodeShortcut);
    if (shortcuts == nullptr)
        return;
    // A missing count reads as 0, and the host then keeps the layout it has.
    const std::int32_t barCount = shortcuts->GetInt(kValueBarCount).value_or(0);
    if (barCount <= 0)
        return;
    auto setup = std::make_unique<ShortcutSetupMain>();
    setup->activeBar = shortcuts->GetInt(kValueActiveBar).value_or(0);
    for (const auto& [barIndex, barNode] : shortcuts->IndexedChildren(barCount)) {
        const std::string title = barNode->GetString(kValueTitle).value_or(std::string());
        // A bar without a title is dropped together with its shortcuts.
        if (title.empty())
            continue;
        ShortcutSetupBar& bar = setup->bars.emplace_back();
        bar.title = title;
        const std::int32_t itemCount = barNode->GetInt(kValueItemCount).value_or(0);
        for (const auto& [itemIndex, itemNode] : barNode->IndexedChildren(itemCount)) {
            std::string itemTitle = itemNode->GetString(kValueTitle).value_or(std::string());
            const std::int32_t type = itemNode->GetInt(kValueType).value_or(0);
            if (itemTitle.empty() || type == 0)
                continue;
            // Reverses the stored offset: type 4 gives kind 3, while type 1 and values outside 1
            // to 5 give kind 0.
            const int kind = type >= 2 && type <= 5 ? type - 1 : 0;
            bar.items.push_back({kind, std::move(itemTitle)});
        }
    }
    // The layout is handed over only once fully read, and ownership passes to the host.
    m_Host.SetShortcutSetup(std::move(setup));
}
