// Fakes of the user-interface services the system document calls, and a
// fixture with a fresh configuration database under a temporary KORVANE_HOME.
// The fake explorer keeps the whole tree so that a test can compare it as
// text; the fake message boxes keep every text shown; the other fakes count
// what they were asked.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ConfigTestSupport.h"
#include "config/CWardlineSystemDoc.h"
#include "config/MemoryApplicationState.h"
#include "config/MemoryExplorerTree.h"

namespace config_test {

class FakeExplorerTree : public MemoryExplorerTree {
public:
    void DeleteItem(ExplorerInfo& item) override
    {
        ++m_DeleteCalls;
        MemoryExplorerTree::DeleteItem(item);
    }

    // The tree as text: one line per node in tree order, two blanks of
    // indent per level, "text [image]".
    std::string Dump() const { return Text(true); }

    int m_DeleteCalls = 0;
};

class FakeMessageBoxes : public MessageBoxes {
public:
    void ShowMessage(const std::string& text) override { m_Texts.push_back(text); }
    void ShowDatabaseError(int stringId, const std::string& detail, const std::string& tag) override
    {
        m_DatabaseErrorTags.push_back(tag);
        MessageBoxes::ShowDatabaseError(stringId, detail, tag);
    }
    void Clear()
    {
        m_Texts.clear();
        m_DatabaseErrorTags.clear();
    }

    std::vector<std::string> m_Texts;             // every box, in order
    std::vector<std::string> m_DatabaseErrorTags; // tags of the database-error boxes
};

class FakeViewAdministration : public ViewAdministration {
public:
    void OpenDeviceConfiguration(ExplorerInfo& item) override { m_Opened.push_back("device:" + item.GetName()); }
    void OpenNetworkConfiguration(ExplorerInfo& item) override { m_Opened.push_back("network:" + item.GetName()); }
    void OpenLogGroupConfiguration(ExplorerInfo& item) override
    {
        m_Opened.push_back("loggroup:" + item.GetName());
    }
    void CloseLogWindows(ExplorerInfo& item) override { m_ClosedLogWindows.push_back(item.GetName()); }

    std::vector<std::string> m_Opened;
    std::vector<std::string> m_ClosedLogWindows;
};

class FakeShortcutBars : public ShortcutBars {
public:
    void RemoveItemsOf(const ExplorerInfo& item) override { m_Removed.push_back(&item); }
    void ReplaceItemInfo(const ExplorerInfo& previous, ExplorerInfo& item) override
    {
        m_Replaced.emplace_back(&previous, &item);
    }
    std::vector<const ExplorerInfo*> m_Removed;
    std::vector<std::pair<const ExplorerInfo*, const ExplorerInfo*>> m_Replaced;
};

class FakeEventRegistration : public EventRegistration {
public:
    void RegisterEvent(EventInfo& entry) override { m_Registered.insert(&entry); }
    void UnregisterEvent(EventInfo& entry) override
    {
        m_Registered.erase(&entry);
        ++m_UnregisterCalls;
    }
    std::set<const EventInfo*> m_Registered;
    int m_UnregisterCalls = 0;
};

class FakeLogTabs : public LogTabs {
public:
    void ResetLogTabs() override { ++m_Resets; }
    int m_Resets = 0;
};

// Records every state change an item posts; answers the active-event counts
// a test sets.
class FakeItemServices : public ExplorerItemServices {
public:
    void PostItemChanged(const ExplorerInfo& item) override { m_Posted.push_back(&item); }
    int GetActiveEventCount(const ExplorerInfo& item) const override
    {
        auto it = m_ActiveCounts.find(&item);
        return it == m_ActiveCounts.end() ? 0 : it->second;
    }
    // How many changes the item posted.
    int PostsOf(const ExplorerInfo* item) const
    {
        return static_cast<int>(std::count(m_Posted.begin(), m_Posted.end(), item));
    }

    std::vector<const ExplorerInfo*> m_Posted;
    std::map<const ExplorerInfo*, int> m_ActiveCounts;
};

class FakeDisplayDocument : public DisplayDocument {
public:
    CCfgDevice* GetDeviceRecord() override { return m_Device; }
    CCfgNet* GetNetworkRecord() override { return m_Network; }
    CCfgClass* GetClassRecord() override { return m_Class; }
    ExplorerInfo* GetEditItem() override { return m_EditItem; }
    ExplorerInfo* GetExplorerItem() override { return m_Item; }

    CCfgDevice* m_Device = nullptr;
    CCfgNet* m_Network = nullptr;
    CCfgClass* m_Class = nullptr;
    ExplorerInfo* m_EditItem = nullptr;
    ExplorerInfo* m_Item = nullptr;
};

class FakeApplicationState : public MemoryApplicationState {
public:
    void SetDataMonitorDisabled(bool disabled) override { m_DataMonitorDisabled = disabled; }
    void AddMacOnlyAddress(const std::string& macText) override
    {
        if (m_MacOnlyReporting)
            m_MacOnly.insert(macText);
    }
    void RemoveMacOnlyAddress(const std::string& macText) override
    {
        if (m_MacOnlyReporting)
            m_MacOnly.erase(macText);
    }

    bool m_DataMonitorDisabled = false;
    bool m_MacOnlyReporting = true;
    std::set<std::string> m_MacOnly;
};

// One set of fakes wired into a SystemDocServices.
struct SystemDocFakes {
    FakeApplicationState application;
    FakeExplorerTree explorer;
    FakeMessageBoxes messages;
    FakeViewAdministration views;
    FakeShortcutBars shortcuts;
    FakeEventRegistration events;
    FakeLogTabs logTabs;
    FakeItemServices items;

    SystemDocServices Services()
    {
        SystemDocServices services;
        services.application = &application;
        services.explorer = &explorer;
        services.messages = &messages;
        services.views = &views;
        services.shortcuts = &shortcuts;
        services.events = &events;
        services.logTabs = &logTabs;
        services.items = &items;
        return services;
    }
};

// A fresh configuration database "config.kvt" in the test's folder, a
// document whose Path and Name point at it, and the fakes it talks to. The
// document is not loaded: a test adds rows first (Sqlite) and then calls
// Load().
class SystemDocTest : public TempFolderTest {
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        std::string error;
        ASSERT_TRUE(CConfig::CreateDatabaseFile(DatabaseFile(), error)) << error;
        MakeDocument();
    }
    void TearDown() override
    {
        m_Doc.reset();
        TempFolderTest::TearDown();
    }
    // A new document (and fresh fakes) on the same database.
    void MakeDocument()
    {
        m_Doc.reset();
        m_Fakes = std::make_unique<SystemDocFakes>();
        m_Doc = std::make_unique<CWardlineSystemDoc>(m_Fakes->Services());
        m_Doc->SetDatabasePath(m_Folder.string());
        m_Doc->SetDatabaseName("config.kvt");
    }
    std::filesystem::path DatabaseFile() const { return Path("config.kvt"); }
    // Runs SQL on the database with the sqlite3 tool; the test fails when it does.
    void Sql(const std::string& sql)
    {
        const CommandResult result = Sqlite(DatabaseFile(), sql);
        ASSERT_EQ(result.status, 0) << result.output;
    }
    ::testing::AssertionResult Load()
    {
        if (m_Doc->LoadConfiguration())
            return ::testing::AssertionSuccess();
        std::string texts;
        for (const std::string& text : m_Fakes->messages.m_Texts)
            texts += text + "\n";
        return ::testing::AssertionFailure() << "load failed: " << texts;
    }
    FakeExplorerTree& Tree() { return m_Fakes->explorer; }
    FakeMessageBoxes& Messages() { return m_Fakes->messages; }
    FakeApplicationState& App() { return m_Fakes->application; }

    std::unique_ptr<SystemDocFakes> m_Fakes;
    std::unique_ptr<CWardlineSystemDoc> m_Doc;
};

} // namespace config_test
