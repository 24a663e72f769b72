// CWardlineSystemDoc: editing operations on networks and their events.
//
// Every operation that touches the store runs its store steps as one
// transaction and changes the lists, the network map and the tree only once
// that transaction is committed. A store failure takes the transaction
// back, shows the database-error box with the tag of the step that failed
// and leaves memory and tree as they were.
#include "config/CWardlineSystemDoc.h"

#include <algorithm>
#include <memory>
#include <set>
#include <string>

#include "config/StoreTransaction.h"
#include "config/SystemDocEditing.h"

using namespace system_doc_editing;

namespace {

// The name a network record keeps for `name` ("/" becomes "-"): the key of
// the network map.
std::string NetworkKey(const std::string& name)
{
    CCfgNet probe;
    probe.SetName(name);
    return probe.GetName();
}

CCfgNetworkEvent* NetworkEventOf(const EventInfo& entry)
{
    return dynamic_cast<CCfgNetworkEvent*>(entry.GetEventRecord());
}

// Drops an item made for an operation that did not complete.
void DropItem(std::vector<std::unique_ptr<ExplorerInfo>>& items, const ExplorerInfo* item)
{
    std::erase_if(items, [item](const std::unique_ptr<ExplorerInfo>& held) { return held.get() == item; });
}

} // namespace

ExplorerInfo* CWardlineSystemDoc::CreateNewNetworkQuiet(const std::string& name, const CCfgNet* source,
                                                        const std::optional<std::string>& description)
{
    const std::string key = NetworkKey(name);
    NameMap& networks = m_Services.application->GetNetworkMap();
    if (key.empty() || networks.count(key) != 0)
        return nullptr;

    auto record = source != nullptr ? std::make_unique<CCfgNet>(*source) : std::make_unique<CCfgNet>();
    if (description)
        record->SetDescription(*description);
    record->SetNew(true);
    record->SetName(key);
    ExplorerInfo* item = NewItem();
    item->SetName(key);
    item->SetKind(ExplorerInfo::KIND_NETWORK);
    item->SetRecord(record.get());
    m_Networks.reserve(m_Networks.size() + 1);

    if (!StoreInOneTransaction(*m_Store, [&] { return m_Store->SaveNetwork(*record); })) {
        DropItem(m_Items, item);
        ShowDatabaseError("CreateNewNetworkQuiet");
        return nullptr;
    }
    // Stored now: the record belongs to the network list (so memory holds
    // what the store holds); it enters the map and the tree when it is
    // added.
    record->SetNew(false);
    m_Networks.push_back(std::move(record));
    return item;
}

bool CWardlineSystemDoc::CreateNewNetwork(const std::string& name)
{
    ExplorerInfo* item = CreateNewNetworkQuiet(name);
    if (item == nullptr)
        return false;
    m_Services.views->OpenNetworkConfiguration(*item);
    return true;
}

bool CWardlineSystemDoc::AddNetwork(ExplorerInfo& item, int flag)
{
    return AddRecord(NetworkParts(flag), item);
}

bool CWardlineSystemDoc::DeleteNetwork(CCfgNet& network)
{
    if (FindIn(m_Networks, &network) == nullptr && FindIn(m_CutNetworks, &network) == nullptr)
        return false;
    const std::string name = network.GetName();

    // The network's events go with it, whether or not its item is in the
    // tree, so that no event row is left without its network.
    StoreTransaction transaction(*m_Store);
    if (!transaction.IsOpen() || !m_Store->DeleteNetworkEvents(name)) {
        transaction.Rollback();
        ShowDatabaseError("DeleteNetworkEvents");
        return false;
    }
    if (!m_Store->DeleteNetwork(name) || !transaction.Commit()) {
        transaction.Rollback();
        ShowDatabaseError("DeleteNetwork");
        return false;
    }

    NameMap& networks = m_Services.application->GetNetworkMap();
    auto mapped = networks.find(name);
    if (mapped != networks.end() && mapped->second != nullptr && mapped->second->GetNetwork() == &network) {
        ExplorerInfo& item = *mapped->second;
        if (item.GetTreeItem() != kNoTreeItem)
            m_Services.explorer->DeleteItem(item);
        networks.erase(mapped);
    }
    // Every item of the record (its map item, or the item of a cut network)
    // drops its events and stops pointing at the record.
    for (const auto& item : m_Items) {
        if (item->GetNetwork() != &network)
            continue;
        DropListedEntries(*item, m_NetworkEvents, m_Services.events);
        item->SetRecord(std::monostate{});
    }
    if (!TakeFrom(m_Networks, &network))
        TakeFrom(m_CutNetworks, &network);
    return true;
}

ExplorerInfo* CWardlineSystemDoc::ReplaceNetwork(ExplorerInfo& previous, ExplorerInfo& edited)
{
    CCfgNet* old = previous.GetNetwork();
    const CCfgNet* given = edited.GetNetwork();
    if (old == nullptr || given == nullptr || !IsListed(m_Networks, old))
        return nullptr;
    // Another of the document's items is no edit copy: its event records are
    // the document's and would end up shared by two items.
    if (&edited != &previous && IsOwnedItem(m_Items, &edited))
        return nullptr;
    NameMap& map = m_Services.application->GetNetworkMap();
    const std::string oldName = old->GetName();
    const std::string newName = given->GetName();
    if (newName.empty() || !IsNameFreeFor(map, newName, previous)) {
        ShowNameInUse(*m_Services.messages);
        return nullptr;
    }

    // The row as it is stored and then kept. The adapter binding, the
    // capture switch and the report membership are not the network editor's
    // to change (the adapter dialogs and the report editor write them, also
    // while the editor is open): they stay those of the stored record.
    auto row = std::make_unique<CCfgNet>();
    row->CopyAll(*given);
    row->SetAdapterAddress(old->GetAdapterAddress());
    row->SetAdapterIndex(old->GetAdapterIndex());
    row->SetCaptureEnabled(old->IsCaptureEnabled());
    for (int i = 0; i < CCfgNet::kReportWordCount; ++i)
        row->SetReportWord(old->GetReportWord(i), i);
    auto eventRows = CopyEventRecords<CCfgNetworkEvent>(edited, newName);
    // Room is made before the store is written: once the transaction is
    // committed, memory follows without a step that can fail.
    m_Networks.reserve(m_Networks.size() + 1);
    m_NetworkEvents.reserve(m_NetworkEvents.size() + eventRows.size());
    m_Items.reserve(m_Items.size() + 1);
    // The old row and its event rows go and the edited ones come in one
    // transaction: a refusal at any step leaves the stored network as it was.
    const bool stored = !old->IsNew();
    const char* failed = StoreInOneTransaction(
        *m_Store, "ReplaceNetwork(1)",
        [&] { return !stored || (m_Store->DeleteNetworkEvents(oldName) && m_Store->DeleteNetwork(oldName)); },
        "ReplaceNetwork(2)",
        [&] { return m_Store->SaveNetwork(*row) && RewriteEvents(*m_Store, ConstPointers(eventRows), *row); });
    if (failed != nullptr) {
        ShowDatabaseError(failed);
        return nullptr;
    }

    // A network shown as running keeps that image.
    const int flag = previous.GetTreeItem() != kNoTreeItem && previous.GetImage() == kImageNetworkRunning ? 1 : 0;
    row->SetNew(false);
    CCfgNet& record = *row;
    m_Networks.push_back(std::move(row));
    ExplorerInfo* item = NewItem();
    item->SetText(edited.GetText());
    // The view switches are the windows' (an edit copy has none of its own):
    // the network's windows go on showing what they showed.
    item->CopyViewSettings(previous);
    // The item is a network before it takes the entries (how it counts them
    // depends on that).
    item->SetRecord(&record);
    item->SetName(newName);
    item->SetKind(ExplorerInfo::KIND_NETWORK);
    AdoptEventEntries(edited, *item, m_NetworkEvents, newName, &record);
    MarkEventsStored(*item);

    // The old item leaves the explorer, the map, the event handling and the
    // shortcut bars; it lives on without a record. An event record the new
    // item took over (one the editor shared) stays.
    std::set<const CCfgEvent*> taken;
    for (int i = 0; i < item->GetEventCount(); ++i)
        taken.insert(item->GetEvent(i)->GetEventRecord());
    TakeOutOfTree(*m_Services.explorer, previous);
    // Gone from the configuration, whether or not it was ever shown (a new
    // network enters the tree only now).
    previous.SetLive(false);
    if (MappedItem(map, *old) == &previous)
        map.erase(oldName);
    for (int i = previous.GetEventCount() - 1; i >= 0; --i) {
        EventInfo* entry = previous.GetEvent(i);
        CCfgEvent* eventRecord = entry->GetEventRecord();
        if (eventRecord == nullptr || !IsListed(m_NetworkEvents, eventRecord))
            continue;
        m_Services.events->UnregisterEvent(*entry);
        previous.RemoveEvent(entry);
        if (taken.count(eventRecord) == 0)
            EraseListed(m_NetworkEvents, eventRecord);
    }
    m_Services.shortcuts->ReplaceItemInfo(previous, *item);
    // The reports keep the network: the new item takes the old one's place.
    for (const auto& report : m_Reports)
        std::replace(report->GetItemList().begin(), report->GetItemList().end(), &previous, item);
    DetachRecord(m_Items, static_cast<const CCfgNet*>(old));
    EraseListed(m_Networks, old);

    item->SetLive(true);
    InsertNetworkNode(record, *item, flag);
    for (int i = 0; i < item->GetEventCount(); ++i)
        if (item->GetEvent(i)->GetEventRecord() != nullptr)
            m_Services.events->RegisterEvent(*item->GetEvent(i));
    return item;
}

bool CWardlineSystemDoc::DeleteNetworkEvents(ExplorerInfo& item)
{
    return DeleteRecordEvents(NetworkParts(), item);
}

bool CWardlineSystemDoc::DeleteNetworkDBOnly(CCfgNet& network)
{
    // The record stays in memory only as the source of a later paste: out
    // of the network list (an archive rewrite or a walk over the networks
    // never sees it).
    m_CutNetworks.reserve(m_CutNetworks.size() + 1);
    return CutRecord(
        NetworkParts(), network, [] { return true; },
        [&](const ExplorerInfo*) { m_CutNetworks.push_back(TakeFrom(m_Networks, &network)); });
}

bool CWardlineSystemDoc::CopyNetworkEvents(ExplorerInfo& target, const ExplorerInfo& source)
{
    return CopyRecordEvents(NetworkParts(), target, source);
}

EventInfo* CWardlineSystemDoc::CreateNetworkEvent(DisplayDocument& document, int kind)
{
    ExplorerInfo* item = document.GetEditItem();
    if (item == nullptr)
        return nullptr;
    // The record is not stored until the network is added; the event list
    // holds it meanwhile (its new flag says it has never been stored).
    return AddNewEventEntry(*item, m_NetworkEvents, document.GetNetworkRecord(), kind);
}

bool CWardlineSystemDoc::RemoveNetworkEvent(DisplayDocument& document, EventInfo& entry)
{
    ExplorerInfo* item = document.GetExplorerItem();
    if (item == nullptr || entry.GetOwner() != item)
        return false;
    CCfgNetworkEvent* record = NetworkEventOf(entry);
    // A registered entry is withdrawn before it goes, so that the event
    // handling keeps nothing of it.
    m_Services.events->UnregisterEvent(entry);
    item->RemoveEvent(&entry);
    if (record != nullptr)
        EraseListed(m_NetworkEvents, record);
    return true;
}

ExplorerInfo* CWardlineSystemDoc::PasteNetwork(const ExplorerInfo& copied, const std::string& newName)
{
    return PasteRecord(NetworkParts(), copied, newName, [](CCfgNet&) {});
}

system_doc_editing::KindParts<CCfgNet> CWardlineSystemDoc::NetworkParts(int flag)
{
    return {*m_Store,
            m_Services,
            m_Items,
            m_Networks,
            m_NetworkEvents,
            m_Services.application->GetNetworkMap(),
            [this] { return NewItem(); },
            [this](const std::string& tag) { ShowDatabaseError(tag); },
            [this, flag](CCfgNet& network, ExplorerInfo& item) {
                item.SetLive(true);
                InsertNetworkNode(network, item, flag);
            }};
}
