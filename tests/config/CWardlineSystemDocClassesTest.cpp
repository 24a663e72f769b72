// Editing operations of device classes on a loaded configuration: new,
// added, edited (renamed with its devices), deleted and cut classes and
// their events; memory, store and explorer agree after each, and a store
// that refuses the write leaves all three as they were.
#include "DeviceClassEditTest.h"

namespace config_test {
namespace {

// Compared with the complete message list, so a second box or other wording fails a test just as a
// missing box does.
const std::string kNameInUse = "Name is already in use. Enter a new name.";

using ClassEditTest = DeviceClassEditTest;

// A class is made in two steps: CreateNewClass writes its row and returns an item outside map and
// tree, and AddClass later files that same item and stores its picture and events.
TEST_F(ClassEditTest, NewClassIsStoredThenAddedWithItsEvents)
{
    ExplorerInfo* item = m_Doc->CreateNewClass("Switches");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->GetImage(), CWardlineSystemDoc::kImageNewClass);
    EXPECT_EQ(item->GetClass()->GetName(), "Switches");
    // Stored at once, but not yet in the map or the tree.
    EXPECT_NE(ClassRows().find("Switches|"), std::string::npos);
    EXPECT_EQ(Class("Switches"), nullptr);
    EXPECT_EQ(item->GetTreeItem(), kNoTreeItem);

    // The class editor gives it a picture and an event, then adds it.
    item->GetClass()->SetIconName("Switch");
    // With m_EditItem set to the new item itself, the event lands on that item, where AddClass
    // later finds it.
    FakeDisplayDocument document;
    document.m_Class = item->GetClass();
    document.m_EditItem = item;
    EventInfo* entry = m_Doc->CreateClassEvent(document, 6);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->GetObjectType(), EventInfo::kObjectClass);
    // The one row is the loaded event of Servers; the new event waits in memory until AddClass
    // stores it.
    EXPECT_EQ(ClassEventRows(), "Servers|3|30\n");

    ASSERT_TRUE(m_Doc->AddClass(*item));
    EXPECT_EQ(Class("Switches"), item);
    EXPECT_EQ(ParentText(item), "Device");
    EXPECT_EQ(NodeOf(item)->image, 14);
    EXPECT_EQ(item->GetSecondKind(), 2);
    EXPECT_EQ(ClassRows(), "Printers|Printer\nServers|Server\nSwitches|Switch\n");
    // Rows read owner, kind, threshold: the new event of kind 6 has had no threshold set and is
    // stored with 0.
    EXPECT_EQ(ClassEventRows(), "Servers|3|30\nSwitches|6|0\n");
    // Class events are not registered with the event handling.
    EXPECT_TRUE(m_Fakes->events.m_Registered.empty());
    EXPECT_TRUE(Messages().m_Texts.empty());
    ExpectReloadAgrees();

    // Names in use (and none) give none without a message.
    const DocumentState before = State();
    EXPECT_EQ(m_Doc->CreateNewClass("Switches"), nullptr);
    // Another class's record as second argument makes no difference: a taken name still gives
    // null.
    EXPECT_EQ(m_Doc->CreateNewClass("Servers", Class("Printers")->GetClass()), nullptr);
    EXPECT_EQ(m_Doc->CreateNewClass(""), nullptr);
    ExpectSameState(before, State());
    EXPECT_TRUE(Messages().m_Texts.empty());
}

// The record is renamed after CreateNewClass accepted "Hosts", so AddClass has to check the
// record's current name again instead of relying on that first check.
TEST_F(ClassEditTest, AddingUnderANameInUseIsRefused)
{
    ExplorerInfo* item = m_Doc->CreateNewClass("Hosts");
    ASSERT_NE(item, nullptr);
    item->GetClass()->SetName("Servers");
    const DocumentState before = State();
    EXPECT_FALSE(m_Doc->AddClass(*item));
    ExpectSameState(before, State());
    EXPECT_EQ(Messages().m_Texts, std::vector<std::string>{kNameInUse});
    EXPECT_EQ(Class("Servers")->GetClass()->GetName(), "Servers");
}

// ModifyClass carries the edit into the live item rather than replacing it: the pointer servers
// stays the same while map key, node text, device records and rows change from Servers to Hosts.
TEST_F(ClassEditTest, RenamedClassTakesItsDevicesAlong)
{
    // A cut device of the class stays a memory-only record: the rename must
    // not write it back.
    ASSERT_TRUE(m_Doc->DeleteDeviceDBOnly(*Device("mail")->GetDevice()));
    ExplorerInfo* servers = Class("Servers");
    auto edit = EditCopyOf(*servers);
    edit->deviceClass->SetName("Hosts");
    edit->deviceClass->SetDescription("every host");
    // The item carries a name of its own beside the record's, so both are changed.
    edit->item->SetName("Hosts");
    ASSERT_NE(m_Doc->CreateClassEvent(edit->document, 9), nullptr);

    ASSERT_TRUE(m_Doc->ModifyClass(*edit->item, *servers));
    EXPECT_EQ(Class("Servers"), nullptr);
    EXPECT_EQ(Class("Hosts"), servers);
    EXPECT_EQ(servers->GetClass()->GetName(), "Hosts");
    EXPECT_EQ(servers->GetClass()->GetDescription(), "every host");
    EXPECT_EQ(NodeOf(servers)->text, "Hosts");
    EXPECT_EQ(NodeOf(servers)->item, servers);
    EXPECT_EQ(Device("web")->GetDevice()->GetDeviceClass(), "Hosts");
    EXPECT_EQ(ParentText(Device("web")), "Hosts");
    // Its shortcuts are told to take the new name.
    using Replaced = std::pair<const ExplorerInfo*, const ExplorerInfo*>;
    // The item survives the rename, so old and new in the pair are the same pointer.
    EXPECT_EQ(m_Fakes->shortcuts.m_Replaced, (std::vector<Replaced>{{servers, servers}}));
    // mail is absent because the cut removed its row. A rename that saved each record of the class
    // would bring it back under its marked name.
    EXPECT_EQ(DeviceRows(), "lp|Printers|1|00:11:22:33:44:55\nuplink||2|10.0.0.1\nweb|Hosts|2|10.0.0.5\n");
    EXPECT_EQ(ClassRows(), "Hosts|Server\nPrinters|Printer\n");
    EXPECT_EQ(ClassEventRows(), "Hosts|3|30\nHosts|9|0\n");
    ASSERT_EQ(servers->GetEventCount(), 2);
    // Both the loaded event and the one added in the editor must point at the live class record; a
    // pointer to the editor's record would dangle after the reset below.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(std::get<CCfgClass*>(servers->GetEvent(i)->GetConfigObject()), servers->GetClass());
    EXPECT_TRUE(Messages().m_Texts.empty());

    // The editor's copy can go: the document holds what it keeps.
    const std::string map = DescribeMap(App().m_ClassMap);
    edit.reset();
    EXPECT_EQ(DescribeMap(App().m_ClassMap), map);
    ExpectReloadAgrees();
}

// Even with the name unchanged the event rows have to be replaced, here by none: "Servers|3|30"
// must go although nothing is written in its place.
TEST_F(ClassEditTest, EditWithoutRenameRewritesTheEvents)
{
    ExplorerInfo* servers = Class("Servers");
    auto edit = EditCopyOf(*servers);
    // The editor removed the class's one event and changed the description.
    EXPECT_TRUE(m_Doc->RemoveClassEvent(edit->document, *edit->item->GetEvent(0)));
    edit->deviceClass->SetDescription("racks 1 to 4");
    ASSERT_TRUE(m_Doc->ModifyClass(*edit->item, *servers));
    EXPECT_EQ(servers->GetEventCount(), 0);
    // The document lists class events apart from the items' own lists, so both have to lose the
    // entry.
    EXPECT_TRUE(m_Doc->GetClassEvents().empty());
    EXPECT_EQ(ClassEventRows(), "");
    EXPECT_EQ(Rows("SELECT Description FROM CFGCLASS WHERE CLASSNAME = 'Servers';"), "racks 1 to 4\n");
    EXPECT_EQ(servers->GetClass()->GetDescription(), "racks 1 to 4");
    EXPECT_EQ(DeviceRows().find("Hosts"), std::string::npos);
    ExpectReloadAgrees();
}

// Just the record gets the taken name, not the item, which shows that ModifyClass goes by the
// record's name.
TEST_F(ClassEditTest, RenameOntoAnotherClassIsRefused)
{
    ExplorerInfo* servers = Class("Servers");
    auto edit = EditCopyOf(*servers);
    edit->deviceClass->SetName("Printers");
    const DocumentState before = State();
    EXPECT_FALSE(m_Doc->ModifyClass(*edit->item, *servers));
    ExpectSameState(before, State());
    EXPECT_EQ(Messages().m_Texts, std::vector<std::string>{kNameInUse});
}

// DeleteClass destroys the record but leaves the item standing without record, events or live
// mark, so that a shortcut still pointing at it can tell that the class is gone.
TEST_F(ClassEditTest, DeletedClassHandsItsDevicesToTheDeviceRoot)
{
    ExplorerInfo* servers = Class("Servers");
    ExplorerInfo* web = Device("web");
    ASSERT_TRUE(m_Doc->DeleteClass(*servers->GetClass()));
    EXPECT_EQ(Class("Servers"), nullptr);
    EXPECT_FALSE(servers->IsLive());
    EXPECT_EQ(servers->GetClass(), nullptr);
    EXPECT_EQ(servers->GetEventCount(), 0);
    // Its shortcuts stay, pointing at an item that is no longer live.
    EXPECT_TRUE(m_Fakes->shortcuts.m_Removed.empty());
    EXPECT_TRUE(m_Doc->GetClassEvents().empty());
    // Its devices stay configured and visible, without a class.
    EXPECT_EQ(Device("web"), web);
    EXPECT_TRUE(web->IsLive());
    EXPECT_EQ(ParentText(web), "Device");
    EXPECT_EQ(web->GetDevice()->GetDeviceClass(), "");
    // These two events belong to the device, not to the class, so the deletion must leave them and
    // their rows alone.
    EXPECT_EQ(web->GetEventCount(), 2);
    // The paths come in sorted order with the image in brackets, so this checks under which parent
    // a node hangs and not its place among its siblings.
    EXPECT_EQ(TreePaths(Tree()), (std::vector<std::string>{"Device [0]", "Device/Printers [15]",
                                                             "Device/Printers/lp [15]", "Device/mail [7]",
                                                             "Device/uplink [19]", "Device/web [7]", "Log [2]",
                                                             "Network [1]"}));
    EXPECT_EQ(DeviceRows(),
              "lp|Printers|1|00:11:22:33:44:55\nmail||2|10.0.0.6\nuplink||2|10.0.0.1\nweb||2|10.0.0.5\n");
    EXPECT_EQ(ClassRows(), "Printers|Printer\n");
    EXPECT_EQ(ClassEventRows(), "");
    EXPECT_EQ(DeviceEventRows(), "web|1|10\nweb|2|20\n");
    ExpectReloadAgrees();
}

// A cut takes the class out of store, map and tree but keeps record and event in memory as the
// source for the paste.
TEST_F(ClassEditTest, CutClassIsPastedUnderTheOldName)
{
    ExplorerInfo* servers = Class("Servers");
    CCfgClass* record = servers->GetClass();
    ASSERT_TRUE(m_Doc->DeleteClassDBOnly(*record));
    // The mark goes in front of the old name and frees "Servers" for the class that is pasted
    // later.
    EXPECT_EQ(record->GetName(), "DELxxyyzzDELServers");
    EXPECT_EQ(Class("Servers"), nullptr);
    EXPECT_FALSE(servers->IsLive());
    EXPECT_EQ(servers->GetEventCount(), 1);
    // Here a cut differs from a deletion, which leaves the shortcuts in place.
    EXPECT_EQ(m_Fakes->shortcuts.m_Removed, std::vector<const ExplorerInfo*>{servers});
    EXPECT_EQ(ParentText(Device("web")), "Device");
    EXPECT_EQ(ClassRows(), "Printers|Printer\n");
    EXPECT_EQ(ClassEventRows(), "");
    ExpectReloadAgrees();

    ExplorerInfo* pasted = m_Doc->PasteClass(*servers, "Servers");
    ASSERT_NE(pasted, nullptr);
    EXPECT_EQ(Class("Servers"), pasted);
    EXPECT_NE(pasted->GetClass(), record);
    EXPECT_EQ(ParentText(pasted), "Device");
    EXPECT_EQ(NodeOf(pasted)->image, 7);
    ASSERT_EQ(pasted->GetEventCount(), 1);
    const auto* event = dynamic_cast<const CCfgClassEvent*>(pasted->GetEvent(0)->GetEventRecord());
    ASSERT_NE(event, nullptr);
    // The copied event must take the pasted class's name as its owner; with the cut record's
    // marked name its row would belong to no class.
    EXPECT_EQ(event->GetOwnerName(), "Servers");
    EXPECT_EQ(ClassRows(), "Printers|Printer\nServers|Server\n");
    EXPECT_EQ(ClassEventRows(), "Servers|3|30\n");
    // The pasted class is in the class list: it can be deleted in turn.
    ASSERT_TRUE(m_Doc->DeleteClass(*pasted->GetClass()));
    EXPECT_EQ(ClassRows(), "Printers|Printer\n");
    ExpectReloadAgrees();
}

// The source is still live this time, so its event has to be duplicated and not moved: one row for
// Hosts, one for Servers.
TEST_F(ClassEditTest, CopiedClassIsPastedWithItsEvents)
{
    ExplorerInfo* copy = m_Doc->PasteClass(*Class("Servers"), "Hosts");
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(ClassEventRows(), "Hosts|3|30\nServers|3|30\n");
    EXPECT_EQ(Class("Servers")->GetEventCount(), 1);
    ExpectReloadAgrees();

    const DocumentState before = State();
    // The empty name is refused like a used one. Unlike CreateNewClass, which returns null
    // silently, PasteClass shows the box, and clearing the list makes each name bring its own.
    for (const char* name : {"Hosts", "Printers", ""}) {
        Messages().Clear();
        EXPECT_EQ(m_Doc->PasteClass(*Class("Servers"), name), nullptr);
        EXPECT_EQ(Messages().m_Texts, std::vector<std::string>{kNameInUse});
    }
    ExpectSameState(before, State());
}

TEST_F(ClassEditTest, CopyAndDeleteOfClassEvents)
{
    ExplorerInfo* printers = Class("Printers");
    // The target comes first and the source second: Printers receives the event of Servers.
    ASSERT_TRUE(m_Doc->CopyClassEvents(*printers, *Class("Servers")));
    ASSERT_EQ(printers->GetEventCount(), 1);
    EXPECT_EQ(ClassEventRows(), "Printers|3|30\nServers|3|30\n");
    ExpectReloadAgrees();

    ASSERT_TRUE(m_Doc->DeleteClassEvents(*Class("Servers")));
    EXPECT_EQ(Class("Servers")->GetEventCount(), 0);
    // The entry left is the copy held by Printers: the deletion goes by owner and must not take an
    // equal event of another class.
    EXPECT_EQ(m_Doc->GetClassEvents().size(), 1u);
    EXPECT_EQ(ClassEventRows(), "Printers|3|30\n");
    ExpectReloadAgrees();
}

TEST_F(ClassEditTest, RemovedClassEventIsDestroyedOnce)
{
    ExplorerInfo* servers = Class("Servers");
    FakeDisplayDocument document;
    document.m_Class = servers->GetClass();
    // m_Item instead of m_EditItem: the event is taken off the loaded item itself, not off an
    // editor's copy.
    document.m_Item = servers;
    // Not to be used after the removal, which is why the second attempt below passes an entry that
    // was never in a list.
    EventInfo* entry = servers->GetEvent(0);
    EXPECT_TRUE(m_Doc->RemoveClassEvent(document, *entry));
    EXPECT_EQ(servers->GetEventCount(), 0);
    EXPECT_TRUE(m_Doc->GetClassEvents().empty());
    // Not there any more.
    EventInfo stray;
    EXPECT_FALSE(m_Doc->RemoveClassEvent(document, stray));
}

// at() throws when the name is not in the map, so a case with a missing class fails there instead
// of going on with a null item.
ExplorerInfo* MappedClass(ApplicationState& app, const char* name) { return app.GetClassMap().at(name); }

// What a case's preparation made, for its operation to find: the class
// editor's copy of Servers renamed Hosts, and a new class not yet added.
std::unique_ptr<EditCopy> g_RenamedServers;
// Points at the item CreateNewClass returned; nothing here deletes it.
ExplorerInfo* g_NewClass = nullptr;

class RefusedClassEditTest : public RefusedEditTest {
protected:
    // The two globals outlast a single case. Without this, the next one could find the copy or the
    // item pointer of the case before.
    void TearDown() override
    {
        g_RenamedServers.reset();
        g_NewClass = nullptr;
        RefusedEditTest::TearDown();
    }
};

// The copy is given no events, so for the "ModifyEvents" case it is the loaded event of Servers
// that brings ModifyClass to the refused table.
void PrepareRenamedServers(CWardlineSystemDoc& doc)
{
    ExplorerInfo& servers = *doc.FindClassInfo("Servers");
    g_RenamedServers = std::make_unique<EditCopy>();
    g_RenamedServers->deviceClass = std::make_unique<CCfgClass>();
    g_RenamedServers->deviceClass->CopyAll(*servers.GetClass());
    g_RenamedServers->deviceClass->SetName("Hosts");
    g_RenamedServers->item = std::make_unique<ExplorerInfo>();
    g_RenamedServers->item->SetName("Hosts");
    g_RenamedServers->item->SetKind(ExplorerInfo::KIND_CLASS);
    // The item merely points at the record, which deviceClass owns, so the two have to stay
    // together in g_RenamedServers.
    g_RenamedServers->item->SetRecord(g_RenamedServers->deviceClass.get());
}

bool ModifyRenamedServers(CWardlineSystemDoc& doc, ApplicationState& app)
{
    return doc.ModifyClass(*g_RenamedServers->item, *MappedClass(app, "Servers"));
}

// A new class "Switches" (stored) with one event, ready to be added.
void PrepareNewClassWithEvent(CWardlineSystemDoc& doc)
{
    // This already writes the class row, so it has to run while the store still accepts writes;
    // the refusal is meant for AddClass.
    ExplorerInfo* item = doc.CreateNewClass("Switches");
    FakeDisplayDocument document;
    document.m_Class = item->GetClass();
    document.m_EditItem = item;
    doc.CreateClassEvent(document, 6);
    g_NewClass = item;
}

bool AddSwitches(CWardlineSystemDoc& doc, ApplicationState&)
{
    return doc.AddClass(*g_NewClass);
}

// Each entry gives the case name, the table that refuses the write, an optional preparation, the
// operation (true on success) and the tag expected in the error box. The tag names the step that
// failed, which can be an inner call: a refused paste shows CreateNewClass or CopyClassEvents.
const RefusedCase kRefusedClassCases[] = {
    {"Create", "CFGCLASS", nullptr,
     [](CWardlineSystemDoc& doc, ApplicationState&) { return doc.CreateNewClass("Switches") != nullptr; },
     "CreateNewClass"},
    {"AddRow", "CFGCLASS", PrepareNewClassWithEvent, AddSwitches, "AddClass(1)"},
    {"AddEvents", "CFGCLASSEVENT", PrepareNewClassWithEvent, AddSwitches, "AddClass(2)"},
    {"ModifyRow", "CFGCLASS", PrepareRenamedServers, ModifyRenamedServers, "ModifyClass(1)"},
    {"ModifyEvents", "CFGCLASSEVENT", PrepareRenamedServers, ModifyRenamedServers, "ModifyClass(1)"},
    // The class row and its events were written first: all rolled back.
    {"ModifyDevices", "CFGDEVICE", PrepareRenamedServers, ModifyRenamedServers, "ModifyClass(2)"},
    {"DeleteMovesDevices", "CFGDEVICE", nullptr,
     [](CWardlineSystemDoc& doc, ApplicationState& app) {
         // web and mail belong to Servers, so the deletion has to clear the class in their rows,
         // and that is the write refused here.
         return doc.DeleteClass(*MappedClass(app, "Servers")->GetClass());
     },
     "DeleteClass"},
    {"DeleteRow", "CFGCLASS", nullptr,
     [](CWardlineSystemDoc& doc, ApplicationState& app) {
         return doc.DeleteClass(*MappedClass(app, "Servers")->GetClass());
     },
     "DeleteClass"},
    {"DeleteEventRows", "CFGCLASSEVENT", nullptr,
     [](CWardlineSystemDoc& doc, ApplicationState& app) {
         // The event rows go through DeleteClassEvents, so its tag is shown and not that of
         // DeleteClass.
         return doc.DeleteClass(*MappedClass(app, "Servers")->GetClass());
     },
     "DeleteClassEvents"},
    {"DeleteEvents", "CFGCLASSEVENT", nullptr,
     [](CWardlineSystemDoc& doc, ApplicationState& app) { return doc.DeleteClassEvents(*MappedClass(app, "Servers")); },
     "DeleteClassEvents"},
    {"CutRow", "CFGCLASS", nullptr,
     [](CWardlineSystemDoc& doc, ApplicationState& app) {
         return doc.DeleteClassDBOnly(*MappedClass(app, "Servers")->GetClass());
     },
     "DeleteClassDBOnly"},
    {"CutEventRows", "CFGCLASSEVENT", nullptr,
     [](CWardlineSystemDoc& doc, ApplicationState& app) {
         // A cut removes the event rows under its own tag, unlike the deletion above.
         return doc.DeleteClassDBOnly(*MappedClass(app, "Servers")->GetClass());
     },
     "DeleteClassDBOnly"},
    {"CutMovesDevices", "CFGDEVICE", nullptr,
     [](CWardlineSystemDoc& doc, ApplicationState& app) {
         return doc.DeleteClassDBOnly(*MappedClass(app, "Servers")->GetClass());
     },
     "DeleteClassDBOnly"},
    {"CopyEvents", "CFGCLASSEVENT", nullptr,
     [](CWardlineSystemDoc& doc, ApplicationState& app) {
         return doc.CopyClassEvents(*MappedClass(app, "Printers"), *MappedClass(app, "Servers"));
     },
     "CopyClassEvents"},
    {"PasteRow", "CFGCLASS", nullptr,
     [](CWardlineSystemDoc& doc, ApplicationState& app) {
         return doc.PasteClass(*MappedClass(app, "Servers"), "Hosts") != nullptr;
     },
     "CreateNewClass"},
    {"PasteEvents", "CFGCLASSEVENT", nullptr,
     [](CWardlineSystemDoc& doc, ApplicationState& app) {
         // The row for Hosts has been written by the time its event is refused, so it has to
         // disappear again.
         return doc.PasteClass(*MappedClass(app, "Servers"), "Hosts") != nullptr;
     },
     "CopyClassEvents"},
};

TEST_P(RefusedClassEditTest, ChangesNothing)
{
    RunRefusedCase(GetParam());
}

// The name field becomes the last part of the test name, so googletest needs it to be unique and
// made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Classes, RefusedClassEditTest, ::testing::ValuesIn(kRefusedClassCases),
                         [](const ::testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace config_test
