// CWardlineSystemDoc: editing operations on devices. Each operation writes
// the store first, as one transaction (a device together with its event
// rows), and changes the device list, the device map and the explorer only
// once that is committed; a failed store step leaves all of them as they
// were and shows the database-error box with the operation's tag. The
// document keeps no pointer to a record it has destroyed.
#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "config/CWardlineSystemDoc.h"
#include "config/SystemDocEditing.h"
#include "config/StoreTransaction.h"
#include "resources/StringTable.h"

using namespace system_doc_editing;

namespace {

constexpr unsigned kStringDeviceNotFound = 146;
constexpr int kSecondKindDevice = 1;
constexpr const char* kMacDevicePrefix = "MAC-";
constexpr const char* kLocalMacDevicePrefix = "LOCAL MAC-";

// A device that leaves the configuration leaves every report's item list.
void RemoveFromReports(const CWardlineSystemDoc::RecordList<CCfgReport>& reports, const ExplorerInfo* item)
{
    for (const auto& report : reports)
        std::erase(report->GetItemList(), item);
}

} // namespace

ExplorerInfo* CWardlineSystemDoc::CreateUnsavedDevice(const std::string& name)
{
    NameMap& map = m_Services.application->GetDeviceMap();
    auto device = std::make_unique<CCfgDevice>();
    device->SetName(name);
    const std::string key = device->GetName();
    if (key.empty() || map.count(key) != 0)
        return nullptr;
    device->SetNew(true);
    m_Devices.reserve(m_Devices.size() + 1);
    ExplorerInfo* item = NewItem();
    item->SetTemporary();
    item->SetName(key);
    item->SetKind(ExplorerInfo::KIND_DEVICE);
    item->SetSecondKind(kSecondKindDevice);
    item->SetRecord(device.get());
    map[key] = item;
    m_Devices.push_back(std::move(device));
    return item;
}

ExplorerInfo* CWardlineSystemDoc::CreateNewDeviceQuiet(const std::string& name, const std::string& className,
                                                       const CCfgDevice* source, bool* storeRefused)
{
    if (storeRefused != nullptr)
        *storeRefused = false;
    NameMap& map = m_Services.application->GetDeviceMap();
    auto device = source != nullptr ? std::make_unique<CCfgDevice>(*source) : std::make_unique<CCfgDevice>();
    device->SetName(name);
    const std::string key = device->GetName();
    if (key.empty() || map.count(key) != 0)
        return nullptr;
    device->SetDeviceClass(className);
    if (!StoreInOneTransaction(*m_Store, [&] { return m_Store->SaveDevice(*device); })) {
        ShowDatabaseError("CreateNewDeviceQuiet");
        if (storeRefused != nullptr)
            *storeRefused = true;
        return nullptr;
    }
    // Stored now: a later cut or delete removes its row.
    device->SetNew(false);
    m_Devices.reserve(m_Devices.size() + 1);
    ExplorerInfo* item = NewItem();
    item->SetName(key);
    item->SetKind(ExplorerInfo::KIND_DEVICE);
    item->SetSecondKind(kSecondKindDevice);
    item->SetRecord(device.get());
    map[key] = item;
    m_Devices.push_back(std::move(device));
    return item;
}

bool CWardlineSystemDoc::CreateNewDevice(const std::string& name, const std::string& className)
{
    ExplorerInfo* item = CreateNewDeviceQuiet(name, className);
    if (item == nullptr)
        return false;
    // Stored already: the explorer shows it, also when its configuration
    // window is cancelled.
    if (CCfgDevice* device = item->GetDevice())
        InsertDeviceNode(*device, *item, DeviceParentNode(*device));
    m_Services.views->OpenDeviceConfiguration(*item);
    return true;
}

bool CWardlineSystemDoc::CreateNewMACDevice(const std::string& macText, const std::string& className, bool local)
{
    if (macText.empty())
        return false;
    NameMap& map = m_Services.application->GetDeviceMap();
    // A configured (or shown) device already has this hardware address.
    for (const auto& held : m_Devices)
        if (held->GetAddressType() == CCfgDevice::kAddressMac && held->GetAddress() == macText
            && MappedItem(map, *held) != nullptr)
            return false;
    auto device = std::make_unique<CCfgDevice>();
    device->SetName(std::string(local ? kLocalMacDevicePrefix : kMacDevicePrefix) + macText);
    const std::string key = device->GetName();
    if (map.count(key) != 0)
        return false;
    device->SetDeviceClass(className);
    device->SetAddress(macText);
    device->SetAddressType(CCfgDevice::kAddressMac);
    if (!StoreInOneTransaction(*m_Store, [&] { return m_Store->SaveDevice(*device); })) {
        ShowDatabaseError("CreateNewMACDevice");
        return false;
    }
    device->SetNew(false);
    m_Devices.reserve(m_Devices.size() + 1);
    ExplorerInfo* item = NewItem();
    item->SetRecord(device.get());
    CCfgDevice& record = *device;
    m_Devices.push_back(std::move(device));
    map[key] = item;
    InsertDeviceNode(record, *item, DeviceParentNode(record));
    return true;
}

bool CWardlineSystemDoc::AddDevice(ExplorerInfo& item)
{
    return AddRecord(DeviceParts(), item);
}

bool CWardlineSystemDoc::InsertDevice(CCfgDevice& device)
{
    ExplorerInfo* item = FindDeviceInfo(device.GetName());
    if (item == nullptr) {
        m_Services.messages->ShowMessage(LoadResourceString(kStringDeviceNotFound));
        return false;
    }
    InsertDeviceNode(device, *item, DeviceParentNode(device));
    return true;
}

bool CWardlineSystemDoc::UpdateDevice(CCfgDevice& device, const std::string& oldName, const std::string&)
{
    NameMap& map = m_Services.application->GetDeviceMap();
    ExplorerInfo* item = FindDeviceInfo(oldName);
    if (item == nullptr) {
        m_Services.messages->ShowMessage(LoadResourceString(kStringDeviceNotFound));
        return false;
    }
    const std::string name = device.GetName();
    if (name != oldName) {
        auto held = map.find(name);
        if (name.empty() || (held != map.end() && held->second != item)) {
            ShowNameInUse(*m_Services.messages);
            return false;
        }
    }
    TakeOutOfTree(*m_Services.explorer, *item);
    if (name != oldName)
        map.erase(oldName);
    InsertDeviceNode(device, *item, DeviceParentNode(device));
    return true;
}

void CWardlineSystemDoc::InsertDeviceNode(CCfgDevice& device, ExplorerInfo& item, ExplorerTreeItem parent)
{
    InsertRecordNode(*m_Services.explorer, m_Services.application->GetDeviceMap(), device, item, parent,
                     GetIconImageIndex(device.GetIconName()), ExplorerInfo::KIND_DEVICE, kSecondKindDevice);
}

bool CWardlineSystemDoc::DeleteDevice(CCfgDevice& device)
{
    if (!IsListed(m_Devices, &device))
        return false;
    NameMap& map = m_Services.application->GetDeviceMap();
    ExplorerInfo* item = MappedItem(map, device);
    const std::string name = device.GetName();
    // A device that was never stored has no rows to remove.
    if (!device.IsNew()) {
        const char* failed = StoreInOneTransaction(
            *m_Store, "DeleteDevice", [&] { return m_Store->DeleteDevice(name); },
            "DeleteDeviceEvents", [&] { return m_Store->DeleteDeviceEvents(name); });
        if (failed != nullptr) {
            ShowDatabaseError(failed);
            return false;
        }
    }
    if (item != nullptr) {
        TakeOutOfTree(*m_Services.explorer, *item);
        map.erase(name);
        DropListedEntries(*item, m_DeviceEvents, m_Services.events);
        // Its shortcuts stay: they open nothing now that the item is gone
        // from the tree.
        RemoveFromReports(m_Reports, item);
    }
    DetachRecord(m_Items, static_cast<const CCfgDevice*>(&device));
    EraseListed(m_Devices, &device);
    return true;
}

ExplorerInfo* CWardlineSystemDoc::ReplaceDevice(ExplorerInfo& previous, ExplorerInfo& edited)
{
    CCfgDevice* old = previous.GetDevice();
    const CCfgDevice* given = edited.GetDevice();
    if (old == nullptr || given == nullptr || !IsListed(m_Devices, old))
        return nullptr;
    // Another of the document's items is no edit copy: its event records are
    // the document's and would end up shared by two items.
    if (&edited != &previous && IsOwnedItem(m_Items, &edited))
        return nullptr;
    NameMap& map = m_Services.application->GetDeviceMap();
    const std::string oldName = old->GetName();
    const std::string newName = given->GetName();
    if (newName.empty() || !IsNameFreeFor(map, newName, previous)) {
        ShowNameInUse(*m_Services.messages);
        return nullptr;
    }

    // The row as it is stored and then kept. Report membership is not the
    // device editor's to change: it stays that of the stored record, so that
    // a report edited while the editor was open keeps its devices.
    auto row = std::make_unique<CCfgDevice>();
    row->CopyAll(*given);
    for (int i = 0; i < CCfgDevice::kReportWordCount; ++i)
        row->SetReportWord(old->GetReportWord(i), i);
    // A class deleted while the editor was open does not come back with the
    // device: it is stored, and kept, without one.
    if (!row->GetDeviceClass().empty() && m_Services.application->GetClassMap().count(row->GetDeviceClass()) == 0)
        row->SetDeviceClass(std::string());
    auto eventRows = CopyEventRecords<CCfgDeviceEvent>(edited, newName);
    m_Devices.reserve(m_Devices.size() + 1);
    m_DeviceEvents.reserve(m_DeviceEvents.size() + eventRows.size());
    // A device that was never stored has no rows to remove.
    const bool stored = !old->IsNew();
    const char* failed = StoreInOneTransaction(
        *m_Store, "ReplaceDevice(1)",
        [&] { return !stored || (m_Store->DeleteDevice(oldName) && m_Store->DeleteDeviceEvents(oldName)); },
        "ReplaceDevice(2)",
        [&] { return m_Store->SaveDevice(*row) && RewriteEvents(*m_Store, ConstPointers(eventRows), *row); });
    if (failed != nullptr) {
        ShowDatabaseError(failed);
        return nullptr;
    }

    row->SetNew(false);
    CCfgDevice& record = *row;
    m_Devices.push_back(std::move(row));
    ExplorerInfo* item = NewItem();
    item->SetText(edited.GetText());
    // The view switches are the windows' (an edit copy has none of its own):
    // the device's windows go on showing what they showed.
    item->CopyViewSettings(previous);
    // The item is a device before it takes the entries (how it counts them
    // depends on that).
    item->SetRecord(&record);
    item->SetName(newName);
    item->SetKind(ExplorerInfo::KIND_DEVICE);
    item->SetSecondKind(kSecondKindDevice);
    AdoptEventEntries(edited, *item, m_DeviceEvents, newName, &record);
    MarkEventsStored(*item);

    // The old item leaves the explorer, the map, the event handling and the
    // shortcut bars; it lives on without a record. An event record the new
    // item took over (one the editor shared) stays.
    std::set<const CCfgEvent*> taken;
    for (int i = 0; i < item->GetEventCount(); ++i)
        taken.insert(item->GetEvent(i)->GetEventRecord());
    TakeOutOfTree(*m_Services.explorer, previous);
    // Gone from the configuration, whether or not it was ever shown.
    previous.SetLive(false);
    if (MappedItem(map, *old) == &previous)
        map.erase(oldName);
    for (int i = previous.GetEventCount() - 1; i >= 0; --i) {
        EventInfo* entry = previous.GetEvent(i);
        CCfgEvent* eventRecord = entry->GetEventRecord();
        if (eventRecord == nullptr || !IsListed(m_DeviceEvents, eventRecord))
            continue;
        m_Services.events->UnregisterEvent(*entry);
        previous.RemoveEvent(entry);
        if (taken.count(eventRecord) == 0)
            EraseListed(m_DeviceEvents, eventRecord);
    }
    m_Services.shortcuts->ReplaceItemInfo(previous, *item);
    // The reports keep the device: the new item takes the old one's place.
    for (const auto& report : m_Reports)
        std::replace(report->GetItemList().begin(), report->GetItemList().end(), &previous, item);
    DetachRecord(m_Items, static_cast<const CCfgDevice*>(old));
    EraseListed(m_Devices, old);

    item->SetLive(true);
    InsertDeviceNode(record, *item, DeviceParentNode(record));
    for (int i = 0; i < item->GetEventCount(); ++i)
        if (item->GetEvent(i)->GetEventRecord() != nullptr)
            m_Services.events->RegisterEvent(*item->GetEvent(i));
    m_Services.application->OnDeviceSaved(*item, oldName);
    return item;
}

void CWardlineSystemDoc::DiscardDevice(CCfgDevice& device)
{
    if (!IsListed(m_Devices, &device))
        return;
    NameMap& map = m_Services.application->GetDeviceMap();
    if (ExplorerInfo* item = MappedItem(map, device)) {
        map.erase(device.GetName());
        DropListedEntries(*item, m_DeviceEvents, m_Services.events);
    }
    DetachRecord(m_Items, static_cast<const CCfgDevice*>(&device));
    EraseListed(m_Devices, &device);
}

bool CWardlineSystemDoc::DeleteDeviceEvents(ExplorerInfo& item)
{
    return DeleteRecordEvents(DeviceParts(), item);
}

bool CWardlineSystemDoc::DeleteDeviceDBOnly(CCfgDevice& device)
{
    return CutRecord(
        DeviceParts(), device, [] { return true; },
        [this](const ExplorerInfo* item) {
            if (item != nullptr)
                RemoveFromReports(m_Reports, item);
        });
}

bool CWardlineSystemDoc::CopyDeviceEvents(ExplorerInfo& target, const ExplorerInfo& source)
{
    return CopyRecordEvents(DeviceParts(), target, source);
}

void CWardlineSystemDoc::CopyClassEventsToDevice(ExplorerInfo& deviceItem, const ExplorerInfo& classItem)
{
    CCfgDevice* device = deviceItem.GetDevice();
    if (device == nullptr)
        return;
    for (int i = 0; i < classItem.GetEventCount(); ++i) {
        const EventInfo* classEntry = classItem.GetEvent(i);
        if (classEntry->GetEventRecord() == nullptr)
            continue;
        auto record = std::make_unique<CCfgDeviceEvent>(*classEntry->GetEventRecord(), device->GetName());
        auto entry = std::make_unique<EventInfo>(*classEntry, device, record.get(), &deviceItem);
        // An edit copy keeps the copies to itself until its commit stores
        // them; dropped, it leaves nothing in the device-event list.
        if (deviceItem.OwnsRecords()) {
            deviceItem.AddOwnedEvent(std::move(entry), std::move(record));
            continue;
        }
        m_DeviceEvents.push_back(std::move(record));
        deviceItem.AddEvent(std::move(entry));
    }
}

EventInfo* CWardlineSystemDoc::CreateDeviceEvent(DisplayDocument& document, int kind)
{
    ExplorerInfo* item = document.GetEditItem();
    if (item == nullptr)
        return nullptr;
    // An edit copy's new event is its own until the commit stores it: a
    // dropped edit leaves no record behind in the device-event list.
    if (item->OwnsRecords()) {
        auto record = std::make_unique<CCfgDeviceEvent>();
        record->SetKind(kind);
        record->SetOwnerName(item->GetName());
        auto entry = std::make_unique<EventInfo>();
        entry->SetConfigObject(document.GetDeviceRecord());
        entry->SetObjectType(EventKind<CCfgDeviceEvent>::kObjectType);
        entry->SetKind(kind);
        return item->AddOwnedEvent(std::move(entry), std::move(record));
    }
    return AddNewEventEntry(*item, m_DeviceEvents, document.GetDeviceRecord(), kind);
}

ExplorerInfo* CWardlineSystemDoc::PasteDevice(const ExplorerInfo& copied, const std::string& newName,
                                              const std::string& className)
{
    return PasteRecord(DeviceParts(), copied, newName,
                       [&className](CCfgDevice& device) { device.SetDeviceClass(className); });
}

system_doc_editing::KindParts<CCfgDevice> CWardlineSystemDoc::DeviceParts()
{
    return {*m_Store,
            m_Services,
            m_Items,
            m_Devices,
            m_DeviceEvents,
            m_Services.application->GetDeviceMap(),
            [this] { return NewItem(); },
            [this](const std::string& tag) { ShowDatabaseError(tag); },
            [this](CCfgDevice& device, ExplorerInfo& item) {
                InsertDeviceNode(device, item, DeviceParentNode(device));
            }};
}
