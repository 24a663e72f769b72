// What the editing operations do alike for devices, classes and networks:
// a cut and a paste under the old name give back the stored rows, a record
// is cut once, and an editor's copy that is added becomes the document's own
// (the caller's copy can go at once).
#include <memory>
#include <string>
#include <vector>

#include "DeviceClassEditTest.h"
#include "SystemDocSnapshot.h"

namespace config_test {
namespace {

// An editor's copy of a stored item: its own item, record and event records.
// The item goes first, before what its entries point at.
struct EditorCopy {
    // Members are destroyed in reverse order of declaration, so item has to stay last: it holds
    // raw pointers into record and events. The void pointer still deletes the right type, since
    // make_shared fixes the deleter, and so one struct serves all three kinds.
    std::shared_ptr<void> record;
    std::vector<std::shared_ptr<CCfgEvent>> events;
    ExplorerInfo item;
};

// RecordT and EventT must be the types the stored item really holds, because the results of
// std::get and dynamic_cast are dereferenced unchecked. The stored item is only read.
template <class RecordT, class EventT>
std::unique_ptr<EditorCopy> EditorCopyOf(const ExplorerInfo& stored)
{
    auto copy = std::make_unique<EditorCopy>();
    auto record = std::make_shared<RecordT>();
    record->CopyAll(*std::get<RecordT*>(stored.GetRecord()));
    copy->record = record;
    copy->item.SetName(stored.GetName());
    copy->item.SetKind(stored.GetKind());
    // The item gets a bare pointer; ownership stays with copy->record.
    copy->item.SetRecord(record.get());
    for (int i = 0; i < stored.GetEventCount(); ++i) {
        const EventInfo* entry = stored.GetEvent(i);
        auto event = std::make_shared<EventT>(*dynamic_cast<const EventT*>(entry->GetEventRecord()));
        // Copying the entry also copies its pointers to the stored event and record, so both are
        // redirected below. Otherwise the copy would still lean on the document's own objects.
        auto entryCopy = std::make_unique<EventInfo>(*entry);
        entryCopy->SetEventRecord(event.get());
        entryCopy->SetConfigObject(record.get());
        copy->item.AddEvent(std::move(entryCopy));
        // Keeps the event record alive, as the entry was given only its raw address.
        copy->events.push_back(event);
    }
    return copy;
}

// One record kind: where its rows are, a stored record of it with events,
// and its operations.
struct EditedKind {
    const char* name;
    // Key of a loaded item that has at least one event; SetUp asserts both.
    const char* stored;
    const char* rowTable;
    const char* nameColumn;
    const char* eventTable;
    // Column of the event table that holds the record's name. It can differ from nameColumn:
    // devices use DEVName in one table and DEVICENAME in the other.
    const char* ownerColumn;
    ApplicationState::NameMap& (*map)(ApplicationState&);
    // Takes the record out of the database and the map but leaves the item readable, so that it
    // can serve as the source of a paste.
    bool (*cut)(CWardlineSystemDoc&, ExplorerInfo&);
    bool (*remove)(CWardlineSystemDoc&, ExplorerInfo&);
    bool (*add)(CWardlineSystemDoc&, ExplorerInfo&);
    ExplorerInfo* (*paste)(CWardlineSystemDoc&, const ExplorerInfo&, const std::string&);
    std::unique_ptr<EditorCopy> (*editorCopy)(const ExplorerInfo&);
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// EditedKind; without it a failing parameter is printed as raw bytes.
void PrintTo(const EditedKind& kind, std::ostream* out)
{
    *out << kind.name;
}

const EditedKind kKinds[] = {
    {"Device", "web", "CFGDEVICE", "DEVName", "CFGDEVICEEVENT", "DEVICENAME",
     [](ApplicationState& app) -> ApplicationState::NameMap& { return app.GetDeviceMap(); },
     [](CWardlineSystemDoc& doc, ExplorerInfo& item) { return doc.DeleteDeviceDBOnly(*item.GetDevice()); },
     [](CWardlineSystemDoc& doc, ExplorerInfo& item) { return doc.DeleteDevice(*item.GetDevice()); },
     [](CWardlineSystemDoc& doc, ExplorerInfo& item) { return doc.AddDevice(item); },
     [](CWardlineSystemDoc& doc, const ExplorerInfo& item, const std::string& name) {
         // Pasting a device also needs a class; taking it from the cut item keeps the device in
         // its old one.
         return doc.PasteDevice(item, name, item.GetDevice()->GetDeviceClass());
     },
     &EditorCopyOf<CCfgDevice, CCfgDeviceEvent>},
    {"Class", "Servers", "CFGCLASS", "CLASSNAME", "CFGCLASSEVENT", "CLASSNAME",
     [](ApplicationState& app) -> ApplicationState::NameMap& { return app.GetClassMap(); },
     [](CWardlineSystemDoc& doc, ExplorerInfo& item) { return doc.DeleteClassDBOnly(*item.GetClass()); },
     [](CWardlineSystemDoc& doc, ExplorerInfo& item) { return doc.DeleteClass(*item.GetClass()); },
     [](CWardlineSystemDoc& doc, ExplorerInfo& item) { return doc.AddClass(item); },
     [](CWardlineSystemDoc& doc, const ExplorerInfo& item, const std::string& name) {
         return doc.PasteClass(item, name);
     },
     &EditorCopyOf<CCfgClass, CCfgClassEvent>},
    {"Network", "Net1", "CFGNETWORK", "NETWORKNAME", "CFGNETWORKEVENT", "NETWORKNAME",
     [](ApplicationState& app) -> ApplicationState::NameMap& { return app.GetNetworkMap(); },
     [](CWardlineSystemDoc& doc, ExplorerInfo& item) { return doc.DeleteNetworkDBOnly(*item.GetNetwork()); },
     [](CWardlineSystemDoc& doc, ExplorerInfo& item) { return doc.DeleteNetwork(*item.GetNetwork()); },
     [](CWardlineSystemDoc& doc, ExplorerInfo& item) { return doc.AddNetwork(item, 0); },
     [](CWardlineSystemDoc& doc, const ExplorerInfo& item, const std::string& name) {
         return doc.PasteNetwork(item, name);
     },
     &EditorCopyOf<CCfgNet, CCfgNetworkEvent>},
};

// Classes and devices as the device and class tests have them, and two
// networks, the first with two events.
class EditingOfEveryKind : public SystemDocTest, public ::testing::WithParamInterface<EditedKind> {
protected:
    // The rows go in before Load, so the document starts out holding them. A fatal failure here
    // makes GoogleTest skip the test body, which is why the tests use Stored() without checking
    // it.
    void SetUp() override
    {
        SystemDocTest::SetUp();
        Sql(kDeviceClassSql);
        Sql("INSERT INTO CFGNETWORK (NETWORKNAME, Description) VALUES ('Net1', 'first'), ('Net2', 'second');"
            "INSERT INTO CFGNETWORKEVENT (NETWORKNAME, Kind, Message, Threshold) "
            "VALUES ('Net1', 1001, 'high', 10), ('Net1', 1002, 'low', 20);");
        ASSERT_TRUE(Load());
        ASSERT_NE(Stored(), nullptr);
        // With no events, the loops and event comparisons in the tests would pass without checking
        // anything.
        ASSERT_GT(Stored()->GetEventCount(), 0);
    }

    const EditedKind& Kind() const { return GetParam(); }
    ExplorerInfo* Mapped(const std::string& name)
    {
        ApplicationState::NameMap& map = Kind().map(App());
        // find, not operator[], so that asking for a missing name does not insert an entry and
        // change the map under test.
        auto it = map.find(name);
        return it == map.end() ? nullptr : it->second;
    }
    ExplorerInfo* Stored() { return Mapped(Kind().stored); }
    // How many rows of the kind hold the name, and its event rows (kind and
    // threshold, in row order).
    std::string RowsOf(const std::string& name)
    {
        const std::string row = Sqlite(DatabaseFile(), std::string("SELECT COUNT(*) FROM ") + Kind().rowTable
                                                           + " WHERE " + Kind().nameColumn + " = '" + name + "';")
                                    .output;
        // ID sets the order but is left out of the text, so pasted events may get new IDs and
        // still compare equal.
        const std::string events = Sqlite(DatabaseFile(), std::string("SELECT Kind || '|' || Threshold FROM ")
                                                              + Kind().eventTable + " WHERE " + Kind().ownerColumn
                                                              + " = '" + name + "' ORDER BY ID;")
                                       .output;
        // Each sqlite output line brings its own line break. Net1 as loaded gives "rows 1",
        // "events", "1001|10", "1002|20" on four lines; a name with no rows gives "rows 0" and
        // "events".
        return "rows " + row + "events\n" + events;
    }
    bool IsDocumentsItem(const ExplorerInfo* item) const
    {
        // Compares addresses, not names, so an equal copy held elsewhere does not count.
        for (const auto& held : m_Doc->GetItems())
            if (held.get() == item)
                return true;
        return false;
    }
};

TEST_P(EditingOfEveryKind, ACutAndAPasteUnderTheOldNameGiveBackTheStoredRows)
{
    ExplorerInfo* item = Stored();
    const std::string name = Kind().stored;
    // Taken before the cut, as the text the paste has to reproduce.
    const std::string rows = RowsOf(name);
    const int events = item->GetEventCount();

    ASSERT_TRUE(Kind().cut(*m_Doc, *item));
    EXPECT_EQ(RowsOf(name), "rows 0\nevents\n");
    EXPECT_EQ(Mapped(name), nullptr);
    EXPECT_FALSE(item->IsLive());
    EXPECT_EQ(item->GetTreeItem(), kNoTreeItem);
    // Exactly one entry: the cut removes the shortcut of this item once and touches no other.
    EXPECT_EQ(m_Fakes->shortcuts.m_Removed, std::vector<const ExplorerInfo*>{item});
    // The events must stay on the cut item, since the paste below reads them from it.
    EXPECT_EQ(item->GetEventCount(), events);

    ExplorerInfo* pasted = Kind().paste(*m_Doc, *item, name);
    ASSERT_NE(pasted, nullptr);
    EXPECT_EQ(Mapped(name), pasted);
    EXPECT_TRUE(IsDocumentsItem(pasted));
    EXPECT_NE(Tree().Find(pasted->GetTreeItem()), nullptr);
    EXPECT_EQ(pasted->GetEventCount(), events);
    EXPECT_EQ(RowsOf(name), rows);
    EXPECT_TRUE(Messages().m_Texts.empty());
}

TEST_P(EditingOfEveryKind, ASecondCutOfTheSameRecordChangesNothing)
{
    ExplorerInfo* item = Stored();
    ASSERT_TRUE(Kind().cut(*m_Doc, *item));
    const std::string record = RecordText(item->GetRecord());
    // The leading space marks where the name starts, so the text must end in one prefix and the
    // old name with nothing joined on in front.
    ASSERT_TRUE(record.ends_with(' ' + (CWardlineSystemDoc::kCutPrefix + std::string(Kind().stored)))) << record;
    const std::string store = Dump(DatabaseFile());
    const std::string memory = MemorySnapshot(*m_Doc, *m_Fakes);
    // Drops the entry left by the first cut, so the list shows only what the second one does.
    m_Fakes->shortcuts.m_Removed.clear();

    EXPECT_FALSE(Kind().cut(*m_Doc, *item));
    EXPECT_EQ(RecordText(item->GetRecord()), record);
    EXPECT_EQ(Dump(DatabaseFile()), store);
    EXPECT_EQ(MemorySnapshot(*m_Doc, *m_Fakes), memory);
    EXPECT_TRUE(m_Fakes->shortcuts.m_Removed.empty());
    EXPECT_TRUE(Messages().m_Texts.empty());
}

TEST_P(EditingOfEveryKind, AnAddedEditorsCopyBecomesTheDocumentsOwn)
{
    ExplorerInfo* stored = Stored();
    const std::string name = Kind().stored;
    const std::string rows = RowsOf(name);
    const std::string record = RecordText(stored->GetRecord());
    // The copy and the expected values are taken while the stored item is in place; it is not
    // touched again after the removal.
    auto copy = Kind().editorCopy(*stored);
    std::vector<int> kinds;
    for (int i = 0; i < copy->item.GetEventCount(); ++i)
        kinds.push_back(copy->item.GetEvent(i)->GetEventRecord()->GetKind());

    // Frees the name first, so the item found under it afterwards can only come from the add.
    ASSERT_TRUE(Kind().remove(*m_Doc, *stored));
    ASSERT_TRUE(Kind().add(*m_Doc, copy->item));
    ExplorerInfo* added = Mapped(name);
    ASSERT_NE(added, nullptr);
    // Fatal, because the checks after copy.reset() would otherwise read a destroyed item.
    ASSERT_NE(added, &copy->item);
    EXPECT_TRUE(IsDocumentsItem(added));
    // Fatal as well: the loop uses one index for both items.
    ASSERT_EQ(added->GetEventCount(), copy->item.GetEventCount());
    for (int i = 0; i < added->GetEventCount(); ++i) {
        EXPECT_EQ(added->GetEvent(i)->GetOwner(), added);
        // Separate event records are what let the added item outlive the caller's copy.
        EXPECT_NE(added->GetEvent(i)->GetEventRecord(), copy->item.GetEvent(i)->GetEventRecord());
    }
    EXPECT_EQ(RowsOf(name), rows);

    // The caller's copy goes; what the document shows stays whole.
    copy.reset();
    EXPECT_EQ(Mapped(name), added);
    // Reads through the added item's record after the copy's record is gone, so a pointer merely
    // carried over would not do.
    EXPECT_EQ(RecordText(added->GetRecord()), record);
    std::vector<int> kept;
    for (int i = 0; i < added->GetEventCount(); ++i)
        kept.push_back(added->GetEvent(i)->GetEventRecord()->GetKind());
    EXPECT_EQ(kept, kinds);
    const FakeExplorerTree::Node* node = Tree().Find(added->GetTreeItem());
    ASSERT_NE(node, nullptr);
    // The tree node must refer to the document's item, not to the one the caller passed in.
    EXPECT_EQ(node->item, added);
    EXPECT_EQ(node->text, name);
    EXPECT_TRUE(Messages().m_Texts.empty());
}

// The last argument turns the kind's name into the test's suffix, such as "/Network". GoogleTest
// wants these suffixes unique and made of letters, digits and underscores, which binds the name of
// a new row in kKinds.
INSTANTIATE_TEST_SUITE_P(Kinds, EditingOfEveryKind, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<EditedKind>& info) { return std::string(info.param.name); });

} // namespace
} // namespace config_test
