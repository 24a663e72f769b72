// Pieces shared by the system document's editing operations of devices and
// classes: copies of an item's event records made ready for the store, and
// the taking apart of an item's event entries once their rows are gone.
#pragma once

#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "config/CCfgEvent.h"
#include "config/EventInfo.h"
#include "config/EventRegistration.h"
#include "config/ExplorerInfo.h"

namespace system_doc_editing {

template <class T>
using RecordList = std::vector<std::unique_ptr<T>>;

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

// True when the item is one of the document's own.
inline bool IsOwnedItem(const std::vector<std::unique_ptr<ExplorerInfo>>& items, const ExplorerInfo* item)
{
    for (const auto& held : items)
        if (held.get() == item)
            return true;
    return false;
}

} // namespace system_doc_editing
