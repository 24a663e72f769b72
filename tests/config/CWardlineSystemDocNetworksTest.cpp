// Editing operations on networks and their events: what memory, the store
// (read back with sqlite3 and by a second document) and the explorer hold
// after each operation, and that a store failure changes none of them.
#include <functional>
#include <set>

#include "SystemDocSnapshot.h"

namespace config_test {
namespace {

// Starts each test with two loaded networks and offers views of the map, the tree and the store to
// compare after an edit. The public part is also used by the failure cases, which are plain
// functions and lambdas working on a reference to the fixture.
class NetworkEditTest : public SystemDocTest {
protected:
    void SetUp() override
    {
        SystemDocTest::SetUp();
        // Net1 has an adapter address, a report word that is not 0 and two events, so a copy that
        // loses or wrongly keeps one of them is noticed. Net2 has no events and serves as the
        // bystander or the target.
        Sql("INSERT INTO CFGNETWORK (NETWORKNAME, Description, AdapterAddress, ReportWord0) "
            "VALUES ('Net1', 'first', '00:11:22:33:44:55', 5), ('Net2', 'second', '', 0);"
            "INSERT INTO CFGNETWORKEVENT (NETWORKNAME, Kind, Message, Threshold) "
            "VALUES ('Net1', 1001, 'high', 10), ('Net1', 1002, 'low', 20);");
        ASSERT_TRUE(Load());
        ASSERT_NE(Item("Net1"), nullptr);
        // Many expectations below build on these two events, such as the count of 4 after a paste,
        // so a wrong start is reported here and not as a fault of the operation.
        ASSERT_EQ(Item("Net1")->GetEventCount(), 2);
    }

public:
    CWardlineSystemDoc& Doc() { return *m_Doc; }
    // Null for a name that is not in the map. That includes a network made by
    // CreateNewNetworkQuiet, which has a record and a row but enters the map with AddNetwork.
    ExplorerInfo* Item(const std::string& name)
    {
        auto it = App().m_NetworkMap.find(name);
        return it == App().m_NetworkMap.end() ? nullptr : it->second;
    }
    // Dereferences the item without a check, so the name has to be in the map and the item has to
    // have its record. After a cut or a delete the old name no longer works here.
    CCfgNet& Network(const std::string& name) { return *Item(name)->GetNetwork(); }
    // One line per row of the query's result.
    std::string Query(const std::string& sql) { return Sqlite(DatabaseFile(), sql).output; }
    // ID order is the order of insertion, so this also tells how a row was written: a network that
    // was deleted and inserted again comes last.
    std::string NetworkRows() { return Query("SELECT NETWORKNAME FROM CFGNETWORK ORDER BY ID"); }
    std::string EventRows()
    {
        return Query("SELECT NETWORKNAME || ':' || Kind || ':' || Message FROM CFGNETWORKEVENT ORDER BY ID");
    }
    // The tree's children of the Network root, as text.
    std::vector<std::string> NetworkNodes()
    {
        std::vector<std::string> texts;
        for (const auto* node : Tree().Children(Tree().Root(ExplorerInfo::KIND_NETWORK)))
            texts.push_back(node->text + " [" + std::to_string(node->image) + "]");
        return texts;
    }
    // A second document loaded from the same file: what the store holds
    // as the program would see it at its next start.
    struct Reloaded {
        // Declared before the document, so it is destroyed after it. The document works with
        // services taken from these fakes and must not outlive them.
        SystemDocFakes fakes;
        std::unique_ptr<CWardlineSystemDoc> doc;
    };
    // The second document gets fakes of its own, so its network map is filled from the file alone
    // and shares nothing with the map under test.
    std::unique_ptr<Reloaded> Reload()
    {
        auto reloaded = std::make_unique<Reloaded>();
        reloaded->doc = std::make_unique<CWardlineSystemDoc>(reloaded->fakes.Services());
        reloaded->doc->SetDatabasePath(m_Folder.string());
        reloaded->doc->SetDatabaseName("config.kvt");
        // An ASSERT macro returns without a value and can't be used in a function that returns
        // one. A failed load is therefore recorded here and the caller goes on.
        EXPECT_TRUE(reloaded->doc->LoadConfiguration());
        return reloaded;
    }
    std::string Snapshot() { return MemorySnapshot(*m_Doc, *m_Fakes); }

    // An item made by a failure case's preparation.
    ExplorerInfo* m_Prepared = nullptr;
    // An editor's copy made by a failure case's preparation.
    std::unique_ptr<ExplorerInfo> m_Copy;
};

// ---- Creating and adding ----------------------------------------------------

TEST_F(NetworkEditTest, QuietCreationStoresTheNetworkAndLeavesMapAndTreeToTheAdd)
{
    ExplorerInfo* item = m_Doc->CreateNewNetworkQuiet("Net3", nullptr, std::string("third"));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->GetName(), "Net3");
    ASSERT_NE(item->GetNetwork(), nullptr);
    EXPECT_EQ(item->GetNetwork()->GetName(), "Net3");
    EXPECT_EQ(item->GetNetwork()->GetDescription(), "third");
    // Stored: the record is in the list and no longer new.
    EXPECT_FALSE(item->GetNetwork()->IsNew());
    EXPECT_EQ(m_Doc->GetNetworks().size(), 3u);
    EXPECT_EQ(NetworkRows(), "Net1\nNet2\nNet3\n");
    // The network is in the store and in the document's list, but neither the map nor the tree
    // knows it until AddNetwork.
    EXPECT_EQ(Item("Net3"), nullptr);
    EXPECT_EQ(NetworkNodes().size(), 2u);
    EXPECT_TRUE(Messages().m_Texts.empty());
}

TEST_F(NetworkEditTest, QuietCreationFromASourceTakesItsSettingsButNotItsNameOrReports)
{
    ExplorerInfo* item = m_Doc->CreateNewNetworkQuiet("Copy", &Network("Net1"));
    ASSERT_NE(item, nullptr);
    const CCfgNet& copy = *item->GetNetwork();
    EXPECT_EQ(copy.GetName(), "Copy");
    EXPECT_EQ(copy.GetDescription(), "first");
    EXPECT_EQ(copy.GetAdapterAddress(), "00:11:22:33:44:55");
    // Net1 has 5 here. The copy starts with 0, and the query below checks that the stored row
    // agrees with memory.
    EXPECT_EQ(copy.GetReportWord(0), 0u);
    EXPECT_EQ(Query("SELECT Description || ',' || ReportWord0 FROM CFGNETWORK WHERE NETWORKNAME = 'Copy'"),
              "first,0\n");
}

TEST_F(NetworkEditTest, CreationRefusesEmptyAndTakenNamesWithoutTouchingAnything)
{
    ASSERT_NE(m_Doc->CreateNewNetworkQuiet("A-B"), nullptr);
    // The item just made is taken from the end of the document's item list. Adding it puts A-B in
    // the map as well, so the name is held everywhere before the states are recorded.
    ASSERT_TRUE(m_Doc->AddNetwork(*m_Doc->GetItems().back(), 0));
    const std::string store = Dump(DatabaseFile());
    const std::string memory = Snapshot();
    // "A/B" is stored as "A-B", so it is taken too.
    for (const std::string name : {"", "Net1", "A-B", "A/B"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(m_Doc->CreateNewNetworkQuiet(name), nullptr);
        EXPECT_FALSE(m_Doc->CreateNewNetwork(name));
    }
    EXPECT_EQ(Dump(DatabaseFile()), store);
    EXPECT_EQ(Snapshot(), memory);
    EXPECT_TRUE(Messages().m_Texts.empty());
    EXPECT_TRUE(m_Fakes->views.m_Opened.empty());
}

TEST_F(NetworkEditTest, CreateNewNetworkOpensTheConfigurationWindow)
{
    ASSERT_TRUE(m_Doc->CreateNewNetwork("Net3"));
    EXPECT_EQ(m_Fakes->views.m_Opened, std::vector<std::string>{"network:Net3"});
}

TEST_F(NetworkEditTest, AddNetworkEntersTreeMapAndStoresAndRegistersItsEvents)
{
    ExplorerInfo* item = m_Doc->CreateNewNetworkQuiet("Net3");
    ASSERT_NE(item, nullptr);
    // Plays the open editor: new events are attached to m_EditItem and take the network in
    // m_Network as their owner. Both have to be set before CreateNetworkEvent.
    FakeDisplayDocument document;
    document.m_EditItem = item;
    document.m_Network = item->GetNetwork();
    EventInfo* first = m_Doc->CreateNetworkEvent(document, 1003);
    EventInfo* second = m_Doc->CreateNetworkEvent(document, 1004);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);

    // The second argument is the image of the new node, which is why the tree shows "Net3 [1]"
    // beside the loaded networks with 10. This call also writes the two events, which were in
    // memory alone until now.
    ASSERT_TRUE(m_Doc->AddNetwork(*item, 1));
    EXPECT_EQ(Item("Net3"), item);
    EXPECT_EQ(NetworkNodes(), (std::vector<std::string>{"Net1 [10]", "Net2 [10]", "Net3 [1]"}));
    EXPECT_EQ(EventRows(), "Net1:1001:high\nNet1:1002:low\nNet3:1003:\nNet3:1004:\n");
    // The set holds exactly the two events of the added network. Those of Net1 were loaded but are
    // not registered by adding another network.
    EXPECT_EQ(m_Fakes->events.m_Registered, (std::set<const EventInfo*>{first, second}));
    EXPECT_FALSE(dynamic_cast<CCfgNetworkEvent*>(first->GetEventRecord())->IsNew());

    auto reloaded = Reload();
    ExplorerInfo* again = reloaded->fakes.application.m_NetworkMap.at("Net3");
    EXPECT_EQ(again->GetEventCount(), 2);
}

TEST_F(NetworkEditTest, AddNetworkTakesOverAnEditorsCopyAsTheDocumentsOwn)
{
    // The network editor commits its copy: the old network is deleted, the
    // copy added. The copy (item, record, event records) stays the editor's.
    CCfgNet copy;
    // The record is a local object that dies with the test. If the document kept a pointer to it
    // instead of making its own, that pointer would dangle.
    copy.CopyAll(Network("Net1"));
    copy.SetDescription("edited");
    ExplorerInfo editItem;
    editItem.SetName("Net1");
    editItem.SetKind(ExplorerInfo::KIND_NETWORK);
    editItem.SetRecord(&copy);
    std::vector<std::unique_ptr<CCfgNetworkEvent>> eventCopies;
    for (int i = 0; i < Item("Net1")->GetEventCount(); ++i) {
        const EventInfo* entry = Item("Net1")->GetEvent(i);
        eventCopies.push_back(std::make_unique<CCfgNetworkEvent>(
            *dynamic_cast<const CCfgNetworkEvent*>(entry->GetEventRecord())));
        auto entryCopy = std::make_unique<EventInfo>(*entry);
        // The copied entry still points at the event record and the network of the original. Both
        // pointers are redirected, because DeleteNetwork below removes those originals before
        // AddNetwork reads the copy.
        entryCopy->SetEventRecord(eventCopies.back().get());
        entryCopy->SetConfigObject(&copy);
        editItem.AddEvent(std::move(entryCopy));
    }
    eventCopies[1]->SetMessageText("edited too");

    // The delete has to come first, since AddNetwork refuses a name that another network still
    // holds.
    ASSERT_TRUE(m_Doc->DeleteNetwork(Network("Net1")));
    ASSERT_TRUE(m_Doc->AddNetwork(editItem, 1));

    ExplorerInfo* added = Item("Net1");
    ASSERT_NE(added, nullptr);
    EXPECT_NE(added, &editItem);
    ASSERT_NE(added->GetNetwork(), nullptr);
    EXPECT_NE(added->GetNetwork(), &copy);
    EXPECT_EQ(added->GetNetwork()->GetDescription(), "edited");
    // Net1 now stands after Net2 because it was removed and added again, and it has the image 1
    // passed to AddNetwork.
    EXPECT_EQ(NetworkNodes(), (std::vector<std::string>{"Net2 [10]", "Net1 [1]"}));
    EXPECT_EQ(Query("SELECT Description FROM CFGNETWORK WHERE NETWORKNAME = 'Net1'"), "edited\n");
    EXPECT_EQ(EventRows(), "Net1:1001:high\nNet1:1002:edited too\n");
    ASSERT_EQ(added->GetEventCount(), 2);
    for (int i = 0; i < 2; ++i) {
        const EventInfo* entry = added->GetEvent(i);
        EXPECT_EQ(entry->GetOwner(), added);
        EXPECT_EQ(std::get<CCfgNet*>(entry->GetConfigObject()), added->GetNetwork());
        EXPECT_NE(entry->GetEventRecord(), eventCopies[static_cast<std::size_t>(i)].get());
        EXPECT_EQ(m_Fakes->events.m_Registered.count(entry), 1u);
    }
    // Two and not four: the old events went with the deleted network, and the document made one
    // record for each of the two copies.
    EXPECT_EQ(m_Doc->GetNetworkEvents().size(), 2u);
    // The editor's copy is still its own.
    EXPECT_EQ(editItem.GetNetwork(), &copy);
    EXPECT_EQ(editItem.GetEvent(0)->GetEventRecord(), eventCopies[0].get());
}

TEST_F(NetworkEditTest, AddNetworkRefusesANameAnotherNetworkHolds)
{
    ExplorerInfo* item = m_Doc->CreateNewNetworkQuiet("Net3");
    ASSERT_NE(item, nullptr);
    // Changes the name in the record while the item is still called Net3. The refusal therefore
    // depends on the record's name, which is the one that would be stored.
    item->GetNetwork()->SetName("Net1");
    const std::string store = Dump(DatabaseFile());
    const std::string memory = Snapshot();
    EXPECT_FALSE(m_Doc->AddNetwork(*item, 0));
    EXPECT_EQ(Messages().m_Texts, std::vector<std::string>{"Name is already in use. Enter a new name."});
    EXPECT_EQ(Dump(DatabaseFile()), store);
    EXPECT_EQ(Snapshot(), memory);
}

// ---- Deleting ---------------------------------------------------------------

TEST_F(NetworkEditTest, DeleteNetworkRemovesRowEventsItemAndRecord)
{
    // Kept from before the call because the map entry disappears. The item object itself remains
    // after the deletion, so it can be asked whether it was cleared.
    ExplorerInfo* item = Item("Net1");
    ASSERT_TRUE(m_Doc->DeleteNetwork(Network("Net1")));
    EXPECT_EQ(NetworkRows(), "Net2\n");
    EXPECT_EQ(EventRows(), "");
    EXPECT_EQ(Item("Net1"), nullptr);
    EXPECT_EQ(NetworkNodes(), std::vector<std::string>{"Net2 [10]"});
    EXPECT_FALSE(item->IsLive());
    // The item no longer points at the deleted record or its events.
    EXPECT_EQ(item->GetNetwork(), nullptr);
    EXPECT_EQ(item->GetEventCount(), 0);
    EXPECT_EQ(m_Doc->GetNetworks().size(), 1u);
    EXPECT_TRUE(m_Doc->GetNetworkEvents().empty());
    // One call for each event of Net1. They were never registered in this test, so the document
    // unregisters without asking first.
    EXPECT_EQ(m_Fakes->events.m_UnregisterCalls, 2);
}

TEST_F(NetworkEditTest, DeleteNetworkEventsKeepsTheNetwork)
{
    ExplorerInfo* item = Item("Net1");
    ASSERT_TRUE(m_Doc->DeleteNetworkEvents(*item));
    EXPECT_EQ(EventRows(), "");
    EXPECT_EQ(NetworkRows(), "Net1\nNet2\n");
    EXPECT_EQ(item->GetEventCount(), 0);
    EXPECT_TRUE(m_Doc->GetNetworkEvents().empty());
    EXPECT_EQ(m_Fakes->events.m_UnregisterCalls, 2);
}

// ---- Cut, copy and paste ----------------------------------------------------

TEST_F(NetworkEditTest, CutNetworkLeavesStoreTreeAndMapButStaysAsPasteSource)
{
    ExplorerInfo* item = Item("Net1");
    CCfgNet& network = Network("Net1");
    // Loading in this fixture registers nothing, so the events are registered by hand. Otherwise
    // the empty set expected after the cut would prove nothing.
    for (int i = 0; i < item->GetEventCount(); ++i)
        m_Fakes->events.RegisterEvent(*item->GetEvent(i));
    ASSERT_TRUE(m_Doc->DeleteNetworkDBOnly(network));
    // Its events are watched no longer.
    EXPECT_TRUE(m_Fakes->events.m_Registered.empty());
    EXPECT_EQ(m_Fakes->events.m_UnregisterCalls, 2);
    EXPECT_EQ(NetworkRows(), "Net2\n");
    EXPECT_EQ(EventRows(), "");
    EXPECT_EQ(Item("Net1"), nullptr);
    EXPECT_EQ(NetworkNodes(), std::vector<std::string>{"Net2 [10]"});
    // The record keeps its old name behind a prefix, so it no longer occupies "Net1" and a paste
    // can use that name again.
    EXPECT_EQ(network.GetName(), "DELxxyyzzDELNet1");
    EXPECT_EQ(m_Fakes->shortcuts.m_Removed, std::vector<const ExplorerInfo*>{item});
    // Unlike a delete, the cut leaves the item with its record and both events, because a later
    // paste copies from them.
    EXPECT_EQ(item->GetEventCount(), 2);
    EXPECT_EQ(item->GetNetwork(), &network);
    // Out of the network list: nothing that walks or writes the configured
    // networks (an archive rewrite, the adapter assignment) brings it back.
    ASSERT_EQ(m_Doc->GetNetworks().size(), 1u);
    EXPECT_EQ(m_Doc->GetNetworks()[0]->GetName(), "Net2");
    // A second cut of the same record does nothing.
    EXPECT_FALSE(m_Doc->DeleteNetworkDBOnly(network));
    // The prefix is not put on twice when the cut is repeated.
    EXPECT_EQ(network.GetName(), "DELxxyyzzDELNet1");
}

TEST_F(NetworkEditTest, ACreatedAndAddedNetworkCanBeCutAndACutOneDeleted)
{
    // Once stored the record is no longer new, so its cut takes it out of
    // the store.
    ExplorerInfo* item = m_Doc->CreateNewNetworkQuiet("Net3");
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(m_Doc->AddNetwork(*item, 0));
    CCfgNet& created = *item->GetNetwork();
    // Depends on the record having lost its new flag when it was stored. A record still marked as
    // new would be left alone by the cut, as the test after this one shows.
    ASSERT_TRUE(m_Doc->DeleteNetworkDBOnly(created));
    EXPECT_EQ(NetworkRows(), "Net1\nNet2\n");
    EXPECT_EQ(created.GetName(), "DELxxyyzzDELNet3");

    // A cut network that is deleted goes with its events, and its item
    // keeps no pointer to either.
    ExplorerInfo* cut = Item("Net1");
    // After this the record is out of the network list, so the delete that follows has to find it,
    // its events and its item by another way than that list or the map.
    ASSERT_TRUE(m_Doc->DeleteNetworkDBOnly(Network("Net1")));
    ASSERT_TRUE(m_Doc->DeleteNetwork(*cut->GetNetwork()));
    EXPECT_EQ(cut->GetNetwork(), nullptr);
    EXPECT_EQ(cut->GetEventCount(), 0);
    EXPECT_TRUE(m_Doc->GetNetworkEvents().empty());
    EXPECT_EQ(m_Doc->GetNetworks().size(), 1u);
    EXPECT_TRUE(Messages().m_Texts.empty());
}

TEST_F(NetworkEditTest, CutOfANeverStoredNetworkChangesNothing)
{
    CCfgNet& network = Network("Net2");
    // Marks a stored record as new to imitate one without a row. The cut then reports success
    // without doing anything, and the row of Net2 staying in the dump shows that nothing was
    // deleted.
    network.SetNew(true);
    const std::string store = Dump(DatabaseFile());
    const std::string memory = Snapshot();
    EXPECT_TRUE(m_Doc->DeleteNetworkDBOnly(network));
    EXPECT_EQ(Dump(DatabaseFile()), store);
    EXPECT_EQ(Snapshot(), memory);
}

TEST_F(NetworkEditTest, PasteOfACutNetworkMakesItUnderTheNewNameWithItsEvents)
{
    // Has to be fetched before the cut, which takes Net1 out of the map.
    ExplorerInfo* cut = Item("Net1");
    ASSERT_TRUE(m_Doc->DeleteNetworkDBOnly(Network("Net1")));

    ExplorerInfo* pasted = m_Doc->PasteNetwork(*cut, "Net1");
    ASSERT_NE(pasted, nullptr);
    ASSERT_NE(pasted->GetNetwork(), nullptr);
    EXPECT_EQ(pasted->GetNetwork()->GetName(), "Net1");
    EXPECT_EQ(pasted->GetNetwork()->GetDescription(), "first");
    EXPECT_EQ(Item("Net1"), pasted);
    // Shown like a pasted device or class: under the Network root.
    EXPECT_EQ(NetworkNodes(), (std::vector<std::string>{"Net2 [10]", "Net1 [10]"}));
    EXPECT_EQ(NetworkRows(), "Net2\nNet1\n");
    EXPECT_EQ(EventRows(), "Net1:1001:high\nNet1:1002:low\n");
    // Searches the whole dump, so the prefixed name may not have reached the store through an
    // owner name in an event row either.
    EXPECT_EQ(Dump(DatabaseFile()).find("DELxxyyzzDEL"), std::string::npos);
    ASSERT_EQ(pasted->GetEventCount(), 2);
    for (int i = 0; i < 2; ++i) {
        const EventInfo* entry = pasted->GetEvent(i);
        EXPECT_EQ(entry->GetOwner(), pasted);
        EXPECT_EQ(std::get<CCfgNet*>(entry->GetConfigObject()), pasted->GetNetwork());
        // The paste makes event records of its own. The cut item keeps its records, so sharing
        // them would leave two items pointing at the same ones.
        EXPECT_NE(entry->GetEventRecord(), cut->GetEvent(i)->GetEventRecord());
        // The owner is the name given to the paste and not the prefixed name the source record has
        // by now.
        EXPECT_EQ(dynamic_cast<CCfgNetworkEvent*>(entry->GetEventRecord())->GetOwnerName(), "Net1");
    }

    auto reloaded = Reload();
    EXPECT_EQ(reloaded->fakes.application.m_NetworkMap.count("DELxxyyzzDELNet1"), 0u);
    ASSERT_EQ(reloaded->fakes.application.m_NetworkMap.count("Net1"), 1u);
    EXPECT_EQ(reloaded->fakes.application.m_NetworkMap.at("Net1")->GetEventCount(), 2);
}

TEST_F(NetworkEditTest, PasteOfACopiedNetworkLeavesTheSourceAsItWas)
{
    ExplorerInfo* pasted = m_Doc->PasteNetwork(*Item("Net1"), "Net1 copy");
    ASSERT_NE(pasted, nullptr);
    EXPECT_EQ(NetworkRows(), "Net1\nNet2\nNet1 copy\n");
    EXPECT_EQ(EventRows(), "Net1:1001:high\nNet1:1002:low\nNet1 copy:1001:high\nNet1 copy:1002:low\n");
    EXPECT_EQ(Item("Net1")->GetEventCount(), 2);
    // The two events of Net1 and two copies of them; the source gives nothing away.
    EXPECT_EQ(m_Doc->GetNetworkEvents().size(), 4u);
}

TEST_F(NetworkEditTest, PasteUnderANameInUseShowsMessage206AndMakesNothing)
{
    const std::string store = Dump(DatabaseFile());
    const std::string memory = Snapshot();
    for (const std::string name : {"Net2", ""}) {
        SCOPED_TRACE(name);
        // Cleared in each round, so that exactly one message is expected for each of the two
        // names. The empty name is answered with the same text as a taken one.
        Messages().Clear();
        EXPECT_EQ(m_Doc->PasteNetwork(*Item("Net1"), name), nullptr);
        EXPECT_EQ(Messages().m_Texts, std::vector<std::string>{"Name is already in use. Enter a new name."});
    }
    EXPECT_EQ(Dump(DatabaseFile()), store);
    EXPECT_EQ(Snapshot(), memory);
}

TEST_F(NetworkEditTest, CopyNetworkEventsAddsCopiesOwnedByTheTarget)
{
    // Net2 has an event of its own, which the rewrite keeps.
    FakeDisplayDocument document;
    document.m_EditItem = Item("Net2");
    document.m_Network = &Network("Net2");
    // This event is in memory only. CopyNetworkEvents then writes the target's events as a whole,
    // so 1005 reaches the store too, ahead of the two copies.
    ASSERT_NE(m_Doc->CreateNetworkEvent(document, 1005), nullptr);

    // The target comes first and the source second.
    ASSERT_TRUE(m_Doc->CopyNetworkEvents(*Item("Net2"), *Item("Net1")));
    EXPECT_EQ(EventRows(), "Net1:1001:high\nNet1:1002:low\nNet2:1005:\nNet2:1001:high\nNet2:1002:low\n");
    ExplorerInfo* target = Item("Net2");
    ASSERT_EQ(target->GetEventCount(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(target->GetEvent(i)->GetOwner(), target);
        EXPECT_EQ(std::get<CCfgNet*>(target->GetEvent(i)->GetConfigObject()), &Network("Net2"));
    }
    EXPECT_EQ(Item("Net1")->GetEventCount(), 2);
    // Two of Net1, the one Net2 had and the two copies make five.
    EXPECT_EQ(m_Doc->GetNetworkEvents().size(), 5u);
}

TEST_F(NetworkEditTest, NetworkEventsMadeAndRemovedInMemoryOnly)
{
    const std::string store = Dump(DatabaseFile());
    ExplorerInfo* item = Item("Net2");
    FakeDisplayDocument document;
    document.m_EditItem = item;
    document.m_Item = item;
    document.m_Network = &Network("Net2");

    EventInfo* entry = m_Doc->CreateNetworkEvent(document, 1007);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->GetOwner(), item);
    EXPECT_EQ(entry->GetObjectType(), EventInfo::kObjectNetwork);
    EXPECT_EQ(entry->GetKind(), 1007);
    EXPECT_EQ(std::get<CCfgNet*>(entry->GetConfigObject()), &Network("Net2"));
    auto* record = dynamic_cast<CCfgNetworkEvent*>(entry->GetEventRecord());
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->GetOwnerName(), "Net2");
    EXPECT_EQ(record->GetKind(), 1007);
    EXPECT_EQ(m_Doc->GetNetworkEvents().size(), 3u);

    // Entered directly into the fake, because creating an event does not register it. The removal
    // must take it out again, or the set would keep a pointer to an entry that is gone.
    m_Fakes->events.m_Registered.insert(entry);
    // The entry and its record leave the document here, so neither pointer may be used after this
    // call.
    EXPECT_TRUE(m_Doc->RemoveNetworkEvent(document, *entry));
    EXPECT_EQ(item->GetEventCount(), 0);
    EXPECT_EQ(m_Doc->GetNetworkEvents().size(), 2u);
    EXPECT_TRUE(m_Fakes->events.m_Registered.empty());
    EXPECT_EQ(Dump(DatabaseFile()), store);

    // An entry of another item is not removed through this document.
    EXPECT_FALSE(m_Doc->RemoveNetworkEvent(document, *Item("Net1")->GetEvent(0)));
    EXPECT_EQ(Item("Net1")->GetEventCount(), 2);

    // Without an edit item there is nothing to attach an event to, and creation gives null.
    FakeDisplayDocument noEdit;
    EXPECT_EQ(m_Doc->CreateNetworkEvent(noEdit, 1007), nullptr);
}

// ---- Replacing (the network editor's commit) ------------------------------------

// The stored network is replaced by an edited copy (renamed or not, with a
// changed description and one event more) in one transaction.
struct ReplaceCase {
    const char* name;
    // The network edited: "Net1" (stored and shown) or a new one made by
    // CreateNewNetworkQuiet that has not been added yet.
    bool created;
    const char* newName;
};

void PrintTo(const ReplaceCase& c, std::ostream* out)
{
    *out << c.name;
}

class ReplaceNetworkTest : public NetworkEditTest, public ::testing::WithParamInterface<ReplaceCase> {};

TEST_P(ReplaceNetworkTest, EditedCopyTakesTheStoredNetworksPlaceInOneGo)
{
    const ReplaceCase& c = GetParam();
    const std::string newName = c.newName;
    // A created network is stored but not yet in map or tree. In that case the replacement has to
    // enter it there instead of exchanging an existing entry.
    ExplorerInfo* previous = c.created ? m_Doc->CreateNewNetworkQuiet("Net3") : Item("Net1");
    ASSERT_NE(previous, nullptr);
    // Name, event count, adapter address and report word are read before the replacement, because
    // afterwards the old item has neither a record nor events.
    const std::string oldName = previous->GetName();
    const int oldEvents = previous->GetEventCount();
    for (int i = 0; i < oldEvents; ++i)
        m_Fakes->events.RegisterEvent(*previous->GetEvent(i));
    // Both flags are set on the old item before it is copied, so that the checks after the
    // replacement can tell whether the view state was carried to the new item.
    previous->SetViewSettingsLoaded(true);
    previous->SetHostViewEnabled(false);
    m_Doc->GetReportList().push_back(std::make_unique<CCfgReport>());
    // The network stands second in a report's list. The replacement must put the new item in that
    // same place, or the report would keep a pointer to an item that is no longer live.
    m_Doc->GetReportList().back()->GetItemList() = {Item("Net2"), previous};
    const std::string storedAdapter = previous->GetNetwork()->GetAdapterAddress();
    const std::uint32_t storedReports = previous->GetNetwork()->GetReportWord(0);

    ExplorerInfo copy;
    copy.CopyFrom(*previous);
    copy.GetNetwork()->SetName(newName);
    copy.GetNetwork()->SetDescription("edited");
    // What the editor does not change: the stored record's values count.
    copy.GetNetwork()->SetAdapterAddress("66:66:66:66:66:66");
    copy.GetNetwork()->SetReportWord(0, 0);
    // The item and its record each hold a name, and the editor's copy has to be renamed in both.
    copy.SetName(newName);
    FakeDisplayDocument document;
    document.m_EditItem = &copy;
    document.m_Network = copy.GetNetwork();
    // The copy now has one event more than the original: three for Net1 and one for the created
    // Net3, which had none.
    ASSERT_NE(m_Doc->CreateNetworkEvent(document, 1005), nullptr);

    ExplorerInfo* item = m_Doc->ReplaceNetwork(*previous, copy);
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(Messages().m_Texts.empty());
    EXPECT_NE(item, previous);
    EXPECT_EQ(Item(newName), item);
    if (newName != oldName) {
        EXPECT_EQ(Item(oldName), nullptr);
    }
    // The replaced network moves to the end of the tree. A created one was not shown before, so
    // Net1 and Net2 both stay in front of it.
    const std::vector<std::string> nodes = c.created
                                               ? std::vector<std::string>{"Net1 [10]", "Net2 [10]", newName + " [10]"}
                                               : std::vector<std::string>{"Net2 [10]", newName + " [10]"};
    EXPECT_EQ(NetworkNodes(), nodes);
    ASSERT_NE(item->GetNetwork(), nullptr);
    EXPECT_NE(item->GetNetwork(), copy.GetNetwork());
    EXPECT_EQ(item->GetNetwork()->GetName(), newName);
    EXPECT_EQ(item->GetNetwork()->GetDescription(), "edited");
    EXPECT_EQ(item->GetNetwork()->GetAdapterAddress(), storedAdapter);
    EXPECT_EQ(item->GetNetwork()->GetReportWord(0), storedReports);
    EXPECT_FALSE(item->GetNetwork()->IsNew());
    EXPECT_TRUE(item->AreViewSettingsLoaded());
    EXPECT_FALSE(item->IsHostViewEnabled());
    EXPECT_EQ(m_Doc->GetNetworks().size(), c.created ? 3u : 2u);
    // The new item has the old one's position, and Net2 before it is untouched.
    EXPECT_EQ(m_Doc->GetReportList().back()->GetItemList(), (std::vector<ExplorerInfo*>{Item("Net2"), item}));

    // The old item lives on, out of everything and with no record.
    EXPECT_FALSE(previous->IsLive());
    EXPECT_EQ(previous->GetNetwork(), nullptr);
    EXPECT_EQ(previous->GetEventCount(), 0);
    // Its shortcuts follow the new item.
    EXPECT_TRUE(m_Fakes->shortcuts.m_Removed.empty());
    using Replaced = std::pair<const ExplorerInfo*, const ExplorerInfo*>;
    // The shortcuts are handed over once, from the old item to the new one. Removing them, as a
    // cut does, would lose them.
    EXPECT_EQ(m_Fakes->shortcuts.m_Replaced, (std::vector<Replaced>{{previous, item}}));

    // The events go with it, each registered once, owned by the new record
    // under the new name.
    ASSERT_EQ(item->GetEventCount(), oldEvents + 1);
    std::set<const EventInfo*> entries;
    for (int i = 0; i < item->GetEventCount(); ++i) {
        const EventInfo* entry = item->GetEvent(i);
        entries.insert(entry);
        EXPECT_EQ(std::get<CCfgNet*>(entry->GetConfigObject()), item->GetNetwork());
        const auto* record = dynamic_cast<const CCfgNetworkEvent*>(entry->GetEventRecord());
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->GetOwnerName(), newName);
        EXPECT_FALSE(record->IsNew());
    }
    // Comparing whole sets also catches an entry of the old item that stayed registered, which
    // checking the new entries one by one would miss.
    EXPECT_EQ(m_Fakes->events.m_Registered, entries);
    EXPECT_EQ(m_Fakes->events.m_UnregisterCalls, oldEvents);
    // Both kinds of case end at three: the edited Net1 has 2 + 1 events, while the created Net3
    // has 1 beside the 2 that Net1 still holds.
    EXPECT_EQ(m_Doc->GetNetworkEvents().size(), static_cast<std::size_t>(item->GetEventCount()) + (c.created ? 2 : 0));

    EXPECT_EQ(NetworkRows(), (c.created ? "Net1\nNet2\n" : "Net2\n") + newName + "\n");
    const std::string events = c.created ? "Net1:1001:high\nNet1:1002:low\n" + newName + ":1005:\n"
                                         : newName + ":1001:high\n" + newName + ":1002:low\n" + newName + ":1005:\n";
    EXPECT_EQ(EventRows(), events);
    // For Net1 the row must hold its original address and the 5 from the setup, although the copy
    // was given another address and 0.
    EXPECT_EQ(Query("SELECT Description || ',' || AdapterAddress || ',' || ReportWord0 FROM CFGNETWORK WHERE "
                    "NETWORKNAME = '" + newName + "'"),
              "edited," + storedAdapter + "," + std::to_string(storedReports) + "\n");

    // The document holds its own copies: the editor's copy can go.
    copy.DeleteRecords();
    // Comes after the copy's records are deleted, so the reading below depends on what was stored
    // and not on the editor's objects.
    auto reloaded = Reload();
    const ExplorerInfo* again = reloaded->fakes.application.m_NetworkMap.at(newName);
    EXPECT_EQ(again->GetEventCount(), item->GetEventCount());
    EXPECT_EQ(again->GetNetwork()->GetDescription(), "edited");
}

// In the first and last case the new name equals the one the network already has. The check for
// taken names must therefore leave out the network being replaced. Uplink is a name nobody holds.
const ReplaceCase kReplaceCases[] = {
    {"KeepingItsName", false, "Net1"},
    {"Renamed", false, "Uplink"},
    {"NewNetworkEnteringMapAndTree", true, "Net3"},
};

INSTANTIATE_TEST_SUITE_P(Networks, ReplaceNetworkTest, ::testing::ValuesIn(kReplaceCases),
                         [](const ::testing::TestParamInfo<ReplaceCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(NetworkEditTest, EventsTheEditorRemovedFromTheCopyLeaveStoreAndRegistration)
{
    ExplorerInfo* net1 = Item("Net1");
    for (int i = 0; i < net1->GetEventCount(); ++i)
        m_Fakes->events.RegisterEvent(*net1->GetEvent(i));
    ExplorerInfo copy;
    copy.CopyFrom(*net1);
    // Removes the event from the copy alone; Net1 keeps both until the replacement. The missing
    // event has to be recognised by its absence from the copy.
    ASSERT_TRUE(copy.RemoveEvent(copy.GetEvent(0)));

    ExplorerInfo* item = m_Doc->ReplaceNetwork(*net1, copy);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(EventRows(), "Net1:1002:low\n");
    ASSERT_EQ(item->GetEventCount(), 1);
    EXPECT_EQ(m_Fakes->events.m_Registered, std::set<const EventInfo*>{item->GetEvent(0)});
    EXPECT_EQ(m_Doc->GetNetworkEvents().size(), 1u);

    // The last one removed too: no event row is left.
    ExplorerInfo empty;
    // Copied from the item the first replacement returned, since net1 has no record any more.
    empty.CopyFrom(*item);
    ASSERT_TRUE(empty.RemoveEvent(empty.GetEvent(0)));
    // A copy without events still has to delete the stored rows. Skipping the event step for an
    // empty list would leave 1002 behind.
    ASSERT_NE(m_Doc->ReplaceNetwork(*item, empty), nullptr);
    EXPECT_EQ(EventRows(), "");
    EXPECT_TRUE(m_Fakes->events.m_Registered.empty());
    EXPECT_TRUE(m_Doc->GetNetworkEvents().empty());
    EXPECT_EQ(NetworkRows(), "Net2\nNet1\n");
}

TEST_F(NetworkEditTest, ReplacingUnderANameAnotherNetworkHoldsIsRefused)
{
    ExplorerInfo* net1 = Item("Net1");
    for (const char* name : {"Net2", ""}) {
        SCOPED_TRACE(name);
        Messages().Clear();
        // A fresh copy for each name, made before the states are taken, so the comparison shows
        // what the refused call did and not the making of the copy.
        ExplorerInfo copy;
        copy.CopyFrom(*net1);
        copy.GetNetwork()->SetName(name);
        const std::string store = Dump(DatabaseFile());
        const std::string memory = Snapshot();
        EXPECT_EQ(m_Doc->ReplaceNetwork(*net1, copy), nullptr);
        EXPECT_EQ(Dump(DatabaseFile()), store);
        EXPECT_EQ(Snapshot(), memory);
        EXPECT_EQ(Messages().m_Texts, std::vector<std::string>{"Name is already in use. Enter a new name."});
    }
}

// ---- Store failures ---------------------------------------------------------

struct FailureCase {
    // Shown as the end of the test's name, so no two cases may share it.
    const char* name;
    // Work done before the store is made to fail (may be empty).
    std::function<void(NetworkEditTest&)> prepare;
    std::string trigger;
    std::function<bool(NetworkEditTest&)> run;
    // Names the step that failed. Where an operation has numbered steps the number tells them
    // apart, as AddNetwork(1) for the network row and AddNetwork(2) for the event rows.
    const char* tag;
};

// A new network "Net3" with one event, not yet added.
void MakeNet3(NetworkEditTest& t)
{
    // Kept in the fixture because the operation runs later, in another function. An ASSERT that
    // fails in here leaves this helper only, not the test that called it.
    t.m_Prepared = t.Doc().CreateNewNetworkQuiet("Net3");
    ASSERT_NE(t.m_Prepared, nullptr);
    FakeDisplayDocument document;
    document.m_EditItem = t.m_Prepared;
    document.m_Network = t.m_Prepared->GetNetwork();
    ASSERT_NE(t.Doc().CreateNetworkEvent(document, 1003), nullptr);
}

// The editor's copy of Net1, renamed and with an event more.
void EditNet1(NetworkEditTest& t)
{
    // Owned by the fixture, so the copy is still there when the replacement runs. The display
    // document below is needed for creating the event and may go at the end of the function.
    t.m_Copy = std::make_unique<ExplorerInfo>();
    t.m_Copy->CopyFrom(*t.Item("Net1"));
    t.m_Copy->GetNetwork()->SetName("Uplink");
    t.m_Copy->SetName("Uplink");
    FakeDisplayDocument document;
    document.m_EditItem = t.m_Copy.get();
    document.m_Network = t.m_Copy->GetNetwork();
    ASSERT_NE(t.Doc().CreateNetworkEvent(document, 1005), nullptr);
}

std::vector<FailureCase> NetworkFailureCases()
{
    // Each trigger refuses one kind of statement on one table and lets the others through, which
    // decides how far an operation gets before it fails.
    const std::string insertNetwork = RefusingTrigger("INSERT", "CFGNETWORK");
    const std::string updateNetwork = RefusingTrigger("UPDATE", "CFGNETWORK");
    const std::string deleteNetwork = RefusingTrigger("DELETE", "CFGNETWORK");
    const std::string insertEvent = RefusingTrigger("INSERT", "CFGNETWORKEVENT");
    const std::string deleteEvent = RefusingTrigger("DELETE", "CFGNETWORKEVENT");
    auto deleteNet1 = [](NetworkEditTest& t) { return t.Doc().DeleteNetwork(t.Network("Net1")); };
    auto cutNet1 = [](NetworkEditTest& t) { return t.Doc().DeleteNetworkDBOnly(t.Network("Net1")); };
    // Net3 already has its row from the quiet creation, so adding it updates that row. This is why
    // its first case refuses UPDATE and not INSERT.
    auto addNet3 = [](NetworkEditTest& t) { return t.Doc().AddNetwork(*t.m_Prepared, 1); };
    // A paste goes through CreateNewNetworkQuiet and CopyNetworkEvents, whose tags its two cases
    // expect. When the events are refused, the network just created has to disappear again from
    // store, memory and tree.
    auto pasteNet1 = [](NetworkEditTest& t) { return t.Doc().PasteNetwork(*t.Item("Net1"), "Net3") != nullptr; };
    // The replacement first removes the old rows, step 1, and then writes the new ones, step 2. A
    // failure in step 2 must bring back the network and events that step 1 deleted.
    auto replaceNet1 = [](NetworkEditTest& t) { return t.Doc().ReplaceNetwork(*t.Item("Net1"), *t.m_Copy) != nullptr; };
    return {
        {"CreateQuiet", nullptr, insertNetwork,
         [](NetworkEditTest& t) { return t.Doc().CreateNewNetworkQuiet("Net3") != nullptr; }, "CreateNewNetworkQuiet"},
        {"CreateNew", nullptr, insertNetwork, [](NetworkEditTest& t) { return t.Doc().CreateNewNetwork("Net3"); },
         "CreateNewNetworkQuiet"},
        {"AddNetworkRow", MakeNet3, updateNetwork, addNet3, "AddNetwork(1)"},
        {"AddNetworkEvents", MakeNet3, insertEvent, addNet3, "AddNetwork(2)"},
        {"DeleteNetworkRow", nullptr, deleteNetwork, deleteNet1, "DeleteNetwork"},
        {"DeleteNetworkEventRows", nullptr, deleteEvent, deleteNet1, "DeleteNetworkEvents"},
        {"DeleteNetworkEvents", nullptr, deleteEvent,
         [](NetworkEditTest& t) { return t.Doc().DeleteNetworkEvents(*t.Item("Net1")); }, "DeleteNetworkEvents"},
        {"CutRow", nullptr, deleteNetwork, cutNet1, "DeleteNetworkDBOnly"},
        {"CutEventRows", nullptr, deleteEvent, cutNet1, "DeleteNetworkDBOnly"},
        {"CopyEvents", nullptr, insertEvent,
         [](NetworkEditTest& t) { return t.Doc().CopyNetworkEvents(*t.Item("Net2"), *t.Item("Net1")); },
         "CopyNetworkEvents"},
        {"PasteRow", nullptr, insertNetwork, pasteNet1, "CreateNewNetworkQuiet"},
        {"PasteEvents", nullptr, insertEvent, pasteNet1, "CopyNetworkEvents"},
        {"ReplaceOldRow", EditNet1, deleteNetwork, replaceNet1, "ReplaceNetwork(1)"},
        {"ReplaceOldEventRows", EditNet1, deleteEvent, replaceNet1, "ReplaceNetwork(1)"},
        {"ReplaceNewRow", EditNet1, insertNetwork, replaceNet1, "ReplaceNetwork(2)"},
        {"ReplaceNewEventRows", EditNet1, insertEvent, replaceNet1, "ReplaceNetwork(2)"},
    };
}

void PrintTo(const FailureCase& c, std::ostream* out)
{
    *out << c.name;
}

class NetworkStoreFailure : public NetworkEditTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(NetworkStoreFailure, LeavesStoreMemoryAndTreeAsTheyWere)
{
    const FailureCase& c = GetParam();
    if (c.prepare)
        c.prepare(*this);
    // Set after the preparation, which writes to the store itself: MakeNet3 inserts a network row
    // that must not be refused.
    Sql(c.trigger);
    ExpectRefusedOperation(DatabaseFile(), *m_Doc, *m_Fakes, true, [&] { return c.run(*this); }, c.tag);
    // Matters for CreateNew, which opens the configuration window when it succeeds. The next check
    // matters for the cut, which removes shortcuts and must not do so before the store has agreed.
    EXPECT_TRUE(m_Fakes->views.m_Opened.empty());
    EXPECT_TRUE(m_Fakes->shortcuts.m_Removed.empty());
}

// The database-error box is modal: by the time it shows, the refused
// transaction is over and another program can write the database.
class LockProbingBoxes : public MessageBoxes {
public:
    explicit LockProbingBoxes(std::filesystem::path file) : m_File(std::move(file)) {}
    void ShowMessage(const std::string& text) override
    {
        m_Texts.push_back(text);
        // BEGIN IMMEDIATE asks for SQLite's write lock at once, so the sqlite3 process fails if
        // the document's connection still holds it. The ROLLBACK leaves the file as it was. The
        // answer is stored and checked after the operation has returned.
        m_WriteWhileShown.push_back(Sqlite(m_File, "BEGIN IMMEDIATE; ROLLBACK;").status == 0);
    }
    std::filesystem::path m_File;
    std::vector<std::string> m_Texts;
    std::vector<bool> m_WriteWhileShown;
};

TEST_F(NetworkEditTest, DatabaseIsFreeWhileTheErrorBoxShows)
{
    // Declared before the document that gets a pointer to it, so it is destroyed later.
    LockProbingBoxes boxes(DatabaseFile());
    SystemDocServices services = m_Fakes->Services();
    // Replaced before the document is constructed from these services; the other services stay
    // those of the fixture.
    services.messages = &boxes;
    CWardlineSystemDoc doc(services);
    doc.SetDatabasePath(m_Folder.string());
    doc.SetDatabaseName("config.kvt");
    // The new document shares the application object with m_Doc, whose items fill the map. It is
    // emptied so that Net1, looked up below, is the item of the new document.
    m_Fakes->application.m_NetworkMap.clear();
    ASSERT_TRUE(doc.LoadConfiguration());
    Sql(RefusingTrigger("DELETE", "CFGNETWORK"));

    EXPECT_FALSE(doc.DeleteNetwork(*m_Fakes->application.m_NetworkMap.at("Net1")->GetNetwork()));
    // Checked first: without a box there would be no probe, and the list of results would be
    // empty.
    ASSERT_EQ(boxes.m_Texts.size(), 1u);
    EXPECT_EQ(boxes.m_WriteWhileShown, std::vector<bool>{true});
}

INSTANTIATE_TEST_SUITE_P(Operations, NetworkStoreFailure, ::testing::ValuesIn(NetworkFailureCases()),
                         [](const ::testing::TestParamInfo<FailureCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
} // namespace config_test
