// Pieces shared by the system document's editing operations of devices,
// classes and networks: copies of an item's event records made ready for the
// store, the taking over of event entries once their rows are stored, the
// taking apart of an item's event entries once their rows are gone, and the
// bodies of the operations that every kind has (add, cut, paste, copy and
// delete of events), with what differs between the kinds as traits and
// hooks.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "config/CCfgEvent.h"
#include "config/CConfig.h"
#include "config/CWardlineSystemDoc.h"
#include "config/EventInfo.h"
#include "config/EventRegistration.h"
#include "config/ExplorerInfo.h"
#include "config/ExplorerTree.h"
#include "config/StoreTransaction.h"
#include "resources/StringTable.h"

namespace system_doc_editing {

constexpr unsigned kStringNameInUse = 206;

template <class T>
using RecordList = std::vector<std::unique_ptr<T>>;

// What differs between the event records of devices, classes and networks:
// the object type their entries carry and the store's calls for an owner's
// rows.
template <class EventT>
struct EventKind;

template <>
struct EventKind<CCfgDeviceEvent> {
    static constexpr int kObjectType = EventInfo::kObjectDevice;
    static bool Delete(CConfig& store, const std::string& owner) { return store.DeleteDeviceEvents(owner); }
    static int Save(CConfig& store, const std::vector<const CCfgDeviceEvent*>& rows, const CCfgDevice& owner)
    {
        return store.SaveDeviceEvents(rows, owner.GetName());
    }
};

template <>
struct EventKind<CCfgClassEvent> {
    static constexpr int kObjectType = EventInfo::kObjectClass;
    static bool Delete(CConfig& store, const std::string& owner) { return store.DeleteClassEvents(owner); }
    static int Save(CConfig& store, const std::vector<const CCfgClassEvent*>& rows, const CCfgClass& owner)
    {
        return store.SaveClassEvents(rows, owner.GetName());
    }
};

template <>
struct EventKind<CCfgNetworkEvent> {
    static constexpr int kObjectType = EventInfo::kObjectNetwork;
    static bool Delete(CConfig& store, const std::string& owner) { return store.DeleteNetworkEvents(owner); }
    // A network's rows are stored under the network's name, whatever owner
    // the records name, and the store then renames the records it was
    // given: it is given copies, so that the document's records change only
    // once the whole transaction is committed.
    static int Save(CConfig& store, const std::vector<const CCfgNetworkEvent*>& rows, const CCfgNet& owner)
    {
        std::vector<std::unique_ptr<CCfgNetworkEvent>> copies;
        std::vector<CCfgNetworkEvent*> pointers;
        for (const CCfgNetworkEvent* row : rows) {
            copies.push_back(std::make_unique<CCfgNetworkEvent>(*row));
            pointers.push_back(copies.back().get());
        }
        return store.SaveNetworkEvents(pointers, owner);
    }
};

// What differs between devices, classes and networks in the operations they
// share: their event records, the store's calls for their rows, the kind of
// their items, whether the event handling watches their events, and the
// tags of the database-error boxes.
template <class RecordT>
struct RecordKind;

template <>
struct RecordKind<CCfgDevice> {
    using Event = CCfgDeviceEvent;
    static constexpr int kItemKind = ExplorerInfo::KIND_DEVICE;
    static constexpr bool kRegistersEvents = true;
    static constexpr const char* kAddRowTag = "AddDevice(1)";
    static constexpr const char* kAddEventsTag = "AddDevice(2)";
    static constexpr const char* kCreateTag = "CreateNewDeviceQuiet";
    static constexpr const char* kCopyEventsTag = "CopyDeviceEvents";
    static constexpr const char* kDeleteEventsTag = "DeleteDeviceEvents";
    static constexpr const char* kCutTag = "DeleteDeviceDBOnly";
    static bool SaveRow(CConfig& store, const CCfgDevice& record) { return store.SaveDevice(record); }
    static bool DeleteRow(CConfig& store, const std::string& name) { return store.DeleteDevice(name); }
};

template <>
struct RecordKind<CCfgClass> {
    using Event = CCfgClassEvent;
    static constexpr int kItemKind = ExplorerInfo::KIND_CLASS;
    // A class's events are what its devices take copies of; only the
    // devices' own are watched.
    static constexpr bool kRegistersEvents = false;
    static constexpr const char* kAddRowTag = "AddClass(1)";
    static constexpr const char* kAddEventsTag = "AddClass(2)";
    static constexpr const char* kCreateTag = "CreateNewClass";
    static constexpr const char* kCopyEventsTag = "CopyClassEvents";
    static constexpr const char* kDeleteEventsTag = "DeleteClassEvents";
    static constexpr const char* kCutTag = "DeleteClassDBOnly";
    static bool SaveRow(CConfig& store, const CCfgClass& record) { return store.SaveClass(record); }
    static bool DeleteRow(CConfig& store, const std::string& name) { return store.DeleteClass(name); }
};

template <>
struct RecordKind<CCfgNet> {
    using Event = CCfgNetworkEvent;
    static constexpr int kItemKind = ExplorerInfo::KIND_NETWORK;
    static constexpr bool kRegistersEvents = true;
    static constexpr const char* kAddRowTag = "AddNetwork(1)";
    static constexpr const char* kAddEventsTag = "AddNetwork(2)";
    static constexpr const char* kCreateTag = "CreateNewNetworkQuiet";
    static constexpr const char* kCopyEventsTag = "CopyNetworkEvents";
    static constexpr const char* kDeleteEventsTag = "DeleteNetworkEvents";
    static constexpr const char* kCutTag = "DeleteNetworkDBOnly";
    static bool SaveRow(CConfig& store, const CCfgNet& record) { return store.SaveNetwork(record); }
    static bool DeleteRow(CConfig& store, const std::string& name) { return store.DeleteNetwork(name); }
};

// The document's side of one kind's operations: the store, the services,
// the document's items, the kind's record and event lists and name map, and
// what the document does for them.
template <class RecordT>
struct KindParts {
    using Event = typename RecordKind<RecordT>::Event;
    CConfig& store;
    const SystemDocServices& services;
    const std::vector<std::unique_ptr<ExplorerInfo>>& items;
    RecordList<RecordT>& records;
    RecordList<Event>& events;
    std::map<std::string, ExplorerInfo*>& map;
    // A new item of the document's.
    std::function<ExplorerInfo*()> newItem;
    // The database-error box with the tag and the store's text.
    std::function<void(const std::string&)> databaseError;
    // Shows the item as the record's node where the kind's nodes go, and
    // enters it in the name map.
    std::function<void(RecordT&, ExplorerInfo&)> insertNode;
};

// The item's record when it is one of this kind, else nullptr.
template <class T>
T* RecordOf(const ExplorerInfo& item)
{
    const auto* held = std::get_if<T*>(&item.GetRecord());
    return held != nullptr ? *held : nullptr;
}

inline void ShowNameInUse(MessageBoxes& messages)
{
    messages.ShowMessage(LoadResourceString(kStringNameInUse));
}

// `record` may be the listed type or one of its bases: the pointers are
// compared as that base.
template <class T, class U>
bool IsListed(const RecordList<T>& list, const U* record)
{
    for (const auto& held : list)
        if (held.get() == record)
            return true;
    return false;
}

// Removes the record from the list and destroys it; false when it is not
// listed (then it is not the document's and stays as it is).
template <class T, class U>
bool EraseListed(RecordList<T>& list, const U* record)
{
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->get() == record) {
            list.erase(it);
            return true;
        }
    }
    return false;
}

// The listed record that `record` is, or nullptr.
template <class T, class U>
T* FindListed(const RecordList<T>& list, const U* record)
{
    for (const auto& held : list)
        if (held.get() == record)
            return held.get();
    return nullptr;
}

template <class T>
std::vector<const T*> ConstPointers(const RecordList<T>& records)
{
    std::vector<const T*> pointers;
    pointers.reserve(records.size());
    for (const auto& record : records)
        pointers.push_back(record.get());
    return pointers;
}

// A copy of every event record of the item's entries, in entry order, owned
// by `ownerName` (entries without a record are left out).
template <class EventT>
RecordList<EventT> CopyEventRecords(const ExplorerInfo& item, const std::string& ownerName)
{
    RecordList<EventT> copies;
    for (int i = 0; i < item.GetEventCount(); ++i) {
        const CCfgEvent* record = item.GetEvent(i)->GetEventRecord();
        if (record == nullptr)
            continue;
        auto copy = std::make_unique<EventT>();
        copy->CopyFrom(*record);
        copy->SetOwnerName(ownerName);
        copies.push_back(std::move(copy));
    }
    return copies;
}

// Takes every entry whose record the list holds off the item (withdrawn
// from the event handling first when `events` is given) and destroys the
// record, so that nothing is left pointing at it. Entries whose record the
// list does not hold stay.
template <class EventT>
void DropListedEntries(ExplorerInfo& item, RecordList<EventT>& list, EventRegistration* events)
{
    for (int i = item.GetEventCount() - 1; i >= 0; --i) {
        EventInfo* entry = item.GetEvent(i);
        CCfgEvent* record = entry->GetEventRecord();
        if (record == nullptr || !IsListed(list, record))
            continue;
        if (events != nullptr)
            events->UnregisterEvent(*entry);
        item.RemoveEvent(entry);
        EraseListed(list, record);
    }
}

// Makes every item and every event entry that points at `record` (a device,
// class or network about to be destroyed) point at nothing.
template <class T>
void DetachRecord(const std::vector<std::unique_ptr<ExplorerInfo>>& items, const T* record)
{
    for (const auto& item : items) {
        const auto* held = std::get_if<T*>(&item->GetRecord());
        if (held != nullptr && *held == record)
            item->SetRecord(ExplorerInfo::Record{});
        for (int i = 0; i < item->GetEventCount(); ++i) {
            EventInfo* entry = item->GetEvent(i);
            const auto* object = std::get_if<T*>(&entry->GetConfigObject());
            if (object != nullptr && *object == record)
                entry->SetConfigObject(EventInfo::ConfigObject{});
        }
    }
}

// The item the name map holds for this very record (not merely for its
// name), or nullptr.
template <class T>
ExplorerInfo* MappedItem(const std::map<std::string, ExplorerInfo*>& map, const T& record)
{
    auto it = map.find(record.GetName());
    if (it == map.end() || it->second == nullptr)
        return nullptr;
    const auto* held = std::get_if<T*>(&it->second->GetRecord());
    return held != nullptr && *held == &record ? it->second : nullptr;
}

// Takes the item's node out of the explorer (when it is shown there) and
// leaves the item without one.
inline void TakeOutOfTree(ExplorerTree& explorer, ExplorerInfo& item)
{
    if (item.GetTreeItem() != kNoTreeItem && item.IsLive())
        explorer.DeleteItem(item);
    item.SetTreeItem(kNoTreeItem);
}

// Shows the item as a node under `parent` with its record's name and the
// given image, as the record's item of that kind, and enters it in the name
// map under the record's name.
template <class T>
void InsertRecordNode(ExplorerTree& explorer, std::map<std::string, ExplorerInfo*>& map, T& record, ExplorerInfo& item,
                      ExplorerTreeItem parent, int image, int kind, int secondKind)
{
    const std::string name = record.GetName();
    item.SetName(name);
    item.SetImage(image);
    item.SetKind(kind);
    item.SetSecondKind(secondKind);
    item.SetRecord(&record);
    map[name] = &item;
    item.SetTreeItem(explorer.InsertItem(parent, image, name, &item));
    item.SetLive(true);
}

// The owner's event rows become exactly `rows` (none: they are removed).
// False with the store's error text when the store did not write them all.
template <class EventT, class OwnerT>
bool RewriteEvents(CConfig& store, const std::vector<const EventT*>& rows, const OwnerT& owner)
{
    if (rows.empty())
        return EventKind<EventT>::Delete(store, owner.GetName());
    return EventKind<EventT>::Save(store, rows, owner) == static_cast<int>(rows.size());
}

// The event records of the item's entries are in the store now.
inline void MarkEventsStored(const ExplorerInfo& item)
{
    for (int i = 0; i < item.GetEventCount(); ++i)
        if (CCfgEvent* record = item.GetEvent(i)->GetEventRecord())
            record->SetNew(false);
}

// Gives every entry of `item` that has an event record a record of the
// list's (the one it has when the list holds it, else a copy taken into the
// list), owned by `owner`, and points it at `object`. When `target` is
// another item, the entry is copied onto `target` with that record instead
// and `item` stays as it is.
template <class EventT, class ObjectT>
void AdoptEventEntries(ExplorerInfo& item, ExplorerInfo& target, RecordList<EventT>& list, const std::string& owner,
                       ObjectT* object)
{
    for (int i = 0; i < item.GetEventCount(); ++i) {
        EventInfo* entry = item.GetEvent(i);
        if (entry->GetEventRecord() == nullptr)
            continue;
        EventT* record = FindListed(list, entry->GetEventRecord());
        if (record == nullptr) {
            auto own = std::make_unique<EventT>();
            own->CopyFrom(*entry->GetEventRecord());
            record = own.get();
            list.push_back(std::move(own));
        }
        record->SetOwnerName(owner);
        if (&target == &item) {
            entry->SetEventRecord(record);
            entry->SetConfigObject(object);
        } else {
            auto copy = std::make_unique<EventInfo>(*entry);
            copy->SetEventRecord(record);
            copy->SetConfigObject(object);
            target.AddEvent(std::move(copy));
        }
    }
}

// Copies every entry of `source` that has an event record onto `target`,
// each with its record from `copies` (made by CopyEventRecords from this
// source, so in the same order, and stored now), which moves into `list`,
// and pointing at `object`. The source may be the target: its entries as
// they were are copied.
template <class EventT, class ObjectT>
void AddCopiedEntries(ExplorerInfo& target, const ExplorerInfo& source, RecordList<EventT>& copies,
                      RecordList<EventT>& list, ObjectT* object)
{
    const int sourceCount = source.GetEventCount();
    std::size_t next = 0;
    for (int i = 0; i < sourceCount; ++i) {
        const EventInfo* entry = source.GetEvent(i);
        if (entry->GetEventRecord() == nullptr)
            continue;
        std::unique_ptr<EventT>& record = copies[next++];
        record->SetNew(false);
        auto copy = std::make_unique<EventInfo>(*entry);
        copy->SetEventRecord(record.get());
        copy->SetConfigObject(object);
        copy->SetObjectType(EventKind<EventT>::kObjectType);
        list.push_back(std::move(record));
        target.AddEvent(std::move(copy));
    }
}

// Adds to `target` copies of the source's entries that have an event record,
// each with a copy of the record owned by `object` (the target's record),
// once the target's rows are rewritten in one transaction as the events it
// holds in `list` followed by the copies. False, with nothing changed, when
// the store did not take that.
template <class EventT, class ObjectT>
bool CopyEventEntries(CConfig& store, RecordList<EventT>& list, ExplorerInfo& target, const ExplorerInfo& source,
                      ObjectT* object)
{
    auto copies = CopyEventRecords<EventT>(source, object->GetName());
    // The target's rows afterwards: the events it has and the copies.
    std::vector<const EventT*> rows;
    for (int i = 0; i < target.GetEventCount(); ++i)
        if (const EventT* held = FindListed(list, target.GetEvent(i)->GetEventRecord()))
            rows.push_back(held);
    for (const auto& copy : copies)
        rows.push_back(copy.get());
    list.reserve(list.size() + copies.size());
    if (!StoreInOneTransaction(store, [&] { return RewriteEvents(store, rows, *object); }))
        return false;
    AddCopiedEntries(target, source, copies, list, object);
    return true;
}

// A new entry of the given kind on the item, with a new event record of its
// own that the list holds from the start (stored when the item's object is
// added or modified).
template <class EventT, class ObjectT>
EventInfo* AddNewEventEntry(ExplorerInfo& item, RecordList<EventT>& list, ObjectT* object, int kind)
{
    auto record = std::make_unique<EventT>();
    record->SetKind(kind);
    record->SetOwnerName(item.GetName());
    auto entry = std::make_unique<EventInfo>();
    entry->SetEventRecord(record.get());
    entry->SetConfigObject(object);
    entry->SetObjectType(EventKind<EventT>::kObjectType);
    entry->SetKind(kind);
    EventInfo* created = entry.get();
    list.reserve(list.size() + 1);
    item.AddEvent(std::move(entry));
    list.push_back(std::move(record));
    return created;
}

// True when the item is one of the document's own.
inline bool IsOwnedItem(const std::vector<std::unique_ptr<ExplorerInfo>>& items, const ExplorerInfo* item)
{
    for (const auto& held : items)
        if (held.get() == item)
            return true;
    return false;
}

// ---- The operations every kind has ------------------------------------------
// Each writes the store first, as one transaction, and changes lists, map,
// tree and event handling only once that is committed; a refused write
// leaves all of them as they were and shows the database-error box with the
// kind's tag.

// A name the item may take: none holds it but the item itself, or the
// temporary item of a shown but unconfigured host.
inline bool IsNameFreeFor(const std::map<std::string, ExplorerInfo*>& map, const std::string& name,
                          const ExplorerInfo& item)
{
    auto held = map.find(name);
    return held == map.end() || held->second == &item || held->second == nullptr || held->second->IsTemporary();
}

// Stores the item's record and event rows, then enters them in the lists,
// the name map and the tree (and in the event handling where the kind's
// events are watched). The document keeps only what it owns: an item,
// record or event record handed in from outside (an editor's copy) is taken
// over as a copy of its own, and the caller keeps the original.
template <class RecordT>
bool AddRecord(const KindParts<RecordT>& parts, ExplorerInfo& item)
{
    using Kind = RecordKind<RecordT>;
    RecordT* given = RecordOf<RecordT>(item);
    if (given == nullptr)
        return false;
    const std::string name = given->GetName();
    if (name.empty() || !IsNameFreeFor(parts.map, name, item)) {
        ShowNameInUse(*parts.services.messages);
        return false;
    }
    auto eventRows = CopyEventRecords<typename Kind::Event>(item, name);
    const char* failed = StoreInOneTransaction(
        parts.store, Kind::kAddRowTag, [&] { return Kind::SaveRow(parts.store, *given); }, Kind::kAddEventsTag,
        [&] { return RewriteEvents(parts.store, ConstPointers(eventRows), *given); });
    if (failed != nullptr) {
        parts.databaseError(failed);
        return false;
    }

    ExplorerInfo* target = &item;
    if (!IsOwnedItem(parts.items, &item)) {
        target = parts.newItem();
        target->SetText(item.GetText());
        target->CopyViewSettings(item);
    }
    RecordT* record = FindListed(parts.records, given);
    if (record == nullptr) {
        auto own = std::make_unique<RecordT>();
        own->CopyAll(*given);
        record = own.get();
        parts.records.push_back(std::move(own));
    }
    record->SetNew(false);
    // The item is of its kind before it takes the entries (how it counts
    // them depends on that).
    target->SetRecord(record);
    target->SetName(name);
    target->SetKind(Kind::kItemKind);
    target->SetTemporary(false);
    AdoptEventEntries(item, *target, parts.events, name, record);
    MarkEventsStored(*target);
    TakeOutOfTree(*parts.services.explorer, *target);
    parts.insertNode(*record, *target);
    if constexpr (Kind::kRegistersEvents) {
        for (int i = 0; i < target->GetEventCount(); ++i)
            if (target->GetEvent(i)->GetEventRecord() != nullptr)
                parts.services.events->RegisterEvent(*target->GetEvent(i));
    }
    return true;
}

// The cut: the record's row and event rows leave the store, its item leaves
// tree, map and shortcut bars, and the record stays in memory under the
// cut name as the source of a later paste. `storeFirst` writes what has to
// change in the store with it (in the same transaction, first);
// `committed` gets the record's item (or nullptr) once the transaction is
// committed, while the item is still in tree and map. A record never stored
// is left alone (true); one that is not the document's, or is cut already,
// too (false).
template <class RecordT, class StoreFirst, class Committed>
bool CutRecord(const KindParts<RecordT>& parts, RecordT& record, StoreFirst storeFirst, Committed committed)
{
    using Kind = RecordKind<RecordT>;
    if (!IsListed(parts.records, &record) || record.GetName().starts_with(CWardlineSystemDoc::kCutPrefix))
        return false;
    if (record.IsNew())
        return true;
    ExplorerInfo* item = MappedItem(parts.map, record);
    const std::string name = record.GetName();
    const bool stored = StoreInOneTransaction(parts.store, [&] {
        return storeFirst() && Kind::DeleteRow(parts.store, name)
            && EventKind<typename Kind::Event>::Delete(parts.store, name);
    });
    if (!stored) {
        parts.databaseError(Kind::kCutTag);
        return false;
    }
    committed(item);
    if constexpr (Kind::kRegistersEvents) {
        // The cut item keeps its entries only as the source of a paste:
        // they are watched no longer and stand for no row of the event log.
        if (item != nullptr)
            for (int i = 0; i < item->GetEventCount(); ++i)
                parts.services.events->UnregisterEvent(*item->GetEvent(i));
    }
    if (item != nullptr) {
        TakeOutOfTree(*parts.services.explorer, *item);
        parts.map.erase(name);
    }
    record.SetName(CWardlineSystemDoc::kCutPrefix + name);
    if (item != nullptr)
        parts.services.shortcuts->RemoveItemsOf(*item);
    return true;
}

// The paste: a new record made from the copied (or cut) item's record under
// `newName` (a cut source's name never goes over), set up by `prepare`,
// with copies of the source's events, stored in one transaction and then
// shown. An empty name or one in use: box 206, nothing made.
template <class RecordT, class Prepare>
ExplorerInfo* PasteRecord(const KindParts<RecordT>& parts, const ExplorerInfo& copied, const std::string& newName,
                          Prepare prepare)
{
    using Kind = RecordKind<RecordT>;
    const RecordT* source = RecordOf<RecordT>(copied);
    if (source == nullptr)
        return nullptr;
    auto record = std::make_unique<RecordT>(*source);
    record->SetName(newName);
    const std::string key = record->GetName();
    if (key.empty() || parts.map.count(key) != 0) {
        ShowNameInUse(*parts.services.messages);
        return nullptr;
    }
    prepare(*record);
    auto copies = CopyEventRecords<typename Kind::Event>(copied, key);
    parts.records.reserve(parts.records.size() + 1);
    parts.events.reserve(parts.events.size() + copies.size());
    const char* failed = StoreInOneTransaction(
        parts.store, Kind::kCreateTag, [&] { return Kind::SaveRow(parts.store, *record); }, Kind::kCopyEventsTag,
        [&] { return RewriteEvents(parts.store, ConstPointers(copies), *record); });
    if (failed != nullptr) {
        parts.databaseError(failed);
        return nullptr;
    }
    record->SetNew(false);
    ExplorerInfo* item = parts.newItem();
    item->SetRecord(record.get());
    item->SetKind(Kind::kItemKind);
    RecordT& stored = *record;
    parts.records.push_back(std::move(record));
    AddCopiedEntries(*item, copied, copies, parts.events, &stored);
    parts.insertNode(stored, *item);
    return item;
}

// The target's event rows become its own events followed by copies of the
// source's, and the copies join the target.
template <class RecordT>
bool CopyRecordEvents(const KindParts<RecordT>& parts, ExplorerInfo& target, const ExplorerInfo& source)
{
    RecordT* record = RecordOf<RecordT>(target);
    if (record == nullptr)
        return false;
    if (source.GetEventCount() == 0)
        return true;
    if (!CopyEventEntries(parts.store, parts.events, target, source, record)) {
        parts.databaseError(RecordKind<RecordT>::kCopyEventsTag);
        return false;
    }
    return true;
}

// The item's event rows leave the store; then its entries (withdrawn from
// the event handling where the kind's events are watched) and their
// records leave memory.
template <class RecordT>
bool DeleteRecordEvents(const KindParts<RecordT>& parts, ExplorerInfo& item)
{
    using Kind = RecordKind<RecordT>;
    const std::string name = item.GetName();
    if (!StoreInOneTransaction(parts.store,
                               [&] { return EventKind<typename Kind::Event>::Delete(parts.store, name); })) {
        parts.databaseError(Kind::kDeleteEventsTag);
        return false;
    }
    DropListedEntries(item, parts.events, Kind::kRegistersEvents ? parts.services.events : nullptr);
    return true;
}

} // namespace system_doc_editing
