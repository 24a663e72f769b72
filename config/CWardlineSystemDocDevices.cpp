// CWardlineSystemDoc: editing operations on devices. Each operation writes
// the store first, as one transaction (a device together with its event
// rows), and changes the device list, the device map and the explorer only
// once that is committed; a failed store step leaves all of them as they
// were and shows the database-error box with the operation's tag. The
// document keeps no pointer to a record it has destroyed.
#include <memory>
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
                                                       const CCfgDevice* source)
{
    NameMap& map = m_Services.application->GetDeviceMap();
    auto device = source != nullptr ? std::make_unique<CCfgDevice>(*source) : std::make_unique<CCfgDevice>();
    device->SetName(name);
    const std::string key = device->GetName();
    if (key.empty() || map.count(key) != 0)
        return nullptr;
    device->SetDeviceClass(className);
    if (!StoreInOneTransaction(*m_Store, [&] { return m_Store->SaveDevice(*device); })) {
        ShowDatabaseError("CreateNewDeviceQuiet");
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
        m_Services.shortcuts->RemoveItemsOf(*item);
        RemoveFromReports(m_Reports, item);
    }
    DetachRecord(m_Items, static_cast<const CCfgDevice*>(&device));
    EraseListed(m_Devices, &device);
    return true;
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
        m_DeviceEvents.push_back(std::move(record));
        deviceItem.AddEvent(std::move(entry));
    }
}

EventInfo* CWardlineSystemDoc::CreateDeviceEvent(DisplayDocument& document, int kind)
{
    ExplorerInfo* item = document.GetEditItem();
    if (item == nullptr)
        return nullptr;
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
