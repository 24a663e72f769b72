// Fixture of the device and class editing tests: a loaded configuration
// with two classes, four devices and their events; views of memory, store
// and explorer that a test compares before and after an operation; a second
// document that reloads the store to show that it agrees with memory; and
// sqlite3 triggers that make the store refuse writes to one table.
#pragma once

#include <algorithm>
#include <functional>
#include <ostream>
#include <memory>
#include <string>
#include <vector>

#include "SystemDocFakes.h"
#include "SystemDocSnapshot.h"
#include "resources/StringTable.h"

namespace config_test {

// Servers (web with two events, mail) and Printers (lp), uplink without a
// class; Servers has one class event.
constexpr const char* kDeviceClassSql =
    "INSERT INTO CFGCLASS (CLASSNAME, IconName) VALUES ('Servers', 'Server'), ('Printers', 'Printer');"
    "INSERT INTO CFGDEVICE (DEVName, ClassName, IconName, AddressType, Address) VALUES "
    "  ('web', 'Servers', 'Server', 2, '10.0.0.5'),"
    "  ('mail', 'Servers', 'Server', 2, '10.0.0.6'),"
    "  ('lp', 'Printers', 'Printer', 1, '00:11:22:33:44:55'),"
    "  ('uplink', '', 'WAN', 2, '10.0.0.1');"
    "INSERT INTO CFGCLASSEVENT (CLASSNAME, Kind, Threshold) VALUES ('Servers', 3, 30);"
    "INSERT INTO CFGDEVICEEVENT (DEVICENAME, Kind, Threshold) VALUES ('web', 1, 10), ('web', 2, 20);";

constexpr const char* kDeviceClassTree = "Network [1]\n"
                                         "Device [0]\n"
                                         "  Servers [7]\n"
                                         "    web [7]\n"
                                         "    mail [7]\n"
                                         "  Printers [15]\n"
                                         "    lp [15]\n"
                                         "  uplink [19]\n"
                                         "Log [2]\n";

// Every node as its path from the top ("Device/Servers/web [7]"), sorted:
// the same tree whatever order its nodes were inserted in.
inline std::vector<std::string> TreePaths(const FakeExplorerTree& tree)
{
    std::vector<std::string> paths;
    struct Walker {
        const FakeExplorerTree& tree;
        std::vector<std::string>& paths;
        void Walk(ExplorerTreeItem parent, const std::string& prefix)
        {
            for (const FakeExplorerTree::Node* node : tree.Children(parent)) {
                const std::string path = prefix + node->text;
                paths.push_back(path + " [" + std::to_string(node->image) + "]");
                Walk(node->id, path + "/");
            }
        }
    };
    Walker{tree, paths}.Walk(kNoTreeItem, "");
    std::sort(paths.begin(), paths.end());
    return paths;
}

// Every entry of a map as "name -> item name: record name, class, events
// (kind/threshold/owner ...)", in name order.
inline std::string DescribeMap(const ApplicationState::NameMap& map)
{
    std::string out;
    for (const auto& [name, item] : map) {
        out += name + " -> " + item->GetName() + ":";
        if (const CCfgDevice* device = item->GetDevice())
            out += " device " + device->GetName() + " class '" + device->GetDeviceClass() + "'";
        else if (const CCfgClass* deviceClass = item->GetClass())
            out += " class " + deviceClass->GetName();
        else
            out += " no record";
        out += " events";
        for (int i = 0; i < item->GetEventCount(); ++i) {
            const CCfgEvent* record = item->GetEvent(i)->GetEventRecord();
            out += " " + std::to_string(record->GetKind()) + "/" + std::to_string(record->GetThreshold());
            if (const auto* deviceEvent = dynamic_cast<const CCfgDeviceEvent*>(record))
                out += "/" + deviceEvent->GetOwnerName();
            else if (const auto* classEvent = dynamic_cast<const CCfgClassEvent*>(record))
                out += "/" + classEvent->GetOwnerName();
        }
        out += "\n";
    }
    return out;
}

// Everything an operation may touch, as text.
struct DocumentState {
    std::string memory;
    std::string database;
};

// A display document of the user interface, with an edit copy of an item
// as the device and class editors make it: its own record and its own
// copies of the event records.
struct EditCopy {
    std::unique_ptr<ExplorerInfo> item;
    std::unique_ptr<CCfgDevice> device;
    std::unique_ptr<CCfgClass> deviceClass;
    std::vector<std::unique_ptr<CCfgEvent>> events;
    FakeDisplayDocument document;
};

class DeviceClassEditTest : public SystemDocTest {
protected:
    void SetUp() override
    {
        SystemDocTest::SetUp();
        Sql(kDeviceClassSql);
        ASSERT_TRUE(Load());
        ASSERT_EQ(Tree().Dump(), kDeviceClassTree);
    }

    std::string Rows(const std::string& select)
    {
        const CommandResult result = Sqlite(DatabaseFile(), select);
        EXPECT_EQ(result.status, 0) << result.output;
        return result.output;
    }
    std::string DeviceRows()
    {
        return Rows("SELECT DEVName || '|' || ClassName || '|' || AddressType || '|' || Address FROM CFGDEVICE "
                    "ORDER BY DEVName;");
    }
    std::string ClassRows() { return Rows("SELECT CLASSNAME || '|' || IconName FROM CFGCLASS ORDER BY CLASSNAME;"); }
    std::string DeviceEventRows()
    {
        return Rows("SELECT DEVICENAME || '|' || Kind || '|' || Threshold FROM CFGDEVICEEVENT ORDER BY DEVICENAME, "
                    "Kind;");
    }
    std::string ClassEventRows()
    {
        return Rows("SELECT CLASSNAME || '|' || Kind || '|' || Threshold FROM CFGCLASSEVENT ORDER BY CLASSNAME, "
                    "Kind;");
    }

    // Makes every insert, update and delete of the table fail.
    void FailWritesTo(const std::string& table)
    {
        Sql(RefusingEveryChange(table, "forced failure"));
    }

    DocumentState State() { return {MemorySnapshot(*m_Doc, *m_Fakes), Dump(DatabaseFile())}; }
    static void ExpectSameState(const DocumentState& before, const DocumentState& after)
    {
        EXPECT_EQ(after.memory, before.memory);
        EXPECT_EQ(after.database, before.database);
    }

    // A second document with fakes of its own loads the store: its tree and
    // maps must be those of the document under test.
    void ExpectReloadAgrees()
    {
        SystemDocFakes fakes;
        CWardlineSystemDoc reloaded(fakes.Services());
        reloaded.SetDatabasePath(m_Folder.string());
        reloaded.SetDatabaseName("config.kvt");
        ASSERT_TRUE(reloaded.LoadConfiguration());
        EXPECT_EQ(TreePaths(fakes.explorer), TreePaths(Tree()));
        EXPECT_EQ(DescribeMap(fakes.application.m_DeviceMap), DescribeMap(App().m_DeviceMap));
        EXPECT_EQ(DescribeMap(fakes.application.m_ClassMap), DescribeMap(App().m_ClassMap));
    }

    ExplorerInfo* Device(const std::string& name)
    {
        auto it = App().m_DeviceMap.find(name);
        return it == App().m_DeviceMap.end() ? nullptr : it->second;
    }
    ExplorerInfo* Class(const std::string& name)
    {
        auto it = App().m_ClassMap.find(name);
        return it == App().m_ClassMap.end() ? nullptr : it->second;
    }
    const FakeExplorerTree::Node* NodeOf(const ExplorerInfo* item)
    {
        return item == nullptr ? nullptr : Tree().Find(item->GetTreeItem());
    }
    std::string ParentText(const ExplorerInfo* item)
    {
        const FakeExplorerTree::Node* node = NodeOf(item);
        if (node == nullptr)
            return "<no node>";
        const FakeExplorerTree::Node* parent = Tree().Find(node->parent);
        return parent == nullptr ? "<top>" : parent->text;
    }
    std::vector<std::string> DatabaseErrorTags() { return Messages().m_DatabaseErrorTags; }

    // An editor's copy of a device or class item (record and events copied).
    std::unique_ptr<EditCopy> EditCopyOf(const ExplorerInfo& stored)
    {
        auto copy = std::make_unique<EditCopy>();
        copy->item = std::make_unique<ExplorerInfo>();
        copy->item->SetName(stored.GetName());
        copy->item->SetKind(stored.GetKind());
        copy->item->SetSecondKind(stored.GetSecondKind());
        copy->item->SetImage(stored.GetImage());
        copy->item->SetTreeItem(stored.GetTreeItem());
        EventInfo::ConfigObject object;
        if (const CCfgDevice* device = stored.GetDevice()) {
            copy->device = std::make_unique<CCfgDevice>();
            copy->device->CopyAll(*device);
            copy->item->SetRecord(copy->device.get());
            copy->document.m_Device = copy->device.get();
            object = copy->device.get();
        } else if (const CCfgClass* deviceClass = stored.GetClass()) {
            copy->deviceClass = std::make_unique<CCfgClass>();
            copy->deviceClass->CopyAll(*deviceClass);
            copy->item->SetRecord(copy->deviceClass.get());
            copy->document.m_Class = copy->deviceClass.get();
            object = copy->deviceClass.get();
        }
        for (int i = 0; i < stored.GetEventCount(); ++i) {
            const EventInfo* entry = stored.GetEvent(i);
            std::unique_ptr<CCfgEvent> record;
            if (const auto* deviceEvent = dynamic_cast<const CCfgDeviceEvent*>(entry->GetEventRecord()))
                record = std::make_unique<CCfgDeviceEvent>(*deviceEvent);
            else if (const auto* classEvent = dynamic_cast<const CCfgClassEvent*>(entry->GetEventRecord()))
                record = std::make_unique<CCfgClassEvent>(*classEvent);
            auto copied = std::make_unique<EventInfo>(*entry);
            copied->SetEventRecord(record.get());
            copied->SetConfigObject(object);
            copy->item->AddEvent(std::move(copied));
            copy->events.push_back(std::move(record));
        }
        copy->document.m_EditItem = copy->item.get();
        copy->document.m_Item = const_cast<ExplorerInfo*>(&stored);
        return copy;
    }
};

// A store that refuses the write: nothing changes in memory, store or tree,
// and the database-error box names the operation.
struct RefusedCase {
    const char* name;
    const char* table;
    // Run before the store is made to refuse (memory-only preparation).
    std::function<void(CWardlineSystemDoc&)> prepare;
    // The operation; its result.
    std::function<bool(CWardlineSystemDoc&, ApplicationState&)> operation;
    const char* tag;
};

inline void PrintTo(const RefusedCase& c, std::ostream* out) { *out << c.name; }

class RefusedEditTest : public DeviceClassEditTest, public ::testing::WithParamInterface<RefusedCase> {
protected:
    void RunRefusedCase(const RefusedCase& c)
    {
        if (c.prepare)
            c.prepare(*m_Doc);
        FailWritesTo(c.table);
        Messages().Clear();
        const DocumentState before = State();
        const int unregistered = m_Fakes->events.m_UnregisterCalls;
        const std::size_t opened = m_Fakes->views.m_Opened.size();

        EXPECT_FALSE(c.operation(*m_Doc, App()));
        ExpectSameState(before, State());
        EXPECT_EQ(DatabaseErrorTags(), std::vector<std::string>{c.tag});
        ASSERT_EQ(Messages().m_Texts.size(), 1u);
        EXPECT_EQ(Messages().m_Texts[0], std::string("Database access error. ") + c.tag + "  : forced failure");
        EXPECT_EQ(m_Fakes->events.m_UnregisterCalls, unregistered);
        EXPECT_TRUE(m_Fakes->events.m_Registered.empty());
        EXPECT_TRUE(m_Fakes->shortcuts.m_Removed.empty());
        EXPECT_EQ(m_Fakes->views.m_Opened.size(), opened);
        // Every mapped item is live and still shows the record of its name.
        for (const auto& [name, item] : App().m_DeviceMap) {
            EXPECT_EQ(item->GetDevice()->GetName(), name);
            EXPECT_TRUE(item->IsLive()) << name;
        }
        for (const auto& [name, item] : App().m_ClassMap) {
            EXPECT_EQ(item->GetClass()->GetName(), name);
            EXPECT_TRUE(item->IsLive()) << name;
        }
    }
};

} // namespace config_test
