// CWardlineSystemDoc: editing operations on networks and their events.
//
// Every operation that touches the store runs its store steps as one
// transaction and changes the lists, the network map and the tree only once
// that transaction is committed. A store failure takes the transaction
// back, shows the database-error box with the tag of the step that failed
// and leaves memory and tree as they were.
#include "config/CWardlineSystemDoc.h"

#include <algorithm>

#include "config/StoreTransaction.h"
#include "config/SystemDocEditing.h"
#include "resources/StringTable.h"

using system_doc_editing::AddNewEventEntry;
using system_doc_editing::AdoptEventEntries;
using system_doc_editing::CopyEventRecords;
using system_doc_editing::DropListedEntries;
using system_doc_editing::EraseListed;
using system_doc_editing::IsOwnedItem;

namespace {

constexpr unsigned kStringNameInUse = 206;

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

// Owner names of event records before a rewrite that renames them, so that
// a transaction taken back can give them back too.
class OwnerNames {
public:
    explicit OwnerNames(const std::vector<CCfgNetworkEvent*>& records)
    {
        for (CCfgNetworkEvent* record : records)
            m_Saved.emplace_back(record, record->GetOwnerName());
    }
    void Restore()
    {
        for (auto& [record, name] : m_Saved)
            record->SetOwnerName(name);
    }

private:
    std::vector<std::pair<CCfgNetworkEvent*, std::string>> m_Saved;
};

// Copies of the source's entries that have an event record, each with a copy
// of the record owned by `owner` and pointing at `network`; the copied
// records are also appended to `records`.
struct CopiedEntries {
    std::vector<std::unique_ptr<CCfgNetworkEvent>> copies;
    std::vector<std::unique_ptr<EventInfo>> entries;
};

CopiedEntries CopyEntries(const ExplorerInfo& source, CCfgNet* network, const std::string& owner,
                          std::vector<CCfgNetworkEvent*>& records)
{
    CopiedEntries copied;
    for (int i = 0; i < source.GetEventCount(); ++i) {
        const EventInfo& entry = *source.GetEvent(i);
        if (entry.GetEventRecord() == nullptr)
            continue;
        auto copy = std::make_unique<CCfgNetworkEvent>();
        copy->CopyFrom(*entry.GetEventRecord());
        copy->SetOwnerName(owner);
        auto copiedEntry = std::make_unique<EventInfo>(entry);
        copiedEntry->SetEventRecord(copy.get());
        copiedEntry->SetConfigObject(network);
        records.push_back(copy.get());
        copied.copies.push_back(std::move(copy));
        copied.entries.push_back(std::move(copiedEntry));
    }
    return copied;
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
    CCfgNet* given = item.GetNetwork();
    if (given == nullptr)
        return false;
    NameMap& networks = m_Services.application->GetNetworkMap();
    const std::string name = given->GetName();
    auto held = networks.find(name);
    if (name.empty() || (held != networks.end() && held->second != &item)) {
        m_Services.messages->ShowMessage(LoadResourceString(kStringNameInUse));
        return false;
    }

    // The rows written: the event fields of every entry under the network's
    // name (the records themselves change only after the commit).
    auto rows = CopyEventRecords<CCfgNetworkEvent>(item, name);
    std::vector<CCfgNetworkEvent*> rowPointers;
    for (const auto& row : rows)
        rowPointers.push_back(row.get());

    const char* failed = StoreInOneTransaction(
        *m_Store, "AddNetwork(1)", [&] { return m_Store->SaveNetwork(*given); },
        "AddNetwork(2)",
        [&] {
            return rows.empty() ? m_Store->DeleteNetworkEvents(name)
                                : m_Store->SaveNetworkEvents(rowPointers, *given) == static_cast<int>(rows.size());
        });
    if (failed != nullptr) {
        ShowDatabaseError(failed);
        return false;
    }

    // The document keeps only what it owns: an item, record or event record
    // handed in from outside (an editor's copy) is taken over as a copy of
    // its own, and the caller keeps the original.
    ExplorerInfo* target = &item;
    if (!IsOwnedItem(m_Items, &item)) {
        target = NewItem();
        target->SetText(item.GetText());
        target->CopyViewSettings(item);
    }
    CCfgNet* network = FindIn(m_Networks, given);
    if (network == nullptr) {
        auto own = std::make_unique<CCfgNet>();
        own->CopyAll(*given);
        network = own.get();
        m_Networks.push_back(std::move(own));
    }
    network->SetNew(false);
    AdoptEventEntries(item, *target, m_NetworkEvents, name, network);
    // Their rows are stored now.
    for (int i = 0; i < target->GetEventCount(); ++i)
        if (CCfgEvent* record = target->GetEvent(i)->GetEventRecord())
            record->SetNew(false);
    if (target->GetTreeItem() != kNoTreeItem) {
        m_Services.explorer->DeleteItem(*target);
        target->SetTreeItem(kNoTreeItem);
        target->SetLive(true);
    }
    InsertNetworkNode(*network, *target, flag);
    for (int i = 0; i < target->GetEventCount(); ++i)
        if (target->GetEvent(i)->GetEventRecord() != nullptr)
            m_Services.events->RegisterEvent(*target->GetEvent(i));
    return true;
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

bool CWardlineSystemDoc::DeleteNetworkEvents(ExplorerInfo& item)
{
    if (!StoreInOneTransaction(*m_Store, [&] { return m_Store->DeleteNetworkEvents(item.GetName()); })) {
        ShowDatabaseError("DeleteNetworkEvents");
        return false;
    }
    DropListedEntries(item, m_NetworkEvents, m_Services.events);
    return true;
}

bool CWardlineSystemDoc::DeleteNetworkDBOnly(CCfgNet& network)
{
    if (network.IsNew())
        return true;
    if (FindIn(m_Networks, &network) == nullptr)
        return false;
    const std::string name = network.GetName();
    m_CutNetworks.reserve(m_CutNetworks.size() + 1);

    if (!StoreInOneTransaction(*m_Store,
                               [&] { return m_Store->DeleteNetwork(name) && m_Store->DeleteNetworkEvents(name); })) {
        ShowDatabaseError("DeleteNetworkDBOnly");
        return false;
    }

    NameMap& networks = m_Services.application->GetNetworkMap();
    ExplorerInfo* item = nullptr;
    auto mapped = networks.find(name);
    if (mapped != networks.end()) {
        item = mapped->second;
        if (item != nullptr && item->GetTreeItem() != kNoTreeItem)
            m_Services.explorer->DeleteItem(*item);
        networks.erase(mapped);
    }
    // The record stays in memory only as the source of a later paste: out
    // of the network list (an archive rewrite or a walk over the networks
    // never sees it), under its cut name.
    network.SetName(kCutPrefix + name);
    m_CutNetworks.push_back(TakeFrom(m_Networks, &network));
    if (item != nullptr)
        m_Services.shortcuts->RemoveItemsOf(*item);
    return true;
}

bool CWardlineSystemDoc::CopyNetworkEvents(ExplorerInfo& target, const ExplorerInfo& source)
{
    CCfgNet* network = target.GetNetwork();
    if (network == nullptr)
        return false;
    if (source.GetEventCount() == 0)
        return true;

    // The target's rows are rewritten whole: its own events first, then the
    // copies, so that the store holds exactly the events the item has.
    std::vector<CCfgNetworkEvent*> records;
    for (int i = 0; i < target.GetEventCount(); ++i)
        if (CCfgNetworkEvent* record = NetworkEventOf(*target.GetEvent(i)))
            records.push_back(record);
    OwnerNames owners(records);
    auto [copies, entries] = CopyEntries(source, network, network->GetName(), records);
    m_NetworkEvents.reserve(m_NetworkEvents.size() + copies.size());

    const bool stored = StoreInOneTransaction(*m_Store, [&] {
        return m_Store->SaveNetworkEvents(records, *network) == static_cast<int>(records.size());
    });
    if (!stored) {
        owners.Restore();
        ShowDatabaseError("CopyNetworkEvents");
        return false;
    }
    for (auto& copy : copies) {
        copy->SetNew(false);
        m_NetworkEvents.push_back(std::move(copy));
    }
    for (auto& entry : entries)
        target.AddEvent(std::move(entry));
    return true;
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
    const CCfgNet* source = copied.GetNetwork();
    if (source == nullptr)
        return nullptr;
    const std::string key = NetworkKey(newName);
    NameMap& networks = m_Services.application->GetNetworkMap();
    if (key.empty() || networks.count(key) != 0) {
        m_Services.messages->ShowMessage(LoadResourceString(kStringNameInUse));
        return nullptr;
    }

    // The new network: a copy of the source under the new name (a cut
    // source carries its cut name, which the copy never takes), with copies
    // of the source's events owned by it.
    auto record = std::make_unique<CCfgNet>(*source);
    record->SetName(key);
    std::vector<CCfgNetworkEvent*> records;
    auto [copies, entries] = CopyEntries(copied, record.get(), key, records);
    ExplorerInfo* item = NewItem();
    m_Networks.reserve(m_Networks.size() + 1);
    m_NetworkEvents.reserve(m_NetworkEvents.size() + copies.size());

    const char* failed = StoreInOneTransaction(
        *m_Store, "CreateNewNetworkQuiet", [&] { return m_Store->SaveNetwork(*record); },
        "CopyNetworkEvents",
        [&] {
            return records.empty()
                || m_Store->SaveNetworkEvents(records, *record) == static_cast<int>(records.size());
        });
    if (failed != nullptr) {
        DropItem(m_Items, item);
        ShowDatabaseError(failed);
        return nullptr;
    }

    record->SetNew(false);
    CCfgNet& network = *record;
    m_Networks.push_back(std::move(record));
    for (auto& copy : copies) {
        copy->SetNew(false);
        m_NetworkEvents.push_back(std::move(copy));
    }
    InsertNetworkNode(network, *item, 0);
    for (auto& entry : entries)
        item->AddEvent(std::move(entry));
    return item;
}
