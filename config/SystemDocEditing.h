// Pieces shared by the system document's editing operations of devices,
// classes and networks: copies of an item's event records made ready for the
// store, the taking over of event entries once their rows are stored, and the
// taking apart of an item's event entries once their rows are gone.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "config/CCfgEvent.h"
#include "config/CConfig.h"
#include "config/EventInfo.h"
#include "config/EventRegistration.h"
#include "config/ExplorerInfo.h"
#include "config/ExplorerTree.h"
#include "config/StoreTransaction.h"

namespace system_doc_editing {

template <class T>
using RecordList = std::vector<std::unique_ptr<T>>;

// What differs between the event records of devices, classes and networks:
// the object type their entries carry and, where the owner's rows are
// stored by name, the store's calls for them.
template <class EventT>
struct EventKind;

template <>
struct EventKind<CCfgDeviceEvent> {
    static constexpr int kObjectType = EventInfo::kObjectDevice;
    static bool Delete(CConfig& store, const std::string& owner) { return store.DeleteDeviceEvents(owner); }
    static int Save(CConfig& store, const std::vector<const CCfgDeviceEvent*>& rows, const std::string& owner)
    {
        return store.SaveDeviceEvents(rows, owner);
    }
};

template <>
struct EventKind<CCfgClassEvent> {
    static constexpr int kObjectType = EventInfo::kObjectClass;
    static bool Delete(CConfig& store, const std::string& owner) { return store.DeleteClassEvents(owner); }
    static int Save(CConfig& store, const std::vector<const CCfgClassEvent*>& rows, const std::string& owner)
    {
        return store.SaveClassEvents(rows, owner);
    }
};

template <>
struct EventKind<CCfgNetworkEvent> {
    static constexpr int kObjectType = EventInfo::kObjectNetwork;
};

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
template <class EventT>
bool RewriteEvents(CConfig& store, const std::vector<const EventT*>& rows, const std::string& owner)
{
    if (rows.empty())
        return EventKind<EventT>::Delete(store, owner);
    return EventKind<EventT>::Save(store, rows, owner) == static_cast<int>(rows.size());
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
// source, so in the same order), which moves into `list`, and pointing at
// `object`. The source may be the target: its entries as they were are
// copied.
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
        auto copy = std::make_unique<EventInfo>(*entry);
        copy->SetEventRecord(record.get());
        copy->SetConfigObject(object);
        copy->SetObjectType(EventKind<EventT>::kObjectType);
        list.push_back(std::move(record));
        target.AddEvent(std::move(copy));
    }
}

// Adds to `target` copies of the source's entries that have an event record,
// each with a copy of the record owned by the target, once the target's rows
// are rewritten in one transaction as the events it holds in `list` followed
// by the copies. False, with nothing changed, when the store did not take
// that.
template <class EventT, class ObjectT>
bool CopyEventEntries(CConfig& store, RecordList<EventT>& list, ExplorerInfo& target, const ExplorerInfo& source,
                      ObjectT* object)
{
    const std::string owner = target.GetName();
    auto copies = CopyEventRecords<EventT>(source, owner);
    // The target's rows afterwards: the events it has and the copies.
    std::vector<const EventT*> rows;
    for (int i = 0; i < target.GetEventCount(); ++i)
        if (const EventT* held = FindListed(list, target.GetEvent(i)->GetEventRecord()))
            rows.push_back(held);
    for (const auto& copy : copies)
        rows.push_back(copy.get());
    if (!StoreInOneTransaction(store, [&] { return RewriteEvents(store, rows, owner); }))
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

} // namespace system_doc_editing
