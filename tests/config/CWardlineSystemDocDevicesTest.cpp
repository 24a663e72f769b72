// Editing operations of devices on a loaded configuration: after each one
// memory, store (reloaded by a second document) and the explorer agree; a
// store that refuses the write leaves all three as they were and shows the
// database-error box with the operation's tag; names in use are refused.
#include "DeviceClassEditTest.h"

#include <set>
#include <variant>

namespace config_test {
namespace {

const std::string kNameInUse = "Name is already in use. Enter a new name.";

using DeviceEditTest = DeviceClassEditTest;

// Two marks set a shown host apart from a configured one: its record is new, having no row, and
// its item is temporary. Storing the device has to clear both, as the test of AddDevice below
// checks.
TEST_F(DeviceEditTest, UnsavedDeviceIsShownButNeverStored)
{
    const std::string rowsBefore = DeviceRows();
    ExplorerInfo* item = m_Doc->CreateUnsavedDevice("10.0.0.9");
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->IsTemporary());
    EXPECT_EQ(Device("10.0.0.9"), item);
    ASSERT_NE(item->GetDevice(), nullptr);
    EXPECT_TRUE(item->GetDevice()->IsNew());
    EXPECT_EQ(item->GetTreeItem(), kNoTreeItem);
    EXPECT_EQ(DeviceRows(), rowsBefore);

    // Names in use and the empty name give none and change nothing.
    const DocumentState before = State();
    EXPECT_EQ(m_Doc->CreateUnsavedDevice("web"), nullptr);
    // The device just made holds its name in the map although it has no row, so a second one of
    // that name is refused.
    EXPECT_EQ(m_Doc->CreateUnsavedDevice("10.0.0.9"), nullptr);
    EXPECT_EQ(m_Doc->CreateUnsavedDevice(""), nullptr);
    ExpectSameState(before, State());

    // Its display closes: record, list and map entry go, the store is not
    // touched and the item points at nothing.
    m_Doc->DiscardDevice(*item->GetDevice());
    EXPECT_EQ(Device("10.0.0.9"), nullptr);
    // The item outlives its record, so it can still be asked and must answer with null instead of
    // a dangling pointer.
    EXPECT_EQ(item->GetDevice(), nullptr);
    // Four are the loaded devices lp, mail, uplink and web.
    EXPECT_EQ(m_Doc->GetDevices().size(), 4u);
    EXPECT_EQ(DeviceRows(), rowsBefore);
}

// Both forms write the row before they return, which clears the record's new mark. They differ in
// what they return and in the node and window that CreateNewDevice adds.
TEST_F(DeviceEditTest, NewDevicesAreStoredAtOnce)
{
    struct Case {
        const char* name;
        const char* className;
        bool open; // CreateNewDevice (opens the configuration window) or the quiet form
        // Name expected in map, item, record and row; it differs from the one asked for when a
        // character is replaced, as "rack/1" becomes "rack-1".
        const char* key;
    };
    const Case cases[] = {
        {"db", "Servers", false, "db"},
        {"probe", "", true, "probe"},
        // A "/" is stored as "-", and the map holds the stored name.
        {"rack/1", "", false, "rack-1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExplorerInfo* item = nullptr;
        if (c.open) {
            EXPECT_TRUE(m_Doc->CreateNewDevice(c.name, c.className));
            item = Device(c.key);
            ASSERT_NE(item, nullptr);
            // The window is noted by kind and stored name, so "probe" gives "device:probe".
            EXPECT_EQ(m_Fakes->views.m_Opened.back(), std::string("device:") + c.key);
        } else {
            item = m_Doc->CreateNewDeviceQuiet(c.name, c.className);
            ASSERT_NE(item, nullptr);
            EXPECT_EQ(Device(c.key), item);
        }
        EXPECT_EQ(item->GetName(), c.key);
        EXPECT_EQ(item->GetDevice()->GetName(), c.key);
        EXPECT_EQ(item->GetDevice()->GetDeviceClass(), c.className);
        // Stored, so a later cut removes its row.
        EXPECT_FALSE(item->GetDevice()->IsNew());
        // The quiet form leaves the node to its callers; the new device of
        // a configuration window is in the explorer before the window opens
        // (and stays there when it is cancelled).
        if (c.open)
            EXPECT_NE(item->GetTreeItem(), kNoTreeItem);
        else
            EXPECT_EQ(item->GetTreeItem(), kNoTreeItem);
        // Rows read name, class, address type, address. A new device starts with type 2, so "db"
        // is found as "db|Servers|2|".
        EXPECT_NE(DeviceRows().find(std::string(c.key) + "|" + c.className + "|2|"), std::string::npos);
    }
    EXPECT_TRUE(Messages().m_Texts.empty());

    // A name in use: none, no message, nothing stored or opened.
    const DocumentState before = State();
    const std::size_t opened = m_Fakes->views.m_Opened.size();
    EXPECT_EQ(m_Doc->CreateNewDeviceQuiet("web", ""), nullptr);
    // "db" was made by the first round of the loop above: a device created since loading blocks
    // its name just like a loaded one.
    EXPECT_FALSE(m_Doc->CreateNewDevice("db", ""));
    EXPECT_EQ(m_Doc->CreateNewDeviceQuiet("", ""), nullptr);
    ExpectSameState(before, State());
    EXPECT_EQ(m_Fakes->views.m_Opened.size(), opened);
    EXPECT_TRUE(Messages().m_Texts.empty());
}

// Name and class come from the first two arguments; address, description and report membership
// come from the record passed third.
TEST_F(DeviceEditTest, CopiedDeviceTakesTheSourcesFieldsButNotItsName)
{
    CCfgDevice* web = Device("web")->GetDevice();
    // Changed in memory alone and not saved, so the copy can get this text just from the record,
    // not from web's row.
    web->SetDescription("front end");
    web->SetReportMember(2, true);
    ExplorerInfo* item = m_Doc->CreateNewDeviceQuiet("web2", "Printers", web);
    ASSERT_NE(item, nullptr);
    const CCfgDevice* copy = item->GetDevice();
    EXPECT_EQ(copy->GetName(), "web2");
    EXPECT_EQ(copy->GetDeviceClass(), "Printers");
    EXPECT_EQ(copy->GetAddress(), "10.0.0.5");
    EXPECT_EQ(copy->GetDescription(), "front end");
    EXPECT_TRUE(copy->IsReportMember(2));
    EXPECT_EQ(Rows("SELECT Description FROM CFGDEVICE WHERE DEVName = 'web2';"), "front end\n");
}

// The name is the address behind "MAC-", or behind "LOCAL MAC-" when the local flag is set.
// Whether such a device exists already is decided by the address, not by that name.
TEST_F(DeviceEditTest, MacDevicesAreNamedAfterTheirAddressAndMadeOnce)
{
    struct Case {
        const char* mac;
        const char* className;
        bool local;
        const char* name;
        // Text of the node it should hang under; "Device" is the root used for a device without a
        // class.
        const char* parent;
    };
    const Case cases[] = {
        {"00:0c:29:aa:bb:cc", "", true, "LOCAL MAC-00:0c:29:aa:bb:cc", "Device"},
        {"00:0c:29:aa:bb:cd", "", false, "MAC-00:0c:29:aa:bb:cd", "Device"},
        // Shown under the class it is stored with, as a reload shows it.
        {"00:0c:29:aa:bb:ce", "Printers", false, "MAC-00:0c:29:aa:bb:ce", "Printers"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Unlike the quiet form this also puts the device into the tree, so its parent can be
        // checked straight away.
        ASSERT_TRUE(m_Doc->CreateNewMACDevice(c.mac, c.className, c.local));
        ExplorerInfo* item = Device(c.name);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->GetDevice()->GetAddressType(), CCfgDevice::kAddressMac);
        EXPECT_EQ(item->GetDevice()->GetAddress(), c.mac);
        EXPECT_EQ(ParentText(item), c.parent);
        EXPECT_NE(DeviceRows().find(std::string(c.name) + "|" + c.className + "|1|" + c.mac), std::string::npos);
    }
    // The address of a MAC device already configured (lp's among them), as
    // local or not, makes nothing.
    const DocumentState before = State();
    // With the flag turned round the name would be "MAC-" instead of "LOCAL MAC-" and still free;
    // only comparing addresses stops the second device.
    EXPECT_FALSE(m_Doc->CreateNewMACDevice("00:0c:29:aa:bb:cc", "", false));
    EXPECT_FALSE(m_Doc->CreateNewMACDevice("00:0c:29:aa:bb:cd", "", true));
    // lp is not named after its address, so a search by either built name would miss it.
    EXPECT_FALSE(m_Doc->CreateNewMACDevice("00:11:22:33:44:55", "", true));
    EXPECT_FALSE(m_Doc->CreateNewMACDevice("", "", true));
    ExpectSameState(before, State());
    EXPECT_TRUE(Messages().m_Texts.empty());
    ExpectReloadAgrees();
}

// An unsaved device gathers its class, picture and events in memory, and AddDevice then stores
// them together, registers the events and hangs the node under the class.
TEST_F(DeviceEditTest, UnsavedDeviceWithAnEventIsAdded)
{
    ExplorerInfo* item = m_Doc->CreateUnsavedDevice("nas");
    ASSERT_NE(item, nullptr);
    CCfgDevice* device = item->GetDevice();
    device->SetDeviceClass("Servers");
    device->SetIconName("LANDisk");
    FakeDisplayDocument document;
    document.m_Device = device;
    // The new event goes onto this item, so AddDevice finds it there.
    document.m_EditItem = item;
    EventInfo* entry = m_Doc->CreateDeviceEvent(document, 5);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->GetObjectType(), EventInfo::kObjectDevice);
    EXPECT_EQ(entry->GetKind(), 5);
    EXPECT_EQ(std::get<CCfgDevice*>(entry->GetConfigObject()), device);
    ASSERT_EQ(item->GetEventCount(), 1);
    // Nothing is stored before the device is added.
    EXPECT_EQ(DeviceEventRows(), "web|1|10\nweb|2|20\n");

    ASSERT_TRUE(m_Doc->AddDevice(*item));
    // The item already belonged to the document, so AddDevice keeps it together with its event
    // entry.
    EXPECT_EQ(Device("nas"), item);
    EXPECT_FALSE(item->IsTemporary());
    EXPECT_FALSE(device->IsNew());
    EXPECT_EQ(ParentText(item), "Servers");
    // The picture follows the icon name set before the add: "LANDisk" gives image 16.
    EXPECT_EQ(NodeOf(item)->image, 16);
    EXPECT_EQ(item->GetEvent(0), entry);
    // Device events are handed to the event handling when the device is added, whereas class
    // events are not.
    EXPECT_EQ(m_Fakes->events.m_Registered.count(entry), 1u);
    EXPECT_NE(DeviceRows().find("nas|Servers|2|"), std::string::npos);
    EXPECT_EQ(DeviceEventRows(), "nas|5|0\nweb|1|10\nweb|2|20\n");
    EXPECT_TRUE(Messages().m_Texts.empty());
    ExpectReloadAgrees();
}

TEST_F(DeviceEditTest, EditedDeviceReplacesTheStoredOne)
{
    // The device editor's commit: the stored device goes, its edited copy
    // (renamed, moved to another class, one event more) is added.
    ExplorerInfo* web = Device("web");
    auto edit = EditCopyOf(*web);
    edit->device->SetName("www");
    edit->device->SetDeviceClass("Printers");
    edit->item->SetName("www");
    ASSERT_NE(m_Doc->CreateDeviceEvent(edit->document, 7), nullptr);
    // Two events come from the stored device and one was made in the editor.
    ASSERT_EQ(edit->item->GetEventCount(), 3);

    // The deletion has to come first: an edited copy that keeps its name would otherwise be
    // refused by AddDevice, as the old device still holds that name.
    ASSERT_TRUE(m_Doc->DeleteDevice(*web->GetDevice()));
    ASSERT_TRUE(m_Doc->AddDevice(*edit->item));
    ExplorerInfo* www = Device("www");
    ASSERT_NE(www, nullptr);
    EXPECT_EQ(ParentText(www), "Printers");
    EXPECT_EQ(www->GetEventCount(), 3);
    EXPECT_EQ(DeviceEventRows(), "www|1|10\nwww|2|20\nwww|7|0\n");
    EXPECT_EQ(m_Fakes->events.m_Registered.size(), 3u);

    // The document holds its own copies: the editor's objects can go.
    const std::string map = DescribeMap(App().m_DeviceMap);
    // Frees the editor's item and record; a map entry that still reached into them would be read
    // after its end in the next line.
    edit.reset();
    EXPECT_EQ(DescribeMap(App().m_DeviceMap), map);
    ExpectReloadAgrees();
}

// The device editor's commit in one step: the stored device is replaced by
// the edited copy (renamed or not, moved or not, with one event more).
struct ReplaceCase {
    const char* name;
    // Equal to "web" when the name is kept, which decides whether the old name must be gone
    // afterwards.
    const char* newName;
    const char* className;
    // Expected parent node; an empty className means the root "Device".
    const char* parent;
};

class ReplaceDeviceTest : public DeviceClassEditTest, public ::testing::WithParamInterface<ReplaceCase> {
protected:
    // Registers the item's events as the event handling would.
    void Register(ExplorerInfo& item)
    {
        for (int i = 0; i < item.GetEventCount(); ++i)
            m_Fakes->events.RegisterEvent(*item.GetEvent(i));
    }
};

// ReplaceDevice takes the live item and the edited copy and returns a third item with a record of
// its own. What referred to the old item, such as shortcuts, the report list, the event
// registration and the map, has to be moved over to that one.
TEST_P(ReplaceDeviceTest, EditedCopyTakesTheStoredDevicesPlace)
{
    const ReplaceCase& c = GetParam();
    const std::string newName = c.newName;
    ExplorerInfo* web = Device("web");
    ExplorerInfo* mail = Device("mail");
    ExplorerInfo* lp = Device("lp");
    // Loading alone does not register the events in this fixture; with these two registered, the
    // replacement has something to take back.
    Register(*web);
    web->SetViewSettingsLoaded(true);
    // One switch is turned off and the others are left as they were, so both a lost setting and a
    // blanket reset would show on the new item.
    web->SetHostViewEnabled(false);
    CCfgDevice* old = web->GetDevice();
    // Set before the copy is taken, so it has to come through twice: into the editor's copy and
    // from there into the new record.
    old->SetReportMember(1, true);
    m_Doc->GetReportList().push_back(std::make_unique<CCfgReport>());
    // web stands in the middle, so an entry that is dropped and then appended at the end would be
    // noticed as well as a lost one.
    m_Doc->GetReportList().back()->GetItemList() = {mail, web, lp};

    ExplorerInfo copy;
    // CopyFrom gives the copy a record of its own, so the edits below do not reach the stored
    // device before ReplaceDevice.
    copy.CopyFrom(*web);
    copy.GetDevice()->SetName(newName);
    copy.GetDevice()->SetDeviceClass(c.className);
    copy.GetDevice()->SetDescription("changed");
    copy.SetName(newName);
    FakeDisplayDocument document;
    document.m_Device = copy.GetDevice();
    document.m_EditItem = &copy;
    ASSERT_NE(m_Doc->CreateDeviceEvent(document, 7), nullptr);

    ExplorerInfo* item = m_Doc->ReplaceDevice(*web, copy);
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(Messages().m_Texts.empty());
    EXPECT_NE(item, web);
    EXPECT_NE(item->GetDevice(), copy.GetDevice());
    EXPECT_EQ(Device(newName), item);
    // When the name is kept, the lookup rightly finds the new item, so absence is checked after a
    // rename only.
    if (newName != "web") {
        EXPECT_EQ(Device("web"), nullptr);
    }
    EXPECT_EQ(ParentText(item), c.parent);
    EXPECT_EQ(item->GetDevice()->GetDescription(), "changed");
    EXPECT_FALSE(item->GetDevice()->IsNew());
    EXPECT_TRUE(item->GetDevice()->IsReportMember(1));
    // The windows' view switches stay.
    EXPECT_TRUE(item->AreViewSettingsLoaded());
    EXPECT_FALSE(item->IsHostViewEnabled());
    EXPECT_TRUE(item->IsTrendViewEnabled());

    // The old item lives on, out of everything and with no record.
    EXPECT_FALSE(web->IsLive());
    // std::monostate is the variant's empty state: the old item has no record left to point at.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(web->GetRecord()));
    EXPECT_EQ(web->GetEventCount(), 0);
    // Its shortcuts follow the new item.
    EXPECT_TRUE(m_Fakes->shortcuts.m_Removed.empty());
    using Replaced = std::pair<const ExplorerInfo*, const ExplorerInfo*>;
    EXPECT_EQ(m_Fakes->shortcuts.m_Replaced, (std::vector<Replaced>{{web, item}}));
    // The report keeps the device, in its place.
    EXPECT_EQ(m_Doc->GetReportList().back()->GetItemList(), (std::vector<ExplorerInfo*>{mail, item, lp}));
    // One device went and one came, so the count stays at four.
    EXPECT_EQ(m_Doc->GetDevices().size(), 4u);

    // The events go with it, each registered once and pointing at the new
    // record.
    ASSERT_EQ(item->GetEventCount(), 3);
    // Compared below with the whole set of registrations, so an old entry left behind shows up as
    // well as a new one that was missed.
    std::set<const EventInfo*> entries;
    for (int i = 0; i < 3; ++i) {
        const EventInfo* entry = item->GetEvent(i);
        entries.insert(entry);
        EXPECT_EQ(std::get<CCfgDevice*>(entry->GetConfigObject()), item->GetDevice());
        // The entry hands out its record by a base type shared with class events; the cast also
        // proves that this one is a device event.
        const auto* record = dynamic_cast<const CCfgDeviceEvent*>(entry->GetEventRecord());
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->GetOwnerName(), newName);
        EXPECT_FALSE(record->IsNew());
    }
    EXPECT_EQ(m_Fakes->events.m_Registered, entries);
    // Two calls for the two events web had. The third event was made on the copy and had no
    // registration to withdraw.
    EXPECT_EQ(m_Fakes->events.m_UnregisterCalls, 2);
    EXPECT_EQ(m_Doc->GetDeviceEvents().size(), 3u);

    const std::string stored = DeviceRows();
    EXPECT_NE(stored.find(newName + "|" + c.className + "|2|10.0.0.5"), std::string::npos) << stored;
    if (newName != "web") {
        // The separator belongs to the search text: "web|" cannot match a longer name such as
        // "web2|".
        EXPECT_EQ(stored.find("web|"), std::string::npos) << stored;
    }
    // The events of kinds 1 and 2 keep their thresholds 10 and 20 under the new owner's name; kind
    // 7 was added without one and gets 0.
    EXPECT_EQ(DeviceEventRows(), newName + "|1|10\n" + newName + "|2|20\n" + newName + "|7|0\n");
    EXPECT_EQ(Rows("SELECT Description FROM CFGDEVICE WHERE DEVName = '" + newName + "';"), "changed\n");

    // The document holds its own copies: the editor's copy can go.
    const std::string map = DescribeMap(App().m_DeviceMap);
    // Frees the copy's record and events while the document stays in use, so a map entry still
    // pointing at them would come to light in the second description.
    copy.DeleteRecords();
    EXPECT_EQ(DescribeMap(App().m_DeviceMap), map);
    ExpectReloadAgrees();
}

// The three ways through a commit: nothing moves, name and class both change, or the device leaves
// its class and lands under the root.
const ReplaceCase kReplaceCases[] = {
    {"KeepingItsName", "web", "Servers", "Servers"},
    {"RenamedIntoAnotherClass", "www", "Printers", "Printers"},
    {"RenamedOutOfItsClass", "gateway", "", "Device"},
};

// The name field ends the test name, for example
// "Devices/ReplaceDeviceTest.EditedCopyTakesTheStoredDevicesPlace/KeepingItsName".
INSTANTIATE_TEST_SUITE_P(Devices, ReplaceDeviceTest, ::testing::ValuesIn(kReplaceCases),
                         [](const ::testing::TestParamInfo<ReplaceCase>& info) {
                             return std::string(info.param.name);
                         });

// A device that was merely shown has no row to delete, so its commit comes down to writing the new
// one, and the entry under the shown name goes.
TEST_F(DeviceEditTest, ShownDeviceIsStoredByTheEditorsCommit)
{
    ExplorerInfo* shown = m_Doc->CreateUnsavedDevice("10.0.0.9");
    ASSERT_NE(shown, nullptr);
    ExplorerInfo copy;
    copy.CopyFrom(*shown);
    copy.GetDevice()->SetName("nas");
    copy.GetDevice()->SetAddressType(CCfgDevice::kAddressIp);
    copy.GetDevice()->SetAddress("10.0.0.9");
    copy.SetName("nas");

    ExplorerInfo* item = m_Doc->ReplaceDevice(*shown, copy);
    ASSERT_NE(item, nullptr);
    EXPECT_FALSE(item->IsTemporary());
    EXPECT_EQ(Device("nas"), item);
    EXPECT_EQ(Device("10.0.0.9"), nullptr);
    EXPECT_EQ(ParentText(item), "Device");
    EXPECT_EQ(DeviceRows(), "lp|Printers|1|00:11:22:33:44:55\nmail|Servers|2|10.0.0.6\nnas||2|10.0.0.9\n"
                            "uplink||2|10.0.0.1\nweb|Servers|2|10.0.0.5\n");
    ExpectReloadAgrees();
}

TEST_F(DeviceEditTest, ReplacingUnderANameInUseIsRefused)
{
    ExplorerInfo* web = Device("web");
    // "mail" belongs to another configured device and "" is no name at all; both end in the same
    // message.
    for (const char* name : {"mail", ""}) {
        SCOPED_TRACE(name);
        Messages().Clear();
        ExplorerInfo copy;
        copy.CopyFrom(*web);
        copy.GetDevice()->SetName(name);
        const DocumentState before = State();
        EXPECT_EQ(m_Doc->ReplaceDevice(*web, copy), nullptr);
        ExpectSameState(before, State());
        EXPECT_EQ(Messages().m_Texts, std::vector<std::string>{kNameInUse});
        EXPECT_TRUE(m_Fakes->shortcuts.m_Removed.empty());
    }
    // A name held only by a shown, unconfigured host is free.
    ASSERT_NE(m_Doc->CreateUnsavedDevice("10.0.0.9"), nullptr);
    ExplorerInfo copy;
    copy.CopyFrom(*web);
    copy.GetDevice()->SetName("10.0.0.9");
    // CreateUnsavedDevice would refuse this name. The commit accepts it because the host holding
    // it is temporary and has no row.
    EXPECT_NE(m_Doc->ReplaceDevice(*web, copy), nullptr);
}

// A store that refuses one step of the commit: the old rows come back, the
// new ones are not written, and memory (lists, map, tree, the events and
// their registration) is as it was.
struct RefusedReplaceCase {
    const char* name;
    // The SQL operation that the trigger turns down on the table below, so deleting the old rows
    // and writing the new ones can fail separately.
    const char* change;
    const char* table;
    bool shown; // the edited device is a shown, never stored one
    // The number tells the steps apart: (1) is the removal of the old rows, (2) the writing of the
    // new ones.
    const char* tag;
};

class RefusedReplaceTest : public DeviceClassEditTest, public ::testing::WithParamInterface<RefusedReplaceCase> {};

TEST_P(RefusedReplaceTest, ChangesNothing)
{
    const RefusedReplaceCase& c = GetParam();
    ExplorerInfo* device = c.shown ? m_Doc->CreateUnsavedDevice("10.0.0.9") : Device("web");
    ASSERT_NE(device, nullptr);
    // A shown device has no events, so the loop does nothing in that case.
    for (int i = 0; i < device->GetEventCount(); ++i)
        m_Fakes->events.RegisterEvent(*device->GetEvent(i));
    // Set after the preparation, so that ReplaceDevice is the first to run into the refusal.
    Sql(RefusingTrigger(c.change, c.table));
    // The lambda reports success as true. It makes its own copy, so the stored device is not
    // edited and a difference afterwards can come only from ReplaceDevice.
    ExpectRefusedOperation(
        DatabaseFile(), *m_Doc, *m_Fakes, true,
        [&] {
            ExplorerInfo copy;
            copy.CopyFrom(*device);
            copy.GetDevice()->SetName("www");
            return m_Doc->ReplaceDevice(*device, copy) != nullptr;
        },
        c.tag);
    EXPECT_TRUE(m_Fakes->shortcuts.m_Removed.empty());
    // It has to be the same item under the same name, not one rebuilt after the failure.
    EXPECT_EQ(Device(c.shown ? "10.0.0.9" : "web"), device);
    EXPECT_TRUE(device->IsLive());
}

// When step (2) fails, the old rows have already been deleted, so the rollback must bring them
// back. The shown device appears once, with step (2), because it has no old rows whose deletion
// could be refused.
const RefusedReplaceCase kRefusedReplaceCases[] = {
    {"OldRowNotDeleted", "DELETE", "CFGDEVICE", false, "ReplaceDevice(1)"},
    {"OldEventRowsNotDeleted", "DELETE", "CFGDEVICEEVENT", false, "ReplaceDevice(1)"},
    {"NewRowNotWritten", "INSERT", "CFGDEVICE", false, "ReplaceDevice(2)"},
    {"NewEventRowsNotWritten", "INSERT", "CFGDEVICEEVENT", false, "ReplaceDevice(2)"},
    {"ShownDeviceNotWritten", "INSERT", "CFGDEVICE", true, "ReplaceDevice(2)"},
};

INSTANTIATE_TEST_SUITE_P(Devices, RefusedReplaceTest, ::testing::ValuesIn(kRefusedReplaceCases),
                         [](const ::testing::TestParamInfo<RefusedReplaceCase>& info) {
                             return std::string(info.param.name);
                         });

// The map still files the item under "probe" while its record says "mail", so AddDevice has to
// check the record's name and not the key.
TEST_F(DeviceEditTest, AddingUnderANameInUseIsRefused)
{
    ExplorerInfo* item = m_Doc->CreateUnsavedDevice("probe");
    ASSERT_NE(item, nullptr);
    item->GetDevice()->SetName("mail");
    const DocumentState before = State();
    EXPECT_FALSE(m_Doc->AddDevice(*item));
    ExpectSameState(before, State());
    ASSERT_EQ(Messages().m_Texts.size(), 1u);
    EXPECT_EQ(Messages().m_Texts[0], kNameInUse);
}

TEST_F(DeviceEditTest, DeletedDeviceLeavesNothingPointingAtIt)
{
    ExplorerInfo* web = Device("web");
    const EventInfo* first = web->GetEvent(0);
    // Only the first of web's two events is registered, so the deletion also meets one that is
    // unknown to the event handling.
    m_Fakes->events.m_Registered.insert(first);
    m_Doc->GetReportList().push_back(std::make_unique<CCfgReport>());
    m_Doc->GetReportList().back()->GetItemList() = {web, Device("mail")};

    ASSERT_TRUE(m_Doc->DeleteDevice(*web->GetDevice()));
    EXPECT_EQ(Device("web"), nullptr);
    EXPECT_FALSE(web->IsLive());
    EXPECT_EQ(web->GetDevice(), nullptr);
    EXPECT_EQ(web->GetEventCount(), 0);
    EXPECT_TRUE(m_Fakes->events.m_Registered.empty());
    // Its shortcuts stay, pointing at an item that is no longer live.
    EXPECT_TRUE(m_Fakes->shortcuts.m_Removed.empty());
    // web leaves the report's list and mail stays in it; a pointer left behind would lead to an
    // item without a record.
    EXPECT_EQ(m_Doc->GetReportList().back()->GetItemList(), std::vector<ExplorerInfo*>{Device("mail")});
    EXPECT_EQ(m_Doc->GetDevices().size(), 3u);
    // web is the one loaded device with events, so removing it empties the list and the table.
    EXPECT_TRUE(m_Doc->GetDeviceEvents().empty());
    EXPECT_EQ(DeviceRows().find("web|"), std::string::npos);
    EXPECT_EQ(DeviceEventRows(), "");
    // Two spaces of indent stand for one level. Servers stays in the tree with mail under it
    // although web is gone.
    EXPECT_EQ(Tree().Dump(), "Network [1]\n"
                             "Device [0]\n"
                             "  Servers [7]\n"
                             "    mail [7]\n"
                             "  Printers [15]\n"
                             "    lp [15]\n"
                             "  uplink [19]\n"
                             "Log [2]\n");
    ExpectReloadAgrees();
}

TEST_F(DeviceEditTest, DeletingTheEventsOfADevice)
{
    ExplorerInfo* web = Device("web");
    ASSERT_TRUE(m_Doc->DeleteDeviceEvents(*web));
    EXPECT_EQ(web->GetEventCount(), 0);
    EXPECT_TRUE(m_Doc->GetDeviceEvents().empty());
    // Neither event was registered here, yet each one is taken back: the call does not depend on a
    // registration.
    EXPECT_EQ(m_Fakes->events.m_UnregisterCalls, 2);
    EXPECT_EQ(DeviceEventRows(), "");
    ExpectReloadAgrees();
}

// A class event cannot be shared with a device, since its record is of another type. The copy gets
// a device event record with the device as owner and keeps kind and threshold.
TEST_F(DeviceEditTest, ClassEventsAreCopiedToADeviceInMemoryOnly)
{
    ExplorerInfo* uplink = Device("uplink");
    m_Doc->CopyClassEventsToDevice(*uplink, *Class("Servers"));
    ASSERT_EQ(uplink->GetEventCount(), 1);
    const EventInfo* entry = uplink->GetEvent(0);
    EXPECT_EQ(entry->GetObjectType(), EventInfo::kObjectDevice);
    EXPECT_EQ(entry->GetKind(), Class("Servers")->GetEvent(0)->GetKind());
    EXPECT_EQ(std::get<CCfgDevice*>(entry->GetConfigObject()), uplink->GetDevice());
    const auto* record = dynamic_cast<const CCfgDeviceEvent*>(entry->GetEventRecord());
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->GetOwnerName(), "uplink");
    EXPECT_EQ(record->GetThreshold(), 30);
    // The two events of web and the new one of uplink.
    EXPECT_EQ(m_Doc->GetDeviceEvents().size(), 3u);
    // Memory is ahead of the store at this point, so a reload would not agree and is not compared.
    EXPECT_EQ(DeviceEventRows(), "web|1|10\nweb|2|20\n");
}

TEST_F(DeviceEditTest, CopiedEventsAreStoredForTheTarget)
{
    ExplorerInfo* uplink = Device("uplink");
    // Target first, source second. Unlike the copy from a class, this one writes the rows at once.
    ASSERT_TRUE(m_Doc->CopyDeviceEvents(*uplink, *Device("web")));
    ASSERT_EQ(uplink->GetEventCount(), 2);
    EXPECT_EQ(DeviceEventRows(), "uplink|1|10\nuplink|2|20\nweb|1|10\nweb|2|20\n");
    // A second copy adds to the events the target has.
    ASSERT_TRUE(m_Doc->CopyDeviceEvents(*uplink, *Device("web")));
    EXPECT_EQ(uplink->GetEventCount(), 4);
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM CFGDEVICEEVENT WHERE DEVICENAME = 'uplink';"), "4\n");
    // A source without events: nothing.
    ASSERT_TRUE(m_Doc->CopyDeviceEvents(*uplink, *Device("mail")));
    EXPECT_EQ(uplink->GetEventCount(), 4);
    // Onto itself: each event once more.
    ASSERT_TRUE(m_Doc->CopyDeviceEvents(*Device("web"), *Device("web")));
    EXPECT_EQ(Device("web")->GetEventCount(), 4);
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM CFGDEVICEEVENT WHERE DEVICENAME = 'web';"), "4\n");
    ExpectReloadAgrees();
}

TEST_F(DeviceEditTest, CutAndPasteUnderTheOldName)
{
    ExplorerInfo* web = Device("web");
    CCfgDevice* record = web->GetDevice();
    // Registered by hand so that the cut has something to withdraw.
    for (int i = 0; i < web->GetEventCount(); ++i)
        m_Fakes->events.RegisterEvent(*web->GetEvent(i));
    ASSERT_TRUE(m_Doc->DeleteDeviceDBOnly(*record));
    // Its events are watched no longer.
    EXPECT_TRUE(m_Fakes->events.m_Registered.empty());
    EXPECT_EQ(m_Fakes->events.m_UnregisterCalls, 2);
    // Gone from store, tree, map and shortcut bars; kept in memory for the
    // paste under the cut name.
    EXPECT_EQ(record->GetName(), "DELxxyyzzDELweb");
    EXPECT_EQ(Device("web"), nullptr);
    EXPECT_FALSE(web->IsLive());
    // Record and events stay on the cut item because PasteDevice copies from it.
    EXPECT_EQ(web->GetDevice(), record);
    EXPECT_EQ(web->GetEventCount(), 2);
    EXPECT_EQ(m_Fakes->shortcuts.m_Removed, std::vector<const ExplorerInfo*>{web});
    EXPECT_EQ(DeviceRows().find("web|"), std::string::npos);
    EXPECT_EQ(DeviceEventRows(), "");
    ExpectReloadAgrees();

    // The class is passed separately from the source, so a paste can go under another class than
    // the one the device was cut from.
    ExplorerInfo* pasted = m_Doc->PasteDevice(*web, "web", "Servers");
    ASSERT_NE(pasted, nullptr);
    EXPECT_EQ(Device("web"), pasted);
    EXPECT_NE(pasted->GetDevice(), record);
    EXPECT_EQ(pasted->GetDevice()->GetName(), "web");
    EXPECT_EQ(ParentText(pasted), "Servers");
    ASSERT_EQ(pasted->GetEventCount(), 2);
    for (int i = 0; i < 2; ++i) {
        const auto* event = dynamic_cast<const CCfgDeviceEvent*>(pasted->GetEvent(i)->GetEventRecord());
        ASSERT_NE(event, nullptr);
        EXPECT_EQ(event->GetOwnerName(), "web");
        // The cut item still holds its two events, so the pasted ones must be records of their
        // own.
        EXPECT_NE(event, web->GetEvent(i)->GetEventRecord());
        EXPECT_EQ(std::get<CCfgDevice*>(pasted->GetEvent(i)->GetConfigObject()), pasted->GetDevice());
    }
    EXPECT_NE(DeviceRows().find("web|Servers|2|10.0.0.5"), std::string::npos);
    EXPECT_EQ(DeviceEventRows(), "web|1|10\nweb|2|20\n");
    EXPECT_TRUE(Messages().m_Texts.empty());
    ExpectReloadAgrees();

    // The pasted device is stored: it can be cut and deleted in turn.
    ASSERT_TRUE(m_Doc->DeleteDeviceDBOnly(*pasted->GetDevice()));
    EXPECT_EQ(DeviceRows().find("web|"), std::string::npos);
}

TEST_F(DeviceEditTest, CopyPasteAndDeleteOfADevice)
{
    ExplorerInfo* web = Device("web");
    // The source is still live, so the same call that ends a cut has to leave web with its name,
    // class and events.
    ExplorerInfo* copy = m_Doc->PasteDevice(*web, "web2", "Printers");
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(ParentText(copy), "Printers");
    EXPECT_EQ(copy->GetDevice()->GetDeviceClass(), "Printers");
    EXPECT_EQ(DeviceEventRows(), "web|1|10\nweb|2|20\nweb2|1|10\nweb2|2|20\n");
    // The source keeps its own events.
    EXPECT_EQ(web->GetEventCount(), 2);
    ExpectReloadAgrees();

    // A pasted name in use, or none: string 206, nothing made.
    const DocumentState before = State();
    // "web2" is the copy just pasted, "mail" a loaded device. Clearing the messages first makes
    // each name bring its own box.
    for (const char* name : {"web2", "mail", ""}) {
        Messages().Clear();
        EXPECT_EQ(m_Doc->PasteDevice(*web, name, ""), nullptr);
        EXPECT_EQ(Messages().m_Texts, std::vector<std::string>{kNameInUse});
    }
    ExpectSameState(before, State());

    ASSERT_TRUE(m_Doc->DeleteDevice(*copy->GetDevice()));
    // Copy and source are deleted one after the other; the list ends up empty only if each
    // deletion took the events of its own device.
    ASSERT_TRUE(m_Doc->DeleteDevice(*web->GetDevice()));
    EXPECT_EQ(DeviceEventRows(), "");
    EXPECT_TRUE(m_Doc->GetDeviceEvents().empty());
    ExpectReloadAgrees();
}

// For a record marked new there is nothing to remove from the store. The call counts this as
// success and neither marks the name nor takes the item off the shortcut bars.
TEST_F(DeviceEditTest, CutOfADeviceNeverStoredLeavesItAlone)
{
    ExplorerInfo* item = m_Doc->CreateUnsavedDevice("10.0.0.9");
    const DocumentState before = State();
    EXPECT_TRUE(m_Doc->DeleteDeviceDBOnly(*item->GetDevice()));
    ExpectSameState(before, State());
    EXPECT_EQ(item->GetDevice()->GetName(), "10.0.0.9");
    EXPECT_TRUE(m_Fakes->shortcuts.m_Removed.empty());
}

TEST_F(DeviceEditTest, InsertAndUpdateOfTheDeviceNode)
{
    // A record without an item: string 146.
    CCfgDevice stray;
    stray.SetName("ghost");
    EXPECT_FALSE(m_Doc->InsertDevice(stray));
    EXPECT_EQ(Messages().m_Texts, std::vector<std::string>{"Device not found"});

    // Renamed and moved to another class: the node follows, the map entry
    // moves.
    ExplorerInfo* web = Device("web");
    CCfgDevice* record = web->GetDevice();
    record->SetName("www");
    record->SetDeviceClass("Printers");
    // The record already carries the new values, so the caller passes the old name and class,
    // under which map entry and node are still filed.
    ASSERT_TRUE(m_Doc->UpdateDevice(*record, "web", "Servers"));
    EXPECT_EQ(Device("web"), nullptr);
    EXPECT_EQ(Device("www"), web);
    EXPECT_EQ(ParentText(web), "Printers");
    EXPECT_EQ(NodeOf(web)->text, "www");

    // Renamed onto another device's name: refused, nothing moves.
    Messages().Clear();
    record->SetName("mail");
    // Tree and message are compared instead of the whole state, because the test itself changed
    // the record before the call.
    const std::string tree = Tree().Dump();
    EXPECT_FALSE(m_Doc->UpdateDevice(*record, "www", "Printers"));
    EXPECT_EQ(Messages().m_Texts, std::vector<std::string>{kNameInUse});
    EXPECT_EQ(Device("mail")->GetDevice()->GetName(), "mail");
    EXPECT_EQ(Tree().Dump(), tree);
}

// Unsaved devices are in this map too, so "nas" is found as well as the loaded ones. at() throws
// if the name is missing.
ExplorerInfo* Mapped(ApplicationState& app, const char* name) { return app.GetDeviceMap().at(name); }

// An unsaved device "nas" with one event, ready to be added.
void PrepareUnsavedWithEvent(CWardlineSystemDoc& doc)
{
    // The unsaved device is already in the map, so the operation finds it by name and no global is
    // needed to pass it on.
    ExplorerInfo* item = doc.CreateUnsavedDevice("nas");
    FakeDisplayDocument document;
    document.m_Device = item->GetDevice();
    document.m_EditItem = item;
    doc.CreateDeviceEvent(document, 4);
}

// The tag shows which step reported the refusal: "Create" expects that of CreateNewDeviceQuiet,
// through which CreateNewDevice stores, while a cut reports under its own name even when its event
// rows are refused.
const RefusedCase kRefusedCases[] = {
    {"CreateQuiet", "CFGDEVICE", nullptr,
     [](CWardlineSystemDoc& doc, ApplicationState&) { return doc.CreateNewDeviceQuiet("db", "Servers") != nullptr; },
     "CreateNewDeviceQuiet"},
    {"Create", "CFGDEVICE", nullptr,
     [](CWardlineSystemDoc& doc, ApplicationState&) { return doc.CreateNewDevice("db", ""); },
     "CreateNewDeviceQuiet"},
    {"CreateMac", "CFGDEVICE", nullptr,
     [](CWardlineSystemDoc& doc, ApplicationState&) { return doc.CreateNewMACDevice("00:0c:29:aa:bb:cc", "", true); },
     "CreateNewMACDevice"},
    {"AddDeviceRow", "CFGDEVICE", PrepareUnsavedWithEvent,
     [](CWardlineSystemDoc& doc, ApplicationState& app) { return doc.AddDevice(*Mapped(app, "nas")); },
     "AddDevice(1)"},
    // The device row was written first: it is rolled back with the events.
    {"AddDeviceEvents", "CFGDEVICEEVENT", PrepareUnsavedWithEvent,
     [](CWardlineSystemDoc& doc, ApplicationState& app) { return doc.AddDevice(*Mapped(app, "nas")); },
     "AddDevice(2)"},
    {"DeleteRow", "CFGDEVICE", nullptr,
     [](CWardlineSystemDoc& doc, ApplicationState& app) { return doc.DeleteDevice(*Mapped(app, "web")->GetDevice()); },
     "DeleteDevice"},
    {"DeleteEventRows", "CFGDEVICEEVENT", nullptr,
     [](CWardlineSystemDoc& doc, ApplicationState& app) { return doc.DeleteDevice(*Mapped(app, "web")->GetDevice()); },
     "DeleteDeviceEvents"},
    {"DeleteEvents", "CFGDEVICEEVENT", nullptr,
     [](CWardlineSystemDoc& doc, ApplicationState& app) { return doc.DeleteDeviceEvents(*Mapped(app, "web")); },
     "DeleteDeviceEvents"},
    {"CutRow", "CFGDEVICE", nullptr,
     [](CWardlineSystemDoc& doc, ApplicationState& app) {
         return doc.DeleteDeviceDBOnly(*Mapped(app, "web")->GetDevice());
     },
     "DeleteDeviceDBOnly"},
    {"CutEventRows", "CFGDEVICEEVENT", nullptr,
     [](CWardlineSystemDoc& doc, ApplicationState& app) {
         return doc.DeleteDeviceDBOnly(*Mapped(app, "web")->GetDevice());
     },
     "DeleteDeviceDBOnly"},
    {"CopyEvents", "CFGDEVICEEVENT", nullptr,
     [](CWardlineSystemDoc& doc, ApplicationState& app) {
         // uplink starts without events, so the refusal meets the rows copied for it, and it must
         // end up with none in memory either.
         return doc.CopyDeviceEvents(*Mapped(app, "uplink"), *Mapped(app, "web"));
     },
     "CopyDeviceEvents"},
    {"PasteRow", "CFGDEVICE", nullptr,
     [](CWardlineSystemDoc& doc, ApplicationState& app) {
         // The paste makes its device through CreateNewDeviceQuiet, whose tag therefore appears.
         return doc.PasteDevice(*Mapped(app, "web"), "web2", "Servers") != nullptr;
     },
     "CreateNewDeviceQuiet"},
    {"PasteEvents", "CFGDEVICEEVENT", nullptr,
     [](CWardlineSystemDoc& doc, ApplicationState& app) {
         // The row for "web2" is written before its events are refused, so device, map entry and
         // row all have to go again.
         return doc.PasteDevice(*Mapped(app, "web"), "web2", "Servers") != nullptr;
     },
     "CopyDeviceEvents"},
};

// Adds nothing to the base class and serves to give the device cases a suite of their own. No
// TearDown is needed because their preparation leaves no globals behind.
class RefusedDeviceEditTest : public RefusedEditTest {};

TEST_P(RefusedDeviceEditTest, ChangesNothing)
{
    RunRefusedCase(GetParam());
}

// Case names must differ within this list, since they tell the generated tests apart.
INSTANTIATE_TEST_SUITE_P(Devices, RefusedDeviceEditTest, ::testing::ValuesIn(kRefusedCases),
                         [](const ::testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace config_test
