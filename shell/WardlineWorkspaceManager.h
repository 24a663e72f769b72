// WardlineWorkspaceManager: keeps workspaces, the arrangement of the main
// window (its bars, its open windows) and the shortcut bars, under a name in
// the registry, and ties each to the configuration database it was saved
// with: a workspace saved with one database is never applied to another.
//
// A workspace is the key <BaseKey>\<name> of the user's hive:
//   "Path", "Name"        folder and name of the database it was saved with
//   Configuration\        empty
//   SHORTCUT\             "BARCOUNT", "ACTIVEBAR"; per bar a key "0000",
//                         "0001", ... with "TITLE" and "ITEMCOUNT", and per
//                         shortcut below it "0000", ... with "TITLE" (the
//                         object's plain name) and "TYPE" (kind + 1)
//   the window part       as the host lays it out (WorkspaceHost)
//
// The manager itself is free of windows: the host saves and restores the
// window part and holds the shortcut layout.
//
// User-interface thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/PersistentTreeNode.h"
#include "platform/Registry.h"
#include "shell/ShortcutSetupMain.h"

class WorkspaceHost {
public:
    virtual ~WorkspaceHost() = default;

    // The configuration database in use: its folder and its name.
    virtual std::string GetDatabasePath() const = 0;
    virtual std::string GetDatabaseName() const = 0;
    // The shortcut bars' layout to store; none without a shortcut window.
    virtual std::optional<ShortcutSetupMain> GetShortcutSetup() const = 0;
    // The layout read with a workspace, for the bars to be built from
    // (replacing any layout held before).
    virtual void SetShortcutSetup(std::unique_ptr<ShortcutSetupMain> setup) = 0;
    // The window part of a workspace: written into the workspace's node, and
    // applied from it.
    virtual void SaveWindowLayout(platform::PersistentTreeNode& workspace) = 0;
    virtual void RestoreWindowLayout(const platform::PersistentTreeNode& workspace) = 0;
};

class WardlineWorkspaceManager {
public:
    WardlineWorkspaceManager(WorkspaceHost& host, std::shared_ptr<platform::RegistryStore> store);

    // The key the workspaces live under (user's hive):
    // "Software\Korvane Software\Korvane\Workspace\v1.60".
    static platform::RegKey BaseKey();

    // Opens the last workspace, the one named `name`, when it was saved
    // with the database in use; else the workspace saved last with this
    // database, when there is one. True when one was applied; it is then
    // the current workspace.
    bool OpenLastWorkspace(const std::string& name);
    // Applies the workspace when its "Path" and "Name" are exactly those of
    // the database in use (the shortcut layout is read, then the windows
    // are restored); else nothing is opened and false returned.
    bool OpenWorkspace(const platform::PersistentTreeNode& workspace);
    // Saves the arrangement as it is now under the current workspace's
    // name, or, without one, under a name of the database's own (which then
    // becomes current). The result of the registry.
    platform::RegResult SaveWorkspace();
    // The current workspace's name: the one opened or saved last; empty
    // before.
    const std::string& GetCurrentWorkspace() const { return m_Current; }

    // The custom data of a workspace: the database and the shortcut bars.
    void WriteCustomData(platform::PersistentTreeNode& workspace) const;
    void ReadCustomData(const platform::PersistentTreeNode& workspace);

private:
    // The workspace of that name, read; null when missing or unreadable.
    std::unique_ptr<platform::PersistentTreeNode> LoadWorkspace(const std::string& name) const;
    bool IsOfDatabaseInUse(const platform::PersistentTreeNode& workspace) const;
    // A name for a new workspace of the database in use.
    std::string NewWorkspaceName() const;

    WorkspaceHost& m_Host;
    std::shared_ptr<platform::RegistryStore> m_Store;
    std::string m_Current;
};
